#include "render/fonts.h"

#include <atomic>
#include <string>

namespace tavrel::render {
namespace {

// Until the program's own face table is linked in, there is no face and
// every Japanese font goes to the interpreter's default resolver.
std::span<const std::uint8_t> no_face() { return {}; }

std::atomic<BuiltinFaceSource> face_source{&no_face};

}  // namespace

void set_builtin_face_source(BuiltinFaceSource source) {
  face_source.store(source ? source : &no_face, std::memory_order_release);
}

std::span<const std::uint8_t> builtin_face() { return face_source.load(std::memory_order_acquire)(); }

FontChoice choose_japanese_font(std::string_view name, bool serif) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.find("min") != std::string::npos) return FontChoice::BuiltinFace;
  for (std::string_view sans : {"goth", "kakugo", "kozgo", "kaku", "maru"}) {
    if (lower.find(sans) != std::string::npos) return FontChoice::DefaultResolver;
  }
  return serif ? FontChoice::BuiltinFace : FontChoice::DefaultResolver;
}

}  // namespace tavrel::render
