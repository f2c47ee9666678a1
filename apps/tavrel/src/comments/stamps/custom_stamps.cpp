// The custom stamps apart from the window: the categories, the draft a
// chosen file starts, and the list as the settings keep it.
#include <algorithm>
#include <optional>
#include <utility>

#include "comments/stamps/custom_stamp.h"
#include "comments/stamps/stamp_draft.h"
#include "json/read.h"
#include "json/value.h"
#include "platform/base64.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop::stamps_ui {
namespace {

namespace i18n = ui::i18n;
using comments::CustomStamp;
using comments::kMaxStampBytes;
using json::Value;

std::size_t held_bytes(std::span<const CustomStamp> stamps) {
  std::size_t total = 0;
  for (const CustomStamp& s : stamps) total += s.data ? s.data->size() : 0;
  return total;
}

// Padded Base64 whose every bit means something: the text its bytes encode
// back to.
std::optional<std::vector<std::uint8_t>> canonical_base64(std::string_view text) {
  // Bounds the size before anything is decoded. Four characters give up to three bytes, and
  // padding can make that count two too high: a full 4194304 bytes take 1398102 groups, which
  // count as 4194306.
  if (text.size() % 4 != 0 || text.size() / 4 * 3 > kMaxStampBytes + 2) return std::nullopt;
  auto bytes = platform::base64_decode(text);
  if (!bytes) return std::nullopt;
  const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // Encoding again refuses spare bits that a decoder may ignore: "QQ==" and "QR==" can both decode
  // to the letter A, but only the first is what A encodes to.
  if (platform::base64_encode(view) != text) return std::nullopt;
  return bytes;
}

std::optional<std::uint64_t> page_of(const Value& v) { return v.is_integer() ? v.as_u64() : std::nullopt; }

std::optional<CustomStamp> stamp_of(const Value* category, const Value* name, const Value* file, const Value* page,
                                    const Value* data) {
  if (category == nullptr || name == nullptr || file == nullptr || data == nullptr) return std::nullopt;
  const std::string* c = category->as_string();
  const std::string* n = name->as_string();
  const std::string* f = file->as_string();
  const std::string* d = data->as_string();
  if (c == nullptr || n == nullptr || f == nullptr || d == nullptr) return std::nullopt;
  std::uint64_t source_page = 0;
  // Only the page may be missing, which means page 0; a page that is present but wrong refuses the
  // whole stamp.
  if (page != nullptr) {
    const auto p = page_of(*page);
    if (!p) return std::nullopt;
    source_page = *p;
  }
  auto bytes = canonical_base64(*d);
  // The exact limit, since the check before decoding lets up to two bytes more through.
  if (!bytes || bytes->size() > kMaxStampBytes) return std::nullopt;
  return CustomStamp{*c, *n, *f, std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), source_page};
}

std::optional<CustomStamp> entry_of(std::string_view text) {
  // Each entry is read on its own, refusing a key given twice.
  const auto read = json::parse_unique_keys(text);
  if (!read) return std::nullopt;
  if (const json::Array* a = read->as_array()) {
    // The array form has no names, so all five values must be there, in the order category, name,
    // file, page, data.
    if (a->size() != 5) return std::nullopt;
    return stamp_of(&(*a)[0], &(*a)[1], &(*a)[2], &(*a)[3], &(*a)[4]);
  }
  const json::Object* o = read->as_object();
  if (o == nullptr) return std::nullopt;
  return stamp_of(o->find("category"), o->find("name"), o->find("file"), o->find("page"), o->find("data"));
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view t, std::size_t i) {
  while (i < t.size() && space(t[i])) ++i;
  return i;
}

// Past the string that starts at `i` (its opening quote); npos unterminated.
std::size_t skip_string(std::string_view t, std::size_t i) {
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\') {
      // Steps over the escaped character, so the quote in \" does not end the string. A backslash
      // at the very end runs past the text and gives npos.
      ++i;
    } else if (t[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// Past the value that starts at `i`; npos when it does not end. Nesting is
// counted, not recursed into.
std::size_t skip_value(std::string_view t, std::size_t i) {
  if (i >= t.size()) return std::string_view::npos;
  if (t[i] == '"') return skip_string(t, i);
  // A number or word runs to the next space, comma or closing bracket and is not checked here. If
  // it has no characters, `i` comes back unchanged, which each_part treats as an error.
  if (t[i] != '[' && t[i] != '{') {
    while (i < t.size() && !space(t[i]) && t[i] != ',' && t[i] != ']' && t[i] != '}') ++i;
    return i;
  }
  // The first character is an opening bracket, so the depth is 1 before any closing one can lower
  // it. Both kinds of bracket share the count; a mismatched pair is left for the JSON parser to
  // refuse.
  std::size_t depth = 0;
  while (i < t.size()) {
    const char c = t[i];
    // Strings are jumped whole, so brackets inside them do not count: [{"a":"]"}] ends at its last
    // character.
    if (c == '"') {
      i = skip_string(t, i);
      if (i == std::string_view::npos) return i;
      continue;
    }
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') {
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return std::string_view::npos;
}

// Calls `each(key or empty, value text)` for the members of the object or
// the elements of the array that `text` holds; false when it holds neither
// or ends early.
template <class F>
bool each_part(std::string_view text, char open, F&& each) {
  std::size_t i = skip_space(text, 0);
  if (i >= text.size() || text[i] != open) return false;
  const char close = open == '{' ? '}' : ']';
  i = skip_space(text, i + 1);
  // An empty object or array succeeds without a call to `each`.
  if (i < text.size() && text[i] == close) return true;
  while (i < text.size()) {
    std::string_view key;
    if (open == '{') {
      if (text[i] != '"') return false;
      const std::size_t end = skip_string(text, i);
      if (end == std::string_view::npos) return false;
      // `end` is past the closing quote, so 2 takes off both quotes: "ab" at 0 has end 4 and gives
      // the two characters from 1.
      key = text.substr(i + 1, end - i - 2);
      i = skip_space(text, end);
      if (i >= text.size() || text[i] != ':') return false;
      i = skip_space(text, i + 1);
    }
    const std::size_t end = skip_value(text, i);
    // An empty value, as in [1,,2] or after the comma in [1,], is refused.
    if (end == std::string_view::npos || end == i) return false;
    // Runs before the rest of the text has been checked, so callers must drop what they collected
    // when the result is false.
    each(key, text.substr(i, end - i));
    i = skip_space(text, end);
    if (i >= text.size()) return false;
    // Text after the closing bracket is not looked at.
    if (text[i] == close) return true;
    if (text[i] != ',') return false;
    i = skip_space(text, i + 1);
  }
  return false;
}

}  // namespace

std::vector<std::string> categories(std::span<const CustomStamp> stamps) {
  std::vector<std::string> out;
  out.reserve(stamps.size());
  for (const CustomStamp& s : stamps) out.push_back(s.category);
  std::ranges::sort(out);
  // std::ranges::unique drops only equal neighbours, so the sort has to come first.
  const auto [first, last] = std::ranges::unique(out);
  out.erase(first, last);
  return out;
}

std::expected<StampDraft, std::string> start(std::span<const CustomStamp> stamps, std::string file,
                                             std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  const std::size_t size = bytes ? bytes->size() : 0;
  // The refusal text spells out its 4, and the next one its 16, so they must change along with the
  // constants.
  if (size > kMaxStampBytes) {
    return std::unexpected(
        i18n::fmt(i18n::t("{file} is too large for a stamp (at most {n} MB)"), {{"file", file}, {"n", "4"}}));
  }
  // With 14 MB held, a 2 MB file still fits and a 3 MB one is refused.
  if (held_bytes(stamps) + size > kMaxAllStampBytes) {
    return std::unexpected(
        i18n::fmt(i18n::t("{file} doesn't fit: custom stamps hold at most 16 MB in all. Delete a stamp first."),
                  {{"file", file}}));
  }
  StampDraft draft;
  const std::size_t dot = file.rfind('.');
  // "seal.v2.png" gives "seal.v2"; ".png" gives an empty name, which `ready` refuses until one is
  // typed. This must come before `file` is moved away below.
  draft.name = dot == std::string::npos ? file : file.substr(0, dot);
  draft.category = stamps.empty() ? std::string("My stamps") : stamps.back().category;
  draft.file = std::move(file);
  draft.bytes = std::move(bytes);
  return draft;
}

bool ready(const StampDraft& draft) {
  // Trims as the dialog's confirmation does, so a name of spaces alone counts as blank.
  return !platform::trim_white_space(draft.category).empty() && !platform::trim_white_space(draft.name).empty();
}

std::optional<std::string_view> member_text(std::string_view text, std::string_view key) {
  std::optional<std::string_view> found;
  // A key written with escapes is not the plain key asked for.
  if (!each_part(text, '{', [&](std::string_view k, std::string_view v) {
        // Overwrites an earlier match, so the last of two equal keys wins. The view points into
        // `text`, which must outlive it.
        if (k == key) found = v;
      })) {
    return std::nullopt;
  }
  return found;
}

std::vector<std::string_view> element_texts(std::string_view text) {
  std::vector<std::string_view> out;
  // An array that breaks off gives no elements at all, not those before the break.
  if (!each_part(text, '[', [&](std::string_view, std::string_view v) { out.push_back(v); })) return {};
  return out;
}

std::vector<CustomStamp> decode(std::string_view text) {
  std::vector<CustomStamp> out;
  std::size_t total = 0;
  for (const std::string_view entry : element_texts(text)) {
    auto stamp = entry_of(entry);
    // A bad entry costs only itself; the others are still read.
    if (!stamp) continue;
    // What the settings could not have been given by the dialog is left out.
    if (total + stamp->data->size() > kMaxAllStampBytes) continue;
    // Only kept stamps count, so after one is left out for size a smaller later one may still fit.
    total += stamp->data->size();
    out.push_back(std::move(*stamp));
  }
  return out;
}

Value encode(std::span<const CustomStamp> stamps) {
  json::Array list;
  list.reserve(stamps.size());
  for (const CustomStamp& s : stamps) {
    // Borrows the stamp's bytes without copying them; a stamp without data gives an empty view.
    const std::string_view bytes =
        s.data ? std::string_view(reinterpret_cast<const char*>(s.data->data()), s.data->size()) : std::string_view();
    // These keys must stay the ones entry_of looks up. No size limit is applied here, but decode
    // applies both when the list is read back.
    list.emplace_back(json::Object{{"category", s.category},
                                   {"data", platform::base64_encode(bytes)},
                                   {"file", s.file},
                                   {"name", s.name},
                                   {"page", s.page}});
  }
  return list;
}

}  // namespace tavrel::desktop::stamps_ui
