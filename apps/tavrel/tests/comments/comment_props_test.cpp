// Comment Properties on the harness: the rows a comment's kind shows, the
// disabled look of one that can't be restyled, OK without changes, the
// review history, the look made a tool's default, and the file attachment
// comment (the first of the chosen files; one too large refused unread).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/tavrel_app.h"
#include "canvas/area/requests.h"
#include "comments/comment_prefs.h"
#include "comments/dialogs/props_draft.h"
#include "comments/tools/comment_tools.h"
#include "engine/enablement.h"
#include "platform/files.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;

// One page; /Annots: 0 a highlight, 1 a line with two endings, 2 a locked
// red rectangle at half opacity, 3 a note named n1, 4 and 5 replies to it
// setting states, 6 a stamp, 7 a cloudy rectangle (not restylable).
cos::SharedBuffer commented_pdf() {
  // The bodies are numbered from 1 in the order listed, so the page is object 3 and the annotation
  // at index i is object 4 + i. That is why the replies' /IRT 7 0 R means index 3, the note. Put
  // new annotations at the end: one inserted earlier shifts both the object references and the
  // indices the tests pass.
  return engine::testing::pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R "
          "11 0 R] >>",
          "<< /Type /Annot /Subtype /Highlight /Rect [100 700 200 720] /QuadPoints [100 720 200 720 100 700 200 700] "
          "/C [1 1 0] >>",
          "<< /Type /Annot /Subtype /Line /Rect [100 100 200 200] /L [100 100 200 200] /LE [/None /OpenArrow] "
          "/C [0 0 1] /BS << /W 2 >> >>",
          "<< /Type /Annot /Subtype /Square /Rect [300 300 400 400] /C [1 0 0] /CA 0.5 /F 132 /NM (sq) >>",
          "<< /Type /Annot /Subtype /Text /Rect [50 50 70 70] /Name /Comment /NM (n1) /T (Bo) >>",
          "<< /Type /Annot /Subtype /Text /Rect [50 50 70 70] /IRT 7 0 R /State (Accepted) /StateModel (Review) "
          "/T (Ann) /M (D:20240102) >>",
          "<< /Type /Annot /Subtype /Text /Rect [50 50 70 70] /IRT 7 0 R /State (Rejected) /StateModel (Review) >>",
          "<< /Type /Annot /Subtype /Stamp /Rect [400 600 500 640] /Name /Approved /C [0 1 0] >>",
          "<< /Type /Annot /Subtype /Square /Rect [300 500 400 550] /C [0 0 1] /BE << /S /C /I 1 >> >>",
      },
      "/Root 1 0 R");
}

// Each test builds its own window with the document open in the active tab. The frames run in the
// constructor so the tab has been drawn once before a request is pushed.
struct Props : testing::AppFrames<testing::RecordingApp> {
  Props() {
    testing::open_tab(app, "comments.pdf", commented_pdf());
    frames();
  }
  // Looks the document up again on every call, so what it gives reflects edits and undos made
  // since. It needs an active tab whose document is still in the session.
  const engine::Document& doc() { return *app.session.get(app.tabs[*app.active].doc_id); }
  // The push only queues the request, the drain carries it out, and the frames draw the dialog
  // into the access tree that the checks read. `index` counts the annotations of page 0.
  void open(std::size_t index) {
    app.requests.push(asks::CommentProps{0, index});
    app.requests.drain();
    frames();
  }
  // Counts exact matches of both label and role, for rows that may occur twice under one label, as
  // a line's two ending boxes do.
  std::size_t count(std::string_view label, ui::Role role) const {
    return static_cast<std::size_t>(std::ranges::count_if(
        h.access_tree().nodes, [&](const ui::AccessNode& n) { return n.role == role && n.label == label; }));
  }
  // There is a draft only once open() has made one, so call that first. Writing to it skips the
  // dialog's widgets; run frames afterwards where the drawn rows matter.
  comment_props::PropsDraft& draft() { return *app.room().state<comment_props::Drafts>().props; }
};

TEST(CommentPropsDialog, EachKindShowsItsOwnRows) {
  // The flags say whether a row is there at all, while `endings` is the number of boxes: a line
  // has one for its start and one for its end, so 2.
  const struct {
    std::size_t index;
    std::string_view heading;
    bool icon, thickness, fill;
    std::size_t endings;
  } cases[] = {
      {0, "Highlight Properties", false, false, false, 0},
      {1, "Line Properties", false, true, false, 2},
      {2, "Rectangle Properties", false, true, true, 0},
      {3, "Note Properties", true, false, false, 0},
  };
  for (const auto& c : cases) {
    // A fresh window for each kind, so rows left by the previous dialog cannot satisfy or spoil
    // the next case.
    Props p;
    p.open(c.index);
    ASSERT_TRUE(p.app.dialog) << c.index;
    EXPECT_TRUE(p.shows(c.heading)) << c.heading;
    EXPECT_EQ(p.count("Icon", ui::Role::ComboBox), c.icon ? 1u : 0u) << c.heading;
    EXPECT_EQ(p.node("Thickness") != nullptr, c.thickness) << c.heading;
    EXPECT_EQ(p.shows("Fill colour"), c.fill) << c.heading;
    EXPECT_EQ(p.count("Line ending", ui::Role::ComboBox), c.endings) << c.heading;
  }
}

TEST(CommentPropsDialog, AppearanceThatCannotBeRedrawnIsDisabled) {
  Props p;
  p.open(7);
  EXPECT_TRUE(p.shows("This comment's appearance can't be changed yet."));
  const ui::AccessNode* opacity = p.node("Opacity");
  ASSERT_NE(opacity, nullptr);
  EXPECT_TRUE(opacity->disabled);
  // Locked is a flag and not part of the look, so it can still be changed when the drawing can't.
  EXPECT_TRUE(p.enabled("Locked"));
}

// A document whose security settings forbid commenting shows the
// comment's properties greyed, as the card's menu does, instead of
// refusing them on OK.
TEST(CommentPropsDialog, ARestrictedDocumentGreysWhatItWouldRefuse) {
  testing::TempDir dir;
  const fs::path plain = dir.path / "plain.pdf";
  const fs::path locked = dir.path / "locked.pdf";
  const cos::SharedBuffer bytes = commented_pdf();
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before qpdf opens the file.
  std::ofstream(plain, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  const auto rc = platform::run_quietly({"timeout", "20", "qpdf", "--encrypt", "", "o", "256", "--annotate=n",
                                         "--modify-other=n", "--", plain.string(), locked.string()});
  // qpdf exits with 3 when it wrote the file but had warnings, which will do here. A run cut off
  // by `timeout` ends with 124 and fails.
  ASSERT_TRUE(rc && (*rc == 0 || *rc == 3));
  // Props can't serve here because its constructor opens the unrestricted document.
  struct Locked : testing::AppFrames<testing::RecordingApp> {
  } w;
  testing::open_tab(w.app, "locked.pdf", engine::testing::bytes_of(testing::read_all(locked)));
  w.frames();
  // The red rectangle can be restyled in an unrestricted document, so what is greyed below comes
  // from the document's permissions and not from the kind of comment.
  w.app.requests.push(asks::CommentProps{0, 2});
  w.app.requests.drain();
  w.frames();
  ASSERT_TRUE(w.app.dialog);
  for (const char* label : {"Opacity", "Locked", "OK"}) {
    const ui::AccessNode* node = w.node(label);
    ASSERT_NE(node, nullptr) << label;
    EXPECT_TRUE(node->disabled) << label;
  }
  EXPECT_TRUE(w.enabled("Cancel"));
}

TEST(CommentPropsDialog, OkWithoutChangesSendsNothing) {
  Props p;
  // Without this check, a label already present at the start would make the last expectation say
  // nothing about OK.
  ASSERT_FALSE(engine::commands::facts_of(p.doc()).undo_label);
  p.open(2);
  p.act("OK", ui::AccessAction::Click, std::nullopt, 2);
  EXPECT_FALSE(p.app.dialog);
  EXPECT_FALSE(engine::commands::facts_of(p.doc()).undo_label) << "no undo step";
}

TEST(CommentPropsDialog, UnlockRecolourAndClearedAuthorAreOneStep) {
  Props p;
  p.open(2);
  p.draft().edited.locked = false;
  p.draft().edited.color = annot::Rgb{0, 0, 1};
  p.draft().edited.author = "";
  p.frames();
  p.act("OK", ui::AccessAction::Click, std::nullopt, 2);
  // Three fields were changed, yet a single label covers them. The one undo below has to bring
  // back both the lock and the red; with a step for each field, one of them would keep its new
  // value.
  EXPECT_EQ(engine::commands::facts_of(p.doc()).undo_label, "Change comment properties");
  const auto now = p.doc().comment_props(0, 2);
  ASSERT_TRUE(now);
  EXPECT_FALSE(now->locked);
  EXPECT_EQ(now->color, (annot::Rgb{0, 0, 1}));
  EXPECT_EQ(now->author, "");
  // Undone in one step.
  p.app.undo();
  const auto back = p.doc().comment_props(0, 2);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->locked);
  EXPECT_EQ(back->color, (annot::Rgb{1, 0, 0}));
}

TEST(CommentPropsDialog, ReviewHistoryRows) {
  Props p;
  // A row is the state, a dash, the author, two spaces and the date. The second reply has neither
  // /T nor /M, so its row ends in the space after the dash plus the two separating ones.
  EXPECT_EQ(comment_props::review_rows(p.doc().info.annotations, 0, 3),
            (std::vector<std::string>{"Accepted — Ann  D:20240102", "Rejected —   "}));
  EXPECT_TRUE(comment_props::review_rows(p.doc().info.annotations, 0, 2).empty());
  // An index past the end gives no rows instead of failing.
  EXPECT_TRUE(comment_props::review_rows(p.doc().info.annotations, 0, 99).empty());
  p.open(2);
  p.draft().tab = 2;
  p.frames();
  EXPECT_TRUE(p.shows("No status has been set."));
  // Opened while the rectangle's dialog is still up: the draft now belongs to the note, so the tab
  // has to be chosen again.
  p.open(3);
  p.draft().tab = 2;
  p.frames();
  EXPECT_TRUE(p.shows("Accepted — Ann  D:20240102"));
}

TEST(CommentPropsDefault, TheLookBecomesItsToolsDefault) {
  Props p;
  p.app.requests.push(asks::CommentDefault{0, 2});
  p.app.requests.drain();
  EXPECT_EQ(p.app.status, "New rectangle comments will look like this one");
  // The expected values are the rectangle's own /C and /CA; it has no interior colour, so the
  // default gets no fill either.
  const comments::CommentStyle square = comments::style_of(p.app.comment_prefs, comments::CommentTool::Square);
  EXPECT_EQ(square.color, (comments::Rgb{1, 0, 0}));
  EXPECT_DOUBLE_EQ(square.opacity, 0.5);
  EXPECT_FALSE(square.fill);
  // A stamp has no tool: nothing changes, nothing is said.
  p.app.status.reset();
  // A copy taken before the request, so the comparison below covers every tool's style and not
  // just one.
  const auto styles = p.app.comment_prefs.styles;
  p.app.requests.push(asks::CommentDefault{0, 6});
  p.app.requests.drain();
  EXPECT_FALSE(p.app.status);
  EXPECT_EQ(p.app.comment_prefs.styles, styles);
}

TEST(CommentPropsAttach, TheFirstChosenFileIsAttachedAndTheToolPutBack) {
  testing::TempDir dir;
  std::ofstream(dir.path / "one.txt") << "first";
  std::ofstream(dir.path / "two.txt") << "second";
  // The picker reads this queue and fills `asked` by reference, so both are declared before the
  // window and outlive it. The third path is never created on disk; taking more than the first
  // would run into it.
  std::deque<Paths> answers{{dir.path / "one.txt", dir.path / "two.txt", dir.path / "three.txt"}};
  std::vector<Ask> asked;
  Props p;
  testing::answer_at_once(p.app.pickers, answers, asked);
  // Starts from a comment tool, so that ending on the select tool shows a real change.
  p.app.canvas_tool = CanvasTool{CanvasTool::Kind::Comment, 17};
  const std::size_t before = p.doc().info.annotations.size();
  p.app.requests.push(asks::FileComment{0, {300, 300}});
  p.app.requests.drain();
  p.frames(3);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Attach a file");
  ASSERT_EQ(p.doc().info.annotations.size(), before + 1) << p.app.status.value_or("");
  const auto& records = p.doc().info.annotations;
  // Searched by subtype, so the test doesn't depend on where in the list the new annotation lands.
  const auto attached = std::ranges::find(records, std::string("FileAttachment"), &inspect::Annotation::subtype);
  ASSERT_NE(attached, records.end());
  EXPECT_EQ(attached->page, 0u);
  EXPECT_EQ(p.app.canvas_tool, CanvasTool::select());

  // One byte over 256 MB, sparse: refused before anything is read.
  const fs::path large = dir.path / "large.bin";
  std::ofstream(large).close();
  // 256 << 20 is 268,435,456 bytes, the largest size accepted; the added byte is the smallest
  // excess. Resizing an empty file avoids writing that much data.
  fs::resize_file(large, (std::size_t{256} << 20) + 1);
  answers.push_back({large});
  p.app.requests.push(asks::FileComment{0, {300, 300}});
  p.app.requests.drain();
  p.frames(3);
  EXPECT_EQ(p.app.status, "large.bin is too large to attach (at most 256 MB)");
  // Still the one attachment from the first request.
  EXPECT_EQ(p.doc().info.annotations.size(), before + 1);
}

}  // namespace
}  // namespace tavrel::desktop
