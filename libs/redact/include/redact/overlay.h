// What an applied mark leaves on its page: its areas filled with its colour
// and, optionally, its overlay text drawn over them; and the built-in code
// sets whose codes make that text.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "redact/marks.h"

namespace tavrel::redact {

// The content bytes that draw the overlays of one page's marks, in order;
// empty when no mark has a fill. Every group sits in its own q ... Q with
// its own colour, font (/LVHelv, /LVTimes or /LVCour) and clip.
std::string overlay_content(std::span<const Mark> marks);

// A named list of redaction codes, each also the text written on the page.
struct CodeSet {
  std::string id;
  std::string name;
  std::vector<std::string> codes;

  // The built-in sets: "foia" (U.S. FOIA), then "privacy-act" (U.S. Privacy
  // Act).
  static std::span<const CodeSet> builtin();
  // The built-in set with exactly this id; none otherwise.
  static const CodeSet* from_id(std::string_view id);

  // The overlay text of the chosen codes: the set's codes among them, once
  // each and in the set's order, joined by ", ". The first chosen code that
  // is not exactly one of the set's is given back as the error instead.
  std::expected<std::string, std::string> overlay(std::span<const std::string> chosen) const;
};

}  // namespace tavrel::redact
