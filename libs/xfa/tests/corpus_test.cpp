// A real form of the shared corpus: its template read through the packets.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cos/document.h"
#include "platform/files.h"
#include "xfa/packets.h"
#include "xfa/parse.h"

namespace tavrel::xfa {
namespace {

// Fields anywhere in a node list: in subforms, areas, exclusion groups and
// the page areas of page sets.
std::size_t fields_in(const std::vector<model::Node>& nodes) {
  std::size_t n = 0;
  for (const model::Node& node : nodes) {
    if (node.field()) ++n;
    if (const model::ExclGroup* g = node.excl_group()) n += g->fields.size();
    if (const model::Area* a = node.area()) n += fields_in(a->children);
    if (const model::Subform* s = node.subform()) {
      n += fields_in(s->children);
      if (s->page_set)
        for (const model::PageArea& p : s->page_set->page_areas) n += fields_in(p.nodes);
    }
  }
  return n;
}

TEST(XfaCorpus, ButtonWidgetFormHasEveryFieldOfItsTemplate) {
  const auto path = std::filesystem::path(TAVREL_CORPUS_DIR) / "pdfjs" / "annotation-button-widget.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  auto bytes = platform::read_file(path, 1 << 26);
  ASSERT_TRUE(bytes);
  auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(bytes->begin(), bytes->end()));
  ASSERT_TRUE(doc) << doc.error().display();
  const auto packets = packets::read_packets(*doc);
  ASSERT_TRUE(packets && *packets) << (packets ? "no XFA entry" : packets.error().display());

  const auto parsed = parse::parse((*packets)->xml);
  ASSERT_TRUE(parsed) << parsed.error().display();
  std::vector<model::Node> root;
  root.emplace_back(parsed->model.root);
  const std::size_t fields = fields_in(root);

  // The "field" elements of the template packet, counted in its XML (the
  // config packet has a "template" element of its own).
  const auto xml = xml::parse((*packets)->xml, parse::kTemplateNodes);
  ASSERT_TRUE(xml);
  std::optional<xml::Node> tmpl;
  for (xml::Node n : xml->root().descendants())
    if (!tmpl && n.is_element() && n.local_name() == "template" &&
        n.namespace_uri().find("xfa-template") != std::string_view::npos)
      tmpl = n;
  ASSERT_TRUE(tmpl);
  std::size_t elements = 0;
  for (xml::Node d : tmpl->descendants()) elements += d.is_element() && d.local_name() == "field";
  EXPECT_EQ(fields, 9u);
  EXPECT_EQ(fields, elements);
  EXPECT_TRUE(parsed->warnings.empty());
}

}  // namespace
}  // namespace tavrel::xfa
