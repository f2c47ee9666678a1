// TextDevice: what MuPDF's content interpreter shows, followed operator by
// operator, recording every glyph (filled, stroked or invisible, in a
// colour, a pattern or a shading; text that only clips is left out) with its
// Unicode text, its box and its direction. Nothing is drawn, so nothing but
// the text and its placement is kept.
#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/text_extraction.h"

namespace tavrel::render::mupdf {

// What text extraction read of a document's font dictionaries beyond
// MuPDF's own reading of them, kept for its later pages. Used under the
// document's lock.
struct FontReadings;
std::shared_ptr<FontReadings> new_font_readings();

struct GlyphRecorder {
  std::vector<text::ExtractedGlyph> glyphs;
  // The document's readings, or none.
  FontReadings* fonts = nullptr;
  // Whether each glyph is written to standard error (read once per page).
  bool debug = text::text_debugging();
  // A failure inside an operator (out of memory), rethrown after the run.
  std::exception_ptr failure;
};

// The parts of a page, read in this order: content, comments, form
// fields.
enum class PagePart { Content, Comments, Fields };

// Records the glyphs one part of `page` shows, placed by `ctm` after the
// page's own transform, into `recorder`. A failure in the page's data ends
// the part and is returned as its message (what was read before stays);
// running out of memory is thrown, an interruption through `cookie` ends
// the part quietly. Called outside MuPDF's error handling.
std::optional<std::string> record_page_part(fz_context* ctx, pdf_page* page, PagePart part, fz_matrix ctm,
                                            fz_cookie* cookie, GlyphRecorder& recorder);

}  // namespace tavrel::render::mupdf
