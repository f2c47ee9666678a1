// The page functions and the single-page renderer over a scripted
// interpreter, so that limits, errors and crashes can be tested exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "render/config.h"
#include "render/page_renderer.h"
#include "render/raster.h"
#include "scripted_interpreter.h"

namespace tavrel::render {
namespace {

using raster::work_queue::Key;
using raster::work_queue::Tile;

// NaN compares false with every number, so a range check written as a comparison does not catch it
// unless it is phrased with that in mind. The cases below feed it in as a scale and as a tile
// offset.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using testing::box;
using testing::FakeDocument;
using testing::FakeInterpreter;
using testing::Script;

// An empty buffer is enough here, because the page sizes come from the script given to the fake
// interpreter and not from any bytes.
cos::SharedBuffer no_bytes() { return std::make_shared<const cos::Buffer>(); }

// Two limits bound a whole page: 8192 pixels a side and 64 million pixels in all, and the smaller
// resulting scale wins. For 612 × 792 the side gives 8192 / 792 ≈ 10.34 and the area gives
// sqrt(64,000,000 / 484,704) ≈ 11.49, so the width is ceil(612 × 10.3434 - 0.01) = 6331. For 9000
// × 9000 the area wins: 8000 / 9000 ≈ 0.889 is below 8192 / 9000 ≈ 0.910.
TEST(PlanRaster, WholePagesKeepWithinTheLimits) {
  struct Case {
    PageGeometry page;
    float scale;
    std::uint32_t width, height;
  };
  PageGeometry unit2 = box(612, 792);
  unit2.user_unit = 2;
  PageGeometry rotated = box(612, 792);
  rotated.rotation = 90;
  PageGeometry crop_outside = box(100, 100);
  crop_outside.crop_box = {200, 200, 300, 300};
  // The crop leaves 100.5 × 692 points, which at scale 2 gives 201 × 1384 pixels.
  PageGeometry cropped = box(612, 792);
  cropped.crop_box = {100, 100, 200.5f, 792};
  const std::vector<Case> cases = {
      {box(612, 792), 1, 612, 792},
      {box(612, 792), 100, 6331, 8192},   // 8192 / 792 ≈ 10.34 wins over 11.49
      {box(612, 792), kNaN, 6331, 8192},  // an unusable scale takes the largest
      {box(612, 792), -1, 6331, 8192},
      {box(8000, 8000), 1, 8000, 8000},  // 64 million pixels
      {box(9000, 9000), 1, 8000, 8000},
      {box(612.004f, 10), 1, 612, 10},  // ceil after subtracting 0.01
      {box(0.5f, 0.5f), 1, 1, 1},       // sides raised to 1 point
      {unit2, 1, 1224, 1584},
      {rotated, 1, 792, 612},
      {crop_outside, 1, 596, 842},  // A4 when the boxes do not overlap
      {cropped, 2, 201, 1384},
  };
  for (const Case& c : cases) {
    // The key holds the page index from 0, the generation, the tile, the scale and whether text is
    // wanted. Without a tile the whole page is planned.
    const auto plan = raster::plan_raster(c.page, false, Key{0, 0, std::nullopt, c.scale, false});
    ASSERT_TRUE(plan) << c.width;
    EXPECT_EQ(plan->width, c.width);
    EXPECT_EQ(plan->height, c.height);
    EXPECT_EQ(plan->origin_x, 0u);
  }
}

// With the strict flag, a scale that would otherwise be lowered is an error that names the largest
// one allowed, here 8192 / 792. NaN is refused too instead of taking the largest. Messages count
// pages from 1, so index 4 reads as page 5.
TEST(PlanRaster, StrictScaleRefusesWhatItWouldReduce) {
  auto plan = raster::plan_raster(box(612, 792), true, Key{0, 0, std::nullopt, 100, false});
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), "requested page 1 raster scale 100 exceeds renderer limits (maximum scale 10.343434)");
  plan = raster::plan_raster(box(612, 792), true, Key{4, 0, std::nullopt, kNaN, false});
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), "requested page 5 raster scale NaN exceeds renderer limits (maximum scale 10.343434)");
  EXPECT_TRUE(raster::plan_raster(box(612, 792), true, Key{0, 0, std::nullopt, 10, false}));
}

// A tile's scale is held between 0.01 and 400 and each of its sides between 1 and 4096 pixels. An
// unusable scale falls to the smallest value, whereas a whole page takes the largest.
TEST(PlanRaster, TilesClampTheirScaleAndSize) {
  struct Case {
    Tile tile;
    float scale;
    float expected_scale;
    std::uint32_t width, height;
    // The defaults let the cases that do not test the offsets leave them out.
    float offset_x = 0, offset_y = 0;
  };
  const std::vector<Case> cases = {
      {{4000, 8000, 256, 256}, 1000, 400, 256, 256},
      {{0, 0, 0, 0}, 1, 1, 1, 1},
      {{0, 0, 5000, 9000}, 1, 1, 4096, 4096},
      {{0, 0, 10, 10}, kNaN, 0.01f, 10, 10},
      {{0, 0, 10, 10}, 0, 0.01f, 10, 10},
      // A start within the first pixel is kept; anything else is none.
      {{0, 0, 10, 10, 0.25f, 0.5f}, 1, 1, 10, 10, 0.25f, 0.5f},
      {{0, 0, 10, 10, 1, -0.5f}, 1, 1, 10, 10, 0, 0},
      {{0, 0, 10, 10, kNaN, 7}, 1, 1, 10, 10, 0, 0},
  };
  for (const Case& c : cases) {
    // No page-size limit applies, not even with the strict flag.
    const auto plan = raster::plan_raster(box(612, 792), true, Key{0, 0, c.tile, c.scale, false});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->scale, c.expected_scale);
    EXPECT_EQ(plan->width, c.width);
    EXPECT_EQ(plan->height, c.height);
    // The origin is passed on as given even when the scale was clamped: the first case keeps 4000,
    // 8000 although its scale drops from 1000 to 400.
    EXPECT_EQ(plan->origin_x, c.tile.x);
    EXPECT_EQ(plan->origin_y, c.tile.y);
    // Each offset is judged by itself and must be at least 0 and below 1. An offset of 1 belongs
    // to the next pixel, so it becomes 0, as do negative values and NaN.
    EXPECT_EQ(plan->offset_x, c.offset_x);
    EXPECT_EQ(plan->offset_y, c.offset_y);
  }
}

TEST(PlanRaster, EmptyOrInvalidBoxesFail) {
  PageGeometry tiny = box(0.6f, 0.8f);  // raised to 1 × 1 point
  // The sides are raised to 1 point before the user unit is applied, so the size in the message is
  // 1 × 0.25 and not 0.6 × 0.25.
  tiny.user_unit = 0.25f;
  auto plan = raster::plan_raster(tiny, false, Key{2, 0, std::nullopt, 1, false});
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), "page 3 has an empty or invalid page box (0.25×0.25 pt)");
  PageGeometry huge = box(std::numeric_limits<float>::max(), 10);
  // Four times the largest float no longer fits a float, so the width is unusable at whatever
  // scale.
  huge.user_unit = 4;
  EXPECT_FALSE(raster::plan_raster(huge, false, Key{0, 0, std::nullopt, 1, false}));
}

TEST(RenderPage, RastersTextAndMissingPages) {
  FakeDocument doc(Script{{box(100, 50)}, std::nullopt, std::nullopt});
  auto cache = doc.new_cache();
  const InterpreterSettings settings;

  auto raster = raster::render_page(doc, *cache, settings, false, Key{0, 7, std::nullopt, 2, false});
  ASSERT_TRUE(raster);
  EXPECT_EQ(raster->width, 200u);
  EXPECT_EQ(raster->height, 100u);
  EXPECT_EQ(raster->pixels.size(), 20000u);
  EXPECT_EQ(raster->pixels.bytes()[0], 128);
  EXPECT_FALSE(raster->text);

  // A text request ignores its tile and scale: it returns the page's text with no pixels and a
  // width of 0.
  auto text = raster::render_page(doc, *cache, settings, false, Key{0, 7, Tile{0, 0, 9, 9}, 2, true});
  ASSERT_TRUE(text);
  EXPECT_EQ(text->width, 0u);
  EXPECT_TRUE(text->pixels.empty());
  ASSERT_TRUE(text->text);
  EXPECT_EQ(text->text->plain_text(), "x");

  // The document has one page, so index 1 is the first one missing. Asking for it is no sign of a
  // damaged parse, hence no reparse for either kind of request.
  for (bool want_text : {false, true}) {
    auto missing = raster::render_page(doc, *cache, settings, false, Key{1, 0, std::nullopt, 1, want_text});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "page 2 does not exist");
    EXPECT_FALSE(missing.error().reparse);
  }
  // The page number shown is the index plus 1, which here is 2^64 and does not fit 64 bits. A
  // plain increment would wrap and report page 0.
  auto last = raster::render_page(doc, *cache, settings, false,
                                  Key{std::numeric_limits<std::uint64_t>::max(), 0, std::nullopt, 1, false});
  EXPECT_EQ(last.error().message, "page 18446744073709551616 does not exist");
}

TEST(RenderPage, TextCrashesAreCaughtRasterCrashesAreNot) {
  // The script's last two values are the page whose raster crashes and the page whose text
  // crashes: 1 and 0 here.
  FakeDocument doc(Script{{box(10, 10), box(10, 10)}, 1, 0});
  auto cache = doc.new_cache();
  auto text = raster::render_page(doc, *cache, {}, false, Key{0, 0, std::nullopt, 1, true});
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message, "text extraction crashed on page 1: text boom");
  // An exception may leave the document in a half-changed state, so the error asks the caller to
  // parse it again.
  EXPECT_TRUE(text.error().reparse);
  // A raster crash leaves render_page as an exception, so whoever draws pages must catch it.
  EXPECT_THROW(raster::render_page(doc, *cache, {}, false, Key{1, 0, std::nullopt, 1, false}), std::runtime_error);
}

TEST(Finish, CopiesTheRequestAndSplitsTheOutcome) {
  const Key key{3, 9, Tile{1, 2, 3, 4}, 1.5f, false};
  // Warnings are handed over beside the outcome, so a failed page keeps them as well.
  auto failed = raster::finish(key, std::chrono::steady_clock::now(), std::unexpected(raster::PageError{"nope"}),
                               {RenderWarning::ContentPastBudget});
  EXPECT_EQ(failed.key, key);
  EXPECT_EQ(failed.error, "nope");
  EXPECT_EQ(failed.width, 0u);
  EXPECT_TRUE(failed.pixels.empty());
  EXPECT_EQ(failed.warnings.size(), 1u);

  raster::Rendered ok{2, 1, Pixels::zeroed(2), nullptr};
  auto done =
      raster::finish(key, std::chrono::steady_clock::now() - std::chrono::milliseconds(1500), std::move(ok), {});
  EXPECT_FALSE(done.error);
  EXPECT_EQ(done.width, 2u);
  // Two pixels of four bytes each.
  EXPECT_EQ(done.pixels.bytes().size(), 8u);
  // The clock keeps running between the two calls, so only a lower bound can be tested.
  EXPECT_GE(done.elapsed_ms, 1500u);
  // A start in the future (a clock that went backwards) counts as 0.
  auto early = raster::finish(key, std::chrono::steady_clock::now() + std::chrono::hours(1),
                              std::unexpected(raster::PageError{"x"}), {});
  EXPECT_EQ(early.elapsed_ms, 0u);
}

// A page raster reuses the memory of a released one of the same size; a
// zeroed raster never does, so it never shows an old page.
TEST(Pixels, LargeRastersReuseReleasedMemoryOfTheSameSize) {
  constexpr std::size_t kCount = 1000 * 333;
  Pixels first = Pixels::for_overwrite(kCount);
  for (Rgba& p : first.pixels()) p = {1, 2, 3, 4};
  // The address is only compared after the release, not read through.
  const Rgba* memory = first.pixels().data();
  first = Pixels();

  // The released block is still waiting when these two rasters are made. One pixel more already
  // rules it out, since the size must match exactly, and the zeroed raster passes it over despite
  // the equal size. Both stay alive, so the last request can only get the old address from the
  // released block.
  Pixels other_size = Pixels::for_overwrite(kCount + 1);
  EXPECT_NE(other_size.pixels().data(), memory);
  Pixels zeroed = Pixels::zeroed(kCount);
  EXPECT_NE(zeroed.pixels().data(), memory);
  EXPECT_TRUE(std::all_of(zeroed.pixels().begin(), zeroed.pixels().end(),
                          [](const Rgba& p) { return p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0; }));
  Pixels same_size = Pixels::for_overwrite(kCount);
  EXPECT_EQ(same_size.pixels().data(), memory);
  EXPECT_EQ(same_size.size(), kCount);
}

// A window keeps fewer released rasters than batch rendering: the oldest go
// past the limit, a raster larger than it is never kept, and a lower limit
// frees at once.
TEST(Pixels, ReleasedRastersAreKeptUpToTheLimit) {
  constexpr std::size_t kCount = 1000 * 333;
  constexpr std::size_t kBytes = kCount * sizeof(Rgba);
  // A limit of 0 drops what earlier tests released, so that the counts below start from nothing.
  set_recycled_raster_bytes(0);
  EXPECT_EQ(recycled_raster_bytes(), 0u);
  // Room for two and a half rasters: two fit, a third does not.
  set_recycled_raster_bytes(2 * kBytes + kBytes / 2);
  {
    // All four are alive together, so none can reuse another's memory. They are released in
    // reverse order: too_large alone exceeds the limit and is dropped, then c and b are kept, and
    // a pushes out c, the oldest. Two remain.
    Pixels a = Pixels::for_overwrite(kCount);
    Pixels b = Pixels::for_overwrite(kCount);
    Pixels c = Pixels::for_overwrite(kCount);
    Pixels too_large = Pixels::for_overwrite(3 * kCount);
  }
  EXPECT_EQ(recycled_raster_bytes(), 2 * kBytes);
  set_recycled_raster_bytes(kBytes);
  EXPECT_EQ(recycled_raster_bytes(), kBytes);
  // The limit outlasts this test, and the reuse test above needs room for its raster, so the
  // default is put back.
  set_recycled_raster_bytes(kDefaultRecycledRasterBytes);
}

// Tells which way it was asked to open the bytes, and opens nothing.
class OpeningRecorder final : public Interpreter {
 public:
  // An empty entry stands for a plain open, a number for open_walked with that count. It is
  // mutable because both methods are const.
  mutable std::vector<std::optional<std::size_t>> opened;
  std::expected<std::shared_ptr<const Document>, ParseFailure> open(cos::SharedBuffer,
                                                                    std::string_view) const override {
    opened.emplace_back();
    return std::unexpected(ParseFailure{ParseFailure::Kind::Structure, "recorded"});
  }
  std::expected<std::shared_ptr<const Document>, ParseFailure> open_walked(cos::SharedBuffer, std::string_view,
                                                                           std::size_t walked) const override {
    opened.emplace_back(walked);
    return std::unexpected(ParseFailure{ParseFailure::Kind::Structure, "recorded"});
  }
};

TEST(WalkedInterpreter, OnlyTheWalkedBytesTakeTheCount) {
  const auto recorder = std::make_shared<OpeningRecorder>();
  // Each call makes a separate buffer, so equal text does not mean the same buffer.
  const auto buffer = [](std::string_view text) {
    return cos::SharedBuffer(std::make_shared<cos::ByteStore>(text.begin(), text.end()));
  };
  cos::SharedBuffer walked = buffer("%PDF-1.7 the walked file");
  const cos::SharedBuffer same_text = buffer("%PDF-1.7 the walked file");
  // The wrapper turns open into open_walked with 7 only for this very buffer. It goes by identity,
  // so a copy with equal bytes, or null, is opened plainly, and a count the caller passes itself
  // goes through unchanged.
  const auto interpreter = walked_interpreter(recorder, walked, 7);
  (void)interpreter->open(walked, "");
  (void)interpreter->open(same_text, "");
  (void)interpreter->open(nullptr, "");
  (void)interpreter->open_walked(same_text, "", 3);
  // Once the walked bytes are gone, no later buffer is taken for them.
  walked.reset();
  (void)interpreter->open(buffer("%PDF-1.7 the walked file"), "");
  // One entry per call, in order. The last buffer may be given the address the walked one had, so
  // comparing a bare address would not be enough.
  EXPECT_EQ(recorder->opened,
            (std::vector<std::optional<std::size_t>>{7, std::nullopt, std::nullopt, 3, std::nullopt}));
}

TEST(PanicMessage, TakesTheTextOfTheCrash) {
  EXPECT_EQ(raster::panic_message(std::make_exception_ptr(std::runtime_error("bad page"))), "bad page");
  EXPECT_EQ(raster::panic_message(std::make_exception_ptr(std::string("owned"))), "owned");
  // The literal decays to a const char pointer, a different thrown type from the std::string
  // above.
  EXPECT_EQ(raster::panic_message(std::make_exception_ptr("borrowed")), "borrowed");
  EXPECT_EQ(raster::panic_message(std::make_exception_ptr(42)), "unknown panic");
  // Rethrowing a null exception_ptr is undefined, so null has to be handled before the exception
  // is looked at.
  EXPECT_EQ(raster::panic_message(nullptr), "unknown panic");
}

TEST(WarningSettings, RecordsTheBudgetWarningOnce) {
  auto list = std::make_shared<platform::Guarded<std::vector<RenderWarning>>>();
  // The callback and the test share the list, so warnings can be read after the settings were
  // handed on.
  const InterpreterSettings settings = raster::warning_settings({}, list);
  ASSERT_TRUE(settings.warnings);
  (*settings.warnings)({InterpreterWarning::Kind::Other, "something else"});
  EXPECT_TRUE(list->lock()->empty());
  (*settings.warnings)({InterpreterWarning::Kind::ContentPastBudget, "a"});
  (*settings.warnings)({InterpreterWarning::Kind::ContentPastBudget, "b"});
  // Two warnings of one kind leave one entry even though their texts differ.
  EXPECT_EQ(*list->lock(), std::vector<RenderWarning>{RenderWarning::ContentPastBudget});
  // The page is given here as a number from 1 and printed unchanged, unlike the index in a key.
  EXPECT_EQ(display(RenderWarning::ContentPastBudget, 4),
            "warning: page 4: content past the page's safety budget was skipped");
}

TEST(CancelFlag, WatchesRunOnceAndNotAfterTheyEnd) {
  CancelFlag flag;
  int early = 0, ended = 0;
  // The callback is registered only as long as the returned watch lives, so the watch must be kept
  // in a variable.
  auto watch = flag.watch([&] { ++early; });
  {
    auto gone = flag.watch([&] { ++ended; });
  }
  EXPECT_FALSE(flag.is_set());
  flag.set();
  flag.set();
  EXPECT_TRUE(flag.is_set());
  EXPECT_EQ(early, 1);
  EXPECT_EQ(ended, 0);
  int late = 0;
  // Watching a flag that is already set runs the callback at once, so a cancel that came before
  // the watch is not missed.
  auto after = flag.watch([&] { ++late; });
  EXPECT_EQ(late, 1);
}

TEST(RenderConfig, SettingsFollowTheConfig) {
  auto layers = std::make_shared<const std::vector<LayerChoice>>(std::vector<LayerChoice>{{12, 0, false}});
  const InterpreterSettings hidden = RenderConfig::settings(layers, true);
  // Comparing shared pointers checks that the same list is passed on and not an equal copy.
  EXPECT_EQ(hidden.layers, layers);
  EXPECT_EQ(hidden.annotations, AnnotationFilter::WidgetsAndLinks);
  EXPECT_EQ(hidden.fonts, FontResolver::JapaneseSubstitution);
  EXPECT_FALSE(hidden.cancel);
  EXPECT_FALSE(hidden.warnings);
  EXPECT_EQ(RenderConfig::settings(nullptr, false).annotations, AnnotationFilter::All);
}

TEST(OpenError, DisplayTexts) {
  EXPECT_EQ(OpenError::not_pdf("no header").display(), "the file is not a readable PDF: no header");
  EXPECT_EQ(OpenError::password_required().display(), "the document is protected by a password");
  EXPECT_EQ(OpenError::wrong_password().display(), "the password is incorrect");
  // Only this kind shows its text without a prefix.
  EXPECT_EQ(OpenError::other("encryption not supported: x").display(), "encryption not supported: x");
}

TEST(PageRenderer, ReportsUnparsableDocumentsForEveryRequest) {
  auto interpreter = std::make_shared<FakeInterpreter>(Script{{box(10, 10)}, std::nullopt, std::nullopt});
  RenderConfig config;
  // The fake interpreter refuses this password. The renderer is still constructed and answers each
  // request with an error instead of throwing.
  config.password = std::make_shared<const std::string>("wrong");
  PageRenderer renderer(no_bytes(), config, interpreter);
  EXPECT_FALSE(renderer.parsed());
  for (bool text : {false, true}) {
    const RenderedPage page = renderer.render(Key{0, 0, std::nullopt, 1, text});
    EXPECT_EQ(page.error, "the document could not be parsed");
    EXPECT_EQ(page.width, 0u);
    EXPECT_EQ(page.height, 0u);
    EXPECT_TRUE(page.pixels.empty());
    EXPECT_FALSE(page.text);
  }
}

TEST(PageRenderer, ParsesAgainAfterATextCrashAndPassesRasterCrashesOn) {
  auto interpreter = std::make_shared<FakeInterpreter>(Script{{box(10, 10), box(10, 10)}, 1, 0});
  RenderConfig config;
  config.strict_scale = true;
  PageRenderer renderer(no_bytes(), config, interpreter);
  // The document is parsed in the constructor, not at the first render.
  EXPECT_EQ(interpreter->opens, 1);

  const RenderedPage page = renderer.render(Key{0, 0, std::nullopt, 2, false});
  EXPECT_FALSE(page.error);
  EXPECT_EQ(page.width, 20u);
  EXPECT_EQ(page.warnings, std::vector<RenderWarning>{RenderWarning::ContentPastBudget});

  const RenderedPage text = renderer.render(Key{0, 0, std::nullopt, 1, true});
  EXPECT_EQ(text.error, "text extraction crashed on page 1: text boom");
  // The new parse has already happened when the failed text request returns, so the next request
  // finds a fresh document.
  EXPECT_EQ(interpreter->opens, 2);

  EXPECT_THROW(renderer.render(Key{1, 0, std::nullopt, 1, false}), std::runtime_error);
  // After a raster crash the renderer does not parse again by itself.
  EXPECT_EQ(interpreter->opens, 2);

  // The renderer still answers after the exception. For 10 × 10 points the area limit gives
  // sqrt(64,000,000 / 100) = 800, below the side limit of 819.2.
  const RenderedPage strict = renderer.render(Key{0, 0, std::nullopt, 1000, false});
  EXPECT_EQ(strict.error, "requested page 1 raster scale 1000 exceeds renderer limits (maximum scale 800)");
}

}  // namespace
}  // namespace tavrel::render
