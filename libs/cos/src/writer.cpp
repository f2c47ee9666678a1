// The syntax of values, the cross-reference writers, the /ModDate stamp, PDF
// dates and the /ID rule.
#include "cos/writer.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/calendar.h"
#include "platform/number_text.h"
#include "writer_internals.h"

namespace tavrel::cos::writer {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void put(Buffer& out, char c) { out.push_back(static_cast<std::uint8_t>(c)); }

// The range of the reals that PDF readers hold: single precision.
constexpr double kLargestReal = std::numeric_limits<float>::max();
// Slightly below the smallest normal single-precision value, about 1.18e-38.
constexpr double kSmallestReal = 1e-38;

void write_real(double d, Buffer& out) {
  // The parser never makes such a value: one that reaches here is a fault of
  // the program, not of the file, and no token would read back as it.
  if (!std::isfinite(d)) throw std::logic_error("a real that is not finite was given to the PDF writer");
  // Always a real token, so that a value reads back as a real: a whole value
  // without a point would be read as an integer, and one beyond 64 bits is
  // refused by other readers.
  if (std::fabs(d) > kLargestReal) d = std::copysign(kLargestReal, d);
  // Also turns -0.0 into plain zero, since its magnitude is below the limit.
  if (std::fabs(d) < kSmallestReal) d = 0;
  // PDF numbers have no exponent form, so this text has to be plain decimal digits.
  std::string text = platform::shortest_decimal(d);
  if (text.find('.') == std::string::npos) text += ".0";
  append(out, text);
}

// Counts bytes above 0x7E too. Tab, line feed and carriage return are left out because text holds
// them normally.
bool is_control(std::uint8_t b) { return (b < 0x20 || b > 0x7E) && b != 0x09 && b != 0x0A && b != 0x0D; }

void write_string(const PdfString& s, Buffer& out) {
  const std::string& bytes = s.bytes;
  bool hex = s.hex;
  if (!hex) {
    std::size_t controls = 0;
    for (char c : bytes) controls += is_control(static_cast<std::uint8_t>(c));
    // Hex once more than a quarter of the bytes are controls: of 8 bytes, 2 stay literal (8 > 8
    // fails) and 3 switch to hex (12 > 8). An empty string stays literal and is written as ().
    hex = 4 * controls > std::max<std::size_t>(bytes.size(), 1);
  }
  if (hex) {
    out.reserve(out.size() + 2 * bytes.size() + 2);
    put(out, '<');
    for (char c : bytes) {
      const auto b = static_cast<std::uint8_t>(c);
      put(out, kHexDigits[b >> 4]);
      put(out, kHexDigits[b & 15]);
    }
    put(out, '>');
    return;
  }
  put(out, '(');
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    switch (b) {
      case 0x08: append(out, "\\b"); break;
      case 0x09: append(out, "\\t"); break;
      case 0x0A: append(out, "\\n"); break;
      case 0x0C: append(out, "\\f"); break;
      // An unescaped carriage return inside a literal string would be read back as a line feed.
      case 0x0D: append(out, "\\r"); break;
      case '(': append(out, "\\("); break;
      case ')': append(out, "\\)"); break;
      case '\\': append(out, "\\\\"); break;
      default:
        if (b < 0x20 || b > 0x7E) {
          // Three digits every time, so that a digit following in the text is not taken into the
          // escape: byte 0x01 before a '5' gives \0015. Byte 0xE9 gives \351.
          const char octal[4] = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
                                 static_cast<char>('0' + (b & 7))};
          append(out, std::string_view(octal, 4));
        } else {
          out.push_back(b);
        }
    }
  }
  put(out, ')');
}

// True for the space, bytes outside printable ASCII, the PDF delimiters, and '#' itself, which
// would otherwise start an escape on reading.
bool name_needs_escape(std::uint8_t b) {
  if (b < 0x21 || b > 0x7E) return true;
  switch (b) {
    case '#':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}': return true;
    default: return false;
  }
}

// The length written is the size of the data at hand, whatever number the dictionary holds.
void write_stream(const Stream& s, Buffer& out) {
  const auto data = s.data.span();
  // The dictionary as written: /Length replaced in place, else appended.
  put(out, '<');
  put(out, '<');
  bool length_written = false;
  for (const auto& [key, value] : s.dict) {
    write_name(key, out);
    put(out, ' ');
    if (!length_written && key == "Length") {
      put_int(out, static_cast<std::int64_t>(data.size()));
      length_written = true;
    } else {
      serialize(value, out);
    }
  }
  if (!length_written) {
    append(out, "/Length ");
    put_int(out, static_cast<std::int64_t>(data.size()));
  }
  // Exactly one line feed follows the keyword, and the one put before endstream is not counted in
  // /Length.
  append(out, ">>\nstream\n");
  out.insert(out.end(), data.begin(), data.end());
  append(out, "\nendstream");
}

// Bytes needed for a field value; at least 1.
int width_of(std::uint64_t v) {
  // Stopping at 8 avoids a shift by 64, which is undefined. 0 and 255 need 1 byte, 256 needs 2.
  int w = 1;
  while (w < 8 && (v >> (8 * w)) != 0) ++w;
  return w;
}

// The three columns of a cross-reference stream row: type, then two values that depend on it. Free
// rows name 0 as the next free object, so they form no linked list.
std::array<std::uint64_t, 3> fields_of(const Row& row) {
  switch (row.kind) {
    case Row::Kind::Free: return {0, 0, row.gen};
    case Row::Kind::InUse: return {1, row.offset, row.gen};
    case Row::Kind::Compressed: return {2, row.stream, row.index};
  }
  return {0, 0, 0};
}

// Most significant byte first. Bytes beyond the width are dropped, so the width must come from the
// largest value in the column.
void put_be(Buffer& out, std::uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

void append(Buffer& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void put_int(Buffer& out, std::int64_t v) {
  // The longest 64-bit value takes 20 characters, sign included, so the conversion cannot run out
  // of room and its error code is not looked at.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.insert(out.end(), buf, r.ptr);
}

void put_unsigned(Buffer& out, std::uint64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.insert(out.end(), buf, r.ptr);
}

// A name such as "A B" is written as /A#20B.
void write_name(std::string_view name, Buffer& out) {
  put(out, '/');
  for (char c : name) {
    const auto b = static_cast<std::uint8_t>(c);
    if (name_needs_escape(b)) {
      put(out, '#');
      put(out, kHexDigits[b >> 4]);
      put(out, kHexDigits[b & 15]);
    } else {
      out.push_back(b);
    }
  }
}

void write_dict(const Dict& dict, Buffer& out) {
  put(out, '<');
  put(out, '<');
  // No separator is needed after a value, because the next key starts with a slash or the
  // dictionary closes.
  for (const auto& [key, value] : dict) {
    write_name(key, out);
    put(out, ' ');
    serialize(value, out);
  }
  put(out, '>');
  put(out, '>');
}

void serialize(const Object& object, Buffer& out) {
  switch (object.kind()) {
    case Object::Kind::Null: append(out, "null"); return;
    case Object::Kind::Bool: append(out, *object.as_bool() ? "true" : "false"); return;
    case Object::Kind::Integer: put_int(out, std::get<std::int64_t>(object.variant())); return;
    case Object::Kind::Real: write_real(std::get<double>(object.variant()), out); return;
    case Object::Kind::String: write_string(*object.as_string(), out); return;
    case Object::Kind::Name: write_name(std::get<Name>(object.variant()).bytes, out); return;
    case Object::Kind::Array: {
      put(out, '[');
      bool first = true;
      for (const Object& e : *object.as_array()) {
        // Without the space, neighbouring numbers such as 1 and 2 would read back as 12.
        if (!first) put(out, ' ');
        first = false;
        serialize(e, out);
      }
      put(out, ']');
      return;
    }
    case Object::Kind::Dictionary: write_dict(*object.as_dict(), out); return;
    case Object::Kind::Stream: write_stream(*object.as_stream(), out); return;
    case Object::Kind::Reference: {
      // Written as a reference, such as 12 0 R; the target is not visited, so cycles between
      // indirect objects do no harm here.
      const ObjRef r = *object.as_ref();
      put_unsigned(out, r.num);
      put(out, ' ');
      put_unsigned(out, r.gen);
      append(out, " R");
      return;
    }
  }
}

void write_indirect(std::uint32_t num, std::uint16_t gen, const Object& object, Buffer& out) {
  put_unsigned(out, num);
  put(out, ' ');
  put_unsigned(out, gen);
  append(out, " obj\n");
  serialize(object, out);
  append(out, "\nendobj\n");
}

std::string to_pdf(const Object& object) {
  Buffer out;
  serialize(object, out);
  return std::string(out.begin(), out.end());
}

// The rows must come in ascending order of number, as a subsection is found by comparing each row
// with the one before it.
void write_xref_table(Buffer& out, const TableRows& rows, bool free_head) {
  append(out, "xref\n");
  // Each subsection: its header, then one 20-byte entry per row.
  std::vector<std::pair<std::uint32_t, TableRow>> all;
  all.reserve(rows.size() + 1);
  // Object 0 heads the free list with generation 65535. A row the caller gave for 0 is then passed
  // over, so that the number does not appear twice.
  if (free_head) all.emplace_back(0, TableRow{0, 65535, false});
  for (const auto& [num, row] : rows)
    if (!(free_head && num == 0)) all.emplace_back(num, row);
  out.reserve(out.size() + all.size() * 20 + 64);
  std::size_t i = 0;
  while (i < all.size()) {
    // Finds the end of a run of consecutive numbers: 0, 1, 2, 5, 6 become the subsections "0 3"
    // and "5 2". The test for 0xFFFFFFFF keeps the addition from wrapping to 0.
    std::size_t j = i + 1;
    while (j < all.size() && all[j - 1].first != 0xFFFFFFFF && all[j].first == all[j - 1].first + 1) ++j;
    put_unsigned(out, all[i].first);
    put(out, ' ');
    put_unsigned(out, j - i);
    put(out, '\n');
    for (; i < j; ++i) {
      const TableRow& row = all[i].second;
      // Large enough for an offset of 20 digits, which makes an entry of 30 bytes.
      char buf[32];
      char* p = buf;
      // Ten digits with leading zeros; a larger offset keeps all its digits.
      char digits[24];
      const auto r = std::to_chars(digits, digits + sizeof digits, row.offset);
      const auto n = static_cast<std::size_t>(r.ptr - digits);
      // Pads on the left: offset 1234 becomes 0000001234.
      for (std::size_t k = n; k < 10; ++k) *p++ = '0';
      p = std::copy(digits, r.ptr, p);
      *p++ = ' ';
      // Takes the generation's digits from the highest down, so 7 becomes 00007; five digits hold
      // the largest, 65535.
      for (int k = 4; k >= 0; --k) {
        std::uint32_t g = row.gen;
        for (int d = 0; d < k; ++d) g /= 10;
        *p++ = static_cast<char>('0' + g % 10);
      }
      *p++ = ' ';
      *p++ = row.in_use ? 'n' : 'f';
      *p++ = ' ';
      *p++ = '\n';
      // The space and line feed at the end together form the two-byte line ending that brings an
      // ordinary entry to 20 bytes.
      out.insert(out.end(), buf, p);
    }
  }
}

// Here base is the file position of the first byte in out, and size is the number given to the
// stream itself, so no other object may use it. Both rows and trailer are changed for the caller:
// rows gains the stream's own entry, and the trailer a new /Size.
void write_xref_stream(Buffer& out, std::uint64_t base, Dict& trailer, Rows& rows, std::uint32_t size) {
  // Taken before anything is written: it is the offset of the stream object, used both in its own
  // row and after startxref.
  const std::uint64_t position = base + out.size();
  rows.insert_or_assign(size, Row::in_use(0, position));
  // Without /Prev there is no earlier section to supply object 0, so the free head is added here.
  if (!trailer.contains("Prev") && !rows.contains(0)) rows.emplace(0, Row::free(65535));

  // Each column is made as wide as its largest value needs, over all rows, including the two just
  // added.
  int w2 = 1, w3 = 1;
  for (const auto& [num, row] : rows) {
    const auto f = fields_of(row);
    w2 = std::max(w2, width_of(f[1]));
    w3 = std::max(w3, width_of(f[2]));
  }
  // Pairs of first number and count: rows 0, 1, 2 and 7 give [0 3 7 1].
  Array index;
  for (auto it = rows.begin(); it != rows.end();) {
    const std::uint32_t first = it->first;
    std::uint32_t last = first;
    ++it;
    while (it != rows.end() && last != 0xFFFFFFFF && it->first == last + 1) {
      last = it->first;
      ++it;
    }
    index.emplace_back(static_cast<std::int64_t>(first));
    index.emplace_back(static_cast<std::int64_t>(last) - first + 1);
  }

  // PNG Up rows: each byte minus the one above it.
  const std::size_t columns = 1 + static_cast<std::size_t>(w2 + w3);
  Buffer data;
  data.reserve(rows.size() * (columns + 1));
  // The first row has nothing above it, so it is taken against zeros.
  Buffer previous(columns, 0), current;
  current.reserve(columns);
  for (const auto& [num, row] : rows) {
    const auto f = fields_of(row);
    current.clear();
    put_be(current, f[0], 1);
    put_be(current, f[1], w2);
    put_be(current, f[2], w3);
    // The tag for Up that precedes each row; it is not counted in /Columns. Differences wrap
    // modulo 256, so 5 below 7 is stored as 0xFE.
    data.push_back(2);
    for (std::size_t c = 0; c < columns; ++c) data.push_back(static_cast<std::uint8_t>(current[c] - previous[c]));
    std::swap(previous, current);
  }

  // The stream's dictionary is a copy, so the keys set on it, apart from /Size, do not reach the
  // caller's trailer.
  Dict dict = trailer;
  dict.set("Type", Object::name("XRef"));
  dict.set("Size", Object(static_cast<std::int64_t>(size) + 1));
  dict.set("W", Object(Array{Object(1), Object(w2), Object(w3)}));
  dict.set("Index", Object(std::move(index)));
  Stream stream = Stream::flate(std::move(dict), data);
  // Has to follow Stream::flate, which removes /DecodeParms from the dictionary it is given.
  stream.dict.set("DecodeParms",
                  Object(Dict{{"Predictor", Object(12)}, {"Columns", Object(static_cast<std::int64_t>(columns))}}));
  write_indirect(size, 0, Object(std::move(stream)), out);
  append(out, "startxref\n");
  put_unsigned(out, position);
  append(out, "\n%%EOF\n");
  trailer.set("Size", Object(static_cast<std::int64_t>(size) + 1));
}

// Does nothing without a date in the options. An /Info reference that leads to neither a
// dictionary nor a stream also leaves the document unchanged.
void stamp_mod_date(Document& doc, const WriteOptions& options) {
  if (!options.mod_date) return;
  Object date(PdfString(*options.mod_date, false));
  const Object* info = doc.trailer().get("Info");
  if (info && info->as_ref()) {
    const ObjRef ref = *info->as_ref();
    // The change is made on a clone and stored under the same number and generation, so the
    // trailer's reference stays valid.
    Object copy = doc.get(ref)->clone();
    Dict* dict = copy.as_dict_mut();
    if (!dict) {
      if (Stream* s = copy.as_stream_mut()) dict = &s->dict;
    }
    if (!dict) return;
    dict->set("ModDate", std::move(date));
    doc.set(ref.num, ref.gen, std::move(copy));
    return;
  }
  // A direct Info dictionary keeps its entries in the new indirect one.
  Dict fresh;
  // Copied before the trailer is touched, because info points into it.
  if (info && info->as_dict()) fresh = *info->as_dict();
  fresh.set("ModDate", std::move(date));
  const std::uint32_t num = doc.add(std::move(fresh));
  doc.trailer_mut().set("Info", Object(ObjRef{num, 0}));
}

// Gives a date in the form D:20240309070502Z.
std::string pdf_date(std::int64_t seconds) {
  const platform::DateTime t = platform::civil_time(seconds);
  std::string text = "D:";
  // The year's magnitude fits unsigned even for the earliest instant.
  const std::uint64_t magnitude =
      t.year < 0 ? 0 - static_cast<std::uint64_t>(t.year) : static_cast<std::uint64_t>(t.year);
  const std::string y = std::to_string(magnitude);
  if (t.year < 0) text += '-';
  // Pads short years to four digits, such as 0033; longer years keep all their digits.
  text.append(y.size() < 4 ? 4 - y.size() : 0, '0');
  text += y;
  // Takes values from 0 to 99 only; a larger one would give a character that is not a digit.
  auto two = [&](std::uint32_t v) {
    text += static_cast<char>('0' + v / 10);
    text += static_cast<char>('0' + v % 10);
  };
  two(t.month);
  two(t.day);
  two(t.hour);
  two(t.minute);
  two(t.second);
  text += 'Z';
  return text;
}

namespace {

// The identifier made of the seed and a sample of the source: every
// `id_step`-th byte, then the last 64 bytes from the end; `at(i)` reads byte i.
std::uint64_t id_step(std::size_t n) { return std::max<std::size_t>(n / 4096, 1); }

// The order of the calls to at is part of the contract: rising offsets first, then the tail
// backwards. ensure_store_id prepares its samples in that same order.
template <class At>
void set_id(Dict& trailer, std::uint64_t seed, std::size_t n, At at) {
  std::uint64_t h = 0xCBF29CE484222325ULL ^ seed;
  auto mix = [&h](std::uint8_t b) {
    h ^= b;
    h *= 0x100000001B3ULL;
  };
  // Below 8192 bytes the step is 1 and each byte is read; for 1000000 bytes it is 244. It is at
  // least 1, so the loop advances.
  const std::size_t step = id_step(n);
  for (std::size_t i = 0; i < n; i += step) mix(at(i));
  // The bound by n keeps n - 1 - k from wrapping below zero; an empty source is not read at all.
  for (std::size_t k = 0; k < std::min<std::size_t>(n, 64); ++k) mix(at(n - 1 - k));
  const std::uint64_t second = 0x9E3779B97F4A7C15ULL * std::rotl(h, 29);
  std::string id;
  for (std::uint64_t v : {h, second})
    for (int i = 7; i >= 0; --i) id += static_cast<char>(static_cast<std::uint8_t>(v >> (8 * i)));
  // A newly made identifier has two equal halves.
  trailer.set("ID", Object(Array{Object::string(id, true), Object::string(id, true)}));
}

// Checks only for a direct array of two items, not what the items are. A trailer that passes keeps
// its /ID.
bool has_id(const Dict& trailer) {
  const Object* id = trailer.get("ID");
  return id && id->as_array() && id->as_array()->size() == 2;
}

}  // namespace

// The result depends only on the seed, the size and the sampled bytes, so equal input gives an
// equal identifier.
void ensure_id(Dict& trailer, std::uint64_t seed, std::span<const std::uint8_t> source) {
  if (has_id(trailer)) return;
  set_id(trailer, seed, source.size(), [&](std::size_t i) { return source[i]; });
}

void ensure_store_id(Dict& trailer, std::uint64_t seed, const ByteStore& source) {
  if (has_id(trailer)) return;
  // The samples are gathered first: from a mapped file they are read without
  // bringing thousands of pages of a large file into the process.
  const std::size_t n = source.size();
  std::vector<std::uint64_t> offsets;
  for (std::size_t i = 0; i < n; i += id_step(n)) offsets.push_back(i);
  // In a short file the tail repeats offsets already listed. The repeats must stay, because set_id
  // asks for those bytes a second time.
  for (std::size_t k = 0; k < std::min<std::size_t>(n, 64); ++k) offsets.push_back(n - 1 - k);
  const Buffer samples = source.gather(offsets);
  std::size_t next = 0;
  // Ignores the index and hands out the samples in turn, which matches only while both sides use
  // the same order and count.
  set_id(trailer, seed, n, [&](std::size_t) { return samples[next++]; });
}

}  // namespace tavrel::cos::writer
