// Two small widgets the side panels share: the title row of the tools panel
// and the block a panel shows when it has nothing to list. Both only draw;
// the caller acts on what the header reports.
#pragma once

#include <string_view>

#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop::panels {

struct HeaderClicks {
  bool back = false;
  bool close = false;
};

// A row over the panel's width: the back chevron (with `back_button`), the
// translated title in semibold 15.5 points, and the close button at the far
// end; mirrored in a right-to-left layout. Each flag is set in the frame its
// button was clicked.
HeaderClicks panel_header(ui::Ui& ui, const ui::Tokens& tokens, std::string_view title, bool back_button);

// 40 points down, the icon (36 points, "square" for a name the icon set
// lacks) and under it the translated message, centred.
void empty(ui::Ui& ui, const ui::Tokens& tokens, std::string_view icon, std::string_view message);

}  // namespace tavrel::desktop::panels
