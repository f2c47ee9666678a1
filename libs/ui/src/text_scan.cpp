// Finding the English texts of the lookup calls in C++ sources: a small lexer
// that skips comments and literals, recognises `i18n::NAME(` and reads the
// string literals given directly as arguments.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <string>

#include "platform/text.h"
#include "pseudo.h"

namespace tavrel::ui::pseudo {

namespace {

// Digits count as well, so a caller that needs the start of a name has to rule out is_digit()
// first, as run() does.
bool is_ident(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Walks the text once, from front to back. i_ is the one position all methods share: each moves it
// past what it has read and never beyond the end. The text is only viewed, so it must outlive the
// lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : s_(src) {}

  std::vector<Key> run() {
    while (i_ < s_.size()) {
      // Comments and literals go first, or a lookup call written inside one would be taken for a
      // real call.
      if (skip_comment() || skip_literal()) continue;
      const char c = s_[i_];
      if (is_digit(c)) {
        skip_number();
      } else if (is_ident(c)) {
        // The word is read whole, so that a longer name such as my_i18n does not match.
        const std::string_view word = identifier();
        if (word == "i18n") call();
      } else {
        ++i_;
      }
    }
    // The result is moved out, so a lexer is good for one run.
    return std::move(found_);
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<Key> found_;

  // substr() throws for a position past the end, which is why i_ must never exceed the size. At
  // the end itself this is false for a non-empty text.
  bool at(std::string_view text) const { return s_.substr(i_).starts_with(text); }

  bool skip_comment() {
    if (at("//")) {
      const std::size_t end = s_.find('\n', i_);
      i_ = end == std::string_view::npos ? s_.size() : end + 1;
      return true;
    }
    if (at("/*")) {
      const std::size_t end = s_.find("*/", i_ + 2);
      i_ = end == std::string_view::npos ? s_.size() : end + 2;
      return true;
    }
    return false;
  }

  void skip_space() {
    while (i_ < s_.size()) {
      if (skip_comment()) continue;
      const char c = s_[i_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return;
      ++i_;
    }
  }

  std::string_view identifier() {
    const std::size_t start = i_;
    while (i_ < s_.size() && is_ident(s_[i_])) ++i_;
    return s_.substr(start, i_ - start);
  }

  // A number, with its digit separators (which are not character literals).
  void skip_number() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      // A sign belongs to the number only right after an exponent letter: 1e+5 is read whole,
      // while 1+5 stops at the plus.
      const bool exponent_sign = (c == '+' || c == '-') && i_ > 0 &&
                                 (s_[i_ - 1] == 'e' || s_[i_ - 1] == 'E' || s_[i_ - 1] == 'p' || s_[i_ - 1] == 'P');
      if (!is_ident(c) && c != '.' && c != '\'' && !exponent_sign) return;
      ++i_;
    }
  }

  // Skips a string or character literal (with any prefix) at the position.
  bool skip_literal() {
    const std::size_t start = i_;
    // Looks ahead with j and leaves i_ alone until the literal is certain, so that on false the
    // caller can still read the same characters as a word.
    std::size_t j = i_;
    while (j < s_.size() && is_ident(s_[j])) ++j;
    const std::string_view prefix = s_.substr(i_, j - i_);
    if (j >= s_.size() || (s_[j] != '"' && s_[j] != '\'')) return false;
    static constexpr std::string_view kPrefixes[] = {"", "u8", "u", "U", "L"};
    static constexpr std::string_view kRaw[] = {"R", "u8R", "uR", "UR", "LR"};
    const bool raw = s_[j] == '"' && std::find(std::begin(kRaw), std::end(kRaw), prefix) != std::end(kRaw);
    if (!raw && std::find(std::begin(kPrefixes), std::end(kPrefixes), prefix) == std::end(kPrefixes)) {
      return false;
    }
    i_ = j;
    if (raw) {
      read_raw();
    } else {
      read_quoted(s_[j]);
    }
    // The opening quote at least has been passed, so loops that continue on true keep moving
    // forward.
    return i_ > start;
  }

  // A quoted literal from its opening quote; its decoded bytes.
  std::string read_quoted(char quote) {
    std::string out;
    ++i_;
    // An unclosed literal ends with its line, so a stray quote cannot swallow the rest of the
    // text.
    while (i_ < s_.size() && s_[i_] != quote && s_[i_] != '\n') {
      // A backslash as the very last character is kept as it is, since no character follows to be
      // decoded.
      if (s_[i_] != '\\' || i_ + 1 >= s_.size()) {
        out += s_[i_++];
        continue;
      }
      ++i_;
      const char e = s_[i_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'x': {
          unsigned value = 0;
          while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) {
            // \x takes as many hex digits as follow, and the mask keeps the low byte without
            // overflow: \x141 gives 0x41.
            value = (value * 16 + hex(s_[i_++])) & 0xFF;
          }
          out += static_cast<char>(value);
          break;
        }
        case 'u':
        case 'U': {
          const std::size_t digits = e == 'u' ? 4 : 8;
          char32_t value = 0;
          for (std::size_t k = 0; k < digits && i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]));
               ++k) {
            value = value * 16 + hex(s_[i_++]);
          }
          platform::append_utf8(out, value);
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            unsigned value = static_cast<unsigned>(e - '0');
            // The first octal digit is already in e, so at most two more follow: \101 goes 1, 8,
            // 65, which is "A".
            for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k) {
              value = value * 8 + static_cast<unsigned>(s_[i_++] - '0');
            }
            out += static_cast<char>(value & 0xFF);
          } else {
            out += e;  // \\ \" \' \?
          }
      }
    }
    if (i_ < s_.size()) ++i_;
    return out;
  }

  static unsigned hex(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    // Setting bit 0x20 makes a letter lower case, so B and b both give 11. Callers check with
    // isxdigit() first.
    return static_cast<unsigned>((c | 0x20) - 'a' + 10);
  }

  // A raw literal from its opening quote: R"delim( … )delim".
  std::string read_raw() {
    // i_ stands on the opening quote, and what lies between it and the parenthesis is the
    // delimiter. The contents are returned without decoding backslashes.
    const std::size_t open = s_.find('(', i_ + 1);
    if (open == std::string_view::npos) {
      i_ = s_.size();
      return {};
    }
    const std::string close = ")" + std::string(s_.substr(i_ + 1, open - i_ - 1)) + "\"";
    const std::size_t end = s_.find(close, open + 1);
    // Without its closing form the literal takes the rest of the text, which ends the scan.
    if (end == std::string_view::npos) {
      i_ = s_.size();
      return {};
    }
    i_ = end + close.size();
    return std::string(s_.substr(open + 1, end - open - 1));
  }

  // One argument made only of adjacent plain or raw string literals,
  // followed by "," or ")"; none for anything else.
  std::optional<std::string> literal_argument() {
    // Without any literal the text stays unset, so t() finds nothing while t("") finds an empty
    // text.
    skip_space();
    std::optional<std::string> text;
    while (i_ < s_.size()) {
      if (s_[i_] == '"') {
        // Adjacent literals join as in C++: "Save " "as" becomes "Save as".
        text = text.value_or("") + read_quoted('"');
      } else if (at("R\"")) {
        ++i_;
        text = text.value_or("") + read_raw();
      } else {
        break;
      }
      skip_space();
    }
    // Something other than a comma or parenthesis means an expression, as in "a" + b, whose text
    // is not known here. The mark itself is left for the caller.
    if (i_ >= s_.size() || (s_[i_] != ',' && s_[i_] != ')')) return std::nullopt;
    return text;
  }

  // Skips one argument of any form, up to its "," or ")".
  void skip_argument() {
    int depth = 0;
    while (i_ < s_.size()) {
      if (skip_comment() || skip_literal()) continue;
      const char c = s_[i_];
      // Only marks outside inner brackets end the argument: in f(a, b), n the first comma is at
      // depth 1 and is passed.
      if (depth == 0 && (c == ',' || c == ')')) return;
      if (c == '(' || c == '[' || c == '{') ++depth;
      if (c == ')' || c == ']' || c == '}') --depth;
      ++i_;
    }
  }

  // Moves past c only when it is there, but past spaces and comments in either case.
  bool expect(char c) {
    skip_space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }

  // After "i18n": "::NAME(" and the call's texts.
  void call() {
    // Any mismatch returns without winding i_ back. run() goes on from there, so a lookup standing
    // where a literal was expected is still found as a call of its own.
    skip_space();
    if (!at("::")) return;
    i_ += 2;
    skip_space();
    const std::string_view name = identifier();
    if (!expect('(')) return;
    if (name == "t" || name == "translation" || name == "key_name") {
      // Key names are filed under the context "key", to keep them apart from plain texts, whose
      // context is empty.
      if (auto text = literal_argument()) found_.push_back({name == "key_name" ? "key" : "", *text});
    } else if (name == "contextual") {
      auto context = literal_argument();
      if (!context || !expect(',')) return;
      if (auto text = literal_argument()) found_.push_back({*context, *text});
    } else if (name == "trn") {
      // The first argument may be any expression and is passed over. The two texts after it are
      // kept as one entry: "{n} file" and "{n} files" become "{n} file|{n} files".
      skip_argument();
      if (!expect(',')) return;
      auto one = literal_argument();
      if (!one || !expect(',')) return;
      if (auto other = literal_argument()) found_.push_back({"@plural", *one + "|" + *other});
    }
  }
};

}  // namespace

std::vector<Key> scan_source(std::string_view source) { return Lexer(source).run(); }

}  // namespace tavrel::ui::pseudo
