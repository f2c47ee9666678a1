// What the inspector and the module holding its qpdf reader agree on: the
// module's one entry point, found by name when the module is loaded.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "inspect/fallback_structure.h"

namespace tavrel::inspect::structure {

using FallbackOpening = std::expected<std::unique_ptr<FallbackStructure>, std::string>;

// Opens a view as FallbackStructure::open describes, into `out`.
using OpenQpdfStructure = void(const cos::SharedBuffer& bytes, const std::optional<std::string>& password,
                               std::uint64_t stream_limit, FallbackOpening& out);
inline constexpr const char* kOpenQpdfStructure = "tavrel_open_qpdf_structure";

}  // namespace tavrel::inspect::structure
