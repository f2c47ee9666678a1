// The document overview that `info` and the robustness check show: the
// engine's inspection (version, pages, metadata, encryption) with the
// counts of the document's structure read through the inspector's views.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "cos/bytes.h"
#include "render/config.h"
#include "render/inspect_records.h"

namespace tavrel::cli {

// Fills the metadata, flags, pages, warnings, outline (titles and nesting
// only), annotations (subtype, page, rectangle), links, fields, layers and
// attachments. Page labels are the page numbers.
std::expected<render::inspect::DocInfo, render::OpenError> inspect_document(const cos::SharedBuffer& bytes,
                                                                            const std::optional<std::string>& password);

}  // namespace tavrel::cli
