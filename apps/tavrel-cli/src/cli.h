// The console program: its entry, the option grammar that every subcommand
// shares, file and output helpers, and the subcommands.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "cos/bytes.h"
#include "json/stream.h"
#include "json/value.h"
#include "platform/process.h"

namespace tavrel::cli {

// The failure of a subcommand: a message, or a failed write to standard
// output.
class CliError {
 public:
  struct StdoutWrite {
    std::error_code error;
  };

  CliError(std::string message) : v_(std::move(message)) {}
  CliError(const char* message) : v_(std::string(message)) {}
  static CliError stdout_write(std::error_code error) { return CliError(StdoutWrite{error}); }

  const std::string* message() const { return std::get_if<std::string>(&v_); }
  // The reader of standard output went away: the program ends quietly.
  bool broken_pipe() const;
  // The message as it stands, or "stdout: {error}".
  std::string display() const;

 private:
  explicit CliError(StdoutWrite w) : v_(w) {}
  std::variant<std::string, StdoutWrite> v_;
};

template <class T = void>
using CliResult = std::expected<T, CliError>;

using Tokens = std::span<const std::string>;

struct OptionSpec {
  std::string_view name;  // with the leading "--"
  bool takes_value = true;
};
using OptionTable = std::span<const OptionSpec>;

// --- Entry ---

// Runs the program on its arguments (after the program name); gives the exit
// code.
int main(std::span<const std::string> args);
// The help text, without its final line feed.
std::string help_text();
CliResult<> version();

// --- Options ---

CliResult<> validate_options(std::string_view command, Tokens tokens, OptionTable table);
// The token after the first one equal to `name`; none when there is none.
std::optional<std::string> flag(Tokens tokens, std::string_view name);
// Every token except options (two or more characters beginning with "--")
// and the token after each.
std::vector<std::string> positional(Tokens tokens);
// Words "key=value" as an object: a value that reads as JSON is that value,
// any other text a string; a later key replaces an earlier one. A word
// without "=": "{command}: expected key=value, got \"{word}\"".
CliResult<json::Object> key_values(std::string_view command, std::span<const std::string> words);
// Decimal digits with an optional leading "+", within 64 bits.
std::optional<std::uint64_t> parse_page_number(std::string_view text);
// A 32-bit float in decimal notation.
std::optional<float> parse_float(std::string_view text);
// "96" for 96, "0.5" for 0.5: no exponent, shortest form that reads back.
std::string plain_float(float value);
// Comma-separated 1-based page numbers as 0-based indices.
CliResult<std::vector<std::uint64_t>> page_list(std::string_view text);

// --- Files and output ---

// The whole file, or "{path}: {error}".
CliResult<cos::SharedBuffer> read(const std::string& path);
// Creates or replaces the file with the pieces one after the other; failure
// "{path}: {error}".
CliResult<> write_file(const std::string& path, std::initializer_list<std::span<const std::uint8_t>> pieces);
CliResult<> write_file(const std::string& path, std::span<const std::uint8_t> bytes);
std::string file_stem(const std::string& path);
// Writes the text and a line feed to standard output and flushes.
CliResult<> stdout_line(std::string_view text);
// Writes the value as pretty JSON and a line feed to standard output, piece
// by piece as the text is made, so that a long listing is never held whole.
CliResult<> stdout_json(const json::Value& value);
// The value that `write` gives a stream, written to standard output as it is
// made, as stdout_json writes it.
CliResult<> stdout_stream(const std::function<void(json::Stream&)>& write);
// A message's first four words (split at everything that is not a letter or
// a digit), joined with "-" and lower-cased.
std::string short_key(std::string_view message);

// For a command whose reads run on several threads and whose process ends
// soon after: each thread's heap grows in large steps rather than page by
// page, as every step is a system call that stalls the page faults of all
// the others.
void grow_heaps_in_large_steps();

// --- Subcommands ---

CliResult<> info(Tokens tokens);
CliResult<> render(Tokens tokens);
CliResult<> text(Tokens tokens);
CliResult<> combine(Tokens tokens);
CliResult<> split(Tokens tokens);
// Page and document-information edits applied in the order given, written
// as an update of the input or a full rewrite.
CliResult<> edit(Tokens tokens);
CliResult<> extract(Tokens tokens);
// Starts the child that checks one file (its command line given) and waits
// for it within the options' time limit.
using CheckChildRunner = std::function<std::expected<platform::CapturedRun, platform::Error>(
    const std::vector<std::string>& argv, const platform::RunOptions& options)>;
CliResult<> check(Tokens tokens);
// As check, with the children started by `run_child` (the tests' way to
// have children that hang or crash).
CliResult<> check(Tokens tokens, const CheckChildRunner& run_child);
CliResult<> check_one(Tokens tokens);
// Sends one request to a running window over its control channel and
// prints the answer.
CliResult<> ui(Tokens tokens);

// The channel's port and token, from the control file the window wrote.
struct ControlFile {
  std::uint16_t port = 0;
  std::string token;
};
// Reads the control file without following a link, at most 64 KiB.
CliResult<ControlFile> read_control_file(const std::string& path);

// Reads, decodes, edits and writes back a file's objects; every failure is
// ignored, only a crash or a hang is seen (by the robustness check).
void edit_round_trip(const cos::SharedBuffer& bytes);

}  // namespace tavrel::cli
