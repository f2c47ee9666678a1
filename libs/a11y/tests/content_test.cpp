// The page content walk over small generated pages: what counts as untagged
// painting, which fonts are recorded, and the flags of text and images.
#include <gtest/gtest.h>

#include "a11y/alt.h"
#include "a11y/content.h"
#include "pages.h"

namespace tavrel::a11y::content {
namespace {

using testing::Pages;

// Forms 50, 51, ... each painting once and drawing the next, 13 in all.
Pages form_chain(Pages pages) {
  for (std::uint32_t n = 0; n < 13; ++n)
    pages.stream(50 + n,
                 "<< /Subtype /Form /Resources << /XObject << /Next " + std::to_string(51 + n) + " 0 R >> >> >>",
                 "0 0 1 1 re f /Next Do");
  return pages;
}

Scan scan_first(const Pages& pages) {
  const cos::Document doc = pages.open();
  const auto list = model::pages(doc);
  Scan scan;
  scan_page(doc, list.at(0).dict, 0, scan);
  return scan;
}

TEST(ContentWalk, CountsPaintingOutsideTagsAndArtifacts) {
  const std::string forms =
      "<< /XObject << /Fm 40 0 R /Self 41 0 R /Im 42 0 R /Direct << /Subtype /Form >> /First 50 0 R >> "
      "/Properties << /Tagged 43 0 R /Plain 44 0 R >> /Font << /F1 45 0 R /F2 << /Type /Font >> >> >>";
  const struct {
    const char* name;
    const char* content;
    std::uint64_t untagged;
    bool text = false;
    bool image = false;
  } cases[] = {
      {"painting outside any section", "0 0 10 10 re f 0 0 m 5 5 l S", 2},
      {"Artifact BMC covers", "/Artifact BMC 0 0 10 10 re f EMC", 0},
      {"BDC with an inline MCID covers", "/P << /MCID 0 >> BDC 0 0 10 10 re f EMC", 0},
      {"BDC with empty properties does not", "/P << >> BDC 0 0 10 10 re f EMC", 1},
      {"BDC with a tag only does not", "/P BDC 0 0 10 10 re f EMC", 1},
      {"Artifact BDC covers", "/Artifact << /Type /Pagination >> BDC f EMC", 0},
      {"named property list with an MCID covers", "/P /Tagged BDC f EMC", 0},
      {"named property list without an MCID does not", "/P /Plain BDC f EMC", 1},
      {"name missing from /Properties does not", "/P /Missing BDC f EMC", 1},
      {"untagged BMC inside an Artifact stays covered", "/Artifact BMC /Span BMC f EMC EMC", 0},
      {"covered until the section ends", "/P << /MCID 1 >> BDC f EMC f", 1},
      {"stray EMC changes nothing", "EMC EMC f /Artifact BMC EMC EMC B", 2},
      {"unclosed BDC covers to the end", "/P << /MCID 0 >> BDC f S B", 0},
      {"clipping and n are not painting", "0 0 1 1 re W n 0 0 1 1 re W* n", 0},
      {"every painting operator counts", "f F f* B B* b b* S s /Sh sh", 10},
      {"text is painting and is noted", "BT /F2 12 Tf (a) Tj [(b)] TJ (c) ' 1 2 (d) \" ET", 4, true},
      {"tagged text is noted too", "/P << /MCID 0 >> BDC BT (a) Tj ET EMC", 0, true},
      {"inline image", "BI /W 1 /H 1 /BPC 8 /CS /G ID x EI", 1, false, true},
      {"image XObject", "/Im Do", 1, false, true},
      {"tagged image XObject is noted", "/Figure << /MCID 4 >> BDC /Im Do EMC", 0, false, true},
      {"form inside tagged content is covered", "/P << /MCID 0 >> BDC /Fm Do EMC", 0},
      {"form outside tags", "/Fm Do", 1},
      {"form drawn twice is walked twice", "/Fm Do /Fm Do", 2},
      {"form drawing itself is not re-entered", "/Self Do", 1},
      {"direct XObject draws nothing", "/Direct Do", 0},
      {"unknown XObject draws nothing", "/Nothing Do", 0},
      {"forms 13 levels deep: the 13th is not walked", "/First Do", 12},
      {"a covered form covers the forms it draws", "/Artifact BMC /First Do EMC", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pages pages = form_chain(Pages(1));
    pages.draw(0, c.content, forms)
        .stream(40, "<< /Subtype /Form >>", "0 0 5 5 re f")
        .stream(41, "<< /Subtype /Form /Resources << /XObject << /Self 41 0 R >> >> >>", "0 0 5 5 re f /Self Do")
        .stream(42, "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "x")
        .object(43, "<< /MCID 3 >>")
        .object(44, "<< /Lang (en) >>")
        .object(45, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const Scan scan = scan_first(pages);
    const auto it = scan.untagged.find(0);
    EXPECT_EQ(it == scan.untagged.end() ? 0 : it->second, c.untagged);
    if (c.untagged == 0) {
      EXPECT_TRUE(scan.untagged.empty());
    }
    EXPECT_EQ(scan.text_shown, c.text);
    EXPECT_EQ(scan.image_painted, c.image);
  }
}

TEST(ContentWalk, RecordsFontsSelectedThroughReferences) {
  Pages pages(1);
  pages
      .draw(0, "BT /F1 9 Tf /Direct 9 Tf /F1 10 Tf /Missing 9 Tf /Fm Do ET",
            "<< /Font << /F1 45 0 R /Direct << /BaseFont /Direct >> /Unused 47 0 R >> /XObject << /Fm 40 0 R >> >>")
      .stream(40, "<< /Subtype /Form /Resources << /Font << /F3 46 0 R >> >> >>", "BT /F3 5 Tf ET")
      .object(45, "<< /BaseFont /Page >>")
      .object(46, "<< /BaseFont /Form >>")
      .object(47, "<< /BaseFont /Unused >>");
  const cos::Document doc = pages.open();
  Scan scan;
  scan_page(doc, model::pages(doc).at(0).dict, 0, scan);
  ASSERT_EQ(scan.fonts.size(), 1u);
  std::set<std::string> names;
  for (const cos::ObjRef ref : scan.fonts.at(0)) names.insert(std::string(*doc.get(ref)->dict_of()->name("BaseFont")));
  EXPECT_EQ(names, (std::set<std::string>{"Page", "Form"}));
  EXPECT_EQ(scan.fonts.at(0).size(), 2u);
}

TEST(ContentWalk, FormWithoutResourcesUsesItsCallers) {
  Pages pages(1);
  pages.draw(0, "/Fm Do", "<< /XObject << /Fm 40 0 R /Im 42 0 R >> >>")
      .stream(40, "<< /Subtype /Form >>", "/Im Do")
      .stream(42, "<< /Subtype /Image >>", "x");
  const Scan scan = scan_first(pages);
  EXPECT_TRUE(scan.image_painted);
  EXPECT_EQ(scan.untagged.at(0), 1u);
}

TEST(PageContent, JoinsStreamsAndSkipsWhatCannotBeRead) {
  Pages pages(3);
  pages.page(0, "/Contents [20 0 R 21 0 R 22 0 R 23 0 R]")
      .page(1, "/Contents 21 0 R")
      .page(2, "/Contents 22 0 R")
      .stream(20, "<< >>", "q")
      .stream(21, "<< /Filter /ASCIIHexDecode >>", "51>")
      .stream(22, "<< /Filter /NoSuchFilter >>", "Q")
      .object(23, "(not a stream)");
  const cos::Document doc = pages.open();
  const auto list = model::pages(doc);
  const auto text = [&](std::size_t i) {
    const cos::Buffer b = alt::page_content(doc, list.at(i).dict);
    return std::string(b.begin(), b.end());
  };
  EXPECT_EQ(text(0), "q\nQ\n\n");
  EXPECT_EQ(text(1), "Q");
  EXPECT_EQ(text(2), "");
}

TEST(ContentWalk, AFormDrawnOverAndOverStopsAtThePageBudget) {
  // Each level draws the next ten times: 10^12 draws without a bound.
  Pages pages(1);
  pages.draw(0, "/L0 Do", "<< /XObject << /L0 60 0 R >> >>");
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "/Next Do f ";
  for (std::uint32_t n = 0; n < 12; ++n)
    pages.stream(60 + n,
                 "<< /Subtype /Form /Resources << /XObject << /Next " + std::to_string(61 + n) + " 0 R >> >> >>", ten);
  const Scan scan = scan_first(pages);
  ASSERT_TRUE(scan.untagged.contains(0));
  EXPECT_LE(scan.untagged.at(0), tavrel::content::PageBudget::kOperations);
  EXPECT_GT(scan.untagged.at(0), 1000u);
}

}  // namespace
}  // namespace tavrel::a11y::content
