// tavrel-catalog: checks a translation catalogue with the program's own
// parser, or prints a pseudo-locale's generated catalogue.
//
//   tavrel-catalog check CODE FILE   each rejection as the program logs it;
//                                    exit 0 with none, 1 with some
//   tavrel-catalog pseudo CODE       the catalogue of en-xa or ar-xb
//
// Exit 2 for a usage error (an unknown code) or a file that cannot be read.
#include <cstdio>
#include <iostream>
#include <string_view>

#include "platform/files.h"
#include "ui/catalog.h"
#include "ui/i18n.h"

namespace {

using namespace tavrel::ui;

// Catalogues are a few hundred kilobytes; anything far beyond is no catalogue.
constexpr std::size_t kMaxCatalogBytes = std::size_t{16} << 20;

int usage() {
  std::cerr << "usage: tavrel-catalog check CODE FILE\n"
               "       tavrel-catalog pseudo CODE\n"
               "CODE is a language code (en, ja, zh-hans, …, ar, pl) or a pseudo-locale (en-xa, ar-xb).\n";
  return 2;
}

int unknown_code(std::string_view code) {
  std::cerr << "tavrel-catalog: unknown language code " << code << "\n";
  return 2;
}

int check(std::string_view code, const char* file) {
  auto lang = i18n::Lang::from_code(code);
  if (!lang) lang = i18n::pseudo_locale(code);
  if (!lang) return unknown_code(code);
  auto text = tavrel::platform::read_file(file, kMaxCatalogBytes);
  if (!text) {
    std::cerr << "tavrel-catalog: cannot read " << file << ": " << text.error().display() << "\n";
    return 2;
  }
  const catalog::Parsed parsed = catalog::parse(*text, i18n::plural_forms((*lang)->plural), (*lang)->rtl);
  for (const std::string& r : parsed.rejections) std::cout << catalog::rejection_text(lang->code(), r) << "\n";
  return parsed.rejections.empty() ? 0 : 1;
}

int pseudo(std::string_view code) {
  const auto lang = i18n::pseudo_locale(code);
  if (!lang) return unknown_code(code);
  std::cout << (*lang)->text;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "check" && argc == 4) return check(argv[2], argv[3]);
  if (command == "pseudo" && argc == 3) return pseudo(argv[2]);
  return usage();
}
