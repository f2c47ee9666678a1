// The content streams of every page of the real-world files: clean files
// parse without skipping; operations parse, write and parse again the same;
// pages whose contents are replaced by the written operations render as
// before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <set>

#include "content/pieces.h"
#include "corpus_files.h"
#include "cos/writer.h"
#include "model/page.h"
#include "page_contents.h"

namespace tavrel::model {
namespace {

using cos::Object;
using cos::testing::capture;
using cos::testing::read_file;
using testing::all_corpus_files;
using testing::check_corpus;

// The last of the page's four streams ends with an array and no operator:
// one operand left over, which qpdf's check does not look at.
const std::map<std::string, std::string> kSkipsInCleanFiles = {{"qpdf/coalesce.pdf", "1 skipped"}};

TEST(CorpusContent, CleanFilesSkipNothing) {
  const auto files = all_corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  std::atomic<int> page_total{0};
  const auto skips = check_corpus(files, [&](const std::filesystem::path& path, const cos::Document& doc) {
    std::uint64_t skipped = 0;
    for (const Page& page : pages(doc)) {
      skipped += content::Pieces::join(testing::page_contents(doc, page).streams).parse().skipped;
      ++page_total;
    }
    if (skipped == 0) return std::string();
    // Only files that qpdf's check calls clean must skip nothing.
    const auto check = capture({"qpdf", "--check", path.string()});
    if (!check || check->status != 0) return std::string();
    return fmt::format("{} skipped", skipped);
  });
  EXPECT_EQ(skips, kSkipsInCleanFiles);
  EXPECT_GT(page_total, 1000);
}

// The same operand: numbers by value (a real without a fraction is written
// as an integer), strings by their bytes (the written form follows the
// bytes), everything else exactly.
bool same_operand(const Object& a, const Object& b) {
  const auto x = a.as_f64(), y = b.as_f64();
  if (x && y) return *x == *y;
  if (a.kind() != b.kind()) return false;
  if (const auto* s = a.as_string()) return s->bytes == b.as_string()->bytes;
  if (const auto* items = a.as_array()) {
    const auto& other = *b.as_array();
    if (items->size() != other.size()) return false;
    for (std::size_t i = 0; i < items->size(); ++i)
      if (!same_operand((*items)[i], other[i])) return false;
    return true;
  }
  if (const auto* d = a.as_dict()) {
    const auto& other = *b.as_dict();
    if (d->size() != other.size()) return false;
    for (std::size_t i = 0; i < d->size(); ++i) {
      if (d->entries()[i].first != other.entries()[i].first) return false;
      if (!same_operand(d->entries()[i].second, other.entries()[i].second)) return false;
    }
    return true;
  }
  return a == b;
}

// Empty when the two parses hold the same operations; else the first
// difference.
std::string compare(const content::Parsed& first, const content::Parsed& second) {
  if (second.skipped != 0) return fmt::format("{} bytes skipped after writing", second.skipped);
  if (first.ops.size() != second.ops.size())
    return fmt::format("{} operations, then {}", first.ops.size(), second.ops.size());
  for (std::size_t i = 0; i < first.ops.size(); ++i) {
    const content::Op& a = first.ops[i];
    const content::Op& b = second.ops[i];
    bool same = a.operator_name == b.operator_name && a.operands.size() == b.operands.size() &&
                a.inline_image == b.inline_image;
    for (std::size_t k = 0; same && k < a.operands.size(); ++k) same = same_operand(a.operands[k], b.operands[k]);
    if (!same) return fmt::format("operation {} ({}) differs", i, a.operator_name);
  }
  return {};
}

TEST(CorpusContent, ParseWriteParseKeepsOperations) {
  const auto files = all_corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  std::atomic<int> page_total{0};
  const auto differences = check_corpus(files, [&](const std::filesystem::path&, const cos::Document& doc) {
    const auto list = pages(doc);
    for (std::size_t p = 0; p < list.size(); ++p) {
      ++page_total;
      const content::Parsed first = content::Pieces::join(testing::page_contents(doc, list[p]).streams).parse();
      const cos::Buffer written = content::serialize_ops(first.ops);
      const std::string problem = compare(first, content::parse(content::ByteSpan(written)));
      if (!problem.empty()) return fmt::format("page {}: {}", p + 1, problem);
    }
    return std::string();
  });
  for (const auto& [file, problem] : differences) ADD_FAILURE() << file << ": " << problem;
  EXPECT_GT(page_total, 1000);
}

// What replaces each page's contents: its operations as written, or its
// streams joined exactly as read.
enum class Replacement { Written, AsRead };

// The document with each page's contents replaced by one stream; none when
// no page has contents.
std::optional<cos::Document> rewritten(const cos::Document& source, Replacement how) {
  cos::Document doc = source.clone();
  bool changed = false;
  for (const Page& page : pages(source)) {
    if (!page.dict.contains("Contents")) continue;
    const content::Pieces joined = content::Pieces::join(testing::page_contents(source, page).streams);
    const cos::Buffer bytes = how == Replacement::Written ? content::serialize_ops(joined.parse().ops) : joined.bytes;
    const std::uint32_t num = doc.add(Object(cos::Stream::flate(cos::Dict{}, bytes)));
    if (!doc.update_dict(page.id.num, page.id.gen, [&](cos::Dict& d) {
          d.set("Contents", Object(cos::ObjRef{num, 0}));
        }))
      return std::nullopt;
    changed = true;
  }
  if (!changed) return std::nullopt;
  return doc;
}

// The pages rendered by pdftoppm at 50 dpi, in page order; none when it fails.
std::optional<std::vector<std::string>> render(const std::filesystem::path& pdf, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const auto root = dir / "page";
  const auto run = capture({"timeout", "-s", "KILL", "120", "pdftoppm", "-r", "50", pdf.string(), root.string()});
  if (!run || run->status != 0) return std::nullopt;
  std::vector<std::filesystem::path> images;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".ppm") images.push_back(e.path());
  std::sort(images.begin(), images.end());
  std::vector<std::string> out;
  for (const auto& image : images) {
    const auto bytes = read_file(image);
    out.emplace_back(bytes->begin(), bytes->end());
  }
  return out;
}

// Saves the document and renders the saved file.
std::optional<std::vector<std::string>> render_saved(const cos::Document& doc, const std::filesystem::path& dir,
                                                     std::string& problem) {
  const auto saved = cos::writer::write_incremental(doc, {});
  if (!saved) {
    problem = "not saved: " + saved.error().display();
    return std::nullopt;
  }
  std::filesystem::create_directories(dir);
  const auto path = dir / "saved.pdf";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(saved->data()), static_cast<std::streamsize>(saved->size()));
  auto images = render(path, dir / "pages");
  if (!images) problem = "pdftoppm fails on the saved file";
  return images;
}

std::string compare_images(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  if (want.size() != got.size()) return fmt::format("{} pages, then {}", want.size(), got.size());
  for (std::size_t p = 0; p < want.size(); ++p)
    if (want[p] != got[p]) return fmt::format("page {} renders differently", p + 1);
  return {};
}

// Files whose stream data pdftoppm reads otherwise than the object layer, so
// that the original renders unlike any rewrite. For them the written
// operations must render like the streams as the object layer read them.
const std::set<std::string> kReadOtherwise = {
    // Streams whose keyword is followed by a lone CR, spaces or nothing:
    // pdftoppm takes other bytes for the data and draws no text.
    "qpdf/stream-line-enders.pdf",
    // Object 26 ends in a misspelt endstream, so its data run on to the next
    // object's endstream; pdftoppm stops at its /Length.
    "qpdf/xref-compressed-in-compressed.pdf",
};

TEST(CorpusContent, RewrittenContentsRenderTheSame) {
  const auto files = all_corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  const auto work =
      std::filesystem::temp_directory_path() / fmt::format("tavrel-content-{}", static_cast<unsigned>(::getpid()));
  std::atomic<int> compared{0}, next_dir{0};
  const auto differences = check_corpus(files, [&](const std::filesystem::path& path, const cos::Document& doc) {
    // Saving encrypted files is checked with the security handler's tests.
    if (doc.output_handler()) return std::string();
    const auto written = rewritten(doc, Replacement::Written);
    if (!written) return std::string();
    const auto dir = work / std::to_string(next_dir++);
    std::string problem;
    if (const auto original = render(path, dir / "original")) {
      ++compared;
      const auto after = render_saved(*written, dir / "written", problem);
      if (after && !kReadOtherwise.contains(testing::corpus_name(path))) {
        problem = compare_images(*original, *after);
      } else if (after) {
        const auto as_read = render_saved(*rewritten(doc, Replacement::AsRead), dir / "as-read", problem);
        if (as_read) problem = compare_images(*as_read, *after);
      }
    }
    std::filesystem::remove_all(dir);
    return problem;
  });
  std::filesystem::remove_all(work);
  for (const auto& [file, problem] : differences) ADD_FAILURE() << file << ": " << problem;
  EXPECT_GT(compared, 300);
}

}  // namespace
}  // namespace tavrel::model
