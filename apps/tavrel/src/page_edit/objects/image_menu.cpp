/*
 * Builds the context menu of a page's own picture from one table of rows and carries out the
 * chosen one. A choice becomes either an edit appended to the view's queue or a request left on
 * the page pass. The menu lives as long as the view's `menu_target` is set, and picking a row
 * clears it.
 */
#include "page_edit/objects/image_menu.h"

#include <array>

#include "canvas/view/doc_view.h"
#include "engine/session.h"
#include "page_edit/objects/page_images.h"
#include "ui/i18n.h"

namespace tavrel::desktop::image_ui {

namespace {

namespace i18n = ui::i18n;
using Image = engine::Edit::ImageEdit;

// The table's order is the order on screen, and the labels are looked up for translation when
// drawn. The separator is tied to the Delete action, not to a position.
constexpr std::array kRows{
    MenuRow{MenuAction::RotateClockwise, "Rotate Clockwise"},
    MenuRow{MenuAction::RotateCounterclockwise, "Rotate Counterclockwise"},
    MenuRow{MenuAction::FlipHorizontal, "Flip Horizontal"},
    MenuRow{MenuAction::FlipVertical, "Flip Vertical"},
    MenuRow{MenuAction::Replace, "Replace Image…"},
    MenuRow{MenuAction::Save, "Save Image As…"},
    MenuRow{MenuAction::Delete, "Delete"},
};

engine::Edit image_edit(Image change, std::size_t page, std::size_t index) {
  return engine::Edit::EditImage{std::move(change), page, index};
}

}  // namespace

std::span<const MenuRow> menu_rows() { return kRows; }

bool offered(MenuAction action, std::span<const edit::images::PageImage> images, std::size_t index) {
  if (action != MenuAction::Replace && action != MenuAction::Save) return true;
  // The bounds test has to come first, as `index` may lie past the list.
  return index < images.size() && !images[index].form;
}

// Each listed action fills exactly one of the two members.
MenuChoice choose(MenuAction action, std::size_t page, std::size_t index) {
  using Kind = canvas::ImageRequest::Kind;
  switch (action) {
    case MenuAction::RotateClockwise: return {image_edit({Image::Rotate{1}}, page, index), std::nullopt};
    // Three clockwise quarter turns: one edit, one undo step.
    case MenuAction::RotateCounterclockwise: return {image_edit({Image::Rotate{3}}, page, index), std::nullopt};
    // The flag is true for a vertical flip and false for a horizontal one.
    case MenuAction::FlipHorizontal: return {image_edit({Image::Flip{false}}, page, index), std::nullopt};
    case MenuAction::FlipVertical: return {image_edit({Image::Flip{true}}, page, index), std::nullopt};
    case MenuAction::Replace: return {std::nullopt, canvas::ImageRequest{Kind::Replace, page, index}};
    case MenuAction::Save: return {std::nullopt, canvas::ImageRequest{Kind::Save, page, index}};
    case MenuAction::Delete: return {image_edit({Image::Delete{}}, page, index), std::nullopt};
  }
  // Reached only by a value outside the enumeration; the choice is then empty.
  return {};
}

bool image_menu(ui::Ui& menu, canvas::PagePass& pass) {
  if (pass.doc == nullptr || pass.tool.kind != CanvasTool::Kind::EditText || !pass.permissions.may_modify) {
    return false;
  }
  ImageView& state = pass.view->page_images;
  if (!state.menu_target) return false;
  // Page and index are copied, so they stay valid when a picked row resets the target inside the
  // loop.
  const auto [page, index] = *state.menu_target;
  const std::vector<edit::images::PageImage>& images = state.images(*pass.doc, page);
  // The target was stored earlier, so its index is checked against the page's present list.
  if (index >= images.size()) return false;
  for (const MenuRow& row : kRows) {
    if (row.action == MenuAction::Delete) menu.separator();
    const std::string_view text = i18n::t(row.label);
    bool picked = false;
    // A row that is not offered is still drawn, but disabled, so the menu keeps its shape.
    menu.add_enabled(offered(row.action, images, index),
                     [&](ui::Ui& entry) { picked = entry.menu_button(text, text).clicked; });
    if (!picked) continue;
    MenuChoice choice = choose(row.action, page, index);
    // The selected picture is about to go, so the selection is cleared with it.
    if (row.action == MenuAction::Delete) state.selection = ImageSelection{};
    if (choice.edit) pass.view->queued_edits.push_back(std::move(*choice.edit));
    if (choice.request) pass.requests.image_request = choice.request;
    // The loop goes on, and the remaining rows are still drawn in this frame.
    state.menu_target.reset();
    menu.close_menu();
  }
  return true;
}

}  // namespace tavrel::desktop::image_ui
