/*
 * Draws the home page from top to bottom in one pass and turns clicks into calls on the host. The
 * page function nests a scroll area and a margin frame, then calls one function per section, all
 * sharing the theme tokens read at the start. Tiles and rows are painted at fixed offsets inside
 * rectangles allocated beforehand, so the numbers within one function depend on each other. In the
 * recent list, clicks are first stored as copied paths and carried out after the loop, because
 * both opening and removing can change the list being walked. The folders section keeps its own
 * state and takes part only through its call in the page.
 */
#include "home/home.h"

#include <algorithm>
#include <cmath>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "home/home_widgets.h"
#include "panels/inspector/inspector.h"
#include "ui/bidi.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::home {
namespace {

namespace i18n = ui::i18n;
namespace catalog = engine::catalog;

// Both tiles share one height, so they line up when they land in the same wrapped row.
constexpr ui::Vec2 kToolTile{190, 104};
constexpr ui::Vec2 kOpenTile{170, 104};
// Holds two lines of text, centred 15 and 32 below the row's top; a lower row would need both
// offsets changed too.
constexpr float kRecentRow = 46;

// A card of the page: the card surface, its border and rounded corners.
ui::FrameStyle card(const ui::Tokens& t, float margin) {
  // The margin comes on top of the content width, so callers subtract it twice from the width they
  // pass to the frame: 14 gives 28, 18 gives 36.
  ui::FrameStyle style;
  style.inner_margin = ui::Margin::same(margin);
  style.fill = t.card;
  style.stroke = {1, t.border};
  style.corner_radius = ui::CornerRadius::same(12);
  return style;
}

// Clamped at zero because the available width can turn negative in a very narrow window.
float full_width(const ui::Ui& ui) { return std::max(0.0f, ui.available_rect().width()); }

void welcome(ui::Ui& ui, const ui::Tokens& t) {
  ui.label_in(i18n::t("Welcome to Tavrel"), ui::theme::semibold(24));
  ui.label_in(i18n::t("An open-source PDF workbench — local, private, and scriptable."), ui::FontId{"proportional", 14},
              t.text_muted);
  ui.add_space(14);
}

// The click is kept until the frame is closed, so the command runs outside the nested layout
// callbacks. Only a view of the command id is kept, so the text behind it must outlive those
// callbacks.
void contact_card(RoomContext cx, ui::Ui& ui, const ui::Tokens& t) {
  std::optional<std::string_view> clicked;
  ui.frame(card(t, 14), std::max(0.0f, full_width(ui) - 28), [&](ui::Ui& inner) {
    inner.horizontal([&](ui::Ui& row) {
      ui::widgets::tavrel_mark(row, 28);
      row.frame(ui::FrameStyle{}, std::nullopt, [&](ui::Ui& column) {
        column.label_in(i18n::fmt(i18n::t("Contact {maker}"), {{"maker", "Veltrane Labs"}}), ui::theme::semibold(15));
        column.label_in(i18n::t("Get help, share feedback and hear about new versions."),
                        column.ctx().style().text_style(ui::TextStyle::Body), t.text_muted);
      });
    });
    inner.add_space(8);
    clicked = ui::widgets::community_links(inner);
  });
  ui.add_space(22);
  if (clicked) (void)cx.host.execute(*clicked);
}

// Clicking a tool tile only selects its tool in the tools panel.
void tool_tile(RoomContext cx, ui::Ui& ui, const ui::Tokens& t, const catalog::ToolGroup& group) {
  const std::string_view title = i18n::t(group.title);
  // The group's id is mixed into the widget id, which keeps the tiles apart although they share
  // one base name.
  const ui::Response r = tile_button(ui, ui.make_id("home-tile").with(group.id), kToolTile, title, t);
  ui::Context& ctx = ui.ctx();
  const ui::Rect box = r.rect;
  const ui::Color32 tint = ui::Color32::rgb(group.accent[0], group.accent[1], group.accent[2]);
  ui::icons::paint(ui, ui::Rect::from_min_size(box.min + ui::Vec2{14, 14}, {22, 22}), group.icon, 21, tint);
  const ui::FontId title_font = ui::theme::semibold(13.5f);
  // The title starts 44 from the left, past the icon, and ends 14 before the right edge, together
  // 58. On a tile 190 wide that leaves 132.
  const float title_room = box.width() - 58;
  // Measured with the font the title is painted in, otherwise the hover text would appear for
  // titles that fit or stay away for cut ones.
  const bool title_cut = ctx.text_width(title_font, title) > title_room;
  ui::widgets::row_text(ui, box.min.x + 44, box.min.y + 25, title, title_font, t.text, title_room);
  const std::string description = tile_description(group);
  const ui::FontId small{"proportional", 11.5f};
  const bool description_cut =
      paint_wrapped(ui, {box.min.x + 14, box.min.y + 46}, description, small, t.text_muted, box.width() - 28, 2);
  ui::widgets::row_text(ui, box.min.x + 14, box.max.y - 14, i18n::t("Use now"), ui::theme::medium(12), t.accent_strong,
                        box.width() - 28);
  // The hover text repeats the title and description in full, so it is offered only when at least
  // one of them was cut.
  if (title_cut || description_cut) ui.hover_text(r, std::string(title) + "\n" + description);
  if (r.clicked) cx.host.show_tool(group.id);
}

void open_tile(RoomContext cx, ui::Ui& ui, const ui::Tokens& t) {
  const std::string_view label = i18n::t("Open file");
  const ui::Response r = tile_button(ui, ui.make_id("home-tile-open"), kOpenTile, label, t);
  const ui::Vec2 c = r.rect.center();
  ui::icons::paint(ui, ui::Rect::from_center_size({c.x, c.y - 16}, {28, 28}), "folder-open", 26, t.icon);
  const ui::FontId font = ui::theme::semibold(13);
  // The label is centred by hand: its measured width is halved and taken off the tile's centre to
  // get the left edge.
  const float w = ui.ctx().text_width(font, label);
  ui::widgets::row_text(ui, c.x - w / 2, c.y + 22, label, font, t.text, r.rect.width());
  if (r.clicked) cx.host.open_dialog();
}

// An id the catalogue does not know is skipped without leaving a gap, and the open tile follows
// whatever tools were found.
void tools_card(RoomContext cx, ui::Ui& ui, const ui::Tokens& t) {
  ui.frame(card(t, 18), std::max(0.0f, full_width(ui) - 36), [&](ui::Ui& inner) {
    inner.label_in(i18n::t("Recommended tools"), ui::theme::semibold(15));
    inner.add_space(10);
    inner.horizontal_wrapped({14, 14}, inner.layout_right_to_left(), [&](ui::Ui& row) {
      for (const std::string_view id : kRecommendedTools) {
        if (const catalog::ToolGroup* group = catalog::group(id)) tool_tile(cx, row, t, *group);
      }
      open_tile(cx, row, t);
    });
  });
  ui.add_space(26);
}

// One recent file: the row opens it, its remove button takes it off the list.
void recent_row(ui::Ui& ui, const ui::Tokens& t, std::size_t index, const RecentFile& file,
                std::optional<std::string>& open, std::optional<std::string>& remove) {
  ui::Context& ctx = ui.ctx();
  const ui::Rect rect = ui.allocate_exact_size({full_width(ui), kRecentRow});
  const ui::Response r = ui.interact(rect, ui.make_id("home-recent").with(index), ui::Sense::clickable());
  // The label takes the name in its stored order; only the painted text goes through the bidi
  // reordering.
  label_button(ctx, r, file.name);
  // A missing pointer is replaced by a point far outside any clip rectangle, so the row then
  // counts as not hovered. The clip test also stops a row scrolled out of view from lighting up.
  const bool hovered = r.hovered && ui.clip_rect().contains(ctx.input().pointer_pos.value_or(ui::Vec2{-1e9f, -1e9f}));
  ui::Painter p = ui.painter();
  if (hovered) p.rect_filled(rect, ui::CornerRadius::same(8), t.hover);
  ui::icons::paint(ui, ui::Rect::from_min_size(rect.min + ui::Vec2{10, 11}, {24, 24}), "file-text", 22, kPdfRed);

  const std::string details =
      i18n::trn(file.pages, "{n} page", "{n} pages") + "  \u00b7  " + panels::size_text(file.size);
  const ui::FontId details_font{"proportional", 12};
  const float details_w = ctx.text_width(details_font, details);
  // The last 48 of the row belong to the remove button: it is 28 wide and centred 26 from the
  // right edge, so it spans 40 to 12 from that edge and leaves a gap of 8 after the details.
  const float details_left = rect.max.x - 48 - details_w;
  ui::widgets::row_text(ui, details_left, rect.center().y, details, details_font, t.text_muted, details_w + 1);
  // What remains for name and path between the icon and the details, less a gap of 16. In a row
  // from 0 to 600 with details 100 wide, the details start at 452 and the room is 452 - 16 - 46 =
  // 390.
  const float room = details_left - 16 - (rect.min.x + 46);
  ui::widgets::row_text(ui, rect.min.x + 46, rect.min.y + 15, ui::bidi::visual(file.name), ui::theme::medium(13.5f),
                        t.text, room);
  ui::widgets::row_text(ui, rect.min.x + 46, rect.min.y + 32, ui::bidi::visual(file.path),
                        ui::FontId{"proportional", 11}, t.text_faint, room);
  ui.hover_text(r, file.path);
  if (r.clicked) open = file.path;

  const ui::Rect box = ui::Rect::from_center_size({rect.max.x - 26, rect.center().y}, {28, 28});
  bool removed = false;
  // The button is placed after the row's own interaction and over its right end, in a child region
  // with its own id.
  ui.child(ui.make_id("home-recent-remove").with(index), box, [&](ui::Ui& inner) {
    const ui::Response x = inner.interact(box, inner.make_id("remove"), ui::Sense::clickable());
    label_button(ctx, x, i18n::fmt(i18n::t("Remove {name} from Recent"), {{"name", file.name}}));
    // Stored before the early return below, because the button is registered in every frame and
    // can be triggered, for example through its accessibility node, while its icon is not drawn.
    removed = x.clicked;
    if (!hovered && !x.hovered) return;
    if (x.hovered) inner.painter().rect_filled(box, ui::CornerRadius::same(6), t.pressed);
    ui::icons::paint(inner, box.shrink(6), "x", 16, t.icon);
    inner.hover_text(x, i18n::t("Remove from Recent"));
  });
  if (removed) remove = file.path;
}

void recent_section(RoomContext cx, std::vector<RecentFile>& recent, ui::Ui& ui, const ui::Tokens& t) {
  bool clear = false;
  const ui::Rect row = ui.allocate_exact_size({full_width(ui), 30});
  ui::widgets::row_text(ui, row.min.x, row.center().y, i18n::t("Recent"), ui::theme::semibold(17), t.text, row.width());
  if (!recent.empty()) {
    const std::string_view tip = i18n::t("Clear Recent Files");
    const ui::Response r = right_ghost_button(ui, row, "trash-2", i18n::t("Clear"), tip);
    ui.hover_text(r, tip);
    clear = r.clicked;
  }
  ui.add_space(8);
  if (recent.empty()) {
    ui.label_wrapped(i18n::t("Files you open in Tavrel appear here. Drop a PDF anywhere to open it."),
                     ui.ctx().style().text_style(ui::TextStyle::Body), t.text_muted);
    return;
  }
  std::optional<std::string> open;
  std::optional<std::string> remove;
  for (std::size_t i = 0; i < recent.size(); ++i) recent_row(ui, t, i, recent[i], open, remove);
  if (open) open_or_switch(cx, *open);
  // Matched by path and not by index, since opening a file just above may already have reordered
  // the list.
  if (remove) std::erase_if(recent, [&](const RecentFile& f) { return f.path == *remove; });
  if (clear) (void)cx.host.execute("file.clear_recent");
}

void privacy(ui::Ui& ui, const ui::Tokens& t) {
  ui.add_space(20);
  ui::widgets::section_title(ui, "Privacy");
  ui.label_wrapped(
      i18n::t("Tavrel works offline. No telemetry, no account, and no cloud processing unless you add a provider."),
      ui.ctx().style().text_style(ui::TextStyle::Body), t.text_muted);
}

}  // namespace

std::string tile_description(const catalog::ToolGroup& group) {
  std::string out;
  // A group without sections must leave here, as taking the front of an empty list is undefined.
  // It gives an empty description, which the tile paints as nothing.
  if (group.sections.empty()) return out;
  const auto& items = group.sections.front().items;
  for (std::size_t i = 0; i < items.size() && i < 3; ++i) {
    // The separator goes before every label but the first, so two items give "A · B" and a single
    // one gives just "A".
    if (i > 0) out += " \u00b7 ";
    out += i18n::t(items[i].label);
  }
  return out;
}

void open_or_switch(RoomContext cx, const std::string& path) {
  for (std::size_t i = 0; i < cx.tabs.size(); ++i) {
    // Tabs whose document is gone or has no path yet cannot match and are passed over.
    const engine::Document* doc = cx.session.get(cx.tabs[i].doc_id);
    // The comparison is on the exact text without normalising: "/a/b.pdf" and "/a/./b.pdf" count
    // as two files. The first matching tab wins.
    if (doc != nullptr && doc->path && doc->path->native() == path) {
      cx.active = i;
      return;
    }
  }
  cx.host.open_path(path);
}

void page(RoomContext cx, std::vector<RecentFile>& recent, ui::Ui& ui) {
  const ui::Tokens t = ui::Tokens::get(ui.ctx());
  const ui::Rect area = ui.available_rect();
  ui.child(ui.make_id("home-page"), area, [&](ui::Ui& region) {
    region.scroll_area(region.make_id("home-scroll"), std::max(0.0f, area.height()), [&](ui::Ui& scroll) {
      ui::FrameStyle margins;
      margins.inner_margin = {36, 36, 28, 28};
      // The 72 is the left and right margin of 36 each, taken off so that the column and its
      // margins fill the area exactly.
      scroll.frame(margins, std::max(0.0f, area.width() - 72), [&](ui::Ui& column) {
        welcome(column, t);
        contact_card(cx, column, t);
        tools_card(cx, column, t);
        folders_ui::section(column, cx);
        column.add_space(26);
        recent_section(cx, recent, column, t);
        privacy(column, t);
      });
    });
  });
}

}  // namespace tavrel::desktop::home
