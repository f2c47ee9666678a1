// The rows the rooms fill on the canvas: a row is filled by its name only,
// the filled ones run in the rows' order, and the program's rooms fill
// theirs when an application is made.
#include <gtest/gtest.h>

#include <vector>

#include "canvas/area/page_steps.h"
#include "canvas_fakes.h"
#include "comments/comment_prefs.h"

namespace tavrel::desktop {
namespace {

using Step = void (*)(std::vector<int>&);

TEST(CanvasPlugs, RowsRunInTheirOrderAndAnUnknownNameFillsNothing) {
  canvas::NamedRows<Step> rows{{"first", nullptr}, {"second", nullptr}, {"third", nullptr}};
  const auto ran = [&] {
    std::vector<int> out;
    rows.each([&](Step s) { s(out); });
    return out;
  };
  EXPECT_TRUE(ran().empty()) << "no row filled: nothing runs";
  EXPECT_FALSE(rows.plug("fourth", [](std::vector<int>& o) { o.push_back(4); }));
  EXPECT_TRUE(rows.plug("third", [](std::vector<int>& o) { o.push_back(3); }));
  EXPECT_TRUE(rows.plug("first", [](std::vector<int>& o) { o.push_back(1); }));
  EXPECT_EQ(ran(), (std::vector<int>{1, 3})) << "the rows' order, not the plugging's";
  EXPECT_TRUE(rows.plug("first", [](std::vector<int>& o) { o.push_back(9); }));
  EXPECT_EQ(ran(), (std::vector<int>{9, 3})) << "a row filled again is replaced";
}

TEST(CanvasPlugs, TheCommentToolsFillTheirKindAndTheOthersStayEmpty) {
  testing::PoolApp app;
  using comments::CommentTool;
  const canvas::PageTool& comment = canvas::page_tool(CanvasTool::Kind::Comment);
  ASSERT_NE(comment.marks_text, nullptr);
  ASSERT_NE(comment.marked, nullptr);
  for (const CommentTool t : {CommentTool::Highlight, CommentTool::Squiggly, CommentTool::Replace}) {
    EXPECT_TRUE(comment.marks_text(static_cast<std::uint32_t>(t))) << static_cast<int>(t);
  }
  EXPECT_FALSE(comment.marks_text(static_cast<std::uint32_t>(CommentTool::Note)));
  // Replace marks text but makes no markup of it.
  const auto prefs = comments::CommentPrefs::make_default();
  EXPECT_FALSE(comment.marked({CanvasTool::Kind::Comment, static_cast<std::uint32_t>(CommentTool::Replace)}, prefs,
                              TextMark{0, {{1, 2, 3, 2, 1, 0, 3, 0}}}));
  for (const CanvasTool::Kind kind : {CanvasTool::Kind::Select, CanvasTool::Kind::ColumnSelect}) {
    EXPECT_EQ(canvas::page_tool(kind).marks_text, nullptr);
  }
  EXPECT_EQ(canvas::plugged_page_menus().size(), 3u) << "the image menu, the field menu, then the comment menu";
  EXPECT_FALSE(canvas::plug_area_step("no such row", nullptr));
}

}  // namespace
}  // namespace tavrel::desktop
