/*
 * Hands out keys of pages to render and holds the results, bounded in number and bytes, until they
 * are taken. State keeps the rules without locking; WorkQueue applies them under its lock. replace
 * sets the wanted keys and their ranks, pop moves a key from pending to in flight, and
 * send_valid_with_tokens stores its result, drops it or makes the key pending again. take returns
 * the best-ranked result whose tokens all still hold.
 */
#include "work_queue.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <limits>
#include <random>

namespace tavrel::render::raster::work_queue {
namespace {

// Charged for each result on top of its buffers, so even an empty one counts towards the byte
// limit.
constexpr std::uint64_t kRecordBytes = 144;
constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

// Saturates, as a wrapped sum would look small and slip under the byte limit.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > kLargest - b ? kLargest : a + b; }
std::uint64_t mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kLargest / b ? kLargest : a * b; }

std::uint64_t process_seed() {
  // Drawn once per process: a key must keep its hash as long as any map or set holds it.
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }();
  return seed;
}

// One step of a 64-bit mix (splitmix64's finaliser).
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

bool all_true(const std::vector<Token>& tokens) {
  // An empty list yields true, which push_failure_front relies on.
  return std::all_of(tokens.begin(), tokens.end(), [](const Token& t) { return t->load(std::memory_order_acquire); });
}

}  // namespace

// Starts true; once it is set to false, take no longer returns results that carry it.
Token new_token() { return std::make_shared<std::atomic<bool>>(true); }

std::size_t KeyHash::operator()(const Key& key) const noexcept {
  std::uint64_t h = process_seed();
  h = mix(h, key.page);
  h = mix(h, key.generation);
  // The scale fills the low 32 bits, with the text flag at bit 32 and the tile flag at bit 33, so
  // they do not overlap.
  h = mix(h, std::bit_cast<std::uint32_t>(key.scale) | (std::uint64_t{key.text} << 32) |
                 (std::uint64_t{key.tile.has_value()} << 33));
  if (key.tile) {
    h = mix(h, (std::uint64_t{key.tile->x} << 32) | key.tile->y);
    h = mix(h, (std::uint64_t{key.tile->width} << 32) | key.tile->height);
  }
  return static_cast<std::size_t>(h);
}

// Counts the capacity of strings and lists, since reserved memory is held too. 10,000 pixels
// without text or error cost 40,144.
std::uint64_t cost(const RenderedPage& result) {
  std::uint64_t total = add(mul(4, result.pixels.size()), kRecordBytes);
  if (result.error) total = add(total, result.error->capacity());
  if (result.text) {
    const PageText& text = *result.text;
    total = add(total, 72);
    total = add(total, mul(80, text.glyphs().capacity()));
    total = add(total, mul(4, text.lines().capacity()));
    total = add(total, text.gaps().capacity());
    for (const TextGlyph& glyph : text.glyphs()) total = add(total, glyph.text.capacity());
  }
  return total;
}

std::uint64_t failure_cost(const RenderedPage& failure) {
  return add(failure.error ? failure.error->capacity() : 0, kRecordBytes);
}

// Lower is more wanted; a key not wanted ranks behind all others.
std::uint64_t State::rank(const Key& key) const {
  const auto found = wanted.find(key);
  return found == wanted.end() ? kLargest : found->second;
}

std::optional<Key> State::pop() {
  if (closed || at_limits() || pending.empty()) return std::nullopt;
  // The back holds the lowest rank, the most wanted key.
  Key key = std::move(pending.back());
  pending.pop_back();
  in_flight.insert(key);
  return key;
}

// True means the key was given up and its render can stop; false leaves it in flight.
bool State::cancel_obsolete(const Key& key) {
  if (!closed && wanted.contains(key)) return false;
  in_flight.erase(key);
  return true;
}

void State::retry(const Key& key) {
  in_flight.erase(key);
  if (closed || !wanted.contains(key)) return;
  const std::uint64_t r = rank(key);
  // Highest rank first: the place after every key of a higher rank. Ranks
  // are unique, so an equal key already pending sits right there.
  const auto at = std::partition_point(pending.begin(), pending.end(), [&](const Key& k) { return rank(k) > r; });
  if (at != pending.end() && *at == key) return;
  // With ranks 7, 4, 1 pending, a key of rank 3 goes between 4 and 1.
  pending.insert(at, key);
}

std::vector<Key> State::replace(const std::vector<Key>& wanted_now) {
  if (closed) return {};
  std::unordered_map<Key, std::uint64_t, KeyHash> ranks;
  std::vector<Key> order;
  ranks.reserve(wanted_now.size());
  for (const Key& key : wanted_now) {
    // A repeated key keeps its first place: A, B, A ranks A as 0 and B as 1.
    if (ranks.emplace(key, order.size()).second) order.push_back(key);
  }

  std::deque<Completed> kept;
  std::unordered_set<Key, KeyHash> finished;
  queued_bytes = 0;
  for (Completed& entry : completed) {
    // A result dropped for its tokens while still wanted is missing from finished, so its key
    // becomes pending again below.
    if (!ranks.contains(entry.result.key) || !all_true(entry.tokens)) continue;
    queued_bytes = add(queued_bytes, entry.cost);
    finished.insert(entry.result.key);
    kept.push_back(std::move(entry));
  }
  completed = std::move(kept);

  std::vector<Key> obsolete;
  // These keys stay in flight until their renders end; the caller only learns which they are.
  for (const Key& key : in_flight) {
    if (!ranks.contains(key)) obsolete.push_back(key);
  }

  wanted = std::move(ranks);
  pending.clear();
  pending.reserve(order.size());
  // Reversed, so that the first wanted key ends up at the back, where pop takes it.
  for (auto key = order.rbegin(); key != order.rend(); ++key) {
    if (!in_flight.contains(*key) && !finished.contains(*key)) pending.push_back(*key);
  }
  return obsolete;
}

std::optional<RenderedPage> State::take() {
  while (!completed.empty()) {
    auto best = completed.begin();
    std::uint64_t best_rank = rank(best->result.key);
    for (auto entry = std::next(completed.begin()); entry != completed.end(); ++entry) {
      const std::uint64_t r = rank(entry->result.key);
      if (r < best_rank) {
        best = entry;
        best_rank = r;
      }
    }
    Completed entry = std::move(*best);
    completed.erase(best);
    // The clamp prevents wrapping below zero, as saturated sums need not match the single costs.
    queued_bytes -= std::min(queued_bytes, entry.cost);
    if (!wanted.contains(entry.result.key)) continue;
    if (all_true(entry.tokens)) return std::move(entry.result);
    // Still wanted but outdated, so it is rendered again while the search goes on.
    retry(entry.result.key);
  }
  return std::nullopt;
}

void State::push_failure_front(RenderedPage failure, std::uint64_t failure_cost) {
  if (closed || !wanted.contains(failure.key)) return;
  // Makes room by evicting from the back, and evicted keys that are still wanted become pending
  // again. A failure larger than the limit empties the queue and is stored anyway.
  while (!completed.empty() && (completed.size() >= max_results || add(queued_bytes, failure_cost) > max_bytes)) {
    const Key evicted = completed.back().result.key;
    queued_bytes -= std::min(queued_bytes, completed.back().cost);
    completed.pop_back();
    retry(evicted);
  }
  queued_bytes = add(queued_bytes, failure_cost);
  completed.push_front(Completed{std::move(failure), {}, failure_cost});
}

// Leaves in_flight alone; each key is removed when its render ends.
void State::close() {
  closed = true;
  pending.clear();
  wanted.clear();
  completed.clear();
  queued_bytes = 0;
}

std::optional<Key> WorkQueue::pop() {
  return state_.with([](State& s) { return s.pop(); });
}

bool WorkQueue::cancel_obsolete(const Key& key) {
  return state_.with([&](State& s) { return s.cancel_obsolete(key); });
}

void WorkQueue::finish_inline(const Key& key) {
  state_.with([&](State& s) { s.in_flight.erase(key); });
}

bool WorkQueue::send_valid_with_tokens(RenderedPage result, std::vector<Token> tokens) {
  // Measured before locking, since it walks every glyph.
  const std::uint64_t result_cost = cost(result);
  auto lock = state_.lock();
  State& s = *lock;
  // Everything is checked anew after each wait, because replace or close may have run meanwhile.
  // Only a closed queue returns true; a stored, dropped or retried result returns false.
  while (!s.closed) {
    if (!s.wanted.contains(result.key)) {
      s.in_flight.erase(result.key);
      return false;
    }
    if (!all_true(tokens)) {
      s.retry(result.key);
      changed_.notify_all();
      return false;
    }
    // An empty queue accepts a result of any size, or one above the byte limit would wait forever.
    if (s.completed.size() < s.max_results &&
        (s.completed.empty() || add(s.queued_bytes, result_cost) <= s.max_bytes)) {
      s.in_flight.erase(result.key);
      s.queued_bytes = add(s.queued_bytes, result_cost);
      s.completed.push_back(Completed{std::move(result), std::move(tokens), result_cost});
      changed_.notify_all();
      return false;
    }
    // Releases the lock while waiting. The time limit matters because clearing a token, a bare
    // atomic, wakes nobody.
    lock.wait_for(changed_, std::chrono::milliseconds(25));
  }
  s.in_flight.erase(result.key);
  return true;
}

void WorkQueue::wait_for_result(std::chrono::nanoseconds limit) {
  // Fixed once, so that wake-ups without a result do not prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto lock = state_.lock();
  while (lock->completed.empty() && !lock->closed) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    lock.wait_for(changed_, deadline - now);
  }
}

ResultReceiver::~ResultReceiver() {
  // Closing makes senders waiting for room give up.
  if (queue_) queue_->change([](State& s) { s.close(); });
}

}  // namespace tavrel::render::raster::work_queue
