// Every real-world file through the whole check, judged by peers: nine rules
// against the reading of `qpdf --json` that data/qpdf_rules.py makes, and the
// fonts that `pdffonts` says carry a Unicode map never reported as unmapped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "a11y/check.h"
#include "a11y/content.h"
#include "corpus.h"
#include "json/read.h"

namespace tavrel::a11y {
namespace {

using cos::testing::corpus_files;

constexpr Rule kJudged[] = {Rule::PermissionFlag, Rule::TaggedPdf,        Rule::PrimaryLanguage,
                            Rule::Title,          Rule::Bookmarks,        Rule::TaggedAnnotations,
                            Rule::TabOrder,       Rule::TaggedMultimedia, Rule::TaggedFormFields};

// Files where qpdf reads something else than the object layer does, each
// with why; checked to stay different, so that the list stays true.
struct Known {
  const char* file;
  const char* why;
};
// None today: a file whose reading differs from the peer's is listed here with the reason.
const std::vector<Known> kDifferent = {};

}  // namespace

void PrintTo(const Finding& f, std::ostream* out) {
  *out << (f.page ? std::to_string(*f.page) : std::string("-")) << ": " << f.message;
}

namespace {

std::vector<Finding> peer_findings(const json::Value& peer, Rule rule) {
  std::vector<Finding> out;
  const json::Value* list = peer.get(std::to_string(static_cast<int>(rule)));
  if (list == nullptr) return out;
  for (const json::Value& item : *list->as_array()) {
    Finding f;
    if (const auto page = item.as_array()->at(0).as_i64()) f.page = static_cast<std::uint32_t>(*page);
    f.message = *item.as_array()->at(1).as_string();
    out.push_back(std::move(f));
  }
  if (out.size() > kMaxRuleFindings) {
    const std::size_t more = out.size() - kMaxRuleFindings;
    out.resize(kMaxRuleFindings);
    out.push_back({std::nullopt, "\u2026 and " + std::to_string(more) + " more"});
  }
  return out;
}

TEST(CorpusCheck, RulesAgreeWithPeers) {
  std::vector<std::filesystem::path> files = corpus_files("pdfjs");
  for (auto& f : corpus_files("qpdf")) files.push_back(f);
  if (files.empty()) GTEST_SKIP() << "no corpus";
  const std::filesystem::path script = std::filesystem::path(TAVREL_TEST_DATA_DIR) / "qpdf_rules.py";
  // One file per process: two runs of the suite may share the folder.
  const std::filesystem::path json_file =
      std::filesystem::path(::testing::TempDir()) / ("a11y-qpdf-" + std::to_string(::getpid()) + ".json");
  Options all = Options::defaults();
  all.rules.insert(Rule::ColorContrast);
  std::size_t compared = 0, fonts = 0;
  std::vector<std::string> differing;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    auto doc = cos::Document::open(cos::testing::read_file(path));
    if (!doc) continue;
    const Report report = check(*doc, all);
    ASSERT_EQ(report.results.size(), Rule::kCount);

    const auto qpdf = cos::testing::run_peer(
        {"/usr/bin/qpdf", "--json", "--json-key=qpdf", "--json-key=pages", "--json-key=encrypt", path.string()},
        std::chrono::seconds(120), true);
    if (qpdf.out && !qpdf.out->empty()) {
      cos::testing::write_file(json_file, *qpdf.out);
      const auto peer_run =
          cos::testing::run_peer({"/usr/bin/python3", script.string(), json_file.string()}, std::chrono::seconds(120));
      std::optional<json::Value> peer;
      if (peer_run.out)
        if (auto read = json::parse(*peer_run.out)) peer = std::move(*read);
      if (peer) {
        ++compared;
        bool same = true;
        for (Rule rule : kJudged) {
          const std::vector<Finding> expected = peer_findings(*peer, rule);
          if (report.results[rule].findings != expected) same = false;
        }
        const std::string name = path.filename().string();
        const bool known =
            std::any_of(kDifferent.begin(), kDifferent.end(), [&](const Known& k) { return name == k.file; });
        if (!same && !known) {
          for (Rule rule : kJudged) EXPECT_EQ(report.results[rule].findings, peer_findings(*peer, rule)) << rule.id();
        }
        if (same && known) differing.push_back(name);
      }
    }

    const auto listed = cos::testing::run_peer({"/usr/bin/pdffonts", path.string()}, std::chrono::seconds(60));
    if (!listed.out) continue;
    std::istringstream lines(*listed.out);
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      if (w.size() < 6 || w[w.size() - 3] != "yes") continue;
      const auto num = static_cast<std::uint32_t>(std::stoul(w[w.size() - 2]));
      const cos::SharedObject font = doc->get(num);
      const cos::Dict* d = font->dict_of();
      if (!d) continue;
      ++fonts;
      EXPECT_TRUE(content::maps_to_unicode(*doc, *d)) << "font object " << num;
    }
  }
  for (const std::string& name : differing) ADD_FAILURE() << "listed as different but agreeing: " << name;
  EXPECT_GT(compared, 100u);
  EXPECT_GT(fonts, 10u);
}

}  // namespace
}  // namespace tavrel::a11y
