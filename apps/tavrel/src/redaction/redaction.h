// The redaction tools of the desktop: the one look every new mark takes
// (`RedactPrefs`, kept for the whole run and not saved), Find text and
// redact, Mark Page Range, and what Apply redactions, Remove hidden
// information and Sanitize document say and do. Marking is one undo step
// through the one edit path; applying marks, removing hidden items and
// sanitising are each one undo step too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "annot/model.h"
#include "cos/bytes.h"
#include "engine/edit.h"
#include "engine/overview.h"
#include "redact/overlay.h"

namespace tavrel::desktop {

struct RoomContext;

namespace redact_ui {

using Rgb = std::array<double, 3>;

// The look of a mark's overlay text, copied unchanged into every mark.
struct OverlayStyle {
  // 0 or less: sized to fit the area.
  double font_size = 0;
  Rgb font_colour{1, 0, 0};
  // 0 left, 1 centre, 2 right.
  std::uint8_t align = 1;
  // 0 Helvetica, 1 Times Roman, 2 Courier.
  std::uint8_t font = 0;
  bool repeat = false;
  friend bool operator==(const OverlayStyle&, const OverlayStyle&) = default;
};

// What the font size's drag value may hold while auto-size is off.
inline constexpr double kMinFontSize = 2;
inline constexpr double kMaxFontSize = 144;

// The look of every redaction mark made on the desktop.
struct RedactPrefs {
  // None: "No colour".
  std::optional<Rgb> fill = Rgb{0, 0, 0};
  std::string custom_text;
  // The ticked codes of `code_set`, in the order they were ticked.
  std::vector<std::string> codes;
  OverlayStyle style;
  redact::CodeSet code_set = redact::CodeSet::builtin().front();
  bool overlay = false;
  // The overlay comes from the ticked codes rather than `custom_text`.
  bool use_code = false;

  // The text written over a mark: none without the overlay; the ticked
  // codes in the set's order; or the custom text as typed.
  std::string overlay_text() const;
  // One mark over `quads` of a page, by `author`: the add-annotation edit.
  engine::Edit mark(std::size_t page, std::vector<annot::Quad> quads, std::string author) const;

  // The controls' rules. "No colour" ticked drops the fill; unticked it is
  // black again, not the earlier colour.
  void set_no_colour(bool none);
  // Another set replaces the set and empties the ticked codes; the current
  // one (same id, name and codes) changes nothing.
  void choose_code_set(const redact::CodeSet& set);
  // Ticks or unticks a code: every entry equal to it goes, and a tick puts
  // it last.
  void toggle_code(const std::string& code);
  // Auto-size on: 0; off: 10 points.
  void set_auto_size(bool on);
  // The drag value's size, held within kMinFontSize to kMaxFontSize.
  void set_font_size(double points);
};

// Mark Page Range: the current page, or `from` to `to` (1-based).
struct PageRangeDraft {
  bool current_page = true;
  std::size_t from = 1;
  std::size_t to = 1;
};

// One kind of hidden information the scan found: how many items, the
// engine's number of the kind, its English label and whether it is ticked.
struct HiddenRow {
  std::uint64_t count = 0;
  std::uint8_t kind = 0;
  bool ticked = false;
  std::string label;
};

struct Drafts {
  RedactPrefs prefs;
  // The preferences as they were when the properties dialog opened: put
  // back unless it closes with "OK".
  std::optional<RedactPrefs> prefs_before;
  PageRangeDraft pages;
  // Remove hidden information's rows, from the scan made when it opened.
  std::vector<HiddenRow> hidden;
};

// The kinds of the ticked rows that found something, in order, and the
// count of the ticked rows' items.
std::pair<std::vector<std::uint8_t>, std::size_t> hidden_codes(std::span<const HiddenRow> rows);
// "Remove" may be pressed: some ticked row found something.
bool can_remove(std::span<const HiddenRow> rows);
// The statuses after applying redaction marks and removing hidden items.
std::string redactions_applied(std::size_t marks);
std::string hidden_removed(std::size_t items);
// Apply redactions' warning for `marks` marks.
std::string apply_sentence(std::size_t marks);

// "Single word or phrase", "Multiple words or phrases", "Patterns".
enum class SearchMode : std::uint8_t { Single, Multiple, Patterns };

// Find text and redact's draft; it stays for the whole run, only the result
// line is cleared when the dialog opens.
struct SearchDraft {
  // The number of marks the last search added.
  std::optional<std::size_t> last_count;
  // The pages the last search could not read.
  std::size_t last_unsearched = 0;
  // The phrase of the Single mode, as typed.
  std::string query;
  // The words and phrases of the Multiple mode, one a line.
  std::string words;
  SearchMode mode = SearchMode::Single;
  // The built-in pattern of the Patterns mode, by its number.
  std::uint8_t pattern = 0;
};

// What a search found: one add-annotation edit per hit (page order, then
// the terms' order, then the hits' order), and how many pages could not be
// read. Pages without a text layer are neither.
struct SearchResult {
  std::vector<engine::Edit> marks;
  std::size_t unsearched = 0;
};

// Searches every page of the document in `bytes` (opened with `password`)
// for the draft's terms or pattern and builds a mark per hit.
SearchResult search(const cos::SharedBuffer& bytes, const std::optional<std::string>& password,
                    std::span<const engine::PageInfo> pages, const SearchDraft& draft, const RedactPrefs& prefs,
                    const std::string& author);
// The search on the active document, its marks applied as one step "Mark
// for redaction"; fills the draft's result.
void run_search(RoomContext cx, const std::string& author);
// The dialog's result line; empty before the first search.
std::string result_line(const SearchDraft& draft);
// The number of entries the word list holds.
std::size_t word_count(std::string_view words);

// The page marks of Mark Page Range, in page order: one mark over each
// page's crop box.
std::vector<engine::Edit> page_marks(const PageRangeDraft& draft, std::size_t current_page,
                                     std::span<const engine::PageInfo> pages, const RedactPrefs& prefs,
                                     const std::string& author);
// Marks them on the active document: one page alone, several as one step
// "Mark pages for redaction".
void redact_pages(RoomContext cx, const std::string& author);

// Scans the active document and opens Remove hidden information; nothing
// without one.
void open_remove_hidden(RoomContext cx);

// The headings, widths, bodies and confirmations of the redaction dialogs,
// the Redact tool's marks (`asks::RedactMark`) and a chosen word list
// (`asks::WordList`). Marks are written by `author` (the comment author,
// which outlives the application's rooms).
void plug_in(RoomContext cx, const std::string& author);

}  // namespace redact_ui
}  // namespace tavrel::desktop
