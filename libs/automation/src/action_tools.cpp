// Batch actions from the console: the built-in actions and the steps they
// are made of, and an action run over many files, each in a session of its
// own, every result written into one folder under a name nothing has yet.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "action_tools.h"
#include "automation/paths.h"
#include "engine/action_run.h"
#include "engine/actions.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tavrel::automation {
namespace {

namespace fs = std::filesystem;
namespace actions = engine::actions;
using json::Array;
using json::Object;
using json::Value;

// "step" and "arg" are the keys chosen_action reads, so the steps of a listed action can be given
// back to action_run as its "steps". "arg" is null for a step that takes no text, and
// chosen_action reads that null as an empty string.
ToolResult<Value> action_list(Automation&, const Args&) {
  Array list;
  for (const actions::Action& action : actions::builtin()) {
    Array steps;
    for (const actions::Step& step : action.steps)
      steps.emplace_back(Object{{"step", step.id()}, {"arg", step.takes_text() ? Value(step.text) : Value()}});
    list.emplace_back(Object{{"name", action.name}, {"description", action.description}, {"steps", std::move(steps)}});
  }
  Array catalogue;
  for (const actions::Step& step : actions::Step::all())
    catalogue.emplace_back(Object{{"step", step.id()}, {"label", step.label()}, {"takes_arg", step.takes_text()}});
  return Value(Object{{"actions", std::move(list)}, {"steps", std::move(catalogue)}});
}

// The built-in action named, compared without regard to ASCII case, or the
// steps given.
ToolResult<actions::Action> chosen_action(const Args& args) {
  // "action" takes precedence: when it is given, "steps" is not looked at, and an unknown name
  // fails instead of falling back to the steps.
  if (const Value* given = args.get("action")) {
    const std::string* name = given->as_string();
    if (name == nullptr) return std::unexpected(must_be("action", "a string"));
    for (actions::Action& action : actions::builtin())
      if (platform::ascii_lowercase(action.name) == platform::ascii_lowercase(*name)) return std::move(action);
    return std::unexpected(ToolError::invalid(fmt::format("no built-in action {}", platform::quoted(*name))));
  }
  const Value* given = args.get("steps");
  const Array* steps = given ? given->as_array() : nullptr;
  // Absent steps and steps that are not an array end in the same message. An empty array passes
  // and gives an action without steps.
  if (steps == nullptr) return std::unexpected(ToolError::invalid("give action or steps"));
  actions::Action custom{"Custom", "", {}, false};
  for (const Value& element : *steps) {
    // An element that is not an object, a missing key and a value that is not a string all read as
    // an empty string, so it is left to Step::from_id to accept or refuse the element.
    const auto text = [&](std::string_view key) {
      const std::string* s = element.is_object() ? element[key].as_string() : nullptr;
      return s ? *s : std::string();
    };
    const std::string id = text("step");
    auto step = actions::Step::from_id(id, text("arg"));
    if (!step) return std::unexpected(ToolError::invalid(fmt::format("unknown step {}", platform::quoted(id))));
    custom.steps.push_back(std::move(*step));
  }
  return custom;
}

bool taken(const fs::path& path) {
  struct stat st {};
  // lstat does not follow links, so a link whose target is gone still counts as taken. Any failure
  // of the call counts as free, which is only a first guess: write_atomic_new makes the final
  // decision.
  return ::lstat(path.c_str(), &st) == 0;
}

// One file through the action in a session of its own: the saved bytes and
// the step log, or the file's error.
std::expected<std::pair<cos::SharedBuffer, Array>, std::string> run_file(Automation& a, const actions::Action& action,
                                                                         const std::string& name,
                                                                         const fs::path& path) {
  // Inside a confined call the path can be /proc/self/fd/N, which works only while the descriptor
  // is open. `pinned` must therefore live until the bytes have been read.
  auto pinned = pin_input(path);
  if (!pinned) return std::unexpected(pinned.error().display());
  auto read = platform::read_file_bytes(pinned->path);
  // The message carries no path, since action_run puts it into an entry that already names the
  // file.
  if (!read) return std::unexpected(os_error(read.error().code()));
  auto ran = actions::run_file(a.session().features(), a.session().scripts_off, action, name,
                               std::make_shared<const cos::Buffer>(std::move(*read)));
  if (!ran) return std::unexpected(ran.error());
  Array lines;
  for (std::string& line : ran->log) lines.emplace_back(std::move(line));
  return std::pair{std::move(ran->bytes), std::move(lines)};
}

// Writes the result under the file's own name, or the first free name of
// "{stem}.pdf", "{stem} (2).pdf" … "{stem} (9999).pdf"; a name taken while
// the file is written is passed over, never replaced.
ToolResult<fs::path> write_result(const fs::path& folder, const std::string& name, const cos::SharedBuffer& bytes) {
  // The view borrows the buffer, so the bytes are not copied for each name tried.
  const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const fs::path own = child(folder, name);
  if (!taken(own)) {
    // A false result means that the name was taken after the test above; the search below then
    // goes on with the numbered names.
    auto written = write_atomic_new(own, view);
    if (!written) return std::unexpected(written.error());
    if (*written) return own;
  }
  const fs::path file_name(name);
  // For "scan.tiff" the names tried are "scan.tiff", "scan.pdf", "scan (2).pdf" and so on. For
  // "a.pdf" the first candidate repeats the file's own name, is normally found taken, and "a
  // (2).pdf" follows.
  const std::string stem = file_name.has_stem() ? lossy_text(file_name.stem()) : "document";
  for (int n = 1; n <= 9999; ++n) {
    const fs::path candidate =
        child(folder, n == 1 ? fmt::format("{}.pdf", stem) : fmt::format("{} ({}).pdf", stem, n));
    if (taken(candidate)) continue;
    auto written = write_atomic_new(candidate, view);
    // A real write failure ends the search at once; only a taken name moves on to the next number.
    if (!written) return std::unexpected(written.error());
    if (*written) return candidate;
  }
  return std::unexpected(ToolError::failed(
      fmt::format("{}: no unused output name available", lossy_text(child(folder, fmt::format("{}.pdf", stem))))));
}

// Failures fall into two groups. A wrong action, folder or paths argument, or a result that can't
// be written, fails the whole call. A file that can't be resolved, read or run gets an "error" in
// its own entry, and the loop goes on with the next one.
ToolResult<Value> action_run(Automation& a, const Args& args) {
  auto action = chosen_action(args);
  if (!action) return std::unexpected(action.error());
  auto folder_text = args.str("folder");
  if (!folder_text) return std::unexpected(folder_text.error());
  auto folder = a.resolve(*folder_text, true);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  // Missing parent folders are created too, and a folder that already exists is no error.
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(ToolError::failed(os_error(ec.value())));
  auto paths = args.strs("paths");
  if (!paths) return std::unexpected(paths.error());

  Array files;
  for (const std::string& given : *paths) {
    const fs::path as_given(given);
    // "in/a.pdf" gives "a.pdf". A path ending in a separator has no file name, and one ending in
    // ".." has none that could serve for the output, so both become "document.pdf".
    const std::string name =
        as_given.has_filename() && as_given.filename() != ".." ? lossy_text(as_given.filename()) : "document.pdf";
    // The path is repeated exactly as given, so the caller can match entries to its own list,
    // which keeps its order.
    Object entry{{"path", given}};
    auto path = a.resolve(given, false);
    if (!path) {
      entry.insert("error", path.error().display());
      files.emplace_back(std::move(entry));
      continue;
    }
    auto result = run_file(a, *action, name, *path);
    if (!result) {
      entry.insert("error", result.error());
      files.emplace_back(std::move(entry));
      continue;
    }
    // The bytes are written before the next file is run, so two inputs named "a.pdf" from
    // different folders end up as "a.pdf" and "a (2).pdf" in an empty output folder.
    auto output = write_result(*folder, name, result->first);
    if (!output) return std::unexpected(output.error());
    entry.insert("output", lossy_text(*output));
    entry.insert("log", std::move(result->second));
    files.emplace_back(std::move(entry));
  }
  return Value(Object{{"action", action->name}, {"files", std::move(files)}});
}

}  // namespace

void install_action_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {{"action_list", action_list},
                                                                      {"action_run", action_run}};
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
