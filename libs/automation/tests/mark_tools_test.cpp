/*
 * Runs the watermark, background, header and footer, and mark removal tools on small documents and
 * checks what they leave in the page content. Each test opens its document through Opened, calls
 * tools by name with JSON arguments, then reads the result from the graph of the same session.
 * Marks are found by the tag on their content stream, and the decoded operators are compared as
 * text, so a change in number formatting or operator order shows up here. The undo stack and the
 * fully written file serve as evidence that a refused call changed nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation_fixture.h"
#include "cos/writer.h"
#include "edit/marks.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Value;

// An automation with a document of `pages` Letter pages open as doc 1.
struct Opened {
  // in.pdf is the document under test. mark.pdf only lies beside it, as the picture for the
  // watermark test that passes a file.
  explicit Opened(int pages) {
    write_pdf(dir / "in.pdf", pages);
    write_pdf(dir / "mark.pdf", 2);
    EXPECT_EQ(call_value(a, "doc_open", Value(json::Object{{"path", (dir / "in.pdf").string()}}))["doc"], Value(1));
  }
  engine::Document& doc() { return *a.session().get(engine::DocId{1}); }
  cos::Document& graph() { return doc().editor->graph; }
  std::size_t undo_steps() { return doc().editor->undo.size(); }
  // Writes the whole graph to memory so that two states can be compared byte for byte. A failed
  // write gives an empty string.
  std::string bytes() {
    auto written = cos::writer::write_full(graph(), {});
    return written ? std::string(written->begin(), written->end()) : std::string();
  }
  // The decoded mark streams of a 0-based page with that tag.
  std::vector<std::string> marks(std::size_t page, std::string_view tag) {
    std::vector<std::string> out;
    const auto pages = model::pages(graph());
    for (const auto& item : edit::contents(graph(), pages.at(page).id.num)) {
      // Page content can be split over several streams, the page's own among them. A stream
      // without a tag compares unequal to the wanted one and is skipped as well.
      if (edit::stream_tag(graph(), item) != std::optional<std::string>(tag)) continue;
      const auto data = graph().resolve(item)->as_stream()->decoded();
      out.emplace_back(data->begin(), data->end());
    }
    return out;
  }
  TempDir dir;
  Automation a;
};

TEST(MarkTools, RefusalsChangeNothing) {
  Opened o(2);
  // One watermark is added first, so the refusals run against a document that already has a mark
  // and an undo step to lose.
  ASSERT_EQ(call_value(o.a, "doc_watermark", args(R"({"doc": 1, "text": "one"})"))["undo"], Value("Add watermark"));
  const std::size_t steps = o.undo_steps();
  const std::string before = o.bytes();
  const std::pair<std::string, std::string> refusals[] = {
      {"doc_watermark", R"({"doc": 1})"},
      {"doc_watermark", R"({"doc": 1, "text": "   "})"},
      {"doc_watermark", R"({"doc": 1, "text": "x", "color": 5})"},
      {"doc_watermark", R"({"doc": 1, "text": "x", "file": 5})"},
      {"doc_watermark", R"({"doc": 1, "text": "x", "pages": [3]})"},
      {"doc_header_footer", R"({"doc": 1, "header_left": "x", "margins": [10, 10, 10]})"},
      {"doc_header_footer", R"({"doc": 1, "header_left": 4})"},
      {"doc_header_footer", R"({"doc": 1})"},
      {"doc_header_footer", R"({"doc": 1, "header_left": "x", "replace": "yes"})"},
      {"doc_remove_marks", R"({"doc": 1, "kind": "headers"})"},
  };
  // Entry i is the answer expected for refusals[i], so a case must be added at the same place in
  // both lists.
  const std::vector<std::string> texts = {
      "error: missing argument text",
      "error: type the watermark text first",
      "error: color must be a string",
      "error: file must be a string",
      "error: page 3 is out of range: the document has 2 pages",
      "error: margins must be 4 numbers",
      "error: header_left must be a string",
      "error: type the header or footer text first",
      "error: replace must be true or false",
      "error: unknown kind \"headers\"",
  };
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(call(o.a, refusals[i].first, args(refusals[i].second)), texts[i]) << refusals[i].second;
  EXPECT_EQ(o.undo_steps(), steps);
  // An equal step count could still hide a change made outside the undo stack; equal bytes rule
  // that out.
  EXPECT_EQ(o.bytes(), before);
}

TEST(MarkTools, ArgumentsClampedAndDefaulted) {
  Opened o(1);
  const std::string mark = (o.dir / "mark.pdf").string();
  // A PDF page as the picture, no text: the first page for file_page 0.
  struct Case {
    std::string arguments;
    std::string expected;
  };
  // The first matrix moves the origin to the page centre, 306 396 on a 612 by 792 page, plus the
  // offset; the second scales the picture and shifts it back by half its size. Scale 5 is held at
  // 1, and scale 0 becomes 0.01, giving -3.06 -3.96. Offsets stop at 20000 either way: 306 + 20000
  // = 20306 and 396 - 20000 = -19604. That last case passes no scale and gets 0.5.
  const std::vector<Case> cases = {
      {R"("scale": 5, "rotation": 0)", "1 0 0 1 306 396 cm\n1 0 0 1 -306 -396 cm\n"},
      {R"("scale": 0, "rotation": 0, "file_page": 0)", "1 0 0 1 306 396 cm\n0.01 0 0 0.01 -3.06 -3.96 cm\n"},
      {R"("rotation": 0, "offset_x": 50000, "offset_y": -50000)",
       "1 0 0 1 20306 -19604 cm\n0.5 0 0 0.5 -153 -198 cm\n"},
  };
  for (const Case& c : cases) {
    const Value r = call_value(o.a, "doc_watermark",
                               args(R"({"doc": 1, "replace": true, "file": ")" + mark + R"(", )" + c.arguments + "}"));
    // With replace set the title is "Update watermark" even in the first round, when there is no
    // earlier mark to replace.
    ASSERT_EQ(r["undo"], Value("Update watermark")) << json::write(r);
    const auto marks = o.marks(0, "Watermark");
    // Each round replaces the mark of the round before, so one stream is left and marks[0] belongs
    // to this case.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_NE(marks[0].find(c.expected), std::string::npos) << marks[0];
    EXPECT_NE(marks[0].find("/LVGS50 gs"), std::string::npos);
  }

  // start_number below 1 counts from 1; margins that are no array keep the defaults.
  for (const char* start : {"0", "-5"}) {
    call_value(
        o.a, "doc_header_footer",
        args(std::string(R"({"doc": 1, "replace": true, "header_left": "<<1>>", "margins": "wide", "start_number": )") +
             start + "}"));
    const auto marks = o.marks(0, "HeaderFooter");
    ASSERT_EQ(marks.size(), 1u);
    // <<1>> is the placeholder for the page number. Both 0 and -5 print (1) on the first page, and
    // the text starts at the default left margin of 72 points.
    EXPECT_NE(marks[0].find("1 0 0 1 72 749.6 Tm (1) Tj"), std::string::npos) << marks[0];
  }
}

// A picture file is read whole, so one above 256 MiB is refused (a sparse
// file: nothing is written or read).
TEST(MarkTools, PictureFilesAbove256MiBRefused) {
  Opened o(1);
  const auto big = o.dir / "big.png";
  write_file(big, "");
  // 256 << 20 is 256 MiB in bytes; the extra byte makes this the smallest size that is refused.
  std::filesystem::resize_file(big, (std::uintmax_t{256} << 20) + 1);
  const std::string before = o.bytes();
  for (const char* tool : {"doc_watermark", "doc_background"})
    EXPECT_EQ(call(o.a, tool, args(R"({"doc": 1, "file": ")" + big.string() + R"("})")),
              "error: " + big.string() + ": the file is larger than 256 MiB");
  // rfind with position 0 matches only at the very start, so this checks that the answer begins
  // with "error: " and leaves the rest of the message open.
  EXPECT_EQ(call(o.a, "doc_background", args(R"({"doc": 1, "file": ")" + (o.dir / "none.png").string() + R"("})"))
                .rfind("error: ", 0),
            0u);
  EXPECT_EQ(o.bytes(), before);
  EXPECT_EQ(o.undo_steps(), 0u);
}

TEST(MarkTools, ReplaceAndRemoveAsOneStep) {
  Opened o(2);
  for (int i = 0; i < 2; ++i) call_value(o.a, "doc_watermark", args(R"({"doc": 1, "text": "DRAFT"})"));
  // Without replace a second watermark is added on top of the first, so equal marks pile up.
  EXPECT_EQ(o.marks(0, "Watermark").size(), 2u);
  // replace clears both old watermarks on each page before the new one is added, not just the
  // latest.
  call_value(o.a, "doc_watermark", args(R"({"doc": 1, "text": "FINAL", "replace": true})"));
  EXPECT_EQ(o.marks(0, "Watermark").size(), 1u);
  EXPECT_EQ(o.marks(1, "Watermark").size(), 1u);
  call_value(o.a, "doc_background", args(R"({"doc": 1, "color": "#FF0000", "pages": [2]})"));
  // The document keeps one entry for each kind of mark, not for each stream, and the background
  // counts although only page 2 has it.
  EXPECT_EQ(o.doc().marks, (std::vector<engine::commands::MarkKind>{engine::commands::MarkKind::Watermark,
                                                                    engine::commands::MarkKind::Background}));
  const std::size_t steps = o.undo_steps();
  const Value removed = call_value(o.a, "doc_remove_marks", args(R"({"doc": 1, "kind": "watermark"})"));
  EXPECT_EQ(removed["undo"], Value("Remove watermark")) << json::write(removed);
  // Removal touches two pages but must be undone by a single step.
  EXPECT_EQ(o.undo_steps(), steps + 1);
  EXPECT_TRUE(o.marks(0, "Watermark").empty());
  EXPECT_TRUE(o.marks(1, "Watermark").empty());
  EXPECT_EQ(o.doc().marks, (std::vector<engine::commands::MarkKind>{engine::commands::MarkKind::Background}));
  // marks counts pages from 0, so this is page 2, the one page that got the background. #FF0000
  // becomes the fill colour 1 0 0.
  EXPECT_NE(o.marks(1, "Background").at(0).find("1 0 0 rg"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::automation
