// The redaction dialogs' working copies, kept for the whole run and not
// saved, and what their confirmations say: Mark Page Range, prepared by its
// command, and the categories of Remove hidden information. Applying marks,
// removing hidden items and sanitising are each one undo step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tavrel::desktop {

struct RoomContext;

namespace redact_ui {

// Mark Page Range for redaction: the current page, or `first` to `last`
// (1-based).
struct RedactPagesDraft {
  bool current_page = true;
  std::size_t first = 1;
  std::size_t last = 1;
};

// One category of Remove hidden information: how many items it found, its
// engine code and whether it is checked.
struct HiddenCategory {
  std::size_t count = 0;
  std::uint8_t code = 0;
  bool checked = false;
};

struct Drafts {
  RedactPagesDraft pages;
  std::vector<HiddenCategory> hidden;
};

// The codes of the checked categories that found something, in order, and
// the count of the checked ones' items.
std::pair<std::vector<std::uint8_t>, std::size_t> hidden_codes(std::span<const HiddenCategory> categories);
// The statuses after applying redaction marks and removing hidden items.
std::string redactions_applied(std::size_t marks);
std::string hidden_removed(std::size_t items);

// "Single word or phrase", "Multiple words or phrases", "Patterns".
enum class SearchMode : std::uint8_t { Single, Multiple, Patterns };

// The redaction search dialog's draft, as far as choosing a word list
// fills it: the redaction panel replaces this with the draft it edits.
struct SearchDraft {
  // The number of marks the last search added.
  std::optional<std::size_t> last_count;
  // The words and phrases of the Multiple mode, one a line.
  std::string words;
  SearchMode mode = SearchMode::Single;
};

// The dialogs' headings and widths, the confirmations of Apply redactions,
// Remove hidden information and Sanitize document (the edit, then its
// status; a refusal says why instead), and a chosen word list read into the
// search draft (`asks::WordList`).
void plug_in(RoomContext cx);

}  // namespace redact_ui
}  // namespace tavrel::desktop
