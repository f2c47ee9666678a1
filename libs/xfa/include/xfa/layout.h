// Laying the form out.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tavrel::xfa::layout {

// The options of a choice field, (export value, display text) for each
// display text: the saved value at the same position, else the text itself.
std::vector<std::pair<std::string, std::string>> choice_items(const std::vector<std::string>& items,
                                                              const std::vector<std::string>& save_items);

}  // namespace tavrel::xfa::layout
