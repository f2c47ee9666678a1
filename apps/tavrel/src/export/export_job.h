// Exporting pages to image or text files, or writing out the images they
// use: the Export dialog's settings kept for the whole run, the job its
// confirmation makes of the active document, the worker "tavrel-export"
// that writes the files, and the progress the frame shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog.h"
#include "engine/image_export.h"
#include "marks/page_range.h"
#include "platform/error.h"
#include "ui/i18n.h"

namespace tavrel::ui {
class Context;
}

namespace tavrel::desktop {

struct RoomContext;

namespace export_ui {

using engine::image_export::ImageFormat;

// The dialog's settings: kept between openings, not saved.
struct ExportDraft {
  double resolution = 150;
  marks_ui::PageRange pages;
  std::uint32_t min_image_size = 0;
  ImageFormat format = ImageFormat::Png;
  // Used while the format is JPEG.
  std::uint8_t quality = 85;
};

// Shared by the window and the worker, each access under the mutex. None
// until the worker reports; a message once it has finished.
struct ExportProgress {
  struct Report {
    std::size_t done = 0;
    std::size_t total = 0;
    std::optional<std::string> message;
  };
  std::mutex mutex;
  std::optional<Report> report;
};

// What the worker reads pages and images through (the engine's Exporter in
// the program; the tests put a fake in its place).
class ExportEngine {
 public:
  virtual ~ExportEngine() = default;
  virtual engine::image_export::Encoded image(std::size_t page, double dpi, ImageFormat format,
                                              std::uint8_t quality) = 0;
  virtual engine::image_export::Text text_of(std::span<const std::size_t> pages) = 0;
  virtual std::expected<create::extract::ImageExport, std::string> images(std::span<const std::size_t> pages,
                                                                          std::uint32_t min_side) = 0;
  // The resolution image() draws the page at.
  virtual double dpi_used(std::size_t page, double dpi) const = 0;
};
using MakeEngine = std::function<std::unique_ptr<ExportEngine>(const engine::image_export::ExportSource&)>;
// The engine's own, over the job's snapshot.
std::unique_ptr<ExportEngine> engine_of(const engine::image_export::ExportSource& source);

// Everything the worker needs, so that the document may change or close
// while it runs.
struct ExportJob {
  engine::image_export::ExportSource source;
  ExportKind kind = ExportKind::Image;
  // 0-based, ascending.
  std::vector<std::size_t> pages;
  double resolution = 150;
  ImageFormat format = ImageFormat::Png;
  std::uint8_t quality = 85;
  std::uint32_t min_image_size = 0;
  std::string stem;
  std::filesystem::path folder;
  std::string folder_text;
  ui::i18n::Lang lang = ui::i18n::english();
  std::shared_ptr<ExportProgress> progress;
};

// Starts a named, detached thread (platform::Thread::spawn in the program).
using Spawn = std::function<std::expected<void, platform::Error>(std::string name, std::function<void()> body)>;

// The room's state of the whole run.
struct ExportState {
  ExportDraft draft;
  // The one export whose progress the frame shows; none at start.
  std::shared_ptr<ExportProgress> tracked;
  Spawn spawn;
  MakeEngine make_engine;

  ExportState();
};

// A document's name without its trailing ".pdf", then ".PDF", extensions.
std::string export_base_name(std::string_view name);
// "{stem}_page_{page + 1}.png" (".jpg", ".tif").
std::string page_file_name(std::string_view stem, std::size_t page, ImageFormat format);
// The job of the active document with the dialog's kind and settings; none
// without an active document.
std::optional<ExportJob> job_of(RoomContext cx, ExportKind kind);

// The worker's body: writes the files and reports into the job's progress,
// always ending with its message; it never throws.
void run(const ExportJob& job, const MakeEngine& make_engine);

// The confirmation: the typing committed, a folder asked for, then the
// worker started on the job (a worker that cannot start says so).
void start_export(RoomContext cx, ExportKind kind);
void launch(RoomContext cx, ExportJob job, std::filesystem::path folder);
// Once a frame: the tracked export's progress, or its final message.
void poll_export(RoomContext cx, ui::Context* ctx);

// The dialog's body, the confirmation and the registrations.
void plug_in(RoomContext cx);

}  // namespace export_ui
}  // namespace tavrel::desktop
