// The link dialog: the draft a new or existing link opens with, what keeps
// OK disabled, the labels of width and line style, the edit OK makes (an
// action the dialog cannot show is kept unless the Link Action section was
// changed), the screen-to-page mapping under every pair of rotations, and
// "Create links from URLs".
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "annot/links.h"
#include "app/tavrel_app.h"
#include "canvas/area/requests.h"
#include "canvas/view/page_xform.h"
#include "comments/dialogs/link_draft.h"
#include "engine/enablement.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using annot::links::LinkAction;
using annot::links::LinkStyle;
using link_ui::LinkDraft;

// Twelve pages; the first holds three links: 0 to page index 4, 1 to a
// named destination, 2 to a web address.
cos::SharedBuffer linked_pdf() {
  // An object's number is its place in bodies plus one: the catalog is 1, the page tree 2, the
  // pages 3 to 14 and the links 15 to 17. Adding a body anywhere but at the end shifts every
  // reference after it.
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < 12; ++i) kids += std::to_string(3 + i) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count 12 >>");
  for (int i = 0; i < 12; ++i) {
    bodies.push_back(std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]") +
                     (i == 0 ? " /Annots [15 0 R 16 0 R 17 0 R]" : "") + " >>");
  }
  // Object 7 is page index 4, since the pages start at object 3. The dialog shows it as page 5. A
  // border width of 0 makes this link and the next one invisible.
  bodies.push_back("<< /Type /Annot /Subtype /Link /Rect [100 100 200 120] /Dest [7 0 R /Fit] /Border [0 0 0] >>");
  bodies.push_back("<< /Type /Annot /Subtype /Link /Rect [100 200 200 220] /Dest (chapter) /Border [0 0 0] >>");
  bodies.push_back(
      "<< /Type /Annot /Subtype /Link /Rect [100 300 200 320] /A << /S /URI /URI (https://example.org/a) >> "
      "/Border [0 0 1] /C [1 0 0] >>");
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

struct Links : testing::AppFrames<testing::RecordingApp> {
  Links() {
    testing::open_tab(app, "linked.pdf", linked_pdf());
    frames();
  }
  // Needs an active tab, which the constructor opens. The document is looked up on each call.
  engine::Document& doc() { return *app.session.get(app.tabs[*app.active].doc_id); }
  // The room's own draft, the one the open dialog works on, so a test can change it and then draw
  // frames.
  LinkDraft& draft() { return app.room().state<LinkDraft>(); }
  // The request only waits in the queue until drain runs it; the frames after that draw the
  // dialog. Without an index it asks for a new link in rect.
  void open(std::optional<std::size_t> index, std::optional<std::array<double, 4>> rect = std::nullopt) {
    app.requests.push(asks::LinkProps{0, rect, index});
    app.requests.drain();
    frames();
  }
  // Null when page 0 has no link of that index. The pointer leads into the document's links, so
  // get it again after an edit instead of keeping it.
  const LinkAction* action_of(std::size_t index) {
    for (const engine::LinkItem& l : doc().links) {
      if (l.page == 0 && l.index == index) return &std::any_cast<annot::links::LinkItem>(&l.details)->action;
    }
    return nullptr;
  }
};

TEST(LinkDialogDraft, OpensFromTheLinkOrAsANewOne) {
  Links l;
  const struct {
    std::optional<std::size_t> index;
    bool existing, web;
    std::size_t page_number;
    std::string url;
  } cases[] = {
      {0, true, false, 5, "https://"},
      {1, true, false, 1, "https://"},
      {2, true, true, 1, "https://example.org/a"},
      {9, false, true, 1, "https://"},
      {std::nullopt, false, true, 1, "https://"},
  };
  for (const auto& c : cases) {
    const LinkDraft d = link_ui::draft_for(l.doc().links.get(), 0, c.index, std::array{1.0, 2.0, 3.0, 4.0});
    EXPECT_EQ(d.existing, c.existing) << c.index.value_or(99);
    EXPECT_EQ(d.web, c.web) << c.index.value_or(99);
    EXPECT_EQ(d.page_number, c.page_number) << c.index.value_or(99);
    EXPECT_EQ(d.url, c.url) << c.index.value_or(99);
    if (!c.existing) {
      EXPECT_EQ(d.look, LinkStyle{});
      EXPECT_EQ(d.rect, (std::array{1.0, 2.0, 3.0, 4.0}));
    }
  }
  // Link 2 has a border of width 1 and the colour 1 0 0, so its draft is visible and red instead
  // of taking the default look.
  const LinkDraft red = link_ui::draft_for(l.doc().links.get(), 0, 2, std::nullopt);
  EXPECT_EQ(red.look.color, (annot::Rgb{1, 0, 0}));
  EXPECT_TRUE(red.look.visible);
}

TEST(LinkDialogDraft, WhatOkNeedsAndTheLabels) {
  const struct {
    bool web;
    std::string url;
    bool valid;
  } cases[] = {
      {true, "https://", false}, {true, " https:// ", false}, {true, "abc", false}, {true, "  abc ", false},
      {true, "abcd", true},      {true, "https://x", true},   {false, "", true},
  };
  for (const auto& c : cases) {
    LinkDraft d;
    d.web = c.web;
    d.url = c.url;
    EXPECT_EQ(link_ui::valid(d), c.valid) << "'" << c.url << "'";
  }
  EXPECT_EQ(link_ui::thickness_label(0.5), "Thin");
  EXPECT_EQ(link_ui::thickness_label(1), "Thin");
  EXPECT_EQ(link_ui::thickness_label(1.5), "Medium");
  EXPECT_EQ(link_ui::thickness_label(2), "Medium");
  EXPECT_EQ(link_ui::thickness_label(3), "Thick");
  LinkStyle look;
  // Starts dashed to show that choosing Underline (2) clears the other flag, and that Solid (0)
  // then clears both.
  look.dashed = true;
  link_ui::set_line_style(look, 2);
  EXPECT_FALSE(look.dashed);
  EXPECT_TRUE(look.underline);
  EXPECT_EQ(link_ui::line_style_label(look), "Underline");
  link_ui::set_line_style(look, 0);
  EXPECT_FALSE(look.dashed || look.underline);
  EXPECT_EQ(link_ui::line_style_label(look), "Solid");
}

TEST(LinkDialogEdit, NewLinksAndTheActionOnlyWhenTouched) {
  LinkDraft d;
  d.url = "  https://example.com  ";
  d.page = 3;
  d.rect = {1, 2, 30, 40};
  const engine::Edit added = link_ui::edit_for(d);
  const auto* add = added.as<engine::Edit::AddLink>();
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->page, 3u);
  EXPECT_EQ(add->rect, (engine::Rect4{1, 2, 30, 40}));
  EXPECT_EQ(std::any_cast<LinkAction>(add->action), (LinkAction{LinkAction::Uri{"https://example.com"}}));
  // page is the index of the page that holds the link, while page_number is the target as the user
  // counts it. Page number 3 therefore becomes GoTo{2}.
  d.web = false;
  d.page_number = 3;
  EXPECT_EQ(std::any_cast<LinkAction>(link_ui::edit_for(d).as<engine::Edit::AddLink>()->action),
            (LinkAction{LinkAction::GoTo{2}}));

  // The same draft now changes link 1 instead of adding one. Its rectangle is still filled in but
  // is not sent, so the link stays where it is.
  d.existing = true;
  d.index = 1;
  const engine::Edit look_only = link_ui::edit_for(d);
  const auto* set = look_only.as<engine::Edit::SetLinkProps>();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->index, 1u);
  EXPECT_FALSE(set->rect);
  EXPECT_TRUE(set->style);
  EXPECT_FALSE(set->action) << "an action the dialog could not show is not replaced";
  d.action_touched = true;
  const engine::Edit both = link_ui::edit_for(d);
  ASSERT_TRUE(both.as<engine::Edit::SetLinkProps>()->action);
  EXPECT_EQ(std::any_cast<LinkAction>(*both.as<engine::Edit::SetLinkProps>()->action),
            (LinkAction{LinkAction::GoTo{2}}));
}

TEST(LinkDialogWindow, ANewLinkWaitsForItsAddress) {
  Links l;
  l.open(std::nullopt, std::array{100.0, 500.0, 200.0, 520.0});
  ASSERT_TRUE(l.app.dialog);
  EXPECT_TRUE(l.shows("Create Link"));
  EXPECT_TRUE(l.shows("Type the web address."));
  EXPECT_FALSE(l.enabled("OK"));
  // A page link has no address to wait for, so OK becomes available at once.
  l.act("Go to a page view", ui::AccessAction::Click, std::nullopt, 2);
  EXPECT_TRUE(l.enabled("OK"));
  EXPECT_TRUE(l.shows("of 12"));
  l.act("Page", ui::AccessAction::SetValue, 3, 2);
  EXPECT_EQ(l.draft().page_number, 3u);
  // 40 is cut down to the document's 12 pages. OK then makes GoTo{11}, and the new link follows
  // the three old ones at index 3.
  l.act("Page", ui::AccessAction::SetValue, 40, 2);
  EXPECT_EQ(l.draft().page_number, 12u) << "no page past the last";
  l.act("OK", ui::AccessAction::Click, std::nullopt, 2);
  EXPECT_FALSE(l.app.dialog);
  ASSERT_EQ(l.doc().links.size(), 4u);
  const LinkAction* made = l.action_of(3);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(*made, (LinkAction{LinkAction::GoTo{11}}));
}

TEST(LinkDialogWindow, ALookChangeKeepsANamedDestination) {
  Links l;
  l.open(1);
  EXPECT_TRUE(l.shows("Link Properties"));
  // Only the look is changed, so the Link Action section counts as untouched and OK leaves the
  // action alone.
  l.draft().look.visible = true;
  l.frames();
  l.act("OK", ui::AccessAction::Click, std::nullopt, 2);
  const LinkAction* kept = l.action_of(1);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(std::holds_alternative<LinkAction::Other>(kept->value)) << "still the named destination";
  const auto* item = std::any_cast<annot::links::LinkItem>(&l.doc().links[1].details);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->style.visible);
}

// Every screen corner of a page shows the crop box's corner that the
// page's own turn and the view's together bring there.
TEST(LinkDialogMapping, ScreenCornersUnderEveryPairOfRotations) {
  // User space has y growing upwards, so the top corners have y 420. They are listed clockwise,
  // which turns a rotation into a shift along the array.
  const std::array<UserPoint, 4> corners{UserPoint{10, 420}, {210, 420}, {210, 20}, {10, 20}};  // TL TR BR BL
  for (const std::uint16_t page : {0, 90, 180, 270}) {
    for (const std::uint16_t view : {0, 90, 180, 270}) {
      engine::PageInfo info;
      info.crop_box = {10, 20, 210, 420};
      info.rotation = page;
      const bool page_turned = page % 180 != 0;
      // The page's size is given after its own turn: the 200 by 400 crop box becomes 400 by 200 at
      // 90 or 270. The view's turn swaps the sides once more for the size on screen.
      info.width = page_turned ? 400 : 200;
      info.height = page_turned ? 200 : 400;
      const bool view_turned = view % 180 != 0;
      const ui::Vec2 on_screen = view_turned ? ui::Vec2{info.height, info.width} : ui::Vec2{info.width, info.height};
      // The page doesn't start at the screen's origin, so a mapping that forgot the offset would
      // fail here.
      const PageXform x{ui::Rect::from_min_size({50, 60}, on_screen), {info.width, info.height}, view};
      const std::vector<engine::PageInfo> pages{info};
      const std::array<ui::Vec2, 4> screen{x.rect.min, ui::Vec2{x.rect.max.x, x.rect.min.y}, x.rect.max,
                                           ui::Vec2{x.rect.min.x, x.rect.max.y}};
      const std::size_t quarters = ((page + view) / 90) % 4;
      for (std::size_t i = 0; i < 4; ++i) {
        const UserPoint got = crop::to_user(x, pages, 0, screen[i]);
        // Each quarter turn clockwise brings the previous corner of the list to a given place.
        // With page 90 and view 0, quarters is 1 and the screen's top left shows corners[3], the
        // bottom left. Adding 4 keeps the unsigned difference from going below zero.
        const UserPoint want = corners[(i + 4 - quarters) % 4];
        EXPECT_NEAR(got[0], want[0], 1e-3) << page << "+" << view << " corner " << i;
        EXPECT_NEAR(got[1], want[1], 1e-3) << page << "+" << view << " corner " << i;
      }
    }
  }
}

TEST(LinkDialogUrls, CreatesTheLinksOnceThenFindsNone) {
  testing::RecordingApp app;
  testing::open_tab(app, "urls.pdf",
                    engine::testing::text_pdf({"See https://example.org/one and", "www.example.com/two or",
                                               "https://example.net/three today"}));
  // The command runs it.
  ASSERT_EQ(app.TavrelApp::execute("edit.links_from_urls"), CommandOutcome::ran());
  EXPECT_EQ(app.status, "Created 3 links");
  const engine::Document& doc = *app.session.get(app.tabs[0].doc_id);
  EXPECT_EQ(doc.links.size(), 3u);
  EXPECT_EQ(engine::commands::facts_of(doc).undo_label, "Create links");
  // The second run finds the same addresses already covered by links, so it must add none and say
  // so.
  link_ui::links_from_urls(app.room());
  EXPECT_EQ(app.status, "No unlinked web addresses were found in the text");
}

}  // namespace
}  // namespace tavrel::desktop
