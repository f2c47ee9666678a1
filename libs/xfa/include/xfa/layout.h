// Laying the form out: the laid-out form (pages of items and widgets), the
// state of one layout run (`Layouter`), the formatting a node inherits
// (`Ctx`), and the sizing of every template node for a width. Lengths are
// points, the origin at the top-left of a page, y growing downwards. The
// layouter refers to the template's nodes, never copies them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "xfa/error.h"
#include "xfa/model.h"
#include "xfa/text.h"

namespace tavrel::xfa::data {
struct DataNode;
}

namespace tavrel::xfa::layout {

// --- Limits ---

inline constexpr std::size_t kMaxPages = 500;
inline constexpr std::size_t kMaxWarnings = 100;
inline constexpr std::uint64_t kMaxItems = 400'000;
// Size computations of one layout; the next one is refused.
inline constexpr std::uint64_t kMaxSteps = 2'000'000;
// Nodes deeper than this are not looked into.
inline constexpr std::size_t kMaxDepth = 64;
// Instances of one repeated subform.
inline constexpr std::uint32_t kMaxInstances = 50;

// --- The laid-out form ---

struct WidgetBorder {
  std::optional<model::Color> border_color;
  std::optional<model::Color> background;
  // 0.1 to 12.
  double width = 0;
  // 0 no frame, 1 a box, 2 an underline.
  std::uint8_t style = 0;
  friend bool operator==(const WidgetBorder&, const WidgetBorder&) = default;
};

// What kind of field a widget is, in this order.
struct WidgetKind {
  struct Text {
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Password {
    friend bool operator==(const Password&, const Password&) = default;
  };
  struct Choice {
    // (saved text, shown text).
    std::vector<std::pair<std::string, std::string>> items;
    bool list_box = false;
    bool multi_select = false;
    bool editable = false;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  struct Signature {
    friend bool operator==(const Signature&, const Signature&) = default;
  };
  struct Date {
    std::string pattern;
    friend bool operator==(const Date&, const Date&) = default;
  };
  struct CheckBox {
    std::string on;
    bool round = false;
    friend bool operator==(const CheckBox&, const CheckBox&) = default;
  };
  struct Radio {
    std::string group;
    std::string on;
    bool round = false;
    friend bool operator==(const Radio&, const Radio&) = default;
  };
  struct Button {
    std::string caption;
    friend bool operator==(const Button&, const Button&) = default;
  };
  std::variant<Text, Password, Choice, Signature, Date, CheckBox, Radio, Button> kind;
  friend bool operator==(const WidgetKind&, const WidgetKind&) = default;
};

// What pressing a button does, in this order.
struct Action {
  struct ResetForm {
    friend bool operator==(const ResetForm&, const ResetForm&) = default;
  };
  struct Print {
    friend bool operator==(const Print&, const Print&) = default;
  };
  struct SaveAs {
    friend bool operator==(const SaveAs&, const SaveAs&) = default;
  };
  struct OpenUrl {
    std::string url;
    friend bool operator==(const OpenUrl&, const OpenUrl&) = default;
  };
  struct Script {
    std::string text;
    friend bool operator==(const Script&, const Script&) = default;
  };
  std::variant<ResetForm, Print, SaveAs, OpenUrl, Script> action;
  friend bool operator==(const Action&, const Action&) = default;
};

// One interactive field and everything its widget annotation needs.
struct Widget {
  std::optional<std::uint32_t> max_chars;
  WidgetBorder border;
  std::optional<Action> action;
  // Unique in the form.
  std::string name;
  std::string som;
  std::vector<std::string> states;
  std::optional<std::string> tooltip;
  std::optional<std::string> value;
  std::optional<std::string> default_value;
  WidgetKind kind;
  text::Style style;
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool multiline = false;
  bool read_only = false;
  // 0 left, 1 centre, 2 right (justified text is written as left).
  std::uint8_t align = 0;
  friend bool operator==(const Widget&, const Widget&) = default;
};

// One thing to paint, or a widget, in this order.
struct Item {
  struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    model::Color color;
    friend bool operator==(const Rect&, const Rect&) = default;
  };
  struct Line {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 0;
    model::Color color;
    bool dashed = false;
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct Text {
    text::Span span;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Image {
    // The template's content type; empty for pictures from data.
    std::string content_type;
    // Shared with whoever else holds the picture.
    std::shared_ptr<const std::vector<std::uint8_t>> data;
    double x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Image&, const Image&) = default;
  };
  struct Widget {
    std::unique_ptr<layout::Widget> widget;
  };
  // The part of the ellipse inscribed in the box from angle start through
  // start + sweep (degrees, counter-clockwise as the page shows it), filled
  // with the region its chord closes when fill is given, stroked when
  // width is above 0.
  struct Arc {
    double x = 0, y = 0, w = 0, h = 0;
    double start = 0, sweep = 360;
    std::optional<model::Color> fill;
    double width = 0;
    model::Color color;
    bool dashed = false;
    friend bool operator==(const Arc&, const Arc&) = default;
  };
  std::variant<Rect, Line, Text, Image, Widget, Arc> item;
};

struct Page {
  // Paint order.
  std::vector<Item> items;
  double width = 612;
  double height = 792;
};

// The result of layout, everything the form writer needs: the pages in order
// (at most kMaxPages, each with its page area's size and its items in paint
// order), the distinct warnings in the order first given (at most
// kMaxWarnings), and the number of widgets made (one per Item::Widget).
struct Form {
  std::vector<Page> pages;
  std::vector<std::string> warnings;
  std::uint64_t widgets = 0;
};

// Stands in a text for the number of pages until the layout knows it.
inline constexpr std::string_view kPageCountMark = "\xEE\x80\x80";

// Lays the template out with its data (or none): pages from the root
// subform's page areas (else 612 x 792 pages with 36-point margins), the root
// subform flowed down their content areas unless it is hidden or inactive,
// and kPageCountMark in every text replaced by the number of pages. Fails
// with a message past kMaxPages pages, kMaxItems items or kMaxSteps size
// steps; nothing of a failed layout is returned.
XfaResult<Form> layout(const model::Template& tmpl, const data::DataNode* data);

// A widget's frame from the field's widget border: without one, the default
// frame (black, white background, 0.5 wide, a box) when asked for, else
// none. Edges count when the border and the edge are visible and the edge is
// thicker than 0; top or right makes a box, the bottom alone an underline,
// the left a box. Width and colour of the first counting edge (top, right,
// bottom, left), the width clamped to 0.1..12; the fill when the border is
// visible.
WidgetBorder widget_border(const model::Border* border, bool default_frame);

// The date pattern of a date field's picture: the text between the first
// "{" and the next "}" (else all of it), trimmed, when it is made only of Y,
// M, D, E, J, "-", "/", ".", ",", space and ":", with E as d and lower-cased;
// otherwise "yyyy-mm-dd". Never holds a quote or a backslash.
std::string date_pattern(std::optional<std::string_view> picture);

// The options of a choice field, (export value, display text) for each
// display text: the saved value at the same position, else the text itself.
std::vector<std::pair<std::string, std::string>> choice_items(const std::vector<std::string>& items,
                                                              const std::vector<std::string>& save_items);

// Field id to the field's value text (rich text as plain, other values
// empty), for every field with an id among the nodes, in subforms, their
// page areas and areas, down to kMaxDepth; a later id replaces an earlier.
void collect_values(const std::vector<model::Node>& nodes, std::unordered_map<std::string, std::string>& values,
                    std::size_t depth);

// --- Formatting ---

// The formatting a node inherits from its ancestors.
struct Ctx {
  text::ParaFormat para;
  model::SharedText typeface = std::string("Courier");
  // Not clamped here.
  double font_size = 10;
  model::Color color;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::string som;

  // The node's own font and paragraph settings where it has them, the
  // parent's otherwise; the SOM is the parent's.
  static Ctx child(const Ctx& parent, const model::Common& node);
  // As child(), then the node's "name[index]" appended to the SOM when it
  // has a name.
  static Ctx with_som(const Ctx& parent, const model::Common& node, std::uint64_t index);
  // The font over this one, where it sets something.
  Ctx with_font(const model::Font& font) const;
  // The paragraph format over this one, where it sets something.
  Ctx with_para(const model::Para& para) const;
  // The text style: family of the typeface, size clamped to 1..300.
  text::Style style() const;

  // Every field but the SOM equal (numbers as numbers).
  bool same_format(const Ctx& other) const;
};

// The instances a subform's data asks for: for a named subform that may
// repeat or be left out, the entries of its name under the parent's data
// path when there are any, else its initial_occur; cut to its maximum, not
// yet to 0..kMaxInstances. `from_data` tells which.
struct Occurrences {
  std::uint64_t count = 1;
  bool from_data = false;
};
Occurrences occurrences(const model::Subform& subform, const model::Subform& root, const data::DataNode* data,
                        std::string_view parent_som);

// "{parent}.{name}[{index}]", or "{name}[{index}]" under an empty parent.
std::string child_som(std::string_view parent, std::string_view name, std::uint64_t index);

// --- Sizing's view of the template ---

// A template node of any kind, by reference: an exclusion group's buttons
// are fields that are not nodes of their own.
class NodeRef {
 public:
  NodeRef(const model::Node& node);                         // NOLINT: a view of it
  NodeRef(const model::Field& field);                       // NOLINT: a view of it
  NodeRef(const model::Subform& subform) : v_(&subform) {}  // NOLINT: a view of it

  model::Node::Kind kind() const { return static_cast<model::Node::Kind>(v_.index()); }
  const model::Common& common() const;
  const model::Subform* subform() const;
  const model::Area* area() const;
  const model::Field* field() const;
  const model::Draw* draw() const;
  const model::ExclGroup* excl_group() const;
  // The node's identity, for the size cache.
  const void* identity() const;

 private:
  std::variant<const model::Subform*, const model::Area*, const model::Field*, const model::Draw*,
               const model::ExclGroup*>
      v_;
};

// Visible and invisible nodes take part in sizing and placing; hidden and
// inactive ones do not.
bool takes_part(model::Presence presence);

struct Size {
  double w = 0;
  double h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// One entry of the size cache.
struct Measured {
  Ctx format;
  double w = 0;
  double h = 0;
};

// One child, or one instance of a repeated child, placed by packing.
struct Placed {
  // Its position among the children.
  std::size_t child = 0;
  std::uint32_t instance = 0;
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Placed&, const Placed&) = default;
};

struct Packed {
  std::vector<Placed> placements;
  double height = 0;
};

// One cell of a table row.
struct Cell {
  std::size_t child = 0;
  double x = 0, w = 0, h = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Row {
  std::vector<Cell> cells;
  double height = 0;
};

// A range of the current page's items kept on one page, with its extent.
struct Keep {
  std::size_t first = 0;
  std::size_t end = 0;
  double top = 0;
  double bottom = 0;
  friend bool operator==(const Keep&, const Keep&) = default;
};

// What an exclusion group hands each of its buttons.
struct RadioContext {
  std::optional<std::string> tooltip;
  // The group's partial name.
  std::string group;
  std::string on;
  bool is_on = false;
};

// Where a flowing parent offers a child room: its x from the current content
// area's left edge, and its width.
struct Offer {
  double x = 0;
  double width = 0;
};

// --- The state of one layout run ---

class Layouter {
 public:
  Layouter(const model::Template& tmpl, const data::DataNode* data);

  std::vector<std::uint32_t> area_uses;
  std::vector<Page> pages;
  std::vector<std::string> warnings;
  std::vector<Keep> keeps;
  std::size_t area = 0;
  std::size_t content = 0;
  double content_x = 0, content_y = 0, content_w = 0, content_h = 0;
  double cursor = 0;
  // 0 nothing placed in the content area yet, 1 something placed, 2 no page.
  std::uint8_t fill = 2;
  const model::Template& tmpl;
  // The page set's page areas, or one default page area.
  std::shared_ptr<const std::vector<model::PageArea>> page_areas;
  // How often each partial name was handed out.
  std::unordered_map<std::string, std::uint64_t> names;
  // Field id to value text, for references embedded in rich text.
  std::unordered_map<std::string, std::string> values;
  std::set<std::string, std::less<>> warned;
  const data::DataNode* data = nullptr;
  std::uint64_t widgets = 0;
  std::uint64_t items = 0;
  // (node identity, available width's bits, depth) to its size.
  std::map<std::tuple<const void*, std::uint64_t, std::size_t>, Measured> measured;
  // Saturating.
  std::uint64_t steps = 0;
  // A break after a subform, taken when the next content is placed, so that
  // a break after the last subform makes no empty page.
  bool break_pending = false;
  model::BreakTarget pending_break;
  // The overflow leaders of the top-to-bottom subforms being flowed, outer
  // first: each is drawn at the top of every content area their content
  // continues in.
  struct Leader {
    const model::Subform* subform = nullptr;
    double x = 0;
    double width = 0;
    Ctx ctx;
    std::size_t depth = 0;
    std::uint64_t index = 0;
    // Inside an invisible subform's content.
    bool unseen = false;
    // A trailer's room kept free at the bottom of each content area.
    double reserve = 0;
    // A table's row: drawn in the table's columns.
    std::vector<double> columns;
  };
  std::vector<Leader> leaders;
  // The overflow trailers of the top-to-bottom subforms being flowed, outer
  // first: drawn, inner first, below the last content of each content area
  // their content overflows; `reserved` is their room, taken off every
  // content area's height meanwhile.
  std::vector<Leader> trailers;
  double reserved = 0;
  // Above 0 while an invisible subform's content is flowed: it takes its
  // room and draws nothing.
  std::size_t invisible = 0;
  // The template's pictures as the items share them, one copy each.
  std::unordered_map<const void*, std::shared_ptr<const std::vector<std::uint8_t>>> pictures;

  // Appends one item to the current page; dropped without a page. Fails
  // with too much sizing work or once kMaxItems items were offered.
  XfaResult<void> push(Item item);
  // Stores a warning the first time it is given, while fewer than
  // kMaxWarnings are stored.
  void warn_once(std::string_view text);
  // A partial name for a new field, distinct from every name handed out:
  // printable characters kept, "." as "_", trimmed ("field" when nothing is
  // left); a name handed out before gets the first free "_n" suffix.
  std::string unique_name(std::string_view name);
  // Keeps the current page's items from `first` on together, with that
  // vertical extent.
  void keep_whole(std::size_t first, double top, double height);
  // The text shown for a reference embedded in rich text: the page-count
  // placeholder U+E000, the page number, or a field's value by its id.
  std::string embed(std::string_view reference) const;
  // embed() as a text::Resolve.
  text::Resolve resolver() const;

  // --- Sizing ---

  // The node's width and height for the available width.
  Size size_of(NodeRef node, double available, const Ctx& ctx, std::size_t depth);
  // Where a field's caption goes and how much of the field's width (left,
  // right) or height (top, bottom) it takes; inline captions go left.
  std::pair<std::optional<model::Placement>, double> caption_reserve(const model::Field& field, double width,
                                                                     const Ctx& ctx);
  // How many times a node is laid out, from the data under `som` (0..50, 0
  // only for a subform that may be left out); data entries past the 50 are
  // warned of, once for each subform name.
  std::uint32_t instances(NodeRef node, std::string_view som);
  // The content height of positioned children.
  double positioned_height(const std::vector<model::Node>& children, double width, const Ctx& ctx, std::size_t depth);
  // Children and their instances left to right in rows of the width.
  Packed pack_instances(const std::vector<model::Node>& children, double width, const Ctx& ctx, std::size_t depth,
                        std::string_view som);
  // The fields left to right in rows of the width.
  Packed pack(const std::vector<model::Field>& fields, double width, const Ctx& ctx, std::size_t depth);
  // A table's column widths: its own, else equal columns for the most
  // children of its rows.
  static std::vector<double> columns(const model::Subform& table, double width);
  // The cells of a table row and the row's height.
  Row cells(const model::Subform& row, std::span<const double> columns, double width, const Ctx& ctx,
            std::size_t depth);
  double row_height(const model::Subform& row, std::span<const double> columns, double width, const Ctx& ctx,
                    std::size_t depth);

  // --- Pages and flow ---

  // Starts a page on the first page area still below its maximum (else the
  // last), in its first content area, with the page area's own content
  // drawn; on the page area `page_area` (an index) when given. Fails past
  // kMaxPages pages.
  XfaResult<void> new_page(std::optional<std::size_t> page_area = std::nullopt);
  // The current page area's next content area, else a new page; content that
  // `overflows` into it starts below the overflow leaders.
  XfaResult<void> next_content_area(bool overflows = true);
  // Flows a subform and its instances down the content areas: top-to-bottom
  // and table subforms without a fixed height are opened and their children
  // flowed one by one (table rows one by one, the overflow leader's header
  // row repeated in each new content area, as a top-to-bottom subform's
  // overflow leader is); any other is one block. Breaks are taken before
  // and after each instance.
  XfaResult<void> flow_subform(const model::Subform& subform, std::optional<Offer> offer, const Ctx& ctx,
                               std::size_t depth, std::uint64_t index);
  // Places one block at the cursor, `x` from the content area's left edge:
  // moved whole to the next content area
  // when it would fit there but not here, else cut at the bottom of each
  // content area (the cut moved up to the top of an item that straddles it,
  // kept ranges moved whole) and continued in the next.
  XfaResult<void> flow_block(NodeRef node, double x, double width, double height, const Ctx& ctx, std::size_t depth,
                             std::uint64_t index);

  // --- Drawing ---

  // Draws a node in its box on the current page; invisible nodes and those
  // below kMaxDepth draw nothing.
  XfaResult<void> draw_node(NodeRef node, const model::Rect& box, const Ctx& ctx, std::size_t depth,
                            std::uint64_t index);
  // A field: its border, caption and widget (or, for pictures, barcodes,
  // read-only text and text longer than a page, what it shows).
  XfaResult<void> draw_field(const model::Field& field, const model::Rect& box, const Ctx& ctx,
                             const RadioContext* radio, std::uint64_t index);
  // An exclusion group: its buttons as radio buttons of one group.
  XfaResult<void> draw_group(const model::ExclGroup& group, const model::Rect& box, const Ctx& ctx, std::size_t depth,
                             std::uint64_t index);
  // A border's fill and its visible edges, drawn inside the box.
  XfaResult<void> draw_border(const model::Border& border, const model::Rect& box);
  // The arc inscribed in the box (a circle centred in it when circular).
  XfaResult<void> draw_arc(const model::Value::Arc& arc, const model::Rect& box);
  // A text or rich value in the box with the font and paragraph format of
  // `format`, shrunk to as little as 70 % when it overflows the box.
  XfaResult<void> draw_value_text(const model::Value& value, const model::Rect& box, const Ctx& format);
  // Laid-out spans as items, each underline as a line.
  XfaResult<void> push_block(std::vector<text::Span> spans);
  // A picture at the box's origin, shrunk to its aspect ratio.
  XfaResult<void> draw_image(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string content_type,
                             const model::Rect& box);
  // One table row: its border and its cells in the columns.
  XfaResult<void> draw_row(const model::Subform& row, std::span<const double> columns, const model::Rect& box,
                           const Ctx& ctx, std::size_t depth, std::uint64_t index);

 private:
  // Nodes at their own x and y in the box, each sized for the width right of
  // it.
  XfaResult<void> draw_positioned(const std::vector<model::Node>& nodes, const model::Rect& box, const Ctx& ctx,
                                  std::size_t size_depth, std::size_t draw_depth);
  // Starts the page a break after a subform asked for, if any.
  XfaResult<void> take_break();
  // A break before a subform: nothing while nothing is placed on the page or
  // when it is already on the page area the break names (unless it asks
  // for a new one), else the next content area or a new page.
  XfaResult<void> break_before(const model::BreakTarget& to);
  // The page area a break's target names, by name or id ("#id", a SOM
  // expression's last name, an index left out).
  std::optional<std::size_t> page_area_of(const model::SharedText& target) const;
  // The overflow leaders (or trailers, inner first) drawn at the cursor,
  // below one another.
  XfaResult<void> place_leaders(bool trailing = false);
  // The subform an overflow leader or trailer of `s` names: a child of `s`,
  // else any subform of the template of that name; with its SOM index among
  // its siblings.
  std::optional<std::pair<const model::Subform*, std::uint64_t>> overflow_subform(const model::Subform& s,
                                                                                  const model::SharedText& ref);
  std::unordered_map<const model::SharedText*, std::optional<std::pair<const model::Subform*, std::uint64_t>>>
      leader_cache;
  // A content area's height less the trailers' room, when it leaves some.
  double usable(double height) const;
  // A trailer of `height` from now on, its room kept when the content area
  // has more; and the last one ended.
  void push_trailer(Leader trailer, double height);
  void pop_trailer();
  // flow_subform; a `measured` subform is placed as one block per instance
  // at its measured size.
  XfaResult<void> flow_instances(const model::Subform& subform, std::optional<Offer> offer, const Ctx& ctx,
                                 std::size_t depth, std::uint64_t index, bool measured);
  Size measure(NodeRef node, double available, const Ctx& ctx, std::size_t depth);
  double field_height(const model::Field& field, double cw, const Ctx& inner);
};

}  // namespace tavrel::xfa::layout
