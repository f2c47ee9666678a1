#include "xfa/layout.h"

namespace tavrel::xfa::layout {

std::vector<std::pair<std::string, std::string>> choice_items(const std::vector<std::string>& items,
                                                              const std::vector<std::string>& save_items) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    pairs.emplace_back(i < save_items.size() ? save_items[i] : items[i], items[i]);
  return pairs;
}

}  // namespace tavrel::xfa::layout
