// Hostile files: pages that would take more memory than the interpreter's
// bound, and page trees that the interpreter cannot read as they stand.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>

#include "corpus.h"
#include "cos/document.h"
#include "model/page.h"
#include "page_tree_copy.h"
#include "pdf_fixture.h"
#include "render/config.h"
#include "render/page_renderer.h"
#include "render/pool.h"
#include "render/raster.h"

namespace tavrel::render {
namespace {

using namespace std::chrono_literals;
using raster::work_queue::Key;
using testing::hostile_pdf;
using testing::HostilePage;
using testing::PdfFixture;
using testing::shared;

// A bound far below the 450 MB that the JBIG2 page asks for at once.
constexpr std::uint64_t kTestBound = std::uint64_t{256} << 20;

class SmallMemoryBound {
 public:
  SmallMemoryBound() { set_memory_bound(kTestBound); }
  ~SmallMemoryBound() { set_memory_bound(0); }
};

Key raster_key(std::uint64_t page) { return Key{page, 0, std::nullopt, 150.0f / 72, false}; }
Key text_key(std::uint64_t page) { return Key{page, 0, std::nullopt, 1, true}; }

std::string text_of(const RenderedPage& page) { return page.text ? page.text->plain_text() : std::string(); }

// The highest resident size of this process so far, in bytes.
std::uint64_t peak_resident() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct HostileCase {
  const char* name;
  HostilePage kind;
  // What rendering and text extraction of page 2 fail with; empty when the
  // interpreter refuses the hostile part before taking any memory and the
  // page is drawn without it.
  std::string raster_error;
  std::string text_error;
};

const HostileCase kHostile[] = {
    {"JBIG2 content of a 60000 × 60000 page", HostilePage::Jbig2Content,
     "page 2 needed more than 256 MiB of memory and was skipped; the page may be damaged or extremely complex",
     "text extraction for page 2 needed more than 256 MiB of memory and was skipped; the page may be damaged or "
     "extremely complex"},
    {"an image of 100000 × 100000 pixels", HostilePage::HugeImage, "", ""},
};

TEST(MemoryBound, AHostilePageFailsAloneWithinTheBound) {
  const SmallMemoryBound bound;
  for (const HostileCase& c : kHostile) {
    SCOPED_TRACE(c.name);
    PageRenderer renderer(shared(hostile_pdf(c.kind)), RenderConfig{});
    ASSERT_EQ(renderer.page_count(), 3u);
    const auto start = std::chrono::steady_clock::now();
    const RenderedPage raster = renderer.render(raster_key(1));
    const RenderedPage text = renderer.render(text_key(1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(raster.error.value_or(""), c.raster_error);
    EXPECT_EQ(text.error.value_or(""), c.text_error);

    // The other pages draw and read as ever.
    for (const std::uint64_t page : {0u, 2u}) {
      const RenderedPage drawn = renderer.render(raster_key(page));
      EXPECT_FALSE(drawn.error) << *drawn.error;
      EXPECT_EQ(drawn.width, 1275u);
      EXPECT_EQ(text_of(renderer.render(text_key(page))), page == 0 ? "first page" : "third page");
    }
  }
  if (!kSanitized) {
    EXPECT_LT(peak_resident(), std::uint64_t{1536} << 20);
  }
}

TEST(MemoryBound, ThePoolFailsTheHostilePageOnceAndRemembersIt) {
  const SmallMemoryBound bound;
  raster::RenderPool pool(shared(hostile_pdf(HostilePage::Jbig2Content)), 2, RenderConfig{});
  auto collect = [&](const std::vector<Key>& keys) {
    pool.set_queue(keys);
    std::vector<RenderedPage> results;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (results.size() < keys.size() && std::chrono::steady_clock::now() < deadline) {
      if (auto result = pool.recv_for(100ms)) results.push_back(std::move(*result));
    }
    std::sort(results.begin(), results.end(), [](const RenderedPage& a, const RenderedPage& b) {
      return std::pair(a.key.page, a.key.text) < std::pair(b.key.page, b.key.text);
    });
    return results;
  };
  const std::vector<RenderedPage> first =
      collect({raster_key(0), raster_key(1), raster_key(2), text_key(0), text_key(1), text_key(2)});
  ASSERT_EQ(first.size(), 6u);
  EXPECT_FALSE(first[0].error);
  EXPECT_EQ(text_of(first[1]), "first page");
  EXPECT_EQ(first[2].error.value_or(""), kHostile[0].raster_error);
  EXPECT_EQ(first[3].error.value_or(""), kHostile[0].text_error);
  EXPECT_FALSE(first[4].error);
  EXPECT_EQ(text_of(first[5]), "third page");

  // The page is not tried again; the document was not damaged by it.
  Key again = raster_key(1);
  again.scale = 1;
  const std::vector<RenderedPage> second = collect({again, raster_key(2)});
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].error.value_or(""), "page 2 was skipped earlier because rendering failed or took too long");
  EXPECT_FALSE(second[1].error);
  if (!kSanitized) {
    EXPECT_LT(peak_resident(), std::uint64_t{1536} << 20);
  }
}

TEST(MemoryBound, TheBoundReadsAsAUserWouldWriteIt) {
  EXPECT_EQ(bound_text(kDefaultMemoryBound), "1 GiB");
  EXPECT_EQ(bound_text(kTestBound), "256 MiB");
  EXPECT_EQ(bound_text(1000), "1000 bytes");
}

// A page tree over the pages given as content streams, whose root and
// nodes are given by `tree` (with {kids} standing for the page references)
// and whose root says `count`.
std::string with_tree(const std::string& root_entries, const std::string& count, bool cycle) {
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int root = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (int i = 1; i <= 2; ++i) {
    const int content = pdf.add_stream("", "BT /F1 24 Tf 72 300 Td (page " + std::to_string(i) + ") Tj ET");
    kids += std::to_string(pdf.add("<< /Type /Page /Parent " + std::to_string(root) +
                                   " 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 " + std::to_string(font) +
                                   " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>")) +
            " 0 R ";
  }
  if (cycle) {
    // A node that holds itself, after the two pages.
    const int loop = pdf.reserve();
    pdf.set(loop, "<< /Type /Pages /Kids [" + std::to_string(loop) + " 0 R] /Count 1 >>");
    kids += std::to_string(loop) + " 0 R";
  }
  pdf.set(root, "<< /Type /Pages /Kids [" + kids + "] /Count " + count + " " + root_entries + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(root) + " 0 R >>");
  return pdf.build(catalog);
}

TEST(PageTree, PagesComeFromTheTreeAsWalked) {
  struct Case {
    const char* name;
    std::string pdf;
    // MuPDF's own reading of the tree.
    bool damaged;
  } const cases[] = {
      {"a sound tree", with_tree("", "2", false), false},
      {"/Count 9999999999", with_tree("", "9999999999", false), true},
      {"/Count 0", with_tree("", "0", false), true},
      {"a node that holds itself", with_tree("", "3", true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto own = mupdf_interpreter()->open(shared(c.pdf), "");
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)->page_tree_damaged(), c.damaged);
    EXPECT_LE((*own)->page_count(), 2u);

    // Drawn from the rebuilt copy when MuPDF's reading is damaged.
    auto drawn = pdf_interpreter()->open(shared(c.pdf), "");
    ASSERT_TRUE(drawn);
    EXPECT_EQ((*drawn)->page_tree_rebuilt(), c.damaged);
    EXPECT_FALSE((*drawn)->page_tree_damaged());
    ASSERT_EQ((*drawn)->page_count(), 2u);
    PageRenderer renderer(shared(c.pdf), RenderConfig{});
    for (std::uint64_t page : {0u, 1u}) {
      EXPECT_EQ(text_of(renderer.render(text_key(page))), "page " + std::to_string(page + 1));
      const RenderedPage raster = renderer.render(Key{page, 0, std::nullopt, 1, false});
      EXPECT_EQ(raster.width, 300u);
    }
    EXPECT_EQ(renderer.render(text_key(2)).error.value_or(""), "page 3 does not exist");
  }
}

TEST(PageTree, AWalkedCountIsTakenOnlyWhenTheRootStatesIt) {
  const std::string sound = with_tree("", "2", false);
  auto walked = mupdf_interpreter()->open(shared(sound), "");
  ASSERT_TRUE(walked);
  const struct {
    const char* name;
    std::string pdf;
    std::size_t given;
  } cases[] = {
      {"the count the root states", sound, 2},
      {"a count the root does not state", sound, 3},
      {"a root that lies", with_tree("", "9999999999", false), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto given = mupdf_interpreter()->open_walked(shared(c.pdf), "", c.given);
    auto own = mupdf_interpreter()->open(shared(c.pdf), "");
    ASSERT_TRUE(given && own);
    EXPECT_EQ((*given)->page_count(), (*own)->page_count());
    EXPECT_EQ((*given)->page_tree_damaged(), (*own)->page_tree_damaged());
    // Pages found by the counts have the walk's geometry.
    for (std::size_t page = 0; page < (*own)->page_count(); ++page) {
      const PageGeometry a = (*given)->page(page), b = (*own)->page(page);
      EXPECT_EQ(a.media_box, b.media_box);
      EXPECT_EQ(a.crop_box, b.crop_box);
    }
  }
}

// A damaged encrypted file whose page tree lists the encryption dictionary
// as a page (and two arrays, and a font): the copy drawn for the
// interpreter, written without encryption, still holds that page, so the
// object layer, the copy, the interpreter and the renderer count the same
// pages.
TEST(PageTree, TheRebuiltCopyHoldsEveryPageOfTheList) {
  const cos::SharedBuffer bytes =
      cos::testing::read_file(std::filesystem::path(TAVREL_TEST_DATA_DIR) / "encryption-dictionary-as-page.pdf");
  ASSERT_FALSE(bytes->empty());
  auto doc = cos::Document::open_with_stream_limit(bytes, std::nullopt, cos::Document::kDefaultStreamLimit);
  ASSERT_TRUE(doc);
  const std::size_t listed = model::pages(*doc).size();
  EXPECT_EQ(listed, 9u);

  const cos::SharedBuffer copy = rebuilt_copy(bytes, "");
  ASSERT_TRUE(copy);
  auto again = cos::Document::open_with_stream_limit(copy, std::nullopt, cos::Document::kDefaultStreamLimit);
  ASSERT_TRUE(again);
  EXPECT_EQ(model::pages(*again).size(), listed);

  auto drawn = pdf_interpreter()->open(bytes, "");
  ASSERT_TRUE(drawn);
  EXPECT_TRUE((*drawn)->page_tree_rebuilt());
  EXPECT_EQ((*drawn)->page_count(), listed);
  PageRenderer renderer(bytes, RenderConfig{});
  for (std::uint64_t page = 0; page < listed; ++page) {
    const RenderedPage raster = renderer.render(Key{page, 0, std::nullopt, 0.25f, false});
    EXPECT_FALSE(raster.error) << "page " << page + 1 << ": " << raster.error.value_or("");
  }
  EXPECT_EQ(renderer.render(text_key(listed)).error.value_or(""), "page 10 does not exist");
}

TEST(PageTree, AFileTheObjectLayerCannotHelpKeepsTheInterpretersReading) {
  // MuPDF finds no page and neither does the object layer: no copy.
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int root = pdf.add("<< /Type /Pages /Kids [] /Count 5 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(root) + " 0 R >>");
  auto opened = pdf_interpreter()->open(shared(pdf.build(catalog)), "");
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)->page_count(), 0u);
  EXPECT_FALSE((*opened)->page_tree_rebuilt());
}

}  // namespace
}  // namespace tavrel::render
