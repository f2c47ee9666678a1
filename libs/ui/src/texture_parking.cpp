// Textures that the frame does not draw (the pages a view keeps cached off
// screen) let go of their pixels in the renderer while the window is idle:
// the software OpenGL driver keeps every texture in the process's memory.
// Their pixels wait packed, a fraction of their size for pages of text, and
// go back to the renderer under the same handle before a frame draws them.
#include <cstdint>
#include <unordered_set>

#include "context_impl.h"
#include "filters/filters.h"

namespace tavrel::ui {
namespace {

// Smaller textures (icons, thumbnails, shaped text) are not worth a trip.
constexpr std::size_t kParkedFrom = 256 * 1024;

// zlib's fastest level: a page of text packs at hundreds of MB a second.
constexpr int kPackLevel = 1;

std::uint64_t handle_of(const ImDrawCmd& cmd) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID()));
}

template <typename Each>
void each_drawn(const ImDrawData* draw, Each&& each) {
  for (int l = 0; draw != nullptr && l < draw->CmdListsCount; ++l) {
    for (const ImDrawCmd& cmd : draw->CmdLists[l]->CmdBuffer) {
      if (cmd.UserCallback == nullptr && cmd.ElemCount > 0) each(handle_of(cmd));
    }
  }
}

std::vector<std::uint8_t> pack(std::span<const std::uint8_t> pixels) {
  // One part, on this thread: an idle window starts no threads to pack.
  return filters::encode_flate_parts(1, kPackLevel, [&](std::size_t, filters::FlateScratch&) {
    return filters::FlatePart{{}, pixels};
  });
}

}  // namespace

bool Context::park_undrawn_textures(std::chrono::nanoseconds budget) {
  Impl& d = *impl_;
  auto* backend = dynamic_cast<ParkingTextures*>(d.textures->backend);
  if (backend == nullptr || d.in_frame) return false;
  d.make_current();
  std::unordered_set<std::uint64_t> drawn;
  each_drawn(ImGui::GetDrawData(), [&](std::uint64_t handle) { drawn.insert(handle); });
  const auto start = std::chrono::steady_clock::now();
  bool parked_one = false;
  for (auto& [handle, state] : d.textures->parking) {
    if (state.parked || state.stays || drawn.contains(handle)) continue;
    const std::size_t bytes = backend->held_bytes(handle);
    if (bytes < kParkedFrom) continue;
    if (parked_one && std::chrono::steady_clock::now() - start >= budget) return true;
    const std::vector<std::uint8_t> pixels = backend->read_pixels(handle);
    std::vector<std::uint8_t> packed = pixels.size() == bytes ? pack(pixels) : std::vector<std::uint8_t>();
    // A picture that hardly packs (noise, photographs) costs more to bring
    // back than it gives.
    if (packed.empty() || packed.size() > bytes / 4 * 3) {
      state.stays = true;
      continue;
    }
    backend->let_go_of_pixels(handle);
    state.packed = std::move(packed);
    state.bytes = bytes;
    state.parked = true;
    ++d.textures->parked;
    parked_one = true;
  }
  return false;
}

std::size_t Context::held_texture_bytes(const TextureHandle& texture) const {
  const auto* backend = dynamic_cast<const ParkingTextures*>(impl_->textures->backend);
  return backend != nullptr && texture ? backend->held_bytes(texture.id()) : 0;
}

void Context::Impl::unpark_drawn(const ImDrawData* draw) {
  auto* backend = dynamic_cast<ParkingTextures*>(textures->backend);
  if (backend == nullptr) return;
  each_drawn(draw, [&](std::uint64_t handle) {
    const auto it = textures->parking.find(handle);
    if (it == textures->parking.end() || !it->second.parked) return;
    TextureRegistry::Parking& state = it->second;
    filters::StepResult pixels = filters::flate::inflate(state.packed, state.bytes, state.bytes);
    // Our own bytes always inflate whole; were they damaged, the texture
    // would still get pixels of its size.
    std::vector<std::uint8_t> got = pixels ? std::move(*pixels) : std::move(pixels.error().partial);
    got.resize(state.bytes);
    backend->take_back_pixels(handle, got);
    state.packed = {};
    state.parked = false;
    --textures->parked;
  });
}

}  // namespace tavrel::ui
