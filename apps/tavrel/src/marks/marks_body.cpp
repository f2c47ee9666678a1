// The page-marks dialog's body: the kind's form, the page range, the
// preview and the buttons, over the draft kept for the whole run.
#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "dialogs/dialogs.h"
#include "marks/marks_dialog.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::marks_ui {
namespace {

namespace i18n = ui::i18n;

// Which opening of the dialog is on show: a picture chosen for one opening
// is not taken into a later one (nor after Cancel).
struct Opening {
  // Goes up when body meets a changed dialog and when forget_opening ends one, so a number
  // remembered earlier no longer matches afterwards.
  std::uint64_t generation = 0;
  // The dialog body drew last; empty once forget_opening has run.
  std::optional<Dialog> drawn;
};

// True when some byte is neither a space nor one of the control characters from tab to carriage
// return: " \t" has no text, " a" has. Bytes of non-ASCII characters count as text whether char is
// signed or not.
bool has_text(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return !(c == ' ' || (c >= '\t' && c <= '\r')); });
}

void ask_picture(RoomContext cx, Dialog began) {
  Ask request;
  request.kind = AskKind::OpenOne;
  request.title = std::string(i18n::t("Choose a PDF or image"));
  request.filters = {{std::string(i18n::t("PDF or image")),
                      {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"}}};
  // Copied by value for the answer to compare. If Browse is clicked in generation 4 and the dialog
  // is then cancelled, the state moves to 5 and the late answer is dropped.
  const std::uint64_t generation = cx.state<Opening>().generation;
  cx.ask_one(std::move(request), std::nullopt, [began, generation](RoomContext c, std::filesystem::path path) {
    const Opening& now = c.state<Opening>();
    if (now.generation != generation || !c.dialog || dialog_changed(c.dialog, began)) return;
    if (auto refused = take_picture(c.state<MarksDraft>(), path)) c.notify(*refused);
  });
}

}  // namespace

std::string_view heading_of(const MarksDraft& d, std::uint8_t kind) {
  switch (kind) {
    case kWatermark: return d.present ? "Update Watermark" : "Add Watermark";
    case kBackground: return d.present ? "Update Background" : "Add Background";
    default: return d.present ? "Update Header and Footer" : "Add Header and Footer";
  }
}

// A text watermark needs a visible character and a picture watermark a picked file. A background
// without a file is complete with its colour alone, and one filled box of the six is enough for a
// header and footer.
bool ready(const MarksDraft& d, std::uint8_t kind, std::size_t page_count) {
  bool made = false;
  switch (kind) {
    case kWatermark: made = d.from_file ? d.picked.has_value() : has_text(d.wm_text); break;
    case kBackground: made = !d.from_file || d.picked.has_value(); break;
    default: made = std::ranges::any_of(d.texts, [](const std::string& t) { return has_text(t); }); break;
  }
  return made && !PageRange::pages(d.range, page_count).empty();
}

bool body(RoomContext cx, ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
  Opening& opening = cx.state<Opening>();
  // Must come before the forms, so that a picture asked for below carries this opening's number.
  if (dialog_changed(dialog, opening.drawn)) {
    ++opening.generation;
    opening.drawn = dialog;
  }
  const engine::Document* doc = cx.document();
  // The tab index is checked here because it is used unchecked below. Closing with marks false
  // ends the dialog without confirming it.
  if (!cx.active_doc() || doc == nullptr || !cx.active || *cx.active >= cx.tabs.size()) {
    outcome.marks = false;
    outcome.close = true;
    return true;
  }
  MarksDraft& d = cx.state<MarksDraft>();
  const std::size_t page_count = doc->page_count();
  const std::size_t current = cx.tabs[*cx.active].page;
  // Stands in when the tab's page lies beyond the document's page list, so the preview still has a
  // page size to scale from.
  ui::Vec2 size{612, 792};
  if (current < doc->info.pages.size()) size = {doc->info.pages[current].width, doc->info.pages[current].height};

  bool browse = false;
  switch (dialog.choice) {
    case kWatermark: browse = watermark_form(ui, d); break;
    case kBackground: browse = background_form(ui, d); break;
    default: header_footer_form(ui, d); break;
  }
  ui.add_space(8);
  ui.label_in(i18n::t("Page Range Options"), ui::theme::semibold(12.5f), colours.text);
  PageRange::ui(d.range, ui, page_count);
  ui.add_space(8);
  std::optional<std::string_view> picture;
  // A view into the draft's own string, so the picked file must not be replaced before preview_of
  // has used it.
  if (d.from_file && d.picked) picture = d.picked->first;
  preview_row(ui, preview_of(d, dialog.choice, size, picture), preview_captions(d, current, page_count), colours);

  ui.add_space(10);
  bool ok = false;
  // Judged after the form and the range have been drawn, so edits made in this pass already count.
  const bool enabled = ready(d, dialog.choice, page_count);
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    row.add_enabled(enabled, [&](ui::Ui& r) { ok = ui::widgets::pill_button(r, i18n::t("OK"), true).clicked; });
    if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) outcome.close = true;
  });
  if (ok) {
    outcome.marks = true;
    outcome.close = true;
  }
  if (browse) ask_picture(cx, dialog);
  return true;
}

void forget_opening(RoomContext cx) {
  Opening& opening = cx.state<Opening>();
  // A repeated call stops here and leaves the generation as it is.
  if (!opening.drawn) return;
  opening.drawn.reset();
  ++opening.generation;
}

}  // namespace tavrel::desktop::marks_ui
