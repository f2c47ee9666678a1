// The print-ready PDF: page XObjects with the annotations each content
// choice prints, upright rotated pages, posters drawing one XObject, the
// encryption and information dropped, and layers that are off kept off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <string>

#include "corpus.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "crypt_file.h"
#include "pdf_fixture.h"
#include "print/impose.h"

namespace tavrel::print {
namespace {

using render::testing::PdfFixture;
using render::testing::shared;

cos::Document open(const std::string& bytes, const std::optional<std::string>& password = std::nullopt) {
  auto doc =
      password ? cos::Document::open_with_password(shared(bytes), *password) : cos::Document::open(shared(bytes));
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().display());
  return std::move(*doc);
}

cos::Document open(const cos::Buffer& bytes) { return open(std::string(bytes.begin(), bytes.end())); }

// Selects the pages 0 to count - 1 in order. A count of zero gives an empty selection, which the
// failure test relies on.
Settings every_page(std::size_t count, Layout layout = Size{}, Content content = Content::DocumentAndMarkups) {
  Settings s;
  s.pages.resize(count);
  std::iota(s.pages.begin(), s.pages.end(), std::size_t{0});
  s.layout = std::move(layout);
  s.content = content;
  return s;
}

// Follows a reference if there is one. A missing object, one that is no stream or one that does
// not decode gives empty text, so a broken file shows up as a failed comparison and not as a
// crash.
std::string decoded(const cos::Document& doc, const cos::Object& value) {
  const cos::SharedObject object = doc.resolve(value);
  const cos::Stream* stream = object ? object->as_stream() : nullptr;
  if (!stream) return {};
  auto bytes = stream->decoded();
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// An empty dictionary stands in for whatever is missing, so that lookups can be nested without a
// check at each level. The result is a copy and does not depend on the resolved object staying
// alive.
cos::Dict dict(const cos::Document& doc, const cos::Object* value) {
  if (!value) return {};
  const cos::SharedObject object = doc.resolve(*value);
  return object && object->dict_of() ? *object->dict_of() : cos::Dict();
}

// The sheets of a print-ready PDF, in order.
std::vector<cos::Dict> sheets_of(const cos::Document& doc) {
  // The kids of the root node are taken as the sheets themselves; nested page tree nodes are not
  // followed.
  const cos::Dict catalog = dict(doc, doc.trailer().get("Root"));
  const cos::Dict tree = dict(doc, catalog.get("Pages"));
  std::vector<cos::Dict> out;
  if (const cos::Object* kids = tree.get("Kids"))
    if (const cos::Array* list = kids->as_array())
      for (const cos::Object& kid : *list) out.push_back(dict(doc, &kid));
  return out;
}

// The texts of the appearances a page XObject draws, in drawing order.
std::vector<std::string> printed(const cos::Document& doc, const cos::Object& form) {
  const cos::Dict xobjects = dict(doc, dict(doc, dict(doc, &form).get("Resources")).get("XObject"));
  std::vector<std::string> out;
  // The names are numbered without gaps from LVPrA0, and the first missing number ends the search.
  // An appearance stored after a gap would therefore be absent from the result and fail the
  // comparison.
  for (int k = 0;; ++k) {
    const cos::Object* value = xobjects.get("LVPrA" + std::to_string(k));
    if (!value) break;
    out.push_back(decoded(doc, *value));
  }
  return out;
}

// A Letter page with a line of text and one annotation of each kind, each
// appearance holding its own name as a comment.
std::string annotated() {
  PdfFixture pdf;
  // Catalog and tree are numbered before they are written, because the page has to name its parent
  // and the tree has to name the page.
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const auto appearance = [&](const std::string& name) {
    // A content stream comment draws nothing but survives decoding, which lets printed() tell the
    // appearances apart.
    return pdf.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 20 10]", "% " + name);
  };
  std::string annots;
  const auto annot = [&](const std::string& entries) {
    // References are collected in the order of the calls below, which is also the order the tests
    // expect the appearances in.
    annots += std::to_string(pdf.add("<< /Type /Annot " + entries + " >>")) + " 0 R ";
  };
  const auto ap = [&](const std::string& name) { return "/AP << /N " + std::to_string(appearance(name)) + " 0 R >>"; };
  annot("/Subtype /Widget /F 4 /Rect [100 100 140 120] " + ap("widget"));
  // Flag 4 means print and flag 2 hidden, so 6 asks for both; hidden wins and the widget must not
  // appear.
  annot("/Subtype /Widget /F 6 /Rect [100 100 140 120] " + ap("hidden widget"));
  // The flags are given as a real number on purpose: 4.0 has to count as 4.
  annot("/Subtype /Stamp /F 4.0 /Rect [100 200 140 220] " + ap("stamp"));
  annot("/Subtype /Square /F 4 /Rect [100 300 140 320] " + ap("square"));
  // Without /F the print flag is not set, so this square stays off the paper in each of the
  // content choices tested.
  annot("/Subtype /Square /Rect [100 300 140 320] " + ap("square without flags"));
  // Carries the print flag, yet the tests expect links to be left out.
  annot("/Subtype /Link /F 4 /Rect [100 300 140 320] " + ap("link"));
  // An annotation that names no kind is expected among the markups, but not with the stamps.
  annot("/F 4 /Rect [100 300 140 320] " + ap("no subtype"));
  // A rectangle of three numbers gives no place to draw at, so the annotation is expected to be
  // skipped.
  annot("/Subtype /Square /F 4 /Rect [100 300 140] " + ap("three corners"));
  const int on = appearance("check on");
  const int off = appearance("check off");
  const std::string states =
      "/AP << /N << /Yes " + std::to_string(on) + " 0 R /Off " + std::to_string(off) + " 0 R >> >>";
  // Here /N is a dictionary of states, and /AS picks the one to draw.
  annot("/Subtype /Widget /F 4 /Rect [10 10 30 30] /AS /Yes " + states);
  // The same states without /AS: nothing says which one applies, so neither is expected. This is
  // why "% check on" occurs once in the expected lists.
  annot("/Subtype /Widget /F 4 /Rect [10 10 30 30] " + states);
  const int content = pdf.add_stream("", "BT /F1 12 Tf 72 720 Td (page words) Tj ET");
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(tree) +
                           " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                           "/BaseFont /Helvetica >> >> >> /Contents " +
                           std::to_string(content) + " 0 R /Annots [" + annots + "] >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
  // The title is there so that the tests can see the information dictionary being dropped.
  return pdf.build(catalog, "/Info << /Title (Secret title) >>");
}

TEST(PrintImpose, NumbersForContent) {
  EXPECT_EQ(n(1.23456), "1.2346");
  EXPECT_EQ(n(100), "100");
  EXPECT_EQ(n(-0.00004), "0");
  EXPECT_EQ(n(0.5), "0.5");
  EXPECT_EQ(n(1.0 / 3), "0.3333");
  EXPECT_EQ(n(NAN), "0");
}

TEST(PrintImpose, EachContentChoicePrintsItsAnnotations) {
  const cos::Document source = open(annotated());
  struct Case {
    Content content;
    std::vector<std::string> want;
    bool page_content;
  };
  // The expected texts stand in the order of the page's annotations, not grouped by kind.
  // FormFieldsOnly is the case that leaves out the page's own content and still draws its widgets.
  const std::vector<Case> cases{
      {Content::Document, {"% widget", "% check on"}, true},
      {Content::DocumentAndMarkups, {"% widget", "% stamp", "% square", "% no subtype", "% check on"}, true},
      {Content::DocumentAndStamps, {"% widget", "% stamp", "% check on"}, true},
      {Content::FormFieldsOnly, {"% widget", "% check on"}, false},
  };
  for (const Case& c : cases) {
    // Shows the content choice in a failure message, since the cases share the assertions below.
    SCOPED_TRACE(static_cast<int>(c.content));
    auto bytes = impose(source, every_page(1, Size{}, c.content));
    ASSERT_TRUE(bytes) << bytes.error().display();
    const cos::Document out = open(*bytes);
    const auto sheets = sheets_of(out);
    ASSERT_EQ(sheets.size(), 1u);
    const cos::Dict forms = dict(out, dict(out, sheets[0].get("Resources")).get("XObject"));
    // The sheet draws its page through this one form, which holds both the page content and the
    // annotation appearances.
    const cos::Object* form = forms.get("P0");
    ASSERT_TRUE(form);
    EXPECT_EQ(printed(out, *form), c.want);
    const std::string body = decoded(out, *form);
    EXPECT_EQ(body.find("(page words) Tj") != std::string::npos, c.page_content);
    // The widget's appearance, 20 by 10, fills its 40 by 20 rectangle.
    EXPECT_NE(body.find("q 2 0 0 2 100 100 cm /LVPrA0 Do Q"), std::string::npos) << body;
    // No information dictionary, no encryption.
    EXPECT_FALSE(out.trailer().contains("Info"));
    EXPECT_FALSE(out.trailer().contains("Encrypt"));
  }
}

TEST(PrintImpose, AppearanceMatrix) {
  const cos::Document doc = open(annotated());
  const auto array = [](std::vector<cos::Object> items) { return cos::Object(cos::Array(std::move(items))); };
  const auto at = [&](const cos::Dict& appearance, const Box& rect) {
    return appearance_matrix(doc, appearance, rect);
  };
  const cos::Dict plain{{"BBox", array({0, 0, 20, 10})}};
  // The rectangle's corners come in reverse order and still count as 100 to 140 by 100 to 120. A
  // box of 20 by 10 then needs a scale of 2 and a shift to (100, 100).
  EXPECT_EQ(at(plain, {140, 120, 100, 100}), (Affine{2, 0, 0, 2, 100, 100}));
  // /Matrix turns the box first; its bounds are what the rectangle holds.
  const cos::Dict turned{{"BBox", array({0, 0, 20, 10})}, {"Matrix", array({0, 1, -1, 0, 0, 0})}};
  // This /Matrix sends (x, y) to (-y, x), so the box spans -10 to 0 across and 0 to 20 up. That
  // already has the rectangle's size, which leaves a shift of 10 to the right.
  EXPECT_EQ(at(turned, {0, 0, 10, 20}), (Affine{1, 0, 0, 1, 10, 0}));
  // Elements that are not numbers are passed over; a /Matrix of five
  // numbers is none.
  const cos::Dict named{{"BBox", array({0, cos::Object::name("x"), 0, 20, 10})}, {"Matrix", array({2, 0, 0, 2, 0})}};
  // Without the name the box reads 0 0 20 10 and equals the rectangle, so the identity is
  // expected. Had the short /Matrix been used, the scale would be one half.
  EXPECT_EQ(at(named, {0, 0, 20, 10}), (Affine{1, 0, 0, 1, 0, 0}));
  // A box without width cannot be scaled to a rectangle, and a box that is short or missing has no
  // size at all: none of the three gives a matrix.
  EXPECT_FALSE(at(cos::Dict{{"BBox", array({0, 0, 0, 10})}}, {0, 0, 20, 10}));
  EXPECT_FALSE(at(cos::Dict{{"BBox", array({0, 0, 20})}}, {0, 0, 20, 10}));
  EXPECT_FALSE(at(cos::Dict{}, {0, 0, 20, 10}));
}

TEST(PrintImpose, PosterTilesDrawOnePageForm) {
  const cos::Document source = open(annotated());
  Settings settings = every_page(1, Poster{true, 200, 18});
  settings.orientation = Orientation::Portrait;
  auto bytes = impose(source, settings);
  ASSERT_TRUE(bytes) << bytes.error().display();
  const cos::Document out = open(*bytes);
  const auto sheets = sheets_of(out);
  ASSERT_EQ(sheets.size(), 9u);
  // One object number across the nine sheets shows that the page is stored once and shared. Nine
  // different clip rectangles show that each sheet uncovers another part of it.
  std::set<std::string> forms;
  std::set<std::string> clips;
  for (const cos::Dict& sheet : sheets) {
    const cos::Dict xobjects = dict(out, dict(out, sheet.get("Resources")).get("XObject"));
    ASSERT_EQ(xobjects.size(), 1u);
    const auto ref = xobjects.get("P0")->as_ref();
    ASSERT_TRUE(ref);
    forms.insert(std::to_string(ref->num));
    const std::string body = decoded(out, *sheet.get("Contents"));
    // Keeps the content up to the first clip operator, which includes the rectangle's numbers.
    clips.insert(body.substr(0, body.find(" re W n")));
    // Eight cut marks after the page.
    EXPECT_NE(body.find("q 0 G 0.5 w\n16 18 m 2 18 l S\n"), std::string::npos) << body;
  }
  EXPECT_EQ(forms.size(), 1u);
  EXPECT_EQ(clips.size(), 9u);
}

TEST(PrintImpose, EncryptedSourceGivesAPlainFile) {
  cos::Document doc = open(annotated());
  // Encryption takes effect on writing, so the document is written out and opened again with the
  // user password to get a source that is really encrypted.
  doc.set_encryption(cos::testing::request(crypt::EncryptLevel::Aes_256, "user", "owner"));
  auto encrypted = cos::writer::write_full(doc, {});
  ASSERT_TRUE(encrypted);
  const cos::Document locked = open(std::string(encrypted->begin(), encrypted->end()), "user");
  // Without this check the test could pass on a source that was never encrypted.
  ASSERT_TRUE(locked.trailer().contains("Encrypt"));
  auto bytes = impose(locked, every_page(1));
  ASSERT_TRUE(bytes) << bytes.error().display();
  const cos::Document out = open(*bytes);
  EXPECT_FALSE(out.trailer().contains("Encrypt"));
  EXPECT_FALSE(out.trailer().contains("Info"));
  const auto sheets = sheets_of(out);
  ASSERT_EQ(sheets.size(), 1u);
  const cos::Dict forms = dict(out, dict(out, sheets[0].get("Resources")).get("XObject"));
  const cos::Object* form = forms.get("P0");
  ASSERT_TRUE(form);
  // The result was opened without a password, so readable text shows that the streams were
  // decrypted before being copied.
  EXPECT_NE(decoded(out, *form).find("(page words) Tj"), std::string::npos);
}

TEST(PrintImpose, LayoutFailuresComeBackUnchanged) {
  const cos::Document source = open(annotated());
  Settings settings = every_page(1);
  // Both messages are compared word for word. The second call starts from fresh settings, so there
  // the empty page list is at fault and not this paper.
  settings.paper = {10, 10};
  auto bytes = impose(source, settings);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().display(), "invalid paper size");
  EXPECT_EQ(impose(source, every_page(0)).error().display(), "there are no pages to print");
}

// A page drawn at actual size on paper of its own displayed size looks as
// the page does: rotation, crop box and a layer that is off included.
TEST(PrintImpose, SheetsLookLikeTheirPages) {
  const auto tools = cos::testing::capture({"pdftoppm", "-v"}, true);
  if (!tools) GTEST_SKIP() << "pdftoppm is not installed";
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int hidden = pdf.add("<< /Type /OCG /Name (Hidden) >>");
  // A blue bar, a red column and a green bar inside the layer that is off. The shapes are not
  // symmetric, so a wrong rotation moves them, and a lost layer setting brings up the green bar.
  const int content = pdf.add_stream("",
                                     "0 0 1 rg 100 500 200 50 re f 1 0 0 rg 400 100 100 300 re f "
                                     "/OC /L0 BDC 0 1 0 rg 50 50 500 80 re f EMC");
  // The crop box is 580 wide and 750 high; turned by 90 degrees it is displayed as 750 by 580.
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(tree) +
                           " 0 R /MediaBox [0 0 612 792] /CropBox [20 30 600 780] /Rotate 90 /Resources << "
                           "/Properties << /L0 " +
                           std::to_string(hidden) + " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  const std::string layers = "/OCProperties << /OCGs [" + std::to_string(hidden) + " 0 R] /D << /OFF [" +
                             std::to_string(hidden) + " 0 R] >> >>";
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R " + layers + " >>");
  const std::string original = pdf.build(catalog);
  // Actual size on paper of equal size means no scaling, so the two renderings can be compared
  // pixel by pixel.
  Settings settings = every_page(1, Size{SizeMode::Actual});
  settings.paper = {750, 580};  // the crop box turned
  auto bytes = impose(open(original), settings);
  ASSERT_TRUE(bytes) << bytes.error().display();

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tavrel-print-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto write = [&](const std::string& name, std::string_view data) {
    // The temporary stream closes with this statement, so the file is complete before pdftoppm
    // reads it.
    std::ofstream(dir / name, std::ios::binary) << data;
    return (dir / name).string();
  };
  const std::string a = write("page.pdf", original);
  const std::string b =
      write("sheet.pdf", std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  const auto render = [&](const std::string& file) {
    // -cropbox limits the original to its visible part; without it the two images would differ in
    // size. At 18 pixels an inch the image is about 188 by 145, with one gray byte a pixel.
    const auto ran = cos::testing::capture({"pdftoppm", "-cropbox", "-r", "18", "-gray", file});
    EXPECT_TRUE(ran && ran->status == 0);
    return ran ? ran->out : std::string();
  };
  const std::string page_pixels = render(a);
  const std::string sheet_pixels = render(b);
  // Removed before the assertions, which would leave the folder behind if they ended the test
  // early.
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(page_pixels.empty());
  // The loop below indexes both images by the length of the first, so the lengths have to agree.
  ASSERT_EQ(page_pixels.size(), sheet_pixels.size());
  std::size_t differ = 0;
  // The bytes go through unsigned char first, since a signed 200 would read as -56. Differences of
  // up to 40 levels are taken as smoothing at edges and not counted.
  for (std::size_t i = 0; i < page_pixels.size(); ++i)
    differ += std::abs(static_cast<int>(static_cast<unsigned char>(page_pixels[i])) -
                       static_cast<int>(static_cast<unsigned char>(sheet_pixels[i]))) > 40;
  // Edges may fall on other pixels; a lost layer setting or a turned page
  // would change thousands.
  EXPECT_LT(differ, page_pixels.size() / 50) << differ << " of " << page_pixels.size();
}

// A widget appearance without /Type /XObject /Subtype /Form, which viewers
// draw inside an /AP, still prints: other readers skip a Do of a stream
// that is not a form, so the sheet carries it as one.
TEST(PrintImpose, AppearanceWithoutSubtypePrints) {
  const auto tools = cos::testing::capture({"pdftotext", "-v"}, true);
  if (!tools) GTEST_SKIP() << "pdftotext is not installed";
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const std::string font = "/Resources << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  // Lacks both /Type and /Subtype. Two widgets share it, so its second use is tested as well as
  // its first.
  const int bare = pdf.add_stream("/BBox [0 0 200 20] " + font, "BT /Helv 12 Tf 2 5 Td (Quillon) Tj ET");
  // The control: a properly marked form, whose text shows that the reader follows the sheet's
  // appearances at all.
  const int typed =
      pdf.add_stream("/Subtype /Form /BBox [0 0 200 20] " + font, "BT /Helv 12 Tf 2 5 Td (Tamarind) Tj ET");
  // The rectangle is 200 by 20, the size of the appearance's box, so the text is drawn without
  // scaling.
  const auto widget = [&](int ap, int y) {
    return std::to_string(pdf.add("<< /Type /Annot /Subtype /Widget /F 4 /Rect [72 " + std::to_string(y) + " 272 " +
                                  std::to_string(y + 20) + "] /AP << /N " + std::to_string(ap) + " 0 R >> >>")) +
           " 0 R ";
  };
  const std::string annots = widget(bare, 600) + widget(typed, 500) + widget(bare, 400);
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 612 792] /Annots [" +
                           annots + "] >>");
  pdf.set(tree, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
  cos::Document plain = open(pdf.build(catalog));
  plain.set_encryption(cos::testing::request(crypt::EncryptLevel::Aes_256, "user", "owner"));
  auto encrypted = cos::writer::write_full(plain, {});
  ASSERT_TRUE(encrypted);
  // Both sources are run because the encrypted one has to be decrypted as well when its appearance
  // is carried over.
  for (const bool locked : {false, true}) {
    SCOPED_TRACE(locked ? "encrypted" : "plain");
    auto bytes =
        impose(locked ? open(std::string(encrypted->begin(), encrypted->end()), "user") : open(pdf.build(catalog)),
               every_page(1, Size{SizeMode::Actual}));
    ASSERT_TRUE(bytes) << bytes.error().display();
    // Made afresh for each pass, so the second cannot read the sheet of the first.
    cos::testing::TempDir dir;
    const std::string file = (dir / "sheet.pdf").string();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    const auto text = cos::testing::capture({"pdftotext", file, "-"});
    ASSERT_TRUE(text && text->status == 0);
    EXPECT_NE(text->out.find("Tamarind"), std::string::npos) << text->out;
    std::size_t count = 0;
    // The search moves on by one character after a hit, so the loop ends once no further match is
    // found.
    for (std::size_t at = text->out.find("Quillon"); at != std::string::npos; at = text->out.find("Quillon", at + 1))
      ++count;
    // Exactly one for each of the two widgets: a dropped appearance would give fewer, one drawn
    // twice would give more.
    EXPECT_EQ(count, 2u) << text->out;
  }
}

}  // namespace
}  // namespace tavrel::print
