// The PDF Optimizer and the Space Audit on the headless harness, and the
// optimisation job with a held worker and a fake run.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/result_apply.h"
#include "engine_fixture.h"
#include "optimize/optimize_state.h"
#include "optimize/optimize_ui.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using optimize_ui::Hidden;
using optimize_ui::OptimizeState;
using optimize_ui::OptimizeTab;
using Stage = engine::OptimizeStage;
using HiddenKind = Hidden::Kind;

// The draft belongs to the app's state and not to the dialog, so tests can read it or change it
// whether or not the dialog is open.
struct Dialogs : testing::AppFrames<testing::RecordingApp> {
  OptimizeState& state() { return app.room().state<OptimizeState>(); }
  optimize_ui::OptimizeDraft& draft() { return state().draft; }
  void open() {
    app.dialog = Dialog{Dialog::Kind::Optimize};
    frames();
  }
  // The first widget of `role` labelled `label` (the colour images' row
  // comes before the greyscale one).
  const ui::AccessNode* first(std::string_view label, ui::Role role) const { return testing::widget(h, label, role); }
  // Sends the action to a widget by its id and draws one frame, in which the app handles it. A
  // missing widget ends this helper with a failure, but the test itself goes on.
  void act_first(std::string_view label, ui::Role role, ui::AccessAction action, std::optional<double> value = {}) {
    const ui::AccessNode* found = first(label, role);
    ASSERT_NE(found, nullptr) << label;
    h.access_request(ui::Id{found->id}, action, value);
    frames(1);
  }
  // Opens the first combo labelled `combo` and picks `entry` in it.
  void choose(std::string_view combo, std::string_view entry) {
    // The click opens the list, and the extra frame lets its entries be drawn before one of them
    // is looked up by name.
    act_first(combo, ui::Role::ComboBox, ui::AccessAction::Click);
    frames(1);
    act(entry, ui::AccessAction::Click, {}, 2);
  }
  std::string shown(std::string_view combo) const {
    // A missing combo or one without a value gives "(none)", so the comparison fails with readable
    // text instead of following a null pointer.
    const ui::AccessNode* n = first(combo, ui::Role::ComboBox);
    return n != nullptr && n->value ? *n->value : std::string("(none)");
  }
};

TEST(OptimizerDialog, ImageRowsKeepTheirRules) {
  Dialogs d;
  d.open();
  // A reference into the live draft: each change made through the widgets shows up here after its
  // frame.
  optimize::ImageSettings& color = d.draft().settings.color;
  // Resampling to 300 ppi raises "above" in the same frame; going back to
  // 150 leaves it.
  d.act_first("Downsampling resolution", ui::Role::TextInput, ui::AccessAction::SetValue, 300);
  EXPECT_EQ(color.ppi, 300);
  // "Above" is pulled up so that it does not lie below the target resolution. Lowering the target
  // to 150 keeps that true by itself, so "above" stays at 300.
  EXPECT_EQ(color.above_ppi, 300);
  d.act_first("Downsampling resolution", ui::Role::TextInput, ui::AccessAction::SetValue, 150);
  EXPECT_EQ(color.ppi, 150);
  EXPECT_EQ(color.above_ppi, 300);
  EXPECT_EQ(d.draft().settings.gray, optimize::ImageSettings{}) << "the other row is its own";

  // JPEG from another choice starts at Medium; JPEG kept keeps its level.
  d.choose("Compression", "ZIP");
  EXPECT_EQ(color.compression, optimize::Compression::Zip);
  EXPECT_EQ(d.first("Quality", ui::Role::ComboBox)->label, "Quality") << "the greyscale row's";
  d.choose("Compression", "JPEG");
  // Medium is stored as 60, and High below as 80.
  EXPECT_EQ(color.quality, 60);
  d.choose("Quality", "High");
  EXPECT_EQ(color.quality, 80);
  d.choose("Compression", "JPEG");
  // Choosing JPEG while it is already chosen is no change, so the 80 survives.
  EXPECT_EQ(color.quality, 80);
  d.choose("Compression", "ZIP");
  d.choose("Compression", "JPEG");
  // The way through ZIP forgets the 80: coming back to JPEG starts at Medium again.
  EXPECT_EQ(color.quality, 60);

  // A stored quality shows as its nearest level, a tie to the lower.
  struct Level {
    std::uint8_t quality;
    std::string_view shown;
  };
  // With Medium at 60 and High at 80, 70 lies exactly between them and shows as Medium. 87 is
  // still nearest to High, while 88 has passed the midpoint to Maximum.
  for (const Level c : {Level{1, "Minimum"}, Level{35, "Minimum"}, Level{53, "Medium"}, Level{70, "Medium"},
                        Level{87, "High"}, Level{88, "Maximum"}, Level{100, "Maximum"}}) {
    // Written straight into the settings, because the combo offers its levels and no values
    // between them.
    color.quality = c.quality;
    d.frames(1);
    // The cast prints the quality as a number; a std::uint8_t would be printed as a character.
    EXPECT_EQ(d.shown("Quality"), c.shown) << int(c.quality);
  }

  // Unticked, the row's fields are off.
  d.act_first("Bicubic downsampling to", ui::Role::CheckBox, ui::AccessAction::Click);
  EXPECT_FALSE(color.downsample);
  EXPECT_TRUE(d.first("Downsampling resolution", ui::Role::TextInput)->disabled);
}

TEST(OptimizerDialog, DiscardOrderCleanUpAndReopening) {
  Dialogs d;
  d.open();
  d.act("Discard Objects", ui::AccessAction::Click, {}, 2);
  d.act("Discard bookmarks", ui::AccessAction::Click, {}, 2);
  d.act("Discard User Data", ui::AccessAction::Click, {}, 2);
  d.act("Discard hidden text", ui::AccessAction::Click, {}, 2);
  // Ticks made on two different tabs end up in one list, in the order they were made.
  EXPECT_EQ(d.draft().discard, (std::vector<Hidden>{HiddenKind::Bookmarks, HiddenKind::HiddenText}));
  d.act("Discard Objects", ui::AccessAction::Click, {}, 2);
  d.act("Discard bookmarks", ui::AccessAction::Click, {}, 2);
  d.act("Discard bookmarks", ui::AccessAction::Click, {}, 2);
  // The first of the two clicks removed the bookmarks and the second added them at the end:
  // {Bookmarks, HiddenText} became {HiddenText}, then {HiddenText, Bookmarks}.
  EXPECT_EQ(d.draft().discard, (std::vector<Hidden>{HiddenKind::HiddenText, HiddenKind::Bookmarks}));
  // "Flatten form fields" is the form-fields kind of the same list.
  d.act("Flatten form fields", ui::AccessAction::Click, {}, 2);
  EXPECT_EQ(d.draft().discard.back(), Hidden(HiddenKind::FormFields));
  d.act("Discard document tags", ui::AccessAction::Click, {}, 2);
  // The tags are a flag in the settings and not an entry in the discard list.
  EXPECT_TRUE(d.draft().settings.discard_tags);

  // The two steps the optimiser always takes stay ticked.
  d.act("Clean Up", ui::AccessAction::Click, {}, 2);
  for (const char* always :
       {"Compress document structure (object streams)", "Remove unused objects and merge identical ones"}) {
    const ui::AccessNode* box = d.first(always, ui::Role::CheckBox);
    ASSERT_NE(box, nullptr) << always;
    EXPECT_TRUE(box->disabled) << always;
    EXPECT_EQ(box->toggled, ui::Toggled::True) << always;
  }
  d.act("Remove invalid links and bookmarks", ui::AccessAction::Click, {}, 2);

  // Cancel, then reopen: every choice and the tab are as they were.
  const optimize_ui::OptimizeDraft before = d.draft();
  // `before` is a copy and not a reference, so it would show a Cancel that reset the draft.
  d.act("Cancel", ui::AccessAction::Click, {}, 2);
  EXPECT_FALSE(d.app.dialog);
  d.open();
  EXPECT_EQ(d.draft().tab, OptimizeTab::CleanUp);
  EXPECT_EQ(d.draft().discard, before.discard);
  EXPECT_EQ(d.draft().settings, before.settings);
  // The box starts out ticked. The one click before Cancel cleared it, and that must survive the
  // reopening.
  EXPECT_FALSE(d.draft().settings.remove_invalid_links);
  // Widgets are found among those drawn, so this shows that the Clean Up tab is really on screen
  // and not just stored in the draft.
  EXPECT_NE(d.first("Remove invalid links and bookmarks", ui::Role::CheckBox), nullptr);
  // A tab out of range shows the images.
  d.draft().tab = static_cast<OptimizeTab>(7);
  // The value 7 names no tab; drawing must fall back to the images instead of leaving the dialog
  // empty.
  d.frames(1);
  EXPECT_NE(d.first("Bicubic downsampling to", ui::Role::CheckBox), nullptr);
}

// The Space Audit's texts in drawing order, from its heading on.
std::vector<std::string> audit_texts(const Dialogs& d) {
  std::vector<std::string> out;
  bool in = false;
  // The shapes include what the rest of the window draws, so everything before the heading is
  // skipped. The flag is set before the push, which keeps the heading itself. Without a heading
  // the result is empty.
  for (const ui::PaintedShape& s : d.h.shapes()) {
    if (s.kind != ui::PaintedShape::Kind::Text) continue;
    if (s.text == "Space Audit") in = true;
    if (in) out.push_back(s.text);
  }
  return out;
}

TEST(SpaceAudit, TableTotalsAndTheWayBack) {
  Dialogs d;
  d.open();
  d.act("Discard Objects", ui::AccessAction::Click, {}, 2);
  d.act("Audit space usage…", ui::AccessAction::Click, {}, 2);
  ASSERT_TRUE(d.app.dialog);
  ASSERT_EQ(d.app.dialog->kind, Dialog::Kind::AuditSpace);
  // With no document open there are no category rows. The total is 0 bytes, and its share still
  // reads 100.00% although there is nothing to divide by.
  EXPECT_EQ(audit_texts(d), (std::vector<std::string>{"Space Audit", "Description", "Bytes", "Percentage", "Total", "0",
                                                      "100.00%", "OK"}));
  d.act("OK", ui::AccessAction::Click, {}, 2);
  ASSERT_TRUE(d.app.dialog);
  ASSERT_EQ(d.app.dialog->kind, Dialog::Kind::Optimize);
  // Leaving the audit returns to the tab it was opened from.
  EXPECT_EQ(d.draft().tab, OptimizeTab::DiscardObjects);

  // A real file: a row per category that holds bytes, and they sum to the
  // total.
  const fs::path file = fs::path(TAVREL_CORPUS_DIR) / "qpdf" / "need-appearances.pdf";
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // A missing corpus file reads as no bytes, so the test stops here with its path.
  ASSERT_FALSE(bytes.empty()) << file;
  testing::open_tab(d.app, "need-appearances.pdf", std::make_shared<const cos::Buffer>(bytes));
  d.act("Audit space usage…", ui::AccessAction::Click, {}, 2);
  const std::vector<optimize::SpaceUse>& rows = d.state().space_audit;
  // The state holds a row for each category, including those with 0 bytes; leaving the empty ones
  // out is done when the table is drawn.
  ASSERT_EQ(rows.size(), optimize::kSpaceCategories);
  const std::vector<std::string> shown = audit_texts(d);
  std::uint64_t sum = 0;
  std::size_t drawn = 0;
  for (const optimize::SpaceUse& row : rows) {
    const bool listed = std::ranges::find(shown, std::string(optimize::label(row.category))) != shown.end();
    // Checked in both directions: a category with bytes must be listed, and one without must not
    // be.
    EXPECT_EQ(listed, row.bytes != 0) << optimize::label(row.category);
    drawn += listed ? 1 : 0;
    sum += row.bytes;
  }
  // More than one row has to be drawn, or the comparison of the sum with the total would prove
  // little.
  EXPECT_GT(drawn, 1u);
  ASSERT_GE(shown.size(), 4u);
  // The texts end with "Total", its bytes, its percentage and "OK", so counting back from the end
  // finds the total however many rows come before it.
  EXPECT_EQ(shown[shown.size() - 4], "Total");
  EXPECT_EQ(shown[shown.size() - 3], std::to_string(sum));
}

// Workers held until the test runs them; a run that reports the stages it
// is given and returns what the test set.
struct Jobs {
  // The hooks set in the constructor capture this object, so a Jobs is built in place and not
  // moved. It carries its own app, and each case that needs a clean start makes a new one.
  Dialogs d;
  std::vector<std::function<void()>> held;
  std::vector<std::string> names;
  bool refuse = false;
  std::vector<Stage> stages;
  // The run presses the notice's Cancel before this stage (the number of
  // stages: after the last one, as it finishes).
  std::optional<std::size_t> cancel_at;
  // An error until a test calls finish_with or sets its own, so a test that forgets the result
  // sees "not set" instead of an empty success.
  std::expected<engine::OptimizedBytes, std::string> result = std::unexpected(std::string("not set"));
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  testing::TempDir dir;

  Jobs() {
    testing::answer_at_once(d.app.pickers, answers, asked);
    OptimizeState& s = d.state();
    s.spawn = [this](std::string name, std::function<void()> body) -> std::expected<void, platform::Error> {
      // A refused start leaves neither a name nor a body behind, so `names` counts the accepted
      // starts.
      if (refuse) return std::unexpected(platform::Error(platform::Error::Kind::Thread, "no threads left"));
      names.push_back(name);
      held.push_back(std::move(body));
      return {};
    };
    // Takes the place of the real optimisation and ignores the job it is given. It runs when the
    // held body runs, on the test's own thread, so the order of cancel, stage and poll is fixed.
    s.work = [this](engine::OptimizeJob&,
                    const engine::OptimizeProgress& progress) -> std::expected<engine::OptimizedBytes, std::string> {
      for (std::size_t i = 0; i < stages.size(); ++i) {
        // The cancel falls just before stage i is reported, so that same report already returns
        // false and the run stops. An unset cancel_at equals no index.
        if (cancel_at == i) d.app.progress_cancel();
        if (!progress(stages[i])) return std::unexpected(std::string("cancelled"));
      }
      // No report follows this cancel, so the run still returns its result as a success. It is
      // left to the poll to discard it.
      if (cancel_at == stages.size()) d.app.progress_cancel();
      return result;
    };
  }
  void run_all() {
    // The list is emptied before the loop, so a job started by one of the bodies waits for the
    // next run_all.
    for (auto& body : std::exchange(held, {})) body();
  }
  // Moves the shared progress record into the notice and takes the result of a finished run; the
  // tests call it by hand where they draw no frames.
  void poll() { optimize_ui::poll_optimize(d.app.room(), nullptr); }
  std::string status() const { return d.app.status.value_or(""); }
  std::optional<ui::widgets::Progress>& notice() { return d.app.progress; }
  // A finished run of `size` bytes.
  void finish_with(std::size_t size, optimize::OptimizeCounts counts = {},
                   std::vector<redact::sanitize::Finding> removed = {}) {
    engine::OptimizedBytes done;
    // The content is filler, since the messages and the saved copy are checked by size.
    done.bytes = std::make_shared<const cos::Buffer>(size, std::uint8_t{'x'});
    done.report = counts;
    done.removed = std::move(removed);
    result = std::move(done);
  }
  // A document of exactly `size` bytes (the one-page file, padded after its
  // end) under `name`.
  void open_sized(std::string name, std::size_t size) {
    const cos::SharedBuffer one = engine::testing::make_pdf();
    cos::Buffer bytes(one->begin(), one->end());
    // The newlines go after the end of the file, so it still opens. `size` has to be larger than
    // the one-page file, because a smaller one would cut it short.
    bytes.resize(size, '\n');
    testing::open_tab(d.app, std::move(name), std::make_shared<const cos::Buffer>(std::move(bytes)));
  }
};

TEST(OptimizeJob, ProgressTextsAndOneJobAtATime) {
  Jobs j;
  j.open_sized("report.pdf", 4000);
  optimize_ui::reduce_file_size(j.d.app.room());
  EXPECT_EQ(j.names, std::vector<std::string>{"tavrel-optimize"});
  ASSERT_TRUE(j.notice());
  // Shown by the start itself, before the worker has run or anything was polled.
  EXPECT_EQ(j.notice()->text, "Optimizing… removing user data");
  // The other way to start a job meets the same check, so the two cannot run side by side.
  optimize_ui::optimize_with_draft(j.d.app.room());
  EXPECT_EQ(j.status(), "Optimization is already running");
  EXPECT_EQ(j.names.size(), 1u);

  struct Case {
    Stage stage;
    std::string text;
    float fraction;
  };
  // The image number is the finished count plus one, held to the total: 1 of 4 shows image 2, 5 of
  // 4 shows image 4. No images at all reads "1 of 1". The fractions fit 0.05 + 0.75 × done /
  // total, so 1 of 4 gives 0.2375 and a full count gives 0.8, where cleaning up begins.
  const Case cases[] = {
      {{Stage::Kind::Images, 0, 0}, "Optimizing… image 1 of 1", 0.8f},
      {{Stage::Kind::Images, 5, 4}, "Optimizing… image 4 of 4", 0.8f},
      {{Stage::Kind::Images, 1, 4}, "Optimizing… image 2 of 4", 0.2375f},
      {{Stage::Kind::CleanUp, 0, 0}, "Optimizing… cleaning up", 0.8f},
      {{Stage::Kind::Merging, 0, 0}, "Optimizing… merging identical objects", 0.85f},
      {{Stage::Kind::Writing, 0, 0}, "Optimizing… writing the copy", 0.9f},
  };
  // The record is shared between the worker and the window. The body is still held, so the test
  // can write stages into it as the worker would.
  std::shared_ptr<optimize_ui::OptimizeProgress> record = j.d.state().run->progress;
  for (const Case& c : cases) {
    record->stage = c.stage;
    j.poll();
    ASSERT_TRUE(j.notice()) << c.text;
    EXPECT_EQ(j.notice()->text, c.text);
    EXPECT_FLOAT_EQ(j.notice()->fraction, c.fraction) << c.text;
    EXPECT_TRUE(j.notice()->cancellable);
  }

  // Cancel through the notice's service: the flag, the text, no Cancel;
  // the run then stops at its next stage and nothing is asked.
  record->stage = {Stage::Kind::Images, 1, 4};
  ASSERT_TRUE(j.d.app.progress_cancel);
  // This raises the flag and no more: the run stays in the state until its worker returns, and the
  // notice changes with the next poll.
  j.d.app.progress_cancel();
  j.poll();
  EXPECT_EQ(j.notice()->text, "Cancelling…");
  // The bar stays where the work had got to; the text alone tells of the cancel.
  EXPECT_FLOAT_EQ(j.notice()->fraction, 0.2375f);
  EXPECT_FALSE(j.notice()->cancellable);
  // One stage is enough, because its report already returns false. Without a stage the run would
  // go straight on to its result.
  j.stages = {{Stage::Kind::Images, 2, 4}};
  j.run_all();
  j.poll();
  EXPECT_EQ(j.status(), "Optimization cancelled");
  EXPECT_FALSE(j.notice());
  EXPECT_FALSE(j.d.state().run);
  EXPECT_TRUE(j.asked.empty());

  // A thread refused: the system's text at once, nothing left running.
  j.refuse = true;
  optimize_ui::reduce_file_size(j.d.app.room());
  // No poll is needed here, as the failed start reports by itself.
  EXPECT_EQ(j.status(), "Couldn't optimize the file: no threads left");
  EXPECT_FALSE(j.d.state().run);
  j.refuse = false;

  // A record that can no longer be trusted ends the job.
  optimize_ui::reduce_file_size(j.d.app.room());
  // The body of this job stays in `held`. The poll ends the job without waiting for it.
  j.d.state().run->progress->broken = true;
  j.poll();
  EXPECT_EQ(j.status(), "Couldn't optimize the file");
  EXPECT_FALSE(j.notice());
  EXPECT_FALSE(j.d.state().run);

  // The run's own failure, then a closed document: nothing said.
  j.result = std::unexpected(std::string("the page tree is missing"));
  optimize_ui::reduce_file_size(j.d.app.room());
  // The body left over from the broken job runs here too, but the poll takes the result of the new
  // run.
  j.run_all();
  j.poll();
  EXPECT_EQ(j.status(), "Couldn't optimize the file: the page tree is missing");
  // A successful result, so that the closed document is the one reason left for the silence and
  // the missing picker.
  j.finish_with(10);
  optimize_ui::reduce_file_size(j.d.app.room());
  // The start and the earlier failure left a status behind; clearing it lets the test see that the
  // poll adds none.
  j.d.app.status.reset();
  const engine::DocId doc = j.d.app.tabs[0].doc_id;
  j.d.app.tabs.clear();
  j.d.app.active.reset();
  j.d.app.session.close(doc);
  j.run_all();
  j.poll();
  EXPECT_FALSE(j.d.app.status);
  EXPECT_FALSE(j.d.state().run);
  EXPECT_TRUE(j.asked.empty());

  // A signed document is refused by the engine, in its own words.
  j.open_sized("signed.pdf", 4000);
  engine::Document* signed_doc = j.d.app.session.get(j.d.app.tabs[0].doc_id);
  // One signature entry set by hand makes the engine treat the document as signed, with no signed
  // file needed.
  signed_doc->signatures =
      std::make_shared<const std::vector<engine::SignatureInfo>>(1, engine::SignatureInfo{"Signature1", true, {}});
  optimize_ui::reduce_file_size(j.d.app.room());
  // The refusal comes at the start, before a worker is asked for, so the reason is shown without a
  // run or a poll.
  EXPECT_EQ(j.status(),
            "Couldn't optimize the file: this document is signed: rewriting it would invalidate its "
            "signatures (save it incrementally instead)");
  EXPECT_FALSE(j.d.state().run);
}

// Wherever the cancel falls before the window takes the result, the job is
// cancelled and no picker follows: before or after any stage, as the run
// finishes, or once it has ended and before the poll.
TEST(OptimizeJob, ACancelBeforeTheResultIsTakenAlwaysCancels) {
  const std::vector<Stage> stages = {{Stage::Kind::Starting, 0, 0},
                                     {Stage::Kind::Images, 0, 2},
                                     {Stage::Kind::CleanUp, 0, 0},
                                     {Stage::Kind::Writing, 0, 0}};
  // Six rounds: 0 to 3 cancel before that stage, 4 cancels after the last stage as the run
  // finishes, and 5 cancels once the run has ended.
  for (std::size_t at = 0; at <= stages.size() + 1; ++at) {
    SCOPED_TRACE(at);
    Jobs j;
    j.open_sized("report.pdf", 4000);
    // A good result is ready in each round, so without the cancel a picker would follow and
    // `asked` would not be empty.
    j.finish_with(10);
    j.stages = stages;
    if (at <= stages.size()) j.cancel_at = at;
    optimize_ui::reduce_file_size(j.d.app.room());
    j.poll();
    j.run_all();
    // Round 5 leaves cancel_at unset: the worker has already delivered a success, and the cancel
    // must still win because the poll has not taken it yet.
    if (at > stages.size()) j.d.app.progress_cancel();
    j.poll();
    EXPECT_EQ(j.status(), "Optimization cancelled");
    EXPECT_TRUE(j.asked.empty());
    EXPECT_FALSE(j.d.state().run);
    EXPECT_FALSE(j.notice());
  }
}

TEST(OptimizeJob, TheNoticesCancelReachesTheJob) {
  Jobs j;
  j.open_sized("report.pdf", 4000);
  optimize_ui::reduce_file_size(j.d.app.room());
  j.d.frames(2);
  // The cancel goes through the drawn button here, which tests the link from the notice to the
  // job; the other tests call the service directly.
  j.d.act("Cancel", ui::AccessAction::Click, {}, 2);
  // The click does not end the job. It ends when the worker has returned, so the run is still
  // there with its flag set.
  ASSERT_TRUE(j.d.state().run);
  EXPECT_TRUE(j.d.state().run->progress->cancel);
  ASSERT_TRUE(j.notice());
  EXPECT_EQ(j.notice()->text, "Cancelling…");
  EXPECT_EQ(j.d.node("Cancel"), nullptr) << "the notice no longer offers Cancel";
  j.stages = {{Stage::Kind::Starting, 0, 0}};
  j.run_all();
  // Drawing frames polls the job too, so no poll is called by hand.
  j.d.frames(2);
  EXPECT_EQ(j.status(), "Optimization cancelled");
  EXPECT_FALSE(j.notice());
}

TEST(OptimizeJob, SavedCopiesNamesAndMessages) {
  struct Case {
    const char* name;
    std::string doc;
    std::size_t before, after;
    bool advanced;
    optimize::OptimizeCounts counts;
    std::vector<redact::sanitize::Finding> removed;
    std::string suggested;  // empty: no picker
    std::string message;    // "{place}" for the chosen path
  };
  optimize::OptimizeCounts one_image;
  one_image.images_resampled = 1;
  optimize::OptimizeCounts three_images;
  // One resampled and two recompressed images are added together, and the message says 3 images.
  three_images.images_resampled = 1;
  three_images.images_recompressed = 2;
  // KB and MB count in 1024s: 4000 bytes are 3.9 KB and 2000000 are 1.9 MB. The percentage comes
  // from the bytes: 4000 to 3000 is 25%. Items are summed over the kinds, 2 + 1 = 3. A reduced
  // copy leaves these details out and is dropped unless smaller; an advanced copy is saved even
  // when it has grown from 2048 to 3000 bytes.
  const Case cases[] = {
      {"reduced, in MB",
       "report",
       2000000,
       1500000,
       false,
       three_images,
       {{HiddenKind::Bookmarks, 2}},
       "report (reduced).pdf",
       "Saved {place}: 1.9 MB → 1.4 MB (25% smaller)"},
      {"advanced, with both details",
       "report.v2.pdf",
       4000,
       3000,
       true,
       one_image,
       {{HiddenKind::Bookmarks, 2}, {HiddenKind::Comments, 1}},
       "report.v2 (optimized).pdf",
       "Saved {place}: 3.9 KB → 2.9 KB (25% smaller); 1 image optimized; 3 items discarded"},
      {"advanced, not smaller",
       "plain.pdf",
       2048,
       2048,
       true,
       three_images,
       {{HiddenKind::Metadata, 1}},
       "plain (optimized).pdf",
       "Saved {place}: 2.0 KB → 2.0 KB (not smaller); 3 images optimized; 1 item discarded"},
      {"advanced, nothing to tell",
       "plain.pdf",
       2048,
       3000,
       true,
       {},
       {},
       "plain (optimized).pdf",
       "Saved {place}: 2.0 KB → 2.9 KB (not smaller)"},
      {"reduced, not smaller, no copy",
       "small.pdf",
       2048,
       2048,
       false,
       {},
       {},
       "",
       "This file is already as small as it can be made (2.0 KB). No copy was saved."},
      {"reduced, larger, no copy",
       "big.pdf",
       1572864,
       1600000,
       false,
       {},
       {},
       "",
       "This file is already as small as it can be made (1.5 MB). No copy was saved."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Jobs j;
    j.open_sized(c.doc, c.before);
    // Holds the document's buffer itself. The comparison at the end is between pointers, so even
    // an equal replacement would be noticed.
    const cos::SharedBuffer source = j.d.app.session.get(j.d.app.tabs[0].doc_id)->bytes;
    const fs::path target = j.dir / "copy.pdf";
    // The answer is ready in the cases without a picker as well: if one did open, the copy would
    // be written and the check for the missing file would fail.
    j.answers.push_back({target});
    j.finish_with(c.after, c.counts, c.removed);
    optimize_ui::start_optimize(j.d.app.room(), c.advanced, {}, {});
    j.run_all();
    j.poll();
    j.d.frames(1);  // the picker's answer comes in a later frame
    if (c.suggested.empty()) {
      EXPECT_TRUE(j.asked.empty());
      EXPECT_FALSE(fs::exists(target));
    } else {
      ASSERT_EQ(j.asked.size(), 1u);
      // The suggestion comes from the document's name, while the copy goes to the path the picker
      // returned.
      EXPECT_EQ(j.asked[0].file_name, c.suggested);
      EXPECT_EQ(fs::file_size(target), c.after);
    }
    std::string message = c.message;
    // "{place}" is seven characters long. The messages about no saved copy do not contain it and
    // stay as they are.
    if (const std::size_t at = message.find("{place}"); at != std::string::npos)
      message.replace(at, 7, target.string());
    EXPECT_EQ(j.status(), message);
    EXPECT_EQ(j.d.app.session.get(j.d.app.tabs[0].doc_id)->bytes, source) << "the open document is untouched";
  }
}

TEST(OptimizeJob, NamesOfTheCopy) {
  struct Case {
    std::string_view name;
    bool advanced;
    std::string_view want;
  };
  // The .pdf ending is taken off in capitals too, and the suffix goes before a new lowercase one.
  // An inner dot as in "report.v2" is kept, and a name without an ending is used whole.
  for (const Case& c : {Case{"report.v2.pdf", true, "report.v2 (optimized).pdf"},
                        Case{"report", false, "report (reduced).pdf"}, Case{"a.PDF", false, "a (reduced).pdf"}})
    EXPECT_EQ(optimize_ui::suggested_name(c.name, c.advanced), c.want) << c.name;
}

TEST(OptimizeJob, TheOptimizersOkStartsFromACopyOfTheDraft) {
  Jobs j;
  j.open_sized("report.pdf", 4000);
  // Set before the dialog opens, so OK starts from a draft that was not built by clicks in this
  // dialog.
  j.d.draft().discard = {HiddenKind::Comments};
  j.d.open();
  j.d.act("OK", ui::AccessAction::Click, {}, 2);
  EXPECT_FALSE(j.d.app.dialog);
  EXPECT_EQ(j.names, std::vector<std::string>{"tavrel-optimize"});
  ASSERT_TRUE(j.d.state().run);
  // The dialog's OK makes an advanced run, which decides the "(optimized)" name and whether a copy
  // that is not smaller is kept.
  EXPECT_TRUE(j.d.state().run->advanced);
}

}  // namespace
}  // namespace tavrel::desktop
