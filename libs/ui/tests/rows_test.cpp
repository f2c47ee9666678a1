// Rows inside rows: a group laid out side by side stands beside the widgets
// before it, as a single widget would.
#include <gtest/gtest.h>

#include "ui/harness.h"

namespace tavrel::ui {
namespace {

TEST(Rows, ARowInARowContinuesTheLine) {
  Harness h;
  double value = 3;
  h.frames(2, [&](Ui& ui) {
    ui.horizontal([&](Ui& row) {
      row.label("Pages");
      row.number_field(value, 1, 9, " pt", "First");
      row.label("to");
      row.horizontal([](Ui& inner) { inner.label("end"); });
    });
    ui.label("next line");
  });
  const auto pages = h.rect_of("Pages");
  const auto first = h.rect_of("First");
  const auto to = h.rect_of("to");
  const auto end = h.rect_of("end");
  ASSERT_TRUE(pages && first && to && end);
  EXPECT_LT(first->min.y, pages->max.y) << "the field beside its label";
  EXPECT_GT(first->min.x, pages->max.x);
  EXPECT_GT(to->min.x, first->max.x);
  EXPECT_GT(end->min.x, to->max.x);
  EXPECT_LT(end->min.y, pages->max.y);
  EXPECT_GT(h.rect_of("next line")->min.y, first->max.y) << "the row still ends its line";
}

// A space inside a row is horizontal: the button after it stays on the
// label's line, the space's width further on, in every kind of row.
TEST(Rows, ASpaceInARowIsAsWideAsAskedAndStaysOnTheLine) {
  for (const int kind : {0, 1, 2}) {
    Harness h({1000, 600});
    h.frames(2, [&](Ui& ui) {
      const auto add = [&](Ui& row) {
        row.label("Name");
        row.add_space(250);
        (void)row.button("Field");
      };
      if (kind == 0) ui.horizontal(add);
      if (kind == 1) ui.horizontal_right_to_left(add);
      if (kind == 2) ui.horizontal_wrapped({8, 4}, false, add);
      ui.label("below");
    });
    const auto name = h.rect_of("Name");
    const auto field = h.rect_of("Field");
    const auto below = h.rect_of("below");
    ASSERT_TRUE(name && field && below) << kind;
    EXPECT_LT(field->min.y, name->max.y) << kind << ": the button on the label's line";
    EXPECT_GT(field->max.y, name->min.y) << kind;
    const float gap = kind == 1 ? name->min.x - field->max.x : field->min.x - name->max.x;
    EXPECT_GE(gap, 250) << kind;
    EXPECT_LT(gap, 280) << kind;
    EXPECT_LT(below->min.y, name->max.y + 60) << kind << ": no square spacer below the row";
  }
}

}  // namespace
}  // namespace tavrel::ui
