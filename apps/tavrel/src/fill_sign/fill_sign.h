// Fill & Sign's state of the whole run: the saved signature and initials,
// the signature pad's working copy and the textures that show them; and
// what the room draws with it: the pad, the picture import, the typed
// previews and the "Sign yourself" entries.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fill_sign/records.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop {

struct DialogOutcome;
struct RoomContext;
namespace canvas {
struct PageStepCx;
}

namespace fill_sign {

// One texture and the saved value it shows.
struct TextureCache {
  std::optional<SavedSig> key;
  ui::TextureHandle texture;
};

struct FillSign {
  std::optional<SavedSig> signature;
  std::optional<SavedSig> initials;
  // The pad's working copy; it stays behind after Cancel.
  SigDraft draft;
  // Counts the pad's openings: a picture chosen for an earlier one is
  // dropped.
  std::uint64_t opening = 0;
  // The pad's previews, and each host's two entries (signature, initials).
  TextureCache pad;
  std::array<TextureCache, 2> pane;
  std::array<TextureCache, 2> bar;
  // The picture drawn under the pointer of the signature and initials tools.
  TextureCache under_pointer;
  // The pad's heading this frame.
  std::string heading;

  std::optional<SavedSig>& slot(bool for_initials) { return for_initials ? initials : signature; }
};

// Opens the pad on a new draft (`change`: on the saved value when there is
// one) for the signature or the initials.
void open_pad(RoomContext cx, bool initials, std::string_view author, bool change);

// The pad's body; true when it closes (Apply or Cancel).
bool pad_body(RoomContext cx, ui::Ui& ui, const ui::Tokens& colours);
// The pad's mode row and its bottom row (applied, cancelled).
void signature_pad(ui::Ui& ui, SigDraft& draft);
std::pair<bool, bool> pad_buttons(ui::Ui& ui, SigDraft& draft);
// Apply: the draft saved into its slot, the slot's tool chosen, the draft
// reset.
void apply(RoomContext cx);

// Starts the picker for a picture of the open pad.
void pick_signature_image(RoomContext cx);
// A chosen picture read, checked and freed of its white background into
// the draft; the error text when it could not be.
std::expected<void, std::string> import_picture(SigDraft& draft, const std::filesystem::path& path);
// What the picker's answer does for the pad opening `opening` of the slot
// `initials`: dropped unless that pad is still open, else imported (the
// status says how it went).
void picture_chosen(RoomContext cx, std::uint64_t opening, bool initials, const std::filesystem::path& path);

// The typed text in the handwriting face, centred on an RGBA image of the
// size (pixels of opaque black or transparent).
ui::ColorImage script_preview(std::string_view text, int width, int height);
// The texture of a picture (named "signature-image"), uploaded only when
// the cache shows another value.
ui::TextureHandle image_texture(ui::Context& ctx, const engine::SignatureImage& picture, TextureCache& cache);
// The texture of a typed preview `width` × `height` named `name`, likewise.
ui::TextureHandle typed_texture(ui::Context& ctx, const std::string& text, int width, int height, std::string_view name,
                                TextureCache& cache);
// `size` fitted into `box` keeping its aspect ratio, centred.
ui::Rect fitted(ui::Vec2 size, ui::Rect box);

// The entries for the saved signature and initials; the command chosen.
std::optional<std::string_view> signature_entries(ui::Ui& ui, FillSign& state, std::array<TextureCache, 2>& caches);

// A Fill & Sign tool on a page (the row "fill and sign placement"): its
// pointer and what its click adds.
bool placement_step(ui::Ui& ui, canvas::PageStepCx& cx);
// The selected signature picture shown cleanly while it is moved or resized
// (the row "signature picture drag preview").
bool drag_preview_step(ui::Ui& ui, canvas::PageStepCx& cx);

// Registers the pad, its requests and commands' answers, the settings keys
// and the entries of the tools panel and the quick bar.
void plug_in(RoomContext cx);

}  // namespace fill_sign
}  // namespace tavrel::desktop
