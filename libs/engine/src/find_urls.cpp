// "Create links from URLs": the addresses in the page text and the areas of
// the page they cover.
#include <algorithm>

#include "engine/link_safety.h"
#include "engine/session.h"
#include "render/page_renderer.h"

namespace tavrel::engine {

// Renders each page for its text, lets the plugged-in finder search the characters, and maps every
// match back to glyphs and from there to boxes on the page. Without a finder or display bytes the
// result is empty.
std::vector<links::FoundUrl> Session::find_urls(DocId id) const {
  std::vector<links::FoundUrl> out;
  const Document* doc = get(id);
  if (!doc || !features_.annotations.find_urls || !doc->display_bytes) return out;
  render::PageRenderer renderer(doc->display_bytes, doc->render_config);
  std::vector<links::GlyphText> glyphs;
  for (std::size_t page = 0; page < doc->page_count(); ++page) {
    render::raster::work_queue::Key request;
    request.page = page;
    request.scale = 1;
    request.text = true;
    const render::RenderedPage rendered = renderer.render(request);
    if (!rendered.text || rendered.text->empty()) continue;
    const render::PageText& text = *rendered.text;
    // The buffer is refilled for each page, so glyph indexes refer to the current page only.
    glyphs.clear();
    glyphs.reserve(text.size());
    for (std::size_t g = 0; g < text.size(); ++g)
      glyphs.push_back(links::GlyphText{text.glyphs()[g].text, text.gaps()[g], text.lines()[g]});
    const links::PageCharacters chars = links::page_characters(glyphs);
    const PageInfo& info = doc->info.pages[page];
    for (const links::UrlMatch& match : features_.annotations.find_urls(chars.chars)) {
      if (!links::document_url(match.url)) continue;
      const auto range = links::matched_glyphs(chars, match);
      if (!range) continue;
      links::FoundUrl found{page, {}, match.url};
      // The range includes its last glyph while line_rects is given the index after it: glyphs 4
      // to 9 are passed as 4 and 10.
      for (const render::Rect& r : text.line_rects(range->first, range->second + 1)) {
        const auto quad = info.view_rect_to_quad(r.x0, r.y0, r.x1, r.y1);
        // The box starts as a single corner and grows over all of the quad's corners, so their
        // order does not matter.
        links::PageRect box{quad[0].first, quad[0].second, quad[0].first, quad[0].second};
        for (const auto& [x, y] : quad) {
          box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
        // Coverage is judged per rectangle: an address over two lines with a link on the first
        // still reports the second.
        const bool covered = std::any_of(doc->links.begin(), doc->links.end(), [&](const LinkItem& link) {
          return link.page == page && links::overlaps(box, link.rect);
        });
        if (!covered) found.rects.push_back(box);
      }
      if (!found.rects.empty()) out.push_back(std::move(found));
    }
  }
  return out;
}

}  // namespace tavrel::engine
