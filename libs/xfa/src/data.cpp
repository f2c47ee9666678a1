/*
 * Turns dotted SOM names into data paths and thins a list of wants to the last per path and kind.
 */
#include "xfa/data.h"

#include <algorithm>
#include <set>
#include <utility>

#include "numbers.h"
#include "platform/text.h"

namespace tavrel::xfa::data {

// Pieces that are empty or begin with "#" or "$" give no step, so "a.#b.c[2]" becomes a at
// occurrence 0, then c at 2.
DataPath som_to_path(std::string_view som) {
  DataPath path;
  while (true) {
    const std::size_t dot = som.find('.');
    const std::string_view piece = platform::trim_white_space(som.substr(0, dot));
    if (!piece.empty() && piece[0] != '#' && piece[0] != '$') {
      const std::size_t bracket = piece.find('[');
      if (bracket == std::string_view::npos) {
        path.push_back(Step{std::string(piece), 0});
      } else {
        std::string_view index = piece.substr(bracket + 1);
        while (index.ends_with(']')) index.remove_suffix(1);
        const std::uint64_t occurrence = read_unsigned(index).value_or(0);
        path.push_back(Step{std::string(piece.substr(0, bracket)), std::min(occurrence, kMaxOccurrence)});
      }
    }
    if (dot == std::string_view::npos) return path;
    som.remove_prefix(dot + 1);
  }
}

// Walking from the back makes the last want of a key the first one seen; the reversal then
// restores order, so A, B, A' gives B, A'.
std::vector<Want> keep_last_wants(std::vector<Want> wants) {
  std::set<std::pair<DataPath, bool>> seen;
  std::vector<Want> kept;
  for (auto it = wants.rbegin(); it != wants.rend(); ++it)
    if (seen.emplace(it->path, it->instance).second) kept.push_back(std::move(*it));
  std::reverse(kept.begin(), kept.end());
  return kept;
}

}  // namespace tavrel::xfa::data
