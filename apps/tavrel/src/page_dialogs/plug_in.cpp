#include "page_dialogs/plug_in.h"

#include <utility>

#include "app/tavrel_app.h"
#include "canvas/page_steps.h"
#include "page_dialogs/crop_steps.h"

namespace tavrel::desktop::page_dialogs {

void plug_in(TavrelApp& app) {
  canvas::plug_page_step("crop", canvas::crop_step);
  canvas::plug_page_step("area marks", canvas::area_mark_step);
  app.requests.handle<asks::DuplicateField>([&app](asks::DuplicateField& r) {
    app.duplicate_draft = DuplicateDraft{std::move(r.name), r.first_page, r.last_page, true};
    app.dialog = Dialog{Dialog::Kind::DuplicateField};
  });
  app.requests.handle<asks::PageBoxes>([&app](asks::PageBoxes& r) {
    if (app.active && *app.active < app.tabs.size()) app.tabs[*app.active].page = r.page;
    app.boxes_draft.choice = BoxesDraft::Choice::Current;
    app.boxes_draft.loaded_kind = BoxesDraft::kNotLoaded;
    app.dialog = Dialog{Dialog::Kind::PageBoxes};
  });
}

}  // namespace tavrel::desktop::page_dialogs
