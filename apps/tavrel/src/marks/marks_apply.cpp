// The page-marks dialog's place among the dialogs, and its confirmed draft
// made into one engine edit: the header and footer, the watermark or the
// background, on the pages its range chooses, updating the marks of that
// kind when they exist.
#include <algorithm>
#include <utility>

#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "engine/marks.h"
#include "marks/marks_dialog.h"
#include "marks/marks_draft.h"
#include "ui/i18n.h"

namespace tavrel::desktop::marks_ui {
namespace {

// Gives a file only when the file source is chosen and a file was taken. The draft counts pages
// from 1 and the engine's record from 0, so page 3 becomes 2. A 0 stays 0, because subtracting
// from the unsigned value would wrap to a huge page number.
std::optional<engine::MarkFile> picture_of(const MarksDraft& draft) {
  if (!draft.from_file || !draft.picked) return std::nullopt;
  return engine::MarkFile{draft.picked->first, draft.picked->second, draft.file_page == 0 ? 0 : draft.file_page - 1};
}

engine::Edit header_footer(const MarksDraft& d, engine::Pages pages) {
  edit::HeaderFooter s;
  s.header_left = d.texts[0];
  s.header_center = d.texts[1];
  s.header_right = d.texts[2];
  s.footer_left = d.texts[3];
  s.footer_center = d.texts[4];
  s.footer_right = d.texts[5];
  s.font_size = d.size;
  s.color = {d.color[0], d.color[1], d.color[2]};
  s.margins = d.margins;
  s.start_number = d.start;
  s.underline = d.underline;
  return engine::Edit::SetHeaderFooter{std::move(pages), std::move(s), d.present};
}

engine::Edit watermark(const MarksDraft& d, engine::Pages pages) {
  engine::WatermarkRecord r;
  r.settings.text = d.wm_text;
  r.settings.scale = d.wm_scale;
  // A text fitted to the page has no size of its own.
  r.settings.font_size = d.fit ? 0 : d.wm_size;
  r.settings.color = {d.wm_color[0], d.wm_color[1], d.wm_color[2]};
  r.settings.opacity = d.wm_opacity;
  r.settings.rotation = d.wm_rotation;
  r.settings.offset_x = d.wm_offset[0];
  r.settings.offset_y = d.wm_offset[1];
  r.settings.behind = d.wm_behind;
  // The text settings are filled in even when a picture goes along; picture_of alone decides
  // whether the record carries a file.
  r.file = picture_of(d);
  return engine::Edit::SetWatermark{std::move(pages), std::move(r), d.present};
}

engine::Edit background(const MarksDraft& d, engine::Pages pages) {
  engine::BackgroundRecord r;
  r.settings.color = {d.bg_color[0], d.bg_color[1], d.bg_color[2]};
  r.settings.opacity = d.bg_opacity;
  r.settings.scale = d.bg_scale;
  r.file = picture_of(d);
  return engine::Edit::SetBackground{std::move(pages), std::move(r), d.present};
}

}  // namespace

// Each callback holds its own copy of the context, since it runs after this function has returned.
// They look the draft up when called, so the heading and the edit follow its current values.
void plug_in(RoomContext cx) {
  dialogs::DialogKind entry;
  entry.heading = [cx](Dialog dialog) { return heading_of(cx.state<MarksDraft>(), dialog.choice); };
  entry.width = 720;
  entry.body = [cx](ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    return body(cx, ui, dialog, colours, outcome);
  };
  entry.closed = [cx] { forget_opening(cx); };
  entry.confirm = [cx](DialogOutcome&, Dialog began) {
    if (!cx.active_doc()) return;
    const engine::Document* doc = cx.document();
    const MarksDraft& draft = cx.state<MarksDraft>();
    // The range is worked out again from the page count at confirmation, with a missing document
    // counting as 0 pages. The check below stops an empty result from becoming an edit.
    engine::Pages pages = PageRange::pages(draft.range, doc != nullptr ? doc->page_count() : 0);
    if (pages.empty()) {
      cx.notify_tr("No pages are in the chosen range.");
      return;
    }
    // The numbers are kBackground and kWatermark. Any other choice falls to the header and footer,
    // as it does in heading_of, ready and body, so a new kind needs a case in all four.
    switch (began.choice) {
      case 2: cx.host.apply_edit(background(draft, std::move(pages))); break;
      case 1: cx.host.apply_edit(watermark(draft, std::move(pages))); break;
      default: cx.host.apply_edit(header_footer(draft, std::move(pages))); break;
    }
  };
  cx.dialog_kinds.fill(Dialog::Kind::Marks, std::move(entry));
}

}  // namespace tavrel::desktop::marks_ui
