// Short texts of model values, so that tables of cases compare one line each,
// and XML fragments parsed for a test.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "xfa/model.h"
#include "xml/xml.h"

namespace tavrel::xfa::testing {

inline std::string show(double v) { return fmt::format("{}", v); }

inline std::string show(const std::optional<double>& v) { return v ? show(*v) : "none"; }

inline std::string show(const std::optional<bool>& v) { return v ? (*v ? "yes" : "no") : "unset"; }

inline std::string show(const model::Color& c) { return fmt::format("rgb({},{},{})", c.r, c.g, c.b); }

inline std::string show(const std::optional<model::Color>& c) { return c ? show(*c) : "none"; }

inline std::string show(model::Presence p) {
  constexpr const char* names[] = {"visible", "invisible", "hidden", "inactive"};
  return names[static_cast<int>(p)];
}

inline std::string show(model::Stroke s) {
  constexpr const char* names[] = {"solid", "dashed", "dotted", "relief"};
  return names[static_cast<int>(s)];
}

inline std::string show(const model::Edge& e) {
  return fmt::format("{} {} {} {}", show(e.thickness), show(e.color), show(e.presence), show(e.stroke));
}

inline std::string show(const std::optional<model::Border>& b) {
  if (!b) return "none";
  return fmt::format("[{} | {} | {} | {}] {} fill {}", show(b->edges[0]), show(b->edges[1]), show(b->edges[2]),
                     show(b->edges[3]), show(b->presence), show(b->fill));
}

inline std::string show(const std::optional<model::HAlign>& a) {
  if (!a) return "none";
  constexpr const char* names[] = {"left", "center", "right", "justify"};
  return names[static_cast<int>(*a)];
}

inline std::string show(model::Layout l) {
  constexpr const char* names[] = {"position", "tb", "lr-tb", "rl-tb", "table", "row"};
  return names[static_cast<int>(l)];
}

inline std::string show(const std::optional<model::VAlign>& a) {
  if (!a) return "none";
  constexpr const char* names[] = {"top", "middle", "bottom"};
  return names[static_cast<int>(*a)];
}

inline std::string show(const model::Font& f) {
  return fmt::format("face {} size {} color {} bold {} italic {} underline {}", f.typeface.value_or("unset"),
                     show(f.size), show(f.color), show(f.bold), show(f.italic), show(f.underline));
}

inline std::string show(const model::Para& p) {
  return fmt::format("h {} v {} line {} left {} right {} above {} below {} indent {}", show(p.h_align), show(p.v_align),
                     show(p.line_height), show(p.margin_left), show(p.margin_right), show(p.space_above),
                     show(p.space_below), show(p.text_indent));
}

inline std::string show(const model::Margin& m) {
  return fmt::format("{} {} {} {}", show(m.top), show(m.right), show(m.bottom), show(m.left));
}

inline std::string show(const model::Rect& r) {
  return fmt::format("{} {} {} {}", show(r.x), show(r.y), show(r.w), show(r.h));
}

// Calls `f` with the document element of `xml`, which must read.
inline std::string with_element(std::string_view xml, const std::function<std::string(xml::Node)>& f) {
  auto doc = xml::parse(xml, 10'000);
  if (!doc) {
    ADD_FAILURE() << xml << ": " << doc.error().display();
    return "unreadable";
  }
  return f(doc->root());
}

// One row of a table: what is checked, its text, the text expected.
struct Row {
  std::string what;
  std::function<std::string()> actual;
  std::string expected;
};

inline void check_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) EXPECT_EQ(row.actual(), row.expected) << row.what;
}

}  // namespace tavrel::xfa::testing
