// The option surface: every key with values that work and values that fail,
// with the exact error texts (an external interface: the command line logs
// them, the control channel answers with them), and a failing option
// changing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "app/tavrel_app.h"
#include "combine/page/look.h"
#include "comments/comment_prefs.h"
#include "comments/panel/comment_view.h"
#include "engine_fixture.h"
#include "page_dialogs/page_drafts.h"

namespace tavrel::desktop {
namespace {

// Options are set on the app alone, with the default desktop theme and no harness, so no frame
// ever serves the reveals they queue.
struct App : TavrelApp {
  App() : TavrelApp(platform::DesktopTheme{}) {}
};

// What is open before the option is set: no tab, the three-page document, or the same document in
// two-page view.
enum class With { Nothing, Document, TwoUp };

// Keys, values and errors are views, so strings built at run time must be named variables that
// outlive the table, as the long ones in the first test are.
struct Case {
  std::string_view key;
  std::string_view value;
  With with;
  // Empty: accepted.
  std::string_view error;
  // Runs only after an accepted option; a row may leave it empty when being accepted is all it
  // tests.
  std::function<void(App&)> check;
};

// `at` throws when there is no tab, so a check that reads the view in a row without a document
// fails cleanly.
DocView& view(App& app) { return app.tabs.at(0); }

// Three pages in a tab, with a layer named "Notes=old" (visible) and one
// named "Draft".
cos::SharedBuffer layered_pdf() {
  // Objects are numbered by their place in the list: 1 is the catalog, 2 the page tree, 3 to 5 the
  // pages, 6 and 7 the layers. Moving an entry breaks the references between them. The default
  // configuration turns no layer off, so both start visible.
  return engine::testing::pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R 7 0 R] /D << /Order [6 0 R 7 0 R] >> >> >>",
          "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
          "<< /Type /OCG /Name (Notes=old) >>",
          "<< /Type /OCG /Name (Draft) >>",
      },
      "/Root 1 0 R");
}

void set_up(App& app, With with) {
  if (with == With::Nothing) return;
  const auto id = app.session.open("doc.pdf", std::nullopt, layered_pdf(), std::nullopt);
  ASSERT_TRUE(id);
  // The tab gets its page count from the opened document, and the page limits tested below follow
  // from it: three pages, so the last index is 2.
  app.tabs.emplace_back(*id, app.session.get(*id)->page_count());
  // Options for a document act on the active tab, so adding the tab is not enough.
  app.active = 0;
  if (with == With::TwoUp) app.tabs[0].layout = PageLayout::TwoUp;
}

// Every field an option may write, to see that a failing one wrote none.
auto state(App& app) {
  // `persist` covers the settings that are saved; the entries after it are state kept beside them.
  // Everything is turned into text, so a mismatch shows its values in the failure message.
  std::vector<std::string> out{app.persist(),
                               std::to_string(static_cast<int>(app.mode)),
                               std::to_string(app.palette_open),
                               app.palette_query,
                               std::to_string(app.dialog.has_value()),
                               std::to_string(static_cast<int>(app.canvas_tool.kind)),
                               std::to_string(app.canvas_tool.choice),
                               std::to_string(app.reveals.size())};
  // Without a tab the list is one entry shorter, so an option that opened or closed the only tab
  // would show up as well.
  if (!app.tabs.empty()) {
    const DocView& v = app.tabs[0];
    out.push_back(std::to_string(v.page) + " " + std::to_string(v.zoom) + " " + std::to_string(v.rotation) + " " +
                  std::to_string(v.two_up_cover) + " " + std::to_string(v.grid_zoom) + " " +
                  std::to_string(v.selected_pages.size()) + " " + std::to_string(v.comments->selected.has_value()) +
                  " " + std::to_string(v.layout));
  }
  return out;
}

TEST(Options, EveryKeyWithItsValuesAndErrors) {
  // These two texts are shared by several rows and must match to the letter.
  constexpr std::string_view kFloat = "invalid float literal";
  constexpr std::string_view kDigit = "invalid digit found in string";
  // The message lists the codes in a fixed order, starting with `auto`, which is accepted as a
  // value although it is no language.
  const std::string languages =
      "language must be one of auto, en, ja, zh-hans, zh-hant, cs, pt-br, de, es, fr, ru, bg, te, hu, uk, it, ar, pl";
  // An author of 300 characters is accepted and cut to 200, without an error and without an
  // ellipsis.
  const std::string long_author(300, 'a');
  // An error shows at most 200 characters of what was asked.
  const std::string huge_key(5'000'000, 'k');
  // The whole message is 15 characters of text, 200 of the key and one ellipsis, however long the
  // key was.
  const std::string huge_key_error = "unknown option " + std::string(200, 'k') + "\u2026";
  // The "=off" is split from the name before the name is cut, so the message shows 200 times "L"
  // and nothing of the value.
  const std::string huge_layer = std::string(300, 'L') + "=off";
  const std::string huge_layer_error = "no layer named " + std::string(200, 'L') + "\u2026";
  // Some numbers sit on an edge. For `rotate`, 450 is one full turn and 90; 65520 is 182 full
  // turns, so 0; 65610 would be 90 again but is above 65535, the largest 16-bit number, and is
  // refused. For `zoom`, 1e400 is too large for a float and gets the same answer as "inf".
  const Case cases[] = {
      // Keys are exact.
      {"Mode", "read", With::Nothing, "unknown option Mode", {}},
      {huge_key, "read", With::Nothing, huge_key_error, {}},
      {"layer", huge_layer, With::Document, huge_layer_error, {}},
      {"scroll-speed", "fast", With::Document, "unknown option scroll-speed", {}},
      {"mode", "read", With::Nothing, "",
       [](App& a) {
         // Both the mode in force and the mode asked for are set. In the next row "READ" matches
         // no mode and is still accepted, with All tools asked for.
         EXPECT_EQ(a.mode, Mode::Read);
         EXPECT_EQ(a.requested_mode, Mode::Read);
       }},
      {"mode", "READ", With::Nothing, "", [](App& a) { EXPECT_EQ(a.requested_mode, Mode::AllTools); }},
      {"tool", "organize", With::Nothing, "",
       [](App& a) {
         EXPECT_EQ(a.selected_tool.tool, "organize");
         // The whole queue is compared, so the tools panel must be revealed once and nothing else
         // with it.
         EXPECT_EQ(a.reveals, std::vector<Panel>{Panel::tools});
       }},
      {"tool", "nothing", With::Nothing, "unknown tool nothing", {}},
      {"left", "closed", With::Nothing, "",
       [](App& a) {
         EXPECT_FALSE(a.docking_left_open);
         // Closing the left side must not ask for the panel to be shown.
         EXPECT_TRUE(a.reveals.empty());
       }},
      {"left", "open", With::Nothing, "", [](App& a) { EXPECT_EQ(a.reveals, std::vector<Panel>{Panel::tools}); }},
      {"home", "", With::Document, "", [](App& a) { EXPECT_FALSE(a.active); }},
      // Pages count from 1; 0 is the first.
      {"page", "0", With::Document, "", [](App& a) { EXPECT_EQ(view(a).page, 0u); }},
      {"page", "1", With::Document, "", [](App& a) { EXPECT_EQ(view(a).page, 0u); }},
      {"page", "+3", With::Document, "",
       [](App& a) {
         // A leading plus sign is allowed. Page 3 is index 2, the last of the document, and the
         // next row's 99 is held to the same index.
         EXPECT_EQ(view(a).page, 2u);
         EXPECT_EQ(view(a).scroll_to, (ScrollTarget{2, 0}));
       }},
      {"page", "99", With::Document, "", [](App& a) { EXPECT_EQ(view(a).page, 2u); }},
      {"page", " 3", With::Document, kDigit, {}},
      {"page", "", With::Document, "cannot parse integer from empty string", {}},
      {"page", "+", With::Document, kDigit, {}},
      {"page", "-1", With::Document, kDigit, {}},
      {"page", "18446744073709551616", With::Document, "number too large to fit in target type", {}},
      {"page", "abc", With::Nothing, "`page` needs an open document", {}},
      {"zoom", "150%%", With::Document, "",
       [](App& a) {
         // Both percent signs are dropped and 150 becomes 1.5. A fixed zoom ends any fit. In the
         // next row 1e5 percent would be 1000 and is held to 64.
         EXPECT_FLOAT_EQ(view(a).zoom, 1.5f);
         EXPECT_EQ(view(a).fit, Fit::None);
       }},
      {"zoom", "1e5", With::Document, "", [](App& a) { EXPECT_FLOAT_EQ(view(a).zoom, 64.0f); }},
      {"zoom", "1e400", With::Document, "zoom must be a finite percentage", {}},
      {"zoom", "nan", With::Document, "zoom must be a finite percentage", {}},
      {"zoom", "inf", With::Document, "zoom must be a finite percentage", {}},
      {"zoom", "0x10", With::Document, kFloat, {}},
      {"zoom", "nan(1)", With::Document, kFloat, {}},
      {"zoom", "%", With::Document, "cannot parse float from empty string", {}},
      {"zoom", "150", With::Nothing, "`zoom` needs an open document", {}},
      {"find", "needle", With::Document, "",
       [](App& a) {
         // ASSERT leaves the lambda when there is no search, so the lines below never read an
         // empty optional.
         ASSERT_TRUE(view(a).find);
         EXPECT_EQ(view(a).find->query, "needle");
         EXPECT_TRUE(view(a).find);
       }},
      {"find", "x", With::Nothing, "`find` needs an open document", {}},
      {"theme", "dark", With::Nothing, "",
       [](App& a) {
         EXPECT_EQ(a.theme, ui::ThemePreference::Dark);
         // The preference and the resolved flag change together, without waiting for a frame.
         EXPECT_TRUE(a.dark);
       }},
      {"theme", "Dark", With::Nothing, "theme must be light, dark, or system", {}},
      {"panel", "bookmarks", With::Nothing, "",
       [](App& a) {
         // Panel names are matched exactly; "Bookmarks" with a capital is refused further down.
         EXPECT_EQ(a.right_panel, RightPanel::Bookmarks);
         EXPECT_EQ(a.reveals, std::vector<Panel>{Panel::inspector});
       }},
      {"panel", "none", With::Nothing, "",
       [](App& a) {
         EXPECT_FALSE(a.right_panel);
         // With "none" there is no page to show, so nothing is revealed.
         EXPECT_TRUE(a.reveals.empty());
       }},
      {"panel", "Bookmarks", With::Nothing, "unknown panel Bookmarks", {}},
      {"tools", "anything", With::Nothing, "", {}},
      {"cover", "on", With::Document, "switch to two-page view first to show the cover page", {}},
      {"cover", "on", With::TwoUp, "",
       [](App& a) {
         EXPECT_TRUE(view(a).two_up_cover);
         // The cover page changes how pages pair up, and the view is sent to its current page,
         // here the first.
         EXPECT_EQ(view(a).scroll_to, (ScrollTarget{0, 0}));
         // Repeated, nothing happens.
         view(a).scroll_to.reset();
         // The option is already on, so it is accepted again but queues no second scroll.
         EXPECT_TRUE(a.set_option("cover", "on"));
         EXPECT_FALSE(view(a).scroll_to);
       }},
      {"cover", "yes", With::TwoUp, "cover must be on or off", {}},
      {"cover", "on", With::Nothing, "`cover` needs an open document", {}},
      // The name is everything before the last "=".
      {"layer", "Notes=old=off", With::Document, "",
       [](App& a) { EXPECT_FALSE(a.session.get(view(a).doc_id)->info.layers[0].visible); }},
      {"layer", "Draft=maybe", With::Document, "",
       [](App& a) { EXPECT_TRUE(a.session.get(view(a).doc_id)->info.layers[1].visible); }},
      {"layer", "Notes", With::Document, "expected NAME=on|off", {}},
      {"layer", "Notes", With::Nothing, "expected NAME=on|off", {}},
      {"layer", "Notes=off", With::Nothing, "`layer` needs an open document", {}},
      {"layer", "Missing=off", With::Document, "no layer named Missing", {}},
      {"quick", "note", With::Nothing, "",
       [](App& a) {
         // A canvas tool is a kind and a number whose meaning depends on the kind. Here the number
         // is the comment tool, which is also remembered as the last one used in its group: Note
         // in group 0, Cloud in group 2 in the next row.
         EXPECT_EQ(a.canvas_tool.kind, CanvasTool::Kind::Comment);
         EXPECT_EQ(a.canvas_tool.choice, static_cast<std::uint32_t>(comments::CommentTool::Note));
         EXPECT_EQ(a.comment_prefs.last_comment_tool[0], comments::CommentTool::Note);
       }},
      {"quick", "cloud", With::Nothing, "",
       [](App& a) { EXPECT_EQ(a.comment_prefs.last_comment_tool[2], comments::CommentTool::Cloud); }},
      {"quick", "stamp-draft", With::Nothing, "",
       [](App& a) {
         // Stamp names ignore case, as "draft" here and "COMPLETED" in the next row show, whereas
         // tool names do not: "Note" is refused below.
         EXPECT_EQ(a.canvas_tool, (CanvasTool{CanvasTool::Kind::Stamp, annot::StampKind::Draft}));
       }},
      {"quick", "stamp-COMPLETED", With::Nothing, "",
       [](App& a) { EXPECT_EQ(a.canvas_tool.choice, annot::StampKind::Completed); }},
      {"quick", "stamp-LVCompleted", With::Nothing, "unknown stamp stamp-LVCompleted", {}},
      {"quick", "custom-stamp-0", With::Nothing, "there are 0 custom stamps", {}},
      {"quick", "custom-stamp-x", With::Nothing, "bad stamp custom-stamp-x", {}},
      {"quick", "measure-area", With::Nothing, "",
       [](App& a) {
         // Kind and number are compared together, so the right number under another kind would
         // fail.
         EXPECT_EQ(a.canvas_tool, (CanvasTool{CanvasTool::Kind::Measure, 2}));
       }},
      {"quick", "measure-angle", With::Nothing, "unknown tool measure-angle", {}},
      {"quick", "certify", With::Nothing, "",
       [](App& a) {
         EXPECT_EQ(a.canvas_tool, (CanvasTool{CanvasTool::Kind::Sign, 1}));
       }},
      {"quick", "field-combo", With::Nothing, "",
       [](App& a) { EXPECT_EQ(a.canvas_tool.kind, CanvasTool::Kind::FormField); }},
      {"quick", "fill-initials", With::Nothing, "",
       [](App& a) { EXPECT_EQ(a.canvas_tool.kind, CanvasTool::Kind::FillSign); }},
      {"quick", "fill-note", With::Nothing, "unknown tool fill-note", {}},
      {"quick", "Note", With::Nothing, "unknown tool Note", {}},
      {"dialog", "Print", With::Nothing, "", [](App& a) { EXPECT_EQ(a.dialog->kind, Dialog::Kind::About); }},
      {"dialog", "none", With::Nothing, "", [](App& a) { EXPECT_FALSE(a.dialog); }},
      {"dialog", "security", With::Nothing, "",
       [](App& a) { EXPECT_EQ(a.dialog->choice, static_cast<std::uint8_t>(PropertiesTab::Security)); }},
      {"dialog", "export-all-images", With::Nothing, "",
       [](App& a) {
         // One value sets two things: the kind of dialog, and the choice within it that says what
         // to export.
         EXPECT_EQ(a.dialog->kind, Dialog::Kind::Export);
         EXPECT_EQ(a.dialog->choice, static_cast<std::uint8_t>(ExportKind::AllImages));
       }},
      {"layout", " Two-Up ", With::Document, "",
       [](App& a) {
         // Spaces around the value and its case are ignored, but the hyphen is required: "two up"
         // is refused in the next row.
         EXPECT_EQ(view(a).layout, PageLayout::TwoUp);
         // The new layout moves the pages, so a scroll target has to be set with it.
         EXPECT_TRUE(view(a).scroll_to);
       }},
      {"layout", "two up", With::Document, "layout must be continuous, single or two-up", {}},
      {"rotate", "450", With::Document, "", [](App& a) { EXPECT_EQ(view(a).rotation, 90); }},
      {"rotate", "65520", With::Document, "", [](App& a) { EXPECT_EQ(view(a).rotation, 0); }},
      {"rotate", "45", With::Document, "rotate: 0, 90, 180 or 270", {}},
      {"rotate", "-90", With::Document, "rotate: 0, 90, 180 or 270", {}},
      {"rotate", "65610", With::Document, "rotate: 0, 90, 180 or 270", {}},
      {"fields", "on", With::Document, "", [](App& a) { EXPECT_TRUE(view(a).highlight_fields); }},
      {"fields", "off", With::Nothing, "`fields` needs an open document", {}},
      {"select", "0, 2,99", With::Document, "",
       [](App& a) {
         // Unlike `page`, this list counts from 0. Spaces around a number are ignored, and 99 is
         // left out without an error because the document has three pages. One entry that is no
         // number refuses the whole list.
         EXPECT_EQ(view(a).selected_pages, (std::set<std::size_t>{0, 2}));
         EXPECT_EQ(view(a).page, 0u);
       }},
      {"select", "0,x", With::Document, "select: comma-separated page numbers", {}},
      {"select", "", With::Document, "select: comma-separated page numbers", {}},
      {"notice", "off", With::Document, "", [](App& a) { EXPECT_TRUE(view(a).notices_hidden); }},
      {"author", long_author, With::Nothing, "",
       [](App& a) { EXPECT_EQ(a.comment_prefs.author, std::string(200, 'a')); }},
      {"author", "", With::Nothing, "", [](App& a) { EXPECT_EQ(a.comment_prefs.author, ""); }},
      {"palette", "rot", With::Nothing, "",
       [](App& a) {
         // The palette opens with its query already filled in.
         EXPECT_TRUE(a.palette_open);
         EXPECT_EQ(a.palette_query, "rot");
       }},
      {"comment", "2 : 3", With::Document, "",
       [](App& a) {
         // Both numbers count from 1, so "2 : 3" is page index 1 and comment index 2, and 0 means
         // the first, as in the next row. The test document has no comments, so the reference is
         // stored as asked and not looked up.
         EXPECT_EQ(view(a).comments->selected, (CommentRef{1, 2}));
         EXPECT_TRUE(view(a).comments->scroll_to_selected);
       }},
      {"comment", "0:0", With::Document, "", [](App& a) { EXPECT_EQ(view(a).comments->selected, (CommentRef{0, 0})); }},
      {"comment", "2-3", With::Document, "comment: PAGE:INDEX", {}},
      {"comment", "2:x", With::Document, "comment: PAGE:INDEX", {}},
      {"language", "PT-BR", With::Nothing, "", [](App& a) { EXPECT_EQ(a.language, "pt-br"); }},
      {"language", "xx", With::Nothing, languages, {}},
      {"organize", "yes", With::Document, "", [](App& a) { EXPECT_TRUE(view(a).organize); }},
      {"ui-scale", "125%", With::Nothing, "", [](App& a) { EXPECT_EQ(a.ui_scale, 1.25f); }},
      {"ui-scale", "auto", With::Nothing, "", [](App& a) { EXPECT_FALSE(a.ui_scale); }},
      {"grid-zoom", "150%", With::Document, "", [](App& a) { EXPECT_FLOAT_EQ(view(a).grid_zoom, 1.5f); }},
      {"grid-zoom", "49", With::Document, "grid-zoom must be between 50 and 300", {}},
      {"grid-zoom", "inf", With::Document, "grid-zoom must be between 50 and 300", {}},
      {"grid-zoom", "big", With::Document, kFloat, {}},
      {"date-format", "d.m.yyyy", With::Nothing, "", {}},
      {"scroll_speed", "FAST", With::Nothing, "", [](App& a) { EXPECT_EQ(a.scroll_speed, ui::ScrollSpeed::Fast); }},
      {"scroll_speed", "quick", With::Nothing, "scroll_speed must be slow, normal, or fast", {}},
      {"default-mode", "edit", With::Nothing, "", [](App& a) { EXPECT_EQ(a.default_mode, Mode::Edit); }},
      {"default-mode", "Edit", With::Nothing, "default-mode must be all, read, edit, convert or sign", {}},
      {"default-zoom", "fit-page", With::Nothing, "", [](App& a) { EXPECT_EQ(a.view_defaults.fit, Fit::Page); }},
      {"default-zoom",
       "7",
       With::Nothing,
       "default-zoom must be fit-width, fit-page or a percentage from 8 to 6400",
       {}},
      {"combine-view", "list", With::Nothing, "", [](App& a) { EXPECT_EQ(a.combine_look->view, 1); }},
      {"combine-view", "table", With::Nothing, "combine-view must be grid or list", {}},
      {"combine-zoom", "60%", With::Nothing, "", [](App& a) { EXPECT_FLOAT_EQ(a.combine_look->zoom, 0.6f); }},
      {"combine-zoom", "201", With::Nothing, "combine-zoom must be between 60 and 200", {}},
      {"date-language", "de", With::Nothing, "", {}},
      {"default-layout", "single", With::Nothing, "",
       [](App& a) { EXPECT_EQ(a.view_defaults.layout, PageLayout::Single); }},
      {"default-layout", "book", With::Nothing, "default-layout must be continuous, single or two-up", {}},
      {"flatten-fill-sign", "true", With::Nothing, "", [](App& a) { EXPECT_TRUE(a.flatten_fill_sign); }},
      {"flatten-fill-sign", "yes", With::Nothing, "flatten-fill-sign must be true or false", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::string(c.value));
    // Each row starts with a new app, so no row depends on what an earlier one set.
    App app;
    set_up(app, c.with);
    // Taken after the document is open, so that only the option's own changes can show.
    const auto before = state(app);
    const auto set = app.set_option(c.key, c.value);
    if (c.error.empty()) {
      // The message is put together only when the expectation fails, so `error()` is not called on
      // a success.
      EXPECT_TRUE(set) << set.error();
      if (c.check) c.check(app);
    } else {
      // Stops the test here if the option was accepted, since there would be no error to read in
      // the next line.
      ASSERT_FALSE(set);
      EXPECT_EQ(set.error(), c.error);
      EXPECT_EQ(state(app), before) << "a failing option changes nothing";
    }
  }
}

TEST(Options, DocumentKeysNeedADocumentWhateverTheValue) {
  // `layer` is missing from this list because it checks its value first: without a document,
  // "Notes" is told the expected form, and only "Notes=off" is told that a document is needed.
  for (std::string_view key : {"page", "zoom", "find", "cover", "layout", "rotate", "fields", "select", "notice",
                               "comment", "organize", "grid-zoom"}) {
    // No tab is opened, so the missing document must be reported before the value is looked at.
    App app;
    EXPECT_EQ(app.set_option(key, "bad value").error(), "`" + std::string(key) + "` needs an open document");
  }
  App app;
  // A key that does not exist is reported as unknown, not as needing a document, even when none is
  // open.
  EXPECT_EQ(app.set_option("unknown", "1").error(), "unknown option unknown");
}

TEST(Options, DateLanguageAutoClearsWhileAnyOtherSpellingIsACode) {
  App app;
  // A language is set first, so that the refused value has something it could wrongly clear.
  ASSERT_TRUE(app.set_option("date-language", "de"));
  EXPECT_EQ(app.session.dates().date_language, "de");
  const auto upper = app.set_option("date-language", "Auto");
  ASSERT_FALSE(upper);
  // Only the start of the message is compared; what follows the quoted value may change.
  EXPECT_TRUE(upper.error().starts_with("unknown date language \"Auto\"")) << upper.error();
  EXPECT_EQ(app.session.dates().date_language, "de");
  ASSERT_TRUE(app.set_option("date-language", "auto"));
  // "auto" is stored as no language at all, not as a code of its own.
  EXPECT_FALSE(app.session.dates().date_language);
}

TEST(Options, NumberPagesRunsItsCommandBeforeTheDialogOpens) {
  App app;
  const auto id = app.session.open("doc.pdf", std::nullopt, engine::testing::make_pdf(2), std::nullopt);
  ASSERT_TRUE(id);
  app.tabs.emplace_back(*id, 2);
  app.active = 0;
  // Index 1 is the second of the two pages, so the draft must name page 2; a draft left at the
  // first page or covering the whole document would be told apart.
  app.tabs[0].page = 1;
  ASSERT_TRUE(app.set_option("dialog", "number-pages"));
  EXPECT_EQ(app.dialog->kind, Dialog::Kind::NumberPages);
  // An empty status shows that the command ran without leaving a message.
  EXPECT_FALSE(app.status);
  // The command prepared the draft: the current page alone.
  EXPECT_EQ(app.page_drafts->labels.first, 2u);
  // First and last are both 2, counted from 1, so the range is that single page.
  EXPECT_EQ(app.page_drafts->labels.last, 2u);
}

}  // namespace
}  // namespace tavrel::desktop
