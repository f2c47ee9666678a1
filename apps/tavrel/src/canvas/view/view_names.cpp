/*
 * Gives the fixed names of fits and layouts, and filters field names and cached pages by plain
 * membership rules.
 */
#include "canvas/view/view_names.h"

#include <algorithm>

#include "canvas/view/doc_view.h"

namespace tavrel::desktop {

std::string_view display_name(Fit fit) {
  switch (fit) {
    case Fit::Width: return "Width";
    case Fit::Page: return "Page";
    case Fit::Height: return "Height";
    case Fit::None: break;
  }
  return "None";
}

std::string_view display_name(PageLayout layout) {
  switch (layout) {
    case PageLayout::TwoUp: return "TwoUp";
    case PageLayout::Single: return "Single";
    case PageLayout::Continuous: break;
  }
  return "Continuous";
}

std::vector<std::string> button_field_names(std::span<const std::string> full_names,
                                            std::span<const std::string> listed) {
  std::vector<std::string> out;
  for (const std::string& name : full_names) {
    // The "." check stops at whole name parts: "a" selects "a" and "a.b" but not "ab". The strict
    // size comparison must come before name[n.size()] is read. Stopping at the first match keeps a
    // field listed twice from being added twice.
    const bool selected = std::any_of(listed.begin(), listed.end(), [&](const std::string& n) {
      return name == n || (name.size() > n.size() && name.starts_with(n) && name[n.size()] == '.');
    });
    if (selected) out.push_back(name);
  }
  return out;
}

std::vector<std::size_t> eviction_candidates(const std::map<std::size_t, PageTex>& cache,
                                             const std::set<std::size_t>& wanted) {
  std::vector<std::size_t> out;
  // The cache is only read, so the caller can erase the returned pages without disturbing this
  // loop.
  for (const auto& [page, tex] : cache) {
    if (!wanted.contains(page)) out.push_back(page);
  }
  return out;
}

}  // namespace tavrel::desktop
