// An interpreter that answers as told, whatever the bytes, so that limits,
// failures and crashes of the callers can be tested exactly.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "render/interpreter.h"

namespace tavrel::render::testing {

inline PageGeometry box(float w, float h) { return {{0, 0, w, h}, {0, 0, w, h}, 1, 0}; }

// Pages of the given geometry; rendering paints them grey and reports one
// warning, and each page's text is one "x". The pages named in
// `crash_raster` / `crash_text` throw; `crash_page` makes every page's
// geometry throw and `crash_open` the opening itself.
struct Script {
  std::vector<PageGeometry> pages;
  std::optional<std::size_t> crash_raster;
  std::optional<std::size_t> crash_text;
  std::optional<ParseFailure> failure = std::nullopt;
  bool crash_open = false;
  bool crash_page = false;
  PdfVersion version{1, 4};
};

class FakeDocument final : public Document {
 public:
  explicit FakeDocument(Script script) : script_(std::move(script)) {}
  std::size_t page_count() const override { return script_.pages.size(); }
  PageGeometry page(std::size_t index) const override {
    if (script_.crash_page) throw std::runtime_error("page boom");
    return script_.pages.at(index);
  }
  PdfVersion version() const override { return script_.version; }
  std::unique_ptr<RenderCache> new_cache() const override { return std::make_unique<RenderCache>(); }
  void render(RenderCache&, std::size_t index, const InterpreterSettings& settings,
              const RasterTarget& target) const override {
    if (script_.crash_raster == index) throw std::runtime_error("raster boom");
    if (settings.warnings) (*settings.warnings)({InterpreterWarning::Kind::ContentPastBudget, "budget"});
    for (Rgba& p : target.pixels) p = {128, 128, 128, 255};
  }
  std::optional<PageText> extract_text(std::size_t index, const InterpreterSettings&) const override {
    if (index >= script_.pages.size()) return std::nullopt;
    if (script_.crash_text == index) throw std::runtime_error("text boom");
    TextGlyph g;
    g.text = "x";
    return PageText({g}, {0}, {false});
  }

 private:
  Script script_;
};

// Counts its openings; the password "wrong" is refused.
class FakeInterpreter final : public Interpreter {
 public:
  explicit FakeInterpreter(Script script) : script_(std::move(script)) {}
  std::expected<std::shared_ptr<const Document>, ParseFailure> open(cos::SharedBuffer,
                                                                    std::string_view password) const override {
    ++opens;
    if (script_.crash_open) throw std::runtime_error("open boom");
    if (script_.failure) return std::unexpected(*script_.failure);
    if (password == "wrong") return std::unexpected(ParseFailure{ParseFailure::Kind::Password, ""});
    return std::make_shared<FakeDocument>(script_);
  }
  mutable std::atomic<int> opens{0};

 private:
  Script script_;
};

}  // namespace tavrel::render::testing
