// Writing PDF: the exact syntax of every value, the two kinds of
// cross-reference section, and the two savers built on them (a full rewrite
// and an incremental update appended to the source bytes).
//
// The savers are pure functions of a document: they never change it (the
// /ModDate stamp and a new /ID go into a private copy) and return the whole
// file as bytes; writing them to disk is the caller's business.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cos/document.h"
#include "cos/object.h"

namespace tavrel::cos::writer {

// The /ID seed every caller in the system passes: the ASCII letters LUMVANDR
// read as a big-endian number.
inline constexpr std::uint64_t kIdSeed = 0x4C554D56414E4452ULL;

struct WriteOptions {
  // Stored as /ModDate in the Info dictionary of the saved file (see pdf_date).
  std::optional<std::string> mod_date{};
  // Mixed into a new /ID when the saved file needs one.
  std::uint64_t id_seed = kIdSeed;
  // Full rewrite only: object streams and a cross-reference stream.
  bool compact = false;
};

// --- Values ---

// Appends the PDF syntax of `object`.
void serialize(const Object& object, Buffer& out);
// Appends "/" and the name with # escapes.
void write_name(std::string_view name, Buffer& out);
void write_dict(const Dict& dict, Buffer& out);
// "num gen obj\n", the object, "\nendobj\n".
void write_indirect(std::uint32_t num, std::uint16_t gen, const Object& object, Buffer& out);
// The syntax of `object` as text.
std::string to_pdf(const Object& object);

// --- Cross-reference sections ---

// One row of a classic table; free rows carry offset 0.
struct TableRow {
  std::uint64_t offset = 0;
  std::uint16_t gen = 0;
  bool in_use = false;
};
using TableRows = std::map<std::uint32_t, TableRow>;

// One row of a cross-reference stream.
struct Row {
  enum class Kind : std::uint8_t { Free, InUse, Compressed };

  Kind kind = Kind::Free;
  std::uint16_t gen = 0;     // Free, InUse
  std::uint64_t offset = 0;  // InUse
  std::uint32_t stream = 0;  // Compressed: the object stream's number
  std::uint32_t index = 0;   // Compressed: the index in that stream

  static Row free(std::uint16_t gen) { return {Kind::Free, gen, 0, 0, 0}; }
  static Row in_use(std::uint16_t gen, std::uint64_t offset) { return {Kind::InUse, gen, offset, 0, 0}; }
  static Row compressed(std::uint32_t stream, std::uint32_t index) { return {Kind::Compressed, 0, 0, stream, index}; }
  friend bool operator==(const Row&, const Row&) = default;
};
using Rows = std::map<std::uint32_t, Row>;

// Appends "xref\n" and the table's subsections; with `free_head`, object 0
// heads them as the free entry of generation 65535. The trailer is the caller's.
void write_xref_table(Buffer& out, const TableRows& rows, bool free_head);
// Appends the cross-reference stream as object `size` (its row is added, and
// without /Prev in the trailer a free row 0), then "startxref" and "%%EOF".
// `base` is the file position at which `out` starts. Sets the trailer's /Size
// to size + 1.
void write_xref_stream(Buffer& out, std::uint64_t base, Dict& trailer, Rows& rows, std::uint32_t size);

// --- Document-level pieces ---

// Stores the options' /ModDate in the document's Info dictionary (a new one
// when the trailer has none).
void stamp_mod_date(Document& doc, const WriteOptions& options);
// "D:YYYYMMDDHHmmSSZ" for seconds since 1970-01-01 00:00:00 UTC.
std::string pdf_date(std::int64_t seconds);
// Gives the trailer a two-element /ID, derived from the seed and a sample of
// the source bytes, unless it has one.
void ensure_id(Dict& trailer, std::uint64_t seed, std::span<const std::uint8_t> source);
// The same for a store, whose samples are read without mapping its pages in.
void ensure_store_id(Dict& trailer, std::uint64_t seed, const ByteStore& source);

// Every reference inside `object`, depth first, in the order they stand
// (a stream's dictionary only, never its data).
void collect_refs(const Object& object, const std::function<void(ObjRef)>& visit);
// A copy whose references are mapped to new numbers with generation 0;
// references the map does not hold become null.
Object renumber(const Object& object, const std::unordered_map<ObjRef, std::uint32_t>& map);
// Loads an object a second time while saving: it must still exist and still
// be (or not be) a stream.
CosResult<SharedObject> reread(ObjectReader& reader, std::uint32_t num, std::uint16_t gen, bool expect_stream);

// --- Savers ---

// A new self-contained file holding the objects reachable from the trailer,
// numbered afresh from 1.
CosResult<Buffer> write_full(const Document& doc, const WriteOptions& options);
// The same bytes written to `fd` as they are made (never whole in memory);
// the number of bytes written.
CosResult<std::uint64_t> write_full_to(const Document& doc, const WriteOptions& options, int fd);
// Whether the document cannot be updated in place: it has no revision of
// its source to append to (new, or its cross-reference data rebuilt), its
// encryption changed, or a full rewrite was asked for.
bool rewrites_in_full(const Document& doc);
// The source bytes with the edited objects and a new cross-reference section
// appended; a full rewrite when the document cannot be updated in place.
CosResult<Buffer> write_incremental(const Document& doc, const WriteOptions& options);
// The two parts of those bytes: the source as it stands (`head`) and what
// the update appends to it (`tail`); a full rewrite has no head and the
// whole file as its tail. A caller that patches bytes of the update (a
// signature's placeholders) does so in `tail` before joining them.
struct Increment {
  SharedBuffer head;
  Buffer tail;
  // Both parts as one store, the head not copied (as write_incremental_shared).
  SharedBuffer joined() &&;
};
CosResult<Increment> write_increment(const Document& doc, const WriteOptions& options);
// The same bytes as one shared store that holds the source without copying
// it (a mapped source stays mapped, the update follows it in memory).
CosResult<SharedBuffer> write_incremental_shared(const Document& doc, const WriteOptions& options);

}  // namespace tavrel::cos::writer
