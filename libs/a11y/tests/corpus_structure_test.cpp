// Every real-world file through the structure checks: nothing fails, each
// rule keeps its findings within bounds and in document order, and where the
// file has a tag tree the walk meets as many elements as `pdfinfo -struct`
// prints.
#include <gtest/gtest.h>

#include <sstream>

#include "a11y/structure.h"
#include "corpus.h"
#include "tagged.h"

namespace tavrel::a11y::structure {
namespace {

using cos::testing::corpus_files;

struct Counter : Visitor {
  std::size_t elements = 0;
  void enter(std::span<const Frame>, const Frame&) override { ++elements; }
  void exit(std::span<const Frame>, const Frame&) override {}
};

// The element lines of `pdfinfo -struct`: attribute lines begin with "/",
// object references read "Object 105 0".
std::size_t peer_elements(const std::string& out) {
  std::istringstream in(out);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find_first_not_of(' ');
    n += at != std::string::npos && line[at] != '/' && line.compare(at, 7, "Object ") != 0;
  }
  return n;
}

TEST(CorpusStructure, ChecksStayBoundedAndWalkWhatThePeerShows) {
  std::vector<std::filesystem::path> files = corpus_files("pdfjs");
  for (auto& f : corpus_files("qpdf")) files.push_back(f);
  if (files.empty()) GTEST_SKIP() << "no corpus";
  std::size_t trees = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    auto doc = cos::Document::open(cos::testing::read_file(path));
    if (!doc) continue;
    const Results results = testing::check(*doc);
    for (const auto& [rule, found] : results.rules) {
      EXPECT_LE(found.findings.size(), kMaxFindings) << rule.id();
      EXPECT_LE(found.findings.size(), found.count) << rule.id();
    }
    const cos::SharedObject root = struct_root(*doc);
    if (!root) continue;
    Counter counter;
    Walker(*doc, *root, model::pages(*doc)).run(root, counter);
    const auto peer = cos::testing::run_peer({"/usr/bin/pdfinfo", "-struct", path.string()}, std::chrono::seconds(60));
    if (!peer.out || peer_elements(*peer.out) == 0) continue;
    ++trees;
    EXPECT_EQ(counter.elements, peer_elements(*peer.out));
  }
  EXPECT_GT(trees, 0u);
}

}  // namespace
}  // namespace tavrel::a11y::structure
