/*
 * Reads the items of a long array one by one from the file's bytes, without building the object
 * that holds it. Opening locates the array under a key and each later call moves a position
 * forward; nullopt from opening means that the object must be read the usual way.
 */
#include "cos/stored_items.h"

#include "cos/value_reader.h"

namespace tavrel::cos {

std::optional<StoredItems> StoredItems::open(const Document& doc, std::uint32_t num, std::string_view key,
                                             std::size_t at_least) {
  // The stored bytes must still be the object's current value.
  if (doc.handlers()[0] || !doc.source() || doc.is_edited(num) || doc.held(num)) return std::nullopt;
  const auto entry = doc.xref_entry(num);
  if (!entry || entry->kind != XrefEntry::Kind::InUse) return std::nullopt;
  const parser::ByteSpan data = *doc.source();
  parser::Lexer lx(data, entry->offset);
  const auto header = parser::indirect_header(lx);
  if (!header || header->num != num) return std::nullopt;
  lx.skip_ws();
  const std::size_t open = lx.pos();
  // The whole dictionary passed over first: one that skip_value vouches for
  // reads without a fault, item by item as the whole reading reads it.
  const std::size_t end = parser::detail::skip_value(data, open, 0, parser::kMaxDepth);
  if (end == parser::detail::kNotSkipped || data[open] != '<' || data[open + 1] != '<') return std::nullopt;
  lx.set_pos(end);
  if (lx.eat_keyword("stream")) return std::nullopt;
  std::optional<std::size_t> found;
  std::size_t found_end = 0;
  // No end checks are needed on data[p] here, because the whole dictionary was already skipped
  // successfully.
  for (std::size_t p = open + 2;;) {
    p = parser::skip_white(data, p);
    if (data[p] == '>') break;
    const std::size_t name = ++p;
    while (p < data.size() && parser::is_regular(data[p])) ++p;
    const std::string_view written(reinterpret_cast<const char*>(data.data()) + name, p - name);
    // A key with an escape may decode to the one sought: read whole.
    if (written.find('#') != std::string_view::npos) return std::nullopt;
    p = parser::skip_white(data, p);
    if (data[p] == '>' && data[p + 1] == '>') {
      // A last key without a value cancels an earlier one.
      if (written == key) found.reset();
      break;
    }
    const std::size_t value = p;
    p = parser::detail::skip_value(data, p, 1, parser::kMaxDepth);
    // With repeated keys the last wins.
    if (written == key) {
      found = value;
      found_end = p;
    }
  }
  // at_least counts bytes of written text, brackets included, not items.
  if (!found || data[*found] != '[' || found_end - *found < at_least) return std::nullopt;
  return StoredItems(doc.source(), *found + 1);
}

// Both the closing bracket and an unreadable item end the sequence.
std::optional<Object> StoredItems::next() {
  const parser::ByteSpan data = *source_;
  parser::Lexer lx(data, pos_);
  lx.skip_ws();
  if (lx.at_end() || lx.peek() == ']') return std::nullopt;
  parser::ValueReader<parser::CosModel> values(lx);
  // Depth 2: inside the dictionary and its array.
  auto item = values.object(2);
  pos_ = lx.pos();
  if (!item) return std::nullopt;
  return std::move(*item);
}

// An object not already in memory is read afresh and not cached; a failed read gives null.
SharedObject resolve_unkept(const Document& doc, const Object& value) {
  const auto ref = value.as_ref();
  if (!ref) return doc.resolve(value);
  if (auto in_memory = doc.held(ref->num); in_memory && *in_memory) return **in_memory;
  auto read = doc.read_uncached(ref->num);
  return std::make_shared<const Object>(read ? std::move(*read) : Object());
}

}  // namespace tavrel::cos
