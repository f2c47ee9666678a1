// Page marks as the engine applies them: the records that the header and
// footer, watermark and background edits carry, and the rows that apply them
// and remove marks.
#pragma once

#include <optional>

#include "edit/marks.h"
#include "engine/features.h"
#include "engine/images.h"

namespace tavrel::engine {

// The settings of a watermark edit; with a file, its picture replaces the
// settings' picture and the text is ignored.
struct WatermarkRecord {
  edit::WatermarkSettings settings;
  std::optional<MarkFile> file;
};

struct BackgroundRecord {
  edit::BackgroundSettings settings;
  std::optional<MarkFile> file;
};

// The header-and-footer, watermark, background and remove-marks rows, the
// marks the document holds, and the added items with their rows.
void plug_marks(Features& features);

}  // namespace tavrel::engine
