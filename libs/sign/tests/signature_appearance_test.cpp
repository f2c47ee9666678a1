// The visible appearance of a new signature: number and date texts, the
// layout of the name and the detail column, empty boxes, and a file whose
// signature widget shows it, read back by pdftotext.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "content_tokens.h"
#include "corpus.h"
#include "cos/writer.h"
#include "sign/pdf.h"
#include "sign/private_key.h"
#include "sign_test.h"

namespace tavrel::sign::pdf {
namespace {

// The certificate is made at the first call and then shared by the tests of this file. Its key is
// new in each run, so a test may rely on the subject but not on the bytes. The country goes in as
// "za", while Layout expects "C=ZA" in the shown name.
const x509::Certificate& certificate() {
  static const x509::Certificate cert = [] {
    const keys::PrivateKey key = testing::must(keys::PrivateKey::generate_p256());
    return testing::must(x509::Certificate::self_signed(x509::Name::build("Ann Example", "", "Acme", "", "za"), key,
                                                        der::Time{2025, 6, 1, 9, 0, 0}, 5, Bytes{0x42}));
  }();
  return cert;
}

// Returns a new value each time, so a test can change its copy without touching the others: Layout
// switches off the name in one copy and the labels in another. The date has no offset but "Z",
// which is shown as "2026.03.01 12:00:00 Z".
SignOptions all_on() {
  SignOptions o;
  o.show_name = o.show_date = o.show_reason = o.show_location = o.show_dn = o.show_labels = true;
  o.reason = "Approved";
  o.location = "Cape Town";
  o.date = "D:20260301120000Z";
  return o;
}

// Undoes the stream's filter and gives the drawing operators as text. A missing stream or a
// decoding error comes back as text too, so a comparison fails with the cause in its message and
// the callers need no check of their own.
std::string content_of(const cos::Object& appearance) {
  const cos::Stream* stream = appearance.as_stream();
  if (!stream) return "(no stream)";
  auto plain = stream->decoded_strict();
  if (!plain) return plain.error().display();
  return std::string(plain->begin(), plain->end());
}

// Each shown line as "size x y (text)", from the content.
std::vector<std::string> shown_lines(const std::string& content) {
  // Relies on the form "/Helv SIZE Tf 1 0 0 1 X Y Tm (TEXT) Tj" for a shown line. The search goes
  // on from the end of the previous line, so a shown text that itself holds "/Helv " isn't taken
  // for the start of another one.
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = content.find("/Helv ", at)) != std::string::npos) {
    const std::size_t end = content.find(" Tj\n", at);
    const std::string line = content.substr(at + 6, end - at - 6);
    // "12 Tf 1 0 0 1 3 40.2 Tm (text)"
    const std::size_t tf = line.find(" Tf 1 0 0 1 ");
    const std::size_t tm = line.find(" Tm ");
    // The offsets are the lengths of the separators: 12 for " Tf 1 0 0 1 " and 4 for " Tm ". So
    // "12 Tf 1 0 0 1 3 40.2 Tm (text)" becomes "12 3 40.2 (text)".
    out.push_back(line.substr(0, tf) + " " + line.substr(tf + 12, tm - tf - 12) + " " + line.substr(tm + 4));
    at = end;
  }
  return out;
}

TEST(SignatureAppearance, NumbersAndDates) {
  // At most two decimals, with trailing zeros dropped: 2.999 rounds to 3.00 and prints as "3", and
  // -0.004 keeps its sign as "-0". Values beyond ten million either way are held at that limit;
  // PDF numbers have no exponent form that could shorten them.
  const std::pair<double, const char*> numbers[] = {{12, "12"},
                                                    {3.14159, "3.14"},
                                                    {-0.004, "-0"},
                                                    {0.5, "0.5"},
                                                    {103, "103"},
                                                    {2.999, "3"},
                                                    {-7.25, "-7.25"},
                                                    // Beyond the drawing range, or not a number at all.
                                                    {1e300, "10000000"},
                                                    {-1e8, "-10000000"},
                                                    {std::nan(""), "0"}};
  for (const auto& [value, expected] : numbers) EXPECT_EQ(fmt(value), expected) << value;

  // Positions count from after the optional "D:": year at 0, month at 4, day at 6, hour at 8,
  // minute at 10, second at 12 and the zone from 14. A part that is missing shows as "00", so
  // "D:2024" has month and day 00, and an empty date has a two-digit year.
  const std::pair<std::string_view, const char*> dates[] = {
      {"D:20240305140709+01'00'", "2024.03.05 14:07:09 +01'00'"},
      {"D:20240305140709Z", "2024.03.05 14:07:09 Z"},
      {"D:2024", "2024.00.00 00:00:00"},
      {"", "00.00.00 00:00:00"},
      {"20240305", "2024.03.05 00:00:00"},
      {"D:202403051407", "2024.03.05 14:07:00"},
      // A two-byte character over positions 13 and 14: no seconds, no zone.
      {"D:2024030514070\xC3\xA9+01", "2024.03.05 14:07:00"},
      // One starting at position 14 is the zone.
      {"D:20240305140709\xC3\xA9", "2024.03.05 14:07:09 \xC3\xA9"},
      {"D:2\xC3\xA9", "00.00.00 00:00:00"},
  };
  for (const auto& [date, expected] : dates) EXPECT_EQ(display_date(date), expected) << date;
}

TEST(SignatureAppearance, TheStreamAndItsDictionary) {
  // The rectangle starts at (10, 20) on the page, but the form's own box starts at zero: 210 - 10
  // = 200 wide and 70 - 20 = 50 high.
  const cos::Object ap = appearance({10, 20, 210, 70}, "Ann Example", certificate(), all_on());
  ASSERT_TRUE(ap.as_stream());
  cos::Dict dict = ap.as_stream()->dict;
  // The length depends on how the content compresses, so it is taken out of this copy before the
  // exact comparison.
  dict.remove("Length");
  EXPECT_EQ(
      cos::writer::to_pdf(dict),
      "<</Type /XObject/Subtype /Form/BBox [0.0 0.0 200.0 50.0]/Resources <</Font <</Helv <</Type /Font/Subtype /Type1"
      "/BaseFont /Helvetica/Encoding /WinAnsiEncoding>>>>>>/Filter /FlateDecode>>");
}

TEST(SignatureAppearance, Layout) {
  SignOptions no_name = all_on();
  no_name.show_name = false;
  SignOptions unlabelled = all_on();
  unlabelled.show_labels = false;
  unlabelled.show_dn = false;
  // A reason of blanks still takes a line, shown as "()", while the empty location below takes
  // none.
  unlabelled.reason = "  ";
  unlabelled.location = "";
  SignOptions name_only;
  name_only.show_name = true;
  // The y values are baselines counted from the bottom of the box. In a box 50 high the padding is
  // 3, so the details start at 200 / 2 + 3 = 103, and a first detail line of size 12 sits at 50 -
  // 3 - 0.9 * 12 = 36.2. A name of size 20 sits at 50 / 2 - 0.3 * 20 = 19.
  struct Case {
    const char* name;
    std::array<double, 4> rect;
    std::string_view signer;
    SignOptions options;
    std::vector<std::string> lines;
  } cases[] = {
      {"a 200 by 50 box: the name left, the details from x = 103, shrunk until they fit",
       {10, 20, 210, 70},
       "Ann Example",
       all_on(),
       {"15.68 3 20.29 (Ann Example)", "5.28 103 42.25 (Digitally signed by)", "5.28 103 36.17 (Ann Example)",
        "5.28 103 30.1 (DN: C=ZA, O=Acme, CN=Ann Example)", "5.28 103 24.02 (Reason: Approved)",
        "5.28 103 17.95 (Location: Cape Town)", "5.28 103 11.87 (Date: 2026.03.01 12:00:00 Z)"}},
      {"without the name the details start at x = 3",
       {0, 0, 200, 50},
       "Ann Example",
       no_name,
       {"8.8 3 39.08 (DN: C=ZA, O=Acme, CN=Ann Example)", "8.8 3 28.95 (Reason: Approved)",
        "8.8 3 18.83 (Location: Cape Town)", "8.8 3 8.7 (Date: 2026.03.01 12:00:00 Z)"}},
      {"without labels the name is also the first detail; a blank reason stays",
       {0, 0, 200, 50},
       "Ann",
       unlabelled,
       {"20 3 19 (Ann)", "8.75 103 39.13 (Ann)", "8.75 103 29.07 ()", "8.75 103 19.01 (2026.03.01 12:00:00 Z)"}},
      {"characters outside WinAnsiEncoding",
       {0, 0, 200, 50},
       "\xCE\xB1 (x)",
       name_only,
       {"20 3 19 (? \\(x\\))", "12 103 36.2 (? \\(x\\))"}},
  };
  for (const Case& c : cases) {
    const std::string content = content_of(appearance(c.rect, c.signer, certificate(), c.options));
    EXPECT_EQ(shown_lines(content), c.lines) << c.name << "\n" << content;
    EXPECT_TRUE(content.starts_with("BT\n0 g\n") && content.ends_with("ET\n")) << c.name;
  }
}

// There are two kinds of nothing here. With the switches off the text object is present but holds
// no line; a box with no room inside its padding has empty content. In both cases the appearance
// is still a stream, so a widget can refer to it.
TEST(SignatureAppearance, EmptyBoxesAndNoSwitches) {
  struct Case {
    const char* name;
    std::array<double, 4> rect;
    bool switches;
    const char* content;
  } cases[] = {
      {"every switch off", {0, 0, 200, 50}, false, "BT\n0 g\nET\n"},
      {"a box one point high", {0, 0, 200, 1}, true, ""},
      {"a box one point wide", {5, 5, 6, 100}, true, ""},
      {"the zero rectangle", {0, 0, 0, 0}, true, ""},
      {"a reversed rectangle", {200, 50, 0, 0}, true, ""},
  };
  for (const Case& c : cases) {
    const SignOptions options = c.switches ? all_on() : SignOptions{};
    const cos::Object ap = appearance(c.rect, "Ann Example", certificate(), options);
    EXPECT_EQ(content_of(ap), c.content) << c.name;
  }
  const cos::Object zero = appearance({0, 0, 0, 0}, "Ann", certificate(), all_on());
  EXPECT_EQ(cos::writer::to_pdf(*zero.as_stream()->dict.get("BBox")), "[0.0 0.0 0.0 0.0]");
}

TEST(SignatureAppearance, AHugeBoxGivesShortNumbers) {
  // The second box is wider than any double: its sides overflow.
  for (const std::array<double, 4>& rect :
       {std::array<double, 4>{0, 0, 1e300, 1e300}, {-1e308, -1e308, 1e308, 1e308}}) {
    const cos::Object ap = appearance(rect, "Ann Example", certificate(), all_on());
    EXPECT_EQ(cos::testing::long_number_tokens(content_of(ap)), std::vector<std::string>{});
    // The BBox isn't part of the content checked above, so the whole object is written as well to
    // cover sides that overflow.
    EXPECT_NO_THROW(cos::writer::to_pdf(ap));
  }
}

TEST(SignatureAppearance, ALongReasonShrinks) {
  SignOptions options;
  options.show_reason = true;
  options.reason = "Approved after the second reading of the whole contract by every party to it, with changes";
  const std::string content = content_of(appearance({0, 0, 120, 30}, "Ann", certificate(), options));
  const std::vector<std::string> lines = shown_lines(content);
  ASSERT_GT(lines.size(), 1u) << "wrapped";
  std::set<std::string> sizes;
  for (const std::string& line : lines) sizes.insert(line.substr(0, line.find(' ')));
  ASSERT_EQ(sizes.size(), 1u) << content;
  // 12 (the start size) times 0.9 once per try.
  const double size = std::stod(*sizes.begin());
  // Solves size = 12 * 0.9^n for n; a size of 7.09 gives about 5. The size was read back from two
  // decimals, so n comes near a whole number without hitting it exactly.
  const double tries = std::log(size / 12) / std::log(0.9);
  EXPECT_GE(tries, 0.9);
  EXPECT_NEAR(tries, std::round(tries), 0.05) << size;
  // The lines fit in the box at that size, but not at the one before.
  const double pad = 1.8;
  const double lines_count = static_cast<double>(lines.size());
  // The height inside the padding is 30 - 3.6 = 26.4. At size 7.09, three lines take 3 * 7.09 *
  // 1.15 = 24.46 and fit, while four would take 32.61.
  EXPECT_GE(30 - 2 * pad, lines_count * size * 1.15 - 0.01);
}

// A one-page file whose signature widget carries the appearance, written by
// our writer, shows the texts in pdftotext.
TEST(SignatureAppearance, AFileShowsIt) {
  cos::Document doc = cos::Document::new_empty();
  // Object 1 has to be the page tree of the empty document: the page names it as its parent, and
  // Kids and Count are set on it below.
  const std::uint32_t pages = 1;
  const std::uint32_t ap = doc.add(appearance({100, 600, 400, 680}, "Ann Example", certificate(), all_on()));
  const std::uint32_t page = doc.add(cos::Dict{{"Type", cos::Object::name("Page")},
                                               {"Parent", cos::ObjRef{pages, 0}},
                                               {"MediaBox", cos::Array{0, 0, 612, 792}}});
  // Rect repeats the rectangle given to appearance(), so the 300 by 80 form covers the widget
  // without being scaled.
  const std::uint32_t widget = doc.add(cos::Dict{{"Type", cos::Object::name("Annot")},
                                                 {"Subtype", cos::Object::name("Widget")},
                                                 {"FT", cos::Object::name("Sig")},
                                                 {"T", cos::Object::string("Signature1")},
                                                 {"F", 4},
                                                 {"Rect", cos::Array{100, 600, 400, 680}},
                                                 {"P", cos::ObjRef{page, 0}},
                                                 {"AP", cos::Dict{{"N", cos::ObjRef{ap, 0}}}}});
  // The page and the widget refer to each other. The page is added first to get its number, and
  // its Annots follow once the widget has one.
  ASSERT_TRUE(doc.update_dict(page, 0, [&](cos::Dict& d) { d.set("Annots", cos::Array{cos::ObjRef{widget, 0}}); }));
  ASSERT_TRUE(doc.update_dict(pages, 0, [&](cos::Dict& d) {
    d.set("Kids", cos::Array{cos::ObjRef{page, 0}});
    d.set("Count", 1);
  }));
  ASSERT_TRUE(doc.update_dict(doc.root()->num, 0, [&](cos::Dict& d) {
    d.set("AcroForm", cos::Dict{{"Fields", cos::Array{cos::ObjRef{widget, 0}}}, {"SigFlags", 3}});
  }));
  auto bytes = cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes) << bytes.error().display();

  const testing::TempDir dir;
  const std::string path = testing::write(dir, "signed.pdf", *bytes);
  const auto shown = cos::testing::capture({"pdftotext", "-layout", path, "-"});
  ASSERT_TRUE(shown && shown->status == 0);
  EXPECT_NE(shown->out.find("Digitally signed by"), std::string::npos) << shown->out;
  EXPECT_NE(shown->out.find("Ann Example"), std::string::npos) << shown->out;
  EXPECT_NE(shown->out.find("Date: 2026.03.01 12:00:00 Z"), std::string::npos) << shown->out;

  auto reopened = cos::Document::open(std::make_shared<const cos::Buffer>(*bytes));
  ASSERT_TRUE(reopened);
  // The field is found through the AcroForm's Fields. It has no value yet, so this also shows that
  // an unsigned field is listed.
  const std::vector<Field> fields = sig_fields(*reopened);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, "Signature1");
}

}  // namespace
}  // namespace tavrel::sign::pdf
