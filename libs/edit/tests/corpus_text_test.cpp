// Over the shared corpus: every page reads in content order and in reading
// order, and on single-column pages the words of the reading order are the
// words that poppler's pdftotext -raw finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <regex>

#include "corpus.h"
#include "corpus_words.h"
#include "edit/text/lines.h"

namespace tavrel::edit::text {
namespace {

namespace fs = std::filesystem;

// The qpdf files come before the pdfjs ones, but the tests spread the list over threads and must
// not count on that order. Both tests skip when the list is empty.
std::vector<fs::path> corpus() {
  std::vector<fs::path> files = cos::testing::corpus_files("qpdf");
  const std::vector<fs::path> pdfjs = cos::testing::corpus_files("pdfjs");
  files.insert(files.end(), pdfjs.begin(), pdfjs.end());
  return files;
}

// Keeps only the last directory and the file name, as in "qpdf/xref-range.pdf", so the result does
// not depend on where the corpus lies. The keys of kKnownDifferences begin with this form and must
// change along with it.
std::string corpus_name(const fs::path& path) {
  return path.parent_path().filename().string() + "/" + path.filename().string();
}

// The user password that a corpus file's name carries ("U=view").
std::optional<std::string> password_of(const fs::path& file) {
  // The lazy group stops at the first comma or at the closing ".pdf": both "a,U=view,O=own.pdf"
  // and "a,U=view.pdf" give "view". At least one character is needed, so an empty password counts
  // as none. The worker threads share this one regex, which is only read after its initialisation.
  static const std::regex user("U=([^,]+?)(,|\\.pdf$)", std::regex::icase);
  std::smatch m;
  const std::string name = file.filename().string();
  if (std::regex_search(name, m, user)) return m[1].str();
  return std::nullopt;
}

// A file that fails to open, with its password or without, gives nullopt and not a test failure,
// since a corpus may hold files that cannot be read.
std::optional<cos::Document> open(const fs::path& file) {
  const std::optional<std::string> password = password_of(file);
  auto doc = password ? cos::Document::open_with_password(cos::testing::read_file(file), *password)
                      : cos::Document::open(cos::testing::read_file(file));
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

// Runs check(file, document) for every corpus file that opens, on all cores.
template <class Check>
void each_document(const std::vector<fs::path>& files, Check&& check) {
  // The shared counter hands each index to exactly one worker, and a worker ends when it draws an
  // index past the end. Files finish in no fixed order and check may run on several threads at
  // once, so whatever check shares has to be atomic or locked.
  std::atomic<std::size_t> next{0};
  cos::testing::run_in_parallel([&] {
    for (std::size_t i; (i = next++) < files.size();) {
      // Files that do not open are passed over silently; the lower bounds at the end of each test
      // notice when too many are.
      if (auto doc = open(files[i])) check(files[i], *doc);
    }
  });
}

// The totals are atomic because the workers add to them together.
TEST(CorpusText, EveryPageReads) {
  const std::vector<fs::path> files = corpus();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  std::atomic<std::size_t> pages{0}, lines{0}, blocks{0};
  each_document(files, [&](const fs::path&, const cos::Document& doc) {
    const std::size_t count = model::pages(doc).size();
    for (std::size_t p = 0; p < count; ++p) {
      lines += text_lines(doc, p).value().size();
      blocks += reading_blocks(doc, p).value().size();
      ++pages;
    }
    // Pages count from 0, so count itself is the first index past the end: a document of 3 pages
    // is asked for page 3 and must name that index in its error.
    EXPECT_EQ(text_lines(doc, count).error(), EditError::page_missing(count));
  });
  std::printf("%zu pages, %zu lines in content order, %zu paragraphs in reading order\n", pages.load(), lines.load(),
              blocks.load());
  EXPECT_GT(pages, 1000u);
  EXPECT_GT(lines, 2000u);
}

using Words = std::map<std::u32string, std::size_t>;

// Adds to the counts already in words, so a page can be gathered block by block. A word cut in two
// by a block boundary counts as two words.
void add_words(std::string_view text, Words& words) {
  for (std::u32string& w : cos::testing::words_of(text)) ++words[std::move(w)];
}

// The Jaccard index of two word multisets.
double jaccard(const Words& a, const Words& b) {
  // Both maps are sorted by word, so one merging walk pairs them up. With {x: 2, y: 1} and {x: 1,
  // z: 1}, shared is 1 and either is 2 + 1 + 1 = 4, which gives 0.25. Two empty sets count as
  // equal and avoid the division by zero.
  std::size_t shared = 0, either = 0;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end() || ib != b.end();) {
    // The end checks come before the key comparison so that no end iterator is dereferenced. When
    // b is used up, the loop condition guarantees that a still has a word.
    if (ib == b.end() || (ia != a.end() && ia->first < ib->first)) {
      either += (ia++)->second;
    } else if (ia == a.end() || ib->first < ia->first) {
      either += (ib++)->second;
    } else {
      shared += std::min(ia->second, ib->second);
      either += std::max(ia->second, ib->second);
      ++ia;
      ++ib;
    }
  }
  return either == 0 ? 1 : static_cast<double>(shared) / static_cast<double>(either);
}

// pdftotext -raw's text of each page; empty when it fails or hangs.
std::vector<std::string> pdftotext_pages(const fs::path& file) {
  // A hung pdftotext is killed after 30 seconds; its status is then not 0 and the file yields no
  // pages. The password option has to go in before the file name, hence the arguments are built in
  // steps.
  std::vector<std::string> args = {"timeout", "-s", "KILL", "30", "pdftotext", "-q", "-raw", "-enc", "UTF-8"};
  if (const auto password = password_of(file)) args.insert(args.end(), {"-upw", *password});
  args.insert(args.end(), {file.string(), "-"});
  std::vector<std::string> pages;
  const auto run = cos::testing::capture(args);
  if (!run || run->status != 0) return pages;
  std::size_t start = 0;
  // pdftotext closes each page with a form feed, so "A\f\fC\f" gives "A", an empty page and "C":
  // blank pages keep their place and the indexes still match ours. Text after the last form feed
  // is dropped.
  for (std::size_t end; (end = run->out.find('\f', start)) != std::string::npos; start = end + 1) {
    pages.push_back(run->out.substr(start, end - start));
  }
  return pages;
}

// Whether the paragraphs form one column: at most one pair of them sits side
// by side (a running head with the page number beside it, say), sharing
// most of the lower one's height with a gap wider than that height.
bool single_column(const std::vector<TextBlock>& blocks) {
  // Two pairs are enough to decide, so the search stops at the second.
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (std::size_t j = i + 1; j < blocks.size(); ++j) {
      const Rect& a = blocks[i].bbox;
      const Rect& b = blocks[j].bbox;
      const double h = std::min(a.y1 - a.y0, b.y1 - b.y0);
      // Negative when one box lies wholly above the other. A heading 12 high at x 50 to 200 with a
      // page number of the same height at x 500 to 510 has overlap 12 > 6 and gap 300 > 12, which
      // makes one pair and is still a single column.
      const double overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
      // One of the two differences is the space between the boxes, whichever of them is on the
      // left; both are negative when the boxes overlap sideways.
      const double gap = std::max(b.x0 - a.x1, a.x0 - b.x1);
      if (overlap > 0.5 * h && gap > h && ++pairs > 1) return false;
    }
  }
  return true;
}

// Single-column pages whose words differ from pdftotext's, and why.
const std::string kAnnotations =
    "text in annotation appearances (form fields, signatures, attachments), not page content";
const std::string kRawCodes =
    "a composite font without a ToUnicode map: pdftotext writes its codes as characters, we give no text";
// Keys are corpus_name plus " page " and a number counted from 1, spelled just as the test below
// builds them. The list is checked both ways: a low page that is not listed fails, and so does a
// listed page that is no longer low. The shared reasons are copied in during initialisation, so
// they must stay defined above.
const std::map<std::string, std::string> kKnownDifferences = {
    {"qpdf/xref-compressed-in-compressed.pdf page 14",
     "the object layer's reading of the damaged file draws two page numbers over each other, which read as one "
     "line, letter by letter"},
    {"qpdf/xref-compressed-in-compressed.pdf page 28",
     "the object layer finds page 7's object in the 28th place of the damaged file's tree, where poppler finds "
     "another"},
    {"pdfjs/annotation-tx.pdf page 1", kAnnotations},
    {"pdfjs/annotation-tx2.pdf page 1", kAnnotations},
    {"pdfjs/annotation-tx3.pdf page 1", kAnnotations},
    {"pdfjs/annotation_hidden_noview.pdf page 1", kAnnotations},
    {"qpdf/annotations-rotated-180.pdf page 1", kAnnotations},
    {"qpdf/digitally-signed.pdf page 1", kAnnotations},
    {"qpdf/direct-dr.pdf page 1", kAnnotations},
    {"qpdf/form-fields-and-annotations-shared.pdf page 1", kAnnotations},
    {"qpdf/form-fields-and-annotations-shared.pdf page 2", kAnnotations},
    {"qpdf/form-fields-and-annotations-shared.pdf page 3", kAnnotations},
    {"qpdf/form-fields-and-annotations-shared.pdf page 4", kAnnotations},
    {"qpdf/form-fields-and-annotations.pdf page 1", kAnnotations},
    {"qpdf/form-no-need-appearances-filled.pdf page 1", kAnnotations},
    {"qpdf/nontrivial-crypt-filter-decrypted.pdf page 1", kAnnotations},
    {"pdfjs/issue11131_reduced.pdf page 1", kRawCodes},
    {"pdfjs/issue11242_reduced.pdf page 1", kRawCodes},
    {"pdfjs/issue11578_reduced.pdf page 1", kRawCodes},
    {"pdfjs/issue12418_reduced.pdf page 1",
     "a composite font without a ToUnicode map whose codes pdftotext takes for Unicode; we give no text"},
    {"pdfjs/Type3WordSpacing.pdf page 1",
     "a Type 3 font whose glyph names (square, triangle) stand for no character: pdftotext writes the codes"},
    {"pdfjs/issue11016_reduced.pdf page 1",
     "the ff ligature is named only inside the embedded font program, which we do not read"},
    {"pdfjs/issue11150_reduced.pdf page 1",
     "the Symbol font's built-in encoding (q is theta), which the font metrics do not know: we read q"},
    {"pdfjs/issue10542_reduced.pdf page 1",
     "poppler drops the words after a path drawn inside the text object; MuPDF reads them as we do"},
    {"qpdf/form-xobjects-some-resources2.pdf page 1",
     "a form draws a form that only the page's resources name; poppler looks names up in the caller's resources"},
};

TEST(CorpusText, ReadingOrderHoldsTheWordsOfPdftotext) {
  const std::vector<fs::path> files = corpus();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  std::mutex mutex;
  std::size_t compared = 0, others = 0;
  std::map<std::string, double> below;
  each_document(files, [&](const fs::path& file, const cos::Document& doc) {
    const std::size_t count = model::pages(doc).size();
    const std::vector<std::string> theirs = pdftotext_pages(file);
    // With differing page counts the texts cannot be paired by index, so the whole file is left
    // out. This also covers a failed pdftotext, which returns no pages.
    if (theirs.size() != count) return;
    for (std::size_t p = 0; p < count; ++p) {
      Words b;
      add_words(theirs[p], b);
      if (b.empty()) continue;
      const std::vector<TextBlock> blocks = reading_blocks(doc, p).value();
      // Taken only after the blocks are read, so the slow work runs in parallel; it guards
      // compared, others and below until the end of this round.
      std::lock_guard lock(mutex);
      if (!single_column(blocks)) {
        ++others;
        continue;
      }
      Words a;
      for (const TextBlock& block : blocks) add_words(block.text, a);
      ++compared;
      const double j = jaccard(a, b);
      // One word missing out of 20 gives 19/20 = 0.95 and passes; one word read differently gives
      // 19/21, about 0.905, and is recorded.
      if (j < 0.95) below[corpus_name(file) + " page " + std::to_string(p + 1)] = j;
    }
  });
  std::printf("%zu single-column pages compared (%zu others); %zu below 0.95:\n", compared, others, below.size());
  for (const auto& [page, j] : below) {
    const auto known = kKnownDifferences.find(page);
    std::printf("  %s: %.3f%s%s\n", page.c_str(), j, known == kKnownDifferences.end() ? "" : ", ",
                known == kKnownDifferences.end() ? "" : known->second.c_str());
    EXPECT_NE(known, kKnownDifferences.end()) << page << " reads " << j << " of pdftotext's words";
  }
  // An entry also fails here when its page was never compared, for instance because its file is
  // absent or its page count differs.
  for (const auto& [page, why] : kKnownDifferences) EXPECT_TRUE(below.contains(page)) << page << " now reads well";
  EXPECT_GT(compared, 300u);
}

}  // namespace
}  // namespace tavrel::edit::text
