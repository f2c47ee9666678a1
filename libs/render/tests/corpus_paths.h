// The shared corpus as the render tests walk it: every PDF file under it,
// and the user password that a file's name may carry.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace tavrel::render::testing {

// Every .pdf file under the corpus folder, sorted; empty without a corpus.
inline std::vector<std::filesystem::path> corpus_files() {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(TAVREL_CORPUS_DIR, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".pdf") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The user password that a corpus file's name carries ("U=view").
inline std::optional<std::string> password_of(const std::filesystem::path& file) {
  static const std::regex user("U=([^,]+?)(,|\\.pdf$)", std::regex::icase);
  std::smatch m;
  const std::string name = file.filename().string();
  if (std::regex_search(name, m, user)) return m[1].str();
  return std::nullopt;
}

}  // namespace tavrel::render::testing
