/*
 * Edits the alternate text of a document's tagged figures through a draft held in the room's
 * state. Starting fills the draft from the active document and opens the dialog; the body then
 * draws one figure at a time, writes typing and marks straight into the draft, and returns flags
 * for saving and closing. Saving turns the draft into edits, applies them as one batch and empties
 * it. For the picture, the figure's rectangle is mapped to a pixel region of the displayed page,
 * rendered to a texture and kept in the draft until another figure is shown.
 */
#include "a11y/alt_text.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/room_context.h"
#include "platform/text.h"
#include "render/page_renderer.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::a11y_ui {
namespace {

namespace i18n = ui::i18n;

// The renderer's tiles are at most this wide and high; a larger picture
// (a figure far outside its page) is not previewed.
constexpr double kMaxPreviewSide = 4096;

std::uint32_t saturate_u32(double v) {
  // Written as a negated test so that NaN also gives 0. Converting a double outside the target's
  // range is undefined, so both ends are handled before the cast.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// The figure's picture as a texture; none when it cannot be made.
std::optional<ui::TextureHandle> render_preview(ui::Context& ctx, const engine::Document& doc,
                                                const a11y::alt::Figure& figure, float pixels_per_point) {
  const std::optional<PreviewRegion> region = preview_region(figure, doc.info.pages, pixels_per_point);
  if (!region) return std::nullopt;
  render::PageRenderer renderer(doc.display_bytes, doc.render_config);
  const render::raster::work_queue::Key request{
      *figure.page, 0,
      render::raster::work_queue::Tile{region->x, region->y, region->width, region->height, region->offset_x,
                                       region->offset_y},
      region->scale, false};
  auto rendered = engine::guard([&] { return renderer.render(request); });
  // A render can fail in three ways: the guard caught a failure, the result carries an error, or
  // it has no width. Each leads to "No preview" in the dialog.
  if (!rendered || rendered->error || rendered->width == 0) return std::nullopt;
  ui::TextureHandle texture = ctx.load_texture_premultiplied(
      "alt-figure", static_cast<int>(rendered->width), static_cast<int>(rendered->height), rendered->pixels.bytes());
  if (!texture) return std::nullopt;
  return texture;
}

void preview_area(ui::Ui& ui, const ui::Tokens& t, const AltDraft& draft) {
  ui::FrameStyle frame;
  frame.inner_margin = ui::Margin::same(8);
  frame.corner_radius = ui::CornerRadius::same(6);
  frame.fill = t.surface;
  ui.frame(frame, std::nullopt, [&](ui::Ui& inner) {
    const ui::Rect area = inner.allocate_exact_size({kPreviewWidth, kPreviewHeight});
    // The index must match as well, so a picture made for one figure is not drawn beside another's
    // text.
    const bool shown = draft.preview && draft.preview_for == draft.current;
    if (!shown) {
      const ui::FontId font{"proportional", 13};
      const std::string_view text = i18n::t("No preview");
      const ui::Vec2 size = inner.ctx().text_size(font, text);
      inner.painter().text({area.center().x - size.x / 2, area.center().y - size.y / 2}, font, text, t.text_muted);
      return;
    }
    const ui::Vec2 pixels = draft.preview->size();
    const float k = shown_scale(pixels.x, pixels.y);
    const ui::Rect picture = ui::Rect::from_center_size(area.center(), {pixels.x * k, pixels.y * k});
    inner.painter().image(*draft.preview, picture, ui::Color32::white());
  });
}

}  // namespace

std::optional<PreviewRegion> preview_region(const a11y::alt::Figure& figure, std::span<const inspect::PageInfo> pages,
                                            float pixels_per_point) {
  // The order matters: the page and rectangle are tested for presence before the page is read and
  // compared with the list's size.
  if (!figure.page || !figure.rect || *figure.page >= pages.size()) return std::nullopt;
  const inspect::PageInfo& page = pages[*figure.page];
  const inspect::Rect& box = page.crop_box;
  // The floor keeps the divisions below finite when the crop box is empty or inverted.
  const double w = std::max(static_cast<double>(box.x1) - box.x0, 0.001);
  const double h = std::max(static_cast<double>(box.y1) - box.y0, 0.001);
  // Maps a point from PDF space, where y grows upward, to the displayed page, where y grows
  // downward from the top left. The point becomes fractions of the crop box, which are turned with
  // the page and then scaled by its displayed size. At 90 degrees the unrotated top left, (0, 0),
  // becomes (1, 0), the top right.
  const auto corner = [&](double x, double y) {
    const double u = (x - box.x0) / w;
    const double v = (box.y1 - y) / h;
    std::pair<double, double> turned{u, v};
    switch (page.rotation) {
      case 90: turned = {1 - v, u}; break;
      case 180: turned = {1 - u, 1 - v}; break;
      case 270: turned = {v, 1 - u}; break;
      default: break;
    }
    return std::pair{turned.first * page.width, turned.second * page.height};
  };
  const auto& r = *figure.rect;
  const auto [ax, ay] = corner(r[0], r[1]);
  const auto [bx, by] = corner(r[2], r[3]);
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return std::nullopt;
  // Turning can swap which corner lies left or above, so the start is the smaller coordinate of
  // each pair.
  const double left = std::min(ax, bx);
  const double top = std::min(ay, by);
  // The figure's own size, however small: a point's minimum would show the
  // page around a tiny figure.
  constexpr double kLeast = 1e-3;
  const double crop_w = std::max(std::abs(bx - ax), kLeast);
  const double crop_h = std::max(std::abs(by - ay), kLeast);
  const double p = std::max(static_cast<double>(pixels_per_point), 1.0);
  // Fits the figure in the preview at the screen's density. A figure of 190 × 110 points at 2
  // pixels per point gets min(760 / 190, 440 / 110) = 4, a picture of 760 × 440 pixels. The lower
  // bound of 0.05 means a very large figure can still exceed the side limit checked below.
  const double s = std::clamp(std::min(kPreviewWidth * p / crop_w, kPreviewHeight * p / crop_h), 0.05, 32.0);
  // The figure's exact rectangle: its start within its first pixel, its
  // size in whole pixels to the nearest (a product that only rounding puts
  // past a whole number stays on it).
  const auto down = [](double v) { return std::floor(v + 1e-6); };
  const double width = std::max(std::round(crop_w * s), 1.0);
  const double height = std::max(std::round(crop_h * s), 1.0);
  if (width > kMaxPreviewSide || height > kMaxPreviewSide) return std::nullopt;
  const double x = std::max(down(left * s), 0.0), y = std::max(down(top * s), 0.0);
  // What the whole-pixel start leaves over: a left edge at 10.3 points and scale 4 is 41.2, so x
  // is 41 and the offset about 0.2. The tolerance in `down` can make the remainder slightly
  // negative, and a figure starting left of or above the page does so too; both become 0.
  const auto part = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 0.999)); };
  return PreviewRegion{static_cast<float>(s), saturate_u32(x),    saturate_u32(y),  saturate_u32(width),
                       saturate_u32(height),  part(left * s - x), part(top * s - y)};
}

float shown_scale(float width, float height) {
  // A picture of 760 × 440 is shown at 0.5, and one of 100 × 50 at 2, though 3.8 would fit. Sides
  // below 1 count as 1, which avoids dividing by zero.
  return std::min({kPreviewWidth / std::max(width, 1.0f), kPreviewHeight / std::max(height, 1.0f), 2.0f});
}

std::vector<engine::Edit> alt_edits(const AltDraft& draft) {
  std::vector<engine::Edit> edits;
  // The shortest list bounds the loop, so lists of unequal length are not read past their end.
  const std::size_t n = std::min({draft.figures.size(), draft.texts.size(), draft.decorative.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const a11y::alt::Figure& figure = draft.figures[i];
    if (draft.decorative[i]) {
      // The mark wins over any typed text, which is then not sent.
      edits.emplace_back(engine::Edit::MarkDecorative{figure.element.num});
    } else if (platform::trim_white_space(draft.texts[i]) !=
               platform::trim_white_space(figure.alt.value_or(std::string()))) {
      // Trimming serves only the comparison; the text is sent as typed. A figure without alternate
      // text compares as empty, so leaving its field blank asks for nothing, while clearing an
      // existing text sends an edit.
      edits.emplace_back(engine::Edit::SetAltText{draft.texts[i], figure.element.num});
    }
  }
  return edits;
}

void start_alt_text(RoomContext cx) {
  const std::optional<engine::DocId> id = cx.active_doc();
  const engine::Document* doc = cx.document();
  if (!id || doc == nullptr) return;
  AltDraft draft;
  draft.doc = *id;
  auto listed = engine::guard([&] { return doc->figures(); });
  // If listing fails the draft stays empty, and the dialog opens with its message about no tagged
  // figures.
  if (listed) draft.figures = std::move(*listed);
  for (const a11y::alt::Figure& f : draft.figures) draft.texts.push_back(f.alt.value_or(std::string()));
  draft.decorative.assign(draft.figures.size(), false);
  cx.state<AltDraft>() = std::move(draft);
  cx.dialog = Dialog{Dialog::Kind::AltText};
}

void save_alt_text(RoomContext cx) {
  AltDraft& draft = cx.state<AltDraft>();
  std::vector<engine::Edit> edits = alt_edits(draft);
  // Typing is lost only once it is in the document: a refusal (said in the
  // status) leaves the editor open on what the user wrote.
  if (!edits.empty() && !cx.host.apply_edit(engine::Edit::Batch{"Set alternate text", std::move(edits)})) {
    cx.dialog = Dialog{Dialog::Kind::AltText};
    return;
  }
  // Also reached when nothing changed, in which case no batch is applied and no undo step is made.
  draft = AltDraft{};
}

AltFlags alt_body(ui::Ui& ui, const ui::Tokens& t, AltDraft& draft, const engine::Document* doc) {
  AltFlags flags;
  const std::size_t n = std::min({draft.figures.size(), draft.texts.size(), draft.decorative.size()});
  if (n == 0) {
    ui.label(i18n::t("This document has no tagged figures."));
    ui.horizontal([&](ui::Ui& row) {
      if (ui::widgets::pill_button(row, i18n::t("Close"), true).clicked) flags.close = true;
    });
    return flags;
  }
  // n is at least 1 here, so n - 1 cannot wrap.
  draft.current = std::min(draft.current, n - 1);
  const std::size_t i = draft.current;
  const a11y::alt::Figure& figure = draft.figures[i];
  // The picture is kept between calls and made again only for another figure, as rendering a page
  // on every draw would be costly.
  if (doc != nullptr && (!draft.preview || draft.preview_for != i)) {
    std::optional<ui::TextureHandle> made = render_preview(ui.ctx(), *doc, figure, ui.painter().pixels_per_point());
    if (made) draft.preview_for = i;
    draft.preview = std::move(made);
  }
  const std::string page =
      figure.page ? i18n::fmt(i18n::t(" on page {p}"), {{"p", std::to_string(std::uint64_t{*figure.page} + 1)}})
                  : std::string();
  ui.label(i18n::fmt(i18n::t("Figure {i} of {n}{page}"),
                     {{"i", std::to_string(i + 1)}, {"n", std::to_string(n)}, {"page", page}}));
  ui.add_space(6);
  preview_area(ui, t, draft);
  ui.add_space(8);
  const bool decorative = draft.decorative[i];
  // Marking a figure decorative disables the field but keeps its text in the draft, so clearing
  // the mark brings it back.
  ui.add_enabled(!decorative, [&](ui::Ui& field) {
    field.label(i18n::t("Alternate text"));
    const ui::Response r =
        field.text_area(field.make_id("alt-text").with(static_cast<std::uint64_t>(i)), draft.texts[i],
                        i18n::t("Describe the figure"), {kPreviewWidth, 3 * 18.0f}, false);
    // Named by the label above it, as people see it.
    if (ui::AccessNode* node = field.ctx().find_access_node(r.id)) node->label = std::string(i18n::t("Alternate text"));
  });
  if (ui.checkbox(decorative, i18n::t("Decorative figure")).clicked) draft.decorative[i] = !decorative;
  ui.add_space(10);
  // The buttons are disabled at the first and last figure, which keeps the index in range. A move
  // shows from the next call, since this one has already drawn figure i.
  ui.horizontal([&](ui::Ui& row) {
    row.add_enabled(i > 0, [&](ui::Ui& b) {
      if (ui::icons::button(b, "chevron-left", 28, false, i18n::t("Previous figure")).clicked) --draft.current;
    });
    row.add_enabled(i + 1 < n, [&](ui::Ui& b) {
      if (ui::icons::button(b, "chevron-right", 28, false, i18n::t("Next figure")).clicked) ++draft.current;
    });
    if (ui::widgets::pill_button(row, i18n::t("Save & Close"), true).clicked) flags.save = flags.close = true;
    if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) flags.close = true;
  });
  return flags;
}

}  // namespace tavrel::desktop::a11y_ui
