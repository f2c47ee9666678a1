// Text as the layout draws it: paragraphs of styled runs.
#pragma once

#include <string_view>
#include <vector>

#include "xfa/model.h"

namespace tavrel::xfa::text {

// Plain text as paragraphs, one per line: CR LF, LF, CR, U+2028 and U+2029
// each end a line (empty lines included), and each line is one unstyled run.
std::vector<model::Paragraph> plain(std::string_view text);

}  // namespace tavrel::xfa::text
