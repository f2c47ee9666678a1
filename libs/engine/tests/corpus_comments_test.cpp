// The comment records the engine rebuilds after a comment edit are the
// records the inspector reads when the file is opened, over every
// real-world file.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <mutex>

#include "annot_rows.h"
#include "corpus.h"
#include "engine/session.h"

namespace tavrel::engine {
namespace {

// Files whose records differ, and why.
const std::map<std::string, std::string> kListedOtherwise = {};

// Optional texts print as "-" when absent, while the color shows just its presence and the quads
// their count. Records that differ in a color's values, a quad's corners or the contents therefore
// print alike though they compare unequal.
std::string describe(const Annotation& a) {
  return fmt::format(
      "page {} index {} {} rect [{} {} {} {}] name {} author {} modified {} color {} locked {} "
      "fill_sign {} reply_to {} state {} intent {} quads {}",
      a.page, a.index, a.subtype, a.rect.x0, a.rect.y0, a.rect.x1, a.rect.y1, a.name.value_or("-"),
      a.author.value_or("-"), a.modified.value_or("-"), a.color.has_value(), a.locked, a.fill_sign_mark,
      a.in_reply_to.value_or("-"), a.state.value_or("-"), a.intent.value_or("-"), a.quads.size());
}

TEST(CorpusComments, RebuiltRecordsAreTheInspectorsRecords) {
  std::vector<std::filesystem::path> files = cos::testing::corpus_files("qpdf");
  for (auto& f : cos::testing::corpus_files("pdfjs")) files.push_back(f);
  if (files.empty()) GTEST_SKIP() << "no corpus";

  std::atomic<std::size_t> next{0};
  std::atomic<int> compared{0}, records{0};
  std::mutex mutex;
  std::vector<std::string> problems;
  cos::testing::run_in_parallel([&] {
    // Each worker has its own session, so opening and closing need no lock; the file index, the
    // counters and the problem list are what the workers share.
    Session session;
    // The atomic increment hands each index to one worker, and the loop ends once the index passes
    // the last file.
    for (std::size_t i; (i = next++) < files.size();) {
      const auto& path = files[i];
      const std::string name = path.filename().string();
      auto id = session.open(name, path, cos::testing::read_file(path), std::nullopt);
      // A file that does not open has no records to compare and is passed over without a failure.
      if (!id) continue;
      const Document& doc = *session.get(*id);
      if (doc.editor && !kListedOtherwise.contains(name)) {
        std::vector<Annotation> rebuilt = comment_records(doc.editor->graph);
        // The inspector's records carry the date in its readable form, so the rebuilt ones are
        // converted first; otherwise each dated comment would count as a difference.
        for (Annotation& a : rebuilt)
          if (a.modified) a.modified = pretty_date(*a.modified);
        ++compared;
        records += static_cast<int>(rebuilt.size());
        const std::vector<Annotation>& read = doc.info.annotations;
        if (rebuilt != read) {
          std::string text = fmt::format("{}: {} records, the inspector {}", name, rebuilt.size(), read.size());
          // Shows the first pair that differs. When one list is merely longer, no pair does, and
          // the two counts in the message tell the difference.
          for (std::size_t k = 0; k < std::min(rebuilt.size(), read.size()); ++k) {
            if (rebuilt[k] == read[k]) continue;
            text += "\n  ours:      " + describe(rebuilt[k]) + "\n  inspector: " + describe(read[k]);
            break;
          }
          std::lock_guard lock(mutex);
          problems.push_back(std::move(text));
        }
      }
      session.close(*id);
    }
  });
  // Workers finish in varying order; sorting keeps the list of failures the same from run to run.
  std::sort(problems.begin(), problems.end());
  for (const auto& p : problems) ADD_FAILURE() << p;
  std::printf("%d files compared, %d comment records\n", compared.load(), records.load());
}

}  // namespace
}  // namespace tavrel::engine
