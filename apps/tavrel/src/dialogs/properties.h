// Document Properties: the facts of the active document on five tabs, the
// description and open-view controls that edit its drafts, and the edits the
// drafts make (`dialogs::draft_changes`).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/dialogs.h"
#include "engine/queries.h"
#include "inspect/records.h"
#include "organize/view.h"

namespace tavrel::desktop {

struct RoomContext;

// The document information entries that Document Properties edits, in the
// order of the description draft's texts.
inline constexpr std::array<std::string_view, 4> kDescriptionKeys = {"Title", "Author", "Subject", "Keywords"};

// The description being edited in Document Properties, for one document.
struct DescriptionDraft {
  engine::DocId doc;
  std::array<std::string, 4> texts;
};
// The open-view settings being edited in Document Properties.
struct InitialViewDraft {
  engine::DocId doc;
  organize::view::InitialView view;
};

namespace dialogs {

// Document Properties' drafts, for the document they were read from: read
// when the dialog first shows for the active document, dropped once it
// closes.
struct PropertiesDrafts {
  std::optional<DescriptionDraft> description;
  std::optional<InitialViewDraft> initial_view;
};

// "512 bytes (512 bytes)", "1.0 KB (1024 bytes)", "1.0 MB (1048576 bytes)".
std::string file_size_text(std::uint64_t bytes);
// A displayed page size in inches: "8.50 × 11.00 in".
std::string page_size_text(double width, double height);
// What opened a protected document, as an English key.
std::string_view opened_with(const engine::SecuritySummary& summary);
// The seven permission rows (English label and value keys) over the
// summary's bits.
std::array<std::pair<std::string_view, std::string_view>, 7> permission_rows(const engine::SecuritySummary& summary);
// A font's row value: its type, its detail, whether it is embedded.
std::string font_text(const inspect::FontInfo& font);
// The revisions that get a "View revision" button, newest first, for a
// document of `count` revisions: at most twelve, never the last.
std::vector<std::uint64_t> revision_buttons(std::size_t count);
// The closed magnification list's text: the item's name, or a percentage
// in its shortest exact form ("66.5%").
std::string magnification_text(const organize::view::Magnification& magnification);

// The edits that the drafts would make to the active document; empty when
// nothing changed.
std::vector<engine::Edit> draft_changes(const RoomContext& cx);

// The dialog's body (the tab bar, a separator and the tab's content for the
// active document, then the footer) and its confirmation, one undo step.
void plug_in_properties(RoomContext cx);

}  // namespace dialogs
}  // namespace tavrel::desktop
