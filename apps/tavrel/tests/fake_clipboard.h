// A clipboard holding what the test puts in it, for frame tests that must
// not reach the system's.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace tavrel::desktop::testing {

class FakeClipboard : public platform::Clipboard {
 public:
  std::expected<std::optional<platform::ClipImage>, platform::ClipError> image() override {
    ++image_reads;
    return held_image;
  }
  std::optional<std::string> text() override { return held_text; }
  void put_text(std::string text) override { texts.push_back(std::move(text)); }
  std::optional<std::string> put_png(std::span<const std::uint8_t> png) override {
    put.emplace_back(png.begin(), png.end());
    return std::nullopt;
  }

  std::expected<std::optional<platform::ClipImage>, platform::ClipError> held_image =
      std::optional<platform::ClipImage>();
  std::optional<std::string> held_text;
  int image_reads = 0;
  // What was put, oldest first.
  std::vector<std::string> texts;
  std::vector<std::vector<std::uint8_t>> put;
};

}  // namespace tavrel::desktop::testing
