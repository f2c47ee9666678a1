// Form preparation on the page: its pointer input and the boxes over the
// widgets.
#include "forms/prepare/field_overlays.h"
#include "forms/fill/form_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace tavrel::desktop::canvas {
namespace {

constexpr ui::Color32 kAccent{20, 115, 230, 255};
constexpr ui::Color32 kBoxFill{77, 149, 241, 89};
constexpr ui::Color32 kBoxOutline{90, 90, 90, 255};
constexpr ui::Color32 kChip{0, 0, 0, 255};
constexpr ui::Color32 kRequired{227, 34, 34, 255};
// The highlight of fields that are not required; required ones get kRequired as their outline but
// share the fill below.
constexpr ui::Color32 kHighlight{110, 142, 245, 255};
constexpr ui::Color32 kHighlightFill{112, 143, 244, 48};
constexpr float kHandleRadius = 3.5f;
constexpr float kHandleStroke = 1.5f;
constexpr std::uint32_t kRequiredFlag = 1u << 1;
constexpr std::uint32_t kReadOnlyFlag = 1u << 0;
// The accent colour at 204 of 255, 80% opaque, so a field under the pointer looks weaker than the
// focused one.
constexpr ui::Color32 kHover{20, 115, 230, 204};

// The part of a full name after its last ".".
std::string_view partial_name(std::string_view name) {
  // "address.home.zip" gives "zip", and a name without a dot is returned whole. The result is a
  // view into the argument.
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// A box's name chip: the name's font and the chip centred on the box.
struct Chip {
  ui::FontId font;
  ui::Rect rect;
};

Chip chip_of(ui::Ui& ui, const ui::Rect& box, std::string_view name, float scale) {
  // The text grows with the zoom only between 7 and 13: scale 1 gives 9, scale 1.2 gives 10.8, and
  // scale 2 would give 18 but stops at 13.
  const float size = std::clamp(9 * std::clamp(scale, 0.5f, 3.0f), 7.0f, 13.0f);
  const ui::FontId font{"proportional", size};
  const ui::Vec2 text = ui.ctx().text_size(font, name);
  // The added 6 by 2 leaves 3 at each side and 1 above and below, the same offset at which
  // paint_chip starts the text.
  return {font, ui::Rect::from_center_size(box.center(), text + ui::Vec2{6, 2})};
}

// Whether the chip hides the whole box (a small box): its fill is opaque.
bool covers(const Chip& c, const ui::Rect& box) {
  // Equal edges count as covered. field_overlay_step then leaves out the box's fill and outline,
  // which would not be seen.
  return c.rect.min.x <= box.min.x && c.rect.min.y <= box.min.y && c.rect.max.x >= box.max.x &&
         c.rect.max.y >= box.max.y;
}

// The chip cut to its box: its fill is the part within the box (rounded only
// at the corners the box leaves whole) and its text is cut glyph by glyph,
// so that a page of thousands of boxes needs no clip (and no draw call) for
// each.
void paint_chip(ui::Painter& p, const Chip& c, const ui::Rect& box, std::string_view name, bool primary) {
  const ui::Rect& r = c.rect;
  // The overlap of chip and box. A box without width or height leaves none, and the test below
  // then skips the chip.
  const ui::Rect shown{{std::max(r.min.x, box.min.x), std::max(r.min.y, box.min.y)},
                       {std::min(r.max.x, box.max.x), std::min(r.max.y, box.max.y)}};
  if (!(shown.width() > 0 && shown.height() > 0)) return;
  // A side is whole when the box does not cut it, and a corner is rounded only when both sides
  // meeting there are whole. A chip 60 wide on a box 40 wide loses left and right, so all four
  // corners become square.
  const bool left = r.min.x >= box.min.x, right = r.max.x <= box.max.x;
  const bool top = r.min.y >= box.min.y, bottom = r.max.y <= box.max.y;
  const auto round = [](bool whole) { return static_cast<std::uint8_t>(whole ? 1 : 0); };
  const ui::CornerRadius radius{round(left && top), round(right && top), round(left && bottom), round(right && bottom)};
  if (radius == ui::CornerRadius{}) {
    p.rect_filled_sharp(shown, primary ? kAccent : kChip);
  } else {
    p.rect_filled(shown, radius, primary ? kAccent : kChip);
  }
  p.text_clipped(r.min + ui::Vec2{3, 1}, c.font, name, ui::Color32::white(), box);
}

void handles(ui::Painter& p, const ui::Rect& r) {
  for (const ui::Vec2 c : {r.min, ui::Vec2{r.max.x, r.min.y}, ui::Vec2{r.min.x, r.max.y}, r.max}) {
    // An accent disc of radius 4.25 under a white one of 2.75 leaves a ring 1.5 wide, centred on
    // radius 3.5.
    p.circle_filled(c, kHandleRadius + kHandleStroke / 2, kAccent);
    p.circle_filled(c, kHandleRadius - kHandleStroke / 2, ui::Color32::white());
  }
}

// A circle's outline as short lines (the painter has no circle stroke).
void ring(ui::Painter& p, ui::Vec2 c, float radius, float width, ui::Color32 color) {
  // 32 lines of 11.25 degrees each; the last ends at i = 32, a full turn, which closes the ring.
  // `radius` runs along the middle of the line, so a caller that wants the stroke inside a shape
  // must subtract half the width.
  constexpr int kSegments = 32;
  const auto at = [&](int i) {
    const double a = 2 * 3.14159265358979323846 * i / kSegments;
    return ui::Vec2{c.x + radius * static_cast<float>(std::cos(a)), c.y + radius * static_cast<float>(std::sin(a))};
  };
  for (int i = 0; i < kSegments; ++i) p.line(at(i), at(i + 1), width, color);
}

}  // namespace

// Hands the page's pointer input to prepare::page_input and passes its results on. The two request
// flags are only ever set here, never cleared, so a later page in the same pass cannot undo an
// earlier page's request.
bool form_authoring_step(ui::Ui& ui, PageStepCx& cx) {
  PagePass& pass = cx.pass;
  if (!pass.form_prep_active || pass.input_blocked) return false;
  DocView& view = *pass.view;
  // Filled by position, so the order here must follow the members of PageInput.
  const prepare::PageInput in{cx.response,  cx.page,           cx.xform,
                              pass.pages,   pass.fields,       prepare::FieldTool::from_canvas(pass.tool),
                              view.prepare, view.queued_edits, pass.permissions.may_modify};
  const prepare::PageInputResult result = prepare::page_input(ui, in);
  if (result.open_properties) pass.requests.field_props_wanted = true;
  if (result.field_placed) pass.requests.field_tool_used = true;
  return result.consumed;
}

bool page_field_menu(ui::Ui& menu, PagePass& pass) {
  DocView& view = *pass.view;
  // Returning false says that no menu was drawn; checking the primary field here keeps field_menu
  // from being called just to draw nothing.
  if (!pass.form_prep_active || !view.prepare->primary) return false;
  field_menu(menu, {view.prepare, pass.fields, view.queued_edits, pass.requests, pass.permissions.may_modify});
  return true;
}

// Draws in up to two layers: the preparation boxes or the filling outlines, depending on the mode,
// and then the field highlights if they are on. It changes neither fields nor selection and always
// returns false, so it never takes the pointer.
bool field_overlay_step(ui::Ui& ui, PageStepCx& cx) {
  const PagePass& pass = cx.pass;
  const DocView& view = *pass.view;
  ui::Painter p = ui.painter();
  const auto screen_of = [&](const engine::FormWidget& w) {
    return prepare::screen_rect(cx.xform, pass.pages, cx.page, w.rect);
  };
  const auto pointer = ui.ctx().input().pointer_pos;
  const prepare::PrepareView& prep = view.prepare;
  // True only with both a drag and a pointer position, which is what allows the code below to
  // dereference the two without further tests.
  const bool drag_here = prep.drag && prep.drag_page == cx.page && pointer;
  if (pass.form_prep_active) {
    // Screen points per unit of the page view: a page 1200 wide on screen with a view size of 600
    // gives 2. The lower bound of 1 avoids a division by zero.
    const float scale = cx.xform.rect.width() / std::max(cx.xform.view_size.x, 1.0f);
    // Built once before the loops, as every widget on the page is looked up in it.
    const prepare::SelectedLookup selected(prep);
    // Boxes out of sight are not painted (a large form seen in part).
    const ui::Rect seen = p.clip_rect();
    for (const engine::FormField& field : pass.fields) {
      for (std::size_t i = 0; i < field.widgets.size(); ++i) {
        const engine::FormWidget& w = field.widgets[i];
        // Hidden widgets are not skipped here, unlike in filling and highlighting, so they get a
        // box during preparation as well.
        if (w.page != cx.page) continue;
        // Name and widget index must both match, because a field may have several widgets.
        const bool primary = prep.primary && prep.primary->widget == i && prep.primary->name == field.name;
        const bool further = !primary && selected.contains(field.name, i);
        ui::Rect box = screen_of(w);
        // Only the drawn rectangle follows the pointer, by its distance from the drag's origin:
        // from (100, 100) to (112, 95) is (12, -5). The widget's own rectangle stays as it is.
        if (primary && drag_here) box = prepare::dragged(box, *prep.drag, *pointer - prep.drag_origin);
        // The margin of 8 keeps a box that is just out of sight painted while its outline or
        // handles, which reach up to 4.25 beyond it, may still show.
        const bool shown = !(box.max.x < seen.min.x - 8 || box.min.x > seen.max.x + 8 || box.max.y < seen.min.y - 8 ||
                             box.min.y > seen.max.y + 8);
        if (shown) {
          const std::string_view name = partial_name(field.name);
          const Chip c = chip_of(ui, box, name, scale);
          // What the chip hides is not painted: on small boxes, half the
          // shapes of the page.
          if (!covers(c, box)) {
            p.rect_filled(box, {}, kBoxFill);
            p.rect_stroke_inside(box, {}, further ? 2.0f : 1.0f, primary || further ? kAccent : kBoxOutline);
          }
          paint_chip(p, c, box, name, primary);
        }
        // Each box is a button named by its field for assistive tools.
        ui::AccessNode& node =
            ui.ctx().access_node(ui::Id::from("field-box").with(field.name).with(std::uint64_t{i}), ui::Role::Button);
        // Filled in for boxes out of sight too, so assistive tools get every widget of the page
        // and not just the painted ones.
        node.label = field.name;
        node.bounds = box;
        node.selected = primary || further;
        if (primary && shown) {
          p.rect_stroke_outside(box.expand2({1, 1}), {}, 2, kAccent);
          handles(p, box);
        }
      }
    }
    if (drag_here) {
      // Only placing a field and drawing a marquee have a start point and show a band; for other
      // drags `start` stays null and nothing is drawn here.
      const ui::Vec2* start = nullptr;
      if (const auto* place = std::get_if<prepare::Drag::Place>(&prep.drag->value)) start = &place->start;
      if (const auto* band = std::get_if<prepare::Drag::Marquee>(&prep.drag->value)) start = &band->start;
      if (start != nullptr) {
        const ui::Rect& page = cx.xform.rect;
        const auto clamp = [&](ui::Vec2 v) {
          return ui::Vec2{std::clamp(v.x, page.min.x, page.max.x), std::clamp(v.y, page.min.y, page.max.y)};
        };
        // Both ends are held to the page: with the page's right edge at 600, a pointer at 650
        // draws the band to 600.
        const ui::Vec2 a = clamp(*start);
        const ui::Vec2 b = clamp(*pointer);
        // Sorting the coordinates gives a proper rectangle whichever way the drag goes.
        const ui::Rect r{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
        p.rect_filled(r, {}, kBoxFill);
        p.rect_stroke_inside(r, {}, 1, kAccent);
      }
    }
  }
  if (!pass.form_prep_active) {
    // Filling: the focused widget is outlined, a fillable one under the
    // pointer lit.
    const std::optional<forms_ui::Focus>& focus = view.form_view->focus;
    for (std::size_t f = 0; f < pass.fields.size(); ++f) {
      const engine::FormField& field = pass.fields[f];
      // Decides only the outline under the pointer; push buttons and signature fields do not get
      // it.
      const bool fillable = (field.flags & kReadOnlyFlag) == 0 && field.kind != engine::FieldKind::PushButton &&
                            field.kind != engine::FieldKind::Signature;
      for (std::size_t i = 0; i < field.widgets.size(); ++i) {
        const engine::FormWidget& w = field.widgets[i];
        if (w.page != cx.page || view.form_view->looks.is_hidden(f, i)) continue;
        const ui::Rect box = screen_of(w);
        // The focused widget is tested first, so it never gets the hover outline as well. The name
        // and the widget index identify it, so other widgets of the same field are not marked.
        if (focus && focus->field == field.name && focus->widget == i) {
          p.rect_stroke_outside(box.expand2({1, 1}), ui::CornerRadius::same(2), 2, kAccent);
        } else if (fillable && pointer && pointer->x >= box.min.x && pointer->x <= box.max.x &&
                   pointer->y >= box.min.y && pointer->y <= box.max.y) {
          p.rect_stroke_outside(box, ui::CornerRadius::same(1), 1, kHover);
        }
      }
    }
  }
  // Independent of the mode: during preparation the highlights are painted over the boxes.
  if (view.highlight_fields) {
    for (std::size_t f = 0; f < pass.fields.size(); ++f) {
      const engine::FormField& field = pass.fields[f];
      const bool required = (field.flags & kRequiredFlag) != 0;
      const float width = required ? 2.0f : 1.0f;
      const ui::Color32 stroke = required ? kRequired : kHighlight;
      for (std::size_t i = 0; i < field.widgets.size(); ++i) {
        const engine::FormWidget& w = field.widgets[i];
        if (w.page != cx.page || view.form_view->looks.is_hidden(f, i)) continue;
        const ui::Rect box = screen_of(w);
        if (field.kind == engine::FieldKind::Radio) {
          // The circle fits the shorter side: a 20 by 14 box gives radius 7. With the required
          // width of 2 the ring runs at radius 6 and covers 5 to 7, so it stays inside the box.
          const float radius = std::min(box.width(), box.height()) / 2;
          p.circle_filled(box.center(), radius, kHighlightFill);
          ring(p, box.center(), radius - width / 2, width, stroke);
        } else {
          p.rect_filled(box, ui::CornerRadius::same(1), kHighlightFill);
          p.rect_stroke_inside(box, ui::CornerRadius::same(1), width, stroke);
        }
      }
    }
  }
  return false;
}

}  // namespace tavrel::desktop::canvas
