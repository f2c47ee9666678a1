// The inspector's view of an object-layer document: each object is read and
// converted into the inspector's own model the first time it is asked for,
// and kept (only as converted: the object layer's cache does not keep it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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

  // Reads and converts every live object ahead of a walk, on several
  // threads, when the document has enough objects for that to pay (and not
  // so many that holding all of them would be a burden). An object that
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
  struct Slot {
    std::uint32_t num = 0;
    std::uint16_t gen = 0;
    bool gen_known = false;
    bool read = false;
    std::unique_ptr<const Object> object;
  };

  Slot* slot(std::uint32_t num) const;
  // The slot's generation, looked up the first time.
  std::uint16_t generation(Slot& slot) const;
  // Reads through `doc`, the view's document or a copy of it.
  static void read(const cos::Document& doc, Slot& slot);

  cos::Document doc_;
  Dictionary trailer_;
  // One slot per live object number, ascending.
  mutable std::vector<Slot> slots_;
  // Object number to its slot's position (kNoSlot: none), when the numbers
  // are dense enough for a table; else the slots are searched.
  std::vector<std::uint32_t> positions_;
  mutable bool damaged_ = false;
};

}  // namespace tavrel::inspect::structure
