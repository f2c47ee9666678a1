// Feeds arbitrary bytes to the XML reader, and what reads to the rich-text
// walk. What reads must hold together: every element's byte range lies
// inside the input, starts with "<", ends with ">" and lies inside its
// parent's; the flat walk and the walk by children see the same nodes; all
// text is valid UTF-8. The walk marks each paragraph it starts and keeps
// every character of text it reaches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "xfa/parse.h"
#include "xfa/parse_rich.h"
#include "xml/xml.h"

using namespace tavrel;

namespace {

void check(std::string_view text, xml::Node n) {
  if (!platform::is_valid_utf8(n.text()) || !platform::is_valid_utf8(n.local_name())) std::abort();
  for (xml::Attribute a : n.attributes())
    if (!platform::is_valid_utf8(a.value) || a.local_name.empty()) std::abort();
  if (!n.is_element()) return;
  const xml::ByteRange r = n.range();
  if (r.begin >= r.end || r.end > text.size() || text[r.begin] != '<' || text[r.end - 1] != '>') std::abort();
  if (const auto parent = n.parent()) {
    const xml::ByteRange p = parent->range();
    if (r.begin <= p.begin || r.end >= p.end) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto doc = xml::parse(text, 100'000);
  if (!doc) {
    if (doc.error().line() == 0 || doc.error().column() == 0) std::abort();
    (void)doc.error().display();
    return 0;
  }
  std::size_t flat = 0;
  std::vector<xml::Node> stack;
  for (xml::Node top : doc->top_level()) {
    stack.push_back(top);
    check(text, top);
    flat += 1 + top.descendants().size();
    for (xml::Node n : top.descendants()) check(text, n);
  }
  std::size_t by_children = 0;
  while (!stack.empty()) {
    const xml::Node n = stack.back();
    stack.pop_back();
    ++by_children;
    for (xml::Node c : n.children()) {
      if (c.parent() != n) std::abort();
      stack.push_back(c);
    }
  }
  if (flat != doc->node_count() || by_children != flat) std::abort();

  std::vector<xfa::model::Paragraph> paragraphs;
  std::vector<bool> marks;
  xfa::parse::parse_rich::walk(doc->root(), {}, paragraphs, marks, 0);
  if (marks.size() != paragraphs.size()) std::abort();
  std::size_t walked = 0;
  for (const auto& p : paragraphs)
    for (const auto& r : p.runs) walked += r.text.size();
  const std::string all = xfa::parse::text_of(doc->root());
  if (all.size() < xfa::parse::kMaxText && walked > all.size()) std::abort();
  return 0;
}
