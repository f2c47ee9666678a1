// Open documents read as protocol resources, and the guard around every
// method.
#include <gtest/gtest.h>

#include <stdexcept>

#include "automation/mcp.h"
#include "automation_fixture.h"
#include "platform/base64.h"
#include "png_reader.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Value;

// Sends one line and parses the answer. A missing answer fails the test here and gives an empty
// Value, so nothing is dereferenced that is not there.
Value request(McpServer& server, std::string_view line) {
  const auto answer = server.handle_line(line);
  EXPECT_TRUE(answer);
  return answer ? *json::parse(*answer) : Value();
}

// The request goes through json::write, so an address with characters special to JSON is escaped
// properly.
Value read(McpServer& server, std::string_view uri) {
  return request(server, json::write(Value(json::Object{
                             {"id", 1}, {"method", "resources/read"}, {"params", json::Object{{"uri", uri}}}})));
}

// Keeps the server's order, which the tests compare too.
std::vector<std::string> listed(McpServer& server) {
  std::vector<std::string> uris;
  const Value answer = request(server, R"({"id":1,"method":"resources/list"})");
  for (const Value& r : *answer["result"]["resources"].as_array()) uris.push_back(*r["uri"].as_string());
  return uris;
}

// The members depend on their order: server is built from a, so a has to exist first and outlive
// it. The constructor only writes the files; a test opens those it needs, and the first one opened
// becomes document 1.
struct Served {
  TempDir dir;
  Automation a;
  McpServer server{a, false};
  Served() {
    // Three pages with one line of text each, so the text of a page tells which page was read.
    write_file(dir / "a.pdf", text_pdf({{"A"}, {"B"}, {"C"}}));
    write_pdf(dir / "big.pdf", 51);
  }
  void open(std::string_view name) {
    EXPECT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / name).string()}})["name"], Value(name));
  }
};

// The three-page document is listed with an image address for each page, the 51-page one with
// information and text only. This keeps the list short for long documents, whose pages are still
// reachable through the templates.
TEST(McpResources, ListedForEachOpenDocumentThenTheFixedOnes) {
  Served s;
  EXPECT_EQ(listed(s.server), (std::vector<std::string>{"tavrel://document", "tavrel://commands"}));
  s.open("a.pdf");
  s.open("big.pdf");
  EXPECT_EQ(listed(s.server), (std::vector<std::string>{
                                  "tavrel://doc/1/info", "tavrel://doc/1/text", "tavrel://doc/1/page/1/image",
                                  "tavrel://doc/1/page/2/image", "tavrel://doc/1/page/3/image", "tavrel://doc/2/info",
                                  "tavrel://doc/2/text", "tavrel://document", "tavrel://commands"}));
  const Value answer = request(s.server, R"({"id":1,"method":"resources/list"})");
  // Entry 2 is the first page image, as information and text come before it.
  EXPECT_EQ((*answer["result"]["resources"].as_array())[2]["name"], Value("a.pdf, page 1"));
  EXPECT_EQ((*answer["result"]["resources"].as_array())[0]["name"], Value("a.pdf (information)"));
  const Value templates = request(s.server, R"({"id":1,"method":"resources/templates/list"})");
  std::vector<std::string> uris;
  for (const Value& t : *templates["result"]["resourceTemplates"].as_array())
    uris.push_back(*t["uriTemplate"].as_string());
  EXPECT_EQ(uris, (std::vector<std::string>{"tavrel://doc/{doc}/info", "tavrel://doc/{doc}/text",
                                            "tavrel://doc/{doc}/page/{page}/text",
                                            "tavrel://doc/{doc}/page/{page}/image{?dpi}"}));
}

TEST(McpResources, EachAddressReadsItsToolsAnswer) {
  Served s;
  EXPECT_EQ(json::write(read(s.server, "tavrel://document")["result"]),
            R"({"contents":[{"mimeType":"application/json","text":"{\"documents\":[]}","uri":"tavrel://document"}]})");
  s.open("a.pdf");
  // Unwraps the single content entry. With any other shape it returns the whole answer, so a
  // failed comparison prints the server's error.
  const auto content = [&](std::string_view uri) -> Value {
    const Value r = read(s.server, uri);
    const json::Array* list = r["result"]["contents"].as_array();
    return list && list->size() == 1 ? (*list)[0] : r;
  };
  EXPECT_EQ(content("tavrel://doc/1/text")["text"], Value("Page 1\nA\n\nPage 2\nB\n\nPage 3\nC"));
  EXPECT_EQ(content("tavrel://doc/1/page/2/text")["text"], Value("B"));
  EXPECT_EQ(content("tavrel://doc/1/page/2/text")["mimeType"], Value("text/plain"));
  // The number may carry a plus sign and still means document 1, but the answer repeats the
  // address exactly as it was asked for.
  const Value info = content("tavrel://doc/+1/info");
  EXPECT_EQ(info["mimeType"], Value("application/json"));
  EXPECT_EQ(info["uri"], Value("tavrel://doc/+1/info"));
  // Compared after parsing, because the resource text is indented.
  EXPECT_EQ(*json::parse(*info["text"].as_string()), call_value(s.a, "doc_info", json::Object{{"doc", 1}}));
  EXPECT_NE(info["text"].as_string()->find("\n  \""), std::string::npos);  // indented
  auto commands = s.a.call("command_list", Value(json::Object{}));
  ASSERT_TRUE(commands);
  // Unlike the document information, the command list is sent without indentation.
  EXPECT_EQ(content("tavrel://commands")["text"], Value(json::write(std::get<Value>(commands->at(0)))));

  struct Image {
    std::string_view uri;
    std::uint32_t width;
  };
  // The width is 612 points times dpi / 72. The first dpi wins: 150 gives 1275, where 20 would
  // give 170. Unknown parameters are skipped, and an absent or unreadable dpi, nan included, falls
  // back to 96, giving 816.
  for (const Image& c :
       {Image{"tavrel://doc/1/page/1/image?dpi=150&dpi=20", 1275}, Image{"tavrel://doc/1/page/1/image?x=1&dpi=72", 612},
        Image{"tavrel://doc/1/page/1/image?dpi=abc", 816}, Image{"tavrel://doc/1/page/1/image?dpi=nan", 816},
        Image{"tavrel://doc/1/page/1/image", 816}}) {
    SCOPED_TRACE(c.uri);
    const Value image = content(c.uri);
    EXPECT_EQ(image["uri"], Value(c.uri));
    EXPECT_EQ(image["mimeType"], Value("image/png"));
    const auto bytes = platform::base64_decode(*image["blob"].as_string());
    ASSERT_TRUE(bytes);
    // In a PNG the width is a big-endian 32-bit number at byte 16, after the 8-byte signature and
    // the length and type of the first chunk, 4 bytes each.
    EXPECT_EQ(be32(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), 16), c.width);
  }

  struct Refusal {
    std::string_view uri;
    std::string message;
  };
  // The expected message is taken from the tool itself, so the test asks only that the resource
  // reports the same refusal. substr(7) below cuts off the leading "error: ".
  const std::string doc9 = call(s.a, "doc_info", json::Object{{"doc", 9}});
  // Two kinds of refusal are mixed here. An address that does not fit a pattern, or whose number
  // is negative, empty or too large to hold, is an unknown resource. One that fits but names a
  // missing page or document gets the tool's message. dpi=0 is a readable number out of range, so
  // it is refused, while dpi=abc above is ignored.
  for (const Refusal& c : std::vector<Refusal>{
           {"tavrel://doc/-1/info", R"(unknown resource "tavrel://doc/-1/info")"},
           {"tavrel://doc/1/info/", R"(unknown resource "tavrel://doc/1/info/")"},
           {"tavrel://doc/1/Info", R"(unknown resource "tavrel://doc/1/Info")"},
           {"tavrel://doc/x/text", R"(unknown resource "tavrel://doc/x/text")"},
           {"tavrel://doc//text", R"(unknown resource "tavrel://doc//text")"},
           {"tavrel://doc/1/page/x/text", R"(unknown resource "tavrel://doc/1/page/x/text")"},
           {"tavrel://documents", R"(unknown resource "tavrel://documents")"},
           {"tavrel://doc/99999999999999999999/info", R"(unknown resource "tavrel://doc/99999999999999999999/info")"},
           {"tavrel://doc/1/page/1/image?dpi=0", "dpi must be between 1 and 600"},
           {"tavrel://doc/1/page/0/image", call(s.a, "page_render", json::Object{{"doc", 1}, {"page", 0}}).substr(7)},
           {"tavrel://doc/9/info", doc9.substr(7)}}) {
    SCOPED_TRACE(c.uri);
    const Value r = read(s.server, c.uri);
    // -32602 is the JSON-RPC code for invalid parameters.
    EXPECT_EQ(r["error"]["code"], Value(-32602));
    EXPECT_EQ(r["error"]["message"], Value(c.message));
  }
  // A uri of the wrong type and a request without params get the same answer.
  for (std::string_view line :
       {R"({"id":1,"method":"resources/read","params":{"uri":5}})", R"({"id":1,"method":"resources/read"})"}) {
    const Value r = request(s.server, line);
    EXPECT_EQ(r["error"]["code"], Value(-32602));
    EXPECT_EQ(r["error"]["message"], Value("resources/read needs a uri"));
  }
}

TEST(McpServer, AFaultInAnyMethodIsAnsweredAndTheServerGoesOn) {
  Automation a;
  a.install("doc_inspect", [](Automation&, const Args&) -> ToolResult<std::vector<Content>> {
    throw std::runtime_error("the report broke");
  });
  McpServer server(a, false);
  // Outside tools/call a fault becomes a JSON-RPC error, -32603 for an internal one, and still
  // carries the id of the request.
  EXPECT_EQ(server.handle_line(R"({"id":1,"method":"resources/read","params":{"uri":"tavrel://document"}})"),
            R"({"error":{"code":-32603,"message":"internal error: the report broke"},"id":1,"jsonrpc":"2.0"})");
  EXPECT_EQ(server.handle_line(R"({"id":2,"method":"ping"})"), R"({"id":2,"jsonrpc":"2.0","result":{}})");
}

}  // namespace
}  // namespace tavrel::automation
