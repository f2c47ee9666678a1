// Set Page Boxes: one of the five boxes given as margins in from each page's
// own media box, read from the current page, shown in a chosen unit with a
// small preview, and applied to all pages, the current one or a range.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "page_dialogs/page_actions.h"
#include "page_dialogs/page_bodies.h"
#include "page_dialogs/page_drafts.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop {

namespace page_dialogs {
namespace {

namespace i18n = ui::i18n;
using Choice = BoxesDraft::Choice;

// Narrower than the 110 of the other page dialogs. The constant is local to this source file, so
// changing it moves the rows of Set Page Boxes alone.
constexpr float kLabelColumn = 70;

// The factor is shown units per point, so it multiplies on the way to the screen and divides on
// the way back: 72 pt is 1 in or 25.4 mm.
struct Unit {
  std::uint8_t code;
  std::string_view name;
  double factor;
};
// In the order the list shows them.
constexpr std::array<Unit, 3> kUnits{{{1, "in", 1.0 / 72}, {2, "mm", 25.4 / 72}, {0, "pt", 1}}};
// The codes are those box_of() switches on and the ones the edit carries, so the list can be
// reordered freely but not renumbered.
constexpr std::array<std::pair<std::string_view, std::uint8_t>, 5> kBoxes{
    {{"CropBox", 1}, {"TrimBox", 3}, {"BleedBox", 2}, {"ArtBox", 4}, {"MediaBox", 0}}};

// An unknown code falls back to the first unit, inches, so the caller always gets a reference, and
// one into a constant table that outlives the frame.
const Unit& unit_of(std::uint8_t code) {
  for (const Unit& u : kUnits)
    if (u.code == code) return u;
  return kUnits.front();
}

std::string_view box_name(std::uint8_t kind) {
  for (const auto& [name, code] : kBoxes)
    if (code == kind) return name;
  return kBoxes.front().first;
}

// Crop is the default case and so covers code 1 as well as unknown codes, which agrees with
// box_name(), whose fallback is the CropBox entry.
const organize::boxes::Rect& box_of(const organize::boxes::BoxSet& set, std::uint8_t kind) {
  switch (kind) {
    case 0: return set.media;
    case 2: return set.bleed;
    case 3: return set.trim;
    case 4: return set.art;
    default: return set.crop;
  }
}

// The negative part is cut before rounding: 12.3456 becomes 12.35, while -3.2, from a box reaching
// outside the media box, becomes 0.
double hundredths(double v) { return std::round(std::max(v, 0.0) * 100) / 100; }

void row(ui::Ui& ui, std::string_view label, const std::function<void(ui::Ui&)>& value) {
  ui.horizontal([&](ui::Ui& r) {
    const float width =
        label.empty() ? 0 : r.label_in(label, r.ctx().style().text_style(ui::TextStyle::Body)).rect.width();
    r.allocate_exact_size({std::max(0.0f, kLabelColumn - width) + 12, 1});
    value(r);
  });
  ui.add_space(8);
}

// A margin in the shown unit; typing sets it in points.
void margin_field(ui::Ui& r, double& margin, const Unit& unit, std::string_view label) {
  // The draft stays in points whatever unit is shown, so switching units cannot change a margin.
  // 36 pt shows as 0.5 in, and typing 1 stores 72. Writing back only on a change also keeps the
  // conversion's rounding from creeping into untouched margins. The limit of 10000 applies to the
  // shown unit.
  double shown = margin * unit.factor;
  const std::string suffix = " " + std::string(unit.name);
  if (r.number_field(shown, 0, 10000, suffix, label, 90).changed) margin = std::max(shown / unit.factor, 0.0);
}

// The current page with the box drawn into it.
void preview(ui::Ui& ui, const BoxesDraft& d, const organize::boxes::BoxSet& set, std::size_t current,
             const ui::Tokens& colours) {
  // At least 1 pt each way, so an empty media box cannot make the scale below divide by zero.
  const double w = std::max(set.media.x1 - set.media.x0, 1.0);
  const double h = std::max(set.media.y1 - set.media.y0, 1.0);
  // The longer side becomes 180 of the 200 square, leaving a border of 10 at both ends. A 612 by
  // 792 page is scaled by about 0.227 and drawn 139 by 180.
  const double s = 180 / std::max(w, h);
  const ui::Rect area = ui.allocate_exact_size({200, 200});
  const ui::Rect page =
      ui::Rect::from_center_size(area.center(), {static_cast<float>(w * s), static_cast<float>(h * s)});
  ui::Painter p = ui.painter();
  p.rect_filled(page, {}, ui::Color32{255, 255, 255, 255});
  p.rect_stroke_outside(page, {}, 1, colours.border);
  // Screen y grows downwards while the page's grows upwards, so the top margin is added to the
  // rectangle's min.y and the bottom one is taken from its max.y.
  const ui::Rect box{{page.min.x + static_cast<float>(d.left * s), page.min.y + static_cast<float>(d.top * s)},
                     {page.max.x - static_cast<float>(d.right * s), page.max.y - static_cast<float>(d.bottom * s)}};
  // Margins that meet or cross leave no box to draw. Growing the rectangle by half the stroke's
  // 1.5 centres the inside stroke on the box's edge.
  if (box.width() > 0 && box.height() > 0) p.rect_stroke_inside(box.expand2({0.75f, 0.75f}), {}, 1.5f, colours.accent);
  const std::string caption = "Page " + std::to_string(current + 1);
  const ui::FontId font{"proportional", 11};
  const float width = ui.ctx().text_width(font, caption);
  p.text({page.center().x - width / 2, page.max.y + 6}, font, caption, colours.text_muted);
  // The caption is painted without being laid out and can reach below the 200 square, so room for
  // it is added by hand.
  ui.add_space(14);
}

}  // namespace

void load_margins(BoxesDraft& d, std::size_t current, std::span<const organize::boxes::BoxSet> boxes) {
  if (current >= boxes.size()) return;
  // Runs on each frame, so this test is what protects typed margins: they last until the page or
  // the box kind changes, or until kNotLoaded asks for a fresh read.
  if (d.loaded_kind != BoxesDraft::kNotLoaded && d.loaded_page == current && d.loaded_kind == d.kind) return;
  // Zeroed first, so that the media box, whose margins are measured from itself, needs no reading.
  d.left = d.bottom = d.right = d.top = 0;
  if (d.kind != 0) {
    // Each margin is measured inwards from the media box's own edge, which need not start at 0:
    // media 10 to 622 with crop 46 to 600 gives left 36 and right 22.
    const organize::boxes::Rect& m = boxes[current].media;
    const organize::boxes::Rect& b = box_of(boxes[current], d.kind);
    d.left = hundredths(b.x0 - m.x0);
    d.bottom = hundredths(b.y0 - m.y0);
    d.right = hundredths(m.x1 - b.x1);
    d.top = hundredths(m.y1 - b.y1);
  }
  // Page and kind are recorded together, since the test above compares both.
  d.loaded_page = current;
  d.loaded_kind = d.kind;
}

std::optional<engine::Edit> boxes_edit(const BoxesDraft& d, std::size_t current, std::size_t count) {
  // A document without pages has no current page to set either.
  if (count == 0) return std::nullopt;
  std::vector<std::size_t> pages = d.pages(current, count);
  if (pages.empty()) return std::nullopt;
  using Geometry = engine::Edit::BoxGeometry;
  // Four zeros would make the box equal to the media box, so for the other kinds they mean that
  // the box is removed. "Set to zero" followed by OK is thus the way to drop a crop box.
  const bool zero = d.left == 0 && d.bottom == 0 && d.right == 0 && d.top == 0;
  // The media box is written back, never removed.
  Geometry geometry{zero && d.kind != 0 ? Geometry::Kind::Remove : Geometry::Kind::Margins,
                    {d.left, d.bottom, d.right, d.top}};
  return engine::Edit::SetPageBox{geometry, std::move(pages), d.kind};
}

void boxes_body(ui::Ui& ui, RoomContext app, const ui::Tokens& colours, DialogOutcome& outcome) {
  const engine::Document* doc = app.document();
  if (doc == nullptr) {
    outcome.close = true;
    return;
  }
  BoxesDraft& d = app.state<Drafts>().boxes;
  const std::vector<organize::boxes::BoxSet> boxes = doc->page_boxes();
  const std::size_t n = std::max<std::size_t>(boxes.size(), 1);
  const std::size_t current = app.tabs[*app.active].page;
  // Has to run before the fields are drawn, as they edit what it loads. A kind picked in the list
  // below gets its margins on the next frame.
  load_margins(d, current, boxes);
  const Unit& unit = unit_of(d.unit);

  row(ui, i18n::t("Box"), [&](ui::Ui& r) {
    r.combo("page-boxes-kind", i18n::t("Box"), box_name(d.kind), [&](ui::Ui& list) {
      for (const auto& [name, code] : kBoxes) {
        if (list.selectable(code == d.kind, name).clicked) {
          d.kind = code;
          list.close_popup();
        }
      }
    });
  });
  row(ui, i18n::t("Units"), [&](ui::Ui& r) {
    r.combo("page-boxes-unit", i18n::t("Units"), unit.name, [&](ui::Ui& list) {
      for (const Unit& u : kUnits) {
        if (list.selectable(u.code == d.unit, u.name).clicked) {
          d.unit = u.code;
          list.close_popup();
        }
      }
    });
  });
  row(ui, i18n::t("Top"), [&](ui::Ui& r) { margin_field(r, d.top, unit, i18n::t("Top")); });
  row(ui, i18n::t("Bottom"), [&](ui::Ui& r) { margin_field(r, d.bottom, unit, i18n::t("Bottom")); });
  row(ui, i18n::t("Left"), [&](ui::Ui& r) { margin_field(r, d.left, unit, i18n::t("Left")); });
  row(ui, i18n::t("Right"), [&](ui::Ui& r) { margin_field(r, d.right, unit, i18n::t("Right")); });
  row(ui, "", [&](ui::Ui& r) {
    // The record of what was loaded is left alone, so the zeros count as typed values and are not
    // replaced on the next frame.
    if (ui::widgets::pill_button(r, i18n::t("Set to zero"), false).clicked) d.left = d.bottom = d.right = d.top = 0;
  });
  row(ui, i18n::t("Pages"), [&](ui::Ui& r) {
    r.frame(ui::FrameStyle{}, std::nullopt, [&](ui::Ui& column) {
      if (column.radio(d.choice == Choice::All, i18n::t("All")).clicked) d.choice = Choice::All;
      const std::string current_text = i18n::fmt(i18n::t("Current page ({n})"), {{"n", std::to_string(current + 1)}});
      if (column.radio(d.choice == Choice::Current, current_text).clicked) d.choice = Choice::Current;
      column.horizontal([&](ui::Ui& line) {
        const bool range = d.choice == Choice::Range;
        // Unless a range is chosen, the fields show the whole document, 1 to n, from local copies.
        // The draft's own numbers are untouched until the user picks the range.
        std::size_t from = range ? std::clamp<std::size_t>(d.from, 1, n) : 1;
        std::size_t to = range ? std::clamp<std::size_t>(d.to, 1, n) : n;
        bool chosen = line.radio(range, i18n::t("From")).clicked;
        // The pairs hold pointers so that typing reaches the two locals, and the address tells the
        // second field, which has "to" drawn before it.
        for (const auto& [value, label] : {std::pair{&from, "First page"}, std::pair{&to, "Last page"}}) {
          if (value == &to) line.label(i18n::t("to"));
          double shown = static_cast<double>(*value);
          if (line.number_field(shown, 1, static_cast<double>(n), "", i18n::t(label), 56).changed) {
            *value = static_cast<std::size_t>(std::clamp(std::round(shown), 1.0, static_cast<double>(n)));
            chosen = true;
          }
        }
        // Clicking "From" or typing in either field selects the range, and both numbers are stored
        // together. Typing 3 in the first field of a 10-page document while "All" is on therefore
        // gives 3 to 10.
        if (chosen) {
          d.choice = Choice::Range;
          d.from = from;
          d.to = to;
        }
      });
    });
  });
  if (current < boxes.size()) {
    ui.add_space(16);
    preview(ui, d, boxes[current], current, colours);
  }
  // Asks the same function that apply_page_boxes() uses, so OK is enabled just when there is an
  // edit to make. A reversed range such as 5 to 3 yields none and shows the note.
  const bool any = boxes_edit(d, current, doc->info.pages.size()).has_value();
  if (!any) {
    ui.add_space(6);
    ui.label_in(i18n::t("No pages in that range"), ui.ctx().style().text_style(ui::TextStyle::Body),
                colours.text_muted);
  }
  ui.add_space(12);
  bool ok = false;
  ui.horizontal_right_to_left([&](ui::Ui& r) {
    r.add_enabled(any, [&](ui::Ui& b) { ok = ui::widgets::pill_button(b, i18n::t("OK"), true).clicked; });
    if (ui::widgets::pill_button(r, i18n::t("Cancel"), false).clicked) outcome.close = true;
  });
  if (ok) {
    outcome.page_boxes = true;
    outcome.close = true;
  }
}

}  // namespace page_dialogs

std::vector<std::size_t> BoxesDraft::pages(std::size_t current, std::size_t count) const {
  std::vector<std::size_t> out;
  switch (choice) {
    case Choice::All:
      for (std::size_t p = 0; p < count; ++p) out.push_back(p);
      break;
    // A current page past the end is pulled back to the last one. For a count of 0 this still
    // gives page 0, which is why boxes_edit() rules out an empty document before it calls here.
    case Choice::Current: out.push_back(count == 0 ? 0 : std::min(current, count - 1)); break;
    case Choice::Range:
      // The draft's range is 1-based and inclusive: 2 to 4 gives pages 1, 2 and 3. A start of 0 is
      // read as 1, the end stops at the page count, and a reversed range leaves the list empty.
      for (std::size_t p = from == 0 ? 0 : from - 1; p < std::min(to, count); ++p) out.push_back(p);
      break;
  }
  return out;
}

bool page_dialogs::apply_page_boxes(RoomContext cx) {
  const engine::Document* doc = cx.document();
  // Without a document there is nothing left to correct in the dialog, so it need not stay open.
  if (doc == nullptr) return true;
  BoxesDraft& draft = cx.state<page_dialogs::Drafts>().boxes;
  std::optional<engine::Edit> edit = page_dialogs::boxes_edit(draft, cx.tabs[*cx.active].page, doc->info.pages.size());
  // OK is off without pages; nothing to do is no success either.
  if (!edit) return false;
  // A refusal keeps what was typed: apply_edit has said why.
  if (!cx.host.apply_edit(std::move(*edit))) return false;
  // The boxes have just changed, so the margins are marked unread and come from the page again the
  // next time. On a refusal this line is not reached, and the typed values stay.
  draft.loaded_kind = BoxesDraft::kNotLoaded;
  return true;
}

}  // namespace tavrel::desktop
