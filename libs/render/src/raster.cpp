/*
 * Turns one page request into pixels or text, or into an error message a user can read.
 * render_page guards the work: it checks that the file is intact before and after, and turns
 * memory-limit and unreadable-page exceptions into errors, while other exceptions from drawing
 * pass to the caller. For pixels, plan_raster first settles scale and size within the limits, then
 * the interpreter draws into a buffer of that size. finish joins the outcome, the warnings and the
 * elapsed time into the page handed back.
 */
#include "render/raster.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "render/text_extraction.h"

namespace tavrel::render::raster {
namespace {

// A4 in points: 210 mm / 25.4 * 72 is 595.2756, and 297 mm gives 841.8898.
constexpr float kA4Width = 595.2756f;
constexpr float kA4Height = 841.8898f;

// Shortest round-trip form of a float, as a user reads it.
std::string show(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

std::uint32_t raster_side(float length, float scale) {
  const float product = length * scale;
  if (!std::isfinite(product)) return 1;
  const float side = std::ceil(product - 0.01f);
  if (side < 1) return 1;
  if (side > static_cast<float>(kMaxSide)) return kMaxSide;
  return static_cast<std::uint32_t>(side);
}

std::string does_not_exist(std::uint64_t page) { return fmt::format("page {} does not exist", page_number(page)); }

// A request whose page could not be read for the reason given.
PageError unreadable(const work_queue::Key& request, std::string_view reason) {
  return PageError{fmt::format("{} {} could not be read: {}", request.text ? "text of page" : "page",
                               page_number(request.page), reason)};
}

PageError file_changed(const work_queue::Key& request) {
  return unreadable(request, "the file was truncated by another program while it was open");
}

PageOutcome render_page_unbounded(const Document& pages, RenderCache& cache, const InterpreterSettings& settings,
                                  bool strict, const work_queue::Key& request);

}  // namespace

// Page numbers count from one. Adding one to the largest index would wrap to zero, so that result
// is spelt out.
std::string page_number(std::uint64_t index) {
  if (index == std::numeric_limits<std::uint64_t>::max()) return "18446744073709551616";
  return std::to_string(index + 1);
}

// A refused file and an exception both come back as null, so callers have a single failure to
// check.
std::shared_ptr<const Document> parse(const cos::SharedBuffer& bytes, const std::string* password,
                                      const Interpreter& interpreter) {
  try {
    auto document = interpreter.open(bytes, password ? std::string_view(*password) : std::string_view());
    if (!document) return nullptr;
    return *document;
  } catch (...) {
    return nullptr;
  }
}

// When encryption is given it takes the place of the password, which is then ignored.
std::shared_ptr<const Document> parse(const cos::SharedBuffer& bytes, const std::string* password,
                                      const Encryption& encryption, const Interpreter& interpreter) {
  if (!encryption) return parse(bytes, password, interpreter);
  try {
    auto document = interpreter.open_encrypted(bytes, encryption, std::nullopt);
    if (!document) return nullptr;
    return *document;
  } catch (...) {
    return nullptr;
  }
}

std::expected<RasterPlan, std::string> plan_raster(const PageGeometry& page, bool strict,
                                                   const work_queue::Key& request) {
  // Displayed size: the overlap of media and crop box, user unit, rotation.
  float width =
      std::max(std::min(page.media_box.x1, page.crop_box.x1) - std::max(page.media_box.x0, page.crop_box.x0), 0.0f);
  float height =
      std::max(std::min(page.media_box.y1, page.crop_box.y1) - std::max(page.media_box.y0, page.crop_box.y0), 0.0f);
  constexpr float kTiny = 1.0f / 4096;
  // Written as negated comparisons so that NaN counts as tiny too. Boxes that do not overlap
  // sideways give a width of 0, and the page gets the A4 size instead of an error.
  if (!(std::abs(width) > kTiny) || !(std::abs(height) > kTiny)) {
    width = kA4Width;
    height = kA4Height;
  } else {
    width = std::max(width, 1.0f);
    height = std::max(height, 1.0f);
  }
  width *= page.user_unit;
  height *= page.user_unit;
  if (page.rotation == 90 || page.rotation == 270) std::swap(width, height);
  // The user unit can still spoil the size: a side of 1 pt with a unit of 0.3 comes to 0.3 and is
  // refused, and a huge unit can overflow to infinity.
  if (!std::isfinite(width) || !std::isfinite(height) || width < 0.5f || height < 0.5f) {
    return std::unexpected(fmt::format("page {} has an empty or invalid page box ({}×{} pt)", page_number(request.page),
                                       show(width), show(height)));
  }

  RasterPlan plan;
  // A tile returns before the whole-page limits and the strict check; its scale and size are
  // clamped into range instead of refused.
  if (request.tile) {
    const work_queue::Tile& tile = *request.tile;
    // std::clamp would let NaN through, so NaN is sorted out first.
    plan.scale = std::isnan(request.scale) ? kMinTileScale : std::clamp(request.scale, kMinTileScale, kMaxTileScale);
    plan.width = std::clamp<std::uint32_t>(tile.width, 1, kMaxTileSide);
    plan.height = std::clamp<std::uint32_t>(tile.height, 1, kMaxTileSide);
    plan.origin_x = tile.x;
    plan.origin_y = tile.y;
    // Keeps only a fraction from 0 up to but not including 1; 1.5, -0.2 and NaN all become 0.
    const auto part = [](float v) { return v >= 0 && v < 1 ? v : 0.0f; };
    plan.offset_x = part(tile.offset_x);
    plan.offset_y = part(tile.offset_y);
    return plan;
  }

  const float a = std::max(width, 1.0f);
  const float b = std::max(height, 1.0f);
  // The longer side must fit kMaxSide and the area kMaxPixels; the area grows with the square of
  // the scale, hence the root. If a * b overflows to infinity the root is 0, and the lower bound
  // keeps the scale positive.
  const float max_scale = std::max(
      std::min(static_cast<float>(kMaxSide) / std::max(a, b), std::sqrt(static_cast<float>(kMaxPixels) / (a * b))),
      std::numeric_limits<float>::min());
  const bool usable = std::isfinite(request.scale) && request.scale > 0;
  // An unusable scale, such as 0 or NaN, means the largest one allowed. In strict mode it is an
  // error instead, as is a request above the maximum.
  const float scale = usable ? std::min(request.scale, max_scale) : max_scale;
  if (strict && (!usable || request.scale > scale)) {
    return std::unexpected(fmt::format("requested page {} raster scale {} exceeds renderer limits (maximum scale {})",
                                       page_number(request.page), show(request.scale), show(scale)));
  }
  plan.scale = scale;
  plan.width = raster_side(width, scale);
  plan.height = raster_side(height, scale);
  return plan;
}

std::string memory_message(const work_queue::Key& request, std::uint64_t bound) {
  return fmt::format(
      "{} {} needed more than {} of memory and was skipped; the page may be damaged or extremely complex",
      request.text ? "text extraction for page" : "page", page_number(request.page), bound_text(bound));
}

PageOutcome render_page(const Document& pages, RenderCache& cache, const InterpreterSettings& settings, bool strict,
                        const work_queue::Key& request) {
  try {
    // What was read from a truncated file is zeros: whatever it drew is not the page.
    if (!pages.intact()) return std::unexpected(file_changed(request));
    PageOutcome outcome = render_page_unbounded(pages, cache, settings, strict, request);
    // Checked again because the file may be cut short while the page is drawn; even a successful
    // outcome is then discarded.
    if (!pages.intact()) return std::unexpected(file_changed(request));
    return outcome;
  } catch (const MemoryLimitExceeded& e) {
    return std::unexpected(PageError{memory_message(request, e.bound()), false, true});
  } catch (const PageUnreadable& e) {
    return std::unexpected(unreadable(request, e.what()));
  }
}

namespace {

PageOutcome render_page_unbounded(const Document& pages, RenderCache& cache, const InterpreterSettings& settings,
                                  bool strict, const work_queue::Key& request) {
  if (request.text) {
    try {
      std::optional<PageText> text = request.page < pages.page_count()
                                         ? text::extract_page(pages, static_cast<std::size_t>(request.page), settings)
                                         : std::nullopt;
      if (!text) return std::unexpected(PageError{does_not_exist(request.page)});
      return Rendered{0, 0, Pixels(), std::make_shared<const PageText>(std::move(*text))};
    } catch (const MemoryLimitExceeded&) {
      // Passed on so that render_page can word the error; the catch-all below would report it as a
      // crash.
      throw;
    } catch (const PageUnreadable&) {
      throw;
    } catch (...) {
      return std::unexpected(PageError{fmt::format("text extraction crashed on page {}: {}", page_number(request.page),
                                                   panic_message(std::current_exception())),
                                       true});
    }
  }

  // Compared at 64 bits, before the index is narrowed to size_t.
  if (request.page >= pages.page_count()) return std::unexpected(PageError{does_not_exist(request.page)});
  const std::size_t index = static_cast<std::size_t>(request.page);
  auto plan = plan_raster(pages.page(index), strict, request);
  if (!plan) return std::unexpected(PageError{std::move(plan.error())});

  Rendered rendered;
  rendered.width = plan->width;
  rendered.height = plan->height;
  // The interpreter fills the whole buffer before it draws.
  rendered.pixels = Pixels::for_overwrite(std::size_t{plan->width} * plan->height);
  RasterTarget target{rendered.pixels.pixels(), plan->width,    plan->height,   plan->scale,   plan->scale,
                      plan->origin_x,           plan->origin_y, plan->offset_x, plan->offset_y};
  pages.render(cache, index, settings, target);
  return rendered;
}

}  // namespace

RenderedPage finish(const work_queue::Key& request, std::chrono::steady_clock::time_point start, PageOutcome outcome,
                    std::vector<RenderWarning> warnings) {
  RenderedPage page;
  page.key = request;
  page.warnings = std::move(warnings);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed.count() > 0) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Capped at the largest 32-bit value, about 49.7 days, so that a longer time does not wrap
    // round.
    page.elapsed_ms = static_cast<std::uint32_t>(std::min<std::int64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
  }
  if (outcome) {
    page.pixels = std::move(outcome->pixels);
    page.width = outcome->width;
    page.height = outcome->height;
    page.text = std::move(outcome->text);
  } else {
    page.error = std::move(outcome.error().message);
  }
  return page;
}

// Rethrows the exception to learn its type; anything but a std::exception, a std::string or a C
// string gives the fixed text.
std::string panic_message(const std::exception_ptr& payload) {
  if (!payload) return "unknown panic";
  try {
    std::rethrow_exception(payload);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "unknown panic";
  } catch (...) {
  }
  return "unknown panic";
}

// settings is a copy, so the caller's own stay as they were. The sink holds its own reference to
// the list, which therefore lives at least as long as the sink. The warning is listed once,
// however often the interpreter reports it.
InterpreterSettings warning_settings(InterpreterSettings settings, const WarningList& warnings) {
  settings.warnings = std::make_shared<const WarningSink>([warnings](const InterpreterWarning& warning) {
    if (warning.kind != InterpreterWarning::Kind::ContentPastBudget || !warnings) return;
    warnings->with([](std::vector<RenderWarning>& list) {
      if (std::find(list.begin(), list.end(), RenderWarning::ContentPastBudget) == list.end()) {
        list.push_back(RenderWarning::ContentPastBudget);
      }
    });
  });
  return settings;
}

}  // namespace tavrel::render::raster
