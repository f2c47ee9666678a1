/*
 * Keeps one tab's position, find hits and image caches in step while the document changes, the
 * reader zooms or searches, and renders come in. An edit goes through page_changed or
 * document_changed, which mark images stale or drop them and empty pending_requests; receive then
 * accepts just the results still listed there and files them by the bits of their key. Text layers
 * that arrive this way feed refresh_find_page, which rebuilds that page's hits. Zooming and
 * stepping through hits do not scroll by themselves but leave a zoom_anchor or scroll_to behind.
 * Caches and hits name pages by index, so a new page list must go through document_changed.
 */
#include "canvas/view/doc_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/text.h"
#include "shell/logging.h"

namespace tavrel::desktop {
namespace {

// Stands for a size too large to count; as a total it is above each cache budget, so such a
// texture leaves no room instead of wrapping round to a small number.
constexpr std::size_t kMaxWord = std::numeric_limits<std::size_t>::max();

// Bytes of a texture as the texture manager reports its size.
std::size_t texture_bytes(const ui::TextureHandle& texture) {
  const ui::Vec2 size = texture.size();
  // Negative sides count as 0, because converting a negative float to an unsigned integer is
  // undefined.
  const auto w = static_cast<std::uint64_t>(std::max(size.x, 0.0f));
  const auto h = static_cast<std::uint64_t>(std::max(size.y, 0.0f));
  // A product of 2^62 or more counts as the largest word.
  if (w != 0 && h > (std::uint64_t{1} << 62) / w) return kMaxWord;
  const std::uint64_t n = w * h;
  // The division above still lets exactly 2^62 through: w = h = 2^31 passes it, and multiplying
  // that by 4 bytes a pixel would wrap to 0.
  if (n >= (std::uint64_t{1} << 62)) return kMaxWord;
  return static_cast<std::size_t>(n * 4);
}

// The maps store their handles differently (inside a PageTex, or bare for tiles), so the caller
// passes an accessor. It should return a reference, so that counting copies no handle.
template <class Map, class Texture>
void count_textures(const Map& map, Texture texture, std::size_t& count, std::size_t& bytes) {
  count = map.size();
  bytes = 0;
  for (const auto& entry : map) bytes = add_saturating(bytes, texture_bytes(texture(entry)));
}

// Gives 0.08 for 0.01 and 64 for infinity, but lets a NaN through, since each comparison with it
// is false. Callers therefore test for NaN themselves.
float clamp_zoom(float z) { return std::min(std::max(z, kMinZoom), kMaxZoom); }

// The point's place within a page rectangle, each fraction within 0..1.
ui::Vec2 fraction_in(ui::Rect r, ui::Vec2 p) {
  // The floor of 0.001 keeps an empty page rectangle from dividing by zero. On a page from x 100
  // to 500, a point at 200 gives 0.25, and one at 90 is clamped to 0.
  const float fx = (p.x - r.min.x) / std::max(r.width(), 0.001f);
  const float fy = (p.y - r.min.y) / std::max(r.height(), 0.001f);
  return {std::clamp(fx, 0.0f, 1.0f), std::clamp(fy, 0.0f, 1.0f)};
}

// A rectangle of 0 or more points, edges included.
bool contains(ui::Rect r, ui::Vec2 p) { return r.contains(p); }

}  // namespace

DocView::DocView(engine::DocId doc, std::span<const engine::PageInfo> pages, const ViewDefaults& defaults)
    : doc_id(doc),
      page_count(pages.size()),
      zoom(defaults.zoom),
      fit(defaults.fit),
      layout(defaults.layout),
      highlight_fields(defaults.highlight_fields) {
  page_heights.reserve(pages.size());
  for (const engine::PageInfo& p : pages) page_heights.push_back(p.height);
}

// With heights of 0, flash_match divides by its floor of 0.001, so a hit 100 points down a page
// gives fraction 1.
DocView::DocView(engine::DocId doc, std::size_t count) : doc_id(doc), page_count(count), page_heights(count, 0.0f) {}

void DocView::set_page(std::size_t p) {
  page = p;
  page_input = std::to_string(p + 1);
}

void DocView::document_changed(std::span<const engine::PageInfo> pages) {
  invalidate_content();
  page_count = pages.size();
  page_heights.clear();
  for (const engine::PageInfo& p : pages) page_heights.push_back(p.height);
  // Page 0 stands in for the last page of an empty document, so that the subtraction cannot wrap.
  // The tests below must therefore ask for page_count == 0 as well, or page 0 would pass as
  // existing. When a document shrinks to 4 pages, a reader on page 9 lands on 3.
  const std::size_t last = page_count == 0 ? 0 : page_count - 1;
  set_page(std::min(page, last));
  if (page_count == 0) {
    selected_pages.clear();
  } else {
    // The set is ordered, so everything from upper_bound on lies past the end: with last = 3, {1,
    // 3, 5, 8} keeps 1 and 3.
    selected_pages.erase(selected_pages.upper_bound(last), selected_pages.end());
  }
  if (page_anchor && (page_count == 0 || *page_anchor > last)) page_anchor.reset();
  // These requests name pages by their place in the old list, where the same index may now be
  // another page.
  scroll_to.reset();
  dest_target.reset();
  zoom_anchor.reset();
  flash.reset();
  dragged_pages.reset();
}

// The pointer leads into the edit itself, so it is good only as long as the edit lives.
const engine::AnnotRef* moved_comment(const engine::Edit& edit) {
  if (const auto* m = edit.as<engine::Edit::MoveAnnotation>()) return &m->annotation;
  if (const auto* r = edit.as<engine::Edit::ResizeAnnotation>()) return &r->annotation;
  return nullptr;
}

void SignatureDrag::applied(const engine::Edit& edit, std::uint64_t revision) {
  if (!signature_layers || !signature_key) return;
  const engine::AnnotRef* ref = moved_comment(edit);
  // The binding is a reference into signature_key, so assigning the revision below updates the key
  // in place; a copy would leave the layers tied to the old revision.
  auto& [at, page, index] = *signature_key;
  if (ref == nullptr || ref->page != page || ref->index != index) return;
  at = revision;
  signature_layers->just_moved = true;
}

void DocView::page_changed(std::size_t p) {
  if (auto it = page_textures.find(p); it != page_textures.end()) it->second.key = render_key::kStale;
  // Thumbnails keep their key and are listed in a separate set instead; receive takes a page off
  // it once the new thumbnail has been uploaded.
  if (thumbnails.contains(p)) stale_thumbnails.insert(p);
  if (auto it = print_previews.find(p); it != print_previews.end()) it->second.key = render_key::kStale;
  // A tile's render key is part of its map key, so a tile cannot be marked stale in place as a
  // page image can.
  std::erase_if(tiles, [&](const auto& entry) { return entry.first.page == p; });
  text_layers.erase(p);
  no_text_pages.erase(p);
  page_errors.erase(p);
  // receive ignores results whose request is not listed here, so a render begun before the edit
  // cannot land in the caches afterwards. This withdraws the requests of the other pages too.
  pending_requests.clear();
  if (selection && selection->page == p) selection.reset();
  if (find) {
    std::erase_if(find->matches, [&](const FindMatch& m) { return m.page == p; });
    // The current hit is an index, and erasing hits shifts those behind them, so the old number
    // could name another hit.
    find->current.reset();
  }
}

void DocView::invalidate_content() {
  for (auto& [p, tex] : page_textures) tex.key = render_key::kStale;
  for (auto& [p, tex] : print_previews) tex.key = render_key::kStale;
  for (const auto& [p, tex] : thumbnails) stale_thumbnails.insert(p);
  // Grid images carry no key that could be marked stale, so they go at once.
  grid_images.clear();
  tiles.clear();
  text_layers.clear();
  no_text_pages.clear();
  page_errors.clear();
  waiting_since.clear();
  pending_requests.clear();
  selection.reset();
  // The searched text stays, so refresh_find_page can rebuild the hits page by page as new text
  // layers arrive.
  if (find) {
    find->matches.clear();
    find->current.reset();
  }
}

std::vector<std::pair<std::size_t, std::string>> DocView::page_error_list() const {
  // The map keeps its pages in ascending order already.
  return {page_errors.begin(), page_errors.end()};
}

RasterMemory DocView::raster_memory() const {
  RasterMemory m;
  count_textures(
      thumbnails, [](const auto& e) -> const ui::TextureHandle& { return e.second.texture; }, m.thumbnail_count,
      m.thumbnail_bytes);
  count_textures(
      page_textures, [](const auto& e) -> const ui::TextureHandle& { return e.second.texture; }, m.page_count,
      m.page_bytes);
  count_textures(
      tiles, [](const auto& e) -> const ui::TextureHandle& { return e.second; }, m.tile_count, m.tile_bytes);
  m.thumbnail_demand = thumbnail_demand.size();
  m.pending_requests = pending_requests.size();
  return m;
}

void DocView::zoom_at(float z, ui::Vec2 point) {
  // A zoom that is not a number keeps the one in force.
  const float next = std::isnan(z) ? zoom : clamp_zoom(z);
  zoom = next;
  fit = Fit::None;
  for (const auto& [p, r] : page_rects) {
    // The margin of 14 points lets a point in the gap beside a page still hold on to that page, at
    // its nearest edge because fraction_in clamps. Where the margins of two pages overlap, the
    // first in page_rects wins.
    if (!contains(r.expand2({14, 14}), point)) continue;
    zoom_anchor = ZoomAnchor{p, fraction_in(r, point), point - viewport.min};
    return;
  }
  scroll_to = ScrollTarget{page, 0};
}

void DocView::set_zoom(float z) { zoom_at(z, viewport.center()); }

// Unlike zoom_at, this changes nothing when the rectangle's centre lies on no page.
void DocView::zoom_to_rect(ui::Rect rect) {
  const ui::Vec2 centre = rect.center();
  for (const auto& [p, r] : page_rects) {
    if (!contains(r, centre)) continue;
    fit = Fit::None;
    // The offset is the viewport's centre, not where the rectangle stands now; that is what moves
    // the rectangle to the middle.
    zoom_anchor = ZoomAnchor{p, fraction_in(r, centre), viewport.center() - viewport.min};
    // The tighter side decides, so the whole rectangle fits: 200 by 100 in a viewport of 800 by
    // 600 gives min(4, 6) = 4, and zoom 1.5 becomes 6.
    const float ratio =
        std::min(viewport.width() / std::max(rect.width(), 1.0f), viewport.height() / std::max(rect.height(), 1.0f));
    const float next = ratio * zoom;
    if (!std::isnan(next)) zoom = clamp_zoom(next);
    return;
  }
}

void DocView::replace_find_page(std::size_t p) {
  // Removing the page's old hits first lets this run again for the same page without duplicates.
  std::erase_if(find->matches, [&](const FindMatch& m) { return m.page == p; });
  const render::PageText& layer = *text_layers.at(p);
  // Searches for the text of the last search, not the field's present query, so that hits of
  // different queries never mix in one list.
  for (const auto& range : layer.find_opts(find->searched, find->match_case, find->whole_word)) {
    find->matches.push_back({p, range.start, range.end});
  }
  // The new hits were appended at the end, but pick_current_match and stepping rely on page order:
  // page 2 found after pages 0 and 4 has to move between them.
  std::stable_sort(find->matches.begin(), find->matches.end(), [](const FindMatch& a, const FindMatch& b) {
    return std::pair{a.page, a.start} < std::pair{b.page, b.start};
  });
}

void DocView::pick_current_match() {
  find->current.reset();
  if (find->matches.empty()) return;
  const auto at =
      std::find_if(find->matches.begin(), find->matches.end(), [&](const FindMatch& m) { return m.page >= page; });
  // Past the last hit the choice wraps to the first. With hits on pages 1, 3 and 8, page 5 gives
  // index 2 and page 9 gives index 0.
  find->current = at == find->matches.end() ? 0 : static_cast<std::size_t>(at - find->matches.begin());
  flash_match(find->matches[*find->current].page);
}

void DocView::refresh_find_page(std::size_t p) {
  if (!find) return;
  const auto layer = text_layers.find(p);
  if (layer == text_layers.end() || !layer->second || platform::trim_white_space(find->searched).empty()) return;
  std::optional<FindMatch> was;
  // Kept as a copy of the hit, since its index may change: if page 2 gains two hits, a hit on page
  // 7 moves from index 3 to 5.
  if (find->current && *find->current < find->matches.size()) was = find->matches[*find->current];
  replace_find_page(p);
  if (was) {
    // Returning here leaves the scroll position alone, so a text layer arriving late does not move
    // the reader. A hit whose page or glyph range differs counts as gone, and a new one is chosen
    // and shown.
    if (const auto same = std::find(find->matches.begin(), find->matches.end(), *was); same != find->matches.end()) {
      find->current = static_cast<std::size_t>(same - find->matches.begin());
      return;
    }
  }
  pick_current_match();
}

void DocView::rerun_find() {
  if (!find) return;
  find->searched = find->query;
  find->matches.clear();
  find->current.reset();
  if (platform::trim_white_space(find->searched).empty()) return;
  // Every known page first, then one choice of the current hit: the pages
  // come in no particular order, so choosing on the way would depend on it.
  for (const auto& [p, layer] : text_layers) {
    // A null layer is skipped because replace_find_page dereferences it unchecked.
    if (layer) replace_find_page(p);
  }
  pick_current_match();
}

namespace {

// A glyph range's low index and its end past the high one (the largest word
// stays, rather than wrapping to 0).
std::pair<std::size_t, std::size_t> glyph_span(const Selection::Glyphs& range) {
  // The drag may run either way: anchor 9 and focus 4 give {4, 10}, and 5 with 5 gives {5, 6}, one
  // glyph. minmax returns references, which stay valid because they point into range.
  const auto [low, high] = std::minmax(range.anchor, range.focus);
  const std::uint64_t end = high == std::numeric_limits<std::uint64_t>::max() ? high : high + 1;
  const auto to_size = [](std::uint64_t v) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::size_t>::max()));
  };
  return {to_size(low), to_size(end)};
}

}  // namespace

std::vector<render::Rect> Selection::rects(const render::PageText& layer) const {
  if (const auto* range = std::get_if<Glyphs>(&kind)) {
    const auto [start, end] = glyph_span(*range);
    return layer.line_rects(start, end);
  }
  const Box& box = std::get<Box>(kind);
  // text picks its glyphs by the same call, so the highlight and the copied text cover the same
  // glyphs; change both together.
  const std::vector<std::size_t> glyphs = layer.glyphs_in({box.start.x, box.start.y, box.end.x, box.end.y});
  return layer.glyph_rects(glyphs);
}

std::string Selection::text(const render::PageText& layer) const {
  if (const auto* range = std::get_if<Glyphs>(&kind)) {
    const auto [start, end] = glyph_span(*range);
    return layer.text_of(start, end);
  }
  const Box& box = std::get<Box>(kind);
  const std::vector<std::size_t> glyphs = layer.glyphs_in({box.start.x, box.start.y, box.end.x, box.end.y});
  return layer.column_text(glyphs);
}

std::optional<TextMark> DocView::selection_quads(std::span<const engine::PageInfo> pages) const {
  // The page list comes from the caller and may be shorter than when the selection was made.
  if (!selection || selection->page >= pages.size()) return std::nullopt;
  const auto layer = text_layers.find(selection->page);
  if (layer == text_layers.end() || !layer->second) return std::nullopt;
  TextMark out{selection->page, {}};
  const engine::PageInfo& info = pages[selection->page];
  for (const render::Rect& r : selection->rects(*layer->second)) {
    const auto corners = info.view_rect_to_quad(r.x0, r.y0, r.x1, r.y1);
    std::array<double, 8> quad{};
    for (std::size_t i = 0; i < 4; ++i) {
      // The four corners are laid flat as x, y pairs: corner 2 fills slots 4 and 5.
      quad[2 * i] = corners[i].first;
      quad[2 * i + 1] = corners[i].second;
    }
    out.quads.push_back(quad);
  }
  if (out.quads.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> DocView::selected_text() const {
  if (!selection) return std::nullopt;
  const auto layer = text_layers.find(selection->page);
  if (layer == text_layers.end() || !layer->second) return std::nullopt;
  std::string text = selection->text(*layer->second);
  // No text rather than an empty one keeps a copy from overwriting the clipboard, as shortcuts
  // writes only when a text comes back.
  if (text.empty()) return std::nullopt;
  return text;
}

void DocView::flash_match(std::size_t p) {
  float fraction = 0;
  if (find && find->current && *find->current < find->matches.size() && p < page_heights.size()) {
    const FindMatch& hit = find->matches[*find->current];
    const auto layer = text_layers.find(hit.page);
    if (layer != text_layers.end() && layer->second && hit.start < layer->second->size()) {
      // The hit stands 60 page points below the canvas's top when it lies
      // on page p.
      const float top = layer->second->glyphs()[hit.start].rect.y0;
      // A hit 260 points down a page of 800 gives (260 - 60) / 800 = 0.25. One within the top 60
      // points comes out negative and is clamped to 0, the page's top.
      const float f = (top - 60) / std::max(page_heights[p], 0.001f);
      fraction = std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : 0.0f;
    }
  }
  scroll_to = ScrollTarget{p, fraction};
  page = p;
}

bool DocView::step_match(bool forward) {
  if (!find || find->matches.empty()) return false;
  const std::size_t n = find->matches.size();
  std::size_t next = 0;
  if (find->current && *find->current < n) {
    const std::size_t c = *find->current;
    // Adding n before subtracting keeps the unsigned index from wrapping below 0: from hit 0 of 5,
    // a step back gives (0 + 5 - 1) % 5 = 4.
    next = forward ? (c + 1) % n : (c + n - 1) % n;
  } else {
    // Without a current hit the first step lands on an end.
    next = forward ? 0 : n - 1;
  }
  find->current = next;
  flash_match(find->matches[next].page);
  return true;
}

void DocView::need_thumbnail(std::size_t p, bool urgent) {
  if (p >= page_count) return;
  if (auto it = thumbnail_demand.find(p); it != thumbnail_demand.end()) {
    // A page wanted twice in a frame stays urgent once any caller has said so, whatever the order
    // of the calls.
    it->second = it->second || urgent;
    return;
  }
  if (thumbnail_demand.size() < kMaxThumbnailDemand) {
    thumbnail_demand.emplace(p, urgent);
    return;
  }
  // When the list is full, an urgent page takes the place of the lowest-numbered one that is not
  // urgent. If all are urgent, the new one is left out.
  if (!urgent) return;
  const auto relaxed =
      std::find_if(thumbnail_demand.begin(), thumbnail_demand.end(), [](const auto& entry) { return !entry.second; });
  if (relaxed == thumbnail_demand.end()) return;
  thumbnail_demand.erase(relaxed);
  thumbnail_demand.emplace(p, true);
}

void DocView::queue_print_previews(std::span<const std::pair<std::size_t, float>> items) {
  // Previews of pages no longer wanted are released first; the others stay, even when a new scale
  // is about to be asked for.
  std::erase_if(print_previews, [&](const auto& entry) {
    return std::none_of(items.begin(), items.end(), [&](const auto& item) { return item.first == entry.first; });
  });
  for (const auto& [p, scale] : items) {
    if (page_errors.contains(p)) continue;
    if (!std::isfinite(scale) || scale <= 0) continue;
    const std::uint64_t key = render_key::of_scale(scale) | render_key::kPrint;
    // An equal key means the image already answers this request. page_changed overwrites the key
    // of an edited page, so its preview is asked for again.
    if (auto it = print_previews.find(p); it != print_previews.end() && it->second.key == key) continue;
    render_requests.push_back(request(p, key, scale));
  }
}

void DocView::receive(ui::Context& ctx, RenderSource& pool) {
  receive(ctx, pool, [] { return std::chrono::steady_clock::now(); });
}

// Works through results one at a time and checks the limits after each, so a call handles at least
// one when any is ready and may pass the byte limit by the last one's size.
void DocView::receive(ui::Context& ctx, RenderSource& pool,
                      const std::function<std::chrono::steady_clock::time_point()>& now) {
  const auto start = now();
  std::uint64_t uploaded_total = 0;
  for (std::size_t n = 0; n < kReceiveResults; ++n) {
    std::optional<render::RenderedPage> result = pool.try_recv();
    if (!result) return;
    std::uint64_t uploaded = 0;
    // A return inside this lambda ends the work on one result only; the limits after it are still
    // checked.
    [&] {
      const RenderRequest& req = result->key;
      const bool pending = std::any_of(pending_requests.begin(), pending_requests.end(),
                                       [&](const RenderRequest& r) { return same_request(r, req); });
      if (!pending) return;
      ctx.request_repaint();
      const std::size_t p = static_cast<std::size_t>(req.page);
      const std::uint64_t key = key_of(req);
      if (req.text) {
        if (result->text) {
          text_layers[p] = result->text;
          // The layer has to be stored first, because the refresh reads it from text_layers.
          refresh_find_page(p);
        } else {
          logging::logf(platform::LogLevel::Warn, "tavrel::canvas", "page {} text: {}", req.page + 1,
                        result->error.value_or(""));
          no_text_pages.insert(p);
        }
        return;
      }
      if (result->error) {
        logging::logf(platform::LogLevel::Warn, "tavrel::canvas", "page {}: {}", req.page + 1, *result->error);
        page_errors[p] = *result->error;
        return;
      }
      const std::uint64_t w = result->width;
      const std::uint64_t h = result->height;
      const std::uint64_t pixels = w * h;  // both below 2^32: no overflow
      // The buffer must hold exactly width times height pixels, or the upload would read past it.
      // The bound of 2^62 keeps the byte count below from wrapping.
      if (pixels >= (std::uint64_t{1} << 62) || pixels != result->pixels.size() || pixels == 0) return;
      const std::uint64_t size = pixels * 4;
      const bool visible = visible_pages.contains(p);
      const bool print = (key & render_key::kPrint) != 0 && (key & render_key::kThumbnail) == 0;
      const bool grid = (key & render_key::kGrid) != 0 && (key & render_key::kThumbnail) == 0;
      // The thumbnail bit takes precedence: with it set, the print and grid bits are ignored.
      const bool thumb = (key & render_key::kThumbnail) != 0;
      const std::string doc = std::to_string(doc_id.value);
      auto upload = [&](std::string_view kind) {
        std::string name = fmt::format("{}{}-{}", kind, doc, p);
        if (req.tile) name += fmt::format("-{}-{}", req.tile->x, req.tile->y);
        return ctx.load_texture_premultiplied(name, static_cast<int>(w), static_cast<int>(h), result->pixels.bytes());
      };
      if (print || grid) {
        ui::TextureHandle texture = upload(print ? "print-" : "grid-");
        // Nothing has been erased yet, so a failed upload leaves the earlier preview or grid image
        // in place.
        if (!texture) return;
        if (print) {
          print_previews[p] = PageTex{std::move(texture), key};
        } else {
          grid_images[p] = GridImage{result->width, std::move(texture)};
        }
        uploaded = size;
        return;
      }
      if (req.tile && !thumb) {
        const TileId id{p, key, req.tile->x / kTileSide, req.tile->y / kTileSide};
        // Erased before the cache is measured, so that the tile being replaced does not use up the
        // room for its successor.
        tiles.erase(id);
        // Tiles of visible pages are taken whatever the budget, while others must fit and evict
        // nothing. A full tile is 4 MiB, so with 126 of the 128 MiB used an off-screen one is
        // dropped.
        if (!visible) {
          std::uint64_t used = 0;
          for (const auto& [tid, tex] : tiles) used = add_saturating(used, texture_bytes(tex));
          const std::uint64_t room = used >= kTileBudget ? 0 : kTileBudget - used;
          if (size > room) return;
        }
        ui::TextureHandle texture = upload("tile-");
        if (!texture) return;
        tiles[id] = std::move(texture);
        uploaded = size;
        return;
      }
      std::map<std::size_t, PageTex>& target = thumb ? thumbnails : page_textures;
      const std::uint64_t budget = thumb ? kThumbnailBudget : kPageImageBudget;
      target.erase(p);
      std::uint64_t used = 0;
      for (const auto& [cp, tex] : target) used = add_saturating(used, texture_bytes(tex.texture));
      while (add_saturating(used, size) > budget && !target.empty()) {
        // The farthest page from the current one, the lowest on ties; never
        // a page on screen for whole-page images.
        auto victim = target.end();
        std::size_t far = 0;
        for (auto it = target.begin(); it != target.end(); ++it) {
          if (!thumb && visible_pages.contains(it->first)) continue;
          const std::size_t d = it->first > page ? it->first - page : page - it->first;
          // With page 10 current and pages 4, 9 and 16 cached, the distances are 6, 1 and 6; the
          // strict comparison keeps the first one found, so page 4 goes.
          if (victim == target.end() || d > far) {
            victim = it;
            far = d;
          }
        }
        // Everything left is on screen, so the loop must stop although the budget is still
        // exceeded.
        if (victim == target.end()) break;
        const std::uint64_t freed = texture_bytes(victim->second.texture);
        used = freed > used ? 0 : used - freed;
        target.erase(victim);
      }
      const std::uint64_t room = used >= budget ? 0 : budget - used;
      // A whole-page image of a visible page is taken even over budget, as the reader would
      // otherwise see no new image; thumbnails and off-screen pages must fit.
      if (size > room && !(!thumb && visible)) return;
      ui::TextureHandle texture = upload(thumb ? "thumb-" : "page-");
      if (!texture) return;
      target[p] = PageTex{std::move(texture), key};
      uploaded = size;
      if (thumb) {
        stale_thumbnails.erase(p);
      } else {
        waiting_since.erase(p);
        if (signature_drag.signature_layers && signature_drag.signature_key &&
            std::get<1>(*signature_drag.signature_key) == p) {
          signature_drag.signature_layers->just_moved = false;
        }
      }
    }();
    uploaded_total = add_saturating(uploaded_total, uploaded);
    // Dropped results add no bytes but still use up count and time. Uploads of 12 and then 6 MiB
    // make 18, so the call ends after the second.
    if (uploaded_total >= kReceiveBytes || now() - start >= kReceiveTime || pool.renders_inline()) return;
  }
}

}  // namespace tavrel::desktop
