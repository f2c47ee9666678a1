// xfa-layout --pdf and --existing: a generated XFA form laid out into its
// document, saved, and checked with qpdf, poppler's tools and pdftk.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cos/document.h"
#include "cos/writer.h"
#include "image_fixtures.h"
#include "json/read.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/process.h"
#include "test_files.h"

namespace tavrel::xfa::pdf {
namespace {

namespace fs = std::filesystem;

using testing::Output;
using testing::run;

// Runs the built tool with the given arguments and parses what it printed. A non-zero exit or
// unparsable output fails the calling test without stopping it; output that does not parse comes
// back as a null value.
json::Value tool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{TAVREL_XFA_LAYOUT};
  argv.insert(argv.end(), args.begin(), args.end());
  const Output o = run(argv);
  EXPECT_EQ(o.status, 0) << o.out;
  auto parsed = json::parse(o.out);
  EXPECT_TRUE(parsed) << o.out;
  return parsed ? std::move(*parsed) : json::Value();
}

// Two pages: a picture in the page area, so on both, and one field of
// each common kind on the first.
std::string xdp() {
  testing::PngSpec spec;
  spec.width = 2;
  spec.values = {255, 0, 0, 0, 0, 255};
  const testing::Bytes png = testing::png(spec);
  // The picture travels inside XML text, so its raw bytes have to be base64.
  const std::string picture =
      platform::base64_encode(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  // The greeting, the three fields and the group take at least 100 of the content area's 720
  // points, so the 640 of Tall run over to a second page, where the last draw still fits (640 + 20
  // = 660). This is a format string whose one pair of braces takes the picture; a literal brace
  // added to it must be doubled.
  return fmt::format(
      "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'>"
      "<subform name='form1' layout='tb'><pageSet><pageArea name='page'><contentArea x='36pt' y='36pt' w='540pt' "
      "h='720pt'/><medium stock='letter' short='612pt' long='792pt'/><draw name='logo' x='560pt' y='4pt' w='20pt' "
      "h='10pt'><value><image contentType='image/png'>{}</image></value></draw></pageArea></pageSet>"
      "<draw w='200pt' h='20pt'><value><text>Hello form</text></value></draw>"
      "<field name='name' w='200pt' h='20pt'><ui><textEdit/></ui><value><text>Ann</text></value></field>"
      "<field name='agree' w='20pt' h='20pt'><ui><checkButton/></ui><items><integer>1</integer><integer>0</integer>"
      "</items><value><integer>1</integer></value></field>"
      "<field name='colour' w='100pt' h='20pt'><ui><choiceList/></ui><items><text>Red</text><text>Blue</text>"
      "</items><value><text>Blue</text></value></field>"
      "<exclGroup name='size'><field name='s' w='20pt' h='20pt'><ui><checkButton shape='round'/></ui><items>"
      "<text>S</text></items></field><field name='l' w='20pt' h='20pt'><ui><checkButton shape='round'/></ui>"
      "<items><text>L</text></items><value><text>L</text></value></field></exclGroup>"
      "<draw w='200pt' h='640pt'><value><text>Tall</text></value></draw>"
      "<draw w='200pt' h='20pt'><value><text>Second page</text></value></draw>"
      "</subform></template></xdp:xdp>",
      picture);
}

// Builds a one-page PDF by hand, with the template as a single XFA stream and an AcroForm without
// fields, so the fields found later come from the tool. Returns the path of form.pdf in dir, which
// must exist.
fs::path xfa_pdf(const fs::path& dir, const std::string& template_text = xdp()) {
  cos::Document doc = cos::Document::new_empty();
  // The page is added first because the page tree below needs its number for Kids. It points back
  // to its parent as object 1, the number the tree is stored under. The tests expect two pages
  // after writing, so this one must not remain as a third.
  const std::uint32_t placeholder = doc.add(cos::Dict{
      {"Type", cos::Object::name("Page")}, {"Parent", cos::ObjRef{1, 0}}, {"MediaBox", cos::Array{0, 0, 612, 792}}});
  doc.set(
      1, 0,
      cos::Dict{{"Type", cos::Object::name("Pages")}, {"Kids", cos::Array{cos::ObjRef{placeholder, 0}}}, {"Count", 1}});
  const std::uint32_t xfa = doc.add(cos::Stream::flate(cos::Dict{}, template_text));
  const std::uint32_t acroform = doc.add(cos::Dict{{"Fields", cos::Array{}}, {"XFA", cos::ObjRef{xfa, 0}}});
  // Object 2 is the new document's catalog, where a reader looks for the AcroForm and, through it,
  // for the XFA.
  doc.update_dict(2, 0, [&](cos::Dict& c) { c.set("AcroForm", cos::ObjRef{acroform, 0}); });
  // Written in full, as there is no earlier file to append to; the tool's own output is an
  // incremental update on top of these bytes.
  auto bytes = cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  const fs::path path = dir / "form.pdf";
  EXPECT_TRUE(platform::write_file_atomically(
      path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
  return path;
}

// Guards each check by an outside program, so that a machine without it still runs the rest of the
// test.
bool have(std::string_view program) { return platform::find_program(program).has_value(); }

// The object numbers of the images pdfimages lists.
std::vector<std::string> image_objects(const fs::path& pdf) {
  const Output o = run({"pdfimages", "-list", pdf.string()});
  std::vector<std::string> out;
  std::istringstream lines(o.out);
  std::string line;
  // The first two lines of the listing are the column titles and a rule.
  for (int i = 0; std::getline(lines, line); ++i) {
    if (i < 2) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // Column 2 is the type and column 10 the object number. Rows of other types, such as soft
    // masks, are left out, and the size test keeps short lines from being indexed past their end.
    if (w.size() > 10 && w[2] == "image") out.push_back(w[10]);
  }
  return out;
}

// Writes the form once, then looks at the same output from several sides: the tool's report, its
// record read back, and each installed peer. The process id in the directory name keeps parallel
// runs apart.
TEST(XfaLayoutTool, WrittenFormPassesThePeers) {
  const fs::path dir = fs::temp_directory_path() / fmt::format("tavrel-xfa-write-{}", ::getpid());
  fs::create_directories(dir);
  const fs::path in = xfa_pdf(dir);
  const fs::path out = dir / "out.pdf";

  const json::Value written = tool({"--pdf", out.string(), in.string()});
  const json::Object& w = *written.as_object();
  EXPECT_EQ(w.find("pages")->as_u64(), 2u);
  // Text, check box, choice and the radio group's parent.
  EXPECT_EQ(w.find("field_count")->as_u64(), 4u);
  // These are the writer's warnings and must be empty. Those of the layout come under their own
  // key, which just has to be present.
  EXPECT_EQ(*w.find("warnings"), json::Array{});
  EXPECT_TRUE(w.contains("layout_warnings"));
  // The record is read from the saved file, so this shows that pages and fields survived saving.
  // The untouched input has no record and must give null, with exit status 0.
  EXPECT_EQ(
      tool({"--existing", out.string()}),
      (json::Object{{"existing_layout", json::Object{{"pages", 2}, {"fields", 4}, {"warnings", json::Array{}}}}}));
  EXPECT_EQ(tool({"--existing", in.string()}), (json::Object{{"existing_layout", nullptr}}));

  if (have("qpdf")) {
    const Output check = run({"qpdf", "--check", out.string()});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  }
  if (have("pdfinfo")) {
    EXPECT_NE(run({"pdfinfo", out.string()}).out.find("Pages:           2\n"), std::string::npos);
  }
  if (have("pdftotext")) {
    const std::string text = run({"pdftotext", out.string(), "-"}).out;
    for (const char* shown : {"Hello form", "Tall", "Second page"})
      EXPECT_NE(text.find(shown), std::string::npos) << shown;
  }
  if (have("pdftk")) {
    const std::string fields = run({"pdftk", out.string(), "dump_data_fields_utf8"}).out;
    // Each entry is matched as consecutive lines, so type, name, flags and value have to belong to
    // the same field. The entry for size ends before its value and leaves that open; the states S
    // and L are looked for separately.
    for (const char* entry : {"FieldType: Text\nFieldName: name\nFieldFlags: 0\nFieldValue: Ann",
                              "FieldType: Button\nFieldName: agree\nFieldFlags: 0\nFieldValue: 1",
                              "FieldType: Choice\nFieldName: colour\nFieldFlags: 131072\nFieldValue: Blue",
                              "FieldType: Button\nFieldName: size\nFieldFlags: 49152\nFieldValue: ",
                              "FieldStateOption: S", "FieldStateOption: L"})
      EXPECT_NE(fields.find(entry), std::string::npos) << entry << "\n" << fields;
  }
  if (have("pdfimages")) {
    const std::vector<std::string> images = image_objects(out);
    // Fatal, because the next line indexes both elements.
    ASSERT_EQ(images.size(), 2u) << run({"pdfimages", "-list", out.string()}).out;
    // Two rows with one object number mean that both pages draw the same stored image.
    EXPECT_EQ(images[0], images[1]);
    const fs::path again = dir / "again.pdf";
    // The output is itself a form PDF and can be laid out again. The second pass has to end with
    // the same image objects rather than add new copies.
    tool({"--pdf", again.string(), out.string()});
    EXPECT_EQ(image_objects(again), images);
  }
  fs::remove_all(dir);
}

// The box of the pixels darker than white within a region of a PNM, in
// pixels; none when the region is blank.
struct Ink {
  // x1 and y1 lie one past the last inked pixel, so a lone pixel at (3, 4) gives 3, 4, 4, 5. An x1
  // of -1 means that nothing was found.
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
Ink ink_in(const std::string& pixels, int width, int x0, int y0, int x1, int y1) {
  // Starts inside out, with the minima at the region's far edge and the maxima at -1, so the first
  // inked pixel sets all four sides.
  Ink ink{x1, y1, -1, -1};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // Three bytes a pixel, row after row: with a width of 1224, pixel (2, 1) starts at (1224 +
      // 2) * 3 = 3678. The cast comes first so that the product is computed in size_t.
      const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
      // All three channels must be light for a pixel to count as blank. Faint smoothing at an edge
      // is thus ignored, while pure red counts as ink through its green and blue.
      if (static_cast<unsigned char>(pixels[at]) > 200 && static_cast<unsigned char>(pixels[at + 1]) > 200 &&
          static_cast<unsigned char>(pixels[at + 2]) > 200)
        continue;
      ink = {std::min(ink.x0, x), std::min(ink.y0, y), std::max(ink.x1, x + 1), std::max(ink.y1, y + 1)};
    }
  return ink;
}

TEST(XfaLayoutTool, ArcsAreDrawnWhereTheirBoxesPutThem) {
  if (!have("mutool")) GTEST_SKIP() << "mutool is not installed";
  const fs::path dir = fs::temp_directory_path() / fmt::format("tavrel-xfa-arcs-{}", ::getpid());
  fs::create_directories(dir);
  // A circle in a wide box, a quarter of an ellipse's outline, and a filled
  // upper half without an edge.
  const std::string arcs =
      "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'>"
      "<subform name='form1'><pageSet><pageArea name='page'><contentArea x='0pt' y='0pt' w='612pt' h='792pt'/>"
      "<medium stock='letter' short='612pt' long='792pt'/></pageArea></pageSet>"
      "<draw x='50pt' y='50pt' w='100pt' h='60pt'><value><arc circular='1'><edge thickness='2pt'/></arc></value>"
      "</draw>"
      "<draw x='200pt' y='50pt' w='100pt' h='100pt'><value><arc sweepAngle='90'><edge thickness='2pt'/></arc>"
      "</value></draw>"
      "<draw x='350pt' y='50pt' w='100pt' h='100pt'><value><arc startAngle='0' sweepAngle='180'>"
      "<edge presence='invisible'/><fill><color value='255,0,0'/></fill></arc></value></draw>"
      "</subform></template></xdp:xdp>";
  const fs::path in = xfa_pdf(dir, arcs);
  const fs::path out = dir / "out.pdf";
  const json::Value written = tool({"--pdf", out.string(), in.string()});
  EXPECT_EQ(*written.as_object()->find("warnings"), json::Array{});

  // Two pixels a point, so that a point's tolerance is two pixels.
  const fs::path picture = dir / "page.ppm";
  ASSERT_EQ(run({"mutool", "draw", "-q", "-r", "144", "-o", picture.string(), out.string(), "1"}).status, 0);
  std::ifstream file(picture, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  ASSERT_TRUE(file >> magic >> width >> height >> max);
  // Takes the single whitespace byte that ends the header; left in place, it would shift every
  // channel by one.
  file.get();
  std::string pixels(static_cast<std::size_t>(width) * height * 3, '\0');
  file.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  // 612 points at 144 dots an inch are 1224 pixels; the factor 2 used below rests on this.
  ASSERT_EQ(width, 1224);

  // Points are counted from the top left, as in the template. Each region reaches beyond its box,
  // so ink outside the box is noticed, and the regions meet without overlapping, so one shape
  // cannot disturb another's result.
  const struct {
    const char* name;
    int region[4];  // where to look, in points
    double box[4];  // where the ink must be, in points
  } cases[] = {
      // Diameter 60 centred in the box; the 2-point edge stays inside it.
      {"circle", {40, 40, 190, 170}, {70, 50, 130, 110}},
      // From three o'clock up to twelve, about the centre (250, 100).
      {"quarter", {190, 40, 340, 170}, {250, 50, 300, 100}},
      {"filled half", {340, 40, 470, 170}, {350, 50, 450, 100}},
  };
  for (const auto& c : cases) {
    const Ink ink = ink_in(pixels, width, 2 * c.region[0], 2 * c.region[1], 2 * c.region[2], 2 * c.region[3]);
    // A blank region leaves -1 here, and its other sides would mean nothing.
    ASSERT_GE(ink.x1, 0) << c.name << " is not drawn";
    EXPECT_NEAR(ink.x0 / 2.0, c.box[0], 1) << c.name;
    EXPECT_NEAR(ink.y0 / 2.0, c.box[1], 1) << c.name;
    EXPECT_NEAR(ink.x1 / 2.0, c.box[2], 1) << c.name;
    EXPECT_NEAR(ink.y1 / 2.0, c.box[3], 1) << c.name;
  }
  // The filled half is red; the outlines are black.
  const auto pixel = [&](double x, double y) {
    // Reads the pixel at a position in points: (400, 80) is column 800 of row 160.
    const std::size_t at = (static_cast<std::size_t>(2 * y) * width + static_cast<std::size_t>(2 * x)) * 3;
    return std::array<unsigned, 3>{static_cast<unsigned char>(pixels[at]), static_cast<unsigned char>(pixels[at + 1]),
                                   static_cast<unsigned char>(pixels[at + 2])};
  };
  // The third shape is centred on (400, 100), so 20 points above the centre is filled and 20 below
  // is bare paper. (100, 80) is the centre of the circle, which has an outline but no fill.
  EXPECT_EQ(pixel(400, 80), (std::array<unsigned, 3>{255, 0, 0}));
  EXPECT_EQ(pixel(400, 120), (std::array<unsigned, 3>{255, 255, 255}));
  EXPECT_EQ(pixel(100, 80), (std::array<unsigned, 3>{255, 255, 255}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tavrel::xfa::pdf
