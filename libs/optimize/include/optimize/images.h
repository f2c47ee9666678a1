// The image pass: where each image is drawn and how finely, and images
// downsampled and re-encoded by the rules of their colour class, replaced
// only where the result is smaller.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "content/matrix.h"
#include "cos/document.h"
#include "optimize/optimize.h"

namespace tavrel::content {
struct Parsed;
}

namespace tavrel::optimize::images {

using Samples = std::vector<std::uint8_t>;

// An image's lowest resolution over its placements, in pixels per inch of
// default user space, by its reference as the /XObject entry gives it.
using Resolutions = std::map<cos::ObjRef, double>;

// Operations a measurement walks at most; past them it gives up.
inline constexpr std::uint64_t kMeasureOps = 10'000'000;
// Forms nest at most this deep; forms drawn from shallower content are
// walked at each drawing.
inline constexpr std::uint32_t kMaxDepth = 12;
inline constexpr std::uint32_t kRewalkBelow = 5;

// What one measurement shares across pages and nesting levels.
struct Measure {
  std::unordered_set<cos::ObjRef> forms_seen;
  // Each form's operations, parsed once.
  std::unordered_map<cos::ObjRef, std::shared_ptr<const content::Parsed>> parsed;
  // Each form with resources of its own, by the linear part (a b c d) and
  // the depth it was walked under: drawn again so, it records nothing new.
  std::set<std::tuple<cos::ObjRef, double, double, double, double, std::uint32_t>> walked;
  std::uint64_t ops = 0;
  // Too many operations: the table is not to be trusted.
  bool gave_up = false;
};

// The table for the pages, in page order; none when the measurement gave up.
std::optional<Resolutions> effective_resolutions(const cos::Document& doc, std::span<const cos::ObjRef> pages);
void walk(const cos::Document& doc, std::span<const std::uint8_t> content, const cos::Dict* resources,
          const content::Matrix& start, std::uint32_t depth, Measure& measure, Resolutions& table);
// One element of a /Contents array: a stream's decoded data and a line
// feed; a stream that fails to decode gives the line feed alone; anything
// else nothing.
cos::Buffer content_bytes(const cos::Document& doc, const cos::Object& element);

// DCT (true), lossless filters only (false), or anything else (none).
std::optional<bool> is_dct(const cos::Dict& dict);
// 8-bit samples of 1 (gray) or 3 (RGB) components, width × height of them.
std::optional<Samples> pixels(const cos::Stream& image, unsigned components);
// Catmull-Rom resampling to the new size.
std::optional<Samples> resample(std::span<const std::uint8_t> samples, unsigned components, std::uint32_t width,
                                std::uint32_t height, std::uint32_t new_width, std::uint32_t new_height);
// A new image stream of the samples.
std::optional<cos::Stream> image_stream(const cos::Dict& old, std::span<const std::uint8_t> samples,
                                        unsigned components, std::uint32_t width, std::uint32_t height,
                                        Compression compression, std::uint8_t quality, bool was_dct);

// One candidate drawn at `ppi`; replaced when every condition holds and the
// result is smaller.
void process(cos::Document& doc, cos::ObjRef image, double ppi, const OptimizeSettings& settings,
             OptimizeCounts& counts);
// The pass over every candidate, with the progress reports.
std::expected<void, OptimizeError> run(cos::Document& doc, std::span<const cos::ObjRef> pages,
                                       const OptimizeSettings& settings, const Progress& progress,
                                       OptimizeCounts& counts);

}  // namespace tavrel::optimize::images
