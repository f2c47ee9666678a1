// Fonts from bytes: named font data and families that list their faces in
// order, the first face first and the others as fallbacks for the glyphs it
// lacks. The built-in set holds Inter and JetBrains Mono.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/guarded.h"
#include "platform/mapping.h"
#include "ui/types.h"

namespace tavrel::ui {

// A font file read only while something draws from it: the system's script
// faces (the CJK collection alone is about 19 MiB) that most sessions never
// draw a letter of.
class FaceFile {
 public:
  FaceFile(std::filesystem::path path, std::size_t max_bytes) : path_(std::move(path)), max_bytes_(max_bytes) {}
  // The file's bytes: the copy in use, else read now; null when the file is
  // gone, unreadable or larger than the limit.
  SharedBytes read() const;
  // The file mapped in place of a copy, for readers that touch a small part
  // of it (the glyph atlas takes a few hundred of its glyphs): only the pages
  // read cost memory. Null under the same conditions as read().
  std::shared_ptr<const platform::FileMapping> map() const;
  // Whether a copy is in use.
  bool in_memory() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::size_t max_bytes_;
  mutable platform::Guarded<std::weak_ptr<const std::vector<std::uint8_t>>> copy_;
};

// A face's bytes: a copy in memory, or data compiled into the program, read
// in place (a copy of the compiled-in faces was 1.5 MB of heap beside the
// pages read to make it).
using FaceBytes = std::shared_ptr<const std::span<const std::uint8_t>>;
// The bytes of `copy`, which they keep; null for null.
FaceBytes face_bytes(SharedBytes copy);
// Bytes that live as long as the program.
FaceBytes compiled_in_face(std::span<const std::uint8_t> bytes);
// The bytes of a mapped file, which they keep mapped: only the pages read
// cost memory. Null for null.
FaceBytes mapped_face(std::shared_ptr<const platform::FileMapping> mapping);

struct FontData {
  // The face's file as kept in memory; null when it is read on use (file).
  FaceBytes bytes;
  // Face index within a collection file.
  int index = 0;
  std::shared_ptr<const FaceFile> file;
  // The bytes, read from the file when they are not kept.
  FaceBytes get() const { return bytes ? bytes : file ? face_bytes(file->read()) : nullptr; }
};

struct FontDefinitions {
  std::map<std::string, FontData> data;
  // Family name to face names; "proportional" and "monospace" always exist
  // after set_fonts (empty families fall back to the toolkit's own face).
  std::map<std::string, std::vector<std::string>> families;

  // Inter (regular, medium, semibold) and JetBrains Mono, with the families
  // "proportional", "medium", "semibold" and "monospace".
  static FontDefinitions builtin();
  // The framework's own fallbacks alone: the in-house Arabic faces, as the
  // families "proportional" and "monospace".
  static FontDefinitions defaults();
};

// A family at a size in points.
struct FontId {
  std::string family = "proportional";
  float size = 14;
  friend bool operator==(const FontId&, const FontId&) = default;
};

// The sizes in points whose glyphs the "proportional" family has ready from
// the first frame on (other families and sizes are built on first use, a
// frame later).
inline constexpr float kPreloadedFontSizes[] = {10.5f, 11, 12, 12.5f, 13, 13.5f, 14, 17};

}  // namespace tavrel::ui
