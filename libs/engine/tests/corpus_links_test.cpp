// The links of every real-world file as the engine lists them against the
// inspector's link records of the same file: each record of the inspector
// is a link of ours on the same page with the same area and, for a web
// link, the same address; each web link of ours with an address is one of
// the inspector's. The inspector passes over links it cannot follow (no
// action, a destination that names no page), which we list as they stand.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "annot/links.h"
#include "corpus.h"
#include "engine/session.h"

namespace tavrel::engine {
namespace {

struct Record {
  std::uint64_t page = 0;
  inspect::Rect rect;
  std::optional<std::string> url;  // a web link's address
  bool operator==(const Record&) const = default;
};

std::string show(const Record& r) {
  return "page " + std::to_string(r.page + 1) + " [" + std::to_string(r.rect.x0) + " " + std::to_string(r.rect.y0) +
         " " + std::to_string(r.rect.x1) + " " + std::to_string(r.rect.y1) + "] " + r.url.value_or("(not a web link)");
}

TEST(CorpusLinks, TheInspectorsLinkRecordsAreListed) {
  std::vector<std::filesystem::path> files = cos::testing::corpus_files("qpdf");
  for (auto& f : cos::testing::corpus_files("pdfjs")) files.push_back(f);
  if (files.empty()) GTEST_SKIP() << "no corpus";

  std::atomic<std::size_t> next{0};
  std::atomic<int> compared{0}, links{0};
  std::mutex mutex;
  std::vector<std::string> problems;
  cos::testing::run_in_parallel([&] {
    Session session;
    for (std::size_t i; (i = next++) < files.size();) {
      const auto& path = files[i];
      auto id = session.open(path.filename().string(), path, cos::testing::read_file(path), std::nullopt);
      if (!id) continue;
      const Document& doc = *session.get(*id);
      if (!doc.editor) {
        session.close(*id);
        continue;
      }
      std::vector<Record> ours, theirs;
      for (const LinkItem& link : doc.links) {
        const auto& details = std::any_cast<const annot::links::LinkItem&>(link.details);
        Record r{link.page,
                 {static_cast<float>(link.rect[0]), static_cast<float>(link.rect[1]), static_cast<float>(link.rect[2]),
                  static_cast<float>(link.rect[3])},
                 std::nullopt};
        if (const auto* uri = std::get_if<annot::links::LinkAction::Uri>(&details.action.value)) r.url = uri->text;
        ours.push_back(std::move(r));
      }
      for (const inspect::Link& link : doc.info.links) {
        Record r{link.page, link.rect, std::nullopt};
        if (const auto* uri = std::get_if<inspect::LinkTarget::Uri>(&link.target.value)) r.url = uri->uri;
        theirs.push_back(std::move(r));
      }
      session.close(*id);
      std::vector<std::string> found;
      for (const Record& r : theirs) {
        const bool listed = std::any_of(ours.begin(), ours.end(), [&](const Record& o) {
          return o.page == r.page && o.rect == r.rect && (!r.url || o.url == r.url);
        });
        if (!listed) found.push_back("the inspector's " + show(r) + " is not listed");
      }
      for (const Record& r : ours) {
        if (!r.url || r.url->empty()) continue;
        if (std::find(theirs.begin(), theirs.end(), r) == theirs.end())
          found.push_back("our " + show(r) + " is not the inspector's");
      }
      ++compared;
      links += static_cast<int>(ours.size());
      if (found.empty()) continue;
      std::lock_guard lock(mutex);
      for (const std::string& f : found) problems.push_back(path.filename().string() + ": " + f);
    }
  });
  std::sort(problems.begin(), problems.end());
  for (const auto& p : problems) ADD_FAILURE() << p;
  std::printf("compared the links of %d files (%d links)\n", compared.load(), links.load());
}

}  // namespace
}  // namespace tavrel::engine
