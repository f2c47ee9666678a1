// The template model of an XFA form: subforms, fields, boilerplate draws,
// exclusion groups and areas, with the page areas that say where content may
// go. Plain data: built once by the template parser, never pointing back into
// the XML, read-only afterwards (stages that change a template work on a deep
// copy). Lengths are in points; lists keep document order.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace tavrel::xfa::model {

// --- Texts that many nodes repeat ---

// A text kept once however many nodes hold it: the names, fonts, scripts and
// help texts of a form's repeated rows are the same texts, and a form of a
// million same-named subforms holds its one name once. Immutable; a copy
// shares the text, and a text set anew replaces it. Reads as
// std::optional<std::string> does, except that an absent text reads as
// empty instead of being undefined.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::nullopt_t) {}  // NOLINT: as std::optional
  SharedText(std::string text)
      : p_(std::make_shared<const std::string>(std::move(text))) {}  // NOLINT: as std::optional
  SharedText(const char* text) : SharedText(std::string(text)) {}    // NOLINT: as std::optional
  SharedText(std::optional<std::string> text) {                      // NOLINT: as std::optional
    if (text) p_ = std::make_shared<const std::string>(std::move(*text));
  }

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const std::string& operator*() const { return p_ ? *p_ : empty(); }
  const std::string* operator->() const { return &**this; }
  std::string value_or(std::string_view fallback) const { return std::string(p_ ? std::string_view(*p_) : fallback); }
  // Whether both hold their text in the same place.
  bool shares(const SharedText& other) const { return p_ == other.p_; }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.has_value() == b.has_value() && (a.p_ == b.p_ || *a == *b);
  }
  // A text compares equal to the same text; an absent one to none.
  template <class S>
  requires std::convertible_to<const S&, std::string_view>
  friend bool operator==(const SharedText& a, const S& b) {
    return a.has_value() && std::string_view(*a) == std::string_view(b);
  }

 private:
  static const std::string& empty() {
    static const std::string none;
    return none;
  }

  std::shared_ptr<const std::string> p_;
};

// Gives each distinct text one SharedText, for the parse of one template.
class TextPool {
 public:
  SharedText operator()(std::string_view text) {
    if (auto at = texts_.find(text); at != texts_.end()) return at->second;
    SharedText shared{std::string(text)};
    // The key views the pooled text, which never moves.
    texts_.emplace(std::string_view(*shared), shared);
    return shared;
  }
  SharedText operator()(const std::optional<std::string>& text) {
    return text ? (*this)(std::string_view(*text)) : SharedText();
  }

 private:
  std::unordered_map<std::string_view, SharedText> texts_;
};

// --- Enumerations, with the template texts that select them ---

enum class Presence : std::uint8_t { Visible, Invisible, Hidden, Inactive };
enum class Access : std::uint8_t { Open, ReadOnly, Protected, NonInteractive };
enum class VAlign : std::uint8_t { Top, Middle, Bottom };
enum class Stroke : std::uint8_t { Solid, Dashed, Dotted, Relief };
enum class UiKind : std::uint8_t {
  TextEdit,
  NumericEdit,
  DateTimeEdit,
  CheckButton,
  ChoiceList,
  Button,
  Signature,
  ImageEdit,
  Barcode,
  PasswordEdit,
  Other,
};
enum class Placement : std::uint8_t { Left, Right, Top, Bottom, Inline };
enum class ScriptLanguage : std::uint8_t { JavaScript, FormCalc };
enum class PageRole : std::uint8_t { PageNumber, PageCount };

// A horizontal alignment; compares and switches like an enumeration.
class HAlign {
 public:
  enum Value : std::uint8_t { Left, Center, Right, Justify };
  constexpr HAlign(Value v) : v_(v) {}
  constexpr operator Value() const { return v_; }
  // Trimmed: "left", "center", "right", "justify" and "justifyAll" (both
  // Justify); any other text, or none, gives no alignment.
  static std::optional<HAlign> parse(std::optional<std::string_view> text);

 private:
  Value v_;
};

// How a container places its children.
class Layout {
 public:
  enum Value : std::uint8_t { Position, Tb, LrTb, RlTb, Table, Row };
  constexpr Layout(Value v) : v_(v) {}
  constexpr operator Value() const { return v_; }
  // Trimmed: "tb", "lr-tb", "rl-tb", "table", "row"; anything else, or none,
  // gives Position.
  static Layout parse(std::optional<std::string_view> text);

 private:
  Value v_;
};

// Trimmed: "invisible", "hidden", "inactive"; anything else, or none, Visible.
Presence parse_presence(std::optional<std::string_view> text);
// Exact: "readOnly", "protected", "nonInteractive"; anything else Open.
Access parse_access(std::optional<std::string_view> text);
// Trimmed: "top", "middle", "bottom"; anything else none.
std::optional<VAlign> parse_v_align(std::optional<std::string_view> text);
// Exact: "dashed", "dashDot", "dashDotDot" Dashed; "dotted" Dotted; "raised",
// "lowered", "etched", "embossed" Relief; anything else Solid.
Stroke parse_stroke(std::optional<std::string_view> text);
// Exact: "right", "top", "bottom", "inline"; anything else Left.
Placement parse_placement(std::optional<std::string_view> text);
// The kind of a field's widget from the widget element's local name.
UiKind ui_kind_of(std::string_view element_name);
// JavaScript when the content type, lower-cased, contains "javascript".
ScriptLanguage script_language_of(std::optional<std::string_view> content_type);

// --- Looks ---

// Components in 0 to 1.
struct Color {
  double r = 0;
  double g = 0;
  double b = 0;

  // Three comma-separated numbers in 0 to 255 (each trimmed; more pieces
  // are ignored): each divided by 255 and clamped to 0..1, an infinite or
  // not-a-number component taken as 0. Fewer pieces, or one that does not
  // read as a number, give none.
  static std::optional<Color> parse(std::string_view text);

  friend bool operator==(const Color&, const Color&) = default;
};

// An optional part that most containers leave out, kept on the heap so that
// it costs a container without it one pointer: a form of a million
// containers is mostly containers without borders or captions. Reads as
// std::optional does.
template <class T>
class HeapOptional {
 public:
  HeapOptional() = default;
  HeapOptional(std::nullopt_t) {}                                       // NOLINT: as std::optional
  HeapOptional(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: as std::optional
  HeapOptional(std::optional<T> value) {                                // NOLINT: as std::optional
    if (value) p_ = std::make_unique<T>(std::move(*value));
  }
  HeapOptional(const HeapOptional& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  HeapOptional(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(const HeapOptional& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;
  ~HeapOptional() = default;

  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  void reset() { p_.reset(); }

  friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a.p_ == *b.p_);
  }

 private:
  std::unique_ptr<T> p_;
};

// Insets inside a box.
struct Margin {
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;
  friend bool operator==(const Margin&, const Margin&) = default;
};

// One side of a border, or the stroke of a line.
struct Edge {
  // 0: no stroke.
  double thickness = 0.5;
  Color color;
  Presence presence = Presence::Visible;
  Stroke stroke = Stroke::Solid;
  friend bool operator==(const Edge&, const Edge&) = default;
};

struct Border {
  // Absent: no background.
  std::optional<Color> fill;
  // Top, right, bottom, left.
  std::array<Edge, 4> edges{};
  Presence presence = Presence::Visible;
  friend bool operator==(const Border&, const Border&) = default;
};

// Every field may be unset, which means "inherit".
struct Font {
  SharedText typeface;
  std::optional<double> size;
  std::optional<Color> color;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  friend bool operator==(const Font&, const Font&) = default;
};

// A paragraph format; every field may be unset.
struct Para {
  std::optional<HAlign> h_align;
  std::optional<VAlign> v_align;
  std::optional<double> line_height;
  std::optional<double> margin_left;
  std::optional<double> margin_right;
  std::optional<double> space_above;
  std::optional<double> space_below;
  // Negative: a hanging indent.
  std::optional<double> text_indent;
  friend bool operator==(const Para&, const Para&) = default;
};

// What every container (subform, area, field, draw, exclusion group) shares.
struct Common {
  // Absent when not given or empty.
  SharedText name;
  // As written, also when empty.
  SharedText id;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> w;
  std::optional<double> h;
  std::optional<double> min_w;
  std::optional<double> max_w;
  std::optional<double> min_h;
  std::optional<double> max_h;
  Presence presence = Presence::Visible;
  Margin margin;
  HeapOptional<Border> border;
  Font font;
  Para para;
  // Table columns spanned, 1 to 64.
  std::uint32_t col_span = 1;
  friend bool operator==(const Common&, const Common&) = default;
};

// --- Values ---

// A piece of text in one style; unset flags inherit the container's font.
struct Run {
  std::string text;
  // The id of a field whose value is shown in place of the run.
  std::optional<std::string> embed;
  // Above 0 only.
  std::optional<double> size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  friend bool operator==(const Run&, const Run&) = default;
};

struct Paragraph {
  std::vector<Run> runs;
  std::optional<HAlign> align;
  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

struct RichText {
  std::vector<Paragraph> paragraphs;
  // The paragraphs' texts (their runs' texts run together) joined with LF.
  std::string plain() const;
  friend bool operator==(const RichText&, const RichText&) = default;
};

// The content of a "value" element of a field, a draw or a caption.
struct Value {
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Rich {
    RichText rich;
    friend bool operator==(const Rich&, const Rich&) = default;
  };
  struct Image {
    // Empty when not given.
    std::string content_type;
    std::vector<std::uint8_t> data;
    friend bool operator==(const Image&, const Image&) = default;
  };
  struct Line {
    Edge edge;
    // Rises from the bottom left to the top right ("slope" is "/").
    bool slope_up = false;
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct Rectangle {
    Border border;
    friend bool operator==(const Rectangle&, const Rectangle&) = default;
  };
  // An ellipse, or a part of one, inscribed in the content box.
  struct Arc {
    Edge edge;
    // Absent: not filled.
    std::optional<Color> fill;
    // Degrees, counter-clockwise from three o'clock.
    double start = 0;
    double sweep = 360;
    // A circle of the box's smaller side, centred in it.
    bool circular = false;
    friend bool operator==(const Arc&, const Arc&) = default;
  };
  // In this order.
  std::variant<Empty, Text, Rich, Image, Line, Rectangle, Arc> content;
  friend bool operator==(const Value&, const Value&) = default;
};

struct Script {
  // The event that runs it ("click" by default), or "calculate" or "validate".
  SharedText activity;
  // Trimmed; may be empty.
  SharedText text;
  ScriptLanguage language = ScriptLanguage::FormCalc;
  friend bool operator==(const Script&, const Script&) = default;
};

struct Caption {
  Placement placement = Placement::Left;
  // 0 or more.
  std::optional<double> reserve;
  Presence presence = Presence::Visible;
  Value value;
  Font font;
  Para para;
  friend bool operator==(const Caption&, const Caption&) = default;
};

// --- Containers ---

// An owned value on the heap that copies deeply, so that a Node is small.
template <class T>
class Box {
 public:
  explicit Box(T&& value) : p_(std::make_unique<T>(std::move(value))) {}
  explicit Box(const T& value) : p_(std::make_unique<T>(value)) {}
  Box(const Box& other) : p_(std::make_unique<T>(*other.p_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) p_ = std::make_unique<T>(*other.p_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }

  friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }

 private:
  std::unique_ptr<T> p_;
};

struct Subform;
struct Area;
struct Field;
struct Draw;
struct ExclGroup;

// One content node.
class Node {
 public:
  // In this order.
  enum class Kind : std::uint8_t { Subform, Area, Field, Draw, ExclGroup };

  Node(Subform value);
  Node(Area value);
  Node(Field value);
  Node(Draw value);
  Node(ExclGroup value);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  // The node as that kind; null for another kind.
  const Subform* subform() const;
  const Area* area() const;
  const Field* field() const;
  const Draw* draw() const;
  const ExclGroup* excl_group() const;
  Subform* subform();
  Area* area();
  Field* field();
  Draw* draw();
  ExclGroup* excl_group();
  // The shared part of whichever kind it is.
  const Common& common() const;
  Common& common();

  friend bool operator==(const Node&, const Node&) = default;

 private:
  std::variant<Box<Subform>, Box<Area>, Box<Field>, Box<Draw>, Box<ExclGroup>> v_;
};

// An interactive field.
struct Field {
  Common common;
  UiKind kind = UiKind::TextEdit;
  // The default value.
  Value value;
  HeapOptional<Caption> caption;
  HeapOptional<Border> ui_border;
  Margin ui_margin;
  // Size of a check box or radio button; above 0 only.
  std::optional<double> mark_size;
  // Radio-button look.
  bool round = false;
  bool multi_line = false;
  // Above 0 only.
  std::optional<std::uint32_t> max_chars;
  bool numeric = false;
  Access access = Access::Open;
  // Choice lists: a list box rather than a drop-down; several choices; free text.
  bool list_open = false;
  bool multi_select = false;
  bool text_entry = false;
  // Displayed choices and, parallel to them, the saved values (at most 1,000 each).
  std::vector<std::string> items;
  std::vector<std::string> save_items;
  std::vector<Script> events;
  std::optional<Script> calculate;
  std::optional<Script> validate;
  SharedText validate_message;
  SharedText tool_tip;
  SharedText picture;

  // The value to store for a text as displayed: unchanged except in choice
  // lists, where each chosen line (the first that is not blank, or for
  // several choices each one, at most as many as there are items) is
  // trimmed and mapped from its displayed item to the saved value at the
  // same place; several are joined with LF.
  std::string saved_value(std::string_view text) const;

  friend bool operator==(const Field&, const Field&) = default;
};

// Boilerplate.
struct Draw {
  Common common;
  Value value;
  friend bool operator==(const Draw&, const Draw&) = default;
};

// Positioned content grouped.
struct Area {
  Common common;
  std::vector<Node> children;
  friend bool operator==(const Area&, const Area&) = default;
};

// A radio-button group.
struct ExclGroup {
  Common common;
  std::vector<Field> fields;
  std::vector<Script> events;
  SharedText tool_tip;
  Layout layout = Layout::Position;
  friend bool operator==(const ExclGroup&, const ExclGroup&) = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// One master page.
struct PageArea {
  // Kept even when empty.
  SharedText name;
  SharedText id;
  // 1 to 14,400.
  double width = 612;
  double height = 792;
  // Where flowed content may go; never empty.
  std::vector<Rect> content_areas{Rect{0, 0, 612, 792}};
  // The page's own content.
  std::vector<Node> nodes;
  // Absent: unlimited.
  std::optional<std::uint32_t> max_occur = 1;
  friend bool operator==(const PageArea&, const PageArea&) = default;
};

struct PageSet {
  // Nested page sets flattened in.
  std::vector<PageArea> page_areas;
  friend bool operator==(const PageSet&, const PageSet&) = default;
};

// A container that flows or positions its children and may repeat.
// A named JavaScript object of a subform's "variables": its functions and
// variables are members of one object that scripts of the subform and below
// reach by its name.
struct ScriptObject {
  SharedText name;
  SharedText text;
  friend bool operator==(const ScriptObject&, const ScriptObject&) = default;
};

// Where a break leads: the next content area, or a new page, of the page
// area `target` names (by name or id) when it names one. A break to the page
// area already in use is not taken unless `start_new`.
struct BreakTarget {
  bool content_area = false;
  SharedText target;
  bool start_new = false;
  friend bool operator==(const BreakTarget&, const BreakTarget&) = default;
};

struct Subform {
  Common common;
  Layout layout = Layout::Position;
  std::vector<Node> children;
  std::vector<Script> events;
  // At most 1,000, each named; FormCalc scripts are not objects and are left
  // out.
  std::vector<ScriptObject> variables;
  // 0 to 1,000.
  std::uint32_t min_occur = 1;
  // At least min_occur, at most 1,000; absent: unlimited.
  std::optional<std::uint32_t> max_occur = 1;
  // Between min_occur and the maximum.
  std::uint32_t initial_occur = 1;
  // Table columns: at most 256, each 0 or more.
  std::vector<double> column_widths;
  std::optional<PageSet> page_set;
  bool break_before = false;
  bool break_after = false;
  BreakTarget before_target;
  BreakTarget after_target;
  // Kept in one content area (keep intact contentArea or pageArea) rather
  // than split where the area ends.
  bool keep_intact = false;
  // The row subform a table repeats when it continues in a new content area.
  SharedText overflow_leader;
  // The subform drawn at the end of each content area its content overflows.
  SharedText overflow_trailer;
  friend bool operator==(const Subform&, const Subform&) = default;
};

struct Template {
  Subform root;
  // Fields that show a page number or the page count: their id and role.
  std::vector<std::pair<std::string, PageRole>> page_roles;
  friend bool operator==(const Template&, const Template&) = default;
};

// A parsed template as the engine keeps it.
using SharedTemplate = std::shared_ptr<const Template>;

inline Node::Node(Subform value) : v_(Box<Subform>(std::move(value))) {}
inline Node::Node(Area value) : v_(Box<Area>(std::move(value))) {}
inline Node::Node(Field value) : v_(Box<Field>(std::move(value))) {}
inline Node::Node(Draw value) : v_(Box<Draw>(std::move(value))) {}
inline Node::Node(ExclGroup value) : v_(Box<ExclGroup>(std::move(value))) {}

}  // namespace tavrel::xfa::model
