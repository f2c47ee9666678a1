#include "inspect/inspect.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "cos/document.h"
#include "inspect/fallback_structure.h"
#include "inspect/inspector.h"
#include "inspect/lazy_structure.h"
#include "render/raster.h"

namespace tavrel::inspect {

using render::Document;
using render::Interpreter;
using render::OpenError;
using render::PageGeometry;
using render::ParseFailure;
using render::PdfVersion;

namespace {

constexpr const char* kRebuiltPageTreeWarning =
    "The page tree could not be read as it stands; it was rebuilt to display this file";

// Runs a step that may throw; a failure becomes its message.
template <class F>
auto guarded(F&& step) -> std::expected<decltype(step()), std::string> {
  try {
    return step();
  } catch (...) {
    return std::unexpected(render::raster::panic_message(std::current_exception()));
  }
}

// The structure read through the object layer, when that reading is
// faithful: no repair was needed, the view sees the interpreter's pages,
// and every object the walk touched could be read.
std::optional<DocInfo> object_layer_structure(const cos::SharedBuffer& bytes,
                                              const std::optional<std::string>& password, const DocInfo& start,
                                              Scope scope) {
  auto doc = cos::Document::open_with_stream_limit(bytes, password, kInspectStreamLimit);
  if (!doc || !doc->repair_notes().empty()) return std::nullopt;
  auto view = structure::LazyStructure::create(std::move(*doc));
  if (!view) return std::nullopt;
  DocInfo info = start;
  const Inspector inspector(*view);
  if (inspector.page_count() != info.pages.size()) return std::nullopt;
  inspector.fill(info, scope);
  if (view->damaged()) return std::nullopt;
  return info;
}

}  // namespace

PageInfo page_info(std::size_t index, const PageGeometry& g) {
  // The visible part of the two boxes; a NaN edge of the crop box takes the
  // media box's.
  const auto lower = [](float a, float b) { return std::isnan(a) ? b : std::max(a, b); };
  PageInfo page;
  Rect& box = page.crop_box;
  box.x0 = lower(g.crop_box.x0, g.media_box.x0);
  box.y0 = lower(g.crop_box.y0, g.media_box.y0);
  box.x1 = std::max(box.x0, std::min(g.crop_box.x1, g.media_box.x1));
  box.y1 = std::max(box.y0, std::min(g.crop_box.y1, g.media_box.y1));
  float w = box.x1 - box.x0;
  float h = box.y1 - box.y0;
  if (std::fabs(w) <= 0x1p-12f || std::fabs(h) <= 0x1p-12f) {
    // An empty page is shown at A4.
    w = 595.2756f;
    h = 841.8898f;
  } else {
    w = std::max(w, 1.0f);
    h = std::max(h, 1.0f);
  }
  w *= g.user_unit;
  h *= g.user_unit;
  if (g.rotation == 90 || g.rotation == 270) std::swap(w, h);
  if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) {
    w = 612;
    h = 792;
  }
  page.width = w;
  page.height = h;
  page.rotation = g.rotation;
  page.label = std::to_string(index + 1);
  return page;
}

std::expected<DocInfo, OpenError> inspect(const cos::SharedBuffer& bytes, const std::optional<std::string>& password,
                                          Scope scope) {
  return inspect(bytes, password, *render::pdf_interpreter(), scope);
}

std::expected<DocInfo, OpenError> inspect(const cos::SharedBuffer& bytes, const std::optional<std::string>& password,
                                          const Interpreter& interpreter, Scope scope) {
  auto parsed = guarded([&] { return interpreter.open(bytes, password.value_or("")); });
  if (!parsed) return std::unexpected(OpenError::not_pdf(fmt::format("the parser crashed: {}", parsed.error())));
  if (!*parsed) {
    const ParseFailure& failure = parsed->error();
    switch (failure.kind) {
      case ParseFailure::Kind::Password:
        return std::unexpected(password ? OpenError::wrong_password() : OpenError::password_required());
      case ParseFailure::Kind::Encryption:
        return std::unexpected(OpenError::other(fmt::format("encryption not supported: {}", failure.message)));
      case ParseFailure::Kind::Structure: break;
    }
    return std::unexpected(OpenError::not_pdf("no readable page tree or cross-reference data was found"));
  }
  const Document& pdf = ***parsed;

  DocInfo info;
  const PdfVersion version = pdf.version();
  info.pdf_version = fmt::format("{}.{}", version.major, version.minor);
  info.file_size = bytes ? bytes->size() : 0;
  auto pages = guarded([&] {
    std::vector<PageInfo> list;
    const std::size_t count = pdf.page_count();
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) list.push_back(page_info(i, pdf.page(i)));
    return list;
  });
  if (!pages) {
    return std::unexpected(OpenError::not_pdf(fmt::format("the page tree could not be read: {}", pages.error())));
  }
  info.pages = std::move(*pages);

  // A crash of the first reading is dropped: the fallback reads the file
  // afresh.
  auto structured = guarded([&] { return object_layer_structure(bytes, password, info, scope); });
  std::optional<DocInfo> result = structured ? std::move(*structured) : std::nullopt;
  if (!result) {
    auto fallback = guarded([&]() -> std::expected<DocInfo, std::string> {
      auto view = structure::FallbackStructure::open(bytes, password, kInspectStreamLimit);
      if (!view) {
        return std::unexpected(
            fmt::format("Some document structure (bookmarks, comments, fields) could not be read: {}", view.error()));
      }
      DocInfo read = info;
      const Inspector inspector(**view);
      inspector.fill(read, scope);
      return read;
    });
    if (!fallback) {
      info.warnings.push_back(
          fmt::format("Document structure inspection crashed and was skipped: {}", fallback.error()));
    } else if (!*fallback) {
      info.warnings.push_back(std::move(fallback->error()));
    } else {
      result = std::move(**fallback);
    }
  }
  if (result) {
    result->pdf_version = std::move(info.pdf_version);
    result->file_size = info.file_size;
    info = std::move(*result);
  }
  if (info.pages.empty()) return std::unexpected(OpenError::not_pdf("the document has no pages"));
  if (pdf.page_tree_rebuilt()) {
    info.page_tree_rebuilt = true;
    info.warnings.push_back(kRebuiltPageTreeWarning);
  }
  return info;
}

}  // namespace tavrel::inspect
