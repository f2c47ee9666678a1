// Opening the real-world files: none crashes or hangs; every file that qpdf
// calls clean opens without repairs and with qpdf's objects; damaged
// variants of an intact file are repaired with the expected notes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <set>
#include <sstream>

#include "corpus.h"
#include "cos/document.h"

namespace tavrel::cos {
namespace {

// The page count as the catalog's page tree root states it.
std::int64_t page_count(const Document& d) {
  // Any missing link on the way from the trailer to /Count gives -1, which no sound file states,
  // so callers can tell it from a real count.
  const auto root = d.root();
  if (!root) return -1;
  // `c` points into the object that `catalog` holds, so `catalog` has to stay in scope while `c`
  // is used.
  const SharedObject catalog = d.get(*root);
  const Dict* c = catalog->as_dict();
  if (!c || !c->get("Pages")) return -1;
  const SharedObject pages = d.resolve(*c->get("Pages"));
  return pages->as_dict() ? pages->as_dict()->integer("Count").value_or(-1) : -1;
}

// The in-use and compressed numbers that qpdf's --show-xref lists.
std::vector<std::uint32_t> qpdf_objects(const std::string& xref) {
  std::vector<std::uint32_t> nums;
  std::istringstream lines(xref);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("compressed;") == std::string::npos) continue;  // also matches "uncompressed;"
    // stoul stops at the first character that is not a digit, so a line such as "12/0:
    // uncompressed; offset = 345" gives 12.
    nums.push_back(static_cast<std::uint32_t>(std::stoul(line)));
  }
  // A number may be listed once per generation.
  std::sort(nums.begin(), nums.end());
  // unique removes neighbours only, hence the sort before it. The caller compares the list as a
  // whole, so its order matters as well.
  nums.erase(std::unique(nums.begin(), nums.end()), nums.end());
  return nums;
}

// bad-xref.pdf has words between its table entries; qpdf reads past them,
// while entries are read strictly as three tokens here, so the table fails
// and the index is rebuilt.
const std::set<std::string> kRepairedThoughQpdfIsClean = {"bad-xref.pdf"};

TEST(CorpusOpen, EveryFileOpensOrFailsClearly) {
  std::vector<std::filesystem::path> files = testing::corpus_files("qpdf");
  const auto pdfjs = testing::corpus_files("pdfjs");
  files.insert(files.end(), pdfjs.begin(), pdfjs.end());
  if (files.empty()) GTEST_SKIP() << "no corpus";
  // Each thread takes the next index with `next++`, so no file is handled twice and slow files do
  // not hold up the rest. The counters are atomic; `failures` is changed only under the mutex.
  std::atomic<std::size_t> next{0};
  std::atomic<int> opened{0}, clean{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  testing::run_in_parallel([&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const auto& path = files[i];
      const auto doc = Document::open(testing::read_file(path));
      if (!doc) {
        // A file may be refused, but the refusal must say why.
        if (doc.error().display().empty()) {
          std::lock_guard lock(mutex);
          failures.push_back(path.filename().string() + ": empty error text");
        }
        continue;
      }
      ++opened;
      for (std::uint32_t n : doc->object_numbers()) (void)doc->get(n);  // loads must not crash
      if (path.parent_path().filename() != "qpdf" || kRepairedThoughQpdfIsClean.contains(path.filename())) continue;
      // Files that qpdf warns about, calls broken or reports as encrypted are left out of the
      // comparison, as is everything when qpdf cannot be started.
      const auto check = testing::capture({"qpdf", "--check", path.string()});
      if (!check || check->status != 0 || check->out.find("File is not encrypted") == std::string::npos) continue;
      ++clean;
      const auto xref = testing::capture({"qpdf", "--show-xref", path.string()});
      std::string problem;
      // A repair note is reported first, because a rebuilt index may well differ in its objects
      // too and the note says more.
      if (!doc->repair_notes().empty())
        problem = "repair note: " + doc->repair_notes()[0];
      else if (xref && doc->object_numbers() != qpdf_objects(xref->out))
        problem = "objects differ from qpdf's";
      if (!problem.empty()) {
        std::lock_guard lock(mutex);
        failures.push_back(path.filename().string() + ": " + problem);
      }
    }
  });
  std::printf("opened %d of %zu files; %d clean by qpdf\n", opened.load(), files.size(), clean.load());
  // If qpdf were absent or its messages changed, the comparisons above would all be skipped; this
  // minimum turns that into a failure.
  EXPECT_GT(clean.load(), 100);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

TEST(CorpusOpen, DamagedVariantsAreRepaired) {
  const auto path = std::filesystem::path(TAVREL_CORPUS_DIR) / "qpdf" / "form-mod1.pdf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  const SharedBuffer intact = testing::read_file(path);
  const std::string text(intact->begin(), intact->end());
  const auto sound = Document::open(intact);
  ASSERT_TRUE(sound.has_value());
  ASSERT_TRUE(sound->repair_notes().empty());
  const std::int64_t pages = page_count(*sound);
  // A fixed count is needed: if page_count gave -1 here, a damaged variant that also gave -1 would
  // pass as equal.
  ASSERT_EQ(pages, 3);

  auto open = [](const std::string& s) { return Document::open(std::make_shared<const Buffer>(s.begin(), s.end())); };
  auto starts_with = [](const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; };

  // The last 5000 bytes include the startxref that ends the file, so reading has no place to
  // begin.
  const std::string cut = text.substr(0, text.size() - 5000);
  auto d = open(cut);
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_EQ(d->repair_notes().front(),
            fmt::format("cross-reference data unreadable (syntax error at byte {}: no startxref); "
                        "rebuilding from object headers",
                        cut.size()));
  EXPECT_TRUE(starts_with(d->repair_notes().back(), "rebuilt cross-reference index from "));
  EXPECT_EQ(page_count(*d), pages);

  // The junk in front shifts everything by 100 bytes, while the offsets stored in the file still
  // count from the header.
  d = open(std::string(100, 'j') + text);
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_EQ(d->header_offset(), 100u);
  // With no notes at all, the loop below would check nothing and pass.
  ASSERT_FALSE(d->repair_notes().empty());
  for (const auto& note : d->repair_notes())
    EXPECT_TRUE(note.find("retrying relative to the header") != std::string::npos) << note;
  EXPECT_EQ(page_count(*d), pages);

  std::string zeroed = text;
  // A table entry reads "0000000015 00000 n". The match begins at the space after the ten offset
  // digits, so the range from `at - 10` to `at` is the offset. Overwriting it keeps the length, so
  // the table still parses but its entries lead to byte 0. The step of 8 is the length of the
  // match.
  for (std::size_t at = 0; (at = zeroed.find(" 00000 n", at)) != std::string::npos; at += 8)
    std::fill(zeroed.begin() + static_cast<std::ptrdiff_t>(at - 10), zeroed.begin() + static_cast<std::ptrdiff_t>(at),
              '0');
  d = open(zeroed);
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_EQ(d->repair_notes().front(),
            "cross-reference data does not lead to a valid catalog; rebuilding from object headers");
  EXPECT_EQ(page_count(*d), pages);

  // The last section's /Prev pointing to itself.
  const std::size_t sx = text.rfind("startxref");
  // Skipping the 9 letters of the keyword leaves the line break, which stoull passes over, and
  // then the digits.
  const std::string startxref = std::to_string(std::stoull(text.substr(sx + 9)));
  std::string looped = text;
  const std::size_t trailer_dict = looped.rfind("trailer");
  const std::size_t open_dict = looped.find("<<", trailer_dict);
  // The insertion comes after the start of the last table, so the offset in startxref stays right
  // and now leads back to the same section.
  looped.insert(open_dict + 2, " /Prev " + startxref + " ");
  d = open(looped);
  ASSERT_TRUE(d.has_value()) << d.error().display();
  // The whole list is compared: the loop is noted once and no rebuild follows, since the sections
  // read before it are enough.
  EXPECT_EQ(d->repair_notes(),
            (std::vector<std::string>{fmt::format("cross-reference chain loops at offset {}; stopped", startxref)}));
  EXPECT_EQ(page_count(*d), pages);
}

}  // namespace
}  // namespace tavrel::cos
