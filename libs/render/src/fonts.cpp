/*
 * Supplies the built-in face through a replaceable source function, and picks that face or the
 * default resolver from a font's name and serif flag.
 */
#include "render/fonts.h"

#include <atomic>
#include <string>

#include "fonts/faces.h"

namespace tavrel::render {
namespace {

// The first of the program's own faces for Japanese document text; none in
// a build without them.
std::span<const std::uint8_t> document_face() {
  // Looked up once, on the first call; an empty result is kept too.
  static const std::span<const std::uint8_t> face = [] {
    const auto faces = fonts::quarn::document_faces();
    return faces.empty() ? std::span<const std::uint8_t>() : faces.front()->data;
  }();
  return face;
}

std::atomic<BuiltinFaceSource> face_source{&document_face};

}  // namespace

void set_builtin_face_source(BuiltinFaceSource source) {
  // Null restores the default source, so builtin_face always has a function to call.
  face_source.store(source ? source : &document_face, std::memory_order_release);
}

std::span<const std::uint8_t> builtin_face() { return face_source.load(std::memory_order_acquire)(); }

FontChoice choose_japanese_font(std::string_view name, bool serif) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Tested before the sans names: "GothicMin" gives BuiltinFace whatever the serif flag says.
  if (lower.find("min") != std::string::npos) return FontChoice::BuiltinFace;
  for (std::string_view sans : {"goth", "kakugo", "kozgo", "kaku", "maru"}) {
    if (lower.find(sans) != std::string::npos) return FontChoice::DefaultResolver;
  }
  return serif ? FontChoice::BuiltinFace : FontChoice::DefaultResolver;
}

}  // namespace tavrel::render
