// The About dialog: a row of three tabs (About, Contributors, Models) whose
// choice lasts for the run in the toolkit's memory, and the About tab with
// the mark, the version, the maker and the community links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop::credits {

// The tab on show: 0 About, 1 Contributors, 2 Models; 0 until one is chosen
// in this run.
std::uint8_t about_tab(const ui::Context& ctx);
// The names of what the build draws with, not translated.
std::string about_attribution();
// Draws the dialog's contents; the command of a clicked community link.
std::optional<std::string_view> about_body(ui::Ui& ui, const ui::Tokens& colours);

}  // namespace tavrel::desktop::credits
