// Two open documents compared: their words diffed, their page pictures
// compared region by region, the report of the changes as a new document,
// and the changes marked as comments on the newer one.
#include <algorithm>

#include "engine/comments.h"
#include "engine/field_detection.h"
#include "engine/session.h"
#include "page_geometry.h"
#include "render/page_renderer.h"

namespace tavrel::engine {
namespace {

// Differences lighter than this in every channel are anti-aliasing, not
// change.
constexpr std::uint8_t kTolerance = 24;

// A renderer of the call's own over the current file bytes: the password
// the document was opened with, nothing else.
render::PageRenderer renderer_of(const Document& doc) {
  render::RenderConfig config;
  config.password = doc.render_config.password;
  config.encryption = doc.render_config.encryption;
  return render::PageRenderer(doc.bytes, std::move(config));
}

render::RenderedPage render(render::PageRenderer& renderer, std::size_t page, float scale, bool text) {
  render::raster::work_queue::Key request;
  request.page = page;
  request.scale = scale;
  request.text = text;
  return renderer.render(request);
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The comment marking a change on the newer document; none for a change
// with nowhere to go there.
std::optional<annot::NewAnnotation> mark_of(const compare::Change& change) {
  std::optional<annot::Shape> shape;
  if (!change.newer.rects.empty()) {
    annot::Shape::TextMarkup highlight;
    for (const compare::Rect& r : change.newer.rects)
      highlight.quads.push_back({r[0], r[3], r[2], r[3], r[0], r[1], r[2], r[1]});
    shape = annot::Shape{std::move(highlight)};
  } else if (change.newer.at) {
    const compare::Rect& r = *change.newer.at;
    shape = annot::Shape{annot::Shape::Note{annot::NoteIcon::Note, {r[0], r[3]}}};
  } else {
    return std::nullopt;
  }
  std::string contents;
  annot::Rgb color{};
  switch (change.kind) {
    case compare::Kind::Inserted:
      contents = "Inserted: " + quoted(change.newer.text);
      color = {0.2, 0.75, 0.3};
      break;
    case compare::Kind::Deleted:
      contents = "Deleted: " + quoted(change.older.text);
      color = {0.9, 0.25, 0.25};
      break;
    case compare::Kind::Replaced:
      contents = "Replaced: " + quoted(change.older.text) + " with " + quoted(change.newer.text);
      color = {0.2, 0.45, 0.95};
      break;
  }
  return annot::NewAnnotation{change.newer.page,   std::move(*shape), color, std::nullopt, 1, 1,
                              std::move(contents), "Compare"};
}

}  // namespace

std::vector<compare::Word> Document::words() const {
  std::vector<compare::Word> out;
  render::PageRenderer renderer = renderer_of(*this);
  for (std::size_t page = 0; page < info.pages.size(); ++page) {
    const render::RenderedPage rendered = render(renderer, page, 1, true);
    if (!rendered.text) continue;
    for (forms::detect::Word& w : js::page_words(*rendered.text, info.pages[page]))
      out.push_back({std::move(w.text), page, w.rect});
  }
  return out;
}

EditResult<compare::Comparison> Session::compare(DocId older, DocId newer) const {
  const Document* a = get(older);
  const Document* b = get(newer);
  if (!a || !b) return std::unexpected(EditError::no_such_document());
  return compare::compare(a->words(), b->words());
}

EditResult<std::vector<VisualDifference>> Session::compare_visual(DocId older, DocId newer, float dpi) const {
  const Document* a = get(older);
  const Document* b = get(newer);
  if (!a || !b) return std::unexpected(EditError::no_such_document());
  render::PageRenderer old_pages = renderer_of(*a), new_pages = renderer_of(*b);
  // Written so that a NaN takes the upper bound.
  const float scale = std::max(18.0f, std::min(150.0f, dpi)) / 72.0f;
  std::vector<VisualDifference> out;
  const std::size_t pages = std::min(a->info.pages.size(), b->info.pages.size());
  for (std::size_t page = 0; page < pages; ++page) {
    const render::RenderedPage old_raster = render(old_pages, page, scale, false);
    const render::RenderedPage new_raster = render(new_pages, page, scale, false);
    if (old_raster.error || new_raster.error) continue;
    const auto regions =
        compare::visual_regions({new_raster.pixels.bytes(), new_raster.width, new_raster.height},
                                {old_raster.pixels.bytes(), old_raster.width, old_raster.height}, kTolerance);
    const PageGeometry g(b->info.pages[page]);
    const double k = g.scale(new_raster.width);
    for (const compare::Region& r : regions) {
      const auto [ax, ay] = g.to_page(r[0], r[1], k);
      const auto [bx, by] = g.to_page(r[2], r[3], k);
      out.push_back({page, {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)}});
    }
  }
  return out;
}

EditResult<cos::SharedBuffer> Session::compare_report(DocId older, DocId newer) const {
  auto comparison = compare(older, newer);
  if (!comparison) return std::unexpected(comparison.error());
  const auto name = [this](DocId id) {
    const Document* d = get(id);
    return d ? d->name : std::string();
  };
  return create_from_text("Compare Report", compare::report(*comparison, name(older), name(newer)));
}

EditResult<std::size_t> Session::mark_differences(DocId older, DocId newer) {
  auto comparison = compare(older, newer);
  if (!comparison) return std::unexpected(comparison.error());
  Edit::Batch batch{"Mark differences", {}};
  for (const compare::Change& change : comparison->changes)
    if (auto mark = mark_of(change)) batch.edits.emplace_back(add_annotation_edit(std::move(*mark)));
  const std::size_t count = batch.edits.size();
  if (count == 0) return count;
  if (auto applied = apply(newer, std::move(batch)); !applied) return std::unexpected(applied.error());
  return count;
}

}  // namespace tavrel::engine
