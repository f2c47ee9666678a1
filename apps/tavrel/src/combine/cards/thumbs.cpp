/*
 * Keeps the rendered page pictures and runs the small pools that make them. While a frame is
 * drawn, look reads entries and stamps them with the current tick, and wants gather; finish then
 * runs once at the end. Its order matters: entries and jobs no longer shown go first, results come
 * in next and free their pools, then new jobs start, memory is trimmed and the next repaint is
 * planned. A pool moves from jobs to idle or retiring, and its threads count against the limit in
 * all three places.
 */
#include "combine/cards/thumbs.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "render/pool.h"

namespace tavrel::desktop::combine_grid {

namespace {

constexpr double kIdleSeconds = 2.0;
constexpr std::size_t kResultsPerFrame = 4;
// This is 8 MiB, tested before each result is taken, so the last picture of a frame may carry the
// total past it.
constexpr std::uint64_t kUploadPerFrame = 0x800000;
constexpr std::size_t kMostIdle = 3;

// A pool of the render library with one worker.
class LibraryPool final : public ThumbPool {
 public:
  explicit LibraryPool(render::raster::RenderPool pool) : pool_(std::move(pool)) {}
  void set_queue(const std::vector<RenderRequest>& wanted) override { pool_->set_queue(wanted); }
  std::optional<render::RenderedPage> try_recv() override { return pool_->try_recv(); }
  bool renders_inline() const override { return pool_->renders_inline(); }
  std::size_t threads() const override { return pool_ ? pool_->threads() : 0; }
  std::function<std::size_t()> retire() override {
    if (!pool_) return [] { return std::size_t{0}; };
    // std::function needs a copyable callable, so the handle is held by a shared pointer. The
    // returned counter owns it and keeps working after this object is destroyed, which
    // Thumbs::retire does right away.
    auto threads = std::make_shared<render::raster::Retiring>(std::move(*pool_).retire());
    pool_.reset();
    return [threads] { return threads->running(); };
  }

 private:
  std::optional<render::raster::RenderPool> pool_;
};

}  // namespace

std::string debug_form(const ThumbState& state) {
  struct Form {
    std::string operator()(const ThumbNone&) const { return "None"; }
    std::string operator()(const ThumbPending&) const { return "Pending"; }
    std::string operator()(const ThumbReady& r) const {
      return fmt::format("Ready {{ page: {}, width: {}, height: {} }}", r.page, r.width, r.height);
    }
    std::string operator()(const ThumbFailed& f) const {
      std::string out = "Failed(\"";
      for (const char c : f.failure) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
          out += '\\';
          out += c;
        } else if (c == '\n') {
          out += "\\n";
        } else if (c == '\t') {
          out += "\\t";
        } else if (c == '\r') {
          out += "\\r";
        } else if (u < 0x20 || u == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", u);
        } else {
          out += c;
        }
      }
      return out + "\")";
    }
  };
  return std::visit(Form{}, state);
}

Thumbs::Thumbs() {
  make_pool = [](const Want& want) -> std::unique_ptr<ThumbPool> {
    render::RenderConfig config;
    config.password = want.password;
    return std::make_unique<LibraryPool>(
        render::raster::RenderPool::with_mode(want.data, 1, std::move(config), false).without_replacements());
  };
}

Look Thumbs::look(const ThumbKey& key, const ThumbSource& source, ThumbSize size) {
  const auto it = entries.find(key);
  // A picture of other bytes, another generation or another page counts as missing, and its entry
  // isn't stamped as seen.
  if (it == entries.end() || it->second.source != source) return LookWaiting{};
  ThumbEntry& e = it->second;
  // The stamp keeps finish from evicting this entry in the same frame, even when it is drawn only
  // as a stale picture.
  e.seen = tick;
  if (e.texture) {
    if (e.size == size) return LookCurrent{e.texture};
    return LookWaiting{e.texture};
  }
  if (e.failure) return LookFailed{*e.failure};
  return LookWaiting{};
}

// An existing texture wins over a running job, so a card being redrawn at a new size still reports
// Ready, with the size of the texture it holds.
ThumbState Thumbs::state(const ThumbKey& key) const {
  if (const auto it = entries.find(key); it != entries.end()) {
    if (it->second.texture) {
      const ui::Vec2 size = it->second.texture.size();
      const auto side = [](float v) {
        // The constant becomes 2^32 as a float, and converting a value that large to 32 bits would
        // be undefined; negative sides become 0.
        return v >= 4294967295.0f ? ~std::uint32_t{0} : static_cast<std::uint32_t>(std::max(v, 0.0f));
      };
      return ThumbReady{it->second.source.page, side(size.x), side(size.y)};
    }
    if (it->second.failure) return ThumbFailed{*it->second.failure};
  }
  if (std::ranges::any_of(jobs, [&](const ThumbJob& j) { return j.key == key; })) return ThumbPending{};
  return ThumbNone{};
}

bool Thumbs::still_shown(const ThumbKey& key, const ThumbSource& source, const std::map<std::uint64_t, Shown>& shown,
                         const std::optional<ThumbSource>& preview) const {
  if (key == kPreviewKey) return preview && *preview == source;
  const auto it = shown.find(key.first);
  if (it == shown.end()) return false;
  // The binary search needs the pages in ascending order, as Shown promises.
  return source.page == key.second && it->second.buffer == source.buffer &&
         it->second.generation == source.generation && std::ranges::binary_search(it->second.pages, key.second);
}

void Thumbs::retire(std::unique_ptr<ThumbPool> pool) {
  if (pool) retiring.push_back(pool->retire());
}

// The retiring counters are kept, so threads that still finish count against the limit if the tab
// is used again.
void Thumbs::clear() {
  entries.clear();
  wants.clear();
  for (ThumbJob& j : jobs) retire(std::move(j.pool));
  jobs.clear();
  for (Open& o : idle) retire(std::move(o.pool));
  idle.clear();
}

void Thumbs::finish(ui::Context& ctx, const std::map<std::uint64_t, Shown>& shown,
                    const std::optional<ThumbSource>& preview) {
  const double now = ctx.input().time;

  // What the page no longer shows goes, with the jobs making it.
  std::erase_if(entries, [&](const auto& e) { return !still_shown(e.first, e.second.source, shown, preview); });
  for (std::size_t i = 0; i < jobs.size();) {
    if (still_shown(jobs[i].key, jobs[i].source, shown, preview)) {
      ++i;
      continue;
    }
    // Retiring the pool, where dropping it would lose the count, keeps its threads within the
    // limit until they end.
    retire(std::move(jobs[i].pool));
    jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (std::size_t i = 0; i < idle.size();) {
    if (now - idle[i].idle_since < kIdleSeconds) {
      ++i;
      continue;
    }
    retire(std::move(idle[i].pool));
    idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // Results, a few a frame.
  const auto max_side = static_cast<std::uint32_t>(std::max(ctx.max_texture_side(), 0));
  bool inline_polled = false;
  std::size_t taken = 0;
  std::uint64_t uploaded = 0;
  for (std::size_t i = 0; i < jobs.size() && taken < kResultsPerFrame && uploaded < kUploadPerFrame;) {
    ThumbJob& job = jobs[i];
    const bool on_this_thread = job.pool->renders_inline();
    // An inline pool draws on this thread, so at most one is polled a frame.
    if (on_this_thread && inline_polled) {
      ++i;
      continue;
    }
    inline_polled = inline_polled || on_this_thread;
    std::optional<render::RenderedPage> got = job.pool->try_recv();
    // A result for another request is dropped. A threaded pool is then polled again on a later
    // frame, but an inline one with nothing to give is recorded as failed.
    if (got && key_of(got->key) != job.request) got.reset();
    if (!got && !on_this_thread) {
      ++i;
      continue;
    }
    ThumbEntry entry;
    entry.source = job.source;
    entry.size = job.size;
    entry.seen = tick;
    bool render_failed = false;
    if (!got) {
      entry.failure = "the page wasn't drawn";
      render_failed = true;
    } else if (got->error) {
      entry.failure = *got->error;
      render_failed = true;
    } else {
      const std::uint32_t limit = std::min(job.key == kPreviewKey ? 2048u : 1536u, max_side);
      const std::uint32_t w = got->width;
      const std::uint32_t h = got->height;
      // Here the render itself worked, so render_failed stays false and the pool may still be
      // reused, though the picture is refused.
      if (w == 0 || h == 0 || w > limit || h > limit) {
        entry.failure = fmt::format("the thumbnail came back {}\u00d7{} pixels", w, h);
      } else if (got->pixels.size() != static_cast<std::size_t>(w) * h) {
        entry.failure = "the thumbnail came back incomplete";
      } else {
        entry.texture =
            ctx.load_texture_premultiplied(fmt::format("combine-thumb-{}-{}", job.key.first, job.key.second),
                                           static_cast<int>(w), static_cast<int>(h), got->pixels.bytes());
        entry.bytes = image_bytes(w, h);
        uploaded = add_saturating(uploaded, entry.bytes);
      }
    }
    ++taken;
    // Pool, key and source leave the job before the last job is moved into its place. The index
    // isn't advanced, so the moved job is examined next.
    std::unique_ptr<ThumbPool> pool = std::move(job.pool);
    const ThumbKey key = job.key;
    const ThumbSource source = job.source;
    if (i + 1 != jobs.size()) jobs[i] = std::move(jobs.back());
    jobs.pop_back();
    entries.insert_or_assign(key, std::move(entry));
    if (render_failed || pool->threads() > 1 || idle.size() >= kMostIdle) {
      retire(std::move(pool));
    } else {
      idle.push_back({std::move(pool), source.buffer, source.generation, now});
    }
  }

  // The preview first, then the cards in view, then those out of sight.
  std::vector<Want> order = std::move(wants);
  wants.clear();
  // False sorts before true: the preview gives {false, …}, a visible card {true, false}, a hidden
  // one {true, true}. The stable sort keeps the asking order within each group.
  std::ranges::stable_sort(order, {}, [](const Want& w) { return std::pair{w.key != kPreviewKey, !w.visible}; });
  const auto inline_job = [&] {
    return std::ranges::any_of(jobs, [](const ThumbJob& j) { return j.pool->renders_inline(); });
  };
  // The count starts full, so a frame that polled an inline pool or still has one waiting opens no
  // new pool; reusing an idle one stays possible.
  std::size_t threads = kThumbThreads;
  if (!inline_polled && !inline_job()) {
    threads = 0;
    std::erase_if(retiring, [&](const std::function<std::size_t()>& running) {
      const std::size_t n = running();
      threads = add_saturating(threads, n);
      return n == 0;
    });
    for (const ThumbJob& j : jobs) threads = add_saturating(threads, j.pool->threads());
    for (const Open& o : idle) threads = add_saturating(threads, o.pool->threads());
  }
  bool deferred = false;
  for (const Want& want : order) {
    if (!still_shown(want.key, want.source, shown, preview)) continue;
    if (std::ranges::any_of(jobs, [&](const ThumbJob& j) { return j.key == want.key; })) continue;
    if (const auto it = entries.find(want.key);
        it != entries.end() && it->second.source == want.source && it->second.size == want.size) {
      continue;
    }
    std::unique_ptr<ThumbPool> pool;
    const bool inline_busy = inline_job();
    // Reuse needs no free thread, because the idle pool's thread is already counted.
    const auto reusable = std::ranges::find_if(idle, [&](const Open& o) {
      return o.buffer == want.source.buffer && o.generation == want.source.generation &&
             (!o.pool->renders_inline() || !inline_busy);
    });
    if (reusable != idle.end()) {
      pool = std::move(reusable->pool);
      idle.erase(reusable);
    } else if (threads < kThumbThreads && make_pool) {
      pool = make_pool(want);
      if (!pool) continue;
      threads = add_saturating(threads, 1);
    } else {
      // Out of threads: the pool idle longest makes room for a later frame.
      if (!idle.empty()) {
        const auto oldest = std::ranges::min_element(idle, {}, &Open::idle_since);
        retire(std::move(oldest->pool));
        idle.erase(oldest);
      }
      // The retired pool may need time to end, so the remaining wants wait. They were cleared
      // above and must be asked for again, which the repaint in 0.1 seconds gives a chance to do.
      deferred = true;
      break;
    }
    // An inline pool fills the count, so no second pool is opened in this frame.
    if (pool->renders_inline()) threads = kThumbThreads;
    ++last_request;
    pool->set_queue({request(want.source.page, last_request, want.scale)});
    jobs.push_back({std::move(pool), want.key, want.source, want.size, last_request});
  }

  // Card pictures within the budget, the least recently seen going first.
  std::uint64_t held = 0;
  std::vector<std::pair<std::pair<std::uint64_t, ThumbKey>, std::uint64_t>> old;
  for (const auto& [key, e] : entries) {
    if (key == kPreviewKey) continue;
    held = add_saturating(held, e.bytes);
    // Pictures drawn or made in this frame are never candidates, so the total can stay above the
    // budget when the cards in view need more.
    if (e.seen != tick && e.bytes > 0) old.push_back({{e.seen, key}, e.bytes});
  }
  if (held > kThumbBudget) {
    std::ranges::sort(old);
    for (const auto& [at, bytes] : old) {
      if (held <= kThumbBudget) break;
      entries.erase(at.second);
      held -= bytes;
    }
  }

  // Results and inline work want a frame at once and threaded jobs are polled about every 16 ms.
  // With idle pools alone, one late frame is enough to let them expire.
  if (taken > 0 || inline_job()) {
    ctx.request_repaint();
  } else if (!jobs.empty()) {
    ctx.request_repaint_after(0.016);
  } else if (deferred) {
    ctx.request_repaint_after(0.1);
  } else if (!idle.empty()) {
    ctx.request_repaint_after(kIdleSeconds);
  }
  // The tick moves last, since the stamps of this frame are compared with it above.
  ++tick;
}

}  // namespace tavrel::desktop::combine_grid
