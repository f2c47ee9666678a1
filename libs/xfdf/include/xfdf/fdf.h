// FDF: form values and comments written as an FDF file byte by byte, the
// FDF dictionary of an opened FDF file and its field tree read back, and the
// bounded self-contained copy of objects that comments travel as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cos/document.h"
#include "xfdf/data.h"

namespace tavrel::xfdf {

// The whole FDF file: header, the root object with the field entries (a
// flat list of full names) when `fields`, the comments as objects 2 onward
// when `comments`, the file name, the cross-reference table and trailer.
std::string export_fdf(const cos::Document& doc, bool comments, bool fields, std::string_view file_name);

// The PDF syntax of a string holding the text.
std::string pdf_string(std::string_view text);

// The entries of the FDF dictionary: "the file can't be read: no /Root"
// without a /Root reference, NotData without an FDF dictionary.
DataResult<cos::Dict> fdf_body(const cos::Document& doc);

// Appends (full name, value texts) for every field of a /Fields array and
// its /Kids, each node's pair before its kids' ones. A field without a
// string /T is skipped with its kids; fields more than 32 levels below the
// array are not read, and each field object is read once per walk.
void walk_fdf(const cos::Document& doc, const cos::Array& items, std::string_view prefix, ValueList& out);

// Bounds of a self-contained copy: levels of nesting (deeper values become
// Null) and objects made in one copy.
inline constexpr unsigned kMaxCopyDepth = 16;
inline constexpr std::size_t kMaxCopyObjects = 100'000;

// Self-contained copies of objects of a source document: references are
// replaced by copies of what they name, streams by Null, values nested more
// than 16 levels deep by Null. Each object of the source is copied once: a
// second reference to it reuses that copy. Every value made counts, reused
// ones again, and a copy that would make more than the limit fails.
class DeepCopy {
 public:
  explicit DeepCopy(const cos::Document& source, std::size_t limit = kMaxCopyObjects)
      : source_(source), limit_(limit) {}
  // None when the limit is passed; the values made so far still count.
  std::optional<cos::Object> copy(const cos::Object& object, unsigned depth = 0);
  std::size_t made() const { return made_; }
  // Takes back the count to an earlier figure (after a failed copy that the
  // caller leaves out).
  void rewind(std::size_t made) { made_ = made; }

 private:
  struct Copied {
    cos::Object object;
    std::size_t count = 0;
  };
  const cos::Document& source_;
  std::size_t limit_;
  std::size_t made_ = 0;
  std::unordered_map<std::uint32_t, Copied> copies_;
};

}  // namespace tavrel::xfdf
