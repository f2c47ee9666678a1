// Open documents as protocol resources: each address stands for one tool
// call (doc_inspect, command_list, doc_info, text_extract, page_render), so
// a resource shows exactly what its tool answers, with the same checks.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "automation/mcp.h"
#include "json/write.h"
#include "platform/base64.h"
#include "platform/text.h"

namespace tavrel::automation {

using json::Array;
using json::Object;
using json::Value;

namespace {

constexpr std::string_view kDocPrefix = "tavrel://doc/";
// A document with 50 pages gets 50 image entries in list_resources(), while one with 51 gets none,
// not the first 50. Its pages can still be read by address, since read_resource() does not look at
// this limit.
constexpr std::size_t kMaxListedPages = 50;

// Code -32602 is JSON-RPC's "Invalid params". The address is quoted back so that the client can
// see which one was refused.
RpcError unknown(std::string_view uri) { return {-32602, fmt::format("unknown resource {}", platform::quoted(uri))}; }

// An unsigned decimal, optionally after "+", nothing else.
std::optional<std::uint64_t> number(std::string_view text) {
  // One sign at most is dropped: "+7" reads as 7, while "++7" fails the digit test below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Also catches text that is empty once the sign is gone, such as "+" alone.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Both tests are needed: "12a" parses as 12 but stops before the end, and 18446744073709551616
  // reaches the end but overflows 64 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// A decimal floating-point number, or inf, infinity or nan in any case.
std::optional<double> decimal(std::string_view text) {
  std::string_view rest = text;
  // The sign is removed just for the checks. The conversion at the end works on the whole text,
  // sign included.
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) rest.remove_prefix(1);
  const std::string word = platform::ascii_lowercase(rest);
  // A match means `rest` is not empty, so `text` has a first character to look at.
  if (word == "inf" || word == "infinity") return text.front() == '-' ? -INFINITY : INFINITY;
  if (word == "nan") return NAN;
  // Digits with an optional fraction and exponent; no hexadecimal, no
  // leading white space.
  std::size_t i = 0, digits = 0;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i, ++digits;
  // The fraction adds to the same digit count, so ".5" and "5." both pass, while "." alone has no
  // digits and is refused.
  if (i < rest.size() && rest[i] == '.')
    for (++i; i < rest.size() && rest[i] >= '0' && rest[i] <= '9';) ++i, ++digits;
  if (digits == 0) return std::nullopt;
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    // The exponent is scanned with its own index so that its digits can be required: "1e+5"
    // passes, "1e" and "1e+" do not.
    std::size_t j = i + 1;
    if (j < rest.size() && (rest[j] == '+' || rest[j] == '-')) ++j;
    const std::size_t start = j;
    while (j < rest.size() && rest[j] >= '0' && rest[j] <= '9') ++j;
    if (j == start) return std::nullopt;
    i = j;
  }
  // Anything left over refuses the whole text: "96px" stops at index 2 of 4.
  if (i != rest.size()) return std::nullopt;
  // strtod needs a terminated string, and the view may end in the middle of the address, for
  // example just before "&". A value too large, such as 1e999, comes back as infinity, which the
  // caller has to handle.
  const std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

// The result points into `items`, so the vector must outlive it. Null means that the answer held
// no JSON item.
const Value* first_json(const std::vector<Content>& items) {
  for (const Content& item : items)
    if (const Value* v = std::get_if<Value>(&item)) return v;
  return nullptr;
}

// `member` names the key that carries the content: "text" for JSON and plain text, "blob" for
// base64 data.
Value item(std::string_view uri, std::string_view mime, std::string_view member, std::string content) {
  return Object{{"mimeType", mime}, {"uri", uri}, {std::string(member), std::move(content)}};
}

// The page texts of a text_extract answer, each under "Page n" or alone.
std::string joined_pages(const Value* answer, bool headings) {
  std::string out;
  // A null answer, or one whose "pages" is not an array, gives an empty string and no error.
  const Array* pages = answer ? (*answer)["pages"].as_array() : nullptr;
  if (pages == nullptr) return out;
  bool first = true;
  for (const Value& page : *pages) {
    // The blank line goes between pages, never before the first. With headings, texts "A" and "B"
    // become "Page 1\nA\n\nPage 2\nB". A page without text still adds its separator and heading.
    if (!first) out += "\n\n";
    first = false;
    if (headings) out += "Page " + json::write(page["page"]) + "\n";
    if (const std::string* text = page["text"].as_string()) out += *text;
  }
  return out;
}

}  // namespace

// These patterns must stay in step with the addresses that read_resource() parses. "{?dpi}"
// expands to a query such as "?dpi=150", or to nothing when dpi is not given.
Value mcp::resource_templates() {
  const auto entry = [](std::string_view uri, std::string_view name, std::string_view mime, std::string_view what) {
    return Value(Object{{"description", what}, {"mimeType", mime}, {"name", name}, {"uriTemplate", uri}});
  };
  return Object{
      {"resourceTemplates",
       Array{entry("tavrel://doc/{doc}/info", "Document information", "application/json",
                   "Metadata, pages, bookmarks, annotations, fields, links, layers, attachments, fonts and security of "
                   "an open document (as doc_info)."),
             entry("tavrel://doc/{doc}/text", "Document text", "text/plain",
                   "The text of every page in reading order, each page under a \"Page n\" heading."),
             entry("tavrel://doc/{doc}/page/{page}/text", "Page text", "text/plain",
                   "The text of one page (1-based) in reading order."),
             entry("tavrel://doc/{doc}/page/{page}/image{?dpi}", "Page image", "image/png",
                   "One page (1-based) rendered to PNG; dpi 1–600, default 96.")}}};
}

Value McpServer::list_resources() {
  Array out;
  auto listed = automation_.call("doc_list", Value(Object{}));
  // `answer` and `documents` point into `listed`, which has to stay alive through the loop. If
  // doc_list fails, both are null and the list holds just the two fixed entries below.
  const Value* answer = listed ? first_json(*listed) : nullptr;
  const Array* documents = answer ? (*answer)["documents"].as_array() : nullptr;
  for (const Value& doc : documents ? *documents : Array{}) {
    const std::uint64_t id = doc["doc"].as_u64().value_or(0);
    const std::string* given = doc["name"].as_string();
    const std::string name = given ? *given : "document";
    out.emplace_back(Object{{"mimeType", "application/json"},
                            {"name", name + " (information)"},
                            {"uri", fmt::format("tavrel://doc/{}/info", id)}});
    out.emplace_back(Object{
        {"mimeType", "text/plain"}, {"name", name + " (text)"}, {"uri", fmt::format("tavrel://doc/{}/text", id)}});
    const std::uint64_t pages = doc["pages"].as_u64().value_or(0);
    if (pages >= 1 && pages <= kMaxListedPages)
      for (std::uint64_t n = 1; n <= pages; ++n)
        out.emplace_back(Object{{"mimeType", "image/png"},
                                {"name", fmt::format("{}, page {}", name, n)},
                                {"uri", fmt::format("tavrel://doc/{}/page/{}/image", id, n)}});
  }
  out.emplace_back(Object{{"description", "Session document state, as doc_inspect without arguments."},
                          {"mimeType", "application/json"},
                          {"name", "Open documents"},
                          {"uri", "tavrel://document"}});
  out.emplace_back(Object{{"description", "Commands and mapped tool schemas, as command_list without arguments."},
                          {"mimeType", "application/json"},
                          {"name", "Command catalog"},
                          {"uri", "tavrel://commands"}});
  return Object{{"resources", std::move(out)}};
}

std::expected<Value, RpcError> McpServer::read_resource(std::string_view uri) {
  // Turns a tool's error into a protocol error with the tool's own display text, so each branch
  // below can pass it on unchanged.
  const auto run = [&](std::string_view tool, Value args) -> std::expected<std::vector<Content>, RpcError> {
    auto items = automation_.call(tool, args);
    if (!items) return std::unexpected(RpcError{-32602, items.error().display()});
    return std::move(*items);
  };
  if (uri == "tavrel://document" || uri == "tavrel://commands") {
    auto items = run(uri == "tavrel://document" ? "doc_inspect" : "command_list", Value(Object{}));
    if (!items) return std::unexpected(items.error());
    const Value* v = first_json(*items);
    if (v == nullptr) return std::unexpected(RpcError{-32602, "resource returned no JSON"});
    return item(uri, "application/json", "text", json::write(*v));
  }
  if (!uri.starts_with(kDocPrefix)) return std::unexpected(unknown(uri));
  std::string_view rest = uri.substr(kDocPrefix.size());
  std::string_view query;
  // The query is cut off before the path is split, so a "/" inside it cannot add a segment.
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::optional<double> dpi;
  // The first "dpi=" piece decides, even when malformed: "dpi=abc&dpi=150" leaves `dpi` empty.
  // Other pieces are ignored. An empty query makes one pass with an empty piece, then `start`
  // becomes 1 and the loop ends.
  for (std::size_t start = 0; start <= query.size();) {
    const std::size_t amp = std::min(query.find('&', start), query.size());
    const std::string_view piece = query.substr(start, amp - start);
    if (piece.starts_with("dpi=")) {
      dpi = decimal(piece.substr(4));
      break;
    }
    start = amp + 1;
  }
  // At least one segment is always pushed, so segments[0] exists even for an empty path.
  // "7/page/3/image" gives four segments; "7/info/" gives three, the last one empty, and is
  // refused.
  std::vector<std::string_view> segments;
  for (std::size_t start = 0;;) {
    const std::size_t slash = rest.find('/', start);
    segments.push_back(rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  const auto doc = number(segments[0]);
  if (!doc) return std::unexpected(unknown(uri));
  if (segments.size() == 2 && segments[1] == "info") {
    auto items = run("doc_info", Value(Object{{"doc", *doc}}));
    if (!items) return std::unexpected(items.error());
    const Value* v = first_json(*items);
    // An answer without JSON is written as a default Value here, whereas the fixed addresses above
    // report an error.
    return item(uri, "application/json", "text", json::write(v ? *v : Value(), json::Style::Pretty));
  }
  if (segments.size() == 2 && segments[1] == "text") {
    auto items = run("text_extract", Value(Object{{"doc", *doc}}));
    if (!items) return std::unexpected(items.error());
    return item(uri, "text/plain", "text", joined_pages(first_json(*items), true));
  }
  if (segments.size() != 4 || segments[1] != "page") return std::unexpected(unknown(uri));
  const auto page = number(segments[2]);
  if (!page) return std::unexpected(unknown(uri));
  if (segments[3] == "text") {
    // The page number goes on as given, counted from 1. number() also accepts 0 and very large
    // values, so the range is left to the tool.
    auto items = run("text_extract", Value(Object{{"doc", *doc}, {"pages", Array{Value(*page)}}}));
    if (!items) return std::unexpected(items.error());
    return item(uri, "text/plain", "text", joined_pages(first_json(*items), false));
  }
  if (segments[3] != "image") return std::unexpected(unknown(uri));
  Object args{{"doc", *doc}, {"page", *page}};
  // Without a readable dpi the argument is left out and the tool uses its own default. For "inf"
  // or "nan" the key is still passed, with a default Value in place of the number.
  if (dpi) args.insert("dpi", std::isfinite(*dpi) ? Value(*dpi) : Value());
  auto items = run("page_render", Value(std::move(args)));
  if (!items) return std::unexpected(items.error());
  // The first image in the answer is taken. Its PNG bytes are binary, so they travel as base64
  // under "blob".
  for (const Content& c : *items)
    if (const Image* image = std::get_if<Image>(&c))
      return item(uri, "image/png", "blob", platform::base64_encode(image->png));
  return std::unexpected(RpcError{-32602, "the page could not be rendered"});
}

}  // namespace tavrel::automation
