// The two savers: the full rewrite, which numbers the reachable objects
// afresh and loads each one a second time just before writing it, and the
// incremental update, which appends the edited objects to the source bytes.
#include <deque>
#include <limits>
#include <optional>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "cos/security.h"
#include "cos/writer.h"
#include "crypt/security.h"
#include "output_crypt.h"
#include "platform/files.h"
#include "writer_internals.h"

namespace tavrel::cos::writer {
namespace {

using NumberMap = std::unordered_map<ObjRef, std::uint32_t>;

constexpr std::uint32_t kNoNumber = std::numeric_limits<std::uint32_t>::max();
// An object stream holds at most this many objects, and is closed once its
// body reaches kBatchBytes.
constexpr std::uint32_t kBatchObjects = 100;
constexpr std::size_t kBatchBytes = 8 * 1024 * 1024;

template <class F>
void for_each_ref(const Object& object, F& visit) {
  switch (object.kind()) {
    case Object::Kind::Reference: visit(*object.as_ref()); return;
    case Object::Kind::Array:
      for (const Object& e : *object.as_array()) for_each_ref(e, visit);
      return;
    case Object::Kind::Dictionary:
    case Object::Kind::Stream:
      for (const auto& [key, value] : *object.dict_of()) for_each_ref(value, visit);
      return;
    default: return;
  }
}

CosError too_many_objects() { return CosError::syntax(0, "too many objects to save"); }

// Objects followed from one reference at most while looking for the end of
// a chain (an object whose whole value is a reference to the next).
constexpr std::size_t kMaxChain = 32;

Object renumber_value(const Object& object, const NumberMap& map);

Dict renumber_dict(const Dict& dict, const NumberMap& map) {
  Dict out;
  auto& entries = out.entries_mut();
  entries.reserve(dict.size());
  for (const auto& [key, value] : dict) entries.emplace_back(key, renumber_value(value, map));
  // A key given twice keeps its first position and its last value. Parsed
  // dictionaries never hold one, so look only when the dictionary is small
  // enough to check cheaply, and rebuild when there is one.
  bool repeated = false;
  if (entries.size() > 1) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(entries.size());
    for (const auto& e : entries)
      if (!seen.insert(e.first).second) {
        repeated = true;
        break;
      }
  }
  if (!repeated) return out;
  Dict rebuilt;
  for (auto& [key, value] : entries) rebuilt.set(key, std::move(value));
  return rebuilt;
}

Object renumber_value(const Object& object, const NumberMap& map) {
  switch (object.kind()) {
    case Object::Kind::Reference: {
      const auto it = map.find(*object.as_ref());
      return it == map.end() ? Object() : Object(ObjRef{it->second, 0});
    }
    case Object::Kind::Array: {
      Array out;
      out.reserve(object.as_array()->size());
      for (const Object& e : *object.as_array()) out.push_back(renumber_value(e, map));
      return Object(std::move(out));
    }
    case Object::Kind::Dictionary: return Object(renumber_dict(*object.as_dict(), map));
    case Object::Kind::Stream: {
      const Stream& s = *object.as_stream();
      return Object(Stream{renumber_dict(s.dict, map), s.data});
    }
    default: return object;
  }
}

// The object stream being filled.
struct ObjectStreamBatch {
  std::string header;
  Buffer body;
  std::uint32_t count = 0;

  CosResult<void> flush(const OutputCrypt& crypt, std::uint32_t& next, Rows& rows, Buffer& out, std::uint64_t base) {
    if (count == 0) return {};
    if (next == kNoNumber) return std::unexpected(too_many_objects());
    Buffer data;
    data.reserve(header.size() + body.size());
    data.insert(data.end(), header.begin(), header.end());
    data.insert(data.end(), body.begin(), body.end());
    Dict dict{{"Type", Object::name("ObjStm")},
              {"N", Object(static_cast<std::int64_t>(count))},
              {"First", Object(static_cast<std::int64_t>(header.size()))}};
    Object stream(Stream::flate(std::move(dict), data));
    rows.insert_or_assign(next, Row::in_use(0, base + out.size()));
    // The objects inside are encrypted with their stream, not one by one.
    write_indirect(next, 0, crypt.active() ? crypt.seal(stream, next, 0) : stream, out);
    ++next;
    header.clear();
    body.clear();
    count = 0;
    return {};
  }
};

// The trailer may only refer to the catalog and the Info dictionary; a
// direct one is stored as a new object so that it reaches the saved file.
void make_indirect(Document& doc, std::string_view key) {
  const Object* value = doc.trailer().get(key);
  if (!value || !value->as_dict()) return;
  const std::uint32_t num = doc.add(Object(*value->as_dict()));
  doc.trailer_mut().set(key, Object(ObjRef{num, 0}));
}

// The encryption dictionary as it is read: one that gives no usable key
// length and was opened with a longer key than the 40-bit default states
// that length, so that every reader takes the key the file was read with.
Object stated_key_length(const Object& stored, const SharedHandler& handler) {
  const Dict* dict = stored.as_dict();
  if (!dict || !handler || dict->integer("Length")) return stored;
  const crypt::EncryptDict& opened = handler->dict();
  if (opened.v >= 4 || opened.length == 40) return stored;
  Dict stated = *dict;
  stated.set("Length", Object(opened.length));
  return Object(std::move(stated));
}

// Encrypted output keeps its file key, which the first /ID string went
// into: a trailer without two /ID strings gets that string twice (empty
// when the key was made without one), or a new identifier where the key
// does not depend on it (AES-256).
void ensure_encrypted_id(Dict& trailer, const OutputCrypt& crypt, std::uint64_t seed, const ByteStore& source) {
  const Object* id = trailer.get("ID");
  const Array* ids = id ? id->as_array() : nullptr;
  if (ids && ids->size() == 2 && (*ids)[0].as_string() && (*ids)[1].as_string()) return;
  const std::string first = security::file_identifier(trailer);
  if (first.empty() && crypt.handler()->dict().r >= 5) {
    trailer.remove("ID");
    ensure_store_id(trailer, seed, source);
    return;
  }
  trailer.set("ID", Object(Array{Object::string(first, true), Object::string(first, true)}));
}

CosError no_catalog() { return CosError::syntax(0, "the document has no catalog (/Root); nothing was written"); }

// Where the offsets of an update count from. A file with bytes before its
// header usually counts its offsets from the header, and readers then count
// every offset that way: an update follows its source's newest section,
// judged by where that section begins exactly (readers skip white space
// before it, so a tolerant read cannot tell).
std::uint64_t offset_origin(const Document& doc) {
  const std::uint64_t header = doc.header_offset();
  if (header == 0) return 0;
  const ByteStore& source = *doc.source();
  auto begins_section = [&source](std::uint64_t at) {
    if (at >= source.size()) return false;
    const std::string_view rest(reinterpret_cast<const char*>(source.data()) + at, source.size() - at);
    return rest.starts_with("xref") || (rest[0] >= '0' && rest[0] <= '9');
  };
  const std::uint64_t stated = doc.revisions().back().xref_offset;
  if (begins_section(stated) || stated >= source.size()) return 0;
  return begins_section(stated + header) ? header : 0;
}

std::string header_version(const std::string& version, bool compact) {
  std::string v = version.substr(0, 3);
  if (compact && v < "1.5") v = "1.5";
  return v;
}

}  // namespace

void collect_refs(const Object& object, const std::function<void(ObjRef)>& visit) {
  auto call = [&visit](ObjRef r) { visit(r); };
  for_each_ref(object, call);
}

Object renumber(const Object& object, const NumberMap& map) { return renumber_value(object, map); }

CosResult<SharedObject> reread(ObjectReader& reader, std::uint32_t num, std::uint16_t, bool expect_stream) {
  auto loaded = reader.try_get(num);
  if (!loaded) return loaded;
  const Object& o = **loaded;
  if (o.is_null() || (o.kind() == Object::Kind::Stream) != expect_stream)
    return std::unexpected(
        CosError::syntax(0, fmt::format("object {} read differently while saving; nothing was written", num)));
  return loaded;
}

namespace {

// Where a full rewrite goes: a buffer that holds all of it, or a file that
// takes it in chunks, so that a large document is never whole in memory.
struct Output {
  static constexpr std::size_t kChunk = 4 * 1024 * 1024;
  Buffer out;
  std::uint64_t base = 0;  // bytes already handed to the file
  int fd = -1;

  std::uint64_t position() const { return base + out.size(); }
  CosResult<void> spill(bool all = false) {
    if (fd < 0 || (!all && out.size() < kChunk)) return {};
    if (const int e = platform::write_all(fd, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
        e != 0)
      return std::unexpected(CosError::io(e));
    base += out.size();
    out.clear();
    return {};
  }
};

CosResult<void> write_full_into(const Document& doc, const WriteOptions& options, Output& output) {
  if (doc.stream_limit() < Document::kDefaultStreamLimit) return std::unexpected(CosError::read_only());
  if (!doc.source()->intact()) return std::unexpected(CosError::truncated());
  Buffer& out = output.out;

  ObjectReader reader = doc.object_reader();
  stamp_mod_date(reader.doc, options);
  make_indirect(reader.doc, "Root");
  make_indirect(reader.doc, "Info");
  const Dict old_trailer = reader.doc.trailer();
  const OutputCrypt crypt(reader.doc);

  // Walk: breadth first from /Root, /Info and /Encrypt; each object's
  // references in the order they stand in it.
  NumberMap numbers;
  std::unordered_set<ObjRef> absent;
  // A reference to an object that holds only a reference stands for the
  // object at the end of that chain, as readers take it; the saved file
  // refers to that object directly (a reference alone as an object's value
  // is read differently by readers, inside an object stream above all).
  std::unordered_map<ObjRef, ObjRef> chained;
  std::vector<std::pair<ObjRef, bool>> order;  // (source reference, is a stream)
  std::deque<ObjRef> queue;
  for (std::string_view key : {"Root", "Info", "Encrypt"})
    if (auto ref = old_trailer.reference(key)) queue.push_back(*ref);
  auto enqueue = [&](ObjRef r) {
    if (!numbers.contains(r)) queue.push_back(r);
  };
  while (!queue.empty()) {
    const ObjRef ref = queue.front();
    queue.pop_front();
    if (numbers.contains(ref) || absent.contains(ref) || chained.contains(ref)) continue;
    SharedObject object = reader.get(ref.num);
    if (const auto next = object->as_ref()) {
      // The chain's end; a chain that loops or runs past the bound names
      // nothing.
      std::optional<ObjRef> end = next;
      std::unordered_set<std::uint32_t> seen{ref.num};
      for (std::size_t step = 0; end; ++step) {
        if (step == kMaxChain || !seen.insert(end->num).second) {
          end.reset();
          break;
        }
        const auto further = reader.get(end->num)->as_ref();
        if (!further) break;
        end = further;
      }
      if (end) {
        chained.emplace(ref, *end);
        enqueue(*end);
      } else {
        absent.insert(ref);
      }
      continue;
    }
    if (object->is_null()) {
      absent.insert(ref);
      continue;
    }
    if (order.size() >= kNoNumber) return std::unexpected(too_many_objects());
    order.emplace_back(ref, object->kind() == Object::Kind::Stream);
    numbers.emplace(ref, static_cast<std::uint32_t>(order.size()));
    for_each_ref(*object, enqueue);
  }
  for (const auto& [link, end] : chained)
    if (const auto it = numbers.find(end); it != numbers.end()) numbers.emplace(link, it->second);
  // Never a file without a catalog.
  const auto root = old_trailer.reference("Root");
  if (!root || !numbers.contains(*root)) return std::unexpected(no_catalog());

  if (output.fd < 0) out.reserve(doc.source()->size() + 4096);
  append(out, "%PDF-");
  append(out, header_version(doc.version(), options.compact));
  append(out, "\n%\xE2\xE3\xCF\xD3\n");

  // The /Encrypt dictionary and everything it refers to stay outside object
  // streams, and so does the catalog of encrypted output.
  std::unordered_set<ObjRef> encryption_objects;
  if (auto encrypt = old_trailer.reference("Encrypt")) {
    std::vector<ObjRef> stack{*encrypt};
    auto push = [&stack](ObjRef r) { stack.push_back(r); };
    while (!stack.empty()) {
      const ObjRef r = stack.back();
      stack.pop_back();
      if (!encryption_objects.insert(r).second) continue;
      for_each_ref(*reader.get(r.num), push);
    }
  }
  const bool guard_catalog = crypt.active();
  const ObjRef catalog = chained.contains(*root) ? chained.at(*root) : *root;

  Rows rows;
  std::vector<std::pair<std::uint32_t, ObjRef>> batch_list;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto [ref, is_stream] = order[i];
    const auto u = static_cast<std::uint32_t>(i + 1);
    if (options.compact && !is_stream && !encryption_objects.contains(ref) && !(guard_catalog && ref == catalog)) {
      batch_list.emplace_back(u, ref);
      continue;
    }
    auto loaded = reread(reader, ref.num, ref.gen, is_stream);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    Object object = renumber_value(**loaded, numbers);
    if (crypt.active() && !crypt.encrypts(ref.num)) object = stated_key_length(object, reader.doc.output_handler());
    rows.insert_or_assign(u, Row::in_use(0, output.position()));
    write_indirect(u, 0, crypt.encrypts(ref.num) ? crypt.seal(object, u, 0) : object, out);
    if (auto r = output.spill(); !r) return r;
    // The source's pages of stream data are not needed again.
    if (const Stream* stream = (*loaded)->as_stream(); stream && stream->data.buffer && output.fd >= 0)
      stream->data.buffer->release(stream->data.start, stream->data.end);
  }

  std::uint32_t next = static_cast<std::uint32_t>(order.size()) + 1;
  ObjectStreamBatch batch;
  Buffer text;
  for (const auto& [u, ref] : batch_list) {
    auto loaded = reread(reader, ref.num, ref.gen, false);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    text.clear();
    serialize(renumber_value(**loaded, numbers), text);
    if (batch.count > 0 && batch.body.size() + text.size() >= kBatchBytes) {
      if (auto r = batch.flush(crypt, next, rows, out, output.base); !r) return std::unexpected(std::move(r.error()));
    }
    batch.header += fmt::format("{} {} ", u, batch.body.size());
    batch.body.insert(batch.body.end(), text.begin(), text.end());
    batch.body.push_back('\n');
    rows.insert_or_assign(u, Row::compressed(next, batch.count));
    ++batch.count;
    if (batch.count == kBatchObjects || batch.body.size() >= kBatchBytes) {
      if (auto r = batch.flush(crypt, next, rows, out, output.base); !r) return std::unexpected(std::move(r.error()));
    }
  }
  if (auto r = batch.flush(crypt, next, rows, out, output.base); !r) return std::unexpected(std::move(r.error()));

  Dict trailer;
  for (std::string_view key : {"Root", "Info", "Encrypt"}) {
    if (auto ref = old_trailer.reference(key); ref && numbers.contains(*ref))
      trailer.set(key, Object(ObjRef{numbers.at(*ref), 0}));
  }
  if (const Object* encrypt = old_trailer.get("Encrypt"); encrypt && encrypt->as_dict())
    trailer.set("Encrypt", stated_key_length(*encrypt, reader.doc.output_handler()));
  if (const Object* id = old_trailer.get("ID")) trailer.set("ID", *id);
  if (crypt.active())
    ensure_encrypted_id(trailer, crypt, options.id_seed, *doc.source());
  else
    ensure_store_id(trailer, options.id_seed, *doc.source());

  if (options.compact) {
    write_xref_stream(out, output.base, trailer, rows, next);
  } else {
    trailer.set("Size", Object(static_cast<std::int64_t>(next)));
    TableRows table;
    for (const auto& [num, row] : rows) table.emplace(num, TableRow{row.offset, 0, true});
    const std::uint64_t position = output.position();
    write_xref_table(out, table, true);
    append(out, "trailer\n");
    write_dict(trailer, out);
    append(out, "\nstartxref\n");
    put_unsigned(out, position);
    append(out, "\n%%EOF\n");
  }
  return output.spill(true);
}

}  // namespace

CosResult<Buffer> write_full(const Document& doc, const WriteOptions& options) {
  Output output;
  if (auto r = write_full_into(doc, options, output); !r) return std::unexpected(std::move(r.error()));
  output.out.shrink_to_fit();
  return std::move(output.out);
}

CosResult<std::uint64_t> write_full_to(const Document& doc, const WriteOptions& options, int fd) {
  Output output;
  output.fd = fd;
  if (auto r = write_full_into(doc, options, output); !r) return std::unexpected(std::move(r.error()));
  return output.base;
}

bool rewrites_in_full(const Document& doc) {
  return doc.revisions().empty() || doc.encryption_changed() || doc.full_rewrite_required();
}

namespace {

// An update written in pieces of a few mebibytes: a large one is never
// copied into a buffer twice its size as it grows, and can be copied where
// it goes one piece at a time.
struct Pieces {
  static constexpr std::size_t kPiece = std::size_t{4} << 20;
  std::vector<Buffer> full;
  Buffer out;                // the piece being filled
  std::uint64_t before = 0;  // the bytes of the full pieces

  std::uint64_t position() const { return before + out.size(); }
  void put(std::span<const std::uint8_t> bytes) {
    if (!out.empty() && out.size() + bytes.size() > out.capacity()) {
      before += out.size();
      full.push_back(std::move(out));
      out = Buffer();
    }
    if (out.capacity() == 0) out.reserve(std::max(kPiece, bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  std::vector<Buffer> take() && {
    if (!out.empty()) full.push_back(std::move(out));
    return std::move(full);
  }
};

// The bytes an incremental update appends to the source, beginning with the
// line break that separates them when the source ends without one.
CosResult<std::vector<Buffer>> appended_update(const Document& doc, const WriteOptions& options) {
  Document clone = doc.clone();
  stamp_mod_date(clone, options);
  make_indirect(clone, "Root");
  make_indirect(clone, "Info");
  // Never a file without a catalog.
  const auto root = clone.trailer().reference("Root");
  if (!root || clone.get(*root)->is_null()) return std::unexpected(no_catalog());
  const OutputCrypt crypt(clone);
  const ByteStore& source = *doc.source();
  const bool separate = !source.empty() && source.back() != '\n' && source.back() != '\r';
  // The file position at which the update's bytes start, as its offsets
  // count it.
  const std::uint64_t start = source.size() - offset_origin(doc);

  Pieces pieces;
  if (separate) {
    constexpr std::uint8_t kLineBreak[] = {'\n'};
    pieces.put(kLineBreak);
  }
  Buffer text;
  TableRows table;
  for (const auto& [num, slot] : clone.overlay()) {
    if (!slot.is_live()) {
      table.insert_or_assign(num, TableRow{0, slot.gen, false});
      continue;
    }
    table.insert_or_assign(num, TableRow{start + pieces.position(), slot.gen, true});
    text.clear();
    // The /Encrypt dictionary itself, when edited, is written in the clear.
    if (crypt.encrypts(num))
      write_indirect(num, slot.gen, crypt.seal(*slot.object, num, slot.gen), text);
    else
      write_indirect(num, slot.gen, *slot.object, text);
    pieces.put(text);
  }

  Dict trailer = clone.trailer();
  if (crypt.active())
    ensure_encrypted_id(trailer, crypt, options.id_seed, source);
  else
    ensure_store_id(trailer, options.id_seed, source);
  const Revision& newest = doc.revisions().back();
  trailer.set("Prev", Object(static_cast<std::int64_t>(newest.xref_offset)));
  std::uint32_t size = clone.next_number();
  if (auto declared = trailer.integer("Size"))
    size = std::max(size, static_cast<std::uint32_t>(static_cast<std::uint64_t>(*declared)));

  text.clear();
  const std::uint64_t at = start + pieces.position();
  if (newest.is_stream) {
    Rows rows;
    for (const auto& [num, row] : table)
      rows.emplace(num, row.in_use ? Row::in_use(row.gen, row.offset) : Row::free(row.gen));
    write_xref_stream(text, at, trailer, rows, size);
  } else {
    trailer.set("Size", Object(static_cast<std::int64_t>(size)));
    write_xref_table(text, table, false);
    append(text, "trailer\n");
    write_dict(trailer, text);
    append(text, "\nstartxref\n");
    put_unsigned(text, at);
    append(text, "\n%%EOF\n");
  }
  pieces.put(text);
  return std::move(pieces).take();
}

// Appends the pieces to `out`, which is given room for them first; each is
// let go once copied.
void append_pieces(Buffer& out, std::vector<Buffer> pieces) {
  std::size_t size = out.size();
  for (const Buffer& piece : pieces) size += piece.size();
  out.reserve(size);
  for (Buffer& piece : pieces) {
    out.insert(out.end(), piece.begin(), piece.end());
    Buffer().swap(piece);
  }
}

// What an incremental save writes: the whole file of a document that is
// rewritten in full, else the update that follows its source.
struct Update {
  std::optional<Buffer> full;
  std::vector<Buffer> pieces;
};

CosResult<Update> update_of(const Document& doc, const WriteOptions& options) {
  if (doc.stream_limit() < Document::kDefaultStreamLimit) return std::unexpected(CosError::read_only());
  if (rewrites_in_full(doc)) {
    auto full = write_full(doc, options);
    if (!full) return std::unexpected(std::move(full.error()));
    return Update{std::move(*full), {}};
  }
  if (!doc.source()->intact()) return std::unexpected(CosError::truncated());
  auto pieces = appended_update(doc, options);
  if (!pieces) return std::unexpected(std::move(pieces.error()));
  return Update{std::nullopt, std::move(*pieces)};
}

}  // namespace

CosResult<Increment> write_increment(const Document& doc, const WriteOptions& options) {
  auto update = update_of(doc, options);
  if (!update) return std::unexpected(std::move(update.error()));
  if (update->full) return Increment{nullptr, std::move(*update->full)};
  Increment parts{doc.source(), {}};
  append_pieces(parts.tail, std::move(update->pieces));
  return parts;
}

CosResult<Buffer> write_incremental(const Document& doc, const WriteOptions& options) {
  auto update = update_of(doc, options);
  if (!update) return std::unexpected(std::move(update.error()));
  if (update->full) return std::move(*update->full);
  const ByteStore& head = *doc.source();
  Buffer result;
  result.reserve(head.size());
  result.insert(result.end(), head.begin(), head.end());
  append_pieces(result, std::move(update->pieces));
  return result;
}

CosResult<SharedBuffer> write_incremental_shared(const Document& doc, const WriteOptions& options) {
  auto update = update_of(doc, options);
  if (!update) return std::unexpected(std::move(update.error()));
  if (update->full) return SharedBuffer(std::make_shared<const ByteStore>(std::move(*update->full)));
  // The update goes where it is kept a piece at a time, never whole twice.
  return ByteStore::joined_pieces(doc.source(), std::move(update->pieces));
}

SharedBuffer Increment::joined() && {
  if (!head) return SharedBuffer(std::make_shared<const ByteStore>(std::move(tail)));
  return ByteStore::joined(head, tail);
}

}  // namespace tavrel::cos::writer
