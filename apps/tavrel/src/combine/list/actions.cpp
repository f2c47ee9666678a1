// What the combine page asks for: one action a frame applied to the list
// (selection, moves, removal, page cards, sorting, the preview and the
// unlock prompt), and combining the list into one new document.
#include "combine/list/actions.h"

#include <algorithm>
#include <functional>
#include <set>

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "combine/list/list.h"
#include "combine/list/model.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop {

namespace i18n = ui::i18n;
using namespace combine_ui;

namespace {

// Joins one lambda per action into a single visitor, so std::visit picks the handler by the
// action's type. There is no catch-all: an action without a handler fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Ctrl and Command count alike for adding to a selection or toggling in it.
bool command_held(const ui::Modifiers& m) { return m.command || m.ctrl; }

// Files that can't be read as they stand: no password helps them.
bool left_out(const CombineFile& file) { return file.problem && file.lock == LockState::Open; }

}  // namespace

namespace combine_ui {

bool expandable(CombineFile& file) { return expandable(file, file.checked_range()); }

// Takes a range outcome the caller already has. The page count it holds must lie between the two
// limits, both included; a range that failed gives false.
bool expandable(const CombineFile& file, const RangeOutcome& range) {
  if (file.lock != LockState::Open || file.problem) return false;
  return range && range->first >= kMinExpandPages && range->first <= kMaxExpandPages;
}

// Cuts the last extension only if combinable accepts it. With pdf accepted, "a.b.pdf" gives "a.b",
// while ".pdf" stays whole because nothing would be left of it.
std::string source_title(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || !combinable(name.substr(dot + 1))) return std::string(name);
  return std::string(name.substr(0, dot));
}

}  // namespace combine_ui

// Builds one document from the list in row order, opens it and closes the tab. True means all of
// that happened; a list with nothing to combine returns false without a notice, while the other
// failures tell the user.
bool combine_ui::staged(RoomContext cx) {
  CombineTab& tab = cx.state<CombineTab>();
  std::vector<engine::CombineEntry> entries;
  std::vector<std::optional<std::uint64_t>> groups;
  std::vector<std::optional<std::string>> passwords;
  std::set<std::uint64_t> origins;
  for (const CombineFile& file : tab.files) {
    // Locked files are not skipped here; they go in with whatever password they hold, and an error
    // then comes from combining.
    if (left_out(file)) continue;
    std::optional<std::string> range;
    // A range of nothing but white space is passed as no range.
    if (!platform::trim_white_space(file.range).empty()) range = file.range;
    entries.push_back({source_title(file.name), file.bytes, std::move(range)});
    // Entries, groups and passwords run in parallel, so one file must add to all three or to none.
    groups.emplace_back(file.origin);
    passwords.push_back(file.password);
    origins.insert(file.origin);
  }
  if (entries.empty()) return false;
  auto made = cx.session.combine_grouped(entries, groups, passwords);
  if (!made) {
    cx.notify_fmt("Couldn't combine files: {e}", {{"e", made.error().display()}});
    return false;
  }
  // The result opens before the list goes, so a result that can't be opened
  // leaves the list, its selection and its history as they were.
  if (auto opened = cx.host.open_created("Combined.pdf", std::move(*made)); !opened) {
    cx.notify_fmt("Couldn't open the result: {e}", {{"e", opened.error()}});
    return false;
  }
  close_tab(cx);
  // Distinct origins are counted, not rows: a file split into three pieces counts once.
  cx.notify_fmt("Combined {n} files", {{"n", std::to_string(origins.size())}});
  return true;
}

// A list with files only raises the prompt flag here and stays as it is; an empty list has nothing
// to lose and closes directly.
void combine_ui::ask_close(RoomContext cx) {
  CombineTab& tab = cx.state<CombineTab>();
  if (tab.files.empty()) {
    close_tab(cx);
  } else {
    tab.close_prompt = true;
  }
}

// Runs in three stages: the action is adjusted and old picks dropped, one handler changes the tab,
// and then the shared rules are restored, with selected files ruling out picked pages and
// neighbouring pieces joined.
void combine_ui::apply(RoomContext cx, CombineAction action) {
  CombineTab& tab = cx.state<CombineTab>();
  // With no file selected but pages picked, a plain removal means those pages.
  if (std::holds_alternative<act::Remove>(action) && tab.selected.empty() && !tab.picked.empty()) {
    action = act::RemovePages{};
  }
  if (std::holds_alternative<act::SelectRow>(action) || std::holds_alternative<act::SelectAll>(action) ||
      std::holds_alternative<act::Step>(action)) {
    tab.picked.clear();
  }
  // A snapshot of the ids by row, taken before the handler runs. Once a handler has moved or
  // erased files, these positions no longer match tab.files.
  std::vector<std::uint64_t> ids;
  ids.reserve(tab.files.size());
  for (const CombineFile& f : tab.files) ids.push_back(f.id);
  // An id that is unset or has left the list gives nothing, so a stale anchor or current file is
  // treated as absent.
  const auto index_of = [&](std::optional<std::uint64_t> id) -> std::optional<std::size_t> {
    if (!id) return std::nullopt;
    const auto it = std::ranges::find(ids, *id);
    if (it == ids.end()) return std::nullopt;
    return static_cast<std::size_t>(it - ids.begin());
  };
  // Both ends are included and may come in either order: 4 and 2 add rows 2, 3 and 4. Both must be
  // valid rows.
  const auto select_span = [&](std::size_t a, std::size_t b) {
    for (std::size_t i = std::min(a, b); i <= std::max(a, b); ++i) tab.selected.insert(ids[i]);
  };
  const auto fresh = [&] { return tab.next_id++; };
  // The page-level move or removal: cards of one file split it into pieces.
  const auto page_level = [&](const std::function<void(std::vector<Item>&)>& change) {
    const std::vector<Part> parts = combine_ui::parts(tab.files);
    std::vector<Item> items = items_of(parts);
    change(items);
    const std::vector<Part> next = parts_of(items, parts, fresh);
    if (next == parts) return;
    record(tab);
    put_parts(tab, next);
    tab.picked.clear();
    tab.page_anchor.reset();
    tab.sort.reset();
  };
  // Items that aren't single pages never match, so page moves and removals pass over them.
  const auto is_card = [](const Item& item, const auto& cards) {
    const Page* p = std::get_if<Page>(&item);
    return p != nullptr && cards.contains(std::pair{p->id, p->position});
  };
  // Cleared by the page handlers: a click changes no files, and page_level has already regrouped
  // the parts it changes.
  bool joins = true;

  std::visit(Overloaded{
                 [&](const act::SelectRow& a) {
                   if (a.row >= ids.size()) return;
                   const std::uint64_t id = ids[a.row];
                   if (a.modifiers.shift) {
                     // The anchor stays put during shift clicks, so each span starts from the same
                     // row: with the anchor at 2, clicking 5 selects 2 to 5 and then clicking 0
                     // selects 0 to 2. Without a valid anchor the span is the clicked row.
                     const std::size_t from = index_of(tab.anchor).value_or(a.row);
                     if (!command_held(a.modifiers)) tab.selected.clear();
                     select_span(from, a.row);
                     tab.current = id;
                     return;
                   }
                   if (command_held(a.modifiers)) {
                     // The erase returns 0 when the id wasn't selected, which makes this a toggle.
                     if (!tab.selected.erase(id)) tab.selected.insert(id);
                   } else {
                     tab.selected = {id};
                   }
                   tab.anchor = tab.current = id;
                 },
                 [&](const act::SelectAll&) { tab.selected = std::set<std::uint64_t>(ids.begin(), ids.end()); },
                 [&](const act::Step& a) {
                   if (ids.empty()) return;
                   const std::optional<std::size_t> p = index_of(tab.current);
                   // A count of 0 is taken as 1, which also keeps the remainders below from
                   // dividing by zero.
                   const std::size_t n = std::max<std::size_t>(a.count, 1);
                   const std::size_t last = ids.size() - 1;
                   std::size_t t = 0;
                   // With no current file, a forward step enters at the first row and a backward
                   // one at the last.
                   if (!p) {
                     t = a.forward ? 0 : last;
                   } else if (a.count >= 2 && tab.card_files.size() > ids.size()) {
                     const auto first = std::ranges::find(tab.card_files, *p);
                     if (first == tab.card_files.end()) {
                       t = *p;
                     } else {
                       const std::size_t last_card = tab.card_files.size() - 1;
                       std::size_t c = static_cast<std::size_t>(first - tab.card_files.begin());
                       if (a.forward) {
                         while (c < last_card && tab.card_files[c + 1] == *p) ++c;
                       }
                       c = std::min(c, last_card);
                       // last_card - last_card % n is the first card of the bottom line; from
                       // there on a forward step stays where it is.
                       if (a.forward && c < last_card - last_card % n) {
                         c = std::min(c + n, last_card);
                       } else if (!a.forward && c >= n) {
                         c -= n;
                       }
                       t = tab.card_files[c];
                     }
                   } else if (a.forward) {
                     // With 8 files and n = 3 the bottom line starts at 6: rows 4 and 5 both go to
                     // 7, the second one held to the end, while 6 and 7 stay.
                     t = *p < last - last % n ? std::min(*p + n, last) : *p;
                   } else {
                     t = *p >= n ? *p - n : *p;
                   }
                   // Guards the lookups below against a row in card_files that lies past the end
                   // of the list.
                   if (t > last) return;
                   if (!a.extend) {
                     tab.selected = {ids[t]};
                     tab.anchor = ids[t];
                   } else {
                     // Extending replaces the selection with the span from the anchor, which
                     // doesn't move, so stepping back shrinks it again.
                     tab.selected.clear();
                     select_span(index_of(tab.anchor).value_or(t), t);
                   }
                   tab.current = tab.reveal = ids[t];
                 },
                 [&](const act::MoveEarlier&) {
                   const auto chosen = [&](std::size_t i) { return tab.selected.contains(tab.files[i].id); };
                   // A selected run at the very top can't move and is skipped. The search then
                   // looks for a selected entry with an unselected one before it; if there is
                   // none, nothing is recorded.
                   std::size_t i = 0;
                   while (i < tab.files.size() && chosen(i)) ++i;
                   std::size_t first = i + 1;
                   while (first < tab.files.size() && !chosen(first)) ++first;
                   if (first >= tab.files.size()) return;
                   record(tab);
                   // Going upwards through the indexes keeps a selected block in order: with B and
                   // C selected, A B C becomes B A C and then B C A. The test reads the live list,
                   // so it follows the swaps.
                   for (std::size_t k = first; k < tab.files.size(); ++k) {
                     if (chosen(k)) std::swap(tab.files[k], tab.files[k - 1]);
                   }
                   tab.sort.reset();
                 },
                 [&](const act::MoveLater&) {
                   const auto chosen = [&](std::size_t i) { return tab.selected.contains(tab.files[i].id); };
                   std::size_t i = tab.files.size();
                   while (i > 0 && chosen(i - 1)) --i;
                   // i - 1 is the last unselected entry; find a selected one before it.
                   if (i < 2) return;
                   // Ends just past the last selected entry that has room to move, or at 0 if
                   // there is none.
                   std::size_t first = i - 1;
                   while (first > 0 && !chosen(first - 1)) --first;
                   if (first == 0) return;
                   record(tab);
                   // The reverse order does for later moves what the rising one does for earlier
                   // ones: with A and C selected, A B C D becomes A B D C and then B A D C. The
                   // decrement inside the test lets the unsigned index reach 0 without wrapping.
                   for (std::size_t k = first; k-- > 0;) {
                     if (chosen(k)) std::swap(tab.files[k], tab.files[k + 1]);
                   }
                   tab.sort.reset();
                 },
                 [&](const act::Remove&) {
                   if (tab.selected.empty()) return;
                   // The first selected row is found before erasing, because it decides what is
                   // selected afterwards. A selection that names no listed file gives nothing and
                   // ends the removal.
                   const std::optional<std::size_t> first = [&]() -> std::optional<std::size_t> {
                     for (std::size_t i = 0; i < ids.size(); ++i) {
                       if (tab.selected.contains(ids[i])) return i;
                     }
                     return std::nullopt;
                   }();
                   if (!first) return;
                   record(tab);
                   std::erase_if(tab.files, [&](const CombineFile& f) { return tab.selected.contains(f.id); });
                   tab.selected.clear();
                   if (tab.files.empty()) {
                     tab.anchor.reset();
                     tab.current.reset();
                     return;
                   }
                   // The file that moved into the first removed row is selected next, or the new
                   // last one: removing rows 3 and 4 of five leaves three files and selects row 2.
                   const std::uint64_t next = tab.files[std::min(*first, tab.files.size() - 1)].id;
                   tab.selected = {next};
                   tab.anchor = tab.current = next;
                 },
                 [&](const act::RemoveFile& a) {
                   // Checked before record, so an unknown id leaves no trace. The other selected
                   // files stay selected.
                   if (!index_of(a.id)) return;
                   record(tab);
                   std::erase_if(tab.files, [&](const CombineFile& f) { return f.id == a.id; });
                   tab.selected.erase(a.id);
                   if (tab.anchor == a.id) tab.anchor.reset();
                   if (tab.current == a.id) tab.current.reset();
                 },
                 [&](const act::PreviewFile& a) {
                   if (index_of(a.id)) tab.preview = Preview{.file = a.id};
                 },
                 [&](const act::PreviewPage& a) {
                   // The position isn't checked here; preview() clamps it to the file's page count
                   // when it draws.
                   if (index_of(a.id)) tab.preview = Preview{.file = a.id, .index = a.position};
                 },
                 [&](const act::ShowPreview&) {
                   // The first picked card in list order.
                   std::optional<std::pair<std::uint64_t, std::size_t>> first_card;
                   // The picks are ordered by id and not by row, so the list is walked instead.
                   // For each id, lower_bound finds its lowest picked position, if it has one.
                   for (const std::uint64_t id : ids) {
                     const auto it = tab.picked.lower_bound({id, 0});
                     if (it != tab.picked.end() && it->first == id) {
                       first_card = *it;
                       break;
                     }
                   }
                   std::optional<std::pair<std::uint64_t, std::size_t>> current_card;
                   if (tab.current_card && tab.picked.contains(*tab.current_card)) current_card = tab.current_card;
                   std::optional<std::uint64_t> file;
                   // The file is chosen in a fixed order: the current one if selected, the first
                   // selected row, the current card's file if that card is picked, then the first
                   // picked card's file.
                   if (tab.current && tab.selected.contains(*tab.current)) {
                     file = tab.current;
                   } else {
                     for (const std::uint64_t id : ids) {
                       if (tab.selected.contains(id)) {
                         file = id;
                         break;
                       }
                     }
                   }
                   if (!file) {
                     if (current_card) {
                       file = current_card->first;
                     } else if (first_card) {
                       file = first_card->first;
                     }
                   }
                   const std::optional<std::size_t> at = index_of(file);
                   if (!at) return;
                   const CombineFile& f = tab.files[*at];
                   // A locked or faulty file would be closed again by preview() on its next frame,
                   // so it isn't opened at all; nor is a file whose page sizes aren't known.
                   if (f.lock != LockState::Open || f.problem || !f.sizes || f.sizes->empty()) return;
                   std::size_t position = 0;
                   if (tab.current_card) {
                     if (tab.current_card->first == *file) position = tab.current_card->second;
                   } else if (first_card && first_card->first == *file) {
                     position = first_card->second;
                   }
                   tab.preview = Preview{.file = *file, .index = position};
                 },
                 [&](const act::SetExpanded& a) {
                   if (a.expanded) {
                     if (index_of(a.id)) tab.expanded.insert(a.id);
                   } else {
                     tab.expanded.erase(a.id);
                     tab.reveal = a.id;
                   }
                 },
                 [&](const act::SetAllExpanded& a) {
                   tab.expanded.clear();
                   if (!a.expanded) return;
                   // Files outside the page limits, locked or with a problem stay folded.
                   for (CombineFile& f : tab.files) {
                     if (expandable(f)) tab.expanded.insert(f.id);
                   }
                 },
                 [&](const act::ClickPage& a) {
                   joins = false;
                   // The selection must go, or the check after the visit would clear the picks
                   // made here.
                   tab.selected.clear();
                   tab.current = a.id;
                   const std::pair<std::uint64_t, std::size_t> card{a.id, a.position};
                   if (a.modifiers.shift && tab.page_anchor) {
                     // Lists the cards of the expanded files in list order, so a shift click can
                     // span several files. A file whose range fails adds no cards.
                     std::vector<std::pair<std::uint64_t, std::size_t>> cards;
                     for (const CombineFile& f : tab.files) {
                       if (!tab.expanded.contains(f.id)) continue;
                       const auto taken = f.pages_taken();
                       const std::size_t count = taken ? taken->size() : 0;
                       for (std::size_t k = 0; k < count; ++k) cards.emplace_back(f.id, k);
                     }
                     const auto from = std::ranges::find(cards, *tab.page_anchor);
                     const auto to = std::ranges::find(cards, card);
                     // If either end isn't among the cards, for instance because the anchor's file
                     // was folded, the click is handled as one without shift.
                     if (from != cards.end() && to != cards.end()) {
                       if (!command_held(a.modifiers)) tab.picked.clear();
                       for (auto it = std::min(from, to); it <= std::max(from, to); ++it) tab.picked.insert(*it);
                       return;
                     }
                   }
                   if (command_held(a.modifiers)) {
                     if (!tab.picked.erase(card)) tab.picked.insert(card);
                   } else {
                     tab.picked = {card};
                   }
                   tab.page_anchor = card;
                 },
                 [&](const act::DropPages& a) {
                   joins = false;
                   // The target was counted in the list as it stood at the stamp; after another
                   // edit it could point elsewhere, so the drop is ignored.
                   if (a.stamp != tab.edits) return;
                   std::set<std::pair<std::uint64_t, std::size_t>> moving{{a.id, a.position}};
                   // Dragging a picked card takes all the picked ones along; dragging another card
                   // moves it alone.
                   if (tab.picked.contains({a.id, a.position})) moving = tab.picked;
                   page_level([&](std::vector<Item>& items) {
                     std::vector<Item> moved;
                     std::vector<Item> rest;
                     std::size_t before = 0;
                     for (std::size_t i = 0; i < items.size(); ++i) {
                       if (is_card(items[i], moving)) {
                         if (i < a.target) ++before;
                         moved.push_back(items[i]);
                       } else {
                         rest.push_back(items[i]);
                       }
                     }
                     // The target is a gap counted with the moved cards still in place, so those
                     // before it are subtracted. Moving b and d of a b c d e to gap 4 gives gap 2
                     // in a c e, and the result is a c b d e.
                     const std::size_t gap = std::min(a.target >= before ? a.target - before : 0, rest.size());
                     rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(gap), moved.begin(), moved.end());
                     items = std::move(rest);
                   });
                 },
                 [&](const act::RemovePages& a) {
                   joins = false;
                   std::set<std::pair<std::uint64_t, std::size_t>> gone = tab.picked;
                   // A page named by the action is removed alone, whatever is picked.
                   if (a.page) gone = {*a.page};
                   if (gone.empty()) return;
                   page_level([&](std::vector<Item>& items) {
                     std::erase_if(items, [&](const Item& item) { return is_card(item, gone); });
                   });
                 },
                 [&](const act::DropRow& a) {
                   if (a.from >= ids.size() || a.onto >= ids.size()) return;
                   std::set<std::uint64_t> files{ids[a.from]};
                   if (tab.selected.contains(ids[a.from])) files = tab.selected;
                   // Turns the row dropped on into a gap: row 1 onto row 3 goes to gap 4, behind
                   // it, while row 3 onto row 1 goes to gap 1, before it.
                   move_to_gap(tab, files, a.from < a.onto ? a.onto + 1 : a.onto);
                 },
                 [&](const act::DropFiles& a) {
                   if (a.stamp != tab.edits || !index_of(a.id)) return;
                   std::set<std::uint64_t> files{a.id};
                   if (tab.selected.contains(a.id)) files = tab.selected;
                   move_to_gap(tab, files, a.target);
                 },
                 [&](const act::Sort& a) {
                   record(tab);
                   // Descending is used only if the list is already marked as sorted ascending by
                   // this same key; another key or no mark starts ascending.
                   const bool ascending = tab.sort != std::pair{a.key, true};
                   sort(tab, a.key, ascending);
                 },
                 [&](const act::AskUnlock& a) {
                   // A row outside the selection becomes the selection and is asked about alone.
                   // Otherwise the selected files that aren't open are gathered in list order into
                   // one request.
                   if (a.row && *a.row < ids.size() && !tab.selected.contains(ids[*a.row])) {
                     const std::uint64_t id = ids[*a.row];
                     tab.selected = {id};
                     tab.anchor = tab.current = id;
                     cx.requests.push(asks::CombinePasswords{{id}, a.at});
                     return;
                   }
                   std::vector<std::uint64_t> locked;
                   for (const CombineFile& f : tab.files) {
                     if (tab.selected.contains(f.id) && f.lock != LockState::Open) locked.push_back(f.id);
                   }
                   if (!locked.empty()) cx.requests.push(asks::CombinePasswords{std::move(locked), a.at});
                 },
             },
             action);

  // Selected files and picked pages exclude each other, and the files win after any action that
  // leaves some selected.
  if (!tab.selected.empty()) {
    tab.picked.clear();
    tab.page_anchor.reset();
  }
  if (!joins) return;
  // Neighbouring pieces of one added file join again after every change.
  std::set<std::uint64_t> origins;
  bool shared = false;
  // An insert that fails means the origin was seen before. Without a repeated origin there are no
  // pieces to join, and the regrouping is skipped.
  for (const CombineFile& f : tab.files) shared = shared || !origins.insert(f.origin).second;
  if (!shared) return;
  const std::vector<Part> parts = combine_ui::parts(tab.files);
  const std::vector<Part> joined = parts_of(items_of(parts), parts, fresh);
  // Written back only on a difference and without a record of its own, so the join belongs to the
  // change that led to it.
  if (joined != parts) put_parts(tab, joined);
}

}  // namespace tavrel::desktop
