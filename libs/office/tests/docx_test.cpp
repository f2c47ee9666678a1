// The Word package: the parts of one fixture against their golden files,
// the page set-up, picture sizes, tables side by side, escaping, the ZIP
// records and their limits, and the readers that must accept the package
// (unzip, xmllint, python-docx).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "office/writers.h"
#include "office/zip.h"
#include "office_fixtures.h"
#include "office_readers.h"

namespace tavrel::office {
namespace {

namespace fs = std::filesystem;
using testing::block;
using testing::grid;

// A temporary directory that lives as long as the object and is removed with its contents.
struct Scratch {
  fs::path path;
  Scratch() {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/tavrel-office-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~Scratch() {
    // The overload with an error code does not throw on a failed removal, which would end the
    // program from a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened reads as empty, so a missing golden file shows up as a mismatch.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The piece from the first marker to the end of the second, both included. Without the first it is
// empty, without the second it runs to the end of the text.
std::string between(const std::string& s, std::string_view from, std::string_view to) {
  const auto a = s.find(from);
  if (a == std::string::npos) return {};
  const auto b = s.find(to, a);
  return s.substr(a, b == std::string::npos ? std::string::npos : b + to.size() - a);
}

// A heading, a paragraph in red, a table whose title spans two of its three
// columns (a row shorter than the table), a picture, then a page break and
// a second page of text.
std::vector<Page> fixture() {
  Page one;
  one.width = 612;
  one.height = 792;
  one.blocks.push_back(block("Report & <summary>", 72, 760, 400, 20, true));
  Block red = block("Sales rose in the third quarter.", 72, 720, 500);
  red.color = {1, 0, 0};
  one.blocks.push_back(red);
  // From 100 to 250 it reaches over the column at 200 but not the one at 300, hence the span of
  // two.
  one.blocks.push_back(block("Quarter", 100, 690, 250, 10, true));
  for (const Block& b : grid(2, {100, 200, 300}, 670)) one.blocks.push_back(b);
  one.images.push_back(testing::image(72, 300, 272, 400));
  Page two;
  two.width = 612;
  two.height = 792;
  two.blocks.push_back(block("Page two\tends here", 72, 760, 400));
  return {one, two};
}

fs::path golden_dir() { return fs::path(TAVREL_TEST_DATA_DIR) / "docx"; }

TEST(Docx, FixturePartsMatchTheirGoldenFiles) {
  const std::vector<Page> pages = fixture();
  const auto made = docx(pages, "Q3 & more");
  ASSERT_TRUE(made);
  const std::vector<testing::Part> parts = testing::read_zip(*made);
  std::vector<std::string> names;
  for (const auto& p : parts) names.push_back(p.name);
  // The order of the parts is checked as well as their names.
  EXPECT_EQ(names,
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "word/document.xml",
                                      "word/styles.xml", "word/_rels/document.xml.rels", "word/media/image1.png"}));
  // Being set is enough, whatever the value. The golden files are then rewritten just before they
  // are compared, so a regenerating run accepts the new output and the changed files need reading.
  const bool regenerate = std::getenv("TAVREL_REGENERATE_GOLDEN") != nullptr;
  for (const auto& p : parts) {
    // Pictures are stored as they are (method 0), the XML parts deflated (8).
    EXPECT_EQ(p.method, p.name.starts_with("word/media/") ? 0 : 8) << p.name;
    if (p.name.starts_with("word/media/")) {
      EXPECT_EQ(p.content, "\x01\x02\x03");
      continue;
    }
    std::string file = p.name;
    // Golden files lie in one flat directory: word/styles.xml is compared with word_styles.xml.
    std::replace(file.begin(), file.end(), '/', '_');
    const fs::path golden = golden_dir() / file;
    if (regenerate) testing::write_file(golden, p.content);
    EXPECT_EQ(p.content, read_file(golden)) << p.name;
  }
}

// Sizes are in twips, 20 to the point: 612 by 792 gives 12240 by 15840. The 200 by 300 page gets
// margins of 500 and 750, an eighth of its sides, while Letter has 1440. In the second case the
// Letter page that follows changes nothing, and no pages at all give the Letter values.
TEST(Docx, PageSetUpFollowsTheFirstPage) {
  struct Case {
    std::vector<Page> pages;
    const char* section;
  };
  Page letter;
  letter.width = 612;
  letter.height = 792;
  Page small;
  small.width = 200;
  small.height = 300;
  const std::vector<Case> cases = {
      {{letter},
       "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
       "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>"},
      {{small, letter},
       "<w:sectPr><w:pgSz w:w=\"4000\" w:h=\"6000\"/><w:pgMar w:top=\"750\" w:right=\"500\" w:bottom=\"750\" "
       "w:left=\"500\" w:header=\"375\" w:footer=\"375\" w:gutter=\"0\"/></w:sectPr>"},
      {{},
       "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
       "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>"},
  };
  for (const Case& c : cases) {
    const std::string document = testing::parts_by_name(*docx(c.pages, "t"))["word/document.xml"];
    EXPECT_EQ(between(document, "<w:sectPr>", "</w:sectPr>"), c.section);
  }
  // Without pages the body holds nothing but the section.
  const std::string empty = testing::parts_by_name(*docx({}, "t"))["word/document.xml"];
  EXPECT_NE(empty.find("<w:body><w:sectPr>"), std::string::npos);
}

// Extents are in EMU, 12700 to the point. The picture 936 wide is halved to 468, and its height
// from 100 to 50, giving 5943600 by 635000. The second fits and keeps its size. The third has no
// width and gets 1 point, 12700, while its height stays 10.
TEST(Docx, PicturesFitTheUsableWidth) {
  struct Case {
    Image image;
    const char* extent;
  };
  // Letter: 468 points between the margins.
  const std::vector<Case> cases = {
      {testing::image(0, 0, 936, 100), "<wp:extent cx=\"5943600\" cy=\"635000\"/>"},
      {testing::image(0, 0, 100, 50), "<wp:extent cx=\"1270000\" cy=\"635000\"/>"},
      {testing::image(30, 0, 30, 10, "jpg"), "<wp:extent cx=\"12700\" cy=\"127000\"/>"},
  };
  Page page;
  page.width = 612;
  page.height = 792;
  for (const Case& c : cases) page.images.push_back(c.image);
  // Kept in a variable because document below refers into it.
  const auto parts = testing::parts_by_name(*docx(std::vector<Page>{page}, "t"));
  const std::string& document = parts.at("word/document.xml");
  std::size_t at = 0;
  for (const Case& c : cases) {
    // Searching on from the last match also checks that the pictures come in page order.
    at = document.find(c.extent, at);
    EXPECT_NE(at, std::string::npos) << c.extent;
  }
  EXPECT_TRUE(parts.contains("word/media/image3.jpg"));
  EXPECT_NE(parts.at("word/_rels/document.xml.rels").find("Id=\"rIdImg3\" "), std::string::npos);
}

TEST(Docx, TablesInARowAndAtTheEndGetAParagraphAfterThem) {
  // The line under the first table closes it; the second starts right after.
  Page page;
  // The line at 100 to 400 reaches over the columns at 200 and 300, so it joins the first table as
  // its last row and is not available as a title for the second. Nothing then stands between the
  // tables, and the empty paragraph expected there has to come from the writer.
  page.blocks = grid(2, {100, 200, 300}, 700);
  page.blocks.push_back(block("Total", 100, 660, 400));
  for (const Block& b : grid(2, {100, 200, 300}, 640)) page.blocks.push_back(b);
  const std::string document = testing::parts_by_name(*docx(std::vector<Page>{page}, "t"))["word/document.xml"];
  EXPECT_NE(document.find("</w:tbl><w:p/><w:tbl>"), std::string::npos);
  // The second table ends the body, where a paragraph must separate it from the section.
  EXPECT_NE(document.find("</w:tbl><w:p/><w:sectPr>"), std::string::npos);
}

TEST(Docx, TableMarkup) {
  Table t;
  t.columns = {100, 110, 300};
  t.x1 = 400;
  // The first row covers two of the three columns; the second fills them with an empty cell in the
  // middle.
  t.rows = {{Cell{"a", 10, {}, true, false, 2}}, {Cell{"b"}, Cell{}, Cell{"c", 12, {0, 0, 1}, false, true, 1}}};
  const std::string xml = docx_table(t);
  // Widths: 10 points raised to 20, 190 and 100.
  EXPECT_NE(xml.find("<w:tblGrid><w:gridCol w:w=\"400\"/><w:gridCol w:w=\"3800\"/><w:gridCol w:w=\"2000\"/>"),
            std::string::npos);
  // The spanning cell is as wide as the two columns it covers: 400 + 3800 = 4200.
  EXPECT_NE(xml.find("<w:tc><w:tcPr><w:tcW w:w=\"4200\" w:type=\"dxa\"/><w:gridSpan w:val=\"2\"/></w:tcPr>"),
            std::string::npos);
  // This cell closes its row, so it is the filler for the third column of the short first row. Its
  // width is left automatic, and it still holds a paragraph.
  EXPECT_NE(xml.find("<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr><w:p/></w:tc></w:tr>"),
            std::string::npos);
  EXPECT_NE(xml.find("<w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:rPr><w:i/><w:color "
                     "w:val=\"0000FF\"/><w:sz w:val=\"24\"/>"),
            std::string::npos);
  EXPECT_EQ(xml.find("<w:gridSpan w:val=\"1\"/>"), std::string::npos);
}

TEST(Docx, RunsAndEscaping) {
  // Form feed, DEL and 0x01 vanish; tab, line feed and carriage return stay, and the apostrophe
  // needs no escape.
  EXPECT_EQ(esc("a\"b&c<d>e'f\tg\nh\ri\x0cj\x7fk\x01"), "a&quot;b&amp;c&lt;d&gt;e'f\tg\nh\rijk");
  // The bytes of U+FFFE and U+FFFF are dropped, the accented letter is kept, and the stray 0xFF
  // turns into U+FFFD.
  EXPECT_EQ(esc("\xEF\xBF\xBE\xEF\xBF\xBF\xC3\xA9\xFF"), "\xC3\xA9\xEF\xBF\xBD");
  // 10.25 points are 20.5 half points, rounded to 21. The colour is clamped first: 1.5 gives FF,
  // 0.5 gives 127.5 and so 80, -1 gives 00.
  EXPECT_EQ(run_xml("x\x0c\ty", 10.25, true, true, {1.5, 0.5, -1}),
            "<w:r><w:rPr><w:b/><w:i/><w:color w:val=\"FF8000\"/><w:sz w:val=\"21\"/></w:rPr><w:t "
            "xml:space=\"preserve\">x\ty</w:t></w:r>");
  // A size that is not a number falls back to 24 half points. The NaN component counts as 0, which
  // makes the colour black, so no colour element is written.
  EXPECT_EQ(run_xml("", std::nan(""), false, false, {std::nan(""), 0, 0}),
            "<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\"/></w:r>");
  EXPECT_NE(run_xml("x", 1, false, false, {}).find("w:val=\"2\""), std::string::npos);
  // Large sizes are capped at 3276 half points, 1638 points.
  EXPECT_NE(run_xml("x", 5000, false, false, {}).find("w:val=\"3276\""), std::string::npos);
}

TEST(Zip, RecordsAndChecksums) {
  // The standard check value of CRC-32 for these nine digits.
  EXPECT_EQ(zip::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(zip::crc32(""), 0u);
  zip::Zip z;
  ASSERT_TRUE(z.add("empty", "", false));
  const std::string archive = std::move(z).finish();
  // Local header and name, directory header and name, end record. The directory therefore starts
  // at 35 and the end record at 86, the bases of the offsets below.
  ASSERT_EQ(archive.size(), 30 + 5 + 46 + 5 + 22u);
  EXPECT_EQ(testing::le(archive, 0, 4), 0x04034B50u);
  EXPECT_EQ(testing::le(archive, 6, 2), 0x0800u);
  EXPECT_EQ(testing::le(archive, 12, 2), 0x0021u);
  EXPECT_EQ(testing::le(archive, 14, 4), 0u);  // CRC
  EXPECT_EQ(testing::le(archive, 18, 4), 0u);
  EXPECT_EQ(testing::le(archive, 22, 4), 0u);
  EXPECT_EQ(testing::le(archive, 35 + 42, 4), 0u);   // the entry's offset
  EXPECT_EQ(testing::le(archive, 86 + 12, 4), 51u);  // directory size
  EXPECT_EQ(testing::le(archive, 86 + 16, 4), 35u);  // and offset
  Scratch s;
  testing::write_file(s.path / "e.zip", archive);
  EXPECT_TRUE(testing::peer({"/usr/bin/unzip", "-t", (s.path / "e.zip").string()}).ok);
}

TEST(Zip, RefusesWhatThePlainRecordsCannotHold) {
  // The largest 32-bit value, one below 4 GiB.
  constexpr std::uint64_t k4G = 0xFFFFFFFFull;
  struct Case {
    std::uint64_t entries, offset, name, stored, plain, directory;
    bool fits;
  };
  // A name of 5 makes the local header 35 bytes and the directory entry 51. With 10 stored bytes
  // the last offset that fits is k4G - 45, and one more is refused; likewise a directory of k4G -
  // 51 can take one more entry and k4G - 50 cannot.
  for (const Case& c : std::vector<Case>{
           {0, 0, 5, 10, 10, 0, true},
           {65534, 0, 5, 10, 10, 0, true},
           {65535, 0, 5, 10, 10, 0, false},
           {0, 0, 65535, 0, 0, 0, true},
           {0, 0, 65536, 0, 0, 0, false},
           {0, 0, 5, 10, k4G, 0, true},  // deflated small, 4 GiB plain
           {0, 0, 5, 10, k4G + 1, 0, false},
           {0, k4G - 35 - 10, 5, 10, 10, 0, true},  // the entry ends at the last offset
           {0, k4G - 35 - 9, 5, 10, 10, 0, false},
           {0, 0, 5, k4G, k4G, 0, false},
           {1, 0, 5, 10, 10, k4G - 51, true},
           {1, 0, 5, 10, 10, k4G - 50, false},
       }) {
    EXPECT_EQ(zip::fits(c.entries, c.offset, c.name, c.stored, c.plain, c.directory), c.fits)
        << c.entries << " " << c.offset << " " << c.name << " " << c.stored << " " << c.plain << " " << c.directory;
  }
  zip::Zip z;
  // Fills the archive to the last count that the 16-bit field can hold.
  for (int i = 0; i < 65535; ++i) ASSERT_TRUE(z.add("e", "", false)) << i;
  EXPECT_FALSE(z.add("e", "", false));
  EXPECT_EQ(z.entries(), 65535);
  const std::string archive = std::move(z).finish();
  // The end record is 22 bytes, so 12 from the end is its field at 10, the total number of
  // entries.
  EXPECT_EQ(testing::le(archive, archive.size() - 12, 2), 65535u);
}

TEST(Docx, APackagePastTheZipLimitsIsRefused) {
  Page page;
  // The package has six parts besides the pictures, as the fixture's list of names shows: 65530
  // pictures make 65536 parts, one too many, and 65529 make exactly 65535.
  page.images.assign(65530, testing::image(0, 0, 1, 1));
  const auto made = docx(std::vector<Page>{page}, "t");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "the DOCX file would exceed the ZIP limits (65,535 parts, 4 GiB)");
  page.images.resize(65529);
  EXPECT_TRUE(docx(std::vector<Page>{page}, "t"));
}

TEST(Docx, ReadersAcceptThePackage) {
  Scratch s;
  const fs::path file = s.path / "fixture.docx";
  testing::write_file(file, *docx(fixture(), "Q3 & more"));
  EXPECT_EQ(testing::package_faults(file, s.path), "");
  const testing::Peer summary = testing::docx_summary(file);
  ASSERT_TRUE(summary.ok) << summary.out;
  // The title cell is listed once for each of the two columns it spans, followed by the empty
  // third. Special characters come back unescaped, which shows that the escaping is undone on
  // reading.
  for (std::string_view line : {"P\tHeading 1\tReport & <summary>\n", "P\tNormal\tSales rose in the third quarter.\n",
                                "R\tQuarter\tQuarter\t\n", "R\tr0c0\tr0c1\tr0c2\n", "P\tNormal\tPage two\tends here\n",
                                "PICTURES\t1\n", "TITLE\tQ3 & more\n"}) {
    EXPECT_NE(summary.out.find(line), std::string::npos) << line << "\n" << summary.out;
  }
}

}  // namespace
}  // namespace tavrel::office
