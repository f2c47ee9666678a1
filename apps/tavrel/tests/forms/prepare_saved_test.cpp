// Form preparation on the canvas with the real engine: fields placed,
// moved, deleted and undone, each one undo step, the file saved and read
// back by qpdf.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "canvas/area/canvas.h"
#include "canvas/canvas_fakes.h"
#include "forms/prepare/prepare.h"
#include "json/read.h"
#include "panels/workspace/regions.h"
#include "platform/process.h"
#include "test_files.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;

// Hands back what the program wrote to standard output, and only when it exits with code 0. A
// failed start, a missing exit status and any other code all give nullopt. qpdf exits with 3 on
// mere warnings, so the --check below fails on a warning as well as on an error.
std::optional<std::string> run(const std::vector<std::string>& argv) {
  platform::RunOptions options;
  options.time_limit = std::chrono::seconds(20);
  auto r = platform::run_captured(argv, options);
  if (!r || !r->exit || r->exit->code != 0) return std::nullopt;
  return r->out;
}

// The /Rect of the dictionary of qpdf's JSON whose /T is `name`.
std::optional<std::array<double, 4>> rect_named(const json::Value& v, const std::string& name) {
  if (const auto* o = v.as_object()) {
    const json::Value* t = o->find("/T");
    const json::Value* r = o->find("/Rect");
    // qpdf's JSON marks a text string with the prefix "u:", so Text1 is looked for as "u:Text1". A
    // match whose /Rect is missing or not four long is passed over and the search goes on into its
    // members.
    if (t && t->as_string() && *t->as_string() == "u:" + name && r && r->as_array() && r->as_array()->size() == 4) {
      std::array<double, 4> out{};
      // An entry that is no number becomes -1, which is far enough from the wanted values to fail
      // the comparison.
      for (std::size_t i = 0; i < 4; ++i) out[i] = (*r->as_array())[i].as_f64().value_or(-1);
      return out;
    }
    // The search is depth first and the first match wins.
    for (const auto& [key, member] : *o) {
      if (auto found = rect_named(member, name)) return found;
    }
  } else if (const auto* a = v.as_array()) {
    for (const json::Value& member : *a) {
      if (auto found = rect_named(member, name)) return found;
    }
  }
  return std::nullopt;
}

TEST(PrepareSaved, PlacedMovedAndDeletedFieldsAreOneStepEachAndSaveClean) {
  ui::Harness h{{1000, 1000}};
  testing::PoolApp app;
  const auto id = app.session.open("form.pdf", std::nullopt, testing::content_pdf(1, 612, 792), std::nullopt);
  ASSERT_TRUE(id);
  app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
  app.active = 0;
  DocView& view = app.tabs[0];
  view.fit = Fit::None;
  view.zoom = 1;
  app.docking_left_open = true;
  app.selected_tool.tool = "form";
  // One turn of the program: draw the canvas, carry out the requests the drawing raised, then
  // close the frame.
  const auto frame = [&] {
    h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); });
    app.requests.drain();
    app.finish_render_frame(h.ctx());
  };
  // A first frame has to be drawn before any pointer work, because screen() reads pages_on_screen,
  // which drawing fills.
  frame();
  engine::Document& doc = *app.session.get(*id);
  const auto screen = [&](UserPoint u) {
    return view.pages_on_screen.at(0).second.user_to_screen(doc.info.pages[0], u);
  };
  const auto click = [&](UserPoint u) {
    h.move_pointer(screen(u));
    h.press();
    frame();
    h.release();
    frame();
    h.advance_time(1);
  };
  // Both ends are converted before the press, so a layout that shifts during the drag does not
  // move the target. The stop halfway gives the drag a frame in motion before its last position.
  const auto drag = [&](UserPoint from, UserPoint to) {
    const ui::Vec2 a = screen(from);
    const ui::Vec2 b = screen(to);
    h.move_pointer(a);
    h.press();
    frame();
    h.move_pointer((a + b) * 0.5f);
    frame();
    h.move_pointer(b);
    frame();
    h.release();
    frame();
    h.advance_time(1);
  };
  // Applies the one waiting request and names its undo step.
  const auto apply = [&]() -> std::string {
    // Anything but exactly one waiting edit returns a text that matches no label, so a gesture
    // that queued two edits shows up as "waiting: 2" in the failed comparison.
    if (view.queued_edits.size() != 1) return "waiting: " + std::to_string(view.queued_edits.size());
    if (!app.apply_queued_edit(0)) return "refused";
    // The view catches up with the changed field list in this frame. The checks of the selection
    // after apply() depend on it.
    frame();
    return doc.editor->undo.back().label;
  };
  // Looks the field up afresh at each call, so no pointer into the list is kept across an edit.
  const auto field = [&](const std::string& name) -> const engine::FormField* {
    if (!doc.fields) return nullptr;
    for (const engine::FormField& f : *doc.fields) {
      if (f.name == name) return &f;
    }
    return nullptr;
  };
  const auto use = [&](std::string_view tool) {
    app.canvas_tool = {CanvasTool::Kind::FormField, *tool_choice(kFieldTools, tool)};
  };

  use("text");
  click({100, 700});
  EXPECT_EQ(apply(), "Add field");
  ASSERT_NE(field("Text1"), nullptr);
  EXPECT_EQ(view.prepare->primary, (FieldPick{"Text1", 0})) << "the placed field is selected";
  const auto near = [](const UserRect& got, const UserRect& want) {
    for (int i = 0; i < 4; ++i) {
      if (std::abs(got[i] - want[i]) > 0.01) return false;
    }
    return true;
  };
  // The click is the top left corner and the size is the default 144 by 22: 100 + 144 = 244 and,
  // with y going up, 700 - 22 = 678.
  EXPECT_TRUE(near(field("Text1")->widgets[0].rect, {100, 678, 244, 700}));
  use("checkbox");
  click({100, 600});
  EXPECT_EQ(apply(), "Add field");
  use("list");
  // 3 by 30 screen points.
  drag({300, 700}, {300 + 3 * 0.75, 700 - 30 * 0.75});
  EXPECT_EQ(apply(), "Add field");
  ASSERT_NE(field("List Box1"), nullptr);
  // The drag covered only 2.25 by 22.5 page points, so the list box takes its default 144 by 54
  // instead: 300 + 144 = 444 and 700 - 54 = 646.
  EXPECT_TRUE(near(field("List Box1")->widgets[0].rect, {300, 646, 444, 700}));
  use("radio");
  click({100, 500});
  EXPECT_EQ(apply(), "Add field");
  use("radio");
  click({130, 500});
  EXPECT_EQ(apply(), "Add field");
  ASSERT_NE(field("Group1"), nullptr);
  // The second click made no new field: Group1 was still selected, so the button joined it as a
  // second widget.
  ASSERT_EQ(field("Group1")->widgets.size(), 2u);
  EXPECT_EQ(field("Group1")->widgets[1].on_state, "Choice2");
  EXPECT_EQ(view.prepare->primary, (FieldPick{"Group1", 1}));

  // Text1 moved 50 points right.
  drag({150, 690}, {200, 690});
  EXPECT_EQ(apply(), "Change field properties");
  EXPECT_TRUE(near(field("Text1")->widgets[0].rect, {150, 678, 294, 700}));

  // Check Box1 deleted, then undone.
  ASSERT_NE(field("Check Box1"), nullptr);
  // The middle of the 14 by 14 box at 100..114, 586..600. The click only selects and must queue
  // nothing, or apply() after the Delete key would count two edits.
  click({107, 593});
  EXPECT_EQ(view.prepare->primary, (FieldPick{"Check Box1", 0}));
  h.key(ui::Key::Delete);
  frame();
  EXPECT_EQ(apply(), "Delete field");
  EXPECT_EQ(field("Check Box1"), nullptr);
  ASSERT_TRUE(app.session.undo(*id));
  frame();
  EXPECT_NE(field("Check Box1"), nullptr);

  const testing::TempDir dir;
  const fs::path saved = dir / "saved.pdf";
  ASSERT_TRUE(app.save_doc_to(*id, saved.string()));
  EXPECT_TRUE(run({"/usr/bin/qpdf", "--check", saved.string()}));
  const auto out = run({"/usr/bin/qpdf", "--json", saved.string()});
  ASSERT_TRUE(out);
  const auto parsed = json::parse(*out);
  ASSERT_TRUE(parsed);
  // Check Box1 is listed to show that the undone deletion reaches the file. Group1 is not:
  // rect_named needs /T and /Rect in one dictionary, and a field with two widgets keeps its
  // rectangles in the widgets' own.
  const std::pair<std::string, UserRect> wanted[] = {
      {"Text1", {150, 678, 294, 700}}, {"List Box1", {300, 646, 444, 700}}, {"Check Box1", {100, 586, 114, 600}}};
  for (const auto& [name, want] : wanted) {
    const auto got = rect_named(*parsed, name);
    ASSERT_TRUE(got) << name;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((*got)[i], want[i], 1.5) << name << " " << i;
  }
}

}  // namespace
}  // namespace tavrel::desktop
