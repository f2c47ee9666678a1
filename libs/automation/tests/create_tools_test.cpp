// doc_create and doc_create_multiple: sources, default names, refusals, the
// combined file and the files written one per input.
#include <gtest/gtest.h>

#include "automation/paths.h"
#include "automation_fixture.h"
#include "image_headers.h"
#include "platform/files.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using namespace json;

// A JPEG of that size and density: the headers are all that a new page reads.
std::string jpeg(unsigned width, unsigned height, unsigned dpi) {
  // The iterator pair copies each byte as it is, so zero bytes in the headers survive where a C
  // string would end at the first one.
  const auto bytes = create::testing::jpeg_file(width, height, dpi);
  return {bytes.begin(), bytes.end()};
}

// Values are compared as written JSON: a string keeps its quotes ("\"Untitled.pdf\""), a missing
// path reads "null", and a mismatch prints something readable.
std::string text_of(const Value& v) { return json::write(v); }

TEST(DocCreate, BlankPagesAndTheirCount) {
  Automation a;
  const Value made = call_value(a, "doc_create", args(R"({"from": "blank"})"));
  EXPECT_EQ(text_of(made["name"]), "\"Untitled.pdf\"") << text_of(made);
  EXPECT_EQ(text_of(made["dirty"]), "true");
  EXPECT_EQ(text_of(made["pages"]), "1");
  EXPECT_EQ(text_of(made["path"]), "null");
  // The first document of a fresh session has id 1. With no width asked for, a blank page is 612
  // points wide.
  EXPECT_EQ(a.session().get(engine::DocId{1})->info.pages[0].width, 612);
  struct Case {
    const char* arguments;
    const char* pages;
  };
  // Page counts outside the range are moved to its nearest end instead of refused: 0 and -5 become
  // 1, 20000 becomes 10000. The 3 by 3 page size is still accepted, just above the 2.9 refused
  // further down.
  for (const Case c : {Case{R"({"from": "blank", "pages": 0})", "1"}, Case{R"({"from": "blank", "pages": -5})", "1"},
                       Case{R"({"from": "blank", "pages": 20000, "width": 3, "height": 3})", "10000"},
                       Case{R"({"from": "blank", "pages": 3, "name": ""})", "3"}}) {
    // The cases share one session, so each adds one more document behind the first.
    EXPECT_EQ(text_of(call_value(a, "doc_create", args(c.arguments))["pages"]), c.pages) << c.arguments;
  }
  // The last case passed an empty name, which is kept as given; "Untitled.pdf" stands in when the
  // name is absent, not when it is empty.
  EXPECT_EQ(text_of(a.session().documents().back()->name.empty() ? Value("") : Value("x")), "\"\"");
  EXPECT_EQ(call(a, "doc_create", args(R"({"from": "blank", "width": 2.9})")), "error: invalid page size or count");
  // A fractional count is an argument error; it is not rounded or clamped as the whole numbers
  // above are.
  EXPECT_EQ(call(a, "doc_create", args(R"({"from": "blank", "pages": 1.5})")), "error: pages must be an integer");
  EXPECT_EQ(call(a, "doc_create", args(R"({"from": "abc"})")), "error: unknown source \"abc\"");
  // Closing a new document needs discard_changes.
  EXPECT_NE(call(a, "doc_close", args(R"({"doc": 1})")).find("unsaved changes"), std::string::npos);
}

TEST(DocCreate, ImagesAndTheirNames) {
  TempDir dir;
  // The name says PNG but the bytes are JPEG, and "photo" has no extension at all. Both must open,
  // so the kind of picture can't be taken from the name.
  write_file(dir / "scan.final.png", jpeg(3000, 2000, 72));
  write_file(dir / "photo", jpeg(100, 100, 72));
  Automation a;
  const auto made = [&](const Value& arguments) { return call_value(a, "doc_create", arguments); };
  const std::string scan = (dir / "scan.final.png").string(), photo = (dir / "photo").string();
  // The dpi argument wins over the 72 in the file's header. At 300 dpi, 3000 pixels are 10 inches
  // or 720 points, and 2000 pixels are 480 points; at 72 the page would be 3000 points wide.
  const Value one = made(Object{{"from", "images"}, {"paths", Array{scan}}, {"dpi", 300}});
  // Just the last extension gives way to .pdf, so the inner dot of "scan.final.png" stays.
  EXPECT_EQ(text_of(one["name"]), "\"scan.final.pdf\"") << text_of(one);
  const engine::Document* d = a.session().get(engine::DocId{1});
  EXPECT_EQ(d->info.pages[0].width, 720);
  EXPECT_EQ(d->info.pages[0].height, 480);
  EXPECT_EQ(text_of(made(Object{{"from", "images"}, {"paths", Array{photo}}})["name"]), "\"photo.pdf\"");
  // With more than one picture no single file can lend its name, so a fixed one is used.
  EXPECT_EQ(text_of(made(Object{{"from", "images"}, {"paths", Array{photo, scan}}})["name"]), "\"Images.pdf\"");
  EXPECT_EQ(text_of(made(Object{{"from", "images"}, {"paths", Array{photo, scan}}})["pages"]), "2");
  EXPECT_EQ(call(a, "doc_create", Object{{"from", "images"}, {"paths", Array{photo}}, {"dpi", 0.5}}),
            "error: image DPI must be finite and between 1 and 1200");
  EXPECT_EQ(call(a, "doc_create", Object{{"from", "images"}, {"paths", Array{}}}), "error: no images");
  EXPECT_EQ(call(a, "doc_create", Object{{"from", "images"}, {"paths", Array{photo}}, {"dpi", "high"}}),
            "error: dpi must be a number");
  // The first picture is good, yet one missing path fails the whole call, and the message names
  // the path that failed. The separate mode tested further down reports each file on its own
  // instead.
  const std::string missing = (dir / "missing.png").string();
  EXPECT_EQ(call(a, "doc_create", Object{{"from", "images"}, {"paths", Array{photo, missing}}}),
            "error: " + missing + ": No such file or directory (os error 2)");
}

TEST(DocCreate, TextGivenOrReadFromAFile) {
  TempDir dir;
  // The byte e9 followed by a space is not valid UTF-8, so the file is readable only if the tool
  // falls back to another encoding.
  write_file(dir / "notes.v1.txt", "caf\xe9 au lait");  // windows-1252
  write_file(dir / "t\xc3\xbcrk.txt", "a\xf0");         // windows-1254: ğ
  Automation a;
  // In the raw string the escapes reach the JSON parser untouched and are decoded there into a
  // euro sign, a tab and a CR LF line end. None of them may be refused as undrawable.
  const Value given = call_value(a, "doc_create", args(R"({"from": "text", "text": "5 \u20ac\tand a\r\nline"})"));
  EXPECT_EQ(text_of(given["name"]), "\"Text.pdf\"") << text_of(given);
  const Value file = call_value(a, "doc_create", Object{{"from", "text"}, {"path", (dir / "notes.v1.txt").string()}});
  EXPECT_EQ(text_of(file["name"]), "\"notes.v1.pdf\"") << text_of(file);
  // The text wins and the path is never read; a path of the wrong type still fails.
  const Value both =
      call_value(a, "doc_create", Object{{"from", "text"}, {"text", "x"}, {"path", (dir / "none.txt").string()}});
  EXPECT_EQ(text_of(both["name"]), "\"Text.pdf\"") << text_of(both);
  EXPECT_EQ(call(a, "doc_create", args(R"({"from": "text", "text": "x", "path": 3})")), "error: path must be a string");
  EXPECT_EQ(call(a, "doc_create", args(R"({"from": "text", "text": 3})")), "error: text must be a string");
  EXPECT_EQ(call(a, "doc_create", args(R"({"from": "text"})")), "error: text needs `text` or `path`");
  // Counted before the two refusals that follow, so that the last check shows neither left a
  // half-made document in the session.
  const std::size_t open = a.session().documents().size();
  // The message names the first character that can't be drawn, here the first of two.
  EXPECT_EQ(call(a, "doc_create", args(R"({"from": "text", "text": "\u65e5\u672c"})")),
            "error: the standard fonts can't draw \"\u65e5\" (U+65E5); only Western European characters can be added "
            "as text for now");
  // The byte f0 has to decode to U+011F for this message. Read as windows-1252 it would be U+00F0,
  // a Western European letter, and the refusal would not name this character.
  EXPECT_EQ(call(a, "doc_create", Object{{"from", "text"}, {"path", (dir / "t\xc3\xbcrk.txt").string()}}),
            "error: the standard fonts can't draw \"\u011f\" (U+011F); only Western European characters can be added "
            "as text for now");
  EXPECT_EQ(a.session().documents().size(), open);
}

TEST(DocCreateMultiple, SeparateFilesNeverReplaceExistingOnes) {
  TempDir dir;
  write_file(dir / "report.png", jpeg(72, 72, 72));
  write_file(dir / "notes.txt", "hello");
  write_file(dir / "bad.txt", "a\xf0");
  write_pdf(dir / "already.pdf");
  // The output folder already holds a report.pdf, so the first input collides with a file that
  // must survive.
  fs::create_directory(dir / "out");
  write_file(dir / "out" / "report.pdf", "mine");
  Automation a;
  const auto p = [&](std::string_view name) { return (dir / name).string(); };
  // Good and bad inputs are mixed on purpose. The last one, notes.txt, must still be converted
  // after a skipped, a missing and an undrawable file.
  const Value result = call_value(
      a, "doc_create_multiple",
      Object{{"paths", Array{p("report.png"), p("already.pdf"), p("missing.png"), p("bad.txt"), p("notes.txt")}},
             {"mode", "separate"},
             {"out_dir", p("out")}});
  const Array& files = *result["files"].as_array();
  // Fatal, because the checks below index entries 0 to 4. Entries come in the order of the paths.
  ASSERT_EQ(files.size(), 5u) << text_of(result);
  // The name report.pdf is taken, so a number is added before the extension: "report (2).pdf".
  EXPECT_EQ(text_of(files[0]["output"]), text_of(Value(p("out/report (2).pdf"))));
  EXPECT_EQ(text_of(files[0]["bytes"]), std::to_string(fs::file_size(dir / "out" / "report (2).pdf")));
  EXPECT_EQ(read_file(dir / "out" / "report.pdf"), "mine");
  // The whole entry is compared, so a skipped file has a path and a reason and neither output nor
  // bytes. The expected JSON is glued together by hand, which works while the temporary path needs
  // no JSON escapes.
  EXPECT_EQ(text_of(files[1]), R"({"path":")" + p("already.pdf") + R"(","skipped":"already a PDF"})");
  // Inside the list an error is the bare message; the "error: " prefix seen elsewhere marks a call
  // that failed as a whole.
  EXPECT_EQ(text_of(files[2]["error"]), text_of(Value(p("missing.png") + ": No such file or directory (os error 2)")));
  EXPECT_EQ(text_of(files[3]["error"]),
            text_of(Value("the standard fonts can't draw \"\u011f\" (U+011F); only Western European characters can "
                          "be added as text for now")));
  EXPECT_EQ(text_of(files[4]["output"]), text_of(Value(p("out/notes.pdf"))));
  // Needs the qpdf program on the machine. An empty result fails the check below just as a nonzero
  // exit code does.
  auto rc = platform::run_quietly({"qpdf", "--check", p("out/notes.pdf")});
  EXPECT_TRUE(rc && *rc == 0);

  EXPECT_EQ(call(a, "doc_create_multiple", Object{{"paths", Array{p("notes.txt")}}, {"mode", "separate"}}),
            "error: mode \"separate\" needs out_dir");
  EXPECT_EQ(call(a, "doc_create_multiple", Object{{"paths", Array{p("notes.txt")}}, {"mode", "both"}}),
            "error: mode must be \"combine\" or \"separate\", not \"both\"");
  EXPECT_EQ(call(a, "doc_create_multiple", Object{{"paths", Array{}}}), "error: paths must list at least one file");
}

TEST(DocCreateMultiple, CombinedWithRangesAndABookmarkPerFile) {
  TempDir dir;
  write_pdf(dir / "four.pdf", 4);
  // At 72 dpi the picture makes a page 144 points wide, which tells it apart from its neighbours
  // in the width check below.
  write_file(dir / "picture.jpg", jpeg(144, 72, 72));
  // Form feeds start new pages, so this short text makes three: a, b and c.
  write_file(dir / "notes.txt", "a\fb\fc");
  Automation a;
  const auto p = [&](std::string_view name) { return (dir / name).string(); };
  // The range of one file short: refused before any file is read.
  EXPECT_EQ(
      call(a, "doc_create_multiple", Object{{"paths", Array{p("missing.pdf"), p("notes.txt")}}, {"pages", Array{"1"}}}),
      "error: pages must list a range (or null) for each path");
  // A range may be a string, a bare number or a string with spaces around it. The total is 2 pages
  // of four.pdf, 1 for the picture and 1 of the notes, which makes 4; the 7 given for the one-page
  // picture is not refused.
  const Value combined = call_value(
      a, "doc_create_multiple",
      Object{{"paths", Array{p("four.pdf"), p("picture.jpg"), p("notes.txt")}}, {"pages", Array{"1-2", 7, " 3 "}}});
  EXPECT_EQ(text_of(combined["document"]["pages"]), "4") << text_of(combined);
  EXPECT_EQ(text_of(combined["document"]["name"]), "\"Combined\"");
  // The refused call above took no id, so the combined document is still number 1.
  const engine::Document* d = a.session().get(engine::DocId{1});
  // One bookmark per input file, not per page, titled with the file name without its extension.
  // The size is a fatal check because the entries are indexed next.
  ASSERT_EQ(d->info.outline.size(), 3u);
  EXPECT_EQ(d->info.outline[0].title, "four");
  EXPECT_EQ(d->info.outline[1].title, "picture");
  EXPECT_EQ(d->info.outline[2].title, "notes");
  // Index 2 follows the two pages taken from four.pdf, so this is the picture's page.
  EXPECT_EQ(d->info.pages[2].width, 144);

  // With "out" the result goes to a file and no document is opened, hence the null.
  const Value written = call_value(a, "doc_create_multiple",
                                   Object{{"paths", Array{p("four.pdf"), p("notes.txt")}}, {"out", p("both.pdf")}});
  EXPECT_EQ(text_of(written["document"]), "null") << text_of(written);
  auto rc = platform::run_quietly({"qpdf", "--check", p("both.pdf")});
  EXPECT_TRUE(rc && *rc == 0);
  // A range past the end fails the call. The message starts with the file's title, as in its
  // bookmark, and not with its path.
  EXPECT_EQ(call(a, "doc_create_multiple", Object{{"paths", Array{p("four.pdf")}}, {"pages", Array{"5"}}}),
            "error: four: page 5 is out of range (1\u20134)");
  // The missing file is reported as missing, ahead of any complaint about its extension.
  EXPECT_EQ(call(a, "doc_create_multiple", Object{{"paths", Array{p("four.pdf"), p("notes.docx")}}}),
            "error: " + p("notes.docx") + ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tavrel::automation
