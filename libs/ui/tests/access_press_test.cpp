// Presses sent by accessibility (and the control channel) act as a pointer
// click does: with a text field being edited, and on a widget scrolled out
// of its panel.
#include <gtest/gtest.h>

#include <string>

#include "ui/harness.h"
#include "ui/widgets.h"

namespace tavrel::ui {
namespace {

TEST(AccessPress, AButtonPressedWhileAFieldIsEditedChangesTheFieldsText) {
  Harness h;
  std::string text;
  bool take = true;
  auto content = [&](Ui& ui) {
    ui.horizontal([&](Ui& row) {
      (void)row.text_field(text, "Search", take);
      if (widgets::pill_button(row, "Clear", false).clicked) text.clear();
    });
  };
  h.frames(2, content);
  take = false;
  h.type("chapter");
  h.frame(content);
  ASSERT_EQ(text, "chapter");
  ASSERT_TRUE(h.ctx().text_field_focused());
  h.access_request(Id{h.node("Clear")->id}, AccessAction::Click);
  h.frames(2, content);
  EXPECT_EQ(text, "");
  EXPECT_EQ(h.node("Search")->value, "");
  // Focusing or pressing the field itself keeps it edited.
  h.access_request(Id{h.node("Search")->id}, AccessAction::Click);
  h.frames(2, content);
  EXPECT_TRUE(h.ctx().text_field_focused());
}

TEST(AccessPress, AWidgetScrolledOutOfItsPanelActsAndComesIntoView) {
  Harness h({400, 300});
  int pressed = 0;
  auto content = [&](Ui& ui) {
    ui.scroll_area(Id::from("list"), 200, [&](Ui& inner) {
      inner.allocate_exact_size({100, 600});
      if (widgets::pill_button(inner, "Show more", false).clicked) ++pressed;
    });
  };
  h.frames(3, content);
  const AccessNode* node = h.node("Show more");
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->supports(AccessAction::Click));
  ASSERT_TRUE(node->bounds);
  ASSERT_GT(node->bounds->min.y, 300) << "below the panel";
  h.access_request(Id{node->id}, AccessAction::Click);
  h.frames(3, content);
  EXPECT_EQ(pressed, 1);
  const std::optional<Rect> now = h.rect_of("Show more");
  ASSERT_TRUE(now);
  EXPECT_LT(now->max.y, 300) << "scrolled into view";
}

}  // namespace
}  // namespace tavrel::ui
