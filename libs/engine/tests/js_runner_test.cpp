// The JavaScript host of form events and scripts run on demand: what scripts
// see of a document and its fields, what comes back of a run, the time budget
// of one edit, and the runs of the console and of buttons as undo steps.
#include <gtest/gtest.h>

#include <chrono>

#include "engine_fixture.h"
#include "forms/listing.h"
#include "js_runner.h"

namespace tavrel::engine {
namespace {

using testing::pdf_of;

// A one-page form of fields merged with their widgets: field i is object 5 +
// i, with its PDF entries (a text field unless they say otherwise); `form`
// holds more /AcroForm entries.
cos::SharedBuffer form(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& form = "") {
  // Objects 1 to 4 are the fixed ones below, so the fields start at 5. The same references serve
  // as the page's annotations and the form's fields, since each object is both.
  std::string refs;
  for (std::size_t i = 0; i < fields.size(); ++i) refs += std::to_string(5 + i) + " 0 R ";
  // The position in this list is the object number, so the catalog must stay first and the fields
  // must be appended after these four.
  std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] >>",
      "<< /Fields [" + refs + "] /DA (/Helv 0 Tf 0 g) " + form + " >>",
  };
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& [name, extra] = fields[i];
    // A second /FT would put the same key twice in one dictionary, so the text type is added just
    // when the entries name no type. Names and entries are pasted in as they are, and callers must
    // write valid PDF syntax.
    const std::string kind = extra.find("/FT") == std::string::npos ? "/FT /Tx " : "";
    bodies.push_back("<< /Type /Annot /Subtype /Widget /T (" + name + ") " + kind + "/Rect [10 " +
                     std::to_string(700 - 30 * i) + " 200 " + std::to_string(720 - 30 * i) + "] /P 3 0 R " + extra +
                     " >>");
  }
  return pdf_of(bodies, "/Root 1 0 R");
}

// The script lands in a PDF literal string, where a backslash before a parenthesis is dropped on
// reading. Callers therefore write \\( in C++, which is \( in the PDF and ( in the script. The /C
// event takes effect through the form's /CO list, which callers add themselves.
std::string calculate(const std::string& script) { return "/AA << /C << /S /JavaScript /JS (" + script + ") >> >>"; }

// The result is dereferenced unchecked, so the bytes must be a document that opens.
cos::Document parsed(const cos::SharedBuffer& bytes) { return *cos::Document::open(bytes); }

// GoogleTest builds a new fixture object for each test, so a budget or a scripts_off set in one
// test does not carry over to the next.
class ScriptSession : public ::testing::Test {
 protected:
  DocId open(const cos::SharedBuffer& bytes) { return *session.open("form.pdf", std::nullopt, bytes, std::nullopt); }
  // Reads the field from the document as it now stands. An unknown name gives "?", which keeps it
  // apart from the empty list of a field without a value.
  std::vector<std::string> value(DocId id, std::string_view name) {
    for (const forms::Field& f : forms::fields(session.get(id)->editor->graph))
      if (f.name == name) return f.value;
    return {"?"};
  }
  std::size_t undo_steps(DocId id) { return session.get(id)->editor->undo.size(); }
  Session session;
};

TEST(JsHost, DocumentFacts) {
  struct Case {
    cos::SharedBuffer bytes;
    std::vector<std::pair<std::string, std::string>> info;
  };
  // The number and the name in /Info are left out and the keys become lower case. The author is
  // UTF-16 with a byte order mark: 00C9 turns into the UTF-8 bytes C3 89. An /Info that is a name
  // and not a dictionary gives an empty list, not a failure.
  const std::vector<Case> cases = {
      {testing::make_pdf(3, "/Title (Report) /Count 3 /Kind /Name /Author <FEFF00C9>"),
       {{"title", "Report"}, {"author", "\xC3\x89"}}},
      {pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}, "/Root 1 0 R"), {}},
      {pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"},
              "/Root 1 0 R /Info /Title"),
       {}},
  };
  for (const Case& c : cases) {
    JsRunner runner(parsed(c.bytes), "a.pdf");
    EXPECT_EQ(runner.facts().info, c.info);
    EXPECT_EQ(runner.facts().file_name, "a.pdf");
    EXPECT_EQ(runner.facts().current_page, 0u);
  }
  EXPECT_EQ(JsRunner(parsed(cases[0].bytes), "a.pdf").facts().page_count, 3u);
}

TEST(JsHost, FieldStates) {
  struct Case {
    std::string entries;
    std::uint32_t display;
  };
  // In /F, 2 is hidden, 4 is print and 32 is no view. So 6 gives hidden (1), 36 gives no view (3),
  // and 0 is shown but not printed (2). A missing /F counts as visible (0), unlike /F 0, and so
  // does one that is not an integer: 2.5 is not cut to 2. In 258 the extra bit 256 does not
  // matter.
  const std::vector<Case> cases = {
      {"/F 6", 1}, {"/F 36", 3}, {"/F 0", 2}, {"", 0}, {"/F 4.0", 0}, {"/F 2.5", 0}, {"/F 258", 1}, {"/F (6)", 0},
  };
  for (const Case& c : cases) {
    // /Ff 3 sets bit 1, read only, and bit 2, required.
    const cos::Document doc = parsed(form({{"a", c.entries + " /Ff 3 /MaxLen 9"}}));
    const js::FieldState state = js::field_state(doc, forms::fields(doc).front());
    EXPECT_EQ(state.display, c.display) << c.entries;
    EXPECT_TRUE(state.read_only && state.required);
    EXPECT_EQ(state.max_len, 9u);
    EXPECT_EQ(state.kind, 0);
  }
  // Two widgets of one check box with the same on state list it twice.
  const std::string on = "/AP << /N << /Yes 9 0 R /Off 9 0 R >> >>";
  const cos::Document boxes = parsed(pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R] >>",
       "<< /T (box) /FT /Btn /Kids [5 0 R 6 0 R] >>",
       "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [0 0 10 10] " + on + " >>",
       "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [20 0 30 10] " + on + " >>",
       "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [40 0 50 10] >>", "<< /Length 0 >>\nstream\n\nendstream"},
      "/Root 1 0 R"));
  const js::FieldState box = js::field_state(boxes, forms::fields(boxes).front());
  EXPECT_EQ(box.kind, 1);
  // Each option is a pair of export value and shown text, here both the state name. The Off state
  // is left out, and equal names are not merged, so there is one entry for each widget.
  EXPECT_EQ(box.options, (std::vector<std::pair<std::string, std::string>>{{"Yes", "Yes"}, {"Yes", "Yes"}}));
}

TEST(JsHost, WhatAnEventGivesBack) {
  using forms::scripting::FieldChange;
  // In a FieldChange, nullopt means that the script left that property alone. The event's own
  // value and acceptance come back apart from the changes to other fields.
  struct Case {
    std::string script;
    std::vector<FieldChange> changes;
    std::optional<std::string> message;
    bool accepted;
    std::string value;
    std::size_t errors;
  };
  // Two settings on b are merged into one change. Setting textColor yields none, and setting
  // event.value appears as the value and not as a change. Of two alerts the later one is the
  // message. A script that throws loses its changes and its message, and the typed value is
  // accepted as if it had not run.
  const std::vector<Case> cases = {
      {"event.value = 'new'", {}, std::nullopt, true, "new", 0},
      {"this.getField('b').textColor = color.red", {}, std::nullopt, true, "typed", 0},
      {"this.getField('b').value = 'x'; this.getField('b').display = display.hidden;",
       {FieldChange{"b", std::vector<std::string>{"x"}, 1, std::nullopt, std::nullopt}},
       std::nullopt,
       true,
       "typed",
       0},
      {"this.getField('b').readonly = true",
       {FieldChange{"b", std::nullopt, std::nullopt, true, std::nullopt}},
       std::nullopt,
       true,
       "typed",
       0},
      {"app.alert('one'); app.alert('two'); event.rc = false;", {}, "two", false, "typed", 0},
      {"event.rc = false", {}, std::nullopt, false, "typed", 0},
      {"app.alert('shown'); this.getField('b').value = 'x'; throw 1;", {}, std::nullopt, true, "typed", 1},
  };
  const cos::Document doc = parsed(form({{"a", ""}, {"b", ""}}));
  const std::vector<forms::Field> fields = forms::fields(doc);
  for (const Case& c : cases) {
    // A new runner for each script, over the same unchanged document, so one case cannot prepare
    // the next.
    JsRunner runner(doc, "form.pdf");
    const auto result = runner.run(forms::scripting::FieldEvent::Validate, c.script, fields[0], "typed", fields);
    EXPECT_EQ(result.changes, c.changes) << c.script;
    EXPECT_EQ(result.message, c.message) << c.script;
    EXPECT_EQ(result.accepted, c.accepted) << c.script;
    EXPECT_EQ(result.value, c.value) << c.script;
    const JsOutput output = runner.take_output();
    EXPECT_EQ(output.errors.size(), c.errors) << c.script;
    // The thrown error empties the message of the result, but what was shown before it is still in
    // the output.
    if (c.script.starts_with("app.alert('shown')")) {
      EXPECT_EQ(output.messages, std::vector<std::string>{"shown"});
    }
  }
}

TEST_F(ScriptSession, OneEditsScriptsCollectTheirOutputInOrder) {
  // Filling a first runs its own validate script, which throws, and then the calculate scripts of
  // b (object 6) and c (object 7) in the order of /CO.
  const DocId id = open(form({{"a", "/AA << /V << /S /JavaScript /JS (throw 1) >> >>"},
                              {"b", calculate("console.println\\('one'\\); event.value = 7")},
                              {"c", calculate("console.println\\('two'\\)")}},
                             "/CO [6 0 R 7 0 R]"));
  ASSERT_TRUE(session.apply(id, Edit::FillField{"a", FieldValue{FieldValue::Text{"typed"}}}));
  // A script error does not refuse the fill: the typed value stays and the later scripts still
  // run.
  EXPECT_EQ(value(id, "a"), std::vector<std::string>{"typed"});
  EXPECT_EQ(value(id, "b"), std::vector<std::string>{"7"});
  JsOutput output = session.take_js_output(id);
  EXPECT_EQ(output.console, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(output.errors, std::vector<std::string>{"uncaught exception: 1"});
  // Taking the output also clears it, so the next edit starts with none.
  EXPECT_TRUE(session.take_js_output(id).console.empty());

  // Switched off, the form runs no script.
  session.scripts_off = true;
  ASSERT_TRUE(session.apply(id, Edit::FillField{"a", FieldValue{FieldValue::Text{"again"}}}));
  output = session.take_js_output(id);
  EXPECT_TRUE(output.console.empty() && output.errors.empty());
}

// With scripts off, no field event runs its script, whichever it is: the
// typed value is kept as typed, nothing is printed or shown, and a run on
// demand is refused.
TEST_F(ScriptSession, NoFieldEventRunsWhileScriptsAreOff) {
  // Each script would leave a trace if it ran: a message, a console line, and then either a
  // refused fill (keystroke and validate) or a replaced value (format and calculate).
  const std::string effect = "app.alert\\('ran'\\); console.println\\('ran'\\)";
  const struct {
    const char* trigger;
    std::string script;
  } events[] = {
      {"K", effect + "; event.rc = false"},
      {"V", effect + "; event.rc = false"},
      {"F", effect + "; event.value = 'formatted'"},
      {"C", effect + "; event.value = 'calculated'"},
  };
  for (const auto& e : events) {
    SCOPED_TRACE(e.trigger);
    // The field is object 5 and is named in /CO, so its calculate script would have its turn if
    // scripts were on.
    const DocId id =
        open(form({{"a", std::string("/AA << /") + e.trigger + " << /S /JavaScript /JS (" + e.script + ") >> >>"}},
                  "/CO [5 0 R]"));
    // Set after opening and put back at the end of the turn, because all four turns share one
    // session.
    session.scripts_off = true;
    ASSERT_TRUE(session.apply(id, Edit::FillField{"a", FieldValue{FieldValue::Text{"typed"}}}));
    EXPECT_EQ(value(id, "a"), std::vector<std::string>{"typed"});
    const JsOutput output = session.take_js_output(id);
    EXPECT_TRUE(output.console.empty() && output.messages.empty() && output.errors.empty());
    // A run on demand is refused with an error, whereas the fill above succeeds without its
    // scripts.
    EXPECT_FALSE(session.run_javascript(id, "1", std::nullopt));
    session.scripts_off = false;
  }
}

TEST_F(ScriptSession, TheBudgetOfOneEdit) {
  std::vector<std::pair<std::string, std::string>> fields{{"a", ""}};
  std::string order;
  // Each script backtracks for far longer than the budget, and only the clock
  // stops it: a counted loop would end at its count, sooner than the budget
  // on a fast machine.
  for (int i = 0; i < 20; ++i) {
    // After the PDF string is read the pattern is /(a+)+$/. The final b keeps it from matching,
    // and 40 letters can be split into groups in 2^39 ways, which a backtracking engine tries one
    // by one.
    fields.emplace_back("loop" + std::to_string(i), calculate("/\\(a+\\)+$/.test\\('a'.repeat\\(40\\)+'b'\\)"));
    // Field a is object 5, so loop0 is object 6 and each script is listed for calculation.
    order += std::to_string(6 + i) + " 0 R ";
  }
  // The fill is held to the first of the two durations: it must end within 1.5 seconds, well
  // before the 5 seconds of the second.
  session.features().scripts.budget = ScriptBudget{std::chrono::seconds(1), std::chrono::seconds(5)};
  const DocId id = open(form(fields, "/CO [" + order + "]"));
  // A steady clock does not jump when the system time is set, so the measured time is that of the
  // fill.
  const auto start = std::chrono::steady_clock::now();
  const auto filled = session.apply(id, Edit::FillField{"a", FieldValue{FieldValue::Text{"5"}}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  // The whole edit stops at the budget and changes nothing.
  ASSERT_FALSE(filled);
  EXPECT_EQ(filled.error().display(), kBudgetStopped);
  // Even the typed 5 is gone, although its own field has no script: an edit that runs out of time
  // is dropped as a whole.
  EXPECT_TRUE(value(id, "a").empty());
  // The stop is reported as the error of the edit and not a second time among the script errors.
  EXPECT_TRUE(session.take_js_output(id).errors.empty());
}

// Quick scripts on many fields: the budget counts every event's work, not
// only the time inside the scripts, so the fill stops at it all the same.
TEST_F(ScriptSession, TheBudgetCountsTheWorkAroundTheScripts) {
  std::vector<std::pair<std::string, std::string>> fields{{"a", ""}};
  std::string order;
  for (int i = 0; i < 1000; ++i) {
    // Each script is a single read and assignment, so the time goes mostly into the thousand
    // events around them.
    fields.emplace_back("f" + std::to_string(i), calculate("event.value = this.getField\\('a'\\).value"));
    order += std::to_string(6 + i) + " 0 R ";
  }
  session.features().scripts.budget = ScriptBudget{std::chrono::milliseconds(200), std::chrono::seconds(5)};
  const DocId id = open(form(fields, "/CO [" + order + "]"));
  const auto start = std::chrono::steady_clock::now();
  const auto filled = session.apply(id, Edit::FillField{"a", FieldValue{FieldValue::Text{"5"}}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
  ASSERT_FALSE(filled);
  EXPECT_EQ(filled.error().display(), kBudgetStopped);
  // f999 is the last field in calculation order. Its empty value goes with the refused edit.
  EXPECT_TRUE(value(id, "f999").empty());
}

// Nothing a script leaves reaches another run: not the next event of the
// same edit, not the next edit, not another document's.
TEST_F(ScriptSession, NoScriptStateReachesAnotherRun) {
  // The script prints before it leaves anything, so a leftover from an earlier run would show as
  // "number". It then leaves both a global and a property that every object of that run inherits.
  const std::string leaving = "console.println\\(typeof left\\); globalThis.left = 1; Object.prototype.x = 2";
  const cos::SharedBuffer form_text =
      form({{"a", ""}, {"b", calculate(leaving)}, {"c", calculate(leaving)}}, "/CO [6 0 R 7 0 R]");
  const DocId one = open(form_text);
  const DocId two = open(form_text);
  // Document one comes round again after two, which covers both a change of document and a return
  // to one that has already run the scripts.
  for (const DocId id : {one, two, one}) {
    ASSERT_TRUE(session.apply(id, Edit::FillField{"a", FieldValue{FieldValue::Text{"typed"}}}));
    const JsOutput output = session.take_js_output(id);
    // One line from b and one from c: the second event of the same edit does not see the global
    // set by the first.
    EXPECT_EQ(output.console, (std::vector<std::string>{"undefined", "undefined"}));
    EXPECT_TRUE(output.errors.empty());
    // A run on demand after the edit must not see the leftovers either, whether the global or the
    // property added to Object.prototype.
    auto ran = session.run_javascript(id, "typeof left + ' ' + ({}).x", std::nullopt);
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->result, "undefined undefined");
  }
}

TEST_F(ScriptSession, ConsoleRuns) {
  // Field a has a value and a default, b just a default, so a reset gives d and e, and an undo
  // brings a back to 1.
  const DocId id = open(form({{"a", "/V (1) /DV (d)"}, {"b", "/DV (e)"}}));
  // Nothing changed: no undo step, the outcome as the script left it.
  auto ran =
      session.run_javascript(id, "app.alert('x'); console.println(event.name + ' ' + event.type); 'hi'", std::nullopt);
  ASSERT_TRUE(ran);
  // The result is the value of the script's last expression.
  EXPECT_EQ(ran->result, "hi");
  EXPECT_EQ(ran->alerts, std::vector<std::string>{"x"});
  EXPECT_EQ(ran->console, std::vector<std::string>{"Console Doc"});
  // Alerts and console lines do not change the document, so they must not leave an empty step in
  // the undo list.
  EXPECT_EQ(undo_steps(id), 0u);

  // Two values and a reset of all: one step, the reset wins.
  ran = session.run_javascript(
      id, "this.getField('a').value = 'p'; this.getField('b').value = 'q'; this.resetForm(); this.print();",
      std::nullopt);
  ASSERT_TRUE(ran);
  // Two values, a reset and a print request make a single step, so one undo takes back the whole
  // script.
  EXPECT_EQ(undo_steps(id), 1u);
  EXPECT_EQ(session.get(id)->editor->undo.back().label, "Run JavaScript");
  EXPECT_EQ(value(id, "a"), std::vector<std::string>{"d"});
  EXPECT_EQ(value(id, "b"), std::vector<std::string>{"e"});
  ASSERT_EQ(ran->requests.size(), 1u);
  // Printing is not done by the run. It is handed to the caller as a request.
  EXPECT_TRUE(std::holds_alternative<js::Request::Print>(ran->requests[0].kind));
  EXPECT_EQ(*session.undo(id), "Run JavaScript");
  EXPECT_EQ(value(id, "a"), std::vector<std::string>{"1"});

  // A button's script runs as its Mouse Up; an error is the outcome's.
  ran = session.run_javascript(id, "console.println(event.name + ' ' + event.target.name); throw 'no';", "a");
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->console, std::vector<std::string>{"Mouse Up a"});
  // The run itself counts as done; the exception is part of its outcome, beside the console lines
  // printed before it.
  ASSERT_TRUE(ran->error);
  EXPECT_EQ(ran->error->display(), "uncaught exception: no");
}

TEST_F(ScriptSession, ResetsByName) {
  // The street and city widgets have names of their own, so they are separate fields called
  // address.street and address.city. The field addressee merely starts with the same letters and
  // is no child of address.
  const DocId id =
      open(pdf_of({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 7 0 R] >> >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R] >>",
                   "<< /T (address) /FT /Tx /Kids [5 0 R 6 0 R] >>",
                   "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /T (street) /V (s) /Rect [0 0 10 10] /P 3 0 R >>",
                   "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /T (city) /V (c) /Rect [0 20 10 30] /P 3 0 R >>",
                   "<< /Type /Annot /Subtype /Widget /T (addressee) /FT /Tx /V (n) /Rect [0 40 10 50] /P 3 0 R >>"},
                  "/Root 1 0 R"));
  ASSERT_TRUE(session.run_javascript(id, "this.resetForm(['address'])", std::nullopt));
  // None of these fields has a default value, so a reset leaves them with no value.
  EXPECT_EQ(value(id, "address.street"), std::vector<std::string>{});
  EXPECT_EQ(value(id, "address.city"), std::vector<std::string>{});
  // Names are matched by whole parts between dots: a test for the leading letters would have
  // cleared this field too.
  EXPECT_EQ(value(id, "addressee"), std::vector<std::string>{"n"});
  // A name that matches nothing resets nothing. It does not fall back to resetting the whole form,
  // as a call without names does, and the run still succeeds.
  ASSERT_TRUE(session.run_javascript(id, "this.resetForm(['nobody'])", std::nullopt));
  EXPECT_EQ(value(id, "addressee"), std::vector<std::string>{"n"});
}

TEST_F(ScriptSession, Refusals) {
  const DocId plain = open(testing::make_pdf());
  auto ran = session.run_javascript(plain, "this.resetForm()", std::nullopt);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().display(), "the document has no form fields");
  // The refused run leaves no undo step behind.
  EXPECT_EQ(undo_steps(plain), 0u);
  EXPECT_EQ(session.run_javascript(DocId{999}, "1", std::nullopt).error().display(), "no such document");
  session.scripts_off = true;
  // The switch is respected even for an empty script, which would have nothing to run.
  EXPECT_EQ(session.run_javascript(plain, "", std::nullopt).error().display(),
            "JavaScript is turned off (Preferences ▸ JavaScript)");
}

TEST_F(ScriptSession, ScriptEdits) {
  const DocId id = open(form({{"a", "/V (2)"}, {"Total", ""}}));
  ASSERT_TRUE(session.apply(id, Edit::SetDocumentScript{"init", "function twice(v) { return 2 * v; }"}));
  EXPECT_EQ(session.get(id)->document_scripts(),
            (std::vector<std::pair<std::string, std::string>>{{"init", "function twice(v) { return 2 * v; }"}}));
  // Setting the script also runs it at once: twice comes from the document script stored just
  // before, and 2 × 2 gives 4. The form has no /CO entry of its own here, so the calculation does
  // not depend on the test supplying one.
  ASSERT_TRUE(session.apply(
      id, Edit::SetFieldScript{"Total", "calculate",
                               "console.println('calc'); event.value = twice(this.getField('a').value)"}));
  EXPECT_EQ(session.get(id)->editor->undo.back().label, "Edit script of Total");
  EXPECT_EQ(value(id, "Total"), std::vector<std::string>{"4"});
  // A single line shows that the new script ran exactly once for this edit.
  EXPECT_EQ(session.take_js_output(id).console, std::vector<std::string>{"calc"});
  // A null script deletes the entry of that name, and the undo label then says so.
  ASSERT_TRUE(session.apply(id, Edit::SetDocumentScript{"init", std::nullopt}));
  EXPECT_TRUE(session.get(id)->document_scripts().empty());
  EXPECT_EQ(session.get(id)->editor->undo.back().label, "Delete document JavaScript");
}

}  // namespace
}  // namespace tavrel::engine
