// Rich text: an XHTML element tree ("p", "br", "span" with inline CSS, "b",
// "i", "u", embedded field references) walked into paragraphs of styled
// runs. Elements are matched by local name, whatever their namespace.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "xfa/model.h"
#include "xml/xml.h"

namespace tavrel::xfa::parse::parse_rich {

// Text deeper than this below the element the walk starts at is dropped.
inline constexpr std::size_t kMaxDepth = 64;

// The style in force while walking; unset flags and size leave the choice
// to the field's own font.
struct RunStyle {
  std::optional<double> size;
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  friend bool operator==(const RunStyle&, const RunStyle&) = default;
};

// Appends the element's content to `paragraphs`, and to `marks` one flag per
// paragraph it starts: true for a paragraph a line break ("br") started.
void walk(xml::Node element, const RunStyle& style, std::vector<model::Paragraph>& paragraphs, std::vector<bool>& marks,
          std::size_t depth);

// The parent's style changed by CSS declarations ("font-size",
// "font-style", "font-weight", "text-decoration"; a later one wins).
RunStyle styled(const RunStyle& parent, std::optional<std::string_view> css);

// Appends the run to the last paragraph, starting one when there is none.
void push_run(std::vector<model::Paragraph>& paragraphs, std::vector<bool>& marks, model::Run run);

// The rich text of an XHTML "body" (or of an "exData" without one): the
// walk's paragraphs that hold text that is not blank or an embedded field,
// or that a line break started, without blank paragraphs at the end.
model::RichText parse_rich(xml::Node node);

}  // namespace tavrel::xfa::parse::parse_rich
