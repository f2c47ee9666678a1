// Field detection over a document's pages: each page rendered for its
// words, its shapes and widgets handed to the detector, and the proposals
// added as one undoable step.
#include "engine/field_detection.h"

#include <algorithm>
#include <cmath>

#include "engine/session.h"
#include "forms/author.h"
#include "platform/text.h"
#include "render/page_renderer.h"

namespace tavrel::js {
namespace {

// True for empty text as well, so a glyph without any text separates words just as a space does.
bool all_white(std::string_view text) { return platform::trim_white_space(text).empty(); }

}  // namespace

// Joins glyphs into words in the renderer's order, then maps each word's box from the displayed
// page, where y grows downwards, to the page's own coordinates, where y grows upwards.
std::vector<forms::detect::Word> page_words(const render::PageText& text, const engine::PageInfo& page) {
  struct Piece {
    std::string text;
    double x0, y0, x1, y1;
  };
  std::vector<Piece> pieces;
  // Remembers that white space came since the last kept glyph, because white glyphs leave no piece
  // behind that would show it.
  bool skipped = false;
  std::uint32_t last_line = 0;
  const auto& glyphs = text.glyphs();
  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    const render::TextGlyph& glyph = glyphs[g];
    if (all_white(glyph.text)) {
      skipped = true;
      continue;
    }
    const std::uint32_t line = g < text.lines().size() ? text.lines()[g] : 0;
    const bool gap = g < text.gaps().size() && text.gaps()[g];
    const bool underscores = glyph.text.find_first_not_of('_') == std::string::npos;
    // A run of underscores stays a word of its own, apart from the text it touches: "Name:____"
    // becomes "Name:" and "____", even with no space between them.
    const bool joins = !pieces.empty() && !skipped && line == last_line && !gap &&
                       underscores == (pieces.back().text.find_first_not_of('_') == std::string::npos);
    const render::Rect& r = glyph.rect;
    if (joins) {
      Piece& p = pieces.back();
      p.text += glyph.text;
      // std::fmin and fmax keep the word's own coordinate against a NaN.
      p.x0 = std::fmin(p.x0, r.x0);
      p.y0 = std::fmin(p.y0, r.y0);
      p.x1 = std::fmax(p.x1, r.x1);
      p.y1 = std::fmax(p.y1, r.y1);
    } else {
      pieces.push_back({glyph.text, r.x0, r.y0, r.x1, r.y1});
    }
    skipped = false;
    last_line = line;
  }

  // The floor keeps the divisions in to_user from dividing by zero on a page without width or
  // height.
  const double w = std::max(static_cast<double>(page.width), 0.001);
  const double h = std::max(static_cast<double>(page.height), 0.001);
  const double bx0 = page.crop_box.x0, by1 = page.crop_box.y1;
  const double bw = page.crop_box.x1 - page.crop_box.x0, bh = page.crop_box.y1 - page.crop_box.y0;
  // Turns a point into fractions of the displayed page, undoes the rotation, and scales the result
  // to the crop box. With a displayed size of 200 by 100, rotation 90 and a crop box from (0, 0)
  // to (100, 200), the point (50, 20) has u 0.25 and v 0.2, so s is 0.2 and t 0.75, which gives
  // (20, 50).
  const auto to_user = [&](double x, double y) -> std::pair<double, double> {
    const double u = x / w, v = y / h;
    double s = u, t = v;
    switch (page.rotation) {
      case 90: s = v, t = 1 - u; break;
      case 180: s = 1 - u, t = 1 - v; break;
      case 270: s = 1 - v, t = u; break;
      default: break;
    }
    return {bx0 + s * bw, by1 - t * bh};
  };
  std::vector<forms::detect::Word> out;
  out.reserve(pieces.size());
  for (Piece& p : pieces) {
    const auto [ax, ay] = to_user(p.x0, p.y0);
    auto [cx, cy] = to_user(p.x1, p.y1);
    if (std::isnan(cx)) cx = ax;
    if (std::isnan(cy)) cy = ay;
    // Flipping y, and any rotation, can swap which corner is the lower one, so the box is put in
    // order again.
    out.push_back({std::move(p.text), {std::min(ax, cx), std::min(ay, cy), std::max(ax, cx), std::max(ay, cy)}});
  }
  return out;
}

}  // namespace tavrel::js

namespace tavrel::engine {

// Proposes fields without changing the document. An empty page list means all pages, page numbers
// past the end are dropped, and an unknown id or a document without an editor yields no proposals.
std::vector<std::pair<std::size_t, forms::detect::Candidate>> Session::detect_fields(
    DocId id, std::span<const std::size_t> pages) const {
  std::vector<std::pair<std::size_t, forms::detect::Candidate>> out;
  const Document* doc = get(id);
  if (!doc || !doc->editor) return out;
  const cos::Document& graph = doc->editor->graph;
  const std::size_t count = doc->page_count();

  std::vector<std::size_t> chosen;
  if (pages.empty()) {
    for (std::size_t p = 0; p < count; ++p) chosen.push_back(p);
  } else {
    for (std::size_t p : pages)
      if (p < count) chosen.push_back(p);
  }
  if (chosen.empty()) return out;

  RenderConfig config;
  config.password = doc->render_config.password;
  config.encryption = doc->render_config.encryption;
  config.layers = doc->render_config.layers;
  // Prefers the bytes kept for display and falls back to the document's own bytes when there are
  // none.
  render::PageRenderer renderer(doc->display_bytes.get() ? doc->display_bytes.get() : doc->bytes, std::move(config));

  // Names in use, starting with the form's own. Each proposal's name is added below, so the
  // detector is told of it on the pages that follow.
  std::vector<std::string> taken;
  if (doc->fields)
    for (const FormField& field : *doc->fields) taken.push_back(field.name);
  // A page whose content shows no text has no words, and reading its text
  // would take as long as its content is, for nothing; only where the
  // renderer counts the pages as the document does.
  const bool same_pages = renderer.page_count() == count;
  for (std::size_t page : chosen) {
    const forms::detect::PageRead read = forms::detect::read_page(graph, page);
    const forms::detect::Shapes& shapes = read.shapes;
    std::vector<forms::detect::Word> words;
    if (read.may_show_text || !same_pages) {
      render::raster::work_queue::Key request;
      request.page = page;
      request.scale = 1;
      request.text = true;
      const render::RenderedPage rendered = renderer.render(request);
      if (rendered.text) words = js::page_words(*rendered.text, doc->info.pages[page]);
    }
    // Existing widgets of this page go to the detector along with the words and shapes, in the
    // page's own coordinates like the words.
    std::vector<forms::detect::Rect> widgets;
    if (doc->fields)
      for (const FormField& field : *doc->fields)
        for (const FormWidget& widget : field.widgets)
          if (widget.page == page) widgets.push_back(widget.rect);
    for (forms::detect::Candidate& found : forms::detect::detect(words, shapes, widgets, taken)) {
      taken.push_back(found.name);
      out.emplace_back(page, std::move(found));
    }
  }
  return out;
}

EditResult<std::vector<std::string>> Session::auto_detect_fields(DocId id, std::span<const std::size_t> pages) {
  return add_detected_fields(id, detect_fields(id, pages));
}

EditResult<std::vector<std::string>> Session::add_detected_fields(
    DocId id, std::span<const std::pair<std::size_t, forms::detect::Candidate>> found) {
  std::vector<std::string> names;
  // Finding nothing is a success with no names, and returning here keeps an empty batch from being
  // applied.
  if (found.empty()) return names;
  std::vector<Edit> edits;
  edits.reserve(found.size());
  for (const auto& [page, candidate] : found) {
    using forms::author::NewField;
    // Whatever is not a check box becomes a text field. Its flag is set only above a height of 30:
    // a box from y 100 to 130 leaves it false, one from 100 to 131 sets it.
    NewField kind = candidate.kind == forms::detect::kCheckBox
                        ? NewField{NewField::CheckBox{}}
                        : NewField{NewField::Text{candidate.rect[3] - candidate.rect[1] > 30.0}};
    edits.emplace_back(Edit::AddField{candidate.name, std::move(kind), page, candidate.rect});
    names.push_back(candidate.name);
  }
  // One batch makes all additions a single step, and the names are returned only when the whole
  // batch has been applied.
  if (auto applied = apply(id, Edit::Batch{"Detect form fields", std::move(edits)}); !applied)
    return std::unexpected(applied.error());
  return names;
}

}  // namespace tavrel::engine
