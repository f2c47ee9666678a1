// What verification and conversion both decide about one object.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "cos/object.h"

namespace tavrel::preflight {

// The action types that PDF/A rules out, as PDF names (case-sensitive).
inline constexpr std::array<std::string_view, 11> kForbiddenActions{
    "Launch", "Sound",       "Movie",     "ResetForm", "ImportData", "JavaScript",
    "Hide",   "SetOCGState", "Rendition", "Trans",     "GoTo3DView"};

inline bool is_forbidden_action(std::string_view type) {
  return std::find(kForbiddenActions.begin(), kForbiddenActions.end(), type) != kForbiddenActions.end();
}

// An action: Type Action, or no Type and not both P and K (which structure
// elements, also carrying S, have).
inline bool is_action(const cos::Dict& d) {
  const cos::Object* type = d.get("Type");
  const auto t = type ? type->as_name() : std::nullopt;
  if (t) return *t == "Action";
  return !d.contains("P") || !d.contains("K");
}

}  // namespace tavrel::preflight
