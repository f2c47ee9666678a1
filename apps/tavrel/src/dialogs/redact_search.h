// The redaction search dialog's draft, as far as choosing a word list
// fills it: the redaction panel replaces this with the draft it edits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tavrel::desktop::redact_ui {

// "Single word or phrase", "Multiple words or phrases", "Patterns".
enum class SearchMode : std::uint8_t { Single, Multiple, Patterns };

struct SearchDraft {
  // The number of marks the last search added.
  std::optional<std::size_t> last_count;
  // The words and phrases of the Multiple mode, one a line.
  std::string words;
  SearchMode mode = SearchMode::Single;
};

}  // namespace tavrel::desktop::redact_ui
