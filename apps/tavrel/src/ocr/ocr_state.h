// Recognizing text: the Recognize Text dialog's choices, kept for the whole
// run and not saved; the document job on its worker "tavrel-ocr", whose
// words land on the document as one undo step; and the batch that writes a
// searchable copy of many files into a folder on "tavrel-ocr-files".
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/batch.h"
#include "engine/ocr.h"
#include "engine/session.h"
#include "files/files.h"
#include "platform/error.h"

namespace tavrel::ui {
class Context;
}

namespace tavrel::desktop {

struct RoomContext;

namespace ocr_ui {

enum class OcrPages : std::uint8_t { All, Current, Range };

// Shared by the window and the document job's worker, each access under
// the mutex.
struct OcrProgress {
  std::mutex mutex;
  // Pages handled so far (the worker is on the next one) and the job's.
  std::size_t done = 0;
  std::size_t total = 0;
  // The pages in job order, or why none could be read; none while running.
  std::optional<std::expected<std::vector<engine::OcrPage>, std::string>> result;
};

// The running document job and the document it was started on.
struct OcrTask {
  std::shared_ptr<OcrProgress> progress;
  engine::DocId doc{};
};

// What recognises a page image: the shared engine, loaded on first use
// (tests put a fake one in its place); the engine's error text.
using Engine = std::function<std::expected<engine::RecognizeImage, std::string>()>;
// Starts a named, detached thread (platform::Thread::spawn in the program).
using Spawn = actions_ui::Spawn;
// Whether the model files are found (ocr::Models::find in the program).
using ModelsFound = std::function<bool()>;

struct OcrState {
  std::string language = "en";
  OcrPages pages = OcrPages::All;
  std::size_t from = 1;
  std::size_t to = 1;
  std::uint32_t dpi = 300;
  std::optional<OcrTask> task;
  actions_ui::Batch batch;
  // The last end message of either job: the other job's running text does
  // not replace it while its toast lasts.
  std::optional<std::string> ended;
  // Looked up once each time the dialog opens; none while it is closed.
  std::optional<bool> models_found;

  Engine engine;
  Spawn spawn;
  ModelsFound find_models;

  OcrState();
  ~OcrState();
};

// The settings the dialog's choices give a job or a batch.
engine::OcrSettings settings_of(const OcrState& state);
// The job's 0-based pages: none (every page) for All, the current page, or
// the range from..to; `current` is the active tab's page.
std::vector<std::size_t> job_pages(const OcrState& state, std::size_t current);
// The range pulled into 1 <= from <= to <= page count (0 counts as 1).
void clamp_range(OcrState& state, std::size_t page_count);

// The status line once a document job's words are placed.
std::string document_summary(const std::vector<engine::OcrPage>& pages, std::size_t words);

// The dialog's body and confirmation, the chosen files' handler and the
// per-frame step.
void plug_in(RoomContext cx);
// Starts the active document's job with the dialog's choices.
void start_ocr(RoomContext cx);
// Asks for the folder, then starts the batch.
void ocr_files(RoomContext cx, FileBatch files);
void ocr_files_into(RoomContext cx, FileBatch files, engine::OcrSettings settings, std::filesystem::path folder);
// Once a frame: the batch's progress or summary, then the document job's
// progress or its words applied; repaints while work runs.
void poll_ocr(RoomContext cx, ui::Context* ctx);

}  // namespace ocr_ui
}  // namespace tavrel::desktop
