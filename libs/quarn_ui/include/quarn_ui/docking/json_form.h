// The JSON form of the dock model's values, as the application stores its
// panel workspace and as control-channel requests carry actions.
//
// Writing: records are objects keyed by field name (written sorted by key),
// enumerations are tagged with their variant name, absent values are null,
// single-precision values are written widened to double precision.
// Reading is lenient where it is safe (unknown keys skipped, a record also
// given as an array of its fields in declared order) and strict otherwise
// (missing required keys, unknown variants and wrong lengths are refused).
// Reading does not validate: validate a layout read from outside.
//
// The panel type's own form comes from a specialisation of JsonForm<P> with
//   static json::Value write(const P&);
//   static DockJsonResult<P> read(const json::Value&);
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/value.h"
#include "quarn_ui/docking/model.h"

namespace tavrel::quarn_ui {

// Why a value could not be read: names the offending key, variant or length.
class DockJsonError {
 public:
  // Explicit, so that a plain string never turns into an error by accident.
  explicit DockJsonError(std::string message) : message_(std::move(message)) {}
  const std::string& display() const { return message_; }
  bool operator==(const DockJsonError&) const = default;

 private:
  // The complete text. Readers further out pass it on unchanged, so it names the innermost problem
  // and not the path that leads to it.
  std::string message_;
};

// Either the finished value or the first error met. Readers stop at that error and hand back no
// partly filled value.
template <class T>
using DockJsonResult = std::expected<T, DockJsonError>;

// Declared without a body on purpose of dispatch: a type that has no specialisation fails to
// compile instead of getting some default form.
template <class T>
struct JsonForm;

// The type is deduced from the argument, so the matching JsonForm is chosen at compile time.
template <class T>
json::Value to_json(const T& value) {
  return JsonForm<T>::write(value);
}

// The type appears only in the result and must be written out by the caller, as in
// from_json<Zone>(value).
template <class T>
DockJsonResult<T> from_json(const json::Value& value) {
  return JsonForm<T>::read(value);
}

// Reads a value from JSON text, where a key given twice in one object is
// refused (a parsed json::Value has already merged such keys).
template <class T>
DockJsonResult<T> from_json_text(std::string_view text);

namespace json_form {

// Returns just the error side, which converts to a DockJsonResult of whatever type the calling
// reader returns.
std::unexpected<DockJsonError> fail(std::string message);
// "invalid type: {what the value is}, expected {expected}".
std::unexpected<DockJsonError> invalid_type(const json::Value& got, std::string_view expected);

// The parsed text, duplicate keys refused.
DockJsonResult<json::Value> parse_text(std::string_view text);

// The fields of a record given as an object or as an array in declared order.
class Record {
 public:
  // `optional_tail`: how many trailing fields the array form may leave out.
  static DockJsonResult<Record> open(const json::Value& value, std::string_view type,
                                     std::span<const std::string_view> names, std::size_t optional_tail = 0);
  // The field's value, or null when it is missing.
  const json::Value* get(std::size_t field) const { return values_[field]; }
  // The field's value; missing is an error.
  DockJsonResult<const json::Value*> required(std::size_t field) const;

 private:
  // Pointers into the value given to open(), not copies, so that value must outlive the record.
  // get() indexes without a bounds check: the field number must be a position in the list of names
  // passed to open().
  std::vector<const json::Value*> values_;
  // Views only. The field lists in this header are static constexpr arrays of literals, so they
  // outlast every record.
  std::vector<std::string_view> names_;
};

// An enumeration value: the index of its variant and its payload (null for a
// bare string).
struct Tagged {
  // Position in the list of names given to read_tag(). Readers branch on this number, so
  // reordering such a list changes the meaning of their branches.
  std::size_t variant = 0;
  // Points into the value that was read and owns nothing; that value must stay alive while the
  // payload is in use.
  const json::Value* payload = nullptr;
};
DockJsonResult<Tagged> read_tag(const json::Value& value, std::string_view type,
                                std::span<const std::string_view> names);
// The payload of a variant that carries data; a bare string is refused.
DockJsonResult<const json::Value*> payload(const Tagged& tag, std::string_view kind);

DockJsonResult<float> read_f32(const json::Value& value);
// Takes a pointer so that the result of Record::get() can be passed straight in, null included.
DockJsonResult<std::optional<float>> read_optional_f32(const json::Value* value);
DockJsonResult<std::size_t> read_index(const json::Value& value);
DockJsonResult<bool> read_bool(const json::Value& value);
// Hands back a pointer to the array inside the value, without copying it; the expected text
// supplies the wording for the error.
DockJsonResult<const json::Array*> read_array(const json::Value& value, std::string_view expected);
DockJsonResult<WindowRect> read_rect(const json::Value& value);
DockJsonResult<StackState> read_stack_state(const json::Value& value);
DockJsonResult<std::vector<bool>> read_path(const json::Value& value);

json::Value write_rect(const WindowRect& rect);

// A missing key and an explicit null count as the same thing: no height at all and "height": null
// both read as no height.
inline bool absent(const json::Value* value) { return value == nullptr || value->is_null(); }

// P's reader is not called for null. A panel type must therefore never write itself as null, or a
// present panel would come back as none.
template <class P>
DockJsonResult<std::optional<P>> read_optional(const json::Value* value) {
  if (absent(value)) return std::optional<P>();
  auto read = from_json<P>(*value);
  if (!read) return std::unexpected(read.error());
  return std::optional<P>(std::move(*read));
}

// All or nothing: one unreadable item refuses the whole list. Order and duplicates are kept as
// they stand in the array.
template <class P>
DockJsonResult<std::vector<P>> read_list(const json::Value& value) {
  auto array = read_array(value, "a list");
  if (!array) return std::unexpected(array.error());
  std::vector<P> out;
  out.reserve((*array)->size());
  for (const auto& item : **array) {
    auto read = from_json<P>(item);
    if (!read) return std::unexpected(read.error());
    out.push_back(std::move(*read));
  }
  return out;
}

// Items keep their order, which matters because active indexes such as those of tabs refer to
// positions in the list.
template <class P>
json::Value write_list(const std::vector<P>& items) {
  json::Array out;
  out.reserve(items.size());
  for (const auto& item : items) out.push_back(to_json(item));
  return out;
}

template <class T>
json::Value write_optional(const std::optional<T>& value) {
  // A default-built json::Value is null, the form that absent() recognises when reading.
  return value ? to_json(*value) : json::Value();
}

inline json::Value write_optional_f32(std::optional<float> value) {
  // Widening loses nothing, since a double holds every float exactly; a written 0.1f shows more
  // digits in the text but narrows back to the same float.
  return value ? json::Value(*value) : json::Value();
}

// {name: fields}: a variant with data.
inline json::Value tagged(std::string_view name, json::Value fields) {
  // The object has exactly one key, the variant's name: a tab placement without a neighbour
  // becomes {"Tab": {"before": null}}.
  json::Object out;
  out.insert(std::string(name), std::move(fields));
  return out;
}

// Reads a field with the reader `read` (a const json::Value& -> result).
#define TAVREL_DOCK_JSON_FIELD(var, record, index, read)         \
  auto var##_value = (record).required(index);                   \
  if (!var##_value) return std::unexpected(var##_value.error()); \
  auto var = read(**var##_value);                                \
  if (!var) return std::unexpected(var.error())

}  // namespace json_form

// ---- Plain types ----

template <>
struct JsonForm<SplitAxis> {
  // Used for the axis of a split node, through to_json() and from_json() like the panel type.
  static json::Value write(SplitAxis axis);
  static DockJsonResult<SplitAxis> read(const json::Value& value);
};

template <>
struct JsonForm<Zone> {
  static json::Value write(Zone zone);
  static DockJsonResult<Zone> read(const json::Value& value);
};

template <>
struct JsonForm<SplitSize> {
  // The same form serves split nodes, the optional size of a location and the ResizeSplit action,
  // so a change here alters all three.
  static json::Value write(const SplitSize& size);
  static DockJsonResult<SplitSize> read(const json::Value& value);
};

// ---- Types over panels ----

template <class P>
struct JsonForm<Placement<P>> {
  // The order fixes the variant numbers that read() tests: 0 is Tab, 1 is Split.
  static constexpr std::string_view kNames[] = {"Tab", "Split"};
  static constexpr std::string_view kTabFields[] = {"before"};

  static json::Value write(const Placement<P>& placement) {
    // The two variants differ in shape: Split carries the zone itself, Tab carries a record with
    // one field.
    if (placement.kind == Placement<P>::Kind::Split) return json_form::tagged("Split", to_json(placement.zone));
    json::Object fields;
    fields.insert("before", json_form::write_optional(placement.before));
    return json_form::tagged("Tab", std::move(fields));
  }

  static DockJsonResult<Placement<P>> read(const json::Value& value) {
    using namespace json_form;
    auto tag = read_tag(value, "Placement", kNames);
    if (!tag) return std::unexpected(tag.error());
    // Both variants need data, so the bare string "Tab" is refused even though its only field may
    // be absent. The kind passed along follows the shape: a record for Tab, a single value for
    // Split.
    auto data = payload(*tag, tag->variant == 0 ? "struct variant" : "newtype variant");
    if (!data) return std::unexpected(data.error());
    if (tag->variant == 1) {
      auto zone = from_json<Zone>(**data);
      if (!zone) return std::unexpected(zone.error());
      return Placement<P>::split(*zone);
    }
    auto record = Record::open(**data, "struct variant Placement::Tab", kTabFields);
    if (!record) return std::unexpected(record.error());
    // Uses get() and not required(), so a missing "before" means the same as null: no panel to go
    // before.
    auto before = read_optional<P>(record->get(0));
    if (!before) return std::unexpected(before.error());
    return Placement<P>::tab(std::move(*before));
  }
};

template <class P>
struct JsonForm<StackEntry<P>> {
  // The order serves twice: it is the order of the array form, and the numbers passed to the
  // record below are positions in it. Inserting a field in the middle breaks both.
  static constexpr std::string_view kFields[] = {"panel", "open", "height"};

  static json::Value write(const StackEntry<P>& entry) {
    return json::Object{
        {"panel", to_json(entry.panel)}, {"open", entry.open}, {"height", json_form::write_optional_f32(entry.height)}};
  }

  static DockJsonResult<StackEntry<P>> read(const json::Value& value) {
    using namespace json_form;
    auto record = Record::open(value, "struct StackEntry", kFields);
    if (!record) return std::unexpected(record.error());
    // The macro declares two variables, panel_value for the raw field and panel for the result of
    // reading it, and returns from the enclosing function if either step fails. After it, panel is
    // still a result and must be dereferenced to get the value.
    TAVREL_DOCK_JSON_FIELD(panel, *record, 0, from_json<P>);
    TAVREL_DOCK_JSON_FIELD(open, *record, 1, read_bool);
    // Panel and open are required, but the height may be missing or null, so it bypasses the
    // macro, which would refuse a missing key.
    auto height = read_optional_f32(record->get(2));
    if (!height) return std::unexpected(height.error());
    return StackEntry<P>(std::move(*panel), *open, *height);
  }
};

template <class P>
struct JsonForm<Floating<P>> {
  // All three fields are required when reading; there is no default rectangle or active panel.
  static constexpr std::string_view kFields[] = {"panels", "active", "rect"};

  static json::Value write(const Floating<P>& window) {
    return json::Object{{"panels", json_form::write_list(window.panels)},
                        {"active", window.active},
                        {"rect", json_form::write_rect(window.rect)}};
  }

  static DockJsonResult<Floating<P>> read(const json::Value& value) {
    using namespace json_form;
    auto record = Record::open(value, "struct Floating", kFields);
    if (!record) return std::unexpected(record.error());
    TAVREL_DOCK_JSON_FIELD(panels, *record, 0, read_list<P>);
    TAVREL_DOCK_JSON_FIELD(active, *record, 1, read_index);
    TAVREL_DOCK_JSON_FIELD(rect, *record, 2, read_rect);
    // The active index is taken as read and not compared with the list: two panels with active 5
    // come through here and are left for validation.
    return Floating<P>{std::move(*panels), *active, *rect};
  }
};

template <class P>
struct JsonForm<Node<P>> {
  // The order gives the case numbers in read(): 0 Split, 1 Tabs and, through default, 2 Stack.
  // Keep the two in step.
  static constexpr std::string_view kNames[] = {"Split", "Tabs", "Stack"};
  static constexpr std::string_view kSplitFields[] = {"axis", "size", "first", "second"};
  static constexpr std::string_view kTabsFields[] = {"panels", "active"};
  static constexpr std::string_view kStackFields[] = {"entries"};

  // Recursive: the JSON reader's nesting limit bounds what is read; write
  // validated trees.
  static json::Value write(const Node<P>& node) {
    // The accessors give null for a node of another kind, so they serve as the type test. A split
    // must own both children, because they are dereferenced without a check.
    if (const auto* split = node.as_split())
      return json_form::tagged("Split", json::Object{{"axis", to_json(split->axis)},
                                                     {"size", to_json(split->size)},
                                                     {"first", write(*split->first)},
                                                     {"second", write(*split->second)}});
    if (const auto* tabs = node.as_tabs())
      return json_form::tagged("Tabs",
                               json::Object{{"panels", json_form::write_list(tabs->panels)}, {"active", tabs->active}});
    // What is neither split nor tabs must be a stack, so the pointer is used untested; a fourth
    // kind of node would need its own branch before this line.
    return json_form::tagged("Stack", json::Object{{"entries", json_form::write_list(node.as_stack()->entries)}});
  }

  static DockJsonResult<Node<P>> read(const json::Value& value) {
    using namespace json_form;
    auto tag = read_tag(value, "Node", kNames);
    if (!tag) return std::unexpected(tag.error());
    // Decided once for all three variants: each carries a record, and a bare name such as "Tabs"
    // is refused before the switch.
    auto data = payload(*tag, "struct variant");
    if (!data) return std::unexpected(data.error());
    const json::Value& fields = **data;
    switch (tag->variant) {
      case 0: {
        auto record = Record::open(fields, "struct variant Node::Split", kSplitFields);
        if (!record) return std::unexpected(record.error());
        TAVREL_DOCK_JSON_FIELD(axis, *record, 0, from_json<SplitAxis>);
        TAVREL_DOCK_JSON_FIELD(size, *record, 1, from_json<SplitSize>);
        // The reader named here is this very function, so each child is a full node of its own.
        // The first child is read completely before the second, and an error deep in the tree
        // comes up unchanged.
        TAVREL_DOCK_JSON_FIELD(first, *record, 2, read);
        TAVREL_DOCK_JSON_FIELD(second, *record, 3, read);
        return Node<P>::split(*axis, *size, std::move(*first), std::move(*second));
      }
      case 1: {
        auto record = Record::open(fields, "struct variant Node::Tabs", kTabsFields);
        if (!record) return std::unexpected(record.error());
        TAVREL_DOCK_JSON_FIELD(panels, *record, 0, read_list<P>);
        TAVREL_DOCK_JSON_FIELD(active, *record, 1, read_index);
        return Node<P>::tabs(std::move(*panels), *active);
      }
      // Stands for variant 2. Having it as default means that each path through the switch
      // returns.
      default: {
        auto record = Record::open(fields, "struct variant Node::Stack", kStackFields);
        if (!record) return std::unexpected(record.error());
        TAVREL_DOCK_JSON_FIELD(entries, *record, 0, read_list<StackEntry<P>>);
        return Node<P>::stack(std::move(*entries));
      }
    }
  }
};

template <class P>
struct JsonForm<Layout<P>> {
  // The two fields are treated differently when reading: a missing root means no main tree, but a
  // missing floating list is an error. So {"floating": []} is a complete empty layout and {"root":
  // null} alone is refused.
  static constexpr std::string_view kFields[] = {"root", "floating"};

  static json::Value write(const Layout<P>& layout) {
    return json::Object{{"root", json_form::write_optional(layout.root)},
                        {"floating", json_form::write_list(layout.floating)}};
  }

  static DockJsonResult<Layout<P>> read(const json::Value& value) {
    using namespace json_form;
    auto record = Record::open(value, "struct Layout", kFields);
    if (!record) return std::unexpected(record.error());
    auto root = read_optional<Node<P>>(record->get(0));
    if (!root) return std::unexpected(root.error());
    TAVREL_DOCK_JSON_FIELD(floating, *record, 1, read_list<Floating<P>>);
    // Built only after both parts have been read, so a failure cannot leave a layout with a root
    // but without its windows.
    Layout<P> out;
    out.root = std::move(*root);
    out.floating = std::move(*floating);
    return out;
  }
};

template <class P>
struct JsonForm<Location<P>> {
  // The sibling list stands last because the array form can leave out only trailing fields. A new
  // field placed before it would shift the meaning of stored arrays.
  static constexpr std::string_view kFields[] = {"floating", "anchor", "placement", "size", "stack", "sibling"};

  static json::Value write(const Location<P>& location) {
    // Starts as null and stays so for a location without a stack state.
    json::Value stack;
    // The stack state is written as an array and not as an object: an open entry without a fixed
    // height becomes [true, null].
    if (location.stack)
      stack = json::Array{location.stack->open, json_form::write_optional_f32(location.stack->height)};
    return json::Object{{"floating", location.floating ? json_form::write_rect(*location.floating) : json::Value()},
                        {"anchor", json_form::write_optional(location.anchor)},
                        {"placement", to_json(location.placement)},
                        {"size", json_form::write_optional(location.size)},
                        {"stack", std::move(stack)},
                        {"sibling", json_form::write_list(location.sibling)}};
  }

  static DockJsonResult<Location<P>> read(const json::Value& value) {
    using namespace json_form;
    // The final 1 allows the array form to stop after five fields, without sibling; an array of
    // four is still refused.
    auto record = Record::open(value, "struct Location", kFields, 1);
    if (!record) return std::unexpected(record.error());
    Location<P> out;
    // A rectangle is read by a plain function and not through JsonForm, so the test for null is
    // spelled out here in place of read_optional().
    if (!absent(record->get(0))) {
      auto rect = read_rect(*record->get(0));
      if (!rect) return std::unexpected(rect.error());
      out.floating = *rect;
    }
    auto anchor = read_optional<P>(record->get(1));
    if (!anchor) return std::unexpected(anchor.error());
    out.anchor = std::move(*anchor);
    // The only field that must be present; the other five may be missing from an object or null.
    TAVREL_DOCK_JSON_FIELD(placement, *record, 2, from_json<Placement<P>>);
    out.placement = std::move(*placement);
    auto size = read_optional<SplitSize>(record->get(3));
    if (!size) return std::unexpected(size.error());
    out.size = *size;
    if (!absent(record->get(4))) {
      auto stack = read_stack_state(*record->get(4));
      if (!stack) return std::unexpected(stack.error());
      out.stack = *stack;
    }
    // When the list is absent, out keeps the value a new Location starts with.
    if (!absent(record->get(5))) {
      auto sibling = read_list<P>(*record->get(5));
      if (!sibling) return std::unexpected(sibling.error());
      out.sibling = std::move(*sibling);
    }
    return out;
  }
};

// {"Variant": {fields}}, as the surface's gestures are handed on and as
// requests carry them.
template <class P>
struct JsonForm<Action<P>> {
  using A = Action<P>;
  // The order must match both the alternatives of the action's variant, since write() picks the
  // name by index, and the case numbers in read(). A new action has to take the same position in
  // all three.
  static constexpr std::string_view kNames[] = {"Move",   "Float",        "Close",       "Activate",     "Open",
                                                "OpenAt", "MoveFloating", "ResizeSplit", "SetStackOpen", "ResizeStack"};
  static constexpr std::string_view kPanelAnchorPlacement[] = {"panel", "anchor", "placement"};
  static constexpr std::string_view kPanelRect[] = {"panel", "rect"};
  static constexpr std::string_view kPanel[] = {"panel"};
  static constexpr std::string_view kPanelAnchor[] = {"panel", "anchor"};
  static constexpr std::string_view kPathSize[] = {"path", "size"};
  static constexpr std::string_view kPanelOpen[] = {"panel", "open"};
  static constexpr std::string_view kPanelHeight[] = {"panel", "height"};

  static json::Value write(const Action<P>& action) {
    using json_form::tagged;
    using json_form::write_optional;
    // For example, an action holding the first alternative has index 0 and is written under
    // "Move".
    const std::string_view name = kNames[action.value.index()];
    return std::visit(
        [&](const auto& a) -> json::Value {
          using T = std::remove_cvref_t<decltype(a)>;
          json::Object fields;
          // The one action addressed by a path instead of a panel, so it is kept apart from the
          // branch that writes "panel" for all the others.
          if constexpr (std::is_same_v<T, typename A::ResizeSplit>) {
            json::Array path;
            path.reserve(a.path.size());
            // A vector of bool stores packed bits; naming the element type makes each one a plain
            // boolean for the JSON array.
            for (const bool second : a.path) path.emplace_back(second);
            fields.insert("path", std::move(path));
            fields.insert("size", to_json(a.size));
          } else {
            fields.insert("panel", to_json(a.panel));
            // The tests must be made at compile time: a.anchor would not compile for an action
            // without that member. Close and Activate match none of the branches and keep just
            // their panel.
            if constexpr (std::is_same_v<T, typename A::Move> || std::is_same_v<T, typename A::OpenAt>) {
              fields.insert("anchor", to_json(a.anchor));
              fields.insert("placement", to_json(a.placement));
            } else if constexpr (std::is_same_v<T, typename A::Float> || std::is_same_v<T, typename A::MoveFloating>) {
              fields.insert("rect", json_form::write_rect(a.rect));
            } else if constexpr (std::is_same_v<T, typename A::Open>) {
              // Open may come without an anchor and then writes null, whereas Move and OpenAt
              // above always have one.
              fields.insert("anchor", write_optional(a.anchor));
            } else if constexpr (std::is_same_v<T, typename A::SetStackOpen>) {
              fields.insert("open", a.open);
            } else if constexpr (std::is_same_v<T, typename A::ResizeStack>) {
              fields.insert("height", json_form::write_optional_f32(a.height));
            }
          }
          return tagged(name, std::move(fields));
        },
        action.value);
  }

  static DockJsonResult<Action<P>> read(const json::Value& value) {
    using namespace json_form;
    auto tag = read_tag(value, "Action", kNames);
    if (!tag) return std::unexpected(tag.error());
    auto data = payload(*tag, "struct variant");
    if (!data) return std::unexpected(data.error());
    const json::Value& fields = **data;
    // Built as a string that lives until the function returns, because the record is opened with a
    // view of it. For variant 0 it reads "struct variant Action::Move" and appears in error texts.
    const std::string type = "struct variant Action::" + std::string(kNames[tag->variant]);

    // Passes no optional tail, so an array form must list every field. Open without an anchor is
    // either an object lacking that key or an array with null in second place.
    auto open = [&](std::span<const std::string_view> names) { return Record::open(fields, type, names); };
    switch (tag->variant) {
      // Actions with the same fields share a case and are told apart only at the end, by the
      // variant number; here 0 gives Move and 5 gives OpenAt.
      case 0:
      case 5: {
        auto record = open(kPanelAnchorPlacement);
        if (!record) return std::unexpected(record.error());
        TAVREL_DOCK_JSON_FIELD(panel, *record, 0, from_json<P>);
        TAVREL_DOCK_JSON_FIELD(anchor, *record, 1, from_json<P>);
        TAVREL_DOCK_JSON_FIELD(placement, *record, 2, from_json<Placement<P>>);
        if (tag->variant == 0) return A(typename A::Move{*panel, *anchor, *placement});
        return A(typename A::OpenAt{*panel, *anchor, *placement});
      }
      // Float and MoveFloating both take a panel and a rectangle, so only the type built at the
      // end differs.
      case 1:
      case 6: {
        auto record = open(kPanelRect);
        if (!record) return std::unexpected(record.error());
        TAVREL_DOCK_JSON_FIELD(panel, *record, 0, from_json<P>);
        TAVREL_DOCK_JSON_FIELD(rect, *record, 1, read_rect);
        if (tag->variant == 1) return A(typename A::Float{*panel, *rect});
        return A(typename A::MoveFloating{*panel, *rect});
      }
      case 2:
      case 3: {
        auto record = open(kPanel);
        if (!record) return std::unexpected(record.error());
        TAVREL_DOCK_JSON_FIELD(panel, *record, 0, from_json<P>);
        if (tag->variant == 2) return A(typename A::Close{*panel});
        return A(typename A::Activate{*panel});
      }
      case 4: {
        auto record = open(kPanelAnchor);
        if (!record) return std::unexpected(record.error());
        TAVREL_DOCK_JSON_FIELD(panel, *record, 0, from_json<P>);
        // Read through get(), so a missing anchor is accepted here, unlike in the case for Move
        // and OpenAt.
        auto anchor = read_optional<P>(record->get(1));
        if (!anchor) return std::unexpected(anchor.error());
        return A(typename A::Open{*panel, *anchor});
      }
      case 7: {
        auto record = open(kPathSize);
        if (!record) return std::unexpected(record.error());
        // Yields the booleans that write() stored one by one. Whether the path leads to a split in
        // some layout cannot be known here.
        TAVREL_DOCK_JSON_FIELD(path, *record, 0, read_path);
        TAVREL_DOCK_JSON_FIELD(size, *record, 1, from_json<SplitSize>);
        return A(typename A::ResizeSplit{std::move(*path), *size});
      }
      case 8: {
        auto record = open(kPanelOpen);
        if (!record) return std::unexpected(record.error());
        TAVREL_DOCK_JSON_FIELD(panel, *record, 0, from_json<P>);
        // Called open_flag because open is already the lambda that opens the record.
        TAVREL_DOCK_JSON_FIELD(open_flag, *record, 1, read_bool);
        return A(typename A::SetStackOpen{*panel, *open_flag});
      }
      // Stands for the last name, ResizeStack. A null or missing height is passed on as no height
      // and is not an error.
      default: {
        auto record = open(kPanelHeight);
        if (!record) return std::unexpected(record.error());
        TAVREL_DOCK_JSON_FIELD(panel, *record, 0, from_json<P>);
        auto height = read_optional_f32(record->get(1));
        if (!height) return std::unexpected(height.error());
        return A(typename A::ResizeStack{*panel, *height});
      }
    }
  }
};

template <class T>
DockJsonResult<T> from_json_text(std::string_view text) {
  // The parsed value is local and gone on return, so what a JsonForm reads must own its data; a
  // panel type that kept a view into the JSON would dangle.
  auto value = json_form::parse_text(text);
  if (!value) return std::unexpected(value.error());
  return from_json<T>(*value);
}

}  // namespace tavrel::quarn_ui

#undef TAVREL_DOCK_JSON_FIELD
