// Data files read into documents: the number, colour and flag readers of
// comment elements, every comment kind exported and imported again, the
// routes the driver takes, placing a comment among its namesakes, and the
// bounds hostile files meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "cos/writer.h"
#include "test_file.h"
#include "xfdf/fdf.h"
#include "xfdf/import.h"
#include "xfdf/xfdf.h"
#include "xfdf_fixture.h"

namespace tavrel::xfdf {
namespace {

using testing::Doc;

// The span borrows the characters, so the text must outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

DataResult<Report> run(cos::Document& doc, std::string_view text) { return import(doc, bytes_of(text)); }

// An FDF file whose objects are numbered from 1; object 1 is the root.
std::string fdf_file(const std::vector<std::string>& objects) {
  // The table needs the byte position of each object, so the file is built front to back and the
  // length so far is noted just before an object is appended.
  std::string out = "%FDF-1.2\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // The count is one higher than the number of objects because row 0, the free entry, belongs to
  // it.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    const std::string digits = std::to_string(offset);
    // Offsets are padded to ten digits to keep the rows 20 bytes long, the width that readers use
    // to jump to a row.
    out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  return out + "trailer\n<< /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// An XFDF file with these comment elements.
std::string xfdf_file(std::string_view annots, std::string_view rest = "") {
  // The extra text goes after the comments but still inside the root element.
  return "<?xml version=\"1.0\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>" + std::string(annots) +
         "</annots>" + std::string(rest) + "</xfdf>";
}

// Two pages without comments.
Doc two_pages() {
  Doc d;
  d.pages({"", ""});
  return d;
}

// The comments on a page by reference, in order, resolved.
std::vector<std::pair<cos::ObjRef, cos::Dict>> comments_on(const cos::Document& doc, std::size_t page) {
  std::vector<std::pair<cos::ObjRef, cos::Dict>> out;
  // The shared objects are held in locals because the pointers taken below lead into them.
  const cos::SharedObject object = doc.get(Doc::page(page));
  const cos::Object* annots = object->dict_of()->get("Annots");
  if (annots == nullptr) return out;
  const cos::SharedObject list = doc.resolve(*annots);
  // Entries written directly into the array have no reference and are skipped, so sizes taken from
  // this list can be smaller than the array. A reference to something that isn't a dictionary
  // still counts, with an empty dictionary in its place.
  for (const cos::Object& entry : *list->as_array())
    if (auto ref = entry.as_ref()) {
      const cos::SharedObject comment = doc.get(ref->num);
      out.emplace_back(*ref, comment->dict_of() ? *comment->dict_of() : cos::Dict());
    }
  return out;
}

std::string nm(const cos::Dict& d) {
  // A missing name and one that isn't a string both read as empty text.
  const cos::Object* value = d.get("NM");
  return value && value->as_string() ? value->as_string()->to_text() : std::string();
}

std::vector<double> numbers(const cos::Document& doc, const cos::Dict& d, std::string_view key) {
  return nums_of(doc, d.get(key));
}

cos::Dict dict(std::string_view text) { return *cos::testing::parse(text).as_dict(); }

cos::Dict element_dict(std::string_view element) {
  auto parsed = xml::parse(element, kMaxXmlNodes);
  EXPECT_TRUE(parsed) << element;
  // The subtype is passed in by the caller and not taken from the tag, so an ink element read
  // through this helper also becomes a Square. Object 100 serves as the page.
  auto dict = annot_from_xml(parsed->root(), "Square", cos::ObjRef{100, 0});
  EXPECT_TRUE(dict) << element;
  return dict ? *dict : cos::Dict();
}

TEST(ImportReading, NumberListsAndColours) {
  // Pieces that aren't numbers are dropped without an error, so the "x" vanishes and 3 and 4 both
  // stay.
  EXPECT_EQ(csv("1, 2;3 x 4"), (std::vector<double>{1, 2, 3, 4}));
  // A line feed between digits doesn't separate: "1\n2" is a single piece that is no number, and
  // both digits are lost. The tab before the 3 does no harm, empty pieces are skipped, and signs,
  // exponents and a bare leading point are read.
  EXPECT_EQ(csv("1\n2,\t3 ,,-4e1;+.5"), (std::vector<double>{3, -40, 0.5}));
  EXPECT_TRUE(csv("").empty());
  // Leading number signs and outer spaces are ignored, but exactly six hex digits must remain, so
  // the three-digit short form is refused. Each pair is divided by 255: 80 hex is 128, giving
  // 128/255.
  const struct {
    const char* text;
    std::optional<std::array<double, 3>> colour;
  } colours[] = {
      {"#ff0000", std::array<double, 3>{1, 0, 0}},
      {"ff0000", std::array<double, 3>{1, 0, 0}},
      {"##FF0000", std::array<double, 3>{1, 0, 0}},
      {" #00ff80 ", std::array<double, 3>{0, 1, 128 / 255.0}},
      {"#F00", std::nullopt},
      {"#ff00zz", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : colours) EXPECT_EQ(parse_hex(c.text), c.colour) << c.text;
}

TEST(ImportReading, Attributes) {
  // Flags add up, Print 4 and NoView 32 making 36, and unknown words are ignored. A missing
  // attribute means Print, whereas an empty one means no flags. Opacity is clamped to 0 to 1 and
  // width to at least 0, but a number with a space in front isn't read. A callout of three numbers
  // is dropped along with its intent; a valid one sets its own intent unless the element names
  // another. For a callout /LE is the head alone, not a pair.
  const struct {
    const char* attributes;
    const char* key;
    const char* value;  // the entry as PDF syntax; empty: not set
  } cases[] = {
      {"flags=\"Print, NoView\"", "F", "36"},
      {"", "F", "4"},
      {"flags=\"print,bogus\"", "F", "4"},
      {"flags=\"\"", "F", "0"},
      {"opacity=\"1.5\"", "CA", "1.0"},
      {"opacity=\"-1\"", "CA", "0.0"},
      {"opacity=\" 0.5\"", "CA", ""},
      {"width=\"-2\"", "BS", "<</W 0.0 /S /S>>"},
      {"replyType=\"GROUP\"", "RT", "/Group"},
      {"replyType=\"R\"", "RT", "/R"},
      {"color=\"#F00\"", "C", ""},
      {"head=\"Butt\"", "LE", "[/Butt /None]"},
      {"start=\"1,2\" end=\"3\"", "L", ""},
      {"start=\"1,2\" end=\"3,4\"", "L", "[1.0 2.0 3.0 4.0]"},
      {"callout=\"1,2,3,4\"", "IT", "/FreeTextCallout"},
      {"callout=\"1,2,3,4\" intent=\"Mine\"", "IT", "/Mine"},
      {"callout=\"1,2,3,4\" tail=\"Butt\"", "LE", ""},
      {"callout=\"1,2,3,4,5,6\" head=\"OpenArrow\"", "LE", "/OpenArrow"},
      {"callout=\"1,2,3\" intent=\"Mine\"", "IT", ""},
      {"callout=\"1,2,3,4\" fringe=\"1,1,1,1\"", "RD", "[1.0 1.0 1.0 1.0]"},
      {"coords=\"\"", "QuadPoints", "[]"},
  };
  for (const auto& c : cases) {
    // The rectangle is supplied here because an element without one gives no dictionary at all.
    const cos::Dict d = element_dict(std::string("<square rect=\"0,0,1,1\" ") + c.attributes + "/>");
    const cos::Object* value = d.get(c.key);
    // An empty expectation means that the key must be missing, which isn't the same as being
    // present with an empty value such as [] for coords.
    if (*c.value == 0) {
      EXPECT_EQ(value, nullptr) << c.attributes;
      continue;
    }
    ASSERT_NE(value, nullptr) << c.attributes;
    EXPECT_EQ(*value, cos::testing::parse(c.value)) << c.attributes << " gave " << cos::writer::to_pdf(*value);
  }
}

TEST(ImportReading, ChildrenAndKeyOrder) {
  const cos::Dict d = element_dict(
      "<ink rect=\"4 3 2 1\" name=\"n\" title=\"t\" color=\"#000000\"><contents>a&#13;&#10;b\nc</contents>"
      "<inklist><gesture>1,2;3,4</gesture><gesture/></inklist><vertices>1,2,3</vertices><popup rect=\"1,2,3,4\"/>"
      "<defaultappearance>/Helv 9 Tf \xC3\xA9</defaultappearance></ink>");
  std::vector<std::string> keys;
  for (const auto& [key, value] : d) keys.push_back(key);
  // /F appears although the element has no flags attribute, since the default is written out. The
  // order is that in which the reader sets the keys, so moving a step in it shows up here.
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "P", "Rect", "NM", "T", "F", "C", "Contents", "InkList",
                                            "Vertices", "DA"}));
  // The corners are kept as given, even with the larger ones first; nothing is sorted.
  EXPECT_EQ(*d.get("Rect"), cos::testing::parse("[4.0 3.0 2.0 1.0]"));
  // Line ends become single carriage returns: the CR LF pair turns into one and the lone line feed
  // into another.
  EXPECT_EQ(d.get("Contents")->as_string()->to_text(), "a\rb\rc");
  EXPECT_EQ(*d.get("InkList"), cos::testing::parse("[[1.0 2.0 3.0 4.0] []]"));
  // Vertices are pairs, so the odd third number is cut off. A gesture without numbers, in
  // contrast, stays in the ink list as an empty stroke.
  EXPECT_EQ(*d.get("Vertices"), cos::testing::parse("[1.0 2.0]"));
  // The default appearance keeps its bytes as they stand; its accented letter isn't recoded as a
  // text string.
  EXPECT_EQ(d.get("DA")->as_string()->bytes, "/Helv 9 Tf \xC3\xA9");
  // A pop-up is an annotation of its own that needs the reference of its comment, so it has no
  // place in this dictionary.
  EXPECT_FALSE(d.contains("Popup"));

  // An empty ink list still gives its key, but a single number makes no vertex and the key is left
  // out.
  const cos::Dict none = element_dict("<ink rect=\"0,0,1,1\"><inklist/><vertices>1</vertices></ink>");
  EXPECT_EQ(*none.get("InkList"), cos::testing::parse("[]"));
  EXPECT_FALSE(none.contains("Vertices"));
  // The rectangle needs exactly four numbers; none, three or five give no comment.
  for (const char* element : {"<square/>", "<square rect=\"1,2,3\"/>", "<square rect=\"1,2,3,4,5\"/>"}) {
    auto parsed = xml::parse(element, kMaxXmlNodes);
    EXPECT_FALSE(annot_from_xml(parsed->root(), "Square", cos::ObjRef{100, 0})) << element;
  }
}

// Two pages with a comment of each of the 17 kinds, the Text on the first
// page with a pop-up note and a reply on the second page.
Doc every_kind() {
  const char* kinds[] = {"Text",     "FreeText",  "Line",           "Square",   "Circle",    "Polygon",
                         "PolyLine", "Highlight", "Underline",      "Squiggly", "StrikeOut", "Stamp",
                         "Caret",    "Ink",       "FileAttachment", "Sound",    "Redact"};
  std::string first = "/Annots [", second = "/Annots [";
  Doc d;
  // Index i gives object 40 + i and the name "k" with i. The first nine kinds, Text to Underline,
  // go on the first page and the other eight on the second, so the parent of the reply is object
  // 40, named k0.
  for (std::uint32_t i = 0; i < 17; ++i) {
    const std::string kind = kinds[i];
    std::string extra;
    if (kind == "Line") extra = "/L [10 20 110.5 120.25] /LE [/OpenArrow /Butt]";
    if (kind == "FreeText") extra = "/CL [1 2 3 4 5 6] /IT /FreeTextCallout /LE /OpenArrow /DA (/Helv 10 Tf 0 g)";
    if (kind == "Polygon" || kind == "PolyLine") extra = "/Vertices [10 10 50 10 30 40.125]";
    if (kind == "Highlight" || kind == "Underline" || kind == "Squiggly" || kind == "StrikeOut" || kind == "Redact")
      extra = "/QuadPoints [10 60 90 60 10 40 90 40]";
    if (kind == "Ink") extra = "/InkList [[10 10 20 25.5 30 10] [40 40 50 50]]";
    if (kind == "Text") extra = "/Popup 60 0 R";
    const std::string body = "<< /Type /Annot /Subtype /" + kind + " /Rect [10 10 " + std::to_string(100 + i) +
                             ".5 90] /NM (k" + std::to_string(i) + ") /T (Ann) /C [0.2 0.4 0.6] /IC [1 0 0] /CA 0.7 " +
                             "/Contents (note " + std::to_string(i) + ") /F 4 " + extra + " >>";
    d.obj(40 + i, body);
    (i < 9 ? first : second) += std::to_string(40 + i) + " 0 R ";
  }
  // The pop-up and the comment point at each other, and the pop-up is also listed on the page.
  d.obj(60, "<< /Type /Annot /Subtype /Popup /Rect [200 200 300 300] /Open true /Parent 40 0 R >>");
  d.obj(61, "<< /Type /Annot /Subtype /Text /Rect [5 5 25 25] /NM (reply) /IRT 40 0 R /Contents (yes) >>");
  d.pages({first + "60 0 R]", second + "61 0 R]"});
  return d;
}

void expect_near(const std::vector<double>& a, const std::vector<double>& b, double within, const std::string& what) {
  // A size mismatch ends this helper but not the test that called it; without the stop, the loop
  // could index past the shorter list.
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], within) << what << " [" << i << "]";
}

// What the import of a file exported from every_kind() put on the pages of
// a document without comments matches the source.
void expect_round_trip(const std::string& file, bool with_popup) {
  const Doc source = every_kind();
  Doc target = two_pages();
  auto report = run(target.doc, file);
  ASSERT_TRUE(report) << report.error().display();
  // Seventeen kinds and the reply make 18; the pop-up note isn't counted. The two notes are the
  // attachment and the sound.
  EXPECT_EQ(report->comments, 18u);
  EXPECT_EQ(report->as_notes, 2u);
  for (std::size_t page = 0; page < 2; ++page) {
    // Objects get new numbers in the target, so the comments are paired with their sources by
    // name.
    std::map<std::string, cos::Dict> by_name;
    std::vector<std::string> kinds, source_kinds;
    for (const auto& [ref, d] : comments_on(target.doc, page))
      if (d.name("Subtype") != "Popup") {
        by_name.emplace(nm(d), d);
        kinds.emplace_back(*d.name("Subtype"));
      }
    for (const auto& [ref, s] : comments_on(source.doc, page)) {
      if (s.name("Subtype") == "Popup") continue;
      // The file of an attachment and a sound's sound aren't carried: they
      // come back as notes.
      const bool note = s.name("Subtype") == "FileAttachment" || s.name("Subtype") == "Sound";
      source_kinds.emplace_back(note ? "Text" : *s.name("Subtype"));
      const std::string name = nm(s);
      ASSERT_TRUE(by_name.contains(name)) << name;
      const cos::Dict& t = by_name.at(name);
      // The tolerance matches numbers written with four decimals. A key that a kind doesn't have
      // is compared too and must give the same count on both sides.
      for (const char* key : {"Rect", "CA", "QuadPoints", "Vertices", "L", "CL"})
        expect_near(numbers(target.doc, t, key), numbers(source.doc, s, key), 1e-4, name + " " + key);
      // XFDF writes a colour as two hex digits per component, so a component can move by a step of
      // 1/255.
      for (const char* key : {"C", "IC"})
        expect_near(numbers(target.doc, t, key), numbers(source.doc, s, key), 1 / 255.0, name + " " + key);
      // Opacity is a single number and not a list, so it is compared as one here.
      if (s.contains("CA")) {
        EXPECT_NEAR(*t.get("CA")->as_f64(), *s.get("CA")->as_f64(), 1e-4) << name;
      }
      if (const cos::Object* ink = s.get("InkList")) {
        const cos::Array& strokes = *ink->as_array();
        ASSERT_EQ(t.get("InkList")->as_array()->size(), strokes.size());
        for (std::size_t i = 0; i < strokes.size(); ++i)
          expect_near(nums_of(target.doc, &(*t.get("InkList")->as_array())[i]), nums_of(source.doc, &strokes[i]), 1e-4,
                      name + " InkList");
      }
      // A line has a pair of endings and a callout a single name; both must come back in the same
      // form.
      if (const cos::Object* le = s.get("LE")) {
        EXPECT_EQ(*t.get("LE"), *le) << name;
      }
    }
    // The kinds are compared as ordered lists, so the import must also keep the order of the
    // comments on the page.
    EXPECT_EQ(kinds, source_kinds) << page;
  }
  // The reply is linked to its parent, the parent to its pop-up note.
  const auto second = comments_on(target.doc, 1);
  const cos::Dict& reply = second.back().second;
  ASSERT_EQ(nm(reply), "reply");
  // The parent is on the other page, so the reply link must be found across the whole document.
  const auto parent = reply.reference("IRT");
  ASSERT_TRUE(parent);
  const cos::Dict text = *target.doc.get(parent->num)->dict_of();
  EXPECT_EQ(nm(text), "k0");
  if (with_popup) {
    const auto popup = text.reference("Popup");
    ASSERT_TRUE(popup);
    const cos::Dict note = *target.doc.get(popup->num)->dict_of();
    // The link back must name the very comment that the reply points at, and the note must also be
    // listed on the page of that comment.
    EXPECT_EQ(note.reference("Parent"), parent);
    EXPECT_EQ(*note.get("Open"), cos::Object(true));
    const auto first = comments_on(target.doc, 0);
    EXPECT_TRUE(std::ranges::any_of(first, [&](const auto& c) { return c.first == *popup; }));
  }

  // The same file again replaces every comment with its namesake.
  std::vector<std::size_t> counts;
  for (std::size_t page = 0; page < 2; ++page) counts.push_back(comments_on(target.doc, page).size());
  // The pop-up notes must be replaced with their comments. With XFDF the first page holds nine
  // comments and a note, ten entries; a note left behind would make it eleven.
  ASSERT_TRUE(run(target.doc, file));
  for (std::size_t page = 0; page < 2; ++page) EXPECT_EQ(comments_on(target.doc, page).size(), counts[page]) << page;
}

TEST(ImportRoundTrip, XfdfOfEveryKind) { expect_round_trip(export_xfdf(every_kind().doc, true, false, "k.pdf"), true); }

// FDF carries no pop-up notes.
TEST(ImportRoundTrip, FdfOfEveryKind) { expect_round_trip(export_fdf(every_kind().doc, true, false, "k.pdf"), false); }

TEST(ImportDriver, RoutesByContent) {
  const std::string square = "<square page=\"0\" rect=\"0,0,9,9\"/>";
  // The comment stands directly in the /Annots array here; other tests reach theirs through
  // references.
  const std::string fdf = fdf_file({"<< /FDF << /Annots [<< /Subtype /Square /Rect [0 0 9 9] /Page 0 >>] >> >>"});
  // FDF must start at the first byte: a space or byte order mark before it makes the import fail,
  // while XFDF may have both. The root tag must be "xfdf" in lower case, but its namespace isn't
  // checked. The last entry passes its length of 6 because its zero bytes would otherwise end the
  // string early.
  const struct {
    std::string file;
    bool imports;
  } cases[] = {
      {xfdf_file(square), true},
      {fdf, true},
      {" " + fdf, false},
      {"\xEF\xBB\xBF" + fdf, false},
      {"\xEF\xBB\xBF  " + xfdf_file(square), true},
      {"<xfdf xmlns=\"urn:other\"><annots>" + square + "</annots></xfdf>", true},
      {"<XFDF><annots>" + square + "</annots></XFDF>", false},
      {"<fields><annots>" + square + "</annots></fields>", false},
      {std::string("\xFF\xFE<\0x\0", 6), false},
  };
  for (const auto& c : cases) {
    Doc d = two_pages();
    auto report = run(d.doc, c.file);
    EXPECT_EQ(report.has_value(), c.imports) << c.file;
    if (report) {
      EXPECT_EQ(report->comments, 1u) << c.file;
    }
  }
  Doc d = two_pages();
  EXPECT_EQ(run(d.doc, ""), std::unexpected(DataError::not_data()));
  // A well-formed file that places nothing is an error, not a report with zeros.
  EXPECT_EQ(run(d.doc, xfdf_file("")), std::unexpected(DataError::no_match()));
  // The message of the XML parser is passed on as the reason inside the unreadable error.
  EXPECT_EQ(run(d.doc, "<xfdf><annots>"),
            std::unexpected(DataError::unreadable(xml::parse("<xfdf><annots>", kMaxXmlNodes).error().display())));
  // The header is enough to choose the FDF route, so damage after it is reported as unreadable and
  // not as an unknown kind of file.
  auto broken = run(d.doc, "%FDF-1.2\ngarbage");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), DataError::Kind::Unreadable);
  EXPECT_EQ(run(d.doc, fdf_file({"<< /Other 1 >>"})), std::unexpected(DataError::not_data()));
}

TEST(ImportDriver, XfdfPagesKindsAndPopups) {
  // The page number may carry a plus sign but no minus, not even for zero, and no space. Page 2
  // lies past the end of a document with two pages, and a number too large for an integer is
  // refused instead of wrapping round. The tag may be in capitals. Pop-ups and links don't count
  // as comments of their own, and a comment without a rectangle is skipped.
  const struct {
    std::string element;
    int page;  // -1: skipped
  } cases[] = {
      {"<square page=\"0\" rect=\"0,0,9,9\"/>", 0},
      {"<Highlight page=\"+1\" rect=\"0,0,9,9\"/>", 1},
      {"<square page=\"-0\" rect=\"0,0,9,9\"/>", -1},
      {"<square page=\" 1\" rect=\"0,0,9,9\"/>", -1},
      {"<square page=\"\" rect=\"0,0,9,9\"/>", -1},
      {"<square page=\"2\" rect=\"0,0,9,9\"/>", -1},
      {"<square page=\"99999999999999999999999\" rect=\"0,0,9,9\"/>", -1},
      {"<square rect=\"0,0,9,9\"/>", -1},
      {"<popup page=\"0\" rect=\"0,0,9,9\"/>", -1},
      {"<link page=\"0\" rect=\"0,0,9,9\"/>", -1},
      {"<square page=\"0\"/>", -1},
  };
  for (const auto& c : cases) {
    // A new document per case keeps the comment count on the page at one.
    Doc d = two_pages();
    auto report = run(d.doc, xfdf_file(c.element));
    // The skipped element is the sole content of its file, so skipping it shows as no match.
    if (c.page < 0) {
      EXPECT_EQ(report, std::unexpected(DataError::no_match())) << c.element;
      continue;
    }
    ASSERT_TRUE(report) << c.element;
    EXPECT_EQ(comments_on(d.doc, static_cast<std::size_t>(c.page)).size(), 1u) << c.element;
  }

  // Three numbers make no pop-up note; the comment still counts. An open
  // attribute in capitals gives a closed note.
  Doc d = two_pages();
  auto report = run(d.doc, xfdf_file("<text page=\"0\" rect=\"0,0,9,9\"><popup rect=\"1,2,3\"/></text>"
                                     "<text page=\"0\" rect=\"0,0,9,9\"><popup rect=\"1,2,3,4\" open=\"YES\"/>"
                                     "<popup rect=\"5,6,7,8\" open=\"yes\"/></text>"));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->comments, 2u);
  const auto on_page = comments_on(d.doc, 0);
  // Two comments and one note: the second comment has two pop-up elements, of which the first is
  // taken, as its rectangle shows below.
  ASSERT_EQ(on_page.size(), 3u);
  EXPECT_FALSE(on_page[0].second.contains("Popup"));
  EXPECT_EQ(on_page[1].second.reference("Popup"), on_page[2].first);
  EXPECT_EQ(*on_page[2].second.get("Rect"), cos::testing::parse("[1.0 2.0 3.0 4.0]"));
  EXPECT_EQ(*on_page[2].second.get("Open"), cos::Object(false));
}

TEST(ImportDriver, XfdfReplies) {
  // The reply names the later of two comments called "p", wherever it
  // stands; another names a comment already in the document.
  Doc d = two_pages();
  // This replaces the pages just made, so that the first one starts with comments.
  d.pages({"/Annots [40 0 R 41 0 R]", ""});
  d.obj(40, "<< /Subtype /Link /Rect [0 0 1 1] /NM (old) >>")
      .obj(41, "<< /Subtype /Square /Rect [0 0 1 1] /NM (old) >>");
  // The first reply stands before both comments named "p", so its link can be settled only after
  // they have been placed. The two don't replace each other because they are on different pages.
  auto report = run(d.doc, xfdf_file("<text page=\"1\" rect=\"0,0,9,9\" name=\"r\" inreplyto=\"p\"/>"
                                     "<text page=\"1\" rect=\"0,0,9,9\" name=\"p\"/>"
                                     "<square page=\"0\" rect=\"0,0,9,9\" name=\"p\"/>"
                                     "<text page=\"1\" rect=\"0,0,9,9\" inreplyto=\"old\"/>"
                                     "<text page=\"1\" rect=\"0,0,9,9\" name=\"me\" inreplyto=\"me\"/>"
                                     "<text page=\"1\" rect=\"0,0,9,9\" inreplyto=\"nobody\"/>"));
  ASSERT_TRUE(report);
  const auto first = comments_on(d.doc, 0);
  const auto second = comments_on(d.doc, 1);
  ASSERT_EQ(second.size(), 5u);
  EXPECT_EQ(second[0].second.reference("IRT"), first.back().first);
  // Two annotations share the name "old"; the first one found wins, even though it is a link.
  EXPECT_EQ(second[2].second.reference("IRT"), (cos::ObjRef{40, 0}));
  // In XFDF a comment that names itself is linked to itself. From FDF such a link is dropped, as a
  // later test shows.
  EXPECT_EQ(second[3].second.reference("IRT"), second[3].first);
  // A name that nobody has leaves the comment in place without a reply link.
  EXPECT_FALSE(second[4].second.contains("IRT"));
  EXPECT_EQ(find_by_name(d.doc, "old"), (cos::ObjRef{40, 0}));
  EXPECT_EQ(find_by_name(d.doc, "missing"), std::nullopt);
}

TEST(ImportDriver, FdfComments) {
  // The page may be a real number if it is whole, so 1.0 is page 1 and 1.5 is refused, as are a
  // negative number, one past the end and a string. The subtype must be spelt exactly: "highlight"
  // in lower case isn't known.
  const struct {
    const char* page;
    const char* subtype;
    int placed;  // page index, -1: skipped
  } cases[] = {
      {"0", "Square", 0},  {"1.0", "Square", 1},  {"1.5", "Square", -1},  {"-1", "Square", -1},
      {"2", "Square", -1}, {"(0)", "Square", -1}, {"0", "highlight", -1}, {"0", "Popup", -1},
  };
  for (const auto& c : cases) {
    Doc d = two_pages();
    const std::string annot = std::string("<< /Subtype /") + c.subtype + " /Rect [0 0 9 9] /Page " + c.page + " >>";
    auto report = run(d.doc, fdf_file({"<< /FDF << /Annots [2 0 R] >> >>", annot}));
    if (c.placed < 0) {
      EXPECT_EQ(report, std::unexpected(DataError::no_match())) << annot;
      continue;
    }
    ASSERT_TRUE(report) << annot;
    EXPECT_EQ(comments_on(d.doc, static_cast<std::size_t>(c.placed)).size(), 1u) << annot;
  }
}

// An attachment without its file (or a sound without its sound) would be an
// invalid annotation: it comes in as a note with its place, text and author;
// one whose FDF carries the file stays an attachment.
TEST(ImportDriver, AttachmentsWithoutTheirFilesBecomeNotes) {
  const std::string xfdf = xfdf_file(
      "<fileattachment page=\"0\" rect=\"10,10,30,40\" title=\"Ann\" icon=\"Paperclip\" name=\"a\">"
      "<contents>see this</contents></fileattachment>"
      "<sound page=\"1\" rect=\"0,0,9,9\" icon=\"Speaker\"/>");
  const std::string fdf =
      fdf_file({"<< /FDF << /Annots [2 0 R 3 0 R] >> >>",
                "<< /Subtype /FileAttachment /Rect [10 10 30 40] /Page 0 /T (Ann) /Contents (see this) /Name /Tag >>",
                "<< /Subtype /FileAttachment /Rect [0 0 9 9] /Page 1 /FS << /Type /Filespec /F (x.txt) >> >>"});
  // One loop serves both formats. XFDF turns the attachment and the sound into notes, which makes
  // two; in the FDF file the second attachment has /FS, so the count is one.
  for (const std::string* file : {&xfdf, &fdf}) {
    Doc d = two_pages();
    auto report = run(d.doc, *file);
    ASSERT_TRUE(report) << *file;
    EXPECT_EQ(report->as_notes, file == &xfdf ? 2u : 1u);
    const auto on_page = comments_on(d.doc, 0);
    ASSERT_EQ(on_page.size(), 1u);
    const cos::Dict& note = on_page.front().second;
    EXPECT_EQ(note.name("Subtype"), "Text");
    // The icon name belongs to the attachment and is removed with the change of kind.
    EXPECT_FALSE(note.contains("Name"));
    EXPECT_FALSE(note.contains("FS"));
    expect_near(numbers(d.doc, note, "Rect"), {10, 10, 30, 40}, 1e-9, "Rect");
    EXPECT_EQ(note.get("T")->as_string()->to_text(), "Ann");
    EXPECT_EQ(note.get("Contents")->as_string()->to_text(), "see this");
    // The file brought no appearance, so the import has drawn one for the note.
    EXPECT_TRUE(note.contains("AP"));
    EXPECT_EQ(comments_on(d.doc, 1).front().second.name("Subtype"), file == &fdf ? "FileAttachment" : "Text");
  }
}

TEST(ImportDriver, FdfRepliesStreamsAndDroppedKeys) {
  Doc d = two_pages();
  d.pages({"/Annots [40 0 R]", ""});
  d.obj(40, "<< /Subtype /Square /Rect [0 0 1 1] /NM (there) >>");
  // 2 and 3 reply to each other, 4 to itself, 5 to a comment already in the
  // document by its name; 5 carries a stream, scripts and links that must
  // not come in as they are.
  auto report = run(
      d.doc, fdf_file({"<< /FDF << /Annots [2 0 R 3 0 R 4 0 R 5 0 R] >> >>",
                       "<< /Subtype /Text /Rect [0 0 9 9] /Page 0 /IRT 3 0 R >>",
                       "<< /Subtype /Text /Rect [0 0 9 9] /Page 0 /IRT 2 0 R >>",
                       "<< /Subtype /Text /Rect [0 0 9 9] /Page 0 /IRT 4 0 R /NM (self) >>",
                       "<< /Subtype /Square /Rect [0 0 9 9] /Page 1 /IRT 7 0 R /X 6 0 R /A << /S /Launch /F (x.exe) >> "
                       "/AA << /E 8 0 R >> /Popup 9 0 R /Parent 2 0 R >>",
                       "<< /Length 1 >>\nstream\nx\nendstream", "<< /NM (there) >>",
                       "<< /S /JavaScript /JS (app.alert(1)) >>", "<< /Subtype /Popup /Parent 5 0 R >>"}));
  ASSERT_TRUE(report) << report.error().display();
  // All four comments come in, whatever happens to their links.
  EXPECT_EQ(report->comments, 4u);
  const auto first = comments_on(d.doc, 0);
  ASSERT_EQ(first.size(), 4u);
  // Two comments that reply to each other keep both links, each renumbered to the new reference of
  // the other.
  EXPECT_EQ(first[1].second.reference("IRT"), first[2].first);
  EXPECT_EQ(first[2].second.reference("IRT"), first[1].first);
  EXPECT_FALSE(first[3].second.contains("IRT"));
  const cos::Dict square = comments_on(d.doc, 1).front().second;
  // Object 7 isn't among the imported comments, but its name "there" matches comment 40 of the
  // document, and the link goes to that one.
  EXPECT_EQ(square.reference("IRT"), (cos::ObjRef{40, 0}));
  // The key stays with null as its value, because a stream can't be written inside a dictionary.
  EXPECT_EQ(*square.get("X"), cos::Object());
  // The page link is set to the page where the comment lands, which the /Page index of the file
  // chose.
  EXPECT_EQ(square.reference("P"), (cos::ObjRef{Doc::page(1), 0}));
  for (const char* key : {"A", "AA", "Popup", "Parent", "Page"}) EXPECT_FALSE(square.contains(key)) << key;
}

TEST(ImportDriver, HostileFdfFails) {
  // Sixteen levels of arrays that each name the next ten times.
  std::vector<std::string> objects = {"<< /FDF << /Annots [2 0 R] >> >>",
                                      "<< /Subtype /Square /Rect [0 0 9 9] /Page 0 /Fan 3 0 R >>"};
  // Object 3 + level names the next number ten times; level 15 is object 18, which names 19, the
  // number 1 added after the loop. Copied out, that would be 10^16 values.
  for (int level = 0; level < 16; ++level) {
    std::string kids = "[";
    for (int i = 0; i < 10; ++i) kids += std::to_string(4 + level) + " 0 R ";
    objects.push_back(kids + "]");
  }
  objects.push_back("1");
  Doc d = two_pages();
  auto report = run(d.doc, fdf_file(objects));
  // Going over the bound fails the whole import. The export differs: there the entry is left out
  // and the comment is still written.
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().display(), "the file can't be read: a comment refers to more than 100,000 objects");
}

TEST(Place, NamesakesAndPopups) {
  Doc d;
  d.pages({"/Annots [40 0 R 41 0 R 42 0 R 43 0 R 44 0 R 45 0 R 46 0 R << /Subtype /Square /NM (x) >>]"});
  d.obj(40, "<< /Subtype /Square /Rect [0 0 1 1] /NM (x) >>")
      .obj(41, "<< /Subtype /Circle /Rect [0 0 1 1] /NM (x) /F 4 >>")
      .obj(42, "<< /Subtype /Popup /Parent 41 0 R >>")
      .obj(43, "<< /Subtype /Popup /Parent 45 0 R >>")
      .obj(44, "<< /Subtype /Widget /Rect [0 0 1 1] /NM (x) >>")
      .obj(45, "<< /Subtype /Square /Rect [0 0 1 1] /NM /x >>")
      .obj(46, "<< /Subtype /Square /Rect [0 0 1 1] /NM (y) >>");
  // Comments 40 and 41 share the name and go, and 42 goes as the pop-up of 41. The rest stays: 43
  // belongs to another comment, 44 is a form field, the name of 45 isn't a string, 46 is called
  // "y", and the last entry is written directly into the array. The new comment is added at the
  // end.
  auto placed = place(d.doc, {Doc::page(0), 0}, dict("<< /Subtype /Square /Rect [0 0 5 5] /NM (x) >>"));
  // The outer result tells of an error; the inner one is empty when a locked namesake kept the
  // comment out.
  ASSERT_TRUE(placed && *placed);
  const cos::SharedObject page = d.doc.get(Doc::page(0));
  EXPECT_EQ(cos::writer::to_pdf(*page->dict_of()->get("Annots")),
            "[43 0 R 44 0 R 45 0 R 46 0 R <</Subtype /Square/NM (x)>> " + std::to_string((*placed)->num) + " 0 R]");
  EXPECT_TRUE(d.doc.get((*placed)->num)->dict_of()->contains("AP"));

  // Without a name nothing is replaced.
  auto unnamed = place(d.doc, {Doc::page(0), 0}, dict("<< /Subtype /Square /Rect [0 0 5 5] >>"));
  ASSERT_TRUE(unnamed && *unnamed);
  // Four old references and the two placed ones make six; the entry written directly into the
  // array isn't counted by the helper.
  EXPECT_EQ(comments_on(d.doc, 0).size(), 6u);
}

TEST(Place, PagesAndLocks) {
  const cos::Dict square = dict("<< /Subtype /Square /Rect [0 0 5 5] /NM (x) >>");
  // A page without /Annots, and one whose /Annots is an array object.
  Doc d;
  d.pages({"", "/Annots 60 0 R"});
  d.obj(60, "[61 0 R]").obj(61, "<< /Subtype /Square /Rect [0 0 1 1] /NM (z) >>");
  auto a = place(d.doc, {Doc::page(0), 0}, square);
  ASSERT_TRUE(a && *a);
  // A page without a list gets an array of its own with the new reference in it.
  EXPECT_EQ(*d.doc.get(Doc::page(0))->dict_of()->get("Annots"), cos::Object(cos::Array{cos::Object(**a)}));
  auto b = place(d.doc, {Doc::page(1), 0}, square);
  ASSERT_TRUE(b && *b);
  // The page now has a direct array in place of the reference, with the old entry first.
  EXPECT_EQ(*d.doc.get(Doc::page(1))->dict_of()->get("Annots"),
            cos::Object(cos::Array{cos::Object(cos::ObjRef{61, 0}), cos::Object(**b)}));
  // The old array object must stay untouched, since another page could name it as well.
  EXPECT_EQ(cos::writer::to_pdf(*d.doc.get(60)), "[61 0 R]");

  // A locked namesake keeps its place and keeps the newcomer out.
  Doc locked;
  locked.pages({"/Annots [40 0 R 41 0 R]"});
  // The flags 132 are 128 for locked and 4 for print.
  locked.obj(40, "<< /Subtype /Square /Rect [0 0 1 1] /NM (x) /F 132 >>")
      .obj(41, "<< /Subtype /Circle /Rect [0 0 1 1] /NM (x) >>");
  auto kept = place(locked.doc, {Doc::page(0), 0}, square);
  ASSERT_TRUE(kept);
  // Being kept out is no error: the call succeeds with an empty value.
  EXPECT_FALSE(*kept);
  // The unlocked circle of the same name stays too, so a lock has to be found before anything is
  // removed.
  EXPECT_EQ(comments_on(locked.doc, 0).size(), 2u);
  auto again = run(locked.doc, xfdf_file("<square page=\"0\" rect=\"0,0,5,5\" name=\"x\"/>"));
  EXPECT_EQ(again, std::unexpected(DataError::no_match()));

  // A page object that is no dictionary.
  Doc broken;
  broken.pages({""});
  broken.obj(Doc::page(0), "5");
  // The error of the document layer is passed on and names the page object.
  EXPECT_EQ(place(broken.doc, {Doc::page(0), 0}, square),
            std::unexpected(DataError::cos(cos::CosError::not_dictionary({Doc::page(0), 0}))));
}

// A run of comments placed by one Placer ends as the same comments placed
// one at a time, pop-up notes appended to the page after each: namesakes
// placed earlier in the run are replaced with their notes, locks hold, and
// each page keeps its own list.
TEST(Place, APlacerEndsAsPlacingOneAtATime) {
  // Both runs start from equal documents, so new objects get the same numbers in both and their
  // references can be compared directly.
  const auto start = [] {
    Doc d;
    d.pages({"/Annots [40 0 R 41 0 R 42 0 R 43 0 R]", ""});
    d.obj(40, "<< /Subtype /Square /Rect [0 0 1 1] /NM (x) >>")
        .obj(41, "<< /Subtype /Popup /Parent 40 0 R >>")
        .obj(42, "<< /Subtype /Circle /Rect [0 0 1 1] /NM (y) /F 128 >>")
        .obj(43, "<< /Subtype /Square /Rect [0 0 1 1] /NM (z) >>");
    return d;
  };
  struct Step {
    std::size_t page;
    const char* dict;
    bool note;  // a pop-up note hung for the comment
  };
  // The second step replaces the first and its note, and the third is refused by the lock on "y".
  // The fifth uses the name "x" on the other page and leaves the circle alone. The eighth replaces
  // the "w" of the fourth with its note, and the ninth replaces the fifth. The first page ends
  // with five entries: the locked circle, then x, z, the unnamed square and w.
  const Step steps[] = {
      {0, "<< /Subtype /Square /Rect [0 0 5 5] /NM (x) >>", true},
      {0, "<< /Subtype /Circle /Rect [0 0 5 5] /NM (x) >>", false},
      {0, "<< /Subtype /Square /Rect [0 0 5 5] /NM (y) >>", false},
      {0, "<< /Subtype /Square /Rect [0 0 5 5] /NM (w) >>", true},
      {1, "<< /Subtype /Square /Rect [0 0 5 5] /NM (x) >>", false},
      {0, "<< /Subtype /Square /Rect [0 0 5 5] /NM (z) >>", false},
      {0, "<< /Subtype /Square /Rect [0 0 5 5] >>", false},
      {0, "<< /Subtype /Text /Rect [0 0 5 5] /NM (w) >>", false},
      {1, "<< /Subtype /Square /Rect [0 0 5 5] /NM (x) >>", true},
  };
  const auto note_for = [](cos::Document& doc, cos::ObjRef comment) {
    return cos::ObjRef{
        doc.add(cos::Object(dict("<< /Subtype /Popup /Parent " + std::to_string(comment.num) + " 0 R >>"))), 0};
  };
  Doc single = start(), batched = start();
  Placer placer(batched.doc);
  std::size_t refused = 0;
  for (const Step& step : steps) {
    const cos::ObjRef page{Doc::page(step.page), 0};
    auto one = place(single.doc, page, dict(step.dict));
    auto many = placer.place(page, dict(step.dict));
    ASSERT_TRUE(one && many) << step.dict;
    // The references agree only while both documents add objects in the same order, which is why a
    // note is added to both in the same step.
    ASSERT_EQ(*one, *many) << step.dict;
    if (!*one) {
      ++refused;
      continue;
    }
    if (!step.note) continue;
    const cos::ObjRef note = note_for(single.doc, **one);
    // In the single run the note is appended straight to the list of the page, which must exist
    // because a comment has just been placed there.
    ASSERT_TRUE(single.doc.update_dict(page.num, 0,
                                       [&](cos::Dict& p) { p.get_mut("Annots")->as_array_mut()->emplace_back(note); }));
    // The batched run tells the placer about the note, so that a later namesake can take it away
    // together with its comment.
    placer.hang(page, note_for(batched.doc, **many));
  }
  // The page lists of the batch are compared only after this call.
  ASSERT_TRUE(placer.finish());
  EXPECT_EQ(refused, 1u);
  for (const std::size_t page : {0, 1})
    EXPECT_EQ(cos::writer::to_pdf(*batched.doc.get(Doc::page(page))->dict_of()->get("Annots")),
              cos::writer::to_pdf(*single.doc.get(Doc::page(page))->dict_of()->get("Annots")))
        << "page " << page;
}

TEST(ImportDriver, ValuesOfEachRoute) {
  Doc d = testing::person_form();
  // Nested field elements join with a dot, so this sets "person.first". The FDF below gives the
  // full name in one string, and the text form takes its names from the header row.
  auto xfdf = run(d.doc,
                  "<xfdf><fields><field name=\"person\"><field name=\"first\"><value>Bo</value></field></field>"
                  "</fields></xfdf>");
  ASSERT_TRUE(xfdf);
  EXPECT_EQ(xfdf->fields, 1u);
  auto fdf = run(d.doc, fdf_file({"<< /FDF << /Fields [<< /T (person.last) /V (Wu) >>] >> >>"}));
  ASSERT_TRUE(fdf);
  EXPECT_EQ(fdf->fields, 1u);
  auto csv_text = run(d.doc, "person.first,person.last\nCy,Li\n");
  ASSERT_TRUE(csv_text);
  // One header row and one row of values set two fields.
  EXPECT_EQ(csv_text->fields, 2u);
  // A column that matches no field sets nothing, and an import that sets nothing fails.
  EXPECT_EQ(run(d.doc, "nobody\nx\n"), std::unexpected(DataError::no_match()));
}

}  // namespace
}  // namespace tavrel::xfdf
