// Reading the XFA entry and the encodings of packets.
#include "xfa/packets.h"

#include <algorithm>
#include <limits>

#include "cos/document.h"
#include "platform/text.h"

namespace tavrel::xfa::packets {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Kind = PacketEncoding::Kind;

// The size is tested before either byte is read, so empty and one-byte input gives false and
// callers need no length check of their own.
bool starts(Bytes b, std::uint8_t first, std::uint8_t second) {
  return b.size() >= 2 && b[0] == first && b[1] == second;
}

// The view borrows the span's bytes, so it must not outlive the buffer behind b. Its end is set by
// the length; a zero byte inside does not cut it.
std::string_view as_chars(Bytes b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// UTF-16 to UTF-8. Strict: an unpaired surrogate fails. Lenient: it becomes
// U+FFFD and an odd last byte is dropped.
std::optional<std::string> from_utf16(Bytes b, bool big_endian, bool strict) {
  // The division below rounds down, so without this test strict mode would lose an odd last byte
  // unnoticed.
  if (strict && b.size() % 2 != 0) return std::nullopt;
  const std::size_t units = b.size() / 2;
  auto unit = [&](std::size_t i) -> char32_t {
    // The flag picks which byte of the pair is the high one: 3C 00 read little-endian gives
    // 0x003C, the character '<'.
    return big_endian ? (b[2 * i] << 8 | b[2 * i + 1]) : (b[2 * i + 1] << 8 | b[2 * i]);
  };
  std::string out;
  out.reserve(b.size());
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unit(i);
    // The next unit is looked at only when there is one. A high surrogate in the last place
    // therefore falls to the unpaired branch and is not read past the end.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      // Each half carries ten bits above the first 0x10000 code points. D83D DE00 gives 0x10000 +
      // (0x3D << 10) + 0x200 = 0x1F600.
      platform::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      // Steps over the low half just used; otherwise the next round would take it for an unpaired
      // surrogate.
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if (strict) return std::nullopt;
      platform::append_utf8(out, platform::kReplacement);
    } else {
      platform::append_utf8(out, u);
    }
  }
  return out;
}

// The packet reader's fallback for bytes that decode refuses.
std::string decode_lenient(Bytes b) {
  // The dereference relies on the last argument being false: both failure returns of from_utf16
  // are behind strict. A new failure in lenient mode would have to be handled here.
  if (starts(b, 0xFE, 0xFF)) return *from_utf16(b.subspan(2), true, false);
  if (starts(b, 0xFF, 0xFE)) return *from_utf16(b.subspan(2), false, false);
  // Without a byte order mark, UTF-16 is recognised by a leading '<' in two bytes. Those bytes are
  // text, so nothing is skipped, unlike the two cases above.
  if (starts(b, 0x00, 0x3C)) return *from_utf16(b, true, false);
  if (starts(b, 0x3C, 0x00)) return *from_utf16(b, false, false);
  if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) b = b.subspan(3);
  return platform::utf8_lossy(as_chars(b));
}

// Use one Reader for all packets of a document, because the size limit is on the sum it keeps. It
// holds the document by reference and must not outlive it.
class Reader {
 public:
  explicit Reader(const cos::Document& doc) : doc_(doc) {}

  // One packet's text: none when the element is not a stream.
  XfaResult<std::optional<std::string>> packet(const cos::Object& element) {
    // This handle must stay in scope while the stream is in use, since the pointer below leads
    // into the object it holds.
    const cos::SharedObject resolved = doc_.resolve(element);
    const cos::Stream* stream = resolved ? resolved->as_stream() : nullptr;
    if (!stream) return std::nullopt;
    auto data = stream->decoded_within(kMaxPacketBytes);
    if (!data) return std::unexpected(XfaError::cos(std::move(data.error())));
    // The sum stops at the largest value instead of wrapping round; a wrapped total would be small
    // again and pass the limit below.
    total_ = data->size() > std::numeric_limits<std::uint64_t>::max() - total_
                 ? std::numeric_limits<std::uint64_t>::max()
                 : total_ + data->size();
    // The limit counts all packets read so far. Two packets of 40 MB each pass alone, but the
    // second brings the total to 80 MB and fails.
    if (total_ > kMaxPacketBytes) return std::unexpected(XfaError::message("the XFA packets are larger than 64 MB"));
    // The strict reading comes first; the lenient one, which replaces what it can't read, is used
    // only after a refusal. The encoding found by decode is dropped here, as only the text is
    // wanted.
    if (auto text = decode(*data)) return std::move(text->first);
    return decode_lenient(*data);
  }

 private:
  const cos::Document& doc_;
  std::uint64_t total_ = 0;
};

// None stands for an absent key, a value that does not resolve and a value that is not a boolean.
// This lets read_packets tell a stated false from no statement.
std::optional<bool> flag(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  const cos::Object* v = dict.get(key);
  if (!v) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*v);
  return resolved ? resolved->as_bool() : std::nullopt;
}

// The catalog, the AcroForm and its XFA value, resolved; held alive.
struct Entry {
  // The plain pointers lead into the objects held by the handles beside them. Keep the pairs
  // together: a pointer copied out is good only while its Entry, or another handle to the object,
  // lives.
  cos::SharedObject catalog_object;
  const cos::Dict* catalog = nullptr;
  cos::SharedObject acroform_object;
  const cos::Dict* acroform = nullptr;
  cos::SharedObject xfa;
};

// Follows Root, AcroForm and XFA in turn and gives none at the first link that is missing or of
// the wrong type. When an Entry is returned, catalog, acroform and xfa are all non-null, which
// both callers rely on.
std::optional<Entry> xfa_entry_of(const cos::Document& doc) {
  Entry e;
  const auto root = doc.trailer().reference("Root");
  if (!root) return std::nullopt;
  e.catalog_object = doc.get(root->num);
  e.catalog = e.catalog_object ? e.catalog_object->dict_of() : nullptr;
  if (!e.catalog) return std::nullopt;
  const cos::Object* acroform_entry = e.catalog->get("AcroForm");
  if (!acroform_entry) return std::nullopt;
  e.acroform_object = doc.resolve(*acroform_entry);
  e.acroform = e.acroform_object ? e.acroform_object->dict_of() : nullptr;
  if (!e.acroform) return std::nullopt;
  const cos::Object* xfa_entry = e.acroform->get("XFA");
  if (!xfa_entry) return std::nullopt;
  e.xfa = doc.resolve(*xfa_entry);
  if (!e.xfa) return std::nullopt;
  return e;
}

}  // namespace

XfaResult<std::vector<std::pair<std::string, std::string>>> named_packets(const cos::Document& doc) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto entry = xfa_entry_of(doc);
  // A single-stream XFA value has no names, so it gives an empty list here, just as a document
  // without a form does.
  const cos::Array* array = entry ? entry->xfa->as_array() : nullptr;
  if (!array) return out;
  Reader reader(doc);
  for (std::size_t i = 0; i + 1 < array->size(); ++i) {
    const cos::PdfString* name = (*array)[i].as_string();
    // An entry that is not a string moves the walk on by one place, so pairing starts again at the
    // next string.
    if (!name) continue;
    auto packet = reader.packet((*array)[i + 1]);
    if (!packet) return std::unexpected(std::move(packet.error()));
    if (*packet) out.emplace_back(name->to_text(), std::move(**packet));
    // With the loop's own step this passes both name and packet. It also runs when the packet was
    // not a stream, so a string in the packet's place is not taken for the next name.
    ++i;
  }
  return out;
}

XfaResult<std::optional<Packets>> read_packets(const cos::Document& doc) {
  const auto entry = xfa_entry_of(doc);
  if (!entry) return std::nullopt;
  const cos::Dict* catalog = entry->catalog;
  const cos::Dict* acroform = entry->acroform;
  const cos::SharedObject& xfa = entry->xfa;

  Packets packets;
  // The catalog's value wins even when it is false; the AcroForm's is used only when the catalog
  // gives none, and false when neither does.
  packets.needs_rendering =
      flag(doc, *catalog, "NeedsRendering").value_or(flag(doc, *acroform, "NeedsRendering").value_or(false));
  if (const cos::Object* fields = acroform->get("Fields")) {
    const cos::SharedObject resolved = doc.resolve(*fields);
    packets.has_fields = resolved && resolved->as_array() && !resolved->as_array()->empty();
  }

  Reader reader(doc);
  std::string text;
  if (const cos::Array* array = xfa->as_array()) {
    for (std::size_t i = 0; i < array->size();) {
      // A string names the packet after it; a name with nothing after it is
      // ignored. Anything else is read as an unnamed packet.
      const bool named = (*array)[i].as_string() != nullptr;
      const std::size_t at = named ? i + 1 : i;
      // The index moves on before the packet is read, so every path through the body makes
      // progress: two places for a name with its packet, one for an unnamed entry.
      i += named ? 2 : 1;
      if (at >= array->size()) break;
      auto packet = reader.packet((*array)[at]);
      if (!packet) return std::unexpected(std::move(packet.error()));
      if (*packet) {
        text += **packet;
        // The line break keeps the end of one packet apart from the start of the next in the
        // joined text.
        text += '\n';
      }
    }
  } else if (xfa->as_stream()) {
    auto packet = reader.packet(*xfa);
    if (!packet) return std::unexpected(std::move(packet.error()));
    if (*packet) text = std::move(**packet);
  }
  // Text without a template is not kept, but the result still carries the two flags. None is
  // returned only when there is no XFA entry.
  if (text.find("<template") != std::string::npos) packets.xml = std::move(text);
  return packets;
}

// Accepts only text it can read without loss and reports the encoding and mark it saw, in the form
// that encode takes. The marks are tested before the bare '<' patterns, and UTF-8 is what remains;
// empty input is empty UTF-8 without a mark.
std::optional<std::pair<std::string, PacketEncoding>> decode(std::span<const std::uint8_t> b) {
  auto utf16 = [&](Bytes rest, bool big_endian, Kind kind,
                   bool bom) -> std::optional<std::pair<std::string, PacketEncoding>> {
    if (b.size() % 2 != 0) return std::nullopt;
    auto text = from_utf16(rest, big_endian, true);
    if (!text) return std::nullopt;
    return std::pair{std::move(*text), PacketEncoding{kind, bom}};
  };
  if (starts(b, 0xFE, 0xFF)) return utf16(b.subspan(2), true, Kind::Utf16Be, true);
  if (starts(b, 0xFF, 0xFE)) return utf16(b.subspan(2), false, Kind::Utf16Le, true);
  if (starts(b, 0x00, 0x3C)) return utf16(b, true, Kind::Utf16Be, false);
  if (starts(b, 0x3C, 0x00)) return utf16(b, false, Kind::Utf16Le, false);
  const bool bom = b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF;
  const std::string_view text = as_chars(b.subspan(bom ? 3 : 0));
  if (!platform::is_valid_utf8(text)) return std::nullopt;
  return std::pair{std::string(text), PacketEncoding{Kind::Utf8, bom}};
}

std::vector<std::uint8_t> encode(std::string_view text, PacketEncoding encoding) {
  std::vector<std::uint8_t> out;
  if (encoding.kind == Kind::Utf8) {
    out.reserve(text.size() + 3);
    if (encoding.bom) out = {0xEF, 0xBB, 0xBF};
    for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
    return out;
  }
  const bool big_endian = encoding.kind == Kind::Utf16Be;
  // Two bytes for each UTF-8 byte is enough: an ASCII byte grows to two, and a four-byte character
  // stays at four. The last two are for the mark.
  out.reserve(text.size() * 2 + 2);
  auto put = [&](char32_t unit) {
    const auto hi = static_cast<std::uint8_t>(unit >> 8);
    const auto lo = static_cast<std::uint8_t>(unit & 0xFF);
    out.push_back(big_endian ? hi : lo);
    out.push_back(big_endian ? lo : hi);
  };
  // The mark goes through put like any other unit, so it comes out as FE FF or FF FE to match the
  // chosen order.
  if (encoding.bom) put(0xFEFF);
  std::size_t i = 0;
  bool ok = true;
  while (i < text.size()) {
    // The call moves i past the character it reads, which is what ends this loop.
    const char32_t c = platform::next_code_point(text, i, ok);
    if (c >= 0x10000) {
      // Undoes the sum in from_utf16: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give
      // D83D and whose lower ten bits 0x200 give DE00.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

}  // namespace tavrel::xfa::packets
