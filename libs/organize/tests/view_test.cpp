/*
 * Checks how a document's opening view is read from the catalog into an InitialView and written
 * back. The view is spread over /PageMode, /PageLayout, /OpenAction, /ViewerPreferences and /Lang,
 * and the tests build a catalog with some of these, then compare either the struct or the
 * resulting entry. Reading falls back to defaults, while writing can be refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "organize/view.h"
#include "organize_fixture.h"

namespace tavrel::organize::view {
namespace {

using testing::Doc;
using testing::entry;
using testing::norm;
using testing::snapshot;
using MagKind = Magnification::Kind;

// Four pages (objects 3 to 6) and a catalog with the given entries.
Doc with_catalog(const std::string& entries) {
  Doc d = Doc::flat(4);
  d.obj(2, "<< /Type /Catalog /Pages 1 0 R " + entries + " >>");
  return d;
}

TEST(InitialView, Reading) {
  struct Case {
    const char* catalog;
    InitialView expected;
  };
  auto view = [](auto&& change) {
    InitialView v;
    change(v);
    return v;
  };
  // Page objects 3 to 6 are positions 0 to 3, so 4 0 R gives page 1. An /XYZ zoom of 1 becomes
  // actual size, 1.5 becomes 150 percent, and 0 or null leaves the magnification at its default. A
  // string where a name is expected, such as (UseOC), is ignored, and so is a named destination.
  const Case cases[] = {
      {"", InitialView{}},
      {"/PageMode /FullScreen", view([](InitialView& v) { v.full_screen = true; })},
      {"/PageMode /UseOutlines /PageLayout /TwoColumnRight", view([](InitialView& v) {
         v.navigation = Navigation::Bookmarks;
         v.layout = Layout::TwoUpContinuousCoverPage;
       })},
      {"/PageMode (UseOC) /PageLayout /Other", InitialView{}},
      {"/OpenAction [4 0 R /XYZ 0 792 1]", view([](InitialView& v) {
         v.page = 1;
         v.magnification = Magnification::of(MagKind::ActualSize);
       })},
      {"/OpenAction [4 0 R /XYZ 0 792 1.5]", view([](InitialView& v) {
         v.page = 1;
         v.magnification = Magnification::percentage(150);
       })},
      {"/OpenAction [4 0 R /XYZ 0 792 0]", view([](InitialView& v) { v.page = 1; })},
      {"/OpenAction [4 0 R /XYZ null null null]", view([](InitialView& v) { v.page = 1; })},
      {"/OpenAction << /S /GoTo /D [5 0 R /FitBH 3] >>", view([](InitialView& v) {
         v.page = 2;
         v.magnification = Magnification::of(MagKind::FitVisible);
       })},
      {"/OpenAction << /S /GoTo /D (named) >>", InitialView{}},
      {"/OpenAction [7 /Fit]", view([](InitialView& v) {
         // A page given as a number is taken as it stands, although the document has four pages.
         v.page = 7;
         v.magnification = Magnification::of(MagKind::FitPage);
       })},
      {"/OpenAction [99 0 R /FitR 0 0 1 1]", InitialView{}},
      {"/ViewerPreferences << /FitWindow true /CenterWindow 9 0 R /HideToolbar (true) /Direction /R2L >> "
       "/Lang (de-DE)",
       view([](InitialView& v) {
         v.fit_window = true;
         v.right_to_left = true;
         v.language = "de-DE";
       })},
      {"/Lang ()", InitialView{}},
  };
  for (const Case& c : cases) {
    Doc d = with_catalog(c.catalog);
    d.obj(9, "true");
    EXPECT_EQ(initial_view(d.doc), c.expected) << c.catalog;
  }
  Doc none;
  none.doc.trailer_mut().remove("Root");
  EXPECT_EQ(initial_view(none.doc), InitialView{});
}

// Each case reads the view, changes it, writes it back and looks at one catalog key, so whatever
// the change leaves alone makes a round trip.
TEST(InitialView, Writing) {
  struct Case {
    const char* catalog;
    void (*change)(InitialView&);
    const char* key;
    const char* written;  // "(none)" when the key is absent
  };
  // Percentages are written as factors held between 0.01 and 64: 50 becomes 0.5, 0.5 would be
  // 0.005 and is raised to 0.01, and 10000 would be 100 and is lowered to 64. Full screen and the
  // navigation pane share /PageMode, where full screen wins. A magnification alone writes a
  // destination on the first page, 3 0 R. A language is trimmed, and a blank one removes /Lang.
  const Case cases[] = {
      {"/PageMode /FullScreen", [](InitialView& v) { v = initial_view(with_catalog("/PageMode /FullScreen").doc); },
       "PageMode", "/FullScreen"},
      {"", [](InitialView& v) { v.navigation = Navigation::Bookmarks, v.full_screen = true; }, "PageMode",
       "/FullScreen"},
      {"", [](InitialView& v) { v.navigation = Navigation::Layers; }, "PageMode", "/UseOC"},
      {"/PageLayout /OneColumn", [](InitialView& v) { v.layout = Layout::Default; }, "PageLayout", "(none)"},
      {"", [](InitialView& v) { v.layout = Layout::TwoUp; }, "PageLayout", "/TwoPageLeft"},
      {"", [](InitialView& v) { v.page = 2; }, "OpenAction", "[5 0 R /XYZ null null null]"},
      {"", [](InitialView& v) { v.magnification = Magnification::of(MagKind::ActualSize); }, "OpenAction",
       "[3 0 R /XYZ null null 1.0]"},
      {"", [](InitialView& v) { v.magnification = Magnification::percentage(50); }, "OpenAction",
       "[3 0 R /XYZ null null 0.5]"},
      {"", [](InitialView& v) { v.magnification = Magnification::percentage(0.5); }, "OpenAction",
       "[3 0 R /XYZ null null 0.01]"},
      {"", [](InitialView& v) { v.magnification = Magnification::percentage(10000); }, "OpenAction",
       "[3 0 R /XYZ null null 64.0]"},
      {"", [](InitialView& v) { v.magnification = Magnification::of(MagKind::FitWidth); }, "OpenAction",
       "[3 0 R /FitH null]"},
      // A script stays unless a destination is written.
      {"/OpenAction << /S /JavaScript /JS (go) >>", [](InitialView&) {}, "OpenAction", "<< /S /JavaScript /JS (go) >>"},
      {"/OpenAction << /S /JavaScript /JS (go) >>",
       [](InitialView& v) { v.magnification = Magnification::of(MagKind::FitPage); }, "OpenAction", "[3 0 R /Fit]"},
      {"/OpenAction << /S /GoTo /D [4 0 R /Fit] >>", [](InitialView& v) { v = InitialView{}; }, "OpenAction", "(none)"},
      {"/OpenAction [4 0 R /Fit]", [](InitialView& v) { v = InitialView{}; }, "OpenAction", "(none)"},
      // Only the window keys are removed; the rest of the preferences stays.
      {"/ViewerPreferences << /FitWindow true /Direction /L2R >>", [](InitialView& v) { v.fit_window = false; },
       "ViewerPreferences", "(none)"},
      {"/ViewerPreferences 9 0 R", [](InitialView& v) { v.hide_menubar = true; }, "ViewerPreferences",
       "<< /PrintScaling /None /HideMenubar true >>"},
      {"", [](InitialView& v) { v.right_to_left = true; }, "ViewerPreferences", "<< /Direction /R2L >>"},
      {"/Lang (en)", [](InitialView& v) { v.language = "   "; }, "Lang", "(none)"},
      {"", [](InitialView& v) { v.language = " de-DE "; }, "Lang", "(de-DE)"},
  };
  for (const Case& c : cases) {
    Doc d = with_catalog(c.catalog);
    d.obj(9, "<< /PrintScaling /None >>");
    InitialView v = initial_view(d.doc);
    c.change(v);
    ASSERT_TRUE(set_initial_view(d.doc, v)) << c.catalog;
    // The marker for an absent key is compared as it is, without norm. entry shows a reference as
    // a reference, so the case with 9 0 R expects the preferences, /PrintScaling included, to
    // stand directly in the catalog.
    EXPECT_EQ(entry(d.doc, {2, 0}, c.key), std::string(c.written) == "(none)" ? "(none)" : norm(c.written))
        << c.catalog << " " << c.key;
  }
}

TEST(InitialView, ReplacingAScriptIsReported) {
  Doc d = with_catalog("/OpenAction << /S /JavaScript /JS (go) >>");
  InitialView v;
  // The default view needs no destination, so the script would stay. Choosing a page needs one,
  // and /OpenAction can hold just one of the two.
  EXPECT_FALSE(replaces_other_open_action(d.doc, v));
  v.page = 1;
  EXPECT_TRUE(replaces_other_open_action(d.doc, v));
  Doc plain = with_catalog("/OpenAction [3 0 R /Fit]");
  // An existing destination does not count as another action.
  EXPECT_FALSE(replaces_other_open_action(plain.doc, v));
}

TEST(InitialView, RefusalsChangeNothing) {
  Doc d = with_catalog("/PageMode /UseThumbs");
  const std::string before = snapshot(d.doc);
  InitialView v;
  // Positions run from 0 to 3 here, so 5 is refused, and this must happen before anything is
  // written.
  v.page = 5;
  EXPECT_EQ(set_initial_view(d.doc, v).error().display(), "page 5 does not exist");
  EXPECT_EQ(snapshot(d.doc), before);
  Doc none;
  none.doc.trailer_mut().remove("Root");
  EXPECT_EQ(set_initial_view(none.doc, InitialView{}).error(), OrganizeError::no_page_tree());
}

TEST(DisplaysDocTitle, FollowsReferences) {
  // References are followed both to the preferences and to the flag inside them; a value that is
  // not a boolean, such as (yes), counts as false.
  const std::pair<const char*, bool> cases[] = {
      {"", false},
      {"/ViewerPreferences << /DisplayDocTitle true >>", true},
      {"/ViewerPreferences 9 0 R", true},
      {"/ViewerPreferences << /DisplayDocTitle 10 0 R >>", true},
      {"/ViewerPreferences << /DisplayDocTitle (yes) >>", false},
  };
  for (const auto& [catalog, expected] : cases) {
    Doc d = with_catalog(catalog);
    d.obj(9, "<< /DisplayDocTitle true >>").obj(10, "true");
    EXPECT_EQ(displays_doc_title(d.doc), expected) << catalog;
  }
}

}  // namespace
}  // namespace tavrel::organize::view
