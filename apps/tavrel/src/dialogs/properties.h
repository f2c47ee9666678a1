// Document Properties: the facts of the active document on five tabs, the
// description and open-view controls that edit the application's drafts,
// and the edits the drafts make (`dialogs::draft_changes`, dialogs.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/dialogs.h"
#include "engine/queries.h"
#include "inspect/records.h"
#include "organize/view.h"

namespace tavrel::desktop::dialogs {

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

// The tab bar, a separator and the tab's content for the active document.
void properties_body(ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, TavrelApp& app, DialogOutcome& outcome);

}  // namespace tavrel::desktop::dialogs
