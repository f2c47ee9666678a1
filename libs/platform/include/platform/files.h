// Files and folders: the per-user data folder, atomic replacement of a file,
// and starting a helper program.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/error.h"
#include "platform/unique_fd.h"

namespace tavrel::platform {

// The per-user data folder: $XDG_DATA_HOME, else ~/.local/share (HOME, else
// the password database). Empty when none is known.
std::filesystem::path data_home();

// The local application-data folder: $LOCALAPPDATA when it is set and not
// empty, else data_home(). Empty when none is known.
std::filesystem::path local_app_data();

// Replaces `path` with `bytes` through write_atomically (atomic_write.h):
// by default a hidden ".{name}.tavrel-{hex}.tmp" beside it, and a new file
// readable by its owner alone. The folder must exist. The error's text is
// the system's ("Permission denied (os error 13)") or "every temporary file
// name tried is taken"; its code the error number.
std::expected<void, Error> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                 const AtomicOptions& options = {});

// Opens a file that someone named, for reading: without waiting (opening a
// FIFO would block until a writer came) and only when it is a regular file.
// A FIFO, folder, device or socket is refused before a byte is read, with
// the kind NotRegularFile and the text "{path} is not a regular file";
// other failures are "cannot open {path}: {system's text}" with the error
// number. Every reader of a file a user names (digital IDs, certificates,
// attachments, images, stamps, settings, data files, scripts) opens it so.
std::expected<UniqueFd, Error> open_regular(const std::filesystem::path& path);

// Reads a whole regular file through open_regular, at most `limit` bytes (a
// longer file is an error "too large to read", code EFBIG).
std::expected<std::string, Error> read_file(const std::filesystem::path& path, std::size_t limit);
std::expected<std::vector<std::uint8_t>, Error> read_file_bytes(const std::filesystem::path& path,
                                                                std::size_t limit = SIZE_MAX);

// Reads a whole file of any size and any kind (a pipe waits for its writer);
// a failure is the system's error number. For files a program chose itself;
// every file a user names, documents included, goes through open_regular.
std::expected<std::vector<std::uint8_t>, int> read_bytes(const std::filesystem::path& path);

// Writes every byte, repeating writes that the system cut short or
// interrupted; 0, or the error number of the failed write.
int write_all(int fd, std::string_view bytes);

// 64 bits from the system's random source (for names no one should guess
// or collide with, not for keys).
std::uint64_t random_u64();

// Fills `out` from the system's random source (getrandom(2), which blocks
// until the source is seeded): 0, or the error number of the failed call.
int random_bytes(std::span<std::uint8_t> out);

// Starts a program with an argument vector (never through a shell) and does
// not wait for it; the child is reaped by a detached thread.
std::expected<void, Error> spawn_detached(const std::vector<std::string>& argv);

// Runs a program with an argument vector (never through a shell), its
// standard output and errors discarded, and waits for it. Gives its exit
// status, or 128 plus the signal number when a signal ended it.
std::expected<int, Error> run_quietly(const std::vector<std::string>& argv);

}  // namespace tavrel::platform
