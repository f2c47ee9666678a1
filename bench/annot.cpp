// bench-deps: tavrel::annot tavrel::cos tavrel::engine tavrel::automation tavrel::json
// Deleting a comment whose thread is 100,000 replies long, each answering
// the one before and listed newest first: the whole thread leaves the page
// in one step. Listing 100,000 comments (half of them replies) through the
// comment_list tool, and their summary text. The same listing of a hostile
// file through `tavrel-cli run --script`, whole process: 50,000 notes and
// 50,000 replies in chains of 50, two of them answering each other and 30
// carrying their parent's /NM, beside `qpdf --check` of the same file in
// the same run (within: 2 s and 300 MiB); its result at a tenth of the size
// is checked against the one recorded.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "annotation_files.h"
#include "bench_run.h"

#include "annot/review.h"
#include "automation/automation.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "engine/comment_summary.h"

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

constexpr std::size_t kComments = 100'000;

// 50,000 notes on ten pages, each with one reply, as the overview lists them.
std::vector<engine::Annotation> review_records() {
  std::vector<engine::Annotation> out;
  for (std::size_t i = 0; i < kComments / 2; ++i) {
    engine::Annotation note;
    note.subtype = "Text";
    note.page = i % 10;
    note.index = 2 * (i / 10);
    note.name = "note-" + std::to_string(i);
    note.author = "Ann";
    note.contents = "A comment of some length, as reviewers write them";
    note.modified = "2026-01-05 09:03";
    engine::Annotation reply = note;
    reply.index += 1;
    reply.name = "reply-" + std::to_string(i);
    reply.in_reply_to = note.name;
    reply.contents = "Agreed\nwith a second line";
    out.push_back(std::move(note));
    out.push_back(std::move(reply));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.page < b.page; });
  return out;
}

void BM_SummaryOf100000Comments(benchmark::State& state) {
  const std::vector<engine::Annotation> records = review_records();
  for (auto _ : state) {
    const std::string text = engine::comment_summary("review.pdf", records, engine::SummarySort::Author);
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["comments"] = static_cast<double>(records.size());
}
BENCHMARK(BM_SummaryOf100000Comments)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same comments written into a ten-page file: notes with /NM and their
// replies tied by /IRT.
cos::SharedBuffer review_file() {
  cos::Document d = cos::Document::new_empty();
  cos::Array kids;
  std::vector<cos::Array> lists(10);
  for (std::size_t i = 0; i < kComments / 2; ++i) {
    const auto rect = cos::Object(cos::Array{cos::Object(100), cos::Object(100), cos::Object(120), cos::Object(120)});
    const std::uint32_t note = d.add(cos::Dict{{"Type", cos::Object::name("Annot")},
                                               {"Subtype", cos::Object::name("Text")},
                                               {"Rect", rect},
                                               {"NM", cos::PdfString::text("note-" + std::to_string(i))},
                                               {"T", cos::PdfString::text("Ann")}});
    const std::uint32_t reply = d.add(cos::Dict{{"Type", cos::Object::name("Annot")},
                                                {"Subtype", cos::Object::name("Text")},
                                                {"Rect", rect},
                                                {"NM", cos::PdfString::text("reply-" + std::to_string(i))},
                                                {"IRT", cos::Object(cos::ObjRef{note, 0})}});
    lists[i % 10].emplace_back(cos::ObjRef{note, 0});
    lists[i % 10].emplace_back(cos::ObjRef{reply, 0});
  }
  for (cos::Array& list : lists) {
    const std::uint32_t page = d.add(cos::Dict{
        {"Type", cos::Object::name("Page")},
        {"Parent", cos::Object(cos::ObjRef{1, 0})},
        {"MediaBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0), cos::Object(612), cos::Object(792)})},
        {"Annots", cos::Object(std::move(list))}});
    kids.emplace_back(cos::ObjRef{page, 0});
  }
  d.set(1, 0,
        cos::Object(cos::Dict{
            {"Type", cos::Object::name("Pages")}, {"Kids", cos::Object(std::move(kids))}, {"Count", cos::Object(10)}}));
  return std::make_shared<const cos::Buffer>(*cos::writer::write_full(d, {}));
}

void BM_CommentListOf100000Comments(benchmark::State& state) {
  automation::Automation a;
  if (!a.session().open("review.pdf", std::nullopt, review_file(), std::nullopt)) {
    state.SkipWithError("the file did not open");
    return;
  }
  const json::Value args = json::Object{{"doc", 1}};
  for (auto _ : state) {
    auto listed = a.call("comment_list", args);
    if (!listed) state.SkipWithError("comment_list failed");
    benchmark::DoNotOptimize(listed);
  }
  state.counters["comments"] = static_cast<double>(kComments);
}
BENCHMARK(BM_CommentListOf100000Comments)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string comment_list_script(const tavrel::bench::Folder& folder, std::size_t notes) {
  const std::string file = tavrel::bench::hostile_review_file(folder, notes);
  return tavrel::bench::script(
      folder, "list.json", tavrel::bench::open_step(file) + ", {\"tool\": \"comment_list\", \"args\": {\"doc\": 1}}");
}

void BM_ConsoleCommentListOfHostileThreads(benchmark::State& state) {
  const auto script = [](const tavrel::bench::Folder& folder, bool tenth) {
    return comment_list_script(folder, tenth ? 5'000 : 50'000);
  };
  tavrel::bench::console_versus_qpdf(state, tavrel::bench::cli(TAVREL_CLI), "tavrel-bench-comments", "review.pdf",
                                     script, 3067326854225595655ull, 2000, 300);
}
BENCHMARK(BM_ConsoleCommentListOfHostileThreads)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
