// What the canvas tests share: page lists, generated documents, a render
// pool whose results the test scripts, and an application object whose
// documents render through such pools.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "canvas/render/render_queue.h"
#include "canvas/view/doc_view.h"
#include "engine_fixture.h"
#include "recording_app.h"

namespace tavrel::desktop::testing {

// `count` pages of `width` × `height` points with the crop box at the origin.
inline std::vector<engine::PageInfo> pages_of(std::size_t count, float width = 612, float height = 792) {
  engine::PageInfo page;
  page.width = width;
  page.height = height;
  page.crop_box = {0, 0, width, height};
  return std::vector<engine::PageInfo>(count, page);
}

// A PDF of `pages` pages of `width` × `height` points, each drawing
// `content` (a content stream; empty: a blank page).
inline cos::SharedBuffer content_pdf(int pages, float width, float height, const std::string& content = "") {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  const std::string box = "[0 0 " + std::to_string(width) + " " + std::to_string(height) + "]";
  for (int i = 0; i < pages; ++i)
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 3 0 R >>");
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

// A finished render of `req`: `width` × `height` white pixels.
inline render::RenderedPage rendered(const RenderRequest& req, std::uint32_t width, std::uint32_t height) {
  render::RenderedPage out;
  out.key = req;
  out.width = width;
  out.height = height;
  out.pixels = render::Pixels::zeroed(static_cast<std::size_t>(width) * height);
  for (auto& p : out.pixels.pixels()) p = {255, 255, 255, 255};
  return out;
}

// A texture of a size but without pixels, for filling caches.
inline ui::TextureHandle blank_texture(ui::Context& ctx, int width, int height) {
  return ctx.load_texture("test", ui::ColorImage{width, height, {}});
}

// A render pool that hands out what the test put in, and counts the queues
// it was given.
class ScriptedPool final : public RenderSource {
 public:
  void set_queue(const std::vector<RenderRequest>& wanted) override { queues.push_back(wanted); }
  std::optional<render::RenderedPage> try_recv() override {
    ++polls;
    if (on_poll) on_poll();
    if (ready.empty()) return std::nullopt;
    render::RenderedPage out = std::move(ready.front());
    ready.pop_front();
    return out;
  }
  bool renders_inline() const override { return inline_mode; }

  std::deque<render::RenderedPage> ready;
  std::vector<std::vector<RenderRequest>> queues;
  std::size_t polls = 0;
  bool inline_mode = false;
  std::function<void()> on_poll;
};

// Documents render through scripted pools, one per document.
class PoolApp : public RecordingApp {
 public:
  RenderSource* render_source(engine::Document& doc) override { return &pools[doc.id]; }
  std::map<engine::DocId, ScriptedPool> pools;
};

}  // namespace tavrel::desktop::testing
