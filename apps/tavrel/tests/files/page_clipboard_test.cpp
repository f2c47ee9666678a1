// The page clipboard with the real engine: what a copy or cut takes and
// says, where a paste goes and what it selects, the refusals, pages pasted
// into another tab with the source's unsaved changes (read back by
// pdfinfo), a protected source, the commands and the pages panel's menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "chrome/document_commands.h"
#include "engine_fixture.h"
#include "outlined_pdf.h"
#include "panels/inspector_fixture.h"
#include "peer_tools.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Puts documents straight into the session and gives each one a tab, so a test can name a document
// by its tab index and then call the real clipboard methods on it.
class ClipApp : public TavrelApp {
 public:
  ClipApp() : TavrelApp(platform::DesktopTheme{}) {}
  // The new tab becomes the active one, so the copy, cut or paste that follows acts on it. A
  // document that fails to open throws, which ends the test before it can use a tab that isn't
  // there. The returned index is a position in `tabs`, good only until an earlier tab closes.
  std::size_t open(cos::SharedBuffer bytes, std::string name, std::optional<std::string> password = std::nullopt) {
    const auto id = session.open(std::move(name), std::nullopt, std::move(bytes), std::move(password));
    if (!id) throw std::runtime_error("the test document did not open");
    tabs.emplace_back(*id, session.get(*id)->info.pages, view_defaults);
    active = tabs.size() - 1;
    return *active;
  }
  engine::Document& doc(std::size_t tab) { return *session.get(tabs[tab].doc_id); }
  // The selection is a set, so the pages come out ascending whatever order they were selected in.
  std::vector<std::size_t> selected(std::size_t tab) const {
    return {tabs[tab].selected_pages.begin(), tabs[tab].selected_pages.end()};
  }
  // No status and an empty status both read as "" here; tests that must know nothing was said
  // check `status` itself.
  std::string status_text() const { return status.value_or(""); }
};

// The text of one page of a saved file.
std::string page_text(const fs::path& pdf, std::size_t page) {
  // Pages count from 0 here and from 1 in pdftotext, so page 1 is asked for as "-f 2 -l 2".
  const std::string k = std::to_string(page + 1);
  // The final "-" sends the text to standard output. The page ends in line breaks and a form feed,
  // trimmed below so that the result compares equal to a plain "P1".
  std::string text = testing::peer_output({"/usr/bin/pdftotext", "-f", k, "-l", k, pdf.string(), "-"});
  while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' ')) text.pop_back();
  return text;
}

TEST(PageClipboard, CopyTakesTheSelectionAscendingElseTheCurrentPage) {
  struct Case {
    std::vector<std::size_t> selected;
    std::size_t current;
    std::vector<std::size_t> copied;
    std::string status;
  };
  // In the first row the current page 0 is not copied, because a selection takes its place; the
  // second row has no selection and falls back to page 4.
  const Case cases[] = {
      {{5, 2, 9}, 0, {2, 5, 9}, "Copied 3 pages"},
      {{}, 4, {4}, "Copied 1 page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ClipApp app;
    app.open(testing::outlined_pdf(10, false), "ten.pdf");
    app.tabs[0].select_pages(c.selected);
    app.tabs[0].page = c.current;
    // Taken before the copy, to show that copying doesn't count as an edit of the source.
    const std::uint64_t revision = app.doc(0).revision;
    app.copy_pages(false);
    ASSERT_TRUE(app.page_clip);
    EXPECT_EQ(app.page_clip->pages, c.copied);
    EXPECT_EQ(app.page_clip->source_name, "ten.pdf");
    EXPECT_EQ(app.page_clip->source, app.doc(0).bytes);
    EXPECT_EQ(app.status_text(), c.status);
    EXPECT_EQ(app.doc(0).revision, revision);
  }
}

TEST(PageClipboard, PasteGoesAfterTheLastSelectedPageAndSelectsWhatCame) {
  ClipApp app;
  app.open(testing::outlined_pdf(10, false), "ten.pdf");
  app.paste_pages();
  EXPECT_EQ(app.status_text(), "Copy or cut pages first");
  EXPECT_EQ(app.doc(0).page_count(), 10u);

  // Indexes 0, 1 and 4 are the pages that read P1, P2 and P5.
  app.tabs[0].select_pages(std::vector<std::size_t>{0, 1, 4});
  app.copy_pages(false);
  // The last selected page is index 7, so the three pages land at 8, 9 and 10, and page 2 has no
  // say in the place.
  app.tabs[0].select_pages(std::vector<std::size_t>{2, 7});
  // Clears the copy's own message, so that the check below shows the paste itself says nothing.
  app.status.reset();
  app.paste_pages();
  EXPECT_EQ(app.doc(0).page_count(), 13u);
  EXPECT_EQ(app.selected(0), (std::vector<std::size_t>{8, 9, 10}));
  EXPECT_FALSE(app.status);
  // The clipboard stays: pasting again, with nothing selected, goes after
  // the current page.
  app.tabs[0].selected_pages.clear();
  app.tabs[0].page = 0;
  app.paste_pages();
  EXPECT_EQ(app.doc(0).page_count(), 16u);
  EXPECT_EQ(app.selected(0), (std::vector<std::size_t>{1, 2, 3}));

  TempDir dir;
  ASSERT_TRUE(app.save_doc_to(app.tabs[0].doc_id, (dir / "out.pdf").string()));
  // Reading the saved text proves the order: the second paste put P1, P2, P5 right after the first
  // page, and the first paste's three still follow P8.
  const char* expected[] = {"P1", "P1", "P2", "P5", "P2", "P3", "P4", "P5",
                            "P6", "P7", "P8", "P1", "P2", "P5", "P9", "P10"};
  for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(page_text(dir / "out.pdf", k), expected[k]) << "page " << k + 1;
}

TEST(PageClipboard, CutDeletesThePagesButNeverTheLastOnes) {
  ClipApp app;
  app.open(testing::outlined_pdf(10, false), "ten.pdf");
  app.tabs[0].select_pages(std::vector<std::size_t>{1, 3});
  app.copy_pages(true);
  EXPECT_EQ(app.status_text(), "Cut 2 pages");
  EXPECT_EQ(app.doc(0).page_count(), 8u);
  ASSERT_TRUE(app.page_clip);
  // These are positions from before the cut. In the shortened document index 1 is already P3, so
  // the clip's numbers only make sense against the source as it was.
  EXPECT_EQ(app.page_clip->pages, (std::vector<std::size_t>{1, 3}));

  // Cutting every page is refused, and the clipboard keeps what it had.
  app.open(engine::testing::make_pdf(1), "one.pdf");
  app.copy_pages(true);
  EXPECT_EQ(app.status_text(), "A document needs at least one page: copy instead");
  EXPECT_EQ(app.doc(1).page_count(), 1u);
  EXPECT_EQ(app.page_clip->source_name, "ten.pdf");
  app.active = 0;
  // Eight pages are left after the first cut, so this selection is the whole document.
  app.tabs[0].select_pages(std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7});
  app.copy_pages(true);
  EXPECT_EQ(app.status_text(), "A document needs at least one page: copy instead");
  EXPECT_EQ(app.page_clip->pages, (std::vector<std::size_t>{1, 3}));

  // The cut pages go into the other tab.
  app.active = 1;
  app.paste_pages();
  EXPECT_EQ(app.doc(1).page_count(), 3u);
  EXPECT_EQ(app.selected(1), (std::vector<std::size_t>{1, 2}));
}

TEST(PageClipboard, PagesCarryTheSourcesUnsavedChangesIntoAnotherTabAndOutliveIt) {
  ClipApp app;
  app.open(testing::outlined_pdf(10, false), "ten.pdf");
  // The rotation is never saved, so a 90 in the pasted pages can only come from the document's
  // state in memory.
  ASSERT_TRUE(app.apply_edit(engine::Edit::RotatePages{{0}, 90}));
  app.tabs[0].selected_pages.clear();
  app.tabs[0].page = 0;
  app.copy_pages(false);
  // The source is closed before any paste, so the clip has to keep its bytes alive by itself. The
  // next document opened then takes tab index 0.
  app.close_tab(0);
  app.open(engine::testing::make_pdf(2), "two.pdf");
  app.paste_pages();
  // The first paste selected its page at index 1, so the second goes after that one, at index 2.
  // Both lie between the target's own two pages, which is why pages 2 and 3 are the rotated ones
  // below.
  app.paste_pages();
  ASSERT_EQ(app.doc(0).page_count(), 4u);

  TempDir dir;
  const fs::path out = dir / "two.pdf";
  ASSERT_TRUE(app.save_doc_to(app.tabs[0].doc_id, out.string()));
  const std::string info = testing::peer_output({"/usr/bin/pdfinfo", "-f", "1", "-l", "4", out.string()});
  for (int page = 1; page <= 4; ++page) {
    const std::string rot = page == 2 || page == 3 ? "90" : "0";
    // pdfinfo pads the page number to four columns, hence the %4d.
    char line[64];
    std::snprintf(line, sizeof line, "Page %4d rot:   %s\n", page, rot.c_str());
    EXPECT_NE(info.find(line), std::string::npos) << line << info;
  }
  EXPECT_EQ(page_text(out, 1), "P1");
}

// A source opened with its password once gave pages that no paste could
// read; now the source's own rights decide, at the copy.
TEST(PageClipboard, AProtectedSourcesCopyRightDecidesAndThePastedPagesNeedNoPassword) {
  constexpr std::int32_t kModify = 8, kCopy = 16, kAssemble = 1024;
  struct Case {
    std::int32_t permissions;
    bool copies;
  };
  // Each permission is one bit: -1 grants them all, and ~(8 | 16 | 1024), or -1049, clears all
  // three. Either the copy or the modify right is enough to copy; only the last row has neither.
  const Case cases[] = {
      {-1, true},
      {~(kModify | kAssemble), true},  // copying allowed, changing not
      {~(kCopy | kAssemble), true},    // changing allowed
      {~(kModify | kCopy | kAssemble), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.permissions);
    ClipApp app;
    // Opened with the user password, so the permission bits apply; the owner password would lift
    // them.
    app.open(engine::testing::encrypted_pdf(c.permissions), "secret.pdf", "user");
    app.copy_pages(true);
    EXPECT_EQ(app.doc(0).page_count(), 1u) << "the only page is never cut";
    app.copy_pages(false);
    app.open(engine::testing::make_pdf(2), "two.pdf");
    const std::uint64_t revision = app.doc(1).revision;
    // Without this, the refused row could show the copy's message instead of the one the paste
    // gives.
    app.status.reset();
    app.paste_pages();
    if (c.copies) {
      EXPECT_FALSE(app.status) << app.status_text();
      EXPECT_EQ(app.doc(1).page_count(), 3u);
      EXPECT_EQ(app.selected(1), std::vector<std::size_t>{1});
      continue;
    }
    // A refused copy leaves no clip behind, so the paste answers as it does for an empty clipboard
    // and the target keeps its revision.
    EXPECT_FALSE(app.page_clip);
    EXPECT_EQ(app.status_text(), "Copy or cut pages first");
    EXPECT_EQ(app.doc(1).page_count(), 2u);
    EXPECT_EQ(app.doc(1).revision, revision);
  }
  // The refusal says why.
  ClipApp app;
  app.open(engine::testing::encrypted_pdf(~(kModify | kCopy | kAssemble)), "secret.pdf", "user");
  app.copy_pages(false);
  EXPECT_EQ(app.status_text(),
            "the document's security settings don't allow copying pages; open it with the owner password to make "
            "this change");
}

TEST(PageClipboard, TheCommandsAndThePageCommandsReachTheClipboard) {
  ClipApp app;
  app.open(testing::outlined_pdf(4, false), "four.pdf");
  app.tabs[0].page = 2;
  EXPECT_EQ(app.execute("page.copy"), CommandOutcome::ran());
  EXPECT_EQ(app.status_text(), "Copied 1 page");
  EXPECT_EQ(app.execute("page.paste"), CommandOutcome::ran());
  EXPECT_EQ(app.doc(0).page_count(), 5u);
  // The paste selected the page it added, so the cut takes that page out again and the count
  // returns to 4.
  EXPECT_EQ(app.execute("page.cut"), CommandOutcome::ran());
  EXPECT_EQ(app.status_text(), "Cut 1 page");
  EXPECT_EQ(app.doc(0).page_count(), 4u);

  // Left in the view by the pages panel or the organiser, each runs once.
  struct Case {
    PageCommand command;
    bool flag;
    std::size_t pages_after;
    std::string status;
  };
  // The rows share one application, so their order matters: the count runs 4, 3, 2, 3 from a start
  // of 4. With the flag set, CopyPages cuts.
  const Case cases[] = {
      {PageCommand::CopyPages, false, 4, "Copied 1 page"},
      {PageCommand::CopyPages, true, 3, "Cut 1 page"},
      {PageCommand::CutPages, false, 2, "Cut 1 page"},
      {PageCommand::PastePages, false, 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    app.status.reset();
    app.tabs[0].selected_pages.clear();
    app.tabs[0].page = 0;
    app.tabs[0].page_command = static_cast<std::uint8_t>(c.command);
    app.tabs[0].page_command_flag = c.flag;
    EXPECT_TRUE(app.process_pending_edits());
    EXPECT_EQ(app.tabs[0].page_command, 255);
    EXPECT_EQ(app.doc(0).page_count(), c.pages_after);
    EXPECT_EQ(app.status_text(), c.status);
    // The command was used up by the first call; a second step must not cut or paste again.
    EXPECT_TRUE(app.process_pending_edits());
    EXPECT_EQ(app.doc(0).page_count(), c.pages_after);
  }
  // A page command of another feature stays where it is for its own room.
  app.tabs[0].page_command = static_cast<std::uint8_t>(PageCommand::EnhanceCameraPage);
  // Called directly so that only the clipboard's handler sees the command; clearing it here would
  // lose it for the feature it belongs to.
  app.file_layer.page_clipboard_command();
  EXPECT_EQ(app.tabs[0].page_command, static_cast<std::uint8_t>(PageCommand::EnhanceCameraPage));
}

TEST(PageClipboard, ThePagesPanelsMenuCopiesAndPastes) {
  testing::InspectorHarness t;
  t.open(testing::outlined_pdf(3, false), RightPanel::Pages);
  t.frame();
  t.frame();
  t.menu_at(t.centre_of("Page 2"));
  t.click("Copy", ui::Role::MenuItem);
  // The menu click leaves a request, which this step carries out.
  t.app.process_pending_edits();
  EXPECT_EQ(t.app.status.value_or(""), "Copied 1 page");
  t.frame();
  t.menu_at(t.centre_of("Page 3"));
  t.click("Paste after", ui::Role::MenuItem);
  t.app.process_pending_edits();
  EXPECT_EQ(t.doc().page_count(), 4u);
  // The menu was opened on the third page, index 2, so the pasted page lands at index 3 and
  // becomes the selection.
  EXPECT_EQ(t.view().selected_pages, (std::set<std::size_t>{3}));
}

}  // namespace
}  // namespace tavrel::desktop
