// The canvas's context menu: which menu a frame offers (field, comment,
// page), the comment menu's permissions and checkmark label, and, on the
// real engine, the menu and the Comments page driving replies, review
// states, the checkmark, a colour, an edited text and a deletion into a
// saved file that qpdf reads back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "bar_canvas.h"
#include "canvas/area/context_menu.h"
#include "comments/panel/comment_view.h"
#include "comments/tools/drawing.h"
#include "comments/tools/page_menu.h"
#include "forms/prepare/field_overlays.h"
#include "json/read.h"
#include "json/write.h"
#include "panels/inspector/inspector.h"
#include "peer_tools.h"
#include "qpdf_annotations.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using inspect::Annotation;
using ui::Role;

// The default name "n1" is what mark() points its replies at. A note without a name can't be found
// by them, which one of the checkmark cases relies on.
Annotation note(std::uint64_t index, std::optional<std::string> name = "n1") {
  Annotation a;
  a.subtype = "Text";
  a.index = index;
  a.name = std::move(name);
  a.contents = "hello";
  a.rect = {10, 10, 30, 40};
  return a;
}

// A state is itself a reply that carries a state value. It gets no name of its own, so it never
// stands in for the note it answers.
Annotation mark(std::string state, std::uint64_t index) {
  Annotation a = note(index, std::nullopt);
  a.in_reply_to = "n1";
  a.state = std::move(state);
  return a;
}

// The rows of the menu drawn straight into a frame of the harness.
struct Menu {
  ui::Harness h{{400, 600}};
  DocView view{engine::DocId{1}, 1};
  std::vector<Annotation> annotations;
  comments::CommentPrefs prefs = comments::CommentPrefs::make_default();
  canvas::PagePass pass;
  // The parts the rooms plug in: the field menu, then the comment menu.
  std::vector<canvas::PageMenu> menus{canvas::page_field_menu, comments::page_menu};
  ui::FrameOutput out;

  // The pass holds pointers to this object's own view and prefs, so a copied or moved Menu would
  // still draw from the first one. Build it in place.
  Menu() {
    prefs.author = "Ada";
    pass.view = &view;
    pass.comment_prefs = &prefs;
    pass.permissions.may_annotate = true;
  }
  void frame() {
    // Annotations and menus are handed over on each frame, so a test may change them between
    // frames. The requests are emptied first, so afterwards they hold only what that frame asked
    // for.
    pass.annotations = annotations;
    pass.menus = menus;
    pass.requests = {};
    out = h.frame([&](ui::Ui& ui) { canvas::page_menu_rows(ui, pass); });
  }
  // Draws two frames and returns the labelled menu items in the tree's order. Tests also call it
  // just to bring the rows up to date before a click; this drops any request an earlier click left
  // behind.
  std::vector<std::string> items() {
    frame();
    frame();
    std::vector<std::string> labels;
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.role == Role::MenuItem && n.label) labels.push_back(*n.label);
    }
    return labels;
  }
  const ui::AccessNode* item(std::string_view label) const { return testing::widget(h, label, Role::MenuItem); }
  // Clicks the item; the frame that acts.
  void click(std::string_view label) {
    const ui::AccessNode* n = item(label);
    // A failed ASSERT leaves only this helper, not the test, so the checks after a click still run
    // and may report follow-on failures.
    ASSERT_NE(n, nullptr) << label;
    // The request is acted on when the next frame draws the item, so the frame below must run
    // before a test reads the pass's requests.
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frame();
  }
};

// Returning true says that this part is the whole menu, so the comment menu plugged in after it
// must not add rows.
bool field_rows(ui::Ui& menu, canvas::PagePass&) {
  menu.menu_button("Field row", "Field row");
  return true;
}

// At the start a field, a comment and a spot on the page are all set, so each of the menus would
// have something to offer. The test then takes them away in turn, and what shows is the order of
// precedence.
TEST(ContextMenu, FieldThenCommentThenPage) {
  Menu m;
  m.annotations = {note(0), mark("Marked", 1)};
  m.view.comments->selected = CommentRef{0, 0};
  m.view.context_anchor = PagePoint{0, {50, 60}};
  m.view.prepare->primary = FieldPick{"name", 0};
  m.pass.form_prep_active = true;
  const std::vector<canvas::PageMenu> plugged = m.menus;
  m.menus.clear();
  EXPECT_TRUE(m.items().empty()) << "no part plugged in: nothing";
  // The first part that is the whole menu ends it.
  m.menus = {field_rows, comments::page_menu};
  EXPECT_EQ(m.items(), (std::vector<std::string>{"Field row"}));
  // The rooms' parts: the field menu alone, its Properties request naming
  // the primary field.
  m.menus = plugged;
  EXPECT_EQ(m.items(), (std::vector<std::string>{"Properties…", "Duplicate…", "Delete"}));
  m.click("Properties…");
  ASSERT_TRUE(m.pass.requests.field_request);
  EXPECT_EQ(m.pass.requests.field_request->name, "name");

  // The primary field is still set. Leaving form preparation alone is enough to make the field
  // menu give way to the comment's.
  m.pass.form_prep_active = false;
  const std::vector<std::string> comment = m.items();
  ASSERT_FALSE(comment.empty());
  EXPECT_EQ(comment.front(), "Edit text…");

  // A reply, or a comment gone from the list, gives the page menu.
  for (const CommentRef selected : {CommentRef{0, 1}, CommentRef{0, 7}}) {
    m.view.comments->selected = selected;
    EXPECT_EQ(m.items(), (std::vector<std::string>{"Add a sticky note here", "Comments panel"}));
  }
  // Without a clicked spot there is nowhere to put a note, so that row goes and only the panel's
  // row stays.
  m.view.context_anchor.reset();
  EXPECT_EQ(m.items(), (std::vector<std::string>{"Comments panel"}));
  m.click("Comments panel");
  ASSERT_TRUE(m.pass.requests.menu_result);
  EXPECT_TRUE(std::holds_alternative<comments::CanvasAction::ShowCommentsPanel>(m.pass.requests.menu_result->value));

  m.view.context_anchor = PagePoint{0, {50, 60}};
  // The note's row was absent from the last frame, so the menu has to be drawn with the new anchor
  // before the click can find it.
  m.items();
  m.click("Add a sticky note here");
  ASSERT_TRUE(m.view.composer);
  EXPECT_EQ(m.view.composer->kind, ComposerDraft::Kind::Note);
  EXPECT_EQ(m.view.composer->anchor, (std::array<double, 2>{50, 60}));
}

TEST(ContextMenu, WithoutMayAnnotateAndTheCheckmarkLabel) {
  Menu m;
  m.annotations = {note(0)};
  m.view.comments->selected = CommentRef{0, 0};
  // Rows that would change the document stay listed but disabled. Copying the text and saving the
  // look as the default leave the document alone and stay enabled.
  m.pass.permissions.may_annotate = false;
  m.items();
  for (const char* on : {"Copy text", "Make Current Properties Default"}) {
    ASSERT_NE(m.item(on), nullptr) << on;
    EXPECT_FALSE(m.item(on)->disabled) << on;
  }
  for (const char* off :
       {"Edit text…", "Reply", "Set status", "Colour", "Mark with checkmark", "Delete", "Properties…"}) {
    ASSERT_NE(m.item(off), nullptr) << off;
    EXPECT_TRUE(m.item(off)->disabled) << off;
  }
  m.click("Copy text");
  EXPECT_EQ(m.out.copied_text, "hello");

  struct Case {
    std::vector<Annotation> annotations;
    const char* label;
  };
  // The latest checkmark state decides: Marked then Unmarked offers the mark again. Accepted is a
  // review state and doesn't undo a Marked before it. In the last case the note has no name, so
  // the reply to "n1" isn't its own and it counts as unmarked.
  const Case cases[] = {
      {{note(0), mark("Marked", 1), mark("Unmarked", 2)}, "Mark with checkmark"},
      {{note(0), mark("Marked", 1)}, "Remove checkmark"},
      {{note(0), mark("Marked", 1), mark("Accepted", 2)}, "Remove checkmark"},
      {{note(0, std::nullopt), mark("Marked", 1)}, "Mark with checkmark"},
  };
  m.pass.permissions.may_annotate = true;
  for (const Case& c : cases) {
    m.annotations = c.annotations;
    m.items();
    EXPECT_NE(m.item(c.label), nullptr) << c.label;
  }
  // This note is marked, so the click asks for the opposite, SetMarked with false, under the
  // author set in the prefs.
  m.annotations = cases[1].annotations;
  m.items();
  m.click("Remove checkmark");
  ASSERT_TRUE(m.pass.requests.menu_result);
  const auto* apply = std::get_if<comments::CanvasAction::Apply>(&m.pass.requests.menu_result->value);
  ASSERT_NE(apply, nullptr);
  const auto* marked = apply->edit.as<engine::Edit::SetMarked>();
  ASSERT_NE(marked, nullptr);
  EXPECT_FALSE(marked->marked);
  EXPECT_EQ(marked->author, "Ada");

  m.items();
  m.click("Reply");
  EXPECT_TRUE(m.view.comments->scroll_to_selected) << "the panel brings the card into view";

  // A colour changes the colour alone.
  m.items();
  m.click("Colour");
  // Colour opens a further set of choices, drawn a frame later. They are buttons and not menu
  // items, so click() can't reach them and the request is made by hand.
  m.frame();
  const ui::AccessNode* blue = testing::widget(m.h, "Blue", Role::Button);
  ASSERT_NE(blue, nullptr);
  m.h.access_request(ui::Id{blue->id}, ui::AccessAction::Click);
  m.frame();
  ASSERT_TRUE(m.pass.requests.menu_result);
  const auto* recolour = std::get_if<comments::CanvasAction::Apply>(&m.pass.requests.menu_result->value);
  ASSERT_NE(recolour, nullptr);
  const auto* style = recolour->edit.as<engine::Edit::SetAnnotationStyle>();
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->colour, (comments::Rgb{0.0, 0.47, 0.84}));
  EXPECT_FALSE(style->opacity);
  EXPECT_FALSE(style->width);
  EXPECT_FALSE(style->line_endings);

  // A stamp has no tool whose look it could become.
  Annotation stamp = note(0);
  // Annotating is allowed again by now, so the row can only be disabled because of the subtype.
  stamp.subtype = "Stamp";
  m.annotations = {stamp};
  m.items();
  EXPECT_TRUE(m.item("Make Current Properties Default")->disabled);
}

// The annotations of the file's pages, as qpdf reads them.
std::vector<json::Value> listed_annotations(const fs::path& file) {
  const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", file.string()}));
  std::vector<json::Value> out;
  // Output that doesn't parse gives an empty list. The caller then fails on the states it expects
  // instead of reading a missing value.
  if (!listing) return out;
  for (auto& page : testing::annotations_of(*listing)) out.insert(out.end(), page.begin(), page.end());
  return out;
}

// Two notes are added, the first is changed through the menu and the panel, and the second is
// deleted. The checks read the saved file with qpdf, so they rest on what was written and not on
// the engine's own view of it. Edits wait in the view's queue until apply_queued_edit runs, so
// each stage applies before the next looks at the result.
TEST(ContextMenu, RealEngineRepliesStatesMarksColourTextAndDeletionSaved) {
  testing::BarCanvas c;
  const engine::DocId id = c.view().doc_id;
  const auto add = [&](double x, double y, std::string text) {
    c.view().queued_edits.push_back(
        comments::new_comment(0, c.app.comment_prefs, comments::CommentTool::Note,
                              annot::Shape{annot::Shape::Note{annot::NoteIcon::Comment, {x, y}}}, std::move(text)));
    ASSERT_TRUE(c.app.apply_queued_edit(0));
  };
  add(100, 700, "first");
  add(300, 400, "second");
  c.frames(3);
  // Asks the session again at each call and returns a copy, so it shows the edits applied so far
  // and the copy outlives the next one.
  const auto annotations = [&] { return c.app.session.get(id)->info.annotations; };
  ASSERT_EQ(annotations().size(), 2u);
  const Annotation first = annotations()[0];
  ASSERT_TRUE(first.name);
  // Aims at the middle of the annotation, taken from user space to the screen as the page now
  // lies. The move, press and release get frames between them so the canvas sees them as separate
  // events.
  const auto right_click = [&](const Annotation& a) {
    const auto& [page, xform] = c.view().pages_on_screen.at(0);
    const ui::Vec2 at = xform.user_to_screen(c.app.session.get(id)->info.pages[page],
                                             {(a.rect.x0 + a.rect.x1) / 2, (a.rect.y0 + a.rect.y1) / 2});
    c.h.move_pointer(at);
    c.frame();
    c.h.press(ui::PointerButton::Secondary);
    c.frame();
    c.h.release(ui::PointerButton::Secondary);
    c.frames(2);
  };
  // For choices that queue an edit: it clicks, applies the edit and draws two frames, so the next
  // right click meets the changed document.
  const auto choose = [&](std::string_view label, Role role = Role::MenuItem) {
    ASSERT_TRUE(c.click(label, role)) << label;
    ASSERT_TRUE(c.app.apply_queued_edit(0)) << label;
    c.frames(2);
  };
  right_click(first);
  EXPECT_EQ(c.view().comments->selected, (CommentRef{0, first.index}));
  choose("Mark with checkmark");
  right_click(first);
  // Set status and Colour only open further choices and queue nothing, so they are clicked
  // directly; choose() would try to apply an edit that isn't there.
  ASSERT_TRUE(c.click("Set status", Role::MenuItem));
  choose("Rejected");
  right_click(first);
  ASSERT_TRUE(c.click("Colour", Role::MenuItem));
  choose("Blue", Role::Button);
  right_click(first);
  EXPECT_NE(c.node("Remove checkmark", Role::MenuItem), nullptr) << "the mark is read back";
  // Closes the menu, which was opened only to read its label, before the panel is drawn.
  c.h.key(ui::Key::Escape);
  c.frames(2);

  // The Comments page: a reply, an edited text and a deletion.
  c.app.right_panel = RightPanel::Comments;
  // Two frames of the page, a click on the button, two more.
  const auto press_in_panel = [&](std::string_view button) {
    const auto frames = [&] {
      // These frames draw the panel alone into the same harness, so the button is looked up among
      // the panel's widgets and not the canvas's.
      for (int i = 0; i < 2; ++i) c.h.frame([&](ui::Ui& ui) { panels::right_panel(c.app.panel_context(), ui); });
    };
    frames();
    const ui::AccessNode* n = c.node(button, Role::Button);
    ASSERT_NE(n, nullptr) << button;
    c.h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frames();
  };
  c.view().comments->selected = CommentRef{0, first.index};
  // The blanks at both ends are there to be dropped: the saved reply must read "a reply".
  c.view().comments->reply_draft = "  a reply ";
  press_in_panel("Post");
  ASSERT_TRUE(c.app.apply_queued_edit(0));
  // The second note is found by its text at this point, since replies and states have joined the
  // list since it was added.
  std::size_t second = 0;
  for (const Annotation& a : annotations()) {
    if (a.contents == "second") second = a.index;
  }
  c.view().comments->editing = CommentRef{0, first.index};
  c.view().comments->edit_text = "edited";
  press_in_panel("Save");
  // The panel's Save has queued its edit but nothing has applied it yet. The one call below has to
  // carry out both, and the saved file is checked for the new text and for the missing note.
  c.view().queued_edits.push_back(engine::Edit::DeleteAnnotation{{0, second}});
  ASSERT_TRUE(c.app.apply_queued_edit(0));

  const testing::TempDir dir;
  const fs::path saved = dir.path / "saved.pdf";
  ASSERT_TRUE(c.app.save_doc_to(id, saved.string()));
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", saved.string()}), "failed");
  // In its JSON qpdf puts "u:" before text strings and a slash before names, so the expected
  // values below carry those marks as well.
  const std::string nm = "u:" + *first.name;
  std::map<std::string, json::Value> by_state;
  std::vector<std::string> texts;
  json::Value parent;
  for (const json::Value& a : listed_annotations(saved)) {
    if (a["/Subtype"] != json::Value("/Text")) continue;
    // States are replies too and have an /IRT, so /State must be tested first or they would be
    // counted among the written replies. What is neither a state nor a reply must be the first
    // note; the deleted one would end in the failure branch.
    if (const std::string* state = a["/State"].as_string()) {
      EXPECT_NE(a["/IRT"], json::Value()) << *state;
      by_state[*state] = a;
    } else if (a["/IRT"] != json::Value()) {
      texts.push_back(a["/Contents"].as_string() ? *a["/Contents"].as_string() : "");
    } else if (a["/NM"] == json::Value(nm)) {
      parent = a;
    } else {
      ADD_FAILURE() << "the deleted note is still there: " << json::write(a);
    }
  }
  ASSERT_TRUE(by_state.contains("u:Marked"));
  // A state is read together with its model: Marked belongs to the Marked model, Rejected to
  // Review. Filed under the wrong one, it would not be understood by other readers.
  EXPECT_EQ(by_state["u:Marked"]["/StateModel"], json::Value("u:Marked"));
  ASSERT_TRUE(by_state.contains("u:Rejected"));
  EXPECT_EQ(by_state["u:Rejected"]["/StateModel"], json::Value("u:Review"));
  // Comparing the whole list also shows that there is exactly one written reply.
  EXPECT_EQ(texts, (std::vector<std::string>{"u:a reply"}));
  EXPECT_EQ(parent["/Contents"], json::Value("u:edited"));
  const json::Array* colour = parent["/C"].as_array();
  ASSERT_NE(colour, nullptr);
  ASSERT_EQ(colour->size(), 3u);
  // The fallbacks are chosen to fail: a missing blue counts as 0 and a missing red as 1, so an
  // entry that isn't a number can't pass for the right colour.
  EXPECT_NEAR((*colour)[2].as_f64().value_or(0), 0.84, 1e-6) << "blue";
  EXPECT_NEAR((*colour)[0].as_f64().value_or(1), 0.0, 1e-6);
}

}  // namespace
}  // namespace tavrel::desktop
