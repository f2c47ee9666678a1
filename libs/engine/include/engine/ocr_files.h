// A file made searchable on its own: opened in an engine session of its
// own, every page recognised, and the bytes to write.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "cos/bytes.h"
#include "engine/features.h"
#include "engine/ocr.h"

namespace tavrel::engine {

// The file's pages and its bytes (the input's own when no word was found),
// or why it could not be made searchable (the open error, its read-only
// reason, or the engine's error of applying or saving).
std::expected<FileResult, std::string> recognize_file(const Features& features, cos::SharedBuffer bytes,
                                                      const std::string& name, const OcrSettings& settings,
                                                      const RecognizeImage& recognize);

// A file whose pages could not be read and that gained no word is not
// written as though it had been made searchable: "{n} page(s) could not be
// read: {first reason}". None for any other file.
std::optional<std::string> unreadable(const FileResult& file);

// Whether a page's note says it was skipped for the text it already has.
bool had_text(const OcrPage& page);

}  // namespace tavrel::engine
