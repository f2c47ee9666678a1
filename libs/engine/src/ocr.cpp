// Text-recognition jobs: prepared from the session, run against the shared
// recogniser, and applied as one edit of invisible text layers.
#include "engine/ocr.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "edit/marks.h"
#include "engine/edit_ctx.h"
#include "engine/session.h"
#include "ocr_rows.h"
#include "oriented.h"
#include "page_geometry.h"
#include "platform/guarded.h"
#include "platform/text.h"
#include "render/page_renderer.h"

namespace tavrel::engine {

std::string OcrPage::text() const {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += words[i].text;
  }
  return out;
}

std::size_t FileResult::words() const {
  std::size_t n = 0;
  for (const OcrPage& page : pages) n += page.words.size();
  return n;
}

namespace ocr {

bool available() { return ::tavrel::ocr::Models::find().has_value(); }

std::expected<std::shared_ptr<const Recognizer>, std::string> engine() {
  // Never destroyed: the engine's own caches, made when it loads (after
  // this), are torn down first at exit, and a recogniser released after
  // them would hand its models back to nothing.
  static auto* cache = new platform::Guarded<std::shared_ptr<const Recognizer>>();
  auto held = cache->lock();
  if (*held) return *held;
  auto loaded = Recognizer::find();
  if (!loaded) return std::unexpected(loaded.error().display());
  *held = *loaded;
  return *held;
}

}  // namespace ocr

namespace {

// The recognised box (pixels) as a word on the page.
PlacedWord placed(const ::tavrel::ocr::Word& word, const PageGeometry& g, double k) {
  const auto [ox, oy] = g.to_page(word.left, word.bottom, k);
  const auto [rx, ry] = g.to_page(word.right, word.bottom, k);
  const auto [tx, ty] = g.to_page(word.left, word.top, k);
  const auto minus = [](double a, double b) {
    return static_cast<double>(static_cast<float>(a) - static_cast<float>(b));
  };
  return PlacedWord{word.text, ox, oy, minus(rx, ox), minus(ry, oy), minus(tx, ox), minus(ty, oy)};
}

// How much of a reading can be trusted: its characters weighed by the
// engine's certainty, counting only words with a box of some size. Text
// lying sideways in a picture is read as vertical writing, each character
// with a box of no width; text upside down comes back as unsure letters.
double trusted(const std::vector<::tavrel::ocr::Line>& lines) {
  double sum = 0;
  for (const auto& line : lines)
    for (const auto& word : line.words)
      if (word.right > word.left && word.bottom > word.top)
        sum += static_cast<double>(word.text.size()) * std::clamp(static_cast<double>(word.confidence), 0.0, 100.0);
  return sum;
}

// The page's picture turned back by its rotation, so that what is drawn
// upright in the page's own space stands upright; its geometry is the
// unturned page's.
std::pair<Pixels, PageGeometry> drawn_upright(const render::RenderedPage& shown, const PageGeometry& g) {
  // The photo orientations that turn a picture back by 90, 180 and 270
  // degrees clockwise.
  const int orientation = g.rotation == 90 ? 8 : g.rotation == 180 ? 3 : 6;
  PageGeometry upright = g;
  upright.rotation = 0;
  if (g.rotation != 180) std::swap(upright.dw, upright.dh);
  return {turned(shown.pixels.bytes(), shown.width, shown.height, 4, orientation), upright};
}

}  // namespace

std::vector<OcrPage> OcrJob::run(const Recognizer& recognizer, const OcrProgress& progress) const {
  return run_with([&recognizer](std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                float dpi) { return recognizer.recognize(pixels, width, height, dpi); },
                  progress);
}

std::vector<OcrPage> OcrJob::run_with(const RecognizeImage& recognize, const OcrProgress& progress) const {
  render::RenderConfig config;
  if (password) config.password = std::make_shared<const std::string>(*password);
  config.encryption = encryption;
  render::PageRenderer renderer(bytes, config);
  std::vector<OcrPage> out;
  const std::size_t total = pages.size();
  const float wanted = std::clamp(settings.dpi, 72.0f, 600.0f) / 72.0f;
  for (std::size_t i = 0; i < total; ++i) {
    if (progress && !progress(i, total)) break;
    const std::size_t p = pages[i];
    if (p >= page_count || p >= geometry.size()) continue;
    if (settings.skip_text_pages) {
      render::raster::work_queue::Key key;
      key.page = p;
      key.text = true;
      const render::RenderedPage layer = renderer.render(key);
      if (layer.text && !platform::trim_white_space(layer.text->plain_text()).empty()) {
        out.push_back(OcrPage{p, {}, "the page already contains text"});
        continue;
      }
    }
    float scale = wanted;
    if (p < density.size() && density[p]) scale = std::max(1.0f, std::min(*density[p], wanted));
    render::raster::work_queue::Key key;
    key.page = p;
    key.scale = scale;
    const render::RenderedPage rendered = renderer.render(key);
    if (rendered.error) {
      out.push_back(OcrPage{p, {}, *rendered.error});
      continue;
    }
    auto lines = recognize(rendered.pixels.bytes(), rendered.width, rendered.height, scale * 72.0f);
    if (!lines) {
      out.push_back(OcrPage{p, {}, lines.error().display()});
      continue;
    }
    PageGeometry g(geometry[p]);
    double k = g.scale(rendered.width);
    // A turned page shows upright either a scan that lies sideways in the
    // page's space or nothing that was drawn upright there: both are read,
    // and the reading the engine trusts more is placed.
    if (g.rotation != 0) {
      auto [pixels, upright] = drawn_upright(rendered, g);
      auto again = recognize(pixels.data, pixels.width, pixels.height, scale * 72.0f);
      if (again && trusted(*again) > trusted(*lines)) {
        lines = std::move(again);
        g = upright;
        k = g.scale(pixels.width);
      }
    }
    OcrPage page{p, {}, std::nullopt};
    for (const auto& line : *lines) {
      for (const auto& word : line.words) {
        page.words.push_back(placed(word, g, k));
        page.words.back().ends_line = false;
      }
      if (!line.words.empty()) page.words.back().ends_line = true;
    }
    out.push_back(std::move(page));
  }
  if (progress) progress(total, total);
  return out;
}

std::optional<OcrJob> Session::ocr_job(DocId id, const std::vector<std::size_t>& pages,
                                       const OcrSettings& settings) const {
  const Document* doc = get(id);
  if (!doc) return std::nullopt;
  OcrJob job;
  job.geometry = doc->info.pages;
  job.page_count = doc->info.pages.size();
  if (pages.empty()) {
    for (std::size_t p = 0; p < job.page_count; ++p) job.pages.push_back(p);
  } else {
    for (const std::size_t p : pages)
      if (p < job.page_count) job.pages.push_back(p);
  }
  job.density.assign(job.page_count, std::nullopt);
  if (doc->editor)
    for (const std::size_t p : job.pages)
      if (!job.density[p]) job.density[p] = image_density(doc->editor->graph, p);
  job.settings = settings;
  job.password = doc->password;
  job.encryption = doc->render_config.encryption;
  job.bytes = doc->bytes;
  if (doc->editor)
    if (auto current = current_bytes(*doc)) job.bytes = *current;
  return job;
}

EditResult<std::size_t> Session::apply_ocr(DocId id, const std::vector<OcrPage>& pages) {
  // A document closed while its pages were read has nothing to report,
  // words or none.
  if (!get(id)) return std::unexpected(EditError::no_such_document());
  Edit::Batch batch{"Recognize text", {}};
  std::size_t words = 0;
  for (const OcrPage& page : pages) {
    words += page.words.size();
    if (!page.words.empty()) batch.edits.push_back(Edit::RecognizeText{std::any(page.words), page.page});
  }
  if (batch.edits.empty()) return words;
  if (auto applied = apply(id, std::move(batch)); !applied) return std::unexpected(applied.error());
  return words;
}

std::expected<std::vector<OcrPage>, std::string> Session::recognize_text(DocId id,
                                                                         const std::vector<std::size_t>& pages,
                                                                         const OcrSettings& settings) {
  auto job = ocr_job(id, pages, settings);
  if (!job) return std::unexpected(std::string("no such document"));
  const Document* doc = get(id);
  if (!doc->editor) return std::unexpected(doc->unreadable.value_or(""));
  if (!features_.services.recognizer)
    return std::unexpected(std::string("text recognition isn't available in this build"));
  auto recognizer = features_.services.recognizer();
  if (!recognizer) return std::unexpected(recognizer.error());
  std::vector<OcrPage> result = job->run(**recognizer, [](std::size_t, std::size_t) { return true; });
  if (auto applied = apply_ocr(id, result); !applied) return std::unexpected(applied.error().display());
  return result;
}

void plug_ocr(Features& features) {
  features.services.recognition_available = ocr::available;
  features.services.recognizer = ocr::engine;
  features.rows[Edit(Edit::RecognizeText{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                          EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::RecognizeText>();
    const auto* words = std::any_cast<std::vector<PlacedWord>>(&e.words);
    if (!words) return std::unexpected(EditError::failed("the recognised words are missing"));
    auto placed = edit::stamp(doc, e.page, "OCR", ::tavrel::ocr::text_layer(*words));
    if (!placed) return std::unexpected(EditError(EditError::Kind::PageEdit, placed.error().display()));
    return {};
  };
}

}  // namespace tavrel::engine
