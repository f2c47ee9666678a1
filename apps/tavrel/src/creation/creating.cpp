// New documents from the window: a blank page, the clipboard's image or
// text, and chosen image files confirmed in their dialog. The clipboard's
// image is read on a worker, since a large one takes its program seconds;
// converting runs on the window's thread, inside the frame.
#include <fmt/format.h>

#include <chrono>
#include <limits>

#include "app/room_context.h"
#include "create/document.h"
#include "create/pixels.h"
#include "creation/create_ui.h"
#include "files/files.h"
#include "platform/excerpt.h"
#include "platform/files.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;
namespace fs = std::filesystem;

// How long the frame waits for the clipboard's image before it shows the
// progress notice and goes on drawing.
constexpr std::chrono::milliseconds kClipboardWait{250};

// US Letter, in points.
constexpr double kLetterWidth = 612;
constexpr double kLetterHeight = 792;

template <class T>
std::expected<cos::SharedBuffer, std::string> as_made(engine::EditResult<T> made) {
  if (!made) return std::unexpected(std::string(made.error().display()));
  return std::move(*made);
}

// The bytes made opened as a tab named `name`; the error text otherwise.
std::optional<std::string> open_made(RoomContext cx, std::string name,
                                     std::expected<cos::SharedBuffer, std::string> made) {
  auto opened = cx.host.open_created(std::move(name), std::move(made));
  if (!opened) return std::move(opened.error());
  return std::nullopt;
}

void say_not_created(RoomContext cx, std::string_view why) {
  cx.notify(i18n::fmt(i18n::t("Couldn't create a PDF: {e}"), {{"e", why}}));
}

// A chosen file that could not be read: its full path and the system's text.
struct Unreadable {
  std::string path;
  std::string error;
};

// Reads the files in order, each under its path's last component; stops at
// the first that cannot be read.
std::expected<std::vector<engine::SourceFile>, Unreadable> read_images(const std::vector<fs::path>& paths) {
  std::vector<engine::SourceFile> files;
  for (const fs::path& path : paths) {
    auto bytes = platform::read_file_bytes(path);
    if (!bytes)
      return std::unexpected(Unreadable{platform::utf8_lossy(path.native()), files::read_error_text(bytes.error())});
    files.push_back(
        {platform::utf8_lossy(path.filename().native()), std::make_shared<const cos::Buffer>(std::move(*bytes))});
  }
  return files;
}

}  // namespace

namespace create_ui {

std::optional<double> ImageImport::resolution() const {
  switch (choice) {
    case ResolutionChoice::Image: return std::nullopt;
    case ResolutionChoice::Dpi72: return 72.0;
    case ResolutionChoice::Custom: return custom_resolution;
  }
  return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, std::string> png_from_rgba(std::size_t width, std::size_t height,
                                                                    std::span<const std::uint8_t> pixels) {
  constexpr std::size_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  if (width > kMax32 || height > kMax32) return std::unexpected(std::string("number too large to fit in target type"));
  std::size_t bytes = 0;
  if (width == 0 || height == 0 || __builtin_mul_overflow(width, height, &bytes) ||
      __builtin_mul_overflow(bytes, std::size_t{4}, &bytes) || bytes != pixels.size()) {
    return std::unexpected(std::string("the clipboard image is empty or malformed"));
  }
  return create::encode_png(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 4, pixels, 6);
}

std::string images_document_name(const std::vector<engine::SourceFile>& files) {
  if (files.size() == 1) return fmt::format("{}.pdf", create::title_of(files.front().name));
  return "Images.pdf";
}

std::unique_ptr<platform::Clipboard> window_clipboard(ui::Context* const& window) {
  return platform::system_clipboard(
      [&window]() -> std::optional<std::string> {
        if (window == nullptr) return std::nullopt;
        return window->clipboard_text();
      },
      [&window](std::string text) {
        if (window != nullptr) window->copy_text(std::move(text));
      });
}

void create_blank(RoomContext cx) {
  if (auto failed = open_made(cx, "Untitled.pdf", as_made(cx.session.create_blank(kLetterWidth, kLetterHeight, 1)))) {
    say_not_created(cx, *failed);
  }
}

void from_clipboard(RoomContext cx) {
  Creation& creation = cx.state<Creation>();
  // One read at a time: the one running answers this command too.
  if (creation.clipboard_read) return;
  if (platform::Clipboard* source = cx.host.clipboard()) {
    creation.clipboard_read = std::async(std::launch::async, [source] { return source->image(); });
    if (creation.clipboard_read->wait_for(kClipboardWait) != std::future_status::ready) {
      cx.status.progress = ui::widgets::Progress{std::string(i18n::t("Reading the clipboard…")), 0, false};
      return;
    }
  }
  take_clipboard(cx);
}

void take_clipboard(RoomContext cx) {
  Creation& creation = cx.state<Creation>();
  std::optional<Clip> clip;
  std::optional<std::string> image_failure;
  if (creation.clipboard_read) {
    if (creation.clipboard_read->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // The notice's frames come while the worker reads.
      if (ui::Context* window = cx.host.window()) window->request_repaint_after(0.1);
      return;
    }
    auto image = creation.clipboard_read->get();
    creation.clipboard_read.reset();
    cx.status.progress.reset();
    if (!image) {
      // An image offered but not read (too large, failed, no answer) is not
      // taken as text instead: the clipboard's programs hand the same bytes
      // to a text reader.
      if (image.error().kind == platform::ClipError::Kind::Failed) return say_not_created(cx, image.error().text);
      image_failure = std::move(image.error().text);
    } else if (*image) {
      clip = std::visit([](auto& held) { return Clip(std::move(held)); }, **image);
    }
  }
  if (platform::Clipboard* clipboard = cx.host.clipboard()) {
    if (!clip) {
      // Text that is only white space is no text; other text is set as it
      // stands, its spaces kept.
      auto text = clipboard->text();
      if (text && !platform::trim_white_space(*text).empty()) clip = std::move(*text);
    }
  }
  if (!clip) {
    if (image_failure) return say_not_created(cx, *image_failure);
    return cx.notify_tr("The clipboard has no image or text");
  }
  if (auto failed = from_clip(cx, std::move(*clip))) say_not_created(cx, *failed);
}

std::optional<std::string> from_clip(RoomContext cx, Clip clip) {
  if (auto* text = std::get_if<std::string>(&clip)) {
    return open_made(cx, "Clipboard.pdf", as_made(cx.session.create_from_text("Clipboard", *text)));
  }
  std::vector<std::uint8_t> png;
  if (auto* pixels = std::get_if<platform::ClipPixels>(&clip)) {
    auto encoded = png_from_rgba(pixels->width, pixels->height, pixels->rgba);
    if (!encoded) return std::move(encoded.error());
    png = std::move(*encoded);
  } else {
    png = std::move(std::get<platform::ClipPng>(clip).bytes);
  }
  const std::vector<engine::SourceFile> images{{"Clipboard.png", std::make_shared<const cos::Buffer>(std::move(png))}};
  return open_made(cx, "Clipboard.pdf", as_made(cx.session.create_from_images(images)));
}

void images_dialog(RoomContext cx) {
  Ask request;
  request.kind = AskKind::OpenMany;
  request.title = std::string(i18n::t("Choose images"));
  request.filters = {
      {std::string(i18n::t("Images")), {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"}}};
  cx.host.ask(std::move(request), std::nullopt, [](RoomContext cx, Paths paths) {
    auto files = read_images(paths);
    if (!files) {
      cx.notify(i18n::fmt(i18n::t("Couldn't read {name}: {e}"),
                          {{"name", platform::excerpt(files.error().path)}, {"e", files.error().error}}));
      return;
    }
    begin_import(cx, std::move(*files));
  });
}

std::optional<std::string> begin_import_paths(RoomContext cx, std::vector<std::string> paths) {
  auto files = read_images(std::vector<fs::path>(paths.begin(), paths.end()));
  if (!files) {
    return fmt::format("Couldn't read {}: {}", platform::excerpt(files.error().path), files.error().error);
  }
  begin_import(cx, std::move(*files));
  return std::nullopt;
}

void begin_import(RoomContext cx, std::vector<engine::SourceFile> files) {
  if (files.empty()) return;
  cx.state<Creation>().import = ImageImport{std::move(files)};
  cx.dialog = Dialog{Dialog::Kind::CreateImages};
}

void create_pending(RoomContext cx) {
  std::optional<ImageImport>& import = cx.state<Creation>().import;
  if (!import) return;
  std::vector<engine::SourceFile> files = std::move(import->files);
  const std::optional<double> resolution = import->resolution();
  import.reset();
  from_images(cx, std::move(files), resolution);
}

void from_images(RoomContext cx, std::vector<engine::SourceFile> files, std::optional<double> resolution) {
  if (files.empty()) return;
  std::string name = images_document_name(files);
  if (auto failed =
          open_made(cx, std::move(name), as_made(cx.session.create_from_images_with_resolution(files, resolution)))) {
    say_not_created(cx, *failed);
  }
}

}  // namespace create_ui
}  // namespace tavrel::desktop
