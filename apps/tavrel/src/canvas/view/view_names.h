// Three small rules of the canvas: the display names of the fit and the
// page layout (as the control channel reports them), the fields a push
// button's action names, and the cached page images a frame no longer wants.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/view/view_defaults.h"

namespace tavrel::desktop {

struct PageTex;

// "Width", "Page", "Height", "None".
std::string_view display_name(Fit fit);
// "Continuous", "TwoUp", "Single".
std::string_view display_name(PageLayout layout);

// The full names (in document order) that a button's list of names selects:
// a name itself and its descendants (the name followed by "."), compared
// byte for byte; each field at most once.
std::vector<std::string> button_field_names(std::span<const std::string> full_names,
                                            std::span<const std::string> listed);

// The pages of cached page images not in `wanted`, in the cache's order.
std::vector<std::size_t> eviction_candidates(const std::map<std::size_t, PageTex>& cache,
                                             const std::set<std::size_t>& wanted);

}  // namespace tavrel::desktop
