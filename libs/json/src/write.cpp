/*
 * Turns values into JSON text, compact or indented by two spaces a level, either as one string or
 * in pieces handed to a sink. Writer walks a finished tree; TextStream takes the same text as a
 * run of open, key, value and end calls and hands whole values to a Writer that shares its buffer.
 * ValueStream takes such calls too but builds a tree from them. Both streams need a matching end
 * for each open, and TextStream needs finish to send its last piece.
 */
#include <charconv>
#include <cmath>

#include "json/stream.h"
#include "json/write.h"
#include "platform/text.h"

namespace tavrel::json {
namespace {

void write_string(std::string& out, std::string_view s) {
  // Strings built by code may hold invalid UTF-8; the text written is always
  // valid JSON.
  std::string repaired;
  if (!platform::is_valid_utf8(s)) {
    repaired = platform::utf8_lossy(s);
    s = repaired;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are copied as they are instead of comparing as
    // negative and being escaped.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the run of plain bytes before this one in a single append; the run after the last
    // escape is added once the loop ends.
    out.append(s.substr(start, i - start));
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(s.substr(start));
  out.push_back('"');
}

template <class T>
void write_integer(std::string& out, T n) {
  // The longest results, 18446744073709551615 and -9223372036854775808, take 20 characters.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// Recursive writer that appends to a buffer owned by the caller. The sink is held by pointer and
// must outlive the Writer; without one the text just gathers in the buffer.
class Writer {
 public:
  Writer(std::string& out, Style style) : out_(out), pretty_(style == Style::Pretty) {}
  // Hands the text made so far to `sink` whenever it reaches `piece` bytes.
  // `depth`: the levels the value is written within.
  Writer(std::string& out, Style style, std::size_t piece, const std::function<void(std::string_view)>& sink,
         std::size_t depth = 0)
      : out_(out), pretty_(style == Style::Pretty), piece_(piece), sink_(&sink), depth_(depth) {}

  void value(const Value& v) {
    switch (v.type()) {
      case Type::Null: out_ += "null"; break;
      case Type::Bool: out_ += *v.as_bool() ? "true" : "false"; break;
      case Type::Number:
        // Unsigned is asked first because as_i64 gives nothing for values above the signed range.
        if (auto u = v.as_u64()) {
          write_integer(out_, *u);
        } else if (v.is_integer()) {
          write_integer(out_, *v.as_i64());
        } else {
          const double d = *v.as_f64();
          out_ += std::isfinite(d) ? format_float(d) : "null";
        }
        break;
      case Type::String: write_string(out_, *v.as_string()); break;
      case Type::Array: {
        const Array& a = *v.as_array();
        out_.push_back('[');
        for (std::size_t i = 0; i < a.size(); ++i) {
          item_start(i == 0);
          value(a[i]);
        }
        close(a.empty(), ']');
        break;
      }
      case Type::Object: {
        const Object& o = *v.as_object();
        members(o.begin(), o.end(), o.empty());
        break;
      }
    }
  }

  // Takes iterators rather than an Object, so that a plain span of members can be written without
  // being sorted or losing repeated keys.
  template <class It>
  void members(It first_member, It end, bool empty) {
    out_.push_back('{');
    bool first = true;
    for (It m = first_member; m != end; ++m) {
      item_start(first);
      first = false;
      write_string(out_, m->key);
      out_ += pretty_ ? ": " : ":";
      value(m->value);
    }
    close(empty, '}');
  }

 private:
  std::string& out_;
  bool pretty_;
  std::size_t piece_ = 0;
  const std::function<void(std::string_view)>* sink_ = nullptr;
  std::size_t depth_ = 0;

  void item_start(bool first) {
    // Pieces are cut only between items, before the comma, so a long string can make a piece much
    // larger than `piece_`. The buffer is cleared after the call, so the sink must copy what it
    // wants to keep.
    if (sink_ != nullptr && out_.size() >= piece_) {
      (*sink_)(out_);
      out_.clear();
    }
    // The level is entered with the first item and left in close only if there was one, which is
    // why an empty container is written as [] or {} with no line break.
    if (first) ++depth_;
    if (!first) out_.push_back(',');
    if (pretty_) {
      out_.push_back('\n');
      out_.append(2 * depth_, ' ');
    }
  }

  void close(bool empty, char bracket) {
    if (!empty) {
      --depth_;
      if (pretty_) {
        out_.push_back('\n');
        out_.append(2 * depth_, ' ');
      }
    }
    out_.push_back(bracket);
  }
};

}  // namespace

void write_to(std::string& out, const Value& value, Style style) { Writer(out, style).value(value); }

void write_pieces(const Value& value, Style style, std::size_t piece,
                  const std::function<void(std::string_view)>& sink) {
  std::string out;
  // The spare quarter leaves room for the item that carries the text past `piece` bytes.
  out.reserve(piece + piece / 4);
  Writer(out, style, piece, sink).value(value);
  if (!out.empty()) sink(out);
}

TextStream::TextStream(Style style, std::size_t piece, std::function<void(std::string_view)> sink)
    : pretty_(style == Style::Pretty), piece_(piece), sink_(std::move(sink)) {
  out_.reserve(piece + piece / 4);
}

TextStream::~TextStream() = default;

void TextStream::flush_if_full() {
  if (out_.size() < piece_) return;
  sink_(out_);
  out_.clear();
}

void TextStream::line() {
  if (!pretty_) return;
  out_.push_back('\n');
  out_.append(2 * levels_.size(), ' ');
}

// Runs before a value or an opening bracket. After a key the comma and line break are already
// written, and at the top level none are wanted; otherwise it starts a new array element.
void TextStream::item() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  flush_if_full();
  Level& level = levels_.back();
  if (!level.empty) out_.push_back(',');
  level.empty = false;
  line();
}

void TextStream::open(char bracket) {
  item();
  out_.push_back(bracket);
  levels_.push_back({bracket == '{' ? '}' : ']'});
}

// Needs an open object, since it reads the innermost level, and must be followed by one value or
// open, which item then joins to it.
void TextStream::key(std::string_view key) {
  flush_if_full();
  Level& level = levels_.back();
  if (!level.empty) out_.push_back(',');
  level.empty = false;
  line();
  write_string(out_, key);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void TextStream::value(Value v) {
  item();
  // Starts at the stream's own depth: within two open levels, the items of an array passed here
  // are indented by six spaces and its closing bracket by four.
  Writer(out_, pretty_ ? Style::Pretty : Style::Compact, piece_, sink_, levels_.size()).value(v);
}

void TextStream::end() {
  const Level level = levels_.back();
  // Popped before line runs, so that the closing bracket is indented like the line that opened the
  // container.
  levels_.pop_back();
  if (!level.empty) line();
  out_.push_back(level.close);
}

void TextStream::finish() {
  if (!out_.empty()) sink_(out_);
  out_.clear();
}

// Sets the container's own key aside, because the members read into it will use `key_` for theirs.
void ValueStream::open(Value v) {
  open_.push_back({std::move(key_), std::move(v)});
  key_.clear();
}

void ValueStream::value(Value v) {
  if (open_.empty()) {
    root_ = std::move(v);
    return;
  }
  Value& into = open_.back().value;
  if (Array* array = into.as_array()) {
    array->push_back(std::move(v));
  } else {
    into.as_object()->insert(std::move(key_), std::move(v));
    key_.clear();
  }
}

void ValueStream::end() {
  Open done = std::move(open_.back());
  // Popped before value is called, so that the finished container goes into its parent, or becomes
  // the root, under the key it was opened with.
  open_.pop_back();
  key_ = std::move(done.key);
  value(std::move(done.value));
}

Value built(const std::function<void(Stream&)>& fill) {
  ValueStream stream;
  fill(stream);
  return stream.take();
}

std::string write(const Value& value, Style style) {
  std::string out;
  write_to(out, value, style);
  return out;
}

std::string write_in_order(std::span<const Member> members, Style style) {
  std::string out;
  Writer(out, style).members(members.begin(), members.end(), members.empty());
  return out;
}

std::string format_float(double d) {
  // Zero is handled apart because `d < 0` is false for -0.0 and its sign would be lost.
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  // The shortest digits that read back to `d`, laid out as plain decimals
  // with a fractional part when the point falls within 16 places of them,
  // else in exponent form.
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, e_at)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  // from_chars takes a minus sign but refuses a plus, which to_chars writes for exponents from
  // zero up.
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);

  const int n = static_cast<int>(digits.size());
  const int kk = exp10 + 1;  // the decimal point sits after kk digits
  std::string out = d < 0 ? "-" : "";
  // 1000 has the digit 1 and kk = 4, so three zeros are added: 1000.0. The limit makes 1e15 a
  // plain decimal and 1e16 an exponent form.
  if (kk >= n && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(kk - n), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // 1234.5 has the digits 12345 and kk = 4, so the point goes after the 4.
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // 0.0025 has the digits 25 and kk = -2, so two zeros come before them. The smallest power of
    // ten written this way is 0.00001; the next is 1e-6.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    write_integer(out, kk - 1);
  }
  return out;
}

}  // namespace tavrel::json
