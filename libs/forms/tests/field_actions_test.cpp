// A field's actions read from its first widget and written into every
// widget: the triggers, each kind of action, and what is kept as it is.
#include <gtest/gtest.h>

#include "forms/actions.h"
#include "forms/author.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using actions::FieldAction;
using actions::Pairs;
using actions::Trigger;
using testing::Doc;
using A = FieldAction;

// Three pages; the text field "Go" with the widgets 10 (page 0) and 11 (page
// 1), whose first widget holds the actions given.
Doc form(std::string_view first_widget_entries) {
  // The field object 12 is not a widget itself. Its /Kids order makes 10 the first widget, the one
  // whose actions are read.
  Doc d;
  // The fixture gives page index 2 the object number 102, which is why the cases read [102 0 R
  // /Fit] as GoTo{2} although no test declares an object 102.
  d.pages({"/Annots [10 0 R]", "/Annots [11 0 R]", ""});
  d.form("/Fields [12 0 R]");
  d.obj(12, "<< /FT /Tx /T (Go) /Kids [10 0 R 11 0 R] >>");
  d.obj(10, "<< /Type /Annot /Subtype /Widget /Parent 12 0 R /Rect [0 0 50 20] " + std::string(first_widget_entries) +
                " >>");
  // Widget 11 starts with no actions, so whatever a test later finds on it was put there by the
  // write under test.
  d.obj(11, "<< /Type /Annot /Subtype /Widget /Parent 12 0 R /Rect [0 0 50 20] >>");
  return d;
}

// Prints the stored value without following references, so an indirect /A shows as "20 0 R" and a
// test can tell a kept reference from a rewritten action. The object must exist and be a
// dictionary, as neither step is checked.
std::string entry(const Doc& d, std::uint32_t num, std::string_view key) {
  const cos::Object* value = d.doc.get(num)->as_dict()->get(key);
  return value ? cos::writer::to_pdf(*value) : "none";
}

// The written action under a key of a widget or of its /AA, resolved.
std::string action_at(const Doc& d, std::uint32_t widget, std::string_view key) {
  // The widget's own entries are tried before those of /AA, so one helper serves both /A and the
  // trigger keys such as /U or /Fo. This works while no widget in these tests has a trigger key
  // directly in its own dictionary.
  const cos::Dict* dict = d.doc.get(widget)->as_dict();
  const cos::Object* value = dict->get(key);
  if (!value)
    if (const cos::Object* aa = dict->get("AA")) value = aa->as_dict()->get(key);
  // "none" covers both a widget without /AA and an /AA without the key.
  if (!value) return "none";
  // Resolving first makes the expected text the same whether the writer stores the action inline
  // or as an object of its own.
  return cos::writer::to_pdf(*d.doc.resolve(*value));
}

// Each case puts its entries on widget 10 and compares the complete list of pairs, so a pair too
// many or in another order fails as well as a missing one.
TEST(FieldActions, Reading) {
  struct Case {
    const char* entries;
    Pairs expected;
  };
  // Rules the cases pin down: /A beats /U of /AA for mouse up, so the Print action is not
  // reported. A value that is no dictionary (/Fo 5) or has no name as its /S (/S 5) gives no pair.
  // A jump by name, or to an object that is no page (7 0 R), comes back as Other{"GoTo"}.
  // References such as 12 0 R in /T or /Fields lists are skipped, /Hide without /H means true, and
  // only the lowest bit of /Flags makes a reset an exclusion: 1 does, 6 does not.
  const Case cases[] = {
      {"", {}},
      {"/A << /S /URI /URI (https://a.example) >> /AA << /U << /S /Named /N /Print >> >>",
       {{Trigger::MouseUp, A{A::Uri{"https://a.example"}}}}},
      {"/AA << /U << /S /Named /N /Print >> /Bl << /S /JavaScript /JS (x = 1) >> /Fo 5 >>",
       {{Trigger::MouseUp, A{A::Named{"Print"}}}, {Trigger::Blur, A{A::JavaScript{"x = 1"}}}}},
      {"/AA << /D << /S /GoTo /D [102 0 R /Fit] >> /E << /S /GoTo /D (chapter) >> /X << /S /GoTo /D [7 0 R /Fit] >> >>",
       {{Trigger::MouseDown, A{A::GoTo{2}}},
        {Trigger::MouseEnter, A{A::Other{"GoTo"}}},
        {Trigger::MouseExit, A{A::Other{"GoTo"}}}}},
      {"/A << /S /Hide /T (Go) >> /AA << /D << /S /Hide /T [(a) 12 0 R (b)] /H false >> >>",
       {{Trigger::MouseUp, A{A::Hide{{"Go"}, true}}}, {Trigger::MouseDown, A{A::Hide{{"a", "b"}, false}}}}},
      {"/A << /S /ResetForm /Fields [(a) 12 0 R] >> /AA << /D << /S /ResetForm >> /E << /S /SubmitForm /F << /FS /URL "
       "/F (https://s.example) >> >> /X << /S /SubmitForm /F (mailto:x) >> /Fo << /S /Sound >> /Bl << /S 5 >> >>",
       {{Trigger::MouseUp, A{A::ResetForm{{"a"}}}},
        {Trigger::MouseDown, A{A::ResetForm{}}},
        {Trigger::MouseEnter, A{A::SubmitForm{"https://s.example"}}},
        {Trigger::MouseExit, A{A::SubmitForm{"mailto:x"}}},
        {Trigger::Focus, A{A::Other{"Sound"}}}}},
      {"/A << /S /ResetForm /Fields [(a) (b)] /Flags 1 >> /AA << /D << /S /ResetForm /Flags 6 >> >>",
       {{Trigger::MouseUp, A{A::ResetForm{{"a", "b"}, true}}}, {Trigger::MouseDown, A{A::ResetForm{}}}}},
  };
  for (const Case& c : cases) {
    Doc d = form(c.entries);
    auto read = actions::field_actions(d.doc, "Go");
    ASSERT_TRUE(read) << c.entries;
    EXPECT_EQ(*read, c.expected) << c.entries;
  }
  // An unknown field name is an error and not an empty list, so a caller can tell it from a field
  // without actions, which the first case reads as {}.
  Doc d = form("");
  EXPECT_EQ(actions::field_actions(d.doc, "Nope").error().display(), "there is no field named \"Nope\"");
}

TEST(FieldActions, WritingEveryWidget) {
  // The start state holds something to replace (/U), something the model can name but not rebuild
  // (/E, a named destination) and an entry that is no trigger at all (/Q).
  Doc d = form("/AA << /U << /S /Named /N /Print >> /E << /S /GoTo /D (chapter) >> /Q 1 >>");
  // MouseUp appears twice on purpose: the first pair wins and the Uri is dropped. Other{"GoTo"}
  // carries just the action type, so it can only mean that the widget's present action stays.
  const Pairs pairs = {{Trigger::MouseUp, A{A::Hide{{"Go"}, true}}},
                       {Trigger::MouseUp, A{A::Uri{"ignored"}}},
                       {Trigger::MouseEnter, A{A::Other{"GoTo"}}},
                       {Trigger::MouseDown, A{A::GoTo{2}}},
                       {Trigger::Focus, A{A::SubmitForm{"https://s.example"}}},
                       {Trigger::Blur, A{A::ResetForm{}}},
                       {Trigger::MouseExit, A{A::JavaScript{"app.alert(1)"}}}};
  ASSERT_TRUE(actions::set_field_actions(d.doc, "Go", pairs));
  // Both widgets must end up with the same text, although 10 had an /AA to update and 11 had none.
  for (const std::uint32_t widget : {10u, 11u}) {
    EXPECT_EQ(action_at(d, widget, "A"), "<</Type /Action/S /Hide/T [(Go)]/H true>>") << widget;
    EXPECT_EQ(action_at(d, widget, "D"), "<</Type /Action/S /GoTo/D [102 0 R /Fit]>>");
    EXPECT_EQ(action_at(d, widget, "Fo"),
              "<</Type /Action/S /SubmitForm/F <</FS /URL/F (https://s.example)>>/Flags 4>>");
    EXPECT_EQ(action_at(d, widget, "Bl"), "<</Type /Action/S /ResetForm>>");
    EXPECT_EQ(action_at(d, widget, "X"), "<</Type /Action/S /JavaScript/JS (app.alert\\(1\\))>>");
  }
  // The old /U has to go once /A is written, or the widget would hold two actions for the same
  // trigger.
  EXPECT_EQ(action_at(d, 10, "U"), "none") << "mouse up lives in /A";
  EXPECT_EQ(action_at(d, 10, "E"), "<</S /GoTo/D (chapter)>>") << "a jump to a named destination is kept";
  // Widget 11 never had a jump here, and Other has no destination to build one from, so nothing is
  // written.
  EXPECT_EQ(action_at(d, 11, "E"), "none");
  EXPECT_NE(entry(d, 10, "AA").find("/Q 1"), std::string::npos) << "other /AA entries stay";
  auto back = actions::field_actions(d.doc, "Go");
  ASSERT_TRUE(back);
  // Seven pairs went in and the second MouseUp was dropped, which leaves six. The kept /E still
  // counts, since it is read back as Other.
  EXPECT_EQ(back->size(), 6u);

  // An empty list removes /A and every trigger; /AA goes when it is empty.
  Doc plain = form("/A << /S /Named /N /Print >> /AA << /D << /S /Named /N /Print >> >>");
  // Here /D is the only entry of /AA, so removing it leaves the dictionary empty and /AA itself is
  // removed. In the test above, /Q would have kept it.
  ASSERT_TRUE(actions::set_field_actions(plain.doc, "Go", {}));
  EXPECT_EQ(entry(plain, 10, "A"), "none");
  EXPECT_EQ(entry(plain, 10, "AA"), "none");
}

// A list written back as it was read leaves every action where it was, with
// what the model doesn't carry; an exclusion is written as /Flags 1.
TEST(FieldActions, WritingBackWhatWasRead) {
  // /A is a reference here, so that the test can see whether the write keeps object 20 or puts a
  // new action in its place.
  Doc d = form("/A 20 0 R /AA << /D << /S /Named /N /Print >> >>");
  // Two parts of this action are lost in reading: the 12 0 R in /Fields and the /Next chain. They
  // survive only if an unchanged action is left alone.
  d.obj(20, "<< /S /ResetForm /Fields [(a) 12 0 R] /Flags 1 /Next << /S /JavaScript /JS (x) >> >>");
  auto read = actions::field_actions(d.doc, "Go");
  ASSERT_TRUE(read);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  ASSERT_EQ(read->front(), (std::pair{Trigger::MouseUp, A{A::ResetForm{{"a"}, true}}}));
  // Taken before the write, as the comparison below is with the untouched text.
  const std::string before = entry(d, 10, "AA");
  ASSERT_TRUE(actions::set_field_actions(d.doc, "Go", *read));
  // An action that equals what the widget already holds is not written again, so the reference
  // stays and object 20 keeps its /Next.
  EXPECT_EQ(entry(d, 10, "A"), "20 0 R");
  EXPECT_EQ(entry(d, 10, "AA"), before);
  EXPECT_EQ(*actions::field_actions(d.doc, "Go"), *read);
  // The second widget had none of them: it gets new objects of the same actions.
  EXPECT_EQ(action_at(d, 11, "A"), "<</Type /Action/S /ResetForm/Fields [(a)]/Flags 1>>");
  // The list was read from widget 10 alone, yet its /D action now exists on 11 too, with the /Type
  // entry that a newly written action gets.
  EXPECT_EQ(action_at(d, 11, "D"), "<</Type /Action/S /Named/N /Print>>");
}

TEST(FieldActions, WritingRefusals) {
  Doc d = form("");
  // GoTo counts pages from 0 and the message from 1, so index 98 is reported as page 99. The form
  // has three pages.
  EXPECT_EQ(actions::set_field_actions(d.doc, "Go", {{Trigger::MouseUp, A{A::GoTo{98}}}}).error().display(),
            "the document has no page 99");
  // The name is checked even when the list is empty and there would be nothing to write.
  EXPECT_EQ(actions::set_field_actions(d.doc, "Nope", {}).error().display(), "there is no field named \"Nope\"");
}

// Takes the route through author::set_props, where the action list is one property among others,
// and checks that it keeps unmodelled actions just as set_field_actions does.
TEST(FieldActions, ChangingOneTriggerKeepsAJumpToANamedDestination) {
  Doc d = form("/A << /S /GoTo /D (chapter) >>");
  auto read = actions::field_actions(d.doc, "Go");
  ASSERT_TRUE(read);
  // The new list starts from what was read, because a trigger missing from the list loses its
  // action. The jump is in it as Other{"GoTo"}.
  Pairs pairs = *read;
  pairs.emplace_back(Trigger::Blur, A{A::JavaScript{"x"}});
  author::FieldProps props;
  props.actions = pairs;
  ASSERT_TRUE(author::set_props(d.doc, "Go", props));
  EXPECT_EQ(action_at(d, 10, "A"), "<</S /GoTo/D (chapter)>>");
  // The order matches as well: Blur was added at the end, and reading also reports it after
  // MouseUp.
  EXPECT_EQ(*actions::field_actions(d.doc, "Go"), pairs);
}

TEST(FieldActions, Texts) {
  Doc d = form("");
  // A string behind a reference, to set against 12 0 R, which leads to the field dictionary.
  d.obj(30, "(c)");
  // A lone string counts as a list of one, directly or through a reference. In an array, the name
  // /b and the reference to a dictionary are skipped without an error, so [(a) /b 30 0 R 12 0 R]
  // gives "a" and "c". A name or number on its own gives an empty list.
  const struct {
    const char* value;
    std::vector<std::string> expected;
  } cases[] = {
      {"(a)", {"a"}}, {"[(a) /b 30 0 R 12 0 R]", {"a", "c"}}, {"/a", {}}, {"30 0 R", {"c"}}, {"5", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(actions::texts(d.doc, testing::parse(c.value)), c.expected) << c.value;
}

}  // namespace
}  // namespace tavrel::forms
