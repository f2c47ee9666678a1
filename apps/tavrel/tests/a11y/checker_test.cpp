// The accessibility checker on the desktop: the panel over made-up reports,
// the options and their dialog, the panel's actions over real documents, the
// report file, and the count agreeing with the console's.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>

#include "a11y/checker.h"
#include "a11y/tagged_pdf.h"
#include "app/tavrel_app.h"
#include "dialogs/result_apply.h"
#include "peer_tools.h"
#include "recording_app.h"
#include "test_files.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using a11y::Rule;
using a11y::Status;
using a11y_ui::A11yOptions;
using a11y_ui::A11yState;
using a11y_ui::PanelAction;

// Every rule Passed except those given.
a11y::Report report_of(std::initializer_list<std::pair<Rule, Status>> changed,
                       std::vector<a11y::Finding> title_findings = {}) {
  // Results are pushed in the order of Rule::at(n), so a rule's number is also its index in
  // results; the lines below and CheckApp::result index by that cast. A list that left a rule out
  // would shift the ones after it.
  a11y::Report report;
  for (std::size_t n = 0; n < Rule::kCount; ++n) report.results.push_back({{}, Status::Passed, Rule::at(n)});
  for (const auto& [rule, status] : changed) report.results[static_cast<std::size_t>(rule)].status = status;
  // The findings go to Title whatever its status, so a caller that passes some also has to mark
  // Title as Failed if the row is to look like a real failure.
  report.results[static_cast<std::size_t>(Rule::Title)].findings = std::move(title_findings);
  return report;
}

// The accessible name of a rule's row. The status is part of it, so a lookup has to give the
// status the row has at that moment.
std::string row_label(Rule rule, Status status) {
  return std::string(rule.name()) + " - " + std::string(status.word());
}

// The panel drawn alone on the harness over a state.
struct PanelFrames {
  ui::Harness h{{420, 1600}};
  A11yState state;
  // The same id that show() files the report under; a test sets another id here to make the held
  // report belong to a different document.
  std::optional<engine::DocId> active = engine::DocId{1};
  std::optional<PanelAction> last;
  void frame() {
    h.frame([&](ui::Ui& ui) {
      // A frame without an action leaves last alone, so the second frame of click() does not wipe
      // what the first returned. It also means that last keeps an earlier action when a click
      // yields none.
      if (auto a = a11y_ui::panel(ui, ui::Tokens::get(ui.ctx()), state, active)) last = a;
    });
  }
  void show(a11y::Report report) {
    state.report.emplace(engine::DocId{1}, std::move(report));
    frame();
    frame();
  }
  // Compares a whole painted text, not a part of it: "1 issue" is not satisfied by "Document (1
  // issue)".
  bool shows(std::string_view text) const {
    return std::ranges::any_of(h.shapes(), [&](const ui::PaintedShape& s) {
      return s.kind == ui::PaintedShape::Kind::Text && s.text == text;
    });
  }
  bool any_red() const {
    return std::ranges::any_of(h.shapes(), [](const ui::PaintedShape& s) {
      return s.kind == ui::PaintedShape::Kind::Text && s.color == ui::Color32{215, 55, 63, 255};
    });
  }
  void click(std::string_view label) {
    const ui::AccessNode* n = testing::widget(h, label, ui::Role::Button);
    // A failed assertion here returns from click() alone; the calling test goes on with the state
    // and last as they were.
    ASSERT_NE(n, nullptr) << label;
    // The request is taken up by the next frame, and what it changed is drawn in the one after,
    // hence two frames.
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frame();
    frame();
  }
};

TEST(A11yPanel, CountsIssuesByFailedResultsOnly) {
  // Manual and Skipped results leave the count alone. In the third case three rules fail but the
  // category shows two, because Title and PrimaryLanguage belong to Document and TabOrder does
  // not.
  const struct {
    std::vector<std::pair<Rule, Status>> results;
    std::string_view summary;
    std::string_view document;
    bool red;
  } cases[] = {
      {{{Rule::ColorContrast, Status::Manual}, {Rule::Bookmarks, Status::Manual}},
       "No issues found",
       "Document",
       false},
      {{{Rule::Title, Status::Failed}, {Rule::ColorContrast, Status::Skipped}}, "1 issue", "Document (1 issue)", true},
      {{{Rule::Title, Status::Failed}, {Rule::PrimaryLanguage, Status::Failed}, {Rule::TabOrder, Status::Failed}},
       "3 issues",
       "Document (2 issues)",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    PanelFrames p;
    // report_of takes an initializer list, which cannot be made from the case's vector, so the
    // statuses are set afterwards by the same index.
    a11y::Report report = report_of({});
    for (const auto& [rule, status] : c.results) report.results[static_cast<std::size_t>(rule)].status = status;
    // Passes a copy, since the loop over the rows below still reads report.
    p.show(report);
    EXPECT_TRUE(p.shows(c.summary));
    EXPECT_TRUE(p.shows(c.document));
    EXPECT_EQ(p.any_red(), c.red);
    // Every rule has its row, named with its status word.
    for (const a11y::RuleResult& r : report.results) EXPECT_NE(p.h.node(row_label(r.rule, r.status)), nullptr);
  }
}

TEST(A11yPanel, RowsOpenOnFindingsCategoriesFoldAndOtherDocumentsAreUnchecked) {
  PanelFrames p;
  // Title gets one finding on page index 0 and one without a page, so that both kinds of finding
  // line are drawn; PrimaryLanguage fails with none.
  p.show(report_of({{Rule::Title, Status::Failed}, {Rule::PrimaryLanguage, Status::Failed}},
                   {{0, "the title is missing"}, {std::nullopt, "no display title"}}));
  // Without findings a row opens nothing.
  p.click(row_label(Rule::PrimaryLanguage, Status::Failed));
  EXPECT_TRUE(p.state.open.empty());
  p.click(row_label(Rule::Title, Status::Failed));
  EXPECT_EQ(p.state.open, std::set<Rule>{Rule::Title});
  EXPECT_TRUE(p.shows("no display title"));
  // A finding with a page goes there.
  p.click("the title is missing");
  // The page is the finding's own zero-based index, so 0 means the first page.
  EXPECT_EQ(p.last, (PanelAction{PanelAction::Kind::GoToPage, Rule::Title, 0}));
  p.click(row_label(Rule::Title, Status::Failed));
  EXPECT_TRUE(p.state.open.empty());
  EXPECT_FALSE(p.shows("no display title"));
  // The chevron folds the category away.
  p.click("Collapse");
  // The button's label names no category, so this also confirms that the chevron found was the one
  // of Document. A folded category's rows leave the access tree altogether, which the null node
  // below shows.
  EXPECT_TRUE(p.state.collapsed.contains(a11y::Category::Document));
  EXPECT_EQ(p.h.node(row_label(Rule::Title, Status::Failed)), nullptr);
  p.click("Check again");
  EXPECT_EQ(p.last, PanelAction{PanelAction::Kind::CheckAgain});

  // The report stays in the state under id 1; the panel has to compare ids and offer a first check
  // rather than show another document's results.
  p.active = engine::DocId{2};
  p.frame();
  EXPECT_TRUE(p.shows("This document hasn't been checked yet."));
  p.click("Check for accessibility");
  EXPECT_EQ(p.last, PanelAction{PanelAction::Kind::OpenOptions});
}

TEST(A11yPanel, FixOnlyForLanguageTitleAndTabOrderWhileFailed) {
  for (std::size_t n = 0; n < Rule::kCount; ++n) {
    const Rule rule = Rule::at(n);
    const bool one_of_three = rule == Rule::PrimaryLanguage || rule == Rule::Title || rule == Rule::TabOrder;
    for (const Status status : {Status::Passed, Status::Failed, Status::Manual, Status::Skipped}) {
      // Of all the combinations tried, three are fixable: the three named rules, each with Failed.
      // The findings are empty, so fixable may not depend on them.
      EXPECT_EQ(a11y_ui::fixable({{}, status, rule}), one_of_three && status == Status::Failed) << rule.id();
    }
  }
}

TEST(A11yTexts, MessagesAndReportNames) {
  EXPECT_EQ(a11y_ui::problems_message(0), "The checker found no problems in this document.");
  EXPECT_EQ(a11y_ui::problems_message(1),
            "The checker found 1 problem which may prevent the document from being fully accessible.");
  EXPECT_EQ(a11y_ui::problems_message(4),
            "The checker found 4 problems which may prevent the document from being fully accessible.");
  // The expected names fit taking off trailing ".pdf" endings first, repeatedly, and ".PDF" after
  // them: "a.PDF.pdf" loses both, "scan.pdf.PDF" loses just the last, and the mixed case of
  // "a.Pdf" stays.
  const struct {
    std::string_view name, report;
  } names[] = {
      {"a.PDF.pdf", "a Accessibility Report.html"},
      {"a.Pdf", "a.Pdf Accessibility Report.html"},
      {"scan.pdf.PDF", "scan.pdf Accessibility Report.html"},
      {"b.pdf.pdf", "b Accessibility Report.html"},
  };
  for (const auto& n : names) EXPECT_EQ(a11y_ui::report_name(n.name), n.report);
}

TEST(A11yOptions, RangesAndCategoryChoices) {
  // Both ends are brought into 1 to pages, and a start beyond the end comes down to it: 5-10 of 3
  // pages gives 3-3, and 2-1 of 5 gives 1-1. With 0 pages the range is still 1-1, not empty.
  const struct {
    std::size_t from, to, pages, from_after, to_after;
  } ranges[] = {{5, 10, 3, 3, 3}, {0, 0, 3, 1, 1}, {2, 1, 5, 1, 1}, {2, 4, 0, 1, 1}};
  for (const auto& r : ranges) {
    A11yOptions o;
    o.from = r.from;
    o.to = r.to;
    a11y_ui::clamp_range(o, r.pages);
    EXPECT_EQ(std::pair(o.from, o.to), std::pair(r.from_after, r.to_after)) << r.from << "-" << r.to;
  }
  A11yOptions o;
  EXPECT_EQ(o.rules.size(), 32u);
  // All pages is the default, and it is expressed as no page list at all rather than a full one.
  EXPECT_FALSE(a11y_ui::check_options(o, 3).pages);
  o.all_pages = false;
  // The options count pages from 1 and the check from 0. Unlike clamp_range, check_options keeps
  // the start when it lies beyond the end: 3 to 2 gives page 3, index 2.
  o.from = 3;
  o.to = 2;
  // A start past the end checks that page alone.
  EXPECT_EQ(a11y_ui::check_options(o, 9).pages, (std::vector<std::uint32_t>{2}));
  o.to = 5;
  // The end is cut to the page count: 3 to 5 in a document of 4 pages leaves pages 3 and 4,
  // indexes 2 and 3.
  EXPECT_EQ(a11y_ui::check_options(o, 4).pages, (std::vector<std::uint32_t>{2, 3}));

  o.category = a11y::Category::Tables;
  a11y_ui::choose_category(o, false);
  // Clearing Tables takes its five rules out of the 32 and leaves the other categories alone.
  EXPECT_EQ(o.rules.size(), 27u);
  o.category = a11y::Category::Document;
  const std::set<Rule> before = o.rules;
  // The rules of Document are all still chosen, so choosing them again adds nothing, and those of
  // Tables stay out.
  a11y_ui::choose_category(o, true);
  EXPECT_EQ(o.rules, before);
}

// The options dialog drawn alone.
TEST(A11yOptions, TheDialogEditsTheOptionsInPlace) {
  ui::Harness h{{600, 900}};
  A11yOptions o;
  o.from = 5;
  o.to = 10;
  a11y_ui::OptionsFlags flags;
  const auto frame = [&] {
    // flags is overwritten by each frame, so it tells what the latest frame asked for and nothing
    // earlier.
    h.frame([&](ui::Ui& ui) { flags = a11y_ui::options_body(ui, ui::Tokens::get(ui.ctx()), o, 3); });
  };
  const auto click = [&](std::string_view label) {
    const ui::AccessNode* n = h.node(label);
    ASSERT_NE(n, nullptr) << label;
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frame();
    frame();
  };
  frame();
  frame();
  // Drawing the dialog for 3 pages clamps 5-10 to 3-3 in the options themselves, even though the
  // page fields are disabled while all pages are chosen.
  EXPECT_EQ(o.from, 3u);
  EXPECT_EQ(o.to, 3u);
  ASSERT_NE(h.node("From page"), nullptr);
  EXPECT_TRUE(h.node("From page")->disabled);
  EXPECT_NE(h.node(Rule(Rule::Title).description()), nullptr);
  o.category = a11y::Category::Tables;
  // The category was set directly, so a frame has to draw its rules before Clear All is pressed;
  // the button then clears the shown category and the title counts 32 - 5 = 27.
  frame();
  click("Clear All");
  EXPECT_NE(h.node("Checking Options (27 of 32 in all categories)"), nullptr);
  for (std::size_t c = 0; c < a11y::Category::kCount; ++c) {
    o.category = a11y::Category(static_cast<a11y::Category::Value>(c));
    frame();
    click("Clear All");
  }
  EXPECT_NE(h.node("Checking Options (0 of 32 in all categories)"), nullptr);
  click("Show this dialog when the Checker starts");
  EXPECT_FALSE(o.show_dialog);
  EXPECT_FALSE(flags.start);
  const ui::AccessNode* start = h.node("Start Checking");
  ASSERT_NE(start, nullptr);
  // One frame here, not the two of click(): a second would overwrite flags and lose the start.
  h.access_request(ui::Id{start->id}, ui::AccessAction::Click);
  frame();
  EXPECT_TRUE(flags.start && flags.close);
}

// An application with one document open in the active tab.
struct CheckApp {
  ui::Harness h;
  testing::RecordingApp app;
  // Paths the picker is to give back are queued in answers before a command runs; asked records
  // the requests, so its size tells how often the user would have been asked.
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  explicit CheckApp(cos::SharedBuffer bytes, std::string name = "Report.pdf") {
    testing::answer_at_once(app.pickers, answers, asked);
    testing::start_quickly(h, app);
    testing::open_tab(app, std::move(name), std::move(bytes));
  }
  RoomContext room() { return app.room(); }
  A11yState& state() { return app.a11y; }
  // The RoomContext is a temporary but the options are not part of it: what a test changes through
  // this reference is what the next run_check reads.
  A11yOptions& options() { return app.room().state<A11yOptions>(); }
  // Needs a report to be present. The reference is into the state and a new check changes what it
  // shows, so tests that compare before and after take a copy.
  const a11y::Report& report() { return state().report->second; }
  const a11y::RuleResult& result(Rule rule) { return report().results[static_cast<std::size_t>(rule)]; }
  engine::Document& doc() { return *app.session.get(app.tabs[0].doc_id); }
  void act(PanelAction a) { a11y_ui::carry_out(room(), a); }
};

TEST(A11yActions, SkippedRulesStayUntilCheckingStartsFromTheOptions) {
  CheckApp c(engine::testing::make_pdf(2));
  a11y_ui::run_check(c.room());
  ASSERT_TRUE(c.state().report);
  EXPECT_EQ(c.app.right_panel, RightPanel::Accessibility);
  const std::size_t before = a11y_ui::issue_count(c.report());
  ASSERT_EQ(c.result(Rule::TaggedPdf).status, Status::Failed);
  EXPECT_EQ(c.app.status, a11y_ui::problems_message(before));
  // Skipping changes the held report in place: the status becomes Skipped, the findings go, and
  // the count falls by one without a new check.
  c.act({PanelAction::Kind::Skip, Rule::TaggedPdf});
  EXPECT_EQ(c.result(Rule::TaggedPdf).status, Status::Skipped);
  EXPECT_TRUE(c.result(Rule::TaggedPdf).findings.empty());
  EXPECT_EQ(a11y_ui::issue_count(c.report()), before - 1);
  c.act({PanelAction::Kind::CheckAgain});
  EXPECT_EQ(c.result(Rule::TaggedPdf).status, Status::Skipped);
  // The options dialog's Start Checking forgets them.
  c.app.dialog = Dialog{Dialog::Kind::AccessibilityOptions};
  DialogOutcome o;
  o.accessibility = true;
  // Stands for closing the dialog with Start Checking, which runs the check with the skipped rules
  // back in; Check again, above, kept them out.
  dialogs::apply_after_close(c.room(), o, Dialog{Dialog::Kind::AccessibilityOptions});
  EXPECT_EQ(c.result(Rule::TaggedPdf).status, Status::Failed);
  EXPECT_EQ(a11y_ui::issue_count(c.report()), before);

  // With no rule at all the check still runs.
  c.options().rules.clear();
  a11y_ui::run_check(c.room());
  // Rules that are not chosen are still listed, as Skipped, so the report has its full length and
  // no issues.
  EXPECT_EQ(c.report().count(Status::Skipped), Rule::kCount);
  EXPECT_EQ(c.app.status, a11y_ui::problems_message(0));
}

TEST(A11yActions, FixesTitleThroughTheEngineAndLanguageThroughProperties) {
  // The document information has a title, yet the Title rule fails; the fix further down must make
  // it pass and leave this text as it is.
  CheckApp c(engine::testing::make_pdf(1, "/Title (Quarterly figures)"));
  a11y_ui::run_check(c.room());
  ASSERT_EQ(c.result(Rule::Title).status, Status::Failed);
  ASSERT_EQ(c.result(Rule::PrimaryLanguage).status, Status::Failed);
  const std::uint64_t revision = c.doc().revision;
  c.act({PanelAction::Kind::Fix, Rule::PrimaryLanguage});
  EXPECT_EQ(testing::opened(c.app.dialog), testing::opened(Dialog::properties(PropertiesTab::Advanced)));
  // Fixing the language just opens the properties for the user to fill in, so the document is not
  // edited.
  EXPECT_EQ(c.doc().revision, revision);

  // A rule the engine has no fix for: its reason, and no check again.
  const a11y::Report before = c.report();
  // Cleared so that the message found below can only come from this action and not from the first
  // check.
  c.app.status.reset();
  c.act({PanelAction::Kind::Fix, Rule::Bookmarks});
  ASSERT_TRUE(c.app.status);
  EXPECT_NE(c.app.status->find("no automatic fix"), std::string::npos) << *c.app.status;
  EXPECT_EQ(c.report(), before);

  c.app.dialog.reset();
  c.act({PanelAction::Kind::Fix, Rule::Title});
  EXPECT_EQ(testing::opened(c.app.dialog), testing::opened(Dialog::properties(PropertiesTab::Description)));
  EXPECT_EQ(c.doc().info_value("Title"), "Quarterly figures");
  // The new status shows that the fix also ran the check again, besides editing the document and
  // opening the properties.
  EXPECT_EQ(c.result(Rule::Title).status, Status::Passed);
  EXPECT_NE(c.doc().revision, revision);
}

TEST(A11yActions, AnUnreadableDocumentKeepsTheLastReport) {
  CheckApp c(engine::testing::make_pdf(1));
  a11y_ui::run_check(c.room());
  const a11y::Report kept = c.report();
  // Without its editor the document can't be checked; run_check then has to report that and leave
  // the earlier result alone.
  c.doc().editor.reset();
  a11y_ui::run_check(c.room());
  EXPECT_EQ(c.app.status, "This document can't be checked: it couldn't be read for editing");
  ASSERT_TRUE(c.state().report);
  EXPECT_EQ(c.report(), kept);
}

TEST(A11yActions, TheCommandChecksAtOnceWithoutTheDialogAndTheReportIsWrittenOnce) {
  testing::TempDir dir;
  CheckApp c(engine::testing::make_pdf(1), "scan.PDF.pdf");
  // The qualified name runs TavrelApp's own execute, whatever RecordingApp declares under that
  // name.
  EXPECT_EQ(c.app.TavrelApp::execute("a11y.check").kind, CommandOutcome::Kind::Ran);
  EXPECT_EQ(testing::opened(c.app.dialog), testing::opened(Dialog{Dialog::Kind::AccessibilityOptions}));
  EXPECT_FALSE(c.state().report);
  c.app.dialog.reset();
  c.options().show_dialog = false;
  // With this option a check writes a report by itself, and a11y.report writes one too; the single
  // request in asked shows that the two together write once.
  c.options().create_report = true;
  c.answers.push_back({dir.path});
  // Never checked: the report is made by a check, and written once.
  EXPECT_EQ(c.app.TavrelApp::execute("a11y.report").kind, CommandOutcome::Kind::Ran);
  // The written file and its status message are looked at after one more frame of the application.
  c.h.frame(c.app);
  EXPECT_EQ(c.asked.size(), 1u);
  EXPECT_EQ(c.app.status, "Wrote 1 file to " + dir.path.string());
  const std::string page = testing::read_all(dir / "scan Accessibility Report.html");
  EXPECT_NE(page.find("scan.PDF.pdf"), std::string::npos);
  EXPECT_TRUE(c.options().create_report);

  c.state().report.reset();
  // With the option off and no dialog, the command has nothing to ask and the report is there as
  // soon as it returns.
  c.options().create_report = false;
  EXPECT_EQ(c.app.TavrelApp::execute("a11y.check").kind, CommandOutcome::Kind::Ran);
  EXPECT_FALSE(c.app.dialog);
  EXPECT_TRUE(c.state().report);
}

// The panel counts what the console's check calls failed, with every rule.
TEST(A11yConsole, ThePanelCountsWhatTheConsoleFails) {
  testing::TempDir dir;
  const std::pair<std::string_view, cos::SharedBuffer> files[] = {
      {"untagged.pdf", engine::testing::make_pdf(2)},
      {"tagged.pdf", testing::tagged_pdf({{0, 72, 500, 200, 100, "Chart"}, {1}}, 2, 0, "/Lang (en)")},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::filesystem::path path = dir / std::string(name);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the console reads it; the script below is written the same way.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    std::ofstream(dir / "steps.json") << R"([{"tool": "doc_open", "args": {"path": ")" << path.string()
                                      << R"("}}, {"tool": "accessibility_check", "args": {"doc": 1, "all": true}}])";
    const std::string out = testing::peer_output({TAVREL_CLI, "run", "--script", (dir / "steps.json").string()});
    const std::size_t at = out.find("\"failed\": ");
    ASSERT_NE(at, std::string::npos) << out;
    // The searched text is 10 characters long, so the number starts at + 10, and stoul stops at
    // the first character that is not a digit.
    const std::size_t failed = std::stoul(out.substr(at + 10));
    CheckApp c(bytes, std::string(name));
    a11y_ui::run_check(c.room());
    ASSERT_TRUE(c.state().report);
    // The panel runs with its default options, which have all the rules chosen, to match "all":
    // true in the script.
    EXPECT_EQ(a11y_ui::issue_count(c.report()), failed);
  }
}

}  // namespace
}  // namespace tavrel::desktop
