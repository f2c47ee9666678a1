/*
 * Hands out the bytes of the embedded interface faces as read-only views; each accessor forwards
 * to a detail function, and the regular weight is the fallback face.
 */
#include "fonts/ui_faces.h"

#include "faces_embedded.h"

namespace tavrel::fonts::ui_faces {

std::span<const std::uint8_t> inter_regular() { return detail::fallback_face_bytes(); }
std::span<const std::uint8_t> inter_medium() { return detail::inter_medium_face_bytes(); }
std::span<const std::uint8_t> inter_semibold() { return detail::inter_semibold_face_bytes(); }
std::span<const std::uint8_t> jetbrains_mono() { return detail::jetbrains_mono_face_bytes(); }

}  // namespace tavrel::fonts::ui_faces
