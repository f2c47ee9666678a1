/*
 * Checks text recognition from the search for the model to the text layer's exact bytes. The
 * search, image check, word assembly and text layer tests compare against fixed expectations,
 * while the recognition tests render a generated PDF and read it with the real engine. Those that
 * need the engine share one loaded recogniser, so the model must be present in the build's folder.
 * Tests that depend on TAVREL_MODELS set it through a guard that puts the old value back, as the
 * variable belongs to the whole process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fonts/standard.h"
#include "ocr/ocr.h"
#include "platform/number_text.h"
#include "recognizer.h"
#include "text_page.h"

namespace tavrel::ocr {
namespace {

namespace fs = std::filesystem;

// Spelled out in full, so that a change to the message shows up here.
const std::string kNotInstalled =
    "the text recognition models are not installed (reinstall Tavrel, or set TAVREL_MODELS to the folder that holds "
    "them)";

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the generated name over the X's, so it needs a string it may change.
    std::string t = (fs::temp_directory_path() / "tavrel-ocr-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() {
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Sets or clears TAVREL_MODELS for one test.
struct ModelsVariable {
  // Empty when the variable was not set, in which case the destructor clears it instead of setting
  // it to an empty text.
  std::optional<std::string> saved;
  explicit ModelsVariable(const std::optional<fs::path>& value) {
    if (const char* v = std::getenv("TAVREL_MODELS")) saved = v;
    if (value)
      ::setenv("TAVREL_MODELS", value->c_str(), 1);
    else
      ::unsetenv("TAVREL_MODELS");
  }
  ~ModelsVariable() {
    if (saved)
      ::setenv("TAVREL_MODELS", saved->c_str(), 1);
    else
      ::unsetenv("TAVREL_MODELS");
  }
};

void write(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const fs::path kInstalled = TAVREL_MODELS_BUILD_DIR;

// Loaded at the first call and kept for the later tests, as opening the model anew for each would
// be slow. When loading throws, the static stays uninitialised and the next caller tries again.
const Ocr& loaded() {
  static const std::shared_ptr<const Ocr> ocr = [] {
    auto made = Ocr::load(Models{kInstalled});
    if (!made) throw std::runtime_error(made.error().display());
    return *made;
  }();
  return *ocr;
}

TEST(OcrModels, SearchOrderAndWhatCounts) {
  TempDir with_model, model_is_folder, empty;
  write(with_model.path / "eng.traineddata", "model");
  fs::create_directory(model_is_folder.path / "eng.traineddata");
  // Read from /proc, so the expected folders do not come from the same function the search uses.
  const std::string own = fs::read_symlink("/proc/self/exe").parent_path().string();
  struct Case {
    const char* name;
    std::optional<fs::path> variable;
    std::optional<fs::path> found;
  } cases[] = {
      {"the variable wins", with_model.path, with_model.path},
      {"a model that is a folder does not count", model_is_folder.path, kInstalled},
      {"a folder without it does not count", empty.path, kInstalled},
      {"no variable", std::nullopt, kInstalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelsVariable variable(c.variable);
    std::vector<fs::path> want;
    if (c.variable) want.push_back(*c.variable);
    // Joined as text and left with their "..", because path equality compares element by element
    // and search_dirs does not normalise.
    for (const char* beside : {"/models", "/../Resources/models", "/../share/tavrel/models"})
      want.emplace_back(own + beside);
    want.push_back(kInstalled);
    EXPECT_EQ(Models::search_dirs(), want);
    const auto found = Models::find();
    // Each case expects a find. Those that end at the build's folder also need the three folders
    // beside the test program to hold no model.
    ASSERT_EQ(found.has_value(), c.found.has_value());
    if (found) {
      EXPECT_EQ(found->folder, *c.found);
    }
  }
}

TEST(OcrLoading, ErrorTexts) {
  EXPECT_EQ(OcrError::not_installed().display(), kNotInstalled);
  TempDir truncated, empty;
  {
    // The first 4096 bytes of the real model: a file that starts correctly and breaks off. It and
    // the empty file below are both regular files, so the refusal has to come from the engine.
    std::ifstream in(kInstalled / "eng.traineddata", std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    write(truncated.path / "eng.traineddata", head);
  }
  write(empty.path / "eng.traineddata", "");
  for (const fs::path& dir : {truncated.path, empty.path}) {
    const auto made = Ocr::load(Models{dir});
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().kind(), OcrError::Kind::Load);
    EXPECT_EQ(made.error().display(),
              "loading " + (dir / "eng.traineddata").string() + ": the model could not be read");
  }
  TempDir nothing;
  ModelsVariable variable(nothing.path);
  // Only the variable's folder when nothing else holds a model: the
  // installed one still counts, so find loads it.
  EXPECT_TRUE(Ocr::find().has_value());
}

TEST(OcrImage, ChecksBeforeTheEngine) {
  // Two pixels with different alpha, 255 and 0. The second keeps 4, 5, 6, which shows that alpha
  // is dropped and not multiplied in.
  const std::vector<std::uint8_t> rgba = {1, 2, 3, 255, 4, 5, 6, 0};
  const auto rgb = engine_image(rgba, 2, 1);
  ASSERT_TRUE(rgb.has_value());
  EXPECT_EQ(rgb->channels, 3u);
  EXPECT_EQ(std::vector<std::uint8_t>(rgb->data, rgb->data + 6), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  const std::vector<std::uint8_t> grey = {9, 8};
  ASSERT_TRUE(engine_image(grey, 2, 1).has_value());
  EXPECT_EQ(engine_image(grey, 2, 1)->channels, 1u);
  // The same pointer: grey input is handed on without a copy.
  EXPECT_EQ(engine_image(grey, 2, 1)->data, grey.data());

  // With an area of 4, 8 bytes give 2 channels, 40 give 10, and 7 leave a remainder of 3. The last
  // case has an area near 2 to the power 64, which still fits, so its 4 bytes are all remainder.
  struct Case {
    std::size_t bytes;
    std::uint32_t width, height;
    const char* error;
  } cases[] = {
      {8, 2, 2, "text recognition failed: channel count is not 1, 3 or 4"},
      {7, 2, 2, "text recognition failed: data length is not a multiple of `width * height`"},
      {40, 2, 2, "text recognition failed: channel count is not 1, 3 or 4"},
      {0, 2, 2, "the image is empty"},
      {4, 0, 2, "the image is empty"},
      {4, 2, 0, "the image is empty"},
      {4, 0xffffffff, 0xffffffff, "text recognition failed: data length is not a multiple of `width * height`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::vector<std::uint8_t> pixels(c.bytes, 255);
    const auto lines = loaded().recognize(pixels, c.width, c.height);
    ASSERT_FALSE(lines.has_value());
    EXPECT_EQ(lines.error().display(), c.error);
  }
  // A blank image is read: no lines.
  const std::vector<std::uint8_t> white(200 * 100 * 4, 255);
  const auto blank = loaded().recognize(white, 200, 100);
  ASSERT_TRUE(blank.has_value());
  EXPECT_TRUE(blank->empty());
}

// "Hi" takes the smaller top of its two characters, 2, and runs from 10 to 25. The doubled space
// adds no word. The second line holds just a no-break space, which is blank, so it disappears like
// the empty third one. Every character has the default confidence of 100, and so does every mean.
TEST(OcrAssemble, WordsFromCharacters) {
  const auto g = [](std::string t, float l, float top, float r, float b) { return Glyph{std::move(t), l, top, r, b}; };
  const std::vector<GlyphLine> lines = {
      {g("H", 10, 5, 20, 30), g("i", 21, 2, 25, 30), g(" ", 0, 0, 0, 0), g(" ", 0, 0, 0, 0), g("y", 40, 8, 50, 36)},
      {g(" ", 0, 0, 0, 0), g("\u00a0", 1, 1, 2, 2), g(" ", 0, 0, 0, 0)},
      {},
      {g("o", 5, 5, 9, 9), g("k", 9, 3, 12, 9)},
  };
  const std::vector<Line> want = {
      {{{"Hi", 10, 2, 25, 30}, {"y", 40, 8, 50, 36}}},
      {{{"ok", 5, 3, 12, 9}}},
  };
  EXPECT_EQ(assemble(lines), want);
}

// A text's advance at size 1 in Helvetica.
double helvetica(std::string_view text) { return fonts::standard_width(fonts::StandardFace::Helvetica, text, 1); }

TEST(OcrTextLayer, Goldens) {
  const std::string head = "/OCR BMC\nBT\n3 Tr\n/LVHelv 1 Tf\n";
  const std::string tail = "ET\nEMC\n";
  // Width vectors of 10 and 4 times the words' Helvetica advance.
  const double hello = 10 * helvetica("Hello"), cafe = 4 * helvetica("(caf\u00e9)");
  struct Case {
    const char* name;
    std::vector<PlacedWord> words;
    std::string body;
  } cases[] = {
      {"no words", {}, ""},
      {"an empty text and a zero height are skipped", {{"", 1, 2, 10, 0, 0, 9.3}, {"Hello", 1, 2, hello, 0, 0, 0}}, ""},
      {"a word with a number that is not finite is skipped",
       {{"Hello", 1, 2, NAN, 0, 0, 9.3}, {"Hello", INFINITY, 2, hello, 0, 0, 9.3}, {"i", 1, 2, 1e308, 0, 0, 9.3}},
       ""},
      {"upright: b and c are 0, never -0",
       {{"Hello", 100, 200, hello, -0.0, -1e-12, 9.3}},
       "10 0 0 10 100 202.1 Tm (Hello) Tj\n"},
      {"turned a quarter", {{"Hello", 100, 200, 0, hello, -9.3, 0}}, "0 10 -10 0 97.9 200 Tm (Hello) Tj\n"},
      {"rounded to four decimals; text in WinAnsi as a literal",
       {{"(caf\u00e9)", 1.234567, 0, cafe, 0, 0, 1}},
       "4 0 0 1.0753 1.2346 0.2258 Tm (\\(caf\xe9\\)) Tj\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_layer(c.words), head + c.body + tail);
  }
}

TEST(OcrTextLayer, ALinesWordsShareItsBaselineAndAreSpaced) {
  const std::string head = "/OCR BMC\nBT\n3 Tr\n/LVHelv 1 Tf\n";
  const std::string tail = "ET\nEMC\n";
  // The advance with its space is needed for the crowded cases: at 10 times, "Hello" and its space
  // need 10 * hello_. A next word that starts 9 * hello_ further on leaves nine tenths of that, so
  // the stretch drops from 10 to 9.
  const double hello = 10 * helvetica("Hello"), dog = 8 * helvetica("dog,"), go = 5 * helvetica("go"),
               hello_ = helvetica("Hello ");
  // Positions that depend on font widths go through the formatter the text layer itself uses, so
  // both sides round alike.
  const auto number = [](double v) { return platform::trimmed_decimals(v, 4); };
  const auto word = [](std::string text, double x, double y, double ax, double ay, double ux, double uy, bool ends) {
    return PlacedWord{std::move(text), x, y, ax, ay, ux, uy, ends};
  };
  // In the turned line the boxes span x from 292.7 to 302, again 9.3 high, so the shared baseline
  // is at 302 - 2.1 = 299.9. The word with empty text is dropped before the line is laid out,
  // which makes "Hello" the last word and leaves it without a space.
  struct Case {
    const char* name;
    std::vector<PlacedWord> words;
    std::string body;
  } cases[] = {
      // The line's box runs from 200 (the comma's foot) to 209.3: 10 em
      // high, its baseline 2.1 above its bottom; each word keeps its width.
      {"two words of one line, then a line of one",
       {word("Hello", 100, 202, hello, 0, 0, 7.3, false), word("dog,", 150, 200, dog, 0, 0, 9.3, true),
        word("go", 100, 180, go, 0, 0, 9.3, true)},
       "10 0 0 10 100 202.1 Tm (Hello ) Tj\n8 0 0 10 150 202.1 Tm (dog,) Tj\n"
       "5 0 0 10 100 182.1 Tm (go) Tj\n"},
      {"a line turned a quarter",
       {word("Hello", 300, 100, 0, hello, -7.3, 0, false), word("go", 302, 160, 0, go, -9.3, 0, true)},
       "0 10 -10 0 299.9 100 Tm (Hello ) Tj\n0 5 -10 0 299.9 160 Tm (go) Tj\n"},
      // Where the gap after the box cannot hold the space at 10 times, the
      // word and its space are drawn 9 and 5 times wide, ending where the
      // next word starts.
      {"a box that runs up to the next word's",
       {word("Hello", 100, 202, hello, 0, 0, 9.3, false), word("go", 100 + 9 * hello_, 202, go, 0, 0, 9.3, true)},
       "9 0 0 10 100 204.1 Tm (Hello ) Tj\n5 0 0 10 " + number(100 + 9 * hello_) + " 204.1 Tm (go) Tj\n"},
      {"a box that holds the next word",
       {word("Hello", 100, 202, hello, 0, 0, 9.3, false), word("go", 100 + 5 * hello_, 202, go, 0, 0, 9.3, false),
        word("go", 150, 202, go, 0, 0, 9.3, true)},
       "5 0 0 10 100 204.1 Tm (Hello ) Tj\n5 0 0 10 " + number(100 + 5 * hello_) +
           " 204.1 Tm (go ) Tj\n5 0 0 10 150 204.1 Tm (go) Tj\n"},
      {"a last word that cannot be placed leaves no space",
       {word("Hello", 100, 202, hello, 0, 0, 9.3, false), word("", 150, 200, 10, 0, 0, 9.3, true)},
       "10 0 0 10 100 204.1 Tm (Hello) Tj\n"},
      {"the words of a list left open at its end are a line",
       {word("Hello", 100, 202, hello, 0, 0, 9.3, false), word("go", 160, 202, go, 0, 0, 9.3, false)},
       "10 0 0 10 100 204.1 Tm (Hello ) Tj\n5 0 0 10 160 204.1 Tm (go) Tj\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_layer(c.words), head + c.body + tail);
  }
}

TEST(OcrRecognition, GeneratedPageAt300Dpi) {
  const cos::SharedBuffer pdf = render::testing::shared(testing::text_pdf());
  // PDF units are 1/72 inch, so this scale renders at 300 pixels an inch, the resolution passed to
  // recognize below.
  const float scale = 300.0f / 72;
  const testing::Raster raster = testing::render_page(pdf, 0, scale);
  const auto source = testing::source_words(pdf, raster, scale);
  // Guards the percentage below, which would mean little over a handful of words.
  ASSERT_GE(source.size(), 100u);
  const auto lines = loaded().recognize(raster.rgba, raster.width, raster.height, 300);
  ASSERT_TRUE(lines.has_value()) << lines.error().display();
  EXPECT_EQ(lines->size(), 10u);
  const testing::Match m = testing::match(source, *lines);
  // At least 95 in 100 words must match, compared in whole numbers to avoid rounding.
  EXPECT_GE(m.exact * 100, source.size() * 95) << m.exact << " of " << source.size();
  EXPECT_LE(m.worst_edge, 3.0f);
}

TEST(OcrRecognition, FourThreadsGiveTheSerialResult) {
  const cos::SharedBuffer pdf = render::testing::shared(testing::text_pdf());
  // Ten different images: the page at ten scales.
  std::vector<testing::Raster> pages;
  // Scales from 2.5 to 4.3, so a result stored under the wrong page would differ in its boxes.
  for (int i = 0; i < 10; ++i) pages.push_back(testing::render_page(pdf, 0, 2.5f + 0.2f * static_cast<float>(i)));
  std::vector<std::vector<Line>> serial;
  // One call at a time finds the returned instance idle again and reuses it. The threads below
  // overlap, which makes recognize open further instances.
  for (const auto& p : pages) serial.push_back(loaded().recognize(p.rgba, p.width, p.height).value());
  // Sized before the threads start: each writes its own elements and the vector never reallocates
  // under them.
  std::vector<std::vector<Line>> parallel(pages.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The atomic counter gives each page to exactly one thread. A thread stops when it draws a
      // number past the last page.
      for (std::size_t i; (i = next++) < pages.size();)
        parallel[i] = loaded().recognize(pages[i].rgba, pages[i].width, pages[i].height).value();
    });
  for (auto& t : threads) t.join();
  // Compares texts, boxes and confidences exactly, with no tolerance, so an instance must read a
  // page the same whatever it read before.
  EXPECT_EQ(parallel, serial);
}

}  // namespace
}  // namespace tavrel::ocr
