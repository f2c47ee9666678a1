// The pre-check before any thread or context exists: one forward pass with
// constant extra memory, refusing texts whose size or nesting could exhaust
// the engine's parser before any limit of the run applies.
#include <cstddef>
#include <optional>
#include <string_view>

#include "js/run.h"

namespace tavrel::js {
namespace {

constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kMaxUnaryRun = 64;
constexpr std::size_t kMaxQuestionMarks = 4096;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

std::optional<Error> refuse(std::string_view text) {
  if (text.size() > kMaxScriptBytes) return Error::too_long(text.size());
  const Error nested(Error::Kind::NestedTooDeeply);
  std::size_t depth = 0;
  std::size_t unary = 0;
  std::size_t questions = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    switch (c) {
      case '(':
      case '[':
      case '{':
        if (++depth > kMaxDepth) return nested;
        unary = 0;
        ++i;
        break;
      case ')':
      case ']':
      case '}':
        if (depth > 0) --depth;
        unary = 0;
        ++i;
        break;
      case '!':
      case '+':
      case '-':
      case '~':
        if (++unary > kMaxUnaryRun) return nested;
        ++i;
        break;
      case '"':
      case '\'': {
        // A string literal ends at its closing quote or, unclosed, at the
        // line feed.
        ++i;
        while (i < n && text[i] != c && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
        if (i < n) ++i;
        unary = 0;
        break;
      }
      case '/':
        if (i + 1 < n && text[i + 1] == '*') {
          const std::size_t end = text.find("*/", i + 2);
          if (end == std::string_view::npos) return std::nullopt;
          i = end + 2;
        } else if (i + 1 < n && text[i + 1] == '/') {
          const std::size_t end = text.find('\n', i + 2);
          if (end == std::string_view::npos) return std::nullopt;
          i = end;
        } else {
          unary = 0;
          ++i;
        }
        break;
      case '?':
        if (++questions > kMaxQuestionMarks) return nested;
        unary = 0;
        ++i;
        break;
      default:
        if (!is_blank(c)) unary = 0;
        ++i;
        break;
    }
  }
  return std::nullopt;
}

}  // namespace tavrel::js
