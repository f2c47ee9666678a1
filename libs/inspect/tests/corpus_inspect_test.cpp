// The two views over the real-world files: where both can read a file they
// see the same pages and catalog, and embedded files come out as qpdf's own
// tool gives them.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ranges>
#include <set>

#include "corpus.h"
#include "inspect_files.h"
#include "model/page.h"

namespace tavrel::inspect {
namespace {

namespace fs = std::filesystem;
using structure::Structure;

using testing::corpus_pdfs;
using testing::password_of;

struct Seen {
  structure::PageMap pages;
  std::optional<std::set<std::string>> catalog_keys;
  // Page id to its font resource names.
  std::map<ObjRef, std::set<std::string>> fonts;
};

Seen look(const Structure& view) {
  Seen seen;
  seen.pages = view.get_pages();
  if (auto catalog = view.catalog()) {
    seen.catalog_keys.emplace();
    // qpdf names the stray values of a malformed dictionary /QPDFFake1,
    // /QPDFFake2, ...; they are not in the file.
    for (const auto& [key, value] : **catalog) {
      if (!key.starts_with("QPDFFake")) seen.catalog_keys->insert(key);
    }
  }
  for (const auto& [number, id] : seen.pages) {
    if (auto fonts = view.get_page_fonts(id)) {
      for (const auto& [name, font] : *fonts) seen.fonts[id].insert(name);
    }
  }
  return seen;
}

std::string describe(const std::set<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) out += "/" + k + " ";
  return out;
}

// Page trees whose nodes lack /Type: the views skip such nodes, the page
// list infers their kind (so the inspection reads these files through the
// fallback, whose page count also differs from the interpreter's).
const std::set<std::string> kTypelessPageTrees = {"no-pages-types.pdf"};

// Where the object layer reads a file faithfully (no repair, every object
// converted), the two views and the page list agree.
TEST(CorpusInspect, BothViewsAgreeOnPagesAndCatalog) {
  const auto files = corpus_pdfs();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  std::atomic<std::size_t> next{0};
  std::atomic<int> compared{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  cos::testing::run_in_parallel([&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const fs::path& path = files[i];
      const cos::SharedBuffer bytes = cos::testing::read_file(path);
      const auto password = password_of(path);
      auto doc = cos::Document::open_with_stream_limit(bytes, password, kInspectStreamLimit);
      if (!doc) continue;
      // A reading that needed repair is never used for inspection: the
      // fallback reads such files instead.
      if (!doc->repair_notes().empty()) continue;
      std::vector<ObjRef> listed;
      for (const model::Page& p : model::pages(*doc)) listed.push_back(p.id);
      auto lazy = structure::LazyStructure::create(std::move(*doc));
      auto fallback = structure::FallbackStructure::open(bytes, password, kInspectStreamLimit);
      if (!lazy || !fallback) continue;
      const Seen ours = look(*lazy);
      // Some object could not be converted: the inspection would not use
      // this reading either.
      if (lazy->damaged()) continue;
      ++compared;
      const Seen theirs = look(**fallback);
      std::string problem;
      if (ours.pages != theirs.pages) {
        problem = "page maps differ (" + std::to_string(ours.pages.size()) + " and " +
                  std::to_string(theirs.pages.size()) + " pages)";
      } else if (ours.catalog_keys != theirs.catalog_keys) {
        problem = "catalog keys differ: " + describe(ours.catalog_keys.value_or(std::set<std::string>{})) + "and " +
                  describe(theirs.catalog_keys.value_or(std::set<std::string>{}));
      } else if (ours.fonts != theirs.fonts) {
        problem = "page fonts differ";
      } else if (!std::ranges::equal(ours.pages | std::views::values, listed) &&
                 !kTypelessPageTrees.contains(path.filename().string())) {
        problem = "the page list has " + std::to_string(listed.size()) + " pages";
      }
      if (!problem.empty()) {
        std::lock_guard lock(mutex);
        failures.push_back(path.filename().string() + ": " + problem);
      }
    }
  });
  std::printf("compared %d of %zu files\n", compared.load(), files.size());
  EXPECT_GT(compared.load(), 300);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

TEST(CorpusInspect, AttachmentBytesMatchQpdfsTool) {
  const auto files = corpus_pdfs();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  int checked = 0;
  for (const fs::path& path : files) {
    const cos::SharedBuffer bytes = cos::testing::read_file(path);
    if (std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()).find("EmbeddedFile") ==
            std::string_view::npos &&
        !path.filename().string().contains("attachment")) {
      continue;
    }
    const auto password = password_of(path);
    auto view = structure::FallbackStructure::open(bytes, password, kInspectStreamLimit);
    if (!view) continue;
    const Inspector in(**view);
    auto catalog = (*view)->catalog();
    const Object* names_entry = catalog ? (*catalog)->get("Names") : nullptr;
    const Dictionary* names = names_entry ? in.dict(*names_entry) : nullptr;
    const Object* files_entry = names ? names->get("EmbeddedFiles") : nullptr;
    const Dictionary* tree = files_entry ? in.dict(*files_entry) : nullptr;
    if (!tree) continue;
    std::unordered_set<const Dictionary*> visited;
    for (const auto& [key, value] : in.name_tree(*tree, visited, 0)) {
      SCOPED_TRACE(path.filename().string() + " " + key);
      std::vector<std::string> args{"qpdf"};
      if (password) args.push_back("--password=" + *password);
      args.push_back("--show-attachment=" + key);
      args.push_back(path.string());
      const auto theirs = cos::testing::capture(args);
      ASSERT_TRUE(theirs.has_value());
      auto ours = attachment_data(bytes, password, {AttachmentSource::NameTree{key}});
      if (theirs->status != 0 && theirs->status != 3) {
        EXPECT_FALSE(ours.has_value()) << "qpdf could not show it";
        continue;
      }
      ASSERT_TRUE(ours.has_value()) << ours.error();
      EXPECT_EQ(std::string(ours->begin(), ours->end()), theirs->out);
      ++checked;
    }
  }
  std::printf("compared %d attachments\n", checked);
  EXPECT_GE(checked, 5);
}

}  // namespace
}  // namespace tavrel::inspect
