// Settings storage: strings by key, kept in one file per application. The
// framework saves it every auto-save interval (30 s by default) and at exit.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ui/error.h"

namespace tavrel::ui {

class Storage {
 public:
  virtual ~Storage() = default;
  virtual std::optional<std::string> get_string(std::string_view key) const = 0;
  virtual void set_string(std::string key, std::string value) = 0;
  // Writes what changed since the last flush.
  virtual std::expected<void, Error> flush() = 0;
};

// Strings in memory only (tests, and windows without a settings path).
class MemoryStorage : public Storage {
 public:
  std::optional<std::string> get_string(std::string_view key) const override;
  void set_string(std::string key, std::string value) override;
  std::expected<void, Error> flush() override { return {}; }

 protected:
  std::map<std::string, std::string, std::less<>> values_;
};

// Strings in a file, replaced atomically on flush. A missing file is an empty
// store; a damaged line is skipped, and a file with damage is first copied
// to the same name with ".damaged" added (with a warning in the log). A value
// without line breaks is written as it is (a JSON document keeps only its own
// escapes); files of the first format, which escaped every value, still read.
class FileStorage : public MemoryStorage {
 public:
  static std::expected<FileStorage, Error> open(std::filesystem::path path);
  void set_string(std::string key, std::string value) override;
  std::expected<void, Error> flush() override;
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit FileStorage(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  bool dirty_ = false;
};

// The key under which the framework keeps the toolkit's memory of windows
// and widgets, for applications that ask for it.
inline constexpr std::string_view kToolkitMemoryKey = "toolkit-memory";

// The name of the framework's settings file inside a settings folder.
inline constexpr std::string_view kSettingsFileName = "window-settings.txt";

// The framework's settings folder for an application name, and the file in it.
std::filesystem::path settings_dir(std::string_view app_name);
std::filesystem::path settings_file(std::string_view app_name);

}  // namespace tavrel::ui
