/*
 * Turns an argument list into one command, its output and an exit code. main picks the command by
 * name, and failures come back to it as a CliError, which it prints on standard error.
 * stdout_line, stdout_json and stdout_stream write to descriptor 1 directly under one shared
 * mutex, so output from two threads cannot mix within a call. read and write_file give errors that
 * start with the path for a failed system call.
 */
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "automation/paths.h"
#include "automation_commands.h"
#include "cli.h"
#include "json/stream.h"
#include "json/write.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/version.h"

#ifndef TAVREL_CLI_CONTACT
// The build may define this and the web address itself. Both must be string literals, because they
// are pasted to neighbouring literals below.
#define TAVREL_CLI_CONTACT "tavrel@veltrane.example"
#endif
#ifndef TAVREL_CLI_WEB
#define TAVREL_CLI_WEB "https://veltrane.example/tavrel"
#endif

namespace tavrel::cli {
namespace {

// A function-local static is built on first use and its construction is thread-safe, so the lock
// is ready even for output made during static initialisation.
std::mutex& stdout_lock() {
  static std::mutex lock;
  return lock;
}

// The platform call reports an errno value with 0 for success. The generic category lets the
// result compare equal to std::errc values, which broken_pipe relies on.
std::error_code write_all(int fd, std::string_view text) {
  if (const int e = platform::write_all(fd, text); e != 0) return {e, std::generic_category()};
  return {};
}

// The newline is joined on first so that text and line end go out in one call. A failure is
// dropped, since there is no further channel to report it on.
void stderr_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  (void)write_all(2, line);
}

}  // namespace

// Separates a reader that went away, as with `| head`, from other output errors; main ends quietly
// with 0 for it.
bool CliError::broken_pipe() const {
  const auto* w = std::get_if<StdoutWrite>(&v_);
  return w && w->error == std::errc::broken_pipe;
}

// A plain message is shown as it is. The other alternative holds an error code, which is put into
// words after "stdout: ".
std::string CliError::display() const {
  if (const auto* m = std::get_if<std::string>(&v_)) return *m;
  return "stdout: " + automation::os_error(std::get<StdoutWrite>(v_).error.value());
}

// Ends without a newline, because both stdout_line and stderr_line add one.
std::string help_text() {
  // Every option a subcommand takes is listed, --password included.
  return "tavrel-cli info   <file.pdf> [--password PW]            document summary as JSON\n"
         "tavrel-cli render <file.pdf> --page N [--dpi 96] --out x.png [--password PW]   (.png, .jpg, .tif or .pam)\n"
         "tavrel-cli text   <file.pdf> [--page N] [--password PW]  extracted text (pages separated by form feeds)\n"
         "tavrel-cli edit   <in.pdf> --out out.pdf [--rotate 1,3:90] [--delete 2,4] [--move 5:1]\n"
         "                      [--insert-blank 1] [--title T] [--author A] [--full] [--password PW]\n"
         "tavrel-cli combine <a.pdf> <b.pdf> \u2026 --out combined.pdf\n"
         "tavrel-cli extract <in.pdf> --pages 1,3,5 --out out.pdf [--password PW]\n"
         "tavrel-cli split   <in.pdf> (--every N | --before 3,7) [--out-dir DIR] [--password PW]\n"
         "tavrel-cli check  <files or dirs\u2026> [--timeout 20] [--dpi 36] [--json out.json] [--edit]\n"
         "                                                           --edit also changes each file in memory and "
         "writes it anew\n"
         "tavrel-cli tools                                       automation tools and their JSON Schemas\n"
         "tavrel-cli run    <tool> [key=value \u2026] [--root DIR] [--out image.png]\n"
         "tavrel-cli run    --script steps.json [--root DIR]      [{\"tool\": \"doc_open\", \"args\": {\u2026}}, "
         "\u2026]\n"
         "tavrel-cli mcp    [--root DIR] [--compact]              MCP server on stdin/stdout (opt-in)\n"
         "                                                           --compact lists a core set of tools plus "
         "tool_search and tool_call\n"
         "tavrel-cli ui     --control FILE <method> [key=value \u2026] [--out shot.png]\n"
         "                                                           drive a running app started with --control FILE\n"
         "tavrel-cli --version                                   the program's version\n"
         "help and feedback: " TAVREL_CLI_CONTACT;
}

CliResult<> version() {
  // Must outlive the loop, which holds only a view of it.
  const std::string name = "tavrel-cli " + std::string(platform::kVersion);
  for (std::string_view line :
       {std::string_view(name), std::string_view("Contact: " TAVREL_CLI_CONTACT "  (help and feedback)"),
        std::string_view("Web:     " TAVREL_CLI_WEB)}) {
    if (auto r = stdout_line(line); !r) return r;
  }
  return {};
}

void grow_heaps_in_large_steps() {
  // Bytes by which a heap grows at a time.
  constexpr int kHeapStep = 8 << 20;
  // 8 << 20 is 8388608 bytes, or 8 MiB. With glibc this padding is added to each request that
  // extends the heap, so many small allocations cost few system calls. Setting it also turns off
  // glibc's dynamic adjustment of the mmap threshold.
  mallopt(M_TOP_PAD, kHeapStep);
}

// The mutex is not recursive, so this must not be called from inside a callback given to
// stdout_json or stdout_stream's writer; the thread would wait for itself.
CliResult<> stdout_line(std::string_view text) {
  std::lock_guard lock(stdout_lock());
  std::string line(text);
  line += '\n';
  if (std::error_code e = write_all(1, line)) return std::unexpected(CliError::stdout_write(e));
  return {};
}

namespace {

// 1 MiB, the piece size handed to the JSON writers.
constexpr std::size_t kStdoutPiece = 1 << 20;

// Writes the text that `write` makes in pieces, then a new line.
CliResult<> stdout_pieces(const std::function<void(const std::function<void(std::string_view)>&)>& write) {
  std::lock_guard lock(stdout_lock());
  std::error_code failed;
  // The callback returns nothing, so it cannot stop the producer. After the first failure later
  // pieces are dropped, and that first error is the one reported.
  write([&](std::string_view piece) {
    if (!failed) failed = write_all(1, piece);
  });
  if (!failed) failed = write_all(1, "\n");
  if (failed) return std::unexpected(CliError::stdout_write(failed));
  return {};
}

}  // namespace

CliResult<> stdout_json(const json::Value& value) {
  return stdout_pieces([&](const std::function<void(std::string_view)>& sink) {
    json::write_pieces(value, json::Style::Pretty, kStdoutPiece, sink);
  });
}

CliResult<> stdout_stream(const std::function<void(json::Stream&)>& write) {
  return stdout_pieces([&](const std::function<void(std::string_view)>& sink) {
    json::TextStream stream(json::Style::Pretty, kStdoutPiece, sink);
    write(stream);
    // Has to run after the caller's last value and before stdout_pieces adds the closing newline.
    stream.finish();
  });
}

CliResult<cos::SharedBuffer> read(const std::string& path) {
  auto bytes = cos::map_file(path);
  // This kind of error has its own wording and is shown unchanged; the others are built from the
  // path and the system error code.
  if (!bytes && bytes.error().kind() == platform::Error::Kind::NotRegularFile)
    return std::unexpected(CliError(bytes.error().display()));
  if (!bytes) return std::unexpected(CliError(fmt::format("{}: {}", path, automation::os_error(bytes.error().code()))));
  return std::move(*bytes);
}

// Writes the pieces back to back into one file, so a caller need not join them first. An existing
// file is emptied on opening, and a later failure leaves whatever had been written by then.
CliResult<> write_file(const std::string& path, std::initializer_list<std::span<const std::uint8_t>> pieces) {
  auto fail = [&](int e) { return std::unexpected(CliError(fmt::format("{}: {}", path, automation::os_error(e)))); };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno);
  std::error_code e;
  for (auto piece = pieces.begin(); piece != pieces.end() && !e; ++piece)
    e = write_all(fd, std::string_view(reinterpret_cast<const char*>(piece->data()), piece->size()));
  // Runs after a failed write too, so the descriptor is not leaked. A close error counts only when
  // the writes succeeded; otherwise the earlier error is reported.
  if (::close(fd) != 0 && !e) return fail(errno);
  if (e) return fail(e.value());
  return {};
}

CliResult<> write_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  // The braces form a one-element list and so select the overload above. Passing bytes bare would
  // call this function again without end.
  return write_file(path, {bytes});
}

// Drops the directory and the last extension: "a/report.v2.pdf" gives "report.v2".
std::string file_stem(const std::string& path) {
  // Trailing slashes do not end the name ("dir/" is named "dir").
  std::string_view p = path;
  while (p.size() > 1 && p.ends_with('/')) p.remove_suffix(1);
  std::string_view name = p.substr(p.rfind('/') == std::string_view::npos ? 0 : p.rfind('/') + 1);
  // "/" leaves an empty name here. It, "." and ".." have no usable stem, so the whole path is
  // returned.
  if (name.empty() || name == ".." || name == "." || name == "/") return platform::utf8_lossy(path);
  const std::size_t dot = name.rfind('.');
  // A dot in first place is part of the name, so ".profile" stays whole.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return platform::utf8_lossy(name);
}

// Expects the arguments without the program name. Returns 0 on success and 1 on failure.
int main(std::span<const std::string> args) {
  // A closed standard output is a write error, not a signal.
  ::signal(SIGPIPE, SIG_IGN);
  auto dispatch = [&]() -> CliResult<> {
    if (args.empty()) return std::unexpected(CliError("usage:\n" + help_text()));
    // Checked before the command name, so "render --help" prints the help and never reaches
    // render.
    if (args.size() >= 2 && (args[1] == "-h" || args[1] == "--help")) return stdout_line(help_text());
    const std::string& command = args[0];
    const Tokens tokens = args.subspan(1);
    if (command == "info") return info(tokens);
    if (command == "render") return render(tokens);
    if (command == "text") return text(tokens);
    if (command == "check") return check(tokens);
    if (command == "check-one") return check_one(tokens);
    if (command == "help" || command == "-h" || command == "--help") return stdout_line(help_text());
    if (command == "--version") return version();
    if (command == "tools") return tools();
    if (command == "run") return run(tokens);
    if (command == "mcp") return mcp(tokens);
    if (command == "combine") return combine(tokens);
    if (command == "split") return split(tokens);
    if (command == "edit") return edit(tokens);
    if (command == "extract") return extract(tokens);
    if (command == "ui") return ui(tokens);
    return std::unexpected(CliError(fmt::format("unknown command '{}'; see tavrel-cli --help", command)));
  };
  CliResult<> result;
  // An exception from a command becomes an ordinary error here, giving a message and exit code 1
  // instead of ending the process.
  try {
    result = dispatch();
  } catch (const std::exception& e) {
    result = std::unexpected(CliError(fmt::format("internal error: {}", e.what())));
  }
  if (result) return 0;
  if (result.error().broken_pipe()) return 0;
  stderr_line("tavrel-cli: " + result.error().display());
  return 1;
}

}  // namespace tavrel::cli
