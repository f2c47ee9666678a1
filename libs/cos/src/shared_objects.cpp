/*
 * Compares objects strictly enough to tell whether they would be written the same, and adds shared
 * objects to a document. The comparison recurses through containers in step; adding clones only
 * where sharing does not suit the stream's buffer.
 */
#include "cos/shared_objects.h"

#include <bit>

#include "document_internals.h"

namespace tavrel::cos {
namespace {

bool alike(const Object& a, const Object& b, int depth);

// Order counts: the same entries in another order are unlike, as they would be written
// differently.
bool dicts_alike(const Dict& a, const Dict& b, int depth) {
  if (a.size() != b.size()) return false;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
    if (x->first != y->first || !alike(x->second, y->second, depth + 1)) return false;
  return true;
}

bool alike(const Object& a, const Object& b, int depth) {
  // Bounds the recursion: equal values nested deeper than 32 levels count as unlike.
  if (depth > 32 || a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Object::Kind::Real:
      // Compares bits, so 0.0 and -0.0 differ.
      return std::bit_cast<std::uint64_t>(*a.as_f64()) == std::bit_cast<std::uint64_t>(*b.as_f64());
    case Object::Kind::Array: {
      const Array& x = *a.as_array();
      const Array& y = *b.as_array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!alike(x[i], y[i], depth + 1)) return false;
      return true;
    }
    case Object::Kind::Dictionary: return dicts_alike(*a.as_dict(), *b.as_dict(), depth);
    case Object::Kind::Stream:
      return a.as_stream()->data == b.as_stream()->data && dicts_alike(a.as_stream()->dict, b.as_stream()->dict, depth);
    default: return a == b;
  }
}

}  // namespace

bool written_alike(const Object& a, const Object& b) { return alike(a, b, 0); }

std::uint32_t add_shared(Document& doc, SharedObject object) {
  if (!object) return doc.add(Object());
  // Cloned when the data is only part of a buffer other than the source.
  if (const Stream* s = object->as_stream();
      s && s->data.buffer && s->data.buffer != doc.source() && s->data.size() < s->data.buffer->size())
    return doc.add(object->clone());
  return DocumentInternals::add_shared(doc, std::move(object));
}

}  // namespace tavrel::cos
