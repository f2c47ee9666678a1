// Where the model is looked for. Nothing is cached: every search looks again.
#include <cstdlib>
#include <system_error>

#include "ocr/ocr.h"
#include "platform/process.h"

namespace tavrel::ocr {

namespace fs = std::filesystem;

std::vector<fs::path> Models::dirs_beside_exe(const fs::path& folder) {
  return {folder / "models", folder / "../Resources/models", folder / "../share/tavrel/models"};
}

// The order is the priority, since find takes the first folder that holds a model.
std::vector<fs::path> Models::search_dirs() {
  std::vector<fs::path> dirs;
  if (const char* given = std::getenv("TAVREL_MODELS")) dirs.emplace_back(given);
  if (auto exe = platform::own_executable()) {
    const fs::path parent = fs::path(*exe).parent_path();
    // An empty parent would turn the three folders into paths relative to the working directory.
    if (!parent.empty())
      for (fs::path& dir : dirs_beside_exe(parent)) dirs.push_back(std::move(dir));
  }
  dirs.emplace_back(TAVREL_MODELS_BUILD_DIR);
  return dirs;
}

std::optional<Models> Models::in_dir(const fs::path& folder) {
  Models models{folder};
  std::error_code ec;
  // The error_code overload makes a missing or unreadable folder a plain no instead of an
  // exception, so the search goes on to the next one.
  if (!fs::is_regular_file(models.model(), ec)) return std::nullopt;
  return models;
}

std::optional<Models> Models::find() {
  for (const fs::path& dir : search_dirs())
    if (auto found = in_dir(dir)) return found;
  return std::nullopt;
}

}  // namespace tavrel::ocr
