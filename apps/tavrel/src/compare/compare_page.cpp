// The Compare Files dialog, the Compare page of the right panel, the marks
// and the flash on the pages, and the room's registrations.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "app/room_context.h"
#include "canvas/area/canvas.h"
#include "canvas/area/page_steps.h"
#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "compare/compare_state.h"
#include "dialogs/dialog_kinds.h"
#include "panels/inspector/inspector.h"
#include "panels/workspace/panel_context.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::compare_ui {
namespace {

namespace i18n = ui::i18n;

// The Compare page's action, done once the panels are drawn.
struct PageAction {
  // Carries the click out of the drawing code: panel() pushes it on the room's request queue, and
  // the handler registered in plug_in passes it to act().
  CompareAction action;
};

// Copies the channels as they are, so it suits colours that are already straight. A result of
// tint_of has to go through unmultiplied instead.
ui::Color32 color32(Color c) { return {c[0], c[1], c[2], c[3]}; }

// The painter takes straight colour: a premultiplied tint is divided back.
ui::Color32 unmultiplied(Color c) {
  // Alpha 0 leaves no colour to recover and would divide by zero below.
  if (c[3] == 0) return {};
  const auto part = [&](std::uint8_t v) {
    // Adding half the alpha rounds the division to nearest, and the cap keeps a channel larger
    // than its alpha within a byte. The inserted colour's tint has red 14 and alpha 71: (14 * 255
    // + 35) / 71 gives 50, close to the 51 it came from.
    return static_cast<std::uint8_t>(std::min(255, (v * 255 + c[3] / 2) / c[3]));
  };
  return {part(c[0]), part(c[1]), part(c[2]), c[3]};
}

// Draws one frame of the dialog. The candidates are gathered anew each time, so tabs opened or
// closed meanwhile are taken into account.
void body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, DialogOutcome& outcome) {
  if (!cx.active_doc()) {
    outcome.close = true;
    return;
  }
  CompareRoom& room = cx.state<CompareRoom>();
  const std::vector<Candidate> others = candidates(cx);
  // Has to come before the lookup: afterwards room.old is either one of `others` or empty, which
  // the shown name and the Compare button both rely on.
  keep_choice_valid(room, others);
  // The projection wraps each id in an optional so that it compares directly with room.old; an
  // empty choice matches no candidate.
  const auto chosen = std::ranges::find(others, room.old, [](const Candidate& c) { return std::optional(c.id); });
  const std::string shown =
      chosen != others.end() ? chosen->name : std::string(i18n::t("Open the older version first"));
  const engine::Document* newer = cx.document();
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("Old file:"));
    row.set_max_width(320);
    row.combo("compare-files-old", i18n::t("Old file:"), shown, [&](ui::Ui& list) {
      for (const Candidate& c : others) {
        // The choice goes straight into the room, so it outlasts Cancel. The closed combo was
        // given its text before this click and shows the new name from the next frame.
        if (list.selectable(room.old == c.id, c.name).clicked) {
          room.old = c.id;
          list.close_popup();
        }
      }
    });
  });
  ui.add_space(10);
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t("New file:"));
    row.label(newer != nullptr ? newer->name : std::string());
  });
  ui.add_space(4);
  ui.label_wrapped(i18n::t("Text is compared word by word; the differences are shown on the new file."),
                   ui.ctx().style().text_style(ui::TextStyle::Body), tokens.text_muted);
  ui.add_space(10);
  ui.horizontal([&](ui::Ui& row) {
    // Without an older document there is nothing to compare with; run_compare tests the same
    // condition again.
    row.add_enabled(room.old.has_value(), [&](ui::Ui& r) {
      if (ui::widgets::pill_button(r, i18n::t("Compare"), true).clicked) outcome.compare = true;
    });
    if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) outcome.close = true;
  });
}

void swatch(ui::Ui& row, Color color, const std::string& text) {
  row.painter().rect_filled(row.allocate_exact_size({10, 10}), ui::CornerRadius::same(2), color32(color));
  row.label(text);
}

void visual_swatch(ui::Ui& row, const CompareState& state) {
  // Counts every region found, including those under a text mark that get no tint, so it can
  // exceed the number of visual marks on the pages.
  swatch(row, kVisualColor, std::to_string(state.regions.size()) + " " + std::string(i18n::t("Visual")));
}

void legend(ui::Ui& ui, const CompareState& state) {
  ui.horizontal_wrapped({8, 4}, false, [&](ui::Ui& row) {
    for (const compare::Kind kind : {compare::Kind::Replaced, compare::Kind::Inserted, compare::Kind::Deleted}) {
      swatch(row, color_of(kind), std::to_string(state.comparison.count(kind)) + " " + std::string(kind_label(kind)));
    }
    visual_swatch(row, state);
  });
}

// Leaves `action` alone when nothing is clicked. The index 0 is a filler here, as act() reads it
// only for Select.
void action_row(ui::Ui& ui, std::optional<CompareAction>& action) {
  ui.horizontal([&](ui::Ui& row) {
    if (ui::widgets::pill_button(row, i18n::t("Mark as comments"), false).clicked) {
      action = CompareAction{CompareAction::Kind::Mark, 0};
    }
    if (ui::widgets::pill_button(row, i18n::t("Report…"), false).clicked) {
      action = CompareAction{CompareAction::Kind::Report, 0};
    }
    if (ui::widgets::pill_button(row, i18n::t("Clear"), false).clicked) {
      action = CompareAction{CompareAction::Kind::Clear, 0};
    }
  });
}

// The kind bar, the caption and the change's button; true when clicked.
bool change_row(ui::Ui& ui, const ui::Tokens& tokens, const compare::Change& change, bool selected) {
  // Taken before the rows below move the layout on. The bar is painted without reserving space, so
  // each row starts with an 8-wide gap to keep its text clear of it.
  const ui::Vec2 corner = ui.available_rect().min;
  ui.painter().rect_filled(ui::Rect::from_min_size(corner, {4, 34}), ui::CornerRadius::same(2),
                           color32(color_of(change.kind)));
  bool clicked = false;
  ui.horizontal([&](ui::Ui& row) {
    row.allocate_exact_size({8, 1});
    // The page is the newer document's, for deletions too, and is counted from 0 inside: index 4
    // reads "page 5".
    row.label_in(i18n::fmt(i18n::t("{kind} · page {p}"),
                           {{"kind", kind_label(change.kind)}, {"p", std::to_string(change.newer.page + 1)}}),
                 row.ctx().style().text_style(ui::TextStyle::Small), tokens.text_muted);
  });
  ui.horizontal([&](ui::Ui& row) {
    row.allocate_exact_size({8, 1});
    clicked = row.selectable(selected, change_text(change)).clicked;
  });
  return clicked;
}

void panel(const panels::PanelContext& cx, ui::Ui& ui, const ui::Tokens& tokens, engine::Document&, DocView& view,
           panels::InspectorRequests&) {
  const ui::FontId font = ui.ctx().style().text_style(ui::TextStyle::Body);
  const std::optional<CompareState>& state = cx.room.state<CompareRoom>().state;
  // The room holds one comparison, so a view of any document but its newer one gets the hint.
  if (!state || state->newer != view.doc_id) {
    ui.label_wrapped(i18n::t("Compare this file with an older version: Compare files… in All tools."), font,
                     tokens.text_muted);
    return;
  }
  const compare::Comparison& c = state->comparison;
  if (c.changes.empty()) {
    // Tells two files without words from two files with the same words; both have an empty change
    // list.
    const bool no_text = c.old_words == 0 && c.new_words == 0;
    ui.label_wrapped(no_text ? i18n::t("Neither file has text to compare") : i18n::t("No differences in the text."),
                     font, tokens.text_muted);
    // Regions that look different are tinted on the page all the same:
    // the page counts them too.
    if (!state->regions.empty()) {
      ui.horizontal([&](ui::Ui& row) { visual_swatch(row, *state); });
    }
    return;
  }
  std::optional<CompareAction> action;
  legend(ui, *state);
  ui.add_space(6);
  action_row(ui, action);
  ui.separator();
  // Changes past the limit still count in the legend and are still marked on the pages; they just
  // have no row.
  const std::size_t shown = std::min(c.changes.size(), kMaxRows);
  for (std::size_t i = 0; i < shown; ++i) {
    // The index goes into the scope's id, so rows with equal text stay separate widgets.
    ui.scope("compare-change", i, [&](ui::Ui& row) {
      if (change_row(row, tokens, c.changes[i], state->selected == i)) {
        action = CompareAction{CompareAction::Kind::Select, i};
      }
    });
  }
  // Queued instead of done here because Clear resets the very state that `state` and `c` refer to
  // during drawing.
  if (action) cx.room.requests.push(PageAction{*action});
}

std::optional<std::size_t> change_count(const panels::PanelContext& cx, const engine::Document& doc) {
  const std::optional<CompareState>& state = cx.room.state<CompareRoom>().state;
  if (!state || state->newer != doc.id) return std::nullopt;
  // Regions under a text mark are left out so that one spot isn't counted twice: 3 changes and 5
  // regions, 2 of them drawn, give 5.
  return state->comparison.changes.size() + state->regions_drawn;
}

// The comparison's tints, then the flash outline fading over 1.6 seconds
// from the first frame that draws its page.
bool marks_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  DocView& view = *cx.pass.view;
  ui::Painter p = ui.painter();
  // The marks are read from the view, where run_compare puts them and Clear empties them, not from
  // the room's state.
  for (const CompareMark& mark : view.compare_marks) {
    if (mark.page != cx.page) continue;
    const ui::Rect r = cx.xform.user_rect(cx.pass.pages, cx.page, mark.rect).expand2({1.5f, 1.5f});
    p.rect_filled(r, ui::CornerRadius::same(2), unmultiplied(tint_of(mark.color)));
  }
  if (view.flash && view.flash->page == cx.page) {
    const double now = ui.ctx().input().time;
    // Zero means not drawn yet. Starting the clock here keeps the time taken to reach the page out
    // of the fade.
    if (view.flash->start == 0) view.flash->start = now;
    if (const auto alpha = flash_alpha(now - view.flash->start)) {
      const ui::Rect r = cx.xform.user_rect(cx.pass.pages, cx.page, view.flash->rect).expand2({4, 4});
      p.rect_stroke_outside(r, ui::CornerRadius::same(3), 2.5f, {27, 99, 224, *alpha});
      // Asks for the next step of the fade; an idle window would otherwise leave the outline
      // standing half faded.
      ui.ctx().request_repaint();
    } else {
      // Dropping the finished flash also ends the repaint requests.
      view.flash.reset();
    }
  }
  return false;
}

}  // namespace

void plug_in(RoomContext cx) {
  dialogs::DialogKind entry;
  entry.title = "Compare Files";
  entry.width = 520;
  // The closures registered here keep their own copy of cx, so whatever it refers to must outlive
  // them.
  entry.body = [cx](ui::Ui& ui, Dialog, const ui::Tokens& tokens, DialogOutcome& outcome) {
    body(cx, ui, tokens, outcome);
    return true;
  };
  entry.confirm = [cx](DialogOutcome&, Dialog) { run_compare(cx); };
  cx.dialog_kinds.fill(Dialog::Kind::CompareFiles, std::move(entry));
  panels::plug_page_body(RightPanel::Compare, panel);
  panels::plug_page_count(RightPanel::Compare, change_count);
  canvas::plug_page_step("comparison marks and flash", marks_step);
  cx.requests.handle<PageAction>([cx](PageAction& r) { act(cx, r.action); });
}

}  // namespace tavrel::desktop::compare_ui
