// The JavaScript console, the document scripts editor, what documents'
// scripts ask of the window, push-button scripts and field detection, over
// the real engine; the dialogs drawn on the headless harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tavrel_app.h"
#include "content_pages.h"
#include "engine_fixture.h"
#include "forms/fill/form_view.h"
#include "js/run.h"
#include "preferences/dialog_typing.h"
#include "preferences/js_ui.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using Lines = std::vector<std::string>;
// Without a closing full stop, as it follows a prefix: "Error: " in the console, the button's name
// in the status. The console dialog shows the same sentence with a full stop.
constexpr std::string_view kOff = "JavaScript is turned off (Preferences ▸ JavaScript)";

// A window with one document tab open. The tests reach the console and the draft through the same
// state the dialogs draw from, so a click can be checked without reading the screen.
struct Scripts : testing::AppFrames<testing::RecordingApp> {
  Scripts(cos::SharedBuffer bytes = nullptr) { testing::open_tab(app, "Form.pdf", std::move(bytes)); }
  js_ui::JsState& state() { return app.room_states.get<js_ui::JsState>(); }
  engine::DocId doc() const { return app.tabs[0].doc_id; }
  // Looked up anew at each call and dereferenced unchecked: the first tab's document must still be
  // open in the session.
  const engine::Document& document() { return *app.session.get(doc()); }
};

// Builds by hand what a script run would hand back, so requests can be tried without a script.
// Alerts land in `messages`; the other lists keep their names.
engine::JsOutput output_of(Lines alerts, std::vector<js::Request> requests = {}, Lines console = {},
                           Lines errors = {}) {
  engine::JsOutput out;
  out.messages = std::move(alerts);
  // The loop takes a plain reference, since moving from a const one would copy.
  for (js::Request& r : requests) out.requests.emplace_back(std::move(r));
  out.console = std::move(console);
  out.errors = std::move(errors);
  return out;
}

TEST(ScriptConsole, RunsTheTypedScriptAndListsWhatCameOfIt) {
  // The echo is the trimmed script after "> ", then come console lines and the result. A blank
  // script leaves no echo, and a result of undefined adds no line: println('hi') followed by
  // undefined gives just the echo and "hi". With scripts off the echo still appears, followed by
  // the error.
  const struct {
    std::string input;
    bool off;
    Lines output;
  } runs[] = {
      {"  \n\t ", false, {}},
      {"  1+1  ", false, {"> 1+1", "2"}},
      {"console.println('hi'); undefined", false, {"> console.println('hi'); undefined", "hi"}},
      {"this.numPages", false, {"> this.numPages", "3"}},
      {"1+1", true, {"> 1+1", "Error: " + std::string(kOff)}},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.input);
    // A new window for each run, so that `scripts_off` and anything a script leaves behind don't
    // reach the next one.
    Scripts w(engine::testing::make_pdf(3));
    w.app.session.scripts_off = r.off;
    js_ui::JsConsole console{r.input, {}};
    js_ui::run_console(w.app.room(), console);
    EXPECT_EQ(console.output, r.output);
    EXPECT_EQ(console.input, r.input) << "the script stays in the field";
  }
  // A script's own error is a line of its own, after the echo.
  Scripts w;
  js_ui::JsConsole console{"throw new Error('bad input')", {}};
  js_ui::run_console(w.app.room(), console);
  // Must hold before output[1] is read. The error is matched by its prefix and the thrown words,
  // leaving the engine free to word the rest.
  ASSERT_EQ(console.output.size(), 2u);
  EXPECT_TRUE(console.output[1].starts_with("Error: ")) << console.output[1];
  EXPECT_NE(console.output[1].find("bad input"), std::string::npos) << console.output[1];
  // Nothing runs without a document tab.
  w.app.active.reset();
  // The tab still exists but none is active, and that is enough to stop the run: not even the echo
  // is added to the two lines.
  js_ui::run_console(w.app.room(), console);
  EXPECT_EQ(console.output.size(), 2u);
}

TEST(ScriptConsole, DialogRunsClearsAndKeepsTheScript) {
  Scripts w;
  w.app.dialog = Dialog{Dialog::Kind::JsConsole};
  w.frames();
  EXPECT_TRUE(w.shows("Output appears here."));
  EXPECT_FALSE(w.shows("JavaScript is turned off (Preferences ▸ JavaScript)."));
  // Typing selects the old text first, so the second round below replaces "6*7" instead of making
  // it "6*76*7".
  testing::type_into(w, "JavaScript, e.g. getField(\"total\").value", "6*7");
  w.act("Run", ui::AccessAction::Click);
  EXPECT_EQ(w.state().console.output, (Lines{"> 6*7", "42"}));
  // The output was already in the state after the click; the painted text needs another frame.
  w.frames();
  EXPECT_TRUE(w.shows("42"));
  // Ctrl+Enter in the field runs it too.
  testing::type_into(w, "JavaScript, e.g. getField(\"total\").value", "6*7");
  w.h.key(ui::Key::Enter, ui::Modifiers{.ctrl = true, .command = true});
  w.frames(1);
  // A run appends to the earlier output, so two runs of two lines make four.
  EXPECT_EQ(w.state().console.output, (Lines{"> 6*7", "42", "> 6*7", "42"}));
  w.act("Clear", ui::AccessAction::Click);
  EXPECT_TRUE(w.state().console.output.empty());
  EXPECT_EQ(w.state().console.input, "6*7");
  w.frames();
  EXPECT_TRUE(w.shows("Output appears here."));
  w.app.session.scripts_off = true;
  w.frames();
  EXPECT_TRUE(w.shows("JavaScript is turned off (Preferences ▸ JavaScript)."));
  w.act("Close", ui::AccessAction::Click, std::nullopt, 2);
  EXPECT_FALSE(w.app.dialog);
  // The console keeps its script and output for the next opening.
  EXPECT_EQ(w.state().console.input, "6*7");
}

TEST(DocumentScripts, SavedAndDeletedOneUndoStepEach) {
  Scripts w;
  w.app.dialog = Dialog{Dialog::Kind::DocumentJs};
  w.frames();
  EXPECT_TRUE(w.shows("This document has no document-level scripts."));
  // The undo count shows whether a click changed the document: a refused save or delete must leave
  // it as it was.
  const auto undo = [&] { return w.document().editor->undo.size(); };

  // A blank name saves nothing.
  testing::type_into(w, "Script Name:", "   ");
  testing::type_into(w, "Script", "var rate = 2;");
  // The name is three spaces, empty once trimmed, so not even an empty undo step is made.
  w.act("Save", ui::AccessAction::Click);
  EXPECT_EQ(undo(), 0u);

  // The source typed before the refused save is still in the draft, so a name is all it takes now.
  testing::type_into(w, "Script Name:", " calc ");
  w.act("Save", ui::AccessAction::Click);
  ASSERT_EQ(undo(), 1u);
  EXPECT_EQ(w.document().editor->undo.back().label, "Edit document JavaScript");
  using Named = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(w.document().document_scripts(), (Named{{"calc", "var rate = 2;"}}));
  EXPECT_EQ(w.state().draft.name, " calc ") << "the draft itself is not trimmed";

  // Delete compares the trimmed name exactly: another case is no script.
  testing::type_into(w, "Script Name:", "Calc");
  w.act("Delete", ui::AccessAction::Click);
  // "Calc" isn't "calc", so the count stays at 1 and the draft is left for correcting.
  EXPECT_EQ(undo(), 1u);
  EXPECT_EQ(w.state().draft.name, "Calc");
  EXPECT_EQ(w.state().draft.source, "var rate = 2;");

  // Choosing the listed script replaces what was typed.
  testing::type_into(w, "Script", "typed over");
  w.frames();
  w.act("calc", ui::AccessAction::Click);
  EXPECT_EQ(w.state().draft.name, "calc");
  EXPECT_EQ(w.state().draft.source, "var rate = 2;");
  // The second step is the deletion, after the one for saving. A delete that succeeds also clears
  // the draft, unlike the refused one above.
  w.act("Delete", ui::AccessAction::Click);
  ASSERT_EQ(undo(), 2u);
  EXPECT_EQ(w.document().editor->undo.back().label, "Delete document JavaScript");
  EXPECT_TRUE(w.document().document_scripts().empty());
  EXPECT_EQ(w.state().draft.name, "");
  EXPECT_EQ(w.state().draft.source, "");

  // Each opening starts from an empty draft.
  testing::type_into(w, "Script Name:", "kept?");
  w.act("Close", ui::AccessAction::Click, std::nullopt, 2);
  // The dialog has to be closed first, or setting it again below would not be a new opening.
  // Unlike the draft, the console's script survives closing.
  ASSERT_FALSE(w.app.dialog);
  w.app.dialog = Dialog{Dialog::Kind::DocumentJs};
  w.frames();
  EXPECT_EQ(w.state().draft.name, "");
}

TEST(ScriptRequests, CarriedOutInOrderWithTheLastAlert) {
  using R = js::Request;
  Scripts w(engine::testing::make_pdf(3));
  // A document the session holds without a tab.
  const auto hidden = w.app.session.open("Hidden.pdf", std::nullopt, engine::testing::make_pdf(3), std::nullopt);
  ASSERT_TRUE(hidden);
  // An unset `status` means the script leaves the status line alone. Of several alerts the last is
  // shown, and an alert takes precedence over the notice about submitting. Printing and saving
  // become window commands in the order asked; the beep leaves no trace in what is checked here.
  const struct {
    std::string_view what;
    bool in_tab;
    engine::JsOutput output;
    std::optional<std::string> status;
    std::vector<std::string> executed;
    std::optional<std::size_t> page;
  } cases[] = {
      {"nothing", true, output_of({}), std::nullopt, {}, std::nullopt},
      {"three alerts", true, output_of({"one", "two", "three"}), "three", {}, std::nullopt},
      {"submit and alert",
       true,
       output_of({"Thanks"}, {R{R::SubmitForm{"https://example.com/f"}}}),
       "Thanks",
       {},
       std::nullopt},
      {"submit",
       true,
       output_of({}, {R{R::SubmitForm{"https://example.com/f"}}}),
       "The form asks to be submitted to https://example.com/f; Tavrel doesn't send form data. Save the document to "
       "keep your entries.",
       {},
       std::nullopt},
      {"print and save",
       true,
       output_of({}, {R{R::Print{}}, R{R::SaveAs{}}, R{R::Beep{}}}),
       std::nullopt,
       {"print.dialog", "file.save_as"},
       std::nullopt},
      {"page", true, output_of({}, {R{R::GoToPage{2}}}), std::nullopt, {}, 2},
      {"page without a tab", false, output_of({}, {R{R::GoToPage{2}}}), std::nullopt, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one window, so what the last one left must go, or a case that does nothing
    // could pass on old values.
    w.app.status.reset();
    w.app.executed.clear();
    w.app.tabs[0].scroll_to.reset();
    js_ui::JsConsole console;
    js_ui::handle_js(w.app.room(), console, c.in_tab ? w.doc() : *hidden, c.output);
    EXPECT_EQ(w.app.status, c.status);
    EXPECT_EQ(w.app.executed, c.executed);
    // Reads the first tab even when the output belongs to the hidden document: a page request from
    // there must not scroll somebody else's tab.
    EXPECT_EQ(w.app.tabs[0].scroll_to ? std::optional(w.app.tabs[0].scroll_to->page) : std::nullopt, c.page);
  }

  // Console lines and errors go to the console, in that order.
  js_ui::JsConsole console{"", {"earlier"}};
  js_ui::handle_js(w.app.room(), console, w.doc(), output_of({}, {}, {"a", "b"}, {"bad"}));
  EXPECT_EQ(console.output, (Lines{"earlier", "a", "b", "Error: bad"}));

  // An address goes through the document's link check as the script's.
  w.app.status.reset();
  js_ui::handle_js(w.app.room(), console, w.doc(), output_of({}, {R{R::OpenUrl{"file:///etc/passwd"}}}));
  // The outcome of the link check is read once the queued requests have been worked through.
  w.app.requests.drain();
  ASSERT_TRUE(w.app.status);
  EXPECT_TRUE(w.app.status->starts_with("A script in this document tried to open an address")) << *w.app.status;
  // A refused address is reported in the status and leaves no link waiting. The https address
  // below does wait in `pending_link`, marked as coming from a script.
  EXPECT_FALSE(w.app.pending_link);
  js_ui::handle_js(w.app.room(), console, w.doc(), output_of({}, {R{R::OpenUrl{"https://example.com/"}}}));
  w.app.requests.drain();
  ASSERT_TRUE(w.app.pending_link);
  EXPECT_EQ(w.app.pending_link->source, LinkSource::Script);
}

TEST(ButtonScripts, RunAsTheButtonsAfterTheTyping) {
  Scripts w;
  js_ui::JsConsole& console = w.state().console;
  // One script, two destinations: the println goes to the console and the alert to the status
  // line.
  js_ui::run_button_script(w.app.room(), console, w.doc(), "Calc", "console.println('pressed'); app.alert('Done')");
  EXPECT_EQ(w.app.status, "Done");
  EXPECT_EQ(console.output, (Lines{"pressed"}));

  w.app.session.scripts_off = true;
  js_ui::run_button_script(w.app.room(), console, w.doc(), "Calc", "app.alert('never')");
  // Here the message carries the button's name, where the console puts "Error: ".
  EXPECT_EQ(w.app.status, "Calc: " + std::string(kOff));
  w.app.session.scripts_off = false;

  // A typed value the engine refuses keeps its field open: no script.
  w.app.tabs[0].form_view->restore = forms_ui::Focus{"amount"};
  w.app.tabs[0].queued_edits.push_back(
      engine::Edit::FillField{"amount", engine::FieldValue{engine::FieldValue::Text{"12"}}});
  w.app.status.reset();
  js_ui::run_button_script(w.app.room(), console, w.doc(), "Calc", "app.alert('never')");
  ASSERT_TRUE(w.app.status);
  // The status tells of the refusal, whose wording is left open; what matters is that the script's
  // alert never replaced it.
  EXPECT_NE(*w.app.status, "never");
  EXPECT_EQ(w.app.tabs[0].form_view->focus->field, "amount") << "back in the field";
  EXPECT_EQ(console.output, (Lines{"pressed"}));
}

// Flat pages with a label on a rule, an empty box and a tick square with
// its label: three fields to detect on each; `boxes_only` leaves one box.
cos::SharedBuffer flat_form(std::size_t pages, bool boxes_only = false) {
  // The full page has a label with a rule beside it, a 200 by 24 box, and a 12 by 12 square with
  // "Yes" to its right. They are drawn as plain page content with no form fields behind them.
  const std::string content = boxes_only ? "0.5 w 72 600 200 24 re S"
                                         : "BT /F1 10 Tf 72 700 Td (Name:) Tj ET 0.5 w 130 698 m 330 698 l S 72 600 "
                                           "200 24 re S 72 500 12 12 re S BT /F1 10 Tf 90 502 Td (Yes) Tj ET";
  return engine::testing::content_pages(std::vector<std::string>(pages, content));
}

TEST(FieldDetection, SaysHowManyFieldsItAdded) {
  // Three fields on each of four pages make 12, added in a single undo step. One field takes the
  // singular, and finding none says so without adding a step.
  const struct {
    cos::SharedBuffer bytes;
    std::string_view command;
    std::string_view status;
    std::size_t steps;
  } cases[] = {
      {flat_form(1, true), "form.detect", "Detected 1 form field", 1},
      {flat_form(4), "form.detect", "Detected 12 form fields", 1},
      {engine::testing::make_pdf(1), "form.detect", "No form fields were detected", 0},
      // Preparing a form without fields detects them first.
      {flat_form(1), "form.prepare", "Detected 3 form fields", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Scripts w(c.bytes);
    EXPECT_EQ(w.app.TavrelApp::execute(c.command), CommandOutcome::ran());
    EXPECT_EQ(w.app.status, c.status);
    // Checked before back() is called, which is undefined on an empty list.
    ASSERT_EQ(w.document().editor->undo.size(), c.steps);
    if (c.steps == 1) {
      EXPECT_EQ(w.document().editor->undo.back().label, "Detect form fields");
    }
  }
  // A form that has fields is prepared as it is.
  Scripts form(flat_form(1));
  ASSERT_EQ(form.app.TavrelApp::execute("form.detect"), CommandOutcome::ran());
  // Cleared so that any message from preparing would show. The status stays unset and the undo
  // count stays at 1, so detection didn't run a second time.
  form.app.status.reset();
  ASSERT_EQ(form.app.TavrelApp::execute("form.prepare"), CommandOutcome::ran());
  EXPECT_FALSE(form.app.status);
  EXPECT_EQ(form.document().editor->undo.size(), 1u);
}

}  // namespace
}  // namespace tavrel::desktop
