// The document creation tools: doc_create makes one new unsaved document
// from blank pages, images or text; doc_create_multiple converts several
// files into one combined PDF or into one PDF each.
#include "create_tools.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>

#include "automation/paths.h"
#include "create/document.h"
#include "create/source.h"
#include "edit/undrawable.h"
#include "organize/combine.h"
#include "organize/pages.h"
#include "platform/files.h"
#include "platform/text.h"
#include "print/range.h"

namespace tavrel::automation {

namespace fs = std::filesystem;
using json::Array;
using json::Object;
using json::Value;

namespace {

struct ReadFile {
  fs::path path;
  std::string name;  // the last component as text
  cos::SharedBuffer bytes;
};

std::string view_bytes(const cos::SharedBuffer& bytes) {
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

std::string stem_of(const fs::path& path) { return path.has_filename() ? lossy_text(path.stem()) : std::string(); }

ToolResult<std::vector<Content>> one(ToolResult<Value> result) {
  if (!result) return std::unexpected(result.error());
  std::vector<Content> out;
  out.emplace_back(std::move(*result));
  return out;
}

// Resolves a path for reading and reads the whole file.
ToolResult<ReadFile> read_input(const Automation& a, std::string_view text) {
  auto path = a.resolve(text, false);
  if (!path) return std::unexpected(path.error());
  auto pinned = pin_input(*path);
  if (!pinned) return std::unexpected(pinned.error());
  auto read = platform::read_file_bytes(pinned->path);
  if (!read) return std::unexpected(read_failure(*path, read.error()));
  return ReadFile{*path, path->has_filename() ? lossy_text(path->filename()) : std::string(),
                  std::make_shared<const cos::Buffer>(std::move(*read))};
}

}  // namespace

ToolResult<Value> Automation::doc_create(const Args& args) {
  auto from = args.str("from");
  if (!from) return std::unexpected(from.error());
  std::string name;
  engine::EditResult<cos::SharedBuffer> made;
  if (*from == "blank") {
    auto pages = args.opt_int("pages");
    if (!pages) return std::unexpected(pages.error());
    const std::int64_t count = std::clamp<std::int64_t>(pages->value_or(1), 1, create::kMaxPages);
    auto width = args.opt_num("width");
    if (!width) return std::unexpected(width.error());
    auto height = args.opt_num("height");
    if (!height) return std::unexpected(height.error());
    made = session_.create_blank(width->value_or(612), height->value_or(792), static_cast<std::size_t>(count));
    name = "Untitled.pdf";
  } else if (*from == "images") {
    auto dpi = args.opt_num("dpi");
    if (!dpi) return std::unexpected(dpi.error());
    auto paths = args.strs("paths");
    if (!paths) return std::unexpected(paths.error());
    std::vector<engine::SourceFile> images;
    for (const std::string& text : *paths) {
      auto file = read_input(*this, text);
      if (!file) return std::unexpected(file.error());
      images.push_back({file->name, file->bytes});
    }
    name = images.size() == 1 ? std::string(create::title_of(images[0].name)) + ".pdf" : "Images.pdf";
    made = session_.create_from_images_with_resolution(images, *dpi);
  } else if (*from == "text") {
    auto text = args.opt_str("text");
    if (!text) return std::unexpected(text.error());
    auto path = args.opt_str("path");
    if (!path) return std::unexpected(path.error());
    std::string title, content;
    if (*text) {
      title = "Text";
      content = std::string(**text);
    } else if (!*path) {
      return std::unexpected(ToolError::invalid("text needs `text` or `path`"));
    } else {
      auto file = read_input(*this, **path);
      if (!file) return std::unexpected(file.error());
      title = stem_of(file->path);
      content = create::decode_text(*file->bytes);
    }
    if (auto c = edit::first_undrawable_plain(content))
      return std::unexpected(ToolError::invalid(edit::undrawable_message(*c)));
    name = title + ".pdf";
    made = session_.create_from_text(title, content);
  } else {
    return std::unexpected(ToolError::invalid("unknown source " + platform::quoted(*from)));
  }
  if (!made) return std::unexpected(failed(made.error()));
  auto given = args.opt_str("name");
  if (!given) return std::unexpected(given.error());
  if (*given) name = std::string(**given);
  auto id = session_.open_new(std::move(name), std::move(*made));
  if (!id) return std::unexpected(failed(id.error()));
  const engine::Document* d = session_.get(*id);
  if (d == nullptr) return std::unexpected(ToolError::failed("the document vanished"));
  return summary(*d);
}

ToolResult<Value> Automation::doc_create_multiple(const Args& args) {
  auto paths = args.strs("paths");
  if (!paths) return std::unexpected(paths.error());
  if (paths->empty()) return std::unexpected(ToolError::invalid("paths must list at least one file"));
  const Value* mode = args.get("mode");
  if (mode != nullptr) {
    const std::string* text = mode->as_string();
    if (text == nullptr) return std::unexpected(ToolError::invalid("mode must be a string"));
    if (*text == "separate") return create_separate(args, *paths);
    if (*text != "combine")
      return std::unexpected(
          ToolError::invalid("mode must be \"combine\" or \"separate\", not " + platform::quoted(*text)));
  }
  std::vector<std::optional<std::string>> ranges(paths->size());
  if (const Value* pages = args.get("pages")) {
    const Array* list = pages->as_array();
    if (list == nullptr || list->size() != paths->size())
      return std::unexpected(ToolError::invalid("pages must list a range (or null) for each path"));
    for (std::size_t i = 0; i < list->size(); ++i) {
      if (const std::string* s = (*list)[i].as_string()) ranges[i] = *s;
    }
  }
  organize::import::Combiner combiner;
  for (std::size_t i = 0; i < paths->size(); ++i) {
    auto file = read_input(*this, (*paths)[i]);
    if (!file) return std::unexpected(file.error());
    auto converted = session_.convert_to_pdf(file->name, file->bytes);
    if (!converted) return std::unexpected(failed(converted.error()));
    const std::string title = stem_of(file->path);
    auto doc = engine::open_source_with(title, converted->bytes, std::nullopt);
    if (!doc) return std::unexpected(failed(doc.error()));
    std::optional<std::vector<std::size_t>> selected;
    const std::string_view range = ranges[i] ? platform::trim_white_space(*ranges[i]) : std::string_view();
    if (!range.empty()) {
      auto count = organize::page_count(*doc);
      if (!count) return std::unexpected(failed(count.error()));
      auto pages = print::range::select_pages(*count, range, {}, print::PageSubset::All, false);
      if (!pages) return std::unexpected(ToolError::failed(fmt::format("{}: {}", title, pages.error().display())));
      selected = std::move(*pages);
    }
    auto added =
        selected ? combiner.add(title, *doc, std::span<const std::size_t>(*selected)) : combiner.add(title, *doc);
    if (!added) return std::unexpected(failed(added.error()));
  }
  auto combined = std::move(combiner).finish();
  if (!combined) return std::unexpected(failed(combined.error()));
  auto bytes = session_.write_new(*combined);
  if (!bytes) return std::unexpected(failed(bytes.error()));
  return deliver(args, "Combined", std::move(*bytes));
}

ToolResult<Value> Automation::create_separate(const Args& args, const std::vector<std::string>& paths) {
  auto out_dir = args.str("out_dir");
  if (!out_dir) return std::unexpected(ToolError::invalid("mode \"separate\" needs out_dir"));
  auto folder = resolve(*out_dir, true);
  if (!folder) return std::unexpected(folder.error());
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(ToolError::failed(fmt::format("{}: {}", lossy_text(*folder), os_error(ec.value()))));
  Array files;
  for (const std::string& text : paths) {
    auto entry = [&]() -> ToolResult<Value> {
      auto file = read_input(*this, text);
      if (!file) return Value(Object{{"path", text}, {"error", file.error().display()}});
      auto converted = session_.convert_to_pdf(file->name, file->bytes);
      if (!converted) return Value(Object{{"path", text}, {"error", converted.error().display()}});
      if (converted->kind == create::SourceKind::Pdf)
        return Value(Object{{"path", text}, {"skipped", "already a PDF"}});
      std::string stem = stem_of(file->path);
      if (stem.empty()) stem = "document";
      auto output = write_unused(*folder, stem, view_bytes(converted->bytes));
      if (!output) return std::unexpected(output.error());
      return Value(Object{{"path", text}, {"output", lossy_text(*output)}, {"bytes", converted->bytes->size()}});
    }();
    if (!entry) return std::unexpected(entry.error());
    files.push_back(std::move(*entry));
  }
  return Value(Object{{"files", std::move(files)}});
}

void install_create_tools(Automation& automation) {
  automation.install("doc_create", [](Automation& a, const Args& args) { return one(a.doc_create(args)); });
  automation.install("doc_create_multiple",
                     [](Automation& a, const Args& args) { return one(a.doc_create_multiple(args)); });
}

}  // namespace tavrel::automation
