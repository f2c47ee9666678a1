// Short builders for the layouts the tests make, over int panels.
#pragma once

#include <vector>

#include "quarn_ui/docking/model.h"

namespace tavrel::quarn_ui::testing {

using P = int;
using L = Layout<P>;
using N = Node<P>;
using E = StackEntry<P>;
using F = Floating<P>;
using A = Action<P>;
using Loc = Location<P>;
using Pl = Placement<P>;
using K = DockError::Kind;

// The active index is not checked here, so tests can build broken layouts, such as two tabs with
// index 7 active.
inline N tabs(std::vector<P> panels, std::size_t active = 0) { return N::tabs(std::move(panels), active); }
inline N stack(std::vector<E> entries) { return N::stack(std::move(entries)); }
// Horizontal puts the children side by side, vsplit one above the other, with `first` on the left
// or top.
inline N hsplit(N first, N second, SplitSize size = SplitSize::ratio(0.5f)) {
  return N::split(SplitAxis::Horizontal, size, std::move(first), std::move(second));
}
inline N vsplit(N first, N second, SplitSize size = SplitSize::ratio(0.5f)) {
  return N::split(SplitAxis::Vertical, size, std::move(first), std::move(second));
}
// The defaults form a valid rectangle, so a test passes numbers only when they matter to it.
inline WindowRect rect(float x = 10, float y = 20, float w = 300, float h = 200) { return {x, y, w, h}; }
inline F window(std::vector<P> panels, std::size_t active = 0, WindowRect r = rect()) {
  return F{std::move(panels), active, r};
}
// The root is set even for an empty group; floating_only leaves it as a new Layout has it.
inline L layout(N root, std::vector<F> floating = {}) {
  L l;
  l.root = std::move(root);
  l.floating = std::move(floating);
  return l;
}
inline L floating_only(std::vector<F> floating) {
  L l;
  l.floating = std::move(floating);
  return l;
}

// The error kind of a failed result, or nothing on success.
inline std::optional<K> error_of(const DockResult& r) {
  // Must come first, since error() may only be called on a failed result.
  if (r) return std::nullopt;
  return r.error().kind();
}

}  // namespace tavrel::quarn_ui::testing
