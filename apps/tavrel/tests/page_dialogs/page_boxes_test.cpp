// Set Page Boxes on the headless harness: the margins read from the
// current page in each unit, the pages and the edit OK makes, and a refused
// edit that keeps the dialog open with what was typed.
#include <gtest/gtest.h>

#include "app/tavrel_app.h"
#include "page_dialogs/page_bodies.h"
#include "page_dialogs/page_drafts.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using testing::open_tab;
using Choice = BoxesDraft::Choice;

struct Window : testing::AppFrames<testing::RecordingApp> {
  double shown(std::string_view label) const {
    const ui::AccessNode* n = node(label);
    return n && n->numeric_value ? *n->numeric_value : -1;
  }
  engine::Document& doc() { return *app.session.get(app.tabs[0].doc_id); }
};

engine::Edit crop_all(double inset, std::size_t pages) {
  engine::Pages all;
  for (std::size_t p = 0; p < pages; ++p) all.push_back(p);
  return engine::Edit::SetPageBox{{engine::Edit::BoxGeometry::Kind::Margins, {inset, inset, inset, inset}}, all, 1};
}

TEST(PageBoxesDialog, ReadsTheCropInEachUnit) {
  Window w;
  open_tab(w.app, "doc.pdf", engine::testing::make_pdf(2));
  ASSERT_TRUE(w.app.apply_edit(crop_all(36, 2)));
  w.app.page_drafts->boxes.loaded_kind = BoxesDraft::kNotLoaded;
  w.app.dialog = Dialog{Dialog::Kind::PageBoxes};
  w.frames();
  EXPECT_DOUBLE_EQ(w.shown("Top"), 0.5) << "inches first";
  EXPECT_TRUE(w.shows("Page 1"));
  w.app.page_drafts->boxes.unit = 0;
  w.frames();
  EXPECT_DOUBLE_EQ(w.shown("Left"), 36);
  w.app.page_drafts->boxes.unit = 2;
  w.frames();
  EXPECT_NEAR(w.shown("Right"), 12.7, 1e-9);
  EXPECT_DOUBLE_EQ(w.app.page_drafts->boxes.bottom, 36) << "the unit only changes what is shown";

  // Another kind reads its own box, discarding what was typed.
  w.app.page_drafts->boxes.top = 99;
  w.app.page_drafts->boxes.kind = 0;
  w.frames();
  EXPECT_DOUBLE_EQ(w.app.page_drafts->boxes.top, 0);
}

TEST(PageBoxesDialog, MarginsAreRoundedAndNeverNegative) {
  organize::boxes::BoxSet set;
  set.media = {0, 0, 612, 792};
  set.crop = {10.004, -5, 600, 800};
  BoxesDraft d;
  page_dialogs::load_margins(d, 0, std::span(&set, 1));
  EXPECT_DOUBLE_EQ(d.left, 10);
  EXPECT_DOUBLE_EQ(d.bottom, 0);
  EXPECT_DOUBLE_EQ(d.right, 12);
  EXPECT_DOUBLE_EQ(d.top, 0);
  // Past the listed pages nothing is read.
  d.left = 7;
  page_dialogs::load_margins(d, 3, std::span(&set, 1));
  EXPECT_DOUBLE_EQ(d.left, 7);
}

TEST(PageBoxesDialog, PagesAndTheValueOfTheEdit) {
  BoxesDraft d;
  struct Case {
    Choice choice;
    std::size_t from, to, current, count;
    std::vector<std::size_t> pages;
  };
  const Case cases[] = {
      {Choice::Range, 2, 10, 0, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {Choice::Range, 5, 3, 0, 10, {}},
      {Choice::Range, 4, 40, 0, 5, {3, 4}},
      {Choice::Current, 1, 1, 7, 5, {4}},
      {Choice::All, 1, 1, 0, 3, {0, 1, 2}},
      {Choice::All, 1, 1, 0, 0, {}},
  };
  for (const Case& c : cases) {
    d.choice = c.choice;
    d.from = c.from;
    d.to = c.to;
    EXPECT_EQ(d.pages(c.current, c.count), c.pages) << c.from << "-" << c.to;
  }
  // No pages is no edit, also for the current page of an empty document.
  d.choice = Choice::Current;
  EXPECT_FALSE(page_dialogs::boxes_edit(d, 0, 0));
  d.choice = Choice::Range;
  d.from = 5;
  d.to = 3;
  EXPECT_FALSE(page_dialogs::boxes_edit(d, 0, 10));

  // All zero removes a crop box but writes a media box back.
  d = BoxesDraft{};
  d.left = d.bottom = d.right = d.top = 0;
  auto edit = page_dialogs::boxes_edit(d, 0, 2);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->as<engine::Edit::SetPageBox>()->geometry.kind, engine::Edit::BoxGeometry::Kind::Remove);
  d.kind = 0;
  edit = page_dialogs::boxes_edit(d, 0, 2);
  EXPECT_EQ(edit->as<engine::Edit::SetPageBox>()->geometry.kind, engine::Edit::BoxGeometry::Kind::Margins);
  EXPECT_EQ(edit->as<engine::Edit::SetPageBox>()->pages, (engine::Pages{0, 1}));
}

TEST(PageBoxesDialog, AnEmptyRangeOrARefusalKeepsTheDialog) {
  Window w;
  open_tab(w.app, "doc.pdf", engine::testing::make_pdf(3));
  w.app.page_drafts->boxes.choice = Choice::Range;
  w.app.page_drafts->boxes.from = 3;
  w.app.page_drafts->boxes.to = 2;
  w.app.dialog = Dialog{Dialog::Kind::PageBoxes};
  w.frames();
  EXPECT_TRUE(w.shows("No pages in that range"));
  ASSERT_NE(w.node("OK"), nullptr);
  EXPECT_TRUE(w.node("OK")->disabled);

  // Margins that leave less than a point are refused by the document.
  w.app.page_drafts->boxes.choice = Choice::All;
  w.frames();
  w.app.page_drafts->boxes.left = 300;
  w.app.page_drafts->boxes.right = 312;
  w.act("OK", ui::AccessAction::Click);
  ASSERT_TRUE(w.app.dialog);
  EXPECT_EQ(w.app.dialog->kind, Dialog::Kind::PageBoxes);
  ASSERT_TRUE(w.app.status);
  EXPECT_TRUE(w.app.status->starts_with("Crop pages failed: ")) << *w.app.status;
  EXPECT_DOUBLE_EQ(w.app.page_drafts->boxes.left, 300) << "what was typed stays";

  // A sound inset on all pages of different sizes: each its own inset.
  w.app.page_drafts->boxes.left = w.app.page_drafts->boxes.right = 36;
  w.app.page_drafts->boxes.top = w.app.page_drafts->boxes.bottom = 36;
  w.act("OK", ui::AccessAction::Click);
  EXPECT_FALSE(w.app.dialog);
  const auto boxes = w.doc().page_boxes();
  ASSERT_EQ(boxes.size(), 3u);
  for (const auto& set : boxes) {
    EXPECT_EQ(set.crop, (organize::boxes::Rect{36, 36, 576, 756}));
  }
  EXPECT_EQ(w.app.page_drafts->boxes.loaded_kind, BoxesDraft::kNotLoaded) << "the next opening reads again";
}

}  // namespace
}  // namespace tavrel::desktop
