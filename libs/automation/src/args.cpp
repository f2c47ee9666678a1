/*
 * Reads typed arguments out of a tool call's JSON object and turns a bad value into a ToolError.
 * The optional readers answer in two layers: an outer error when the value is of the wrong kind,
 * and an empty inner optional when the key is absent or null. The strict readers int_, str, path
 * and need sit on top of them and turn that empty optional into an error too. Args::get is the
 * shared lookup that makes null count as absent. Page numbers and paths arrive 1-based and leave
 * 0-based.
 */
#include "automation/args.h"

#include <cmath>

#include <fmt/format.h>

#include "automation/comments.h"
#include "platform/text.h"

namespace tavrel::automation {

// For an unknown tool text_ holds only the bare name, so the sentence is built here; the other
// kinds already carry their full message.
std::string ToolError::display() const {
  if (kind_ == Kind::UnknownTool) return "unknown tool " + platform::quoted(text_);
  return text_;
}

ToolError missing(std::string_view key) { return ToolError::invalid(fmt::format("missing argument {}", key)); }

// The kind is a noun phrase that completes the sentence: must_be("page", "an integer") reads "page
// must be an integer".
ToolError must_be(std::string_view key, std::string_view kind) {
  return ToolError::invalid(fmt::format("{} must be {}", key, kind));
}

namespace {

constexpr std::string_view kInteger = "an integer";
// Used both when the value is no array and when one element is no integer, so the two failures
// read the same.
constexpr std::string_view kIntegers = "an array of integers";

// Integers only, in the signed 64-bit range; a float never, whatever its value.
std::optional<std::int64_t> integer(const json::Value& v) { return v.as_i64(); }

}  // namespace

// A key set to null is treated like a key that was not given. The readers below rely on this and
// test only for a null pointer.
const json::Value* Args::get(std::string_view key) const {
  const json::Value* v = value_.get(key);
  return v == nullptr || v->is_null() ? nullptr : v;
}

// The first test passes on a wrong type, the second reports an absent key; the double dereference
// then goes through the result and the optional.
ToolResult<std::int64_t> Args::int_(std::string_view key) const {
  auto v = opt_int(key);
  if (!v) return std::unexpected(v.error());
  if (!*v) return std::unexpected(missing(key));
  return **v;
}

// The view points into the string held by the JSON value, so it must not outlive that value. An
// empty string is accepted.
ToolResult<std::string_view> Args::str(std::string_view key) const {
  auto v = opt_str(key);
  if (!v) return std::unexpected(v.error());
  if (!*v) return std::unexpected(missing(key));
  return **v;
}

// One element that is not a string refuses the whole list. An empty array is accepted and gives an
// empty vector, so a caller that needs an entry must check for it.
ToolResult<std::vector<std::string>> Args::strs(std::string_view key) const {
  const json::Value* v = get(key);
  if (v == nullptr) return std::unexpected(missing(key));
  const json::Array* a = v->as_array();
  if (a == nullptr) return std::unexpected(must_be(key, "an array of strings"));
  std::vector<std::string> out;
  out.reserve(a->size());
  for (const json::Value& e : *a) {
    const std::string* s = e.as_string();
    if (s == nullptr) return std::unexpected(must_be(key, "an array of strings"));
    out.push_back(*s);
  }
  return out;
}

ToolResult<std::optional<std::int64_t>> Args::opt_int(std::string_view key) const {
  const json::Value* v = get(key);
  if (v == nullptr) return std::optional<std::int64_t>();
  auto n = integer(*v);
  if (!n) return std::unexpected(must_be(key, kInteger));
  return n;
}

ToolResult<std::optional<double>> Args::opt_num(std::string_view key) const {
  const json::Value* v = get(key);
  if (v == nullptr) return std::optional<double>();
  auto n = v->as_f64();
  // Infinities and NaN are refused here, so callers can calculate with the result without testing
  // it again.
  if (!n || !std::isfinite(*n)) return std::unexpected(must_be(key, "a number"));
  return n;
}

ToolResult<std::optional<std::string_view>> Args::opt_str(std::string_view key) const {
  const json::Value* v = get(key);
  if (v == nullptr) return std::optional<std::string_view>();
  const std::string* s = v->as_string();
  if (s == nullptr) return std::unexpected(must_be(key, "a string"));
  return std::optional<std::string_view>(*s);
}

// Absent and false stay distinct, which lets a caller choose true as its default, as doc_flatten
// does with value_or(true).
ToolResult<std::optional<bool>> Args::opt_bool(std::string_view key) const {
  const json::Value* v = get(key);
  if (v == nullptr) return std::optional<bool>();
  auto b = v->as_bool();
  if (!b) return std::unexpected(must_be(key, "true or false"));
  return b;
}

ToolResult<std::optional<std::vector<std::int64_t>>> Args::opt_ints(std::string_view key) const {
  const json::Value* v = get(key);
  if (v == nullptr) return std::optional<std::vector<std::int64_t>>();
  const json::Array* a = v->as_array();
  if (a == nullptr) return std::unexpected(must_be(key, kIntegers));
  std::vector<std::int64_t> out;
  out.reserve(a->size());
  for (const json::Value& e : *a) {
    auto n = integer(e);
    if (!n) return std::unexpected(must_be(key, kIntegers));
    out.push_back(*n);
  }
  return std::optional(std::move(out));
}

// Turns 1-based positions into 0-based indexes: [1, 3] becomes {0, 2}. An empty array gives an
// empty vector here; path() is the one that refuses it.
ToolResult<std::optional<std::vector<std::size_t>>> Args::opt_path(std::string_view key) const {
  auto ints = opt_ints(key);
  if (!ints) return std::unexpected(ints.error());
  if (!*ints) return std::optional<std::vector<std::size_t>>();
  std::vector<std::size_t> out;
  out.reserve((*ints)->size());
  for (std::int64_t n : **ints) {
    // Must come before the cast: 0 would become -1 and then wrap to the largest std::size_t.
    if (n < 1) return std::unexpected(must_be(key, "1-based positions"));
    out.push_back(static_cast<std::size_t>(n - 1));
  }
  return std::optional(std::move(out));
}

ToolResult<std::vector<std::size_t>> Args::path() const {
  auto p = opt_path("path");
  if (!p) return std::unexpected(p.error());
  if (!*p) return std::unexpected(missing("path"));
  if ((*p)->empty()) return std::unexpected(ToolError::invalid("path must not be empty"));
  return std::move(**p);
}

// Takes exactly N finite numbers; a shorter or longer array is refused, not padded or cut. With N
// = 4, an array of three gives "must be an array of 4 numbers".
template <std::size_t N>
ToolResult<std::optional<std::array<double, N>>> Args::nums(std::string_view key) const {
  const json::Value* v = get(key);
  if (v == nullptr) return std::optional<std::array<double, N>>();
  const json::Array* a = v->as_array();
  const auto refuse = [&] { return std::unexpected(must_be(key, fmt::format("an array of {} numbers", N))); };
  if (a == nullptr || a->size() != N) return refuse();
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    const auto n = (*a)[i].as_f64();
    if (!n || !std::isfinite(*n)) return refuse();
    out[i] = *n;
  }
  return std::optional(out);
}

// Like nums, but an absent key is an error that opens with the caller's description, so the
// message says what needed the numbers.
template <std::size_t N>
ToolResult<std::array<double, N>> Args::need(std::string_view key, std::string_view description) const {
  auto v = nums<N>(key);
  if (!v) return std::unexpected(v.error());
  if (!*v) return std::unexpected(ToolError::invalid(fmt::format("{} needs `{}`", description, key)));
  return **v;
}

// The template bodies live in this source file, so other files can link only against the sizes
// listed here. Using another size, or need with 8, takes a further line.
template ToolResult<std::optional<std::array<double, 2>>> Args::nums<2>(std::string_view) const;
template ToolResult<std::optional<std::array<double, 4>>> Args::nums<4>(std::string_view) const;
template ToolResult<std::optional<std::array<double, 8>>> Args::nums<8>(std::string_view) const;
template ToolResult<std::array<double, 2>> Args::need<2>(std::string_view, std::string_view) const;
template ToolResult<std::array<double, 4>> Args::need<4>(std::string_view, std::string_view) const;

ToolResult<std::optional<Rgb>> Args::color(std::string_view key) const {
  const json::Value* v = get(key);
  if (v == nullptr) return std::optional<Rgb>();
  const std::string* s = v->as_string();
  if (s == nullptr) return std::unexpected(must_be(key, "a string"));
  // The color's syntax is judged by parse_color, and its error is passed on as it is.
  auto c = comments::parse_color(*s);
  if (!c) return std::unexpected(c.error());
  return std::optional(*c);
}

// Order and duplicates are kept: {3, 1, 3} becomes {2, 0, 2}. There is no upper bound here because
// the page count is not known; Automation::pages checks that afterwards.
ToolResult<std::vector<std::size_t>> one_based(const std::vector<std::int64_t>& values) {
  std::vector<std::size_t> out;
  out.reserve(values.size());
  for (std::int64_t n : values) {
    if (n < 1) return std::unexpected(ToolError::invalid(fmt::format("page numbers start at 1 (got {})", n)));
    out.push_back(static_cast<std::size_t>(n - 1));
  }
  return out;
}

ToolResult<std::optional<std::array<double, 4>>> four_numbers(const Args& args, std::string_view key) {
  const json::Value* value = args.get(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  const json::Array* items = value->as_array();
  const auto fail = ToolError::invalid(fmt::format("{} must be 4 numbers", key));
  if (items == nullptr) return std::unexpected(fail);
  std::array<double, 4> out{};
  std::size_t count = 0;
  for (const json::Value& item : *items) {
    auto number = item.is_number() ? item.as_f64() : std::nullopt;
    if (!number) continue;
    // Tested before the write, so a fifth number is refused instead of landing past the end of the
    // array.
    if (count == 4) return std::unexpected(fail);
    out[count++] = *number;
  }
  if (count != 4) return std::unexpected(fail);
  return out;
}

}  // namespace tavrel::automation
