/*
 * Checks an address taken from a document, returning it trimmed or the reason it is refused, and
 * works out the host to show a user. document_url goes through length, encoding, hidden characters
 * and scheme before it looks at the host or the mail parameters. Web addresses pass through
 * authority, host and display_host; mailto addresses pass through check_mail_parameters, which
 * runs check_mail_layer again after each percent-decoding that changes the text. No state is kept
 * between calls, and the views from authority and host point into the caller's text.
 */
#include "engine/link_safety.h"

#include <fmt/format.h>
#include <unicode/uscript.h>

#include <array>
#include <bitset>

#include "platform/text.h"
#include "url.h"

namespace tavrel::engine::links {
namespace {

// The ordinary space U+0020 is not hidden, but the no-break space and the wide spaces are. So are
// zero-width characters and the direction controls U+202A to U+202E and U+2066 to U+2069, which
// can reorder the text on screen.
constexpr bool is_hidden(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0x3000 ||
         c == 0xFEFF || c == 0x00A0;
}

constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

BlockedLink blocked(BlockedLink::Kind kind) { return BlockedLink{kind, 0, {}}; }

// Script sets as Unicode Technical Standard #39 augments them.
using ScriptSet = std::bitset<512>;

// The result is a set because one character can serve several writing systems. A Han character
// yields Japanese and Korean among others and a Katakana letter yields Japanese, so a label mixing
// the two still has a script in common.
ScriptSet augmented_scripts(char32_t c) {
  ScriptSet set;
  UErrorCode status = U_ZERO_ERROR;
  std::array<UScriptCode, 64> codes{};
  const int32_t n =
      uscript_getScriptExtensions(static_cast<UChar32>(c), codes.data(), static_cast<int32_t>(codes.size()), &status);
  // A failed lookup, which includes more scripts than the array holds, leaves only the unknown
  // script. It has nothing in common with known letters, so a label mixing them is not taken for a
  // single script.
  if (U_FAILURE(status)) {
    set.set(USCRIPT_UNKNOWN);
    return set;
  }
  for (int32_t i = 0; i < n; ++i) {
    const auto code = static_cast<std::size_t>(codes[static_cast<std::size_t>(i)]);
    // bitset::set throws on a position past its size, so larger codes are passed over.
    if (code < set.size()) set.set(code);
  }
  if (set.test(USCRIPT_HAN)) {
    set.set(USCRIPT_HAN_WITH_BOPOMOFO);
    set.set(USCRIPT_JAPANESE);
    set.set(USCRIPT_KOREAN);
  }
  if (set.test(USCRIPT_HIRAGANA) || set.test(USCRIPT_KATAKANA)) set.set(USCRIPT_JAPANESE);
  if (set.test(USCRIPT_HANGUL)) set.set(USCRIPT_KOREAN);
  if (set.test(USCRIPT_BOPOMOFO)) set.set(USCRIPT_HAN_WITH_BOPOMOFO);
  return set;
}

// Whether one Unicode label keeps to one alphabet, or mixes Latin only with
// the Chinese, Japanese or Korean families.
bool label_is_single_script(std::u32string_view label) {
  // Both sets start full, so the first letter's scripts survive the first intersection. A label
  // that is empty or has only digits and hyphens leaves them full and passes.
  ScriptSet all;
  all.set();
  ScriptSet without_latin;
  without_latin.set();
  for (const char32_t c : label) {
    const ScriptSet set = augmented_scripts(c);
    // Digits, hyphens and combining marks go with every script and must not narrow the sets.
    if (set.test(USCRIPT_COMMON) || set.test(USCRIPT_INHERITED)) continue;
    all &= set;
    // Latin letters are left out of this set. Latin with Hiragana empties `all` but keeps Japanese
    // here and passes; Latin with Cyrillic keeps only Cyrillic here and fails.
    if (!set.test(USCRIPT_LATIN)) without_latin &= set;
  }
  if (all.any()) return true;
  return without_latin.test(USCRIPT_JAPANESE) || without_latin.test(USCRIPT_KOREAN) ||
         without_latin.test(USCRIPT_HAN_WITH_BOPOMOFO);
}

bool is_word_char(char c) { return is_ascii_alpha(c) || is_ascii_digit(c) || c == '-' || c == '_'; }

}  // namespace

std::string BlockedLink::display() const {
  switch (kind) {
    case Kind::Empty: return "the address is empty";
    case Kind::TooLong: return fmt::format("the address is {} characters long", length);
    case Kind::HiddenCharacters: return "the address contains hidden or invisible characters";
    case Kind::NotComplete: return "the address isn't a complete web or email address";
    case Kind::OtherScheme: return fmt::format("it is a \u201c{}:\u201d address", scheme);
    case Kind::MailAttachment: return "it asks your email app to attach or insert a file from your computer";
    case Kind::MailEncodedText: return "it contains encoded text that some email apps turn into other instructions";
  }
  return {};
}

std::expected<std::string, BlockedLink> document_url(std::string_view raw) {
  const std::string_view text = platform::trim_white_space(raw);
  if (text.empty()) return std::unexpected(blocked(BlockedLink::Kind::Empty));
  // Count before decoding anything else, so that huge texts cost one pass.
  std::uint64_t length = 0;
  // UTF-8 continuation bytes have the top bits 10 and are not counted, so a two-byte "é" adds one.
  for (const char c : text) length += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  if (length > kMaxAddressLength) {
    const std::u32string chars = platform::decode_utf8_lossy(text);
    return std::unexpected(BlockedLink{BlockedLink::Kind::TooLong, chars.size(), {}});
  }
  // Bytes that are not UTF-8 show as nothing a user can read: refuse them
  // as hidden rather than hand them to another program.
  if (!platform::is_valid_utf8(text)) return std::unexpected(blocked(BlockedLink::Kind::HiddenCharacters));
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    if (is_hidden(c)) return std::unexpected(blocked(BlockedLink::Kind::HiddenCharacters));
  }
  const std::size_t colon = text.find(':');
  // A scheme needs at least one character and must start with a letter, so ":x" and "1a:x" both
  // stop here.
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(text[0])) {
    return std::unexpected(blocked(BlockedLink::Kind::NotComplete));
  }
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
      return std::unexpected(blocked(BlockedLink::Kind::NotComplete));
    }
  }
  const std::string scheme = platform::ascii_lowercase(text.substr(0, colon));
  if (scheme != "http" && scheme != "https" && scheme != "mailto") {
    return std::unexpected(BlockedLink{BlockedLink::Kind::OtherScheme, 0, scheme});
  }
  if (scheme == "mailto") {
    // A bare "mailto:" names nobody and is refused, while anything after the colon goes on to the
    // parser.
    if (colon + 1 == text.size()) return std::unexpected(blocked(BlockedLink::Kind::NotComplete));
  } else {
    // The address needs "//" and a host the parser can read, so "https:example.com" is refused for
    // having no authority.
    const auto auth = authority(text);
    if (!auth || auth->find(' ') != std::string_view::npos || !display_host(text)) {
      return std::unexpected(blocked(BlockedLink::Kind::NotComplete));
    }
  }
  // The parser must find the same scheme as the scan above, or the checks chosen by scheme would
  // not fit the address.
  const auto parsed = url::parse(text);
  if (!parsed || parsed->scheme != scheme) return std::unexpected(blocked(BlockedLink::Kind::NotComplete));
  if (scheme == "mailto") {
    if (auto refusal = check_mail_parameters(text.substr(colon + 1))) return std::unexpected(std::move(*refusal));
  }
  return std::string(text);
}

std::optional<std::string_view> authority(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string scheme = platform::ascii_lowercase(text.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // The backslash ends the authority too, because browsers read it as a slash in web addresses.
  // With none of these characters, find_first_of gives npos and the whole rest is taken.
  return rest.substr(0, rest.find_first_of("/?#\\"));
}

std::optional<std::string_view> host(std::string_view text) {
  auto auth = authority(text);
  if (!auth) return std::nullopt;
  std::string_view h = *auth;
  if (const std::size_t at = h.rfind('@'); at != std::string_view::npos) h.remove_prefix(at + 1);
  if (h.empty()) return std::nullopt;
  // An IPv6 address has colons of its own, so it is cut at the bracket before the port is looked
  // for: "[::1]:80" gives "[::1]".
  if (h.front() == '[') {
    const std::size_t close = h.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return h.substr(0, close + 1);
  }
  h = h.substr(0, h.find(':'));
  if (h.empty()) return std::nullopt;
  return h;
}

std::optional<DisplayHost> display_host(std::string_view text) {
  // The raw text must have a host by the rules above, yet the name returned is the parser's form
  // of it.
  if (!host(text)) return std::nullopt;
  const auto parsed = url::parse(text);
  if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
  DisplayHost out{*parsed->host, false, false, *parsed->host};
  std::string_view rest = out.host;
  bool punycode = false;
  while (!punycode) {
    const std::size_t dot = rest.find('.');
    punycode = rest.substr(0, dot).starts_with("xn--");
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (!punycode) return out;
  out.international = true;
  const auto unicode = url::domain_to_unicode(out.host);
  // A name that cannot be decoded is flagged like mixed scripts, and `shown` keeps its "xn--"
  // form.
  if (!unicode) {
    out.mixed_scripts = true;
    return out;
  }
  out.shown = *unicode;
  const std::u32string chars = platform::decode_utf8_lossy(*unicode);
  std::u32string_view labels = chars;
  while (true) {
    const std::size_t dot = labels.find(U'.');
    // Labels are judged one at a time, so a Cyrillic name under ".com" is not mixed; Cyrillic and
    // Latin letters within one label are.
    if (!label_is_single_script(labels.substr(0, dot))) {
      out.mixed_scripts = true;
      break;
    }
    if (dot == std::u32string_view::npos) break;
    labels.remove_prefix(dot + 1);
  }
  return out;
}

// Text may be percent-encoded more than once, so each layer is checked. "%2561ttach=" decodes to
// "%61ttach=" and then to "attach=", which is refused at that point.
std::optional<BlockedLink> check_mail_parameters(std::string_view rest) {
  std::string current(rest);
  if (auto refusal = check_mail_layer(current)) return refusal;
  for (int decodings = 0; decodings < 8; ++decodings) {
    std::string next = platform::utf8_lossy(url::percent_decode(current));
    // Decoding that changes nothing means the last layer has already been checked.
    if (next == current) return std::nullopt;
    current = std::move(next);
    if (auto refusal = check_mail_layer(current)) return refusal;
  }
  return std::nullopt;
}

std::optional<BlockedLink> check_mail_layer(std::string_view text) {
  // This is the shape of a mail encoded word, "=?charset?Q?text?=". The closing mark is searched
  // for after the opening one, so "=?=" does not count as both.
  if (const std::size_t open = text.find("=?");
      open != std::string_view::npos && text.find("?=", open + 2) != std::string_view::npos) {
    return blocked(BlockedLink::Kind::MailEncodedText);
  }
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    const char next = text[i + 1];
    // A backslash before x or a digit can spell a character by its code, as "\x61" does for "a",
    // which would hide a word from the scan below.
    if (next == 'x' || next == 'X' || is_ascii_digit(next)) return blocked(BlockedLink::Kind::MailEncodedText);
    if (next == '\\') ++i;  // an escaped backslash escapes nothing further
  }
  const std::string lower = platform::ascii_lowercase(text);
  // Whole words are compared by how they begin: "attachment=" is caught, while "reattach=" is not.
  for (std::size_t i = 0; i < lower.size();) {
    if (!is_word_char(lower[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < lower.size() && is_word_char(lower[end])) ++end;
    const std::string_view word = std::string_view(lower).substr(i, end - i);
    if (word.size() >= 6 && (word.starts_with("attach") || word.starts_with("insert")) && end < lower.size()) {
      std::size_t j = end;
      // Blanks, quotes and plus signs may stand between the name and its equals sign. "attach + ="
      // is refused, but "attach a file" passes because "a" comes next.
      while (j < lower.size() &&
             (lower[j] == '\t' || lower[j] == ' ' || lower[j] == '"' || lower[j] == '\'' || lower[j] == '+')) {
        ++j;
      }
      if (j < lower.size() && lower[j] == '=') return blocked(BlockedLink::Kind::MailAttachment);
    }
    i = end;
  }
  return std::nullopt;
}

// The table is static, so the returned pointer stays good for the whole run; an unknown id gives
// null.
const HelpLink* for_command(std::string_view id) {
  static constexpr std::array<HelpLink, 3> kLinks = {{
      {"help.contact", "Contact Veltrane Labs", TAVREL_HELP_CONTACT_URL, "messages-square"},
      {"help.app_page", "Tavrel web page", TAVREL_HELP_APP_URL, "globe"},
      {"help.website", "Veltrane Labs website", TAVREL_HELP_WEBSITE_URL, "external-link"},
  }};
  for (const HelpLink& link : kLinks) {
    if (link.command == id) return &link;
  }
  return nullptr;
}

}  // namespace tavrel::engine::links
