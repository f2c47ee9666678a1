// Every real-world file whose page tree is not already one flat level,
// flattened and written in full: qpdf finds nothing wrong, and qpdf and
// pdfinfo see the pages the source has, with their sizes, boxes and rotation.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "cos/writer.h"
#include "organize/pages.h"

namespace tavrel::organize {
namespace {

using cos::testing::capture;
namespace corpus = model::testing;

// Files whose page list is not what the peers count, and why: the number of
// pages the flattened file has (the peers' count of the source differs), or
// the text of the error that refuses to flatten it.
struct Known {
  std::size_t pages = 0;
  std::string refusal;
};
const std::map<std::string, Known> kKnownDifferences = {
    // The second kid of the root is a cycle of /Pages nodes that holds no
    // page; the peers count it as a page.
    {"pdfjs/Pages-tree-refs.pdf", {1}},
    // The root's only kid starts a chain of /Pages nodes that ends in a node
    // which is its own kid: no page is reachable. The peers report the one
    // page that /Count claims, and neither can show it.
    {"qpdf/deep-pages.pdf", {0}},
    // The kids are direct dictionaries, which the walk does not list: a
    // flat tree would lose them, so it is refused.
    {"qpdf/direct-pages.pdf",
     {0,
      "the page tree holds pages written inside a Kids array, not as objects of their own; rebuilding it would "
      "lose them"}},
    // The newest cross-reference section frees the page-tree root (opening
    // stops there), so there is no tree to write.
    {"qpdf/append-xref-loop.pdf", {0, "object 2 0 R is not a dictionary"}},
};

// Whether the tree is more than a root whose /Kids are the pages and which
// passes nothing down.
bool has_levels(const cos::Document& doc, const PageList& pages) {
  const cos::SharedObject root = doc.get(pages_root(doc).value());
  const cos::Dict* dict = root ? root->dict_of() : nullptr;
  if (!dict) return true;
  for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"})
    if (dict->contains(key)) return true;
  const cos::Object* kids_value = dict->get("Kids");
  const cos::SharedObject kids = kids_value ? doc.resolve(*kids_value) : nullptr;
  const cos::Array* items = kids ? kids->as_array() : nullptr;
  if (!items || items->size() != pages.size()) return true;
  for (std::size_t i = 0; i < pages.size(); ++i)
    if ((*items)[i].as_ref() != pages[i].ref) return true;
  return false;
}

// qpdf's page count (a damaged source gives it with warnings).
std::string npages(const std::filesystem::path& path) {
  const auto done = capture({"qpdf", "--show-npages", path.string()});
  return done ? done->out : "did not run";
}

// qpdf's warnings on a file, without the part that names the file; none
// for a clean file.
std::multiset<std::string> qpdf_warnings(const std::filesystem::path& path) {
  const auto done = capture({"qpdf", "--check", path.string()}, true);
  if (!done) return {"qpdf did not run"};
  std::multiset<std::string> warnings;
  if (done->status == 0) return warnings;
  std::istringstream lines(done->out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("WARNING: ")) warnings.insert(line.substr(line.find(':', 9) + 1));
  if (warnings.empty()) warnings.insert(fmt::format("exit status {}", done->status));
  return warnings;
}

std::filesystem::path save(const cos::Document& doc, const std::filesystem::path& out) {
  const auto bytes = cos::writer::write_full(doc, {}).value();
  cos::testing::write_file(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return out;
}

TEST(CorpusFlatten, PeersSeeTheSamePages) {
  const auto files = corpus::all_corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  const cos::testing::TempDir dir;
  std::mutex mutex;
  std::set<std::string> flattened;
  std::atomic<std::size_t> next_name{0};
  const auto problems =
      corpus::check_corpus(files, [&](const std::filesystem::path& path, const cos::Document& source) -> std::string {
        const auto pages = walk(source);
        if (!pages || !has_levels(source, *pages)) return {};
        const std::string name = corpus::corpus_name(path);
        const auto known = kKnownDifferences.find(name);
        cos::Document doc = source.clone();
        if (auto moved = move_pages(doc, {}, 0); !moved) {
          if (known != kKnownDifferences.end() && known->second.refusal == moved.error().display()) return {};
          return "flattening: " + moved.error().display();
        }
        {
          std::lock_guard lock(mutex);
          flattened.insert(name);
        }
        const std::size_t n = next_name++;
        const auto out = save(doc, dir / fmt::format("{}.pdf", n));

        // Clean, or no worse than the same file written without flattening
        // (damage that the source's content streams carry along).
        if (const auto warnings = qpdf_warnings(out); !warnings.empty()) {
          const auto unflattened = qpdf_warnings(save(source, dir / fmt::format("{}-as-read.pdf", n)));
          if (!std::includes(unflattened.begin(), unflattened.end(), warnings.begin(), warnings.end()))
            return fmt::format("qpdf --check: {}", fmt::join(warnings, "; "));
        }
        const std::string count = npages(out);
        if (known != kKnownDifferences.end() ? count != fmt::format("{}\n", known->second.pages)
                                             : count != npages(path))
          return "qpdf --show-npages: " + count;
        if (known != kKnownDifferences.end() && known->second.pages == 0) return {};
        const auto before = corpus::pdfinfo_pages(path);
        const auto after = corpus::pdfinfo_pages(out);
        if (!after) return "pdfinfo cannot read the result";
        if (!before) return {};
        if (known == kKnownDifferences.end() && before->size() != after->size())
          return fmt::format("pdfinfo: {} pages vs {}", after->size(), before->size());
        for (std::size_t p = 0; p < std::min(after->size(), before->size()); ++p)
          if ((*after)[p].lines != (*before)[p].lines)
            return fmt::format("page {}: {} vs {}", p + 1, fmt::join((*after)[p].lines, "; "),
                               fmt::join((*before)[p].lines, "; "));
        return {};
      });
  for (const auto& [file, problem] : problems) ADD_FAILURE() << file << ": " << problem;
  EXPECT_GE(flattened.size(), 40u);
  for (const char* name : {"qpdf/deep-pages.pdf", "qpdf/inherited-rotate.pdf", "qpdf/inherited-flattened.pdf"})
    EXPECT_TRUE(flattened.contains(name)) << name;
}

}  // namespace
}  // namespace tavrel::organize
