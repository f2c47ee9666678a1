// The stamp palette of the tools panel: a preview tile a standard stamp, in
// three sets, each tile arming the stamp tool with its stamp.
#include <algorithm>
#include <array>

#include "annot/kinds.h"
#include "panels/tools/pane_widgets.h"
#include "panels/tools/tools_panel.h"
#include "panels/tools/tools_rows.h"
#include "panels/workspace/panel_context.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::panels {
namespace {

namespace i18n = ui::i18n;

constexpr std::array<std::uint8_t, 22> kOrder = {17, 18, 19, 20, 21, 12, 13, 14, 15, 16, 0,
                                                 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11};

enum class StampSet : std::uint8_t { Dynamic, SignHere, Business };
constexpr std::array<std::string_view, 3> kSetNames = {"Dynamic", "Sign Here", "Standard Business"};

StampSet set_of(std::uint8_t kind) {
  if (kind >= 17) return StampSet::Dynamic;
  if (kind >= 12) return StampSet::SignHere;
  return StampSet::Business;
}

constexpr ui::Color32 kGreen = ui::Color32::rgb(0x21, 0x8C, 0x21);
constexpr ui::Color32 kRed = ui::Color32::rgb(0xCC, 0x19, 0x19);
constexpr ui::Color32 kBlue = ui::Color32::rgb(0x19, 0x4C, 0xB2);
constexpr ui::Color32 kOrange = ui::Color32::rgb(0xD8, 0x59, 0x0C);
// By kind number.
constexpr std::array<ui::Color32, 22> kColours = {kGreen,  kGreen, kRed,  kBlue,  kGreen, kBlue,   kBlue, kBlue,
                                                  kRed,    kRed,   kBlue, kRed,   kGreen, kOrange, kRed,  kOrange,
                                                  kOrange, kGreen, kRed,  kGreen, kGreen, kBlue};

// A white 1 × 1 texture for filled shapes, kept by the context.
ui::TextureHandle solid(ui::Context& ctx) {
  constexpr ui::Id kSolid{0x746f6f6c2d736f6c};  // "tool-sol"
  if (auto kept = ctx.data_get<ui::TextureHandle>(kSolid)) return *kept;
  ui::TextureHandle made = ctx.load_texture("tools-solid", ui::ColorImage::filled(1, 1, ui::Color32::white()));
  ctx.data_insert<ui::TextureHandle>(kSolid, made);
  return made;
}

void centred_text(ui::Painter& p, ui::Context& ctx, ui::Vec2 centre, const ui::FontId& font, std::string_view text,
                  ui::Color32 colour) {
  const float w = ctx.text_width(font, text);
  p.text({centre.x - w / 2, centre.y - font.size / 2}, font, text, colour);
}

void tile(const PanelContext& cx, ui::Ui& ui, annot::StampKind kind, const ui::Tokens& t) {
  const CanvasTool armed{CanvasTool::Kind::Stamp, kind.value()};
  const bool selected = cx.canvas_tool == armed;
  const std::string_view text = kind.text();
  const ui::Response r = tool_row(ui, kind.name(), text, 38, selected);
  ui::Painter p = ui.painter();
  if (selected) {
    p.rect_filled(r.rect, ui::CornerRadius::same(6), t.accent_soft);
  } else if (r.hovered) {
    p.rect_filled(r.rect, ui::CornerRadius::same(6), t.hover);
  }
  const ui::Color32 c = kColours[kind.value()];
  const float x0 = r.rect.min.x + 8;
  const float y0 = r.rect.min.y + 5;
  const ui::Rect chip = ui::Rect::from_min_size({x0, y0}, {std::min(r.rect.width() - 16, 200.0f), 28});
  const ui::Vec2 centre = chip.center();
  const ui::FontId label = ui::theme::semibold(11);
  if (kind.sign_here()) {
    constexpr float kNotch = 0.45f * 28;
    const std::array<ui::MeshVertex, 5> v{{{{chip.min.x, centre.y}, {0, 0}, c},
                                           {{chip.min.x + kNotch, chip.min.y}, {0, 0}, c},
                                           {{chip.max.x, chip.min.y}, {0, 0}, c},
                                           {{chip.max.x, chip.max.y}, {0, 0}, c},
                                           {{chip.min.x + kNotch, chip.max.y}, {0, 0}, c}}};
    static constexpr std::array<std::uint32_t, 9> kFan{0, 1, 4, 1, 2, 3, 1, 3, 4};
    if (chip.width() > 0) p.mesh(solid(ui.ctx()), v, kFan);
    centred_text(p, ui.ctx(), {centre.x + kNotch / 2, centre.y}, label, text, ui::Color32::white());
  } else {
    ui::Color32 faint = c;
    faint.a = 26;
    p.rect_filled(chip, ui::CornerRadius::same(5), faint);
    p.rect_stroke_inside(chip, ui::CornerRadius::same(5), 1.5f, c);
    if (kind.dynamic()) {
      centred_text(p, ui.ctx(), {centre.x, centre.y - 4}, label, text, c);
      centred_text(p, ui.ctx(), {centre.x, chip.max.y - 6}, ui::FontId{"proportional", 7.5f}, "By name at time, date",
                   c);
    } else {
      centred_text(p, ui.ctx(), centre, label, text, c);
    }
  }
  if (r.clicked) cx.canvas_tool = armed;
}

}  // namespace

std::span<const std::uint8_t> stamp_order() { return kOrder; }

void stamp_palette(const PanelContext& cx, ui::Ui& ui, const ui::Tokens& t) {
  const std::array<annot::StampKind, annot::StampKind::kCount> kinds = annot::StampKind::all();
  for (std::size_t set = 0; set < kSetNames.size(); ++set) {
    ui::widgets::section_title(ui, kSetNames[set]);
    for (const std::uint8_t k : kOrder) {
      if (static_cast<std::size_t>(set_of(k)) == set) tile(cx, ui, kinds[k], t);
    }
  }
  cx.pane_widgets.custom_stamps(cx, ui, t.text_muted);
}

}  // namespace tavrel::desktop::panels
