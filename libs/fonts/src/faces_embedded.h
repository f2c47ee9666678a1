// The font files that the build embeds (see tools/embed_faces.cpp); the
// definitions are generated into the build tree.
#pragma once

#include <cstdint>
#include <span>

#include "fonts/faces.h"

namespace tavrel::fonts::detail {

// The handwriting face of typed signatures.
std::span<const std::uint8_t> script_face_bytes();
// The face for characters that the handwriting face lacks (Inter Regular,
// also the regular face of the desktop window).
std::span<const std::uint8_t> fallback_face_bytes();
// The other faces of the desktop window.
std::span<const std::uint8_t> inter_medium_face_bytes();
std::span<const std::uint8_t> inter_semibold_face_bytes();
std::span<const std::uint8_t> jetbrains_mono_face_bytes();
// The in-house faces.
std::span<const QuarnFont> quarn_table();

}  // namespace tavrel::fonts::detail
