// The recognition engine's module: Tesseract's LSTM engine over the English
// model, asked for its characters with their boxes, line by line. Nothing is
// printed: the console program's standard output carries its protocol.
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <mutex>

#include "recognizer.h"

namespace tavrel::ocr {
namespace {

// The alphabet the model's answers are limited to: the space, the digits,
// the ASCII punctuation in code order, the euro sign and the Latin letters.
// Without the space the engine's line recogniser can no longer put a break
// between two words, and every line comes back as one word.
constexpr const char* kAlphabet =
    " 0123456789!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\u20ac"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

class Tesseract final : public Recognizer {
 public:
  std::expected<void, std::string> init(const std::string& folder) {
    // The engine's messages go to its debug file, a setting of the whole
    // process that instances being read would see change: set once.
    static std::once_flag quiet;
    std::call_once(quiet, [this] { api_.SetVariable("debug_file", "/dev/null"); });
    if (api_.Init(folder.c_str(), "eng", tesseract::OEM_LSTM_ONLY) != 0)
      return std::unexpected(std::string("the model could not be read"));
    api_.SetVariable("tessedit_char_whitelist", kAlphabet);
    api_.SetPageSegMode(tesseract::PSM_AUTO);
    return {};
  }

  std::expected<std::vector<GlyphLine>, std::string> read(const std::uint8_t* pixels, std::uint32_t width,
                                                          std::uint32_t height, std::uint32_t channels,
                                                          float dpi) override {
    api_.SetImage(pixels, static_cast<int>(width), static_cast<int>(height), static_cast<int>(channels),
                  static_cast<int>(width * channels));
    api_.SetSourceResolution(static_cast<int>(dpi + 0.5f));
    const int status = api_.Recognize(nullptr);
    std::vector<GlyphLine> lines;
    if (status != 0) {
      api_.Clear();
      return std::unexpected(std::string("the engine could not read the image"));
    }
    std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
    if (it && !it->Empty(tesseract::RIL_SYMBOL)) {
      it->Begin();
      do {
        if (it->Empty(tesseract::RIL_SYMBOL)) continue;
        if (lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
          lines.emplace_back();
        } else if (it->IsAtBeginningOf(tesseract::RIL_WORD)) {
          lines.back().push_back(Glyph{" "});
        }
        const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_SYMBOL));
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!text || !it->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) continue;
        lines.back().push_back(Glyph{text.get(), static_cast<float>(left), static_cast<float>(top),
                                     static_cast<float>(right), static_cast<float>(bottom),
                                     it->Confidence(tesseract::RIL_SYMBOL)});
      } while (it->Next(tesseract::RIL_SYMBOL));
    }
    api_.Clear();
    return lines;
  }

  ~Tesseract() override { api_.End(); }

 private:
  tesseract::TessBaseAPI api_;
};

}  // namespace
}  // namespace tavrel::ocr

extern "C" __attribute__((visibility("default"))) void tavrel_ocr_open_recognizer(const std::string& folder,
                                                                                  tavrel::ocr::RecognizerOpening& out) {
  // Loading writes settings the engine keeps for the whole process: one
  // instance is made at a time.
  static std::mutex loading;
  const std::lock_guard lock(loading);
  try {
    auto engine = std::make_unique<tavrel::ocr::Tesseract>();
    if (auto ready = engine->init(folder); !ready) {
      out = std::unexpected(ready.error());
      return;
    }
    out = std::unique_ptr<tavrel::ocr::Recognizer>(std::move(engine));
  } catch (const std::exception& e) {
    out = std::unexpected(std::string(e.what()));
  }
}
