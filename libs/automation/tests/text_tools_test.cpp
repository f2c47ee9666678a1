// The page-text cache and the tools over it: text_extract, text_find and
// the insertion position.
#include <gtest/gtest.h>

#include <set>

#include "automation/page_texts.h"
#include "automation_fixture.h"
#include "counting_interpreter.h"
#include "pdf_fixture.h"
#include "render/page_text.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// "Page N" on each of `count` pages.
std::string numbered_pages(std::size_t count) {
  // One page takes one list of lines here, so each page holds a single line. The printed numbers
  // start at 1 while page_texts counts from 0, so index 2 reads "Page 3".
  std::vector<std::vector<std::string>> pages;
  for (std::size_t i = 1; i <= count; ++i) pages.push_back({"Page " + std::to_string(i)});
  return text_pdf(pages);
}

// A document opened in its own directory, with an interpreter that logs what it does into
// `counts`. The test keeps its own pointer to the log, so it can read it, clear it or set failures
// while the interpreter runs.
struct Session {
  TempDir dir;
  Automation a;
  std::shared_ptr<Counts> counts = std::make_shared<Counts>();
  engine::DocId id{1};

  // The processors and the interpreter are set before doc_open, so the document is opened with
  // both in place. The default of 4 is enough to send eight pages or more to workers.
  explicit Session(const std::string& pdf, unsigned processors = 4) {
    a.set_processors(processors);
    a.set_interpreter(std::make_shared<CountingInterpreter>(counts));
    write_file(dir / "t.pdf", pdf);
    const Value opened = call_value(a, "doc_open", Object{{"path", (dir / "t.pdf").string()}});
    // The tests write the number 1 into their JSON arguments and `id` holds it too, so the first
    // document opened has to get it.
    EXPECT_EQ(opened["doc"], Value(1)) << json::write(opened);
  }
  // Folds the whole answer into one string, either the texts in the order asked, each ended by
  // ";", or "error: " and the message. One comparison then covers order, content and failure.
  std::string texts(const std::vector<std::size_t>& pages) {
    auto got = a.page_texts(id, pages);
    if (!got) return "error: " + got.error().display();
    std::string out;
    for (const auto& text : *got) out += text->plain_text() + ";";
    return out;
  }
};

TEST(PageTexts, EachPageOncePerStateOfTheDocument) {
  Session s(numbered_pages(3));
  auto got = s.a.page_texts(s.id, {2, 0, 2});
  ASSERT_TRUE(got) << got.error().display();
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0]->plain_text(), "Page 3");
  EXPECT_EQ((*got)[1]->plain_text(), "Page 1");
  // Compares the pointers, not the words: a page asked for twice in one call comes back as the
  // same object.
  EXPECT_EQ((*got)[2], (*got)[0]);  // shared, not extracted twice
  // The log shows the order of extraction. The missing pages were read in ascending order although
  // 2 was asked for first; the answer itself keeps the order asked.
  EXPECT_EQ(s.counts->pages_extracted(), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(s.texts({0, 1, 2}), "Page 1;Page 2;Page 3;");
  // Only index 1 was still missing, so it alone is added to the log.
  EXPECT_EQ(s.counts->pages_extracted(), (std::vector<std::size_t>{0, 2, 1}));
  EXPECT_EQ(s.texts({}), "");

  // Indexes count from 0 and messages from 1, so index 9 is reported as page 10.
  EXPECT_EQ(s.texts({9}), "error: page 10 has no text");
  EXPECT_EQ(s.a.page_texts(engine::DocId{7}, {0}).error(), ToolError::failed("no such document"));

  // Any change to the current bytes drops every text, touched or not.
  ASSERT_EQ(call_value(s.a, "doc_set_info", args(R"({"doc": 1, "key": "Title", "value": "T"})"))["dirty"], Value(true));
  // With the log emptied, what it lists next was read after the change: both pages again, although
  // setting a title touches no page.
  s.counts->clear();
  EXPECT_EQ(s.texts({0, 1}), "Page 1;Page 2;");
  EXPECT_EQ(s.counts->pages_extracted(), (std::vector<std::size_t>{0, 1}));
  ASSERT_EQ(call_value(s.a, "page_move", args(R"({"doc": 1, "pages": [3], "to": 1})"))["undo"], Value("Move page"));
  // With page 3 moved to the front the order is 3, 1, 2, so indexes 0 and 1 give "Page 3" and
  // "Page 1". A text kept from before the move would show here as "Page 1" first.
  EXPECT_EQ(s.texts({0, 1}), "Page 3;Page 1;");

  // Closed, its texts go with it.
  ASSERT_EQ(call(s.a, "doc_close", args(R"({"doc": 1, "discard_changes": true})")), R"({"closed":1})");
  EXPECT_EQ(s.texts({0}), "error: no such document");
}

TEST(PageTexts, EightPagesOrMoreOnWorkers) {
  struct Case {
    unsigned processors;
    std::size_t pages;
    int parses;  // one per worker, or the one of the calling thread
  };
  // Seven pages stay on the calling thread, and eight go to four workers on four processors. Zero
  // processors behave like one. Twelve pages on sixteen processors still make eight parses, not
  // twelve.
  for (const Case& c : {Case{4, 7, 1}, Case{4, 8, 4}, Case{1, 8, 1}, Case{0, 9, 1}, Case{16, 12, 8}}) {
    Session s(numbered_pages(12), c.processors);
    // Opens made while the session was set up are subtracted, so only those of this request count.
    const int before = s.counts->opens;
    std::vector<std::size_t> pages;
    // The test comes before the decrement, so the body sees c.pages - 1 down to 0 and the unsigned
    // index is not used after it wraps. The pages are asked for backwards so that the answer's
    // order can't come from the order of reading.
    for (std::size_t i = c.pages; i-- > 0;) pages.push_back(i);
    const std::string texts = s.texts(pages);
    EXPECT_TRUE(texts.starts_with("Page " + std::to_string(c.pages) + ";")) << texts;
    EXPECT_EQ(s.counts->opens - before, c.parses) << c.processors << " " << c.pages;
    const std::vector<std::size_t> extracted = s.counts->pages_extracted();
    // As many different pages as were asked for, and as many extractions as pages: together they
    // show that no two workers read the same page.
    EXPECT_EQ(std::set(extracted.begin(), extracted.end()).size(), c.pages);
    EXPECT_EQ(extracted.size(), c.pages);
    const auto threads = s.counts->threads();
    // Either the calling thread extracts all the pages or, once there are workers, none of them.
    const auto here = std::count(threads.begin(), threads.end(), std::this_thread::get_id());
    EXPECT_EQ(static_cast<std::size_t>(here), c.parses == 1 ? c.pages : 0u) << c.processors << " " << c.pages;
  }
}

TEST(PageTexts, AFailingPageKeepsThePagesBeforeIt) {
  Session s(numbered_pages(10));
  // Index 4, which the messages call page 5. Ten pages on four processors run on workers, and the
  // error still has to name this page.
  s.counts->failing_page = 4;
  EXPECT_EQ(s.texts({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), "error: page 5: text extraction crashed on page 5: bad glyphs");
  s.counts->clear();
  EXPECT_EQ(s.texts({3, 2, 1, 0}), "Page 4;Page 3;Page 2;Page 1;");
  // The four pages before the failing one were kept by the call that failed, so nothing is read
  // for them now.
  EXPECT_TRUE(s.counts->pages_extracted().empty());
  s.counts->failing_page.reset();
  EXPECT_EQ(s.texts({9}), "Page 10;");
}

TEST(PageTexts, AWorkerThatThrowsFailsOnlyItsCall) {
  Session s(numbered_pages(8));
  s.counts->throwing_renders = 1;
  // Eight pages run on workers, yet the exception has to surface in the caller. One that left a
  // std::thread's function would end the process instead.
  EXPECT_THROW((void)s.a.call("text_extract", args(R"({"doc": 1})")), std::runtime_error);
  // One throw was armed and is used up, so the same session answers normally again.
  const Value again = call_value(s.a, "text_extract", args(R"({"doc": 1, "pages": [8]})"));
  EXPECT_EQ(json::write(again), R"({"pages":[{"page":8,"text":"Page 8"}]})");
}

TEST(TextExtract, PagesAndRectangles) {
  Session s(text_pdf({{"Name Amount", "Tea 3.50"}, {"Second page"}, {"Third"}}));
  EXPECT_EQ(call(s.a, "text_extract", args(R"({"doc": 1})")),
            R"({"pages":[{"page":1,"text":"Name Amount\nTea 3.50"},{"page":2,"text":"Second page"},)"
            R"({"page":3,"text":"Third"}]})");
  // The pages come back in the order listed, not in document order.
  EXPECT_EQ(call(s.a, "text_extract", args(R"({"doc": 1, "pages": [3, 1]})")),
            R"({"pages":[{"page":3,"text":"Third"},{"page":1,"text":"Name Amount\nTea 3.50"}]})");
  // The baselines lie 86 and 100 points from the top; corners in any order.
  EXPECT_EQ(call(s.a, "text_extract", args(R"({"doc": 1, "pages": [1, 2], "rect": [300, 100, 60, 60]})")),
            R"({"pages":[{"page":1,"text":"Name Amount\nTea 3.50"},{"page":2,"text":"Second page"}]})");
  // From 92 to 110 the rectangle takes in the baseline at 100 but not the one at 86, so only the
  // second line is left.
  EXPECT_EQ(call(s.a, "text_extract", args(R"({"doc": 1, "pages": [1], "rect": [60, 92, 300, 110]})")),
            R"({"pages":[{"page":1,"text":"Tea 3.50"}]})");
  // A page with no text in the rectangle keeps its entry, with an empty text.
  EXPECT_EQ(call(s.a, "text_extract", args(R"({"doc": 1, "pages": [1], "rect": [0, 300, 600, 700]})")),
            R"({"pages":[{"page":1,"text":""}]})");

  EXPECT_EQ(call(s.a, "text_extract", args(R"({"doc": 1, "rect": [1, 2, 3]})")),
            "error: rect must be an array of 4 numbers");
  // An empty list is an error and doesn't stand for the whole document, as a missing "pages" does.
  EXPECT_EQ(call(s.a, "text_extract", args(R"({"doc": 1, "pages": []})")), "error: pages must list at least one page");
  EXPECT_EQ(call(s.a, "text_extract", args(R"({"doc": 1, "pages": [4]})")),
            "error: page 4 is out of range: the document has 3 pages");
}

// Every match of `query` from page 1 on, following `next` with the limit.
std::vector<std::string> every_match(Automation& a, std::string_view query, int limit, int* calls) {
  std::vector<std::string> found;
  Object arguments{{"doc", 1}, {"query", query}, {"limit", limit}};
  // Starts at 1 to count the call in progress, so `calls` is the number of calls made when the
  // loop ends.
  for (*calls = 1;; ++*calls) {
    const Value r = call_value(a, "text_find", arguments);
    EXPECT_EQ(r["query"], Value(query));
    for (const Value& m : *r["matches"].as_array())
      found.push_back(json::write(m["page"]) + ":" + *m["text"].as_string());
    if (r["complete"] == Value(true)) {
      EXPECT_EQ(r.get("next"), nullptr);
      break;
    }
    // The continuation goes back in unchanged. From the third call on, both keys already exist and
    // have to be replaced, or the search would repeat the same place.
    arguments.insert("start_page", r["next"]["start_page"]);
    arguments.insert("skip", r["next"]["skip"]);
    // Stops after 21 calls, so a continuation that doesn't advance fails the test and doesn't hang
    // it.
    if (*calls > 20) break;
  }
  return found;
}

TEST(TextFind, MatchesInPagesAndBatches) {
  Session s(text_pdf({{"TOTAL AMOUNT due", "Total amount paid"},
                      {"nothing here"},
                      {"total Amount again"},
                      {"and a TOTAL", "AMOUNT across lines"}}));
  // Letter case is ignored, and the two spaces match a single space as well as the line break on
  // page 4. The echoed query keeps both spaces.
  const Value first = call_value(s.a, "text_find", args(R"({"doc": 1, "query": "total  amount"})"));
  EXPECT_EQ(first["query"], Value("total  amount"));
  EXPECT_EQ(first["count"], Value(4));
  EXPECT_EQ(first["complete"], Value(true));
  EXPECT_EQ(first.get("next"), nullptr);
  const json::Array& matches = *first["matches"].as_array();
  ASSERT_EQ(matches.size(), 4u) << json::write(first);
  EXPECT_EQ(json::write(matches[0]["text"]), R"("TOTAL AMOUNT")");
  EXPECT_EQ(json::write(matches[3]["text"]), R"("TOTAL\nAMOUNT")");
  EXPECT_EQ(matches[3]["page"], Value(4));
  EXPECT_EQ(matches[3]["rects"].as_array()->size(), 2u);  // one per line
  const json::Array& rect = *matches[0]["rects"].as_array()->at(0).as_array();
  EXPECT_NEAR(*rect[0].as_f64(), 72, 0.5);
  EXPECT_GT(*rect[3].as_f64(), *rect[1].as_f64());

  int calls = 0;
  EXPECT_EQ(every_match(s.a, "total amount", 2, &calls),
            (std::vector<std::string>{"1:TOTAL AMOUNT", "1:Total amount", "3:total Amount", "4:TOTAL\nAMOUNT"}));
  // The second call finds the last two matches and already reports completion, so no empty third
  // call follows.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(every_match(s.a, "total amount", 1, &calls).size(), 4u);
  EXPECT_EQ(calls, 4);

  // Exactly as many matches as the limit: complete.
  const Value exact = call_value(s.a, "text_find", args(R"({"doc": 1, "query": "amount", "limit": 4})"));
  EXPECT_EQ(exact["complete"], Value(true));
  EXPECT_EQ(exact.get("next"), nullptr);
  const Value over = call_value(s.a, "text_find", args(R"({"doc": 1, "query": "amount", "limit": 3})"));
  // Page 1 has two matches and page 3 one. The limit of 3 uses up page 3, so the search goes on at
  // page 4 with nothing to skip.
  EXPECT_EQ(json::write(over["next"]), R"({"skip":0,"start_page":4})");

  // Limits below 1 act as 1. Page 1 has a second match, so the continuation stays on that page and
  // skips the one already given.
  for (const char* limit : {"0", "-3"}) {
    const Value one =
        call_value(s.a, "text_find", args(std::string(R"({"doc": 1, "query": "amount", "limit": )") + limit + "}"));
    EXPECT_EQ(one["count"], Value(1)) << limit;
    EXPECT_EQ(json::write(one["next"]), R"({"skip":1,"start_page":1})") << limit;
  }
  const Value skipped = call_value(s.a, "text_find", args(R"({"doc": 1, "query": "amount", "skip": 100})"));
  // The skip applies to the start page alone: 100 passes over both matches of page 1, and those of
  // pages 3 and 4 are still found.
  EXPECT_EQ(skipped["count"], Value(2));
  EXPECT_EQ(skipped["matches"].as_array()->at(0)["page"], Value(3));
  const Value later =
      call_value(s.a, "text_find", args(R"({"doc": 1, "query": "amount", "start_page": 3, "skip": -2})"));
  // A negative skip acts as 0, which leaves the matches of pages 3 and 4.
  EXPECT_EQ(later["count"], Value(2));
  // A query of nothing but spaces finds nothing and is no error.
  EXPECT_EQ(call_value(s.a, "text_find", args(R"({"doc": 1, "query": "   "})"))["count"], Value(0));

  struct Failure {
    const char* arguments;
    const char* error;
  };
  // 9223372036854775808 is one more than a signed 64-bit integer holds. 1.0 is refused too,
  // although its value is whole.
  for (const Failure& f : {
           Failure{R"("limit": 2.5)", "limit must be an integer"},
           Failure{R"("limit": 9223372036854775808)", "limit must be an integer"},
           Failure{R"("limit": "3")", "limit must be an integer"},
           Failure{R"("start_page": 0)", "start_page 0 is out of range: the document has 4 pages"},
           Failure{R"("start_page": 5)", "start_page 5 is out of range: the document has 4 pages"},
           Failure{R"("start_page": 1.0)", "start_page must be an integer"},
           Failure{R"("skip": 0.5)", "skip must be an integer"},
       })
    EXPECT_EQ(call(s.a, "text_find", args(std::string(R"({"doc": 1, "query": "a", )") + f.arguments + "}")),
              std::string("error: ") + f.error);
  EXPECT_EQ(call(s.a, "text_find", args(R"({"doc": 1, "query": 5})")), "error: query must be a string");
}

TEST(TextFind, PagesPastTheLimitAreNeverRead) {
  Session s(numbered_pages(40));
  const Value r = call_value(s.a, "text_find", args(R"({"doc": 1, "query": "page", "limit": 3})"));
  EXPECT_EQ(json::write(r["next"]), R"({"skip":0,"start_page":4})");
  // The first batch: eight pages, on workers.
  const std::vector<std::size_t> read = s.counts->pages_extracted();
  EXPECT_EQ(std::set<std::size_t>(read.begin(), read.end()), (std::set<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Together with the set above: eight extractions of eight different pages, none read twice.
  EXPECT_EQ(read.size(), 8u);
  // Batches of 8, 16 and 32 reach page 40; pages read before are not read again.
  s.counts->clear();
  const Value all = call_value(s.a, "text_find", args(R"({"doc": 1, "query": "page 4"})"));
  EXPECT_EQ(all["count"], Value(2));  // "Page 4" and "Page 40"
  // 40 pages less the 8 still cached. The batches of 8 and 16 end at page 24, and the last is cut
  // to the 16 pages left.
  EXPECT_EQ(s.counts->pages_extracted().size(), 32u);
}

TEST(Position, InsertionPointsFromOneToPastTheEnd) {
  Session s(numbered_pages(3));
  // Positions count from 1 outside and from 0 inside. With three pages, 4 gives 3, the place after
  // the last page.
  for (int to = 1; to <= 4; ++to)
    EXPECT_EQ(s.a.position(Args(Object{{"doc", 1}, {"to", to}}), "to"), static_cast<std::size_t>(to - 1));
  for (const char* to : {"0", "5", "-1"})
    EXPECT_EQ(s.a.position(Args(args(std::string(R"({"doc": 1, "to": )") + to + "}")), "to").error().display(),
              "to must be between 1 and 4 (the document has 3 pages)");
  // The message names the argument that was asked for, so tools can call theirs "to" or "at".
  EXPECT_EQ(s.a.position(Args(args(R"({"doc": 1, "at": 5})")), "at").error().display(),
            "at must be between 1 and 4 (the document has 3 pages)");
  EXPECT_EQ(s.a.position(Args(args(R"({"doc": 1})")), "at").error().display(), "missing argument at");
}

}  // namespace
}  // namespace tavrel::automation
