// Where Fill & Sign's saved signatures join the application: the pad as the
// answer to the signature tools and the change commands, the four settings
// keys, and the entries of the tools panel and the quick bar.
#include <utility>

#include "app/room_context.h"
#include "canvas/area/page_steps.h"
#include "canvas/area/requests.h"
#include "comments/quick_bar/quick_bar.h"
#include "dialogs/dialog_kinds.h"
#include "fill_sign/fill_sign.h"
#include "fill_sign/type_box.h"
#include "json/value.h"
#include "panels/tools/pane_widgets.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop::fill_sign {
namespace {

namespace i18n = ui::i18n;

}  // namespace

// The callbacks registered here keep a reference to `s` or a copy of `cx`, so the state must stay
// in place for as long as they can be called.
void plug_in(RoomContext cx) {
  FillSign& s = cx.state<FillSign>();
  canvas::plug_page_step("fill and sign placement", placement_step);
  canvas::plug_page_step("signature picture drag preview", drag_preview_step);
  canvas::plug_area_step("fill and sign type box", [](ui::Ui& ui, canvas::AreaCx& a) {
    type_box_frame(ui, a.view, a.doc.info.pages, a.area.author);
  });
  // With `change` false the pad starts on a fresh draft, even when the slot holds a value.
  cx.requests.handle<asks::SignaturePad>([cx](asks::SignaturePad& r) { open_pad(cx, r.initials, r.signer, false); });

  dialogs::DialogKind pad;
  pad.heading_is_name = true;
  pad.heading = [&s](Dialog) -> std::string_view {
    const std::string_view what = s.draft.initials ? i18n::t("initials") : i18n::t("signature");
    // The heading is returned as a view, so its text is kept in the state; a local string would be
    // gone on return. Each call overwrites it.
    s.heading = i18n::fmt(i18n::t(s.draft.editing ? "Change {what}" : "Create {what}"), {{"what", what}});
    return s.heading;
  };
  pad.body = [cx](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    if (pad_body(cx, ui, colours)) outcome.close = true;
    return true;
  };
  cx.dialog_kinds.fill(Dialog::Kind::Signature, std::move(pad));

  SettingsSection keys;
  // Only the two saved slots are written; a draft that was not applied never reaches the settings.
  keys.persist = [&s](json::Object& doc) { write_saved(s.signature, s.initials, doc); };
  keys.restore = [&s](const json::Object& doc) { read_saved(doc, s.signature, s.initials); };
  cx.settings.push_back(std::move(keys));

  // Both hosts list the same saved values, but each has its own pair of texture caches.
  cx.state<canvas::FillSignEntries>().entries = [&s](ui::Ui& ui) { return signature_entries(ui, s, s.bar); };
  cx.state<panels::SignatureEntries>().entries = [&s](ui::Ui& ui) { return signature_entries(ui, s, s.pane); };
}

}  // namespace tavrel::desktop::fill_sign
