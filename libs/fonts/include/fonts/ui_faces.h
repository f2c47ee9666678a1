// The faces of the desktop window's text, compiled into the program from the
// Debian font packages. Each file is embedded once, whoever else uses it.
#pragma once

#include <cstdint>
#include <span>

namespace tavrel::fonts::ui_faces {

// Inter Regular: the same bytes as the face that typed signatures fall back on.
std::span<const std::uint8_t> inter_regular();
std::span<const std::uint8_t> inter_medium();
std::span<const std::uint8_t> inter_semibold();
std::span<const std::uint8_t> jetbrains_mono();

}  // namespace tavrel::fonts::ui_faces
