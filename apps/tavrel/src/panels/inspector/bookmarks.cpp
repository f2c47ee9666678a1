// The Bookmarks page: the search row, the options menu, the tree of rows
// with their chevrons, page labels and menus, and the field a bookmark is
// renamed in; and the edit each action asks the engine for.
#include "panels/inspector/bookmarks.h"

#include <algorithm>
#include <utility>

#include "panels/inspector/inspector.h"
#include "panels/workspace/panel_widgets.h"
#include "platform/text.h"
#include "render/page_text.h"
#include "ui/i18n.h"
#include "ui/icons.h"

namespace tavrel::desktop::panels {
namespace {

namespace i18n = ui::i18n;
using Kind = BmAction::Kind;

constexpr float kClearButton = 26;
constexpr float kIndent = 16;
// Room for a page label at the row's right end; fitted_page_label shortens what is wider, or
// longer than kLabelChars characters.
constexpr float kLabelRoom = 72;
constexpr std::size_t kLabelChars = 64;
constexpr float kMinOptionsWidth = 200;
const ui::FontId kLabelFont{"proportional", 11};

// The byte offset after each of the first `limit` characters of `text`.
std::vector<std::size_t> character_ends(std::string_view text, std::size_t limit) {
  // Offsets are in bytes, so ends[k - 1] is the length of the first k characters: "aé" gives 1 and
  // 3. Cutting at one of them cannot split a character.
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < text.size() && ends.size() < limit;) {
    bool ok = true;
    platform::next_code_point(text, i, ok);
    ends.push_back(i);
  }
  return ends;
}

// Goes from the full path to its shortest prefix: {2, 0, 1} adds itself, {2, 0} and {2}. It can
// stop at the first one already there, because a path enters the set together with its own
// prefixes.
void add_prefixes(std::set<BookmarkPath>& set, const BookmarkPath& path) {
  for (std::size_t n = path.size(); n > 0; --n) {
    if (!set.emplace(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n)).second) break;
  }
}

// `query` must be folded already, since the titles are folded before the search. `path` is a
// shared stack: it names the current item during the loop and is back to its old value on return.
void collect_matches(const std::vector<inspect::OutlineItem>& items, std::string_view query, BookmarkPath& path,
                     std::set<BookmarkPath>& out) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    path.push_back(i);
    if (render::text::fold_case(items[i].title).find(query) != std::string::npos) add_prefixes(out, path);
    // The children are searched whether or not the item matched; if one matches, add_prefixes
    // brings in its ancestors so that it can be reached.
    collect_matches(items[i].children, query, path, out);
    path.pop_back();
  }
}

ui::Id rename_field_id(const BookmarkPath& path) { return bookmark_row_id(path).with("rename"); }

// The field over the row of the bookmark being renamed: it takes the focus
// as it appears; Escape cancels, leaving it commits the trimmed text.
void rename_row(ui::Ui& ui, const inspect::OutlineItem& entry, const BookmarkPath& path, BookmarkTree& tree) {
  ui::Context& ctx = ui.ctx();
  const ui::Id field = rename_field_id(path);
  // The frame in which the field last had the focus: it asks again only
  // when it did not have it in the frame before.
  const ui::Id focus_key = field.with("focused-in");
  const std::uint64_t frame = ctx.frame_nr();
  // With focus noted in frame 41, frame 42 does not ask for it again, so the user can leave the
  // field. A field that was absent for some frames fails this test and takes the focus anew.
  const bool focused_before = ctx.data_get<std::uint64_t>(focus_key) == frame - 1;
  // Lines the field up with the titles: 20 points for the chevron plus 16 for each level, so 52 at
  // the third level. The path must not be empty.
  const float gap = 20 + kIndent * static_cast<float>(path.size() - 1);
  const float width = std::max(1.0f, ui.available_rect().width() - gap - ctx.style().spacing.item_spacing.x - 8);
  ui::Response r;
  ui.horizontal([&](ui::Ui& row) {
    row.add_space(gap);
    r = row.text_field_with_id(field, tree.renaming->text, i18n::t("Bookmark title"), width,
                               ctx.style().text_style(ui::TextStyle::Body), !focused_before);
  });
  if (r.has_focus) ctx.data_insert(focus_key, frame);
  // Tested before the loss of focus, so that a cancelled rename is not committed if both come in
  // the same frame.
  if (ctx.input().key_pressed(ui::Key::Escape)) {
    tree.renaming.reset();
  } else if (r.lost_focus) {
    // A title left as it was keeps the spaces it is stored with.
    const bool untouched = tree.renaming->text == entry.title;
    // Copied out before the reset, which destroys the edited text.
    const std::string title(platform::trim_white_space(tree.renaming->text));
    tree.renaming.reset();
    // A title of nothing but spaces is dropped and the old one stays.
    if (!untouched && !title.empty() && title != entry.title) tree.action = BmAction{Kind::Rename, path, title};
  }
}

void row_menu(ui::Ui& menu, const BookmarkPath& path, std::size_t siblings, BookmarkTree& tree) {
  const std::size_t index = path.back();
  // The choice is only noted in tree.action; nothing in the tree changes while it is being drawn.
  const auto entry = [&](std::string text, bool enabled, Kind kind) {
    menu.add_enabled(enabled, [&](ui::Ui& u) {
      if (u.menu_button(text, text).clicked) {
        tree.action = BmAction{kind, path, {}};
        u.close_menu();
      }
    });
  };
  entry(std::string(i18n::t("Rename")), true, Kind::StartRename);
  entry(i18n::fmt(i18n::t("Set to current page ({n})"), {{"n", std::to_string(tree.current_page + 1)}}), true,
        Kind::SetPage);
  menu.separator();
  // The conditions follow what bookmark_edit can carry out: a first sibling has nothing above it
  // to swap with or go under, and a top-level bookmark has no parent to leave.
  entry(std::string(i18n::t("Move up")), index > 0, Kind::MoveUp);
  entry(std::string(i18n::t("Move down")), index + 1 < siblings, Kind::MoveDown);
  entry(std::string(i18n::t("Indent")), index > 0, Kind::Indent);
  entry(std::string(i18n::t("Outdent")), path.size() > 1, Kind::Outdent);
  menu.separator();
  entry(std::string(i18n::t("Delete")), true, Kind::Delete);
}

// The row of one bookmark; whether it is open after its chevron was used.
bool bookmark_row(ui::Ui& ui, const ui::Tokens& t, const inspect::OutlineItem& entry, const BookmarkPath& path,
                  std::size_t siblings, bool open, BookmarkTree& tree) {
  ui::Context& ctx = ui.ctx();
  const std::size_t depth = path.size() - 1;
  const float indent = kIndent * static_cast<float>(depth);
  const ui::Id id = bookmark_row_id(path);

  std::string label;
  if (entry.file) {
    // A bookmark into another file shows that file, not a page of this one.
    label = fitted_page_label(ctx, remote_file_name(*entry.file));
  } else if (entry.dest && entry.dest->page < tree.overview.pages.size()) {
    label = fitted_page_label(ctx, tree.overview.pages[entry.dest->page].label);
  }
  const ui::Vec2 label_size = label.empty() ? ui::Vec2{} : ctx.text_size(kLabelFont, label);
  const ui::FontId font = depth == 0 ? ui::theme::medium(13) : ui::FontId{"proportional", 13};
  const float avail = std::max(0.0f, ui.available_rect().width());
  // What indent, chevron and page label leave: 300 available, one level deep, with a label 20 wide
  // gives 300 - 16 - 20 - 20 - 12 = 232. It never goes below 60, so deep levels still get readable
  // lines.
  const float wrap = std::max(60.0f, avail - indent - 20 - label_size.x - 12);
  const std::string title =
      ctx.text_width(font, entry.title) <= wrap ? entry.title : ctx.wrap_text(font, entry.title, wrap);
  const ui::Vec2 title_size = ctx.text_size(font, title);
  const ui::Rect rect = ui.allocate_exact_size({avail, std::max(title_size.y + 12, 28.0f)});

  // The chevron comes first, so that it and not the row takes its clicks.
  const ui::Rect chevron = ui::Rect::from_min_size({rect.min.x + indent, rect.min.y + 6}, {16, 16});
  const bool has_children = !entry.children.empty();
  // During a search the chevron does not react, because outline_item holds every shown row open
  // then.
  if (has_children && !tree.searching && ui.interact(chevron, id.with("chevron"), ui::Sense::clickable()).clicked) {
    open = !open;
    // Kept under the row's id, where outline_item looks for it in later frames.
    ctx.data_insert(id, open);
  }
  const ui::Response r = ui.interact(rect, id, ui::Sense::clickable());
  ui::AccessNode& node = ctx.access_node(r.id, ui::Role::Button);
  node.label = entry.title;
  if (entry.file) node.description = i18n::fmt(i18n::t("In another file: {file}"), {{"file", *entry.file}});
  node.bounds = rect;
  if (has_children) node.expanded = open;
  node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};

  ui::Painter paint = ui.painter();
  if (r.hovered) paint.rect_filled(rect, ui::CornerRadius::same(6), t.hover);
  if (has_children) ui::icons::paint(ui, chevron, open ? "chevron-down" : "chevron-right", 14, t.text_muted);
  paint.text({rect.min.x + indent + 20, rect.min.y + 6}, font, title, t.text);
  if (!label.empty()) {
    // Centred on the title's first line, 14 being half the least row height, so the label stays at
    // the top when the title wraps.
    paint.text({rect.max.x - 6 - label_size.x, rect.min.y + 14 - label_size.y / 2}, kLabelFont, label,
               entry.file ? t.accent_strong : t.text_faint);
  }
  if (entry.file) ui.hover_text(r, i18n::fmt(i18n::t("In another file: {file}"), {{"file", *entry.file}}));

  // A bookmark into another file does not navigate, even if it has a destination, since that page
  // number is not one of this document.
  if (r.clicked && entry.dest && !entry.file)
    tree.navigation = NavTarget{NavTarget::Dest{entry.dest->page, entry.dest->view}};
  if (tree.editable) {
    if (r.double_clicked) tree.action = BmAction{Kind::StartRename, path, {}};
    ui.context_menu(r, [&](ui::Ui& menu) { row_menu(menu, path, siblings, tree); });
  }
  return open;
}

}  // namespace

// Follows the path one level per index: {1, 0} is the first child of the second bookmark. An empty
// path or an index that no longer exists gives null. The result points into `outline` and lasts
// only as long as that stays unchanged.
const inspect::OutlineItem* bookmark_at(const std::vector<inspect::OutlineItem>& outline, const BookmarkPath& path) {
  const std::vector<inspect::OutlineItem>* level = &outline;
  const inspect::OutlineItem* found = nullptr;
  for (const std::size_t i : path) {
    if (i >= level->size()) return nullptr;
    found = &(*level)[i];
    level = &found->children;
  }
  return found;
}

// Changes nothing itself. None means that there is nothing to ask for, either because the action
// only opens the rename field or because the bookmark cannot move that way.
std::optional<engine::Edit> bookmark_edit(const BmAction& action, std::size_t top_level, std::size_t page) {
  using E = engine::Edit;
  const BookmarkPath& path = action.path;
  // The parent's path and the bookmark's index in it.
  const BookmarkPath parent = path.empty() ? BookmarkPath{} : BookmarkPath(path.begin(), path.end() - 1);
  const std::size_t last = path.empty() ? 0 : path.back();
  switch (action.kind) {
    // Added at the index equal to the number of top-level bookmarks, thus after the last; the
    // caller opens the rename field on that same index.
    case Kind::New: return E::AddBookmark{{}, std::string(kNewBookmarkTitle), top_level, page};
    case Kind::StartRename: return std::nullopt;
    case Kind::Rename: return E::RenameBookmark{path, action.title};
    case Kind::SetPage: return E::SetBookmarkPage{path, page};
    case Kind::Delete: return E::DeleteBookmark{path};
    case Kind::MoveUp:
      if (path.empty()) return std::nullopt;
      return E::MoveBookmark{path, parent, last > 0 ? last - 1 : 0};
    case Kind::MoveDown:
      if (path.empty()) return std::nullopt;
      // The number of siblings is not known here, so the last one is not refused; row_menu
      // disables the entry for it.
      return E::MoveBookmark{path, parent, last + 1};
    case Kind::Indent: {
      // A first child has no previous sibling to become the child of.
      if (path.empty() || last == 0) return std::nullopt;
      // The previous sibling becomes the parent: {1, 3} goes into {1, 2}. SIZE_MAX as the index
      // lies beyond any number of children.
      BookmarkPath into = parent;
      into.push_back(last - 1);
      return E::MoveBookmark{path, std::move(into), SIZE_MAX};
    }
    case Kind::Outdent: {
      if (path.size() < 2) return std::nullopt;
      const BookmarkPath grandparent(path.begin(), path.end() - 2);
      // The place right after the former parent: {4, 2, 1} goes into {4} at index 3.
      return E::MoveBookmark{path, grandparent, path[path.size() - 2] + 1};
    }
    case Kind::FromStructure: return E::BookmarksFromStructure{};
  }
  return std::nullopt;
}

std::string fitted_page_label(ui::Context& ctx, std::string_view label) {
  static constexpr std::string_view kEllipsis = "…";
  // One character more than the limit is enough to know that the label is too long, without
  // walking all of a huge one.
  const std::vector<std::size_t> ends = character_ends(label, kLabelChars + 1);
  const bool whole = ends.size() <= kLabelChars;
  if (whole && ctx.text_width(kLabelFont, label) <= kLabelRoom) return std::string(label);
  // The count drops before the body runs, so the first try already leaves a character out: a label
  // of 5 characters starts with 4 and the ellipsis, one of more than 64 starts with 63. The last
  // try is the ellipsis alone.
  for (std::size_t keep = std::min(ends.size(), kLabelChars); keep-- > 0;) {
    std::string candidate(label.substr(0, keep == 0 ? 0 : ends[keep - 1]));
    candidate += kEllipsis;
    if (ctx.text_width(kLabelFont, candidate) <= kLabelRoom) return candidate;
  }
  return std::string(kEllipsis);
}

std::string remote_file_name(std::string_view file) {
  // File specifications separate folders with "/" (and "\\" in older files).
  const std::size_t slash = file.find_last_of("/\\");
  // "docs/a.pdf" gives "a.pdf". A name ending in a separator would leave nothing, so the whole
  // text is returned then.
  const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  return std::string(name.empty() ? file : name);
}

// Folded the same way as the titles in collect_matches. A text of only white space gives an empty
// query, which means no search.
std::string bookmark_query(std::string_view search) {
  return render::text::fold_case(platform::trim_white_space(search));
}

std::set<BookmarkPath> bookmark_matches(const std::vector<inspect::OutlineItem>& outline, std::string_view query,
                                        const std::optional<BookmarkRename>& renaming) {
  std::set<BookmarkPath> out;
  if (!query.empty()) {
    BookmarkPath path;
    collect_matches(outline, query, path, out);
  }
  // The bookmark being renamed stays in the set even when it does not match, or its field would
  // vanish in the middle of typing.
  if (renaming) add_prefixes(out, renaming->path);
  return out;
}

ui::Id bookmark_search_id() { return ui::Id::from("bookmark_search"); }

// The id depends on the position, not on the bookmark: the open state stored under it stays with
// the place when bookmarks move. The order counts, so {1, 2} and {2, 1} differ.
ui::Id bookmark_row_id(const BookmarkPath& path) {
  ui::Id id = ui::Id::from("tavrel-bookmark-tree");
  for (const std::size_t i : path) id = id.with(static_cast<std::uint64_t>(i));
  return id;
}

void bookmark_search(ui::Ui& ui) {
  ui::Context& ctx = ui.ctx();
  const ui::Id id = bookmark_search_id();
  // The search text lives in the context's data under the field's id, and `bookmarks` reads it
  // from there; the two functions share nothing else.
  std::string text = ctx.data_get<std::string>(id).value_or("");
  const std::string_view label = i18n::t("Search");
  const ui::FontId font = ctx.style().text_style(ui::TextStyle::Body);
  const float spacing = ctx.style().spacing.item_spacing.x;
  // What the label leaves of the row, less the clear button and its gap.
  const float width =
      std::max(1.0f, ui.available_rect().width() - ctx.text_width(font, label) - 2 * spacing - kClearButton);
  ui.horizontal([&](ui::Ui& row) {
    row.label(label);
    row.text_field_with_id(id, text, label, width, font, false);
    if (ui::icons::button(row, "x", kClearButton, false, i18n::t("Clear")).clicked) text.clear();
  });
  ctx.data_insert(id, std::move(text));
}

void bookmark_options(ui::Ui& menu, bool editable, bool has_bookmarks, std::optional<std::uint32_t>& expand_level,
                      std::optional<BmAction>& action) {
  // Takes no height and just keeps the menu at least this wide.
  menu.allocate_exact_size({kMinOptionsWidth, 0});
  const auto entry = [&](std::string_view english, const std::function<void()>& chosen) {
    const std::string_view text = i18n::t(english);
    if (menu.menu_button(text, text).clicked) {
      chosen();
      menu.close_menu();
    }
  };
  if (editable) entry("New bookmarks from structure", [&] { action = BmAction{Kind::FromStructure, {}, {}}; });
  if (!has_bookmarks) return;
  // The level is the number of depths to open: 1 opens the top level and closes what lies below, 0
  // closes the top level too.
  entry("Expand all bookmarks", [&] { expand_level = kExpandAll; });
  entry("Expand top-level bookmarks", [&] { expand_level = 1; });
  entry("Collapse all bookmarks", [&] { expand_level = 0; });
}

void bookmarks(ui::Ui& ui, const ui::Tokens& t, BookmarkTree& tree) {
  const std::vector<inspect::OutlineItem>& outline = tree.overview.outline;
  const std::string query = bookmark_query(ui.ctx().data_get<std::string>(bookmark_search_id()).value_or(""));
  tree.searching = !query.empty();
  // Worked out before any row is drawn, because outline_item consults it to decide which rows to
  // skip.
  tree.matches = bookmark_matches(outline, query, tree.renaming);
  if (outline.empty()) {
    empty(ui, t, "bookmark", "This document has no bookmarks.");
  } else if (tree.searching && tree.matches.empty()) {
    ui.label(i18n::t("No matches."));
  }
  BookmarkPath path;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    path.assign(1, i);
    outline_item(ui, t, outline[i], path, outline.size(), tree);
  }
  if (tree.overview.outline_more) {
    ui.label_wrapped(
        i18n::t("Some bookmarks are not shown here: the panel lists a limited number, nested a limited depth."),
        ui.ctx().style().text_style(ui::TextStyle::Body), t.text_muted);
  }
}

void outline_item(ui::Ui& ui, const ui::Tokens& t, const inspect::OutlineItem& entry, BookmarkPath& path,
                  std::size_t siblings, BookmarkTree& tree) {
  // Ancestors of a match are in the set as well, so skipping a row here cannot hide a match below
  // it.
  if (path.empty() || (tree.searching && !tree.matches.contains(path))) return;
  ui::Context& ctx = ui.ctx();
  const std::size_t depth = path.size() - 1;
  const ui::Id id = bookmark_row_id(path);
  // Stored before the state is read on the next line, so the chosen level shows in this same
  // frame.
  if (tree.expand_level) ctx.data_insert(id, depth < *tree.expand_level);
  // A search opens the row without storing that, so the earlier state returns when the search
  // ends. Without a stored state the top level is open and deeper rows follow the document's own
  // flag.
  bool open = tree.searching || ctx.data_get<bool>(id).value_or(depth == 0 || entry.open);

  // The field replaces just the row; the children are still drawn below it if it was open.
  if (tree.renaming && tree.renaming->path == path) {
    rename_row(ui, entry, path, tree);
  } else {
    open = bookmark_row(ui, t, entry, path, siblings, open, tree);
  }
  if (!open) return;
  for (std::size_t n = 0; n < entry.children.size(); ++n) {
    // One path is extended and shortened again for the whole tree, so the caller finds it as it
    // was.
    path.push_back(n);
    outline_item(ui, t, entry.children[n], path, entry.children.size(), tree);
    path.pop_back();
  }
}

}  // namespace tavrel::desktop::panels
