#include <algorithm>
#include <cstring>
#include <iterator>

#include "content/op.h"
#include "cos/parser.h"

namespace tavrel::content {
namespace {

using cos::parser::is_delimiter;
using cos::parser::is_white;
using cos::parser::Lexer;

bool starts_object(std::uint8_t b) {
  switch (b) {
    case '(':
    case '+':
    case '-':
    case '.':
    case '/':
    case '<':
    case '[': return true;
    default: return b >= '0' && b <= '9';
  }
}

// Whether an operator or keyword ends at `p`.
bool ends_word(ByteSpan bytes, std::size_t p) {
  return p >= bytes.size() || is_white(bytes[p]) || is_delimiter(bytes[p]);
}

}  // namespace

InlineImageRead inline_image(ByteSpan bytes, std::size_t pos) {
  InlineImageRead out;
  const std::size_t n = bytes.size();
  Lexer lx(bytes, pos);
  for (;;) {
    if (lx.eat_keyword("ID")) break;
    auto key = lx.object_depth(0);
    auto name = key ? key->as_name() : std::nullopt;
    if (!name) {
      out.end = n;
      return out;
    }
    auto value = lx.object_depth(0);
    if (!value) {
      out.end = n;
      return out;
    }
    out.image.dict.set(*name, std::move(*value));
  }

  // One separator byte follows ID; the data start after it.
  const std::size_t d = std::min<std::size_t>(lx.pos() + 1, n);
  auto take = [&](std::size_t data_end, std::size_t end) {
    out.image.data.assign(bytes.begin() + d, bytes.begin() + data_end);
    out.end = end;
    return out;
  };
  if (n - d >= 2 && bytes[d] == 'E' && bytes[d + 1] == 'I' && ends_word(bytes, d + 2)) return take(d, d + 2);
  // The first EI after white space and before white space, a delimiter or
  // the end; the white space before it is not data.
  std::size_t p = d + 1;
  while (p + 1 < n) {
    const void* hit = memmem(bytes.data() + p, n - p, "EI", 2);
    if (!hit) break;
    const std::size_t q = static_cast<const std::uint8_t*>(hit) - bytes.data();
    if (is_white(bytes[q - 1]) && ends_word(bytes, q + 2)) return take(q - 1, q + 2);
    p = q + 1;
  }
  return take(n, n);
}

Parsed parse(ByteSpan bytes, std::size_t max_ops) {
  Parsed out;
  const std::size_t n = bytes.size();
  Lexer lx(bytes, 0);
  std::vector<cos::Object> pending;
  std::size_t start = 0;  // of the first pending operand
  pending.reserve(8);
  // Real streams take some 30 bytes per operation; reserving for that saves
  // most of the moves of a growing list. Capped: a stream of a gigabyte of
  // white space must not reserve gigabytes.
  out.ops.reserve(std::min({n / 32, std::size_t{65536}, max_ops}));

  // A failed object is read again from its next byte. Openers that never
  // close ("[[[[…") would make that quadratic, so once the bytes read again
  // pass eight times the length, a failed object takes the rest of the
  // bytes, as an unterminated string does.
  const std::uint64_t reread_budget = 8 * std::uint64_t{n} + 4096;
  std::uint64_t reread = 0;

  auto op_start = [&](std::size_t at) { return pending.empty() ? at : start; };

  for (;;) {
    lx.skip_ws();
    if (lx.at_end()) break;
    const std::size_t at = lx.pos();
    const std::uint8_t b = bytes[at];

    if (starts_object(b)) {
      auto object = lx.object_depth(0);
      if (object) {
        if (pending.empty()) start = at;
        pending.push_back(std::move(*object));
        continue;
      }
      reread += lx.pos() - at;
      if (b == '(' || reread > reread_budget) {
        out.skipped += n - at;
        break;
      }
      ++out.skipped;
      lx.set_pos(at + 1);
      continue;
    }

    const std::string_view token = lx.token();
    if (token.empty()) {  // one of ) > ] { }
      ++out.skipped;
      lx.set_pos(at + 1);
      continue;
    }
    if (token == "null" || token == "true" || token == "false") {
      if (pending.empty()) start = at;
      pending.push_back(token == "null" ? cos::Object() : cos::Object(token == "true"));
      continue;
    }

    if (out.ops.size() == max_ops) {
      out.cut = true;
      return out;
    }
    Op op;
    op.operator_name = token;
    if (token == "BI") {
      auto image = inline_image(bytes, lx.pos());
      op.inline_image = std::move(image.image);
      op.range = {op_start(at), image.end};
      pending.clear();
      lx.set_pos(image.end);
    } else {
      op.range = {op_start(at), lx.pos()};
      // The operands move into a list of their own size; the pending list
      // keeps its room for the next operation.
      op.operands.reserve(pending.size());
      std::move(pending.begin(), pending.end(), std::back_inserter(op.operands));
      pending.clear();
    }
    out.ops.push_back(std::move(op));
  }
  out.skipped += pending.size();
  return out;
}

}  // namespace tavrel::content
