// The composer on the harness: a blank note cannot be posted, Enter alone
// starts a line, Ctrl+Enter and Post post the trimmed text, Escape drops
// the card, an edit may clear a comment's text, each tab keeps its own card,
// the card waits while its page is off screen, and the pin keeps the tool;
// then a note, a text box, a callout, an inserted text and a replacement
// applied by the real engine and saved, and callouts on turned pages and
// views standing upright in a peer's drawing.
#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <map>

#include "annot/appearance.h"
#include "bar_canvas.h"
#include "canvas/area/canvas_tool.h"
#include "comments/comment_prefs.h"
#include "comments/comment_tool.h"
#include "comments/tools/composer.h"
#include "json/read.h"
#include "peer_tools.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using comments::ComposerKind;
using testing::BarCanvas;
using ui::Role;

constexpr ui::Modifiers kCtrl{.ctrl = true};

// Puts the draft straight into the active tab's view, replacing any card there, without going
// through a tool or a click on the page. The frames let the card be laid out before a test types
// or looks for its nodes.
void open(BarCanvas& c, ComposerKind kind, std::string text = "") {
  c.view().composer = ComposerDraft{kind, 0, {100, 700}, std::move(text), true};
  c.frames(3);
}

// Null when fewer than i + 1 edits are queued, when that edit doesn't add an annotation, or when
// it carries another type. The pointer leads into the queue, so use it before the queue changes.
const annot::NewAnnotation* added(const DocView& view, std::size_t i = 0) {
  if (view.queued_edits.size() <= i) return nullptr;
  const auto* add = view.queued_edits[i].as<engine::Edit::AddAnnotation>();
  return add ? std::any_cast<annot::NewAnnotation>(&add->annotation) : nullptr;
}

TEST(ComposerCard, BlankTextsWaitEnterStartsALineCtrlEnterPosts) {
  BarCanvas c;
  open(c, ComposerKind::Note);
  const ui::AccessNode* post = c.node("Post", Role::Button);
  ASSERT_NE(post, nullptr);
  EXPECT_TRUE(post->disabled) << "a blank note";
  EXPECT_NE(c.node("Sticky note", Role::Label), nullptr);
  EXPECT_NE(c.node("Ada", Role::Label), nullptr);
  c.h.key(ui::Key::Enter, kCtrl);
  c.frames(4);
  EXPECT_TRUE(c.view().composer) << "Ctrl+Enter does nothing on a blank note";
  // A refused shortcut must not take the focus away: the typing below goes to the card without a
  // click.
  EXPECT_TRUE(c.h.ctx().text_field_focused()) << "and the text is typed on";

  c.h.type("  hi ");
  c.frame();
  c.h.key(ui::Key::Enter);
  c.frames(2);
  ASSERT_TRUE(c.view().composer) << "Enter alone never posts";
  // Enter put its line break after the typed trailing space. Posting then cuts both from the end,
  // so "  hi \n" becomes "  hi".
  EXPECT_EQ(c.view().composer->text, "  hi \n");
  EXPECT_FALSE(c.node("Post", Role::Button)->disabled);
  c.h.key(ui::Key::Enter, kCtrl);
  c.frames(2);
  EXPECT_FALSE(c.view().composer);
  const annot::NewAnnotation* note = added(c.view());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->contents, "  hi") << "trailing white space gone, leading kept";
  EXPECT_EQ(note->author, "Ada");
  EXPECT_TRUE(std::holds_alternative<annot::Shape::Note>(note->shape.value));
  // Posting only raises this flag in the view; the tool itself changes when the queued edit is
  // applied.
  EXPECT_TRUE(c.view().return_to_default_tool);
}

// Tabs typed between words reach the posted text box; the same card opened
// again on another comment's text types at its end.
TEST(ComposerCard, TabsArePostedAndAnEditTypesAtTheEndOfItsText) {
  BarCanvas c;
  open(c, ComposerKind::TextBox);
  // 253 characters in all, compared whole below, so a tab dropped, turned into spaces or cut off
  // by a length limit would show.
  const std::string tabbed = "a" + std::string(251, '\t') + "b";
  c.h.type(tabbed);
  c.frame();
  c.h.key(ui::Key::Enter, kCtrl);
  c.frames(2);
  const annot::NewAnnotation* box = added(c.view());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->contents, tabbed);

  // This card is typed in and dropped so that its caret stands at 4 when the next one opens. Were
  // that position carried over, typing into "Hello" would give "HellEditedo".
  open(c, ComposerKind::Callout);
  c.h.type("Look");
  c.frame();
  c.h.key(ui::Key::Escape);
  c.frames(2);
  open(c, ComposerKind::EditComment, "Hello");
  c.h.type("Edited");
  c.frame();
  ASSERT_TRUE(c.view().composer);
  EXPECT_EQ(c.view().composer->text, "HelloEdited");
}

TEST(ComposerCard, EscapeAndCancelDropTheCardAnEditMayClearTheText) {
  BarCanvas c;
  open(c, ComposerKind::TextBox, "draft");
  c.h.key(ui::Key::Escape);
  c.frames(2);
  EXPECT_FALSE(c.view().composer);
  // Checked as well as the closed card, because a card that posts closes too.
  EXPECT_TRUE(c.view().queued_edits.empty());

  open(c, ComposerKind::Callout, "draft");
  ASSERT_TRUE(c.click("Cancel"));
  EXPECT_FALSE(c.view().composer);
  EXPECT_TRUE(c.view().queued_edits.empty());

  // Written out instead of calling open(), so the comment's index is in place before the first
  // frame draws the card.
  c.view().composer = ComposerDraft{ComposerKind::EditComment, 0, {100, 700}, "", true};
  c.view().composer->comment = 3;
  c.frames(3);
  EXPECT_NE(c.node("Edit comment", Role::Label), nullptr);
  ASSERT_TRUE(c.click("Post"));
  // Blank text is accepted here though a blank note is refused: for an edit it means clearing the
  // comment's text. The edit is only queued, so the test doesn't need a comment at index 3.
  ASSERT_EQ(c.view().queued_edits.size(), 1u);
  const auto* edit = c.view().queued_edits[0].as<engine::Edit::EditAnnotationText>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->contents, "");
  EXPECT_EQ(edit->annotation, (engine::AnnotRef{0, 3}));
  EXPECT_FALSE(c.view().return_to_default_tool) << "an edit keeps the tool";

  // A replacement whose marked text is gone makes nothing and closes.
  c.view().queued_edits.clear();
  // No replace_target has been set in this view, so the card has no text to strike out, and Post
  // closes it without queuing anything.
  open(c, ComposerKind::ReplacementText, "new");
  ASSERT_TRUE(c.click("Post"));
  EXPECT_FALSE(c.view().composer);
  EXPECT_TRUE(c.view().queued_edits.empty());
}

TEST(ComposerCard, ACardBesideItsPointWhileThePageIsShownOnePerTab) {
  BarCanvas c(3, 2);
  open(c, ComposerKind::Note);
  const ui::AccessNode* field = c.node("Add a comment", Role::TextInput);
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->bounds);
  // The draft keeps its point in the page's user space, while node bounds are on screen. The point
  // is converted through the shown page before the two are compared.
  const ui::Vec2 point = c.view().pages_on_screen.at(0).second.user_to_screen(
      c.app.session.get(c.view().doc_id)->info.pages[0], {100, 700});
  EXPECT_GT(field->bounds->min.x, point.x + 12) << "right of its point";
  EXPECT_LT(field->bounds->min.x, point.x + 60);
  c.h.type("one");
  c.frames(2);

  // The second tab's card is its own.
  c.app.active = 1;
  c.frames(2);
  EXPECT_EQ(c.node("Add a comment", Role::TextInput), nullptr) << "no composer in this tab";
  // The draft goes to the tab made active just above, and the first tab's text must survive typing
  // here.
  open(c, ComposerKind::Note);
  c.h.type("two");
  c.frames(2);
  EXPECT_EQ(c.app.tabs[1].composer->text, "two");
  EXPECT_EQ(c.app.tabs[0].composer->text, "one");
  c.app.active = 0;
  c.frames(2);
  ASSERT_NE(c.node("Add a comment", Role::TextInput), nullptr);
  EXPECT_EQ(c.node("Add a comment", Role::TextInput)->value, "one");

  // Off screen the card hides and keeps its text.
  c.view().composer->page = 2;
  c.frames(2);
  EXPECT_EQ(c.node("Add a comment", Role::TextInput), nullptr);
  c.view().composer->page = 0;
  c.frames(2);
  EXPECT_EQ(c.node("Add a comment", Role::TextInput)->value, "one");
}

TEST(ComposerCard, APostedCommentReturnsToSelectUnlessThePinKeepsTheTool) {
  for (const bool pinned : {false, true}) {
    // A new window for each case, so neither the tool nor the annotation count carries over from
    // the unpinned run.
    BarCanvas c;
    c.app.keep_tool_selected = pinned;
    const CanvasTool note{CanvasTool::Kind::Comment, static_cast<std::uint32_t>(comments::CommentTool::Note)};
    c.app.canvas_tool = note;
    open(c, ComposerKind::Note, "kept?");
    ASSERT_TRUE(c.click("Post"));
    // Post has only queued the edit. Applying it adds the annotation and settles the tool, so the
    // tool is checked after this call.
    ASSERT_TRUE(c.app.apply_queued_edit(0));
    EXPECT_EQ(c.app.canvas_tool, pinned ? note : CanvasTool::select()) << pinned;
    EXPECT_EQ(c.app.session.get(c.view().doc_id)->info.annotations.size(), 1u);
  }
}

// Every annotation dictionary of a qpdf --json listing, by object.
std::vector<json::Value> annotations(const json::Value& listing) {
  // In qpdf's JSON the "qpdf" entry is a pair: a header, then a map of all objects. Streams are
  // listed under "stream" instead of "value" and so fall out, as does an annotation without /Type.
  // A listing of another form gives an empty result, which the callers' counts then catch.
  std::vector<json::Value> out;
  if (const json::Array* parts = listing["qpdf"].as_array(); parts != nullptr && parts->size() >= 2) {
    if (const json::Object* all = (*parts)[1].as_object()) {
      for (const auto& [key, value] : *all) {
        if (value["value"]["/Type"] == json::Value("/Annot")) out.push_back(value["value"]);
      }
    }
  }
  return out;
}

TEST(ComposerCard, PostsAppliedByTheEngineAndSaved) {
  BarCanvas c;
  const engine::DocId id = c.view().doc_id;
  struct Post {
    ComposerKind kind;
    std::string text;
  };
  for (const Post& p : {Post{ComposerKind::Note, "a note"}, Post{ComposerKind::TextBox, "a box"},
                        Post{ComposerKind::Callout, "a callout"}, Post{ComposerKind::InsertedText, "inserted"}}) {
    c.view().composer = ComposerDraft{p.kind, 0, {200, 600}, p.text, true};
    // Set for every kind to keep the loop simple; the callout's leader is what is checked against
    // it below.
    c.view().composer->callout_tip = {100, 500};
    c.frames(3);
    ASSERT_TRUE(c.click("Post")) << p.text;
    // Applied before the next card opens, so each post is a step of its own in the document.
    ASSERT_TRUE(c.app.apply_queued_edit(0)) << p.text;
  }
  // The marked text as a quad of four corners, from x 100 to 180 and y 400 to 420. A replacement
  // needs it to know what to strike out.
  c.view().replace_target = TextMark{0, {{100, 420, 180, 420, 100, 400, 180, 400}}};
  open(c, ComposerKind::ReplacementText, "better");
  ASSERT_TRUE(c.click("Post"));
  ASSERT_TRUE(c.app.apply_queued_edit(0));
  // The replacement makes two annotations, and its single label shows they were recorded together.
  // The redo puts them back, since the saved file is checked for both.
  const auto undone = c.app.session.undo(id);
  ASSERT_TRUE(undone);
  EXPECT_EQ(*undone, "Replace text") << "one step";
  ASSERT_TRUE(c.app.session.redo(id));

  const testing::TempDir dir;
  const fs::path saved = dir.path / "saved.pdf";
  ASSERT_TRUE(c.app.save_doc_to(id, saved.string()));
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", saved.string()}), "failed");
  const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", saved.string()}));
  ASSERT_TRUE(listing);
  std::map<std::string, std::vector<json::Value>> by_subtype;
  for (const json::Value& a : annotations(*listing)) {
    // An annotation without a subtype is skipped. Asking the map for a kind that is missing gives
    // an empty list, so the size checks fail cleanly before any element is read.
    const std::string* subtype = a["/Subtype"].as_string();
    if (subtype != nullptr) by_subtype[*subtype].push_back(a);
  }
  ASSERT_EQ(by_subtype["/Text"].size(), 1u);
  // qpdf writes text strings in its JSON with the prefix "u:".
  EXPECT_EQ(by_subtype["/Text"][0]["/Contents"], json::Value("u:a note"));
  ASSERT_EQ(by_subtype["/FreeText"].size(), 2u);
  bool callout = false;
  for (const json::Value& f : by_subtype["/FreeText"]) {
    // The text box and the callout share the subtype FreeText; the intent tells them apart.
    if (f["/IT"] != json::Value("/FreeTextCallout")) continue;
    callout = true;
    const json::Array* line = f["/CL"].as_array();
    ASSERT_NE(line, nullptr);
    ASSERT_GE(line->size(), 2u);
    EXPECT_NEAR((*line)[0].as_f64().value_or(0), 100, 1e-6) << "the line starts at the anchor";
    EXPECT_NEAR((*line)[1].as_f64().value_or(0), 500, 1e-6);
  }
  EXPECT_TRUE(callout);
  ASSERT_EQ(by_subtype["/StrikeOut"].size(), 1u);
  ASSERT_EQ(by_subtype["/Caret"].size(), 2u) << "the inserted text and the replacement's mark";
  EXPECT_TRUE(by_subtype["/StrikeOut"][0]["/NM"].as_string() != nullptr);
  std::size_t named = 0;
  for (const json::Value& caret : by_subtype["/Caret"]) named += caret["/NM"].as_string() != nullptr ? 1 : 0;
  // The two carets aren't told apart here, so one named caret is enough; the strike-out, of which
  // there is only one, is checked directly.
  EXPECT_GE(named, 1u) << "the replacement's two parts are named";
}

// A callout dragged on a page turned by its /Rotate and by the view: saved,
// its box reads upright in a peer's drawing of the page as shown, and its
// leader bends at the box's middle height as shown.
TEST(ComposerCard, CalloutsOnTurnedPagesStandUpright) {
  struct Case {
    std::uint16_t page_turn, view_turn;
  };
  // The two turns add up, so the last case is shown at 180 degrees though neither turn is more
  // than 90. Every shown angle occurs at least once.
  for (const Case& t : {Case{0, 0}, Case{90, 0}, Case{180, 0}, Case{270, 0}, Case{0, 90}, Case{90, 90}}) {
    const std::string turn = std::to_string(t.page_turn) + " " + std::to_string(t.view_turn);
    SCOPED_TRACE(turn);
    BarCanvas c;
    // The page is taller than wide, so a quarter turn swaps unequal sides and a mix-up of width
    // and height shows in the results.
    const std::vector<std::string> bodies{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Rotate " + std::to_string(t.page_turn) + " >>"};
    const auto id =
        c.app.session.open("turned.pdf", std::nullopt, engine::testing::pdf_of(bodies, "/Root 1 0 R"), std::nullopt);
    ASSERT_TRUE(id);
    // Replaces the view that came with the window by one for the turned document. Zoom, rotation
    // and tool are then set before the first frames, so the page is laid out as the case needs it.
    c.app.tabs[0] = DocView(*id, c.app.session.get(*id)->info.pages, c.app.view_defaults);
    c.view().fit = Fit::None;
    c.view().zoom = 0.5;
    c.view().rotation = t.view_turn;
    c.app.canvas_tool =
        CanvasTool{CanvasTool::Kind::Comment, static_cast<std::uint32_t>(comments::CommentTool::Callout)};
    c.frames(3);
    ASSERT_FALSE(c.view().pages_on_screen.empty());
    const ui::Rect page = c.view().pages_on_screen[0].second.rect;
    // Both points are fractions of the page's rectangle on screen, so the gesture looks the same
    // at each turn: from a quarter of the way in, right and down to the middle. The anchor
    // therefore lies left of the box as shown.
    const ui::Vec2 from = page.min + page.size() * 0.25f;
    const ui::Vec2 to = page.min + page.size() * 0.5f;
    c.h.move_pointer(from);
    c.frame();
    c.h.press();
    c.frame();
    // The pointer moves in fifths with a frame after each, so the tool sees a drag and not a jump;
    // the last step lands on `to`.
    for (int i = 1; i <= 5; ++i) {
      c.h.move_pointer(from + (to - from) * (static_cast<float>(i) / 5));
      c.frame();
    }
    c.h.release();
    c.frames(3);
    ASSERT_TRUE(c.view().composer);
    c.h.type("Callout upright");
    c.frames(2);
    ASSERT_EQ(c.view().composer->text, "Callout upright");
    ASSERT_TRUE(c.click("Post"));
    ASSERT_EQ(c.view().queued_edits.size(), 1u);
    ASSERT_TRUE(c.app.apply_queued_edit(0));
    // The drag, the typing and Post together leave one undo step.
    ASSERT_EQ(c.app.session.get(*id)->editor->undo.size(), 1u) << c.app.status.value_or("");

    const testing::TempDir dir;
    const fs::path saved = dir.path / "saved.pdf";
    ASSERT_TRUE(c.app.save_doc_to(*id, saved.string()));
    // The text's line runs left to right in the page drawn as shown.
    const std::string drawn = testing::peer_output(
        {"/usr/bin/mutool", "draw", "-F", "stext", "-R", std::to_string(t.view_turn), "-o", "-", saved.string()});
    // Direction "1 0" is text running to the right. The two checks after it refuse vertical and
    // upside-down lines, so a page with both an upright and a turned line fails as well.
    EXPECT_NE(drawn.find("dir=\"1 0\""), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("dir=\"0 "), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("dir=\"-1 "), std::string::npos) << drawn;

    const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", saved.string()}));
    ASSERT_TRUE(listing);
    const std::vector<json::Value> all = annotations(*listing);
    ASSERT_EQ(all.size(), 1u);
    const auto nums = [](const json::Value& v) {
      std::vector<double> out;
      if (const json::Array* a = v.as_array()) {
        for (const json::Value& n : *a) out.push_back(n.as_f64().value_or(0));
      }
      return out;
    };
    // /CL holds three points as x and y pairs: the anchor, the knee and the end at the box.
    const std::vector<double> rect = nums(all[0]["/Rect"]), rd = nums(all[0]["/RD"]), cl = nums(all[0]["/CL"]);
    ASSERT_EQ(rect.size(), 4u);
    ASSERT_EQ(rd.size(), 4u);
    ASSERT_EQ(cl.size(), 6u);
    const int shown_turn = (t.page_turn + t.view_turn) % 360;
    // /RD gives the insets from /Rect in the order left, top, right, bottom, hence rd[3] with the
    // lower edge. With /Rect 90 400 300 520 and /RD 10 20 5 30 the box is 100 430 295 500. It is
    // then turned as shown, so that left, height and width mean what the reader sees.
    const auto box =
        annot::appearance::shown_rect({rect[0] + rd[0], rect[1] + rd[3], rect[2] - rd[2], rect[3] - rd[1]}, shown_turn);
    const auto knee = annot::appearance::shown_point({cl[2], cl[3]}, shown_turn);
    const auto end = annot::appearance::shown_point({cl[4], cl[5]}, shown_turn);
    EXPECT_GT(box[2] - box[0], box[3] - box[1]) << "wider than tall as shown";
    EXPECT_NEAR(knee[1], (box[1] + box[3]) / 2, 1e-6) << "the knee at the box's middle height";
    EXPECT_NEAR(end[1], knee[1], 1e-6) << "the leader meets the box's side level with the knee";
    // After the turn the box's first coordinate is its left side as seen, so this one check holds
    // for every case, whichever side that is in the page's own space.
    EXPECT_NEAR(end[0], box[0], 1e-6) << "at its left edge, the anchor lying left of it";
  }
}

}  // namespace
}  // namespace tavrel::desktop
