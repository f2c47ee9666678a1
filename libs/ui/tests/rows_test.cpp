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

}  // namespace
}  // namespace tavrel::ui
