// One automation session: an engine session with an optional root folder,
// driven by named tool calls whose arguments are checked against the tool
// catalogue. The console program's `run`, the protocol server and the
// desktop command tools all call through Automation::call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "automation/args.h"
#include "automation/error.h"
#include "cos/bytes.h"
#include "engine/session.h"
#include "json/value.h"

namespace tavrel::automation {

// An image result: its size in pixels and the PNG file bytes.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string png;
  bool operator==(const Image&) const = default;
};

// One result item of a tool call.
using Content = std::variant<json::Value, Image>;

class Automation {
 public:
  using Handler = std::function<ToolResult<std::vector<Content>>(Automation&, const Args&)>;

  // An empty engine session and no root folder.
  Automation();
  explicit Automation(engine::Features features);

  // Checks the arguments against the tool's catalogue entry and runs it.
  ToolResult<std::vector<Content>> call(std::string_view name, const json::Value& arguments);
  // Serves the catalogue tool `name` with `handler` from now on: how the
  // feature libraries wire their tools in.
  void install(std::string name, Handler handler);

  engine::Session& session() { return session_; }
  const engine::Session& session() const { return session_; }
  // Set once by the command line's set-up, in canonical form.
  const std::optional<std::filesystem::path>& root() const { return root_; }
  void set_root(std::filesystem::path root) { root_ = std::move(root); }

  // --- What most tools are built on ---

  // The open document named by the argument doc.
  ToolResult<engine::Document*> doc(const Args& args);
  // The 0-based page named by the argument page of that document.
  ToolResult<std::size_t> page(const Args& args);
  // The 0-based pages named by the argument pages, in order, repeats kept.
  ToolResult<std::vector<std::size_t>> pages(const Args& args);
  // Those pages, or every page of the document when the argument is absent.
  ToolResult<std::vector<std::size_t>> pages_or_all(const Args& args);
  // Applies one change to the document named by doc and returns its summary.
  ToolResult<json::Value> apply(const Args& args, engine::Edit edit);

  // --- Paths ---

  // The path to use for an argument: unchanged without a root; with one,
  // confined to it (links resolved, nothing outside, no dangling link).
  // `may_be_new` is set for outputs.
  ToolResult<std::filesystem::path> resolve(std::string_view text, bool may_be_new) const;
  // Resolves an output and writes the bytes there.
  ToolResult<std::filesystem::path> write_output(std::string_view text, std::string_view bytes) const;
  // Hands back a produced PDF: written to "out", opened as a new unsaved
  // document, or both.
  ToolResult<json::Value> deliver(const Args& args, std::string name, cos::SharedBuffer bytes);

  // --- The document life cycle ---

  ToolResult<json::Value> doc_open(const Args& args);
  ToolResult<json::Value> doc_save(const Args& args);
  ToolResult<json::Value> doc_close(const Args& args);

  // --- Bookmarks ---

  // A batch of the outline (arguments doc, offset, limit) as a forest of
  // rows, with the offset of the next batch.
  ToolResult<json::Value> bookmark_listing(const Args& args);

  // --- Form fields ---

  // Sets the tab order of pages, or moves one field a place, and adds the
  // resulting "tab_order" to the summary.
  ToolResult<json::Value> form_tab_order(const Args& args);
  ToolResult<json::Value> form_delete_field(const Args& args);
  // The names of the document's fields in tab order, each run of one name
  // given once.
  ToolResult<json::Value> tab_sequence(const Args& args);

 private:
  ToolResult<std::vector<Content>> dispatch(std::string_view name, const Args& args);
  ToolResult<json::Value> inline_tool(std::string_view name, const Args& args, bool& served);
  // The bookmark tools and page numbering.
  ToolResult<json::Value> outline_tool(std::string_view name, const Args& args, bool& served);
  ToolError outside(std::string_view text) const;
  ToolResult<json::Value> summary_of(engine::DocId id);

  engine::Session session_;
  std::optional<std::filesystem::path> root_;
  std::map<std::string, Handler, std::less<>> installed_;
};

// The short description of an open document that most tools answer.
json::Value summary(const engine::Document& doc);

}  // namespace tavrel::automation
