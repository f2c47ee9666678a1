/*
 * Checks a session's optimise job, from its first progress report to the bytes it hands back. The
 * fixture opens a two-page document under a fixed clock and keeps the probe through which a test
 * hands signatures to the session. The table runs its cases on that one open document: refresh,
 * create the job, run it with a callback that records stages and may stop it, then compare the
 * outcome and confirm that the document is as before. Separate tests pin the progress fractions
 * and the content of the rewritten file.
 */
#include <gtest/gtest.h>

#include <any>

#include "cos/document.h"
#include "engine_fixture.h"
#include "optimize/optimize.h"
#include "redact/sanitize.h"

namespace tavrel::engine {
namespace {

using testing::make_pdf;
using testing::Probe;
using testing::probed_features;

// 2026-01-15 12:00:00 UTC.
constexpr std::int64_t kNoon = 1768478400;

TEST(OptimizeStage, Fractions) {
  using K = OptimizeStage::Kind;
  // Images move from 0.05 to 0.8 in proportion to the share done: 1 of 4 gives 0.05 + 0.75 / 4 =
  // 0.2375. A count past the total stays at 0.8, and a total of 0 counts as finished.
  const std::pair<OptimizeStage, float> cases[] = {
      {{K::Starting}, 0.0f},     {{K::Images, 0, 4}, 0.05f}, {{K::Images, 1, 4}, 0.2375f},
      {{K::Images, 4, 4}, 0.8f}, {{K::Images, 9, 4}, 0.8f},  {{K::Images, 0, 0}, 0.8f},
      {{K::CleanUp}, 0.8f},      {{K::Merging}, 0.85f},      {{K::Writing}, 0.9f},
  };
  for (const auto& [stage, fraction] : cases) EXPECT_FLOAT_EQ(stage.fraction(), fraction);
}

class OptimizerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session.set_clock([] { return kNoon; });
    id = *session.open("a.pdf", "/docs/a.pdf", make_pdf(2, "/Title (First)"), std::nullopt);
  }
  // Declared before the session because members are initialised in declaration order and the
  // session's initialiser reads it.
  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
  Session session{probed_features(probe)};
  DocId id;
};

TEST_F(OptimizerTest, Jobs) {
  using K = OptimizeStage::Kind;
  struct Case {
    const char* name;
    std::vector<SignatureInfo> signatures;
    std::vector<std::uint8_t> kinds;
    // Answers stop at the first stage of this kind.
    std::optional<K> stop_at;
    // The failure text; none: bytes come back.
    std::optional<std::string> failure;
  };
  const std::string signed_text =
      "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)";
  const Case cases[] = {
      {"one signed field is refused before any work", {{"Sig1", true, {}}, {"Sig2", false, {}}}, {}, {}, signed_text},
      {"empty signature fields are optimised", {{"Sig1", false, {}}}, {}, {}, {}},
      {"stopped before merging", {}, {}, K::Merging, "cancelled"},
      {"stopped at the start", {}, {}, K::Starting, "cancelled"},
      {"stopped in the optimiser", {}, {}, K::CleanUp, "cancelled"},
      {"stopped before writing", {}, {}, K::Writing, "cancelled"},
      // The document's /Info title is metadata; it has no attachments: a kind
      // the document lacks removes nothing and the job goes on.
      {"metadata discarded", {}, {0}, {}, {}},
      {"attachments to discard where there are none", {}, {1}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The probe must hold the signatures before the refresh, which makes the session read them
    // again. The cases share one document, so this also replaces what the case before left.
    probe->signatures = c.signatures;
    ASSERT_TRUE(session.refresh(*session.get(id)));
    // Taken after the refresh, so that the comparison at the end measures the job alone.
    const std::uint64_t revision = session.get(id)->revision;
    std::vector<OptimizeStage> seen;
    auto job = session.optimize_job(id, optimize::OptimizeSettings{}, c.kinds);
    std::expected<OptimizedBytes, std::string> result = std::unexpected(std::string());
    if (job) {
      result = job->work([&](const OptimizeStage& stage) {
        seen.push_back(stage);
        // An empty stop_at is unequal to every kind, so such a case answers true throughout and
        // the job runs to its end.
        return stage.kind != c.stop_at;
      });
    } else {
      result = std::unexpected(job.error().display());
    }
    if (c.failure) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.failure);
      if (*c.failure == signed_text) {
        EXPECT_TRUE(seen.empty());
      }
    } else {
      ASSERT_TRUE(result) << result.error();
      EXPECT_TRUE(cos::Document::open(result->bytes));
      // What was removed, kind by kind, when anything was asked for.
      const auto* removed = std::any_cast<std::vector<redact::sanitize::Finding>>(&result->removed);
      // The pointer form of any_cast gives null when the std::any is empty or holds another type.
      // A kind that matched nothing still gives a list, an empty one.
      EXPECT_EQ(removed != nullptr, !c.kinds.empty());
      if (removed && c.kinds == std::vector<std::uint8_t>{0}) {
        ASSERT_EQ(removed->size(), 1u);
        EXPECT_EQ(removed->front().first.id(), "metadata");
        auto reopened = cos::Document::open(result->bytes);
        EXPECT_FALSE(reopened->trailer().contains("Info"));
      }
      if (removed && c.kinds == std::vector<std::uint8_t>{1}) {
        EXPECT_TRUE(removed->empty());
      }
      // A document without images: one image report at 0 of 0 (0.8), then the clean-up.
      ASSERT_GE(seen.size(), 5u);
      EXPECT_EQ(seen[0], OptimizeStage{K::Starting});
      EXPECT_EQ(seen[1], (OptimizeStage{K::Images, 0, 0}));
      EXPECT_FLOAT_EQ(seen[1].fraction(), 0.8f);
      EXPECT_EQ(seen[2], OptimizeStage{K::CleanUp});
      // Counted from the end, because the number of reports after the clean-up is not fixed here.
      EXPECT_EQ(seen[seen.size() - 2], OptimizeStage{K::Merging});
      EXPECT_EQ(seen.back(), OptimizeStage{K::Writing});
    }
    // The open document is never touched.
    EXPECT_EQ(session.get(id)->revision, revision);
    EXPECT_TRUE(session.get(id)->editor->graph.overlay().empty());
    EXPECT_FALSE(session.get(id)->modified);
  }
}

TEST_F(OptimizerTest, TheRewriteCarriesTheClockAndObjectStreams) {
  auto optimized = session.optimized_bytes(id, optimize::OptimizeSettings{}, {});
  ASSERT_TRUE(optimized) << optimized.error().display();
  // An object stream's own dictionary stays readable in the file even when its data is compressed,
  // so a plain search finds the type name.
  EXPECT_NE(std::string((*optimized).bytes->begin(), (*optimized).bytes->end()).find("/ObjStm"), std::string::npos);
  auto reopened = cos::Document::open(optimized->bytes);
  ASSERT_TRUE(reopened);
  const cos::SharedObject info = reopened->resolve(*reopened->trailer().get("Info"));
  const cos::Object* date = info->dict_of()->get("ModDate");
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->as_string()->bytes, "D:20260115120000Z");
  EXPECT_EQ(info->dict_of()->get("Title")->as_string()->bytes, "First");
  const auto* counts = std::any_cast<optimize::OptimizeCounts>(&optimized->report);
  ASSERT_NE(counts, nullptr);
}

}  // namespace
}  // namespace tavrel::engine
