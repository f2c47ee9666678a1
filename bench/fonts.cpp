// bench-deps: tavrel::fonts
// Cost of the built-in faces' outlines and shaping, per call as callers make them.
#include <benchmark/benchmark.h>

#include "fonts/faces.h"
#include "fonts/outline.h"
#include "fonts/shaping.h"
#include "fonts/ui_faces.h"

using namespace tavrel::fonts;

namespace {

void BM_ScriptOutlineName(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(script::script_outline("Dr. Ana Lima-Sørensen"));
}
BENCHMARK(BM_ScriptOutlineName);

// The text is built before the loop, so only the outlining of 256 equal letters is timed, against
// 21 mixed characters in the name above.
void BM_ScriptOutline256(benchmark::State& state) {
  const std::string text(256, 'm');
  for (auto _ : state) benchmark::DoNotOptimize(script::script_outline(text));
}
BENCHMARK(BM_ScriptOutline256);

void BM_JapaneseGlyph(benchmark::State& state) {
  const QuarnFont* font = quarn::document_japanese_font();
  // The pointer is null when no such face is present, and the loop dereferences it, so this test
  // has to come first.
  if (!font) {
    state.SkipWithError("built without in-house faces");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(script::japanese_glyph_from(*font, U'\u8a9e'));
}
BENCHMARK(BM_JapaneseGlyph);

void BM_ShapeArabic(benchmark::State& state) {
  const std::string text = "\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645";
  // One untimed call finds out whether shaping works at all; any work done only on a first call
  // also falls outside the timing.
  if (!arabic::shape_arabic(text, true)) {
    state.SkipWithError("built without an Arabic face");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(arabic::shape_arabic(text, true));
}
BENCHMARK(BM_ShapeArabic);

void BM_ArabicGlyph(benchmark::State& state) {
  const auto clusters = arabic::shape_arabic("\u0639\u0644\u064a", true);
  if (!clusters) {
    state.SkipWithError("built without an Arabic face");
    return;
  }
  // The lookup takes a glyph id, not a character, so the id comes from shaping three letters once,
  // untimed.
  const std::uint32_t glyph = clusters->front().glyphs.front().id;
  for (auto _ : state) benchmark::DoNotOptimize(arabic::arabic_glyph(glyph));
}
BENCHMARK(BM_ArabicGlyph);

void BM_GlyphCoverage(benchmark::State& state) {
  const auto face = ParsedFace::parse(ui_faces::inter_regular());
  // Parsing the face and mapping the letter to its glyph happen once here, leaving only the
  // coverage call in the loop.
  const std::uint32_t glyph = *face->glyph_index(U'g');
  for (auto _ : state) benchmark::DoNotOptimize(face->coverage(glyph, 18.7));
}
BENCHMARK(BM_GlyphCoverage);

void BM_ShapeWithAnyFace(benchmark::State& state) {
  const QuarnFont* font = quarn::document_arabic_font();
  // A missing font becomes nullopt, so it and a face that cannot be made both end in the skip
  // below.
  const auto face = font ? ShapingFace::make(font->data) : std::nullopt;
  if (!face) {
    state.SkipWithError("built without an Arabic face");
    return;
  }
  const std::string text = "\u0633\u0644\u0627\u0645";
  for (auto _ : state) benchmark::DoNotOptimize(face->shape(text, Direction::FromScript));
}
BENCHMARK(BM_ShapeWithAnyFace);

}  // namespace

BENCHMARK_MAIN();
