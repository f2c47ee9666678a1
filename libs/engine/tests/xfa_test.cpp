// Opening XFA forms: layout, data taken from the datasets, opening scripts.
#include <gtest/gtest.h>

#include "cos/document.h"
#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

using testing::make_pdf;
using testing::Probe;
using testing::probed_features;

struct RunnerLog {
  std::vector<std::string> ran;
  std::optional<std::string> fail_on;
  bool too_long = false;
  int created = 0;
};

class FakeRunner : public XfaRunner {
 public:
  explicit FakeRunner(std::shared_ptr<RunnerLog> log) : log_(std::move(log)) {}
  std::vector<Event> live_events() override {
    return {{"initialize", std::string("a")}, {"click", std::string("b")}, {"docReady", std::string("c")}};
  }
  std::optional<std::vector<Event>> events_of(const std::string&, const std::string&) override { return {}; }
  std::optional<std::string> value_of(const std::string&) override { return std::nullopt; }
  std::expected<std::optional<Outcome>, std::string> run(const Event& event, const std::string&) override {
    auto name = std::any_cast<std::string>(event.script);
    log_->ran.push_back(event.activity + ":" + name);
    if (log_->fail_on == name) return std::unexpected(std::string("TypeError: x is undefined"));
    return Outcome{};
  }
  std::expected<void, std::string> calculates() override { return {}; }
  std::expected<XfaChanges, std::string> finish() override { return XfaChanges{}; }
  bool ran_too_long() const override { return log_->too_long; }

 private:
  std::shared_ptr<RunnerLog> log_;
};

class XfaOpenTest : public ::testing::Test {
 protected:
  Features features() {
    Features f = probed_features(probe);
    f.xfa.template_of = [](const cos::Document&) -> std::expected<XfaTemplate, std::string> {
      return std::make_shared<int>(1);
    };
    f.xfa.has_scripts = [](const XfaTemplate&) { return true; };
    f.xfa.runner = [log = log](cos::Document&, const XfaTemplate&, JsOutput&, std::chrono::milliseconds budget) {
      EXPECT_EQ(budget, std::chrono::milliseconds(3000));
      ++log->created;
      return std::make_unique<FakeRunner>(log);
    };
    return f;
  }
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
  for (bool throws : {false, true}) {
    Features f = features();
    f.xfa.render_into = [throws](cos::Document&) -> std::expected<XfaReport, std::string> {
      if (throws) throw std::runtime_error("boom");
      return std::unexpected(std::string("the template has no subform"));
    };
    Session session(std::move(f));
    auto id = session.open("dyn.pdf", std::nullopt, make_pdf(), std::nullopt);
    ASSERT_TRUE(id);
    const Document& doc = *session.get(*id);
    const std::string warning = throws ? "This dynamic XFA form could not be laid out: laying it out failed "
                                         "unexpectedly (boom)"
                                       : "This dynamic XFA form could not be laid out: the template has no subform";
    EXPECT_EQ(doc.warnings, std::vector<std::string>{warning});
    EXPECT_EQ(doc.info.warnings, std::vector<std::string>{warning});
    EXPECT_FALSE(doc.xfa_layout);
    EXPECT_FALSE(doc.xfa_template);
  }
  EXPECT_EQ(log->created, 0);
}

TEST_F(XfaOpenTest, EarlierLayoutIsNotLaidOutAgain) {
  probe->xfa = true;
  Features f = features();
  f.xfa.existing_layout = [](const cos::Document&) { return std::optional<XfaReport>(XfaReport{{"w"}, {}}); };
  f.xfa.render_into = [](cos::Document&) -> std::expected<XfaReport, std::string> {
    ADD_FAILURE() << "laid out again";
    return XfaReport{};
  };
  session_with(std::move(f));
  ASSERT_TRUE(doc->xfa_layout);
  EXPECT_EQ(doc->xfa_layout->warnings, std::vector<std::string>{"w"});
  // Opening scripts ran: initialize and docReady, in form order.
  EXPECT_EQ(log->ran, (std::vector<std::string>{"initialize:a", "docReady:c"}));
  EXPECT_TRUE(doc->xfa_template);
}

TEST_F(XfaOpenTest, StaticFormWhoseDataMatchesIsNotRewritten) {
  probe->xfa = false;
  Features f = features();
  f.forms.fields_with_adopted = [](const cos::Document&) {
    FieldList list;
    list.fields = {FormField{"name", FieldKind::Text, 0, {"Ann"}}, FormField{"agree", FieldKind::CheckBox, 0, {"Yes"}},
                   FormField{"pick", FieldKind::List, 1u << 21, {"A", "B"}}};
    return list;
  };
  std::vector<XfaDatum> seen;
  f.xfa.read_values = [&seen](const cos::Document&, const std::vector<XfaDatum>& data) {
    seen = data;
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
  EXPECT_EQ(doc.bytes, bytes);
  EXPECT_TRUE(doc.info.warnings.empty());
  // The fields' data: a list box's values joined by a line feed.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].value, XfaValue{XfaValue::Text{"A\nB"}});
  EXPECT_EQ(seen[1].value, XfaValue{XfaValue::Check{true}});
}

TEST_F(XfaOpenTest, ScriptsOffKeepTheTemplateAndRunNothing) {
  probe->xfa = false;
  Features f = features();
  f.xfa.existing_layout = [](const cos::Document&) { return std::optional<XfaReport>(XfaReport{}); };
  Session session(std::move(f));
  session.scripts_off = true;
  auto id = *session.open("static.pdf", std::nullopt, make_pdf(), std::nullopt);
  EXPECT_TRUE(session.get(id)->xfa_template);
  EXPECT_EQ(log->created, 0);
}

TEST_F(XfaOpenTest, FailingAndRunawayScripts) {
  probe->xfa = false;
  Features f = features();
  f.xfa.existing_layout = [](const cos::Document&) { return std::optional<XfaReport>(XfaReport{}); };
  log->fail_on = "a";
  session_with(f);
  EXPECT_EQ(log->ran, std::vector<std::string>{"initialize:a"});
  EXPECT_EQ(doc->js_output.notices,
            std::vector<std::string>{"The form's scripts could not run: TypeError: x is undefined"});

  log->fail_on.reset();
  log->too_long = true;
  session_with(f);
  EXPECT_FALSE(doc->xfa_template);
  EXPECT_EQ(doc->js_output.notices,
            std::vector<std::string>{"A script of this form ran too long and was abandoned; the form's scripts are "
                                     "off for this document (reopen it to run them again)"});
}

TEST(XfaChangesTest, Describe) {
  EXPECT_EQ((XfaChanges{1, 0, 0}.describe()), "1 field value");
  EXPECT_EQ((XfaChanges{2, 1, 3}.describe()),
            "2 field values, 1 added or removed row, 3 shown, hidden or locked objects");
  EXPECT_TRUE((XfaChanges{}.all_zero()));
}

}  // namespace
}  // namespace tavrel::engine
