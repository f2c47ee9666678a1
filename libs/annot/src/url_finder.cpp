// The web and mail addresses of a page's text, for "Create links from URLs".
#include <algorithm>

#include "annot/links.h"
#include "platform/text.h"

namespace tavrel::annot::links {
namespace {

constexpr std::size_t kMaxLocalPart = 64;
constexpr std::size_t kMaxDomain = 253;
constexpr std::size_t kMaxLabel = 63;

bool ascii_alnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool local_char(char32_t c) { return ascii_alnum(c) || c == '.' || c == '_' || c == '+' || c == '%' || c == '-'; }
bool domain_char(char32_t c) { return ascii_alnum(c) || c == '-' || c == '.'; }

bool ends_web_address(char32_t c) {
  static constexpr std::u32string_view kStops = U"<>\"'()[]{}";
  return kStops.find(c) != std::u32string_view::npos || platform::is_white_space(c);
}

bool trailing_punctuation(char32_t c) { return c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?'; }

char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool starts_with(std::u32string_view chars, std::size_t i, std::u32string_view prefix) {
  if (chars.size() - i < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (ascii_lower(chars[i + k]) != prefix[k]) return false;
  return true;
}

// More than six bytes of UTF-8: seven characters always are.
bool longer_than_six_bytes(std::u32string_view text) {
  if (text.size() >= 7) return true;
  std::size_t bytes = 0;
  for (const char32_t c : text) bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  return bytes > 6;
}

// What every web-address candidate inside one run of characters up to the
// next stop shares, worked out once per run so that a run holding many
// prefixes is still read once.
struct Run {
  std::size_t start = 0;
  std::size_t stop = 0;      // the first stop at or after start
  std::size_t end = 0;       // stop without the trailing punctuation
  std::size_t last_dot = 0;  // the last full stop before end, plus one; 0 for none
};

Run run_from(std::u32string_view chars, std::size_t i) {
  Run run;
  run.start = i;
  run.stop = i;
  while (run.stop < chars.size() && !ends_web_address(chars[run.stop])) ++run.stop;
  run.end = run.stop;
  while (run.end > i && trailing_punctuation(chars[run.end - 1])) --run.end;
  for (std::size_t k = run.end; k > i; --k) {
    if (chars[k - 1] == '.') {
      run.last_dot = k;
      break;
    }
  }
  return run;
}

std::optional<TextAddress> mail_address(std::u32string_view chars, std::size_t i) {
  if (i > 0) {
    const char32_t before = chars[i - 1];
    if (local_char(before) || before == '@') return std::nullopt;
  }
  std::size_t at = i;
  while (at < chars.size() && at - i <= kMaxLocalPart && local_char(chars[at])) ++at;
  const std::size_t local = at - i;
  if (local == 0 || local > kMaxLocalPart) return std::nullopt;
  if (chars[i] == '.' || chars[at - 1] == '.') return std::nullopt;
  for (std::size_t k = i + 1; k < at; ++k)
    if (chars[k] == '.' && chars[k - 1] == '.') return std::nullopt;
  if (at >= chars.size() || chars[at] != '@') return std::nullopt;

  const std::size_t domain_start = at + 1;
  std::size_t end = domain_start;
  while (end < chars.size() && end - domain_start <= kMaxDomain && domain_char(chars[end])) ++end;
  if (end - domain_start > kMaxDomain) return std::nullopt;
  while (end > domain_start && chars[end - 1] == '.') --end;
  if (end < chars.size()) {
    const char32_t after = chars[end];
    if (ascii_alnum(after) || after == '@' || after == '_') return std::nullopt;
  }

  std::size_t labels = 0;
  std::size_t label_start = domain_start;
  for (std::size_t k = domain_start; k <= end; ++k) {
    if (k < end && chars[k] != '.') continue;
    const std::size_t length = k - label_start;
    if (length < 1 || length > kMaxLabel) return std::nullopt;
    if (!ascii_alnum(chars[label_start]) || !ascii_alnum(chars[k - 1])) return std::nullopt;
    if (k == end && length < 2) return std::nullopt;
    ++labels;
    label_start = k + 1;
  }
  if (labels < 2) return std::nullopt;
  return TextAddress{i, end, "mailto:" + platform::to_utf8(chars.substr(i, end - i))};
}

}  // namespace

std::vector<TextAddress> find_urls(std::u32string_view chars) {
  std::vector<TextAddress> found;
  Run run;
  bool have_run = false;
  std::size_t i = 0;
  while (i < chars.size()) {
    if (i > 0 && platform::is_alphanumeric(chars[i - 1])) {
      ++i;
      continue;
    }
    if (starts_with(chars, i, U"http://") || starts_with(chars, i, U"https://") || starts_with(chars, i, U"www.")) {
      if (!have_run || i >= run.stop) {
        run = run_from(chars, i);
        have_run = true;
      }
      const std::size_t end = std::max(run.end, i);
      const std::u32string_view text = chars.substr(i, end - i);
      if (longer_than_six_bytes(text) && run.last_dot > i) {
        std::string url = starts_with(chars, i, U"www.") ? "http://" : "";
        url += platform::to_utf8(text);
        found.push_back(TextAddress{i, end, std::move(url)});
        i = end;
        continue;
      }
    }
    if (auto mail = mail_address(chars, i)) {
      i = mail->end;
      found.push_back(std::move(*mail));
      continue;
    }
    ++i;
  }
  return found;
}

}  // namespace tavrel::annot::links
