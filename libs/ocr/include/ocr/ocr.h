// Text recognition: finding the English model, loading the recogniser,
// reading the words of a page image with their boxes, and the invisible text
// layer that lays placed words over a page.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrel::ocr {

// The model's fixed file name.
inline constexpr std::string_view kModelFile = "eng.traineddata";

// A folder that holds the model as a regular file.
struct Models {
  std::filesystem::path folder;

  std::filesystem::path model() const { return folder / kModelFile; }

  // TAVREL_MODELS when set (as given), the three folders beside the running
  // executable, then the folder fixed at build time.
  static std::vector<std::filesystem::path> search_dirs();
  // "models", "../Resources/models" and "../share/tavrel/models" joined to
  // the folder as written.
  static std::vector<std::filesystem::path> dirs_beside_exe(const std::filesystem::path& folder);
  static std::optional<Models> in_dir(const std::filesystem::path& folder);
  // The first search folder that counts; searched again at every call.
  static std::optional<Models> find();
};

// A recognised word: UTF-8 text and its box in image pixels (origin
// top-left, y down), with the engine's certainty of its reading (0 to 100,
// the mean of its characters').
struct Word {
  std::string text;
  float left = 0, top = 0, right = 0, bottom = 0;
  float confidence = 100;
  friend bool operator==(const Word&, const Word&) = default;
};

// The words of one text line in reading order.
struct Line {
  std::vector<Word> words;
  friend bool operator==(const Line&, const Line&) = default;
};

// A word in PDF user space: the origin where the baseline of its box starts,
// the vector along the baseline to its far end, and the vector up to the top
// edge of the box; and whether it is the last word of its recognised line
// (the words before it, back to the previous line's last, are its line).
struct PlacedWord {
  std::string text;
  double x = 0, y = 0;
  double along_x = 0, along_y = 0;
  double up_x = 0, up_y = 0;
  bool ends_line = true;
  friend bool operator==(const PlacedWord&, const PlacedWord&) = default;
};

class OcrError {
 public:
  enum class Kind : std::uint8_t { NotInstalled, Load, Recognize, EmptyImage };

  static OcrError not_installed() { return OcrError(Kind::NotInstalled, {}, {}); }
  static OcrError load(std::string what, std::string message) {
    return OcrError(Kind::Load, std::move(what), std::move(message));
  }
  static OcrError recognize(std::string message) { return OcrError(Kind::Recognize, {}, std::move(message)); }
  static OcrError empty_image() { return OcrError(Kind::EmptyImage, {}, {}); }

  Kind kind() const { return kind_; }
  std::string display() const;

 private:
  OcrError(Kind kind, std::string what, std::string message)
      : kind_(kind), what_(std::move(what)), message_(std::move(message)) {}
  Kind kind_;
  std::string what_;
  std::string message_;
};

class Recognizer;

// A loaded recogniser, shared between threads by reference count. One
// engine instance serves one call at a time, so the recogniser keeps a pool
// of loaded instances and loads another when every one is busy.
class Ocr {
 public:
  static std::expected<std::shared_ptr<const Ocr>, OcrError> find();
  static std::expected<std::shared_ptr<const Ocr>, OcrError> load(const Models& models);

  // `pixels`: rows from the top, 1 (grey), 3 (RGB) or 4 (RGBA, the alpha
  // dropped) bytes a pixel; `dpi` the resolution the image was made at.
  std::expected<std::vector<Line>, OcrError> recognize(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                       std::uint32_t height, float dpi = 300) const;

  ~Ocr();
  Ocr(const Ocr&) = delete;
  Ocr& operator=(const Ocr&) = delete;

 private:
  struct Pool;
  explicit Ocr(Models models, std::unique_ptr<Recognizer> first);
  Models models_;
  std::unique_ptr<Pool> pool_;
};

// The content stream of the invisible text layer: one text object in the
// marked content "OCR", Helvetica (/LVHelv) at size 1, each word stretched
// along its box, the words of a line on one baseline at the height of the
// line's box and each but the line's last followed by a space.
std::string text_layer(const std::vector<PlacedWord>& words);

}  // namespace tavrel::ocr
