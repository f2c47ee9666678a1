/*
 * Reads one Info entry through the organize library and cleans its text.
 */
#include "info_entry.h"

#include "cos/document.h"
#include "organize/info.h"
#include "platform/text.h"

namespace tavrel::engine {

std::optional<std::string> info_entry(const cos::Document& doc, std::string_view key) {
  std::optional<std::string> text = organize::info(doc, key);
  if (!text) return std::nullopt;
  // Done before trimming, since a NUL at the end would shield spaces before it.
  std::erase(*text, '\0');
  std::string_view trimmed = platform::trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace tavrel::engine
