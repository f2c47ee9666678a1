// TextDevice: a MuPDF drawing device that draws nothing and records every
// glyph the interpreter shows (filled, stroked or invisible, in a colour, a
// pattern or a shading; text that only clips is left out), with its Unicode
// text, its box and its direction.
#pragma once

#include <mupdf/fitz.h>

#include <exception>
#include <vector>

#include "render/text_extraction.h"

namespace tavrel::render::mupdf {

struct GlyphRecorder {
  std::vector<text::ExtractedGlyph> glyphs;
  // Whether each glyph is written to standard error (read once per page).
  bool debug = text::text_debugging();
  // A failure inside a device call (out of memory), rethrown after the run.
  std::exception_ptr failure;
};

// A new device that appends to `recorder`, which must outlive it. Called
// outside fz_try; throws std::bad_alloc when MuPDF cannot make it.
fz_device* new_text_device(fz_context* ctx, GlyphRecorder& recorder);

}  // namespace tavrel::render::mupdf
