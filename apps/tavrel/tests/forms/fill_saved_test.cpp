// Filling a form on the canvas with the real engine: typing, Tab, a picked
// date, a check box, radio buttons, a drop-down, a multiple-choice list, a
// reset of one field and a hidden field, each one undo step; the file
// saved and read back by qpdf.
#include <gtest/gtest.h>

#include "forms/fill_canvas.h"
#include "forms/fill_form.h"
#include "forms/saved_fields.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::FillFormRects;
using testing::listed_text;

// One long run in which each step builds on the document the step before left behind. Values are
// applied one at a time, so the undo label can be checked for each, and the file is saved only at
// the end.
TEST(FormFillingSaved, ValuesResetsAndHidingAreSavedClean) {
  testing::FillCanvas c(testing::fill_form_pdf());
  ui::Harness& h = c.h;
  DocView& view = c.view();
  engine::Document& doc = c.doc();
  ASSERT_TRUE(doc.fields);
  const auto frame = [&] { c.frame(); };
  const auto click_at = [&](ui::Vec2 p) { c.click(p); };
  const auto click = [&](const std::array<double, 4>& r) { c.click_into(r); };
  // Right of every widget and below them all, so the click hits no field and just commits the open
  // editor.
  const auto outside = [&] { c.click(UserPoint{560, 100}); };
  const auto popup = [&] { c.frames_for_popup(); };
  // Applies what waits and names the undo step it made.
  const auto apply = [&]() -> std::string {
    // Every failure comes back as text in place of the label, so the failing EXPECT_EQ prints what
    // went wrong. More than one waiting edit is a failure too, since the label would cover just
    // one of them.
    if (view.queued_edits.size() != 1) return "waiting: " + std::to_string(view.queued_edits.size());
    const std::size_t before = doc.editor->undo.size();
    if (!c.app.apply_queued_edit(0)) return "refused";
    frame();
    if (doc.editor->undo.size() != before + 1) return "steps: " + std::to_string(doc.editor->undo.size() - before);
    return doc.editor->undo.back().label;
  };

  click(FillFormRects::name);
  h.type("Ada");
  frame();
  // Tab does two things at once: it queues the text of "name" and opens "when", whose picker is
  // used further down.
  h.key(ui::Key::Tab);
  frame();
  ASSERT_TRUE(view.form_view->focus);
  EXPECT_EQ(view.form_view->focus->field, "when") << "Tab passes the read-only field";
  EXPECT_EQ(apply(), "Fill in name");
  popup();
  ASSERT_TRUE(h.rect_of("15"));
  // "when" has no value yet, so the picker shows the month of the harness clock, December 2024,
  // and day 15 becomes 12/15/2024.
  click_at(h.rect_of("15")->center());
  EXPECT_EQ(apply(), "Fill in when");
  click(FillFormRects::agree);
  EXPECT_EQ(apply(), "Fill in agree");
  click(FillFormRects::red);
  EXPECT_EQ(apply(), "Fill in color");
  // Choosing blue replaces red in the same field, which is why the saved value is /blue alone.
  click(FillFormRects::blue);
  EXPECT_EQ(apply(), "Fill in color");
  click(FillFormRects::size);
  popup();
  ASSERT_TRUE(h.rect_of("M"));
  click_at(h.rect_of("M")->center());
  EXPECT_EQ(apply(), "Fill in size");
  click(FillFormRects::tags);
  popup();
  ASSERT_TRUE(h.rect_of("a") && h.rect_of("c"));
  click_at(h.rect_of("a")->center());
  click_at(h.rect_of("c")->center());
  // A multiple-choice list stays open while entries are picked, so nothing is queued until Done;
  // the drop-down above needs no such step.
  click_at(h.rect_of("Done")->center());
  EXPECT_EQ(apply(), "Fill in tags");
  click(FillFormRects::city);
  h.type("Paris");
  frame();
  outside();
  EXPECT_EQ(apply(), "Fill in address.city");
  click(FillFormRects::addressee);
  h.type("Bob");
  frame();
  outside();
  EXPECT_EQ(apply(), "Fill in addressee");
  // The action names "address", which covers its child "address.city". "addressee" merely begins
  // with the same letters and must keep "Bob".
  click(FillFormRects::reset);
  EXPECT_EQ(apply(), "Clear form");
  click(FillFormRects::hide);
  EXPECT_EQ(apply(), "Hide a field");
  frame();
  const auto addressee = std::ranges::find_if(*doc.fields, [](const auto& f) { return f.name == "addressee"; });
  ASSERT_NE(addressee, doc.fields->end());
  // The looks are indexed like doc.fields, so the distance from the start is the field's index; 0
  // is its only widget.
  EXPECT_TRUE(view.form_view->looks.is_hidden(static_cast<std::size_t>(addressee - doc.fields->begin()), 0))
      << "the hidden widget is known as hidden";
  click(FillFormRects::addressee);
  EXPECT_FALSE(view.form_view->focus) << "a hidden widget is not clicked";

  const testing::TempDir dir;
  const fs::path saved = dir.path / "saved.pdf";
  ASSERT_TRUE(c.app.save_doc_to(view.doc_id, saved.string()));
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", saved.string()}), "failed");
  const testing::SavedFields fields(saved);
  EXPECT_EQ(listed_text(fields.values.at("name")), "Ada");
  EXPECT_EQ(listed_text(fields.values.at("when")), "12/15/2024");
  // Button values are PDF names and are listed with their slash, unlike the text values above.
  EXPECT_EQ(listed_text(fields.values.at("agree")), "/Yes");
  EXPECT_EQ(listed_text(fields.values.at("color")), "/blue");
  EXPECT_EQ(listed_text(fields.values.at("size")), "M");
  // Two chosen entries are stored as an array, not as a single string.
  const json::Array* tags = fields.values.at("tags").as_array();
  ASSERT_NE(tags, nullptr);
  ASSERT_EQ(tags->size(), 2u);
  EXPECT_EQ(listed_text((*tags)[0]), "a");
  EXPECT_EQ(listed_text((*tags)[1]), "c");
  EXPECT_EQ(listed_text(fields.values.at("address.city")), "") << "reset";
  EXPECT_EQ(listed_text(fields.values.at("addressee")), "Bob") << "not reset";
  const json::Value* flags = fields.widgets.at("addressee").at(0).get("/F");
  ASSERT_NE(flags, nullptr);
  // Only the hidden bit is tested: 4 with the bit added is 6, and 6 & 2 is 2. A missing number
  // counts as 0 and fails.
  EXPECT_EQ(flags->as_i64().value_or(0) & 2, 2) << "hidden";
}

}  // namespace
}  // namespace tavrel::desktop
