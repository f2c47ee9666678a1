// The built-in face that stands in for Japanese Mincho-style fonts that a
// document uses without embedding them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tavrel::render {

// Gives the bytes of the built-in Japanese face (a TrueType or OpenType
// file, face index 0), or an empty span when the program carries none. The
// bytes must stay valid for the life of the process.
using BuiltinFaceSource = std::span<const std::uint8_t> (*)();

// Installs the source of the built-in face; null restores the default, the
// first of the program's own Japanese document faces (none in a build
// without them). Set it before documents are parsed.
void set_builtin_face_source(BuiltinFaceSource source);
std::span<const std::uint8_t> builtin_face();

enum class FontChoice : std::uint8_t { BuiltinFace, DefaultResolver };

// The substitution rule for a Japanese font that is not embedded: a name
// containing "min" (any case) gets the built-in face; one containing "goth",
// "kakugo", "kozgo", "kaku" or "maru" goes to the default resolver; any
// other name gets the built-in face when the descriptor's serif flag is set.
FontChoice choose_japanese_font(std::string_view name, bool serif);

}  // namespace tavrel::render
