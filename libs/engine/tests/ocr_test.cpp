// Text-recognition jobs: the pages a job takes, the scale each page is
// rendered at, the text check, words placed on turned pages, stopping, the
// one edit of text layers, and the recogniser loaded once.
#include <gtest/gtest.h>

#include <thread>

#include "create/pixels.h"
#include "engine/ocr.h"
#include "engine_fixture.h"
#include "render/page_renderer.h"

namespace tavrel::engine {
namespace {

using ::tavrel::ocr::Line;
using ::tavrel::ocr::OcrError;
using ::tavrel::ocr::Word;

// A pale picture of `width` x `height` pixels placed at `dpi`.
cos::SharedBuffer picture_pdf(Session& session, std::uint32_t width, std::uint32_t height, double dpi) {
  // Three bytes per pixel, all 200. The page size follows from pixels and resolution: 300 pixels
  // at 150 dpi make a page 300 * 72 / 150 = 144 points wide.
  const std::vector<std::uint8_t> grey(std::size_t{width} * height * 3, 200);
  auto png = create::encode_png(width, height, 3, grey, 1);
  // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  EXPECT_TRUE(png);
  auto pdf = session.create_from_images_with_resolution(
      {SourceFile{"scan.png", std::make_shared<const cos::Buffer>(png->begin(), png->end())}}, dpi);
  EXPECT_TRUE(pdf) << pdf.error().display();
  return *pdf;
}

// What a fake recogniser saw of each page, and the word it answers with: a
// box from (10%, 40%) to (50%, 60%) of the raster.
struct Seen {
  std::vector<std::uint32_t> widths;
  std::vector<float> dpis;
};

// The returned function keeps a reference to `seen`, so the caller's Seen must outlive every run
// of the job.
RecognizeImage recording(Seen& seen, bool fail = false) {
  return [&seen, fail](std::span<const std::uint8_t> pixels, std::uint32_t w, std::uint32_t h,
                       float dpi) -> std::expected<std::vector<Line>, OcrError> {
    // The call is recorded before the failure branch, so a page whose recognition fails still
    // counts as seen.
    seen.widths.push_back(w);
    seen.dpis.push_back(dpi);
    // The raster arrives with four bytes per pixel and no padding between rows.
    EXPECT_EQ(pixels.size(), std::size_t{w} * h * 4);
    if (fail) return std::unexpected(OcrError::recognize("no luck"));
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Box edges are given as left, top, right, bottom in raster pixels, with y counted down from
    // the top.
    return std::vector<Line>{Line{{Word{"Hello", 0.1f * fw, 0.4f * fh, 0.5f * fw, 0.6f * fh}}}};
  };
}

// A session with one document open in it. If opening fails, the failure is recorded and `id` keeps
// its zero value.
struct Opened {
  Session session;
  DocId id{};
  explicit Opened(const cos::SharedBuffer& bytes) {
    auto opened = session.open("t.pdf", std::nullopt, bytes, std::nullopt);
    EXPECT_TRUE(opened);
    if (opened) id = *opened;
  }
};

TEST(OcrJobs, PagesScalesAndTheTextCheck) {
  Session maker;
  // One job per row. `errors` runs parallel to `reached`, with an empty entry for a page without
  // an error. `widths` can be shorter than both, because a page refused for its text never gets to
  // the recogniser.
  struct Case {
    const char* name;
    cos::SharedBuffer pdf;
    std::vector<std::size_t> pages;
    float dpi;
    std::vector<std::size_t> reached;   // pages with an OcrPage
    std::vector<std::uint32_t> widths;  // raster widths recognised
    std::vector<std::optional<std::string>> errors;
  };
  const std::string has_text = "the page already contains text";
  // Every raster width is points * dpi / 72: a 612-point page gives 612 pixels at 72 and 5100 at
  // 600. The 150-ppi scan is 144 points wide and gives 300 pixels, its own size, although 300 dpi
  // was asked for. The 40-ppi scan is also 144 points wide but is lifted to the minimum of 72,
  // giving 144. The one-pixel picture would pull the resolution down to that minimum as well;
  // being ignored, it leaves the requested 144.
  const Case cases[] = {
      {"an empty list takes every page", testing::make_pdf(3), {}, 72, {0, 1, 2}, {612, 612, 612}, {{}, {}, {}}},
      {"given order, repeats kept, past the end dropped",
       testing::make_pdf(3),
       {2, 0, 2, 7},
       72,
       {2, 0, 2},
       {612, 612, 612},
       {{}, {}, {}}},
      {"dpi 50 is read as 72", testing::make_pdf(1), {}, 50, {0}, {612}, {{}}},
      {"dpi 1200 is read as 600", testing::make_pdf(1), {}, 1200, {0}, {5100}, {{}}},
      {"a 150-ppi scan is read at 150", picture_pdf(maker, 300, 400, 150), {}, 300, {0}, {300}, {{}}},
      {"a 40-ppi scan is read at 72", picture_pdf(maker, 80, 100, 40), {}, 300, {0}, {144}, {{}}},
      {"a 1-pixel picture is ignored", picture_pdf(maker, 1, 1, 1), {}, 144, {0}, {144}, {{}}},
      {"spaces only are no text; one visible word is",
       testing::text_pdf({"   ", " "}),
       {},
       72,
       {0, 1},
       {612, 612},
       {{}, {}}},
      {"a visible word", testing::text_pdf({"Word"}), {}, 72, {0, 1}, {612}, {has_text, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(c.pdf);
    OcrSettings settings;
    settings.dpi = c.dpi;
    const auto job = o.session.ocr_job(o.id, c.pages, settings);
    ASSERT_TRUE(job);
    Seen seen;
    // A null progress callback is accepted; the job then runs through all its pages.
    const auto pages = job->run_with(recording(seen), nullptr);
    std::vector<std::size_t> reached;
    std::vector<std::optional<std::string>> errors;
    for (const OcrPage& p : pages) reached.push_back(p.page), errors.push_back(p.error);
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(seen.widths, c.widths);
  }
}

// An empty list means every page, so a list that becomes empty only because its pages do not exist
// must not be widened to the whole document.
TEST(OcrJobs, OnlyPagesPastTheEndDoNothing) {
  Opened o(testing::make_pdf(2));
  const auto job = o.session.ocr_job(o.id, {2, 5}, OcrSettings{});
  ASSERT_TRUE(job);
  EXPECT_TRUE(job->pages.empty());
  std::vector<std::pair<std::size_t, std::size_t>> calls;
  Seen seen;
  const auto pages = job->run_with(recording(seen), [&](std::size_t d, std::size_t t) {
    calls.emplace_back(d, t);
    return true;
  });
  EXPECT_TRUE(pages.empty());
  // Progress is still reported once, as 0 of 0, so a caller waiting for the final call gets it.
  EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}}));
  // Applying no words succeeds with a count of 0 and must leave the document unmodified.
  EXPECT_EQ(o.session.apply_ocr(o.id, pages).value(), 0u);
  EXPECT_FALSE(o.session.get(o.id)->modified);
  EXPECT_FALSE(o.session.ocr_job(DocId{99}, {}, OcrSettings{}));
  EXPECT_FALSE(o.session.apply_ocr(DocId{99}, pages)) << "no such document, even without words";
}

TEST(OcrJobs, StoppingAtTheSecondCallLeavesOnePage) {
  Opened o(testing::make_pdf(3));
  OcrSettings settings;
  settings.skip_text_pages = false;
  const auto job = o.session.ocr_job(o.id, {}, settings);
  std::vector<std::pair<std::size_t, std::size_t>> calls;
  Seen seen;
  const auto pages = job->run_with(recording(seen), [&](std::size_t d, std::size_t t) {
    calls.emplace_back(d, t);
    // The first call sees a size of 1 and goes on; the second sees 2 and returns false.
    return calls.size() < 2;
  });
  EXPECT_EQ(pages.size(), 1u);
  // The calls are (0,3) before the first page, (1,3) before the second, where the job stops, and a
  // closing (3,3). The closing call reports the full total even after a stop, so the number of
  // pages done must be taken from the result.
  EXPECT_EQ(calls, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}, {3, 3}}));
}

// The fake's box is relative to the raster, which is 792 by 612 once the page is turned. It covers
// x from 79.2 to 396 and y from 244.8 to 367.2, counted from the top.
TEST(OcrJobs, WordsTurnWithThePage) {
  Opened o(testing::make_pdf(1));
  ASSERT_TRUE(o.session.apply(o.id, Edit::RotatePages{{0}, 90}));
  OcrSettings settings;
  settings.dpi = 72;
  const auto job = o.session.ocr_job(o.id, {}, settings);
  Seen seen;
  const auto pages = job->run_with(recording(seen), nullptr);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].words.size(), 1u);
  const PlacedWord& w = pages[0].words[0];
  // Displayed 792 wide and 612 high; the box's bottom-left corner at
  // (79.2, 367.2) of the displayed page lies at x = 367.2, y = 79.2.
  EXPECT_NEAR(w.x, 367.2, 1e-3);
  EXPECT_NEAR(w.y, 79.2, 1e-3);
  // `along` is the vector of the word's width and `up` that of its height, both in the unturned
  // page's space. On the turned page, reading to the right means going up in y, 0.4 * 792 = 316.8,
  // and upwards means going down in x, 0.2 * 612 = 122.4.
  EXPECT_NEAR(w.along_x, 0, 1e-3);
  EXPECT_NEAR(w.along_y, 316.8, 1e-3);
  EXPECT_NEAR(w.up_x, -122.4, 1e-3);
  EXPECT_NEAR(w.up_y, 0, 1e-3);
}

TEST(OcrJobs, ThePictureReadUprightPlacesTheWords) {
  // A 200 x 100 point scan with a dark block near its top left, on a page
  // turned by each quarter: the recogniser is sure of the block only where
  // it stands at the top left of the raster it gets, so on a turned page the
  // raster turned back wins, and the word lies over the block in the page's
  // own space, along its x axis.
  std::vector<std::uint8_t> rgb(200 * 100 * 3, 230);
  // The block covers columns 20 to 59 and rows 10 to 29 of the picture.
  for (std::size_t y = 10; y < 30; ++y)
    for (std::size_t x = 20; x < 60; ++x)
      for (std::size_t c = 0; c < 3; ++c) rgb[(y * 200 + x) * 3 + c] = 0;
  auto png = create::encode_png(200, 100, 3, rgb, 1);
  ASSERT_TRUE(png);
  const RecognizeImage block = [](std::span<const std::uint8_t> pixels, std::uint32_t w, std::uint32_t h,
                                  float) -> std::expected<std::vector<Line>, OcrError> {
    // The box starts inverted, with left and top at the far edges and right and bottom at zero, so
    // the first dark pixel sets all four sides.
    float l = static_cast<float>(w), t = static_cast<float>(h), r = 0, b = 0;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        if (pixels[(std::size_t{y} * w + x) * 4] < 128) {
          l = std::min(l, static_cast<float>(x)), t = std::min(t, static_cast<float>(y));
          // Right and bottom lie one past the last dark pixel, which makes the box 40 by 20 and
          // not 39 by 19.
          r = std::max(r, static_cast<float>(x + 1)), b = std::max(b, static_cast<float>(y + 1));
        }
    // In the upright raster the box ends at (60, 30), inside the top left quarter of 200 by 100,
    // and scores 95. In any other turn it leaves that quarter and scores 20.
    const bool top_left = r < static_cast<float>(w) / 2 && b < static_cast<float>(h) / 2;
    return std::vector<Line>{Line{{Word{"Block", l, t, r, b, top_left ? 95.0f : 20.0f}}}};
  };
  for (const int degrees : {0, 90, 180, 270}) {
    SCOPED_TRACE(degrees);
    Session maker;
    auto pdf = maker.create_from_images_with_resolution(
        {SourceFile{"scan.png", std::make_shared<const cos::Buffer>(png->begin(), png->end())}}, 72);
    ASSERT_TRUE(pdf);
    Opened o(*pdf);
    if (degrees != 0) {
      ASSERT_TRUE(o.session.apply(o.id, Edit::RotatePages{{0}, degrees}));
    }
    OcrSettings settings;
    // At 72 dpi one pixel is one point, so the box needs no scaling to be compared with the page's
    // own coordinates.
    settings.dpi = 72;
    const auto pages = o.session.ocr_job(o.id, {}, settings)->run_with(block, nullptr);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].words.size(), 1u);
    const PlacedWord& w = pages[0].words[0];
    // The same numbers hold for all four rotations. The block's bottom edge is 30 below the top of
    // a page 100 high, hence y = 70. The tolerance of 1 leaves room for a pixel at the edges after
    // rendering.
    EXPECT_NEAR(w.x, 20, 1);
    EXPECT_NEAR(w.y, 70, 1);
    EXPECT_NEAR(w.along_x, 40, 1);
    EXPECT_NEAR(w.along_y, 0, 1);
    EXPECT_NEAR(w.up_x, 0, 1);
    EXPECT_NEAR(w.up_y, 20, 1);
  }
}

// The text the page shows to a text extractor.
std::string page_text(Session& session, DocId id, std::size_t page) {
  auto bytes = session.save_bytes(id);
  render::PageRenderer renderer(*bytes, render::RenderConfig{});
  render::raster::work_queue::Key key;
  key.page = page;
  key.text = true;
  const auto rendered = renderer.render(key);
  return rendered.text ? rendered.text->plain_text() : "";
}

TEST(OcrJobs, AppliedAsOneUndoStepOfInvisibleText) {
  Opened o(testing::make_pdf(3));
  // Each word gives its text, its origin, then the width and height vectors: "Hello" starts at
  // (72, 700), is 60 points long and 12 high.
  OcrPage first{0, {{"Hello", 72, 700, 60, 0, 0, 12}, {"world", 140, 700, 60, 0, 0, 12}}, std::nullopt};
  OcrPage blank{1, {}, std::nullopt};
  OcrPage third{2, {{"Again", 72, 700, 60, 0, 0, 12}}, std::nullopt};
  EXPECT_EQ(first.text(), "Hello world");
  EXPECT_EQ(blank.text(), "");
  const auto words = o.session.apply_ocr(o.id, {first, blank, third});
  ASSERT_TRUE(words) << words.error().display();
  // Counts words, not pages: two on the first page, none on the blank one and one on the third.
  EXPECT_EQ(*words, 3u);
  EXPECT_EQ(page_text(o.session, o.id, 0), "Hello world");
  EXPECT_EQ(page_text(o.session, o.id, 2), "Again");
  EXPECT_EQ(o.session.undo(o.id).value(), "Recognize text");
  EXPECT_EQ(page_text(o.session, o.id, 0), "");
  // One undo took back both pages, so nothing is left to undo.
  EXPECT_FALSE(o.session.undo(o.id));
}

TEST(OcrJobs, PagesThatAllFailedChangeNothing) {
  Opened o(testing::make_pdf(2));
  const auto job = o.session.ocr_job(o.id, {}, OcrSettings{});
  Seen seen;
  const auto pages = job->run_with(recording(seen, true), nullptr);
  // Both pages are in the result, so a failure on the first does not end the job; each page
  // carries its own error.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].error, "text recognition failed: no luck");
  EXPECT_EQ(o.session.apply_ocr(o.id, pages).value(), 0u);
  // No undo step may exist, or the user would see an undo that changes nothing.
  EXPECT_FALSE(o.session.undo(o.id));
  EXPECT_EQ(o.session.recognize_text(DocId{42}, {}, OcrSettings{}).error(), "no such document");
}

TEST(OcrJobs, TwoThreadsShareOneLoadedRecogniser) {
  // Checked first because `.value()` without a result throws, and an exception leaving a thread's
  // function ends the process.
  ASSERT_TRUE(ocr::available());
  // Each thread writes only its own slot and both are read after the joins, so the array needs no
  // lock. Equal pointers show that the two calls, which may overlap, got one shared instance; the
  // last check repeats this for a later call.
  std::shared_ptr<const Recognizer> got[2];
  std::thread a([&] { got[0] = ocr::engine().value(); });
  std::thread b([&] { got[1] = ocr::engine().value(); });
  a.join();
  b.join();
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(ocr::engine().value(), got[0]);
}

}  // namespace
}  // namespace tavrel::engine
