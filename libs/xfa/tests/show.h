// Short texts of model values, so that tables of cases compare one line each,
// and XML fragments parsed for a test.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "xfa/model.h"
#include "xml/xml.h"

namespace tavrel::xfa::testing {

// A bare {} gives the shortest text that reads back as the same double, so 72.0 shows as "72" and
// 5cm in points as "141.73228346456693". Expected texts therefore pin the exact value, not a
// rounded one.
inline std::string show(double v) { return fmt::format("{}", v); }

// An absent number shows as "none" and a present zero as "0", so a row can tell the two apart.
inline std::string show(const std::optional<double>& v) { return v ? show(*v) : "none"; }

// Three states stay distinct: a flag that was never set shows as "unset", not as "no".
inline std::string show(const std::optional<bool>& v) { return v ? (*v ? "yes" : "no") : "unset"; }

inline std::string show(const model::Color& c) { return fmt::format("rgb({},{},{})", c.r, c.g, c.b); }

inline std::string show(const std::optional<model::Color>& c) { return c ? show(*c) : "none"; }

inline std::string show(model::Presence p) {
  // The enumerator's value is the index, so the names must stand in the order of the enum, which
  // must start at 0 without gaps. A new enumerator needs its name here too, or the lookup reads
  // past the array.
  constexpr const char* names[] = {"visible", "invisible", "hidden", "inactive"};
  return names[static_cast<int>(p)];
}

inline std::string show(model::Stroke s) {
  // Indexed by enumerator value like the presences above, with the same need for matching order.
  constexpr const char* names[] = {"solid", "dashed", "dotted", "relief"};
  return names[static_cast<int>(s)];
}

inline std::string show(const model::Edge& e) {
  return fmt::format("{} {} {} {}", show(e.thickness), show(e.color), show(e.presence), show(e.stroke));
}

inline std::string show(const std::optional<model::Border>& b) {
  if (!b) return "none";
  // The edges are printed in stored order, without side names, and each carries its own presence.
  // The presence after the bracket is that of the border as a whole.
  return fmt::format("[{} | {} | {} | {}] {} fill {}", show(b->edges[0]), show(b->edges[1]), show(b->edges[2]),
                     show(b->edges[3]), show(b->presence), show(b->fill));
}

inline std::string show(const std::optional<model::HAlign>& a) {
  if (!a) return "none";
  // The index is taken only after the check for an absent alignment, since *a on an empty optional
  // is undefined.
  constexpr const char* names[] = {"left", "center", "right", "justify"};
  return names[static_cast<int>(*a)];
}

inline std::string show(model::Layout l) {
  // Some of these names contain a hyphen, as in "lr-tb", because they follow the spelling of the
  // layout attribute in the XML and not that of the enumerators.
  constexpr const char* names[] = {"position", "tb", "lr-tb", "rl-tb", "table", "row"};
  return names[static_cast<int>(l)];
}

inline std::string show(const std::optional<model::VAlign>& a) {
  if (!a) return "none";
  constexpr const char* names[] = {"top", "middle", "bottom"};
  return names[static_cast<int>(*a)];
}

inline std::string show(const model::Font& f) {
  // A missing typeface shows as "unset"; an empty one would leave nothing between "face" and
  // "size".
  return fmt::format("face {} size {} color {} bold {} italic {} underline {}", f.typeface.value_or("unset"),
                     show(f.size), show(f.color), show(f.bold), show(f.italic), show(f.underline));
}

inline std::string show(const model::Para& p) {
  return fmt::format("h {} v {} line {} left {} right {} above {} below {} indent {}", show(p.h_align), show(p.v_align),
                     show(p.line_height), show(p.margin_left), show(p.margin_right), show(p.space_above),
                     show(p.space_below), show(p.text_indent));
}

inline std::string show(const model::Margin& m) {
  // The order is clockwise from the top, which differs from left, top, right, bottom; expected
  // texts must follow it.
  return fmt::format("{} {} {} {}", show(m.top), show(m.right), show(m.bottom), show(m.left));
}

inline std::string show(const model::Rect& r) {
  // Position first, then size: "72 2 612 792" is a rectangle at x 72, y 2 that is 612 wide and 792
  // high, not one that ends at 612, 792.
  return fmt::format("{} {} {} {}", show(r.x), show(r.y), show(r.w), show(r.h));
}

inline std::string show(const model::Value& v) {
  // std::visit needs an overload for every alternative of the content, so a new kind of value
  // fails to compile until it gets a text here.
  struct Visit {
    std::string operator()(const model::Value::Empty&) const { return "empty"; }
    std::string operator()(const model::Value::Text& t) const { return "text[" + t.text + "]"; }
    std::string operator()(const model::Value::Rich& r) const {
      std::string out = "rich";
      // Each paragraph gets its own brackets and its runs are joined without a separator. A
      // paragraph with the run "ab" and an embed "x", followed by an empty one, gives
      // "rich[ab{x}][]".
      for (const model::Paragraph& p : r.rich.paragraphs) {
        out += "[";
        for (const model::Run& run : p.runs) out += run.embed ? "{" + *run.embed + "}" : run.text;
        out += "]";
      }
      return out;
    }
    std::string operator()(const model::Value::Image& i) const {
      // The data is shown by its size alone, so two images of equal type and length give the same
      // text.
      return fmt::format("image '{}' {} bytes", i.content_type, i.data.size());
    }
    std::string operator()(const model::Value::Line& l) const {
      // The optional suffix brings its own leading blank, so that a line without it has no
      // trailing blank.
      return fmt::format("line {}{}", show(l.edge), l.slope_up ? " up" : "");
    }
    std::string operator()(const model::Value::Rectangle& r) const {
      // The border is wrapped explicitly so that the call goes to the overload for optional
      // borders.
      return "rectangle " + show(std::optional<model::Border>(r.border));
    }
    std::string operator()(const model::Value::Arc& a) const {
      return fmt::format("arc {} from {} by {}{}{}", show(a.edge), a.start, a.sweep, a.circular ? " circular" : "",
                         a.fill ? " filled" : "");
    }
  };
  return std::visit(Visit{}, v.content);
}

// The kinds and names of a list of nodes with their children, one line:
// "subform a(field b, area(draw c))"; unnamed nodes show their kind alone.
inline std::string outline(const std::vector<model::Node>& nodes) {
  std::string out;
  for (const model::Node& n : nodes) {
    // The test is on the text of this level only. Every recursive call starts with an empty
    // string, so the first child never gets a comma in front of it.
    if (!out.empty()) out += ", ";
    constexpr const char* kinds[] = {"subform", "area", "field", "draw", "group"};
    out += kinds[static_cast<int>(n.kind())];
    if (n.common().name) out += " " + *n.common().name;
    // A subform without children gets no parentheses, so "subform a" covers both an empty element
    // and one whose children were all skipped by the parser.
    if (const model::Subform* s = n.subform(); s && !s->children.empty()) out += "(" + outline(s->children) + ")";
    if (const model::Area* a = n.area(); a && !a->children.empty()) out += "(" + outline(a->children) + ")";
    if (const model::ExclGroup* g = n.excl_group(); g && !g->fields.empty()) {
      // The group holds fields and not nodes, so they are copied into a temporary list of nodes
      // that the same function can print.
      std::vector<model::Node> fields(g->fields.begin(), g->fields.end());
      out += "(" + outline(fields) + ")";
    }
  }
  return out;
}

// Calls `f` with the document element of `xml`, which must read.
inline std::string with_element(std::string_view xml, const std::function<std::string(xml::Node)>& f) {
  // The document lives only until this function returns. The callback must therefore return
  // finished text and keep no node from it.
  auto doc = xml::parse(xml, 10'000);
  if (!doc) {
    // ADD_FAILURE marks the test as failed but does not stop it. The caller gets "unreadable", so
    // the remaining rows still run.
    ADD_FAILURE() << xml << ": " << doc.error().display();
    return "unreadable";
  }
  return f(doc->root());
}

// One row of a table: what is checked, its text, the text expected.
struct Row {
  std::string what;
  // The text is made by a call and not stored, so nothing is parsed while the table is being
  // built; check_rows makes the call once per row.
  std::function<std::string()> actual;
  std::string expected;
};

inline void check_rows(const std::vector<Row>& rows) {
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong row, each
  // labelled with its `what`.
  for (const Row& row : rows) EXPECT_EQ(row.actual(), row.expected) << row.what;
}

}  // namespace tavrel::xfa::testing
