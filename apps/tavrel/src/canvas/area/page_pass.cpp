// The page pass: the content of the document area's scroll area. Every page
// near the viewport is drawn as a card (shadow, sheet, its image at the best
// scale there is, or a placeholder or an error, and a border) with the
// render requests that keep it sharp, then handed to the active tool's page
// steps; after the last page the most visible page becomes current.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/area/canvas.h"
#include "canvas/area/context_menu.h"
#include "canvas/area/page_steps.h"
#include "ui/i18n.h"
#include "ui/icons.h"

namespace tavrel::desktop::canvas {
namespace {

// Turns one frame of scrolling into drawn pages and a list of render requests. `page_pass` walks
// the page order, places each page in screen coordinates, and for those near the viewport calls
// `page_card` and then `run_page_steps`, both working from the same `PageXform`. Images are only
// read from the `DocView` here: a request goes back to the caller in the result, and a page
// sharpens in a later pass once the view holds its texture or tile. The view also carries the page
// rectangles, rebuilt in every pass, and the current page, which is settled after the loop.
constexpr ui::Color32 kSheet{255, 255, 255, 255};
constexpr ui::Color32 kErrorFill{251, 244, 244, 255};
constexpr ui::Color32 kErrorIcon{200, 58, 58, 255};
constexpr ui::Color32 kErrorText{106, 42, 42, 255};
constexpr float kShadowBlur = 14;
constexpr float kShadowDrop = 3;

// Rectangles that touch at an edge meet.
bool meets(const ui::Rect& a, const ui::Rect& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// Does not test for overlap: rectangles that are apart give a result whose min exceeds its max.
// `page_image` uses it only for a visible page, where the two at least touch, so the result may
// still have no width or height.
ui::Rect intersection(const ui::Rect& a, const ui::Rect& b) {
  return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
          {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

float snap(float v, float pixels_per_point) { return std::round(v * pixels_per_point) / pixels_per_point; }

bool quarter_turn(std::uint16_t rotation) { return rotation == 90 || rotation == 270; }

// A page side as the card counts it: at least 1, and 1 when not a number.
float card_side(float v) { return std::isnan(v) ? 1.0f : std::max(v, 1.0f); }

// A transform drawing an image of `pixels` at its own pixel size from the
// page's top-left corner.
PageXform exact(const PageXform& page, ui::Vec2 pixels, float pixels_per_point) {
  ui::Vec2 size = pixels * (1 / pixels_per_point);
  // The image is stored unrotated while the rectangle is what the screen shows, so a quarter turn
  // swaps the sides. At 2 pixels per point, 1200 x 1600 pixels are 600 x 800 points, or 800 x 600
  // when turned.
  if (quarter_turn(page.rotation)) size = {size.y, size.x};
  return {ui::Rect::from_min_size(page.rect.min, size), page.view_size, page.rotation};
}

// The tools' page steps in the order they run; the canvas fills its own
// rows here and each room its rows when it is plugged in (a row without a
// step does nothing).
NamedRows<PageStep>& page_steps() {
  // Built on the first call, so a room can plug its step without depending on the order in which
  // other statics are initialised. Names are matched exactly, and the position in the list decides
  // which step acts and draws first.
  static NamedRows<PageStep> rows{
      {"standard stamp placement", nullptr},
      {"measuring", nullptr},
      {"custom stamp placement", nullptr},
      {"marquee zoom and snapshot rectangle", marquee_step},
      {"signature rectangle", nullptr},
      {"fill and sign placement", nullptr},
      {"camera page corners", nullptr},
      {"crop", nullptr},
      {"form authoring", nullptr},
      {"form filling", nullptr},
      {"area marks", nullptr},
      {"object selection", nullptr},
      {"added content", nullptr},
      {"existing images and text paragraphs", nullptr},
      {"link tool input", link_tool_step},
      {"comment gestures", nullptr},
      {"signature picture drag preview", nullptr},
      {"text selection and find highlights", text_selection_step},
      {"comment and mark overlays", nullptr},
      {"added items", nullptr},
      {"inline text editor and object selection overlay", nullptr},
      {"camera quadrilateral", nullptr},
      {"links drawing", link_outline_step},
      {"form field overlays", nullptr},
      {"link hover and following", link_hover_step},
      {"comparison marks and flash", nullptr},
  };
  return rows;
}

// Every filled step runs, even after one took the pointer, because the call stands to the left of
// `||`. With the operands swapped, later overlays would stop drawing on that page as soon as an
// earlier step set `taken`.
void run_page_steps(ui::Ui& ui, PageStepCx& cx) {
  // The active tool says what the pointer looks like over the page.
  const ui::InputState& in = ui.ctx().input();
  // Tools whose cursor also holds between the pages are left out, because `page_pass` has already
  // set theirs for the whole area.
  if (const PageTool& tool = page_tool(cx.pass.tool.kind); tool.cursor != nullptr && !tool.cursor_between_pages &&
                                                           in.pointer_pos && cx.xform.rect.contains(*in.pointer_pos)) {
    const PointerAsk ask{cx.pass.tool.choice, cx.response.dragged, cx.pass.permissions.may_modify};
    if (const auto cursor = tool.cursor(ask)) ui.ctx().set_cursor_icon(*cursor);
  }
  // A step that took the pointer keeps it for the rest of the page; the
  // steps themselves look at what they need.
  page_steps().each([&](PageStep step) { cx.taken = step(ui, cx) || cx.taken; });
}

void error_card(ui::Ui& ui, const ui::Rect& r, const std::string& error) {
  ui::Painter p = ui.painter();
  p.rect_filled(r, {}, kErrorFill);
  const ui::Vec2 centre = r.center();
  ui::icons::paint(ui, ui::Rect::from_center_size(centre - ui::Vec2{0, 26}, {28, 28}), "triangle-alert", 26,
                   kErrorIcon);
  const std::string text = ui::i18n::fmt(ui::i18n::t("This page couldn't be displayed.\n{e}"), {{"e", error}});
  const ui::FontId font{"proportional", 12.5f};
  // The text keeps 20 points free on either side, but never wraps narrower than 80: a card 300
  // wide wraps at 260, one 100 wide at 80 rather than 60.
  const std::string lines = ui.ctx().wrap_text(font, text, std::max(r.width() - 40, 80.0f));
  if (lines.empty()) return;
  const ui::Vec2 size = ui.ctx().text_size(font, lines);
  p.text({centre.x - size.x / 2, centre.y}, font, lines, kErrorText);
}

// The image of a page without an error: the whole-page request, the best
// texture there is (or the placeholder) and, for a large visible page, the
// tiles of its visible part.
void page_image(ui::Ui& ui, const PagePass& cx, std::size_t page, const PageXform& xform, bool visible,
                ui::Rect screen_viewport, std::vector<RenderRequest>& out) {
  DocView& view = *cx.view;
  ui::Painter p = ui.painter();
  const engine::PageInfo& info = cx.pages[page];
  const float w = card_side(info.width);
  const float h = card_side(info.height);
  const double longest = std::max(w, h);
  const double scale = cx.render_scale;
  // Judged by the longer side in pixels at the current zoom. A large page gets a whole-page image
  // of limited size, with full-resolution tiles over its visible part.
  const bool large = longest * scale > std::min(cx.max_texture_side, kLargePageSide);

  const auto cached = view.page_textures.find(page);
  const PageTex* tex = cached == view.page_textures.end() ? nullptr : &cached->second;
  if (large) {
    // The scale at which the longer side just reaches the cap: with a cap of 4000 and a side of
    // 2000 it is 2.0.
    const double capped = std::min(cx.max_texture_side, kCappedImageSide) / longest;
    // An image already at least that sharp is requested again under its own key, so zooming in
    // does not swap it for a coarser one. The stale key is ruled out before a scale is read from
    // it.
    if (tex != nullptr && tex->key != render_key::kStale && render_key::scale_of(tex->key) >= capped) {
      out.push_back(request(page, tex->key, static_cast<float>(render_key::scale_of(tex->key))));
    } else {
      out.push_back(request(page, render_key::of_scale(capped), static_cast<float>(capped)));
    }
  } else {
    out.push_back(request(page, cx.render_key, cx.render_scale));
  }

  if (tex != nullptr) {
    // An image made for exactly this scale is drawn at its own pixel size, since stretching it to
    // the laid-out rectangle could resample it by a fraction of a pixel. Any other image is
    // stretched over the card until a better one arrives.
    if (!large && tex->key == cx.render_key) {
      exact(xform, tex->texture.size(), cx.pixels_per_point).paint_image(p, tex->texture, {0, 0, 1, 1});
    } else {
      xform.paint_image(p, tex->texture, {0, 0, 1, 1});
    }
  } else {
    // `try_emplace` stores the time only when the page has no entry, so `since` stays at the first
    // pass that found no image and the wait adds up across frames.
    const double since = view.waiting_since.try_emplace(page, cx.time).first->second;
    const std::string_view text = cx.time - since > kLongRender
                                      ? ui::i18n::t("Still rendering — this page is unusually complex…")
                                      : ui::i18n::t("Rendering…");
    const ui::FontId font{"proportional", 12};
    const ui::Vec2 size = ui.ctx().text_size(font, text);
    p.text(xform.rect.center() - size * 0.5f, font, text, cx.text_secondary);
  }
  if (!large || !visible) return;

  // Tiles of the visible part at full resolution.
  const std::uint64_t width_px = pixel_side(w, cx.render_scale);
  const std::uint64_t height_px = pixel_side(h, cx.render_scale);
  const ui::Rect& r = xform.rect;
  const ui::Rect part = intersection(r, screen_viewport);
  // The lower bound keeps the divisions below from dividing by zero on a collapsed rectangle.
  const double rw = std::max<double>(r.width(), 0.001);
  const double rh = std::max<double>(r.height(), 0.001);
  const Fraction a = unrotate_fraction(xform.rotation, {(part.min.x - r.min.x) / rw, (part.min.y - r.min.y) / rh});
  const Fraction b = unrotate_fraction(xform.rotation, {(part.max.x - r.min.x) / rw, (part.max.y - r.min.y) / rh});
  // `std::clamp` lets a NaN through, and converting one to an integer is undefined, so anything
  // not finite becomes 0 here.
  auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
  // Undoing the rotation can change which corner has the smaller coordinate, so the edges are
  // sorted again.
  const double left = unit(std::min(a.x, b.x));
  const double right = unit(std::max(a.x, b.x));
  const double top = unit(std::min(a.y, b.y));
  const double bottom = unit(std::max(a.y, b.y));
  const auto wd = static_cast<double>(width_px);
  const auto hd = static_cast<double>(height_px);
  // Rounded outwards so that partly shown pixels count: on a page 1000 pixels wide, 0.2504 to
  // 0.7501 becomes pixels 250 to 751.
  const auto x0 = static_cast<std::uint64_t>(std::floor(left * wd));
  const auto y0 = static_cast<std::uint64_t>(std::floor(top * hd));
  const std::uint64_t x1 = std::min(static_cast<std::uint64_t>(std::ceil(right * wd)), width_px);
  const std::uint64_t y1 = std::min(static_cast<std::uint64_t>(std::ceil(bottom * hd)), height_px);

  // Tiles of other scales first, the farthest scale lowest.
  std::vector<std::pair<double, std::pair<TileId, const ui::TextureHandle*>>> older;
  // Relies on the tiles being ordered by page first: the search lands on the page's first tile and
  // the loop ends at the next page.
  for (auto it = view.tiles.lower_bound(TileId{page, 0, 0, 0}); it != view.tiles.end() && it->first.page == page;
       ++it) {
    if (it->first.key == cx.render_key) continue;
    const double s = render_key::scale_of(it->first.key);
    // The logarithm measures zoom distance by ratio, so half and double the current scale are
    // equally far (about 0.69) and triple is farther (about 1.10). The texture pointers stay valid
    // because `view.tiles` is not changed while they are in use.
    older.push_back({std::abs(std::log(s / scale)), {it->first, &it->second}});
  }
  std::stable_sort(older.begin(), older.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  for (const auto& [distance, tile] : older) {
    const auto& [id, texture] = tile;
    const auto s = static_cast<float>(render_key::scale_of(id.key));
    // A tile's column and row count pixels at its own scale, so its place on the page is a
    // fraction of the page's size at that scale, not the current one. Taking the texture's real
    // size keeps the smaller tiles at the right and bottom edges in place.
    const double ws = pixel_side(w, s);
    const double hs = pixel_side(h, s);
    const double x = static_cast<double>(id.column) * kTileSide;
    const double y = static_cast<double>(id.row) * kTileSide;
    const ui::Vec2 size = texture->size();
    xform.paint_image(p, *texture,
                      {static_cast<float>(x / ws), static_cast<float>(y / hs), static_cast<float>((x + size.x) / ws),
                       static_cast<float>((y + size.y) / hs)});
  }

  // Also protects the loops below: these are unsigned, so `x1 - 1` would wrap to a huge number if
  // `x1` were 0.
  if (x1 <= x0 || y1 <= y0) return;
  const PageXform sharp = exact(xform, {static_cast<float>(wd), static_cast<float>(hd)}, cx.pixels_per_point);
  // The `- 1` makes the last index inclusive without reaching past the edge. With tiles of 100
  // pixels, 150 to 300 covers columns 1 and 2; without it column 3 would be added.
  for (std::uint64_t row = y0 / kTileSide; row <= (y1 - 1) / kTileSide; ++row) {
    for (std::uint64_t column = x0 / kTileSide; column <= (x1 - 1) / kTileSide; ++column) {
      const std::uint64_t x = column * kTileSide;
      const std::uint64_t y = row * kTileSide;
      if (x >= width_px || y >= height_px) continue;
      // The last column and row are cut to the page: 950 pixels in tiles of 100 leave 50 for
      // column 9.
      const auto tw = static_cast<std::uint32_t>(std::min<std::uint64_t>(width_px - x, kTileSide));
      const auto th = static_cast<std::uint32_t>(std::min<std::uint64_t>(height_px - y, kTileSide));
      // Requested even when the view already holds the tile, so the list names everything the
      // visible part needs.
      out.push_back(request(
          page, cx.render_key, cx.render_scale,
          render::raster::work_queue::Tile{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), tw, th}));
      const auto tile = view.tiles.find(
          TileId{page, cx.render_key, static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)});
      // Until the tile arrives, the older tiles or the stretched page image drawn beneath stay in
      // view.
      if (tile == view.tiles.end()) continue;
      sharp.paint_image(p, tile->second,
                        {static_cast<float>(x / wd), static_cast<float>(y / hd), static_cast<float>((x + tw) / wd),
                         static_cast<float>((y + th) / hd)});
    }
  }
}

}  // namespace

// Plugging a row that is already filled replaces its step.
bool plug_page_step(std::string_view row, PageStep step) { return page_steps().plug(row, step); }

void page_card(ui::Ui& ui, const PagePass& cx, std::size_t page, const PageXform& xform, bool visible,
               ui::Rect screen_viewport, std::vector<RenderRequest>& out) {
  ui::Painter p = ui.painter();
  const ui::Rect& r = xform.rect;
  p.shadow(r, {}, ui::Shadow{{0, kShadowDrop}, kShadowBlur, 0, cx.page_shadow});
  p.rect_filled(r, {}, kSheet);
  const DocView& view = *cx.view;
  // A page with an error adds no render requests for as long as its entry stays in `page_errors`.
  if (const auto error = view.page_errors.find(page); error != view.page_errors.end()) {
    error_card(ui, r, error->second);
  } else {
    page_image(ui, cx, page, xform, visible, screen_viewport, out);
  }
  p.rect_stroke_outside(r, {}, 0.5f, ui::scaled(cx.border, 0.8f));
}

PagePassResult page_pass(ui::Ui& ui, ui::ScrollViewFrame& frame, PagePass& cx) {
  PagePassResult out;
  DocView& view = *cx.view;
  ui::Context& ctx = ui.ctx();
  ui.add_enabled(!cx.input_blocked, [&](ui::Ui& ui) {
    const ui::Rect content = ui.allocate_exact_size(cx.content_size);
    const ui::Response response = ui.interact(content, ui.make_id("pages"), ui::Sense{true, true, false});
    // The content follows the Hand.
    if (cx.hand_tool && response.dragged) frame.scroll_after = frame.scroll_after + ctx.input().pointer_delta;
    // A tool whose pointer holds between the pages too sets it over them all.
    if (const PageTool& tool = page_tool(cx.tool.kind);
        tool.cursor != nullptr && tool.cursor_between_pages && (response.dragged || response.hovered)) {
      const PointerAsk ask{cx.tool.choice, response.dragged, cx.permissions.may_modify};
      if (const auto cursor = tool.cursor(ask)) ctx.set_cursor_icon(*cursor);
    }

    // Refilled as the loop goes, with visible pages only, so a page step sees the entries up to
    // its own page and not those after it.
    view.page_rects.clear();
    view.pages_on_screen.clear();
    // Layout positions count from the top of the whole document, while the content starts at
    // `content_top`. With that at 5000, a page laid out at 5200 is drawn 200 below the content's
    // top.
    const ui::Vec2 origin = content.min - ui::Vec2{0, cx.content_top};
    const ui::Rect screen_viewport{content.min + frame.viewport.min, content.min + frame.viewport.max};
    const ui::Rect near = screen_viewport.expand2({kNearViewport, kNearViewport});

    float best = -1;
    std::size_t candidate = view.page;
    float current_visible = -1;
    bool current_whole = false;
    for (const std::size_t page : cx.page_order) {
      // The order may name a page that the layout or the page list does not have; it is skipped
      // rather than read out of range.
      if (page >= cx.layout_rects.size() || page >= cx.pages.size()) continue;
      const ui::Rect laid = cx.layout_rects[page];
      const ui::Vec2 min{snap(laid.min.x + origin.x, cx.pixels_per_point),
                         snap(laid.min.y + origin.y, cx.pixels_per_point)};
      const ui::Rect r = ui::Rect::from_min_size(min, laid.size());
      // A page farther away gets no card, no requests and no steps in this pass.
      if (!meets(r, near)) continue;
      const engine::PageInfo& info = cx.pages[page];
      const PageXform xform{r, {card_side(info.width), card_side(info.height)}, view.rotation};
      const bool visible = meets(r, screen_viewport);
      if (visible) {
        out.visible.push_back(page);
        view.page_rects.emplace_back(page, r);
        view.pages_on_screen.emplace_back(page, xform);
      }
      // Only the height counts. A page from 100 to 900 in a viewport from 0 to 600 shows 500, and
      // one outside the viewport gives a negative number.
      const float shown = std::min(r.max.y, screen_viewport.max.y) - std::max(r.min.y, screen_viewport.min.y);
      if (page == view.page) {
        current_visible = shown;
        current_whole = shown >= r.height() - 0.5f;
      }
      // The half-point margin lets the earlier page in the order win near ties, so pages side by
      // side do not trade places over rounding.
      if (shown > best + 0.5f) {
        best = shown;
        candidate = page;
      }
      page_card(ui, cx, page, xform, visible, screen_viewport, out.requests);
      // Made after the card is drawn, so the steps paint over the page, and anew for each page, so
      // a pointer taken on one does not carry over to the next.
      PageStepCx step{page, xform, info, response, cx};
      run_page_steps(ui, step);
    }
    page_context_menu(ui, response, cx);

    // Leaves only the lambda; the collected requests and visible pages are still returned.
    if (view.layout == PageLayout::Single) return;
    // The current page stays while it shows as much as the best one or is wholly in view: a short
    // page showing all its 300 points keeps its place beside one showing 500. When no page was
    // near, -1 against -1.5 keeps it too.
    const bool keep = current_visible >= best - 0.5f || current_whole;
    if (!keep) view.page = candidate;
    // Left alone while the user is typing in the field. Pages count from 0 inside and from 1 on
    // screen.
    if (!ctx.has_focus(page_input_id())) view.page_input = std::to_string(view.page + 1);
  });
  return out;
}

}  // namespace tavrel::desktop::canvas
