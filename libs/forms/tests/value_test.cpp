// Writing field values: each kind's rules, the dictionaries written, the
// appearances merged, and reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/listing.h"
#include "forms/value.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using testing::Doc;
using testing::snapshot;

// Shorthands that wrap a plain value in one of the four kinds of FieldValue, so the tests can hand
// set_value a kind that does not fit the field as easily as one that does.
FieldValue text(std::string t) { return FieldValue{FieldValue::Text{std::move(t)}}; }
FieldValue check(bool on) { return FieldValue{FieldValue::Check{on}}; }
// Without a name this is the request to clear the selection, not an error.
FieldValue radio(std::optional<std::string> c) { return FieldValue{FieldValue::Radio{std::move(c)}}; }
FieldValue choice(std::vector<std::string> items) { return FieldValue{FieldValue::Choice{std::move(items)}}; }

// One page holding the widgets 10 to 19; `fields` are the form's /Fields.
Doc one_page(std::string_view fields) {
  // The page names all ten widgets whatever a test defines, so a test must number its widgets from
  // 10 to 19. Numbers it leaves out stay references to nothing.
  Doc d;
  d.pages({"/Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R 19 0 R]"});
  // The fields below have no /DA of their own and take this one from the form; its size 0 means
  // automatic sizing.
  d.form("/Fields [" + std::string(fields) + "] /DA (/Helv 0 Tf 0 g)");
  return d;
}

// Folds success and failure into one string, so a single EXPECT_EQ covers both and a failing test
// prints the message.
std::string error_of(const FormResult<>& r) { return r ? std::string("ok") : r.error().display(); }

// A check box (10) whose widget has the on-state "On", and one (11) whose
// widget has no appearance at all.
Doc check_boxes() {
  Doc d = one_page("10 0 R 11 0 R");
  d.obj(10, "<< /Subtype /Widget /T (c) /FT /Btn /Rect [0 0 12 12] /AP << /N << /On 30 0 R /Off 31 0 R >> >> >>")
      .obj(30, "<< >>")
      .obj(31, "<< >>")
      .obj(11, "<< /Subtype /Widget /T (bare) /FT /Btn /Rect [0 0 12 12] >>");
  return d;
}

// A text is read as a yes or no word, without regard to case or surrounding spaces, and the empty
// text means off. What gets written is the widget's own state name: "Yes", "x" and "1" all end as
// /On here. A radio value without a choice also counts as off, while an unknown word or a choice
// list is refused.
TEST(Values, CheckBoxTexts) {
  struct Case {
    FieldValue value;
    const char* result;  // /V written, or the error
  };
  const Case cases[] = {
      {text("On"), "/On"},
      {text(" on "), "/On"},
      {text("Yes"), "/On"},
      {text("TRUE"), "/On"},
      {text("x"), "/On"},
      {text("1"), "/On"},
      {text(""), "/Off"},
      {text("off"), "/Off"},
      {text("No"), "/Off"},
      {text("0"), "/Off"},
      {check(true), "/On"},
      {radio(std::nullopt), "/Off"},
      {text("maybe"), "\"c\" is a check box: use true or false"},
      {choice({"On"}), "\"c\" is a check box: use true or false"},
  };
  for (const Case& c : cases) {
    // A new document for each case, so that a value left by an earlier case cannot satisfy the
    // checks of a later one.
    Doc d = check_boxes();
    const auto r = set_value(d.doc, "c", c.value);
    // For a refused value `result` holds the message, and the dictionary checks below do not
    // apply.
    if (!r) {
      EXPECT_EQ(r.error().display(), c.result) << c.value.debug();
      continue;
    }
    const std::string field = d.text(10);
    // Field and widget are the same object here, so both entries are in one text. /V is the value
    // and /AS picks the appearance shown; if they differed, the box would show something other
    // than its value.
    EXPECT_NE(field.find(std::string("/V ") + c.result), std::string::npos) << c.value.debug() << field;
    EXPECT_NE(field.find(std::string("/AS ") + c.result), std::string::npos) << c.value.debug() << field;
  }
}

// With no /AP there is no state name to take over, so the name Yes is used and an appearance is
// made for it.
TEST(Values, CheckBoxWithoutOnStateGetsYes) {
  Doc d = check_boxes();
  ASSERT_TRUE(set_value(d.doc, "bare", check(true)));
  const std::string widget = d.text(11);
  EXPECT_NE(widget.find("/V /Yes"), std::string::npos) << widget;
  EXPECT_NE(widget.find("/AS /Yes"), std::string::npos) << widget;
  // Listing the fields again reads the state from the written dictionaries; "bare" is second in
  // /Fields, hence index 1.
  const auto listed = fields(d.doc);
  EXPECT_EQ(listed[1].widgets[0].on_state, "Yes") << "the new /AP has an on state named Yes";
  ASSERT_TRUE(set_value(d.doc, "bare", check(false)));
  EXPECT_NE(d.text(11).find("/AS /Off"), std::string::npos);
}

// A radio group (20) with options a and b and widgets /0 (10) and /1 (11);
// `flags` its /Ff beside the radio flag, `value` its /V entry.
Doc radio_group(std::string_view extra) {
  // `extra` lands after /Ff 32768, so an /Ff inside it has to win over that first one for the
  // 49152 cases below to take effect.
  Doc d = one_page("20 0 R");
  // The /Opt texts belong to the kids by position, while the widgets' state names are the indexes:
  // "a" is state /0 and "b" is state /1.
  d.obj(20, "<< /T (r) /FT /Btn /Ff 32768 /Opt [(a) (b)] /Kids [10 0 R 11 0 R] " + std::string(extra) + " >>")
      .obj(10, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 12 12] /AP << /N << /0 30 0 R /Off 31 0 R >> >> >>")
      .obj(11, "<< /Subtype /Widget /Parent 20 0 R /Rect [20 0 32 12] /AP << /N << /1 30 0 R /Off 31 0 R >> >> >>")
      .obj(30, "<< >>")
      .obj(31, "<< >>");
  return d;
}

TEST(Values, RadioGroups) {
  Doc d = radio_group("");
  // "b" is found at index 1 of /Opt, so the group's /V becomes /1. The widget with that state is
  // switched on and its sibling is set to /Off.
  ASSERT_TRUE(set_value(d.doc, "r", text("b")));
  EXPECT_NE(d.text(20).find("/V /1"), std::string::npos) << d.text(20);
  EXPECT_NE(d.text(10).find("/AS /Off"), std::string::npos);
  EXPECT_NE(d.text(11).find("/AS /1"), std::string::npos);
  EXPECT_EQ(error_of(set_value(d.doc, "r", text("c"))), "\"r\" has no option \"c\" (options: a, b)");
  EXPECT_EQ(error_of(set_value(d.doc, "r", check(true))), "\"r\" is a radio group: choose one of its options");

  struct Case {
    const char* extra;
    const char* result;
  };
  // 49152 is 32768 (radio) plus 16384 (one button must stay on). That flag only blocks clearing a
  // selection that exists: with /V /0 the request fails, with nothing selected it changes nothing
  // and passes.
  const Case cases[] = {
      {"/Ff 49152 /V /0", "\"r\" must keep one option selected"},
      {"/Ff 49152", "ok"},
      {"/V /0", "ok"},
  };
  for (const Case& c : cases) {
    Doc e = radio_group(c.extra);
    EXPECT_EQ(error_of(set_value(e.doc, "r", radio(std::nullopt))), c.result) << c.extra;
  }
}

TEST(Values, ChoiceFields) {
  // The flags set the rules: 2097152 lets the list take several values, 131072 makes a combo box,
  // and 393216 adds 262144 to that, which lets the user type a text of their own.
  Doc d = one_page("10 0 R 11 0 R 12 0 R");
  d.obj(10,
        "<< /Subtype /Widget /T (list) /FT /Ch /Ff 2097152 /Rect [0 0 100 40] "
        "/Opt [[(e1) (Display 1)] [(e2) (Display 2)]] >>")
      .obj(11,
           "<< /Subtype /Widget /T (strict) /FT /Ch /Ff 131072 /Rect [0 0 100 20] "
           "/Opt [[(e1) (One)] [(e2) (Two)]] >>")
      .obj(12, "<< /Subtype /Widget /T (open) /FT /Ch /Ff 393216 /Rect [0 0 100 20] /Opt [(a) (b)] /I [0] >>");
  // An item may be given by its display text or its export value. "Display 2" becomes e2 at index
  // 1 and "e1" is index 0, and both /V and /I keep the order of the request.
  ASSERT_TRUE(set_value(d.doc, "list", choice({"Display 2", "e1"})));
  EXPECT_NE(d.text(10).find("/V [(e2) (e1)]"), std::string::npos) << d.text(10);
  EXPECT_NE(d.text(10).find("/I [1 0]"), std::string::npos) << d.text(10);

  EXPECT_EQ(error_of(set_value(d.doc, "strict", text("Three"))),
            "\"strict\" has no option \"Three\" (options: One, Two)");
  EXPECT_EQ(error_of(set_value(d.doc, "strict", choice({"e1", "e2"}))), "\"strict\" takes a single value");
  EXPECT_EQ(error_of(set_value(d.doc, "strict", check(true))),
            "\"strict\" is a Combo field and can't take Check(true)");
  // The display text is accepted, but the export value is what gets stored.
  ASSERT_TRUE(set_value(d.doc, "strict", text("Two")));
  EXPECT_NE(d.text(11).find("/V (e2)"), std::string::npos);

  // An editable combo box stores an unknown text as typed. The /I [0] it had would still point at
  // option "a", so it must not survive.
  ASSERT_TRUE(set_value(d.doc, "open", text("typed")));
  EXPECT_NE(d.text(12).find("/V (typed)"), std::string::npos) << d.text(12);
  EXPECT_EQ(d.text(12).find("/I"), std::string::npos) << "no option matched: /I goes";
}

TEST(Values, TextFields) {
  Doc d = one_page("10 0 R 11 0 R");
  d.obj(10,
        "<< /Subtype /Widget /T (t) /FT /Tx /MaxLen 3 /Rect [0 0 100 20] /V (ab) /RV (<b>ab</b>) "
        "/AP << /N 30 0 R /D 31 0 R >> >>")
      .obj(11, "<< /Subtype /Widget /T (sig) /FT /Sig /Rect [0 0 100 20] >>")
      .obj(30, "<< >>")
      .obj(31, "<< >>");
  // Four characters against /MaxLen 3: the text is refused, not cut.
  EXPECT_EQ(error_of(set_value(d.doc, "t", text("abcd"))), "\"t\" takes at most 3 characters");
  // Three accented letters take six bytes in UTF-8, so this passes only if /MaxLen counts
  // characters. They are written as UTF-16 after the mark FEFF: 00E9, 00E8, 00E0. /RV held a rich
  // copy of the old value and has to go with it.
  ASSERT_TRUE(set_value(d.doc, "t", text("\xC3\xA9\xC3\xA8\xC3\xA0")));
  std::string field = d.text(10);
  EXPECT_NE(field.find("/V <FEFF00E900E800E0>"), std::string::npos) << field;
  EXPECT_EQ(field.find("/RV"), std::string::npos);
  EXPECT_EQ(field.find("/D 31"), std::string::npos) << "the old down appearance goes with the new one";
  EXPECT_EQ(error_of(set_value(d.doc, "t", check(true))), "\"t\" is a Text field and can't take Check(true)");

  // An empty text removes /V instead of writing an empty string.
  ASSERT_TRUE(set_value(d.doc, "t", text("")));
  field = d.text(10);
  EXPECT_EQ(field.find("/V "), std::string::npos) << field;

  // Taken after the writes above, so it proves only that the refused signature write leaves the
  // document as it was.
  const std::string before = snapshot(d.doc);
  EXPECT_EQ(error_of(set_value(d.doc, "sig", text("x"))),
            "\"sig\" is a signature field; sign it with Fill & Sign or a digital ID");
  EXPECT_EQ(snapshot(d.doc), before);
  EXPECT_EQ(error_of(set_value(d.doc, "nobody", text("x"))), "there is no field named \"nobody\"");
}

TEST(Values, ReadOnlyAndNoForm) {
  Doc d = one_page("10 0 R");
  d.obj(10, "<< /Subtype /Widget /T (t) /FT /Tx /Ff 1 /Rect [0 0 100 20] >>");
  EXPECT_EQ(error_of(set_value(d.doc, "t", text("x"))), "\"t\" is read-only");
  // An empty /Fields gets its own message, before the name is looked at.
  Doc empty = one_page("");
  EXPECT_EQ(error_of(set_value(empty.doc, "t", text("x"))), "the document has no form fields");
}

TEST(Values, MergedAppearance) {
  Doc d = one_page("10 0 R");
  d.obj(10,
        "<< /Subtype /Widget /T (c) /FT /Btn /Rect [0 0 12 12] "
        "/AP << /N << /On 30 0 R /Off 31 0 R >> /D << /On 30 0 R /Gone 31 0 R >> /R 32 0 R >> >>")
      .obj(30, "<< >>")
      .obj(31, "<< >>")
      .obj(32, "<< /Gone 31 0 R >>");
  // The new normal appearance is a single reference, not a dictionary of states, so the old /D and
  // /R have no states to match and both are dropped.
  cos::Dict stream_only;
  stream_only.set("N", cos::Object(cos::ObjRef{12, 0}));
  EXPECT_EQ(cos::writer::to_pdf(cos::Object(merged_appearance(d.doc, {10, 0}, stream_only))), "<</N 12 0 R>>");

  // Now /N has the states On and Off. /D loses Gone and keeps On; /R, reached through object 32,
  // held only Gone and would be empty, so it is left out.
  cos::Dict states;
  states.set("N", testing::parse("<< /On 30 0 R /Off 31 0 R >>"));
  EXPECT_EQ(cos::writer::to_pdf(cos::Object(merged_appearance(d.doc, {10, 0}, states))),
            "<</N <</On 30 0 R/Off 31 0 R>>/D <</On 30 0 R>>>>")
      << "down keeps the states still there; rollover had none left";
}

TEST(Values, ResetWritesOnlyChangedFields) {
  Doc d = one_page("10 0 R 11 0 R 12 0 R");
  d.obj(10, "<< /Subtype /Widget /T (same) /FT /Tx /Rect [0 0 100 20] /V (a) /DV (a) >>")
      .obj(11, "<< /Subtype /Widget /T (changed) /FT /Tx /Rect [0 0 100 20] /V (b) /DV (a) >>")
      .obj(12,
           "<< /Subtype /Widget /T (c) /FT /Btn /Ff 16384 /Rect [0 0 12 12] /V /On "
           "/AP << /N << /On 30 0 R /Off 31 0 R >> >> >>")
      .obj(30, "<< >>")
      .obj(31, "<< >>");
  const std::string same = d.text(10);
  // No list of names means the whole form. The count is 2: "same" already equals its /DV and must
  // not be rewritten, "changed" goes back to (a), and the check box without /DV goes to /Off.
  const auto count = reset(d.doc, std::nullopt);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 2u);
  EXPECT_EQ(d.text(10), same);
  EXPECT_NE(d.text(11).find("/V (a)"), std::string::npos);
  EXPECT_NE(d.text(12).find("/V /Off"), std::string::npos);

  Doc e = one_page("10 0 R 11 0 R");
  e.obj(10, "<< /Subtype /Widget /T (a) /FT /Tx /Rect [0 0 100 20] /V (x) >>")
      .obj(11, "<< /Subtype /Widget /T (b) /FT /Tx /Rect [0 0 100 20] /V (y) >>");
  const std::string before = snapshot(e.doc);
  // An empty list resets nothing, unlike a missing one.
  EXPECT_EQ(*reset(e.doc, std::vector<std::string>{}), 0u);
  // The names are checked before the first write: "a" exists and could be reset, yet the unknown
  // "zz" leaves the document untouched.
  EXPECT_EQ(reset(e.doc, std::vector<std::string>{"a", "zz"}).error().display(), "there is no field named \"zz\"");
  EXPECT_EQ(snapshot(e.doc), before);
  // With no /DV to return to, a text field loses its /V.
  EXPECT_EQ(*reset(e.doc, std::vector<std::string>{"b"}), 1u);
  EXPECT_EQ(e.text(11).find("/V"), std::string::npos);
  Doc none = one_page("");
  EXPECT_EQ(reset(none.doc, std::nullopt).error().display(), "the document has no form fields");
}

}  // namespace
}  // namespace tavrel::forms
