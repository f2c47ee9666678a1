/*
 * Draws the tool bar over the canvas each frame and turns its clicks into tool changes. Select and
 * Hand set cx.tool directly, while comment and Fill & Sign choices go to the host as commands. A
 * click on an inactive group button picks a tool; a click on the active one, or a secondary click,
 * toggles its menu. What looks active is read from cx.tool, which is read again after the buttons
 * to choose the style controls. The icon tables are indexed by a tool's number, so their order
 * must follow those numbers.
 */
#include "comments/quick_bar/quick_bar.h"

#include <algorithm>
#include <array>
#include <string>

#include "comments/comment_prefs.h"
#include "comments/quick_bar/quick_controls.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace tavrel::desktop::canvas {
namespace {

namespace i18n = ui::i18n;
using comments::CommentTool;
using Kind = CanvasTool::Kind;

constexpr float kButton = 32;
constexpr ui::Vec2 kBarOffset{14, 14};
constexpr ui::Vec2 kRow{180, 28};

struct ToolLook {
  std::string_view icon;
  std::string_view tooltip;
};
// By CommentTool, in its order.
constexpr std::array<ToolLook, 19> kToolLooks{{
    {"message-square-plus", "Add a sticky note"},
    {"type", "Add a text box"},
    {"highlighter", "Highlight"},
    {"underline", "Underline"},
    {"strikethrough", "Strikethrough"},
    {"spline", "Squiggly underline"},
    {"pencil", "Draw"},
    {"minus", "Line"},
    {"move-right", "Arrow"},
    {"square", "Rectangle"},
    {"circle", "Oval"},
    {"pentagon", "Polygon"},
    {"spline", "Connected lines"},
    {"cloud", "Cloud"},
    {"message-square-quote", "Add a callout"},
    {"text-cursor-input", "Insert text"},
    {"replace", "Replace text"},
    {"paperclip", "Attach file"},
    {"eraser", "Eraser"},
}};

using T = CommentTool;
// These lists set the order of the menus, which need not follow CommentTool. The highlight of a
// group button comes from comments::group_of, so a tool moved between lists needs the same group
// there.
constexpr std::array<T, 4> kNotes{T::Note, T::FreeText, T::Callout, T::Attach};
constexpr std::array<T, 6> kMarkup{T::Highlight, T::Underline, T::StrikeOut, T::Squiggly, T::Caret, T::Replace};
constexpr std::array<T, 9> kDrawing{T::Ink,      T::Line,    T::Arrow, T::Square, T::Circle,
                                    T::PolyLine, T::Polygon, T::Cloud, T::Eraser};

// The number is the tool's choice and also its index in kFillIcons, not its row: Checkmark stands
// third but has choice 1, which gives the icon "check". The first row is also what the inactive
// Fill & Sign button runs, so moving it changes that default.
constexpr std::array<FillEntry, 6> kFillMenu{{
    {0, "type", "Add text", "sign.fill.text"},
    {2, "x", "Cross", "sign.fill.cross"},
    {1, "check", "Checkmark", "sign.fill.check"},
    {3, "circle-dot", "Dot", "sign.fill.dot"},
    {4, "minus", "Line", "sign.fill.line"},
    {5, "clock-3", "Date", "sign.fill.date"},
}};
// By FillTool choice: the signature and the initials share one.
constexpr std::array<std::string_view, 8> kFillIcons{"type",  "check",   "x",         "circle-dot",
                                                     "minus", "clock-3", "signature", "signature"};

// A secondary click on the widget of `r` in this frame.
bool secondary_click(ui::Ui& ui, const ui::Response& r) {
  if (!r.hovered) return false;
  // Only the release counts; if the press counted too, one click could toggle a menu twice.
  return std::ranges::any_of(ui.ctx().input().clicks, [](const ui::PointerClick& c) {
    return c.button == ui::PointerButton::Secondary && !c.pressed;
  });
}

// A menu row: hover fill, icon, label, and a check on the active tool.
bool menu_row(ui::Ui& ui, const ui::Tokens& tokens, std::string_view icon, std::string_view label, bool active) {
  const ui::Id id = ui.make_id(label).with("quick-menu-row");
  const ui::Rect r = ui.allocate_exact_size(kRow);
  const ui::Response response = ui.interact(r, id, ui::Sense::clickable());
  ui::Painter p = ui.painter();
  if (response.hovered) {
    p.rect_filled(r, ui::CornerRadius::same(4), tokens.hover);
    ui.ctx().set_cursor_icon(ui::CursorIcon::PointingHand);
  }
  ui::icons::paint(ui, ui::Rect::from_min_size(r.min + ui::Vec2{8, 6}, {16, 16}), icon, 16, tokens.icon);
  const ui::FontId font{"proportional", 13};
  const ui::Vec2 size = ui.ctx().text_size(font, label);
  p.text({r.min.x + 34, r.center().y - size.y / 2}, font, label, tokens.text);
  if (active)
    ui::icons::paint(ui, ui::Rect::from_min_size({r.max.x - 24, r.min.y + 7}, {14, 14}), "check", 14, tokens.accent);
  comments::record_clickable(ui, response, ui::Role::MenuItem, label, active);
  return response.clicked;
}

// The small triangle that says a button has a menu.
void menu_mark(ui::Ui& ui, const ui::Rect& r, bool selected, const ui::Tokens& tokens) {
  const ui::Color32 colour = selected ? ui::Color32::white() : tokens.text_muted;
  ui::Painter p = ui.painter();
  // Filled by lines across it, each a little shorter.
  for (float d = 0; d <= 5; d += 0.5f) {
    p.line({r.max.x - 4 - (5 - d), r.max.y - 4 - d}, {r.max.x - 4, r.max.y - 4 - d}, 0.75f, colour);
  }
}

// A button with a menu; `toggle` opens or closes it, `add` fills it.
void with_menu(ui::Ui& ui, ui::Response r, bool toggle, const std::function<void(ui::Ui&)>& add) {
  // The copy's clicked flag is replaced, so the menu follows toggle and a click that only picks a
  // tool does not open it.
  r.clicked = toggle;
  ui.menu_below(r, add);
}

void group_button(ui::Ui& ui, AreaCx& cx, std::size_t group, const ui::Tokens& tokens) {
  const CanvasTool tool = cx.tool;
  // The button shows the group's remembered tool, which need not be the active one. Its value
  // indexes kToolLooks directly, so it must be one of the 19 tools.
  const CommentTool shown = cx.comment_prefs.last_comment_tool[group];
  // The meaning of choice depends on kind, so the kind and the range are both checked before the
  // cast.
  const bool active = tool.kind == Kind::Comment && tool.choice < kToolLooks.size() &&
                      comments::group_of(static_cast<CommentTool>(tool.choice)) == group;
  const ToolLook& look = kToolLooks[static_cast<std::size_t>(shown)];
  const ui::Response r = ui::icons::button(ui, look.icon, kButton, active, i18n::t(look.tooltip));
  menu_mark(ui, r.rect, active, tokens);
  // With Highlight inactive, the first click runs its command and leaves the menu closed; the next
  // click, once it is active, opens the menu. A secondary click reaches the menu without changing
  // the tool.
  const bool toggle = (r.clicked && active) || secondary_click(ui, r);
  if (r.clicked && !active) cx.room.host.execute(comments::command_id(shown));
  with_menu(ui, r, toggle, [&](ui::Ui& menu) {
    for (const CommentTool t : group_menu(group)) {
      const ToolLook& row = kToolLooks[static_cast<std::size_t>(t)];
      const bool current = tool.kind == Kind::Comment && tool.choice == static_cast<std::uint32_t>(t);
      if (menu_row(menu, tokens, row.icon, i18n::t(row.tooltip), current)) {
        cx.room.host.execute(comments::command_id(t));
        menu.close_menu();
      }
    }
  });
}

void fill_sign_button(ui::Ui& ui, AreaCx& cx, const ui::Tokens& tokens) {
  const CanvasTool tool = cx.tool;
  const bool active = tool.kind == Kind::FillSign;
  const std::string_view icon = active && tool.choice < kFillIcons.size() ? kFillIcons[tool.choice] : "pen-line";
  const ui::Response r = ui::icons::button(ui, icon, kButton, active, i18n::t("Fill & Sign"));
  menu_mark(ui, r.rect, active, tokens);
  const bool toggle = (r.clicked && active) || secondary_click(ui, r);
  if (r.clicked && !active) cx.room.host.execute(kFillMenu.front().command);
  with_menu(ui, r, toggle, [&](ui::Ui& menu) {
    // The command is only noted while the rows are drawn and run once at the end, so a frame runs
    // at most one; an answer from the extra entries replaces a row's.
    std::optional<std::string_view> run;
    for (const FillEntry& e : kFillMenu) {
      if (menu_row(menu, tokens, e.icon, i18n::t(e.label), active && tool.choice == e.choice)) run = e.command;
    }
    menu.separator();
    // The function may be unset, and calling an empty std::function throws, so it is tested first.
    if (const auto& extra = cx.room.state<FillSignEntries>().entries) {
      if (auto entry = extra(menu)) run = entry;
    }
    if (run) {
      cx.room.host.execute(*run);
      menu.close_menu();
    }
  });
}

// The space between the tools and the comment controls, with its line.
void bar_separator(ui::Ui& ui, const ui::Tokens& tokens) {
  const ui::Rect r = ui.allocate_exact_size({9, kButton});
  const float x = std::round(r.center().x) + 0.5f;
  ui.painter().line({x, r.min.y + 6}, {x, r.max.y - 6}, 1, tokens.divider);
}

}  // namespace

std::string_view tool_icon(CommentTool tool) {
  const auto i = static_cast<std::size_t>(tool);
  return i < kToolLooks.size() ? kToolLooks[i].icon : "square";
}

std::string_view tool_tooltip(CommentTool tool) {
  const auto i = static_cast<std::size_t>(tool);
  return i < kToolLooks.size() ? kToolLooks[i].tooltip : "";
}

std::span<const CommentTool> group_menu(std::size_t group) {
  switch (group) {
    case 0: return kNotes;
    case 1: return kMarkup;
    case 2: return kDrawing;
    default: return {};
  }
}

std::span<const FillEntry> fill_menu() { return kFillMenu; }

void quick_bar(ui::Ui& ui, AreaCx& cx) {
  const ui::Rect& canvas = cx.canvas;
  if (!canvas.is_finite()) return;
  const ui::Tokens tokens = ui::Tokens::get(ui.ctx());
  ui.ctx().top_layer_area(ui::Id::from("tavrel-quick-bar"), canvas.min + kBarOffset, {0, 0}, [&](ui::Ui& area) {
    ui::FrameStyle style;
    style.inner_margin = ui::Margin::same(4);
    style.fill = tokens.panel;
    style.stroke = ui::Stroke{1, tokens.border};
    style.corner_radius = ui::CornerRadius::same(10);
    style.shadow = ui::Shadow{{0, 2}, 10, 0, ui::Color32{0, 0, 0, static_cast<std::uint8_t>(tokens.dark ? 80 : 22)}};
    area.frame(style, std::nullopt, [&](ui::Ui& inner) {
      inner.horizontal([&](ui::Ui& row) {
        const CanvasTool tool = cx.tool;
        if (ui::icons::button(row, "mouse-pointer-2", kButton, tool.kind == Kind::Select, i18n::t("Select (V)"))
                .clicked) {
          cx.tool = CanvasTool::select();
        }
        if (ui::icons::button(row, "hand", kButton, tool.kind == Kind::Hand, i18n::t("Hand (H)")).clicked) {
          cx.tool = CanvasTool::hand();
        }
        for (std::size_t group = 0; group < 3; ++group) group_button(row, cx, group, tokens);
        fill_sign_button(row, cx, tokens);
        // The tool is read again because a button above may have just changed it: after a click on
        // Select the style controls vanish in the same frame.
        const CanvasTool now = cx.tool;
        if (now.kind == Kind::Comment && now.choice < kToolLooks.size()) {
          bar_separator(row, tokens);
          comments::quick_bar_controls(row, static_cast<CommentTool>(now.choice), cx.comment_prefs,
                                       cx.keep_tool_selected);
        }
      });
    });
  });
}

}  // namespace tavrel::desktop::canvas
