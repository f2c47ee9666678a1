#include "fill_sign/type_box.h"

#include <algorithm>

#include "ui/i18n.h"

namespace tavrel::desktop::fill_sign {

TypedBox* type_box(DocView& view) {
  for (const auto& source : view.typing) {
    if (auto* box = dynamic_cast<TypedBox*>(source.get()); box != nullptr && !box->finished()) return box;
  }
  return nullptr;
}

void replace_type_box(DocView& view, const std::optional<TypeBox>& box) {
  std::erase_if(view.typing, [](const auto& s) { return dynamic_cast<const TypedBox*>(s.get()) != nullptr; });
  if (!box) return;
  auto typed_box = std::make_unique<TypedBox>(
      box->page, box->at, [](std::size_t page, std::array<double, 2> at, std::string text, std::string author) {
        return typed(page, at, text, author);
      });
  typed_box->text = box->text;
  typed_box->focus = box->focus;
  view.typing.push_back(std::move(typed_box));
}

float type_box_width(std::string_view text, float scale) {
  const auto characters =
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  const float count = static_cast<float>(std::max<std::ptrdiff_t>(characters, 8));
  return std::clamp(count * 10 * 0.6f * scale, 60.0f, 600.0f);
}

float type_box_font(float scale) { return std::max(10 * scale, 8.0f); }

BoxEnd box_end(bool escape, bool lost_focus) {
  if (escape) return BoxEnd::Drop;
  return lost_focus ? BoxEnd::Commit : BoxEnd::Keep;
}

void type_box_frame(ui::Ui& ui, DocView& view, std::span<const engine::PageInfo> pages, std::string_view author) {
  TypedBox* box = type_box(view);
  if (box == nullptr || box->page() >= pages.size()) return;
  const auto shown = std::ranges::find(view.pages_on_screen, box->page(), [](const auto& p) { return p.first; });
  if (shown == view.pages_on_screen.end()) return;
  const PageXform& xform = shown->second;
  const engine::PageInfo& info = pages[box->page()];
  const ui::Vec2 corner = xform.user_to_screen(info, box->at());
  // Screen points per page point along the page as it is shown.
  const float across = xform.rotation % 180 == 0 ? xform.view_size.x : xform.view_size.y;
  const float scale = xform.rect.width() / std::max(across, 1.0f);
  const float width = type_box_width(box->text, scale);
  const float size = type_box_font(scale);

  ui::Context& ctx = ui.ctx();
  const ui::Id id = ui::Id::from("fill-text").with(view.doc_id.value);
  const bool take = std::exchange(box->focus, false);
  ui::Response field;
  ctx.floating_area(
      id, ui::Rect::from_min_size(corner, {width, size * 1.4f + 6}), ctx.content_rect(), [&](ui::Ui& area) {
        field = area.text_field_with_id(ui::Id::from("fill-text-edit"), box->text, ui::i18n::t("Type text"), width,
                                        ui::FontId{"proportional", size}, take);
      });
  ui::InputState& in = ctx.input_mut();
  const bool escape = in.key_pressed(ui::Key::Escape);
  // The box that opened this frame takes the focus; what left an older
  // field is not its loss.
  const BoxEnd end = box_end(escape, field.lost_focus && !take);
  if (end == BoxEnd::Keep) return;
  if (escape) in.consume_key_any(ui::Key::Escape);
  if (end == BoxEnd::Commit) {
    if (auto edit = box_mark(TypeBox{box->text, box->page(), box->at(), false}, author)) {
      view.queued_edits.push_back(std::move(*edit));
    }
  }
  replace_type_box(view, std::nullopt);
}

}  // namespace tavrel::desktop::fill_sign
