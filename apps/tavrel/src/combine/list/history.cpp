// The combine list's own operations: its undo history, sorting, moving,
// the page-level round trip, closing the tab and the selection view.
#include <algorithm>
#include <map>
#include <numeric>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "combine/cards/thumbs.h"
#include "combine/list/combine_tab.h"
#include "combine/list/list.h"
#include "combine/list/model.h"
#include "ui/context.h"

namespace tavrel::desktop {

namespace {

constexpr std::size_t kUndoSteps = 100;

// 0: a problem or an unusable range; 1: notes; 2: clean.
int warning_class(CombineFile& file) {
  // checked_range() may store its result in the entry, which is why `file` isn't const here.
  // sort() therefore calls this once for each file before it starts comparing.
  if (file.problem || !file.checked_range()) return 0;
  return file.notes.empty() ? 2 : 1;
}

// The state as a step, sharing `base`'s copy of every entry that is unchanged
// since: most changes touch a few entries of a long list.
combine_ui::Snapshot snapshot_sharing(const std::vector<CombineFile>& files, const std::set<std::uint64_t>& selected,
                                      const std::optional<std::pair<combine_ui::SortKey, bool>>& sort,
                                      const combine_ui::Snapshot* base) {
  // Without a base every entry is copied. With one, the new step holds the same shared pointers
  // for the entries that are equal, so a step after one range edit in a list of 500 files costs
  // one new entry and 499 pointers.
  combine_ui::Snapshot out{{}, selected, sort};
  out.files.reserve(files.size());
  std::map<std::uint64_t, const std::shared_ptr<const CombineFile>*> by_id;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::shared_ptr<const CombineFile>* same = nullptr;
    if (base != nullptr) {
      // Usually at the same place; else anywhere, once the ids are indexed.
      if (i < base->files.size() && base->files[i]->id == files[i].id) {
        same = &base->files[i];
      } else {
        // The index is built at the first entry found out of place and then reused. When the first
        // of three files is removed, the two left sit one place earlier, so both are looked up by
        // id. Its values point into `base->files`, which must not change during the call.
        if (by_id.empty()) {
          for (const auto& f : base->files) by_id.emplace(f->id, &f);
        }
        if (const auto it = by_id.find(files[i].id); it != by_id.end()) same = it->second;
      }
    }
    // A matching id isn't enough: the whole entry is compared, so a file whose range changed gets
    // a copy of its own and the older step keeps the old text.
    if (same != nullptr && **same == files[i]) {
      out.files.push_back(*same);
    } else {
      out.files.push_back(std::make_shared<const CombineFile>(files[i]));
    }
  }
  return out;
}

}  // namespace

// Shares entries with the newest undo step, the one most likely to differ little from the present
// list.
combine_ui::Snapshot combine_ui::snapshot(const CombineTab& tab) {
  return snapshot_sharing(tab.files, tab.selected, tab.sort, tab.undo.empty() ? nullptr : &tab.undo.back());
}

// The snapshot has to show the list before the change, as undo puts back exactly what is pushed
// here. Redo is emptied because its steps led on from a state that the new change replaces.
void combine_ui::push_undo(CombineTab& tab, Snapshot snapshot) {
  ++tab.edits;
  tab.undo.push_back(std::move(snapshot));
  // The size passes the limit by one at most, so dropping the oldest step is enough: the 101st
  // push leaves 100.
  if (tab.undo.size() > kUndoSteps) tab.undo.erase(tab.undo.begin());
  tab.redo.clear();
}

void combine_ui::record(CombineTab& tab) {
  // Call this before touching files, selection or sort; called afterwards, the step would hold the
  // changed list and undo would seem to do nothing.
  push_undo(tab, snapshot(tab));
  tab.pending.reset();
}

void combine_ui::history_step(RoomContext cx, bool back) {
  CombineTab& tab = cx.state<CombineTab>();
  // The unlock prompt holds ids of listed files, so the list isn't swapped under it while it is
  // open.
  if (tab.unlock) return;
  std::vector<combine_ui::Snapshot>& from = back ? tab.undo : tab.redo;
  std::vector<combine_ui::Snapshot>& to = back ? tab.redo : tab.undo;
  if (from.empty()) return;
  // Taken out of its stack first, since it serves below both as the base for sharing and as the
  // state to restore.
  combine_ui::Snapshot taken = std::move(from.back());
  from.pop_back();
  // The state left differs from the one restored by one change: share the rest.
  to.push_back(snapshot_sharing(tab.files, tab.selected, tab.sort, &taken));
  // The present list may be cleared only now that it has been saved on the other stack.
  tab.files.clear();
  tab.files.reserve(taken.files.size());
  // Copied, not moved: other steps may share these entries, and they must stay as they were.
  for (const auto& file : taken.files) tab.files.push_back(*file);
  tab.selected = std::move(taken.selected);
  tab.picked.clear();
  tab.page_anchor.reset();
  tab.sort = taken.sort;
  tab.pending.reset();
  // The counter goes up for undo and redo as well. It isn't put back to the value it had when the
  // step was recorded.
  ++tab.edits;
  // A page-range field being edited shows the restored text.
  if (ui::Context* ctx = cx.host.window()) {
    // Focus is given up before the editing state is forgotten, so the field doesn't go on with the
    // text typed before the step.
    if (const std::optional<ui::Id> focused = ctx->focused()) ctx->surrender_focus(*focused);
    ctx->forget_text_editing();
  }
}

void combine_ui::sort(CombineTab& tab, SortKey key, bool ascending) {
  using combine_ui::SortKey;
  std::vector<std::pair<int, CombineFile>> keyed;
  keyed.reserve(tab.files.size());
  // The entries are moved out into pairs with their warning class, leaving `tab.files` at its old
  // length with emptied entries until the loop at the end fills it again. Nothing may read the
  // list in between.
  for (CombineFile& file : tab.files) {
    const int c = warning_class(file);
    keyed.emplace_back(c, std::move(file));
  }
  const auto by_key = [&](const std::pair<int, CombineFile>& a, const std::pair<int, CombineFile>& b) {
    const CombineFile& x = a.second;
    const CombineFile& y = b.second;
    switch (key) {
      case SortKey::Name: return combine_ui::natural(x.name, y.name);
      case SortKey::Pages: return x.pages <=> y.pages;
      case SortKey::Size: {
        // A file without bytes counts as size 0.
        const std::size_t m = x.bytes ? x.bytes->size() : 0;
        const std::size_t n = y.bytes ? y.bytes->size() : 0;
        return m <=> n;
      }
      case SortKey::Modified: return std::strong_ordering::equal;  // handled below
      case SortKey::Warnings: return a.first <=> b.first;
    }
    return std::strong_ordering::equal;
  };
  // Stable, so files equal in key and name keep their present order.
  std::ranges::stable_sort(keyed, [&](const auto& a, const auto& b) {
    if (key == SortKey::Modified) {
      const auto& m = a.second.modified;
      const auto& n = b.second.modified;
      // Files without a time come last in either direction.
      if (m.has_value() != n.has_value()) return m.has_value();
      if (m && *m != *n) return ascending ? *m < *n : *m > *n;
    } else if (const std::strong_ordering c = by_key(a, b); c != 0) {
      // Descending turns round the key alone; the names that break ties still ascend. By pages
      // descending, b (3 pages), a (3) and c (9) become c, a, b.
      return ascending ? c < 0 : c > 0;
    }
    return combine_ui::natural(a.second.name, b.second.name) < 0;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) tab.files[i] = std::move(keyed[i].second);
  tab.sort = std::pair{key, ascending};
}

// `gap` counts places in the list as it is before the move. With A B C D, moving A to gap 3 puts B
// and C before it and D after it, which gives B C A D.
void combine_ui::move_to_gap(CombineTab& tab, const std::set<std::uint64_t>& files, std::size_t gap) {
  std::vector<std::size_t> before;
  std::vector<std::size_t> moving;
  std::vector<std::size_t> after;
  for (std::size_t i = 0; i < tab.files.size(); ++i) {
    if (files.contains(tab.files[i].id)) {
      moving.push_back(i);
    } else {
      (i < gap ? before : after).push_back(i);
    }
  }
  if (moving.empty()) return;
  std::vector<std::size_t> order = std::move(before);
  order.insert(order.end(), moving.begin(), moving.end());
  order.insert(order.end(), after.begin(), after.end());
  std::vector<std::size_t> same(order.size());
  std::iota(same.begin(), same.end(), std::size_t{0});
  // Dropping files where they already are leaves no undo step and keeps the sort mark.
  if (order == same) return;
  // Recorded before the selection changes, so undo brings back the old selection along with the
  // old order.
  record(tab);
  tab.selected.clear();
  // `moving` holds indices into the old order, so the ids are read before the list is rebuilt.
  for (const std::size_t i : moving) tab.selected.insert(tab.files[i].id);
  std::vector<CombineFile> moved;
  moved.reserve(order.size());
  for (const std::size_t i : order) moved.push_back(std::move(tab.files[i]));
  tab.files = std::move(moved);
  // An order made by hand no longer follows a sort key.
  tab.sort.reset();
}

std::vector<combine_ui::Part> combine_ui::parts(std::span<const CombineFile> files) {
  std::vector<combine_ui::Part> parts;
  parts.reserve(files.size());
  for (const CombineFile& file : files) {
    combine_ui::Part part{std::nullopt, file.id, file.origin};
    // A locked file, one with a problem, or one whose range is invalid or gives no pages stays
    // without pages. It is then handled as one whole entry and its range text is left alone.
    if (file.lock == combine_ui::LockState::Open && !file.problem) {
      if (auto taken = file.pages_taken(); taken && !taken->empty()) part.pages = std::move(*taken);
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

// Records no undo step itself, so a caller that wants one must record before this.
void combine_ui::put_parts(CombineTab& tab, std::span<const Part> parts) {
  std::vector<CombineFile> old = std::exchange(tab.files, {});
  std::set<std::uint64_t> expanded_origins;
  for (const CombineFile& file : old) {
    // Remembered by origin because a piece split off has an id that the old list doesn't know; it
    // opens expanded if an entry of the same origin was.
    if (tab.expanded.contains(file.id)) expanded_origins.insert(file.origin);
  }
  for (const combine_ui::Part& part : parts) {
    auto source = std::ranges::find(old, part.id, &CombineFile::id);
    // An id that isn't in the old list belongs to a new piece, which is built from the first entry
    // of the same origin. A part that matches neither is dropped.
    if (source == old.end()) source = std::ranges::find(old, part.origin, &CombineFile::origin);
    if (source == old.end()) continue;
    // A copy, since several parts can come from one entry.
    CombineFile entry = *source;
    entry.id = part.id;
    if (part.pages) {
      const auto taken = entry.pages_taken();
      // The text is rewritten only when it would give other pages, so a range typed as "1,2,3"
      // isn't turned into "1-3" by a move that leaves it intact.
      if (!taken || *taken != *part.pages) {
        std::vector<std::size_t> all(entry.pages);
        std::iota(all.begin(), all.end(), std::size_t{0});
        // All pages in order become the empty text, which means the whole file. In a file of three
        // pages, pages 0 and 2 become "1, 3".
        entry.range = *part.pages == all ? std::string() : combine_ui::compact_range(*part.pages);
      }
    }
    entry.checked.reset();
    if (expanded_origins.contains(source->origin)) tab.expanded.insert(part.id);
    tab.files.push_back(std::move(entry));
  }
  // Ids that no longer have an entry leave the selection.
  std::erase_if(tab.selected, [&](std::uint64_t id) {
    return std::ranges::find(tab.files, id, &CombineFile::id) == tab.files.end();
  });
}

void combine_ui::close_tab(RoomContext cx) {
  CombineTab& tab = cx.state<CombineTab>();
  // Read before the reset below, which replaces `open` and `shown`.
  const bool on_show = !cx.active && tab.open && tab.shown;
  const std::uint64_t edits = tab.edits;
  tab = CombineTab{};
  // The count is carried past the reset, so it never returns to an earlier value when the tab is
  // closed.
  tab.edits = edits + 1;
  tab.files.clear();
  cx.state<combine_grid::Thumbs>().clear();
  // If the combine page was in front, the last document tab takes its place; with no document
  // open, `active` stays empty.
  if (on_show && !cx.tabs.empty()) cx.active = cx.tabs.size() - 1;
}

std::vector<std::size_t> combine_ui::selection(const CombineTab& tab) {
  std::vector<std::size_t> out;
  // Walks the list rather than the set, which gives list order and passes over ids without an
  // entry.
  for (std::size_t i = 0; i < tab.files.size(); ++i) {
    if (tab.selected.contains(tab.files[i].id)) out.push_back(i);
  }
  return out;
}

void combine_ui::show_page(RoomContext cx) {
  CombineTab& tab = cx.state<CombineTab>();
  tab.open = true;
  tab.shown = true;
  // The page is in front only while no document tab is active, the same condition that close_tab
  // tests.
  cx.active.reset();
}

combine_ui::TabFacts combine_ui::facts_of(const AppState<CombineTab>& state) {
  const CombineTab& tab = *state;
  return {tab.open, tab.shown, tab.close_prompt, !tab.undo.empty(), !tab.redo.empty()};
}

void combine_ui::set_front(const AppState<CombineTab>& state, bool front) {
  CombineTab& tab = *state;
  // Leaving the page changes `shown` alone, so the tab stays open behind the others.
  if (front) tab.open = true;
  tab.shown = front;
}

}  // namespace tavrel::desktop
