// The organiser's toolbar: the status, the page tools (rotate, delete,
// blank page, pages from a file, extract, split, select by rule, move
// earlier or later) and, from the right end, Close, Save pages and the
// thumbnail size. Its buttons only ask (organizer::run_tool).
#include <string>

#include "organizer/organizer.h"
#include "organizer/organizer_view.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::canvas {
namespace {

namespace i18n = ui::i18n;
using organizer::Tool;

// Also the height of the percent field, the status box and the right group's row, so changing it
// moves all of them together.
constexpr float kButton = 30;
// Between the toolbar's items.
constexpr float kSpacing = 4;

// The texts are views and own nothing: what they point at must stay alive until the entry has been
// drawn.
struct PageTool {
  Tool tool;
  std::string_view icon;
  std::string_view tooltip;
};

// The tool's own state comes from tool_enabled, on top of any region the caller has already
// disabled. A click passes on the selection held in the same facts, so the test and the action
// work from one selection.
void tool_button(ui::Ui& ui, const PageTool& b, const organizer::ToolFacts& facts, DocView& view,
                 std::span<const engine::PageInfo> pages) {
  ui.add_enabled(organizer::tool_enabled(b.tool, facts), [&](ui::Ui& u) {
    if (ui::icons::button(u, b.icon, kButton, false, b.tooltip).clicked) {
      organizer::run_tool(b.tool, view, pages, facts.pick);
    }
  });
}

void select_menu(ui::Ui& menu, DocView& view, const engine::DocInfo& overview) {
  using organizer::SelectRule;
  // Looked up anew on each call, and drawn in this order.
  const std::pair<std::string_view, SelectRule> rules[] = {
      {i18n::t("All pages"), SelectRule::All},           {i18n::t("Odd pages"), SelectRule::Odd},
      {i18n::t("Even pages"), SelectRule::Even},         {i18n::t("Landscape pages"), SelectRule::Landscape},
      {i18n::t("Portrait pages"), SelectRule::Portrait}, {i18n::t("None"), SelectRule::None},
  };
  for (const auto& [text, rule] : rules) {
    if (menu.menu_button(text, text).clicked) {
      organizer::select_by_rule(view, overview, rule);
      menu.close_menu();
    }
  }
}

// The zoom in percent, a plain button that resets it.
void percent_button(ui::Ui& ui, const organizer::ToolFacts& facts, DocView& view, const ui::Tokens& t) {
  // The width is fixed rather than measured from the text, so the zoom buttons on either side keep
  // their places when the percentage gains or loses a digit.
  const ui::Rect r = ui.allocate_exact_size({44, kButton});
  const ui::Response resp = ui.interact(r, ui.make_id("organizer-zoom-reset"), ui::Sense::clickable());
  const std::string_view name = i18n::t("Reset page size");
  const std::string text = organizer::percent_text(facts.grid_zoom);
  // The percentage is drawn by hand below, so the accessibility node is filled in here. The label
  // says what a click does and the value gives the current size, so zooming changes only the
  // value.
  ui::AccessNode& node = ui.ctx().access_node(resp.id, ui::Role::Button);
  node.label = std::string(name);
  node.value = text;
  node.bounds = r;
  node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
  ui::Painter p = ui.painter();
  if (resp.hovered) p.rect_filled(r, ui::CornerRadius::same(t.radius), t.hover);
  const ui::FontId font = ui::theme::medium(12);
  const ui::Vec2 size = ui.ctx().text_size(font, text);
  // Centred by half the measured size: a text 30 wide in the 44 wide field starts 7 from its left
  // edge.
  p.text(r.center() - size * 0.5f, font, text, t.text_muted);
  ui.hover_text(resp, name);
  // Not wrapped in tool_enabled, so this button has no disabled state of its own. The page list
  // passed is empty, unlike for the other tools; a reset that came to read pages would need them
  // handed in here.
  if (resp.clicked) organizer::run_tool(Tool::ResetZoom, view, {}, facts.pick);
}

}  // namespace

void organize_toolbar(ui::Ui& ui, DocView& view, const engine::DocInfo& overview, std::span<const std::size_t> pick,
                      bool may_organise, bool modified, const ui::Tokens& tokens) {
  // Gathered once, so the tools of both groups are judged by the same selection, page count and
  // zoom.
  const organizer::ToolFacts facts{pick, overview.pages.size(), may_organise, modified, view.grid_zoom};
  const std::span<const engine::PageInfo> pages = overview.pages;
  // The right group first, from the right end of the row, in a region of
  // its own over the row; then the row from the left.
  const ui::Rect avail = ui.available_rect();
  // Full width but one button high: an area from (0, 0) to (900, 600) gives a line from (0, 0) to
  // (900, 30).
  const ui::Rect line{avail.min, {avail.max.x, avail.min.y + kButton}};
  ui.child(ui.make_id("organizer-right"), line, [&](ui::Ui& group) {
    // Laid out from the right end, so the calls run opposite to the reading order: Close is added
    // first and stands outermost. On screen the group reads smaller, percent, larger, Save pages,
    // Close.
    group.horizontal_wrapped({kSpacing, kSpacing}, true, [&](ui::Ui& right) {
      const ui::Response close = ui::widgets::ghost_button_sized(right, "x", i18n::t("Close"), kButton);
      right.hover_text(close, i18n::t("Back to the document"));
      if (close.clicked) organizer::run_tool(Tool::Close, view, pages, pick);
      right.add_enabled(organizer::tool_enabled(Tool::SavePages, facts), [&](ui::Ui& u) {
        const ui::Response save = ui::widgets::pill_button(u, i18n::t("Save pages"), false);
        // The tip depends on `modified`, so without changes it says why there is nothing to save.
        u.hover_text(save, modified ? i18n::t("Save these pages as one PDF") : i18n::t("No changes to save"));
        if (save.clicked) organizer::run_tool(Tool::SavePages, view, pages, pick);
      });
      (void)right.allocate_exact_size({8, 1});
      const auto zoom = [&](Tool tool, std::string_view icon, std::string_view tip) {
        right.add_enabled(organizer::tool_enabled(tool, facts), [&](ui::Ui& u) {
          if (ui::icons::button(u, icon, kButton, false, tip).clicked) {
            organizer::run_tool(tool, view, pages, pick);
          }
        });
      };
      zoom(Tool::Larger, "zoom-in", i18n::t("Larger pages"));
      percent_button(right, facts, view, tokens);
      zoom(Tool::Smaller, "zoom-out", i18n::t("Smaller pages"));
    });
  });

  ui.horizontal_wrapped({kSpacing, kSpacing}, false, [&](ui::Ui& row) {
    // The status.
    const ui::Rect box = row.allocate_exact_size({150, kButton});
    const std::string status = organizer::status_text(view, overview.pages.size());
    const ui::FontId font = ui::theme::medium(13);
    const ui::Vec2 size = row.ctx().text_size(font, status);
    // Left-aligned and centred only in height: a text 16 high in the 30 high box starts 7 below
    // its top.
    row.painter().text({box.min.x, box.center().y - size.y / 2}, font, status, tokens.text_muted);
    // The status is painted, not a widget, so it gets its label and bounds for accessibility here.
    ui::AccessNode& node = row.ctx().access_node(row.make_id("organizer-status"), ui::Role::Label);
    node.label = status;
    node.bounds = box;

    // The order of the entries is the order on screen.
    const PageTool kTools[] = {
        {Tool::RotateLeft, "rotate-ccw", i18n::t("Rotate counterclockwise")},
        {Tool::RotateRight, "rotate-cw", i18n::t("Rotate clockwise")},
        {Tool::Delete, "trash-2", i18n::t("Delete pages (Delete)")},
        {Tool::InsertBlank, "file-plus", i18n::t("Insert a blank page after the selection")},
        {Tool::InsertFile, "file-input", i18n::t("Insert pages from a file…")},
        {Tool::Extract, "file-output", i18n::t("Extract pages to a new document")},
        {Tool::Split, "scissors", i18n::t("Split into files…")},
    };
    const PageTool kMoves[] = {
        {Tool::MoveEarlier, "chevron-left", i18n::t("Move earlier")},
        {Tool::MoveLater, "chevron-right", i18n::t("Move later")},
    };
    // Two gates apply to these tools: the right to organise here, and each tool's own state inside
    // tool_button.
    row.add_enabled(may_organise, [&](ui::Ui& tools) {
      for (const PageTool& b : kTools) tool_button(tools, b, facts, view, pages);
    });
    // Selecting changes nothing: a document that may not be organised keeps it.
    const ui::Response select = ui::icons::button(row, "list", kButton, false, i18n::t("Select pages"));
    row.menu_below(select, [&](ui::Ui& menu) { select_menu(menu, view, overview); });
    // A second region under the same condition, because the Select button stands between the two
    // groups and must stay outside the gate.
    row.add_enabled(may_organise, [&](ui::Ui& tools) {
      (void)tools.allocate_exact_size({8, 1});
      for (const PageTool& b : kMoves) tool_button(tools, b, facts, view, pages);
    });
  });
}

}  // namespace tavrel::desktop::canvas
