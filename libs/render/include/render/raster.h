// The page functions shared by the render workers and the single-page
// renderer: parse a document, render one request (a whole page, a tile or
// the text layer) within the raster limits, and build the result.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guarded.h"
#include "render/interpreter.h"
#include "render/request.h"

namespace tavrel::render::raster {

// Longest side of a whole-page raster, and its pixel count.
inline constexpr std::uint32_t kMaxSide = 8192;
inline constexpr double kMaxPixels = 64'000'000;
// Longest side of a tile, and the scale range of tiles.
inline constexpr std::uint32_t kMaxTileSide = 4096;
inline constexpr float kMinTileScale = 0.01f;
inline constexpr float kMaxTileScale = 400.0f;

// A page index as messages show it: plus one, without wrapping.
std::string page_number(std::uint64_t index);

// Parses the bytes with the password (the empty one when absent). Any
// failure, a crash of the interpreter included, gives no document.
std::shared_ptr<const Document> parse(const cos::SharedBuffer& bytes, const std::string* password,
                                      const Interpreter& interpreter = *pdf_interpreter());
// With the encryption that wrote the bytes when there is one, else with the
// password.
std::shared_ptr<const Document> parse(const cos::SharedBuffer& bytes, const std::string* password,
                                      const Encryption& encryption, const Interpreter& interpreter);

struct Rendered {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Pixels pixels;
  std::shared_ptr<const PageText> text;
};
struct PageError {
  std::string message;
  // The interpreter crashed: its document may be damaged and should be
  // parsed again.
  bool reparse = false;
  // The page fails this way whenever it is tried (it needs more memory
  // than the bound allows): a pool does not try it again.
  bool lasting = false;
};
using PageOutcome = std::expected<Rendered, PageError>;

// The raster that a request asks for once the limits are applied.
struct RasterPlan {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float scale = 1;
  std::uint32_t origin_x = 0;
  std::uint32_t origin_y = 0;
  // A tile's start within its first pixel (0 up to 1).
  float offset_x = 0;
  float offset_y = 0;
};
// Sizes the raster of a (non-text) request for a page of this geometry:
// the displayed size, the scale limits of whole pages and tiles, and the
// strict flag. The error texts are those of render_page.
std::expected<RasterPlan, std::string> plan_raster(const PageGeometry& page, bool strict,
                                                   const work_queue::Key& request);

// The failure of a request whose page needed more memory than the
// interpreter's bound: "{page|text extraction for page} {} needed more than
// {bound} of memory and was skipped; …".
std::string memory_message(const work_queue::Key& request, std::uint64_t bound);

// Renders one request. A text request runs the text extraction (a crash
// there is caught and reported with the reparse flag); a crash while
// rasterising is not caught. A page beyond the memory bound fails with
// memory_message, marked lasting.
PageOutcome render_page(const Document& pages, RenderCache& cache, const InterpreterSettings& settings, bool strict,
                        const work_queue::Key& request);

// Builds the result of a request from its outcome.
RenderedPage finish(const work_queue::Key& request, std::chrono::steady_clock::time_point start, PageOutcome outcome,
                    std::vector<RenderWarning> warnings);

// The text of a caught crash: the exception's message, else "unknown panic".
std::string panic_message(const std::exception_ptr& payload);

// Warnings shared between the interpreter's sink and the caller that renders.
using WarningList = std::shared_ptr<platform::Guarded<std::vector<RenderWarning>>>;

// The settings with a warning sink that records "content past the safety
// budget" into the list, once; other interpreter warnings are ignored.
InterpreterSettings warning_settings(InterpreterSettings settings, const WarningList& warnings);

}  // namespace tavrel::render::raster
