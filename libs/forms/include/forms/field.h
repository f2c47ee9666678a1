// The form field model: the AcroForm field tree of a document flattened into
// one `Field` per terminal field, with its widgets, and the small readers the
// walk uses. Reading never fails and never changes the document: anything
// malformed is skipped or read as its default.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "cos/object.h"
#include "forms/af.h"
#include "forms/button.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::forms {

// In this order; the variant names are also the kinds' display names.
enum class FieldKind : std::uint8_t { Text, CheckBox, Radio, PushButton, Combo, List, Signature };

// "Text", "CheckBox", …
std::string_view kind_name(FieldKind kind);

// The field flags (/Ff) the library tests.
namespace flag {
inline constexpr std::uint32_t kReadOnly = 0x1;
inline constexpr std::uint32_t kRequired = 0x2;
inline constexpr std::uint32_t kNoToggleToOff = 0x4000;
inline constexpr std::uint32_t kRadio = 0x8000;
inline constexpr std::uint32_t kPushButton = 0x10000;
inline constexpr std::uint32_t kCombo = 0x20000;
inline constexpr std::uint32_t kEdit = 0x40000;
inline constexpr std::uint32_t kMultiSelect = 0x200000;
}  // namespace flag

// A value handed to the writing operations, in this order: a text (also
// accepted by check boxes, radio groups and choice fields), a check state,
// the chosen radio button (none: no button) and the chosen items.
struct FieldValue {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Check {
    bool on = false;
    bool operator==(const Check&) const = default;
  };
  struct Radio {
    std::optional<std::string> choice;
    bool operator==(const Radio&) const = default;
  };
  struct Choice {
    std::vector<std::string> items;
    bool operator==(const Choice&) const = default;
  };
  std::variant<Text, Check, Radio, Choice> value;

  bool operator==(const FieldValue&) const = default;

  // As messages show it: Text("a"), Check(true), Radio(None),
  // Radio(Some("x")), Choice(["A", "B"]).
  std::string debug() const;
};

using Rect = std::array<double, 4>;

// One widget annotation of a field.
struct Widget {
  // The annotation; for a field merged with its widget, the field itself.
  cos::ObjRef object;
  // The first page (0-based) whose /Annots holds the widget.
  std::optional<std::size_t> page;
  // /Rect normalised (x0 <= x1, y0 <= y1); all zero when unusable.
  Rect rect{};
  // Check boxes and radio buttons: the first normal appearance state that is
  // not "Off".
  std::optional<std::string> on_state;
  // /AS.
  std::optional<std::string> state;
  // The place in the document's tab order; none when on no page.
  std::optional<std::size_t> tab;
  // /MK /R: 0, 90, 180 or 270.
  int rotation = 0;
  // Annotation flag Locked.
  bool locked = false;
  // Annotation flag Hidden or NoView.
  bool hidden = false;

  bool operator==(const Widget&) const = default;
};

namespace af {

// The scripts of a field's additional actions: the recognised ones as typed
// values, the others kept as text and named in `unparsed`.
struct Actions {
  std::optional<Validate> validate;
  // "format", "keystroke", "validate", "calculate", in that order.
  std::vector<std::string_view> unparsed;
  std::optional<std::string> format_script;
  std::optional<std::string> keystroke_script;
  std::optional<std::string> validate_script;
  std::optional<std::string> calculate_script;
  std::optional<Calculate> calculate;
  Format format;

  bool operator==(const Actions&) const = default;
};

}  // namespace af

// One terminal field (a plain record, copied freely).
struct Field {
  // The partial names of the field and its ancestors joined with "."; may be
  // empty.
  std::string name;
  FieldKind kind = FieldKind::Text;
  std::vector<std::string> value;
  std::vector<std::string> default_value;
  // /Ff, inherited.
  std::uint32_t flags = 0;
  // /MaxLen, inherited.
  std::optional<std::uint64_t> max_length;
  // /Opt of the field itself: (export text, display text).
  std::vector<std::pair<std::string, std::string>> options;
  // /DA, inherited, else the form's, else "/Helv 0 Tf 0 g".
  std::string da;
  // /Q, inherited, else the form's, else 0.
  std::int64_t alignment = 0;
  // /TU of the field itself.
  std::optional<std::string> tooltip;
  // In /Kids order, or the field itself when merged with its widget.
  std::vector<Widget> widgets;
  af::Actions actions;
  // Push buttons only: what the button does.
  std::optional<af::ButtonAction> button;
  // The terminal field dictionary; writes of the value go there.
  cos::ObjRef object;

  // Whether any widget is locked.
  bool locked() const;
  // The widget state that stands for a value text: a widget's on-state equal
  // to it, else (one option per widget) the on-state of the widget at the
  // first option whose export text equals it.
  std::optional<std::string> state_for(std::string_view text) const;
  // Check boxes and radio groups with one option per widget.
  bool one_option_per_widget() const;
  // The export value of widget i: its option's export text, else its
  // on-state; none without an on-state.
  std::optional<std::string> export_of(std::size_t i) const;
  // The export value that a state name stands for; the name itself when no
  // widget has that on-state.
  std::string export_for_state(std::string_view state) const;

  bool operator==(const Field&) const = default;
};

// What the field tree hands down to its kids.
struct Inherited {
  std::string name;
  std::optional<std::string> type_name;
  std::optional<std::uint32_t> flags;
  // /V and /DV as stored, unresolved (shared: many kids inherit one value).
  std::shared_ptr<const cos::Object> value;
  std::shared_ptr<const cos::Object> default_value;
  std::optional<std::string> da;
  std::optional<std::int64_t> alignment;
  std::optional<std::uint64_t> max_length;
};

// Where a reference stands in the pages' /Annots arrays: the first page
// (0-based) that holds it and its position there.
struct PageSlot {
  std::size_t page = 0;
  std::size_t position = 0;
};

// The first slot of each reference, kept sorted by reference: a file of a few
// hundred thousand links names that many annotations, and a hash map of them
// all is about three times the size. Slots are added in document order, then
// `seal` is called once before any lookup.
class PageMap {
 public:
  void reserve(std::size_t n) { entries_.reserve(n); }
  void add(cos::ObjRef ref, PageSlot slot);
  // Sorts the table; of a reference added more than once the first slot stays.
  void seal();
  std::optional<PageSlot> find(cos::ObjRef ref) const;
  // The reference's place in the sealed table (0 .. size() - 1).
  std::optional<std::size_t> index(cos::ObjRef ref) const;
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    cos::ObjRef ref;
    std::uint32_t page = 0;
    std::uint32_t position = 0;
  };
  void compact();
  const Entry* entry(cos::ObjRef ref) const;
  std::vector<Entry> entries_;
  // The entries when last compacted.
  std::size_t unique_ = 0;
};

// The walk's memory across all walks of one listing.
struct WalkState {
  // Every field-tree node already walked.
  std::unordered_set<cos::ObjRef> visited;
  // The page references in document order, read when first needed.
  std::optional<std::vector<cos::ObjRef>> pages;
  // The bytes of text taken from the file so far.
  std::uint64_t text = 0;
};

// Nodes deeper than this are not read.
inline constexpr std::uint32_t kMaxFieldDepth = 64;
// A listing takes at most this much text from the file (names, values,
// scripts, …): a huge name inherited by many kids cannot exhaust memory.
inline constexpr std::uint64_t kMaxListingText = 256ull << 20;

// Appends the terminal fields at and below `ref` (depth 0 for the form's top
// fields) to `out`.
void walk(const cos::Document& doc, cos::ObjRef ref, const Inherited& parent, const PageMap& pages, WalkState& state,
          std::vector<Field>& out, std::uint32_t depth);

// The text of a PDF name: valid UTF-8 with "#" written "#23", else every byte
// outside 0x21..0x7E and "#" written as "#" and two upper-case hex digits.
std::string name_text(std::string_view bytes);
// The inverse: "#" and two hex digits become that byte.
std::string name_bytes(std::string_view text);

// The texts of a /V or /DV value.
std::vector<std::string> values_of(const cos::Document& doc, const cos::Object* value);

// The JavaScript text of an action.
std::optional<std::string> script(const cos::Document& doc, const cos::Object& action);

namespace appearance {
// The widget's /MK /R: 0, 90, 180 or 270.
int mk_rotation(const cos::Document& doc, const cos::Dict& widget);
}  // namespace appearance

}  // namespace tavrel::forms
