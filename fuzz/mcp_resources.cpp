// A resource address from the input read through the protocol server over a
// session with one small document open from memory (two pages reading
// "Alpha" and "Beta"), and the resource list. A read answers one item that
// repeats the address, with the content its last path word stands for (the
// document's texts exactly, JSON that reads back, a PNG in canonical
// Base64), or error -32602; the list is the document's four resources and
// the two fixed ones, every time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/automation.h"
#include "automation/mcp.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/base64.h"
#include "platform/text.h"

using namespace tavrel;
using json::Object;
using json::Value;

namespace {

constexpr std::string_view kDocPrefix = "tavrel://doc/";

void check(bool holds) {
  if (!holds) std::abort();
}

cos::SharedBuffer two_pages() {
  cos::Document doc = cos::Document::new_empty();
  const std::uint32_t font = doc.add(cos::Dict{{"Type", cos::Object::name("Font")},
                                               {"Subtype", cos::Object::name("Type1")},
                                               {"BaseFont", cos::Object::name("Helvetica")}});
  cos::Array kids;
  for (const std::string word : {"Alpha", "Beta"}) {
    const std::string text = "BT /F1 12 Tf 10 40 Td (" + word + ") Tj ET";
    const std::uint32_t content = doc.add(cos::Stream::from_raw(cos::Dict{}, cos::Buffer(text.begin(), text.end())));
    cos::Dict page{
        {"Type", cos::Object::name("Page")},
        {"Parent", cos::Object(cos::ObjRef{1, 0})},
        {"Contents", cos::Object(cos::ObjRef{content, 0})},
        {"Resources",
         cos::Object(cos::Dict{{"Font", cos::Object(cos::Dict{{"F1", cos::Object(cos::ObjRef{font, 0})}})}})},
        {"MediaBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0), cos::Object(100), cos::Object(100)})}};
    kids.emplace_back(cos::ObjRef{doc.add(std::move(page)), 0});
  }
  doc.set(1, 0, cos::Dict{{"Type", cos::Object::name("Pages")}, {"Kids", cos::Object(kids)}, {"Count", 2}});
  auto written = cos::writer::write_full(doc, {});
  check(written.has_value());
  return cos::SharedBuffer(std::make_shared<cos::Buffer>(std::move(*written)));
}

struct Served {
  automation::Automation a;
  automation::McpServer server{a, true};
  Served() { check(a.session().open("fixture.pdf", std::nullopt, two_pages(), std::nullopt).has_value()); }
};

Served& served() {
  static Served* s = new Served();
  return *s;
}

Value answer(std::string_view method, Value params) {
  Object request{{"id", 7}, {"jsonrpc", "2.0"}, {"method", method}};
  if (!params.is_null()) request.insert("params", std::move(params));
  const auto out = served().server.handle(Value(std::move(request)));
  check(out.has_value() && (*out)["id"] == Value(7));
  return *out;
}

// The document id of an address under the prefix, as the reader takes it:
// "+" and leading zeros dropped.
std::string_view document_id(std::string_view uri) {
  std::string_view rest = uri.substr(kDocPrefix.size());
  rest = rest.substr(0, rest.find_first_of("/?"));
  if (rest.starts_with('+')) rest.remove_prefix(1);
  while (rest.size() > 1 && rest.front() == '0') rest.remove_prefix(1);
  return rest;
}

// The last word of the path: the kind of resource read.
std::string_view last_word(std::string_view uri) {
  const std::string_view path = uri.substr(0, uri.find('?'));
  return path.substr(path.rfind('/') + 1);
}

void check_read(std::string_view uri) {
  const Value r = answer("resources/read", Object{{"uri", uri}});
  const bool fixed = uri == "tavrel://document" || uri == "tavrel://commands";
  if (const Value* error = r.get("error")) {
    check(r.get("result") == nullptr && (*error)["code"] == Value(-32602));
    const std::string* message = (*error)["message"].as_string();
    check(message != nullptr && !message->empty() && platform::is_valid_utf8(*message));
    check(!fixed);
    if (!uri.starts_with(kDocPrefix)) check(*message == "unknown resource " + platform::quoted(uri));
    return;
  }
  const json::Array* contents = r["result"]["contents"].as_array();
  check(contents != nullptr && contents->size() == 1);
  const Value& item = (*contents)[0];
  const Object* members = item.as_object();
  check(members != nullptr && members->size() == 3 && item["uri"] == Value(uri));
  const std::string* mime = item["mimeType"].as_string();
  check(mime != nullptr);
  if (fixed) {
    // Compact JSON, written again the same.
    const std::string* text = item["text"].as_string();
    check(*mime == "application/json" && text != nullptr);
    const auto read = json::parse(*text);
    check(read.has_value() && json::write(*read) == *text);
    return;
  }
  check(uri.starts_with(kDocPrefix) && document_id(uri) == "1");
  const std::string_view word = last_word(uri);
  if (word == "image") {
    const std::string* blob = item["blob"].as_string();
    check(*mime == "image/png" && blob != nullptr);
    const auto png = platform::base64_decode(*blob);
    check(png.has_value() && png->size() > 8 &&
          std::string_view(reinterpret_cast<const char*>(png->data()), 8) == std::string_view("\x89PNG\r\n\x1a\n", 8));
    check(platform::base64_encode(std::string_view(reinterpret_cast<const char*>(png->data()), png->size())) == *blob);
    return;
  }
  const std::string* text = item["text"].as_string();
  check(text != nullptr);
  if (word == "info") {
    check(*mime == "application/json");
    const auto read = json::parse(*text);
    check(read.has_value() && json::write(*read, json::Style::Pretty) == *text);
    const json::Array* pages = (*read)["pages"].as_array();
    check(pages != nullptr && pages->size() == 2);
    return;
  }
  check(word == "text" && *mime == "text/plain");
  // The whole text under its headings, or one page's text alone.
  const std::string_view path = uri.substr(kDocPrefix.size(), uri.find('?') - kDocPrefix.size());
  if (path.find("/page/") == std::string_view::npos) {
    check(*text == "Page 1\nAlpha\n\nPage 2\nBeta");
  } else {
    check(*text == "Alpha" || *text == "Beta");
  }
}

void check_list() {
  const Value r = answer("resources/list", Value());
  const json::Array* listed = r["result"]["resources"].as_array();
  check(listed != nullptr);
  std::vector<std::string> uris;
  for (const Value& r : *listed) {
    const std::string* uri = r["uri"].as_string();
    check(uri != nullptr && r["name"].is_string() && r["mimeType"].is_string());
    uris.push_back(*uri);
  }
  check(uris == std::vector<std::string>{"tavrel://doc/1/info", "tavrel://doc/1/text", "tavrel://doc/1/page/1/image",
                                         "tavrel://doc/1/page/2/image", "tavrel://document", "tavrel://commands"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Addresses come from JSON text, which is always UTF-8.
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  if (!platform::is_valid_utf8(uri)) return 0;
  check_read(uri);
  check_list();
  return 0;
}
