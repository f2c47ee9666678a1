// Files for the desktop program's tests: a folder of the test's own and
// whole-file reads.
#pragma once

#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace tavrel::desktop::testing {

// A new folder under /tmp, removed with everything in it at the end.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char pattern[] = "/tmp/tavrel-desktop-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path operator/(std::string_view name) const { return path / name; }
};

// Points the local application-data folder, where crash recovery keeps its
// records, at `folder` while the object lives, so that a test that starts
// the window never lists or tidies the user's own records.
struct LocalAppData {
  std::optional<std::string> kept;
  explicit LocalAppData(const std::filesystem::path& folder) {
    if (const char* v = std::getenv("LOCALAPPDATA")) kept = v;
    ::setenv("LOCALAPPDATA", folder.c_str(), 1);
  }
  ~LocalAppData() {
    if (kept) {
      ::setenv("LOCALAPPDATA", kept->c_str(), 1);
    } else {
      ::unsetenv("LOCALAPPDATA");
    }
  }
  LocalAppData(const LocalAppData&) = delete;
  LocalAppData& operator=(const LocalAppData&) = delete;
};

inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tavrel::desktop::testing
