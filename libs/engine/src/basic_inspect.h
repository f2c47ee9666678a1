// The engine's own overview of a document through the object layer, and the
// reading of document-information entries.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cos/bytes.h"
#include "engine/overview.h"
#include "render/interpreter.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::engine {

std::expected<DocInfo, OpenError> basic_inspect(const cos::SharedBuffer& bytes,
                                                const std::optional<std::string>& password,
                                                const render::Interpreter& interpreter);

// The text of one entry of the trailer's Info dictionary, NUL characters
// removed and white space trimmed; none when absent, not text, or empty.
std::optional<std::string> info_entry(const cos::Document& doc, std::string_view key);
std::optional<std::string> clean_info_text(std::string text);

}  // namespace tavrel::engine
