// The dock layout: a binary tree of splits whose leaves are tab groups and
// stacks, plus floating windows, over an application's panel type P. P is a
// small copyable value with == and std::hash; a panel occurs at most once in a
// valid layout. A layout changes only through actions and restores, each a
// transaction on a copy that must validate before it replaces the original.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_ui/docking/error.h"
#include "quarn_ui/docking/types.h"

namespace tavrel::quarn_ui {

// Where a panel goes relative to an anchor panel: a tab of the anchor's group
// (before `before`, else at the end), or a split beside the anchor's group;
// Split with Center adds it to the anchor's group right after the anchor.
template <class P>
struct Placement {
  enum class Kind : std::uint8_t { Tab, Split };
  Kind kind = Kind::Tab;
  std::optional<P> before;   // Tab only
  Zone zone = Zone::Center;  // Split only

  static Placement tab(std::optional<P> before = std::nullopt) { return {Kind::Tab, std::move(before), Zone::Center}; }
  static Placement split(Zone zone) { return {Kind::Split, std::nullopt, zone}; }

  // A split beside the anchor's group rather than a place in it.
  bool is_side() const { return kind == Kind::Split && zone != Zone::Center; }

  bool operator==(const Placement& o) const {
    if (kind != o.kind) return false;
    return kind == Kind::Tab ? before == o.before : zone == o.zone;
  }
};

template <class P>
struct StackEntry {
  StackEntry(P panel, bool open = true, std::optional<float> height = std::nullopt)
      : panel(std::move(panel)), open(open), height(height) {}

  P panel;
  bool open = true;             // expanded, showing its body
  std::optional<float> height;  // the body height the user gave, in points
  bool operator==(const StackEntry&) const = default;
};

template <class P>
struct Floating {
  std::vector<P> panels;  // a tab group; never empty in a valid layout
  std::size_t active = 0;
  WindowRect rect;
  bool operator==(const Floating&) const = default;
};

// An owned child: copies deeply, compares by value.
template <class T>
class Boxed {
 public:
  Boxed(T value) : ptr_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
  Boxed(const Boxed& o) : ptr_(std::make_unique<T>(*o.ptr_)) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& o) {
    if (this != &o) ptr_ = std::make_unique<T>(*o.ptr_);
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }

  bool operator==(const Boxed& o) const { return *ptr_ == *o.ptr_; }

 private:
  std::unique_ptr<T> ptr_;
};

template <class P>
struct Node {
  struct Split {
    SplitAxis axis = SplitAxis::Horizontal;
    SplitSize size;
    Boxed<Node> first;
    Boxed<Node> second;
    bool operator==(const Split&) const = default;
  };
  struct Tabs {
    std::vector<P> panels;   // in tab order
    std::size_t active = 0;  // the shown tab
    bool operator==(const Tabs&) const = default;
  };
  struct Stack {
    std::vector<StackEntry<P>> entries;  // top to bottom
    bool operator==(const Stack&) const = default;
  };

  std::variant<Split, Tabs, Stack> value;

  static Node split(SplitAxis axis, SplitSize size, Node first, Node second) {
    return Node{Split{axis, size, std::move(first), std::move(second)}};
  }
  static Node tabs(std::vector<P> panels, std::size_t active = 0) { return Node{Tabs{std::move(panels), active}}; }
  static Node stack(std::vector<StackEntry<P>> entries) { return Node{Stack{std::move(entries)}}; }

  Split* as_split() { return std::get_if<Split>(&value); }
  const Split* as_split() const { return std::get_if<Split>(&value); }
  Tabs* as_tabs() { return std::get_if<Tabs>(&value); }
  const Tabs* as_tabs() const { return std::get_if<Tabs>(&value); }
  Stack* as_stack() { return std::get_if<Stack>(&value); }
  const Stack* as_stack() const { return std::get_if<Stack>(&value); }

  // Structural: same variant, axis, size kind and (float) value, panels and
  // entries in the same order.
  bool operator==(const Node&) const = default;
};

// What a panel may do, as the application answers for one panel.
struct Permissions {
  bool movable = false;       // Move, OpenAt, MoveFloating, and Float
  bool floatable = false;     // Float
  bool closable = false;      // Close
  bool accepts_tabs = false;  // other panels may join this panel's group

  static Permissions all() { return {true, true, true, true}; }
  static Permissions none() { return {}; }
  bool operator==(const Permissions&) const = default;
};

// The remembered state of a stack entry.
struct StackState {
  bool open = true;
  std::optional<float> height;
  bool operator==(const StackState&) const = default;
};

// Where a hidden panel sat, so that it can come back there.
template <class P>
struct Location {
  std::optional<WindowRect> floating;  // the floating window's rectangle
  std::optional<P> anchor;             // a panel that marks the place
  Placement<P> placement;              // relative to the anchor
  std::optional<SplitSize> size;       // the split's size, for a side placement
  std::optional<StackState> stack;     // present when the panel was a stack entry
  std::vector<P> sibling;              // the other child's panels, for a side placement
  bool operator==(const Location&) const = default;
};

// One change of a layout.
template <class P>
struct Action {
  struct Move {
    P panel;
    P anchor;
    Placement<P> placement;
    bool operator==(const Move&) const = default;
  };
  struct Float {
    P panel;
    WindowRect rect;
    bool operator==(const Float&) const = default;
  };
  struct Close {
    P panel;
    bool operator==(const Close&) const = default;
  };
  struct Activate {
    P panel;
    bool operator==(const Activate&) const = default;
  };
  struct Open {
    P panel;
    std::optional<P> anchor;
    bool operator==(const Open&) const = default;
  };
  struct OpenAt {
    P panel;
    P anchor;
    Placement<P> placement;
    bool operator==(const OpenAt&) const = default;
  };
  struct MoveFloating {
    P panel;
    WindowRect rect;
    bool operator==(const MoveFloating&) const = default;
  };
  struct ResizeSplit {
    std::vector<bool> path;  // from the root: false = first, true = second
    SplitSize size;
    bool operator==(const ResizeSplit&) const = default;
  };
  struct SetStackOpen {
    P panel;
    bool open = true;
    bool operator==(const SetStackOpen&) const = default;
  };
  struct ResizeStack {
    P panel;
    std::optional<float> height;
    bool operator==(const ResizeStack&) const = default;
  };

  using Variant =
      std::variant<Move, Float, Close, Activate, Open, OpenAt, MoveFloating, ResizeSplit, SetStackOpen, ResizeStack>;
  Variant value;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> Action(V&& v)
      : value(std::forward<V>(v)) {}  // NOLINT: implicit from each variant

  bool operator==(const Action&) const = default;
};

template <class P>
class Layout {
 public:
  std::optional<Node<P>> root;        // absent when no panel is docked
  std::vector<Floating<P>> floating;  // in the order the windows were made

  // Success or the first limit broken, in a fixed order of checks.
  DockResult validate() const;

  // Every panel: the tree in pre-order, then the floating windows. Bounded
  // even for a layout that would not validate.
  std::vector<P> panels() const;
  bool contains(const P& panel) const;

  // Whether a and b are members of one group (tree group or floating window).
  bool same_group(const P& a, const P& b) const;

  // Applies an action as a transaction: the layout is replaced by the
  // validated result, or left as it was and the error returned.
  DockResult apply(Action<P> action);
  // The same, after asking `permissions` (a panel -> Permissions callable)
  // about the panels involved; a refusal is NotPermitted.
  template <class F>
  DockResult apply_with_permissions(Action<P> action, F&& permissions);

  // Building blocks of the actions and of restore; they change the layout in
  // place without validating and are only run on a copy.
  DockResult apply_inner(Action<P> action);
  // Removes the panel (dropping every empty group of the tree and collapsing
  // the splits above them); nothing when the layout does not hold it.
  std::optional<StackEntry<P>> take(const P& panel);
  DockResult insert(StackEntry<P> entry, const P& anchor, const Placement<P>& placement);

  // Reopens a hidden panel at its remembered location, as a transaction.
  DockResult restore(const P& panel, const Location<P>& location);

  bool operator==(const Layout&) const = default;
};

}  // namespace tavrel::quarn_ui

#include "quarn_ui/docking/model_impl.h"
