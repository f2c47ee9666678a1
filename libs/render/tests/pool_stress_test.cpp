// The pool with the real interpreter under a caller that changes its mind
// every frame: random wanted lists at 60 Hz against a 300-page file, the
// document reopened (the pool retired and rebuilt) every few seconds. Built
// for ThreadSanitizer: it must report nothing, never deadlock, and deliver
// results only for the list of the moment.
//
// The normal suite runs 3 seconds, reopening every second. For the long run:
//   TAVREL_POOL_STRESS_SECONDS=60 tavrel_render_tests --gtest_filter='PoolStress*'
// (reopening every 10 seconds).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>

#include "pdf_fixture.h"
#include "render/pool.h"
#include "work_queue.h"

namespace tavrel::render::raster {
namespace {

using namespace std::chrono_literals;
using work_queue::Key;
using work_queue::KeyHash;
using work_queue::Tile;

constexpr std::uint64_t kPages = 300;

// Pages of text, lines and curves, each a little different.
std::string many_pages(std::uint64_t count) {
  testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string content = "0.2 0.3 0.8 rg 72 72 " + std::to_string(100 + i % 300) + " 200 re f\n";
    content += "1 0 0 RG 4 w 72 400 m 300 " + std::to_string(500 + i % 200) + " 540 300 540 700 c S\n";
    content += "BT /F1 24 Tf 72 720 Td (Page " + std::to_string(i + 1) + ") Tj ET\n";
    for (int line = 0; line < 20; ++line) {
      content += "BT /F1 10 Tf 72 " + std::to_string(660 - line * 12) +
                 " Td (The quick brown fox jumps over the lazy dog " + std::to_string(line) + ") Tj ET\n";
    }
    const int stream = pdf.add_stream("", content);
    const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) +
                             " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + std::to_string(font) +
                             " 0 R >> >> /Contents " + std::to_string(stream) + " 0 R >>");
    kids += std::to_string(page) + " 0 R ";
  }
  pdf.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  return pdf.build(catalog);
}

// A caller scrolling and zooming at random: most frames it wants what it
// wanted before, now and then it scrolls or zooms, and sometimes it wants
// something unrelated, nothing at all, or a page that does not exist.
class Caller {
 public:
  explicit Caller(std::uint32_t seed) : random_(seed) {}

  // The wanted list of the next frame.
  std::vector<Key> next(std::uint64_t generation) {
    const int roll = pick(0, 99);
    std::vector<Key> keys;
    if (roll < 1) return keys;
    if (roll < 4) {
      for (int i = pick(1, 30); i > 0; --i) {
        keys.push_back(Key{static_cast<std::uint64_t>(pick(0, kPages)), generation, std::nullopt, scales()[pick(0, 3)],
                           pick(0, 3) == 0});
      }
      return keys;
    }
    if (roll < 20) {
      position_ = static_cast<std::uint64_t>(
          std::clamp<std::int64_t>(static_cast<std::int64_t>(position_) + pick(-3, 3), 0, kPages - 1));
    }
    if (roll < 22) zoom_ = pick(0, 3);
    const float scale = scales()[zoom_];
    const auto visible = static_cast<std::uint64_t>(pick(1, 3));
    for (std::uint64_t page = position_; page < std::min(position_ + visible, kPages); ++page) {
      if (scale >= 1.5f) {
        // Zoomed in: tiles of the first visible page.
        for (std::uint32_t tile = 0; tile < 4; ++tile) {
          keys.push_back(Key{page, generation, Tile{(tile % 2) * 256, (tile / 2) * 256, 256, 256}, scale, false});
        }
      } else {
        keys.push_back(Key{page, generation, std::nullopt, scale, false});
      }
    }
    for (std::uint64_t page = position_; page < std::min(position_ + visible, kPages); ++page) {
      keys.push_back(Key{page, generation, std::nullopt, 1, true});
    }
    // Look-ahead.
    if (position_ + visible < kPages) keys.push_back(Key{position_ + visible, generation, std::nullopt, scale, false});
    return keys;
  }

 private:
  static const std::array<float, 4>& scales() {
    static const std::array<float, 4> values{0.25f, 0.5f, 1.0f, 1.5f};
    return values;
  }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::mt19937 random_;
  std::uint64_t position_ = 0;
  int zoom_ = 1;
};

void check(const RenderedPage& result) {
  if (result.error) {
    EXPECT_EQ(result.key.page, kPages) << *result.error;
    EXPECT_EQ(*result.error, "page 301 does not exist");
  } else if (result.key.text) {
    ASSERT_TRUE(result.text);
    EXPECT_FALSE(result.text->empty());
    EXPECT_EQ(result.width, 0u);
  } else {
    EXPECT_GT(result.width, 0u);
    EXPECT_EQ(result.pixels.size(), std::size_t{result.width} * result.height);
  }
}

TEST(PoolStress, RandomListsAtSixtyHertzWithReopening) {
  std::chrono::seconds total = 3s;
  std::chrono::seconds reopen_every = 1s;
  if (const char* seconds = std::getenv("TAVREL_POOL_STRESS_SECONDS")) {
    total = std::chrono::seconds(std::max(1, std::atoi(seconds)));
    reopen_every = 10s;
  }
  const cos::SharedBuffer bytes = testing::shared(many_pages(kPages));
  Caller caller(std::random_device{}());
  std::vector<Retiring> retired;
  std::uint64_t generation = 0;
  std::size_t delivered = 0, frames = 0, lists = 0;

  const auto start = std::chrono::steady_clock::now();
  auto next_frame = start;
  while (std::chrono::steady_clock::now() - start < total) {
    RenderPool pool(bytes, 3, RenderConfig{});
    ++generation;
    std::vector<Key> current;
    std::unordered_set<Key, KeyHash> wanted;
    const auto opened = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - opened < reopen_every &&
           std::chrono::steady_clock::now() - start < total) {
      ++frames;
      std::vector<Key> keys = caller.next(generation);
      if (keys != current) {
        current = std::move(keys);
        wanted = std::unordered_set<Key, KeyHash>(current.begin(), current.end());
        pool.set_queue(current);
        ++lists;
      }
      while (auto result = pool.try_recv()) {
        ASSERT_TRUE(wanted.contains(result->key)) << "a result for page " << result->key.page << " not wanted now";
        check(*result);
        ++delivered;
      }
      next_frame += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next_frame);
    }
    retired.push_back(std::move(pool).retire());
    std::erase_if(retired, [](Retiring& r) { return r.running() == 0; });
  }

  // Every old thread ends on its own.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::erase_if(retired, [](Retiring& r) { return r.running() == 0; });
  while (!retired.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    std::erase_if(retired, [](Retiring& r) { return r.running() == 0; });
  }
  EXPECT_TRUE(retired.empty()) << "render threads still running a minute after their pools were retired";
  EXPECT_GT(delivered, 0u);
  std::printf("%zu frames, %zu lists, %zu results, %llu pools\n", frames, lists, delivered,
              static_cast<unsigned long long>(generation));
}

}  // namespace
}  // namespace tavrel::render::raster
