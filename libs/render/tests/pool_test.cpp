// The render pool over a scripted interpreter whose pages can hang or
// crash, with a short time limit so that the watchdog acts at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "render/pool.h"
#include "worker.h"

namespace tavrel::render::raster {
namespace {

using namespace std::chrono_literals;
using work_queue::Key;

// Short, so that the watchdog acts soon; long enough that a loaded machine
// does not make a plain render overrun it.
constexpr auto kLimit = 500ms;

// Waits (polling) until `done` holds; false after 30 seconds.
template <class F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// What the scripted pages do, and what the test can see of it.
struct Script {
  std::size_t pages = 4;
  std::set<std::size_t> crash;
  // Page → how many renders of it hang (-1: every one). A hang ignores the
  // cancel flag and lasts until the gate opens, unless `hang_until_cancelled`.
  std::map<std::size_t, int> hangs;
  bool hang_until_cancelled = false;
  // A render stopped by its cancel flag then fails, as an interpreter may.
  bool fail_when_cancelled = false;

  std::mutex mutex;
  std::condition_variable changed;
  bool gate_open = false;
  int opens = 0;
  int hanging = 0;
  int cancelled = 0;
  std::vector<std::size_t> rendered;
  // Trims of the workers' caches, of those the ones made while the cache's
  // own render ran, and trims of the documents.
  int cache_trims = 0;
  int trims_while_rendering = 0;
  int document_trims = 0;

  void open_gate() {
    {
      std::lock_guard<std::mutex> guard(mutex);
      gate_open = true;
    }
    changed.notify_all();
  }
  template <class F>
  auto read(F f) {
    std::lock_guard<std::mutex> guard(mutex);
    return f();
  }
};

class ScriptedCache final : public RenderCache {
 public:
  explicit ScriptedCache(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  void trim() override {
    script_->read([&] {
      ++script_->cache_trims;
      if (rendering) ++script_->trims_while_rendering;
    });
  }
  bool rendering = false;

 private:
  std::shared_ptr<Script> script_;
};

class ScriptedDocument final : public Document {
 public:
  ScriptedDocument(std::shared_ptr<Script> script, std::uint8_t id) : script_(std::move(script)), id_(id) {}
  std::size_t page_count() const override { return script_->pages; }
  PageGeometry page(std::size_t) const override { return {{0, 0, 10, 20}, {0, 0, 10, 20}, 1, 0}; }
  PdfVersion version() const override { return {}; }
  std::unique_ptr<RenderCache> new_cache() const override { return std::make_unique<ScriptedCache>(script_); }
  void trim() const override {
    script_->read([&] { ++script_->document_trims; });
  }

  void render(RenderCache& cache, std::size_t index, const InterpreterSettings& settings,
              const RasterTarget& target) const override {
    Script& s = *script_;
    auto& own = dynamic_cast<ScriptedCache&>(cache);
    own.rendering = true;
    struct Ended {
      ScriptedCache& cache;
      ~Ended() { cache.rendering = false; }
    } ended{own};
    std::unique_lock<std::mutex> lock(s.mutex);
    s.rendered.push_back(index);
    if (s.crash.contains(index)) throw std::runtime_error("raster boom");
    auto hang = s.hangs.find(index);
    if (hang != s.hangs.end() && hang->second != 0) {
      if (hang->second > 0) --hang->second;
      ++s.hanging;
      s.changed.notify_all();
      if (s.hang_until_cancelled) {
        // A real interpreter polls its cancel flag.
        while (!settings.cancel->is_set()) {
          lock.unlock();
          std::this_thread::sleep_for(1ms);
          lock.lock();
        }
        ++s.cancelled;
        if (s.fail_when_cancelled) throw std::runtime_error("stopped");
        return;
      }
      s.changed.wait(lock, [&] { return s.gate_open; });
    }
    for (Rgba& p : target.pixels) p = {id_, 0, 0, 255};
  }

  std::optional<PageText> extract_text(std::size_t index, const InterpreterSettings&) const override {
    if (index >= script_->pages) return std::nullopt;
    TextGlyph glyph;
    glyph.text = "p";
    glyph.text += std::to_string(index);
    return PageText({glyph}, {0}, {false});
  }

 private:
  std::shared_ptr<Script> script_;
  std::uint8_t id_;
};

// Each parse gives a document with the next id (1 for the first).
class ScriptedInterpreter final : public Interpreter {
 public:
  explicit ScriptedInterpreter(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  std::expected<std::shared_ptr<const Document>, ParseFailure> open(cos::SharedBuffer,
                                                                    std::string_view) const override {
    const int id = script_->read([&] { return ++script_->opens; });
    return std::make_shared<ScriptedDocument>(script_, static_cast<std::uint8_t>(id));
  }

 private:
  std::shared_ptr<Script> script_;
};

Key raster_of(std::uint64_t page, float scale = 1, std::uint64_t generation = 0) {
  return Key{page, generation, std::nullopt, scale, false};
}
Key text_of(std::uint64_t page) { return Key{page, 0, std::nullopt, 1, true}; }

const RenderedPage& answer(const std::vector<RenderedPage>& results, const Key& key) {
  const auto found = std::find_if(results.begin(), results.end(), [&](const RenderedPage& r) { return r.key == key; });
  if (found == results.end()) throw std::logic_error("no result for the key");
  return *found;
}

class PoolTest : public ::testing::Test {
 protected:
  // A pool over the script with `workers` threads (or inline).
  RenderPool make(unsigned workers, bool inline_mode = false, std::chrono::nanoseconds limit = 20s) {
    return RenderPool::with_mode(std::make_shared<const cos::Buffer>(), workers, RenderConfig{}, inline_mode,
                                 {std::make_shared<ScriptedInterpreter>(script), limit, nullptr});
  }

  // Collects `count` results, polling as a caller does once a frame.
  std::vector<RenderedPage> collect(RenderPool& pool, std::size_t count) {
    std::vector<RenderedPage> results;
    EXPECT_TRUE(eventually([&] {
      while (auto result = pool.try_recv()) results.push_back(std::move(*result));
      return results.size() >= count;
    })) << "only "
        << results.size() << " of " << count << " results";
    return results;
  }

  void wait_for_hanging(int count) {
    EXPECT_TRUE(eventually([&] { return script->read([&] { return script->hanging >= count; }); }));
  }

  // Lets every hung render end and waits for the pool's threads to end,
  // so that no test leaves threads behind.
  void finish(RenderPool pool) {
    script->open_gate();
    Retiring retiring = std::move(pool).retire();
    EXPECT_TRUE(eventually([&] { return retiring.running() == 0; }));
  }

  std::shared_ptr<Script> script = std::make_shared<Script>();
};

TEST_F(PoolTest, InlineModeRendersOneRequestPerCallOnTheCallersThread) {
  script->crash = {2};
  RenderPool pool = make(4, true);
  EXPECT_EQ(pool.threads(), 0u);
  EXPECT_TRUE(pool.renders_inline());
  pool.set_queue({raster_of(0, 2), text_of(1), raster_of(9), raster_of(2), raster_of(3)});

  auto first = pool.try_recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->key, raster_of(0, 2));
  EXPECT_EQ(first->width, 20u);
  EXPECT_EQ(first->height, 40u);
  auto text = pool.try_recv();
  ASSERT_TRUE(text && text->text);
  EXPECT_EQ(text->text->plain_text(), "p1");
  EXPECT_EQ(pool.try_recv()->error, "page 10 does not exist");
  // A crash is contained like a worker's, and the document parsed again.
  EXPECT_EQ(pool.try_recv()->error, "renderer crashed on page 3: raster boom");
  auto after = pool.try_recv();
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->error);
  EXPECT_EQ(after->pixels.pixels()[0].r, 2);
  EXPECT_FALSE(pool.try_recv());
}

TEST_F(PoolTest, WorkersParseOnceAndAnswerEveryRequestOnce) {
  struct Case {
    unsigned workers;
    std::size_t threads;
  };
  for (const Case c : {Case{0, 1}, Case{4, 4}}) {
    SCOPED_TRACE(c.workers);
    script = std::make_shared<Script>();
    script->pages = 12;
    RenderPool pool = make(c.workers);
    EXPECT_EQ(pool.threads(), c.threads);
    EXPECT_FALSE(pool.renders_inline());
    std::vector<Key> wanted;
    for (std::uint64_t page = 0; page < 12; ++page) wanted.push_back(page % 3 ? raster_of(page) : text_of(page));
    pool.set_queue(wanted);
    const auto results = collect(pool, wanted.size());
    std::vector<Key> answered;
    for (const RenderedPage& r : results) {
      EXPECT_FALSE(r.error) << *r.error;
      answered.push_back(r.key);
    }
    EXPECT_TRUE(std::is_permutation(answered.begin(), answered.end(), wanted.begin(), wanted.end()));
    EXPECT_EQ(script->read([&] { return script->opens; }), 1);
    EXPECT_FALSE(pool.try_recv());
    finish(std::move(pool));
  }
}

TEST_F(PoolTest, AnEmptyListCancelsEverything) {
  script->hangs = {{0, -1}};
  script->hang_until_cancelled = true;
  RenderPool pool = make(1);
  pool.set_queue({raster_of(0), raster_of(1), raster_of(2)});
  wait_for_hanging(1);
  pool.set_queue({});
  EXPECT_FALSE(pool.try_recv());
  EXPECT_TRUE(eventually([&] { return script->read([&] { return script->cancelled == 1; }); }));
  // The one worker answers the next list only after it dropped the
  // cancelled render.
  pool.set_queue({raster_of(3)});
  const auto results = collect(pool, 1);
  EXPECT_EQ(results[0].key, raster_of(3));
  EXPECT_FALSE(pool.try_recv());
  EXPECT_EQ(script->read([&] { return script->rendered; }), (std::vector<std::size_t>{0, 3}));
  finish(std::move(pool));
}

TEST_F(PoolTest, ARenderThatFailsOnceCancelledIsNoFailureOfThePage) {
  script->hangs = {{0, 1}};
  script->hang_until_cancelled = true;
  script->fail_when_cancelled = true;
  RenderPool pool = make(1);
  pool.set_queue({raster_of(0)});
  wait_for_hanging(1);
  // A new zoom: the page at another scale, asked at once.
  pool.set_queue({raster_of(0, 2)});
  const auto results = collect(pool, 1);
  EXPECT_EQ(results[0].key, raster_of(0, 2));
  EXPECT_FALSE(results[0].error) << *results[0].error;
  EXPECT_FALSE(pool.try_recv());
  finish(std::move(pool));
}

TEST_F(PoolTest, ACrashFailsThePageOnceAndOnlyForItsKind) {
  script->crash = {2};
  RenderPool pool = make(1);
  pool.set_queue({raster_of(2)});
  EXPECT_EQ(collect(pool, 1)[0].error, "renderer crashed on page 3: raster boom");

  const std::vector<Key> wanted{raster_of(2, 3, 5), text_of(2), raster_of(1)};
  pool.set_queue(wanted);
  const auto results = collect(pool, 3);
  EXPECT_EQ(answer(results, wanted[0]).error, "page 3 was skipped earlier because rendering failed or took too long");
  EXPECT_EQ(answer(results, wanted[0]).elapsed_ms, 0u);
  EXPECT_FALSE(answer(results, wanted[1]).error);
  // The crash retired the shared parse: the worker parsed its own.
  EXPECT_EQ(answer(results, wanted[2]).pixels.pixels()[0].r, 2);
  EXPECT_EQ(script->read([&] { return script->opens; }), 2);
  finish(std::move(pool));
}

TEST_F(PoolTest, AHangOnTheSharedParseIsRenderedAgainOnAPrivateOne) {
  script->hangs = {{1, 1}};
  RenderPool pool = make(1, false, kLimit);
  pool.set_queue({raster_of(1)});
  const auto results = collect(pool, 1);
  EXPECT_FALSE(results[0].error);
  EXPECT_EQ(results[0].pixels.pixels()[0].r, 2);
  // The stuck worker still runs beside its replacement.
  EXPECT_EQ(pool.threads(), 2u);
  finish(std::move(pool));
}

TEST_F(PoolTest, ASecondHangFailsThePageForGood) {
  script->hangs = {{1, -1}};
  RenderPool pool = make(2, false, kLimit);
  pool.set_queue({raster_of(1)});
  EXPECT_EQ(collect(pool, 1)[0].error,
            "page 2 took longer than 1 s and was skipped; the page may be damaged or extremely complex");
  EXPECT_EQ(script->read([&] { return script->hanging; }), 2);

  // The request that timed out, asked for anew, is answered too.
  pool.set_queue({raster_of(1, 2, 7), text_of(1), raster_of(1)});
  const auto results = collect(pool, 3);
  for (const Key& key : {raster_of(1, 2, 7), raster_of(1)}) {
    EXPECT_EQ(answer(results, key).error, "page 2 was skipped earlier because rendering failed or took too long");
  }
  EXPECT_FALSE(answer(results, text_of(1)).error);
  EXPECT_EQ(answer(results, text_of(1)).text->plain_text(), "p1");
  EXPECT_EQ(pool.threads(), 4u);
  finish(std::move(pool));
}

TEST_F(PoolTest, WithEveryWorkerStuckEachCallFailsOnePendingRequest) {
  script->hangs = {{0, -1}, {1, -1}};
  RenderPool pool = make(2, false, kLimit).without_replacements();
  const std::vector<Key> wanted{raster_of(0), raster_of(1), raster_of(2), raster_of(3)};
  pool.set_queue(wanted);
  wait_for_hanging(2);
  const std::string message =
      "all render workers exceeded their time limits; close and reopen the document to try again";
  std::optional<RenderedPage> first;
  ASSERT_TRUE(eventually([&] { return (first = pool.try_recv()).has_value(); }));
  EXPECT_EQ(first->key, wanted[0]);
  EXPECT_EQ(first->error, message);
  for (std::size_t i = 1; i < wanted.size(); ++i) {
    auto next = pool.try_recv();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->key, wanted[i]);
    EXPECT_EQ(next->error, message);
  }
  EXPECT_FALSE(pool.try_recv());
  EXPECT_EQ(pool.threads(), 2u);
  finish(std::move(pool));
}

TEST_F(PoolTest, RetiredThreadsAreWatchedUntilTheyEnd) {
  script->hangs = {{0, -1}};
  RenderPool pool = make(3);
  pool.set_queue({raster_of(0)});
  wait_for_hanging(1);
  EXPECT_EQ(pool.threads(), 3u);
  Retiring retiring = std::move(pool).retire();
  EXPECT_EQ(pool.threads(), 0u);  // NOLINT(bugprone-use-after-move): a retired pool has none
  EXPECT_FALSE(pool.try_recv());  // NOLINT(bugprone-use-after-move)
  // The idle workers end at once; the stuck one when its render returns.
  EXPECT_TRUE(eventually([&] { return retiring.running() == 1; }));
  script->open_gate();
  EXPECT_TRUE(eventually([&] { return retiring.running() == 0; }));
}

// A worker trims its cache only when asked and only once its render has
// ended: the idle worker at once, the busy one after its page.
TEST_F(PoolTest, WorkersTrimWhenAskedAndOnlyBetweenRenders) {
  // Both workers draw a page first (each hangs until both have begun), so
  // that each holds the document and a cache.
  script->hangs = {{0, 1}, {1, 1}, {2, 1}};
  RenderPool pool = make(2);
  pool.set_queue({raster_of(0), raster_of(1)});
  wait_for_hanging(2);
  script->open_gate();
  collect(pool, 2);
  script->read([&] { script->gate_open = false; });
  pool.set_queue({raster_of(2)});
  wait_for_hanging(3);
  EXPECT_EQ(script->read([&] { return script->cache_trims; }), 0);

  pool.trim();
  EXPECT_TRUE(eventually([&] { return script->read([&] { return script->cache_trims == 1; }); }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(script->read([&] { return script->cache_trims; }), 1) << "a worker trimmed under its render";
  script->open_gate();
  EXPECT_EQ(collect(pool, 1)[0].key, raster_of(2));
  EXPECT_TRUE(eventually([&] { return script->read([&] { return script->cache_trims == 2; }); }));
  EXPECT_EQ(script->read([&] { return script->trims_while_rendering; }), 0);
  EXPECT_GE(script->read([&] { return script->document_trims; }), 1);
  // One request to trim is answered once by each worker.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(script->read([&] { return script->cache_trims; }), 2);
  finish(std::move(pool));
}

TEST(TimedOutMessage, NamesTheKindThePageAndTheLimit) {
  struct Case {
    Key key;
    std::chrono::nanoseconds limit;
    const char* text;
  };
  const std::vector<Case> cases = {
      {raster_of(2), 20s, "page 3 took longer than 20 s and was skipped; the page may be damaged or extremely complex"},
      {text_of(0), 20s,
       "text extraction for page 1 took longer than 20 s and was skipped; the page may be damaged or extremely "
       "complex"},
      {raster_of(0), 100ms,
       "page 1 took longer than 1 s and was skipped; the page may be damaged or extremely complex"},
      {raster_of(0), 2600ms,
       "page 1 took longer than 3 s and was skipped; the page may be damaged or extremely complex"},
  };
  for (const Case& c : cases) EXPECT_EQ(timed_out_message(c.key, c.limit), c.text);
}

}  // namespace
}  // namespace tavrel::render::raster
