// What the recognition engine's module gives the library: characters with
// their boxes, line by line, a space between two words. The module links the
// engine; the library loads it on first use.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "ocr/ocr.h"

namespace tavrel::ocr {

// One character as the engine read it, its box in image pixels; a word
// break is a character " " (its box unused).
using Glyph = Word;
using GlyphLine = std::vector<Glyph>;

// One engine instance: not safe for concurrent calls.
class Recognizer {
 public:
  virtual ~Recognizer() = default;
  // `channels` is 1 or 3.
  virtual std::expected<std::vector<GlyphLine>, std::string> read(const std::uint8_t* pixels, std::uint32_t width,
                                                                  std::uint32_t height, std::uint32_t channels,
                                                                  float dpi) = 0;
};

using RecognizerOpening = std::expected<std::unique_ptr<Recognizer>, std::string>;
// The module's entry point: an instance over the model in `folder`, or the
// engine's message.
using OpenRecognizer = void(const std::string& folder, RecognizerOpening& out);
inline constexpr const char* kOpenRecognizer = "tavrel_ocr_open_recognizer";

// The answer built from the engine's lines: words split at spaces, each
// boxed by the union of its characters, blank words and empty lines left out.
std::vector<Line> assemble(const std::vector<GlyphLine>& lines);

// The image as the engine takes it (grey or RGB) after the checks, with its
// channel count; the error before anything reaches the engine.
struct EngineImage {
  std::vector<std::uint8_t> rgb;  // filled only when the input was RGBA
  const std::uint8_t* data = nullptr;
  std::uint32_t channels = 0;
};
std::expected<EngineImage, OcrError> engine_image(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                  std::uint32_t height);

}  // namespace tavrel::ocr
