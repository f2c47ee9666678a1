// The form and comment data tools: an open document's comments and form
// values written to a data file whose extension picks the format, and a
// data file read back into the document.
#include "data_tools.h"

#include <fmt/format.h>

#include "automation/paths.h"
#include "engine/data_files.h"
#include "platform/text.h"
#include "xfdf/data.h"

namespace tavrel::automation {
namespace {

using json::Object;
using json::Value;

ToolResult<Value> export_data(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve(*text, true);
  if (!path) return std::unexpected(path.error());
  const auto extension = data_extension(*path);
  const auto format = extension ? xfdf::Format::from_extension(*extension) : std::nullopt;
  if (!format) return std::unexpected(ToolError::invalid("the path must end in .xfdf, .fdf, .xml, .csv or .txt"));
  auto what = args.opt_str("what");
  if (!what) return std::unexpected(what.error());
  const std::string_view choice = what->value_or("all");
  if (choice != "all" && choice != "comments" && choice != "fields")
    return std::unexpected(
        ToolError::invalid(fmt::format("unknown what {} (all, comments, fields)", platform::quoted(choice))));
  const bool comments = choice != "fields";
  const bool fields = choice != "comments";
  if (comments && *format != xfdf::Format::Xfdf && *format != xfdf::Format::Fdf)
    return std::unexpected(
        ToolError::invalid("comments travel as .xfdf or .fdf; .xml, .csv and .txt hold form data (use what: fields)"));
  auto bytes = a.session().export_data((*d)->id, format->value, comments, fields);
  if (!bytes) return std::unexpected(failed(bytes.error()));
  if (auto written = write_atomic(*path, *bytes); !written) return std::unexpected(written.error());
  return Object{{"bytes", bytes->size()}, {"path", lossy_text(*path)}};
}

// The counts after an import are taken from the records the engine
// refreshes after every edit.
ToolResult<Value> import_data(Automation& a, const Args& args) {
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve(*text, false);
  if (!path) return std::unexpected(path.error());
  // Read whole, so refused beyond the size any tool reads into memory.
  auto bytes = read_limited(*path);
  if (!bytes) return std::unexpected(bytes.error());
  const std::string name = path->has_filename() ? lossy_text(path->filename()) : std::string();
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  auto comments = [&] {
    const engine::Document* now = a.session().get(id);
    return now ? static_cast<std::int64_t>(now->info.annotations.size()) : std::int64_t{0};
  };
  const std::int64_t before = comments();
  auto data = std::make_shared<const cos::Buffer>(bytes->begin(), bytes->end());
  // The import and the refresh after it need the file's text only once.
  *bytes = std::string();
  auto result = a.apply(args, engine::Edit::ImportData{name, cos::SharedBuffer(std::move(data))});
  if (!result) return result;
  std::size_t filled = 0;
  if (const engine::Document* now = a.session().get(id); now && now->fields)
    for (const engine::FormField& field : *now->fields)
      if (!field.values.empty()) ++filled;
  result->as_object()->insert("comments", comments() - before);
  result->as_object()->insert("filled_fields", filled);
  return result;
}

}  // namespace

std::optional<std::string> data_extension(const std::filesystem::path& path) {
  if (!path.has_filename()) return std::nullopt;
  const std::string name = platform::utf8_lossy(path.filename().native());
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

namespace {

// The field names of a table's header record: its cells, split at the
// commas outside double quotes; none when the header is empty.
std::size_t header_names(std::string_view table) {
  if (table.empty() || table.front() == '\n' || table.starts_with("\r\n")) return 0;
  std::size_t names = 1;
  bool quoted = false;
  for (char c : table) {
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && c == ',')
      ++names;
    else if (!quoted && c == '\n')
      break;
  }
  return names;
}

// Every input is read before anything is merged, and the table is written
// only once it is whole: a failure leaves the output file as it was.
ToolResult<Value> merge_data(Automation& a, const Args& args) {
  auto given = args.strs("paths");
  if (!given) return std::unexpected(given.error());
  std::vector<engine::DataFile> files;
  files.reserve(given->size());
  for (const std::string& text : *given) {
    auto path = a.resolve(text, false);
    if (!path) return std::unexpected(path.error());
    auto bytes = read_limited(*path);
    if (!bytes) return std::unexpected(ToolError::failed(fmt::format("{}: {}", text, bytes.error().text())));
    files.push_back({text, std::make_shared<cos::Buffer>(bytes->begin(), bytes->end())});
  }
  auto table = engine::merge_data_files(files);
  if (!table) return std::unexpected(failed(table.error()));
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve(*text, true);
  if (!path) return std::unexpected(path.error());
  if (auto written = write_atomic(*path, *table); !written) return std::unexpected(written.error());
  return Object{{"columns", header_names(*table)}, {"path", lossy_text(*path)}, {"rows", files.size()}};
}

}  // namespace

void install_data_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"doc_export_data", &export_data},
      {"doc_import_data", &import_data},
      {"form_merge_data", &merge_data},
  };
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
