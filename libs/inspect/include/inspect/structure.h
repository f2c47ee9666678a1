// The read-only view through which the document inspector reads a PDF: a
// small object model of its own, its error, and the `Structure` interface
// that both the object-layer view and the fallback reader implement.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "cos/bytes.h"
#include "cos/ref.h"

namespace tavrel::inspect::structure {

using ObjRef = cos::ObjRef;

class Object;

struct Null {
  friend bool operator==(Null, Null) { return true; }
};

// A name's bytes, without the slash.
struct Name {
  std::string bytes;
  friend bool operator==(const Name&, const Name&) = default;
};

struct String {
  enum class Form : std::uint8_t { Literal, Hexadecimal };
  std::string bytes;
  Form form = Form::Literal;
  friend bool operator==(const String&, const String&) = default;
};

using Array = std::vector<Object>;

// Ordered entries; inserting a key that is present replaces its value in
// place. Large dictionaries keep an index so that lookups stay cheap.
class Dictionary {
 public:
  using Entry = std::pair<std::string, Object>;

  Dictionary() = default;
  Dictionary(const Dictionary& other);
  Dictionary(Dictionary&&) noexcept;
  Dictionary& operator=(const Dictionary& other);
  Dictionary& operator=(Dictionary&&) noexcept;
  ~Dictionary();

  const Object* get(std::string_view key) const;
  bool contains(std::string_view key) const { return get(key) != nullptr; }
  void insert(std::string key, Object value);
  // Room for this many entries in all.
  void reserve(std::size_t count);
  // A dictionary of entries whose keys the caller knows to be distinct, in
  // their order.
  static Dictionary from_distinct(std::vector<Entry> entries);

  // Defined below, where Object is complete.
  const std::vector<Entry>& entries() const;
  std::size_t size() const;
  bool empty() const;
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;

  friend bool operator==(const Dictionary& a, const Dictionary& b);

 private:
  std::optional<std::size_t> position(std::string_view key) const;
  void rebuild_index();

  std::vector<Entry> entries_;
  // Key to position, kept once the dictionary is large.
  std::unique_ptr<std::unordered_map<std::string, std::size_t>> index_;
};

// A stream: its dictionary and its content as stored in the file (still
// encoded). Making a stream sets /Length to the content's byte count.
class Stream {
 public:
  Stream() = default;
  Stream(Dictionary dict, cos::Bytes content);

  const Dictionary& dict() const { return dict_; }
  // The stored bytes; empty when the view lies outside its buffer.
  std::span<const std::uint8_t> content() const { return content_.span(); }

  friend bool operator==(const Stream& a, const Stream& b);

 private:
  Dictionary dict_;
  cos::Bytes content_;
};

// A value held on the heap that copies and compares as the value itself.
template <class T>
class Boxed {
 public:
  explicit Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}
  Boxed(const Boxed& other) : value_(std::make_unique<T>(*other.value_)) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    value_ = std::make_unique<T>(*other.value_);
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  ~Boxed() = default;

  const T& operator*() const { return *value_; }

  friend bool operator==(const Boxed& a, const Boxed& b) { return *a.value_ == *b.value_; }

 private:
  std::unique_ptr<T> value_;
};

class Object {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t { Null, Boolean, Integer, Real, Name, String, Array, Dictionary, Stream, Reference };
  // A stream, rare among the values and the largest of them, is boxed so
  // that every value takes two thirds of the room.
  using Variant = std::variant<Null, bool, std::int64_t, float, structure::Name, structure::String, structure::Array,
                               structure::Dictionary, Boxed<structure::Stream>, ObjRef>;

  Object() = default;
  Object(Null) {}
  Object(bool b) : v_(b) {}
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Object(T i) : v_(static_cast<std::int64_t>(i)) {}
  Object(float f) : v_(f) {}
  Object(structure::Name n) : v_(std::move(n)) {}
  Object(structure::String s) : v_(std::move(s)) {}
  Object(structure::Array a) : v_(std::move(a)) {}
  Object(structure::Dictionary d) : v_(std::move(d)) {}
  Object(structure::Stream s) : v_(Boxed<structure::Stream>(std::move(s))) {}
  Object(ObjRef r) : v_(r) {}
  // The value of type T constructed in place from `args`.
  template <class T, class... Args>
  explicit Object(std::in_place_type_t<T> type, Args&&... args) : v_(type, std::forward<Args>(args)...) {}

  static Object name(std::string_view bytes) { return Object(structure::Name{std::string(bytes)}); }
  static Object string(std::string_view bytes) { return Object(structure::String{std::string(bytes)}); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  const bool* as_bool() const { return std::get_if<bool>(&v_); }
  const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&v_); }
  const float* as_real() const { return std::get_if<float>(&v_); }
  const structure::Name* as_name() const { return std::get_if<structure::Name>(&v_); }
  const structure::String* as_string() const { return std::get_if<structure::String>(&v_); }
  const structure::Array* as_array() const { return std::get_if<structure::Array>(&v_); }
  const structure::Dictionary* as_dictionary() const { return std::get_if<structure::Dictionary>(&v_); }
  const structure::Stream* as_stream() const {
    const auto* boxed = std::get_if<Boxed<structure::Stream>>(&v_);
    return boxed ? &**boxed : nullptr;
  }
  const ObjRef* as_reference() const { return std::get_if<ObjRef>(&v_); }

  // The dictionary of a Dictionary or of a Stream.
  const structure::Dictionary* dict_of() const;
  // An Integer or a Real as a 32-bit float.
  std::optional<float> as_number() const;
  bool is_name(std::string_view bytes) const {
    const auto* n = as_name();
    return n && n->bytes == bytes;
  }

  const Variant& variant() const { return v_; }

  friend bool operator==(const Object& a, const Object& b) { return a.v_ == b.v_; }

 private:
  Variant v_;
};

inline Dictionary::Dictionary(Dictionary&&) noexcept = default;
inline Dictionary& Dictionary::operator=(Dictionary&&) noexcept = default;
inline const std::vector<Dictionary::Entry>& Dictionary::entries() const { return entries_; }
inline std::size_t Dictionary::size() const { return entries_.size(); }
inline bool Dictionary::empty() const { return entries_.empty(); }
inline void Dictionary::reserve(std::size_t count) { entries_.reserve(count); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::begin() const { return entries_.begin(); }
inline std::vector<Dictionary::Entry>::const_iterator Dictionary::end() const { return entries_.end(); }

// The name of a kind in error texts: "Null", "Boolean", "Integer", ...
std::string_view type_name(Object::Kind kind);

class StructureError {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t {
    ObjectNotFound,
    WrongType,
    ReferenceLimit,
    NestingLimit,
    ReferenceCycle,
    MissingKey,
  };

  static StructureError object_not_found(ObjRef id) { return StructureError(Kind::ObjectNotFound, id); }
  static StructureError wrong_type(Object::Kind expected, Object::Kind found) {
    StructureError e(Kind::WrongType);
    e.expected_ = expected;
    e.found_ = found;
    return e;
  }
  static StructureError reference_limit() { return StructureError(Kind::ReferenceLimit); }
  static StructureError nesting_limit() { return StructureError(Kind::NestingLimit); }
  static StructureError reference_cycle(ObjRef id) { return StructureError(Kind::ReferenceCycle, id); }
  static StructureError missing_key(std::string_view key) {
    StructureError e(Kind::MissingKey);
    e.key_ = std::string(key);
    return e;
  }

  Kind kind() const { return kind_; }
  // ObjectNotFound, ReferenceCycle: the object's id.
  ObjRef id() const { return id_; }
  // WrongType: the expected and the found kind.
  Object::Kind expected() const { return expected_; }
  Object::Kind found() const { return found_; }
  // MissingKey: the key's bytes.
  const std::string& key() const { return key_; }

  std::string display() const;

  friend bool operator==(const StructureError&, const StructureError&) = default;

 private:
  explicit StructureError(Kind kind, ObjRef id = {}) : kind_(kind), id_(id) {}
  Kind kind_;
  ObjRef id_{};
  Object::Kind expected_ = Object::Kind::Null;
  Object::Kind found_ = Object::Kind::Null;
  std::string key_;
};

template <class T>
using Result = std::expected<T, StructureError>;

// The entry under `key`, or the missing-key error.
Result<const Object*> required(const Dictionary& dict, std::string_view key);

// At most this many references are followed in one chain.
inline constexpr std::uint32_t kMaxReferenceChain = 127;
// Deeper page-tree nodes are skipped.
inline constexpr std::uint32_t kMaxPageTreeDepth = 256;
// The nodes a page-tree walk takes, the root and the pages included; the
// rest of a larger tree is left out, as the object layer's walk leaves it.
inline constexpr std::size_t kMaxPageTreeNodes = 1'000'000;
// Longest /Parent chain that the page-font collection follows.
inline constexpr std::uint32_t kMaxParentChain = 100;

// The end of a reference chain, with the id of the last reference followed
// (none when the object given was no reference).
struct Resolved {
  const Object* object = nullptr;
  std::optional<ObjRef> id;
};

// Page number (from 1) to the page's id.
using PageMap = std::map<std::uint32_t, ObjRef>;
// Font resource name to font dictionary.
using FontMap = std::map<std::string, const Dictionary*>;

// A read-only view of one document. Every object it hands out stays valid
// and unchanged for as long as the view lives. A view is used by one thread
// at a time.
// Objects asked for at once from which a view may read them ahead.
inline constexpr std::size_t kBriefAheadFrom = 256;

class Structure {
 public:
  virtual ~Structure();

  virtual const Dictionary& trailer() const = 0;
  virtual Result<const Object*> get_object(ObjRef id) const = 0;
  virtual bool encrypted() const = 0;
  // Follows a chain of references (at most 127) to the object it ends at. An
  // object that is no reference is given back as it is.
  virtual Result<Resolved> dereference(const Object& object) const;
  // The object under `id`, dereferenced, which must be a Dictionary.
  virtual Result<const Dictionary*> get_dictionary(ObjRef id) const;
  // The page-tree node or page under `id`, as get_dictionary gives it,
  // except that a view may leave out the entries that no walk of the page
  // tree reads: it keeps at least /Type, /Kids, /Count, /Parent, /Annots and
  // /Linearized.
  virtual Result<const Dictionary*> get_page_node(ObjRef id) const;
  // An annotation's dictionary in brief: the object under `id` when it is a
  // dictionary, less the entries that no reading of a page's annotations
  // takes (/Type, /Border, /BS, /AP, /P, /Popup, /StructParent); nothing
  // where the view reads no annotation so, and the caller then reads it as
  // any object.
  virtual const Dictionary* brief_annotation(ObjRef id) const;
  // The walk is done with what brief_annotation gave for `id`: the view may
  // let that reading go (the pointer is then no longer valid) and read it
  // again if it is asked for once more. By default it does nothing.
  virtual void done_with_annotation(ObjRef id) const;
  // A form field's dictionary in brief: the object under `id` when it is a
  // dictionary, with only the entries that the overview reads of a field
  // and of its first widget (/T, /FT, /Ff, /Kids, /V, /Rect, /P, /AA, /A,
  // /TU), and /Parent; nothing where the view reads no field so.
  // done_with_field lets it go as done_with_annotation does.
  virtual const Dictionary* brief_field(ObjRef id) const;
  virtual void done_with_field(ObjRef id) const;
  // Tells the view that a walk is about to ask for each of `ids` as a page
  // node (get_page_node), an annotation (brief_annotation) or a field
  // (brief_field), so that it may read them ahead, all at once; by default
  // it does nothing. Worth calling from kBriefAheadFrom of them.
  enum class Brief : std::uint8_t { PageNode = 1, Annotation = 2, Field = 3 };
  virtual void brief_ahead(std::span<const ObjRef> ids, Brief as) const;
  // The dictionary that the trailer's /Root references.
  virtual Result<const Dictionary*> catalog() const;
  // The pages reached through references from the catalog's /Pages, in
  // document order. Never fails: unreadable nodes are skipped.
  virtual PageMap get_pages() const;
  // The fonts of a page's resources and of those it inherits; the page's own
  // win over inherited ones of the same name. Fails only on the /Parent chain.
  virtual Result<FontMap> get_page_fonts(ObjRef page) const;
};

}  // namespace tavrel::inspect::structure
