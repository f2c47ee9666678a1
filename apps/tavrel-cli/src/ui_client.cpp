// `tavrel-cli ui`: one request to a running window over its control channel.
// The port and token come from the control file the window wrote; the
// token is only ever sent to the channel, never printed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "automation/paths.h"
#include "cli.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace tavrel::cli {
namespace {

using json::Object;
using json::Value;

// Sends one method call to the running app over a loopback TCP connection and prints the result as
// JSON. The ui command reads the port and token from the control file, builds the parameters,
// connects, and then makes two exchanges on the same Channel: authentication first, the wanted
// method second. Requests and answers are lines of JSON, and the Channel keeps bytes received
// beyond one line for the next answer. With --out, a picture in the result goes to a file before
// the rest is printed. The first error ends the command.
constexpr std::size_t kControlFileLimit = 65536;
constexpr int kReadSeconds = 40;
constexpr std::string_view kHint =
    "Start the app with a control file in a folder only you can write, such as "
    "`tavrel --control ~/.tavrel-control.json`";

CliError system_error(int error) { return CliError(automation::os_error(error)); }

using platform::UniqueFd;

// One connection to the channel: requests written whole, answers read a
// line at a time.
class Channel {
 public:
  // Takes ownership of the descriptor, which is closed when the Channel goes away.
  explicit Channel(int fd) : fd_(fd) {}

  // Writes the request and reads its answer: the result, or the channel's
  // error message.
  CliResult<Value> exchange(std::uint64_t id, std::string_view method, Value params) {
    std::string line =
        json::write(Object{{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
    line += '\n';
    if (const int e = platform::write_all(fd_.get(), line); e != 0) return std::unexpected(system_error(e));

    // The next line is taken as the answer without comparing its id, so a second request must wait
    // until the first has been answered.
    auto answer = read_line();
    if (!answer) return std::unexpected(answer.error());
    auto value = json::parse(*answer);
    if (!value) return std::unexpected(CliError(value.error().display()));
    // An error takes precedence over a result. Its message is passed on when it is a string; any
    // other shape is reported as plain "error".
    if (const Value* error = value->get("error")) {
      const Value* message = error->get("message");
      if (message != nullptr && message->is_string()) return std::unexpected(CliError(*message->as_string()));
      return std::unexpected(CliError("error"));
    }
    // An answer with neither error nor result counts as success with a default Value.
    const Value* result = value->get("result");
    return result != nullptr ? *result : Value();
  }

 private:
  CliResult<std::string> read_line() {
    for (;;) {
      // The buffer is searched before receiving, because one recv may bring more than a line: from
      // "a\nb" this returns "a" and keeps "b" for the next call.
      if (const std::size_t lf = buffer_.find('\n'); lf != std::string::npos) {
        std::string line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        if (line.ends_with('\r')) line.pop_back();
        return checked(std::move(line));
      }
      char chunk[65536];
      const ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      // A receive timeout also arrives here, as an ordinary system error.
      if (n < 0) return std::unexpected(system_error(errno));
      if (n == 0) {
        if (buffer_.empty()) return std::unexpected(CliError("the app closed the connection"));
        // A last line without its line feed.
        std::string line = std::move(buffer_);
        // A moved-from string has an unspecified content, so it is emptied explicitly before the
        // next call looks at it.
        buffer_.clear();
        if (line.ends_with('\r')) line.pop_back();
        return checked(std::move(line));
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Checks whole lines rather than chunks, since a character of several bytes may be split between
  // two recv calls.
  static CliResult<std::string> checked(std::string line) {
    if (!platform::is_valid_utf8(line)) return std::unexpected(CliError("stream did not contain valid UTF-8"));
    return line;
  }

  UniqueFd fd_;
  std::string buffer_;
};

CliResult<Channel> connect_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(system_error(errno));
  // The Channel takes the descriptor at once, so the error returns below close it.
  Channel channel(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  int rc = 0;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    return std::unexpected(CliError(
        fmt::format("can't reach the app on port {}: {} (is it still running?)", port, automation::os_error(errno))));
  }
  // The limit applies to each recv, not to the whole answer: one that keeps arriving in pieces may
  // take longer in total.
  const timeval limit{kReadSeconds, 0};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
    return std::unexpected(system_error(errno));
  }
  return channel;
}

// Writes the screenshot's PNG to `out` and puts "written to {out}" in its
// place.
CliResult<> save_picture(Value& result, const std::string& out) {
  // A result without a picture is left as it is and no file is written, so --out with another
  // method is not an error.
  Value* picture = result.is_object() ? result.as_object()->find("png_base64") : nullptr;
  if (picture == nullptr || !picture->is_string()) return {};
  // Decoding comes first, so a damaged picture leaves an existing file at this path untouched.
  const auto png = platform::base64_decode(*picture->as_string());
  if (!png) return std::unexpected(CliError("the picture is not valid Base64"));
  if (auto written = write_file(out, *png); !written) return written;
  *picture = fmt::format("written to {}", out);
  return {};
}

}  // namespace

CliResult<ControlFile> read_control_file(const std::string& path) {
  const auto fail = [&](std::string_view what) { return std::unexpected(CliError(fmt::format("{}: {}", path, what))); };
  struct stat st {};
  // Looks at the path itself rather than at a link's target, which lets a link be refused with an
  // explanation instead of the bare system error from open.
  if (::lstat(path.c_str(), &st) != 0) return fail(automation::os_error(errno));
  if (S_ISLNK(st.st_mode)) {
    return fail(fmt::format("is a symbolic link, which could point at another user's file. {}", kHint));
  }
  if (S_ISDIR(st.st_mode)) return fail(fmt::format("not a regular file. {}", kHint));
  // Not following a link that took the file's place since, and not waiting
  // on a pipe.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return fail(automation::os_error(errno));
  // Asks the descriptor, not the path, so the check holds for the very file that will be read even
  // if the path was replaced after lstat.
  if (::fstat(fd.get(), &st) != 0) return fail(automation::os_error(errno));
  if (!S_ISREG(st.st_mode)) return fail(fmt::format("not a regular file. {}", kHint));

  std::string text;
  char chunk[16384];
  while (text.size() <= kControlFileLimit) {
    // Reads at most one byte past the limit, enough to tell a file of exactly 65536 bytes, which
    // is accepted, from a longer one. The size asked for is at least 1 inside the loop, so a
    // return of 0 does mean the end of the file.
    const ssize_t n = ::read(fd.get(), chunk, std::min(sizeof chunk, kControlFileLimit + 1 - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(automation::os_error(errno));
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  if (text.size() > kControlFileLimit) return fail("too large for a control file (over 64 KiB)");
  if (!platform::is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  auto value = json::parse(text);
  if (!value) return fail(value.error().display());

  const Value* port = value->get("port");
  const auto number = port != nullptr && port->is_integer() ? port->as_u64() : std::nullopt;
  if (!number) return fail("no port");
  // Refused before the cast below, which would turn 65536 into port 0.
  if (*number > 65535) return fail(fmt::format("{} is not a port number", *number));
  const Value* token = value->get("token");
  if (token == nullptr || !token->is_string()) return fail("no token");
  return ControlFile{static_cast<std::uint16_t>(*number), *token->as_string()};
}

CliResult<> ui(Tokens tokens) {
  static constexpr OptionSpec kOptions[] = {{"--control", true}, {"--out", true}};
  if (auto valid = validate_options("ui", tokens, kOptions); !valid) return valid;
  const std::optional<std::string> path = flag(tokens, "--control");
  if (!path) {
    return std::unexpected(CliError("ui: missing --control FILE (start the app with `tavrel --control FILE`)"));
  }
  auto control = read_control_file(*path);
  if (!control) return std::unexpected(control.error());

  const std::vector<std::string> words = positional(tokens);
  if (words.empty()) {
    return std::unexpected(
        CliError("ui: missing method (state, inspect, click, drag, type, key, command, commands, set, open, "
                 "screenshot)"));
  }
  // The prefix may be left out: "state" and "ui.state" both become "ui.state".
  const std::string method = words[0].starts_with("ui.") ? words[0] : "ui." + words[0];
  // The remaining words are parsed before connecting, so a malformed parameter never reaches the
  // app.
  auto params = key_values("ui", std::span(words).subspan(1));
  if (!params) return std::unexpected(params.error());

  auto channel = connect_to(control->port);
  if (!channel) return std::unexpected(channel.error());
  // Has to be the first exchange on the connection. Its result is not used; what matters is that
  // it did not fail.
  if (auto auth = channel->exchange(1, "auth", Object{{"token", control->token}}); !auth) {
    return std::unexpected(auth.error());
  }
  auto result = channel->exchange(2, method, std::move(*params));
  if (!result) return std::unexpected(result.error());
  // Runs before the result is printed, so that the output shows where the picture went instead of
  // its Base64 text.
  if (const auto out = flag(tokens, "--out")) {
    if (auto saved = save_picture(*result, *out); !saved) return saved;
  }
  return stdout_line(json::write(*result, json::Style::Pretty));
}

}  // namespace tavrel::cli
