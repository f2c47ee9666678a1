// The Recognize Text dialog: which pages, the language and resolution, and
// the button that starts the document job; the room's registrations.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "dialogs/dialog_kinds.h"
#include "ocr/ocr_state.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::ocr_ui {
namespace {

namespace i18n = ui::i18n;

// The list shows them in this order, finest first.
constexpr std::array<std::uint32_t, 4> kResolutions = {600, 300, 150, 72};

std::size_t page_count(RoomContext cx) {
  const engine::Document* doc = cx.document();
  // At least 1, even without a document or with an empty one: the page fields then range from 1 to
  // 1, and std::clamp in page_field needs an upper bound no lower than its lower one.
  return doc == nullptr ? 1 : std::max<std::size_t>(doc->info.pages.size(), 1);
}

// A titled section: its contents on the section surface.
void section(ui::Ui& ui, const ui::Tokens& tokens, std::string_view title, const std::function<void(ui::Ui&)>& add) {
  ui.label_in(title, ui::theme::semibold(13), tokens.text);
  ui::FrameStyle style;
  // These margins are the 20 taken off the width below: with 480 available, the contents get 460
  // and the frame fills the whole 480.
  style.inner_margin = ui::Margin::same(10);
  style.corner_radius = ui::CornerRadius::same(6);
  style.fill = tokens.hover;
  // The section spans the dialog's width, its margins inside.
  ui.frame(style, std::max(0.0f, ui.available_rect().width() - 20), add);
  ui.add_space(8);
}

void page_field(ui::Ui& row, std::size_t& value, std::size_t n, std::string_view label) {
  // The field edits a double, so the page number goes through a copy and is written back only on a
  // change, as a whole number within 1 to n: 3.6 becomes 4.
  double shown = static_cast<double>(value);
  if (row.number_field(shown, 1, static_cast<double>(n), "", label, 56).changed)
    value = static_cast<std::size_t>(std::clamp(std::round(shown), 1.0, static_cast<double>(n)));
}

// One row of the settings grid: the label in its column, then the list.
void setting_row(ui::Ui& ui, std::string_view label, const std::function<void(ui::Ui&)>& list) {
  ui.horizontal([&](ui::Ui& row) {
    const ui::FontId font = row.ctx().style().text_style(ui::TextStyle::Body);
    const float width = row.label_in(label, font).rect.width();
    // The spacer fills the label's column to 130 and adds a gap of 12: a label 80 wide gets 62. A
    // label wider than the column still keeps the 12.
    row.allocate_exact_size({std::max(0.0f, 130 - width) + 12, 1});
    row.set_max_width(220);
    list(row);
  });
  ui.add_space(8);
}

std::string dpi_text(std::uint32_t dpi) { return std::to_string(dpi) + " dpi"; }

void body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, DialogOutcome& outcome) {
  // The choices live in the room's state, not in the dialog, so they outlast the frame and are
  // there for start_ocr.
  OcrState& state = cx.state<OcrState>();
  const std::size_t n = page_count(cx);
  // Asked once for each opening of the dialog; the answer is kept until the closed handler resets
  // it. Without a find_models function the answer is false.
  if (!state.models_found) state.models_found = state.find_models && state.find_models();
  // Done on every frame before the fields are drawn, because n follows the document that is open
  // now.
  clamp_range(state, n);
  section(ui, tokens, i18n::t("Pages"), [&](ui::Ui& s) {
    if (s.radio(state.pages == OcrPages::All, i18n::t("All pages")).clicked) state.pages = OcrPages::All;
    if (s.radio(state.pages == OcrPages::Current, i18n::t("Current page")).clicked) state.pages = OcrPages::Current;
    s.horizontal([&](ui::Ui& row) {
      if (row.radio(state.pages == OcrPages::Range, i18n::t("From")).clicked) state.pages = OcrPages::Range;
      // The two fields are disabled, not hidden, for the other choices, so the range typed earlier
      // stays visible.
      row.add_enabled(state.pages == OcrPages::Range, [&](ui::Ui& r) {
        page_field(r, state.from, n, i18n::t("From"));
        r.label(i18n::t("to"));
        page_field(r, state.to, n, i18n::t("to"));
      });
    });
  });
  section(ui, tokens, i18n::t("Settings"), [&](ui::Ui& s) {
    setting_row(s, i18n::t("Document language"), [&](ui::Ui& row) {
      row.combo("ocr-language", i18n::t("Document language"), "English", [&](ui::Ui& list) {
        if (list.selectable(state.language == "en", "English").clicked) {
          state.language = "en";
          list.close_popup();
        }
      });
    });
    setting_row(s, i18n::t("Output"), [&](ui::Ui& row) {
      const std::string_view exact = i18n::t("Searchable Image (Exact)");
      row.combo("ocr-output", i18n::t("Output"), exact, [&](ui::Ui& list) {
        // The only output there is: its entry is always marked, and a click just closes the list
        // without storing anything.
        const ui::Response entry = list.selectable(true, exact);
        list.hover_text(entry, i18n::t("Adds invisible text over each word; the page image is not changed"));
        if (entry.clicked) list.close_popup();
      });
    });
    setting_row(s, i18n::t("Downsample to"), [&](ui::Ui& row) {
      row.combo("ocr-dpi", i18n::t("Downsample to"), dpi_text(state.dpi), [&](ui::Ui& list) {
        for (const std::uint32_t dpi : kResolutions) {
          if (list.selectable(state.dpi == dpi, dpi_text(dpi)).clicked) {
            state.dpi = dpi;
            list.close_popup();
          }
        }
      });
    });
  });
  // The optional was filled at the top of this same call, so it holds a value here.
  const bool found = *state.models_found;
  if (!found) {
    ui.label_wrapped(i18n::t("Text recognition isn't installed: its model files are missing. Reinstall Tavrel, or "
                             "set TAVREL_MODELS to the folder that holds them."),
                     ui.ctx().style().text_style(ui::TextStyle::Body), tokens.text_muted);
    ui.add_space(6);
  }
  ui.add_space(6);
  ui.horizontal([&](ui::Ui& row) {
    row.add_enabled(found, [&](ui::Ui& r) {
      if (ui::widgets::pill_button(r, i18n::t("Recognize text"), true).clicked) {
        // Nothing starts here. The click only marks the outcome and asks to close; start_ocr is
        // called from the entry's confirm handler.
        outcome.ocr = true;
        outcome.close = true;
      }
    });
    if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) outcome.close = true;
  });
}

}  // namespace

void plug_in(RoomContext cx) {
  dialogs::DialogKind entry;
  entry.title = "Recognize Text";
  entry.width = 520;
  // The handlers are called long after plug_in has returned, so each captures its own copy of cx,
  // not a reference to the parameter.
  entry.body = [cx](ui::Ui& ui, Dialog, const ui::Tokens& tokens, DialogOutcome& outcome) {
    body(cx, ui, tokens, outcome);
    return true;
  };
  entry.confirm = [cx](DialogOutcome&, Dialog) { start_ocr(cx); };
  // Reopening looks for the models again.
  entry.closed = [cx] { cx.state<OcrState>().models_found.reset(); };
  cx.dialog_kinds.fill(Dialog::Kind::RecognizeText, std::move(entry));
  // The files are moved out of the request, so its handler is their last reader.
  cx.requests.handle<asks::RecognizeFiles>([cx](asks::RecognizeFiles& r) { ocr_files(cx, std::move(r.files)); });
}

}  // namespace tavrel::desktop::ocr_ui
