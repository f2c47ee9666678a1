// Added items written into a file and read by other programs; the file stays
// in the working folder as added-items.pdf for a look.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "cos/writer.h"
#include "edit/added.h"
#include "platform/process.h"
#include "syntax.h"

namespace tavrel::edit::added {
namespace {

namespace fs = std::filesystem;
using cos::testing::parse;

// Two Arabic words, digits and Latin letters share one string, so a single box has to mix writing
// directions. The reader test looks for the four pieces separately.
const std::string kArabic = "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645 123 abc";

// A program that can't be run records a failure here and yields a default result, so the test goes
// on. Callers that need the exit status therefore assert on `exit` before they read its code.
platform::CapturedRun run(const std::vector<std::string>& argv) {
  platform::RunOptions options;
  options.time_limit = std::chrono::seconds(120);
  options.capture_errors = true;
  auto r = platform::run_captured(argv, options);
  EXPECT_TRUE(r) << argv[0];
  return r ? *r : platform::CapturedRun{};
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The stream buffer iterator takes raw bytes and skips no white space, as formatted reading would.
// A file that can't be opened gives an empty buffer.
cos::Buffer read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return cos::Buffer(std::istreambuf_iterator<char>(in), {});
}

// One Letter page of its own content and a picture of 4 by 2 samples.
cos::Document letter() {
  // The page doesn't name object 20, the picture, so nothing shows it until an item refers to it.
  // The tests rely on that number: it is the default image of add_items.
  cos::Document doc = cos::Document::new_empty();
  doc.set(10, 0, cos::Object(cos::Stream::flate({}, std::string_view("0.9 g 36 36 540 20 re f\n"))));
  doc.set(3, 0, parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents 10 0 R >>"));
  doc.set(1, 0, parse("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"));
  doc.set(2, 0, parse("<< /Type /Catalog /Pages 1 0 R >>"));
  doc.trailer_mut().set("Root", cos::Object(cos::ObjRef{2, 0}));
  const cos::Object image =
      parse("<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>");
  // The length is given because the samples begin with a zero byte, where a plain C string would
  // end. Width 4 by height 2 at 8 bits makes the 8 bytes.
  doc.set(20, 0,
          cos::Object(cos::Stream::flate(*image.as_dict(), std::string_view("\x00\x40\x80\xc0\xff\xc0\x80\x40", 8))));
  return doc;
}

TextBox text(std::string s, Rect4 rect, Family family, bool bold = false, std::uint8_t align = 0, double size = 14) {
  TextBox t;
  t.text = std::move(s);
  t.rect = rect;
  t.family = family;
  t.bold = bold;
  t.align = align;
  t.size = size;
  return t;
}

// An ASSERT that fails here leaves just this helper and not the test, so both callers go on to
// check that six items are listed. The order of the calls is the order of the list, with "Left
// box" at index 0 and the picture at index 5.
void add_items(cos::Document& doc, cos::ObjRef image = {20, 0}) {
  ASSERT_TRUE(add_content(doc, 0, Content{text("Left box", {72, 700, 300, 740}, Family::Helvetica)}));
  ASSERT_TRUE(add_content(doc, 0, Content{text("Right edge", {340, 700, 540, 740}, Family::Times, true, 2)}));
  ASSERT_TRUE(add_content(doc, 0, Content{text("caf\u00E9 cr\u00E8me", {72, 640, 300, 670}, Family::Courier)}));
  ASSERT_TRUE(add_content(doc, 0, Content{text("it's `quoted`", {72, 600, 300, 630}, Family::Courier)}));
  auto arabic = add_content(doc, 0, Content{text(kArabic, {240, 520, 540, 560}, Family::Helvetica, false, 2, 18)});
  ASSERT_TRUE(arabic) << arabic.error().display();
  Picture p;
  p.rect = {72, 300, 272, 450};
  p.image = image;
  p.quarter_turns = 1;
  ASSERT_TRUE(add_content(doc, 0, Content{p}));
}

// The items with their references cleared, for files whose objects were
// numbered afresh.
std::vector<Added> unnumbered(std::vector<Added> items) {
  // The list came by value, so the caller's items keep their references.
  for (Added& a : items) {
    a.stream = {};
    if (auto* p = std::get_if<Picture>(&a.content.item)) p->image = {};
  }
  return items;
}

TEST(AddedFile, OtherReadersShowEveryItem) {
  // Without the face the Arabic box would be refused, and add_items would stop before the picture.
  if (!fonts::arabic::arabic_has(U'\u0645')) GTEST_SKIP() << "no Arabic face in this build";
  cos::Document doc = letter();
  add_items(doc);
  const std::vector<Added> items = list_added(doc);
  ASSERT_EQ(items.size(), 6u);
  auto bytes = cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  const fs::path pdf = fs::absolute("added-items.pdf");
  write_file(pdf, *bytes);

  const auto check = run({"/usr/bin/qpdf", "--check", pdf.string()});
  ASSERT_TRUE(check.exit);
  EXPECT_EQ(check.exit->code, 0) << check.out << check.err;
  const auto mutool = run({"/usr/bin/mutool", "draw", "-q", "-r", "72", "-o",
                           fs::absolute("added-items-mutool.png").string(), pdf.string()});
  ASSERT_TRUE(mutool.exit);
  EXPECT_EQ(mutool.exit->code, 0);
  // The one known warning is cut out first. What is left must be empty, so a new complaint about
  // the file fails the test even with exit code 0.
  EXPECT_EQ(std::regex_replace(mutool.err, std::regex("warning: ICC support is not available\n"), ""), "");
  const auto poppler = run({"/usr/bin/pdftoppm", "-r", "72", "-png", "-singlefile", pdf.string(),
                            fs::absolute("added-items-poppler").string()});
  ASSERT_TRUE(poppler.exit);
  EXPECT_EQ(poppler.exit->code, 0);
  EXPECT_EQ(poppler.err, "");
  // The Latin boxes use standard fonts, so a Type 3 entry has to come from the Arabic box.
  const auto fonts = run({"/usr/bin/pdffonts", pdf.string()});
  EXPECT_NE(fonts.out.find("Type 3"), std::string::npos) << fonts.out;

  const auto txt = run({"/usr/bin/pdftotext", "-layout", pdf.string(), "-"});
  for (const char* latin : {"Left box", "Right edge", "caf\u00E9 cr\u00E8me", "it's `quoted`", "123", "abc"})
    EXPECT_NE(txt.out.find(latin), std::string::npos) << latin << "\n" << txt.out;
  // Each Arabic word comes back in logical order, the first word first.
  const auto first = txt.out.find("\u0645\u0631\u062D\u0628\u0627");
  const auto second = txt.out.find("\u0628\u0627\u0644\u0639\u0627\u0644\u0645");
  EXPECT_NE(first, std::string::npos) << txt.out;
  EXPECT_NE(second, std::string::npos) << txt.out;
  // The accented box spans 640 to 670 and the quoted one 600 to 630, so reading from the top down
  // finds the accented word first.
  EXPECT_LT(txt.out.find("caf\u00E9"), txt.out.find("it's")) << txt.out;

  const auto bbox = run({"/usr/bin/pdftotext", "-bbox", pdf.string(), "-"});
  // The pattern captures xMax, passes over the rest of the same tag and needs "edge" as the whole
  // word.
  const std::regex edge("xMax=\"([0-9.]+)\"[^>]*>edge<");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(bbox.out, m, edge)) << bbox.out;
  // The box has align 2 and its right side at 540, so the last word of its line must end there,
  // give or take half a point.
  EXPECT_NEAR(std::stod(m[1].str()), 540, 0.5);
}

TEST(AddedFile, ListedAgainAfterEverySave) {
  if (!fonts::arabic::arabic_has(U'\u0645')) GTEST_SKIP() << "no Arabic face in this build";
  // The base file, then the items as an update of it.
  auto base = cos::writer::write_full(letter(), {});
  ASSERT_TRUE(base);
  auto opened = cos::Document::open(std::make_shared<const cos::Buffer>(*base));
  ASSERT_TRUE(opened);
  cos::Document doc = std::move(*opened);
  // The picture, which nothing in the base file used, comes with the update.
  const cos::ObjRef image{doc.add(letter().get(20)->clone()), 0};
  add_items(doc, image);
  const std::vector<Added> items = list_added(doc);
  ASSERT_EQ(items.size(), 6u);

  auto incremental = cos::writer::write_incremental(doc, {});
  ASSERT_TRUE(incremental);
  // An update is appended to the base file, so the result has to be longer.
  ASSERT_GT(incremental->size(), base->size());
  auto reread = cos::Document::open(std::make_shared<const cos::Buffer>(*incremental));
  ASSERT_TRUE(reread);
  // An update keeps the object numbers, so the references are compared here too. The full rewrites
  // below may number objects afresh and are compared without them.
  EXPECT_EQ(list_added(*reread), items);

  auto full = cos::writer::write_full(doc, {});
  ASSERT_TRUE(full);
  auto rewritten = cos::Document::open(std::make_shared<const cos::Buffer>(*full));
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(unnumbered(list_added(*rewritten)), unnumbered(items));

  const fs::path in = fs::absolute("added-items-roundtrip.pdf");
  const fs::path qdf = fs::absolute("added-items-qdf.pdf");
  write_file(in, *full);
  const auto q = run({"/usr/bin/qpdf", "--qdf", in.string(), qdf.string()});
  ASSERT_TRUE(q.exit);
  EXPECT_EQ(q.exit->code, 0) << q.err;
  auto from_qpdf = cos::Document::open(std::make_shared<const cos::Buffer>(read_file(qdf)));
  ASSERT_TRUE(from_qpdf);
  EXPECT_EQ(unnumbered(list_added(*from_qpdf)), unnumbered(items));
  // And the items stay editable there.
  ASSERT_TRUE(delete_content(*from_qpdf, 0, 0));
  EXPECT_EQ(list_added(*from_qpdf).size(), 5u);
  // An ASSERT that fails earlier leaves these two files in the working folder.
  fs::remove(in);
  fs::remove(qdf);
}

}  // namespace
}  // namespace tavrel::edit::added
