// The FormCalc scanner: script text into tokens, each with its line.
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>

#include "js/formcalc.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::js::formcalc {

namespace {

// Accepts the ASCII digits alone, so digits of other scripts cannot start a number, though
// continues_name may take them inside a name.
constexpr bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// ASCII is decided here by range, and the platform's tables are asked about the rest. The
// exclamation mark is not listed, because run makes it a name by itself.
bool starts_name(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_' || c == U'$';
  return platform::is_alphabetic(c);
}

bool continues_name(char32_t c) {
  if (c < 0x80) return starts_name(c) || is_digit(c);
  return platform::is_alphanumeric(c);
}

// The character as a quoted character literal: between single quotes, with
// the escapes of quoted texts.
std::string char_literal(char32_t c) {
  // The two quote characters are handled apart, because the escapes change sides: a literal in
  // single quotes must escape the single quote and leave the double one bare. Other characters
  // borrow platform::quoted and have its outer quotes swapped.
  if (c == U'\'') return "'\\''";
  if (c == U'"') return "'\"'";
  std::string utf8;
  platform::append_utf8(utf8, c);
  std::string out = platform::quoted(utf8);
  out.front() = '\'';
  out.back() = '\'';
  return out;
}

// clang-format off
constexpr std::array<std::string_view, 5> kDoubleOps = {"<=", ">=", "==", "<>", ".."};
// Searched after kDoubleOps. Tried first, it would split "<=" into "<" and "=".
constexpr std::string_view kSingleOps[] = {"&", "(", ")", "*", "+", ",", "-", ".", "/", "<", "=", ">", "[", "]", "|"};
// clang-format on

class Scanner {
 public:
  // The scanner keeps a view, so the source must outlive it.
  explicit Scanner(std::string_view source) : s_(source) {}

  // Picks a reader by the byte at i_, and each reader leaves i_ just past what it took. The order
  // of the tests matters: "//" must be seen before "/" as an operator, and ".5" before "." as one.
  // The tokens are moved out at the end, so a Scanner serves one run.
  std::expected<std::vector<Token>, std::string> run() {
    // A rough guess of one token for three bytes, plus the closing Newline and End. A denser
    // script merely makes the vector grow.
    tokens_.reserve(s_.size() / 3 + 2);
    while (i_ < s_.size()) {
      const unsigned char b = static_cast<unsigned char>(s_[i_]);
      if (b == ' ' || b == '\t' || b == '\r') {
        ++i_;
      } else if (b == '\n') {
        ++i_;
        ++line_;
        // Inside brackets a line break separates nothing, so a call's arguments may span lines.
        // The line count still advances.
        if (brackets_ == 0) push(Tok::Newline{});
      } else if (b == ';' || (b == '/' && peek(1) == '/')) {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (is_digit(b) || (b == '.' && is_digit(peek(1)))) {
        if (auto failed = number()) return std::unexpected(std::move(*failed));
      } else if (b == '"') {
        if (auto failed = text()) return std::unexpected(std::move(*failed));
      } else if (b == '!') {
        ++i_;
        // It never joins the letters after it: "!x" gives the names "!" and "x".
        push(Tok::Ident{"!"});
      } else if (b < 0x80 && starts_name(b)) {
        name();
      } else if (!op()) {
        // Decodes on a copy of the position, since name() reads the same character again from i_.
        // Malformed UTF-8 ends in the same error as a character that cannot start a name.
        std::size_t next = i_;
        bool ok = true;
        const char32_t c = platform::next_code_point(s_, next, ok);
        if (!ok || !starts_name(c))
          return std::unexpected(fmt::format("line {}: unexpected character {}", line_, char_literal(c)));
        name();
      }
    }
    // Ends the last statement even when the script has no final line break.
    push(Tok::Newline{});
    push(Tok::End{});
    return std::move(tokens_);
  }

 private:
  char32_t peek(std::size_t ahead) const {
    // Zero past the end matches no digit, quote or operator, so callers need no bounds test of
    // their own. The cast keeps bytes from 0x80 up from turning into huge code points by sign
    // extension.
    return i_ + ahead < s_.size() ? static_cast<unsigned char>(s_[i_ + ahead]) : 0;
  }

  template <class Kind>
  void push(Kind kind) {
    tokens_.emplace_back(Tok{std::move(kind)}, line_);
  }

  // A point followed by another point is left alone, so "1..5" gives 1, the operator ".." and 5.
  // Separate points are counted and refused afterwards, so the message for "1.2.3" shows the whole
  // text.
  std::optional<std::string> number() {
    const std::size_t start = i_;
    int points = 0;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (is_digit(static_cast<unsigned char>(c))) {
        ++i_;
      } else if (c == '.' && peek(1) != '.') {
        ++points;
        ++i_;
      } else {
        break;
      }
    }
    // The exponent is taken only if a digit follows its optional sign. "3e+4" is one number, while
    // "2em" gives the number 2 and the name "em".
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      std::size_t j = i_ + 1;
      if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
      if (j < s_.size() && is_digit(static_cast<unsigned char>(s_[j]))) {
        i_ = j;
        while (i_ < s_.size() && is_digit(static_cast<unsigned char>(s_[i_]))) ++i_;
      }
    }
    const std::string_view taken = s_.substr(start, i_ - start);
    if (points > 1) return fmt::format("line {}: bad number {}", line_, taken);
    // The text is well formed here, so a failed read is a magnitude beyond
    // the largest double.
    const double value = platform::parse_decimal(taken).value_or(std::numeric_limits<double>::infinity());
    push(Tok::Number{value});
    return std::nullopt;
  }

  // Expects i_ on the opening quote. A doubled quote stands for one quote in the text, so "a""b"
  // yields a"b, and a line break may stand inside.
  std::optional<std::string> text() {
    ++i_;  // the opening quote
    std::string out;
    bool ok = true;
    for (;;) {
      if (i_ >= s_.size()) return fmt::format("line {}: unterminated string", line_);
      const char c = s_[i_];
      if (c == '"') {
        if (peek(1) != '"') {
          ++i_;
          break;
        }
        i_ += 2;
        out.push_back('"');
      } else if (static_cast<unsigned char>(c) < 0x80) {
        // Keeps the line numbers right for tokens after a text that spans lines.
        if (c == '\n') ++line_;
        out.push_back(c);
        ++i_;
      } else {
        // A well-formed character has its bytes copied as they stand. Otherwise the code point the
        // decoder handed back is encoded in their place.
        const std::size_t from = i_;
        const char32_t cp = platform::next_code_point(s_, i_, ok);
        if (ok) {
          out.append(s_.substr(from, i_ - from));
        } else {
          platform::append_utf8(out, cp);
        }
      }
      // Tested after every step, so the text can pass the limit by no more than one character
      // before the scan stops.
      if (out.size() > kMaxStringBytes) return fmt::format("line {}: a string is too long", line_);
    }
    push(Tok::Text{std::move(out)});
    return std::nullopt;
  }

  // Returns false without moving i_ when nothing matches, which lets run try the same byte as the
  // start of a non-ASCII name.
  bool op() {
    const char c = s_[i_];
    const char next = static_cast<char>(peek(1));
    for (std::string_view candidate : kDoubleOps) {
      if (candidate[0] == c && candidate[1] == next) {
        i_ += 2;
        push(Tok::Op{candidate});
        return true;
      }
    }
    for (std::string_view candidate : kSingleOps) {
      if (candidate[0] == c) {
        ++i_;
        if (c == '(' || c == '[') ++brackets_;
        // The count is unsigned, so a stray closing bracket must not lower it below zero: it would
        // wrap, and no later line break would become a token. Round and square brackets share the
        // count and are not matched by kind here.
        if ((c == ')' || c == ']') && brackets_ > 0) --brackets_;
        push(Tok::Op{candidate});
        return true;
      }
    }
    return false;
  }

  // The caller has already tested the first character. A malformed sequence ends the name without
  // being consumed, and run then reports it.
  void name() {
    const std::size_t start = i_;
    bool ok = true;
    while (i_ < s_.size()) {
      const unsigned char b = static_cast<unsigned char>(s_[i_]);
      if (b < 0x80) {
        if (!continues_name(b)) break;
        ++i_;
        continue;
      }
      std::size_t next = i_;
      const char32_t c = platform::next_code_point(s_, next, ok);
      if (!ok || !continues_name(c)) break;
      i_ = next;
    }
    push(Tok::Ident{std::string(s_.substr(start, i_ - start))});
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::uint64_t line_ = 1;
  // Depth of open brackets; line breaks become tokens only while it is zero.
  std::uint64_t brackets_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

std::expected<std::vector<Token>, std::string> scan(std::string_view source) { return Scanner(source).run(); }

// Words a token for messages. Names appear bare, while texts and operators are quoted, so the name
// x and the text "x" read differently.
std::string describe(const Token& token) {
  struct Visitor {
    std::string operator()(const Tok::Number& n) const { return "number " + platform::shortest_decimal(n.value); }
    std::string operator()(const Tok::Text& t) const { return "string " + platform::quoted(t.text); }
    std::string operator()(const Tok::Ident& w) const { return w.name; }
    std::string operator()(const Tok::Op& o) const { return fmt::format("\"{}\"", o.symbol); }
    std::string operator()(const Tok::Newline&) const { return "end of line"; }
    std::string operator()(const Tok::End&) const { return "end of script"; }
  };
  return std::visit(Visitor{}, token.tok.kind);
}

// Compares the whole message, so a limit whose wording changes where it is raised must change in
// this list too.
bool is_limit(std::string_view message) {
  static constexpr std::string_view kLimits[] = {
      "a list is too long",
      "a string is too long",
      "the script ran too long",
      "the script is nested too deeply",
      "functions are nested too deeply",
      "the script looped too many times",
  };
  for (std::string_view limit : kLimits)
    if (message == limit) return true;
  return false;
}

}  // namespace tavrel::js::formcalc
