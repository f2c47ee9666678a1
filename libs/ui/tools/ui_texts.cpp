// Build step: makes the pseudo-locales' catalogues from the English texts of
// the program, the literals at the lookup calls of the given sources and the
// command table's labels and menu names, and writes them as a C++ include.
//
//   tavrel_ui_texts OUTPUT SOURCE...
//
// OUTPUT is rewritten only when its content changes, so that an edit that
// adds no text rebuilds nothing.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "pseudo.h"

namespace {

using tavrel::ui::pseudo::Key;

constexpr std::string_view kDelimiter = "catalog";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: tavrel_ui_texts OUTPUT SOURCE...\n";
    return 2;
  }
  std::vector<Key> keys;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << "tavrel_ui_texts: cannot read " << argv[i] << "\n";
      return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    for (Key& k : tavrel::ui::pseudo::scan_source(buffer.str())) keys.push_back(std::move(k));
  }
  for (const auto& spec : tavrel::engine::commands::table()) {
    keys.push_back({"", std::string(spec.label)});
    if (spec.menu) keys.push_back({"", std::string(*spec.menu)});
  }

  std::string out =
      "// Made by tavrel_ui_texts from the program's English texts; not edited by hand.\n"
      "#include <string_view>\n\n";
  for (const auto& [name, code] : {std::pair{"kEnXaCatalog", "en-xa"}, std::pair{"kArXbCatalog", "ar-xb"}}) {
    const std::string text = tavrel::ui::pseudo::catalogue(code, keys);
    // A raw literal holds the text as it is; only its closing sequence could
    // end it early.
    if (text.find(")" + std::string(kDelimiter) + "\"") != std::string::npos) {
      std::cerr << "tavrel_ui_texts: a text holds )" << kDelimiter << "\"\n";
      return 1;
    }
    out.append("inline constexpr std::string_view ").append(name).append(" = R\"");
    out.append(kDelimiter).append("(").append(text).append(")").append(kDelimiter).append("\";\n\n");
  }

  const char* path = argv[1];
  {
    std::ifstream old(path, std::ios::binary);
    std::stringstream existing;
    existing << old.rdbuf();
    if (old && existing.str() == out) return 0;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << out;
  file.close();
  if (!file) {
    std::cerr << "tavrel_ui_texts: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}
