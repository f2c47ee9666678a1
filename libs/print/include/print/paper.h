// The six papers that print settings name, with their standard media names.
#pragma once

#include <array>
#include <string_view>

namespace tavrel::print {

struct Paper {
  std::string_view name;
  // The standard (PWG) media name a spooler knows the paper by.
  std::string_view media;
  double width;  // points
  double height;
};

// In this order; the first is the default.
inline constexpr std::array<Paper, 6> kPapers{{{"US Letter", "na_letter_8.5x11in", 612, 792},
                                               {"US Legal", "na_legal_8.5x14in", 612, 1008},
                                               {"Tabloid", "na_ledger_11x17in", 792, 1224},
                                               {"A3", "iso_a3_297x420mm", 841.89, 1190.55},
                                               {"A4", "iso_a4_210x297mm", 595.28, 841.89},
                                               {"A5", "iso_a5_148x210mm", 419.53, 595.28}}};

}  // namespace tavrel::print
