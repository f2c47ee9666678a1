/*
 * Builds the file names for the parts of a document by joining its stem with a cleaned bookmark
 * title or a one-based page label. Each name is checked, lowercased, against those already given
 * in the same call, so the order of the parts decides which one gets a number.
 */
#include "page_dialogs/part_names.h"

#include <set>

#include "files/files.h"
#include "platform/text.h"

namespace tavrel::desktop::page_dialogs {

std::string document_stem(std::string_view name) { return files::file_stem_from_user(name); }

std::string clean_title(std::string_view title) {
  std::string out;
  for (const char32_t c : platform::decode_utf8_lossy(title)) {
    // Without the ASCII bound the cast would cut U+2020 to 0x20 and keep a dagger as a space.
    const bool kept = platform::is_alphanumeric(c) ||
                      (c < 0x80 && std::string_view(" -_.,()").find(static_cast<char>(c)) != std::string_view::npos);
    platform::append_utf8(out, kept ? c : U'_');
  }
  return out;
}

namespace {

std::string pages_name(std::string_view stem, std::size_t first, std::size_t last) {
  std::string out(stem);
  if (first == last) return out + " (page " + std::to_string(first + 1) + ").pdf";
  return out + " (pages " + std::to_string(first + 1) + "-" + std::to_string(last + 1) + ").pdf";
}

}  // namespace

std::vector<std::string> part_names(std::string_view stem, const std::vector<Part>& parts) {
  std::vector<std::string> names;
  names.reserve(parts.size());
  std::set<std::string> taken;
  for (const Part& part : parts) {
    std::string name = part.title ? std::string(stem) + " - " + clean_title(*part.title) + ".pdf"
                                  : pages_name(stem, part.first, part.last);
    if (taken.contains(platform::lowercase(name))) {
      std::string base = name;
      while (base.ends_with(".pdf")) base.resize(base.size() - 4);
      // Numbered names count as taken too: after "B - a.pdf" and "B - a (2).pdf", another "a"
      // becomes "B - a (3).pdf".
      for (std::size_t k = 2; taken.contains(platform::lowercase(name)); ++k)
        name = base + " (" + std::to_string(k) + ").pdf";
    }
    taken.insert(platform::lowercase(name));
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace tavrel::desktop::page_dialogs
