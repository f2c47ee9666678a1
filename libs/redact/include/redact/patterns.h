// Built-in search patterns (phone numbers, e-mail addresses, card numbers,
// US social security numbers, dates) and word lists, for marking sensitive
// text. The finders are hand-written scanners with fixed rules over a
// page's text as Unicode characters; each looks at a bounded stretch of
// text, so a search is linear in the length of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::redact::patterns {

// Positions and lengths count characters.
using Text = std::u32string_view;

// The built-in patterns, in this order.
class Pattern {
 public:
  enum Value : std::uint8_t { Phone, Email, CreditCard, Ssn, Date };
  constexpr Pattern(Value value) : value_(value) {}  // NOLINT: a pattern reads as its value
  constexpr operator Value() const { return value_; }

  // "phone", "email", "credit-card", "ssn", "date".
  std::string_view id() const;
  // The pattern whose id is exactly the text.
  static std::optional<Pattern> from_id(std::string_view id);

 private:
  Value value_;
};

// The characters [start, end).
struct Match {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Match&, const Match&) = default;
};

// Every match of the pattern, in text order, never overlapping.
std::vector<Match> find(Pattern pattern, Text text);

// The entries of a word list given as one text: its lines trimmed of white
// space and cut to 256 characters, blank lines and repeats left out, at most
// 1,000 entries. Invalid UTF-8 reads as U+FFFD.
std::vector<std::string> word_list(std::string_view text);

// The finders: the length of the match that starts exactly at `at`, 0 when
// none does.
std::size_t phone(Text text, std::size_t at);
std::size_t email(Text text, std::size_t at);
std::size_t credit_card(Text text, std::size_t at);
std::size_t ssn(Text text, std::size_t at);
std::size_t date(Text text, std::size_t at);

// The length of a month name (English, Turkish, German, French or Italian,
// or an abbreviation with its full stop) at `at`; 0 for none.
std::size_t month(Text text, std::size_t at);
// The length of `word` when the text holds it at `at`, compared without
// case, and no letter follows; 0 otherwise.
std::size_t word_at(Text text, std::size_t at, Text word);
// Whether the character may be part of an e-mail address: ASCII letters and
// digits, and letters and numbers of scripts written with spaces between
// words.
bool address_char(char32_t c);

}  // namespace tavrel::redact::patterns
