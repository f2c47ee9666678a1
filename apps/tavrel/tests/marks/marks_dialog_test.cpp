// The page-marks dialog on the headless harness: the range row, the forms,
// when OK may be pressed and what it applies, the picture picker's answer,
// and the preview's geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <tuple>

#include "app/tavrel_app.h"
#include "marks/marks_dialog.h"
#include "marks/marks_draft.h"
#include "recording_app.h"
#include "sized_pdf.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

using marks_ui::MarksDraft;
using marks_ui::PageRange;
using Parity = engine::PageParity;

// Puts the marks dialog on headless frames and gives the tests its draft and the document's undo
// depth. A test either sets the draft and then opens the form, or opens it and works the widgets
// through act(), then checks the draft, the dialog slot or undo_steps().
struct Window : testing::AppFrames<testing::RecordingApp> {
  MarksDraft& draft() { return app.marks_draft; }
  // Sets app.dialog directly rather than running an edit command, so only the dialog's own frames
  // touch the draft. Values put in the draft beforehand are what the first frame sees. In these
  // tests kind 0 is header and footer, 1 the watermark and 2 the background.
  void open(std::uint8_t kind, int pages = 3) {
    testing::open_tab(app, "Three.pdf", engine::testing::make_pdf(pages));
    app.dialog = Dialog{Dialog::Kind::Marks, kind};
    frames();
  }
  // Reads tabs[0], so a tab must be open. A document without an editor counts as 0 steps.
  std::size_t undo_steps() const {
    const engine::Document* doc = app.session.get(app.tabs[0].doc_id);
    return doc != nullptr && doc->editor ? doc->editor->undo.size() : 0;
  }
};

TEST(PageRangeRow, PullsTheStoredSpanIntoTheDocument) {
  struct Case {
    PageRange range;
    std::size_t pages;
    std::size_t from, to;
    double field_max;
  };
  // Each end is clamped on its own. A stored 3 to 40 in 12 pages becomes 3 to 12, while 9 to 4 in
  // 6 pages becomes 6 to 4 and stays reversed. With no pages both ends rest at 1, and "all"
  // spreads a stored 1 to 1 over the 5 pages.
  const std::vector<Case> cases = {
      {{1, 1, Parity::Both, true}, 5, 1, 5, 5},
      {{3, 40, Parity::Both, false}, 12, 3, 12, 12},
      {{1, 1, Parity::Both, false}, 0, 1, 1, 1},
      {{9, 4, Parity::Odd, false}, 6, 6, 4, 6},
  };
  for (const Case& c : cases) {
    ui::Harness h;
    // The row writes into the range it draws, so it gets a copy and c.range still tells what was
    // stored.
    PageRange range = c.range;
    h.frame([&](ui::Ui& ui) { PageRange::ui(range, ui, c.pages); });
    EXPECT_EQ(range.from, c.from) << c.pages;
    EXPECT_EQ(range.to, c.to) << c.pages;
    const ui::AccessNode* last = h.node("Last page");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->min_value, 1);
    EXPECT_EQ(last->max_value, c.field_max);
    EXPECT_EQ(last->disabled, c.range.all);
    EXPECT_EQ(h.node("First page")->disabled, c.range.all);
    const ui::AccessNode* subset = testing::widget(h, "Subset", ui::Role::ComboBox);
    ASSERT_NE(subset, nullptr);
    // "All" greys out the two page fields but not the parity choice, which still narrows a full
    // range.
    EXPECT_FALSE(subset->disabled);
  }
}

TEST(MarksDialog, HeadingFollowsTheOpeningCommand) {
  const std::string replaces = "Replaces the existing one on those pages.";
  for (const auto& [kind, add, heading] :
       {std::tuple{"watermark", "Add Watermark", "Update Watermark"},
        std::tuple{"background", "Add Background", "Update Background"},
        std::tuple{"header_footer", "Add Header and Footer", "Update Header and Footer"}}) {
    Window w;
    testing::open_tab(w.app, "Three.pdf", engine::testing::make_pdf(3));
    // Text for the watermark and for one header box, without which OK would stay disabled for
    // those two kinds. The background needs neither.
    w.draft().wm_text = "Copy";
    w.draft().texts[0] = "Top";
    (void)w.app.TavrelApp::execute(std::string("edit.") + kind);
    w.frames();
    EXPECT_TRUE(w.shows(add)) << kind;
    EXPECT_FALSE(w.shows(replaces)) << kind;
    // Leaves the mark in the document, which the update command below depends on; the undo count
    // confirms that it was applied.
    w.act("OK", ui::AccessAction::Click);
    ASSERT_EQ(w.undo_steps(), 1u) << kind;
    // The update command is offered once the document has the mark.
    (void)w.app.TavrelApp::execute(std::string("edit.") + kind + ".update");
    w.frames();
    EXPECT_TRUE(w.shows(heading)) << kind;
    EXPECT_TRUE(w.shows(replaces)) << kind;
  }
  Window w;
  testing::open_tab(w.app, "Three.pdf", engine::testing::make_pdf(3));
  (void)w.app.TavrelApp::execute("edit.bates");
  w.frames();
  // Bates numbering has no form of its own: the command opens the header and footer form with the
  // token already in texts[5], the right footer box.
  EXPECT_TRUE(w.shows("Add Header and Footer"));
  EXPECT_EQ(w.draft().texts[5], "<<Bates Number#6#1##>>");
}

TEST(MarksDialog, OkIsOfferedOnlyForAMarkOnSomePages) {
  struct Case {
    std::string name;
    std::uint8_t kind;
    std::function<void(MarksDraft&)> set;
    bool ready;
  };
  // Three arbitrary bytes are enough, since OK depends on a file having been picked and not on
  // whether it decodes as a picture.
  const auto picture = [](MarksDraft& d) {
    d.from_file = true;
    d.picked.emplace("logo.png", cos::SharedBuffer(std::make_shared<cos::Buffer>(cos::Buffer{1, 2, 3})));
  };
  // A blank box or text counts as no mark, even with tabs and line breaks in it. Once the source
  // is a file, the typed text no longer counts: "Copy" with no file picked is not ready. The span
  // 4 to 2 lies within the 5 pages, so clamping leaves it reversed and it covers no page.
  const std::vector<Case> cases = {
      {"blank boxes", 0, [](MarksDraft& d) { d.texts[3] = " \n\t"; }, false},
      {"one box", 0, [](MarksDraft& d) { d.texts[4] = "x"; }, true},
      {"watermark of spaces", 1, [](MarksDraft& d) { d.wm_text = "   "; }, false},
      {"watermark text", 1, [](MarksDraft& d) { d.wm_text = "Copy"; }, true},
      {"watermark file not chosen", 1, [](MarksDraft& d) { d.wm_text = "Copy", d.from_file = true; }, false},
      {"watermark file chosen", 1, picture, true},
      {"background colour", 2, [](MarksDraft&) {}, true},
      {"background file not chosen", 2, [](MarksDraft& d) { d.from_file = true; }, false},
      {"background file chosen", 2, picture, true},
      {"span from 4 to 2", 2,
       [](MarksDraft& d) {
         d.range = {4, 2, Parity::Both, false};
       },
       false},
  };
  for (const Case& c : cases) {
    Window w;
    c.set(w.draft());
    w.open(c.kind, 5);
    EXPECT_EQ(w.enabled("OK"), c.ready) << c.name;
    // The same answer is asked of ready() directly, so the button and the function behind the rule
    // cannot drift apart.
    EXPECT_EQ(marks_ui::ready(w.draft(), c.kind, 5), c.ready) << c.name;
  }
}

TEST(MarksDialog, OkAppliesOneEditAndCancelNone) {
  {
    Window w;
    w.open(2);
    // Covers pages 1 and 3, yet the whole application must be a single undo step.
    w.draft().range = {1, 3, Parity::Odd, false};
    w.act("OK", ui::AccessAction::Click);
    EXPECT_FALSE(w.app.dialog);
    EXPECT_EQ(w.undo_steps(), 1u) << w.app.status.value_or("");
  }
  {
    Window w;
    w.open(2);
    w.act("Cancel", ui::AccessAction::Click);
    EXPECT_FALSE(w.app.dialog);
    EXPECT_EQ(w.undo_steps(), 0u);
  }
  {
    // Nothing to act on: the dialog goes at once.
    Window w;
    // No tab is opened here, so undo_steps() must not be called in this block.
    w.app.dialog = Dialog{Dialog::Kind::Marks, 2};
    w.frames();
    EXPECT_FALSE(w.app.dialog);
  }
}

TEST(HeaderFooterForm, TokensMarginsAndSizes) {
  Window w;
  w.open(0);
  // No box has been focused yet, and the token then goes to texts[1].
  w.act("Insert Page Number", ui::AccessAction::Click);
  EXPECT_EQ(w.draft().texts[1], "<<1>>");

  // Focus chooses the box the insert buttons write to. The choice outlasts the button clicks, so
  // both dates are appended to texts[5] and texts[1] keeps its token.
  w.act("Right Footer Text", ui::AccessAction::Focus);
  w.draft().date_format = 3;
  w.act("Insert Date", ui::AccessAction::Click);
  w.act("Insert Date", ui::AccessAction::Click);
  EXPECT_EQ(w.draft().texts[5], "<<yyyy-mm-dd>><<yyyy-mm-dd>>");
  EXPECT_EQ(w.draft().texts[1], "<<1>>");

  w.act("Top", ui::AccessAction::SetValue, 2);
  w.act("Bottom", ui::AccessAction::SetValue, 12);
  // The fields show inches and the draft holds points: 2 in is 2 × 72 = 144. The 12 in asked for
  // is held at 10 in, which is 720.
  EXPECT_EQ(w.draft().margins, (std::array<double, 4>{144, 720, 72, 72}));
  // Goes the other way, from draft to field: 36 / 72 shows as 0.5, and drawing the field must not
  // write a changed value back.
  w.draft().margins[2] = 36;
  w.frames();
  EXPECT_EQ(w.node("Left")->numeric_value, 0.5);
  EXPECT_EQ(w.draft().margins[2], 36);

  // Sizes are held between 4 and 72 points, and the start number below at 1 or more.
  w.act("Size", ui::AccessAction::SetValue, 100);
  EXPECT_EQ(w.draft().size, 72);
  w.act("Size", ui::AccessAction::SetValue, 2);
  EXPECT_EQ(w.draft().size, 4);
  w.act("Start page number", ui::AccessAction::SetValue, 0);
  EXPECT_EQ(w.draft().start, 1u);
}

TEST(WatermarkForm, FieldsHoldTheirRanges) {
  Window w;
  w.open(1);
  // The first showing gives the watermark its size.
  EXPECT_EQ(w.draft().wm_size, 72);
  EXPECT_TRUE(w.draft().fit);
  // With fit on, the size follows from the page, so the field cannot be edited.
  EXPECT_FALSE(w.enabled("Size"));

  w.act("Rotation", ui::AccessAction::SetValue, 30);
  w.frames(1);
  EXPECT_EQ(w.draft().wm_rotation, 30);
  // 30 degrees matches none of the presets, so no radio button may claim it.
  for (const char* radio : {"-45°", "None", "45°"}) {
    EXPECT_NE(w.node(radio)->toggled, ui::Toggled::True) << radio;
  }
  w.act("Opacity", ui::AccessAction::SetValue, 37);
  // The field works in percent and the draft in a fraction, so 37 is kept as 0.37.
  EXPECT_DOUBLE_EQ(w.draft().wm_opacity, 0.37);
  EXPECT_EQ(w.node("Opacity")->value, "37%");
  // A click a quarter along the slider.
  const ui::Rect slider = *w.node("Opacity")->bounds;
  // The pointer goes to min.x plus a quarter of the width, so the node's bounds must match the
  // slider's track for this to give 0.25.
  w.h.move_pointer({slider.min.x + slider.width() / 4, slider.center().y});
  w.h.press();
  w.frames(1);
  w.h.release();
  w.frames(1);
  EXPECT_DOUBLE_EQ(w.draft().wm_opacity, 0.25);

  // The scale field belongs to the file source, so the source is switched and drawn before the
  // field is used.
  w.draft().from_file = true;
  w.frames();
  w.act("Scale relative to target page", ui::AccessAction::SetValue, 150);
  // 150% is held at 1.0, and 2% below is raised to 0.05.
  EXPECT_DOUBLE_EQ(w.draft().wm_scale, 1.0);
  w.act("Scale relative to target page", ui::AccessAction::SetValue, 2);
  EXPECT_DOUBLE_EQ(w.draft().wm_scale, 0.05);
}

TEST(PictureSource, OnlyAReadablePdfOffersAPage) {
  testing::TempDir dir;
  const auto write = [&](std::string name, std::string bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  struct Case {
    std::filesystem::path path;
    bool picked;
    bool page_field;
    std::string refusal;  // how the message begins; "" for none
  };
  const std::filesystem::path big = write("big.png", "");
  // Extends the empty file to one byte over the limit without writing that much data from the
  // test.
  std::filesystem::resize_file(big, marks_ui::kMaxPicture + 1);
  // A page is offered on the strength of the header: "%PD" is too short to count, while a bare
  // "%PDF-1.7" line is enough although no page follows. The first three are accepted as picked
  // whatever they hold; an oversized or missing file is refused with a message that begins with or
  // names the file.
  const std::vector<Case> cases = {
      {write("short.pdf", "%PD"), true, false, ""},
      {write("page.pdf", "%PDF-1.7\n"), true, true, ""},
      {write("logo.png", "\x89PNG"), true, false, ""},
      {big, false, false, "big.png: the file is larger than 256 MiB"},
      {dir / "missing.png", false, false, "Couldn't read missing.png: "},
  };
  for (const Case& c : cases) {
    Window w;
    w.draft().from_file = true;
    // Set beforehand to show that neither taking nor refusing a file resets the page number.
    w.draft().file_page = 2;
    const std::optional<std::string> refused = marks_ui::take_picture(w.draft(), c.path);
    EXPECT_EQ(refused.has_value(), !c.refusal.empty()) << c.path;
    if (refused) {
      EXPECT_TRUE(refused->starts_with(c.refusal)) << *refused;
    }
    w.open(1);
    EXPECT_EQ(w.draft().picked.has_value(), c.picked) << c.path;
    EXPECT_EQ(w.node("Page number") != nullptr, c.page_field) << c.path;
    EXPECT_EQ(w.shows("No file chosen"), !c.picked) << c.path;
    if (c.picked) {
      // The draft keeps the bare file name, not the path.
      EXPECT_EQ(w.draft().picked->first, c.path.filename().string());
    }
    EXPECT_EQ(w.draft().file_page, 2u);
  }
}

TEST(PictureSource, AnAnswerCountsOnlyWhileItsDialogIsOpen) {
  testing::TempDir dir;
  std::ofstream(dir / "logo.png", std::ios::binary) << "\x89PNG";
  for (const bool cancel_first : {false, true}) {
    Window w;
    std::function<void()> later;
    std::deque<Paths> answers{{dir / "logo.png"}};
    std::vector<Ask> asked;
    testing::answer_at_once(w.app.pickers, answers, asked);
    // Keeps the picker's work instead of running it, so the test decides when the answer arrives:
    // before or after the dialog is cancelled.
    w.app.pickers.start = [&](std::function<void()> body) {
      later = std::move(body);
      return true;
    };
    w.draft().from_file = true;
    w.open(2);
    w.act("Browse…", ui::AccessAction::Click);
    ASSERT_TRUE(later);
    if (cancel_first) w.act("Cancel", ui::AccessAction::Click);
    // Runs the picker in both rounds, so asked holds one entry even after Cancel. What differs is
    // whether the answer still reaches the draft.
    later();
    w.frames(3);
    EXPECT_EQ(w.draft().picked.has_value(), !cancel_first);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(asked[0].filters.size(), 1u);
    EXPECT_EQ(asked[0].filters[0].extensions.size(), 11u);
  }
}

TEST(PictureSource, ABusyPickerSaysSoAndLeavesTheDraft) {
  Window w;
  // Raises the flag that marks a file dialog as open, so Browse has to refuse without a real
  // picker running.
  w.app.pickers.open->store(true);
  w.draft().from_file = true;
  w.open(1);
  w.act("Browse…", ui::AccessAction::Click);
  EXPECT_EQ(w.app.status, "Another file dialog is still open. Finish with it first.");
  EXPECT_FALSE(w.draft().picked);
  // The refusal goes to the status line, and the marks dialog stays open for another try.
  EXPECT_TRUE(w.app.dialog);
}

TEST(MarksPreview, GeometryFollowsTheDraft) {
  MarksDraft d;
  const auto near = [](float a, float b) { return std::abs(a - b) < 0.1f; };
  {
    // The longer side becomes 190 and the other keeps the proportion: 190 × 595 / 842 is about
    // 134.3.
    const marks_ui::Preview p = marks_ui::preview_of(d, 2, {842, 595}, std::nullopt);
    EXPECT_TRUE(near(p.page.width(), 190) && near(p.page.height(), 134.3f)) << p.page.height();
    EXPECT_EQ(p.page.center().x, 105);
    EXPECT_EQ(p.fill, (ui::Color32{255, 255, 217, 255}));
  }
  {
    // A page without a size is drawn as a 190 square rather than dividing by zero.
    const marks_ui::Preview p = marks_ui::preview_of(d, 2, {0, 0}, std::nullopt);
    EXPECT_TRUE(near(p.page.width(), 190) && near(p.page.height(), 190));
  }
  {
    MarksDraft hf;
    // The preview drops the << >> markers and keeps what they enclose. The four boxes left empty
    // add no text, hence two entries.
    hf.texts[0] = "<<Page 1>> of <<n>>";
    hf.texts[5] = "Right";
    const marks_ui::Preview p = marks_ui::preview_of(hf, 0, {612, 792}, std::nullopt);
    ASSERT_EQ(p.texts.size(), 2u);
    EXPECT_EQ(p.texts[0].text, "Page 1 of n");
    EXPECT_EQ(p.texts[0].align, 0);
    // Margins are in points and shrink with the page. With 792 points drawn as 190 the scale is
    // about 0.24, so 72 points become about 17.
    EXPECT_TRUE(near(p.texts[0].at.x, p.page.min.x + 72 * p.scale));
    EXPECT_TRUE(near(p.texts[1].at.y, p.page.max.y - 36 * p.scale));
    EXPECT_EQ(p.texts[1].align, 2);
  }
  struct Fit {
    std::string text;
    float size;
  };
  // The fitted size falls as the text grows. Empty text previews as the 12 letters of CONFIDENTIAL
  // at 18.2, and 24 letters get half of that, 9.1. By the same rule one letter would get about
  // 218, so it is held at 80.
  for (const Fit& c : {Fit{"", 18.2f}, Fit{std::string(24, 'x'), 9.1f}, Fit{"x", 80}}) {
    MarksDraft wm;
    wm.wm_text = c.text;
    const marks_ui::Preview p = marks_ui::preview_of(wm, 1, {612, 792}, std::nullopt);
    ASSERT_EQ(p.texts.size(), 1u);
    EXPECT_TRUE(near(p.texts[0].size, c.size)) << c.text << " " << p.texts[0].size;
    EXPECT_EQ(p.texts[0].text, c.text.empty() ? "CONFIDENTIAL" : c.text);
  }
  {
    MarksDraft wm;
    wm.wm_opacity = 0;
    // The offset is in points with y upwards while the screen's y runs down, so 50 is subtracted
    // from the centre: about (129, 93) at this scale.
    wm.wm_offset = {100, 50};
    const marks_ui::Preview p = marks_ui::preview_of(wm, 1, {612, 792}, std::nullopt);
    EXPECT_EQ(p.texts[0].color, ui::Color32::transparent());
    EXPECT_TRUE(near(p.texts[0].at.x, 105 + 100 * p.scale) && near(p.texts[0].at.y, 105 - 50 * p.scale));
    // Passing a name makes the preview draw a box half the page's width with the name in it, with
    // no picture bytes needed.
    const marks_ui::Preview named = marks_ui::preview_of(wm, 1, {612, 792}, "logo.png");
    ASSERT_TRUE(named.picture);
    EXPECT_TRUE(near(named.picture->width(), 0.5f * named.page.width()));
    EXPECT_EQ(named.texts[0].text, "logo.png");
  }
}

TEST(MarksPreview, CaptionsCountTheChosenPages) {
  struct Case {
    PageRange range;
    bool replace;
    std::vector<std::string> lines;
  };
  // Page 2 with odd pages only leaves nothing, yet the preview still shows page 1. With "all" set,
  // the stored 1 to 1 is ignored and 3 pages count.
  const std::vector<Case> cases = {
      {{2, 2, Parity::Both, false}, false, {"Preview: page 1 of 3", "Applies to 1 page"}},
      {{2, 2, Parity::Odd, false}, false, {"Preview: page 1 of 3", "Applies to 0 pages"}},
      {{1, 1, Parity::Both, true},
       true,
       {"Preview: page 1 of 3", "Applies to 3 pages", "Replaces the existing one on those pages."}},
  };
  for (const Case& c : cases) {
    MarksDraft d;
    d.range = c.range;
    d.present = c.replace;
    EXPECT_EQ(marks_ui::preview_captions(d, 0, 3), c.lines);
  }
}

}  // namespace
}  // namespace tavrel::desktop
