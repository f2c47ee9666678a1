// Push-button actions: where the action is found, each action type, the
// scripts recognised natively, and the one-line descriptions of actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/actions.h"
#include "forms/button.h"
#include "forms/button_script.h"
#include "forms/listing.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using af::ButtonAction;
using af::LayerOp;
using testing::Doc;

// A push button "b" (object 20) with two widgets, a five-page document, the
// field "address.city" (objects 50, 51) and the field "name" (52).
Doc buttons(const std::string& field, const std::string& second_widget = "") {
  Doc d;
  d.pages({"/Annots [10 0 R 11 0 R]", "", "", "", ""});
  d.form("/Fields [20 0 R 50 0 R 52 0 R]")
      .obj(20, "<< /T (b) /FT /Btn /Ff 65536 /Kids [10 0 R 11 0 R] " + field + " >>")
      .obj(10, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] >>")
      .obj(11, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] " + second_widget + " >>")
      .obj(50, "<< /T (address) /FT /Tx /Kids [51 0 R] >>")
      .obj(51, "<< /T (city) /Parent 50 0 R /Rect [0 0 1 1] >>")
      .obj(52, "<< /T (name) /FT /Tx /Rect [0 0 1 1] >>")
      .obj(60, "(a string object)");
  return d;
}

// A missing field and a field without an action would both give nullopt, so the missing one is
// also recorded as a test failure.
std::optional<ButtonAction> action_of(const Doc& d) {
  for (const Field& f : fields(d.doc))
    if (f.name == "b") return f.button;
  ADD_FAILURE() << "no button";
  return std::nullopt;
}

// The search goes through the field's /A, the field's /AA /U, and then the widgets. With Print in
// the field's /AA /U and NextPage in a widget's /A, Print wins. An /AA with only /D does not
// count, so the widget's NextPage is used. The first action found ends the search even if its type
// is unknown: /S /Unknown on the field gives no action, although a widget has a readable one.
TEST(ButtonActions, WhereTheActionIs) {
  const ButtonAction next{ButtonAction::Named{"NextPage"}};
  const ButtonAction print{ButtonAction::Named{"Print"}};
  struct Case {
    const char* field;
    const char* second_widget;
    std::optional<ButtonAction> action;
  };
  const Case cases[] = {
      {"", "/AA << /U << /S /Named /N /NextPage >> >>", next},
      {"/A << /S /Named /N /Print >>", "/AA << /U << /S /Named /N /NextPage >> >>", print},
      {"/AA << /U << /S /Named /N /Print >> >>", "/A << /S /Named /N /NextPage >>", print},
      {"/AA << /D << /S /Named /N /Print >> >>", "/A << /S /Named /N /NextPage >>", next},
      {"/A << /S /Unknown >>", "/A << /S /Named /N /NextPage >>", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(action_of(buttons(c.field, c.second_widget)), c.action) << c.field;

  // Only push buttons carry an action.
  Doc d = buttons("/A << /S /Named /N /Print >>");
  // Rewriting object 20 without /Ff drops 65536, bit 17, which is what marks a /Btn field as a
  // push button. The /A entry is still there but must not be read.
  d.obj(20, "<< /T (b) /FT /Btn /Kids [10 0 R 11 0 R] /A << /S /Named /N /Print >> >>");
  EXPECT_EQ(action_of(d), std::nullopt);
}

// Whether the action read is a script, found where the action is found (a
// script whose one call is carried out natively is one all the same).
TEST(ButtonActions, WhetherTheActionIsAScript) {
  // The search order is the same as for reading the action, so a Named action on the field hides a
  // script on the second widget and the answer is false. An /A that leads to the string in object
  // 60 is no script either.
  const struct {
    const char* field;
    const char* second_widget;
    bool script;
  } cases[] = {
      {"/A << /S /JavaScript /JS (app.alert\\('x'\\)) >>", "", true},
      {"/AA << /U 70 0 R >>", "", true},
      {"", "/AA << /U << /S /JavaScript /JS (this.print\\(\\)) >> >>", true},
      {"/A << /S /Named /N /Print >>", "/A << /S /JavaScript /JS (x) >>", false},
      {"/A << /S /URI /URI (https://example.org) >>", "", false},
      {"/A 60 0 R", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    Doc d = buttons(c.field, c.second_widget);
    // Object 70 is written for every case, though only the /AA << /U 70 0 R >> case refers to it,
    // to show that an indirect action is followed.
    d.obj(70, "<< /S /JavaScript /JS (this.pageNum++) >>");
    const cos::SharedObject field = d.doc.get(cos::ObjRef{20, 0});
    ASSERT_TRUE(field && field->dict_of());
    // The function takes the field's dictionary and its widgets rather than a listed Field, so the
    // kids are named here in the order in which they are searched.
    const std::vector<cos::ObjRef> widgets{{10, 0}, {11, 0}};
    EXPECT_EQ(af::button_runs_script(d.doc, *field->dict_of(), widgets), c.script) << c.field << c.second_widget;
  }
}

TEST(ButtonActions, ActionTypes) {
  using S = ButtonAction;
  // The nullopt cases are actions that cannot be carried out as read: a URI without an address, a
  // /GoTo whose target is a name, a number or an object that is not a page, or an /S that is a
  // string. A submit action without a usable address is still kept, with an empty one.
  struct Case {
    const char* action;
    std::optional<ButtonAction> read;
  };
  // Page indexes start at 0, so 102 0 R, the third page, gives 2. In /Fields and /T, references to
  // fields become full names, strings are taken as written, and the number 7 is skipped. /Flags 1
  // means all except the named fields, while 2.0 and 1.5 do not. In /State a reference counts only
  // after a known operator: 5 0 R before /ON and 8 0 R after /Foo are dropped.
  const Case cases[] = {
      {"<< /S /Named /N /NextPage >>", S{S::Named{"NextPage"}}},
      {"<< /S /Named /N <FF> >>", std::nullopt},
      {"<< /S /Named /N /A#FF >>", S{S::Named{"A\xEF\xBF\xBD"}}},
      {"<< /S /GoTo /D [102 0 R /XYZ 0 0 0] >>", S{S::GoToPage{2}}},
      {"<< /S /GoTo /D (chapter) >>", std::nullopt},
      {"<< /S /GoTo /D [52 0 R /Fit] >>", std::nullopt},
      {"<< /S /GoTo /D [2 /Fit] >>", std::nullopt},
      {"<< /S /URI /URI (https://example.org) >>", S{S::Uri{"https://example.org"}}},
      {"<< /S /URI >>", std::nullopt},
      {"<< /S /ResetForm /Fields [52 0 R (email)] /Flags 1 >>", S{S::ResetForm{{"name", "email"}, true}}},
      {"<< /S /ResetForm /Fields [51 0 R 60 0 R 7] /Flags 2.0 >>",
       S{S::ResetForm{{"address.city", "a string object"}, false}}},
      {"<< /S /ResetForm /Fields 52 0 R /Flags 1.5 >>", S{S::ResetForm{{}, false}}},
      {"<< /S /Hide /T 51 0 R /H false >>", S{S::Hide{{"address.city"}, false}}},
      {"<< /S /Hide /T [(a) 52 0 R] /H 1 >>", S{S::Hide{{"a", "name"}, true}}},
      {"<< /S /Hide >>", S{S::Hide{{}, true}}},
      {"<< /S /SubmitForm /F (https://example.org/s) >>", S{S::SubmitForm{"https://example.org/s"}}},
      {"<< /S /SubmitForm /F << /FS /URL /F /name >> >>", S{S::SubmitForm{"name"}}},
      {"<< /S /SubmitForm /F 5 >>", S{S::SubmitForm{""}}},
      {"<< /S /SubmitForm >>", S{S::SubmitForm{""}}},
      {"<< /S /SetOCGState /State [/OFF 5 0 R 6 0 R /Toggle 7 0 R /Foo 8 0 R] >>",
       S{S::SetLayers{{{LayerOp::Off, {5, 0}}, {LayerOp::Off, {6, 0}}, {LayerOp::Toggle, {7, 0}}}, true}}},
      {"<< /S /SetOCGState /State [5 0 R /ON 6 0 R] /PreserveRB false >>",
       S{S::SetLayers{{{LayerOp::On, {6, 0}}}, false}}},
      {"<< /S /JavaScript /JS (app.alert\\('Saved'\\);) >>", S{S::Alert{"Saved"}}},
      {"<< /S /JavaScript >>", std::nullopt},
      {"<< /S (Named) /N /Print >>", std::nullopt},
      {"(not an action)", std::nullopt},
  };
  for (const Case& c : cases) {
    Doc d = buttons("/A 70 0 R");
    // The button always points to object 70, so replacing that object changes the action without
    // touching the field.
    d.obj(70, c.action);
    EXPECT_EQ(action_of(d), c.read) << c.action;
  }
}

TEST(ButtonActions, LayerListsAreCut) {
  std::string state = "[/ON";
  // With the /ON name the array has 1101 elements, enough to pass the limit. The surplus is
  // dropped while the action itself stays readable.
  for (int i = 0; i < 1100; ++i) state += " 5 0 R";
  Doc d = buttons("/A 70 0 R");
  d.obj(70, "<< /S /SetOCGState /State " + state + "] >>");
  const auto read = action_of(d);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::get<ButtonAction::SetLayers>(read->value).steps.size(), 1023u) << "1024 elements, one a name";
}

// A script is turned into a native action only if it consists of one known call or page step.
// Spaces, comments, a leading this. and trailing semicolons do not matter. Anything else is kept
// as a Script with its text, trimmed at both ends: "  myprint()  " becomes "myprint()", and is not
// taken for print().
TEST(ButtonScripts, Recognised) {
  using S = ButtonAction;
  // Finding the end of a call has to respect quotes and nesting, as in the print call whose
  // argument holds a quoted parenthesis. For resetForm, strings and numbers in the list become
  // names and true is left out, so [1, true, 'x'] gives "1" and "x". A variable as the argument
  // cannot be resolved, so that call stays a script.
  const std::pair<const char*, ButtonAction> cases[] = {
      {"this.print({bUI: true});", S{S::Named{"Print"}}},
      {"  print() ; // done", S{S::Named{"Print"}}},
      {"/* ask */ this.print({bUI: \")\", x: [1, (2)]});;", S{S::Named{"Print"}}},
      {"this.resetForm(['a', 'b']);", S{S::ResetForm{{"a", "b"}, false}}},
      {"this.resetForm();", S{S::ResetForm{{}, false}}},
      {"resetForm(\"one\")", S{S::ResetForm{{"one"}, false}}},
      {"this.resetForm([1, true, 'x'])", S{S::ResetForm{{"1", "x"}, false}}},
      {"app.alert('Saved');", S{S::Alert{"Saved"}}},
      {"app.alert(3, 'x')", S{S::Alert{"3"}}},
      {"app.launchURL(\"https://example.org\", true);", S{S::Uri{"https://example.org"}}},
      {"event.target.buttonImportIcon();", S{S::ImportIcon{}}},
      {"event . target.buttonImportIcon ( ) ;;", S{S::ImportIcon{}}},
      {"this.pageNum++;", S{S::Named{"NextPage"}}},
      {"pageNum --", S{S::Named{"PrevPage"}}},
      {"this.pageNum = 0;", S{S::Named{"FirstPage"}}},
      {"pageNum=0", S{S::Script{"pageNum=0"}}},
      {"", S{S::Script{""}}},
      // A call among other code stays a script, so nothing it does is lost.
      {"var x = 1; this.print();", S{S::Script{"var x = 1; this.print();"}}},
      {"if (app.alert(\"Clear?\", 2) == 4) this.resetForm();",
       S{S::Script{"if (app.alert(\"Clear?\", 2) == 4) this.resetForm();"}}},
      {"this.print(); this.resetForm();", S{S::Script{"this.print(); this.resetForm();"}}},
      {"app.alert('a'); app.launchURL('b')", S{S::Script{"app.alert('a'); app.launchURL('b')"}}},
      {"this.resetForm(names);", S{S::Script{"this.resetForm(names);"}}},
      {"this.print(\"unclosed", S{S::Script{"this.print(\"unclosed"}}},
      {"  myprint()  ", S{S::Script{"myprint()"}}},
  };
  for (const auto& [script, action] : cases) EXPECT_EQ(af::button_script(script), action) << script;
}

TEST(FieldActions, Describe) {
  using A = actions::FieldAction;
  // The stored page index 0 is shown as page 1, and the script's own text is never part of its
  // description. A list of names is appended only when it is not empty, and a type without a
  // wording of its own is shown by its name.
  const std::pair<A, const char*> cases[] = {
      {A{A::JavaScript{"secret()"}}, "Run a JavaScript"},
      {A{A::Uri{"https://example.org"}}, "Open a web link: https://example.org"},
      {A{A::ResetForm{{"a", "b.c"}}}, "Reset a form: a, b.c"},
      {A{A::ResetForm{}}, "Reset a form"},
      {A{A::ResetForm{{"a"}, true}}, "Reset a form except: a"},
      {A{A::Named{"Print"}}, "Execute a menu item: Print"},
      {A{A::GoTo{0}}, "Go to a page view: page 1"},
      {A{A::Hide{{"a", "b"}, true}}, "Hide a field: a, b"},
      {A{A::Hide{{"a"}, false}}, "Show a field: a"},
      {A{A::SubmitForm{"https://example.org/s"}}, "Submit a form: https://example.org/s"},
      {A{A::Other{"Launch"}}, "Launch"},
  };
  for (const auto& [action, text] : cases) EXPECT_EQ(action.describe(), text);
}

TEST(FieldActions, ObjectTexts) {
  // The byte FF is not valid UTF-8, so it is replaced by U+FFFD, whose encoding is EF BF BD.
  EXPECT_EQ(actions::menu_item_text("A\xFF"), "A\xEF\xBF\xBD");
  Doc d;
  d.obj(9, "(indirect)");
  // An address may be a string or a dictionary whose /F is a string, direct or indirect. A name
  // does not count here, although the submit action above accepts one in /F.
  const std::pair<const char*, std::optional<std::string>> specs[] = {
      {"(https://example.org)", "https://example.org"},
      {"<< /FS /URL /F (https://example.org) >>", "https://example.org"},
      {"<< /F 9 0 R >>", "indirect"},
      {"<< /FS /URL /F /name >>", std::nullopt},
      {"/name", std::nullopt},
  };
  for (const auto& [text, address] : specs)
    EXPECT_EQ(actions::file_spec_text(d.doc, testing::parse(text)), address) << text;

  const cos::ObjRef plain = actions::js_action(d.doc, "app.alert(1)");
  // ASCII text is stored byte for byte, and the backslashes before the parentheses appear only
  // when the string is written out.
  EXPECT_EQ(d.text(plain.num), "<</S /JavaScript/JS (app.alert\\(1\\))>>");
  EXPECT_EQ(plain.gen, 0);
  const cos::ObjRef wide = actions::js_action(d.doc, "\xC3\xA9");
  // The two UTF-8 bytes C3 A9 are U+00E9, stored as UTF-16BE behind the byte order mark FE FF. The
  // length 4 must be given because the text contains a zero byte, at which a plain literal would
  // end.
  EXPECT_EQ(d.doc.get(wide)->dict_of()->get("JS")->as_string()->bytes, std::string("\xFE\xFF\x00\xE9", 4));
}

}  // namespace
}  // namespace tavrel::forms
