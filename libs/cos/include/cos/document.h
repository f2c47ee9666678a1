// The parsed PDF document: one shared file buffer, objects parsed lazily
// through the cross-reference index and cached, and every change kept in an
// edit overlay that is consulted before anything else.
//
// Reading is safe from several threads at once, on one document and on its
// clones; changing a document needs exclusive access to that copy. A clone
// shares the file bytes, the index and the caches, so it costs only its
// trailer and overlay.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cos/object.h"
#include "platform/guarded.h"

namespace tavrel::crypt {
class SecurityHandler;
struct EncryptionRequest;
}  // namespace tavrel::crypt

namespace tavrel::cos {
namespace parser {
struct Indirect;
}

using SharedObject = std::shared_ptr<const Object>;

// One entry of the cross-reference index.
struct XrefEntry {
  enum class Kind : std::uint8_t { Free, InUse, Compressed };

  std::uint64_t offset = 0;  // InUse: the byte offset as the file states it
  std::uint32_t stream = 0;  // Compressed: the object stream's number
  std::uint32_t index = 0;   // Compressed: the index within that stream
  std::uint16_t gen = 0;     // Free, InUse
  Kind kind = Kind::Free;

  static XrefEntry free(std::uint16_t gen) { return {0, 0, 0, gen, Kind::Free}; }
  static XrefEntry in_use(std::uint64_t offset, std::uint16_t gen) { return {offset, 0, 0, gen, Kind::InUse}; }
  static XrefEntry compressed(std::uint32_t stream, std::uint32_t index) {
    return {0, stream, index, 0, Kind::Compressed};
  }

  friend bool operator==(const XrefEntry&, const XrefEntry&) = default;
};

// The cross-reference index: object numbers to entries, ascending.
class XrefIndex {
 public:
  using Item = std::pair<std::uint32_t, XrefEntry>;

  XrefIndex() = default;
  // From entries in priority order: for a number given more than once, the
  // first entry wins.
  static XrefIndex from_priority_list(std::vector<Item> items);

  const XrefEntry* find(std::uint32_t num) const;
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  // The highest object number; 0 for an empty index.
  std::uint32_t highest() const { return items_.empty() ? 0 : items_.back().first; }
  std::vector<Item>::const_iterator begin() const { return items_.begin(); }
  std::vector<Item>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<Item> items_;
};

// One cross-reference section of the source file.
struct Revision {
  std::uint64_t xref_offset = 0;  // as the file states it
  bool is_stream = false;

  friend bool operator==(const Revision&, const Revision&) = default;
};

// A parsed object stream.
struct ObjStm {
  // (object number, offset in `data`, /First included), in header order.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> entries;
  SharedBuffer data;
  // The clamped /N: entry slots reserved for the stream.
  std::uint64_t slots = 0;
};

// One entry of the edit overlay.
struct Slot {
  enum class Kind : std::uint8_t { Live, Freed };

  Kind kind = Kind::Live;
  // Live: the generation written; Freed: the generation of the next use.
  std::uint16_t gen = 0;
  SharedObject object;  // Live only

  static Slot live(std::uint16_t gen, SharedObject object) { return {Kind::Live, gen, std::move(object)}; }
  static Slot freed(std::uint16_t gen) { return {Kind::Freed, gen, nullptr}; }
  bool is_live() const { return kind == Kind::Live; }
};

// An "N G obj" header found by scanning the bytes.
struct ObjectHeader {
  std::uint32_t num = 0;
  std::uint16_t gen = 0;
  std::uint64_t offset = 0;

  friend bool operator==(const ObjectHeader&, const ObjectHeader&) = default;
};

// Every object header in `data`, in file order: a run of digits at the start
// or after white space or '>', white space, digits, and the keyword obj.
// Headers whose number does not fit 32 bits are skipped.
std::vector<ObjectHeader> scan_object_headers(std::span<const std::uint8_t> data);

// One cross-reference section as read: its entries in file order (for a
// number given twice, the first counts), its trailer and its kind.
struct XrefSection {
  std::vector<std::pair<std::uint32_t, XrefEntry>> entries;
  Dict trailer;
  bool is_stream = false;
};

class Document;
class ObjectReader;
class ObjectScan;

using ObjectCache = platform::Guarded<std::unordered_map<std::uint32_t, SharedObject>>;
using ObjStmCache = platform::Guarded<std::unordered_map<std::uint32_t, std::shared_ptr<const ObjStm>>>;
using SharedHandler = std::shared_ptr<const crypt::SecurityHandler>;

// What an encrypted file is opened with: a password (none: the empty one),
// or the encryption that wrote it, whose file key reads it with no password
// checked (a file this program encrypted, read back without the password
// text). A view: what it names outlives the call it is passed to.
class Credential {
 public:
  Credential() = default;
  Credential(std::nullopt_t) {}                           // NOLINT(google-explicit-constructor)
  Credential(const std::optional<std::string>& password)  // NOLINT(google-explicit-constructor)
      : password_(password ? std::optional<std::string_view>(*password) : std::nullopt) {}
  Credential(const std::string& password) : password_(password) {}  // NOLINT(google-explicit-constructor)
  Credential(std::string_view password) : password_(password) {}    // NOLINT(google-explicit-constructor)
  Credential(const char* password) : password_(password) {}         // NOLINT(google-explicit-constructor)
  // No handler: no password either.
  static Credential of_encryption(const SharedHandler& handler) {
    Credential c;
    c.handler_ = &handler;
    return c;
  }

  const std::optional<std::string_view>& password() const { return password_; }
  // The encryption to read with, or null.
  const crypt::SecurityHandler* handler() const { return handler_ ? handler_->get() : nullptr; }
  const SharedHandler* shared_handler() const { return handler_ && *handler_ ? handler_ : nullptr; }

 private:
  std::optional<std::string_view> password_;
  const SharedHandler* handler_ = nullptr;
};

namespace document {
// The bytes an object holds outside `source` (strings, and stream data in
// other buffers), to depth 5.
std::uint64_t owned_bytes(const Object& object, const SharedBuffer& source, std::uint32_t depth = 0);
}  // namespace document

// Of a stored dictionary, its entries but one, and the sizes of the arrays
// that the array under that one holds (Document::stored_item_counts).
struct CountedEntries {
  Dict others;
  std::vector<std::uint64_t> sizes;
};

class Document {
 public:
  // The decode bound of a document that may be saved: 1 GiB.
  static constexpr std::uint64_t kDefaultStreamLimit = 1073741824;

  // A document with an empty page tree (object 1) and a catalog (object 2).
  static Document new_empty();
  // A document over `source` whose objects are found through `xref`.
  static Document from_index(SharedBuffer source, XrefIndex xref, Dict trailer, std::uint64_t header_offset = 0);

  // Opens a PDF file: reads its cross-reference data, or rebuilds the index
  // from the object headers when that data is unusable, noting each repair.
  static CosResult<Document> open(SharedBuffer bytes);
  static CosResult<Document> open_with_password(SharedBuffer bytes, std::string password);
  // With a decode bound below 1 GiB the document cannot be saved.
  static CosResult<Document> open_with_stream_limit(SharedBuffer bytes, const Credential& credential,
                                                    std::uint64_t stream_limit);
  // Reads the cross-reference table or stream at `offset`.
  static CosResult<XrefSection> read_section(std::span<const std::uint8_t> bytes, std::uint64_t stream_limit,
                                             std::uint64_t offset);

  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  ~Document();

  // A copy that shares the file bytes, index and caches, and owns its
  // trailer, counters and overlay (whose objects it shares).
  Document clone() const { return Document(*this); }

  // --- Reading (any thread) ---

  // The object under `num`: the overlay's, else loaded from the file. A
  // number without an object gives Null.
  CosResult<SharedObject> try_get(std::uint32_t num) const;
  // As try_get, for a reader that keeps its own copy of what it reads: an
  // object not in memory yet is loaded without being kept in the shared
  // cache.
  CosResult<Object> read_uncached(std::uint32_t num) const;
  // The object under `num` when it is in memory already (the overlay's, or
  // loaded and cached): shared, nothing loaded. None when it is not.
  std::optional<CosResult<SharedObject>> held(std::uint32_t num) const;
  // Object `num` as the file stores it in the clear, unedited and not in
  // memory, when it is a plain dictionary (in the file's body or in an
  // object stream): with only the entries whose keys
  // `keep` takes, the other values passed over unbuilt, and nothing kept.
  // For scans that tell many objects apart by a few entries. Nothing when
  // the object must be read the general way (try_get).
  std::optional<Object> stored_entries(std::uint32_t num, bool (*keep)(std::string_view)) const;
  // Of object `num` stored so, the entries but `key`, and the sizes of the
  // arrays that the array under `key` holds directly (none for an item that
  // is not an array; no sizes when `key` is missing or no array), counted
  // without building them: for a check of a large value's size before it
  // is read. Nothing when the object must be read to tell (try_get), for
  // instance when an item is a reference.
  std::optional<CountedEntries> stored_item_counts(std::uint32_t num, std::string_view key) const;
  // Where object `num` is stored in the clear and unedited: the bytes that
  // hold it and the offset of its "N G obj" header in the file, or, for an
  // object in an object stream, of its value in the stream's decoded data
  // (the stream decoded and kept as a read of the object would). None for
  // an edited, encrypted or absent object, and when the stream is unusable.
  // For readers that build values of their own straight from the bytes.
  struct StoredAt {
    SharedBuffer bytes;
    std::uint64_t offset = 0;
    bool in_stream = false;
  };
  std::optional<StoredAt> stored_at(std::uint32_t num) const;
  // Loads and keeps those of `numbers` not in memory yet, on up to
  // `threads` threads, as try_get would one by one; one that cannot be read
  // is left for try_get to give its error. For a pass about to read many
  // objects that need nothing of each other.
  void read_ahead(std::vector<std::uint32_t> numbers, std::size_t threads) const;
  // Takes the objects under `numbers` out of the shared cache (what still
  // holds one keeps it; a later read loads it again): for a pass that read
  // many objects it leaves no longer used.
  void let_go(std::span<const std::uint32_t> numbers) const;
  // As try_get, with Null for any error. The generation is not compared.
  SharedObject get(std::uint32_t num, std::uint16_t gen = 0) const;
  SharedObject get(ObjRef ref) const { return get(ref.num, ref.gen); }
  // A Reference gives the object it names (one step); any other value a
  // shared copy of itself.
  SharedObject resolve(const Object& value) const;
  // The trailer's /Root when it is a reference.
  std::optional<ObjRef> root() const;
  CosResult<std::shared_ptr<const ObjStm>> objstm(std::uint32_t num) const;
  // The generation of the overlay slot, else of the index entry; else 0.
  std::uint16_t generation(std::uint32_t num) const;
  std::optional<XrefEntry> xref_entry(std::uint32_t num) const;
  bool is_edited(std::uint32_t num) const { return overlay_.contains(num); }
  // The numbers of all overlay slots, ascending, live and freed.
  std::vector<std::uint32_t> modified_objects() const;
  // The numbers of all live objects, ascending.
  std::vector<std::uint32_t> object_numbers() const;
  // Where each stored revision of the file ends: just after its "%%EOF" and
  // line end; strictly ascending.
  std::vector<std::uint64_t> revision_ends() const;
  // Empties the caches that this copy shares with its clones, so that what
  // was loaded is loaded again when next asked for; objects already handed
  // out stay valid. For a family of copies that is kept but seldom read,
  // such as the states an undo can go back to.
  void forget_loaded() const;
  // Tells which family of copies this document belongs to; keeps nothing alive.
  std::weak_ptr<const void> source_identity() const { return identity_; }

  // A copy with private caches that are trimmed after every load.
  ObjectReader object_reader() const;
  // Loads the listed objects lazily, in list order, through one ObjectReader.
  ObjectScan scan_objects_subset(std::vector<std::uint32_t> numbers) const;
  ObjectScan scan_objects_checked() const;
  // As scan_objects_subset, reading every object as the file stores it.
  ObjectScan scan_original_objects_subset(std::vector<std::uint32_t> numbers) const;

  // --- Changing (exclusive access to this copy) ---

  void set(std::uint32_t num, std::uint16_t gen, Object object);
  std::uint32_t add(Object object);
  std::uint32_t add(Dict dict) { return add(Object(std::move(dict))); }
  void free(std::uint32_t num, std::uint16_t gen);
  // Adds a repair note to this copy only (clones keep their list).
  void note_repair(std::string note);
  // A stream whose data are a part of a foreign buffer gets its own copy of
  // them, so this document never keeps another file's bytes alive.
  Object adopt(Object object) const;
  // Stores a changed copy of the dictionary (or stream dictionary) under num.
  CosResult<void> update_dict(std::uint32_t num, std::uint16_t gen, const std::function<void(Dict&)>& change);

  // --- Fields ---

  const SharedBuffer& source() const { return source_; }
  const XrefIndex& xref() const { return *xref_; }
  const std::vector<Revision>& revisions() const { return *revisions_; }
  const std::vector<std::string>& repair_notes() const { return *repair_notes_; }
  const Dict& trailer() const { return trailer_; }
  Dict& trailer_mut() { return trailer_; }
  const std::string& version() const { return version_; }
  std::uint64_t header_offset() const { return header_offset_; }
  std::uint64_t stream_limit() const { return stream_limit_; }
  // [0] the input handler (decrypts what is loaded), [1] the output handler.
  const std::array<SharedHandler, 2>& handlers() const { return handlers_; }
  // [0] the source's /Encrypt object number, [1] the one the next save writes.
  const std::array<std::optional<std::uint32_t>, 2>& encrypt_numbers() const { return encrypt_numbers_; }
  // The handler that encrypts the next save (none: unencrypted output), and
  // the /Encrypt object number that goes with it.
  const SharedHandler& output_handler() const { return handlers_[encryption_changed_ ? 1 : 0]; }
  std::optional<std::uint32_t> output_encrypt_number() const { return encrypt_numbers_[encryption_changed_ ? 1 : 0]; }
  const std::map<std::uint32_t, Slot>& overlay() const { return overlay_; }
  std::uint32_t next_number() const { return next_number_; }
  bool encryption_changed() const { return encryption_changed_; }
  bool full_rewrite_required() const { return full_rewrite_required_; }
  // Redaction and hidden-information removal need the next save to rewrite
  // the whole file.
  void require_full_rewrite() { full_rewrite_required_ = true; }
  // Removing the metadata asks the next save to write no /ModDate, which
  // would bring back a document information dictionary.
  bool mod_date_withheld() const { return mod_date_withheld_; }
  void withhold_mod_date() { mod_date_withheld_ = true; }

  // --- Encryption of the next save (a full rewrite) ---

  // Encrypts the next save with a new Standard security handler: makes sure
  // of an /ID, adds a new /Encrypt dictionary object in place of the old
  // one and installs the new handler for output. What is still loaded from
  // the source decrypts with the handler it was opened with.
  void set_encryption(const crypt::EncryptionRequest& request);
  // The next save is unencrypted; /ID stays.
  void remove_encryption();

 private:
  friend struct DocumentInternals;
  struct Identity {};
  struct HeaderIndex;

  Document();
  Document(const Document&);
  Document& operator=(const Document&) = delete;

  // Opening's steps.
  CosResult<void> read_chain(std::uint64_t startxref);
  bool has_catalog() const;
  CosResult<void> rebuild();
  CosResult<void> authenticate(const Object& encrypt, const Credential& credential);

  CosResult<SharedObject> load_from_file(std::uint32_t num) const;
  // What load_from_file loads, not cached.
  CosResult<Object> load_object(std::uint32_t num) const;
  CosResult<Object> read_in_use(std::uint32_t num, std::uint64_t offset) const;
  // The last object of number `num` that the file's headers hold and that
  // reads as that object; none when no header of it does.
  std::optional<parser::Indirect> read_by_header(std::uint32_t num) const;
  CosResult<Object> read_compressed(std::uint32_t num, const XrefEntry& entry) const;
  // The object stream holding `num` and the offset of its value there.
  CosResult<std::pair<std::shared_ptr<const ObjStm>, std::uint64_t>> compressed_at(std::uint32_t num,
                                                                                   const XrefEntry& entry) const;
  std::optional<std::uint64_t> resolve_length(std::uint32_t num) const;
  // Decryption of what is loaded from an encrypted file.
  void decrypt_loaded(Object& object, std::uint32_t num, std::uint16_t gen) const;
  const std::vector<std::pair<std::uint32_t, std::uint64_t>>& header_positions() const;
  // Gives the header index a scan already made.
  void seed_header_index(const std::vector<ObjectHeader>& headers);

  // Shared by every clone.
  SharedBuffer source_;
  std::shared_ptr<const Identity> identity_;
  std::shared_ptr<const XrefIndex> xref_;
  std::shared_ptr<const std::vector<Revision>> revisions_;
  std::shared_ptr<const std::vector<std::string>> repair_notes_;
  std::shared_ptr<ObjectCache> object_cache_;
  std::shared_ptr<ObjStmCache> objstm_cache_;
  std::array<SharedHandler, 2> handlers_;
  std::shared_ptr<HeaderIndex> header_index_;

  // Owned by this copy.
  Dict trailer_;
  std::string version_ = "1.7";
  std::uint64_t header_offset_ = 0;
  std::uint64_t stream_limit_ = kDefaultStreamLimit;
  std::array<std::optional<std::uint32_t>, 2> encrypt_numbers_;
  std::map<std::uint32_t, Slot> overlay_;
  std::uint32_t next_number_ = 1;
  bool encryption_changed_ = false;
  bool full_rewrite_required_ = false;
  bool mod_date_withheld_ = false;
};

// A copy of a document with private caches that stay small, for scans over
// many objects.
class ObjectReader {
 public:
  // `loaded`: the cache of the family `doc` was copied from, whose objects
  // are taken as they are instead of being read again (nothing is added to
  // it).
  explicit ObjectReader(Document doc, std::shared_ptr<ObjectCache> loaded = nullptr)
      : doc(std::move(doc)), loaded_(std::move(loaded)) {}

  // As Document::try_get, then trims the caches.
  CosResult<SharedObject> try_get(std::uint32_t num);
  SharedObject get(std::uint32_t num);

  Document doc;
  std::uint64_t objstm_mark = 0;

 private:
  void trim(std::uint32_t num, const CosResult<SharedObject>& loaded);
  std::shared_ptr<ObjectCache> loaded_;
  // The size of the object cache when last trimmed, and the bytes its
  // objects held then: a read that adds one object adds its bytes, so that
  // the cache is not walked whole after every read.
  std::size_t cache_mark_ = 0;
  std::uint64_t cached_bytes_ = 0;
};

struct ScanItem {
  std::uint32_t num = 0;
  std::uint16_t gen = 0;
  CosResult<SharedObject> object;
};

// Loads listed objects one by one through an ObjectReader; errors are items.
class ObjectScan {
 public:
  ObjectScan(ObjectReader reader, std::vector<std::uint32_t> numbers)
      : reader_(std::move(reader)), numbers_(std::move(numbers)) {}

  std::optional<ScanItem> next();

  class iterator {
   public:
    using value_type = ScanItem;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(ObjectScan* scan) : scan_(scan) { ++*this; }
    const ScanItem& operator*() const { return *item_; }
    const ScanItem* operator->() const { return &*item_; }
    iterator& operator++() {
      item_ = scan_->next();
      if (!item_) scan_ = nullptr;
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(const iterator& other) const { return scan_ == other.scan_; }

   private:
    ObjectScan* scan_ = nullptr;
    std::optional<ScanItem> item_;
  };
  iterator begin() { return iterator(this); }
  iterator end() { return iterator(); }

  ObjectReader& reader() { return reader_; }

 private:
  ObjectReader reader_;
  std::vector<std::uint32_t> numbers_;
  std::size_t at_ = 0;
};

}  // namespace tavrel::cos
