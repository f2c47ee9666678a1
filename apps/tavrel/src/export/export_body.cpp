// The Export dialog: the settings of its kind, the pages, and the button
// that starts the job; the room's registrations.
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "export/export_job.h"
#include "platform/number_text.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::export_ui {
namespace {

namespace i18n = ui::i18n;

// The draft's starting value, 150, is one of these, so the list opens with a row selected. Rows
// are matched by exact comparison, which works because a click stores the very same constant.
constexpr std::array<double, 5> kResolutions = {72, 96, 150, 300, 600};
constexpr std::array<std::uint32_t, 6> kMinSizes = {0, 16, 32, 64, 128, 256};
constexpr std::array<ImageFormat, 3> kFormats = {ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Tiff};

// PNG leaves the switch and shares the final return, which also gives any value outside the enum a
// name.
std::string_view format_name(ImageFormat f) {
  switch (f) {
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Tiff: return "TIFF";
    case ImageFormat::Png: break;
  }
  return "PNG";
}

std::string resolution_text(double dpi) {
  return i18n::fmt(i18n::t("{dpi} pixels/inch"), {{"dpi", platform::plain_number(dpi)}});
}

// Zero stands for no lower limit, so it gets words in place of a number.
std::string min_size_text(std::uint32_t size) {
  return size == 0 ? std::string(i18n::t("No limit")) : std::to_string(size) + " pixels";
}

void note(ui::Ui& ui, const ui::Tokens& tokens, std::string_view text) {
  ui.label_wrapped(text, ui.ctx().style().text_style(ui::TextStyle::Small), tokens.text_muted);
}

// The rows write straight into the draft held in ExportState. There is no separate apply step, so
// changes made before Cancel are still there at the next opening.
void image_rows(ui::Ui& ui, const ui::Tokens& tokens, ExportDraft& draft) {
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Resolution"));
    row.combo("export-resolution", i18n::t("Resolution"), resolution_text(draft.resolution), [&](ui::Ui& list) {
      for (const double dpi : kResolutions) {
        if (list.selectable(draft.resolution == dpi, resolution_text(dpi)).clicked) {
          draft.resolution = dpi;
          list.close_popup();
        }
      }
    });
  });
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Format"));
    row.combo("export-format", i18n::t("Format"), format_name(draft.format), [&](ui::Ui& list) {
      for (const ImageFormat f : kFormats) {
        if (list.selectable(draft.format == f, format_name(f)).clicked) {
          // JPEG starts at 85 whenever it is chosen anew.
          if (f == ImageFormat::Jpeg && draft.format != ImageFormat::Jpeg) draft.quality = 85;
          // Assigned after the test above, which needs the previous format. Choosing JPEG while it
          // is already chosen therefore keeps a quality the user has set.
          draft.format = f;
          list.close_popup();
        }
      }
    });
    if (draft.format == ImageFormat::Jpeg) {
      row.label(i18n::t("Quality"));
      // The drag field edits a double, so the stored byte is copied out and written back on a
      // change.
      double quality = draft.quality;
      if (row.drag_value(quality, 10, 100, 1, "", i18n::t("Quality")).changed) {
        // Rounded, then held to 10 to 100 before the cast, so the value fits the byte: 84.6
        // becomes 85.
        draft.quality = static_cast<std::uint8_t>(std::clamp(std::round(quality), 10.0, 100.0));
      }
    }
  });
  note(ui, tokens,
       i18n::fmt(i18n::t("One {f} file per page, named after the document."), {{"f", format_name(draft.format)}}));
}

void image_size_row(ui::Ui& ui, const ui::Tokens& tokens, ExportDraft& draft) {
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Exclude images smaller than"));
    row.combo("export-min-size", i18n::t("Exclude images smaller than"), min_size_text(draft.min_image_size),
              [&](ui::Ui& list) {
                for (const std::uint32_t size : kMinSizes) {
                  if (list.selectable(draft.min_image_size == size, min_size_text(size)).clicked) {
                    draft.min_image_size = size;
                    list.close_popup();
                  }
                }
              });
  });
  note(ui, tokens,
       i18n::t("Each image once, named after the document and page. JPEG images are saved unchanged; others as PNG."));
}

void body(RoomContext cx, ui::Ui& ui, Dialog dialog, const ui::Tokens& tokens, DialogOutcome& outcome) {
  ExportDraft& draft = cx.state<ExportState>().draft;
  const engine::Document* doc = cx.document();
  const std::size_t n = doc == nullptr ? 0 : doc->info.pages.size();
  // The dialog carries the export kind as a plain number in choice. The heading and the
  // confirmation in plug_in cast it the same way, so all three must agree on its meaning.
  switch (static_cast<ExportKind>(dialog.choice)) {
    case ExportKind::Image: image_rows(ui, tokens, draft); break;
    case ExportKind::AllImages: image_size_row(ui, tokens, draft); break;
    case ExportKind::Text: note(ui, tokens, i18n::t("Plain text in reading order; pages are separated by form feeds."));
  }
  ui.add_space(6);
  ui.label_in(i18n::t("Pages"), ui::theme::semibold(12.5f), tokens.text);
  marks_ui::PageRange::ui(draft.pages, ui, n);
  ui.add_space(12);
  // Worked out after the range widget has run, so an edit made in this frame already decides
  // whether Export is enabled.
  const bool any = !marks_ui::PageRange::pages(draft.pages, n).empty();
  ui.horizontal([&](ui::Ui& row) {
    row.add_enabled(any, [&](ui::Ui& r) {
      if (ui::widgets::pill_button(r, i18n::t("Export"), true).clicked) {
        // The click just sets flags in the outcome. The job is started from the confirm function
        // registered in plug_in, not while the dialog is being drawn.
        outcome.export_pages = true;
        outcome.close = true;
      }
    });
    // Outside the add_enabled block, so the dialog can be cancelled even when the range selects no
    // pages.
    if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) outcome.close = true;
  });
}

}  // namespace

// Registers heading, body and confirmation under the Export dialog kind. The lambdas hold the
// context by value, because the parameter is gone once this function returns.
void plug_in(RoomContext cx) {
  dialogs::DialogKind entry;
  entry.heading = [](Dialog dialog) -> std::string_view {
    switch (static_cast<ExportKind>(dialog.choice)) {
      case ExportKind::Text: return "Export to Text";
      case ExportKind::AllImages: return "Export All Images";
      case ExportKind::Image: break;
    }
    return "Export to Image";
  };
  entry.body = [cx](ui::Ui& ui, Dialog dialog, const ui::Tokens& tokens, DialogOutcome& outcome) {
    body(cx, ui, dialog, tokens, outcome);
    return true;
  };
  // The kind comes from the dialog that was confirmed; the remaining settings are read from the
  // draft by job_of.
  entry.confirm = [cx](DialogOutcome&, Dialog began) { start_export(cx, static_cast<ExportKind>(began.choice)); };
  cx.dialog_kinds.fill(Dialog::Kind::Export, std::move(entry));
}

}  // namespace tavrel::desktop::export_ui
