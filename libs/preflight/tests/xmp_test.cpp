/*
 * Table-driven tests of the XMP helpers, from single strings up to whole packets. The first two
 * tests feed date, escaping and lookup functions plain text. The conversion tests build a one-page
 * document with a chosen Info dictionary, run convert on it, fetch the packet with metadata and
 * read properties back through xmp::value. The last test stamps a modification date into packets,
 * both handwritten ones and one from xmp::packet.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "preflight/xmp.h"

namespace tavrel::preflight {
namespace {

using testing::Pages;

TEST(Xmp, DatesBecomeXmpDates) {
  // Missing or incomplete fields take their lowest value, and an absent zone becomes Z. In
  // "D:202401151" the odd ninth digit is half an hour field and is dropped, leaving midnight on
  // the 15th. Ranges are not checked: month 13 and day 99 pass through, while the one-digit zone
  // "+1" becomes +00:00. Fewer than four year digits give no date.
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {"D:20240115093000+05'30'", "2024-01-15T09:30:00+05:30"},
      {"D:2024", "2024-01-01T00:00:00Z"},
      {"D:20240115093000Z", "2024-01-15T09:30:00Z"},
      {"D:20240115093000-08", "2024-01-15T09:30:00-08:00"},
      {"D:D:2024", "2024-01-01T00:00:00Z"},
      {"  20240", "2024-01-01T00:00:00Z"},
      {"D:202401151", "2024-01-15T00:00:00Z"},
      {"D:20241399+1", "2024-13-99T00:00:00+00:00"},
      {"D:202", std::nullopt},
      {"D:", std::nullopt},
      {"yesterday", std::nullopt},
  };
  for (const auto& [pdf, iso] : rows) EXPECT_EQ(xmp::iso_date(pdf), iso) << pdf;
}

TEST(Xmp, EscapesAndValues) {
  // The apostrophe stays as it is, so escaped text fits element content and double-quoted
  // attributes, not single-quoted ones.
  EXPECT_EQ(xmp::esc("Q&A <draft> \"x\" 'y'"), "Q&amp;A &lt;draft&gt; &quot;x&quot; 'y'");
  // Each entity is decoded once: "&amp;lt;" ends as "&lt;" and must not go on to "<". Numeric
  // references are left alone.
  EXPECT_EQ(xmp::unescape("&amp;lt; &lt; &apos; &#38;"), "&lt; < ' &#38;");
  struct Row {
    const char* name;
    std::string packet;
    std::string property;
    std::optional<std::string> value;
  };
  // Attribute values come back raw, element text trimmed and unescaped. An element's start tag
  // must carry no attributes, yet the rdf:li inside it may, and the first item wins.
  const std::vector<Row> rows = {
      {"attribute", "<d pdfaid:part=\"2\"/>", "pdfaid:part", "2"},
      {"element", "<pdfaid:part>2</pdfaid:part>", "pdfaid:part", "2"},
      {"single quotes", "<d pdfaid:part='3'/>", "pdfaid:part", "3"},
      {"attribute not trimmed", "<d pdfaid:part=\" 2\"/>", "pdfaid:part", " 2"},
      {"unclosed attribute", "<d pdfaid:part=\"2", "pdfaid:part", std::nullopt},
      {"attribute decides", "<d pdfaid:part=\"2\"/><pdfaid:part>3</pdfaid:part>", "pdfaid:part", "2"},
      {"element trimmed and unescaped", "<pdf:Producer>  a &amp; b\n</pdf:Producer>", "pdf:Producer", "a & b"},
      {"first list item",
       "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\"> T </rdf:li><rdf:li>U</rdf:li></rdf:Alt></dc:title>",
       "dc:title", "T"},
      {"start tag with attributes", "<dc:title xml:lang=\"en\">T</dc:title>", "dc:title", std::nullopt},
      {"no end tag", "<dc:title>T", "dc:title", std::nullopt},
      {"list item not closed", "<dc:title><rdf:li>T</dc:title>", "dc:title", std::nullopt},
      {"absent", "<x/>", "dc:title", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(xmp::value(r.packet, r.property), r.value) << r.name;
}

// The conversion's packet from a document's information: what each title
// reads back as, and that every packet is well-formed XML.
TEST(Xmp, PacketsReadBackAndAreWellFormed) {
  struct Row {
    const char* name;
    std::string info;
    std::optional<std::string> title;
    // Kept apart from the title because xmp::value also gives nothing for an element it cannot
    // read; this tells a missing line from a malformed one.
    bool has_line;
  };
  // The doubled backslashes reach the PDF string as octal escapes. In the C0 row \001 turns into a
  // space, the tab survives and the trailing \006 disappears, giving "a b\tc". A title of controls
  // alone writes no line. U+FFFE, which XML does not permit, is dropped after the é.
  const std::vector<Row> rows = {
      {"no Info", "", std::nullopt, false},
      {"escaped", "<< /Title (Q&A <draft>) >>", "Q&A <draft>", true},
      {"apostrophe", "<< /Title (It's) >>", "It's", true},
      {"outer spaces", "<< /Title (  Spaced  ) >>", "Spaced", true},
      {"C0 controls", "<< /Title (a\\001b\\tc\\006) >>", "a b\tc", true},
      {"only controls", "<< /Title (\\002) >>", std::nullopt, false},
      {"unicode", "<< /Title <FEFF00E9FFFE> >>", "\xC3\xA9", true},
      {"not a date", "<< /CreationDate (soon) /ModDate (D:2024) >>", std::nullopt, false},
  };
  for (const Row& r : rows) {
    Pages pages(1);
    // An empty row leaves the trailer without an Info entry at all, which differs from an empty
    // dictionary.
    if (!r.info.empty()) pages.trailer("Info", r.info);
    cos::Document doc = pages.build();
    auto report = convert(doc, Level::A2b);
    ASSERT_TRUE(report) << r.name;
    // Read from the converted document, so the checks below see what was stored in it.
    const std::optional<std::string> packet = metadata(doc);
    ASSERT_TRUE(packet) << r.name;
    EXPECT_TRUE(testing::well_formed(*packet)) << r.name << "\n" << *packet;
    EXPECT_EQ(xmp::value(*packet, "dc:title"), r.title) << r.name;
    EXPECT_EQ(packet->find("<dc:title>") != std::string::npos, r.has_line) << r.name;
    EXPECT_FALSE(packet->ends_with("\n")) << r.name;
    // What the packet holds, the information dictionary holds too.
    if (r.title) {
      EXPECT_EQ(xmp::info(doc, "Title"), r.title) << r.name;
    }
  }
}

TEST(Xmp, ThePacketWithoutInformationHoldsOnlyTheIdentification) {
  // Compared byte for byte, so indentation and line ends count. The caller passes only the part;
  // conformance B comes from xmp::packet itself.
  const std::string expected =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\"\n"
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
      "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
      "<pdfaid:part>3</pdfaid:part>\n"
      "<pdfaid:conformance>B</pdfaid:conformance>\n"
      "  </rdf:Description>\n"
      "</rdf:RDF>\n"
      "</x:xmpmeta>\n"
      "<?xpacket end=\"w\"?>";
  EXPECT_EQ(xmp::packet('3', "", std::nullopt), expected);
  // The author stays one list item despite its comma and semicolon, and the unreadable ModDate
  // yields no line. Each line brings its own indentation and line end, since xmp::packet inserts
  // the text as given.
  const std::string lines =
      "   <dc:creator><rdf:Seq><rdf:li>A, B; C</rdf:li></rdf:Seq></dc:creator>\n"
      "   <xmp:CreateDate>2024-01-01T00:00:00Z</xmp:CreateDate>\n";
  Pages pages(1);
  pages.trailer("Info", "<< /Author (A, B; C) /CreationDate (D:2024) /ModDate (never) >>");
  cos::Document doc = pages.build();
  ASSERT_TRUE(convert(doc, Level::A2b));
  EXPECT_EQ(metadata(doc), xmp::packet('2', lines, std::nullopt));
  // The identification left out, and a PDF/UA part carried over with its
  // extension schema.
  for (const auto& packet : {xmp::packet(std::nullopt, lines, 1), xmp::packet('2', "", 2)})
    EXPECT_TRUE(testing::well_formed(packet)) << packet;
  // A PDF/UA part alone must not read as a PDF/A part.
  EXPECT_EQ(xmp::value(xmp::packet(std::nullopt, "", 1), "pdfaid:part"), std::nullopt);
  EXPECT_EQ(xmp::value(xmp::packet('2', "", 1), "pdfuaid:part"), "1");
}

TEST(Xmp, ModifyDateIsReplacedOrAddedWhereItsPrefixIsDeclared) {
  const std::string date = "2026-01-02T03:04:05Z";
  struct Row {
    const char* name;
    std::string packet;
    std::optional<std::string> stamped;
  };
  // Replacing keeps the surrounding markup, including the attribute's single quotes. Adding puts
  // the element before the closing rdf:Description, and only where the xmp prefix is declared,
  // since an unbound prefix would break the packet's namespaces. Otherwise the result is empty,
  // and the caller has no stamped packet to use.
  const std::vector<Row> rows = {
      {"element", "<xmp:ModifyDate>old</xmp:ModifyDate>", "<xmp:ModifyDate>" + date + "</xmp:ModifyDate>"},
      {"attribute", "<d xmp:ModifyDate='old'/>", "<d xmp:ModifyDate='" + date + "'/>"},
      {"added", "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"></rdf:Description>",
       "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"><xmp:ModifyDate>" + date +
           "</xmp:ModifyDate>\n  </rdf:Description>"},
      {"prefix not declared", "<rdf:Description></rdf:Description>", std::nullopt},
      {"no description", "<x:xmpmeta xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"/>", std::nullopt},
      {"unclosed element", "<xmp:ModifyDate>old", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(xmp::with_modify_date(r.packet, date), r.stamped) << r.name;
  // This packet declares the prefix but holds no ModifyDate, so it takes the adding path.
  const std::string ours = xmp::packet('2', "", std::nullopt);
  const auto stamped = xmp::with_modify_date(ours, date);
  ASSERT_TRUE(stamped);
  EXPECT_TRUE(testing::well_formed(*stamped));
  EXPECT_EQ(xmp::value(*stamped, "xmp:ModifyDate"), date);
}

}  // namespace
}  // namespace tavrel::preflight
