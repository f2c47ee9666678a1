// Pictures chosen from disk: adding one to the page, replacing an added
// picture or an image of the page content, and a push button's icon. Each
// picker asks for one image file for the document that is active when it
// opens; the answer is read on the window's thread (at most
// kMaxImageBytes) and becomes one edit of that document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/room_context.h"
#include "cos/bytes.h"
#include "engine/edit.h"

namespace tavrel::desktop {

namespace content_ui {

// A chosen image file larger than this is refused before it is read.
inline constexpr std::uintmax_t kMaxImageBytes = std::uintmax_t{256} << 20;

struct ChosenImage {
  // The path's last component as text; empty when it has none.
  std::string name;
  cos::SharedBuffer bytes;
};
// The path's last component as text (invalid UTF-8 replaced); empty when
// the path has none.
std::string image_name(const std::filesystem::path& path);
// Reads a chosen image; none, with the reason in the status, when it
// cannot be read or is too large.
std::optional<ChosenImage> read_image(RoomContext room, const std::filesystem::path& path);

// The pickers; each returns at once.
void add_image_dialog(RoomContext room);
void replace_image_dialog(RoomContext room, engine::ItemRef item);
void choose_field_image(RoomContext room, std::string field);

// Puts the picture on the active view's current page and selects it once
// it is there; false when there is no view or the engine refused it.
bool add_image(RoomContext room, std::string name, cos::SharedBuffer bytes);
// A chosen file replaces image `image` of the page.
void replace_page_image(RoomContext room, std::size_t page, std::size_t image, const std::filesystem::path& path);

// Registers the pickers' requests.
void plug_pickers(RoomContext room);

}  // namespace content_ui

}  // namespace tavrel::desktop
