/*
 * Recognises the text of one whole file held in memory and gives back the bytes to save.
 * recognize_file opens the bytes in a session of its own, runs a job over every page with the
 * caller's recogniser and applies the words as one edit. had_text and unreadable then sort the
 * pages' errors into skipped and failed.
 */
#include "engine/ocr_files.h"

#include <fmt/format.h>

#include "engine/session.h"

namespace tavrel::engine {

namespace {
// Must stay equal, letter for letter, to the error OcrJob::run_with gives a skipped page: had_text
// knows such a page by this text alone.
constexpr std::string_view kHasText = "the page already contains text";
}

bool had_text(const OcrPage& page) { return page.error && *page.error == kHasText; }

std::expected<FileResult, std::string> recognize_file(const Features& features, cos::SharedBuffer bytes,
                                                      const std::string& name, const OcrSettings& settings,
                                                      const RecognizeImage& recognize) {
  Session session(features);
  auto opened = session.open(name, std::nullopt, bytes, std::nullopt);
  if (!opened) return std::unexpected(opened.error().display());
  const Document* doc = session.get(*opened);
  if (!doc->editor || doc->unreadable) return std::unexpected(doc->unreadable.value_or(""));
  auto job = session.ocr_job(*opened, {}, settings);
  if (!job) return std::unexpected(std::string("the document could not be read"));
  FileResult result;
  result.pages = job->run_with(recognize, [](std::size_t, std::size_t) { return true; });
  auto words = session.apply_ocr(*opened, result.pages);
  if (!words) return std::unexpected(words.error().display());
  // No words means apply_ocr made no edit, so the buffer passed in is the result, byte for byte.
  if (*words == 0) {
    result.bytes = std::move(bytes);
    return result;
  }
  auto saved = session.checked_bytes(*opened, false);
  if (!saved) return std::unexpected(saved.error().display());
  result.bytes = std::move(*saved);
  return result;
}

std::optional<std::string> unreadable(const FileResult& file) {
  std::size_t failed = 0;
  const OcrPage* first = nullptr;
  for (const OcrPage& page : file.pages) {
    if (!page.error || had_text(page)) continue;
    ++failed;
    if (first == nullptr) first = &page;
  }
  // A single word anywhere makes the file readable: three failed pages beside one page with words
  // report nothing.
  if (first == nullptr || file.words() > 0) return std::nullopt;
  return fmt::format("{} page(s) could not be read: {}", failed, *first->error);
}

}  // namespace tavrel::engine
