/*
 * Exercises the steps of batch actions at three levels: looking a step up by its id, running one
 * step on a document open in a session, and running a whole action over a file's bytes. The middle
 * level goes through Opened, which owns a session and turns a step's outcome into one string,
 * either its log line or its error. The file level hands bytes to run_file and inspects the
 * returned log and bytes, reopening them where the content matters. Replaced feature services
 * stand in for a failing optimiser and for a signed file.
 */
#include "engine/actions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/action_run.h"

#include "create/pixels.h"
#include "damaged_scan.h"
#include "engine/session.h"
#include "engine_fixture.h"
#include "model/page.h"

namespace tavrel::engine::actions {
namespace {

// The same text, "Draft", is offered to each id, so an empty expected text means the kind dropped
// it. Ids match exactly: another letter case, a leading space or an empty id gives no step.
TEST(ActionSteps, KnownIdsKeepTheirTextOnlyWhereTheKindTakesOne) {
  struct Case {
    std::string_view id;
    std::optional<StepKind> kind;
    std::string_view text;  // kept
  };
  const Case cases[] = {
      {"add_header", StepKind::AddHeader, "Draft"},
      {"add_footer", StepKind::AddFooter, "Draft"},
      {"add_watermark", StepKind::AddWatermark, "Draft"},
      {"set_title", StepKind::SetTitle, "Draft"},
      {"run_javascript", StepKind::RunJavascript, "Draft"},
      {"sanitize", StepKind::Sanitize, ""},
      {"recognize_text", StepKind::RecognizeText, ""},
      {"detect_form_fields", StepKind::DetectFormFields, ""},
      {"Add_Header", std::nullopt, ""},
      {" sanitize", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto step = Step::from_id(c.id, "Draft");
    // Comparing presence first makes the dereferences below valid: past the skip, both the step
    // and the expected kind exist.
    ASSERT_EQ(step.has_value(), c.kind.has_value());
    if (!step) continue;
    EXPECT_EQ(step->kind, *c.kind);
    EXPECT_EQ(step->text, c.text);
    EXPECT_EQ(step->id(), c.id);
  }
}

TEST(ActionSteps, EveryKindReadsBackFromItsId) {
  // The bound is the number of kinds, counted by hand: values 0 to 11 match the twelve ids listed
  // in the next test. A kind added to the enum is covered only once this is raised.
  for (int i = 0; i < 12; ++i) {
    const Step step{static_cast<StepKind>(i), {}};
    const auto again = Step::from_id(step.id(), "");
    ASSERT_TRUE(again.has_value()) << step.id();
    EXPECT_EQ(again->kind, step.kind);
  }
}

TEST(ActionSteps, TheOfferedOrderAndTheBuiltInActions) {
  std::vector<std::string_view> ids, labels;
  for (const Step& step : Step::all()) {
    ids.push_back(step.id());
    labels.push_back(step.label());
    // Offered steps start without text; the built-in actions below bring their own.
    EXPECT_TRUE(step.text.empty());
  }
  EXPECT_EQ(
      ids, (std::vector<std::string_view>{"recognize_text", "reduce_file_size", "remove_hidden_information", "sanitize",
                                          "flatten_comments", "flatten_fields", "add_watermark", "add_header",
                                          "add_footer", "set_title", "detect_form_fields", "run_javascript"}));
  // Labels were collected in the same loop as the ids, so the indexes agree: 3 is "sanitize" and 9
  // is "set_title".
  EXPECT_EQ(labels[3], "Sanitize document");
  EXPECT_EQ(labels[9], "Set document title");
  const std::vector<Action> actions = builtin();
  std::vector<std::string> names;
  for (const Action& a : actions) {
    names.push_back(a.name);
    EXPECT_TRUE(a.builtin);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Prepare for Distribution", "Optimize Scanned Documents",
                                             "Add Page Numbers", "Mark as Confidential", "Sanitize Documents"}));
  const Action copy = actions[2];
  // The placeholders stay unexpanded in the stored step.
  EXPECT_EQ(copy.steps, (std::vector<Step>{{StepKind::AddFooter, "Page <<1>> of <<n>>"}}));
  EXPECT_EQ(actions[3].steps[0].text, "CONFIDENTIAL");
}

// One open document and the session that owns it. The id is not fixed: a step may replace the
// document, and run then follows it to the new one.
struct Opened {
  Session session;
  DocId id{};
  explicit Opened(cos::SharedBuffer bytes, std::optional<std::string> password = std::nullopt,
                  Features features = Features::defaults())
      : session(std::move(features)) {
    auto opened = session.open("a.pdf", std::nullopt, std::move(bytes), std::move(password));
    // A constructor cannot use the fatal ASSERT macros, which return a value-less result from the
    // function, so a failed open is only recorded and the id keeps its default.
    EXPECT_TRUE(opened) << (opened ? "" : opened.error().display());
    if (opened) id = *opened;
  }
  // The step's log line, or its failure as "error: …".
  std::string run(StepKind kind, std::string text = {}) {
    std::vector<std::string> log;
    auto done = apply_step(session, id, Step{kind, std::move(text)}, log);
    if (!done) {
      // A failed step must leave the log untouched, since its error is reported through the result
      // instead.
      EXPECT_TRUE(log.empty());
      return "error: " + done.error().display();
    }
    // The result holds an optional id, set when the step put another document in place of the old
    // one. Without taking it over, later steps and checks would use a closed document.
    if (*done) id = **done;
    EXPECT_EQ(log.size(), 1u);
    // The size check above does not stop the test, so an empty log must not reach back().
    return log.empty() ? "" : log.back();
  }
};

TEST(ActionSteps, EachKindsLineOnAnOpenDocument) {
  using K = StepKind;
  struct Case {
    K kind;
    std::string text;
    std::string line;
  };
  for (const Case& c : std::vector<Case>{
           {K::RemoveHiddenInformation, "", "Remove hidden information"},
           {K::Sanitize, "", "Sanitize document"},
           {K::FlattenComments, "", "Flatten comments"},
           {K::FlattenFields, "", "Flatten form fields"},
           {K::AddWatermark, "CONFIDENTIAL", "Add watermark"},
           {K::AddHeader, "Draft", "Add header"},
           {K::AddFooter, "Page <<1>> of <<n>>", "Add footer"},
           {K::SetTitle, "Report", "Set document title"},
           {K::DetectFormFields, "", "Detect form fields: 0"},
       }) {
    SCOPED_TRACE(c.line);
    // A new document for each case, so that no step sees what an earlier one removed or added.
    Opened o(testing::hidden_pdf());
    EXPECT_EQ(o.run(c.kind, c.text), c.line);
  }
  // The value of the script's last expression follows the label. A declaration yields no value, so
  // the next line expects the label alone.
  EXPECT_EQ(Opened(testing::make_pdf()).run(K::RunJavascript, "6 * 7"), "Run a JavaScript: 42");
  EXPECT_EQ(Opened(testing::make_pdf()).run(K::RunJavascript, "var x = 1;"), "Run a JavaScript");
  Opened titled(testing::make_pdf(2));
  EXPECT_EQ(titled.run(K::SetTitle, "Report"), "Set document title");
  // Reads the title from the edited object graph, which shows that the step changed the document
  // and did not merely log its line.
  EXPECT_EQ(testing::stored_info(titled.session.get(titled.id)->editor->graph, "Title"), "Report");
  // Nothing hidden is only the line; the file is fine.
  EXPECT_EQ(Opened(testing::make_pdf()).run(K::RemoveHiddenInformation),
            "Remove hidden information: there is no hidden information to remove");
}

TEST(ActionSteps, ReducingReplacesTheDocumentOnlyWhenTheCopyOpens) {
  Opened o(testing::make_pdf(3));
  const DocId before = o.id;
  const std::string line = o.run(StepKind::ReduceFileSize);
  EXPECT_TRUE(line.starts_with("Reduce file size: ")) << line;
  EXPECT_NE(line.find(" → "), std::string::npos);
  EXPECT_NE(o.id, before);
  // The original is closed once its smaller copy is open, so the old id finds nothing.
  EXPECT_EQ(o.session.get(before), nullptr);
  EXPECT_EQ(o.session.get(o.id)->page_count(), 3u);

  // A protected file's copy opens with the document's password.
  Opened locked(testing::protected_pdf(), "user");
  EXPECT_TRUE(locked.run(StepKind::ReduceFileSize).starts_with("Reduce file size: "));
  // The password has to be carried over to the new document as well, not just used to open it.
  EXPECT_EQ(locked.session.get(locked.id)->password, std::optional<std::string>("user"));

  // A copy that will not open leaves the document as it was.
  Features f = Features::defaults();
  // This optimiser reports success but returns bytes that are no PDF, so the failure arises at
  // reopening, after the optimising itself has passed.
  f.services.optimize = [](cos::Document, const LibraryRecord&, const std::vector<std::uint8_t>&,
                           const std::optional<std::string>&,
                           const OptimizeProgress&) -> std::expected<OptimizedBytes, std::string> {
    return OptimizedBytes{testing::bytes_of("not a PDF"), {}, {}, 0};
  };
  Opened broken(testing::make_pdf(), std::nullopt, std::move(f));
  const DocId kept = broken.id;
  const std::string refused = broken.run(StepKind::ReduceFileSize);
  EXPECT_TRUE(refused.starts_with("error: the edited document could not be reopened: ")) << refused;
  // The copy is opened before the original is given up, so a refused copy leaves both the document
  // and its id in place.
  EXPECT_NE(broken.session.get(kept), nullptr);
  EXPECT_EQ(broken.id, kept);
}

TEST(ActionSteps, RefusalsFailTheStep) {
  // An edit the document's permissions refuse fails; it is not a log line.
  Opened limited(testing::encrypted_pdf(-4 & ~0x8), "user");
  const std::string refused = limited.run(StepKind::AddWatermark, "X");
  EXPECT_TRUE(refused.starts_with("error: the document's security settings don't allow")) << refused;
  // Scripts switched off: the runner's error, no line.
  Opened off(testing::make_pdf());
  // The switch belongs to the session, not to the document or the step.
  off.session.scripts_off = true;
  EXPECT_EQ(off.run(StepKind::RunJavascript, "1"), "error: JavaScript is turned off (Preferences ▸ JavaScript)");
  // A document that is not open.
  Opened gone(testing::make_pdf());
  // The helper still holds the old id, which the session no longer knows. The five kinds below
  // must all notice that before doing anything else and answer with the same text.
  gone.session.close(gone.id);
  for (const StepKind kind : {StepKind::Sanitize, StepKind::AddFooter, StepKind::ReduceFileSize,
                              StepKind::DetectFormFields, StepKind::RunJavascript})
    EXPECT_EQ(gone.run(kind, "x"), "error: no such document") << static_cast<int>(kind);
}

TEST(ActionFiles, EachFileFailsOnItsFirstFailedStepAndSavesOtherwise) {
  const Action numbered{"Numbers", "", {{StepKind::AddFooter, "Page <<1>>"}, {StepKind::SetTitle, "T"}}, false};
  // The second argument turns scripts off; it is false here and true for the failing cases below.
  auto ran = run_file(Features::defaults(), false, numbered, "a.pdf", testing::make_pdf());
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(ran->log, (std::vector<std::string>{"Add footer", "Set document title"}));
  Session check;
  // Opening the returned bytes in a fresh session shows that the title was saved, not just set in
  // memory.
  const DocId back = *check.open("a.pdf", std::nullopt, ran->bytes, std::nullopt);
  EXPECT_EQ(testing::stored_info(check.get(back)->editor->graph, "Title"), "T");

  struct Case {
    cos::SharedBuffer bytes;
    Action action;
    std::string error;
  };
  // An empty error means that only the failure is checked, not its wording. An error from a step
  // is prefixed with the step's label, while one from opening the file stands alone.
  const Case cases[] = {
      {testing::encrypted_pdf(-4), numbered, "the document is protected by a password"},
      {std::make_shared<const cos::Buffer>(cos::Buffer{'x'}), numbered, ""},
      // The script fails the file; the later step is never tried.
      {testing::make_pdf(),
       {"S", "", {{StepKind::RunJavascript, "1"}, {StepKind::SetTitle, "T"}}, false},
       "Run a JavaScript: JavaScript is turned off (Preferences ▸ JavaScript)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto failed = run_file(Features::defaults(), true, c.action, "b.pdf", c.bytes);
    ASSERT_FALSE(failed);
    if (!c.error.empty()) {
      EXPECT_EQ(failed.error(), c.error);
    }
  }
}

// A scan whose cross-reference table counts its offsets without the header
// line, so that it lists no offset for the picture at the start of the file.
TEST(ActionFiles, OptimizingAScanKeepsThePictureTheTableLeavesOut) {
  std::vector<std::uint8_t> gray(64 * 48);
  // A ramp from left to right: column 0 is 0 and column 63 is 63 * 4 = 252, which still fits a
  // byte.
  for (std::size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<std::uint8_t>(i % 64 * 4);
  const auto jpeg = create::encode_jpeg(64, 48, 1, gray, 90).value();
  const std::string picture(jpeg.begin(), jpeg.end());
  // The callback rewrites the offsets put in the table, setting them nine bytes too low.
  const std::string text = cos::testing::with_table(
      cos::testing::picture_first(picture, 64, 48), [](std::uint64_t o) { return o - 9; }, "");
  // The local hides the function of the same name, hence the qualified call. It must also outlive
  // the iterator found in it.
  const auto builtin = actions::builtin();
  const auto scans = std::find_if(builtin.begin(), builtin.end(),
                                  [](const Action& a) { return a.name == "Optimize Scanned Documents"; });
  ASSERT_NE(scans, builtin.end());
  auto ran = run_file(Features::defaults(), false, *scans, "scan.pdf",
                      std::make_shared<const cos::Buffer>(text.begin(), text.end()));
  ASSERT_TRUE(ran) << ran.error();
  auto saved = cos::Document::open(ran->bytes);
  ASSERT_TRUE(saved) << saved.error().display();
  const auto pages = model::pages(*saved);
  ASSERT_EQ(pages.size(), 1u);
  // The page's picture, through whatever the optimiser made indirect.
  const auto entry = [&](const cos::Dict* dict, std::string_view key) {
    // A missing dictionary or key becomes an empty object, so a broken chain of lookups ends at
    // the stream check below instead of dereferencing null.
    const cos::Object* value = dict ? dict->get(key) : nullptr;
    return value ? saved->resolve(*value) : std::make_shared<const cos::Object>();
  };
  const cos::SharedObject resources = entry(&pages[0].dict, "Resources");
  const cos::SharedObject xobjects = entry(resources->dict_of(), "XObject");
  const cos::SharedObject image = entry(xobjects->dict_of(), "Im1");
  ASSERT_NE(image->as_stream(), nullptr);
  // Made smaller for its two-point page, but there.
  EXPECT_EQ(image->as_stream()->dict.name("Subtype"), "Image");
  // A missing width counts as 0 and fails too.
  EXPECT_GT(image->as_stream()->dict.integer("Width").value_or(0), 0);
}

TEST(ActionFiles, ASignedFileRefusesTheStepsThatRemoveDataAndKeepsItsBytesForOthers) {
  auto probe = std::make_shared<testing::Probe>();
  // The signature is only reported by the probe; the input is an ordinary generated file.
  probe->signatures = {SignatureInfo{"Signature1", true, {}}};
  const cos::SharedBuffer input = testing::make_pdf();
  for (const StepKind kind : {StepKind::Sanitize, StepKind::RemoveHiddenInformation}) {
    auto refused = run_file(testing::probed_features(probe), false, {"R", "", {{kind, ""}}, false}, "s.pdf", input);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("isn't possible in a signed document"), std::string::npos) << refused.error();
    EXPECT_TRUE(refused.error().starts_with(Step{kind, ""}.label())) << refused.error();
  }
  // Any other step appends an update: the signed bytes stay as they were.
  auto kept =
      run_file(testing::probed_features(probe), false, {"W", "", {{StepKind::SetTitle, "T"}}, false}, "s.pdf", input);
  ASSERT_TRUE(kept) << kept.error();
  // This must stop the test when it fails: the comparison below reads as many bytes from the
  // result as the input has, and would run past the end of a shorter one.
  ASSERT_GT(kept->bytes->size(), input->size());
  EXPECT_TRUE(std::equal(input->begin(), input->end(), kept->bytes->begin()));
}

}  // namespace
}  // namespace tavrel::engine::actions
