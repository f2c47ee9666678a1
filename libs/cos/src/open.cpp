// Opening: the header, the cross-reference chain from the last startxref,
// tables, streams and hybrid files, the catalog check, and the rebuild from
// object headers when the cross-reference data cannot be used.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "cos/document.h"
#include "cos/parser.h"
#include "cos/security.h"
#include "document_internals.h"
#include "platform/text.h"

namespace tavrel::cos {
namespace {

using Item = XrefIndex::Item;

// Bounds the number of sections followed through /Prev; at the limit read_chain stops with a
// repair note and keeps what it has merged.
constexpr std::size_t kMaxSections = 10000;
// Largest entry count a table's subsection header may claim; a greater one makes the section
// unreadable.
constexpr std::int64_t kMaxSubsection = 10'000'000;
// Rows that the decode bound in read_stream leaves room for: rows of 4 bytes allow 33,554,428
// decoded bytes, unless the caller's bound is lower.
constexpr std::uint64_t kMaxStreamRows = 8'388'607;
// One past the largest 32-bit object number. A range's first number plus its count may equal it,
// since the last number is then one less.
constexpr std::uint64_t kNumberRange = std::uint64_t{1} << 32;

// Offsets come from the file, so a sum may exceed 64 bits; it stops at the maximum instead of
// wrapping round to a low, plausible position.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The whole match has to end by limit: for "%PDF-" and a limit of 1024 the last accepted position
// is 1019. Testing from > limit first keeps the unsigned subtraction from wrapping.
std::optional<std::size_t> find_forward(std::span<const std::uint8_t> b, std::string_view what, std::size_t from,
                                        std::size_t limit) {
  limit = std::min(limit, b.size());
  if (from > limit || limit - from < what.size()) return std::nullopt;
  const void* hit = memmem(b.data() + from, limit - from, what.data(), what.size());
  if (!hit) return std::nullopt;
  return static_cast<const std::uint8_t*>(hit) - b.data();
}

// Digits with one optional leading '+', as an unsigned number that fits T.
template <class T>
std::optional<T> digits_value(std::string_view s) {
  // std::from_chars does not accept a plus sign, so it is taken off here. Text that is too large
  // for T gives nullopt, as "4294967296" does for 32 bits.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  T v{};
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// An entry in its usual form, ten digits, a space, five digits, a space, "n"
// or "f" and a white-space byte, read at once, as the tokens would read it;
// false, with nothing read, when the bytes there have another form.
bool fixed_entry(parser::Lexer& lx, std::optional<std::uint64_t>& offset, std::optional<std::uint32_t>& gen,
                 std::string_view& type) {
  constexpr std::size_t kLength = 19;
  const auto data = lx.data();
  const std::uint64_t at = lx.pos();
  if (at > data.size() || data.size() - at < kLength) return false;
  const std::uint8_t* p = data.data() + at;
  if (p[10] != ' ' || p[16] != ' ' || (p[17] != 'n' && p[17] != 'f') ||
      (p[18] != ' ' && p[18] != '\r' && p[18] != '\n'))
    return false;
  std::uint64_t value = 0;
  for (std::size_t k = 0; k < 16; ++k) {
    if (k == 10) continue;
    // A byte below '0' wraps to a huge unsigned value, so the single comparison rejects characters
    // on both sides of the digits.
    const unsigned digit = p[k] - unsigned{'0'};
    if (digit > 9) return false;
    value = value * 10 + digit;
    // The first ten digits are the offset, and value starts again for the generation: "0000000017
    // 00000 n" gives 17 and 0. If a later digit fails, offset stays set, so the caller must
    // overwrite it, as read_table does.
    if (k == 9) {
      offset = value;
      value = 0;
    }
  }
  gen = static_cast<std::uint32_t>(value);
  type = std::string_view(reinterpret_cast<const char*>(p + 17), 1);
  // The final white-space byte is left unread, so the lexer stands right after the type letter,
  // where token reading would leave it.
  lx.set_pos(at + kLength - 1);
  return true;
}

// Reads subsections until the "trailer" keyword; a dictionary after it is the one successful way
// out. A bad header or entry fails the whole section, and the entries gathered so far are dropped.
CosResult<XrefSection> read_table(parser::Lexer& lx) {
  XrefSection section;
  for (;;) {
    lx.skip_ws();
    if (lx.eat_keyword("trailer")) {
      auto trailer = lx.object_depth(0);
      if (!trailer) return std::unexpected(std::move(trailer.error()));
      Dict* d = trailer->as_dict_mut();
      if (!d) return std::unexpected(CosError::syntax(lx.pos(), "trailer is not a dictionary"));
      section.trailer = std::move(*d);
      return section;
    }
    auto first = lx.object_depth(0);
    // When the first number cannot be read, its error is copied and no second read is attempted.
    auto count = first ? lx.object_depth(0) : first;
    if (!first || !count || first->kind() != Object::Kind::Integer || count->kind() != Object::Kind::Integer)
      return std::unexpected(CosError::syntax(lx.pos(), "bad xref subsection header"));
    const std::int64_t f = *first->as_int();
    const std::int64_t c = *count->as_int();
    // Besides rejecting negative values, this keeps f + i within 32 bits below: "4294967295 1"
    // passes, "4294967295 2" does not.
    if (f < 0 || f >= static_cast<std::int64_t>(kNumberRange) || c < 0 || c > kMaxSubsection ||
        static_cast<std::uint64_t>(f) + static_cast<std::uint64_t>(c) > kNumberRange)
      return std::unexpected(CosError::syntax(lx.pos(), "invalid xref object range"));
    // Room for the entries the rest of the file can hold, so that a large
    // table is not copied as it grows; a usual entry takes 20 bytes.
    const std::uint64_t left = lx.data().size() - lx.pos();
    const std::size_t needed =
        section.entries.size() + std::min<std::uint64_t>(static_cast<std::uint64_t>(c), left / 20);
    // Growing to at least twice the capacity keeps the copying low when a table consists of many
    // small subsections.
    if (needed > section.entries.capacity()) section.entries.reserve(std::max(needed, section.entries.capacity() * 2));
    for (std::int64_t i = 0; i < c; ++i) {
      lx.skip_ws();
      std::optional<std::uint64_t> offset;
      std::optional<std::uint32_t> gen32;
      std::string_view type;
      if (!fixed_entry(lx, offset, gen32, type)) {
        offset = digits_value<std::uint64_t>(lx.token());
        lx.skip_ws();
        gen32 = digits_value<std::uint32_t>(lx.token());
        lx.skip_ws();
        type = lx.token();
      }
      // A generation that is missing or unreadable counts as 0, and one above 65535 is lowered to
      // fit 16 bits.
      const auto gen = static_cast<std::uint16_t>(std::min<std::uint32_t>(gen32.value_or(0), 65535));
      const auto num = static_cast<std::uint32_t>(f + i);
      if (type == "n" && offset) {
        // An in-use entry at offset 0 is passed over instead of stored, so an older section can
        // still supply that object number.
        if (*offset != 0) section.entries.emplace_back(num, XrefEntry::in_use(*offset, gen));
      } else if (type == "f") {
        section.entries.emplace_back(num, XrefEntry::free(gen));
      } else {
        return std::unexpected(CosError::syntax(lx.pos(), "bad xref entry"));
      }
    }
  }
}

// Reads a big-endian number, so 01 02 gives 258. Width 0 gives 0, and callers keep the width at 8
// or less so that no bits are shifted out.
std::uint64_t field(const std::uint8_t* p, std::uint64_t width) {
  std::uint64_t v = 0;
  for (std::uint64_t k = 0; k < width; ++k) v = (v << 8) | p[k];
  return v;
}

// Reads a cross-reference stream into the same form as a table. The numbers in /Index pair up as
// first object and count, and the rows of the decoded data are handed out to those ranges in
// order.
CosResult<XrefSection> read_stream(std::span<const std::uint8_t> bytes, std::uint64_t bound, std::uint64_t offset) {
  auto parsed = parser::parse_indirect_in(bytes, nullptr, offset, {});
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  Stream* stream = parsed->object.as_stream_mut();
  if (!stream) return std::unexpected(CosError::syntax(offset, "expected xref table or stream"));
  const Dict& d = stream->dict;
  if (d.name("Type") != "XRef")
    return std::unexpected(CosError::syntax(offset, "stream at startxref is not /Type /XRef"));
  const Object* w = d.get("W");
  if (!w || !w->as_array() || w->as_array()->size() < 3)
    return std::unexpected(CosError::syntax(offset, "xref stream /W invalid"));
  std::uint64_t widths[3];
  // Clamping keeps each field within 64 bits and the row within 24 bytes; a negative or
  // non-integer width counts as 0.
  for (int k = 0; k < 3; ++k)
    widths[k] = static_cast<std::uint64_t>(std::clamp<std::int64_t>((*w->as_array())[k].as_int().value_or(0), 0, 8));
  std::vector<std::int64_t> ranges;
  if (const Object* index = d.get("Index"); index && index->as_array()) {
    for (const Object& e : *index->as_array())
      if (auto v = e.as_int()) ranges.push_back(*v);
  } else {
    // Without /Index there is a single range, from object 0 up to /Size.
    ranges = {0, std::max<std::int64_t>(d.integer("Size").value_or(0), 0)};
  }
  const std::uint64_t row = widths[0] + widths[1] + widths[2];
  if (row == 0) return std::unexpected(CosError::syntax(offset, "xref stream row width 0"));
  auto data = stream->decoded_within(std::min(bound, row > std::numeric_limits<std::uint64_t>::max() / kMaxStreamRows
                                                         ? std::numeric_limits<std::uint64_t>::max()
                                                         : row * kMaxStreamRows));
  if (!data) return std::unexpected(std::move(data.error()));
  // An incomplete row at the end is ignored by the division.
  const std::uint64_t rows = data->size() / row;

  XrefSection section;
  // Room for every row the data hold at once: grown a step at a time, the
  // entries of a few hundred thousand objects would hold up to twice that.
  std::uint64_t listed = 0;
  for (std::size_t k = 1; k < ranges.size(); k += 2)
    listed += static_cast<std::uint64_t>(std::max<std::int64_t>(ranges[k], 0));
  // Taking the smaller number means a huge count in /Index cannot reserve more than the decoded
  // data can fill.
  section.entries.reserve(static_cast<std::size_t>(std::min(rows, listed)));
  std::uint64_t at = 0;  // rows consumed
  // The row counter runs on from range to range: with 0 2 10 1 the first two rows describe objects
  // 0 and 1, the third object 10. A last number without a partner is ignored.
  for (std::size_t k = 0; k + 1 < ranges.size(); k += 2) {
    const std::int64_t first = ranges[k];
    const std::int64_t count = ranges[k + 1];
    if (first < 0 || first >= static_cast<std::int64_t>(kNumberRange) || count < 0 ||
        static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(count) > kNumberRange)
      return std::unexpected(CosError::syntax(offset, "invalid xref object range"));
    // Data that end early end the section without an error; the remaining numbers simply get no
    // entry.
    for (std::int64_t i = 0; i < count && at < rows; ++i, ++at) {
      const std::uint8_t* p = data->data() + at * row;
      // With a type width of 0 each row counts as type 1. For widths 1 2 1 the row 01 00 10 00 is
      // an object in use at offset 16, generation 0.
      const std::uint64_t type = widths[0] == 0 ? 1 : field(p, widths[0]);
      const std::uint64_t f2 = field(p + widths[0], widths[1]);
      const std::uint64_t f3 = field(p + widths[0] + widths[1], widths[2]);
      const auto num = static_cast<std::uint32_t>(first + i);
      constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
      if (type == 0) {
        section.entries.emplace_back(num,
                                     XrefEntry::free(static_cast<std::uint16_t>(std::min<std::uint64_t>(f3, 65535))));
      } else if (type == 1) {
        if (f2 != 0)
          section.entries.emplace_back(
              num, XrefEntry::in_use(f2, static_cast<std::uint16_t>(std::min<std::uint64_t>(f3, 65535))));
      } else if (type == 2) {
        // Here the second field is the number of the containing object stream and the third the
        // index in it. Rows of a type above 2 are used up but add no entry.
        section.entries.emplace_back(num, XrefEntry::compressed(static_cast<std::uint32_t>(std::min(f2, kMax32)),
                                                                static_cast<std::uint32_t>(std::min(f3, kMax32))));
      }
    }
  }
  // Moved out last, because d refers to this dictionary and the decoding above works on the same
  // stream.
  section.trailer = std::move(stream->dict);
  section.is_stream = true;
  return section;
}

// A non-negative integer value of the first entry with `key`.
std::optional<std::uint64_t> offset_value(const Dict& d, std::string_view key) {
  auto v = d.integer(key);
  if (!v || *v < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

}  // namespace

// The keyword "xref" selects the table reader; anything else is tried as an indirect object
// holding a cross-reference stream, starting again from the same offset.
CosResult<XrefSection> Document::read_section(std::span<const std::uint8_t> bytes, std::uint64_t stream_limit,
                                              std::uint64_t offset) {
  parser::Lexer lx(bytes, offset);
  if (lx.eat_keyword("xref")) return read_table(lx);
  return read_stream(bytes, stream_limit, offset);
}

CosResult<Document> Document::open(SharedBuffer bytes) {
  return open_with_stream_limit(std::move(bytes), std::nullopt, kDefaultStreamLimit);
}

CosResult<Document> Document::open_with_password(SharedBuffer bytes, std::string password) {
  return open_with_stream_limit(std::move(bytes), password, kDefaultStreamLimit);
}

// Follows the cross-reference chain first and falls back to rebuild when that fails or leads to no
// catalog. A failed authentication ends the opening at once, because scanning object headers would
// not supply a password.
CosResult<Document> Document::open_with_stream_limit(SharedBuffer bytes, const Credential& credential,
                                                     std::uint64_t stream_limit) {
  if (!bytes) bytes = std::make_shared<const Buffer>();
  const ByteStore& b = *bytes;
  Document doc;
  doc.source_ = bytes;
  // A caller can lower the limit but not raise it above the default.
  doc.stream_limit_ = std::min(stream_limit, kDefaultStreamLimit);
  doc.trailer_ = Dict();

  // The header, within the first 1024 bytes.
  if (auto p = find_forward(b, "%PDF-", 0, 1024)) {
    doc.header_offset_ = *p;
    const std::size_t from = *p + 5;
    // Up to three characters after "%PDF-" are taken as the version, fewer when the file ends
    // there: "%PDF-1.7" gives "1.7".
    const std::size_t to = std::min<std::size_t>(from + 3, b.size());
    const std::string text =
        platform::utf8_lossy(std::string_view(reinterpret_cast<const char*>(b.data()) + from, to - from));
    doc.version_ = std::string(platform::trim_white_space(text));
  } else if (find_forward(b, " obj", 0, 4096)) {
    doc.version_ = "1.4";
    doc.note_repair("the %PDF- header is missing; reading the file as PDF 1.4");
  } else {
    return std::unexpected(CosError::not_pdf());
  }

  // The last startxref, within the last 4096 bytes.
  std::optional<CosError> chain_error;
  std::optional<std::size_t> q;
  if (b.size() >= 9) {
    const std::size_t lowest = b.size() > 4096 ? b.size() - 4096 : 0;
    // Runs backwards from the last position where nine bytes still fit, so the first hit is the
    // last startxref. Decrementing inside the condition lets the unsigned p reach lowest without
    // wrapping below it.
    for (std::size_t p = b.size() - 9 + 1; p-- > lowest;) {
      if (std::memcmp(b.data() + p, "startxref", 9) == 0) {
        q = p;
        break;
      }
    }
  }
  if (!q) {
    chain_error = CosError::syntax(b.size(), "no startxref");
  } else {
    parser::Lexer lx(b, *q + 9);
    auto value = lx.object_depth(0);
    if (!value || value->kind() != Object::Kind::Integer || *value->as_int() < 0) {
      chain_error = CosError::syntax(*q, "bad startxref value");
    } else if (auto r = doc.read_chain(static_cast<std::uint64_t>(*value->as_int())); !r) {
      chain_error = std::move(r.error());
    }
  }

  bool rebuilt = false;
  if (chain_error) {
    doc.note_repair(
        fmt::format("cross-reference data unreadable ({}); rebuilding from object headers", chain_error->display()));
  } else {
    // The handler has to be in place before has_catalog, which loads the root object and may need
    // decrypted data for it. The entry is passed as a copy because authenticate may remove
    // /Encrypt from the trailer.
    if (const Object* encrypt = doc.trailer_.get("Encrypt")) {
      if (auto r = doc.authenticate(Object(*encrypt), credential); !r) return std::unexpected(r.error());
    }
    if (!doc.has_catalog()) {
      if (!doc.xref_->empty())
        doc.note_repair("cross-reference data does not lead to a valid catalog; rebuilding from object headers");
      // Serves only to start the rebuild below; its empty message is not shown.
      chain_error = CosError::syntax(0, "");
    }
  }
  if (chain_error) {
    if (auto r = doc.rebuild(); !r) return std::unexpected(r.error());
    rebuilt = true;
  }
  if (rebuilt) {
    // The rebuild may have chosen another trailer, so its /Encrypt is authenticated afresh,
    // replacing a handler set up earlier.
    if (const Object* encrypt = doc.trailer_.get("Encrypt")) {
      if (auto r = doc.authenticate(Object(*encrypt), credential); !r) return std::unexpected(r.error());
    }
  }

  // The next object number: above every indexed number and /Size - 1.
  const std::int64_t size = std::max<std::int64_t>(doc.trailer_.integer("Size").value_or(0), 0);
  const auto s = static_cast<std::uint32_t>(static_cast<std::uint64_t>(size) & 0xFFFFFFFFu);
  // With a highest indexed number of 12 and /Size 20, top is 19 and the next object gets 20. At
  // the 32-bit maximum the number stays put instead of wrapping to 0.
  const std::uint32_t top = std::max(doc.xref_->highest(), s == 0 ? 0u : s - 1);
  doc.next_number_ = top == std::numeric_limits<std::uint32_t>::max() ? top : top + 1;
  return doc;
}

// Walks the sections from newest to oldest through /Prev. The index, trailer and revisions are
// assigned at the very end, so a failure leaves those members as they were, with at most some
// repair notes added.
CosResult<void> Document::read_chain(std::uint64_t startxref) {
  const ByteStore& b = *source_;
  std::set<std::uint64_t> visited;
  std::vector<Item> merged;  // newest section first: the first entry of a number wins
  std::vector<Revision> revisions;
  std::optional<Dict> trailer;
  std::optional<std::uint64_t> next = startxref;
  while (next) {
    const std::uint64_t o = *next;
    next.reset();
    // An offset seen before means that /Prev leads back into the chain. The sections merged so far
    // remain in use.
    if (visited.contains(o) || visited.size() >= kMaxSections) {
      note_repair(fmt::format("cross-reference chain loops at offset {}; stopped", o));
      break;
    }
    visited.insert(o);
    auto section = read_section(b, stream_limit_, o);
    if (!section) {
      // With the header at byte 0 a retry relative to it would read the same place. An unreadable
      // newest section then fails the chain, while an unreadable older one just ends it.
      if (header_offset_ == 0) {
        if (revisions.empty()) return std::unexpected(std::move(section.error()));
        note_repair(fmt::format("older cross-reference section at {} is unreadable: {}", o, section.error().display()));
        break;
      }
      note_repair(
          fmt::format("xref at {} unreadable ({}); retrying relative to the header", o, section.error().display()));
      section = read_section(b, stream_limit_, sat_add(o, header_offset_));
      if (!section) return std::unexpected(std::move(section.error()));
    }
    // Stores the offset as the file gives it; revision_ends adds header_offset_ itself.
    revisions.push_back({o, section->is_stream});

    // A hybrid file's stream fills the table's gaps and free entries.
    std::vector<Item> entries;
    if (auto hybrid_at = offset_value(section->trailer, "XRefStm")) {
      auto hybrid = read_section(b, stream_limit_, *hybrid_at);
      if (!hybrid) {
        note_repair(fmt::format("hybrid /XRefStm at {} unreadable: {}", *hybrid_at, hybrid.error().display()));
      } else {
        const XrefIndex own = XrefIndex::from_priority_list(section->entries);
        for (const auto& [num, entry] : XrefIndex::from_priority_list(std::move(hybrid->entries))) {
          const XrefEntry* mine = own.find(num);
          // These go ahead of the table's own entries, and the first entry of a number wins. A
          // stream entry thus overrides a free one in the table but not one in use.
          if (!mine || mine->kind == XrefEntry::Kind::Free) entries.emplace_back(num, entry);
        }
      }
    }
    // Most files have one section: its entries are taken over, not copied.
    if (entries.empty() && merged.empty()) {
      merged = std::move(section->entries);
    } else {
      entries.insert(entries.end(), section->entries.begin(), section->entries.end());
      merged.insert(merged.end(), entries.begin(), entries.end());
    }
    // The newest section's trailer is kept. It is copied, since /Prev is still read from the
    // section below.
    if (!trailer) trailer = section->trailer;
    next = offset_value(section->trailer, "Prev");
  }
  // Collected newest first, but revision_ends relies on oldest first.
  std::reverse(revisions.begin(), revisions.end());

  // The trailer may be a stream's dictionary, so the keys that describe that stream or link
  // sections are removed and do not pass for document entries.
  Dict t = trailer ? std::move(*trailer) : Dict();
  for (std::string_view key : {"Prev", "XRefStm", "Type", "W", "Index", "Filter", "DecodeParms", "Length"})
    t.remove(key);
  xref_ = std::make_shared<const XrefIndex>(XrefIndex::from_priority_list(std::move(merged)));
  trailer_ = std::move(t);
  revisions_ = std::make_shared<const std::vector<Revision>>(std::move(revisions));
  return {};
}

// The root has to be given as a reference and load as a plain dictionary. Having /Pages is enough
// when /Type is missing or differs.
bool Document::has_catalog() const {
  const auto root_ref = trailer_.get("Root");
  if (!root_ref || !root_ref->as_ref()) return false;
  auto root = try_get(root_ref->as_ref()->num);
  if (!root) return false;
  const Dict* d = (*root)->as_dict();
  return d && (d->name("Type") == "Catalog" || d->contains("Pages"));
}

// Builds the index from object headers found in the bytes, adds members of object streams, and
// then looks for a trailer. The order matters: both later steps load objects through the index
// made before them.
CosResult<void> Document::rebuild() {
  const auto headers = scan_object_headers(*source_);
  if (headers.empty()) return std::unexpected(CosError::syntax(0, "no objects found"));
  seed_header_index(headers);
  std::vector<Item> items;
  items.reserve(headers.size());
  // Items are listed from the last header to the first and the first entry of a number wins. If
  // headers lists object 5 at 100 and then at 900, the one at 900 is used.
  for (auto it = headers.rbegin(); it != headers.rend(); ++it)
    items.emplace_back(it->num, XrefEntry::in_use(it->offset, it->gen));
  xref_ = std::make_shared<const XrefIndex>(XrefIndex::from_priority_list(items));
  // Objects cached under the previous index must not answer lookups made through this one.
  DocumentInternals::fresh_caches(*this);

  // Members of the object streams found, where the headers name nothing.
  std::vector<Item> compressed;
  // Members are collected aside, so the index does not change while try_get and objstm read
  // through it. A number that already has a header keeps it.
  for (const auto& h : headers) {
    auto obj = try_get(h.num);
    if (!obj) continue;
    const Stream* s = (*obj)->as_stream();
    if (!s || s->dict.name("Type") != "ObjStm") continue;
    auto stm = objstm(h.num);
    if (!stm) continue;
    for (std::size_t i = 0; i < (*stm)->entries.size(); ++i) {
      const std::uint32_t member = (*stm)->entries[i].first;
      if (!xref_->find(member))
        compressed.emplace_back(member, XrefEntry::compressed(h.num, static_cast<std::uint32_t>(i)));
    }
  }
  if (!compressed.empty()) {
    std::vector<Item> all(xref_->begin(), xref_->end());
    all.insert(all.end(), compressed.begin(), compressed.end());
    xref_ = std::make_shared<const XrefIndex>(XrefIndex::from_priority_list(std::move(all)));
  }
  // The index may have grown, so results cached under the smaller one are dropped before the
  // trailer search.
  DocumentInternals::fresh_caches(*this);

  // The last "trailer" dictionary whose /Root loads as a dictionary.
  const ByteStore& b = *source_;
  std::optional<Dict> candidate;
  // The search goes on after a match, so a later qualifying trailer replaces an earlier one.
  // Moving one byte past each hit guarantees progress.
  for (auto at = find_forward(b, "trailer", 0, b.size()); at; at = find_forward(b, "trailer", *at + 1, b.size())) {
    parser::Lexer lx(b, *at + 7);
    auto obj = lx.object_depth(0);
    if (!obj || !obj->as_dict()) continue;
    const auto root = obj->as_dict()->reference("Root");
    if (!root) continue;
    auto target = try_get(root->num);
    if (target && (*target)->as_dict()) candidate = std::move(*obj->as_dict_mut());
  }
  if (!candidate) {
    // With no usable trailer, the first object in the index of /Type /Catalog becomes the root of
    // a new trailer that holds just /Root.
    for (const auto& [num, entry] : *xref_) {
      auto obj = try_get(num);
      if (obj && (*obj)->as_dict() && (*obj)->as_dict()->name("Type") == "Catalog") {
        candidate = Dict();
        candidate->set("Root", Object(ObjRef{num, generation(num)}));
        break;
      }
    }
    if (!candidate) return std::unexpected(CosError::syntax(0, "no document catalog found"));
  }
  candidate->remove("Prev");
  candidate->remove("XRefStm");
  trailer_ = std::move(*candidate);
  // A rebuilt index has no sections to list, so revision_ends returns an empty list.
  revisions_ = std::make_shared<const std::vector<Revision>>();
  note_repair(fmt::format("rebuilt cross-reference index from {} object headers", xref_->size()));
  return {};
}

// Sets up handler slot 0, used for reading the file; slot 1 belongs to the next save and is left
// alone. The slot is filled only on success, and the caches are then emptied again, since objects
// loaded meanwhile were read without it.
CosResult<void> Document::authenticate(const Object& encrypt, const Credential& credential) {
  identity_ = std::make_shared<const Identity>();
  // The /Encrypt dictionary and what it refers to are read as stored: drop
  // any earlier handler and what was loaded through it.
  handlers_[0].reset();
  encrypt_numbers_[0].reset();
  DocumentInternals::fresh_caches(*this);
  const Dict* dict = encrypt.as_dict();
  SharedObject loaded;
  std::optional<std::uint32_t> number;
  if (auto ref = encrypt.as_ref()) {
    // loaded keeps the object alive while dict points into it, even after the caches are replaced.
    loaded = get(*ref);
    dict = loaded->dict_of();
    number = ref->num;
  }
  if (!dict) {
    note_repair("the trailer names an /Encrypt dictionary that does not exist; reading the file as unencrypted");
    trailer_.remove("Encrypt");
    return {};
  }
  crypt::EncryptDict fields = security::encrypt_dict(*this, *dict);
  if (const SharedHandler* known = credential.shared_handler()) {
    // The file was written with this encryption: its dictionary says so, and
    // its key reads the file. Anything else is not that file.
    const crypt::EncryptDict& made = (*known)->dict();
    if (fields.r != made.r || fields.v != made.v || fields.o != made.o || fields.u != made.u)
      return std::unexpected(CosError::wrong_password());
    // The known handler is shared as it is, so no password is needed on this path.
    handlers_[0] = *known;
    encrypt_numbers_[0] = number;
    DocumentInternals::fresh_caches(*this);
    return {};
  }
  const std::optional<std::string> password =
      credential.password() ? std::optional<std::string>(*credential.password()) : std::nullopt;
  const std::string id = security::file_identifier(trailer_);
  // Without a usable /Length an RC4 key is 40 bits; some writers leave it
  // out for 128-bit keys, so that length is tried when no password matched.
  const bool length_unknown = fields.v < 4 && fields.r >= 3 && fields.r <= 4 &&
                              !(dict->get("Length") && resolve(*dict->get("Length"))->as_int());
  std::optional<crypt::EncryptDict> wide;
  if (length_unknown) {
    // Copied now, because the first attempt moves fields away.
    wide = fields;
    wide->length = 128;
  }
  auto handler = crypt::SecurityHandler::open(std::move(fields), crypt::as_bytes(id), password);
  // Other errors are not retried, since a longer key cannot cure an unsupported or malformed
  // dictionary.
  if (!handler && wide && handler.error().kind() == crypt::CryptError::Kind::WrongPassword) {
    handler = crypt::SecurityHandler::open(std::move(*wide), crypt::as_bytes(id), password);
    if (handler) note_repair("the encryption dictionary gives no key length; the file opened with a 128-bit key");
  }
  if (!handler) {
    switch (handler.error().kind()) {
      case crypt::CryptError::Kind::WrongPassword:
        // The error tells a caller whether to ask for a password or to report that the given one
        // failed.
        return std::unexpected(password ? CosError::wrong_password() : CosError::password_required());
      case crypt::CryptError::Kind::Unsupported:
      case crypt::CryptError::Kind::Malformed: return std::unexpected(CosError::unsupported(handler.error().display()));
    }
  }
  handlers_[0] = std::make_shared<const crypt::SecurityHandler>(std::move(*handler));
  encrypt_numbers_[0] = number;
  DocumentInternals::fresh_caches(*this);
  return {};
}

// Finds where each revision ends: the first "%%EOF" at or after its cross-reference section, plus
// up to two line-end bytes. With the marker at 1000 followed by CR LF, the end is 1007.
std::vector<std::uint64_t> Document::revision_ends() const {
  const ByteStore& b = *source_;
  std::vector<std::uint64_t> ends;
  for (const Revision& r : *revisions_) {
    const std::uint64_t from = std::min<std::uint64_t>(b.size(), sat_add(header_offset_, r.xref_offset));
    auto at = find_forward(b, "%%EOF", static_cast<std::size_t>(from), b.size());
    // A section with no marker after it contributes no end.
    if (!at) continue;
    std::size_t end = *at + 5;
    if (end < b.size() && (b[end] == '\r' || b[end] == '\n')) {
      ++end;
      if (end < b.size() && (b[end] == '\r' || b[end] == '\n')) ++end;
    }
    // Keeps the ends strictly rising; sections that reach the same marker, or an earlier one, add
    // nothing.
    if (ends.empty() || end > ends.back()) ends.push_back(end);
  }
  return ends;
}

// Appends to a copy and then swaps the pointer, so anyone sharing the previous list keeps it
// unchanged.
void Document::note_repair(std::string note) {
  auto notes = std::make_shared<std::vector<std::string>>(*repair_notes_);
  notes->push_back(std::move(note));
  repair_notes_ = std::move(notes);
}

}  // namespace tavrel::cos
