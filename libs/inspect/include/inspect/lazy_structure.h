// The inspector's view of an object-layer document: each object is read and
// converted into the inspector's own model the first time it is asked for,
// and kept (only as converted: the object layer's cache does not keep it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "inspect/structure.h"

namespace tavrel::inspect::structure {

// Containers nest at most this deep in a conversion (an array level counts
// 1, a dictionary level 2).
inline constexpr std::uint32_t kMaxConversionDepth = 100;

// Documents with fewer live objects are read on demand only: starting
// threads would cost more than reading them.
inline constexpr std::size_t kPrefetchFrom = 512;
// Objects that each thread of a prefetch reads at least, and the most
// threads that read.
inline constexpr std::size_t kPrefetchPerReader = 512;
inline constexpr std::size_t kPrefetchThreads = 8;

// Converts an object-layer value. References are kept, never followed. A
// value given up is taken apart (its texts are moved, not copied).
Result<Object> convert(cos::Object&& object, std::uint32_t depth);
Result<Dictionary> convert_dict(cos::Dict&& dict, std::uint32_t depth);
Result<Object> convert(const cos::Object& object, std::uint32_t depth);
Result<Dictionary> convert_dict(const cos::Dict& dict, std::uint32_t depth);

class LazyStructure final : public Structure {
 public:
  // Converts the document's trailer first; fails when that conversion does.
  static Result<LazyStructure> create(cos::Document doc);
  LazyStructure(cos::Document doc, Dictionary trailer);

  LazyStructure(LazyStructure&&) noexcept = default;
  LazyStructure& operator=(LazyStructure&&) noexcept = default;

  const Dictionary& trailer() const override { return trailer_; }
  Result<const Object*> get_object(ObjRef id) const override;
  bool encrypted() const override;
  // In brief (see brief_page_nodes), a node not read in full already is
  // read with only the entries the walks read, and kept apart from the
  // objects get_object gives.
  Result<const Dictionary*> get_page_node(ObjRef id) const override;
  const Dictionary* brief_annotation(ObjRef id) const override;
  // Lets an annotation's brief reading go, so that a walk over many holds
  // only those it has read ahead and not yet taken.
  void done_with_annotation(ObjRef id) const override;
  // Read and let go so too, while annotations are read in brief: a form's
  // fields are mostly its widgets, and a walk over a few hundred thousand
  // then holds only the fields it is in.
  const Dictionary* brief_field(ObjRef id) const override;
  void done_with_field(ObjRef id) const override;
  // In brief, reads those of `ids` not read yet on several threads, when
  // there are kBriefAheadFrom of them and processors to spare (as
  // prefetch counts them); a reading that throws is left to be read when
  // asked for. Not to be called while another thread uses the view.
  void brief_ahead(std::span<const ObjRef> ids, Brief as) const override;
  // The threads that read ahead, the caller's included, whatever the
  // machine's load (for tests); nullopt: as many as pay.
  void set_ahead_readers(std::optional<std::size_t> readers) { ahead_readers_ = readers; }

  // Whether get_page_node and brief_annotation read in brief: for a
  // summary, which reads nothing else of its pages and annotations, not for
  // an overview that reads the pages' resources too (off by default).
  void read_in_brief(bool on) { brief_ = brief_annotations_ = on; }
  // Whether brief_annotation and brief_field read in brief, whatever
  // read_in_brief says of page nodes: an overview reads nothing of an
  // annotation or a field that a summary does not read either.
  void read_annotations_in_brief(bool on) { brief_annotations_ = on; }

  // Reads and converts every live object ahead of a walk, on several
  // threads, when the document has enough objects for that to pay (and not
  // so many that holding all of them would be a burden). Page-tree nodes
  // read in brief already, and, while annotations are read in brief, the
  // annotations that pages name are left out: the walk reads those in brief
  // a window at a time and lets each go, which holding them all in full
  // would defeat on a file of a few hundred thousand. So is every other
  // object that reads as an annotation (/Type /Annot, or /Subtype and /Rect
  // without a type), such as those an incremental save took off their
  // pages: the walk asks for few of them, if any. An object that
  // cannot be read counts as damage only once it is asked for, as if it
  // were read then; one whose reading threw is read again when asked for.
  // Encrypted documents are read on demand only: reading decrypts every
  // stream's data, which a walk mostly never needs. Not to be called while
  // another thread uses the view.
  //
  // `readers` threads read, the caller's included; by default as many as
  // pay: one for every kPrefetchPerReader objects, at most one more than
  // the processors idle at the time (none on a busy machine, where the
  // walk then reads on demand), at most kPrefetchThreads.
  void prefetch(std::optional<std::size_t> readers = std::nullopt);

  // Live objects in the document.
  std::size_t object_count() const { return slots_.size(); }
  // Whether some object that was asked for could not be loaded or converted.
  bool damaged() const { return damaged_; }
  // The object, as get_object gives it, except that one that cannot be read
  // does not count as damage.
  Result<const Object*> find(ObjRef id) const;
  const cos::Document& document() const { return doc_; }

 private:
  // A once-filled cell: empty until first read, then the converted object,
  // or nothing for good when loading or converting failed. The generation
  // is looked up once.
  // A file of a few hundred thousand objects has as many slots: the flags
  // share one byte.
  struct Slot {
    std::uint32_t num = 0;
    std::uint16_t gen = 0;
    bool gen_known : 1 = false;
    bool read : 1 = false;
    // How the object was read in brief (a Brief value), if it was.
    std::uint8_t brief_as : 2 = 0;
    std::unique_ptr<const Object> object;
    // The dictionary in brief, when it could be read so.
    std::unique_ptr<const Object> brief;
  };
  static_assert(sizeof(Slot) <= 24);

  Slot* slot(std::uint32_t num) const;
  // The slot's generation, looked up the first time.
  std::uint16_t generation(Slot& slot) const;
  // Reads through `doc`, the view's document or a copy of it.
  static void read(const cos::Document& doc, Slot& slot);
  // The dictionary under `id` with the entries `keep` takes (kind tells
  // the filters apart), when it is stored plainly and not read in full
  // already nor in brief by another filter.
  const Dictionary* brief(ObjRef id, std::uint8_t kind, bool (*keep)(std::string_view)) const;
  // For each slot, whether a page of the tree names its object in /Annots.
  std::vector<bool> named_annotations() const;
  // Reads the slot in brief as `kind`; touches no other slot.
  void read_brief(Slot& slot, std::uint8_t kind, bool (*keep)(std::string_view)) const;
  // Lets go of the reading of `id` in brief as `kind`, if it is one.
  void let_go(ObjRef id, std::uint8_t kind) const;

  cos::Document doc_;
  Dictionary trailer_;
  // One slot per live object number, ascending.
  mutable std::vector<Slot> slots_;
  // Object number to its slot's position (kNoSlot: none), when the numbers
  // are dense enough for a table; else the slots are searched.
  std::vector<std::uint32_t> positions_;
  mutable bool damaged_ = false;
  bool brief_ = false;
  bool brief_annotations_ = false;
  std::optional<std::size_t> ahead_readers_;
};

}  // namespace tavrel::inspect::structure
