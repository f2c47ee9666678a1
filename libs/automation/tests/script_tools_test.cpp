// The JavaScript tools, the field-script tool and the field-action tools on
// the two-page test form: exact results, the undo steps they add, and their
// refusals in the order the arguments are read.
#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "xfa_forms.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// One call with the exact text it must answer. The views own nothing; they point at string
// literals, which live as long as the program.
struct Step {
  std::string_view tool;
  std::string_view arguments;
  std::string_view result;
  // Undo steps the call adds.
  std::size_t steps = 0;
};

// Runs the steps in order in one session, so each starts from what the earlier ones left behind: a
// script set in one is still there in the next. Reordering the entries of a table can change the
// expected results.
void run_steps(FormSession& s, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    const std::size_t before = s.undo_steps();
    EXPECT_EQ(call(s.a, step.tool, args(step.arguments)), step.result) << step.tool << " " << step.arguments;
    // The difference is unsigned: a call that shortened the stack would wrap round to a huge
    // number and fail as well.
    EXPECT_EQ(s.undo_steps() - before, step.steps) << step.tool << " " << step.arguments;
  }
}

// Printing, opening addresses, turning pages, submitting and focusing come back as requests, in
// the order the script made them.
TEST(ScriptTools, TheSwitchAndScriptRuns) {
  FormSession s;
  // pageNum counts from 0 in scripts, so setting it to 1 is reported as page 2. Without a field
  // the event is named "Console", with one "Mouse Up" and the field is its target. Setting one
  // field and resetting another in the same script is one undo step, and a script that changes
  // nothing adds none. While scripting is off, even an empty script is refused. A null for enabled
  // counts as absent, so it reports the state and does not change it.
  run_steps(
      s,
      {
          {"js_enabled", "{}", R"({"enabled":true})"},
          {"js_enabled", R"({"enabled": "no"})", "error: enabled must be true or false"},
          {"js_run", R"({"doc": 1, "script": "'hi'"})",
           R"({"alerts":[],"console":[],"error":null,"requests":[],"result":"hi"})"},
          {"js_run", R"j({"doc": 1, "script": "app.alert('x');console.println('c');this.print()"})j",
           R"({"alerts":["x"],"console":["c"],"error":null,"requests":[{"print":true}],"result":null})"},
          {"js_run",
           R"j({"doc": 1, "script": "app.beep(0); app.launchURL('https://example.org/'); this.pageNum = 1; this.submitForm('https://example.org/in'); this.getField('a').setFocus()"})j",
           R"({"alerts":[],"console":[],"error":null,"requests":[{"beep":true},{"url":"https://example.org/"},{"page":2},{"submit":"https://example.org/in"},{"focus":"a"}],"result":null})"},
          {"js_run", R"({"doc": 1, "script": "throw 'bad'"})",
           R"({"alerts":[],"console":[],"error":"uncaught exception: bad","requests":[],"result":null})"},
          {"js_run", R"({"doc": 1, "script": "this.getField('a').value = 'v'; this.resetForm(['b']); event.name"})",
           R"({"alerts":[],"console":[],"error":null,"requests":[],"result":"Console"})", 1},
          {"js_run", R"({"doc": 1, "script": "event.name + ' ' + event.target.name", "field": "b"})",
           R"({"alerts":[],"console":[],"error":null,"requests":[],"result":"Mouse Up b"})"},
          {"js_run", R"({"doc": 1, "script": "1", "field": 5})", "error: field must be a string"},
          {"js_run", R"({"doc": 1, "script": 1})", "error: script must be a string"},
          {"js_enabled", R"({"enabled": false})", R"({"enabled":false})"},
          {"js_run", R"({"doc": 1, "script": ""})", "error: JavaScript is turned off (Preferences ▸ JavaScript)"},
          {"js_enabled", R"({"enabled": null})", R"({"enabled":false})"},
          {"js_enabled", R"({"enabled": true})", R"({"enabled":true})"},
      });
  // Of all the scripts run, only the one that changed fields left a step, so that is the one
  // undone here.
  EXPECT_EQ(*s.a.session().undo(engine::DocId{1}), "Run JavaScript");
}

TEST(ScriptTools, DocumentScripts) {
  FormSession s;
  // The answer lists all scripts after the change, with the empty name, which is allowed, sorted
  // before "init". Leaving out script deletes the named one, while a script of the wrong type is
  // refused. The sum 1 + 2 shows that variables of both document scripts are visible to js_run,
  // whose result is given as text. The last step names a document that isn't open, yet the error
  // is about name: argument types are checked first.
  run_steps(
      s, {
             {"js_document_scripts", R"({"doc": 1})", R"({"scripts":[]})"},
             {"js_set_document_script", R"({"doc": 1, "name": "init", "script": "var x = 1;"})",
              R"({"scripts":[{"name":"init","script":"var x = 1;"}]})", 1},
             {"js_set_document_script", R"({"doc": 1, "name": "", "script": "var y = 2;"})",
              R"({"scripts":[{"name":"","script":"var y = 2;"},{"name":"init","script":"var x = 1;"}]})", 1},
             {"js_run", R"({"doc": 1, "script": "x + y"})",
              R"({"alerts":[],"console":[],"error":null,"requests":[],"result":"3"})"},
             {"js_set_document_script", R"({"doc": 1, "name": "init"})",
              R"({"scripts":[{"name":"","script":"var y = 2;"}]})", 1},
             {"js_set_document_script", R"({"doc": 1, "name": "init", "script": 3})", "error: script must be a string"},
             {"js_set_document_script", R"({"doc": 9, "name": 3})", "error: name must be a string"},
         });
  // The two refusals after the deletion added nothing on top of it.
  EXPECT_EQ(s.doc().editor->undo.back().label, "Delete document JavaScript");
}

TEST(ScriptTools, FieldScripts) {
  FormSession s;
  // A calculate script runs as soon as it is set, which prints "calc". Setting a validate script
  // on the other field recalculates too, so "calc" appears again although that script is empty.
  // Once the calculate script is removed, by leaving script out, the console stays empty. Event
  // names are matched with their exact case, unlike the status names of the comment tools.
  run_steps(
      s, {
             {"form_set_script",
              R"j({"doc": 1, "field": "b", "event": "calculate", "script": "event.value=2;console.println('calc')"})j",
              R"({"console":["calc"],"errors":[],"event":"calculate","field":"b"})", 1},
             {"form_set_script", R"({"doc": 1, "field": "a", "event": "validate", "script": ""})",
              R"({"console":["calc"],"errors":[],"event":"validate","field":"a"})", 1},
             {"form_set_script", R"({"doc": 1, "field": "b", "event": "Calculate", "script": "1"})",
              R"(error: unknown field event "Calculate" (keystroke, format, validate, calculate, mouse_up))"},
             {"form_set_script", R"({"doc": 1, "field": "zz", "event": "keystroke"})",
              R"(error: there is no field named "zz")"},
             {"form_set_script", R"({"doc": 1, "field": "b", "event": "format", "script": 7})",
              "error: script must be a string"},
             {"form_set_script", R"({"doc": 1, "field": "b", "event": "calculate"})",
              R"({"console":[],"errors":[],"event":"calculate","field":"b"})", 1},
         });
  EXPECT_EQ(s.doc().editor->undo.back().label, "Edit script of b");
  // What the scripts printed was handed over in the answers above, so nothing may be left waiting
  // to be shown a second time.
  EXPECT_TRUE(s.a.session().take_js_output(engine::DocId{1}).console.empty());
}

// Setting replaces the whole list of a field's actions, so an empty array clears them. Reading an
// unknown field gives an empty list, while setting actions on one is refused.
TEST(ScriptTools, FieldActions) {
  FormSession s;
  // The answer lists actions in a fixed order of triggers, not as passed: on_blur, given first,
  // comes out last. With two entries for mouse_up the first wins and the url is dropped. A value
  // of the wrong type is passed over, so javascript: 5 leaves the url beside it to be used, and
  // the 3 in hide is left out. Page 0 is taken as page 1, but -1 and 2.5 are no page at all, which
  // leaves the entry without an action. Page 3 has the right type and is refused only against the
  // two-page document.
  run_steps(
      s,
      {
          {"form_actions", R"({"doc": 1, "field": "nobody"})", R"({"actions":[],"field":"nobody"})"},
          {"form_set_actions",
           R"({"doc": 1, "field": "a", "actions": [{"trigger": "on_blur", "page": 2}, {"trigger": "mouse_up", "javascript": "1"}, {"trigger": "mouse_up", "url": "https://x.org/"}]})",
           R"({"actions":[{"javascript":"1","trigger":"mouse_up"},{"page":2,"trigger":"on_blur"}],"field":"a"})", 1},
          {"form_set_actions",
           R"({"doc": 1, "field": "a", "actions": [{"trigger": "mouse_up", "javascript": 5, "url": "https://x.org/"}, {"trigger": "mouse_down", "reset": []}, {"trigger": "on_focus", "page": 0}, {"trigger": "mouse_enter", "menu": "NextPage"}, {"trigger": "mouse_exit", "hide": ["b", 3], "show": null}, {"trigger": "on_blur", "submit": "https://x.org/in"}]})",
           R"({"actions":[{"trigger":"mouse_up","url":"https://x.org/"},{"reset":[],"trigger":"mouse_down"},{"menu":"NextPage","trigger":"mouse_enter"},{"hide":["b"],"trigger":"mouse_exit"},{"page":1,"trigger":"on_focus"},{"submit":"https://x.org/in","trigger":"on_blur"}],"field":"a"})",
           1},
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": [{"trigger": "mouse_up", "show": ["b"]}]})",
           R"({"actions":[{"show":["b"],"trigger":"mouse_up"}],"field":"a"})", 1},
          // Resetting all fields but the named ones keeps its exclusion.
          {"form_set_actions",
           R"({"doc": 1, "field": "a", "actions": [{"trigger": "mouse_up", "reset_except": ["b"]}]})",
           R"({"actions":[{"reset_except":["b"],"trigger":"mouse_up"}],"field":"a"})", 1},
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": []})", R"({"actions":[],"field":"a"})", 1},
          // Refusals, in the order the arguments are read.
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": null})",
           "error: form_set_actions: missing argument actions"},
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": {}})", "error: actions must be an array"},
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": [{"trigger": "Mouse_Up", "url": "u"}]})",
           R"(error: unknown trigger "Mouse_Up")"},
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": ["mouse_up"]})", R"(error: unknown trigger "")"},
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": [{"trigger": "mouse_up", "page": -1}]})",
           "error: mouse_up: give one action (javascript, url, reset, menu, page, show, hide or submit)"},
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": [{"trigger": "mouse_up", "page": 2.5}]})",
           "error: mouse_up: give one action (javascript, url, reset, menu, page, show, hide or submit)"},
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": [{"trigger": "mouse_up", "other": "Sound"}]})",
           "error: mouse_up: give one action (javascript, url, reset, menu, page, show, hide or submit)"},
          // A null list counts as absent; another non-array is refused, so a
          // typing slip cannot reset or hide every field.
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": [{"trigger": "mouse_down", "reset": null}]})",
           "error: mouse_down: give one action (javascript, url, reset, menu, page, show, hide or submit)"},
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": [{"trigger": "mouse_down", "reset": "b"}]})",
           "error: reset must be an array of strings"},
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": [{"trigger": "on_focus", "show": "b"}]})",
           "error: show must be an array of strings"},
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": [{"trigger": "on_focus", "hide": 1}]})",
           "error: hide must be an array of strings"},
          {"form_set_actions", R"({"doc": 9, "field": 1, "actions": [{"trigger": "on_focus", "hide": []}]})",
           "error: field must be a string"},
          {"form_set_actions", R"({"doc": 1, "field": "zz", "actions": []})", R"(error: there is no field named "zz")"},
          {"form_set_actions", R"({"doc": 1, "field": "a", "actions": [{"trigger": "on_blur", "page": 3}]})",
           "error: the document has no page 3"},
      });
  // The newest step is the one that cleared the actions; the refusals after it added none.
  EXPECT_EQ(s.doc().editor->undo.back().label, "Change field properties");
}

}  // namespace
}  // namespace tavrel::automation

namespace tavrel::automation {
namespace {

using namespace testing;

// On a laid-out XFA form, a button's own click script runs in place of the
// script given, as one "Run form script" step.
TEST(ScriptTools, XfaButtonsRunTheirClickScripts) {
  using namespace engine::testing::xfa_forms;
  TempDir dir;
  // The row may occur 1 to 5 times and starts with one instance, so there is room for the one the
  // "add" button's script inserts.
  const cos::SharedBuffer pdf =
      form_pdf("<subform name='row' layout='tb'><occur min='1' max='5'/>" + text_field("x") + "</subform>" +
               button("add", "form1.row.instanceManager.addInstance(); console.println('added');") +
               button("print", "xfa.host.print();"));
  // The buffer holds raw bytes, viewed here as characters without a copy. The size is passed along
  // because a PDF may contain zero bytes.
  write_file(dir / "xfa.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  Automation a;
  ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "xfa.pdf").string()}})["doc"], json::Value(1));
  const engine::Document& doc = *a.session().get(engine::DocId{1});
  // Kept as a number, since the click below changes the field list itself.
  const std::size_t fields = doc.fields->size();
  // "added" in the console together with no alerts shows that the button's script ran and the
  // passed one did not.
  EXPECT_EQ(call(a, "js_run", args(R"j({"doc": 1, "script": "app.alert('not run')", "field": "add"})j")),
            R"({"alerts":[],"console":["added"],"error":null,"requests":[],"result":null})");
  // The new row brings one text field, hence one more. The document is looked up again so that the
  // check reads its state after the click.
  EXPECT_EQ(a.session().get(engine::DocId{1})->fields->size(), fields + 1);
  EXPECT_EQ(*a.session().undo(engine::DocId{1}), "Run form script");
  // The passed script may be empty, as it isn't used. Printing through the XFA host ends up as the
  // same request that this.print() makes in an ordinary form.
  EXPECT_EQ(call(a, "js_run", args(R"({"doc": 1, "script": "", "field": "print"})")),
            R"({"alerts":[],"console":[],"error":null,"requests":[{"print":true}],"result":null})");
}

}  // namespace
}  // namespace tavrel::automation
