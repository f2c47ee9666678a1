/*
 * Answers JSON-RPC requests, one per line, from the tools and documents of an Automation.
 * mcp::serve cuts the input into lines and passes each to McpServer::handle_line, which parses it;
 * handle then drops notifications, refuses malformed requests and sends the rest through a guard
 * into dispatch. Tool calls go on to call_tool, which checks argument names, runs the tool and
 * wraps its output as content. Failures leave in two forms: an RpcError becomes a JSON-RPC error,
 * while tool_error builds an ordinary result with isError set. Requests run one at a time, each
 * answered before the next line is served.
 */
#include "automation/mcp.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "automation/paths.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/version.h"

namespace tavrel::automation {

using json::Array;
using json::Object;
using json::Value;

namespace {

// The protocol versions accepted from a client by exact match; initialize answers any other
// request with kDefaultVersion.
constexpr std::string_view kVersions[] = {"2025-06-18", "2025-03-26", "2024-11-05"};

// The tools listed in compact mode, in this order. A name that tools::find doesn't know is left
// out of the list without an error.
constexpr std::string_view kCore[] = {"doc_open",     "doc_info",    "doc_save",      "doc_close",   "page_render",
                                      "text_extract", "text_find",   "doc_combine",   "doc_split",   "edit_undo",
                                      "command_list", "command_run", "command_batch", "doc_inspect", "render_preview"};

// Tools that are not read-only but are still announced as idempotent. tool_json matches by exact
// name, so a renamed tool has to be renamed here too or it loses the hint.
constexpr std::string_view kIdempotentWriters[] = {"doc_save",          "image_save",        "doc_optimize",
                                                   "measure_export",    "doc_export_data",   "doc_export_text",
                                                   "doc_export_images", "doc_export_office", "doc_export_all_images"};

constexpr std::string_view kInstructions =
    "Tavrel edits PDFs. Open a file with doc_open to get a document id, then inspect (doc_info, text_extract, "
    "text_find, page_render) or edit it (page_*, doc_set_info). Edits are undoable (edit_undo) and stay in memory "
    "until doc_save. Page numbers are 1-based. Open documents are also resources: tavrel://doc/{doc}/info, /text, "
    "/page/{page}/text and /page/{page}/image. command_list discovers command ids and tool schemas; command_run "
    "executes one, command_batch runs several. doc_inspect returns open document state; render_preview returns a "
    "bounded PNG.";
// Starts with a space because initialize appends it directly to kInstructions.
constexpr std::string_view kCompactInstructions =
    " Only a core set of tools is listed. Every other tool is still available: find it with tool_search (optional "
    "query and category, or name for its full input schema) and run it with tool_call.";

Value annotations(std::string_view title, bool read_only, bool destructive, bool idempotent) {
  return Object{{"destructiveHint", destructive},
                {"idempotentHint", idempotent},
                {"openWorldHint", false},
                {"readOnlyHint", read_only},
                {"title", title}};
}

// The property names here are repeated in the key lists that call_tool and search_tools pass to
// check_keys. A new argument has to be added in all of these places, or it is advertised and then
// refused.
Value tool_search_json() {
  auto text = [](const char* description) { return Object{{"description", description}, {"type", "string"}}; };
  return Object{
      {"annotations", annotations("Find Tavrel tools", true, false, true)},
      {"description",
       "Search and list all Tavrel automation tools, including the core tools, with a one-sentence description "
       "each. Filter by query (words matched against name, title and description) and/or category (the name "
       "prefix: doc, page, text, form, \u2026). With name, return that one tool in full, including its "
       "input_schema. Run a tool with tool_call."},
      {"inputSchema",
       Object{{"additionalProperties", false},
              {"properties", Object{{"category", text("Tool name prefix, e.g. page, text, form, redact.")},
                                    {"name", text("Exact tool name: return its description and input_schema.")},
                                    {"query", text("Words to look for, all of which must match (case-insensitive).")}}},
              {"required", Array{}},
              {"type", "object"}}},
      {"name", "tool_search"},
      {"title", "Find Tavrel tools"}};
}

// Marked as destructive and neither read-only nor idempotent, because the tool it ends up running
// may be any of them.
Value tool_call_json() {
  return Object{
      {"annotations", annotations("Run any Tavrel tool", false, true, false)},
      {"description",
       "Run any Tavrel tool by name with its arguments, exactly as if it were called directly. Find names and "
       "argument schemas with tool_search. The result is the tool's own result."},
      {"inputSchema",
       Object{{"additionalProperties", false},
              {"properties",
               Object{{"arguments",
                       Object{{"description", "The tool's arguments (see its input_schema from tool_search)."},
                              {"type", "object"}}},
                      {"name", Object{{"description", "The tool to run, e.g. page_rotate."}, {"type", "string"}}}}},
              {"required", Array{"name"}},
              {"type", "object"}}},
      {"name", "tool_call"},
      {"title", "Run any Tavrel tool"}};
}

// The views point into the schema of def, so they must not outlive it. A schema without a
// properties object gives an empty list, which makes check_keys refuse every argument.
std::vector<std::string_view> property_names(const ToolDef& def) {
  std::vector<std::string_view> names;
  if (const Object* p = def.input_schema["properties"].as_object()) {
    for (const json::Member& m : *p) names.push_back(m.key);
  }
  return names;
}

}  // namespace

namespace mcp {

Value error(Value id, std::int64_t code, std::string_view message) {
  return Object{{"error", Object{{"code", code}, {"message", message}}}, {"id", std::move(id)}, {"jsonrpc", "2.0"}};
}

Value tool_json(const ToolDef& tool) {
  // A tool that changes nothing can be repeated freely, so read-only tools count as idempotent
  // without being listed.
  const bool idempotent = tool.read_only || std::find(std::begin(kIdempotentWriters), std::end(kIdempotentWriters),
                                                      tool.name) != std::end(kIdempotentWriters);
  return Object{{"annotations", annotations(tool.title, tool.read_only, tool.destructive, idempotent)},
                {"description", tool.description},
                {"inputSchema", tool.input_schema},
                {"name", tool.name},
                {"title", tool.title}};
}

// Returns the message for the first key that is not allowed, or nothing when the keys are fine.
// Arguments that are not an object also pass, so callers that need an object have to test for that
// themselves.
std::optional<std::string> check_keys(std::string_view tool, const Value& arguments,
                                      const std::vector<std::string_view>& allowed) {
  const Object* object = arguments.as_object();
  if (object == nullptr) return std::nullopt;
  for (const json::Member& m : *object) {
    if (std::find(allowed.begin(), allowed.end(), m.key) != allowed.end()) continue;
    std::string names;
    for (std::string_view a : allowed) {
      if (!names.empty()) names += ", ";
      names += a;
    }
    return fmt::format("{}: unknown argument {} (expected: {})", tool, platform::quoted(m.key), names);
  }
  return std::nullopt;
}

// Turns tool output into an MCP result. Images become base64 PNG items and values become
// pretty-printed text, in the order given.
Value call_result(const std::vector<Content>& items) {
  Array content;
  const Value* structured = nullptr;
  for (const Content& item : items) {
    if (const Image* image = std::get_if<Image>(&item)) {
      content.push_back(
          Object{{"data", platform::base64_encode(image->png)}, {"mimeType", "image/png"}, {"type", "image"}});
    } else {
      const Value& v = std::get<Value>(item);
      content.push_back(Object{{"text", json::write(v, json::Style::Pretty)}, {"type", "text"}});
      // Only the first object is also offered as structuredContent; arrays and plain values appear
      // as text alone. The pointer refers into items, which stays untouched until the value is
      // copied below.
      if (structured == nullptr && v.is_object()) structured = &v;
    }
  }
  Object result{{"content", std::move(content)}, {"isError", false}};
  if (structured != nullptr) result.insert("structuredContent", *structured);
  return result;
}

Value tool_content(std::string_view tool, const std::vector<Content>& items) {
  Value result = call_result(items);
  // A batch can succeed as a call while some of its commands failed. A failed count above 0
  // therefore marks the whole result as an error, over the false that call_result has put there;
  // the details of each command remain in the content.
  if (tool == "command_batch") {
    for (const Content& item : items) {
      const Value* v = std::get_if<Value>(&item);
      if (v == nullptr || !v->is_object()) continue;
      const Value& failed = (*v)["failed"];
      const auto whole = failed.as_u64();
      if (whole && *whole > 0) result.as_object()->insert("isError", true);
    }
  }
  return result;
}

// Reports a failure as a normal result with its text in the content, so handle sends it under
// result and not under error.
Value tool_error(std::string_view message) {
  return Object{{"content", Array{Object{{"text", message}, {"type", "text"}}}}, {"isError", true}};
}

// Has two modes: with a name it returns that one tool with its schema, otherwise it lists the
// tools that pass both category and query. Null arguments are accepted and list everything.
std::expected<Value, std::string> search_tools(const Value& arguments) {
  if (!arguments.is_null() && !arguments.is_object())
    return std::unexpected(std::string("tool_search takes an object with optional query, category and name"));
  if (auto bad = check_keys("tool_search", arguments, {"query", "category", "name"})) return std::unexpected(*bad);
  std::optional<std::string> given[3];
  const char* keys[3] = {"query", "category", "name"};
  for (int i = 0; i < 3; ++i) {
    const Value* v = arguments.get(keys[i]);
    // An explicit null counts as not given, so it neither filters nor raises the type error below.
    if (v == nullptr || v->is_null()) continue;
    const std::string* s = v->as_string();
    if (s == nullptr) return std::unexpected(fmt::format("tool_search: {} must be a string", keys[i]));
    given[i] = std::string(platform::trim_white_space(*s));
  }
  const auto& [query, category, name] = given;
  const std::vector<ToolDef> list = tools::tools();
  // The category is what stands before the first underscore: "page_rotate" gives "page". For a
  // name without one, find returns npos and the whole name is the category.
  auto category_of = [](std::string_view tool) { return tool.substr(0, tool.find('_')); };
  // A name takes precedence over query and category, and has to match exactly, including case. An
  // empty string still counts as a name and ends in the unknown tool error.
  if (name) {
    for (const ToolDef& def : list) {
      if (def.name != *name) continue;
      return Object{{"tool", Object{{"category", category_of(def.name)},
                                    {"description", def.description},
                                    {"destructive", def.destructive},
                                    {"input_schema", def.input_schema},
                                    {"name", def.name},
                                    {"read_only", def.read_only},
                                    {"title", def.title}}}};
    }
    return std::unexpected(
        fmt::format("unknown tool {}; call tool_search without name to list the tools", platform::quoted(*name)));
  }
  std::string filter;
  // Lets callers write the prefix loosely: "Page_" is reduced to "page". If nothing is left, the
  // filter is empty and lets every category through.
  if (category) {
    filter = *category;
    while (!filter.empty() && filter.back() == '_') filter.pop_back();
    filter = platform::ascii_lowercase(filter);
  }
  std::vector<std::string> words;
  if (query) {
    std::string word;
    for (char c : platform::ascii_lowercase(*query)) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        if (!word.empty()) words.push_back(std::move(word));
        // A moved-from string has an unspecified value, so it is cleared explicitly before the
        // next word is collected.
        word.clear();
      } else {
        word += c;
      }
    }
    if (!word.empty()) words.push_back(std::move(word));
  }
  Array listed;
  // Holds views into the names in list, so list has to live until the categories are copied into
  // the answer. The set also sorts them and removes duplicates.
  std::set<std::string_view> categories;
  for (const ToolDef& def : list) {
    // Recorded before the filters, so the answer names every category even when no tool matches,
    // and the caller can see what else to try.
    categories.insert(category_of(def.name));
    if (!filter.empty() && category_of(def.name) != filter) continue;
    const std::string haystack =
        platform::ascii_lowercase(fmt::format("{} {} {}", def.name, def.title, def.description));
    // Each word may match anywhere, even inside a longer word: "rot" finds "page_rotate". Without
    // words the test is true for every tool.
    if (!std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return haystack.find(w) != std::string::npos; }))
      continue;
    // The first sentence: up to the first ". " that does not end "e.g" or "i.e".
    std::string_view d = def.description;
    std::string_view sentence = d;
    for (std::size_t at = d.find(". "); at != std::string_view::npos; at = d.find(". ", at + 2)) {
      // Needed before at - 3, which would wrap around for a full stop among the first three
      // characters.
      if (at > 2) {
        const std::string before = platform::ascii_lowercase(d.substr(at - 3, 3));
        if (before == "e.g" || before == "i.e") continue;
      }
      // Keeps the full stop and drops the space. In "Turns pages, e.g. page 2. Can be undone." the
      // first match is preceded by "e.g" and skipped, and the second gives "Turns pages, e.g. page
      // 2." A description without any match is kept whole.
      sentence = d.substr(0, at + 1);
      break;
    }
    listed.push_back(Object{{"category", category_of(def.name)},
                            {"description", sentence},
                            {"name", def.name},
                            {"read_only", def.read_only}});
  }
  Array names;
  for (std::string_view c : categories) names.emplace_back(c);
  // The count is read before listed is moved, which holds because braced lists are evaluated left
  // to right; keep the two in this order.
  return Object{{"categories", std::move(names)}, {"count", listed.size()}, {"tools", std::move(listed)}};
}

namespace {

// Separates two kinds of failure: a missing tool name, an unexpected argument or an unknown tool
// called directly is an RpcError, while a tool that ran into trouble answers with tool_error.
std::expected<Value, RpcError> call_tool(McpServer& server, const Value& params) {
  const std::string* name = params.is_object() ? params["name"].as_string() : nullptr;
  if (name == nullptr) return std::unexpected(RpcError{-32602, "tools/call needs a tool name"});
  const Value* given = params.get("arguments");
  const Value arguments = given != nullptr ? *given : Value();
  Automation& automation = server.automation();

  // tool_search and tool_call are handled here only in compact mode; otherwise the names go on to
  // the ordinary lookup below.
  if (server.compact() && *name == "tool_search") {
    // search_tools makes the same check, but its errors come back as tool_error. Checking here
    // first makes a wrong key an invalid-params error, as it is for other tools.
    if (auto bad = check_keys("tool_search", arguments, {"query", "category", "name"}))
      return std::unexpected(RpcError{-32602, *bad});
    auto found = search_tools(arguments);
    if (!found) return tool_error(found.error());
    return call_result({Content(std::move(*found))});
  }
  if (server.compact() && *name == "tool_call") {
    if (auto bad = check_keys("tool_call", arguments, {"name", "arguments"}))
      return std::unexpected(RpcError{-32602, *bad});
    if (!arguments.is_object()) return tool_error("tool_call needs an object with name and arguments");
    const std::string* inner = arguments["name"].as_string();
    if (inner == nullptr) return tool_error("tool_call needs the name of the tool to run; find it with tool_search");
    // Keeps tool_call from nesting: automation.call knows nothing of the handling above, so these
    // names must not be passed on to it.
    if (*inner == "tool_search" || *inner == "tool_call")
      return tool_error("tool_search and tool_call are called directly, not through tool_call");
    const Value& inner_arguments = arguments["arguments"];
    if (!inner_arguments.is_null() && !inner_arguments.is_object())
      return tool_error("tool_call: arguments must be an object");
    auto items = automation.call(*inner, inner_arguments);
    if (items) return tool_content(*inner, *items);
    // An unknown inner name is a tool_error, not the -32602 of a direct call, because the tool
    // that was called, tool_call, does exist. The text points the caller to tool_search.
    if (items.error().kind() == ToolError::Kind::UnknownTool)
      return tool_error(
          fmt::format("unknown tool {}; use tool_search to find the right name", platform::quoted(*inner)));
    return tool_error(items.error().display());
  }
  // Keys are checked only when the tool is known. An unknown name goes on to automation.call,
  // whose UnknownTool error is turned into -32602 below.
  if (const ToolDef* def = tools::find(*name)) {
    if (auto bad = check_keys(*name, arguments, property_names(*def))) return std::unexpected(RpcError{-32602, *bad});
  }
  auto items = automation.call(*name, arguments);
  if (items) return tool_content(*name, *items);
  if (items.error().kind() == ToolError::Kind::UnknownTool)
    return std::unexpected(RpcError{-32602, items.error().display()});
  return tool_error(items.error().display());
}

}  // namespace

// Turns an exception during a tool call into a tool_error, so the request still gets an answer and
// the serving loop goes on. It enters through dispatch, which leads back to call_tool.
std::expected<Value, RpcError> guarded_tool(McpServer& server, const Value& params) {
  try {
    return server.dispatch("tools/call", params);
  } catch (const std::exception& e) {
    return tool_error(fmt::format("internal error: {}", *e.what() ? e.what() : "unknown error"));
  } catch (...) {
    return tool_error("internal error: unknown error");
  }
}

// Runs until the input ends, which is success. Bad JSON is answered and passed over, but a failed
// read or write, or a line that is not valid UTF-8, ends the loop with an error.
std::expected<void, std::string> serve(McpServer& server, int in, int out) {
  auto write_line = [&](std::string line) -> std::expected<void, std::string> {
    line += '\n';
    if (const int e = platform::write_all(out, line); e != 0) return std::unexpected(os_error(e));
    return {};
  };
  auto serve_line = [&](std::string_view line) -> std::expected<void, std::string> {
    // Accepts lines ending in CR LF: the line feed is already cut off, and the carriage return
    // goes here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!platform::is_valid_utf8(line)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    if (platform::trim_white_space(line).empty()) return {};
    // No answer means that nothing is written at all, not even an empty line, since the client
    // would read that as a message.
    if (auto answer = server.handle_line(line)) return write_line(std::move(*answer));
    return {};
  };
  // The start of a line whose line feed has not been read yet. After a read of "abc\nde", "abc"
  // has been served and "de" waits here for the next chunk.
  std::string pending;
  // Set while the rest of an overlong line is passed over up to its line
  // feed: its start was already answered with a parse error.
  bool skipping = false;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      // A signal interrupted the read before any data came; this is no failure, so the read is
      // repeated.
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const std::size_t nl = chunk.find('\n');
      // Still inside an overlong line: a chunk without a line feed is dropped whole, otherwise
      // normal reading resumes right after it.
      if (skipping) {
        if (nl == std::string_view::npos) break;
        chunk.remove_prefix(nl + 1);
        skipping = false;
        continue;
      }
      const std::size_t length = nl == std::string_view::npos ? chunk.size() : nl;
      // Tested before appending, so pending never grows beyond kMaxLine, however long the line is.
      if (pending.size() + length > kMaxLine) {
        // Never held whole: answered once, the rest passed over.
        pending.clear();
        // clear alone keeps the capacity, which may be close to the full line limit by now; this
        // asks for the memory to be given back.
        pending.shrink_to_fit();
        if (auto written =
                write_line(json::write(error(nullptr, -32700, "parse error: the line is longer than 64 MiB")));
            !written)
          return written;
        skipping = true;
        // The chunk is deliberately left as it is: the next pass enters the skipping branch, which
        // finds the line feed even if it lies in this same chunk.
        continue;
      }
      pending.append(chunk.substr(0, length));
      if (nl == std::string_view::npos) break;
      chunk.remove_prefix(nl + 1);
      // serve_line works on a view of pending, so pending may be cleared only after it returns.
      if (auto served = serve_line(pending); !served) return served;
      pending.clear();
    }
  }
  // A last line without its line feed.
  if (!pending.empty()) return serve_line(pending);
  return {};
}

}  // namespace mcp

McpServer::McpServer(Automation& automation, bool compact) : automation_(automation), compact_(compact) {}

// Text that can't be parsed has no readable id, so its error carries a null id. An empty return
// tells serve to write nothing.
std::optional<std::string> McpServer::handle_line(std::string_view line) {
  auto parsed = json::parse(line);
  if (!parsed) return json::write(mcp::error(nullptr, -32700, "parse error: " + parsed.error().display()));
  auto answer = handle(*parsed);
  if (!answer) return std::nullopt;
  return json::write(*answer);
}

// Takes one request object; anything else, a JSON array of requests included, is refused with
// -32600 and a null id.
std::optional<Value> McpServer::handle(const Value& request) {
  const Object* object = request.as_object();
  if (object == nullptr) return mcp::error(nullptr, -32600, "expected a JSON-RPC request object");
  const Value* id = object->find("id");
  const Value* method_value = object->find("method");
  const std::string* name = method_value != nullptr ? method_value->as_string() : nullptr;
  if (name == nullptr) {
    // With neither a usable method nor an id there is nobody to answer, so the message is dropped;
    // with an id the client gets an error it can match to its request.
    if (id == nullptr) return std::nullopt;
    return mcp::error(*id, -32600, "missing method");
  }
  // A notification is not run at all.
  if (id == nullptr) return std::nullopt;
  const Value* params_value = object->find("params");
  const Value params = params_value != nullptr ? *params_value : Value();
  // The two guards differ in what an exception becomes: a tool result with isError for tools/call,
  // and a JSON-RPC error with code -32603 for the other methods.
  auto result = *name == "tools/call" ? mcp::guarded_tool(*this, params) : guarded(*name, params);
  if (!result) return mcp::error(*id, result.error().code, result.error().message);
  return Object{{"id", *id}, {"jsonrpc", "2.0"}, {"result", std::move(*result)}};
}

// Every other method behind a guard too (resources run the same tools): a
// fault is the request's internal error and the server goes on.
std::expected<Value, RpcError> McpServer::guarded(std::string_view method, const Value& params) {
  try {
    return dispatch(method, params);
  } catch (const std::exception& e) {
    return std::unexpected(RpcError{-32603, fmt::format("internal error: {}", *e.what() ? e.what() : "unknown error")});
  } catch (...) {
    return std::unexpected(RpcError{-32603, "internal error: unknown error"});
  }
}

// Maps a method name to its answer and lets exceptions through, so handle reaches it only by way
// of guarded or guarded_tool.
std::expected<Value, RpcError> McpServer::dispatch(std::string_view method, const Value& params) {
  if (method == "ping") return Value(Object{});
  if (method == "initialize") {
    // Stays in place when the client names no version, or one that is not in kVersions; the client
    // is told which version is used and isn't refused.
    std::string_view version = mcp::kDefaultVersion;
    if (const std::string* asked = params.is_object() ? params["protocolVersion"].as_string() : nullptr) {
      for (std::string_view v : kVersions) {
        if (*asked == v) version = v;
      }
    }
    std::string instructions(kInstructions);
    if (compact_) instructions += kCompactInstructions;
    return Value(Object{{"capabilities", Object{{"resources", Object{{"listChanged", false}, {"subscribe", false}}},
                                                {"tools", Object{{"listChanged", false}}}}},
                        {"instructions", std::move(instructions)},
                        {"protocolVersion", version},
                        {"serverInfo", Object{{"name", "tavrel"},
                                              {"title", "Tavrel"},
                                              {"version", platform::kVersion},
                                              {"websiteUrl", TAVREL_WEBSITE_URL}}}});
  }
  if (method == "tools/list") {
    Array list;
    if (compact_) {
      for (std::string_view name : kCore) {
        // Looked up by name so that compact mode shows the same definitions as the full list.
        if (const ToolDef* def = tools::find(name)) list.push_back(mcp::tool_json(*def));
      }
      list.push_back(tool_search_json());
      list.push_back(tool_call_json());
    } else {
      for (const ToolDef& def : tools::tools()) list.push_back(mcp::tool_json(def));
    }
    return Value(Object{{"tools", std::move(list)}});
  }
  if (method == "tools/call") return mcp::call_tool(*this, params);
  if (method == "resources/list") return list_resources();
  if (method == "resources/templates/list") return mcp::resource_templates();
  if (method == "resources/read") {
    const std::string* uri = params.is_object() ? params["uri"].as_string() : nullptr;
    if (uri == nullptr) return std::unexpected(RpcError{-32602, "resources/read needs a uri"});
    auto content = read_resource(*uri);
    if (!content) return std::unexpected(content.error());
    return Value(Object{{"contents", Array{std::move(*content)}}});
  }
  // Reached only when no branch above took the method; -32601 is the JSON-RPC code for an unknown
  // method.
  return std::unexpected(RpcError{-32601, fmt::format("method not found: {}", method)});
}

}  // namespace tavrel::automation
