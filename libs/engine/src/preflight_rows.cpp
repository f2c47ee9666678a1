#include "preflight_rows.h"

#include "preflight/preflight.h"

namespace tavrel::engine {

void plug_preflight_rows(Features& features) {
  // The conversion changes the edit's copy step by step; a failure half way
  // leaves the open document as it was. Its report is the callers' to ask
  // for again by verifying.
  features.rows[Edit(Edit::ConvertToPdfA{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                          EditCtx&) -> EditResult<> {
    const auto part = edit.as<Edit::ConvertToPdfA>()->part;
    const preflight::Level level(part == 0 ? preflight::Level::A2b : preflight::Level::A3b);
    auto converted = preflight::convert(doc, level);
    if (!converted) return std::unexpected(EditError::failed(converted.error().display()));
    return {};
  };
}

}  // namespace tavrel::engine
