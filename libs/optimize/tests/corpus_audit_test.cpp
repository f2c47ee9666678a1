// The space audit over real-world files: rows that add up to the file (or to
// the claimed objects when they are larger), shares that add up to 100, and
// images that take at least their stored bytes as the peers read them.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <fmt/format.h>

#include "corpus.h"
#include "cos/document.h"
#include "optimize/audit.h"

namespace tavrel::optimize {
namespace {

// Whether any page has annotations or any object names patterns: then
// images may be claimed by another category first.
bool claims_images_elsewhere(const cos::Document& doc) {
  for (std::uint32_t num : doc.object_numbers()) {
    const cos::Dict* dict = doc.get(num)->dict_of();
    if (dict && (dict->contains("Annots") || dict->contains("Pattern") || dict->contains("PatternType"))) return true;
  }
  return false;
}

// The object numbers of the images the peer lists (inline images left out).
std::set<std::uint32_t> listed_images(const std::filesystem::path& file) {
  std::set<std::uint32_t> out;
  const auto listed = cos::testing::capture({"pdfimages", "-list", file.string()});
  if (!listed || listed->status != 0) return out;
  std::istringstream lines(listed->out);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n < 2) continue;
    std::istringstream fields(line);
    std::vector<std::string> cells;
    for (std::string cell; fields >> cell;) cells.push_back(cell);
    if (cells.size() > 10 && cells[10] != "0") out.insert(static_cast<std::uint32_t>(std::stoul(cells[10])));
  }
  return out;
}

// Ten files whose images nothing else claims first; the sums are checked on
// every file read on the way.
TEST(CorpusAudit, RowsAddUp) {
  int audited = 0, compared = 0;
  std::vector<std::filesystem::path> files = cos::testing::corpus_files("pdfjs");
  for (auto& more : cos::testing::corpus_files("qpdf")) files.push_back(std::move(more));
  for (const auto& file : files) {
    if (compared == 10) break;
    const cos::SharedBuffer bytes = cos::testing::read_file(file);
    auto doc = cos::Document::open(bytes);
    if (!doc || doc->root() == std::nullopt) continue;
    SCOPED_TRACE(file.filename().string());
    ++audited;
    const auto rows = audit::audit_space(*doc, bytes->size());
    ASSERT_EQ(rows.size(), kSpaceCategories);
    std::uint64_t claimed = 0, total = 0;
    double percent = 0;
    for (const SpaceUse& row : rows) {
      if (row.category != SpaceCategory::DocumentOverhead) claimed += row.bytes;
      total += row.bytes;
      percent += row.percent;
    }
    EXPECT_EQ(total, std::max<std::uint64_t>(bytes->size(), claimed));
    EXPECT_NEAR(percent, 100.0, 0.01);
    // Encrypted files: qpdf shows the stored bytes, this audit the decrypted objects.
    if (doc->trailer().contains("Encrypt") || claims_images_elsewhere(*doc)) continue;
    std::uint64_t raw = 0;
    for (std::uint32_t num : listed_images(file)) {
      const auto shown =
          cos::testing::capture({"qpdf", fmt::format("--show-object={}", num), "--raw-stream-data", file.string()});
      if (shown && (shown->status == 0 || shown->status == 3)) raw += shown->out.size();
    }
    if (raw == 0) continue;
    ++compared;
    EXPECT_GE(rows[static_cast<std::size_t>(SpaceCategory::Images)].bytes, raw);
  }
  if (audited == 0) GTEST_SKIP() << "no corpus";
  EXPECT_EQ(compared, 10);
}

}  // namespace
}  // namespace tavrel::optimize
