// The work queue on its own: ranks, tokens, limits and closing.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "work_queue.h"

namespace tavrel::render::raster::work_queue {
namespace {

// The defaults give an untiled, non-text key at scale 1. A different generation makes a different
// key even for the same index, which the list replacement test relies on.
Key page(std::uint64_t index, std::uint64_t generation = 0) { return Key{index, generation, std::nullopt, 1, false}; }

// Builds a one-row page whose width is the pixel count, so a test picks the byte cost through one
// number: 100 pixels cost 400 bytes plus the fixed 144. With zero pixels the height is 0 too.
RenderedPage result_for(const Key& key, std::size_t pixels = 0) {
  RenderedPage page;
  page.key = key;
  page.pixels = Pixels::zeroed(pixels);
  page.width = static_cast<std::uint32_t>(pixels);
  page.height = pixels ? 1 : 0;
  return page;
}

// Each pop moves a key from pending to in flight, so the loop ends once nothing more is handed
// out, and the keys taken stay in flight afterwards.
std::vector<Key> pop_all(State& s) {
  std::vector<Key> taken;
  while (auto key = s.pop()) taken.push_back(*key);
  return taken;
}

TEST(WorkQueue, KeysDifferInEveryField) {
  const Key base{3, 7, Tile{1, 2, 3, 4}, 1.5f, false};
  std::vector<Key> variants(6, base);
  variants[1].page = 4;
  variants[2].generation = 8;
  variants[3].tile->height = 5;
  variants[4].tile.reset();
  variants[5].text = true;
  Key scale = base;
  // One float step above 1.5, so scales are compared exactly and not within a tolerance.
  scale.scale = 1.5000001f;
  variants.push_back(scale);
  State s;
  s.replace(variants);
  // If the comparison skipped a field, two of the seven keys would merge and the count would drop.
  EXPECT_EQ(s.wanted.size(), variants.size());
  EXPECT_EQ(s.wanted.at(base), 0u);
  EXPECT_EQ(s.wanted.at(scale), 6u);
}

TEST(WorkQueue, DuplicatesCollapseAndRequestsAreTakenInOrder) {
  State s;
  const Key a = page(0), b = page(1), c = page(2);
  // Only the first occurrence sets a rank: a is 0, b is 1, and c is 2 although it stands at index
  // 3. The returned list is empty because nothing was in flight to become obsolete.
  EXPECT_TRUE(s.replace({a, b, a, c, b}).empty());
  EXPECT_EQ(s.wanted.size(), 3u);
  EXPECT_EQ(s.wanted.at(c), 2u);
  EXPECT_EQ(pop_all(s), (std::vector<Key>{a, b, c}));
  EXPECT_EQ(s.in_flight.size(), 3u);
}

TEST(WorkQueue, ResultsAreDeliveredInRequestOrder) {
  WorkQueue queue;
  const Key a = page(0), b = page(1), c = page(2);
  queue.change([&](State& s) { s.replace({a, b, c}); });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.pop());
  // B and C finish before A: A still comes first.
  EXPECT_FALSE(queue.send_valid_with_tokens(result_for(c), {}));
  // A fresh token counts as valid, so this result is treated like the ones sent without tokens.
  // The false return means the queue is still open.
  EXPECT_FALSE(queue.send_valid_with_tokens(result_for(b), {new_token()}));
  EXPECT_FALSE(queue.send_valid_with_tokens(result_for(a), {}));
  std::vector<Key> order;
  while (auto r = queue.change([](State& s) { return s.take(); })) order.push_back(r->key);
  EXPECT_EQ(order, (std::vector<Key>{a, b, c}));
  EXPECT_TRUE(queue.inspect([](State& s) { return s.in_flight.empty() && s.queued_bytes == 0; }));
}

TEST(WorkQueue, OnlyTheCurrentListIsDelivered) {
  WorkQueue queue;
  const Key a = page(0), b = page(1), c = page(2);
  queue.change([&](State& s) { s.replace({a, b, c}); });
  ASSERT_EQ(queue.pop(), a);
  ASSERT_EQ(queue.pop(), b);
  EXPECT_FALSE(queue.send_valid_with_tokens(result_for(a), {}));
  // A is done, B busy, C pending: the new list drops all three.
  const Key d = page(0, 1);
  // Only b is returned, as it is the one key in flight that the new list lacks. The finished
  // result for a does not serve d, since their generations differ, and c gets rank 1 behind d.
  const auto obsolete = queue.change([&](State& s) { return s.replace({d, c}); });
  EXPECT_EQ(obsolete, std::vector<Key>{b});
  // A result nobody wants any more is discarded without an error; the worker still gets false and
  // can go on.
  EXPECT_FALSE(queue.send_valid_with_tokens(result_for(b), {}));
  EXPECT_TRUE(queue.cancel_obsolete(b));
  EXPECT_FALSE(queue.cancel_obsolete(c));
  queue.inspect([&](State& s) {
    EXPECT_TRUE(s.completed.empty());
    EXPECT_FALSE(s.in_flight.contains(b));
    // Pending is kept with the most urgent key last, which is the one pop takes next.
    EXPECT_EQ(s.pending, (std::vector<Key>{c, d}));
  });
  EXPECT_FALSE(queue.change([](State& s) { return s.take(); }));
}

TEST(WorkQueue, AClearedTokenRendersTheRequestAgain) {
  WorkQueue queue;
  const Key a = page(0), b = page(1), c = page(2);
  queue.change([&](State& s) { s.replace({a, b, c}); });
  ASSERT_EQ(queue.pop(), a);
  ASSERT_EQ(queue.pop(), b);

  // Cleared before delivery: queued again at its rank, not delivered.
  Token cleared = new_token();
  cleared->store(false);
  // One cleared token among several is enough to reject the result.
  EXPECT_FALSE(queue.send_valid_with_tokens(result_for(b), {new_token(), cleared}));
  queue.inspect([&](State& s) { EXPECT_EQ(s.pending, (std::vector<Key>{c, b})); });

  // Cleared while waiting to be collected: taking it queues it again.
  Token later = new_token();
  EXPECT_FALSE(queue.send_valid_with_tokens(result_for(a), {later}));
  later->store(false);
  // Nothing else is finished, so take comes back empty after putting a back in pending.
  EXPECT_FALSE(queue.change([](State& s) { return s.take(); }));
  queue.inspect([&](State& s) { EXPECT_EQ(s.pending, (std::vector<Key>{c, b, a})); });

  // Cleared, and the list replaced: the result is dropped, the key pending.
  ASSERT_EQ(queue.pop(), a);
  Token dropped = new_token();
  EXPECT_FALSE(queue.send_valid_with_tokens(result_for(a), {dropped}));
  dropped->store(false);
  // The list is the same, so a is still wanted, but its stale result must not survive the
  // replacement as a finished one.
  queue.change([&](State& s) { s.replace({a, b, c}); });
  queue.inspect([&](State& s) {
    EXPECT_TRUE(s.completed.empty());
    EXPECT_EQ(s.pending, (std::vector<Key>{c, b, a}));
  });
}

TEST(WorkQueue, RetryKeepsTheRankAndNeverDuplicates) {
  State s;
  const std::vector<Key> keys{page(0), page(1), page(2), page(3), page(4)};
  s.replace(keys);
  ASSERT_EQ(s.pop(), keys[0]);
  ASSERT_EQ(s.pop(), keys[1]);
  ASSERT_EQ(s.pop(), keys[2]);
  s.retry(keys[1]);
  s.retry(keys[1]);
  s.retry(keys[0]);
  s.retry(page(9));  // not wanted: forgotten
  // Keys 4 and 3 were never popped. The second retry of key 1 adds nothing, and key 0 lands at the
  // back as the most urgent.
  EXPECT_EQ(s.pending, (std::vector<Key>{keys[4], keys[3], keys[1], keys[0]}));
  // Only key 2 is left in flight, which is why the final pops skip it.
  EXPECT_EQ(s.in_flight.size(), 1u);
  EXPECT_EQ(pop_all(s), (std::vector<Key>{keys[0], keys[1], keys[3], keys[4]}));
}

TEST(WorkQueue, FinishedResultsAreBoundedInCountAndBytes) {
  struct Case {
    const char* name;
    std::size_t results;
    std::size_t pixels_each;
  };
  const std::vector<Case> cases = {
      {"32 results", 32, 1}, {"32 MiB", 2, (16 * 1024 * 1024 - 144) / 4},  // 2 × 16 MiB with the records
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkQueue queue;
    std::vector<Key> keys;
    for (std::uint64_t i = 0; i < 40; ++i) keys.push_back(page(i));
    queue.change([&](State& s) { s.replace(keys); });
    for (std::size_t i = 0; i < c.results; ++i) {
      const auto key = queue.pop();
      ASSERT_TRUE(key);
      ASSERT_FALSE(queue.send_valid_with_tokens(result_for(*key, c.pixels_each), {}));
    }
    EXPECT_FALSE(queue.pop());
    // Taking one lets the workers go on.
    ASSERT_TRUE(queue.change([](State& s) { return s.take(); }));
    EXPECT_EQ(queue.pop(), keys[c.results]);
  }
}

TEST(WorkQueue, AWorkerWithAResultWaitsForRoom) {
  WorkQueue queue;
  std::vector<Key> keys;
  for (std::uint64_t i = 0; i < 33; ++i) keys.push_back(page(i));
  queue.change([&](State& s) { s.replace(keys); });
  // All 33 pops succeed because the limit counts finished results, not keys in flight.
  for (std::size_t i = 0; i < 33; ++i) ASSERT_TRUE(queue.pop());
  for (std::size_t i = 1; i < 33; ++i) ASSERT_FALSE(queue.send_valid_with_tokens(result_for(keys[i]), {}));
  // The 33rd result (the most urgent) waits until one is taken.
  auto sent = std::async(std::launch::async, [&] { return queue.send_valid_with_tokens(result_for(keys[0]), {}); });
  const auto first = queue.change([](State& s) { return s.take(); });
  ASSERT_TRUE(first);
  // Waiting for the send before the next take ensures that the result for key 0 is in the queue,
  // where its rank puts it ahead of the others.
  EXPECT_FALSE(sent.get());
  const auto next = queue.change([](State& s) { return s.take(); });
  ASSERT_TRUE(next);
  EXPECT_EQ(next->key, keys[0]);
}

TEST(WorkQueue, ALoneLargeResultIsAccepted) {
  WorkQueue queue;
  const Key a = page(0), b = page(1);
  queue.change([&](State& s) { s.replace({a, b}); });
  ASSERT_TRUE(queue.pop());
  // This is over the 32 MiB limit, but the queue holds no other result. Refusing it would leave
  // the worker waiting for room that could never come.
  EXPECT_FALSE(queue.send_valid_with_tokens(result_for(a, 10 * 1024 * 1024), {}));  // 40 MiB
  EXPECT_EQ(queue.inspect([](State& s) { return s.queued_bytes; }), 40u * 1024 * 1024 + 144);
  // While the large result waits, b stays pending; taking the result frees the bytes and lets b go
  // out.
  EXPECT_FALSE(queue.pop());
  EXPECT_EQ(queue.change([](State& s) { return s.take(); })->width, 10u * 1024 * 1024);
  EXPECT_EQ(queue.pop(), b);
}

TEST(WorkQueue, AFailureGoesFirstAndEvictsFromTheBack) {
  State s;
  s.max_results = 3;
  std::vector<Key> keys{page(0), page(1), page(2), page(3)};
  s.replace(keys);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.pop());
  ASSERT_TRUE(s.pop());
  // These entries bypass the queue's own accounting, so the byte total is set by hand to 3 × 200.
  s.completed.push_back({result_for(keys[1]), {}, 200});
  s.completed.push_back({result_for(keys[2]), {}, 200});
  s.completed.push_back({result_for(keys[3]), {}, 200});
  s.queued_bytes = 600;
  RenderedPage failure = result_for(keys[0]);
  failure.error = "late";
  // Four results exceed the maximum of three, so the last one goes: 600 + 150 - 200 = 550 bytes.
  // Its key returns to pending and is rendered again rather than lost.
  s.push_failure_front(std::move(failure), 150);
  ASSERT_EQ(s.completed.size(), 3u);
  EXPECT_EQ(s.completed.front().result.error, "late");
  EXPECT_EQ(s.queued_bytes, 550u);
  EXPECT_EQ(s.pending, std::vector<Key>{keys[3]});

  // Not wanted any more: nothing happens.
  s.push_failure_front(result_for(page(8)), 150);
  EXPECT_EQ(s.completed.size(), 3u);
}

TEST(WorkQueue, AClosedQueueTakesAndDeliversNothing) {
  WorkQueue queue;
  const Key a = page(0), b = page(1);
  queue.change([&](State& s) { s.replace({a, b}); });
  ASSERT_TRUE(queue.pop());
  ASSERT_TRUE(queue.pop());
  EXPECT_FALSE(queue.send_valid_with_tokens(result_for(b), {}));
  queue.change([](State& s) { s.close(); });
  // True tells the worker that the queue is closed, unlike the false given for a result that is
  // merely unwanted.
  EXPECT_TRUE(queue.send_valid_with_tokens(result_for(a), {}));
  // A list set after closing is ignored, so wanted stays empty and every key counts as obsolete.
  queue.change([&](State& s) { s.replace({a, b}); });
  EXPECT_FALSE(queue.pop());
  EXPECT_TRUE(queue.cancel_obsolete(b));
  queue.inspect([](State& s) {
    EXPECT_TRUE(s.wanted.empty());
    EXPECT_TRUE(s.completed.empty());
    EXPECT_TRUE(s.in_flight.empty());
    EXPECT_EQ(s.queued_bytes, 0u);
  });
}

TEST(WorkQueue, ResultReceiverClosesTheQueue) {
  // The test keeps its own shared pointer so the queue can still be inspected after the receiver's
  // destructor has closed it.
  auto queue = std::make_shared<WorkQueue>();
  { ResultReceiver receiver(queue); }
  EXPECT_TRUE(queue->inspect([](State& s) { return s.closed; }));
}

TEST(WorkQueue, CostCountsPixelsMessagesAndText) {
  RenderedPage raster = result_for(page(0), 100);
  EXPECT_EQ(cost(raster), 400u + 144);
  RenderedPage failure = result_for(page(0));
  failure.error = std::string(100, 'x');
  // Cost uses the capacity of the message, which may be larger than its 100 characters.
  EXPECT_EQ(cost(failure), 144 + failure.error->capacity());
  EXPECT_EQ(failure_cost(failure), 144 + failure.error->capacity());
  TextGlyph glyph;
  glyph.text = "a";
  RenderedPage text = result_for(page(0));
  text.text = std::make_shared<const PageText>(std::vector<TextGlyph>{glyph, glyph}, std::vector<std::uint32_t>{0, 0},
                                               std::vector<bool>{false, false});
  const PageText& t = *text.text;
  // Vectors are charged by capacity as well, at 80 per glyph and 4 per line, on top of a fixed 72
  // for the text object. Each glyph also adds the capacity of its own string, even for one letter.
  EXPECT_EQ(cost(text), 144 + 72 + 80 * t.glyphs().capacity() + 4 * t.lines().capacity() + t.gaps().capacity() +
                            2 * glyph.text.capacity());
}

}  // namespace
}  // namespace tavrel::render::raster::work_queue
