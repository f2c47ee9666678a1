// Template definitions of the dock layout; included by model.h only.
#pragma once

#include <algorithm>
#include <type_traits>

namespace tavrel::quarn_ui {

namespace detail {

// Visits a subtree in pre-order (a split's first subtree before its second)
// without recursion, at most kMaxNodes nodes; `visit` returns false to stop.
// The visitor may replace the node it is given; the replacement's children are
// then walked.
template <class N, class F>
void walk(N& root, F&& visit) {
  // Pending pointers stay usable when the visitor replaces its node: they point at roots of
  // subtrees not yet visited, which lie outside the node just popped.
  std::vector<N*> pending{&root};
  std::size_t count = 0;
  while (!pending.empty()) {
    N* node = pending.back();
    pending.pop_back();
    // Past the limit the walk ends silently, so callers get a partial result and no error.
    // validate() keeps its own loop because it has to report this case.
    if (++count > kMaxNodes) return;
    if (!visit(*node)) return;
    // The variant is read only after the visit, which is how a replacement's children come to be
    // walked. A visitor that wraps its node in a split must therefore return false, or it meets
    // the old node again one level down.
    if (auto* split = node->as_split()) {
      // The second child goes on the stack first so that the first child is popped next, which
      // gives the pre-order.
      pending.push_back(&*split->second);
      pending.push_back(&*split->first);
    }
  }
}

template <class P>
std::optional<std::size_t> index_of(const std::vector<P>& panels, const P& panel) {
  // With duplicates the lowest index wins.
  for (std::size_t i = 0; i < panels.size(); ++i)
    if (panels[i] == panel) return i;
  return std::nullopt;
}

template <class P>
std::optional<std::size_t> index_of(const std::vector<StackEntry<P>>& entries, const P& panel) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].panel == panel) return i;
  return std::nullopt;
}

// The panel's index in a group node; nothing for a split or when absent.
template <class P>
std::optional<std::size_t> group_index(const Node<P>& node, const P& panel) {
  if (const auto* tabs = node.as_tabs()) return index_of(tabs->panels, panel);
  if (const auto* stack = node.as_stack()) return index_of(stack->entries, panel);
  return std::nullopt;
}

// Removes the tab at i and keeps the shown tab shown; when that was the
// removed one (or `active` was out of range) the tab now at i, or the last.
template <class P>
void remove_tab(std::vector<P>& panels, std::size_t& active, std::size_t i) {
  // This is worked out before the erase, because both the size and the meaning of the indices
  // change with it.
  const bool shown_removed = active >= panels.size() || active == i;
  panels.erase(panels.begin() + static_cast<std::ptrdiff_t>(i));
  // With tabs [A, B, C]: removing A while C is shown lowers active from 2 to 1, still C. Removing
  // the shown B keeps 1, now C. Removing the shown C gives min(2, 1) = 1, which is B.
  if (shown_removed)
    active = panels.empty() ? 0 : std::min(i, panels.size() - 1);
  else if (active > i)
    --active;
}

// A new split holding `panel` alone in a tab group on the zone's side of
// `old`.
template <class P>
Node<P> side_split(Node<P> old, const P& panel, Zone zone, SplitSize size) {
  // The zone must be a side. Center would fall through both tests and be treated like Bottom, so
  // callers check is_side() first.
  const bool horizontal = zone == Zone::Left || zone == Zone::Right;
  const bool panel_first = zone == Zone::Left || zone == Zone::Top;
  // Only the panel value is carried over, so a stack entry loses its open state and height here.
  // restore() puts them back afterwards.
  Node<P> alone = Node<P>::tabs({panel}, 0);
  const SplitAxis axis = horizontal ? SplitAxis::Horizontal : SplitAxis::Vertical;
  // The size is stored unchanged whichever child the panel becomes. Together with child_zone()
  // this lets a remembered split come back with the same axis, child order and size.
  return panel_first ? Node<P>::split(axis, size, std::move(alone), std::move(old))
                     : Node<P>::split(axis, size, std::move(old), std::move(alone));
}

// The zone a subtree occupies as one child of a split.
inline Zone child_zone(SplitAxis axis, bool first) {
  // The inverse of side_split(): the second child of a horizontal split yields Right, and
  // side_split() with Right makes a horizontal split with the panel second.
  if (axis == SplitAxis::Horizontal) return first ? Zone::Left : Zone::Right;
  return first ? Zone::Top : Zone::Bottom;
}

template <class P, class F>
bool permitted(const Action<P>& action, F& ask) {
  using A = Action<P>;
  // The anchor is asked only when the panel would join its group. A Split with Center is such a
  // join, so it needs accepts_tabs just as a Tab placement does.
  auto move_like = [&](const P& panel, const P& anchor, const Placement<P>& placement) {
    if (!ask(panel).movable) return false;
    return placement.is_side() || ask(anchor).accepts_tabs;
  };
  if (const auto* a = std::get_if<typename A::Move>(&action.value)) return move_like(a->panel, a->anchor, a->placement);
  if (const auto* a = std::get_if<typename A::OpenAt>(&action.value))
    return move_like(a->panel, a->anchor, a->placement);
  if (const auto* a = std::get_if<typename A::Float>(&action.value))
    return ask(a->panel).floatable && ask(a->panel).movable;
  if (const auto* a = std::get_if<typename A::Close>(&action.value)) return ask(a->panel).closable;
  // The opened panel itself is not asked about, only the group it would join; without an anchor
  // there is no one to ask. OpenAt, by contrast, needs the panel to be movable.
  if (const auto* a = std::get_if<typename A::Open>(&action.value)) return !a->anchor || ask(*a->anchor).accepts_tabs;
  if (const auto* a = std::get_if<typename A::MoveFloating>(&action.value)) return ask(a->panel).movable;
  // Activate, ResizeSplit, SetStackOpen and ResizeStack need no permission.
  return true;
}

}  // namespace detail

// ---- Queries over a subtree ----

// The first panel in pre-order, skipping empty groups.
template <class P>
std::optional<P> first_panel(const Node<P>& subtree) {
  std::optional<P> found;
  detail::walk(subtree, [&](const Node<P>& node) {
    if (const auto* tabs = node.as_tabs(); tabs && !tabs->panels.empty())
      found = tabs->panels.front();
    else if (const auto* stack = node.as_stack(); stack && !stack->entries.empty())
      found = stack->entries.front().panel;
    // Stops at the first hit. Splits and empty groups leave `found` unset, so the walk goes on
    // past them.
    return !found;
  });
  return found;
}

// Appends every panel of the subtree, in pre-order.
template <class P>
void node_members(const Node<P>& subtree, std::vector<P>& out) {
  // Appends without clearing `out`, so a caller that reuses a vector has to empty it first.
  detail::walk(subtree, [&](const Node<P>& node) {
    if (const auto* tabs = node.as_tabs())
      out.insert(out.end(), tabs->panels.begin(), tabs->panels.end());
    else if (const auto* stack = node.as_stack())
      for (const auto& entry : stack->entries) out.push_back(entry.panel);
    return true;
  });
}

// Shows the panel in the first group that holds it: the active tab, or an
// expanded stack entry. Returns whether it was found.
template <class P>
bool activate(Node<P>& subtree, const P& panel) {
  bool found = false;
  detail::walk(subtree, [&](Node<P>& node) {
    const auto i = detail::group_index(node, panel);
    if (!i) return true;
    if (auto* tabs = node.as_tabs()) tabs->active = *i;
    // A stack has no single shown entry, so opening this one leaves the others as they are.
    if (auto* stack = node.as_stack()) stack->entries[*i].open = true;
    found = true;
    return false;
  });
  return found;
}

// The panel's stack entry, if it sits in a stack of the subtree.
template <class P>
StackEntry<P>* stack_entry_mut(Node<P>& subtree, const P& panel) {
  // The result points into the entry vector of a stack, so it is good only until that stack or the
  // tree above it changes.
  StackEntry<P>* found = nullptr;
  detail::walk(subtree, [&](Node<P>& node) {
    if (auto* stack = node.as_stack())
      if (const auto i = detail::index_of(stack->entries, panel)) found = &stack->entries[*i];
    return found == nullptr;
  });
  return found;
}

// ---- Building blocks of the actions ----

// Puts a taken entry next to the anchor in the first group that holds it.
// Returns whether a group held the anchor.
template <class P>
bool insert_node(Node<P>& subtree, StackEntry<P> entry, const P& anchor, const Placement<P>& placement) {
  bool found = false;
  detail::walk(subtree, [&](Node<P>& node) {
    const auto at = detail::group_index(node, anchor);
    if (!at) return true;
    found = true;
    if (placement.is_side()) {
      // The group moves into one half of the new split, which takes its place in the tree. The
      // walk must end here: the anchor would be found again in the moved group and split once
      // more, up to the node limit.
      node = detail::side_split(std::move(node), entry.panel, placement.zone, SplitSize::ratio(0.5f));
      return false;
    }
    // Side placements have already returned, so Split here means Center: an anchor at index 1 puts
    // the entry at 2. Otherwise the entry goes to the index of `before`, or to the end when there
    // is none.
    auto position = [&](std::size_t count, std::optional<std::size_t> before) {
      if (placement.kind == Placement<P>::Kind::Split) return *at + 1;
      return before ? *before : count;
    };
    if (auto* tabs = node.as_tabs()) {
      // Looked up here rather than by the caller because a Move has already taken its panel out,
      // which may have shifted the indices. A `before` outside this group counts as absent;
      // apply_inner() rejects that case earlier.
      const auto before = placement.before ? detail::index_of(tabs->panels, *placement.before) : std::nullopt;
      const std::size_t pos = position(tabs->panels.size(), before);
      // A tab has no open state or height, so those of the taken entry end here.
      tabs->panels.insert(tabs->panels.begin() + static_cast<std::ptrdiff_t>(pos), entry.panel);
      // The new tab becomes the shown one, so the old active index needs no shifting.
      tabs->active = pos;
    } else if (auto* stack = node.as_stack()) {
      const auto before = placement.before ? detail::index_of(stack->entries, *placement.before) : std::nullopt;
      const std::size_t pos = position(stack->entries.size(), before);
      // The whole entry is kept, so a move from one stack to another preserves its open state and
      // height.
      stack->entries.insert(stack->entries.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry));
    }
    return false;
  });
  return found;
}

template <class P>
struct Removal {
  // Empty when the subtree has no group left, which tells the split above to collapse.
  std::optional<Node<P>> rest;         // what remains of the subtree
  std::optional<StackEntry<P>> taken;  // the panel's entry, when found
};

// Removes the panel from the subtree, dropping every empty group and
// collapsing the splits above them. Recursive: run on validated trees only.
template <class P>
Removal<P> remove_node(Node<P> subtree, const P& panel) {
  if (auto* tabs = subtree.as_tabs()) {
    std::optional<StackEntry<P>> taken;
    if (const auto i = detail::index_of(tabs->panels, panel)) {
      detail::remove_tab(tabs->panels, tabs->active, *i);
      // A tab counts as an open entry without a height, so it can later be inserted into a stack.
      taken = StackEntry<P>{panel, true, std::nullopt};
    }
    // This also drops a group that was already empty and never held the panel.
    if (tabs->panels.empty()) return {std::nullopt, std::move(taken)};
    return {std::move(subtree), std::move(taken)};
  }
  if (auto* stack = subtree.as_stack()) {
    std::optional<StackEntry<P>> taken;
    if (const auto i = detail::index_of(stack->entries, panel)) {
      // The entry is moved out before the erase destroys its slot.
      taken = std::move(stack->entries[*i]);
      stack->entries.erase(stack->entries.begin() + static_cast<std::ptrdiff_t>(*i));
    }
    if (stack->entries.empty()) return {std::nullopt, std::move(taken)};
    return {std::move(subtree), std::move(taken)};
  }
  auto& split = *subtree.as_split();
  auto first = remove_node(std::move(*split.first), panel);
  // The second subtree is processed even when the first held the panel, so that empty groups are
  // dropped on both sides.
  auto second = remove_node(std::move(*split.second), panel);
  auto taken = first.taken ? std::move(first.taken) : std::move(second.taken);
  // The split survives, with its axis and size, only when both sides have something left. Removing
  // A from a split of [A] and [B, C] leaves just [B, C] in the split's place; if neither side
  // remains, the result is empty too.
  if (first.rest && second.rest)
    return {Node<P>::split(split.axis, split.size, std::move(*first.rest), std::move(*second.rest)), std::move(taken)};
  return {first.rest ? std::move(first.rest) : std::move(second.rest), std::move(taken)};
}

// ---- Hiding and restoring ----

// Where the panel sits in the subtree (never floating), or nothing.
// Recursive: run on validated trees only.
template <class P>
std::optional<Location<P>> node_location(const Node<P>& subtree, const P& panel) {
  if (const auto* split = subtree.as_split()) {
    auto location = node_location(*split->first, panel);
    const bool in_first = location.has_value();
    if (!location) location = node_location(*split->second, panel);
    // An anchor set further down is final: it is either another member of the panel's own group or
    // a panel across a nearer split. Otherwise the panel was alone and this split describes its
    // place.
    if (!location || location->anchor) return location;
    const Node<P>& other = in_first ? *split->second : *split->first;
    // If the other child has only empty groups, the location stays without an anchor and the next
    // split up gets its turn.
    if (auto anchor = first_panel(other)) {
      location->anchor = std::move(anchor);
      // Replaces the tab placement set at the leaf. For A beside the group [B, C] in a horizontal
      // split, the result is anchor B, zone Left, the split's size and siblings B and C.
      location->placement = Placement<P>::split(detail::child_zone(split->axis, in_first));
      location->size = split->size;
      location->sibling.clear();
      node_members(other, location->sibling);
    }
    return location;
  }
  std::vector<P> members;
  // Stays empty for a tab, which later tells restore() not to rebuild a stack.
  std::optional<StackState> state;
  if (const auto* tabs = subtree.as_tabs()) {
    members = tabs->panels;
  } else {
    const auto& entries = subtree.as_stack()->entries;
    for (const auto& entry : entries) members.push_back(entry.panel);
    if (const auto i = detail::index_of(entries, panel)) state = StackState{entries[*i].open, entries[*i].height};
  }
  const auto i = detail::index_of(members, panel);
  if (!i) return std::nullopt;
  Location<P> location;
  // The anchor is the first other member, not the neighbour; the exact position comes from
  // `before`. In [A, B, C], hiding B gives anchor A before C, hiding A gives anchor B before B,
  // and hiding C gives anchor A at the end.
  for (const auto& member : members)
    if (!(member == panel)) {
      location.anchor = member;
      break;
    }
  location.placement = Placement<P>::tab(*i + 1 < members.size() ? std::optional<P>(members[*i + 1]) : std::nullopt);
  location.stack = state;
  return location;
}

// Replaces the first node (in pre-order) whose panels are exactly the
// siblings by a split holding the panel on the zone's side of it.
template <class P>
bool restore_around_subtree(Node<P>& subtree, const P& panel, const std::vector<P>& siblings, Zone zone,
                            SplitSize size) {
  // A set, so the siblings may have been reordered or regrouped since, as long as one node still
  // holds exactly these panels.
  const std::unordered_set<P> wanted(siblings.begin(), siblings.end());
  bool matched = false;
  detail::walk(subtree, [&](Node<P>& node) {
    std::vector<P> members;
    node_members(node, members);
    // Equal counts plus membership prove equality only without duplicates: validate() ensures that
    // for the tree and restore() checks it for the siblings. For siblings {B, C}, a root that also
    // holds A has three members and is passed over, while a split of [B] and [C] below it matches.
    const bool match = members.size() == wanted.size() &&
                       std::all_of(members.begin(), members.end(), [&](const P& p) { return wanted.contains(p); });
    if (!match) return true;
    node = detail::side_split(std::move(node), panel, zone, size);
    matched = true;
    // The old node would match again inside the new split, so the walk has to end after the
    // replacement.
    return false;
  });
  return matched;
}

// Gives the size to the first split (in pre-order) with a child that is a tab
// group holding only the panel.
template <class P>
bool restore_parent_size(Node<P>& subtree, const P& panel, SplitSize size) {
  // Recognises the group that side_split() makes for a panel, on either side of the split.
  auto alone = [&](const Node<P>& node) {
    const auto* tabs = node.as_tabs();
    return tabs && tabs->panels.size() == 1 && tabs->panels.front() == panel;
  };
  bool found = false;
  detail::walk(subtree, [&](Node<P>& node) {
    if (auto* split = node.as_split(); split && (alone(*split->first) || alone(*split->second))) {
      split->size = size;
      found = true;
    }
    return !found;
  });
  return found;
}

// Turns every tab group holding only the panel into a one-entry stack.
template <class P>
void restore_stack_kind(Node<P>& subtree, const P& panel) {
  detail::walk(subtree, [&](Node<P>& node) {
    if (const auto* tabs = node.as_tabs(); tabs && tabs->panels.size() == 1 && tabs->panels.front() == panel)
      node = Node<P>::stack({StackEntry<P>{panel, true, std::nullopt}});
    // Continuing is harmless: the replacement is a stack, which has no children and no longer
    // passes the test.
    return true;
  });
}

// ---- Layout ----

template <class P>
DockResult Layout<P>::validate() const {
  using K = DockError::Kind;
  if (floating.size() > kMaxFloatingWindows) return dock_error(K::LimitExceeded);

  std::unordered_set<P> seen;
  // The limit is tested before the duplicate, so a full set reports LimitExceeded even for a
  // repeated panel. The set is shared by the tree and the windows, so a panel both docked and
  // floating is a duplicate.
  auto add = [&](const P& panel) -> std::optional<K> {
    if (seen.size() >= kMaxPanels) return K::LimitExceeded;
    if (!seen.insert(panel).second) return K::DuplicatePanel;
    return std::nullopt;
  };

  if (root) {
    // Each node is paired with its depth, the root being 1. The depth limit enforced here bounds
    // the recursion of remove_node() and node_location().
    std::vector<std::pair<const Node<P>*, std::size_t>> pending{{&*root, 1}};
    std::size_t count = 0;
    while (!pending.empty()) {
      const auto [node, depth] = pending.back();
      pending.pop_back();
      if (++count > kMaxNodes || depth > kMaxDepth) return dock_error(K::LimitExceeded);
      if (const auto* split = node->as_split()) {
        if (!valid_size(split->size)) return dock_error(K::InvalidGeometry);
        pending.emplace_back(&*split->second, depth + 1);
        pending.emplace_back(&*split->first, depth + 1);
      } else if (const auto* tabs = node->as_tabs()) {
        if (tabs->panels.size() > kMaxGroupEntries) return dock_error(K::LimitExceeded);
        // An empty tab group is accepted in the tree as long as active is 0. A floating window
        // must have at least one panel.
        if (tabs->active >= tabs->panels.size() && !(tabs->active == 0 && tabs->panels.empty()))
          return dock_error(K::ActiveOutOfBounds);
        for (const auto& panel : tabs->panels)
          if (const auto e = add(panel)) return dock_error(*e);
      } else {
        const auto& entries = node->as_stack()->entries;
        if (entries.size() > kMaxGroupEntries) return dock_error(K::LimitExceeded);
        for (const auto& entry : entries) {
          if (!valid_height(entry.height)) return dock_error(K::InvalidGeometry);
          if (const auto e = add(entry.panel)) return dock_error(*e);
        }
      }
    }
  }

  for (const auto& window : floating) {
    if (!valid_rect(window.rect) || window.panels.empty()) return dock_error(K::InvalidGeometry);
    if (window.panels.size() > kMaxGroupEntries) return dock_error(K::LimitExceeded);
    if (window.active >= window.panels.size()) return dock_error(K::ActiveOutOfBounds);
    for (const auto& panel : window.panels)
      if (const auto e = add(panel)) return dock_error(*e);
  }
  return {};
}

template <class P>
std::vector<P> Layout<P>::panels() const {
  std::vector<P> out;
  auto add = [&](const P& panel) {
    if (out.size() >= kMaxPanels) return false;
    out.push_back(panel);
    return true;
  };
  // Carries "the list is full" out of the inner loops, so that neither the walk nor the windows
  // after it add more.
  bool room = true;
  if (root) {
    detail::walk(*root, [&](const Node<P>& node) {
      if (const auto* tabs = node.as_tabs()) {
        for (const auto& panel : tabs->panels)
          if (!(room = add(panel))) break;
      } else if (const auto* stack = node.as_stack()) {
        for (const auto& entry : stack->entries)
          if (!(room = add(entry.panel))) break;
      }
      return room;
    });
  }
  const std::size_t windows = std::min(floating.size(), kMaxFloatingWindows);
  for (std::size_t w = 0; room && w < windows; ++w)
    for (const auto& panel : floating[w].panels)
      if (!(room = add(panel))) break;
  return out;
}

template <class P>
bool Layout<P>::contains(const P& panel) const {
  // Builds the whole list on each call, and inherits its bounds: a panel beyond them is reported
  // as absent.
  const auto all = panels();
  return std::find(all.begin(), all.end(), panel) != all.end();
}

template <class P>
bool Layout<P>::same_group(const P& a, const P& b) const {
  if (root) {
    bool result = false;
    detail::walk(*root, [&](const Node<P>& node) {
      // The first tree group holding `a` settles the tree's answer. If `b` is not in it, the
      // windows are still searched.
      if (!detail::group_index(node, a)) return true;
      result = detail::group_index(node, b).has_value();
      return false;
    });
    if (result) return true;
  }
  const std::size_t windows = std::min(floating.size(), kMaxFloatingWindows);
  for (std::size_t w = 0; w < windows; ++w) {
    const auto& panels = floating[w].panels;
    if (detail::index_of(panels, a) && detail::index_of(panels, b)) return true;
  }
  return false;
}

template <class P>
DockResult Layout<P>::apply(Action<P> action) {
  return apply_with_permissions(std::move(action), [](const P&) { return Permissions::all(); });
}

template <class P>
template <class F>
DockResult Layout<P>::apply_with_permissions(Action<P> action, F&& permissions) {
  // Checked before anything else, because apply_inner() may reach the recursive remove_node(). It
  // also means that an invalid layout is reported ahead of a refused permission.
  if (auto valid = validate(); !valid) return valid;
  if (!detail::permitted(action, permissions)) return dock_error(DockError::Kind::NotPermitted);
  // The copy is deep, so an action that fails after taking its panel out leaves this layout
  // intact.
  Layout copy = *this;
  if (auto done = copy.apply_inner(std::move(action)); !done) return done;
  // Catches limits the action itself does not test, such as a group that grew too large or a tree
  // that became too deep.
  if (auto valid = copy.validate(); !valid) return valid;
  *this = std::move(copy);
  return {};
}

template <class P>
DockResult Layout<P>::apply_inner(Action<P> action) {
  using K = DockError::Kind;
  using A = Action<P>;
  auto& v = action.value;

  if (auto* a = std::get_if<typename A::Move>(&v)) {
    // Once taken out, the panel could not be found as its own anchor.
    if (a->panel == a->anchor) return dock_error(K::UnsupportedPlacement);
    if (!contains(a->anchor)) return dock_error(K::MissingDestination);
    if (a->placement.kind == Placement<P>::Kind::Tab && a->placement.before) {
      // Placing a panel before itself in its own group changes nothing and succeeds. With an
      // anchor in another group it has no meaning.
      if (*a->placement.before == a->panel) {
        if (same_group(a->panel, a->anchor)) return {};
        return dock_error(K::UnsupportedPlacement);
      }
      if (!same_group(*a->placement.before, a->anchor)) return dock_error(K::MissingDestination);
    }
    // Positions are resolved after the removal. Moving A before C in [A, B, C] first leaves [B,
    // C], where C has index 1, and gives [B, A, C]. The anchor's group cannot vanish here, since
    // it still holds the anchor.
    auto entry = take(a->panel);
    if (!entry) return dock_error(K::MissingPanel);
    return insert(std::move(*entry), a->anchor, a->placement);
  }

  if (auto* a = std::get_if<typename A::Float>(&v)) {
    if (!valid_rect(a->rect)) return dock_error(K::InvalidGeometry);
    if (!take(a->panel)) return dock_error(K::MissingPanel);
    // A panel that already floats also gets a new window, placed last; the window it left
    // disappears if it is now empty.
    floating.push_back(Floating<P>{{a->panel}, 0, a->rect});
    return {};
  }

  if (auto* a = std::get_if<typename A::Close>(&v)) {
    if (!take(a->panel)) return dock_error(K::MissingPanel);
    return {};
  }

  if (auto* a = std::get_if<typename A::Activate>(&v)) {
    if (root && quarn_ui::activate(*root, a->panel)) return {};
    for (auto& window : floating)
      if (const auto i = detail::index_of(window.panels, a->panel)) {
        window.active = *i;
        return {};
      }
    return dock_error(K::MissingPanel);
  }

  if (auto* a = std::get_if<typename A::Open>(&v)) {
    // For a panel already in the layout the anchor is ignored, even one that does not exist.
    if (contains(a->panel)) return apply_inner(typename A::Activate{a->panel});
    if (!a->anchor) {
      // Without an anchor there is a place only when nothing is docked; floating windows do not
      // count.
      if (root) return dock_error(K::MissingDestination);
      root = Node<P>::tabs({a->panel}, 0);
      return {};
    }
    for (auto& window : floating)
      if (detail::index_of(window.panels, *a->anchor)) {
        window.panels.push_back(a->panel);
        window.active = window.panels.size() - 1;
        return {};
      }
    if (!root || !insert_node(*root, StackEntry<P>{a->panel, true, std::nullopt}, *a->anchor, Placement<P>::tab()))
      return dock_error(K::MissingDestination);
    return {};
  }

  if (auto* a = std::get_if<typename A::OpenAt>(&v)) {
    // A panel already held is moved instead, under all the checks of Move.
    if (contains(a->panel)) return apply_inner(typename A::Move{a->panel, a->anchor, a->placement});
    if (a->placement.kind == Placement<P>::Kind::Tab && a->placement.before &&
        !same_group(*a->placement.before, a->anchor))
      return dock_error(K::MissingDestination);
    return insert(StackEntry<P>{a->panel, true, std::nullopt}, a->anchor, a->placement);
  }

  if (auto* a = std::get_if<typename A::MoveFloating>(&v)) {
    if (!valid_rect(a->rect)) return dock_error(K::InvalidGeometry);
    for (auto& window : floating)
      if (detail::index_of(window.panels, a->panel)) {
        // The rectangle belongs to the window, so every tab in it moves along. A docked panel ends
        // as MissingPanel.
        window.rect = a->rect;
        return {};
      }
    return dock_error(K::MissingPanel);
  }

  if (auto* a = std::get_if<typename A::ResizeSplit>(&v)) {
    if (a->path.size() > kMaxPathSteps) return dock_error(K::LimitExceeded);
    if (!valid_size(a->size)) return dock_error(K::InvalidGeometry);
    if (!root) return dock_error(K::MissingDestination);
    Node<P>* node = &*root;
    // An empty path means the root; {true, false} means the first child of the root's second
    // child. Both a step past a group and a path that ends on one are refused.
    for (const bool second : a->path) {
      auto* split = node->as_split();
      if (!split) return dock_error(K::MissingDestination);
      node = second ? &*split->second : &*split->first;
    }
    auto* split = node->as_split();
    if (!split) return dock_error(K::MissingDestination);
    split->size = a->size;
    return {};
  }

  if (auto* a = std::get_if<typename A::SetStackOpen>(&v)) {
    // Only docked stack entries qualify; a tab or a floating panel gives MissingPanel.
    auto* entry = root ? stack_entry_mut(*root, a->panel) : nullptr;
    if (!entry) return dock_error(K::MissingPanel);
    entry->open = a->open;
    return {};
  }

  // The last alternative is taken without a test. A new action type needs its own branch above, or
  // std::get throws for it.
  auto& a = std::get<typename A::ResizeStack>(v);
  if (a.height && !valid_height(a.height)) return dock_error(K::InvalidGeometry);
  auto* entry = root ? stack_entry_mut(*root, a.panel) : nullptr;
  if (!entry) return dock_error(K::MissingPanel);
  // An absent height is accepted and clears the one the user gave.
  entry->height = a.height;
  return {};
}

template <class P>
std::optional<StackEntry<P>> Layout<P>::take(const P& panel) {
  std::optional<StackEntry<P>> taken;
  if (root) {
    auto removal = remove_node(std::move(*root), panel);
    // Assigned even when the panel was not found, since the tree was moved out for the call. It
    // becomes absent when no group is left.
    root = std::move(removal.rest);
    taken = std::move(removal.taken);
  }
  if (taken) return taken;
  for (auto& window : floating)
    if (const auto i = detail::index_of(window.panels, panel)) {
      detail::remove_tab(window.panels, window.active, *i);
      taken = StackEntry<P>{panel, true, std::nullopt};
      break;
    }
  // Erased after the loop, because erasing inside it would invalidate the iteration.
  std::erase_if(floating, [](const Floating<P>& window) { return window.panels.empty(); });
  return taken;
}

template <class P>
DockResult Layout<P>::insert(StackEntry<P> entry, const P& anchor, const Placement<P>& placement) {
  using K = DockError::Kind;
  for (auto& window : floating) {
    const auto at = detail::index_of(window.panels, anchor);
    if (!at) continue;
    // A floating window is a single tab group and has no tree to split.
    if (placement.is_side()) return dock_error(K::UnsupportedPlacement);
    std::size_t pos = window.panels.size();
    if (placement.kind == Placement<P>::Kind::Split) {
      pos = *at + 1;
    } else if (placement.before) {
      // An unknown `before` leaves the position at the end, as in insert_node().
      if (const auto before = detail::index_of(window.panels, *placement.before)) pos = *before;
    }
    window.panels.insert(window.panels.begin() + static_cast<std::ptrdiff_t>(pos), entry.panel);
    window.active = pos;
    return {};
  }
  if (!root || !insert_node(*root, std::move(entry), anchor, placement)) return dock_error(K::MissingDestination);
  return {};
}

template <class P>
DockResult Layout<P>::restore(const P& panel, const Location<P>& location) {
  using K = DockError::Kind;
  if (auto valid = validate(); !valid) return valid;
  // Unlike OpenAt, a restore does not move a panel that is already present.
  if (contains(panel)) return dock_error(K::DuplicatePanel);
  if (location.size && !valid_size(*location.size)) return dock_error(K::InvalidGeometry);
  if (location.stack && location.stack->height && !valid_height(location.stack->height))
    return dock_error(K::InvalidGeometry);

  Layout copy = *this;
  const auto& anchor = location.anchor;
  // Dereferences the anchor, so it may be called only in branches where one is known to exist.
  const auto open_at = [&]() {
    return copy.apply_inner(typename Action<P>::OpenAt{panel, *anchor, location.placement});
  };

  if (location.floating) {
    if (!valid_rect(*location.floating)) return dock_error(K::InvalidGeometry);
    if (!anchor) {
      copy.floating.push_back(Floating<P>{{panel}, 0, *location.floating});
    } else {
      const bool held = std::any_of(copy.floating.begin(), copy.floating.end(), [&](const Floating<P>& window) {
        return detail::index_of(window.panels, *anchor).has_value();
      });
      // The anchor must still float. If it has been docked since, the restore fails rather than
      // opening the panel in the tree. When it succeeds, the window keeps its current rectangle.
      if (!held) return dock_error(K::MissingDestination);
      if (auto done = open_at(); !done) return done;
    }
  } else if (!anchor) {
    // No anchor means that the panel had the tree to itself, so it can return only to an empty
    // tree.
    if (copy.root) return dock_error(K::MissingDestination);
    copy.root = Node<P>::tabs({panel}, 0);
  } else if (!copy.contains(*anchor)) {
    return dock_error(K::MissingDestination);
  } else if (location.placement.is_side() && !location.sibling.empty()) {
    const auto& sibling = location.sibling;
    if (sibling.size() > kMaxPanels) return dock_error(K::LimitExceeded);
    const std::unordered_set<P> distinct(sibling.begin(), sibling.end());
    // restore_around_subtree() compares by count and membership, so repeated siblings would make
    // its match wrong.
    if (distinct.size() != sibling.size() || !distinct.contains(*anchor)) return dock_error(K::UnsupportedPlacement);
    if (!copy.root) return dock_error(K::MissingDestination);
    if (!restore_around_subtree(*copy.root, panel, sibling, location.placement.zone,
                                location.size.value_or(SplitSize::ratio(0.5f))))
      return dock_error(K::MissingDestination);
  } else {
    if (auto done = open_at(); !done) return done;
    // A side placement has just made a split at ratio 0.5, which now gets the remembered size.
    // After a tab placement the panel shares a group, no split matches and the result is ignored.
    if (location.size && copy.root) restore_parent_size(*copy.root, panel, *location.size);
  }

  // A panel restored alone is a tab group at this point and becomes a stack first. One that joined
  // a stack already has an entry to update; one that joined a tab group has none, and its
  // remembered state is dropped.
  if (location.stack && copy.root) {
    restore_stack_kind(*copy.root, panel);
    if (auto* entry = stack_entry_mut(*copy.root, panel)) {
      entry->open = location.stack->open;
      entry->height = location.stack->height;
    }
  }
  if (auto valid = copy.validate(); !valid) return valid;
  *this = std::move(copy);
  return {};
}

}  // namespace tavrel::quarn_ui
