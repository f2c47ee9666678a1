/*
 * Reads the PDF/X marks of a document into a PrintStandard, writes them out as an XMP packet and
 * carries them into another document. PrintStandard::of gathers the version and the trapping state
 * from /Info and XMP, and the output intents from the catalog. The text helpers for escaping and
 * for finding XMP values are tested first by themselves. carry needs the source document as well
 * as the standard when there are output intents to copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus.h"
#include "organize/info.h"
#include "organize/pdfx.h"
#include "organize_fixture.h"

namespace tavrel::organize::pdfx {
namespace {

using testing::Doc;
using testing::entry;
using testing::norm;

TEST(PrintStandard, EscapingAndXmpValues) {
  struct Case {
    // Tab, line feed and carriage return are kept, other control characters are dropped, and an
    // apostrophe is left as it is. In the inputs, the literal is split after \x01 because the
    // digit that follows would otherwise be read as part of the hex escape.
    std::string in, escaped;
  };
  // clang-format off
  const std::vector<Case> escapes = {
      {"a & b <c> \"d\" 'e'", "a &amp; b &lt;c&gt; &quot;d&quot; 'e'"},
      {"v\x01" "1\t2\n3\r\x7f", "v1\t2\n3\r"},
      {"\xc2\x85x\xef\xbf\xbe\xef\xbf\xbfy\xc3\xa9", "xy\xc3\xa9"},  // U+0085, U+FFFE, U+FFFF dropped
  };
  // clang-format on
  for (const Case& c : escapes) EXPECT_EQ(esc(c.in), c.escaped) << c.in;

  // Text is unescaped in one pass: &amp;lt; becomes &lt; and is not turned into < in a second
  // step. Numeric references are left alone.
  EXPECT_EQ(unescape("&amp;lt; &lt;&gt;&quot;&apos;&amp; &#65;"), "&lt; <>\"'& &#65;");

  struct Value {
    std::string xmp;
    std::optional<std::string> value;
  };
  // The attribute form is looked for before the element form, and once it is found its value
  // decides, even when empty. Element text is trimmed, and blank or unclosed text counts as no
  // value. The element form needs the < right before the name, so the xpdf element does not match
  // although the xpdf attribute does.
  const std::vector<Value> values = {
      {"<pdf:Trapped>  True </pdf:Trapped>", "True"},
      {"pdf:Trapped=\" x \" <pdf:Trapped>False</pdf:Trapped>", " x "},  // attributes are not trimmed
      {"pdf:Trapped='a&amp;b'", "a&b"},
      {"pdf:Trapped=\"\" <pdf:Trapped>False</pdf:Trapped>", std::nullopt},  // the element form is not tried
      {"pdf:Trapped=\"open", std::nullopt},
      {"<pdf:Trapped>True", std::nullopt},
      {"<pdf:Trapped> </pdf:Trapped>", std::nullopt},
      {"<xpdf:Trapped>Unknown</xpdf:Trapped>", std::nullopt},
      {"xpdf:Trapped=\"Unknown\"", "Unknown"},  // a substring search
  };
  for (const Value& v : values) EXPECT_EQ(xmp_value(v.xmp, "pdf:Trapped"), v.value) << v.xmp;
}

TEST(PrintStandard, PacketHeadBodyAndTail) {
  // clang-format off
  const std::vector<std::pair<std::string, std::string>> published = {
      {"x",      "adobe:ns:meta/"},
      {"rdf",    "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
      {"dc",     "http://purl.org/dc/elements/1.1/"},
      {"pdf",    "http://ns.adobe.com/pdf/1.3/"},
      {"pdfxid", "http://www.npes.org/pdfx/ns/id/"},
  };
  // clang-format on
  ASSERT_EQ(kXmpNamespaces.size(), published.size());
  // Position matters as well as content: the check of the packet's head below expects the pdfxid
  // declaration to come last.
  for (std::size_t i = 0; i < published.size(); ++i) {
    EXPECT_EQ(kXmpNamespaces[i].prefix, published[i].first);
    EXPECT_EQ(kXmpNamespaces[i].uri, published[i].second);
  }

  Doc d = testing::pdfx_source();
  const PrintStandard standard = PrintStandard::of(d.doc);
  const std::string xml = packet(d.doc, standard, "PDF/X-1:2001");
  // The packet is cut into a head of 320 bytes, a tail of 64 and the body between them. A change
  // to the namespaces or the opening lines moves these cuts, so the numbers here must change with
  // it.
  const std::string head = xml.substr(0, 320);
  EXPECT_TRUE(head.starts_with("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"));
  EXPECT_TRUE(head.ends_with("xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\">\n"));
  const std::string tail = xml.substr(xml.size() - 64);
  EXPECT_EQ(tail, "  </rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
  // 384 is 320 + 64, which leaves exactly the body. The title shows that values are escaped on
  // their way into the packet.
  EXPECT_EQ(
      xml.substr(320, xml.size() - 384),
      "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Print &amp; &lt;proof&gt;</rdf:li></rdf:Alt></dc:title>\n"
      "   <pdf:Trapped>False</pdf:Trapped>\n"
      "   <pdfxid:GTS_PDFXVersion>PDF/X-1:2001</pdfxid:GTS_PDFXVersion>\n"
      "   <pdfxid:GTS_PDFXConformance>PDF/X-1a:2001</pdfxid:GTS_PDFXConformance>\n");

  // The exact text has been checked by now; a machine without xmllint skips just the check that
  // the packet is well-formed XML.
  if (!cos::testing::capture({"xmllint", "--version"})) GTEST_SKIP() << "xmllint is not installed";
  const cos::testing::TempDir dir;
  cos::testing::write_file(dir / "packet.xml", xml);
  const auto lint = cos::testing::capture({"xmllint", "--noout", (dir / "packet.xml").string()}, true);
  ASSERT_TRUE(lint);
  EXPECT_EQ(lint->status, 0) << lint->out;
  // With --noout xmllint does not print the document, so any output would be a complaint, even
  // with status 0.
  EXPECT_EQ(lint->out, "");
}

TEST(PrintStandard, ReadFromInformationAndXmp) {
  struct Case {
    std::string info;  // the /Info dictionary
    std::string xmp;
    std::optional<std::string> version, trapped;
  };
  // A usable value in /Info wins over XMP. A blank version there, or /true in lower case, is not
  // usable and gives way to XMP, while Trapped may be a name or a string. The version from /Info
  // is trimmed, but one from an XMP attribute keeps its spaces.
  const std::vector<Case> cases = {
      {"<< /GTS_PDFXVersion (  PDF/X-3:2002 ) /Trapped /True >>",
       "<pdfxid:GTS_PDFXVersion>X</pdfxid:GTS_PDFXVersion><pdf:Trapped>False</pdf:Trapped>", "PDF/X-3:2002", "True"},
      {"<< /GTS_PDFXVersion (   ) /Trapped /true >>",
       "<pdfxid:GTS_PDFXVersion> PDF/X-4 </pdfxid:GTS_PDFXVersion><pdf:Trapped>False</pdf:Trapped>", "PDF/X-4",
       "False"},
      {"<< /Trapped (Unknown) >>", "pdfxid:GTS_PDFXVersion=\" PDF/X-4 \"", " PDF/X-4 ", "Unknown"},
      {"<< >>", "pdfxid:GTS_PDFXVersion=\"\" <pdfxid:GTS_PDFXVersion>X</pdfxid:GTS_PDFXVersion>", std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    Doc d = Doc::flat(1);
    d.obj(2, "<< /Type /Catalog /Pages 1 0 R /Metadata 31 0 R >>").stream(31, "<< >>", c.xmp).obj(40, c.info);
    d.doc.trailer_mut().set("Info", cos::Object(cos::ObjRef{40, 0}));
    const PrintStandard standard = PrintStandard::of(d.doc);
    EXPECT_EQ(standard.version, c.version) << c.info;
    EXPECT_EQ(standard.trapped, c.trapped) << c.info;
    // Holds for the last case too: a readable metadata stream is enough, even if no value is found
    // in it.
    EXPECT_TRUE(standard.has_metadata);
  }
  const PrintStandard none = PrintStandard::of(Doc::flat(1).doc);
  EXPECT_TRUE(none.same_as(PrintStandard()));
  EXPECT_FALSE(none.has_metadata);
  EXPECT_FALSE(none.output_intents);
}

TEST(PrintStandard, SameAsComparesIntentsInOrderAndEveryProfileByte) {
  // Object 20 holds the same array that the direct case writes inline, so the two differ just in
  // how the catalog reaches it. The document ends with the call, so the standard returned must not
  // depend on it.
  const auto with_intents = [](std::string_view intents, std::string_view profile) {
    Doc d = Doc::flat(1);
    d.obj(2, "<< /Type /Catalog /Pages 1 0 R /OutputIntents " + std::string(intents) + " >>")
        .obj(20, "[<< /S /GTS_PDFX /OutputConditionIdentifier (A) /DestOutputProfile 30 0 R >>]")
        .obj(21, "<< /S /GTS_PDFA1 /OutputConditionIdentifier (B) >>")
        .stream(30, "<< >>", profile);
    return PrintStandard::of(d.doc);
  };
  const std::string direct = "[<< /S /GTS_PDFX /OutputConditionIdentifier (A) /DestOutputProfile 30 0 R >>]";
  const PrintStandard base = with_intents(direct, "ICC profile");
  ASSERT_EQ(base.intents.size(), 1u);
  EXPECT_EQ(base.intents[0], (Intent{"GTS_PDFX", "A", "ICC profile"}));
  EXPECT_TRUE(base.same_as(with_intents("20 0 R", "ICC profile")));  // stored by reference
  // The profiles have the same length and differ in their last byte, so comparing sizes or
  // beginnings would miss it.
  EXPECT_FALSE(base.same_as(with_intents(direct, "ICC profilf")));
  EXPECT_FALSE(base.same_as(with_intents("[]", "ICC profile")));
  const std::string two = "[21 0 R << /S /GTS_PDFX /OutputConditionIdentifier (A) /DestOutputProfile 30 0 R >>]";
  const std::string swapped = "[<< /S /GTS_PDFX /OutputConditionIdentifier (A) /DestOutputProfile 30 0 R >> 21 0 R]";
  // Both sides hold the same two intents, so only their order can make them differ.
  EXPECT_FALSE(with_intents(two, "p").same_as(with_intents(swapped, "p")));
  EXPECT_TRUE(with_intents(two, "p").same_as(with_intents(two, "p")));
}

TEST(PrintStandard, CarryWritesWhatTheStandardHolds) {
  // Output intents without a version: copied, and nothing else written.
  {
    Doc source = testing::pdfx_source();
    // Empties /Info and the XMP so that no version is found, while the output intents of the
    // source stay in place.
    source.obj(40, "<< >>").stream(31, "<< >>", "<x:xmpmeta/>");
    Doc target = Doc::flat(0);
    ASSERT_TRUE(carry(target.doc, &source.doc, PrintStandard::of(source.doc), {}));
    EXPECT_EQ(entry(target.doc, {2, 0}, "Metadata"), "(none)");
    EXPECT_FALSE(target.doc.trailer().contains("Info"));
    const cos::Dict catalog = testing::dict_of(target.doc, {2, 0});
    const cos::Object* intents = catalog.get("OutputIntents");
    ASSERT_TRUE(intents && intents->as_array());
    // Reading the target again compares the profile bytes too, so this fails if the intents arrive
    // without their profile streams.
    EXPECT_EQ(PrintStandard::of(target.doc).intents, PrintStandard::of(source.doc).intents);
    // The standard has intents but no document to copy them from, so the source must be kept until
    // carry has run.
    EXPECT_EQ(carry(target.doc, nullptr, PrintStandard::of(source.doc), {}).error().display(),
              "the output intents' source document was not kept");
  }
  // A version without readable XMP: the entries, no metadata stream.
  {
    Doc source = testing::pdfx_source();
    // The unknown filter makes the metadata unreadable, which counts as having none. The version
    // then comes from /Info, and the new catalog has no /OutputIntents.
    source.obj(2, "<< /Type /Catalog /Pages 1 0 R /Metadata 31 0 R >>").stream(31, "<< /Filter /NoSuchDecode >>", "x");
    Doc target = Doc::flat(0);
    const PrintStandard standard = PrintStandard::of(source.doc);
    EXPECT_FALSE(standard.has_metadata);
    ASSERT_TRUE(carry(target.doc, &source.doc, standard, {}));
    EXPECT_EQ(info(target.doc, "GTS_PDFXVersion"), "PDF/X-1:2001");
    EXPECT_EQ(info(target.doc, "GTS_PDFXConformance"), "PDF/X-1a:2001");
    // The syntax is compared, not the text, because /Trapped must be written as a name and not as
    // a string.
    EXPECT_EQ(
        testing::syntax(testing::dict_of(target.doc, target.doc.trailer().reference("Info").value()).get("Trapped")),
        norm("/False"));
    EXPECT_EQ(entry(target.doc, {2, 0}, "Metadata"), "(none)");
  }
  // No catalog reference.
  Doc target = Doc::flat(0);
  target.doc.trailer_mut().remove("Root");
  // The empty standard has no intents, so the null source is not what fails here; without a root
  // there is no catalog to write to.
  EXPECT_EQ(carry(target.doc, nullptr, PrintStandard(), {}).error().kind(), OrganizeError::Kind::NoPageTree);
}

}  // namespace
}  // namespace tavrel::organize::pdfx
