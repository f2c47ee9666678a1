// The combine page's picture cache over scripted render pools: what is no
// longer shown goes, results come in a few a frame and are checked, the
// thread and memory budgets hold, the preview and the cards in view come
// first, and the next repaint is asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>

#include "canvas/canvas_fakes.h"
#include "combine/cards/thumbs.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using namespace combine_grid;

// What the test sees of the pools the cache made and gave up.
struct PoolLog {
  std::size_t made = 0;
  std::size_t running_after_retire = 0;
  std::vector<std::uint64_t> requests;
};

class FakePool final : public ThumbPool {
 public:
  FakePool(std::shared_ptr<PoolLog> log, bool on_this_thread) : log_(std::move(log)), inline_(on_this_thread) {}
  void set_queue(const std::vector<RenderRequest>& wanted) override {
    for (const RenderRequest& r : wanted) log_->requests.push_back(key_of(r));
    queue = wanted;
  }
  std::optional<render::RenderedPage> try_recv() override {
    ++polls;
    if (ready.empty()) return std::nullopt;
    render::RenderedPage out = std::move(ready.front());
    ready.pop_front();
    return out;
  }
  bool renders_inline() const override { return inline_; }
  std::size_t threads() const override { return inline_ ? 0 : 1; }
  std::function<std::size_t()> retire() override {
    const std::size_t left = log_->running_after_retire;
    return [left] { return left; };
  }
  std::vector<RenderRequest> queue;
  std::deque<render::RenderedPage> ready;
  std::size_t polls = 0;

 private:
  std::shared_ptr<PoolLog> log_;
  bool inline_;
};

const int kBuffer = 0;
const void* const kBytes = &kBuffer;

struct Cache {
  ui::Harness h{{400, 300}};
  Thumbs thumbs;
  std::shared_ptr<PoolLog> log = std::make_shared<PoolLog>();
  bool inline_pools = false;
  std::map<std::uint64_t, Shown> shown;
  std::optional<ThumbSource> preview;
  std::optional<double> repaint;
  Cache() {
    // The harness's own first frames ask for repaints of their own.
    for (int i = 0; i < 3; ++i) h.frame([](ui::Ui&) {});
    thumbs.make_pool = [this](const Want&) {
      ++log->made;
      return std::make_unique<FakePool>(log, inline_pools);
    };
  }
  // Sources 1..n showing their first page.
  void show(std::uint64_t n, std::uint64_t generation = 1) {
    shown.clear();
    for (std::uint64_t s = 1; s <= n; ++s) shown[s] = Shown{{0}, kBytes, generation};
  }
  static Want want(std::uint64_t source, bool visible = true, std::uint64_t generation = 1) {
    Want w;
    w.key = {source, 0};
    w.source = {kBytes, generation, 0};
    w.size = {96, 128};
    w.scale = 0.16f;
    w.visible = visible;
    return w;
  }
  void frame() {
    repaint = h.frame([&](ui::Ui& ui) { thumbs.finish(ui.ctx(), shown, preview); }).repaint_after;
  }
  FakePool& pool_of(std::size_t job) { return static_cast<FakePool&>(*thumbs.jobs.at(job).pool); }
  // The job's request answered with a picture of w × h (pixels as said).
  void answer(std::size_t job, std::uint32_t w, std::uint32_t h, std::optional<std::size_t> pixels = {}) {
    FakePool& p = pool_of(job);
    render::RenderedPage out = testing::rendered(p.queue.at(0), w, h);
    if (pixels) out.pixels = render::Pixels::zeroed(*pixels);
    p.ready.push_back(std::move(out));
  }
  // The repaint asked for, in seconds (none: -1).
  double delay() const { return repaint ? std::round(*repaint * 1000) / 1000 : -1; }
  std::string state(std::uint64_t source) const { return debug_form(thumbs.state({source, 0})); }
};

TEST(CombineThumbs, WantsBecomeJobsAndResultsComeInFourAFrame) {
  Cache c;
  c.show(5);
  for (std::uint64_t s = 1; s <= 5; ++s) c.thumbs.wants.push_back(Cache::want(s));
  // Two entries of one source ask once.
  c.thumbs.wants.push_back(Cache::want(1));
  c.frame();
  // Three threads at most: two wants wait.
  ASSERT_EQ(c.thumbs.jobs.size(), 3u);
  EXPECT_EQ(c.state(1), "Pending");
  EXPECT_EQ(c.state(4), "None");
  EXPECT_EQ(c.delay(), 0.016);
  for (std::size_t j = 0; j < 3; ++j) c.answer(j, 96, 128);
  for (std::uint64_t s = 1; s <= 5; ++s) c.thumbs.wants.push_back(Cache::want(s));
  c.frame();
  EXPECT_EQ(c.state(1), "Ready { page: 0, width: 96, height: 128 }");
  EXPECT_EQ(c.delay(), 0.0);
  // The idle pools serve the rest without a new thread.
  EXPECT_EQ(c.log->made, 3u);
  ASSERT_EQ(c.thumbs.jobs.size(), 2u);

  // Five finished at once: four taken in, the fifth in the next frame.
  Cache five;
  five.show(5);
  // Given-up pools still finishing, so that they stay counted.
  five.log->running_after_retire = 1;
  for (std::uint64_t s = 1; s <= 5; ++s) {
    auto pool = std::make_unique<FakePool>(five.log, false);
    pool->queue = {request(0, s, 0.16f)};
    pool->ready.push_back(testing::rendered(pool->queue[0], 96, 128));
    five.thumbs.jobs.push_back({std::move(pool), {s, 0}, {kBytes, 1, 0}, {96, 128}, s});
  }
  five.frame();
  EXPECT_EQ(five.thumbs.entries.size(), 4u);
  EXPECT_EQ(five.thumbs.jobs.size(), 1u);
  EXPECT_EQ(five.delay(), 0.0);
  five.frame();
  EXPECT_EQ(five.thumbs.entries.size(), 5u);
  // Three pools stay for reuse, the others are given up.
  EXPECT_EQ(five.thumbs.idle.size(), 3u);
  EXPECT_EQ(five.thumbs.retiring.size(), 2u);
  // The tab closed: nothing is kept, every pool given up.
  five.thumbs.clear();
  EXPECT_TRUE(five.thumbs.entries.empty());
  EXPECT_TRUE(five.thumbs.idle.empty());
  EXPECT_EQ(five.thumbs.retiring.size(), 5u);
}

TEST(CombineThumbs, PicturesAreCheckedBeforeTheyAreTakenIn) {
  struct Case {
    bool preview;
    std::uint32_t w;
    std::uint32_t h;
    std::optional<std::size_t> pixels;
    std::string state;
  };
  const Case cases[] = {
      {false, 2000, 1000, {}, "Failed(\"the thumbnail came back 2000\u00d71000 pixels\")"},
      {true, 2000, 1000, {}, "Ready { page: 0, width: 2000, height: 1000 }"},
      {false, 0, 128, {}, "Failed(\"the thumbnail came back 0\u00d7128 pixels\")"},
      {false, 96, 128, 10, "Failed(\"the thumbnail came back incomplete\")"},
  };
  for (const Case& k : cases) {
    Cache c;
    c.show(1);
    Want w = Cache::want(1);
    if (k.preview) {
      w.key = kPreviewKey;
      c.preview = w.source;
    }
    c.thumbs.wants.push_back(w);
    c.frame();
    c.answer(0, k.w, k.h, k.pixels);
    c.frame();
    EXPECT_EQ(debug_form(c.thumbs.state(w.key)), k.state) << k.w;
  }
  EXPECT_EQ(debug_form(ThumbFailed{"a \"b\" \\ \n\x01"}), "Failed(\"a \\\"b\\\" \\\\ \\n\\u{1}\")");
}

TEST(CombineThumbs, AFailureIsNotRetriedUntilANewGeneration) {
  Cache c;
  c.show(1);
  c.thumbs.wants.push_back(Cache::want(1));
  c.frame();
  render::RenderedPage failed;
  failed.key = c.pool_of(0).queue.at(0);
  failed.error = "boom";
  c.pool_of(0).ready.push_back(std::move(failed));
  c.frame();
  EXPECT_EQ(c.state(1), "Failed(\"boom\")");
  const Look look = c.thumbs.look({1, 0}, {kBytes, 1, 0}, {96, 128});
  ASSERT_TRUE(std::holds_alternative<LookFailed>(look));
  c.thumbs.wants.push_back(Cache::want(1));
  c.frame();
  EXPECT_TRUE(c.thumbs.jobs.empty());
  // A failed pool is never kept for reuse.
  EXPECT_TRUE(c.thumbs.idle.empty());
  // Unlocked afresh: a new generation is tried, the old entry gone.
  c.show(1, 2);
  c.thumbs.wants.push_back(Cache::want(1, true, 2));
  c.frame();
  EXPECT_EQ(c.thumbs.jobs.size(), 1u);
  EXPECT_EQ(c.state(1), "Pending");
}

TEST(CombineThumbs, ThreadsOfRetiredPoolsCountAndThePreviewComesFirst) {
  Cache c;
  c.show(4);
  // Two threads of given-up pools still finish: one is left.
  c.thumbs.retiring.push_back([] { return std::size_t{2}; });
  c.thumbs.wants.push_back(Cache::want(1, false));
  c.thumbs.wants.push_back(Cache::want(2, true));
  Want p = Cache::want(3);
  p.key = kPreviewKey;
  c.preview = p.source;
  c.thumbs.wants.push_back(p);
  c.frame();
  ASSERT_EQ(c.thumbs.jobs.size(), 1u);
  EXPECT_EQ(c.thumbs.jobs[0].key, kPreviewKey);
  // Those threads end: the card in view goes before the one out of sight.
  c.thumbs.retiring.clear();
  c.thumbs.jobs.clear();
  c.thumbs.wants.push_back(Cache::want(1, false));
  c.thumbs.wants.push_back(Cache::want(2, true));
  c.thumbs.retiring.push_back([] { return std::size_t{2}; });
  c.frame();
  ASSERT_EQ(c.thumbs.jobs.size(), 1u);
  EXPECT_EQ(c.thumbs.jobs[0].key, (ThumbKey{2, 0}));
  EXPECT_EQ(c.delay(), 0.016);

  // Every thread busy and nothing running here: asked again in 100 ms.
  Cache d;
  d.show(1);
  d.thumbs.retiring.push_back([] { return std::size_t{3}; });
  d.thumbs.wants.push_back(Cache::want(1));
  d.frame();
  EXPECT_TRUE(d.thumbs.jobs.empty());
  EXPECT_EQ(d.delay(), 0.1);
}

TEST(CombineThumbs, EmptyingTheListDropsEverythingAndIdlePoolsRetireAfterTwoSeconds) {
  Cache c;
  c.show(2);
  c.thumbs.wants.push_back(Cache::want(1));
  c.thumbs.wants.push_back(Cache::want(2));
  c.frame();
  c.answer(0, 96, 128);
  c.frame();
  ASSERT_EQ(c.thumbs.idle.size(), 1u);
  ASSERT_EQ(c.thumbs.jobs.size(), 1u);
  c.shown.clear();
  c.frame();
  EXPECT_TRUE(c.thumbs.entries.empty());
  EXPECT_TRUE(c.thumbs.jobs.empty());
  EXPECT_EQ(c.delay(), 2.0);
  c.h.advance_time(2.0);
  c.frame();
  EXPECT_TRUE(c.thumbs.idle.empty());
  // Nothing pending asks for no repaint.
  Cache quiet;
  quiet.frame();
  EXPECT_EQ(quiet.delay(), -1);
}

TEST(CombineThumbs, AboveTheBudgetTheLeastRecentlySeenGo) {
  Cache c;
  c.show(3);
  // Three 12 MiB pictures: the oldest seen goes, this frame's stays.
  for (std::uint64_t s = 1; s <= 3; ++s) {
    ThumbEntry e;
    e.source = {kBytes, 1, 0};
    e.size = {96, 128};
    e.bytes = 12u << 20;
    e.seen = s == 2 ? 0 : 5;
    c.thumbs.entries[{s, 0}] = e;
  }
  c.thumbs.tick = 5;
  c.frame();
  EXPECT_EQ(c.thumbs.entries.size(), 2u);
  EXPECT_FALSE(c.thumbs.entries.contains({2, 0}));
}

TEST(CombineThumbs, APoolOnThisThreadIsPolledOnceAFrameAndTakesTheBudget) {
  Cache c;
  c.inline_pools = true;
  c.show(3);
  for (std::uint64_t s = 1; s <= 3; ++s) c.thumbs.wants.push_back(Cache::want(s));
  c.frame();
  // The first such pool takes every thread.
  ASSERT_EQ(c.thumbs.jobs.size(), 1u);
  EXPECT_EQ(c.delay(), 0.0);
  c.frame();
  // Polled without a result: it drew nothing.
  EXPECT_EQ(c.state(1), "Failed(\"the page wasn't drawn\")");

  // A stale answer counts as none.
  Cache s;
  s.show(1);
  s.thumbs.wants.push_back(Cache::want(1));
  s.frame();
  render::RenderedPage old = testing::rendered(s.pool_of(0).queue.at(0), 96, 128);
  old.key.generation += 7;
  s.pool_of(0).ready.push_back(std::move(old));
  s.frame();
  EXPECT_EQ(s.state(1), "Pending");
}

}  // namespace
}  // namespace tavrel::desktop
