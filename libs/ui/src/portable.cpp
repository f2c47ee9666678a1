/*
 * Decides once per process whether settings live beside the executable. A marker file next to the
 * program asks for it, and a real write into the data folder shows that it works; the outcome
 * holds a folder, a refusal, or neither. The first call to current() makes and logs the decision,
 * and later calls reuse it.
 */
#include "ui/portable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log.h"

namespace tavrel::ui::portable {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "tavrel::ui::portable";

std::optional<fs::path> executable_folder() {
  std::error_code ec;
  // Linux's link to the running binary, so neither the working directory nor argv[0] matters.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

}  // namespace

std::string Unwritable::display() const {
  return "portable mode is off: " + marker.string() + " was found, but " + folder.string() + " can't be written (" +
         error + "); settings are kept in the user folder instead";
}

std::optional<fs::path> find_marker(const fs::path& folder) {
  for (const char* name : {"portable.txt", "Tavrel.portable"}) {
    const fs::path marker = folder / name;
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts as a marker, while a
    // directory of that name does not.
    if (::stat(marker.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return marker;
  }
  return std::nullopt;
}

Portable resolve(const std::optional<fs::path>& exe_folder) {
  if (!exe_folder) return {};
  const auto marker = find_marker(*exe_folder);
  if (!marker) return {};
  const fs::path folder = *exe_folder / "TavrelData";
  auto refused = [&](std::string error) {
    return Portable{std::nullopt, Unwritable{*marker, folder, std::move(error)}};
  };
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return refused(ec.message());
  const fs::path probe = folder / ".write-test";
  // Creating a file is the real test: permission bits alone would not reveal a read-only mount.
  // O_TRUNC accepts a probe left from an earlier run.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return refused(std::strerror(errno));
  ::close(fd);
  // A probe left behind does not matter.
  ::unlink(probe.c_str());
  return {folder, std::nullopt};
}

const Portable& current() {
  // A local static is initialised once even when threads race here. A marker added later has no
  // effect until the program restarts.
  static const Portable decision = [] {
    Portable p = resolve(executable_folder());
    if (p.data_folder) {
      platform::log(platform::LogLevel::Info, kLogTarget,
                    "portable mode: settings are kept in " + p.data_folder->string());
    } else if (p.refusal) {
      platform::log(platform::LogLevel::Warn, kLogTarget, p.refusal->display());
    }
    return p;
  }();
  return decision;
}

std::optional<fs::path> data_dir() { return current().data_folder; }

}  // namespace tavrel::ui::portable
