/*
 * Runs automation tools from the command line, either one at a time, as a JSON script of steps, or
 * as a server on standard input and output. The run and mcp commands check their options first and
 * then build one session, on which all their tool calls act. Result items of a single call and of
 * a script step go through the same printer, which writes values and streams to standard output
 * and saves images through the session. Errors travel back as CliError, and the first one ends the
 * command.
 */
#include "automation_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>

#include "automation/mcp.h"
#include "automation/paths.h"
#include "automation/tools.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tavrel::cli {

using json::Object;
using json::Value;

CliResult<std::unique_ptr<automation::Automation>> automation(Tokens tokens) {
  auto session = std::make_unique<automation::Automation>();
  std::size_t at = 0;
  while (at < tokens.size() && tokens[at] != "--root") ++at;
  if (at + 1 >= tokens.size()) return session;
  const std::string& folder = tokens[at + 1];
  char resolved[PATH_MAX];
  // The links are resolved first, so the folder that is tested below is the very path that becomes
  // the root. The error text is made from errno at once, before another call can change it.
  if (::realpath(folder.c_str(), resolved) == nullptr)
    return std::unexpected(CliError(fmt::format("--root {}: {}", folder, automation::os_error(errno))));
  struct stat st {};
  if (::stat(resolved, &st) != 0)
    return std::unexpected(CliError(fmt::format("--root {}: {}", folder, automation::os_error(errno))));
  if (!S_ISDIR(st.st_mode))
    return std::unexpected(CliError(fmt::format("--root {}: the root must be a folder", folder)));
  session->set_root(resolved);
  return session;
}

CliResult<> print_output(automation::Automation& session, const std::vector<automation::Content>& items,
                         const std::optional<std::string>& out) {
  for (const automation::Content& item : items) {
    if (const Value* v = std::get_if<Value>(&item)) {
      if (auto printed = stdout_json(*v); !printed) return printed;
      continue;
    }
    if (const auto* streamed = std::get_if<automation::Streamed>(&item)) {
      if (auto printed = stdout_stream(streamed->write); !printed) return printed;
      continue;
    }
    // Values and streams have been dealt with above, so an image is what remains; std::get would
    // throw for any further kind of item.
    const auto& image = std::get<automation::Image>(item);
    Value line;
    // Without a file name the pixels are not printed: the line gives only the size and a hint.
    // With one, it reports the path that the session says it wrote.
    if (!out) {
      line = Object{{"bytes", image.png.size()},
                    {"height", image.height},
                    {"hint", "pass --out file.png to save it"},
                    {"image", "png"},
                    {"width", image.width}};
    } else {
      auto written = session.write_output(*out, image.png);
      if (!written) return std::unexpected(CliError(written.error().display()));
      line = Object{{"height", image.height}, {"image", automation::lossy_text(*written)}, {"width", image.width}};
    }
    if (auto printed = stdout_line(json::write(line)); !printed) return printed;
  }
  return {};
}

CliResult<> tools() {
  json::Array list;
  for (const automation::ToolDef& def : automation::tools::tools()) {
    // A tool without a command of its own is listed with null there, so every entry has the same
    // keys.
    list.push_back(Object{{"command", def.command ? Value(*def.command) : Value()},
                          {"description", def.description},
                          {"input_schema", def.input_schema},
                          {"name", def.name},
                          {"read_only", def.read_only}});
  }
  return stdout_line(json::write(Value(std::move(list)), json::Style::Pretty));
}

namespace {

CliResult<> run_script(automation::Automation& session, const std::string& file) {
  auto read = platform::read_file(file, SIZE_MAX);
  if (!read) return std::unexpected(CliError(automation::read_failure(file, read.error()).display()));
  const std::string_view text = *read;
  // Tested before parsing, so that a wrongly encoded script gets a message about its encoding and
  // not about its JSON.
  if (!platform::is_valid_utf8(text))
    return std::unexpected(CliError(fmt::format("{}: stream did not contain valid UTF-8", file)));
  auto steps = json::parse_array(text);
  if (!steps) return std::unexpected(CliError(fmt::format("{}: {}", file, steps.error().display())));
  // Steps run in order on the one session, and the first failure ends the script; what earlier
  // steps printed or wrote stays. Messages count from 1, so the element at index 0 is step 1.
  for (std::size_t i = 0; i < steps->size(); ++i) {
    const Value& step = (*steps)[i];
    const std::size_t n = i + 1;
    const std::string* tool = step["tool"].as_string();
    if (tool == nullptr) return std::unexpected(CliError(fmt::format("step {}: missing \"tool\"", n)));
    const Value* args = step.get("args");
    auto items = session.call_streamed(*tool, args != nullptr ? *args : Value());
    if (!items) return std::unexpected(CliError(fmt::format("step {} ({}): {}", n, *tool, items.error().display())));
    std::optional<std::string> out;
    if (const std::string* o = step["out"].as_string()) out = *o;
    if (auto printed = print_output(session, *items, out); !printed) {
      // Only an error with a message gets the step in front. A failed write to standard output is
      // passed on unchanged, so that the caller can still tell a closed pipe from other failures.
      if (const std::string* message = printed.error().message())
        return std::unexpected(CliError(fmt::format("step {} ({}): {}", n, *tool, *message)));
      return printed;
    }
  }
  return {};
}

}  // namespace

CliResult<> run(Tokens tokens) {
  static constexpr OptionSpec kOptions[] = {{"--root", true}, {"--script", true}, {"--out", true}};
  if (auto valid = validate_options("run", tokens, kOptions); !valid) return valid;
  auto session = automation(tokens);
  if (!session) return std::unexpected(session.error());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    // A script takes precedence over a tool name, and the first one given is run. Its steps name
    // their own output files under "out"; the option --out serves the single call below.
    if (tokens[i] != "--script") continue;
    if (i + 1 < tokens.size()) return run_script(**session, tokens[i + 1]);
    break;
  }
  const std::vector<std::string> words = positional(tokens);
  if (words.empty()) return std::unexpected(CliError("run: missing tool name (see `tavrel-cli tools`)"));
  // The first word is the tool and the rest are its arguments: after the name, a=1 b=x becomes
  // {"a": 1, "b": "x"}.
  auto arguments = key_values("run", std::span(words).subspan(1));
  if (!arguments) return std::unexpected(arguments.error());
  auto items = (*session)->call_streamed(words[0], Value(std::move(*arguments)));
  if (!items) return std::unexpected(CliError(items.error().display()));
  return print_output(**session, *items, flag(tokens, "--out"));
}

CliResult<> mcp(Tokens tokens) {
  static constexpr OptionSpec kOptions[] = {{"--root", true}, {"--compact", false}};
  if (auto valid = validate_options("mcp", tokens, kOptions); !valid) return valid;
  bool compact = false;
  for (const std::string& t : tokens) compact = compact || t == "--compact";
  auto session = automation(tokens);
  if (!session) return std::unexpected(session.error());
  automation::McpServer server(**session, compact);
  // Goes to descriptor 2, because descriptor 1 carries the protocol's messages and other text
  // there would corrupt them.
  const std::string banner = fmt::format("tavrel-cli: MCP server on stdio (protocol {}{}); close stdin to stop\n",
                                         automation::mcp::kDefaultVersion, compact ? ", compact tool list" : "");
  // The banner is a courtesy: a closed standard error does not stop the server.
  [[maybe_unused]] const ssize_t ignored = ::write(2, banner.data(), banner.size());
  auto served = automation::mcp::serve(server, 0, 1);
  if (!served) return std::unexpected(CliError(served.error()));
  return {};
}

}  // namespace tavrel::cli
