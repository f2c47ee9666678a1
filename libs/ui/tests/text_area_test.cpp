// A text field of several lines: its hint while empty, Enter starting a
// line, Ctrl+Enter ending the editing, its node for accessibility, tabs
// kept, and the caret of a field focused by the program at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ui/harness.h"

namespace tavrel::ui {
namespace {

TEST(Harness, TextAreasTakeLinesAndEndWithCtrlEnter) {
  Harness h;
  std::string text;
  Response r;
  bool take = true;
  auto content = [&](Ui& ui) { r = ui.text_area(Id::from("area"), text, "Add a comment", {200, 60}, take); };
  h.frames(2, content);
  const auto hint_shown = [&] {
    return std::ranges::any_of(h.shapes(), [](const PaintedShape& s) { return s.text == "Add a comment"; });
  };
  EXPECT_TRUE(hint_shown());
  take = false;
  const AccessNode* node = h.node("Add a comment");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, Role::TextInput);
  ASSERT_TRUE(node->bounds);
  EXPECT_FLOAT_EQ(node->bounds->width(), 200);
  EXPECT_TRUE(h.ctx().text_field_focused());

  h.type("one");
  h.frame(content);
  h.key(Key::Enter);
  h.frame(content);
  h.type("two");
  h.frame(content);
  EXPECT_EQ(text, "one\ntwo");
  EXPECT_TRUE(h.ctx().text_field_focused()) << "Enter stays in the field";
  EXPECT_FALSE(hint_shown());
  EXPECT_EQ(h.node("Add a comment")->value, "one\ntwo");

  h.key(Key::Enter, Modifiers{.ctrl = true});
  h.frames(2, content);
  EXPECT_EQ(text, "one\ntwo") << "Ctrl+Enter adds no line";
  EXPECT_FALSE(h.ctx().text_field_focused());
}

TEST(Harness, TextAreasKeepTypedTabs) {
  Harness h;
  std::string text;
  bool take = true;
  auto content = [&](Ui& ui) { (void)ui.text_area(Id::from("area"), text, "Type text", {200, 60}, take); };
  h.frames(2, content);
  take = false;
  const std::string tabs(251, '\t');
  h.type("a" + tabs + "b");
  h.frame(content);
  EXPECT_EQ(text, "a" + tabs + "b");
}

// One field id reused for another text, as a card opened again for another
// comment does: typing goes at the end of the new text, whatever the caret
// was in the text edited before.
TEST(Harness, TextAreasFocusedAgainPutTheCaretAtTheEnd) {
  Harness h;
  std::string first;
  std::string second = "Hello";
  std::string* text = &first;
  bool take = true;
  bool shown = true;
  auto content = [&](Ui& ui) {
    if (shown) (void)ui.text_area(Id::from("composer"), *text, "Add a comment", {200, 60}, take);
  };
  h.frames(2, content);
  take = false;
  h.type("Look");
  h.frame(content);
  ASSERT_EQ(first, "Look");
  shown = false;
  h.frames(2, content);
  shown = true;
  text = &second;
  take = true;
  h.frames(2, content);
  take = false;
  ASSERT_TRUE(h.ctx().text_field_focused());
  h.type("Edited");
  h.frame(content);
  EXPECT_EQ(second, "HelloEdited");
  EXPECT_EQ(first, "Look");
}

// A script box: the same field in the monospace font, its hint too, so that
// columns of code line up.
TEST(Harness, CodeAreasUseTheMonospaceFont) {
  Harness h;
  std::string script;
  std::string note;
  auto content = [&](Ui& ui) {
    (void)ui.code_area(Id::from("script"), script, "iiii", {200, 60}, false);
    (void)ui.text_area(Id::from("note"), note, "iiiii", {200, 60}, false);
  };
  h.frames(2, content);
  const auto hint_width = [&](std::string_view hint) {
    for (const PaintedShape& s : h.shapes()) {
      if (s.text == hint) return s.rect.width();
    }
    return -1.0f;
  };
  const Style& style = h.ctx().style();
  EXPECT_FLOAT_EQ(hint_width("iiii"), h.ctx().text_width(style.text_style(TextStyle::Monospace), "iiii"));
  EXPECT_FLOAT_EQ(hint_width("iiiii"), h.ctx().text_width(style.text_style(TextStyle::Body), "iiiii"));
  ASSERT_TRUE(h.node("iiii"));
  h.access_request(Id{h.node("iiii")->id}, AccessAction::Focus);
  h.frames(2, content);
  h.type("x = 1;");
  h.frame(content);
  EXPECT_EQ(script, "x = 1;");
}

}  // namespace
}  // namespace tavrel::ui
