// The XML reader: the tree it builds, its limits and its fault texts.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "xml/xml.h"

namespace tavrel::xml {
namespace {

constexpr std::size_t kManyNodes = 2'000'000;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string_view slice(std::string_view text, ByteRange r) { return text.substr(r.begin, r.end - r.begin); }

// Every element of the document with the text its byte range covers.
std::vector<std::string> element_slices(std::string_view text, const Document& doc) {
  std::vector<std::string> out{std::string(slice(text, doc.root().range()))};
  for (Node n : doc.root().descendants())
    if (n.is_element()) out.emplace_back(slice(text, n.range()));
  return out;
}

TEST(XmlRead, ByteRangesSliceTheInput) {
  struct Case {
    std::string text;
    std::vector<std::string> elements;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<Case> cases = {
      {"<a>x</a>", {"<a>x</a>"}},
      {"<a/>", {"<a/>"}},
      {"<a b=\"1\"/>", {"<a b=\"1\"/>"}},
      {"<a ></a >", {"<a ></a >"}},
      {"<a><b>x</b><c d='2' /></a>", {"<a><b>x</b><c d='2' /></a>", "<b>x</b>", "<c d='2' />"}},
      {"<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80<b>\xC3\xBC</b>\xE2\x82\xAC</a>",
       {"<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80<b>\xC3\xBC</b>\xE2\x82\xAC</a>", "<b>\xC3\xBC</b>"}},
      {bom + "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!-- c -->\n<a>\n  <b\n   x=\"&amp;\">&#x20AC;</b>\n</a>\n",
       {"<a>\n  <b\n   x=\"&amp;\">&#x20AC;</b>\n</a>", "<b\n   x=\"&amp;\">&#x20AC;</b>"}},
      {"<p:a xmlns:p='urn:p'><p:b><![CDATA[</p:b>]]></p:b></p:a>",
       {"<p:a xmlns:p='urn:p'><p:b><![CDATA[</p:b>]]></p:b></p:a>", "<p:b><![CDATA[</p:b>]]></p:b>"}},
  };
  for (const Case& c : cases) {
    auto doc = parse(c.text, 100);
    ASSERT_TRUE(doc) << c.text << ": " << doc.error().display();
    EXPECT_EQ(element_slices(c.text, *doc), c.elements) << c.text;
  }
}

TEST(XmlRead, KeepsTextCdataCommentsAndInstructionsInOrder) {
  const std::string text =
      "<?first one?><!--before--><a>x &amp; &lt;&#x41;&#66;\r\ny<![CDATA[<z>&amp;]]><![CDATA[]]>"
      "<!-- note --><?pi some data?>tail</a><!--after-->";
  auto doc = parse(text, 100);
  ASSERT_TRUE(doc) << doc.error().display();
  struct Seen {
    NodeKind kind;
    std::string name;
    std::string text;
    bool operator==(const Seen&) const = default;
  };
  auto seen = [](Node n) { return Seen{n.kind(), std::string(n.local_name()), std::string(n.text())}; };
  std::vector<Seen> top, inside;
  for (Node n : doc->top_level()) top.push_back(seen(n));
  for (Node n : doc->root().children()) inside.push_back(seen(n));
  const std::vector<Seen> want_top = {{NodeKind::ProcessingInstruction, "first", "one"},
                                      {NodeKind::Comment, "", "before"},
                                      {NodeKind::Element, "a", ""},
                                      {NodeKind::Comment, "", "after"}};
  const std::vector<Seen> want_inside = {{NodeKind::Text, "", "x & <AB\ny"},
                                         {NodeKind::CData, "", "<z>&amp;"},
                                         {NodeKind::CData, "", ""},
                                         {NodeKind::Comment, "", " note "},
                                         {NodeKind::ProcessingInstruction, "pi", "some data"},
                                         {NodeKind::Text, "", "tail"}};
  EXPECT_EQ(top, want_top);
  EXPECT_EQ(inside, want_inside);
  EXPECT_EQ(doc->node_count(), 10u);
  EXPECT_FALSE(doc->root().parent());
  EXPECT_EQ(doc->root().first_child()->parent(), doc->root());
}

TEST(XmlRead, ResolvesNamespacesAndReadsAttributesByPlainName) {
  const std::string text =
      "<x:a xmlns:x='urn:x' xmlns='urn:d' id='1'><b x:c='&quot;2&quot;' d=' 3\t4 '><x:e xmlns:x='urn:y'/></b>"
      "<f xmlns=''/></x:a>";
  auto doc = parse(text, 100);
  ASSERT_TRUE(doc) << doc.error().display();
  const Node a = doc->root();
  EXPECT_EQ(a.local_name(), "a");
  EXPECT_EQ(a.name(), "x:a");
  EXPECT_EQ(a.namespace_uri(), "urn:x");
  EXPECT_EQ(a.attribute("id"), "1");
  // Declarations are not attributes.
  EXPECT_EQ(a.attributes().size(), 1u);
  EXPECT_FALSE(a.attribute("xmlns:x"));

  const Node b = *a.first_child();
  EXPECT_EQ(b.name(), "b");
  EXPECT_EQ(b.namespace_uri(), "urn:d");
  EXPECT_EQ(b.attribute("x:c"), "\"2\"");
  EXPECT_FALSE(b.attribute("c"));
  EXPECT_EQ(b.attribute("d"), " 3 4 ");
  std::vector<std::string> attrs;
  for (Attribute at : b.attributes())
    attrs.push_back(std::string(at.name) + "|" + std::string(at.local_name) + "|" + std::string(at.namespace_uri));
  EXPECT_EQ(attrs, (std::vector<std::string>{"x:c|c|urn:x", "d|d|"}));

  const Node e = *b.first_child();
  EXPECT_EQ(e.namespace_uri(), "urn:y");
  const Node f = *b.next_sibling();
  EXPECT_EQ(f.namespace_uri(), "");
}

TEST(XmlRead, FaultsNameTheirPlace) {
  struct Case {
    std::string text;
    Error::Kind kind;
    std::string display;
  };
  const std::string laughs =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n"
      " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
      " <!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
      " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
      " <!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
      " <!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
      " <!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
      " <!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
      " <!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
      " <!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n"
      "]>\n<lolz>" +
      repeat("&lol9;", 1000) + "</lolz>";
  const std::vector<Case> cases = {
      {"<!DOCTYPE a><a/>", Error::Kind::DocumentType, "document type declarations are not allowed at line 1 column 12"},
      {"<?xml version='1.0'?>\n  <!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", Error::Kind::DocumentType,
       "document type declarations are not allowed at line 2 column 15"},
      {"<!DOCTYPE a SYSTEM 'file:///etc/passwd'><a>&x;</a>", Error::Kind::DocumentType,
       "document type declarations are not allowed at line 1 column 40"},
      {laughs, Error::Kind::DocumentType, "document type declarations are not allowed at line 2 column 16"},
      {"<a>\n <p:b/></a>", Error::Kind::Syntax, "unbound prefix at line 2 column 2"},
      {"<a>\n  <b x='1' p:y='2'/></a>", Error::Kind::Syntax, "unbound prefix at line 2 column 3"},
      {"<a><b></a>", Error::Kind::Syntax, "mismatched tag at line 1 column 9"},
      {"<a>&nope;</a>", Error::Kind::Syntax, "undefined entity at line 1 column 4"},
      {"<a b='1' b='2'/>", Error::Kind::Syntax, "duplicate attribute at line 1 column 10"},
      {"<a/><b/>", Error::Kind::Syntax, "junk after document element at line 1 column 5"},
      {"", Error::Kind::Syntax, "no element found at line 1 column 1"},
      {"<a>\xC3\xA9\xFF</a>", Error::Kind::Syntax, "not well-formed (invalid token) at line 1 column 5"},
      {"<a>" + repeat("<b>", 4) + "</a>", Error::Kind::TooManyNodes,
       "the document has more than 4 nodes at line 1 column 13"},
  };
  for (const Case& c : cases) {
    auto doc = parse(c.text, 4);
    ASSERT_FALSE(doc) << c.text.substr(0, 60);
    EXPECT_EQ(doc.error().kind(), c.kind) << c.text.substr(0, 60);
    EXPECT_EQ(doc.error().display(), c.display) << c.text.substr(0, 60);
  }
}

TEST(XmlRead, NodeLimitIsExact) {
  // The document element, its children and the text runs between them all count.
  const std::string at_limit = "<a>" + repeat("<b/>", kManyNodes - 1) + "</a>";
  auto doc = parse(at_limit, kManyNodes);
  ASSERT_TRUE(doc) << doc.error().display();
  EXPECT_EQ(doc->node_count(), kManyNodes);
  EXPECT_EQ(doc->root().descendants().size(), kManyNodes - 1);

  const std::string over = "<a>" + repeat("<b/>", kManyNodes - 1) + "x</a>";
  auto refused = parse(over, kManyNodes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), Error::Kind::TooManyNodes);
  EXPECT_EQ(refused.error().message(), "the document has more than 2000000 nodes");
}

TEST(XmlRead, DepthLimitIsExact) {
  auto nested = [](std::size_t levels) { return repeat("<d>", levels) + "x" + repeat("</d>", levels); };
  const std::string deepest = nested(kMaxDepth);
  auto doc = parse(deepest, kManyNodes);
  ASSERT_TRUE(doc) << doc.error().display();
  // Walking down by children and the flat walk agree on the depth.
  std::size_t levels = 0;
  for (std::optional<Node> n = doc->root(); n && n->is_element(); n = n->first_child()) ++levels;
  EXPECT_EQ(levels, kMaxDepth);
  EXPECT_EQ(doc->root().descendants().size(), kMaxDepth);
  EXPECT_EQ(slice(deepest, doc->root().range()), deepest);

  auto refused = parse(nested(kMaxDepth + 1), kManyNodes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), Error::Kind::TooDeep);
  EXPECT_EQ(refused.error().display(), "elements are nested more than 1000 levels deep at line 1 column 3001");
}

TEST(XmlRead, AttributeLimitsAreExact) {
  const auto attributes = [](std::size_t n) {
    std::string text = "<r>\n  <e";
    for (std::size_t i = 0; i < n; ++i) text += " a" + std::to_string(i) + "=''";
    return text + "/></r>";
  };
  auto most = parse(attributes(kMaxAttributes), kManyNodes);
  ASSERT_TRUE(most) << most.error().display();
  EXPECT_EQ(most->root().first_child()->next_sibling()->attributes().size(), kMaxAttributes);

  // The start tag as written, at the limit and one byte past it; then a tag
  // far past it, refused while it is still being read, at its own position
  // (the column counts characters).
  const auto tag = [](std::size_t bytes) { return "<e a='" + std::string(bytes - 9, 'v') + "'/>"; };
  auto longest = parse("<r>" + tag(kMaxAttributeBytes) + "</r>", kManyNodes);
  ASSERT_TRUE(longest) << longest.error().display();
  EXPECT_EQ(longest->root().first_child()->range().end - 3, kMaxAttributeBytes);

  struct Case {
    std::string text;
    Error::Kind kind;
    std::string display;
  };
  const Case cases[] = {
      {attributes(kMaxAttributes + 1), Error::Kind::TooManyAttributes,
       "an element has more than 10000 attributes at line 2 column 3"},
      {"<r>" + tag(kMaxAttributeBytes + 1) + "</r>", Error::Kind::AttributesTooLong,
       "an element's attributes take more than 16777216 bytes at line 1 column 4"},
      {"<?xml version='1.0'?>\n<r>\n \xC3\xA9" + tag(3 * kMaxAttributeBytes) + "</r>", Error::Kind::AttributesTooLong,
       "an element's attributes take more than 16777216 bytes at line 3 column 3"},
  };
  for (const Case& c : cases) {
    auto doc = parse(c.text, kManyNodes);
    ASSERT_FALSE(doc) << c.display;
    EXPECT_EQ(doc.error().kind(), c.kind);
    EXPECT_EQ(doc.error().display(), c.display);
  }

  // Long text and comments are no attributes.
  const std::string filler(2 * kMaxAttributeBytes, 'x');
  auto text = parse("<r><!--" + filler + "-->" + filler + "</r>", kManyNodes);
  ASSERT_TRUE(text) << text.error().display();
  EXPECT_EQ((*text->root().children().begin()).text().size(), filler.size());
}

TEST(XmlRead, StrayAmpersandsAreTakenAsText) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const std::vector<Case> cases = {
      {"<a>Smith & Sons</a>", "<a>Smith &amp; Sons</a>"},
      {"<a>&amp;&lt;&gt;&quot;&apos;&#38;&#x26;</a>", std::nullopt},
      {"<a b='x&y'>&nbsp;&#;&#xg;&</a>", "<a b='x&amp;y'>&amp;nbsp;&amp;#;&amp;#xg;&amp;</a>"},
      {"<a><!-- & --><![CDATA[ & ]]><?p & ?>&</a>", "<a><!-- & --><![CDATA[ & ]]><?p & ?>&amp;</a>"},
      // An unclosed section ends the mending where it starts.
      {"<a>&<!-- & </a>", "<a>&amp;<!-- & </a>"},
      {"&", "&amp;"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape_stray_ampersands(c.in), c.out) << c.in;
    if (c.out && c.in.starts_with("<a>Smith")) {
      EXPECT_TRUE(parse(*c.out, 10)) << c.in;
    }
  }
  // Long runs stay linear and the result reads.
  const std::string many = "<a>" + repeat("& &#1234567890123; ", 100'000) + "</a>";
  const auto mended = escape_stray_ampersands(many);
  ASSERT_TRUE(mended);
  EXPECT_TRUE(parse(*mended, 10));
}

TEST(XmlRead, TreeOutlivesMovesOfItsDocument) {
  auto parsed = parse("<a><b>t</b></a>", 10);
  ASSERT_TRUE(parsed);
  const Node b = *parsed->root().first_child();
  Document moved = std::move(*parsed);
  EXPECT_EQ(b.local_name(), "b");
  EXPECT_EQ(b.first_child()->text(), "t");
  EXPECT_EQ(*b.parent(), moved.root());
}

}  // namespace
}  // namespace tavrel::xml
