/*
 * Tests the protocol server from whole sessions down to single helpers. The golden tests feed a
 * file of request lines through mcp::serve on real file descriptors and compare every response
 * byte with a stored file. The others call handle_line or the mcp functions directly, to check how
 * faults, oversized lines, result shapes, tool hints and the tool search are answered. Several
 * expectations depend on the full tool table, so adding or renaming a tool changes them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "automation/mcp.h"
#include "automation/workers.h"
#include "automation_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;

// Serves the request file and returns what was written, with the session's
// root folder shown as ROOT.
std::string transcript(const fs::path& requests, bool compact, const fs::path& root) {
  Automation a;
  a.set_root(root);
  McpServer server(a, compact);
  // The responses go into the session's root folder, so they disappear with the caller's temporary
  // folder.
  const fs::path out_path = root / "responses";
  const int in = ::open(requests.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Returns once the input is used up, so the responses are complete when the file is read back.
  auto served = mcp::serve(server, in, out);
  ::close(in);
  ::close(out);
  EXPECT_TRUE(served) << (served ? "" : served.error());
  std::string text = read_file(out_path);
  // Temporary folders differ from run to run, so their path is replaced before comparing. The loop
  // ends because ROOT does not itself contain the path.
  for (std::size_t at; (at = text.find(root.string())) != std::string::npos;)
    text.replace(at, root.string().size(), "ROOT");
  return text;
}

// Request lines in, response lines out, byte for byte. With
// TAVREL_REGENERATE_GOLDEN set the expected files are written instead.
void check_golden(std::string_view name, bool compact) {
  TempDir dir;
  // canonical resolves symbolic links. If the server printed the resolved path while root held the
  // other form, the replacement in transcript would miss it.
  const fs::path root = fs::canonical(dir.path);
  write_pdf(root / "one.pdf", 2);
  const fs::path data = fs::path(TAVREL_TEST_DATA_DIR) / "mcp";
  const std::string got = transcript(data / (std::string(name) + ".in"), compact, root);
  const fs::path expected = data / (std::string(name) + ".out");
  // After regenerating, the comparison below reads back what was just written and passes, so the
  // new files have to be checked by eye.
  if (std::getenv("TAVREL_REGENERATE_GOLDEN") != nullptr) write_file(expected, got);
  EXPECT_EQ(got, read_file(expected));
}

TEST(McpGolden, FullToolList) { check_golden("full", false); }
TEST(McpGolden, CompactToolListAndMetaTools) { check_golden("compact", true); }

TEST(McpServer, ToolFaultsNeverEndTheServer) {
  Automation a;
  // A tool whose worker thread fails, and one that throws no standard error.
  a.install("ocr_status", [](Automation&, const Args&) -> ToolResult<std::vector<Content>> {
    // An exception that leaves a thread's own function ends the process, so run_parallel has to
    // carry it over to the calling thread. Item 5 of 8 fails, and its message must arrive in the
    // answer.
    run_parallel(8, 4, [](std::size_t i) {
      if (i == 5) throw std::out_of_range("page index 5 past the end");
    });
    return std::vector<Content>{};
  });
  // An int is not a std::exception, so only a catch-all handler can stop it, and there is no
  // message to pass on.
  a.install("printers", [](Automation&, const Args&) -> ToolResult<std::vector<Content>> { throw 42; });
  McpServer server(a, false);
  // A fault inside a tool is a normal result with isError set, not a JSON-RPC error, so the client
  // can show the text.
  EXPECT_EQ(
      server.handle_line(R"({"id":1,"method":"tools/call","params":{"name":"ocr_status"}})"),
      R"({"id":1,"jsonrpc":"2.0","result":{"content":[{"text":"internal error: page index 5 past the end","type":"text"}],"isError":true}})");
  EXPECT_EQ(
      server.handle_line(R"({"id":2,"method":"tools/call","params":{"name":"printers"}})"),
      R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"internal error: unknown error","type":"text"}],"isError":true}})");
  EXPECT_EQ(server.handle_line(R"({"id":3,"method":"ping"})"), R"({"id":3,"jsonrpc":"2.0","result":{}})");
}

TEST(McpServer, AnEndlessLineIsRefusedWithoutHoldingIt) {
  TempDir dir;
  const fs::path in_path = dir / "requests";
  {
    // The inner block closes the stream, which flushes the file before the server opens it.
    std::ofstream in(in_path, std::ios::binary);
    const std::string block(1 << 20, 'x');
    // 70 blocks of 1 MiB exceed the 64 MiB limit, and the newline comes only after them.
    for (int i = 0; i < 70; ++i) in << block;
    in << "\n"
       << R"({"id":2,"method":"ping"})"
       << "\n";
    // Exactly the longest line held, then one byte more.
    in << std::string(mcp::kMaxLine, ' ') << "\n" << std::string(mcp::kMaxLine + 1, ' ') << "\n";
    in << R"({"id":3,"method":"ping"})";
  }
  // The id is null because the line is dropped before it could be parsed.
  const std::string refused =
      R"({"error":{"code":-32700,"message":"parse error: the line is longer than 64 MiB"},"id":null,"jsonrpc":"2.0"})";
  // Five lines and a last request without a newline give four answers. The long line is refused
  // and ping 2 is answered; the blank line of exactly kMaxLine gets no answer, while one more byte
  // is refused. Ping 3 is still answered at the end of the input.
  EXPECT_EQ(transcript(in_path, false, fs::canonical(dir.path)),
            refused + "\n" + R"({"id":2,"jsonrpc":"2.0","result":{}})" + "\n" + refused + "\n" +
                R"({"id":3,"jsonrpc":"2.0","result":{}})" + "\n");
}

TEST(McpServer, ResultShapes) {
  // The image holds the three bytes "PNG", which are UE5H in base64. Of the two JSON values only
  // the object also appears as structuredContent.
  const std::vector<Content> items{Image{2, 1, "PNG"}, json::Value(json::Object{{"a", 1}}), json::Value(json::Array{})};
  EXPECT_EQ(
      json::write(mcp::call_result(items)),
      R"({"content":[{"data":"UE5H","mimeType":"image/png","type":"image"},{"text":"{\n  \"a\": 1\n}","type":"text"},{"text":"[]","type":"text"}],"isError":false,"structuredContent":{"a":1}})");
  // An array on its own gives no structuredContent at all.
  EXPECT_EQ(json::write(mcp::call_result({json::Value(json::Array{1})})),
            R"({"content":[{"text":"[\n  1\n]","type":"text"}],"isError":false})");
  const std::vector<Content> ok{json::Value(json::Object{{"failed", 0}})};
  const std::vector<Content> bad{json::Value(json::Object{{"failed", 2}})};
  // command_batch reports its failures in a count, and a count above 0 turns the result into an
  // error. The same object from doc_list does not, so the rule belongs to the tool and not to the
  // field.
  EXPECT_EQ(mcp::tool_content("command_batch", ok)["isError"], json::Value(false));
  EXPECT_EQ(mcp::tool_content("command_batch", bad)["isError"], json::Value(true));
  EXPECT_EQ(mcp::tool_content("doc_list", bad)["isError"], json::Value(false));
  for (const ToolDef& def : tools::TOOLS()) {
    const json::Value t = mcp::tool_json(def);
    EXPECT_EQ(t["annotations"]["openWorldHint"], json::Value(false));
    EXPECT_EQ(t["annotations"]["readOnlyHint"], json::Value(def.read_only)) << def.name;
    EXPECT_EQ(t["annotations"]["destructiveHint"], json::Value(def.destructive)) << def.name;
    // A tool that only reads can be repeated without further effect, so it must also be marked
    // idempotent.
    if (def.read_only) {
      EXPECT_EQ(t["annotations"]["idempotentHint"], json::Value(true)) << def.name;
    }
  }
  EXPECT_EQ(mcp::tool_json(*tools::find("doc_save"))["annotations"]["idempotentHint"], json::Value(true));
  // Closing the same document twice is not the same as closing it once, so this hint is false.
  EXPECT_EQ(mcp::tool_json(*tools::find("doc_close"))["annotations"]["idempotentHint"], json::Value(false));
}

TEST(McpServer, ToolSearch) {
  // Gives either the count or the error text, so both outcomes can be compared with one string.
  auto listed = [](std::string_view arguments) {
    auto r = mcp::search_tools(args(arguments));
    return r ? json::write((*r)["count"]) : r.error();
  };
  // null counts as no arguments and lists everything, whereas an array is refused below.
  EXPECT_EQ(listed("null"), "144");
  EXPECT_EQ(listed("{}"), "144");
  EXPECT_EQ(listed(R"({"category": "page"})"), listed(R"({"category": "PAGE"})"));
  // Case, outer spaces and a trailing underscore are dropped from a category before it is
  // compared.
  EXPECT_EQ(listed(R"({"category": "page"})"), listed(R"({"category": " page_ "})"));
  // A category must match as a whole; the beginning of one finds nothing.
  EXPECT_EQ(listed(R"({"category": "pag"})"), "0");
  // Nothing is left of "_" after that trimming, so it acts as no filter, like a query of spaces.
  EXPECT_EQ(listed(R"({"category": "_"})"), "144");
  EXPECT_EQ(listed(R"({"query": "   "})"), "144");
  EXPECT_EQ(listed(R"({"query": 5})"), "tool_search: query must be a string");
  EXPECT_EQ(listed("[]"), "tool_search takes an object with optional query, category and name");
  // Unlike a category, a tool name is matched with its exact case.
  EXPECT_EQ(listed(R"({"name": "Page_Rotate"})"),
            "unknown tool \"Page_Rotate\"; call tool_search without name to list the tools");
  const json::Value all = *mcp::search_tools(json::Value());
  const json::Array& categories = *all["categories"].as_array();
  EXPECT_EQ(categories.size(), 27u);
  // The first and the last entry show the categories in alphabetical order.
  EXPECT_EQ(categories.front(), json::Value("accessibility"));
  EXPECT_EQ(categories.back(), json::Value("text"));
  // First sentences skip "e.g." and "i.e.".
  const json::Value numbering = *mcp::search_tools(args(R"({"category": "page", "query": "label"})"));
  EXPECT_EQ(numbering["tools"].as_array()->at(0)["name"], json::Value("page_number")) << json::write(numbering);
  // The description is cut after its first sentence. Stopping at the first full stop would leave
  // "Label a range of pages (e.", so the abbreviation has to be passed over.
  EXPECT_EQ(numbering["tools"].as_array()->at(0)["description"],
            json::Value("Label a range of pages (e.g. i, ii, iii for front matter, or A-1, A-2 for an appendix)."));
}

}  // namespace
}  // namespace tavrel::automation
