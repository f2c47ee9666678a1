#include "combine/plug_in.h"

#include <utility>

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "combine/list/combine_tab.h"
#include "combine/list/list.h"
#include "combine/list/prompts.h"
#include "combine/page/columns.h"
#include "combine/page/look.h"
#include "json/value.h"

namespace tavrel::desktop::combine_ui {

void plug_in(RoomContext cx) {
  cx.requests.handle<asks::CombineFiles>([cx](asks::CombineFiles& r) { stage(cx, std::move(r.files)); });
  cx.requests.handle<asks::CombineFolder>(
      [cx](asks::CombineFolder& r) { add_folder(cx, std::move(r.folder), r.subfolders); });
  cx.requests.handle<asks::CombineHistory>([cx](asks::CombineHistory& r) { history_step(cx, r.back); });
  cx.requests.handle<asks::CombinePasswords>(
      [cx](asks::CombinePasswords& r) { ask_password(cx.state<CombineTab>(), std::move(r.ids), r.at); });

  CombineColumns& columns = cx.state<CombineColumns>();
  CombineLook& look = cx.state<CombineLook>();
  SettingsSection section;
  section.persist = [&columns, &look](json::Object& doc) { write_layout(columns, look, doc); };
  section.restore = [&columns, &look](const json::Object& doc) { read_layout(columns, look, doc); };
  cx.settings.push_back(std::move(section));
}

bool in_front(RoomContext cx) {
  const CombineTab& combine = cx.state<CombineTab>();
  return combine.open && combine.shown;
}

bool previewing(RoomContext cx) { return cx.state<CombineTab>().preview.has_value(); }

void put_behind(RoomContext cx) { cx.state<CombineTab>().shown = false; }

}  // namespace tavrel::desktop::combine_ui
