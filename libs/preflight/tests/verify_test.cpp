/*
 * Builds small PDFs and compares what verify reports with the exact list expected, so both missing
 * and surplus issues fail. One table has a case for each check with its clause, message, page and
 * fixability; the later tables use the messages alone to probe the edges of those checks. Further
 * tests call the parts beneath or beside verify directly: the search for device colour, the
 * reading of what a file declares, and the parsing of level names. Most documents start from the
 * fixture's conforming file, so a row's issues come from what the row adds.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fixture.h"
#include "preflight/preflight.h"

namespace tavrel::preflight {
namespace {

using testing::issue;
using testing::kIntent;
using testing::meeting;
using testing::Pages;
using testing::with_packet;

// `build` is a function so that a document is made only when its row runs. `expected` is the
// complete list in the order verify gives it.
struct Case {
  const char* name;
  Level level;
  std::function<Pages()> build;
  std::vector<Issue> expected;
};

// An annotation (object 40) on the first page.
Pages annotated(std::string annotation, Level level = Level::A2b) {
  // The annotation is both defined as object 40 and listed by the first page; the listing is what
  // gives its issues page 0.
  Pages pages = meeting(level);
  pages.page(0, "/Annots [40 0 R]").object(40, std::move(annotation));
  return pages;
}

// Object 41 is not defined in the documents that use this: an N entry is enough for the appearance
// check, which does not need the stream itself.
constexpr std::string_view kAppearance = "/AP << /N 41 0 R >>";

// Page numbers count from 0 in an issue but from 1 in its text, so actions on page index 1 read
// "Page 2". An issue about an object that no page lists, such as a lone Launch action, has no
// page.
TEST(Verify, EachCheckHasItsClauseMessagePageAndFixability) {
  const Level b2 = Level::A2b;
  const Level b3 = Level::A3b;
  // The same message can differ in whether it is fixable: a missing output intent is fixable for
  // gray content, where the sRGB intent can be added, but not for CMYK. That is why cases 5 and 6
  // both expect clause 6.2.3 with different flags. Some cases point to objects that do not exist,
  // since the checks concerned look only for the key.
  const std::vector<Case> cases = {
      {"conforming", b2, [] { return meeting(Level::A2b); }, {}},
      {"1 no metadata", b2, [] { return Pages(1); }, {issue("6.6.2.1", "The document has no XMP metadata", true)}},
      {"2 other part",
       b2,
       [] { return meeting(Level::A3b); },
       {issue("6.6.4", "The metadata doesn't identify the file as PDF/A-2b", true)}},
      {"3 titles differ",
       b2,
       [] {
         // The packet identifies the file correctly and only its title is at odds with Info, so
         // the title issue stands alone.
         return with_packet(
                    testing::packet_for(
                        Level::A2b,
                        "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Report</rdf:li></rdf:Alt></dc:title>\n"))
             .trailer("Info", "<< /Title (Other) >>");
       },
       {issue("6.6.3", "The title in the metadata and the document information differ", true)}},
      {"4 encrypted",
       b2,
       [] { return meeting(Level::A2b).trailer("Encrypt", "<< >>"); },
       {issue("6.1.3", "The document is encrypted", true)}},
      {"5 gray without intent",
       b2,
       [] { return meeting(Level::A2b).draw(0, "0 g 0 0 1 1 re f"); },
       {issue("6.2.3", "Device colour is used, but there is no PDF/A output intent", true)}},
      {"6 cmyk without intent",
       b2,
       [] { return meeting(Level::A2b).draw(0, "0 0 0 1 k"); },
       {issue("6.2.3", "Device colour is used, but there is no PDF/A output intent", false),
        issue("6.2.4.3", "DeviceCMYK is used: it needs a CMYK output intent (not added automatically)", false)}},
      {"7 cmyk with an rgb intent",
       b2,
       [] {
         // An intent exists, so the missing-intent issue is gone and only the mismatch is left:
         // three components against CMYK. The stroking operator K counts just as the filling k
         // does.
         Pages p = meeting(Level::A2b, 1, std::string(kIntent));
         return testing::with_profile(p, 3).draw(0, "0 0 0 1 K");
       },
       {issue("6.2.4.3", "DeviceCMYK is used, but the PDF/A output intent isn't a CMYK profile", false)}},
      {"8 rgb with a cmyk intent",
       b2,
       [] {
         // The reverse of the case before: four components in the profile, RGB drawn with the
         // stroking operator.
         Pages p = meeting(Level::A2b, 1, std::string(kIntent));
         return testing::with_profile(p, 4).draw(0, "1 0 0 RG");
       },
       {issue("6.2.4.3", "DeviceRGB is used, but the PDF/A output intent isn't an RGB profile", false)}},
      {"9 document actions",
       b2,
       [] { return meeting(Level::A2b, 1, "/AA << /WC 60 0 R >>"); },
       {issue("6.5.2", "The document has additional actions (/AA)", true)}},
      {"10 document JavaScript",
       b2,
       [] { return meeting(Level::A2b, 1, "/Names << /JavaScript << /Names [] >> >>"); },
       {issue("6.5.1", "The document has document-level JavaScript", true)}},
      {"11 NeedAppearances",
       b2,
       [] { return meeting(Level::A2b, 1, "/AcroForm << /Fields [] /NeedAppearances true >>"); },
       {issue("6.4.1", "The form asks viewers to make appearances (NeedAppearances)", true)}},
      {"12 page actions",
       b2,
       [] { return meeting(Level::A2b, 2).page(1, "/AA << /O 60 0 R >>"); },
       {issue("6.5.2", "Page 2 has additional actions", true, 1)}},
      {"13 forbidden action",
       b2,
       [] { return meeting(Level::A2b).object(60, "<< /Type /Action /S /Launch /F (x.exe) >>"); },
       {issue("6.5.1", "A Launch action isn't allowed", true)}},
      {"14 multimedia annotation",
       b2,
       [] { return annotated("<< /Type /Annot /Subtype /Movie /Rect [0 0 10 10] /F 4 >>"); },
       {issue("6.3.1", "Movie annotations aren't allowed", true, 0)}},
      {"15 hidden annotation",
       b2,
       [] {
         // 6 = 4 + 2, so the annotation is set to print but also hidden, and one of the two is
         // enough for the issue. The appearance entry keeps the next check silent.
         return annotated("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 6 " + std::string(kAppearance) +
                          " >>");
       },
       {issue("6.3.2", "A Square annotation isn't set to print, or is hidden", true, 0)}},
      {"16 no appearance",
       b2,
       [] { return annotated("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 >>"); },
       {issue("6.3.3", "A Square annotation has no appearance stream", false, 0)}},
      {"17 annotation actions",
       b2,
       [] {
         // An empty AA dictionary already counts as additional actions. F 4 and the appearance
         // entry leave this as the only issue.
         return annotated("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /AA << >> " +
                          std::string(kAppearance) + " >>");
       },
       {issue("6.5.2", "A Square annotation has additional actions", true, 0)}},
      {"18 field actions",
       b2,
       [] { return meeting(Level::A2b).object(60, "<< /FT /Tx /T (a) /AA << >> >>"); },
       {issue("6.5.2", "A form field has additional actions", true)}},
      {"19 unembedded font",
       b2,
       [] { return meeting(Level::A2b).object(60, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"); },
       {issue("6.2.11.4", "The font Helvetica isn't embedded", false)}},
      {"20 LZW",
       b2,
       [] { return meeting(Level::A2b).stream(60, "<< /Filter [/LZWDecode] >>", "x"); },
       {issue("6.1.7.2", "A stream uses LZW compression", false)}},
      {"21 external stream",
       b2,
       [] { return meeting(Level::A2b).stream(60, "<< /F (data.bin) >>", ""); },
       {issue("6.1.7.1", "A stream refers to an external file", false)}},
      {"22 interpolation",
       b2,
       [] {
         // As an image mask it needs no colour space, which keeps the device colour checks out of
         // this case and the next.
         return meeting(Level::A2b)
             .stream(60, "<< /Subtype /Image /Width 1 /Height 1 /ImageMask true /Interpolate true >>", "x");
       },
       {issue("6.2.8", "An image asks to be interpolated", true)}},
      {"23 alternates",
       b2,
       [] {
         // OPI is empty here: the key alone is reported, under the message it shares with
         // alternates.
         return meeting(Level::A2b)
             .stream(60, "<< /Subtype /Image /Width 1 /Height 1 /ImageMask true /OPI << >> >>", "x");
       },
       {issue("6.2.8", "An image has alternates or OPI information", true)}},
      {"24 PostScript",
       b2,
       [] { return meeting(Level::A2b).stream(60, "<< /Subtype /PS >>", "showpage"); },
       {issue("6.2.9", "PostScript XObjects aren't allowed", false)}},
      {"25 embedded file under 2b",
       b2,
       [] { return meeting(Level::A2b).object(60, "<< /Type /Filespec /F (a.txt) /EF << /F 61 0 R >> >>"); },
       {issue("6.8", "Embedded files must be PDF/A files themselves (use PDF/A-3 for others)", false)}},
      {"26 embedded file under 3b",
       b3,
       [] { return meeting(Level::A3b).object(60, "<< /Type /Filespec /F (a.txt) /EF << /F 61 0 R >> >>"); },
       {issue("6.8", "An embedded file has no AFRelationship", true)}},
  };
  // The comparison covers the clause and the fixable flag as well, which the tables further down
  // leave out. The name tells the failing row, as the loop goes on after a mismatch.
  for (const Case& c : cases) EXPECT_EQ(verify(c.build().build(), c.level), c.expected) << c.name;
}

// The issues' messages alone, for the edge cases.
std::vector<std::string> messages(const cos::Document& doc, Level level = Level::A2b) {
  // Clause, page and fixability are dropped here, so tests that depend on them have to call verify
  // themselves.
  std::vector<std::string> out;
  for (const Issue& i : verify(doc, level)) out.push_back(i.message);
  return out;
}

const std::string kNoMetadata = "The document has no XMP metadata";
const std::string kNotIdentified2 = "The metadata doesn't identify the file as PDF/A-2b";
const std::string kNotIdentified3 = "The metadata doesn't identify the file as PDF/A-3b";
const std::string kTitles = "The title in the metadata and the document information differ";
const std::string kNoIntent = "Device colour is used, but there is no PDF/A output intent";
const std::string kCmykNeedsIntent = "DeviceCMYK is used: it needs a CMYK output intent (not added automatically)";
const std::string kNotRgb = "DeviceRGB is used, but the PDF/A output intent isn't an RGB profile";
const std::string kNotCmyk = "DeviceCMYK is used, but the PDF/A output intent isn't a CMYK profile";

// An empty part, conformance or title leaves the item out altogether, so "no conformance" means a
// missing attribute and not an empty one. The values go in unescaped: a caller who wants R&D has
// to pass R&amp;D.
std::string id_packet(std::string_view part, std::string_view conformance, std::string_view title = "") {
  std::string body = "<x:xmpmeta><rdf:Description rdf:about=\"\" ";
  if (!part.empty()) body += "pdfaid:part=\"" + std::string(part) + "\" ";
  if (!conformance.empty()) body += "pdfaid:conformance=\"" + std::string(conformance) + "\"";
  body += ">";
  if (!title.empty())
    body +=
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + std::string(title) + "</rdf:li></rdf:Alt></dc:title>";
  return body + "</rdf:Description></x:xmpmeta>";
}

TEST(Verify, MetadataIdentificationAndTitle) {
  struct Row {
    const char* name;
    Pages pages;
    Level level;
    std::vector<std::string> expected;
  };
  // Metadata that is not a stream, or whose filter is unknown, counts as no metadata. Both
  // documents also have an Info title, to show that no title issue follows when there is no packet
  // to compare with.
  Pages not_stream(1, "/Metadata 50 0 R");
  not_stream.object(50, "(text)").trailer("Info", "<< /Title (Other) >>");
  Pages undecodable(1, "/Metadata 50 0 R");
  undecodable.stream(50, "<< /Filter /NoSuchDecode >>", "data").trailer("Info", "<< /Title (Other) >>");
  // The conformance letter may be in either case, but the part has to be the plain digit: "+2"
  // fails here although `declared` reads it as 2. Titles are compared only if both exist. An empty
  // Info title exists and so differs from "Report", while a missing title on either side is
  // accepted. Entities in the packet are decoded first, so R&amp;D equals R&D.
  const std::vector<Row> rows = {
      {"metadata not a stream", not_stream, Level::A2b, {kNoMetadata}},
      {"metadata that does not decode", undecodable, Level::A2b, {kNoMetadata}},
      {"lower-case b passes 2b", with_packet(id_packet("2", "b")), Level::A2b, {}},
      {"part 2 fails 3b", with_packet(id_packet("2", "b")), Level::A3b, {kNotIdentified3}},
      {"conformance A fails", with_packet(id_packet("2", "A")), Level::A2b, {kNotIdentified2}},
      {"no conformance fails", with_packet(id_packet("2", "")), Level::A2b, {kNotIdentified2}},
      {"part with a sign fails", with_packet(id_packet("+2", "B")), Level::A2b, {kNotIdentified2}},
      {"empty Info title against a title",
       with_packet(id_packet("2", "B", "Report")).trailer("Info", "<< /Title () >>"),
       Level::A2b,
       {kTitles}},
      {"no dc:title", with_packet(id_packet("2", "B")).trailer("Info", "<< /Title (Report) >>"), Level::A2b, {}},
      {"no Info title",
       with_packet(id_packet("2", "B", "Report")).trailer("Info", "<< /Author (A) >>"),
       Level::A2b,
       {}},
      {"same titles",
       with_packet(id_packet("2", "B", "R&amp;D")).trailer("Info", "<< /Title (R&D) >>"),
       Level::A2b,
       {}},
  };
  for (const Row& r : rows) EXPECT_EQ(messages(r.pages.build(), r.level), r.expected) << r.name;
}

// Two questions are kept apart: whether there is a PDF/A intent at all, and whether its profile
// suits the colours drawn. Each row draws the same RGB colour, so only the intent and the default
// spaces vary.
TEST(Verify, OutputIntentsAndDefaultSpaces) {
  struct Row {
    const char* name;
    std::string catalog;
    std::function<void(Pages&)> more;
    std::vector<std::string> expected;
  };
  const std::string rgb_page = "1 0 0 rg";
  // An intent counts only with S GTS_PDFA1 and a DestOutputProfile. A profile that is no stream
  // still counts as an intent, but the N in its dictionary is not accepted, so it fails as not
  // RGB. Without a whole-number N, the colour space is read from the four bytes at offset 16 of
  // the profile, which is why the data begins with 16 spaces.
  const std::vector<Row> rows = {
      {"an intent that is not GTS_PDFA1",
       "/OutputIntents [<< /S /GTS_PDFX /DestOutputProfile 80 0 R >>]",
       [](Pages& p) { testing::with_profile(p, 3); },
       {kNoIntent}},
      {"GTS_PDFA1 without a profile", "/OutputIntents [<< /S /GTS_PDFA1 >>]", [](Pages&) {}, {kNoIntent}},
      {"a profile that is not a stream",
       "/OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile 81 0 R >>]",
       [](Pages& p) { p.object(81, "<< /N 3 >>"); },
       {kNotRgb}},
      {"N from the profile header",
       std::string(kIntent),
       [](Pages& p) { p.stream(80, "<< >>", std::string(16, ' ') + "RGB XYZ "); },
       {}},
      {"a fractional N reads the header",
       std::string(kIntent),
       [](Pages& p) { p.stream(80, "<< /N 3.5 >>", std::string(16, ' ') + "CMYK"); },
       {kNotRgb}},
      {"DefaultRGB anywhere silences it",
       std::string(kIntent),
       [](Pages& p) {
         // Four components would give the RGB mismatch. Object 60 is not linked to the page, yet
         // its DefaultRGB entry is enough to silence the check for the whole document.
         testing::with_profile(p, 4);
         p.object(60, "<< /ColorSpace << /DefaultRGB [/ICCBased 80 0 R] >> >>");
       },
       {}},
  };
  for (const Row& r : rows) {
    Pages pages = meeting(Level::A2b, 1, r.catalog);
    pages.draw(0, rgb_page);
    // This runs last, so that a row can add its objects to a document that already has the intent
    // and the drawing.
    r.more(pages);
    EXPECT_EQ(messages(pages.build()), r.expected) << r.name;
  }
  Pages cmyk = meeting(Level::A2b, 1, std::string(kIntent));
  // The default space is DeviceCMYK itself, which shows that only the presence of the DefaultCMYK
  // key matters and not what it maps to.
  testing::with_profile(cmyk, 3).draw(0, "0 0 0 1 k").object(60, "<< /ColorSpace << /DefaultCMYK /DeviceCMYK >> >>");
  EXPECT_EQ(messages(cmyk.build()), std::vector<std::string>{}) << "DefaultCMYK silences the CMYK check";
}

// Colour is read from what pages, forms, patterns and appearances draw and
// from the spaces of images and shadings, never from loose tokens.
TEST(Verify, DeviceColourIsReadFromContentAndColourSpaces) {
  struct Row {
    const char* name;
    std::function<void(Pages&)> build;
    // Fields a row does not name are false, and the whole struct is compared, so a colour found by
    // mistake fails the row as surely as one that was missed.
    DeviceUse expected;
  };
  // Rows often define a stream as object 60 without linking it to the page: the search goes
  // through the document's objects and decides by their keys what is drawing content. The font
  // program therefore yields nothing although its bytes look like colour operators. A space built
  // on another, such as Indexed over DeviceRGB, counts as its base.
  const std::vector<Row> rows = {
      {"a k in a font program", [](Pages& p) { p.stream(60, "<< /Length1 5 >>", "1 k\n0 g\n1 0 0 rg"); }, {}},
      {"a form typed XObject",
       [](Pages& p) { p.stream(60, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", "0 0 1 rg"); },
       {.rgb = true}},
      {"an operator after a carriage return", [](Pages& p) { p.draw(0, "0\rg"); }, {.gray = true}},
      {"cs of a device name", [](Pages& p) { p.draw(0, "/DeviceCMYK cs"); }, {.cmyk = true}},
      {"cs of an Indexed resource",
       [](Pages& p) { p.draw(0, "/CS0 cs 0 sc", "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 <FF0000>] >> >>"); },
       {.rgb = true}},
      {"an inline image in CMYK",
       [](Pages& p) { p.draw(0, "BI /W 1 /H 1 /BPC 8 /CS /CMYK ID \x01\x02\x03\x04 EI"); },
       {.cmyk = true}},
      {"an inline image through a named space",
       [](Pages& p) { p.draw(0, "BI /W 1 /H 1 /BPC 8 /CS /Sp ID \x01 EI", "<< /ColorSpace << /Sp /DeviceGray >> >>"); },
       {.gray = true}},
      {"a Separation image with a CMYK alternate",
       [](Pages& p) {
         // What counts is the alternate space, the third item of the array. The tint function 61
         // is not defined, and the search does not need it.
         p.stream(60,
                  "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /Spot "
                  "/DeviceCMYK 61 0 R] >>",
                  "x");
       },
       {.cmyk = true}},
      {"a DeviceN image with an RGB alternate",
       [](Pages& p) {
         // DeviceN has the same array order as Separation, with a list of names in second place,
         // so the alternate is again the third item.
         p.stream(60,
                  "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/DeviceN [/A /B] /DeviceRGB "
                  "61 0 R] >>",
                  "xx");
       },
       {.rgb = true}},
      {"a shading held directly by the resources",
       [](Pages& p) { p.draw(0, "/Sh sh", "<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray >> >> >>"); },
       {.gray = true}},
      {"a tiling pattern's content",
       [](Pages& p) { p.stream(60, "<< /PatternType 1 /PaintType 1 /BBox [0 0 1 1] >>", "0 0 0 1 K"); },
       {.cmyk = true}},
      {"an appearance without a Subtype",
       [](Pages& p) {
         // Stream 41 has an empty dictionary and gives no hint of being a form. It is recognised
         // only because the annotation's normal appearance leads to it, here one level deeper,
         // through the state On.
         p.page(0, "/Annots [40 0 R]")
             .object(40, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /F 4 /AP << /N << /On 41 0 R >> >> >>")
             .stream(41, "<< >>", "1 0 0 RG");
       },
       {.rgb = true}},
      {"an ICC-based image",
       [](Pages& p) {
         // ICCBased is not a device space, even though the profile it refers to is not defined in
         // this document.
         p.stream(60, "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/ICCBased 80 0 R] >>",
                  "x");
       },
       {}},
  };
  for (const Row& r : rows) {
    // The fixture's page draws nothing, so a row starts with no device colour and the result
    // depends on what it adds.
    Pages pages = meeting(Level::A2b);
    r.build(pages);
    const cos::Document doc = pages.build();
    EXPECT_EQ(uses_device_colour(doc, objects(doc)), r.expected) << r.name;
  }
}

TEST(Verify, ObjectChecksFollowTheirRules) {
  struct Row {
    const char* name;
    std::function<void(Pages&)> build;
    std::vector<std::string> expected;
  };
  // The dictionary is left open on purpose: rows append their F entry, if they have one, and the
  // closing brackets.
  const std::string square = "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] " + std::string(kAppearance);
  const auto annot = [](std::string text) {
    // The text is captured by value because the inner function runs later, from the loop, when the
    // parameter of `annot` no longer exists.
    return [text](Pages& p) { p.page(0, "/Annots [40 0 R]").object(40, text); };
  };
  const std::string hidden = "A Square annotation isn't set to print, or is hidden";
  // An object with S Sound is a structure element if it has P and K, and an action without K; an
  // unrelated Type also rules out an action. F 4.0 is read as 4, but 4.5 is no whole number and
  // counts as not set. A rectangle with neither width nor height needs no appearance, while [10 10
  // 10 20] still has a height of 10 and does. A font without a name is called "a font" in the
  // message.
  const std::vector<Row> rows = {
      {"a structure element with S Sound", [](Pages& p) { p.object(60, "<< /S /Sound /P 61 0 R /K [] >>"); }, {}},
      {"S Sound without K",
       [](Pages& p) { p.object(60, "<< /S /Sound /P 61 0 R >>"); },
       {"A Sound action isn't allowed"}},
      {"another Type is no action", [](Pages& p) { p.object(60, "<< /Type /Sig /S /JavaScript >>"); }, {}},
      {"F 4", annot(square + " /F 4 >>"), {}},
      {"F 4.0", annot(square + " /F 4.0 >>"), {}},
      {"F 4.5", annot(square + " /F 4.5 >>"), {hidden}},
      {"no F", annot(square + " >>"), {hidden}},
      {"F 6", annot(square + " /F 6 >>"), {hidden}},
      {"F 36", annot(square + " /F 36 >>"), {hidden}},
      {"a Popup", annot("<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>"), {}},
      {"a zero-size rectangle", annot("<< /Type /Annot /Subtype /Square /Rect [10 10 10 10] /F 4 >>"), {}},
      {"a line of a rectangle",
       annot("<< /Type /Annot /Subtype /Square /Rect [10 10 10 20] /F 4 >>"),
       {"A Square annotation has no appearance stream"}},
      {"a font without name or descriptor",
       [](Pages& p) { p.object(60, "<< /Type /Font /Subtype /TrueType >>"); },
       {"The font a font isn't embedded"}},
      {"a Type3 font", [](Pages& p) { p.object(60, "<< /Type /Font /Subtype /Type3 /BaseFont /T3 >>"); }, {}},
      {"a Type0 font with an embedded descendant",
       [](Pages& p) {
         // A Type0 font is judged by its descendant, whose descriptor has a FontFile2 entry. The
         // entry is enough; object 62 is not defined.
         p.object(60, "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [61 0 R] >>")
             .object(61, "<< /Subtype /CIDFontType2 /FontDescriptor << /FontFile2 62 0 R >> >>");
       },
       {}},
      {"a Type0 font whose descendant isn't",
       [](Pages& p) {
         // The descendant has no Type, and the gap is reported once, for the Type0 font, not a
         // second time for object 61.
         p.object(60, "<< /Type /Font /Subtype /Type0 /BaseFont /F /DescendantFonts [61 0 R] >>")
             .object(61, "<< /FontDescriptor << /FontName /F >> >>");
       },
       {"The font F isn't embedded"}},
      {"a file specification without Type", [](Pages& p) { p.object(60, "<< /F (a) /EF << /F 61 0 R >> >>"); }, {}},
  };
  for (const Row& r : rows) {
    Pages pages = meeting(Level::A2b);
    r.build(pages);
    EXPECT_EQ(messages(pages.build()), r.expected) << r.name;
  }
}

TEST(Verify, RepeatsAreDroppedByClauseMessageAndPage) {
  // The annotations are alike but sit on different pages, so both issues stay. They lack F and an
  // appearance as well, yet the multimedia issue is the only one reported for each.
  Pages listed = meeting(Level::A2b, 2);
  listed.page(0, "/Annots [40 0 R]")
      .page(1, "/Annots [41 0 R]")
      .object(40, "<< /Type /Annot /Subtype /Movie /Rect [0 0 1 1] >>")
      .object(41, "<< /Type /Annot /Subtype /Movie /Rect [0 0 1 1] >>");
  const std::vector<Issue> two = verify(listed.build(), Level::A2b);
  // This has to be an ASSERT, since the next lines index the list.
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].page, 0u);
  EXPECT_EQ(two[1].page, 1u);
  Pages unlisted = meeting(Level::A2b);
  // No page lists these two, so their issues have the same clause, the same message and no page,
  // and become one.
  unlisted.object(40, "<< /Type /Annot /Subtype /Movie /Rect [0 0 1 1] >>")
      .object(41, "<< /Type /Annot /Subtype /Movie /Rect [0 0 1 1] >>");
  EXPECT_EQ(verify(unlisted.build(), Level::A2b),
            std::vector<Issue>{issue("6.3.1", "Movie annotations aren't allowed", true)});
}

TEST(Verify, WithoutARootOnlyTheObjectChecksRun) {
  // The catalog has metadata and document actions, to show that neither is found once the trailer
  // no longer leads to it.
  Pages pages = meeting(Level::A2b, 1, "/AA << >>");
  pages.object(60, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>").trailer("Encrypt", "<< >>");
  cos::Document doc = pages.build();
  // Root is taken out of the finished document, so its objects are still there. The metadata
  // stream can't be reached and counts as missing, the actions go unreported, and what the trailer
  // and the font object show is still found.
  doc.trailer_mut().remove("Root");
  EXPECT_EQ(messages(doc),
            (std::vector<std::string>{kNoMetadata, "The document is encrypted", "The font Courier isn't embedded"}));
  // With no catalog to read, the result is the default value: no intents and no PDF/A or PDF/UA
  // part.
  EXPECT_EQ(declared(doc), Declared{});
}

TEST(Declared, PartsConformanceAndOutputIntents) {
  struct Row {
    const char* name;
    std::string packet;
    std::optional<std::pair<std::uint8_t, std::string>> pdfa;
    std::optional<std::uint8_t> pdfua;
  };
  // Values may stand in attributes or elements, with spaces around them. The part is read as a
  // number from 0 to 255 with an optional plus sign, so 256, a lone "+" and -1 give no value,
  // while 255 is accepted. The conformance is put in upper case by the full Unicode mapping, which
  // can lengthen it: the bytes C3 9F (sharp s) become "SS".
  const std::vector<Row> rows = {
      {"attributes", "<r pdfaid:part=\"+2\" pdfaid:conformance=\"b\" pdfuaid:part=\"1\"/>", std::pair{2, "B"}, 1},
      {"elements", "<pdfaid:part> 3 </pdfaid:part><pdfaid:conformance>a</pdfaid:conformance>", std::pair{3, "A"},
       std::nullopt},
      {"no conformance", "<pdfaid:part>2</pdfaid:part>", std::pair{2, ""}, std::nullopt},
      {"full case mapping", "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>\xC3\x9F</pdfaid:conformance>",
       std::pair{2, "SS"}, std::nullopt},
      {"overflow", "<pdfaid:part>256</pdfaid:part><pdfuaid:part>255</pdfuaid:part>", std::nullopt, 255},
      {"a lone sign", "<pdfaid:part>+</pdfaid:part><pdfuaid:part>-1</pdfuaid:part>", std::nullopt, std::nullopt},
  };
  // Both parts are compared in each row, as one can be unreadable while the other is fine.
  for (const Row& r : rows) {
    const Declared d = declared(with_packet(r.packet).build());
    EXPECT_EQ(d.pdfa, r.pdfa) << r.name;
    EXPECT_EQ(d.pdfua, r.pdfua) << r.name;
  }
  // Intents are listed whatever their S is, even without one. The number 5 is no dictionary and is
  // skipped, an identifier that is not a string gives an empty entry, and the reference to object
  // 60 is followed.
  Pages intents(1,
                "/OutputIntents [<< /OutputConditionIdentifier (sRGB) >> 5 << /OutputConditionIdentifier 7 >> 60 0 R]");
  // FE FF marks the string as UTF-16, so 00 41 reads as "A".
  intents.object(60, "<< /OutputConditionIdentifier <FEFF0041> >>");
  EXPECT_EQ(declared(intents.build()), (Declared{{"sRGB", "", "A"}, std::nullopt, std::nullopt}));
}

TEST(Level, FromIdAcceptsTheIdsInAnyCaseWithSeparators) {
  // Case, spaces, hyphens and slashes are ignored, and the prefix may be "pdfa", "a" or absent,
  // but a full stop is not a separator. The last id is a full-width digit two, which is not taken
  // for "2". Its literal is split because the b would otherwise be read as part of the hex escape
  // \x92.
  const std::vector<std::pair<std::string, std::optional<Level>>> rows = {
      {"2b", Level::A2b},
      {"PDF/A-2b", Level::A2b},
      {"a-2B", Level::A2b},
      {"pdfa2b", Level::A2b},
      {"2 B", Level::A2b},
      {"3b", Level::A3b},
      {"PDF/A-3B", Level::A3b},
      {"pdfa-3b", Level::A3b},
      {"A 3 B", Level::A3b},
      {"1b", std::nullopt},
      {"2a", std::nullopt},
      {"2u", std::nullopt},
      {"3", std::nullopt},
      {"2b.", std::nullopt},
      {"", std::nullopt},
      {"\xEF\xBC\x92"
       "b",
       std::nullopt},
  };
  for (const auto& [id, level] : rows) EXPECT_EQ(Level::from_id(id), level) << id;
  // display() gives the form that the identification messages use, with a lower-case b, whereas
  // `declared` reports the conformance as "B".
  EXPECT_EQ(Level(Level::A2b).display(), "PDF/A-2b");
  EXPECT_EQ(Level(Level::A3b).display(), "PDF/A-3b");
}

}  // namespace
}  // namespace tavrel::preflight
