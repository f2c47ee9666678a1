// The combine page's toolbar (the split add button with its menu, open
// documents, the editing and history tools, the view toggle, expanding and
// the page-size controls), its status line and its empty state. They write
// the page's action or call the adding operations; none edits the list.
#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "combine/list/list.h"
#include "combine/list/model.h"
#include "combine/page/look.h"
#include "combine/page/page.h"
#include "files/files.h"
#include "organizer/organizer.h"
#include "ui/bidi.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace tavrel::desktop::combine_ui {
namespace {

namespace i18n = ui::i18n;

// Side of the square tools and height of the pill, divider, percentage and slider. Several
// drawings below use fixed offsets that fit 30: the pill's corner radius of 15, the plus icon from
// 7 to 23, the divider ending at 26. A new value needs those changed with it.
constexpr float kTool = 30;
// Gap the wrapping layout puts between items. The fillers and the zoom area subtract the same
// value from their widths, so layout and arithmetic have to agree.
constexpr float kSpacing = 6;
constexpr float kGroupRoom = 148;
// Width of the chevron's part; it is added to the pill's width and then cut off its right end, so
// the label keeps its full room.
constexpr float kMenuPart = 28;
// A fixed colour, not one of the tokens, so it stays the same whichever tokens are passed in.
constexpr ui::Color32 kAttention = ui::Color32::rgb(215, 55, 63);

// A tool button: named by its tooltip, or while disabled by why it is.
ui::Response tool(ui::Ui& ui, bool enabled, std::string_view icon, std::string_view tooltip,
                  std::string_view disabled_tooltip) {
  ui::Response out;
  ui.add_enabled(enabled, [&](ui::Ui& scope) {
    // An empty `disabled_tooltip` keeps the ordinary name while disabled, which the expand and
    // zoom tools rely on.
    const std::string_view name = enabled || disabled_tooltip.empty() ? tooltip : disabled_tooltip;
    out = ui::icons::button(scope, icon, kTool, false, name);
  });
  // Cleared here so that callers can test `clicked` alone, without repeating the enabling
  // condition.
  if (!enabled) out.clicked = false;
  return out;
}

// The toolbar's row: where its cursor stands, so that a group that would
// start with too little room begins a new row.
struct Row {
  ui::Ui& ui;
  float left = 0;
  float right = 0;
  float x = 0;
  const ui::Tokens& tokens;

  // Every item placed in the row has to be reported through `took`; if one is left out, `x` lags
  // behind, `room()` comes out too large and the next group starts on a row where it doesn't fit.
  void took(const ui::Response& r) { x = r.rect.max.x; }
  void took(const ui::Rect& r) { x = r.max.x; }
  float room() const { return right - x; }
  // Before each later group: a divider, or a new row when it would start
  // with less than 148 points.
  void group_break() {
    // With `right` at 900 and `x` at 760 the room is 140, under 148, so a filler of 134 points
    // plus the gap of 6 uses up the row. The lower bound of 0 matters when less than one gap is
    // left.
    if (room() < kGroupRoom) {
      // Fills the row, so the next item wraps.
      took(ui.allocate_exact_size({std::max(0.0f, room() - kSpacing), 0}));
      // `took` has just moved `x` to the filler's end, so it is put back to the left edge, where
      // the next item will land.
      x = left;
      return;
    }
    // The row's own spacing stands on both sides of the line.
    const ui::Rect r = ui.allocate_exact_size({1, kTool});
    ui.painter().line({r.min.x + 0.5f, r.min.y + 4}, {r.min.x + 0.5f, r.min.y + 26}, 1, tokens.divider);
    took(r);
  }
};

// The split add button: "Add files…" and, at its right end, the menu of
// more ways.
void split_add_button(Row& row, RoomContext cx) {
  // One outline is drawn around two separate click areas. The pill is allocated once, then split
  // into `main` and `menu`, each with its own id, so hover, clicks and focus are told apart. The
  // painting comes after the interaction because the hover fills depend on it.
  ui::Ui& ui = row.ui;
  ui::Context& ctx = ui.ctx();
  const ui::Tokens& t = row.tokens;
  const std::string_view label = i18n::t("Add files…");
  const std::string_view more = i18n::t("More ways to add files");
  const ui::FontId font = ui::theme::medium(12.5f);
  // The 46 is 34 points before the text (12 of padding, 16 of icon, 6 of gap) and 12 after it. A
  // label 60 wide gives 60 + 46 + 28 = 134 points.
  const float width = ctx.text_width(font, label) + 46 + kMenuPart;
  const ui::Rect r = ui.allocate_exact_size({width, kTool});
  row.took(r);
  const ui::Id id = ui.make_id("split-pill").with(label);
  const ui::Rect main{r.min, {r.max.x - kMenuPart, r.max.y}};
  const ui::Rect menu{{r.max.x - kMenuPart, r.min.y}, r.max};
  const ui::Response main_part = ui.interact(main, id, ui::Sense::clickable());
  const ui::Response menu_part = ui.interact(menu, ui.make_id("split-pill-more").with(label), ui::Sense::clickable());
  // Each half gets its own button node with its own bounds, so assistive technology finds two
  // buttons, although they look like one pill.
  for (const auto& [part, text] : {std::pair{&main_part, label}, std::pair{&menu_part, more}}) {
    ui::AccessNode& node = ctx.access_node(part->id, ui::Role::Button);
    node.label = std::string(text);
    node.bounds = part->rect;
    node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
    ui.hover_text(*part, text);
  }
  ui::Painter p = ui.painter();
  p.rect_filled(r, ui::CornerRadius::same(15), t.surface);
  p.rect_stroke_inside(r, ui::CornerRadius::same(15), 1.2f, t.text_muted);
  // The fill is shrunk by 1.2, the outline's width, so that hovering doesn't cover the outline.
  // Each half rounds only its outer corners and stays square at the dividing line.
  if (main_part.hovered) p.rect_filled(main.shrink(1.2f), ui::CornerRadius{15, 0, 15, 0}, t.hover);
  if (menu_part.hovered) p.rect_filled(menu.shrink(1.2f), ui::CornerRadius{0, 15, 0, 15}, t.hover);
  p.line({menu.min.x, r.min.y + 7}, {menu.min.x, r.max.y - 7}, 1, t.text_muted);
  ui::icons::paint(ui, ui::Rect{{r.min.x + 12, r.min.y + 7}, {r.min.x + 28, r.min.y + 23}}, "plus", 15, t.text);
  const ui::Vec2 size = ctx.text_size(font, label);
  p.text({r.min.x + 34, r.center().y - size.y / 2}, font, label, t.text);
  ui::icons::paint(ui, ui::Rect::from_center_size(menu.center(), {14, 14}), "chevron-down", 13, t.text);
  if (main_part.clicked) cx.host.pick_files(FileUse::CombinePage, true);
  ui.menu_below(menu_part, [&](ui::Ui& m) {
    m.set_max_width(220);
    struct Entry {
      std::string_view icon;
      std::string_view label;
      std::string_view hover;
      int what;
    };
    // `what` selects the action below: 0 opens the file picker, 1 and 2 the folder dialog, where
    // only 2 passes true to take in subfolders. Entries without a hover text get none attached.
    const Entry entries[] = {
        {"file-plus", i18n::t("Add files…"), {}, 0},
        {"folder", i18n::t("Add folder…"), i18n::t("Every PDF, image and text file in the folder"), 1},
        {"folder-open", i18n::t("Add folder and subfolders…"),
         i18n::t("Every PDF, image and text file in the folder and the folders inside it"), 2},
    };
    for (const Entry& e : entries) {
      const ui::Response b = ui::widgets::ghost_button_sized(m, e.icon, e.label, 28);
      if (!e.hover.empty()) m.hover_text(b, e.hover);
      if (!b.clicked) continue;
      if (e.what == 0) cx.host.pick_files(FileUse::CombinePage, true);
      if (e.what > 0) combine_ui::add_folder_dialog(cx, e.what == 2);
      m.close_menu();
    }
  });
}

void open_documents(Row& row, RoomContext cx) {
  // Pairs of a tab's position in `cx.tabs` and its document's name. Tabs without a document in the
  // session are skipped, so an index into `docs` isn't a tab position: with three tabs and no
  // document for the middle one, the list holds positions 0 and 2, and those are what gets added.
  std::vector<std::pair<std::size_t, std::string>> docs;
  for (std::size_t i = 0; i < cx.tabs.size(); ++i) {
    if (const engine::Document* doc = cx.session.get(cx.tabs[i].doc_id)) docs.emplace_back(i, doc->display_name());
  }
  ui::Response pill;
  row.ui.add_enabled(!docs.empty(), [&](ui::Ui& scope) {
    pill = ui::widgets::icon_pill(scope, "file-plus", i18n::t("Add open documents"), false);
    if (docs.empty()) scope.hover_text(pill, i18n::t("No documents are open"));
  });
  // Reported before the early return, since the disabled pill takes up room in the row as well.
  row.took(pill);
  if (docs.empty()) return;
  row.ui.menu_below(pill, [&](ui::Ui& m) {
    // Offered from two documents on; with one it would do the same as that document's own entry.
    if (docs.size() >= 2 && m.menu_button(i18n::t("All open documents"), i18n::t("All open documents")).clicked) {
      std::vector<std::size_t> all;
      for (const auto& d : docs) all.push_back(d.first);
      combine_ui::add_open_documents(cx, all);
      m.close_menu();
    }
    for (const auto& [position, name] : docs) {
      // The visible text is put into visual order for right-to-left names, while the unchanged
      // name goes along as the second argument.
      const std::string shown(ui::bidi::visual(name).view());
      if (m.menu_button(shown, name).clicked) {
        const std::size_t one[] = {position};
        combine_ui::add_open_documents(cx, one);
        m.close_menu();
      }
    }
  });
}

// The Remove tool's tooltip.
std::string remove_text(RoomContext cx, const Frame& frame) {
  // Picked pages come before selected files: with 2 pages picked and 3 files selected the text
  // reads "Remove 2 pages". The plain "Remove" is the text for when neither exists, the same
  // condition that disables the tool in `toolbar`.
  const std::size_t picked = cx.state<CombineTab>().picked.size();
  if (picked == 1) return std::string(i18n::t("Remove page"));
  if (picked > 1) return i18n::fmt(i18n::t("Remove {n} pages"), {{"n", std::to_string(picked)}});
  if (frame.selected_count == 0) return std::string(i18n::t("Remove"));
  if (frame.selected_count > 1) {
    return i18n::fmt(i18n::t("Remove {n} files"), {{"n", std::to_string(frame.selected_count)}});
  }
  // Exactly one file is selected here, so the first set flag gives its name. The flag's index is
  // used directly as the index into `files`, so both must follow the same order.
  for (std::size_t i = 0; i < frame.selected_flags.size(); ++i) {
    if (frame.selected_flags[i])
      return i18n::fmt(i18n::t("Remove {name}"), {{"name", cx.state<CombineTab>().files[i].name}});
  }
  return std::string(i18n::t("Remove"));
}

// Nothing here changes the zoom itself: each control writes `tab.zoom_request`, and all drawing in
// this call uses the `zoom` passed in. If several controls act in one frame, the last one to write
// wins.
void zoom_controls(ui::Ui& ui, float zoom, CombineTab& tab, const ui::Tokens& t) {
  ui::Context& ctx = ui.ctx();
  // Drawn from the right: larger, percentage, slider, smaller.
  if (tool(ui, zoom < 2.0f, "zoom-in", i18n::t("Larger pages"), {}).clicked) tab.zoom_request = zoom_larger(zoom);

  const ui::Rect r = ui.allocate_exact_size({44, kTool});
  const ui::Response reset = ui.interact(r, ui.make_id("combine-zoom-reset"), ui::Sense::clickable());
  const std::string_view name = i18n::t("Reset page size");
  const std::string percent = organizer::percent_text(zoom);
  ui::AccessNode& node = ctx.access_node(reset.id, ui::Role::Button);
  node.label = std::string(name);
  node.value = percent;
  node.bounds = r;
  node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
  const ui::FontId font = ui::theme::medium(12);
  const ui::Vec2 size = ctx.text_size(font, percent);
  ui.painter().text(r.center() - size * 0.5f, font, percent, t.text_muted);
  ui.hover_text(reset, name);
  if (reset.clicked) tab.zoom_request = 1.0f;

  // The slider over 0.6 to 2.0.
  const ui::Id slider_id = ui.make_id("combine-page-size");
  tab.zoom_slider = slider_id;
  const ui::Rect s = ui.allocate_exact_size({96, kTool});
  const ui::Response slide = ui.interact(s, slider_id, ui::Sense{true, true, true});
  // Limited to the track's range, so the knob stays on the track and the arrow steps start from a
  // value inside it even if `zoom` lies outside.
  float value = std::clamp(zoom, 0.6f, 2.0f);
  std::optional<float> wanted;
  for (const ui::event::AccessRequest& request :
       ctx.input_mut().consume_access_requests(slider_id.value, ui::AccessAction::SetValue)) {
    // Assistive technology speaks in percent, so a request for 130 becomes 1.3. Values that aren't
    // finite are dropped, because the clamp further down would let a NaN through.
    if (request.value && std::isfinite(*request.value)) wanted = static_cast<float>(*request.value) / 100.0f;
  }
  if ((slide.dragged || slide.clicked) && ctx.input().pointer_pos && s.width() > 0) {
    // The pointer's place along the track, from 0 to 1, is spread over the span of 1.4: 48 points
    // into a track of 96 gives 0.6 + 0.5 × 1.4 = 1.3. Dragging past either end stays at that end.
    // The width test above guards the division.
    wanted = 0.6f + std::clamp((ctx.input().pointer_pos->x - s.min.x) / s.width(), 0.0f, 1.0f) * 1.4f;
  }
  if (slide.has_focus) {
    ui::InputState& in = ctx.input_mut();
    // Both arrows step from `value`, not from `wanted`, so with both pressed in one frame the left
    // one decides, and several presses within a frame count as one step of 0.05.
    if (in.consume_key_any(ui::Key::ArrowRight) > 0) wanted = value + 0.05f;
    if (in.consume_key_any(ui::Key::ArrowLeft) > 0) wanted = value - 0.05f;
  }
  // A wish equal to the present value writes no request, so holding the pointer still on the
  // knob's value doesn't overwrite one made by the other controls.
  if (wanted && std::abs(*wanted - value) > 1e-6f) tab.zoom_request = std::clamp(*wanted, 0.6f, 2.0f);
  ui::Painter p = ui.painter();
  const float mid = s.center().y;
  // The inverse of the pointer formula; a zoom of 1.0 puts the knob 0.4 / 1.4 × 96, about 27
  // points, from the left. The two have to change together or the knob leaves the pointer.
  const float knob = s.min.x + (value - 0.6f) / 1.4f * s.width();
  p.rect_filled({{s.min.x, mid - 2}, {s.max.x, mid + 2}}, ui::CornerRadius::same(2), t.border);
  p.rect_filled({{s.min.x, mid - 2}, {knob, mid + 2}}, ui::CornerRadius::same(2), t.accent);
  p.circle_filled({knob, mid}, 6, t.accent);
  ui.hover_text(slide, i18n::t("Page size"));
  ui::AccessNode& slider = ctx.access_node(slider_id, ui::Role::Slider);
  slider.label = std::string(i18n::t("Page size"));
  // Rounded, not cut off, since a float product can fall just under the whole percent. The limits
  // of 60 and 200 are the 0.6 and 2.0 used above, in the same unit as the incoming requests.
  slider.value = std::to_string(static_cast<int>(std::lround(value * 100)));
  slider.numeric_value = std::lround(value * 100);
  slider.min_value = 60;
  slider.max_value = 200;
  slider.bounds = s;
  slider.actions = {ui::AccessAction::SetValue, ui::AccessAction::Focus};

  if (tool(ui, zoom > 0.6f, "zoom-out", i18n::t("Smaller pages"), {}).clicked) tab.zoom_request = zoom_smaller(zoom);
}

}  // namespace

void toolbar(ui::Ui& ui, RoomContext cx, const ui::Tokens& tokens, Frame& frame) {
  const ui::Rect area = ui.available_rect();
  ui.horizontal_wrapped({kSpacing, kSpacing}, false, [&](ui::Ui& in) {
    Row row{in, area.min.x, area.max.x, area.min.x, tokens};
    split_add_button(row, cx);
    open_documents(row, cx);

    // Editing: move rules read the rows' selected flags.
    const std::vector<bool>& flags = frame.selected_flags;
    // Moving up makes sense when some selected row has an unselected one above it. Selected,
    // selected, unselected gives false, as the block is already at the top; selected, unselected,
    // selected gives true. With no rows, or all of them selected, there is no such pair and both
    // directions are off. `down` runs the same test from the end.
    const auto first_unselected = std::ranges::find(flags, false);
    const bool up = first_unselected != flags.end() && std::find(first_unselected, flags.end(), true) != flags.end();
    const auto last_unselected = std::ranges::find(flags.rbegin(), flags.rend(), false);
    const bool down = last_unselected != flags.rend() && std::find(last_unselected, flags.rend(), true) != flags.rend();
    bool locked = false;
    // One selected file that isn't open is enough to enable Unlock; the loop stops at the shorter
    // of the two lists.
    for (std::size_t i = 0; i < flags.size() && i < cx.state<CombineTab>().files.size(); ++i) {
      locked = locked || (flags[i] && cx.state<CombineTab>().files[i].lock != LockState::Open);
    }
    const std::string_view pick_first = i18n::t("Select a file first");
    row.group_break();
    ui::Response r = tool(in, up, "chevron-up", i18n::t("Move up"), pick_first);
    row.took(r);
    // The editing tools only leave a request in `frame.action`, which holds one action; undo and
    // redo go to the host as commands instead.
    if (r.clicked) frame.action = act::MoveEarlier{};
    r = tool(in, down, "chevron-down", i18n::t("Move down"), pick_first);
    row.took(r);
    if (r.clicked) frame.action = act::MoveLater{};
    const std::string remove = remove_text(cx, frame);
    r = tool(in, !cx.state<CombineTab>().picked.empty() || frame.selected_count > 0, "trash-2", remove, pick_first);
    row.took(r);
    if (r.clicked) frame.action = act::Remove{};
    r = tool(in, locked, "lock-open", i18n::t("Unlock…"), i18n::t("Select a password-protected file first"));
    row.took(r);
    // The first argument is a point 6 points below the button's left corner, taken from where the
    // tool was just laid out.
    if (r.clicked) frame.action = act::AskUnlock{{r.rect.min.x, r.rect.max.y + 6}, std::nullopt};

    row.group_break();
    r = tool(in, !cx.state<CombineTab>().undo.empty(), "undo-2", i18n::t("Undo"), i18n::t("Nothing to undo"));
    row.took(r);
    if (r.clicked) cx.host.execute("edit.undo");
    r = tool(in, !cx.state<CombineTab>().redo.empty(), "redo-2", i18n::t("Redo"), i18n::t("Nothing to redo"));
    row.took(r);
    if (r.clicked) cx.host.execute("edit.redo");

    row.group_break();
    // Any view value other than 1 counts as grid, here and in the test for the list button, so
    // exactly one of the two is lit.
    r = ui::icons::button(in, "layout-grid", kTool, cx.state<CombineLook>().view != 1, i18n::t("Grid view"));
    row.took(r);
    if (r.clicked) cx.state<CombineLook>().view = 0;
    r = ui::icons::button(in, "list", kTool, cx.state<CombineLook>().view == 1, i18n::t("List view"));
    row.took(r);
    if (r.clicked) cx.state<CombineLook>().view = 1;
    if (frame.selected_count > 1) {
      row.took(in.label_in(i18n::fmt(i18n::t("{n} selected"), {{"n", std::to_string(frame.selected_count)}}),
                           in.ctx().style().text_style(ui::TextStyle::Body), tokens.text_muted));
    }

    // Reads the frame's own `grid_view`, not the look's `view` that the buttons above may just
    // have written. Expanding and page size apply to the grid only, so list view and an empty list
    // end the toolbar here.
    if (!frame.grid_view || cx.state<CombineTab>().files.empty()) return;
    row.group_break();
    bool can_expand = false;
    // Files already expanded are skipped, and once one expandable file is found `expandable` isn't
    // called for the rest.
    for (CombineFile& f : cx.state<CombineTab>().files)
      can_expand = can_expand || (!cx.state<CombineTab>().expanded.contains(f.id) && expandable(f));
    r = tool(in, can_expand, "maximize-2", i18n::t("Expand all"), {});
    row.took(r);
    if (r.clicked) frame.action = act::SetAllExpanded{true};
    r = tool(in, !cx.state<CombineTab>().expanded.empty(), "minimize-2", i18n::t("Collapse all"), {});
    row.took(r);
    if (r.clicked) frame.action = act::SetAllExpanded{false};
    // The zoom controls need 4 × 6 + 208 = 232 points, more than `group_break` asks for, so the
    // room is tested again after the two expand tools. The filler works as it does there,
    // including putting `x` back.
    if (row.room() < 4 * kSpacing + 208) {
      row.took(in.allocate_exact_size({std::max(0.0f, row.room() - kSpacing), 0}));
      row.x = row.left;
    }
    // From the cursor to the right edge, the controls against the edge.
    const ui::Rect rest = in.allocate_exact_size({std::max(0.0f, row.right - row.x - kSpacing), kTool});
    in.child(in.make_id("combine-zoom"), rest, [&](ui::Ui& scope) {
      scope.horizontal_right_to_left([&](ui::Ui& controls) {
        zoom_controls(controls, cx.state<CombineLook>().zoom, cx.state<CombineTab>(), tokens);
      });
    });
  });
}

// Entries sharing an `origin` count as one file, and its size is taken from the first of them,
// while pages are summed over every entry with a valid range. Two entries of one origin with 3 and
// 2 pages and another file with 4 read as 2 files and 9 pages.
std::string status_text(std::span<const CombineFile> files, std::span<const RangeOutcome> ranges) {
  std::set<std::uint64_t> origins;
  std::size_t pages = 0;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const CombineFile& f = files[i];
    if (origins.insert(f.origin).second && f.bytes) bytes += f.bytes->size();
    // An entry whose range failed, or that has no range at all, adds no pages but still counts as
    // a file.
    if (i < ranges.size() && ranges[i]) pages += ranges[i]->first;
  }
  const std::string file_part = origins.size() == 1
                                    ? std::string(i18n::t("1 file"))
                                    : i18n::fmt(i18n::t("{n} files"), {{"n", std::to_string(origins.size())}});
  const std::string page_part =
      pages == 1 ? std::string(i18n::t("1 page")) : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(pages)}});
  return file_part + " · " + page_part + " · " + files::size_text(bytes);
}

// Counts origins, as the status text does, so one file split into several faulty entries is
// reported once. Entries beyond the end of `ranges` aren't looked at.
std::size_t needing_attention(std::span<const CombineFile> files, std::span<const RangeOutcome> ranges) {
  std::set<std::uint64_t> origins;
  for (std::size_t i = 0; i < files.size() && i < ranges.size(); ++i) {
    if (files[i].problem || !ranges[i]) origins.insert(files[i].origin);
  }
  return origins.size();
}

void status_line(ui::Ui& ui, std::span<const CombineFile> files, std::span<const RangeOutcome> ranges,
                 const ui::Tokens& tokens) {
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  ui.label_in(status_text(files, ranges), body, tokens.text_muted);
  const std::size_t attention = needing_attention(files, ranges);
  if (attention == 0) return;
  // Laid out from the right, which sets the warning against the line's right end, opposite the
  // status text.
  ui.horizontal_right_to_left([&](ui::Ui& right) {
    right.label_in(attention == 1 ? std::string(i18n::t("1 file needs attention"))
                                  : i18n::fmt(i18n::t("{n} files need attention"), {{"n", std::to_string(attention)}}),
                   body, kAttention);
  });
}

void empty_state(ui::Ui& ui, bool files_hovering, const ui::Tokens& tokens, RoomContext cx) {
  ui::Context& ctx = ui.ctx();
  const ui::Rect area = ui.available_rect();
  // Roughly centres the block: a height of 600 leaves 230 points above it. In a low window the
  // result would shrink or go negative, so at least 16 are kept.
  ui.add_space(std::max(area.height() / 2 - 70, 16.0f));
  // Takes a strip of the full width and returns a rectangle of the asked size in its middle. Each
  // call moves the cursor down, so the calls must come in the order the parts appear.
  const auto centred = [&](float width, float height) {
    const ui::Rect r = ui.allocate_exact_size({area.width(), height});
    return ui::Rect::from_center_size(r.center(), {width, height});
  };
  ui::icons::paint(ui, centred(40, 40), "files", 40, files_hovering ? tokens.accent : tokens.text_muted);
  ui.add_space(10);
  const auto text = [&](std::string_view s, const ui::FontId& font, ui::Color32 colour) {
    const ui::Vec2 size = ctx.text_size(font, s);
    const ui::Rect r = centred(size.x, size.y);
    ui.painter().text(r.min, font, s, colour);
    // Text drawn by the painter is only pixels, so a label node is added for screen readers. Its
    // id comes from the string itself, so two equal texts here would share one.
    ui::AccessNode& node = ctx.access_node(ui.make_id(s), ui::Role::Label);
    node.label = std::string(s);
    node.bounds = r;
  };
  text(i18n::t("Add the files to combine"), ui::theme::medium(15), tokens.text);
  ui.add_space(4);
  text(i18n::t("Drop PDFs, images, text files or folders here, or choose them."),
       ctx.style().text_style(ui::TextStyle::Body), tokens.text_muted);
  ui.add_space(12);
  const ui::FontId font = ui::theme::medium(12.5f);
  // The expected width of both buttons, each its text plus padding (26 for the plain pill, 46 for
  // the one with an icon), and the gap of 8. It has to follow the widgets' real padding, or the
  // pair sits off centre.
  const float need =
      ctx.text_width(font, i18n::t("Add files…")) + 26 + 8 + ctx.text_width(font, i18n::t("Add folder…")) + 46;
  ui.horizontal_wrapped({8, 8}, false, [&](ui::Ui& row) {
    const float lead = (area.width() - need) / 2;
    // The row adds its own gap of 8 after the spacer, so that much is taken off: an area of 500
    // and a need of 260 give a lead of 120, made of 112 and 8. When the buttons don't fit, there
    // is no spacer and they start at the left and wrap.
    if (lead > 0) (void)row.allocate_exact_size({lead - 8, 1});
    if (ui::widgets::pill_button(row, i18n::t("Add files…"), true).clicked)
      cx.host.pick_files(FileUse::CombinePage, true);
    if (ui::widgets::icon_pill(row, "folder", i18n::t("Add folder…"), false).clicked)
      combine_ui::add_folder_dialog(cx, false);
  });
}

}  // namespace tavrel::desktop::combine_ui
