// bench-deps: tavrel::annot tavrel::cos
// Deleting a comment whose thread is 100,000 replies long, each answering
// the one before and listed newest first: the whole thread leaves the page
// in one step.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "annot/review.h"
#include "cos/document.h"

namespace {

using namespace tavrel;

constexpr std::uint32_t kReplies = 100'000;

cos::Document threaded_page() {
  cos::Document d = cos::Document::new_empty();
  const std::uint32_t page = d.add(cos::Dict{});
  const std::uint32_t comment = d.add(cos::Dict{{"Subtype", cos::Object::name("Square")}});
  cos::Array list{cos::Object(cos::ObjRef{comment, 0})};
  std::uint32_t answered = comment;
  for (std::uint32_t i = 0; i < kReplies; ++i) {
    answered = d.add(cos::Dict{{"Subtype", cos::Object::name("Text")}, {"IRT", cos::Object(cos::ObjRef{answered, 0})}});
    list.emplace_back(cos::ObjRef{answered, 0});
  }
  std::reverse(list.begin() + 1, list.end());
  d.set(page, 0,
        cos::Object(cos::Dict{{"Type", cos::Object::name("Page")},
                              {"Parent", cos::Object(cos::ObjRef{1, 0})},
                              {"Annots", cos::Object(std::move(list))}}));
  // Object 1 is the empty document's page tree.
  d.set(1, 0,
        cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                              {"Kids", cos::Object(cos::Array{cos::Object(cos::ObjRef{page, 0})})},
                              {"Count", cos::Object(1)}}));
  return d;
}

void BM_DeleteThreadOf100000Replies(benchmark::State& state) {
  const cos::Document original = threaded_page();
  for (auto _ : state) {
    state.PauseTiming();
    cos::Document d = original.clone();
    state.ResumeTiming();
    if (!annot::delete_annotation(d, 0, 0)) state.SkipWithError("the deletion failed");
  }
  state.counters["replies"] = kReplies;
}
BENCHMARK(BM_DeleteThreadOf100000Replies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
