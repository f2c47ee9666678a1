// The pictures of the combine page's cards and preview: asked for while the
// cards draw, rendered at the frame's end by small render pools of their
// own (at most three threads, counting pools that still finish), taken in a
// few a frame, and held within 32 MiB of textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "canvas/render/render_queue.h"
#include "cos/bytes.h"
#include "ui/context.h"

namespace tavrel::desktop::combine_grid {

// (source, slot): a card's file origin and page; the preview has its own.
using ThumbKey = std::pair<std::uint64_t, std::size_t>;
inline constexpr ThumbKey kPreviewKey{~std::uint64_t{0}, 0};
// The texture memory card pictures are held within.
inline constexpr std::uint64_t kThumbBudget = 32ull << 20;
inline constexpr std::size_t kThumbThreads = 3;

struct ThumbSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(ThumbSize, ThumbSize) = default;
};

// What a picture is made from: the file's loaded bytes (by identity), their
// generation, the page.
struct ThumbSource {
  const void* buffer = nullptr;
  std::uint64_t generation = 0;
  std::size_t page = 0;
  friend bool operator==(const ThumbSource&, const ThumbSource&) = default;
};

// A render pool as the cache uses it; tests give scripted ones.
class ThumbPool : public RenderSource {
 public:
  virtual std::size_t threads() const = 0;
  // Gives the pool up; the result counts its threads until they end.
  virtual std::function<std::size_t()> retire() = 0;
};

struct Want {
  cos::SharedBuffer data;
  ThumbKey key;
  ThumbSource source;
  ThumbSize size;
  std::shared_ptr<const std::string> password;
  float scale = 0;
  bool visible = false;
};

struct ThumbEntry {
  ui::TextureHandle texture;
  std::optional<std::string> failure;
  ThumbSource source;
  ThumbSize size;
  std::uint64_t seen = 0;
  std::uint64_t bytes = 0;
};

struct ThumbJob {
  std::unique_ptr<ThumbPool> pool;
  ThumbKey key;
  ThumbSource source;
  ThumbSize size;
  std::uint64_t request = 0;
};

struct Open {
  std::unique_ptr<ThumbPool> pool;
  const void* buffer = nullptr;
  std::uint64_t generation = 0;
  double idle_since = 0;
};

// What `look` finds: the picture to draw, one of another size to draw while
// the new one is made (or nothing yet), or why there is none.
struct LookCurrent {
  ui::TextureHandle texture;
};
struct LookWaiting {
  ui::TextureHandle stale;
};
struct LookFailed {
  std::string failure;
};
using Look = std::variant<LookCurrent, LookWaiting, LookFailed>;

// A thumbnail as the state report tells it.
struct ThumbNone {};
struct ThumbPending {};
struct ThumbReady {
  std::size_t page = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
struct ThumbFailed {
  std::string failure;
};
using ThumbState = std::variant<ThumbNone, ThumbPending, ThumbReady, ThumbFailed>;
// "None", "Pending", "Ready { page: 0, width: 96, height: 128 }",
// "Failed(\"…\")" with quotes, backslashes and control characters escaped.
std::string debug_form(const ThumbState& state);

// The pages the page shows of one source this frame, ascending, and the
// bytes of the first file with that source.
struct Shown {
  std::vector<std::size_t> pages;
  const void* buffer = nullptr;
  std::uint64_t generation = 0;
};

struct ThumbKeyHash {
  std::size_t operator()(const ThumbKey& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.first * 0x9E3779B97F4A7C15ull ^ k.second);
  }
};

class Thumbs {
 public:
  std::vector<ThumbJob> jobs;
  std::vector<Open> idle;
  std::vector<std::function<std::size_t()>> retiring;
  std::vector<Want> wants;
  std::unordered_map<ThumbKey, ThumbEntry, ThumbKeyHash> entries;
  std::uint64_t tick = 0;
  std::uint64_t last_request = 0;
  // Makes the pool of a new job: one worker over the want's bytes and
  // password (tests put scripted pools here).
  std::function<std::unique_ptr<ThumbPool>(const Want&)> make_pool;

  Thumbs();

  Look look(const ThumbKey& key, const ThumbSource& source, ThumbSize size);
  ThumbState state(const ThumbKey& key) const;

  // The frame's end: drops what is no longer shown, takes results in,
  // starts jobs for the wants, bounds the memory, asks for the next
  // repaint.
  void finish(ui::Context& ctx, const std::map<std::uint64_t, Shown>& shown, const std::optional<ThumbSource>& preview);
  // The tab closed: every entry and want dropped, every pool retired.
  void clear();

 private:
  bool still_shown(const ThumbKey& key, const ThumbSource& source, const std::map<std::uint64_t, Shown>& shown,
                   const std::optional<ThumbSource>& preview) const;
  void retire(std::unique_ptr<ThumbPool> pool);
};

}  // namespace tavrel::desktop::combine_grid
