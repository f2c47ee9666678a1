// The Model Context Protocol server: newline-delimited JSON-RPC 2.0 over a
// pair of streams, serving the tool catalogue through one Automation.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "automation/automation.h"
#include "automation/tools.h"
#include "json/value.h"

namespace tavrel::automation {

// A JSON-RPC error: code and message.
struct RpcError {
  std::int64_t code = 0;
  std::string message;
};

class McpServer {
 public:
  // The server drives `automation`, which must outlive it.
  McpServer(Automation& automation, bool compact);

  // One input line to at most one output line (without its line end).
  std::optional<std::string> handle_line(std::string_view line);
  // The JSON-RPC envelope: a notification gets no answer.
  std::optional<json::Value> handle(const json::Value& request);
  std::expected<json::Value, RpcError> dispatch(std::string_view method, const json::Value& params);
  // dispatch behind a guard: a fault answers -32603 "internal error: {message}".
  std::expected<json::Value, RpcError> guarded(std::string_view method, const json::Value& params);

  // One resource address to its one content item ({"uri", "mimeType",
  // "text" or "blob"}), read through the tool the address stands for.
  std::expected<json::Value, RpcError> read_resource(std::string_view uri);
  // The open documents' resources and the two fixed ones.
  json::Value list_resources();

  Automation& automation() { return automation_; }
  bool compact() const { return compact_; }

 private:
  Automation& automation_;
  bool compact_ = false;
};

namespace mcp {

inline constexpr std::string_view kDefaultVersion = "2025-06-18";

json::Value error(json::Value id, std::int64_t code, std::string_view message);
json::Value tool_json(const ToolDef& tool);
// The first key of an object argument that is not accepted, as a message.
std::optional<std::string> check_keys(std::string_view tool, const json::Value& arguments,
                                      const std::vector<std::string_view>& allowed);
json::Value call_result(const std::vector<Content>& items);
json::Value tool_content(std::string_view tool, const std::vector<Content>& items);
json::Value tool_error(std::string_view message);
// Runs a whole tools/call behind a guard: a fault becomes the tool failure
// "internal error: {message}" and the server goes on.
std::expected<json::Value, RpcError> guarded_tool(McpServer& server, const json::Value& params);
// The meta tool that lists and finds catalogue entries.
std::expected<json::Value, std::string> search_tools(const json::Value& arguments);

// The four address templates of the document resources.
json::Value resource_templates();

// The longest request line the server holds: a longer one is answered with a
// parse error and skipped to its line feed.
inline constexpr std::size_t kMaxLine = std::size_t{64} << 20;

// Serves lines from `in` until it ends (success), or until bad UTF-8, a read
// failure or a write failure (the failure's message). Each answer is
// written whole right away.
std::expected<void, std::string> serve(McpServer& server, int in, int out);

}  // namespace mcp
}  // namespace tavrel::automation
