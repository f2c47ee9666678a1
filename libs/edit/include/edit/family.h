// The standard font families in which the editing library sets text of its
// own: Helvetica, Times and Courier, each with a bold and an italic flag
// beside it, together naming one of the twelve standard base fonts.
#pragma once

#include <string_view>

#include "fonts/standard.h"

namespace tavrel::edit::added {

// One byte: 0 Helvetica, 1 Times, 2 Courier.
using Family = fonts::StandardFamily;

struct FamilyStyle {
  Family family = Family::Helvetica;
  bool bold = false;
  bool italic = false;

  friend bool operator==(const FamilyStyle&, const FamilyStyle&) = default;
};

// "Helvetica", "Times-BoldItalic", "Courier-Oblique" and so on.
std::string_view base_font(Family family, bool bold, bool italic);
// The family and style a base font name stands for: Times when the name
// begins with "Times", Courier when it begins with "Courier", else Helvetica
// (case-sensitive); bold when it contains "Bold", italic when it contains
// "Italic" or "Oblique". Invalid UTF-8 is read with replacement characters.
FamilyStyle from_base(std::string_view name);

}  // namespace tavrel::edit::added
