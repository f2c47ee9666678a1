// Text-recognition jobs: a job prepared from an open document on the
// session's thread, run on any thread against the shared recogniser, and
// its words applied back as one undoable edit of invisible text layers.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cos/bytes.h"
#include "inspect/records.h"
#include "ocr/ocr.h"
#include "render/interpreter.h"

namespace tavrel::engine {

using PlacedWord = ::tavrel::ocr::PlacedWord;
using Recognizer = ::tavrel::ocr::Ocr;

// The keys the tools read and report them by are the field names.
struct OcrSettings {
  // Carried, not used by the run: English is the one language read.
  std::string language = "en";
  // Wanted resolution; clamped to 72..600 when used.
  float dpi = 300;
  bool skip_text_pages = true;
};

// The result of one page the run reached.
struct OcrPage {
  std::size_t page = 0;
  std::vector<PlacedWord> words;
  // Why the page was skipped or failed.
  std::optional<std::string> error;

  // The words' texts joined by one space.
  std::string text() const;
};

// Asked before each page (done, total) and once at the end; false stops.
using OcrProgress = std::function<bool(std::size_t done, std::size_t total)>;
// Recognises an RGBA raster made at `dpi`: what Recognizer::recognize does.
using RecognizeImage = std::function<std::expected<std::vector<::tavrel::ocr::Line>, ::tavrel::ocr::OcrError>(
    std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, float dpi)>;

// A self-contained job: nothing in it refers back to the session.
struct OcrJob {
  std::vector<inspect::PageInfo> geometry;
  std::size_t page_count = 0;
  // Per page: the highest pixel density (pixels per point) of its own
  // images, for the selected pages that have one.
  std::vector<std::optional<float>> density;
  std::vector<std::size_t> pages;
  OcrSettings settings;
  std::optional<std::string> password;
  // The encryption set in this session that reads the bytes instead.
  render::Encryption encryption;
  // The document's current file bytes.
  cos::SharedBuffer bytes;

  // One renderer for every page; per-page failures are the pages' errors.
  std::vector<OcrPage> run(const Recognizer& recognizer, const OcrProgress& progress) const;
  std::vector<OcrPage> run_with(const RecognizeImage& recognize, const OcrProgress& progress) const;
};

// One file of a batch: its pages and the bytes to write.
struct FileResult {
  std::vector<OcrPage> pages;
  cos::SharedBuffer bytes;
  std::size_t words() const;
};

namespace ocr {

// The model can be found; nothing is loaded.
bool available();
// The recogniser of the process, loaded on first use under a lock; a failed
// load is not kept, so the next call tries again.
std::expected<std::shared_ptr<const Recognizer>, std::string> engine();

}  // namespace ocr
}  // namespace tavrel::engine
