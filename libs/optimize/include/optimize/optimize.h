// The optimiser's settings, progress values, counts and error, which its
// steps fill and its callers carry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cos/error.h"

namespace tavrel::optimize {

// How a class of images is re-encoded.
enum class Compression : std::uint8_t { Jpeg, Zip, Retain };

// The rules for one class of images (gray or colour).
struct ImageSettings {
  // The target resolution.
  double ppi = 150;
  // Images drawn strictly finer than this are downsampled.
  double above_ppi = 225;
  Compression compression = Compression::Jpeg;
  // JPEG quality 1 to 100; 0 acts as 1, above 100 as 100.
  std::uint8_t quality = 60;
  bool downsample = true;

  friend bool operator==(const ImageSettings&, const ImageSettings&) = default;
};

// The settings of one run; the defaults are the one-click reduction's.
struct OptimizeSettings {
  ImageSettings color;
  ImageSettings gray;
  bool discard_thumbnails = true;
  bool discard_alternate_images = true;
  bool discard_tags = false;
  bool discard_print_settings = false;
  bool flate_unencoded = true;
  bool remove_invalid_links = true;
  bool remove_unreferenced_dests = true;

  friend bool operator==(const OptimizeSettings&, const OptimizeSettings&) = default;
};

// What the progress callback is told.
struct Stage {
  enum class Kind : std::uint8_t { Images, CleanUp };
  Kind kind = Kind::Images;
  // Images: before candidate `done` of `total`, and {total, total} after.
  std::uint64_t done = 0;
  std::uint64_t total = 0;

  static Stage images(std::uint64_t done, std::uint64_t total) { return {Kind::Images, done, total}; }
  static Stage clean_up() { return {Kind::CleanUp, 0, 0}; }
  friend bool operator==(const Stage&, const Stage&) = default;
};

// Answers true to go on, false to stop; called on the running thread.
using Progress = std::function<bool(const Stage&)>;

// What a run did; a step whose setting is off adds nothing.
struct OptimizeCounts {
  std::uint64_t images = 0;
  std::uint64_t images_resampled = 0;
  std::uint64_t images_recompressed = 0;
  std::uint64_t image_bytes_before = 0;
  std::uint64_t image_bytes_after = 0;
  std::uint64_t thumbnails = 0;
  std::uint64_t alternate_images = 0;
  std::uint64_t print_settings_removed = 0;
  std::uint64_t streams_compressed = 0;
  std::uint64_t invalid_links = 0;
  std::uint64_t invalid_bookmarks = 0;
  std::uint64_t unreferenced_dests = 0;
  std::uint64_t unused_xobjects = 0;
  bool tags_removed = false;

  friend bool operator==(const OptimizeCounts&, const OptimizeCounts&) = default;
};

class OptimizeError {
 public:
  enum class Kind : std::uint8_t { NoPageTree, Cos, Cancelled };

  static OptimizeError no_page_tree() { return OptimizeError(Kind::NoPageTree); }
  static OptimizeError cos(cos::CosError error) {
    OptimizeError e(Kind::Cos);
    e.cos_ = std::move(error);
    return e;
  }
  static OptimizeError cancelled() { return OptimizeError(Kind::Cancelled); }

  Kind kind() const { return kind_; }
  // Cos only.
  const cos::CosError& cos_error() const { return cos_; }
  std::string display() const;

  friend bool operator==(const OptimizeError&, const OptimizeError&) = default;

 private:
  explicit OptimizeError(Kind kind) : kind_(kind) {}
  Kind kind_;
  cos::CosError cos_ = cos::CosError::truncated();
};

}  // namespace tavrel::optimize
