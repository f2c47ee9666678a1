// The names of the files that splitting and extracting pages write, made
// from the document's own name and from bookmark titles.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::desktop::page_dialogs {

// The stem of a document's name made safe, a final ".pdf" in any case
// dropped.
std::string document_stem(std::string_view name);

// A bookmark title as part of a file name: letters, digits and
// " -_.,()" kept, every other character "_"; not trimmed.
std::string clean_title(std::string_view title);

// One part of a split: its pages (zero-based) and, when it begins at a
// bookmark, that bookmark's title.
struct Part {
  std::size_t first = 0;
  std::size_t last = 0;
  std::optional<std::string> title;
};
// "{stem} - {title}.pdf", "{stem} (page {n}).pdf" or
// "{stem} (pages {a}-{b}).pdf" a part; a name taken before but for case
// becomes "{base} (2).pdf", "{base} (3).pdf", … so that none overwrites
// another on case-insensitive file systems.
std::vector<std::string> part_names(std::string_view stem, const std::vector<Part>& parts);

}  // namespace tavrel::desktop::page_dialogs
