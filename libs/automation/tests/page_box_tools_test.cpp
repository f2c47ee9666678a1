/*
 * Calls the page box, initial view and page editing tools by name with JSON arguments, and
 * compares their answers, and in places the document behind them, with exact values. Each test
 * builds its own Opened, which writes a PDF into a temporary folder and opens it as doc 1. The
 * steps of a test build on one another: a changed crop box, view or page count carries over into
 * the calls that follow, so their order matters. Two of the tests also count undo steps, to show
 * that refused calls add none.
 */
#include <gtest/gtest.h>

#include <vector>

#include "automation_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// An automation with a document of `pages` Letter pages open as doc 1.
struct Opened {
  // The members are declared further down but are constructed before this body runs, `dir` first,
  // so both can be used here. They are destroyed in reverse, `a` before `dir`.
  explicit Opened(int pages) {
    write_pdf(dir / "in.pdf", pages);
    // An EXPECT, because gtest's fatal ASSERT macros return from the function, which a constructor
    // doesn't allow.
    EXPECT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "in.pdf").string()}})["doc"], Value(1));
  }
  engine::Document& doc() { return *a.session().get(engine::DocId{1}); }
  std::size_t undo_steps() { return doc().editor->undo.size(); }
  TempDir dir;
  Automation a;
};

TEST(PageBoxTools, SetBox) {
  Opened o(2);
  const Value inset = call_value(o.a, "page_set_box", args(R"({"doc": 1, "margins": [10, 10, 10, 10]})"));
  EXPECT_EQ(json::write(inset["page_sizes"]), "[[592.0,772.0],[592.0,772.0]]") << json::write(inset);
  EXPECT_EQ(inset["undo"], Value("Crop pages"));
  EXPECT_EQ(o.doc().page_boxes()[1].crop, (organize::boxes::Rect{10, 10, 602, 782}));

  // A rectangle on the displayed page, from its top left.
  call_value(o.a, "page_set_box", args(R"({"doc": 1, "pages": [2], "box": "TrimBox", "rect": [100, 100, 0, 0]})"));
  // The rectangle's corners may come in either order. The displayed page is the crop box from the
  // inset above, so its top left is (10, 782): x runs from 10 to 10 + 100, y from 782 − 100 to
  // 782.
  EXPECT_EQ(o.doc().page_boxes()[1].trim, (organize::boxes::Rect{10, 682, 110, 782}));

  // Only doc: every page's crop box goes back to its default.
  const Value reset = call_value(o.a, "page_set_box", args(R"({"doc": 1})"));
  EXPECT_EQ(json::write(reset["page_sizes"]), "[[612.0,792.0],[612.0,792.0]]");
  EXPECT_EQ(o.doc().page_boxes()[0].crop, (organize::boxes::Rect{0, 0, 612, 792}));

  const std::size_t steps = o.undo_steps();
  // The fourth case shows that the first and third margins are horizontal: 306 + 306 uses up the
  // whole width of 612, whereas as top and bottom they would leave 180 points of height.
  const std::pair<const char*, const char*> refusals[] = {
      {R"({"doc": 1, "rect": [0, 0, 10, 10]})", "error: rect applies to a single page; use margins for several"},
      {R"({"doc": 1, "margins": [1, 1, 1, 1], "rect": [0, 0, 10, 10]})", "error: pass margins or rect, not both"},
      {R"({"doc": 1, "margins": [1, 2, 3]})", "error: margins must be 4 numbers"},
      {R"({"doc": 1, "margins": [306, 0, 306, 0]})", "error: page 1 would be smaller than a point"},
      {R"({"doc": 1, "box": "media", "pages": [1]})", "error: the media box can't be removed"},
  };
  for (const auto& [arguments, answer] : refusals) EXPECT_EQ(call(o.a, "page_set_box", args(arguments)), answer);
  EXPECT_EQ(o.undo_steps(), steps);
}

TEST(PageBoxTools, InitialView) {
  Opened o(4);
  // Only doc: the settings, no edit.
  const Value plain = call_value(o.a, "doc_initial_view", args(R"({"doc": 1})"));
  EXPECT_EQ(json::write(plain),
            R"({"initial_view":{"binding":"left","center_window":false,"display_title":false,"fit_window":false,)"
            R"("full_screen":false,"hide_menubar":false,"hide_toolbar":false,"hide_window_ui":false,"language":null,)"
            R"("layout":"Default","magnification":"Default","navigation":"PageOnly","page":1}})");
  EXPECT_EQ(o.undo_steps(), 0u);

  const Value changed = call_value(
      o.a, "doc_initial_view",
      args(R"({"doc": 1, "navigation": "bookmarks", "layout": "two_up_cover", "magnification": 10000, "page": 3,)"
           R"( "full_screen": true, "language": " de-DE ", "binding": "right"})"));
  const Value& view = changed["initial_view"];
  EXPECT_EQ(view["navigation"], Value("PageOnly")) << json::write(changed);  // full screen wins
  EXPECT_EQ(view["layout"], Value("TwoUpCoverPage"));
  // A magnification above the range is brought down to 6400, and the 0.5 below is raised to 1.
  // Neither is refused.
  EXPECT_EQ(view["magnification"], Value("Percent(6400.0)"));
  EXPECT_EQ(view["page"], Value(3));
  EXPECT_EQ(view["language"], Value("de-DE"));
  EXPECT_EQ(view["binding"], Value("right"));
  EXPECT_EQ(changed["undo"], Value("Change initial view"));
  EXPECT_EQ(o.undo_steps(), 1u);

  EXPECT_EQ(
      call_value(o.a, "doc_initial_view", args(R"({"doc": 1, "magnification": 0.5})"))["initial_view"]["magnification"],
      Value("Percent(1.0)"));
  // The current settings again: nothing to do.
  const Value same = call_value(o.a, "doc_initial_view", args(R"({"doc": 1, "page": 3, "binding": "right"})"));
  // One member means `initial_view` alone: without a change there is no `undo` entry in the answer
  // and no new step.
  EXPECT_EQ(same.as_object()->size(), 1u) << json::write(same);
  EXPECT_EQ(o.undo_steps(), 2u);

  // Names are matched by case, so "Bookmarks" fails where "bookmarks" passed above. The page
  // number in the last message counts from 0.
  const std::pair<const char*, const char*> refusals[] = {
      {R"({"doc": 1, "navigation": "Bookmarks"})", "error: unknown navigation \"Bookmarks\""},
      {R"({"doc": 1, "binding": "top"})", "error: binding is left or right, not \"top\""},
      {R"({"doc": 1, "magnification": "huge"})", "error: unknown magnification \"huge\""},
      {R"({"doc": 1, "magnification": true})", "error: magnification is a name or a percentage"},
      {R"({"doc": 1, "page": 5})", "error: page 4 does not exist"},
  };
  for (const auto& [arguments, answer] : refusals) EXPECT_EQ(call(o.a, "doc_initial_view", args(arguments)), answer);
  EXPECT_EQ(o.undo_steps(), 2u);

  // A language of blanks only is trimmed to nothing and reads back as null; a page below 1 becomes
  // 1.
  const Value cleared = call_value(o.a, "doc_initial_view", args(R"({"doc": 1, "language": "   ", "page": -3})"));
  EXPECT_EQ(cleared["initial_view"]["language"], Value());
  EXPECT_EQ(cleared["initial_view"]["page"], Value(1));
}

TEST(PageBoxTools, DeleteDuplicateAndReplace) {
  Opened o(3);
  write_pdf(o.dir / "other.pdf", 2);
  EXPECT_EQ(call_value(o.a, "page_duplicate", args(R"({"doc": 1, "pages": [1, 3]})"))["pages"], Value(5));
  // 3 pages and 2 copies made 5; deleting two brings back the 3 that the calls below count on.
  EXPECT_EQ(call_value(o.a, "page_delete", args(R"({"doc": 1, "pages": [4, 5]})"))["pages"], Value(3));
  const std::string other = (o.dir / "other.pdf").string();
  const Value replaced =
      call_value(o.a, "page_replace", Object{{"doc", 1}, {"pages", json::Array{2, 3}}, {"path", other}});
  EXPECT_EQ(replaced["undo"], Value("Replace pages")) << json::write(replaced);
  EXPECT_EQ(call(o.a, "page_replace",
                 Object{{"doc", 1}, {"pages", json::Array{2}}, {"path", other}, {"from_pages", json::Array{1, 2}}}),
            "error: 2 pages can't replace 1");
  EXPECT_EQ(call(o.a, "page_replace",
                 Object{{"doc", 1}, {"pages", json::Array{2}}, {"path", other}, {"from_pages", json::Array{3}}}),
            "error: page 2 does not exist");
  // Replacing kept the page count at 3, so this list names every page.
  EXPECT_EQ(call(o.a, "page_delete", args(R"({"doc": 1, "pages": [1, 2, 3]})")),
            "error: a document must keep at least one page");
}

}  // namespace
}  // namespace tavrel::automation
