// The recogniser: the checks before the engine, the engine's module loaded
// once, a pool of engine instances, and the answer assembled from its lines.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "platform/guarded.h"
#include "platform/text.h"
#include "recognizer.h"

namespace tavrel::ocr {

std::string OcrError::display() const {
  switch (kind_) {
    case Kind::NotInstalled:
      return "the text recognition models are not installed (reinstall Tavrel, or set TAVREL_MODELS to the folder "
             "that holds them)";
    case Kind::Load: return fmt::format("loading {}: {}", what_, message_);
    case Kind::Recognize: return fmt::format("text recognition failed: {}", message_);
    case Kind::EmptyImage: return "the image is empty";
  }
  return {};
}

namespace {

// The module's entry point, or why it could not be had.
std::expected<OpenRecognizer*, std::string> entry_point() {
  // The outcome of the one attempt is kept for the whole process, a failure too: later calls get
  // the same message back without trying again.
  static std::once_flag once;
  static std::expected<OpenRecognizer*, std::string> entry = std::unexpected(std::string());
  std::call_once(once, [] {
    // The engine's worker threads would multiply with ours: its thread
    // runtime reads this when it loads, which is with the module.
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    // RTLD_NOW resolves the module's symbols here, so a missing one is reported by dlerror instead
    // of ending the process in the middle of a call. The handle is not closed, because the entry
    // point and the code of every instance live in the module.
    void* module = dlopen(TAVREL_OCR_ENGINE, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = dlerror();
      entry =
          std::unexpected(fmt::format("the recognition engine could not be loaded: {}", why ? why : "unknown error"));
      return;
    }
    void* symbol = dlsym(module, kOpenRecognizer);
    if (!symbol) {
      entry = std::unexpected(std::string("the recognition engine could not be loaded: its entry point is missing"));
      return;
    }
    entry = reinterpret_cast<OpenRecognizer*>(symbol);
  });
  return entry;
}

std::expected<std::unique_ptr<Recognizer>, OcrError> open_instance(const Models& models) {
  const std::string what = models.model().string();
  auto open = entry_point();
  if (!open) return std::unexpected(OcrError::load(what, open.error()));
  // Starts as an error, so an entry point that returned without writing an answer would count as a
  // failure.
  RecognizerOpening out = std::unexpected(std::string());
  (*open)(models.folder.string(), out);
  if (!out) return std::unexpected(OcrError::load(what, out.error()));
  if (!*out) return std::unexpected(OcrError::load("ocr engine", "no engine was made"));
  return std::move(*out);
}

}  // namespace

// Holds the instances no call is using. One in use belongs to the recognize call that took it, so
// the pool grows to the highest number of calls that ran at once and shrinks again when the Ocr is
// destroyed.
struct Ocr::Pool {
  platform::Guarded<std::vector<std::unique_ptr<Recognizer>>> idle;
};

Ocr::Ocr(Models models, std::unique_ptr<Recognizer> first)
    : models_(std::move(models)), pool_(std::make_unique<Pool>()) {
  pool_->idle.lock()->push_back(std::move(first));
}

Ocr::~Ocr() = default;

std::expected<std::shared_ptr<const Ocr>, OcrError> Ocr::find() {
  const auto models = Models::find();
  if (!models) return std::unexpected(OcrError::not_installed());
  return load(*models);
}

// Opens the first instance right away, so that a model that cannot be read fails here and not at
// the first page.
std::expected<std::shared_ptr<const Ocr>, OcrError> Ocr::load(const Models& models) {
  auto first = open_instance(models);
  if (!first) return std::unexpected(first.error());
  // The constructor is private, which std::make_shared could not reach.
  return std::shared_ptr<const Ocr>(new Ocr(models, std::move(*first)));
}

// For grey and RGB input the result points into the caller's pixels, which must outlive it. For
// RGBA it points into its own rgb buffer, which stays valid when the result is moved but not when
// it is copied and the source destroyed.
std::expected<EngineImage, OcrError> engine_image(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                  std::uint32_t height) {
  // The sizes are tested before the divisions below, which a zero area would break. The area
  // itself cannot overflow: two 32-bit factors fit in 64 bits.
  if (pixels.empty() || width == 0 || height == 0) return std::unexpected(OcrError::empty_image());
  const std::uint64_t area = std::uint64_t{width} * height;
  // Divisions only: a product of the sizes could wrap around.
  const std::uint64_t channels = pixels.size() / area;
  EngineImage image;
  image.data = pixels.data();
  if (pixels.size() % area == 0 && channels == 4) {
    image.rgb.resize(area * 3);
    for (std::uint64_t i = 0; i < area; ++i) std::copy_n(pixels.data() + i * 4, 3, image.rgb.data() + i * 3);
    image.data = image.rgb.data();
    image.channels = 3;
    return image;
  }
  if (pixels.size() % area != 0)
    return std::unexpected(OcrError::recognize("data length is not a multiple of `width * height`"));
  if (channels != 1 && channels != 3) return std::unexpected(OcrError::recognize("channel count is not 1, 3 or 4"));
  image.channels = static_cast<std::uint32_t>(channels);
  return image;
}

std::vector<Line> assemble(const std::vector<GlyphLine>& lines) {
  std::vector<Line> out;
  for (const GlyphLine& glyphs : lines) {
    Line line;
    Word word;
    bool open = false;
    double certainty = 0;
    std::size_t characters = 0;
    const auto finish = [&] {
      // An open word has at least one character, so the mean never divides by zero. Leading and
      // doubled spaces find no open word and add nothing.
      if (open && !platform::trim_white_space(word.text).empty()) {
        word.confidence = static_cast<float>(certainty / static_cast<double>(characters));
        line.words.push_back(std::move(word));
      }
      open = false;
    };
    for (const Glyph& glyph : glyphs) {
      if (glyph.text == " ") {
        finish();
        continue;
      }
      if (!open) {
        // The first character gives the word its text and box, which the later ones extend. Its
        // confidence is replaced by the mean in finish: characters at 90, 80 and 70 make a word at
        // 80.
        word = glyph;
        open = true;
        certainty = glyph.confidence;
        characters = 1;
        continue;
      }
      certainty += glyph.confidence;
      ++characters;
      word.text += glyph.text;
      word.left = std::min(word.left, glyph.left);
      word.top = std::min(word.top, glyph.top);
      word.right = std::max(word.right, glyph.right);
      word.bottom = std::max(word.bottom, glyph.bottom);
    }
    finish();
    if (!line.words.empty()) out.push_back(std::move(line));
  }
  return out;
}

std::expected<std::vector<Line>, OcrError> Ocr::recognize(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                          std::uint32_t height, float dpi) const {
  auto image = engine_image(pixels, width, height);
  if (!image) return std::unexpected(image.error());
  // The engine counts rows and bytes in int.
  if (std::uint64_t{width} * image->channels > 0x7fffffff || height > 0x7fffffff)
    return std::unexpected(OcrError::recognize("the image is too large"));
  // The lock covers just the taking of an instance. Opening one and reading the image run outside
  // it, otherwise calls on other threads would wait for a whole page.
  std::unique_ptr<Recognizer> instance;
  {
    auto idle = pool_->idle.lock();
    if (!idle->empty()) {
      instance = std::move(idle->back());
      idle->pop_back();
    }
  }
  if (!instance) {
    auto opened = open_instance(models_);
    if (!opened) return std::unexpected(OcrError::recognize(opened.error().display()));
    instance = std::move(*opened);
  }
  auto lines = instance->read(image->data, width, height, image->channels, dpi);
  // Returned before the result is looked at, so an instance whose read failed goes back to the
  // pool as well.
  pool_->idle.lock()->push_back(std::move(instance));
  if (!lines) return std::unexpected(OcrError::recognize(lines.error()));
  return assemble(*lines);
}

}  // namespace tavrel::ocr
