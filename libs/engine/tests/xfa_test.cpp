// Opening XFA forms: layout, data taken from the datasets, opening scripts.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <utility>

#include "cos/document.h"
#include "engine_fixture.h"
#include "platform/files.h"

namespace tavrel::engine {
namespace {

using testing::make_pdf;
using testing::Probe;
using testing::probed_features;

// Shared between a test and the runners handed to the session. The session takes each runner as a
// unique_ptr, so the test keeps this log to steer a runner before opening and to read afterwards
// what it did.
struct RunnerLog {
  std::vector<std::string> ran;
  // Compared with a script's name, such as "a", not with its activity. While empty it equals no
  // name, so no script fails.
  std::optional<std::string> fail_on;
  bool too_long = false;
  // Raised by the fixture's runner factory, not by the runner itself, so 0 shows that opening
  // never asked for a runner.
  int created = 0;
};

class FakeRunner : public XfaRunner {
 public:
  explicit FakeRunner(std::shared_ptr<RunnerLog> log) : log_(std::move(log)) {}
  // Three events in form order, with "click" between the two that belong to opening. A log of
  // "initialize:a" and "docReady:c" therefore shows that the middle one was passed over and the
  // order kept.
  std::vector<Event> live_events() override {
    return {{"initialize", std::string("a")}, {"click", std::string("b")}, {"docReady", std::string("c")}};
  }
  // The braces make an empty optional, which is not the same answer as an optional holding an
  // empty list of events.
  std::optional<std::vector<Event>> events_of(const std::string&, const std::string&) override { return {}; }
  std::optional<std::string> value_of(const std::string&) override { return std::nullopt; }
  std::expected<std::optional<Outcome>, std::string> run(const Event& event, const std::string&) override {
    // The cast throws std::bad_any_cast unless the script holds exactly a std::string, which is
    // why live_events wraps its names in std::string instead of passing literals.
    auto name = std::any_cast<std::string>(event.script);
    // Logged before the failure check, so a script that fails still appears in `ran` as its last
    // entry.
    log_->ran.push_back(event.activity + ":" + name);
    if (log_->fail_on == name) return std::unexpected(std::string("TypeError: x is undefined"));
    return Outcome{};
  }
  std::expected<void, std::string> calculates() override { return {}; }
  // Zero counts say that the scripts changed nothing. A test that needs changes on opening
  // overrides this method.
  std::expected<XfaChanges, std::string> finish() override { return XfaChanges{}; }
  bool ran_too_long() const override { return log_->too_long; }

 private:
  std::shared_ptr<RunnerLog> log_;
};

class XfaOpenTest : public ::testing::Test {
 protected:
  // Starts from the probe's features and replaces just the XFA parts that concern the template and
  // its scripts. Whether a layout exists or can be made is left for each test to set on the
  // returned copy.
  Features features() {
    Features f = probed_features(probe);
    f.xfa.template_of = [](const cos::Document&) -> std::expected<XfaTemplate, std::string> {
      // The tests never look inside the template; a shared int is enough to give a non-null
      // pointer whose presence in the document can be checked.
      return std::make_shared<int>(1);
    };
    f.xfa.has_scripts = [](const XfaTemplate&) { return true; };
    // The init capture copies the shared_ptr, so the factory holds the log itself and does not
    // reach back into the fixture through `this`.
    f.xfa.runner = [log = log](cos::Document&, const XfaTemplate&, JsOutput&, std::chrono::milliseconds budget) {
      // Runs whenever a runner is made, so each test that opens with this factory also checks the
      // budget of three seconds.
      EXPECT_EQ(budget, std::chrono::milliseconds(3000));
      ++log->created;
      return std::make_unique<FakeRunner>(log);
    };
    return f;
  }
  // Returns void because ASSERT_TRUE needs that. `doc` points into `session`; a second call
  // destroys the earlier session, so a document pointer kept from before must not be used after
  // it.
  void session_with(Features f) {
    session = std::make_unique<Session>(std::move(f));
    auto id = session->open("form.pdf", std::nullopt, make_pdf(), std::nullopt);
    ASSERT_TRUE(id);
    doc = session->get(*id);
  }
  std::shared_ptr<Probe> probe = std::make_shared<Probe>();
  std::shared_ptr<RunnerLog> log = std::make_shared<RunnerLog>();
  std::unique_ptr<Session> session;
  const Document* doc = nullptr;
};

TEST_F(XfaOpenTest, DynamicFormThatCannotBeLaidOut) {
  probe->xfa = true;
  // Covers both ways a layout can fail, a returned error and a thrown exception. Both must end as
  // a warning on a document that still opens; the exception's text is put in parentheses after
  // "failed unexpectedly".
  for (bool throws : {false, true}) {
    Features f = features();
    f.xfa.render_into = [throws](cos::Document&) -> std::expected<XfaReport, std::string> {
      if (throws) throw std::runtime_error("boom");
      return std::unexpected(std::string("the template has no subform"));
    };
    // This local session hides the fixture's member of the same name, so each round gets a fresh
    // session with its own render_into.
    Session session(std::move(f));
    auto id = session.open("dyn.pdf", std::nullopt, make_pdf(), std::nullopt);
    ASSERT_TRUE(id);
    const Document& doc = *session.get(*id);
    const std::string warning = throws ? "This dynamic XFA form could not be laid out: laying it out failed "
                                         "unexpectedly (boom)"
                                       : "This dynamic XFA form could not be laid out: the template has no subform";
    EXPECT_EQ(doc.warnings, std::vector<std::string>{warning});
    EXPECT_EQ(doc.info.warnings, std::vector<std::string>{warning});
    // With neither a layout nor a template kept, the form has nothing to run scripts on.
    EXPECT_FALSE(doc.xfa_layout);
    EXPECT_FALSE(doc.xfa_template);
  }
  // The log belongs to the fixture and both rounds add to it, so a single check after the loop
  // covers both.
  EXPECT_EQ(log->created, 0);
}

TEST_F(XfaOpenTest, EarlierLayoutIsNotLaidOutAgain) {
  probe->xfa = true;
  Features f = features();
  // The first member of the report is its warnings. The "w" serves as a mark: finding it in the
  // document later shows that this report was used and not the empty one from render_into.
  f.xfa.existing_layout = [](const cos::Document&) { return std::optional<XfaReport>(XfaReport{{"w"}, {}}); };
  f.xfa.render_into = [](cos::Document&) -> std::expected<XfaReport, std::string> {
    // ADD_FAILURE records the failure and goes on, so it can stand in a lambda that returns a
    // value, where FAIL or an ASSERT macro would not compile.
    ADD_FAILURE() << "laid out again";
    return XfaReport{};
  };
  session_with(std::move(f));
  ASSERT_TRUE(doc->xfa_layout);
  EXPECT_EQ(doc->xfa_layout->warnings, std::vector<std::string>{"w"});
  // Opening scripts ran: initialize and docReady, in form order.
  EXPECT_EQ(log->ran, (std::vector<std::string>{"initialize:a", "docReady:c"}));
  // Unlike the form that could not be laid out, this one keeps its template after the opening
  // scripts have run.
  EXPECT_TRUE(doc->xfa_template);
}

TEST_F(XfaOpenTest, StaticFormWhoseDataMatchesIsNotRewritten) {
  probe->xfa = false;
  Features f = features();
  f.forms.fields_with_adopted = [](const cos::Document&) {
    FieldList list;
    list.fields = {testing::form_field("name", FieldKind::Text, {"Ann"}),
                   testing::form_field("agree", FieldKind::CheckBox, {"Yes"}),
                   testing::form_field("pick", FieldKind::List, {"A", "B"})};
    list.fields[2].flags = 1u << 21;
    return list;
  };
  // Declared before the session whose features hold a reference to it, so it outlives them.
  std::vector<XfaDatum> seen;
  f.xfa.read_values = [&seen](const cos::Document&, const std::vector<XfaDatum>& data) {
    seen = data;
    // The data equals the fields except in form: " A \n\n B" has blanks around its lines and an
    // empty line between, yet must count as the list's A and B. "missing" names no field and must
    // be passed over without a write.
    return std::vector<XfaDataValue>{{"name", {XfaValue::Text{"Ann"}}},
                                     {"agree", {XfaValue::Check{true}}},
                                     {"pick", {XfaValue::Text{" A \n\n B"}}},
                                     {"missing", {XfaValue::Text{"x"}}}};
  };
  f.forms.set_value_without_scripts = [](cos::Document&, const std::string& name,
                                         const FieldValue&) -> std::expected<void, std::string> {
    ADD_FAILURE() << "wrote " << name;
    return {};
  };
  const auto bytes = make_pdf();
  Session session(std::move(f));
  auto id = *session.open("static.pdf", std::nullopt, bytes, std::nullopt);
  const Document& doc = *session.get(id);
  // Both sides are shared pointers, so this compares addresses: the document must keep the very
  // buffer it was opened from, not an equal copy.
  EXPECT_EQ(doc.bytes, bytes);
  EXPECT_TRUE(doc.info.warnings.empty());
  // The fields' data: a list box's values joined by a line feed.
  ASSERT_EQ(seen.size(), 3u);
  // The size check above must stay fatal, as these lines index into `seen`. The data comes in
  // field order, so index 2 is "pick" and its values A and B arrive as one text.
  EXPECT_EQ(seen[2].value, XfaValue{XfaValue::Text{"A\nB"}});
  // The check box's value "Yes" is handed over as a checked state, not as text.
  EXPECT_EQ(seen[1].value, XfaValue{XfaValue::Check{true}});
}

TEST_F(XfaOpenTest, ScriptsOffKeepTheTemplateAndRunNothing) {
  probe->xfa = false;
  Features f = features();
  // An optional that holds an empty report still means that a layout was found; std::nullopt would
  // mean that there was none.
  f.xfa.existing_layout = [](const cos::Document&) { return std::optional<XfaReport>(XfaReport{}); };
  Session session(std::move(f));
  // Set before open, because opening is what would run the scripts.
  session.scripts_off = true;
  auto id = *session.open("static.pdf", std::nullopt, make_pdf(), std::nullopt);
  EXPECT_TRUE(session.get(id)->xfa_template);
  EXPECT_EQ(log->created, 0);
}

TEST_F(XfaOpenTest, FailingAndRunawayScripts) {
  probe->xfa = false;
  Features f = features();
  f.xfa.existing_layout = [](const cos::Document&) { return std::optional<XfaReport>(XfaReport{}); };
  // Script "a" belongs to the first opening event. Its failure ends the run, so "docReady:c" must
  // be absent from the log.
  log->fail_on = "a";
  // Passes a copy, since the same features open a second session below.
  session_with(f);
  EXPECT_EQ(log->ran, std::vector<std::string>{"initialize:a"});
  EXPECT_EQ(doc->js_output.notices,
            std::vector<std::string>{"The form's scripts could not run: TypeError: x is undefined"});

  // Cleared so that the second opening shows the time limit alone. `ran` is not cleared and still
  // holds entries of the first opening, so it is not compared again.
  log->fail_on.reset();
  log->too_long = true;
  session_with(f);
  // Dropping the template is how the scripts stay off for this document, as the notice tells the
  // user.
  EXPECT_FALSE(doc->xfa_template);
  EXPECT_EQ(doc->js_output.notices,
            std::vector<std::string>{"A script of this form ran too long and was abandoned; the form's scripts are "
                                     "off for this document (reopen it to run them again)"});
}

// A static form whose fields the form library lists as `fields`, and whose
// datasets hold `data`; writing a value stores it in a new object.
Features static_form(const std::shared_ptr<Probe>& probe, std::vector<FormField> fields,
                     std::vector<XfaDataValue> data) {
  probe->xfa = false;
  // The probe's list stays as given here: the writer below adds an object to the graph but does
  // not change the values the probe reports.
  probe->form_fields = std::move(fields);
  Features f = probed_features(probe);
  // The answer is fixed and ignores the data asked about, so the caller must name the entries
  // after the fields to have them matched.
  f.xfa.read_values = [data](const cos::Document&, const std::vector<XfaDatum>&) { return data; };
  f.forms.set_value_without_scripts = [](cos::Document& graph, const std::string& name,
                                         const FieldValue&) -> std::expected<void, std::string> {
    // A name reserved for the error path: a field called "refused" cannot be written, while other
    // names succeed.
    if (name == "refused") return std::unexpected(std::string("read-only"));
    // The new dictionary is a real change to the graph, so the file written from it is longer than
    // its source, which the tests can measure.
    graph.add(cos::Dict{{"T", cos::Object(cos::PdfString(name))}});
    return {};
  };
  return f;
}

TEST(XfaDataTest, ValuesTakenFromTheDatasetsAreNamed) {
  struct Case {
    int changed;
    std::string warning;
  } cases[] = {
      {1, "1 form field value were taken from this form's XFA data (filled in by another viewer): f1"},
      {7,
       "7 form field values were taken from this form's XFA data (filled in by another viewer): f1, f2, f3, f4, "
       "f5 and 2 more"},
  };
  // With 7 changed fields the warning names the first five, f1 to f5, and sums up the rest as 7 -
  // 5 = 2 more. With one it names f1 alone and has no tail.
  for (const Case& c : cases) {
    auto probe = std::make_shared<Probe>();
    std::vector<FormField> fields;
    std::vector<XfaDataValue> data;
    for (int i = 1; i <= c.changed; ++i) {
      const std::string name = "f" + std::to_string(i);
      fields.push_back(testing::form_field(name, FieldKind::Text, {"old"}));
      // Differs from the field's "old", so each of these fields needs a write.
      data.push_back({name, {XfaValue::Text{"new"}}});
    }
    // A write that fails is not counted.
    fields.push_back(testing::form_field("refused", FieldKind::Text));
    // Its data differs from the field too, so a write is tried and refused. Counting it would turn
    // 1 into 2 and 7 into 8 in the expected warnings.
    data.push_back({"refused", {XfaValue::Text{"new"}}});
    const auto source = make_pdf();
    Session session(static_form(probe, fields, data));
    auto id = session.open("static.pdf", std::nullopt, source, std::nullopt);
    ASSERT_TRUE(id);
    const Document& doc = *session.get(*id);
    EXPECT_EQ(doc.info.warnings, std::vector<std::string>{c.warning});
    EXPECT_EQ(doc.warnings, std::vector<std::string>{c.warning});
    // The document is the rewritten file, read afresh.
    EXPECT_NE(doc.bytes, source);
    EXPECT_GT(doc.bytes->size(), source->size());
    // The graph must read from the same buffer the document holds. Together with an empty overlay
    // this shows that the values are part of the file now and not changes still waiting to be
    // saved.
    EXPECT_EQ(doc.editor->graph.source(), doc.bytes);
    EXPECT_TRUE(doc.editor->graph.overlay().empty());
    EXPECT_EQ(doc.info.file_size, doc.bytes->size());
    // The latest pool must be built on the rewritten bytes; one still holding the source would
    // show the old values.
    EXPECT_EQ(probe->pools.back().bytes, doc.bytes);
  }
}

TEST(XfaDataTest, RewrittenFileThatCannotBeInspectedKeepsTheFile) {
  auto probe = std::make_shared<Probe>();
  Features f = static_form(probe, {testing::form_field("f1", FieldKind::Text)}, {{"f1", {XfaValue::Text{"x"}}}});
  // Copies the writer before it is replaced. Calling the member from inside the new lambda would
  // call that lambda itself.
  auto write = f.forms.set_value_without_scripts;
  f.forms.set_value_without_scripts = [probe, write](cos::Document& graph, const std::string& name,
                                                     const FieldValue& value) {
    // Raised during the write and not before opening, so the first inspection of the source
    // succeeds and just the inspection of the rewritten file is refused.
    probe->fail_inspection = true;
    return write(graph, name, value);
  };
  const auto source = make_pdf();
  Session session(std::move(f));
  auto id = session.open("static.pdf", std::nullopt, source, std::nullopt);
  ASSERT_TRUE(id);
  const Document& doc = *session.get(*id);
  // The same buffer as before: when the rewritten file is refused, the document falls back to the
  // source, and a warning gives the reason.
  EXPECT_EQ(doc.bytes, source);
  EXPECT_EQ(doc.info.warnings,
            std::vector<std::string>{"The values in this form's XFA data could not be applied: the file is not a "
                                     "readable PDF: inspection refused"});
}

TEST_F(XfaOpenTest, DynamicFormIsLaidOutOnceAndFoundAgainInTheSavedFile) {
  probe->xfa = true;
  probe->form_fields = {testing::form_field("name", FieldKind::Text), testing::form_field("sig", FieldKind::Signature)};
  // Shared pointers, because the features are copied into two sessions and both copies must add to
  // the same record and counter.
  auto redrawn = std::make_shared<std::vector<std::string>>();
  auto laid_out = std::make_shared<int>(0);
  Features f = features();
  // The layout leaves its record in the catalog.
  f.xfa.existing_layout = [](const cos::Document& graph) -> std::optional<XfaReport> {
    auto catalog = graph.get(*graph.root());
    // A catalog without the key means that the form was never laid out, which sends opening on to
    // render_into. That function sets the key, so a file written after it is recognised here.
    if (!catalog->dict_of() || !catalog->dict_of()->contains("LVLayout")) return std::nullopt;
    return XfaReport{{"found"}, {}};
  };
  f.xfa.render_into = [laid_out](cos::Document& graph) -> std::expected<XfaReport, std::string> {
    ++*laid_out;
    const cos::ObjRef root = *graph.root();
    auto updated =
        graph.update_dict(root.num, root.gen, [](cos::Dict& d) { d.set("LVLayout", cos::Object(std::int64_t{1})); });
    // The graph reports an error object, while a layout reports plain text, hence the conversion.
    if (!updated) return std::unexpected(updated.error().display());
    return XfaReport{{"laid out"}, {}};
  };
  f.forms.redraw_field = [redrawn](cos::Document&, const std::string& name) -> std::expected<void, std::string> {
    redrawn->push_back(name);
    return {};
  };
  const auto source = make_pdf();
  session = std::make_unique<Session>(f);
  auto id = *session->open("dyn.pdf", std::nullopt, source, std::nullopt);
  const Document& first = *session->get(id);
  ASSERT_TRUE(first.xfa_layout);
  EXPECT_EQ(first.xfa_layout->warnings, std::vector<std::string>{"laid out"});
  EXPECT_NE(first.bytes, source);
  // An unsigned signature field is drawn too.
  EXPECT_EQ(*redrawn, (std::vector<std::string>{"name", "sig"}));
  EXPECT_EQ(*laid_out, 1);

  // Opened again from the written bytes: the earlier layout is found.
  const auto saved = first.bytes;
  // A second session with the same features and nothing carried over from the first but the saved
  // bytes, so the layout can be found through the catalog alone.
  Session again(f);
  auto second = again.open("dyn.pdf", std::nullopt, saved, std::nullopt);
  ASSERT_TRUE(second);
  EXPECT_EQ(*laid_out, 1);
  // The same buffer again: finding a layout must not cause a rewrite.
  EXPECT_EQ(again.get(*second)->bytes, saved);
  // "found" comes from existing_layout and "laid out" from render_into, so the text tells which of
  // the two supplied the report.
  EXPECT_EQ(again.get(*second)->xfa_layout->warnings, std::vector<std::string>{"found"});
}

TEST_F(XfaOpenTest, ScriptsThatChangeTheFormOnOpening) {
  probe->xfa = false;
  Features f = features();
  f.xfa.existing_layout = [](const cos::Document&) { return std::optional<XfaReport>(XfaReport{}); };
  // Replaces the fixture's factory, so neither the budget check nor the `created` counter applies
  // in this test.
  f.xfa.runner = [log = log](cos::Document& copy, const XfaTemplate&, JsOutput&, std::chrono::milliseconds) {
    // The scripts write a value.
    copy.add(cos::Dict{});
    class Changing : public FakeRunner {
     public:
      using FakeRunner::FakeRunner;
      // The counts are what the warning is worded from: two field values and zeros for the rest
      // give "2 field values". The object added above is the change that makes the file differ.
      std::expected<XfaChanges, std::string> finish() override { return XfaChanges{2, 0, 0}; }
    };
    return std::make_unique<Changing>(log);
  };
  const auto source = make_pdf();
  session = std::make_unique<Session>(f);
  auto id = *session->open("form.pdf", std::nullopt, source, std::nullopt);
  const Document& doc = *session->get(id);
  EXPECT_NE(doc.bytes, source);
  EXPECT_EQ(doc.info.warnings,
            std::vector<std::string>{
                "This form's scripts changed it on opening (2 field values); saving keeps those changes"});
  // A successful change is told as a warning of the document; notices are for scripts that failed
  // or were stopped.
  EXPECT_TRUE(doc.js_output.notices.empty());
}

// A one-page document whose XFA stream is `xdp` and asks to be laid out.
cos::SharedBuffer xfa_pdf(const std::string& xdp) {
  // The bodies are numbered from 1 in the order given, and the references rely on it: 4 is the
  // form dictionary and 5 the XFA stream. /Fields is empty, so fields found after opening come
  // from the layout.
  return testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /NeedsRendering true >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
       "<< /Fields [] /XFA 5 0 R >>", testing::stream_body("", xdp)},
      "/Root 1 0 R");
}

// A dynamic form of a heading and one field, whose data holds the field's
// value, as the real XFA library lays it out.
cos::SharedBuffer dynamic_form_pdf() {
  // The data nests <name> in <form1> just as the template nests the field in its subform; the
  // equal names are what bind "Ann" to the field. The heading is a draw element, so it does not
  // count as a field.
  const std::string xdp =
      "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'>"
      "<subform name='form1' layout='tb'><pageSet><pageArea><contentArea w='8in' h='10in'/></pageArea></pageSet>"
      "<draw name='title' w='200pt' h='20pt'><value><text>Claim form</text></value></draw>"
      "<field name='name' w='200pt' h='20pt'/></subform></template>"
      "<xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><xfa:data><form1><name>Ann</name></form1>"
      "</xfa:data></xfa:datasets></xdp:xdp>";
  return xfa_pdf(xdp);
}

TEST(XfaLibraryTest, DynamicFormOpensLaidOutAndSavedIsNotLaidOutAgain) {
  // Built without features of its own, so the real libraries do the work from here on instead of
  // the fakes.
  Session session;
  auto id = session.open("dyn.pdf", std::nullopt, dynamic_form_pdf(), std::nullopt);
  ASSERT_TRUE(id);
  const Document& doc = *session.get(*id);
  ASSERT_TRUE(doc.xfa_layout);
  EXPECT_EQ(doc.xfa_layout->pages, 1u);
  EXPECT_EQ(doc.xfa_layout->fields, 1u);
  ASSERT_EQ(doc.fields->size(), 1u);
  EXPECT_EQ(doc.fields->front().values, std::vector<std::string>{"Ann"});
  // This template carries no scripts, and none is kept.
  EXPECT_FALSE(doc.xfa_template);

  // Filled, saved and opened again: the record is found, nothing is laid out.
  ASSERT_TRUE(session.apply(*id, Edit::FillField{doc.fields->front().name, FieldValue{FieldValue::Text{"Bob"}}}));
  auto saved = session.save_bytes(*id);
  ASSERT_TRUE(saved);
  Session again;
  auto reopened = again.open("dyn.pdf", std::nullopt, *saved, std::nullopt);
  ASSERT_TRUE(reopened);
  const Document& second = *again.get(*reopened);
  // Compares pointers: opening the saved file must neither lay it out nor take values from its
  // data again, as either would give a new buffer. "Bob" below shows that the older "Ann" did not
  // come back.
  EXPECT_EQ(second.bytes, *saved);
  ASSERT_TRUE(second.xfa_layout);
  EXPECT_EQ(second.xfa_layout->fields, 1u);
  EXPECT_EQ(second.fields->front().values, std::vector<std::string>{"Bob"});
}

// Opens `bytes` and saves it as a save in place does; the saved bytes and
// the opened document's warnings.
std::pair<cos::SharedBuffer, std::vector<std::string>> opened_and_saved(const cos::SharedBuffer& bytes) {
  Session session;
  auto id = session.open("form.pdf", std::nullopt, bytes, std::nullopt);
  EXPECT_TRUE(id);
  // An ASSERT macro cannot be used in a function that returns a value, so a failure is recorded
  // and a null buffer returned, which the caller then asserts on.
  if (!id) return {};
  auto saved = session.save_bytes(*id);
  EXPECT_TRUE(saved);
  if (!saved) return {};
  // The warnings are copied into the result while the session that owns the document still lives.
  return {*saved, session.get(*id)->warnings};
}

// A form filled by another viewer, saved and saved again with nothing
// changed: the second save writes nothing, and no value is taken from the
// data again, because the laid-out fields already agree with it.
void saved_twice_unchanged(const cos::SharedBuffer& source) {
  const auto [first, laid_out] = opened_and_saved(source);
  ASSERT_TRUE(first);
  const auto [second, warnings] = opened_and_saved(first);
  ASSERT_TRUE(second);
  // Compares the contents, byte by byte, since the two buffers come from separate sessions and are
  // never the same object.
  EXPECT_EQ(*second, *first);
  // Other warnings may appear. Just the one saying that values were taken from the data would show
  // that fields and data disagree after a save.
  for (const std::string& warning : warnings)
    EXPECT_EQ(warning.find("were taken from this form's XFA data"), std::string::npos) << warning;
}

// A list whose items come from the data, left empty, and a name whose data
// ends in a blank.
TEST(XfaLibraryTest, FilledFormSavedAgainUnchangedWritesNothing) {
  // Both fields are chosen for values that could differ from their data by a trifle: a list with
  // an item to offer but nothing chosen, and "Johanna " with its final blank. Neither may be taken
  // for a change on the second opening.
  const std::string xdp =
      "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'>"
      "<subform name='form1' layout='tb'><pageSet><pageArea><contentArea w='8in' h='10in'/></pageArea></pageSet>"
      "<field name='kind' w='200pt' h='20pt'><ui><choiceList/></ui>"
      "<bindItems ref='xfa.datasets.lists.kind[*]' labelRef='$' valueRef='code'/></field>"
      "<field name='name' w='200pt' h='20pt'/></subform></template>"
      "<xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><xfa:data><form1><kind/>"
      "<name>Johanna </name></form1></xfa:data><lists><kind code='01'>Married</kind></lists></xfa:datasets>"
      "</xdp:xdp>";
  saved_twice_unchanged(xfa_pdf(xdp));
}

// The filled form of the findings; null when it is not there.
cos::SharedBuffer filled_finding() {
  const std::filesystem::path finding =
      std::filesystem::path(TAVREL_CORPUS_DIR).parent_path() / "findings" / "xfa-dynamic-form-filled.pdf";
  auto bytes = platform::read_file(finding, std::size_t{64} << 20);
  // A file that cannot be read, for whatever reason, gives null, and the tests that use it skip
  // instead of failing.
  if (!bytes) return nullptr;
  return std::make_shared<const cos::Buffer>(bytes->begin(), bytes->end());
}

TEST(XfaLibraryTest, FilledFindingSavedAgainUnchangedWritesNothing) {
  const cos::SharedBuffer finding = filled_finding();
  if (!finding) GTEST_SKIP() << "no filled form among the findings";
  saved_twice_unchanged(finding);
}

// The options and values of the listed fields of a document opened.
std::vector<std::string> choices_of(const cos::SharedBuffer& bytes, const std::vector<std::string>& names) {
  Session session;
  auto id = session.open("form.pdf", std::nullopt, bytes, std::nullopt);
  EXPECT_TRUE(id);
  if (!id || !session.get(*id)->fields) return {};
  std::vector<std::string> out;
  // Lines follow the order of `names`, not that of the document. A name without a field adds no
  // line, so the caller's comparison fails by its length.
  for (const std::string& name : names)
    for (const FormField& f : *session.get(*id)->fields) {
      if (f.name != name) continue;
      std::string line = fmt::format("{}: {} options", name, f.options.size());
      // Shows at most three options, enough to check code and label without listing hundreds; the
      // full count is already in the line.
      for (std::size_t i = 0; i < std::min<std::size_t>(f.options.size(), 3); ++i)
        line += fmt::format(" {}={}", f.options[i].first, f.options[i].second);
      // The dash stands for a field with no values at all; a value that is an empty string would
      // print as nothing.
      line += fmt::format(", value {}", f.values.empty() ? "-" : f.values.front());
      out.push_back(line);
    }
  return out;
}

// Lists whose items come from a list of the datasets outside the data, with
// codes in an attribute and names as text, as filled forms carry them: each
// offers those items and chooses its data's code; saved twice unchanged, the
// form writes nothing and its data and fields agree.
TEST(XfaLibraryTest, ListsOfferTheItemsOfTheData) {
  // Both fields share this binding: the label is the item's text and the value its "lic"
  // attribute, so <Province lic='11'>BC</Province> becomes the option 11=BC.
  const std::string list =
      "<ui><choiceList/></ui><items save='1'/><bindItems "
      "ref='xfa.datasets.LOVFile.LOV.ProvinceList.Province[*]' labelRef='$' valueRef='lic'/>";
  const std::string xdp =
      "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'>"
      "<subform name='form1' layout='tb'><pageSet><pageArea><contentArea w='8in' h='10in'/></pageArea></pageSet>"
      "<field name='province' w='200pt' h='20pt'>" +
      list + "</field><field name='other' w='200pt' h='20pt'>" + list +
      "</field></subform></template><xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><LOVFile><LOV>"
      "<ProvinceList><Province lic=''/><Province lic='11'>BC</Province><Province lic='07'>MB</Province>"
      "</ProvinceList></LOV></LOVFile><xfa:data><form1><province>11</province><other/></form1></xfa:data>"
      "</xfa:datasets></xdp:xdp>";
  // The first Province has neither code nor text but still counts as an item, and prints as a bare
  // "=". So there are 3 options, not 2. The empty <other/> chooses none of them, not even the
  // blank one.
  EXPECT_EQ(choices_of(xfa_pdf(xdp), {"province", "other"}),
            (std::vector<std::string>{"province: 3 options = 11=BC 07=MB, value 11",
                                      "other: 3 options = 11=BC 07=MB, value -"}));
  saved_twice_unchanged(xfa_pdf(xdp));
}

TEST(XfaLibraryTest, FilledFindingListsOfferTheItemsOfTheData) {
  const cos::SharedBuffer finding = filled_finding();
  if (!finding) GTEST_SKIP() << "no filled form among the findings";
  // The counts cover the whole lists, 14 and 262 options, while the text shows the first three, of
  // which the first is a blank item.
  EXPECT_EQ(choices_of(finding, {"TypeOfRelationship", "ProvinceState", "Country_1"}),
            (std::vector<std::string>{"TypeOfRelationship: 3 options = 03=Common-Law 01=Married, value -",
                                      "ProvinceState: 14 options = 09=AB 11=BC, value -",
                                      "Country_1: 262 options = 252=Afghanistan 401=Aland Island, value -"}));
}

// A filled dynamic form whose page holds two groups of four radio buttons
// and a table of five rows from the data, two fields to a row.
cos::SharedBuffer radio_and_rows_pdf() {
  std::string groups;
  for (int g = 0; g < 2; ++g) {
    // The groups stand side by side at x = 0 and 200. Four buttons of 20pt each, at y = 0, 20, 40
    // and 60, end at 80, above the table that starts at 100.
    groups += fmt::format("<exclGroup name='choice{}' x='{}pt' y='0pt'>", g, 200 * g);
    for (int r = 0; r < 4; ++r)
      groups += fmt::format(
          "<field name='opt{0}' x='0pt' y='{1}pt' w='80pt' h='20pt'><ui><checkButton shape='round'/></ui><items>"
          "<text>v{0}</text></items></field>",
          r, 20 * r);
    groups += "</exclGroup>";
  }
  std::string rows;
  // Each value names its column and row, a0 and b0 to a4 and b4, so a value laid out in the wrong
  // place can be told. The template has a single Row without an upper limit, repeated for each of
  // these.
  for (int i = 0; i < 5; ++i) rows += fmt::format("<Row><a>a{0}</a><b>b{0}</b></Row>", i);
  const std::string xdp =
      "<xdp:xdp xmlns:xdp='http://ns.adobe.com/xdp/'><template xmlns='http://www.xfa.org/schema/xfa-template/3.3/'>"
      "<subform name='form1' layout='tb'><pageSet><pageArea><contentArea w='8in' h='10in'/></pageArea></pageSet>"
      "<subform name='page' w='8in' h='10in'>" +
      groups +
      "<subform name='T' layout='table' columnWidths='200pt 200pt' y='100pt'><subform name='Row' layout='row'>"
      "<occur max='-1'/><field name='a' h='20pt'/><field name='b' h='20pt'/></subform></subform></subform>"
      "</subform></template><xfa:datasets xmlns:xfa='http://www.xfa.org/schema/xfa-data/1.0/'><xfa:data><form1>"
      "<page><choice1>v2</choice1><T>" +
      rows + "</T></page></form1></xfa:data></xfa:datasets></xdp:xdp>";
  return xfa_pdf(xdp);
}

TEST(XfaLibraryTest, EveryRadioAndEveryRowOfTheDataIsAField) {
  Session session;
  auto id = session.open("rows.pdf", std::nullopt, radio_and_rows_pdf(), std::nullopt);
  ASSERT_TRUE(id);
  const Document& doc = *session.get(*id);
  ASSERT_TRUE(doc.xfa_layout);
  EXPECT_EQ(doc.xfa_layout->pages, 1u);
  // Two radio groups and ten fields of the rows.
  EXPECT_EQ(doc.xfa_layout->fields, 12u);
  ASSERT_TRUE(doc.fields);
  std::vector<std::string> seen;
  for (const FormField& f : *doc.fields)
    seen.push_back(fmt::format("{} {} {}", f.name, f.widgets.size(), f.values.empty() ? "-" : f.values.front()));
  // Each entry is name, number of widgets, value. A radio group is one field with four widgets;
  // choice0 has no data and shows a dash. Repeated rows need unique names, so the first keeps "a"
  // and the second becomes "a_1" with the value a1.
  EXPECT_EQ(seen, (std::vector<std::string>{"choice0 4 -", "choice1 4 v2", "a 1 a0", "b 1 b0", "a_1 1 a1", "b_1 1 b1",
                                            "a_2 1 a2", "b_2 1 b2", "a_3 1 a3", "b_3 1 b3", "a_4 1 a4", "b_4 1 b4"}));
}

TEST(XfaChangesTest, Describe) {
  // The extra parentheses keep the preprocessor from splitting the braces at their commas into
  // several macro arguments.
  EXPECT_EQ((XfaChanges{1, 0, 0}.describe()), "1 field value");
  // A count of zero is left out entirely, so no mention of rows appears between the values and the
  // objects.
  EXPECT_EQ((XfaChanges{1, 0, 2}.describe()), "1 field value, 2 shown, hidden or locked objects");
  EXPECT_EQ((XfaChanges{2, 1, 3}.describe()),
            "2 field values, 1 added or removed row, 3 shown, hidden or locked objects");
  // Zero in each count is the state FakeRunner reports by default, meaning that there is nothing
  // to describe.
  EXPECT_TRUE((XfaChanges{}.all_zero()));
}

}  // namespace
}  // namespace tavrel::engine
