// doc_combine, page_insert_file, page_insert_blank, page_extract and
// doc_split: their arguments and refusals, which pages land where, and the
// files they name and write.
#include <gtest/gtest.h>

#include <array>

#include "automation/paths.h"
#include "automation_fixture.h"
#include "corpus.h"
#include "cos/document.h"
#include "image_headers.h"
#include "platform/files.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using namespace json;

// Strings keep their JSON quotes, which is why expected names are written as "\"Combined\"".
std::string text_of(const Value& v) { return json::write(v); }

// Pages `first`, `first` + 1, … as page widths, so that a page shows where
// it came from; top-level bookmarks (title, 0-based page).
void numbered(const fs::path& path, int pages, int first = 101,
              const std::vector<std::pair<std::string, int>>& outline = {}) {
  // Object 1 is the catalog, 2 the page tree, 3 the outline root, then come the bookmarks and
  // after them the pages. pdf_of numbers the bodies by position, so the order of the push_back
  // calls has to match the numbers computed here.
  std::vector<std::string> bodies{outline.empty() ? "<< /Type /Catalog /Pages 2 0 R >>"
                                                  : "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>"};
  const int items = static_cast<int>(outline.size());
  // With 4 bookmarks the pages start at object 8; with none, at object 4.
  const int page0 = 4 + items;
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(page0 + i) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  // Object 3 is written even without bookmarks, as an empty dictionary, so that the numbers after
  // it don't move.
  bodies.push_back(items == 0 ? "<< >>"
                              : "<< /Type /Outlines /First 4 0 R /Last " + std::to_string(3 + items) + " 0 R /Count " +
                                    std::to_string(items) + " >>");
  // Bookmark i is object 4 + i, so its neighbours are 3 + i and 5 + i; the first has no /Prev and
  // the last no /Next. Titles go into the PDF string unescaped, so one with a backslash or an
  // unbalanced parenthesis would break the file.
  for (int i = 0; i < items; ++i) {
    std::string item = "<< /Title (" + outline[i].first + ") /Parent 3 0 R /Dest [" +
                       std::to_string(page0 + outline[i].second) + " 0 R /Fit]";
    if (i > 0) item += " /Prev " + std::to_string(3 + i) + " 0 R";
    if (i + 1 < items) item += " /Next " + std::to_string(5 + i) + " 0 R";
    bodies.push_back(item + " >>");
  }
  for (int i = 0; i < pages; ++i)
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(first + i) + " 200] >>");
  const cos::SharedBuffer pdf = engine::testing::pdf_of(bodies, "/Root 1 0 R");
  write_file(path, std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
}

// A paper whose figures are forms, as a typesetter that places drawings
// writes it: each figure's resources name pictures with soft masks, tiling
// patterns with resources of their own, and fonts that only the figures use
// (one of them embedded twice, by two figures); a figure draws another; one
// figure's resources name the figure itself, one pattern names itself and
// another names the figure that holds it. `padding` objects come first and
// `text` is each page's own, so that another file can hold the same
// figures under other numbers. `page_bytes` counts the pages' own objects.
struct Paper {
  std::string pdf;
  std::size_t page_bytes = 0;
};

// Builds the file bottom up: fonts and pictures, the figures that use them, then three pages that
// each draw one figure. Objects that have to be named before their body exists get a number from
// `reserve` and their body from a later `set`. The result holds 4 font dictionaries, 11 pictures
// with a mask each, 4 forms and 5 tiling patterns.
Paper figured_paper(int padding, const std::string& text) {
  render::testing::PdfFixture pdf;
  // Every object number below moves up by `padding`, so the same figures in two papers can't be
  // matched by number, only by what they contain.
  for (int i = 0; i < padding; ++i) pdf.add("(padding " + std::to_string(i) + ")");
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const auto r = [](int num) { return std::to_string(num) + " 0 R"; };
  // Each call adds four objects: font file, descriptor, widths and the font itself. Two calls with
  // the same arguments therefore give two separate fonts with equal contents, as with the two
  // Calibri ones below.
  const auto font = [&](const std::string& name, const std::string& glyphs) {
    const int file = pdf.add_stream("/Length1 " + std::to_string(glyphs.size()), glyphs);
    const int descriptor = pdf.add("<< /Type /FontDescriptor /FontName /" + name +
                                   " /Flags 32 /FontBBox [0 -200 900 700] /FontFile2 " + r(file) + " >>");
    const int widths = pdf.add("[500 520 540]");
    return pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FirstChar 65 /LastChar 67 /Widths " +
                   r(widths) + " /FontDescriptor " + r(descriptor) + " >>");
  };
  const int serif = font("AAAAAA+Serif", "serif glyphs");
  const int calibri = font("BBBBBB+Calibri", "calibri glyphs");
  const int calibri_again = font("BBBBBB+Calibri", "calibri glyphs");
  const int bold = font("CCCCCC+Calibri-Bold", "bold glyphs");
  const int profile = pdf.add_stream("/N 3", "profile");
  const int rgb = pdf.add("[/ICCBased " + r(profile) + "]");
  int pictures = 0;
  // The running number makes the data of each picture and mask unique within a paper. Otherwise
  // pictures could be merged for being equal, and the counts would no longer show whether each one
  // was kept.
  const auto picture = [&] {
    const std::string n = std::to_string(pictures++);
    const int mask = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "mask " + n);
    return pdf.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace " + r(rgb) +
                              " /BitsPerComponent 8 /DecodeParms << /Colors 3 >> /SMask " + r(mask),
                          "rgb " + n);
  };
  const std::string tiling_entries =
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources ";
  // The pattern's content draws /I, so the resources passed in have to name an XObject /I.
  const auto tiling = [&](const std::string& resources) { return pdf.add_stream(tiling_entries + resources, "/I Do"); };
  // Gives back the body and doesn't add it, so that a figure can also be put under a reserved
  // number, as the two that refer back to themselves need.
  const auto form = [&](const std::string& resources, const std::string& draw) {
    return engine::testing::stream_body(
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceRGB >> /Resources " +
            resources,
        draw);
  };
  const int shade = pdf.add("<< /Type /ExtGState /CA 0.5 /ca 0.5 >>");

  // A figure drawn inside another, with an indirect pattern resource.
  const int inner_resources = pdf.add("<< /XObject << /I " + r(picture()) + " >> >>");
  const int inner =
      pdf.add(form("<< /XObject << /I1 " + r(picture()) + " /I2 " + r(picture()) + " >> /Font << /C " +
                       r(calibri_again) + " >> /Pattern << /P " + r(tiling(r(inner_resources))) + " >> >>",
                   "/P scn /I1 Do /I2 Do BT /C 9 Tf (ABC) Tj ET"));
  const int first = pdf.add(form(
      "<< /XObject << /In " + r(inner) + " /I1 " + r(picture()) + " /I2 " + r(picture()) + " >> /Font << /C " +
          r(calibri) + " >> /Pattern << /P1 " + r(tiling("<< /XObject << /I " + r(picture()) + " >> >>")) + " /P2 " +
          r(tiling("<< /XObject << /I " + r(picture()) + " >> /ExtGState << /G " + r(shade) + " >> >>")) +
          " >> /ExtGState << /G " + r(shade) + " >> >>",
      "/In Do /I1 Do /P1 scn /P2 scn BT /C 9 Tf (AB) Tj ET"));
  // A figure whose resources name the figure itself, and a pattern whose
  // resources name the pattern itself.
  const int second = pdf.reserve();
  // `second` leads to its resources and these back to `second`; `itself` names itself directly.
  // The contents never draw /Self or paint with /Me, so the loops exist only for code that follows
  // resources, and such code must remember where it has been to come to an end.
  const int second_resources = pdf.reserve();
  const int itself = pdf.reserve();
  pdf.set(itself, engine::testing::stream_body(tiling_entries + "<< /XObject << /I " + r(picture()) +
                                                   " >> /Pattern << /Me " + r(itself) + " >> >>",
                                               "/I Do"));
  pdf.set(second_resources, "<< /XObject << /Self " + r(second) + " /I " + r(picture()) + " >> /Font << /C " +
                                r(calibri) + " >> /Pattern << /P " + r(itself) + " >> >>");
  pdf.set(second, form(r(second_resources), "/I Do /P scn BT /C 9 Tf (C) Tj ET"));
  // A pattern whose resources name the figure that holds it.
  const int third = pdf.reserve();
  // The loop here runs through two objects, from `third` to the pattern `up` and back.
  const int up = tiling("<< /XObject << /I " + r(picture()) + " /Up " + r(third) + " >> >>");
  pdf.set(third, form("<< /XObject << /I " + r(picture()) + " >> /Pattern << /P " + r(up) + " >> /Font << /B " +
                          r(bold) + " >> >>",
                      "/I Do /P scn BT /B 9 Tf (B) Tj ET"));

  Paper paper;
  std::string kids;
  const int figures[] = {first, second, third};
  for (int i = 0; i < 3; ++i) {
    // The text makes the page contents of two papers differ, while their figures stay equal.
    const std::string content = "BT /F 10 Tf 72 720 Td (" + text + " page " + std::to_string(i + 1) + ") Tj ET /Fig Do";
    const std::string contents = engine::testing::stream_body("", content);
    const std::string page =
        "<< /Type /Page /Parent " + r(tree) + " /MediaBox [0 0 612 792] /Contents " + r(pdf.add(contents)) +
        " /Resources " + r(pdf.add("<< /Font << /F " + r(serif) + " >> /XObject << /Fig " + r(figures[i]) + " >> >>")) +
        " >>";
    kids += r(pdf.add(page)) + " ";
    // The page's resource dictionary is left out of the sum, so the size limit in the test that
    // uses it leaves no allowance for storing those dictionaries again.
    paper.page_bytes += contents.size() + page.size();
  }
  // The tree can only be filled in now that the page numbers are known; its own number was needed
  // earlier, as the /Parent of each page.
  pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + r(tree) + " >>");
  paper.pdf = pdf.build(catalog);
  return paper;
}

// The fonts, pictures, forms and tiling patterns that a file stores, and
// all its objects.
std::array<std::size_t, 5> kinds_of(const fs::path& path) {
  // The slots are fonts, images, forms, tiling patterns and all objects, in that order. A file
  // that doesn't open gives zeros, so a caller should check one count against a known number
  // before comparing two results.
  std::array<std::size_t, 5> counts{};
  auto doc = cos::Document::open(cos::testing::read_file(path));
  if (!doc) return counts;
  for (std::uint32_t num : doc->object_numbers()) {
    const cos::SharedObject object = doc->get(num);
    const cos::Dict* dict = object ? object->dict_of() : nullptr;
    // Counted before the dictionary check, so that arrays, strings and numbers stored as objects
    // of their own are included.
    ++counts[4];
    if (!dict) continue;
    if (dict->name("Type") == "Font") ++counts[0];
    // Soft masks are images too, so a picture with a mask counts twice.
    if (dict->name("Subtype") == "Image") ++counts[1];
    if (dict->name("Subtype") == "Form") ++counts[2];
    if (dict->integer("PatternType") == 1) ++counts[3];
  }
  return counts;
}

// The page widths of an open document.
std::vector<int> widths(const Automation& a, std::uint64_t id) {
  // The order is that of the pages, so one comparison checks which pages are there and in what
  // sequence. The id must belong to an open document.
  std::vector<int> out;
  for (const auto& page : a.session().get(engine::DocId{id})->info.pages) out.push_back(static_cast<int>(page.width));
  return out;
}

std::vector<std::string> bookmarks(const Automation& a, std::uint64_t id) {
  std::vector<std::string> out;
  for (const auto& item : a.session().get(engine::DocId{id})->info.outline) out.push_back(item.title);
  return out;
}

std::string undo_label(const Automation& a, std::uint64_t id) {
  const auto& undo = a.session().get(engine::DocId{id})->editor->undo;
  // The label of the latest step, or an empty string when there is nothing to undo.
  return undo.empty() ? "" : undo.back().label;
}

// gtest makes a new fixture object for each test, so each one starts with an empty folder and an
// Automation without documents. The three files have widths from 101, 201 and 301, so a width
// tells both file and page: 203 is page 3 of b.pdf.
struct PageFileTools : ::testing::Test {
  TempDir dir;
  Automation a;
  std::string p(std::string_view name) const { return (dir / name).string(); }
  void SetUp() override {
    numbered(dir / "a.pdf", 2, 101);
    numbered(dir / "b.pdf", 3, 201);
    numbered(dir / "c.pdf", 4, 301);
  }
  // Opens the file and gives its id.
  std::uint64_t open(std::string_view name) {
    const Value opened = call_value(a, "doc_open", Object{{"path", p(name)}});
    return *opened["doc"].as_u64();
  }
};

TEST_F(PageFileTools, CombineRefusesWrongArguments) {
  const Array two{p("a.pdf"), p("b.pdf")};
  struct Case {
    Object arguments;
    std::string error;
  };
  // Some cases show the order of the checks: a single missing file is refused for the number of
  // files, not for being missing. A null in `groups` asks for a fresh number above the largest
  // given, and above the largest 64-bit value there is none. "3-1" fails because a.pdf ends at
  // page 2, and "," is a valid range that selects nothing.
  const std::vector<Case> cases = {
      {{{"paths", Array{p("a.pdf")}}}, "combine needs at least two files"},
      {{{"paths", Array{p("missing.pdf")}}}, "combine needs at least two files"},
      {{{"paths", two}, {"pages", Array{"1"}}}, "pages must list a range (or null) for each path"},
      {{{"paths", two}, {"pages", "1"}}, "pages must list a range (or null) for each path"},
      {{{"paths", two}, {"pages", Array{nullptr, 7}}}, "pages[1] must be a range string or null"},
      {{{"paths", two}, {"passwords", Array{"x"}}}, "passwords must list a password (or null) for each path"},
      {{{"paths", two}, {"passwords", Array{"x", 1}}}, "passwords must list a password (or null) for each path"},
      {{{"paths", two}, {"groups", Array{0, -1}}}, "groups must list a number (or null) for each path"},
      {{{"paths", two}, {"groups", Array{0, 1.5}}}, "groups must list a number (or null) for each path"},
      {{{"paths", two}, {"groups", Array{0, "1"}}}, "groups must list a number (or null) for each path"},
      {{{"paths", two}, {"groups", Array{0}}}, "groups must list a number (or null) for each path"},
      {{{"paths", two}, {"groups", Array{0, 0}}}, "groups[1]: group 0 is " + p("a.pdf") + ", not " + p("b.pdf")},
      {{{"paths", two}, {"groups", Array{std::uint64_t{18446744073709551615u}, nullptr}}},
       "group numbers are too large"},
      {{{"paths", two}, {"pages", Array{"3-1", nullptr}}}, "a: page 3 is out of range (1\u20132)"},
      {{{"paths", two}, {"pages", Array{",", nullptr}}}, "a: there are no pages to print"},
      {{{"paths", Array{p("a.pdf"), p("missing.pdf")}}}, p("missing.pdf") + ": No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(a, "doc_combine", c.arguments), "error: " + c.error);
  // No refusal leaves a document open, including those that come after some of the files could be
  // read.
  EXPECT_TRUE(a.session().documents().empty());
}

TEST_F(PageFileTools, CombineWithRangesAndGroups) {
  struct Case {
    Object arguments;
    std::vector<int> pages;
    std::vector<std::string> bookmarks;
  };
  const std::vector<Case> cases = {
      // The same file twice is copied twice; as one group, once.
      {{{"paths", Array{p("a.pdf"), p("a.pdf")}}}, {101, 102, 101, 102}, {"a", "a"}},
      {{{"paths", Array{p("a.pdf"), p("a.pdf")}}, {"groups", Array{3, 3}}}, {101, 102, 101, 102}, {"a"}},
      // Fresh numbers come after the largest given: 5, 6, 5, 7.
      {{{"paths", Array{p("a.pdf"), p("b.pdf"), p("a.pdf"), p("c.pdf")}},
        {"groups", Array{5, nullptr, 5, nullptr}},
        {"pages", Array{"1", nullptr, "2", "4-3"}}},
       {101, 201, 202, 203, 102, 304, 303},
       {"a", "b", "c"}},
      {{{"paths", Array{p("b.pdf"), p("a.pdf")}}, {"groups", Array{nullptr, nullptr}}},
       {201, 202, 203, 101, 102},
       {"b", "a"}},
      {{{"paths", Array{p("b.pdf"), p("a.pdf")}}, {"groups", Array{nullptr, 0}}},
       {201, 202, 203, 101, 102},
       {"b", "a"}},
      // White space selects every page; a range may run backwards.
      {{{"paths", Array{p("b.pdf"), p("c.pdf")}}, {"pages", Array{"  ", "3-1"}}},
       {201, 202, 203, 303, 302, 301},
       {"b", "c"}},
  };
  // Each combination is opened as a new document and stays open, so the ids run 1, 2, 3 and so on,
  // in step with the cases.
  std::uint64_t id = 0;
  for (const Case& c : cases) {
    const Value made = call_value(a, "doc_combine", c.arguments);
    ASSERT_TRUE(made["document"].is_object()) << text_of(made);
    EXPECT_EQ(text_of(made["document"]["name"]), "\"Combined\"");
    ++id;
    EXPECT_EQ(widths(a, id), c.pages) << text_of(Value(c.arguments));
    // Each group gets one bookmark, named after its file and placed in the order in which the
    // groups first appear.
    EXPECT_EQ(bookmarks(a, id), c.bookmarks) << text_of(Value(c.arguments));
  }
}

TEST_F(PageFileTools, CombinePasswordsAndConversions) {
  const cos::SharedBuffer locked = engine::testing::encrypted_pdf(-1);
  write_file(dir / "secret.pdf", std::string_view(reinterpret_cast<const char*>(locked->data()), locked->size()));
  const auto jpeg = create::testing::jpeg_file(144, 72, 72);
  write_file(dir / "photo.jpg", std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
  write_file(dir / "report.PDF", "not a PDF at all");
  const Array paths{p("a.pdf"), p("secret.pdf")};
  EXPECT_EQ(call(a, "doc_combine", Object{{"paths", paths}}), "error: couldn't use secret: it is password-protected");
  EXPECT_EQ(call(a, "doc_combine", Object{{"paths", paths}, {"passwords", Array{nullptr, "guess"}}}),
            "error: couldn't use secret: the password is wrong");
  // The password reaches the engine alone: nothing answered repeats it.
  const std::string made =
      call(a, "doc_combine", Object{{"paths", paths}, {"passwords", Array{nullptr, "user"}}, {"out", p("out.pdf")}});
  EXPECT_EQ(made.find("user"), std::string::npos) << made;
  EXPECT_NE(made.find("\"path\""), std::string::npos) << made;
  EXPECT_TRUE(a.session().documents().empty());
  // qpdf answers --is-encrypted through its exit code, and 2 means not encrypted: the combined
  // file doesn't take over the protection of its source. The test needs qpdf and timeout on the
  // path.
  auto rc = platform::run_quietly({"timeout", "20", "qpdf", "--is-encrypted", p("out.pdf")});
  EXPECT_TRUE(rc && *rc == 2);

  const Value with_image = call_value(a, "doc_combine", Object{{"paths", Array{p("photo.jpg"), p("a.pdf")}}});
  // 144 pixels at 72 per inch make a page 144 points wide.
  EXPECT_EQ(widths(a, *with_image["document"]["doc"].as_u64()), (std::vector<int>{144, 101, 102}));
  // The extension counts as PDF in capitals too, so the file is read as one and refused for what
  // it contains.
  const std::string refused = call(a, "doc_combine", Object{{"paths", Array{p("a.pdf"), p("report.PDF")}}});
  EXPECT_TRUE(refused.starts_with("error: couldn't use report: ")) << refused;
}

TEST_F(PageFileTools, InsertBlankAndFilePages) {
  numbered(dir / "sizes.pdf", 3, 401);
  const std::uint64_t id = open("sizes.pdf");
  const Object doc{{"doc", id}};
  // Works on a copy of `doc`, so the arguments of one call don't carry over into the next.
  auto with = [&](Object extra) {
    Object o = doc;
    for (const Member& m : extra) o.insert(m.key, m.value);
    return o;
  };
  // Sized like the page before; at the front like the first page.
  call(a, "page_insert_blank", with({{"at", 4}}));
  // `at` is the number the new page will have, so 4 in a document of 3 pages appends it.
  EXPECT_EQ(widths(a, id), (std::vector<int>{401, 402, 403, 403}));
  EXPECT_EQ(undo_label(a, id), "Insert blank page");
  call(a, "page_insert_blank", with({{"at", 1}, {"height", 50}}));
  EXPECT_EQ(widths(a, id), (std::vector<int>{401, 401, 402, 403, 403}));
  // A height given alone replaces only the height; the width still comes from the first page.
  EXPECT_EQ(a.session().get(engine::DocId{id})->info.pages[0].height, 50);
  struct Refusal {
    Object extra;
    std::string error;
  };
  // With 5 pages the last valid position is 6, right after the end. The call after this loop uses
  // exactly 1 and 14400, which are both still allowed.
  for (const Refusal& r : std::vector<Refusal>{
           {{{"at", 1}, {"width", 0.5}}, "width and height must be between 1 and 14400 points"},
           {{{"at", 1}, {"height", 14401}}, "width and height must be between 1 and 14400 points"},
           {{{"at", 1}, {"width", "wide"}}, "width must be a number"},
           {{{"at", 7}}, "at must be between 1 and 6 (the document has 5 pages)"},
       }) {
    EXPECT_EQ(call(a, "page_insert_blank", with(r.extra)), "error: " + r.error);
  }
  call(a, "page_insert_blank", with({{"at", 1}, {"width", 1}, {"height", 14400}}));
  EXPECT_EQ(widths(a, id).size(), 6u);

  const Value inserted =
      call_value(a, "page_insert_file", with({{"at", 2}, {"path", p("c.pdf")}, {"pages", Array{3, 1}}}));
  EXPECT_EQ(text_of(inserted["pages"]), "8") << text_of(inserted);
  // The pages arrive in the order listed, 3 before 1, starting at position 2.
  EXPECT_EQ(widths(a, id), (std::vector<int>{1, 303, 301, 401, 401, 402, 403, 403}));
  EXPECT_EQ(undo_label(a, id), "Insert pages from c.pdf");
  call(a, "page_insert_file", with({{"at", 9}, {"path", p("a.pdf")}}));
  EXPECT_EQ(widths(a, id).size(), 10u);
  EXPECT_EQ(widths(a, id).back(), 102);
  EXPECT_EQ(call(a, "page_insert_file", with({{"at", 1}, {"path", p("a.pdf")}, {"pages", Array{0}}})),
            "error: page numbers start at 1 (got 0)");
  EXPECT_EQ(call(a, "page_insert_file", with({{"at", 1}, {"path", p("a.pdf")}, {"pages", Array{3}}})),
            "error: page 3 of a.pdf does not exist");
  EXPECT_EQ(widths(a, id).size(), 10u);
  // One undo takes back both pages of a.pdf. It reaches that insertion directly, so the refused
  // calls after it have added no steps.
  ASSERT_TRUE(a.session().undo(engine::DocId{id}));
  EXPECT_EQ(widths(a, id).size(), 8u);
}

// Inserting a paper into itself, or another file holding the same figures
// under other numbers, and saving in full stores each figure, picture,
// pattern and font once: the file grows by the new pages' own objects.
TEST_F(PageFileTools, InsertedPagesShareTheFiguresTheyNameDeeply) {
  const Paper paper = figured_paper(0, "paper");
  const Paper other = figured_paper(7, "other");
  write_file(dir / "paper.pdf", paper.pdf);
  write_file(dir / "other.pdf", other.pdf);
  // The counts of the paper as built are the reference for everything saved below.
  const auto stored = kinds_of(dir / "paper.pdf");
  // Three figures and the one drawn inside the first. This also rules out a file that failed to
  // open, whose counts would all be 0.
  ASSERT_EQ(stored[2], 4u);
  for (const char* from : {"paper.pdf", "other.pdf"}) {
    Automation session;
    call_value(session, "doc_open", Object{{"path", p("paper.pdf")}});
    // Saved in full before anything is inserted. The size and the object count are compared with
    // this file and not with paper.pdf, because saving may write the same objects differently from
    // the way the paper was built.
    call_value(session, "doc_save", Object{{"doc", 1}, {"path", p("plain.pdf")}, {"full", true}});
    const Value inserted = call_value(session, "page_insert_file", Object{{"doc", 1}, {"at", 4}, {"path", p(from)}});
    ASSERT_EQ(text_of(inserted["pages"]), "6") << text_of(inserted);
    call_value(session, "doc_save", Object{{"doc", 1}, {"path", p("twice.pdf")}, {"full", true}});
    const auto plain = kinds_of(dir / "plain.pdf");
    const auto twice = kinds_of(dir / "twice.pdf");
    // Only the first four slots must be equal; the total in the fifth may grow. The fonts stay at
    // 4, which includes both copies of Calibri that the paper already holds.
    for (std::size_t kind = 0; kind < 4; ++kind) EXPECT_EQ(twice[kind], stored[kind]) << from << ", kind " << kind;
    // Three pages, and their contents where they differ.
    EXPECT_LE(twice[4], plain[4] + 6) << from;
    // The file may grow by no more than the three pages and their contents as originally written,
    // so a second copy of the figures would show here as well.
    EXPECT_LE(fs::file_size(dir / "twice.pdf"), fs::file_size(dir / "plain.pdf") + paper.page_bytes) << from;
  }
}

TEST_F(PageFileTools, ExtractDeliversOrWritesEachPage) {
  numbered(dir / "report.pdf", 4, 101);
  const std::uint64_t id = open("report.pdf");
  // The extract keeps the order of the list, page 3 before page 1, and opens as a document of its
  // own.
  const Value one = call_value(a, "page_extract", Object{{"doc", id}, {"pages", Array{3, 1}}});
  EXPECT_EQ(text_of(one["document"]["name"]), "\"report.pdf (extract)\"") << text_of(one);
  EXPECT_EQ(widths(a, *one["document"]["doc"].as_u64()), (std::vector<int>{103, 101}));

  const fs::path out = dir / "pages" / "new";
  const Value separate = call_value(
      a, "page_extract", Object{{"doc", id}, {"pages", Array{2, 2}}, {"separate", true}, {"out_dir", out.string()}});
  // The list names page 2 twice and so does the answer, but both entries are the same path, and
  // the count below finds one file. The nested folder is created on the way.
  EXPECT_EQ(text_of(separate), text_of(Value(Object{{"files", Array{(out / "report-page2.pdf").string(),
                                                                    (out / "report-page2.pdf").string()}}})));
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

  // A wrong flag is refused before anything is written.
  EXPECT_EQ(call(a, "page_extract", Object{{"doc", id}, {"pages", Array{1}}, {"delete", "yes"}, {"out", p("x.pdf")}}),
            "error: delete must be true or false");
  EXPECT_EQ(call(a, "page_extract",
                 Object{{"doc", id}, {"pages", Array{1}}, {"separate", true}, {"delete", "yes"}, {"out_dir", p("y")}}),
            "error: delete must be true or false");
  EXPECT_FALSE(fs::exists(dir / "x.pdf"));
  EXPECT_FALSE(fs::exists(dir / "y"));
  EXPECT_EQ(call(a, "page_extract", Object{{"doc", id}, {"pages", Array{1}}, {"separate", true}}),
            "error: separate files need out_dir");
  // Flags have to be real booleans: 1 is not taken for true.
  EXPECT_EQ(call(a, "page_extract", Object{{"doc", id}, {"pages", Array{1}}, {"separate", 1}}),
            "error: separate must be true or false");

  // Every page: the output is delivered, then the deletion is refused.
  EXPECT_EQ(call(a, "page_extract",
                 Object{{"doc", id}, {"pages", Array{1, 2, 3, 4}}, {"delete", true}, {"out", p("all.pdf")}}),
            "error: a document must keep at least one page");
  EXPECT_TRUE(fs::exists(dir / "all.pdf"));
  // The refused deletion above left all 4 pages in place, so page 4 can still be moved out here.
  const Value moved =
      call_value(a, "page_extract", Object{{"doc", id}, {"pages", Array{4}}, {"delete", true}, {"out", p("last.pdf")}});
  EXPECT_EQ(text_of(moved["original"]["pages"]), "3") << text_of(moved);
  EXPECT_EQ(text_of(moved["original"]["undo"]), "\"Delete page\"");
  EXPECT_EQ(widths(a, id), (std::vector<int>{101, 102, 103}));

  // A document without a file is named "page".
  const Value blank = call_value(a, "doc_create", Object{{"from", "blank"}, {"pages", 2}});
  const Value unnamed =
      call_value(a, "page_extract",
                 Object{{"doc", blank["doc"]}, {"pages", Array{2}}, {"separate", true}, {"out_dir", out.string()}});
  EXPECT_EQ(text_of(unnamed["files"]), text_of(Value(Array{(out / "page-page2.pdf").string()})));
}

TEST_F(PageFileTools, SplitChoosesPartsAndNames) {
  numbered(dir / "five.pdf", 5);
  // The bookmark targets count from 0: Intro is on page 3, INTRO and Later are on page 5, and
  // Q&A/2 is on page 6.
  numbered(dir / "marked.pdf", 6, 101, {{"Intro", 2}, {"INTRO", 4}, {"Q&A/2", 5}, {"Later", 4}});
  numbered(dir / "plain.pdf", 2);
  const std::uint64_t five = open("five.pdf");
  const std::uint64_t marked = open("marked.pdf");
  const std::uint64_t plain = open("plain.pdf");
  const fs::path out = dir / "parts";
  auto split = [&](std::uint64_t id, Object extra) {
    Object o{{"doc", id}, {"out_dir", out.string()}};
    for (const Member& m : extra) o.insert(m.key, m.value);
    return call(a, "doc_split", o);
  };
  auto part = [&](const std::string& name, int first, int last) {
    return Value(Object{{"path", (out / name).string()}, {"first_page", first}, {"last_page", last}});
  };
  struct Case {
    std::uint64_t doc;
    Object extra;
    Array files;
  };
  // Cut points are sorted and repeated ones dropped, so 4, 2, 4 cuts before pages 2 and 4; a cut
  // before page 1 adds no empty part. `bookmarks` set to false counts as not given. Names are
  // compared without regard to case, which turns the second Intro into INTRO-2, and the & and / of
  // a title become underscores.
  const std::vector<Case> cases = {
      {five,
       {{"every", 2}},
       {part("five-part1.pdf", 1, 2), part("five-part2.pdf", 3, 4), part("five-part3.pdf", 5, 5)}},
      {five,
       {{"every", 2}, {"bookmarks", false}},
       {part("five-part1.pdf", 1, 2), part("five-part2.pdf", 3, 4), part("five-part3.pdf", 5, 5)}},
      {five,
       {{"before", Array{4, 2, 4}}},
       {part("five-part1.pdf", 1, 1), part("five-part2.pdf", 2, 3), part("five-part3.pdf", 4, 5)}},
      {five, {{"before", Array{1}}}, {part("five-part1.pdf", 1, 5)}},
      // The first bookmark is on page 3; two on page 5 name the part after
      // the first of them.
      {marked,
       {{"bookmarks", true}},
       {part("marked-part1.pdf", 1, 2), part("marked-Intro.pdf", 3, 4), part("marked-INTRO-2.pdf", 5, 5),
        part("marked-Q_A_2.pdf", 6, 6)}},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the number of files below counts only what this split has
    // written.
    fs::remove_all(out);
    EXPECT_EQ(split(c.doc, c.extra), text_of(Value(Object{{"files", c.files}}))) << text_of(Value(c.extra));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(c.files.size()));
  }
  // Reads a file left by the last case of the loop, so the split by bookmarks has to stay last in
  // the list.
  const std::string intro = read_file(out / "marked-Intro.pdf");
  const auto first = a.session().open("part.pdf", std::nullopt,
                                      std::make_shared<const cos::Buffer>(intro.begin(), intro.end()), std::nullopt);
  ASSERT_TRUE(first);
  // The part holds pages 3 and 4 of marked.pdf, whose widths start at 101.
  EXPECT_EQ(widths(a, first->value), (std::vector<int>{103, 104}));

  const std::string exactly_one =
      "error: pass exactly one of every (pages per file), before (page numbers), bookmarks: true, or max_mb";
  struct Refusal {
    std::uint64_t doc;
    Object extra;
    std::string error;
  };
  for (const Refusal& r : std::vector<Refusal>{
           {five, {}, exactly_one},
           {five, {{"bookmarks", false}}, exactly_one},
           {five, {{"every", 2}, {"max_mb", 1}}, exactly_one},
           {five, {{"every", 2}, {"before", Array{2}}}, exactly_one},
           {five, {{"bookmarks", "yes"}}, "error: bookmarks must be true or false"},
           {five, {{"max_mb", "1"}}, "error: max_mb must be a number"},
           {five, {{"max_mb", 0}}, "error: max_mb must be positive"},
           {five, {{"every", 0}}, "error: every must be a positive page count"},
           {five, {{"every", 1.5}}, "error: every must be an integer"},
           {five, {{"before", Array{0}}}, "error: page numbers start at 1 (got 0)"},
           {plain, {{"bookmarks", true}}, "error: the document has no top-level bookmarks"},
       }) {
    // The loop before left the folder behind; it has to be gone for the check that a refused split
    // doesn't create it.
    fs::remove_all(out);
    EXPECT_EQ(split(r.doc, r.extra), r.error) << text_of(Value(r.extra));
    EXPECT_FALSE(fs::exists(out));
  }
}

// Pages of 200,000 bytes that do not compress: half a mebibyte holds two.
TEST_F(PageFileTools, SplitBySizeInMebibytes) {
  // The page tree is object 2 but lists pages that aren't numbered yet, so it starts as an empty
  // string and is filled in after the loop.
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  std::string noise;
  std::uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    // The fixed seed and the defined wrap-around of unsigned arithmetic give the same bytes on
    // every run. The top byte is used because the low bits of such a generator repeat after a
    // short cycle.
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>(state >> 24);
  }
  // Page i takes two objects, its contents at 3 + 2i and the page at 4 + 2i, so the pages are 4,
  // 6, 8, 10 and 12.
  for (int i = 0; i < 5; ++i) {
    bodies.push_back("<< /Length " + std::to_string(noise.size()) + " >>\nstream\n" + noise + "\nendstream");
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(3 + 2 * i) +
                     " 0 R >>");
    kids += std::to_string(4 + 2 * i) + " 0 R ";
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 5 >>";
  const cos::SharedBuffer pdf = engine::testing::pdf_of(bodies, "/Root 1 0 R");
  write_file(dir / "big.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  // The saved date sits in a compressed object stream, so a file's size
  // moves by a byte or two with the clock: a fixed clock keeps the sizes
  // measured here those the split measures.
  a.session().set_clock([] { return std::int64_t{1767603780}; });
  const std::uint64_t id = open("big.pdf");
  const std::string out = p("sized");
  const Value half = call_value(a, "doc_split", Object{{"doc", id}, {"max_mb", 0.5}, {"out_dir", out}});
  auto ranges = [](const Value& v) {
    std::string s;
    for (const Value& f : *v["files"].as_array()) s += text_of(f["first_page"]) + "-" + text_of(f["last_page"]) + " ";
    return s;
  };
  // The limit is 524,288 bytes: two pages come to a little over 400,000 and a third would pass
  // 600,000.
  EXPECT_EQ(ranges(half), "1-2 3-4 5-5 ") << text_of(half);
  // The limit is exactly max_mb mebibytes: two pages fit in their summed
  // sizes, and not in a byte less.
  const std::size_t first[] = {0};
  const auto alone = a.session().extract(engine::DocId{id}, first);
  ASSERT_TRUE(alone);
  // All five pages are built alike, so the size of one page extracted alone stands for each of
  // them. Dividing by 1048576, a power of two, loses nothing in a double, so the limit comes back
  // as exactly this sum.
  const double pair = 2.0 * static_cast<double>((*alone)->size());
  EXPECT_EQ(ranges(call_value(a, "doc_split", Object{{"doc", id}, {"max_mb", pair / 1048576}, {"out_dir", out}})),
            "1-2 3-4 5-5 ");
  EXPECT_EQ(
      ranges(call_value(a, "doc_split", Object{{"doc", id}, {"max_mb", (pair - 0.5) / 1048576}, {"out_dir", out}})),
      "1-1 2-2 3-3 4-4 5-5 ");
  // 0.1 mebibytes is about 104,858 bytes, less than any single page. Such a page still gets a file
  // of its own and the split isn't refused.
  EXPECT_EQ(ranges(call_value(a, "doc_split", Object{{"doc", id}, {"max_mb", 0.1}, {"out_dir", out}})),
            "1-1 2-2 3-3 4-4 5-5 ");
  // A limit too large for any integer type must not overflow on its way to bytes; everything then
  // fits into one part.
  EXPECT_EQ(ranges(call_value(a, "doc_split", Object{{"doc", id}, {"max_mb", 1e300}, {"out_dir", out}})), "1-5 ");
}

}  // namespace
}  // namespace tavrel::automation
