/*
 * Turns an image file picked from disk into one edit of the document. The pickers share one path:
 * a request for a single file, a bounded read that reports its own failures, and a callback that
 * builds the edit. Adding a picture also leaves a note of which item to select, which the view's
 * upkeep picks up later. Replacing an image of the page content starts from a path already known,
 * so it skips the picker and uses the same read.
 */
#include "page_edit/added/add_image.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "files/files.h"
#include "page_edit/added/added_content.h"
#include "platform/files.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop::content_ui {

namespace {

namespace i18n = ui::i18n;
namespace fs = std::filesystem;

Ask image_ask(std::string_view title) {
  Ask ask;
  ask.kind = AskKind::OpenOne;
  ask.title = std::string(i18n::t(title));
  ask.filters = {
      {std::string(i18n::t("Images")), {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"}}};
  return ask;
}

std::string shown(const fs::path& path) { return platform::utf8_lossy(path.native()); }

// The picker for the active document; `use` gets the file read.
void pick(RoomContext room, std::string_view title, std::function<void(RoomContext, ChosenImage)> use) {
  // The callback is moved into the closure because the answer may come after this function has
  // returned. A file that could not be read ends here, as read_image has already told the user.
  room.ask_one(image_ask(title), room.active_doc(), [use = std::move(use)](RoomContext r, fs::path path) {
    if (auto image = read_image(r, path)) use(r, std::move(*image));
  });
}

}  // namespace

std::string image_name(const fs::path& path) { return platform::utf8_lossy(path.filename().native()); }

std::optional<ChosenImage> read_image(RoomContext room, const fs::path& path) {
  const auto too_large = [&] {
    room.notify(i18n::fmt(i18n::t("{path}: the file is larger than 256 MiB"), {{"path", shown(path)}}));
    return std::nullopt;
  };
  struct stat st {};
  // Refuses a large regular file without reading it. A failed stat or another kind of file goes on
  // to the read, which has the same limit and reports its own error.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uintmax_t>(st.st_size) > kMaxImageBytes) {
    return too_large();
  }
  auto bytes = platform::read_file_bytes(path, static_cast<std::size_t>(kMaxImageBytes));
  if (!bytes) {
    // The file may have grown since it was looked at.
    if (bytes.error().code() == EFBIG) return too_large();
    room.notify(i18n::fmt(i18n::t("Couldn't read {name}: {e}"),
                          {{"name", shown(path)}, {"e", files::read_error_text(bytes.error())}}));
    return std::nullopt;
  }
  ChosenImage out;
  out.name = image_name(path);
  // The bytes are shared and constant, so whoever holds the buffer can pass it on without copying
  // the picture.
  out.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  return out;
}

void add_image_dialog(RoomContext room) {
  pick(room, "Choose an image",
       [](RoomContext r, ChosenImage image) { add_image(r, std::move(image.name), std::move(image.bytes)); });
}

void replace_image_dialog(RoomContext room, engine::ItemRef item) {
  pick(room, "Replace image", [item](RoomContext r, ChosenImage image) {
    r.host.apply_edit(engine::Edit::ReplaceAddedImage{std::move(image.name), std::move(image.bytes), item});
  });
}

void choose_field_image(RoomContext room, std::string field) {
  pick(room, "Select Icon", [field = std::move(field)](RoomContext r, ChosenImage image) {
    // The field name is copied, since the closure keeps its own; the bytes are handed over.
    r.host.apply_edit(engine::Edit::SetButtonImage{field, std::move(image.bytes)});
  });
}

bool add_image(RoomContext room, std::string name, cos::SharedBuffer bytes) {
  // The active index is checked against the tabs as well, because it is used to index them
  // directly.
  if (!room.active || *room.active >= room.tabs.size()) return false;
  DocView& view = room.tabs[*room.active];
  const engine::Document* doc = room.session.get(view.doc_id);
  if (doc == nullptr) return false;
  const std::size_t page = view.page;
  // Counted before the edit: a new item goes after those already on the page, so with three there
  // its zero-based index is 3. Counting afterwards would point one too far.
  const std::size_t ordinal = count_on_page(doc->added, page);
  if (!room.host.apply_edit(engine::Edit::AddImage{std::nullopt, std::move(name), std::move(bytes), page})) {
    return false;
  }
  // The edit may have moved the tabs.
  if (room.active && *room.active < room.tabs.size()) {
    ContentView& content = room.tabs[*room.active].content;
    content.select_next = engine::ItemRef{page, ordinal};
  }
  // Reached after a successful edit; a refused one leaves the tool and the selection as they were.
  room.host.show_tool("edit");
  return true;
}

void replace_page_image(RoomContext room, std::size_t page, std::size_t image, const fs::path& path) {
  auto chosen = read_image(room, path);
  if (!chosen) return;
  room.host.apply_edit(engine::Edit::EditImage{engine::Edit::ImageEdit{engine::Edit::ImageEdit::Replace{
                                                   engine::SourceFile{std::move(chosen->name), chosen->bytes}}},
                                               page, image});
}

void plug_pickers(RoomContext room) {
  room.requests.handle<asks::AddImage>([room](asks::AddImage&) { add_image_dialog(room); });
  room.requests.handle<asks::ChooseFieldImage>(
      [room](asks::ChooseFieldImage& request) { choose_field_image(room, std::move(request.field)); });
  room.requests.handle<asks::ReplaceImage>(
      [room](asks::ReplaceImage& request) { replace_page_image(room, request.page, request.image, request.picture); });
}

}  // namespace tavrel::desktop::content_ui
