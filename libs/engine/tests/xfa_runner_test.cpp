// The XFA script runner: budgets, effects and output caps with a recording
// script engine, values and data kept in step on laid-out forms, and whole
// forms whose JavaScript and FormCalc scripts run through the session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "cos/document.h"
#include "engine_fixture.h"
#include "forms/listing.h"
#include "js/run.h"
#include "xfa/render.h"
#include "xfa/script.h"
#include "xfa_data.h"
#include "xfa_forms.h"
#include "xfa_runner.h"

namespace tavrel::engine {
namespace {

namespace tx = ::tavrel::xfa;
using namespace testing::xfa_forms;
using js::xfa::XfaEffect;
using js::xfa::XfaOutcome;
using tx::script::ScriptEvent;

// A laid-out form as the runner gets it.
struct LaidOut {
  // The runner changes this document in place, so the tests read the outcome from here after
  // finish().
  cos::Document doc;
  std::shared_ptr<const tx::model::Template> tmpl;
};
// The order matters: the form is laid out first, which gives the document its fields, and the
// template is then read from the laid-out document. The template is shared because runners take it
// by shared pointer.
LaidOut laid_out(const std::string& body, const std::string& data = "") {
  auto doc = cos::Document::open(form_pdf(body, data));
  EXPECT_TRUE(doc);
  EXPECT_TRUE(tx::render_into(*doc));
  auto tmpl = tx::script::template_of(*doc);
  EXPECT_TRUE(tmpl);
  return {std::move(*doc), std::make_shared<const tx::model::Template>(std::move(*tmpl))};
}

// A script engine that records what it was asked and answers from a list
// (the last answer repeats).
struct Recorder {
  // The call is handed over by reference for one run, so the parts a test looks at later are
  // copied, the text into a string of its own.
  struct Call {
    std::string text;
    std::string activity;
    std::uint64_t loops = 0, recursion = 0;
    std::chrono::nanoseconds time{0};
  };
  std::vector<Call> calls;
  std::vector<XfaOutcome> answers{XfaOutcome{}};
  // The engine keeps a pointer to this recorder, which therefore has to outlive the runner it is
  // given to.
  xfa::ScriptEngine engine() {
    return [this](xfa::ScriptCall& call) {
      calls.push_back(
          {std::string(call.text), call.event->name, call.loop_limit, call.recursion_limit, call.time_limit});
      // The call is recorded first, so the count is at least 1. With two answers, calls 1, 2 and 3
      // get answers 0, 1 and 1. The list must not be empty, and clearing the calls starts the
      // answers from the front again.
      return answers[std::min(calls.size(), answers.size()) - 1];
    };
  }
};

XfaOutcome effects(std::vector<XfaEffect> list) {
  XfaOutcome out;
  out.effects = std::move(list);
  return out;
}
// The text hardly matters with the recording engine, which does not run it; the SOM and the
// activity are what the runner's decisions and messages depend on.
ScriptEvent script_event(const std::string& som, const std::string& activity, const std::string& text = "x") {
  ScriptEvent e;
  e.som = som;
  e.activity = activity;
  e.text = text;
  e.language = tx::model::ScriptLanguage::JavaScript;
  return e;
}

// Reads the fields from the document itself, not from the runner's table, so it shows what
// finish() has written. A missing field fails the test, because the empty list returned for it
// would look like a field without a value.
std::vector<std::string> values_of(const cos::Document& doc, const std::string& name) {
  for (const forms::Field& f : forms::fields_with_adopted(doc).fields)
    if (f.name == name) return f.value;
  ADD_FAILURE() << "no field " << name;
  return {};
}

// The full name of the field bound to the SOM.
std::string field_at(const cos::Document& doc, const std::string& som) {
  // Gives an empty string when no field is bound to the SOM, as for a hidden field, which gets no
  // widget in the layout.
  const auto map = tx::script::fields_by_som(doc);
  auto found = map.find(som);
  return found == map.end() ? std::string() : found->second;
}

class RunnerTest : public ::testing::Test {
 protected:
  // The default budget is the 3 seconds that opening a form allows; a test passes another one to
  // have it run out at once.
  xfa::Runner make(LaidOut& form, std::chrono::milliseconds budget = std::chrono::milliseconds(3000)) {
    return xfa::Runner(form.doc, form.tmpl, context, budget, recorder.engine());
  }
  JsOutput output;
  // The context writes into the output declared above it. Tests empty that output by assigning to
  // it, which keeps the context pointing at the same object, and the context outlives single
  // runners, so a stop carries over to the next batch.
  xfa::RunContext context{output};
  Recorder recorder;
};

TEST_F(RunnerTest, BudgetsRefuseRunsAndFinishSaysWhy) {
  LaidOut form = laid_out(text_field("a"));
  {
    xfa::Runner runner = make(form);
    // The run past the limit still returns without an error. A refusal is the value false inside a
    // successful result, and the reason is given later by finish().
    for (int i = 0; i < 2001; ++i) ASSERT_TRUE(runner.run(script_event("form1[0].a[0]", "initialize"), ""));
    ASSERT_TRUE(runner.finish());
    // 2000 of the 2001 runs reached the engine, which leaves the 1 skipped run that the message
    // counts.
    EXPECT_EQ(recorder.calls.size(), 2000u);
    EXPECT_EQ(output.errors.back(), "The form's scripts were stopped: more than 2000 scripts ran; 1 more were skipped");
  }
  // A run abandoned on its time limit refuses every later run, in this batch
  // and, through the context, in the next.
  output = {};
  recorder.calls.clear();
  // Only the first answer is an abandoned one. If a later run got through to the engine, it would
  // get the plain answer and show up in the recorded calls.
  recorder.answers = {XfaOutcome{}, XfaOutcome{}};
  recorder.answers[0].abandoned = true;
  recorder.answers[0].error = "the script ran longer than 1.0 s and was abandoned";
  {
    xfa::Runner runner = make(form);
    // The first run is abandoned and the other two are refused, hence "2 more were skipped".
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(runner.run(script_event("form1[0].a[0]", "initialize"), ""));
    ASSERT_TRUE(runner.finish());
    EXPECT_TRUE(context.stopped);
    EXPECT_EQ(output.errors.back(), "The form's scripts were stopped: one ran too long; 2 more were skipped");
  }
  // A new runner with a fresh budget, but on the same context, whose stopped flag is still set.
  xfa::Runner later = make(form);
  auto refused = later.run(script_event("form1[0].a[0]", "click"), "");
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
  // Still the single call made since the list was cleared: neither the rest of the first batch nor
  // the new runner asked the engine.
  EXPECT_EQ(recorder.calls.size(), 1u);
  // A spent time budget.
  context.stopped = false;
  output = {};
  // With a budget of 0 the very first run is already too late. The stopped flag was cleared just
  // before, so the message can come from the time budget alone.
  xfa::Runner spent = make(form, std::chrono::milliseconds(0));
  ASSERT_TRUE(spent.run(script_event("form1[0].a[0]", "initialize"), ""));
  ASSERT_TRUE(spent.finish());
  EXPECT_EQ(output.errors.back(),
            "The form's scripts were stopped: the scripts took more than 0 seconds; 1 more were "
            "skipped");
}

// Activities that answer a user's action get ten times the loops, four times the recursion depth
// and 3 seconds instead of 1. The names are compared with regard to case, so "Click" falls under
// the short limits.
TEST_F(RunnerTest, LimitsFollowTheActivity) {
  LaidOut form = laid_out(text_field("a"));
  xfa::Runner runner = make(form);
  const std::vector<std::pair<std::string, bool>> cases = {
      {"exit", true},       {"change", true},    {"click", true},       {"enter", true},
      {"calculate", false}, {"validate", false}, {"initialize", false}, {"Click", false}};
  for (const auto& [activity, longer] : cases) ASSERT_TRUE(runner.run(script_event("form1[0].a[0]", activity), ""));
  // Must hold before the loop below, which reads the recorded calls by the index of the case.
  ASSERT_EQ(recorder.calls.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const bool longer = cases[i].second;
    EXPECT_EQ(recorder.calls[i].loops, longer ? 1'000'000u : 100'000u) << cases[i].first;
    EXPECT_EQ(recorder.calls[i].recursion, longer ? 256u : 64u) << cases[i].first;
    EXPECT_EQ(recorder.calls[i].time, longer ? std::chrono::seconds(3) : std::chrono::seconds(1)) << cases[i].first;
  }
}

// The runs of a batch are handed one script-side copy of the form while
// they leave its shape alone, and each sees the values those before it set,
// as edits of that copy; a change of shape gives the next run a copy made
// anew.
TEST_F(RunnerTest, RunsShareTheFormCopyAndSeeEarlierValues) {
  LaidOut form = laid_out(text_field("a") + text_field("b"));
  // Holding the shared pointers keeps each copy alive, so two different copies cannot have the
  // same address and comparing the pointers is a true test of identity.
  std::vector<std::shared_ptr<const js::xfa::XfaNode>> trees;
  std::vector<std::uint64_t> versions;
  std::vector<std::string> seen;
  // The answer depends on the number of the run, which the recorder cannot do, so this test brings
  // its own engine. Runs 1, 2 and 4 set b to their number, and run 3 hides a.
  xfa::Runner runner(form.doc, form.tmpl, context, std::chrono::milliseconds(3000), [&](xfa::ScriptCall& call) {
    trees.push_back(call.root);
    // The shared tree is const, so the edits are applied to a private copy, as a script engine has
    // to do to see the current values.
    js::xfa::XfaNode tree = *call.root;
    EXPECT_TRUE(call.edits);
    if (call.edits) {
      versions.push_back(call.edits->version);
      js::xfa::apply_edits(tree, *call.edits);
    }
    seen.push_back(tree.children.at(1).value);
    if (trees.size() == 3) return effects({XfaEffect{XfaEffect::SetPresence{"form1[0].a[0]", "hidden"}}});
    return effects({XfaEffect{XfaEffect::SetValue{"form1[0].b[0]", std::to_string(trees.size())}}});
  });
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(runner.run(script_event("form1[0].a[0]", "initialize"), ""));
  ASSERT_TRUE(runner.finish());
  // Traced through: run 1 sees b empty and sets 1, run 2 sees 1 and sets 2, run 3 sees 2 and only
  // hides a, and run 4 still sees 2 before it sets 4.
  EXPECT_EQ(seen, (std::vector<std::string>{"", "1", "2", "2"}));
  ASSERT_EQ(trees.size(), 4u);
  ASSERT_EQ(versions.size(), 4u);
  // The copy itself never changes: values reach the runs as edits.
  EXPECT_EQ(trees[0], trees[2]);
  // Two values had been set when run 3 was handed this tree, yet b is empty in it.
  EXPECT_EQ(trees[2]->children.at(1).value, "");
  // Setting values keeps the version, and the new copy made after the change of presence gets
  // another one. An engine can tell by it whether edits belong to the tree it already has.
  EXPECT_EQ(versions[0], versions[2]);
  EXPECT_NE(trees[2], trees[3]);
  EXPECT_NE(versions[2], versions[3]);
  // The new copy has the change that caused it built in, so run 4 finds the presence in the tree.
  EXPECT_EQ(trees[3]->children.at(0).presence, "hidden");
  EXPECT_EQ(values_of(form.doc, field_at(form.doc, "form1[0].b[0]")), std::vector<std::string>{"4"});
}

TEST_F(RunnerTest, HostRequestsOnlyFromClicks) {
  LaidOut form = laid_out(text_field("a") + text_field("b"));
  // One list for both runs, so that the activity alone decides what becomes of it. The second
  // focus target does not exist on purpose.
  recorder.answers = {effects({{XfaEffect::Print{}},
                               {XfaEffect::Save{}},
                               {XfaEffect::GotoUrl{"https://example.com/"}},
                               {XfaEffect::SetFocus{"form1[0].b[0]"}},
                               {XfaEffect::SetFocus{"form1[0].nothing[0]"}},
                               {XfaEffect::Beep{}}})};
  xfa::Runner runner = make(form);
  ASSERT_TRUE(runner.run(script_event("form1[0].a[0]", "change"), ""));
  // The missing focus target gets the same line as the existing one, so the activity is checked
  // before the target is looked up.
  EXPECT_EQ(output.console,
            (std::vector<std::string>{
                "form1[0].a[0] (change): a script may only print when a button is clicked; ignored",
                "form1[0].a[0] (change): a script may only save when a button is clicked; ignored",
                "form1[0].a[0] (change): a script may only open a link when a button is clicked; ignored",
                "form1[0].a[0] (change): a script may only move the focus when a button is clicked; ignored",
                "form1[0].a[0] (change): a script may only move the focus when a button is clicked; ignored"}));
  // A beep may come from any script.
  ASSERT_EQ(output.requests.size(), 1u);
  EXPECT_EQ(std::any_cast<js::Request>(output.requests[0]), js::Request{js::Request::Beep{}});
  output = {};
  // A click lets the same six effects through as five requests in their order: Save becomes
  // SaveAs, the link becomes OpenUrl, and the focus names the full field name instead of the SOM.
  // The focus on the missing node is dropped without a console line, as the last check shows.
  ASSERT_TRUE(runner.run(script_event("form1[0].a[0]", "click"), ""));
  std::vector<js::Request> requests;
  for (auto& r : output.requests) requests.push_back(std::any_cast<js::Request>(r));
  EXPECT_EQ(requests, (std::vector<js::Request>{{js::Request::Print{}},
                                                {js::Request::SaveAs{}},
                                                {js::Request::OpenUrl{"https://example.com/"}},
                                                {js::Request::SetFocus{field_at(form.doc, "form1[0].b[0]")}},
                                                {js::Request::Beep{}}}));
  EXPECT_TRUE(output.console.empty());
}

TEST_F(RunnerTest, CalculationsAndOutcomes) {
  // Only b and c have a calculation, so calculates() asks the engine twice, for b first and then
  // for c. The two answers are listed in that order.
  LaidOut form = laid_out(text_field("a") + text_field("b", "<calculate>" + script("a.rawValue") + "</calculate>") +
                          text_field("c", "<calculate>" + script("7") + "</calculate>"));
  // b sets itself and answers otherwise: its own value stays; c's result is
  // its value. A failing script leaves its effects unapplied and is
  // reported with its node and activity.
  XfaOutcome own = effects({{XfaEffect::SetValue{"form1[0].b[0]", "set"}}});
  // Both a value set by the script and a result are given for b. The value the script set must
  // win, or b would end up as "result".
  own.result = "result";
  XfaOutcome result;
  result.result = "7";
  recorder.answers = {own, result};
  xfa::Runner runner = make(form);
  ASSERT_TRUE(runner.calculates());
  // A failed outcome that still carries an effect. Had it been applied, a would hold "lost" and
  // the count of changed values would be 3.
  XfaOutcome failed = effects({{XfaEffect::SetValue{"form1[0].a[0]", "lost"}}});
  failed.error = "ReferenceError: q is not defined";
  failed.notes = {"1 value was cut"};
  recorder.answers = {failed};
  recorder.calls.clear();
  ASSERT_TRUE(runner.run(script_event("form1[0].a[0]", "exit"), ""));
  auto changes = runner.finish();
  ASSERT_TRUE(changes);
  // One for b and one for c; the failed script adds nothing.
  EXPECT_EQ(changes->values, 2u);
  EXPECT_EQ(values_of(form.doc, field_at(form.doc, "form1[0].b[0]")), std::vector<std::string>{"set"});
  EXPECT_EQ(values_of(form.doc, field_at(form.doc, "form1[0].c[0]")), std::vector<std::string>{"7"});
  EXPECT_TRUE(values_of(form.doc, field_at(form.doc, "form1[0].a[0]")).empty());
  // The engine's notes come before its error, both with the same prefix, so a cut that led to the
  // failure is read first.
  EXPECT_EQ(output.errors, (std::vector<std::string>{"form1[0].a[0] (exit): 1 value was cut",
                                                     "form1[0].a[0] (exit): ReferenceError: q is not defined"}));
  // The data holds what the fields hold.
  auto data = tx::script::data_of(form.doc);
  // The values live in two places, the form fields and the XFA data, and both have to change
  // together or the next layout would bring the old values back.
  ASSERT_TRUE(data);
  EXPECT_EQ(data->text_at({{"form1", 0}, {"b", 0}}), std::optional<std::string_view>("set"));
  EXPECT_EQ(data->text_at({{"form1", 0}, {"c", 0}}), std::optional<std::string_view>("7"));
}

TEST_F(RunnerTest, RowsAndPresence) {
  // The row may repeat up to 10 times. The data below holds two rows, so the first free index is 2
  // and the two additions stay within the maximum.
  const std::string row = "<subform name='row' layout='tb'><occur min='1' max='10'/>" + text_field("x") + "</subform>";
  LaidOut form = laid_out(row + text_field("note"), "<row><x>1</x></row><row><x>2</x></row>");
  // The first run adds rows 2 and 3 and hides the note; the second run hides the note again, which
  // changes nothing.
  recorder.answers = {effects({{XfaEffect::AddInstance{"form1[0].row[2]"}},
                               {XfaEffect::AddInstance{"form1[0].row[3]"}},
                               {XfaEffect::SetPresence{"form1[0].note[0]", "hidden"}}}),
                      effects({{XfaEffect::SetPresence{"form1[0].note[0]", "hidden"}}})};
  xfa::Runner runner = make(form);
  ASSERT_TRUE(runner.run(script_event("form1[0]", "click"), ""));
  ASSERT_TRUE(runner.run(script_event("form1[0]", "click"), ""));
  auto changes = runner.finish();
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->rows, 2u);
  // The repeated presence counts once.
  EXPECT_EQ(changes->presence, 1u);
  // The description joins the kinds of change that occurred and puts each noun in singular or
  // plural by its count: "2 ... rows" but "1 ... object".
  EXPECT_EQ(changes->describe(), "2 added or removed rows, 1 shown, hidden or locked object");
  auto data = tx::script::data_of(form.doc);
  ASSERT_TRUE(data);
  // Two rows from the data and two added ones. The data counts rows by their plain name, while the
  // SOMs index them from 0, so the last is row[3].
  EXPECT_EQ(data->count({{"form1", 0}}, "row"), 4u);
  // Laid out again with four rows, the hidden field stored.
  EXPECT_TRUE(tx::script::fields_by_som(form.doc).contains("form1[0].row[3].x[0]"));
  // The hidden state is stored in the document, so a later layout of the same form can apply it
  // again.
  EXPECT_EQ(tx::script::overrides(form.doc).presence,
            (std::map<std::string, std::string>{{"form1[0].note[0]", "hidden"}}));
}

TEST_F(RunnerTest, RelayoutsBeyondTheLimitGiveOneNoticeAndOneFinalLayout) {
  LaidOut form = laid_out(text_field("a"));
  recorder.answers = {effects({{XfaEffect::Relayout{}}})};
  xfa::Runner runner = make(form);
  // Two more runs than the limit of 50, so the message would appear twice if it were given for
  // each request over the limit.
  for (int i = 0; i < 52; ++i) ASSERT_TRUE(runner.run(script_event("form1[0].a[0]", "click"), ""));
  ASSERT_TRUE(runner.finish());
  EXPECT_EQ(output.errors, std::vector<std::string>{"The form's scripts asked to lay it out again more than 50 times; "
                                                    "the form is laid out once more when they finish"});
}

TEST_F(RunnerTest, RelayoutsAskedManyTimesInOneRunCountEach) {
  LaidOut form = laid_out(text_field("a"));
  const std::string notice =
      "The form's scripts asked to lay it out again more than 50 times; the form is laid out once more when they "
      "finish";
  // Exactly 50 requests are still allowed and give no notice. The 60 come from one script, so a
  // count by runs would miss them: it would see 1 where there are 60.
  for (const std::size_t asks : {50u, 60u}) {
    SCOPED_TRACE(asks);
    // The output belongs to the fixture and is shared by both turns of the loop, so it is emptied
    // to keep the notice of one turn out of the next.
    output = {};
    recorder.answers = {effects(std::vector<XfaEffect>(asks, XfaEffect{XfaEffect::Relayout{}}))};
    xfa::Runner runner = make(form);
    ASSERT_TRUE(runner.run(script_event("form1[0].a[0]", "click"), ""));
    ASSERT_TRUE(runner.finish());
    EXPECT_EQ(output.errors, asks > 50 ? std::vector<std::string>{notice} : std::vector<std::string>{});
  }
}

TEST_F(RunnerTest, OutputCapsCountWhatTheyDrop) {
  LaidOut form = laid_out(text_field("a"));
  XfaOutcome noisy;
  // 100 lines over the console's limit of 1000, and the 150 messages are 50 over theirs of 100.
  // The closing notice adds both up: 100 + 50 = 150 left out.
  noisy.console.assign(1100, "line");
  for (int i = 0; i < 150; ++i) noisy.effects.push_back({XfaEffect::Message{"hello"}});
  // Every recorded beep is the user's request: requests have no cap.
  for (int i = 0; i < 5000; ++i) noisy.effects.push_back({XfaEffect::Beep{}});
  recorder.answers = {noisy};
  xfa::Runner runner = make(form);
  ASSERT_TRUE(runner.run(script_event("form1[0].a[0]", "click"), ""));
  ASSERT_TRUE(runner.finish());
  EXPECT_EQ(output.console.size(), 1000u);
  EXPECT_EQ(output.messages.size(), 100u);
  EXPECT_EQ(output.requests.size(), 5000u);
  // One notice for both kinds of output. It comes from finish(), when the number of dropped lines
  // is final.
  EXPECT_EQ(output.errors,
            std::vector<std::string>{"The form's scripts produced too much output; 150 more messages were left out"});
}

// Values by field kind: the field, its data and the count move only when the
// value differs by the kind's rule.
TEST_F(RunnerTest, ValuesByFieldKind) {
  const std::string body =
      text_field("check", "<ui><checkButton/></ui><items><text>Yes</text><text>No</text></items>") +
      "<exclGroup name='pick'>" + text_field("A", "<ui><checkButton/></ui><items><text>A</text></items>") +
      text_field("B", "<ui><checkButton/></ui><items><text>B</text></items>") + "</exclGroup>" +
      text_field("many", "<ui><choiceList open='multiSelect'/></ui><items><text>x</text><text>y</text></items>") +
      text_field("text");
  LaidOut form = laid_out(body);
  xfa::Runner runner = make(form);
  const std::string check = field_at(form.doc, "form1[0].check[0]");
  ASSERT_FALSE(check.empty());
  // The count is the running total of changes after the case, not the number that case adds, so a
  // case with the same count as the one before it has changed nothing.
  struct Case {
    std::string som, value;
    std::uint64_t count;
    std::vector<std::string> values;
  };
  // A check box takes both "off" and "0" as not ticked, so the second of them is no change. A
  // group ignores spaces around the value. A multi-select list takes one choice from each line,
  // trims it, skips blank lines and keeps the given order. Plain text keeps its spaces. A value
  // without a field counts once and then equals what the data holds.
  const std::vector<Case> cases = {
      {"form1[0].check[0]", "Yes", 1, {"Yes"}},
      {"form1[0].check[0]", "off", 2, {}},
      {"form1[0].check[0]", "0", 2, {}},
      {"form1[0].check[0]", "Yes", 3, {"Yes"}},
      {"form1[0].pick[0]", " B ", 4, {"B"}},
      {"form1[0].pick[0]", "B", 4, {"B"}},
      {"form1[0].many[0]", " y \n\n x ", 5, {"y", "x"}},
      {"form1[0].text[0]", "", 5, {}},
      {"form1[0].text[0]", " t ", 6, {" t "}},
      // Data alone: no field is bound to it.
      {"form1[0].extra[0]", "d", 7, {}},
      {"form1[0].extra[0]", "d", 7, {}},
  };
  for (const Case& c : cases) {
    // Called directly, with no script in between, since the comparison of values is the point
    // here. The table is read right after each call and shows the new value before finish() writes
    // it to the document.
    runner.set_value(c.som, c.value);
    auto& table = runner.fields();
    auto name = runner.by_som().find(c.som);
    // The extra node has no field, so for it only the running count and the data at the end are
    // checked.
    if (name != runner.by_som().end()) {
      EXPECT_EQ(table.at(name->second).values, c.values) << c.som << " " << c.value;
    }
  }
  auto changes = runner.finish();
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->values, cases.back().count);
  // Nothing after the fourth case touches the check box, so the tick set there is what finish()
  // stores.
  EXPECT_EQ(values_of(form.doc, check), std::vector<std::string>{"Yes"});
  auto data = tx::script::data_of(form.doc);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->text_at({{"form1", 0}, {"check", 0}}), std::optional<std::string_view>("Yes"));
  // The data keeps a multiple choice as one text with a line for each chosen item, without the
  // spaces and blank lines it was set with.
  EXPECT_EQ(data->text_at({{"form1", 0}, {"many", 0}}), std::optional<std::string_view>("y\nx"));
  EXPECT_EQ(data->text_at({{"form1", 0}, {"extra", 0}}), std::optional<std::string_view>("d"));
}

TEST_F(RunnerTest, ResetByName) {
  // The name "name" occurs inside page1 and directly in form1, so a reset that went by the last
  // part alone would clear one field too many.
  const std::string body = "<subform name='page1' layout='tb'>" + text_field("name") + text_field("city") +
                           "</subform>" + text_field("name");
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> cleared;
  };
  // Names may have spaces around them and may start with $form or xfa.form.form1. Naming a subform
  // clears the fields inside it. A list whose names match nothing clears nothing, which is not the
  // same as an empty list: that one clears the whole form.
  const std::vector<Case> cases = {
      {{" $form.page1.name "}, {"form1[0].page1[0].name[0]"}},
      {{"xfa.form.form1.page1"}, {"form1[0].page1[0].name[0]", "form1[0].page1[0].city[0]"}},
      {{"nothing", ""}, {}},
      {{}, {"form1[0].page1[0].name[0]", "form1[0].page1[0].city[0]", "form1[0].name[0]"}},
  };
  for (const Case& c : cases) {
    // Each case gets a new form with three filled fields, because a reset empties them for good.
    LaidOut form = laid_out(body, "<page1><name>n</name><city>c</city></page1><name>m</name>");
    xfa::Runner runner = make(form);
    ASSERT_TRUE(runner.reset(c.names));
    auto changes = runner.finish();
    ASSERT_TRUE(changes);
    // Each of the fields starts with a value, so the number of changes equals the number of fields
    // cleared.
    EXPECT_EQ(changes->values, c.cleared.size()) << ::testing::PrintToString(c.names);
    for (const std::string som : {"form1[0].page1[0].name[0]", "form1[0].page1[0].city[0]", "form1[0].name[0]"}) {
      // All three fields are checked in both directions: those named are empty and the others have
      // kept their value.
      const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), som) != c.cleared.end();
      EXPECT_EQ(values_of(form.doc, field_at(form.doc, som)).empty(), cleared) << som;
    }
  }
}

TEST_F(RunnerTest, EventsOfAFieldWithoutThatScript) {
  LaidOut form = laid_out(text_field("a", event("exit", "1")));
  // Asking for a script the field does not have is an error with a text, unlike a run refused for
  // its budget. The engine is not asked at all, as the empty list of calls shows.
  EXPECT_EQ(xfa::on_event(form.doc, form.tmpl, "form1[0].a[0]", "click", context, recorder.engine()),
            std::unexpected(std::string("form1[0].a[0] has no click script")));
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_TRUE(xfa::on_event(form.doc, form.tmpl, "form1[0].a[0]", "exit", context, recorder.engine()));
  EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST(XfaRunnerFunctionsTest, SomsAndInstances) {
  // Indexes in brackets are cut out, also "[*]". In "a]b[c" the stray closing bracket is dropped,
  // and the bracket that is never closed takes the rest with it.
  EXPECT_EQ(xfa::plain_som("a[0].b[*].c"), "a.b.c");
  EXPECT_EQ(xfa::plain_som("form1[0].page1[0].name[0]"), "form1.page1.name");
  EXPECT_EQ(xfa::plain_som("a]b[c"), "ab");
  LaidOut form = laid_out("<subform name='item'><occur min='0' max='5'/>" + text_field("v") + "</subform>");
  // The address is worked out from the template: the data holds no item, and index 2 can still be
  // split into its container, name, number and the data path of the parent. That is what adding a
  // row needs, as the row is not there yet.
  auto address = xfa::split_instance(*form.tmpl, "form1[0].item[2]");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->container, "form1[0]");
  EXPECT_EQ(address->name, "item");
  EXPECT_EQ(address->index, 2u);
  EXPECT_EQ(address->parent, (tx::data::DataPath{{"form1", 0}}));
  tx::script::FormNode root;
  root.kind = tx::script::FormNode::Field;
  root.som = "a";
  EXPECT_EQ(xfa::to_js(root).kind, 2);
  root.kind = tx::script::FormNode::None;
  EXPECT_EQ(xfa::to_js(root).kind, 255);
  // The last argument limits the search. From 0 the root itself is found by its SOM, while with 64
  // even a matching root gives null, so very deep nesting ends the search.
  EXPECT_EQ(xfa::find_container(root, "a", 0), &root);
  EXPECT_EQ(xfa::find_container(root, "a", 64), nullptr);
}

// The form writer's click marker on the field or any widget makes a push
// button run its script; a button with an action of its own keeps it.
TEST(XfaRunnerFunctionsTest, ScriptButtons) {
  // The marker is on objects 4 and 5 and missing on 2 and 3. The fields below point at these
  // objects by number.
  auto doc = cos::Document::open(
      testing::pdf_of({"<< /Type /Catalog >>", "<< /FT /Btn >>", "<< /Subtype /Widget >>",
                       "<< /Subtype /Widget /LVXfaClick true >>", "<< /FT /Btn /LVXfaClick true >>"},
                      "/Root 1 0 R"));
  ASSERT_TRUE(doc);
  // Neither the field, object 2, nor its first widget has the marker; the second widget does. This
  // fails if only the first widget is looked at.
  FormField second = testing::form_field("second", FieldKind::PushButton, {});
  second.ref = {2, 0};
  second.widgets = {FormWidget{{3, 0}}, FormWidget{{4, 0}}};
  FormField own = testing::form_field("own", FieldKind::PushButton, {});
  own.ref = {5, 0};
  // Has the same marked object as the field before it, so its own action is the one thing that can
  // keep the marker from taking effect.
  FormField acting = own;
  acting.button_action = forms::af::ButtonAction{forms::af::ButtonAction::Named{"Print"}};
  FormField plain = testing::form_field("plain", FieldKind::PushButton, {});
  // Object 2 again, this time with no widgets listed, so no marker can be found.
  plain.ref = {2, 0};
  FormField text = testing::form_field("text", FieldKind::Text, {});
  // Points at the marked object, but is a text field, so the kind of field alone keeps it out.
  text.ref = {5, 0};
  std::vector<FormField> fields = {second, own, acting, plain, text};
  xfa::mark_script_buttons(*doc, fields);
  const std::vector<bool> marked = {true, true, false, false, false};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].runs_xfa_click, marked[i]) << fields[i].name;
    if (!marked[i]) continue;
    // The action is kept as an optional std::any. The pointer form of any_cast gives null on
    // another type, which lets the test fail cleanly instead of throwing.
    const auto* action = std::any_cast<forms::af::ButtonAction>(&*fields[i].button_action);
    ASSERT_TRUE(action);
    // Checks by position in the variant which action was put there. Adding an alternative in front
    // of it would shift the 9, and likewise the 1 of the named action below.
    EXPECT_EQ(action->value.index(), 9u);
  }
  EXPECT_EQ(std::any_cast<forms::af::ButtonAction>(*fields[2].button_action).value.index(), 1u);
}

// --- Whole forms through the session ---

std::size_t threads_named(std::string_view name) {
  // Linux lists each thread of the process as a directory here, with the thread's name in the file
  // comm. Names are limited to 15 characters there, and "tavrel-formcalc" has exactly 15; a longer
  // name would be cut and never match.
  std::size_t count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    // A thread that ends while the directories are read leaves nothing to read in comm and is not
    // counted.
    if (std::getline(comm, line) && line == name) ++count;
  }
  return count;
}

// The pointer leads into the document's list of fields, so it should be used before the next edit
// and looked up again afterwards.
const FormField* field_named(const Document& doc, const std::string& name) {
  for (const FormField& f : *doc.fields)
    if (f.name == name) return &f;
  return nullptr;
}

std::string value(const Document& doc, const std::string& name) {
  const FormField* f = field_named(doc, name);
  // A text that no field would hold, so that a missing field does not pass for an empty one in a
  // comparison.
  if (!f) return "<no field " + name + ">";
  return f->values.empty() ? std::string() : f->values.front();
}

// A field's full name by its SOM in the document's form.
std::string name_at(const Document& doc, const std::string& som) { return field_at(doc.editor->graph, som); }

class XfaScriptsTest : public ::testing::TestWithParam<bool> {
 protected:
  // The same form in either language: b starts at 7, sum is a + b, twice
  // is 2 × a through the form's script object.
  std::string calculations() const {
    // The test parameter: true for FormCalc, false for JavaScript. The calculation of twice is
    // JavaScript in both cases, as it calls the script object, so the FormCalc form runs both
    // languages side by side.
    const bool fc = GetParam();
    return "<variables>" +
           std::string(
               "<script name='util' contentType='application/x-javascript'>function twice(v) { return v * 2; }"
               "</script>") +
           "</variables>" + text_field("a") +
           text_field("b", event("initialize", fc ? "$ = 7" : "this.rawValue = 7", fc)) +
           text_field("sum", "<calculate>" + script(fc ? "a + b" : "Number(a.rawValue) + Number(b.rawValue)", fc) +
                                 "</calculate>") +
           text_field("twice", "<calculate>" + script("util.twice(a.rawValue)") + "</calculate>");
  }
  DocId open(const cos::SharedBuffer& bytes) {
    auto id = session.open("form.pdf", std::nullopt, bytes, std::nullopt);
    EXPECT_TRUE(id);
    return *id;
  }
  Session session;
};

TEST_P(XfaScriptsTest, OpeningScriptsAndCalculationsFollowTheFields) {
  const DocId id = open(form_pdf(calculations()));
  const Document* doc = session.get(id);
  ASSERT_TRUE(doc->xfa_template);
  // With a still empty, b is 7 from its initialize script, sum is 0 + 7 and twice is 0. These are
  // the 3 field values that the warning on opening speaks of.
  EXPECT_EQ(value(*doc, name_at(*doc, "form1[0].b[0]")), "7");
  EXPECT_EQ(value(*doc, name_at(*doc, "form1[0].sum[0]")), "7");
  EXPECT_EQ(value(*doc, name_at(*doc, "form1[0].twice[0]")), "0");
  EXPECT_NE(std::find(doc->info.warnings.begin(), doc->info.warnings.end(),
                      "This form's scripts changed it on opening (3 field values); saving keeps those changes"),
            doc->info.warnings.end())
      << ::testing::PrintToString(doc->info.warnings);

  const std::string a = name_at(*doc, "form1[0].a[0]");
  // Filling a is enough: the calculations run as part of the edit, so sum becomes 3 + 7 = 10 and
  // twice becomes 2 × 3 = 6.
  ASSERT_TRUE(session.apply(id, Edit::FillField{a, FieldValue{FieldValue::Text{"3"}}}));
  doc = session.get(id);
  EXPECT_EQ(value(*doc, name_at(*doc, "form1[0].sum[0]")), "10");
  EXPECT_EQ(value(*doc, name_at(*doc, "form1[0].twice[0]")), "6");
  // The value typed by the user has to reach the data as well, next to the calculated ones.
  auto data = tx::script::data_of(doc->editor->graph);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->text_at({{"form1", 0}, {"a", 0}}), std::optional<std::string_view>("3"));
  EXPECT_EQ(data->text_at({{"form1", 0}, {"sum", 0}}), std::optional<std::string_view>("10"));
  EXPECT_EQ(data->text_at({{"form1", 0}, {"twice", 0}}), std::optional<std::string_view>("6"));
}

INSTANTIATE_TEST_SUITE_P(Languages, XfaScriptsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FormCalc" : "JavaScript"; });

// Not run once for each language: its tests use TEST_F and choose the language themselves. They
// must not call calculations(), because GetParam() works only in parameterised tests.
class XfaClickTest : public XfaScriptsTest {};

// A field inside a subform is hidden through its path. A child named like a
// node property ("x") is reached through resolveNode, as the property wins.
TEST_F(XfaClickTest, PresenceOfAFieldInsideASubformIsStored) {
  struct Case {
    bool formcalc;
    std::string script;
  };
  const std::vector<Case> cases = {
      {false, "box.note.presence = 'hidden';"},
      {true, "box.note.presence = \"hidden\""},
      {false, "form1.box.resolveNode('x').presence = 'hidden'; box.resolveNode('note').presence = 'hidden';"},
      {true, "box.resolveNode(\"x\").presence = \"hidden\"\nbox.note.presence = \"hidden\""},
  };
  for (const Case& c : cases) {
    const std::string body = "<subform name='box' layout='tb'>" + text_field("x") + text_field("note") +
                             "</subform><field name='hide' w='60pt' h='20pt'><ui><button/></ui>" +
                             event("click", c.script, c.formcalc) + "</field>";
    Session here;
    auto id = here.open("form.pdf", std::nullopt, form_pdf(body), std::nullopt);
    ASSERT_TRUE(id);
    // The text of the script is empty because the field named last is a button of the form, whose
    // own click script runs instead.
    auto ran = here.run_javascript(*id, "", name_at(*here.get(*id), "form1[0].hide[0]"));
    ASSERT_TRUE(ran) << ran.error().display();
    std::map<std::string, std::string> expected{{"form1[0].box[0].note[0]", "hidden"}};
    // The third and fourth scripts also hide x, which can be told from the quoted name in either
    // kind of quotes. The entry for the note is expected in all four cases.
    if (c.script.find("'x'") != std::string::npos || c.script.find("\"x\"") != std::string::npos)
      expected.emplace("form1[0].box[0].x[0]", "hidden");
    EXPECT_EQ(tx::script::overrides(here.get(*id)->editor->graph).presence, expected) << c.script;
    // The stored presence is the layout's: the hidden field has no widget.
    EXPECT_FALSE(tx::script::fields_by_som(here.get(*id)->editor->graph).contains("form1[0].box[0].note[0]"))
        << c.script;
  }
}

TEST_F(XfaClickTest, ButtonsAddRowsHideAndPrint) {
  const std::string body = "<subform name='row' layout='tb'><occur min='1' max='10'/>" + text_field("x") +
                           "</subform>" + text_field("note") +
                           button("add", "form1.row.instanceManager.addInstance();") +
                           button("hide", "form1.note.presence = 'hidden';") + button("print", "xfa.host.print();");
  const DocId id = open(form_pdf(body));
  const Document* doc = session.get(id);
  // Taken before the click, to compare with the number of fields after it.
  const std::size_t fields = doc->fields->size();
  const std::string add = name_at(*doc, "form1[0].add[0]");
  ASSERT_TRUE(field_named(*doc, add));
  EXPECT_TRUE(field_named(*doc, add)->runs_xfa_click);

  // The alert must not appear: for a button of the form the given script is ignored in favour of
  // the button's own.
  auto added = session.run_javascript(id, "app.alert('not run')", add);
  ASSERT_TRUE(added) << added.error().display();
  EXPECT_TRUE(added->alerts.empty());
  doc = session.get(id);
  // A new row brings one field, its x. The click is also a single undo step with a label of its
  // own.
  EXPECT_EQ(doc->fields->size(), fields + 1);
  EXPECT_EQ(doc->editor->undo.back().label, "Run form script");

  auto printed = session.run_javascript(id, "", name_at(*doc, "form1[0].print[0]"));
  ASSERT_TRUE(printed);
  // The session does not print by itself. It hands the request back to its caller.
  EXPECT_EQ(printed->requests, std::vector<js::Request>{js::Request{js::Request::Print{}}});

  ASSERT_TRUE(session.run_javascript(id, "", name_at(*doc, "form1[0].hide[0]")));
  auto saved = session.save_bytes(id);
  ASSERT_TRUE(saved);
  // A second session opens the saved bytes, so the hidden note and the added row can only come
  // from the file and not from the first session's memory.
  Session again;
  auto reopened = again.open("form.pdf", std::nullopt, *saved, std::nullopt);
  ASSERT_TRUE(reopened);
  const Document& second = *again.get(*reopened);
  EXPECT_EQ(tx::script::overrides(second.editor->graph).presence,
            (std::map<std::string, std::string>{{"form1[0].note[0]", "hidden"}}));
  EXPECT_TRUE(tx::script::fields_by_som(second.editor->graph).contains("form1[0].row[1].x[0]"));
  // A field that is no button of the form runs the script given.
  auto plain = session.run_javascript(id, "1 + 1", name_at(*session.get(id), "form1[0].row[0].x[0]"));
  ASSERT_TRUE(plain);
  // The x of a row has no click script, so the text passed in is evaluated and its value comes
  // back as a string.
  EXPECT_EQ(plain->result, std::optional<std::string>("2"));
}

// Each beep the host recorded is a request: all of 5,000, the first 10,000
// of 1,000,000 (a loop as long as a click's loop limit, also on a worker
// that ran a script before) with the host's note on the rest. A loop well
// past the limit fails, and nothing it asked for is applied.
TEST_F(XfaClickTest, RecordedBeepsAreRequests) {
  struct Case {
    int beeps;
    std::size_t requests;
    // The whole first error text, or how it begins where the engine stopped
    // the loop.
    std::string error;
  };
  // In the second case 1,000,000 less the 10,000 kept gives the 990,000 in the note. In the third
  // the loop is stopped near its limit, so the exact number left out is not fixed and the expected
  // text ends after its first digits.
  const std::vector<Case> cases = {
      {5000, 5000, ""},
      {1'000'000, 10'000,
       "form1[0].beep[0] (click): the script made more than 10000 changes; 990000 more were left out"},
      {1'100'000, 0, "form1[0].beep[0] (click): the script made more than 10000 changes; 99"},
  };
  for (const Case& c : cases) {
    // The script is placed inside XML, so the less-than sign is written as an entity; a bare one
    // would break the template.
    const std::string loop = "for (var i = 0; i &lt; " + std::to_string(c.beeps) + "; i++) xfa.host.beep();";
    // A new session for each number of beeps, so that requests and errors of one case cannot be
    // seen in the next.
    Session here;
    auto id = here.open("form.pdf", std::nullopt, form_pdf(button("beep", loop)), std::nullopt);
    ASSERT_TRUE(id);
    auto ran = here.run_javascript(*id, "", name_at(*here.get(*id), "form1[0].beep[0]"));
    ASSERT_TRUE(ran) << ran.error().display();
    EXPECT_EQ(ran->requests.size(), c.requests) << c.beeps;
    // Guards the call of back(), which must not be made on the empty list of the failed case.
    if (!ran->requests.empty()) {
      EXPECT_EQ(ran->requests.back(), js::Request{js::Request::Beep{}});
    }
    const std::string error = ran->error ? ran->error->detail() : "";
    if (c.requests == 0)
      EXPECT_TRUE(error.starts_with(c.error)) << error;
    else
      EXPECT_EQ(error, c.error) << c.beeps;
  }
}

// An endless loop ends at the loop limit as a failed script; a regular
// expression that outlasts the time limit is abandoned and turns the form's
// scripts off, its worker gone soon after.
TEST_F(XfaClickTest, RunawayOpeningScripts) {
  const DocId looping = open(form_pdf(text_field("a", event("initialize", "while (true) {}"))));
  // A failed script is reported, but it does not turn the form's scripts off: the template is
  // still there. Compare the abandoned one below.
  EXPECT_TRUE(session.get(looping)->xfa_template);
  EXPECT_EQ(session.get(looping)->js_output.errors,
            std::vector<std::string>{"form1[0].a[0] (initialize): the script looped too many times"});

  // The pattern can split the run of letters in exponentially many ways, and the "!" at the end
  // makes each of them fail. All that work happens inside one expression and not in a loop of the
  // script, so the time limit has to end it.
  const auto start = std::chrono::steady_clock::now();
  const DocId id = open(form_pdf(
      text_field("a", event("initialize", "/^(a+)+$/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!');") +
                          event("docReady", "this.rawValue = 'late';"))));
  // An initialize script has 1 second, so 5 seconds leave room for a slow machine and still show
  // that opening did not wait for the expression to end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  const Document& doc = *session.get(id);
  EXPECT_FALSE(doc.xfa_template);
  // The docReady script of the same field is the 1 skipped, which is why the field stays empty and
  // never reads "late".
  EXPECT_EQ(doc.js_output.errors.back(), "The form's scripts were stopped: one ran too long; 1 more were skipped");
  EXPECT_EQ(value(doc, name_at(doc, "form1[0].a[0]")), "");
  // An abandoned worker needs some time to notice that it is no longer wanted, so the threads are
  // counted only after a pause.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(threads_named("tavrel-xfa-js"), 0u);

  // FormCalc's worker, which waits a moment for the batch's next run, ends
  // after an endless loop as after its last run.
  const DocId formcalc = open(form_pdf(text_field(
      "a", event("initialize", "while (1) do endwhile", true) + event("docReady", "$.rawValue = \"later\"", true))));
  EXPECT_EQ(session.get(formcalc)->js_output.errors,
            std::vector<std::string>{"form1[0].a[0] (initialize): the script looped too many times"});
  // The loop was ended by its own limit and not abandoned, so the docReady script that follows
  // still runs.
  EXPECT_EQ(value(*session.get(formcalc), name_at(*session.get(formcalc), "form1[0].a[0]")), "later");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(threads_named("tavrel-formcalc"), 0u);
}

// The opening batch keeps its budget of 2000 runs and 3 s by the clock it is
// given, and the opened form says why the rest were skipped: a clock that
// stands still lets 2000 of 2001 one-statement scripts run, one that moves
// 10 ms at each look stops them after 299. An endless loop ends at its loop
// limit, and the form says so too.
TEST(XfaOpeningBudget, ScriptsRunWithinTheBudgetAndTheFormSaysWhatStopped) {
  using std::chrono::milliseconds;
  // 2001 scripts on fields of at most 64 events each (what a field keeps).
  std::string appends;
  // The inner loop counts the scripts and the outer one the fields: 31 fields get 64 scripts each,
  // 1984 together, and the 32nd gets the other 17.
  for (int i = 0, field = 0; i < 2001; ++field) {
    std::string events;
    for (int n = 0; n < 64 && i < 2001; ++n, ++i)
      events += event("initialize", "this.rawValue = (this.rawValue || '') + 'x';");
    appends += text_field("a" + std::to_string(field), events);
  }
  // The number in ran is the number of x characters in all fields, which equals the number of
  // scripts that took effect.
  struct Case {
    std::string body;
    milliseconds step;
    std::size_t ran;
    std::string notice;
  };
  // 299 steps of 10 ms make 2.99 s, just under the budget of 3 s, and 299 + 1702 gives the 2001
  // scripts. In the last case the endless loop adds no character and the script after it adds one.
  const std::vector<Case> cases = {
      {appends, milliseconds(0), 2000,
       "The form's scripts were stopped: more than 2000 scripts ran; 1 more were skipped"},
      {appends, milliseconds(10), 299,
       "The form's scripts were stopped: the scripts took more than 3 seconds; 1702 more were skipped"},
      {text_field("a0", event("initialize", "while (true) {}") + event("initialize", "this.rawValue = 'x';")),
       milliseconds(0), 1, "form1[0].a0[0] (initialize): the script looped too many times"},
  };
  for (const Case& c : cases) {
    Features features = Features::defaults();
    // Shared between the copies of the functions below, so that they all move the same clock. It
    // starts at zero and knows nothing of real time, which makes the results the same on a slow
    // machine.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    const milliseconds step = c.step;
    features.xfa.runner = [now, step](cos::Document& copy, const XfaTemplate& tmpl, JsOutput& output,
                                      std::chrono::milliseconds budget) {
      // Only the clock is replaced; the scripts go to the real engine. The clock moves on first
      // and then returns the new time, and with a step of 0 it stands still.
      return xfa::make_runner(copy, tmpl, output, budget, xfa::run_script_call, [now, step] { return *now += step; });
    };
    Session session(std::move(features));
    auto id = session.open("form.pdf", std::nullopt, form_pdf(c.body), std::nullopt);
    ASSERT_TRUE(id);
    const Document& doc = *session.get(*id);
    std::size_t ran = 0;
    for (int field = 0; field < 32; ++field) {
      // The last case has just the field a0, so the other names come back empty and are passed
      // over.
      const std::string name = name_at(doc, "form1[0].a" + std::to_string(field) + "[0]");
      // Each script that ran added one character, so the lengths add up to the number of runs.
      if (!name.empty()) ran += value(doc, name).size();
    }
    EXPECT_EQ(ran, c.ran) << c.notice;
    ASSERT_FALSE(doc.js_output.errors.empty()) << c.notice;
    EXPECT_EQ(doc.js_output.errors.back(), c.notice);
    // The reason is given twice: among the script errors, and among the document's warnings, where
    // it is seen by someone who does not look at script output.
    EXPECT_NE(std::find(doc.warnings.begin(), doc.warnings.end(), c.notice), doc.warnings.end()) << c.notice;
  }
}

TEST_F(XfaClickTest, EventEditWithoutAForm) {
  auto id = session.open("plain.pdf", std::nullopt, testing::make_pdf(), std::nullopt);
  ASSERT_TRUE(id);
  // The document is a plain PDF without an XFA template. The edit must come back as an error, not
  // as a step that does nothing.
  auto applied = session.apply(*id, Edit::RunXfaEvent{"form1[0].a[0]", "click"});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().display(), "this is not a laid-out XFA form, or JavaScript is off");
}

}  // namespace
}  // namespace tavrel::engine

namespace tavrel::engine {
namespace {

// Data values reach choice fields as their export texts: a display text
// maps to its option's export text, lines of a multi-select list each.
TEST(XfaDataOptionsTest, DisplayTextsMapToExportTexts) {
  Features features;
  std::vector<std::pair<std::string, FieldValue>> written;
  // Stands in for the writing of fields and records what it is given, so the test sees the values
  // after the mapping and the document stays unchanged.
  features.forms.set_value_without_scripts = [&](cos::Document&, const std::string& name,
                                                 const FieldValue& value) -> std::expected<void, std::string> {
    written.emplace_back(name, value);
    return {};
  };
  FormField colour = testing::form_field("colour", FieldKind::Combo, {});
  // The export text comes first and the display text second: "Red" is what is shown and "R" what
  // is stored.
  colour.options = {{"R", "Red"}, {"G", "Green"}};
  FormField many = testing::form_field("many", FieldKind::List, {});
  many.options = colour.options;
  // The flag that marks a PDF choice field as multi-select. With it the text is read line by line,
  // while the combo box above is given a single value.
  many.flags = 1u << 21;
  auto doc = cos::Document::open(testing::make_pdf());
  ASSERT_TRUE(doc);
  xfa_values_from_datasets(features, *doc, {colour, many},
                           {{"colour", {XfaValue::Text{"Red"}}}, {"many", {XfaValue::Text{" Green \n\nR\nBlue"}}}});
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].second, FieldValue{FieldValue::Choices{{"R"}}});
  // " Green " is trimmed and becomes G, the blank line is dropped, R is an export text already and
  // stays, and Blue matches no option and is passed on as it is.
  EXPECT_EQ(written[1].second, (FieldValue{FieldValue::Choices{{"G", "R", "Blue"}}}));
}

}  // namespace
}  // namespace tavrel::engine
