// Opening and closing documents in the window: paths and their recent-files
// entries, converted files, protected files and their prompts, the view a
// document asks for, closing tabs, addresses documents ask to open, and the
// end of the window's creation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/tavrel_app.h"
#include "create/pixels.h"
#include "engine_fixture.h"
#include "platform/log.h"
#include "recording_app.h"
#include "shell/desktop.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using engine::testing::encrypted_pdf;
using engine::testing::make_pdf;
using engine::testing::marked_pdf;
using engine::testing::pdf_of;
using testing::RecordingApp;
using testing::TempDir;

// The application with really opened files and pickers that answer at
// once with the paths queued.
class OpenApp : public RecordingApp {
 public:
  // Replaces both halves of the picker: start decides where the work runs, show decides what it
  // returns.
  OpenApp() {
    really_open = true;
    // Runs the work on the calling thread and reports it as started, so no test has to wait for
    // another thread.
    pickers.start = [](std::function<void()> body) {
      body();
      return true;
    };
    pickers.show = [this](const Ask&) {
      // An empty queue gives empty Paths, the same as a cancelled picker.
      if (answers.empty()) return Paths{};
      Paths next = std::move(answers.front());
      answers.pop_front();
      return next;
    };
  }
  std::deque<Paths> answers;
};

// The size comes from the buffer, so binary contents with zero bytes are written whole.
void write(const fs::path& path, const cos::SharedBuffer& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// A PDF of `pages` pages whose catalog also holds `catalog` (PDF syntax);
// page i is object 4 + i.
cos::SharedBuffer pdf_with(int pages, const std::string& catalog) {
  // Bodies are numbered from 1 in the order added: catalog, page tree, information dictionary,
  // then the pages. The catalog entries under test rely on that numbering to name a page.
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R " + catalog + " >>"};
  std::string kids;
  // For two pages this gives "4 0 R 5 0 R ".
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  // The empty information dictionary is object 3; without it the pages would start at 3 and every
  // page reference in the tests would be off by one.
  bodies.push_back("<< >>");
  for (int i = 0; i < pages; ++i) bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  return pdf_of(bodies, "/Root 1 0 R /Info 3 0 R");
}

// The tab must exist and its document must be open. The reference ends with the document, so do
// not keep it past a close.
const engine::Document& doc_of(const TavrelApp& app, std::size_t tab) { return *app.session.get(app.tabs[tab].doc_id); }

// Keeps the order of the list, newest first, so that tests can compare the order as well as the
// names.
std::vector<std::string> recent_names(const TavrelApp& app) {
  std::vector<std::string> names;
  for (const RecentFile& r : app.recent) names.push_back(r.name);
  return names;
}

// Builds up one application step by step; each count below depends on the openings before it.
TEST(Opening, PathsOpenTabsAndKeepTwelveRecentFiles) {
  TempDir dir;
  OpenApp app;
  // File number i has i pages, so the page count in a recent entry shows which file it was made
  // from.
  for (int i = 1; i <= 13; ++i) write(dir / ("f" + std::to_string(i) + ".pdf"), make_pdf(i));

  // A file already open opens a second tab; the recent list names it once.
  app.open_path((dir / "f1.pdf").string());
  app.open_path((dir / "f1.pdf").string());
  ASSERT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.active, 1u);
  // The two tabs hold separate documents, so an edit in one is not an edit in the other.
  EXPECT_NE(app.tabs[0].doc_id, app.tabs[1].doc_id);
  ASSERT_EQ(app.recent.size(), 1u);
  EXPECT_EQ(app.recent[0], (RecentFile{"f1.pdf", (dir / "f1.pdf").string(), 1, make_pdf(1)->size()}));

  // The 13th file drops the oldest entry; reopening one moves it first.
  for (int i = 2; i <= 13; ++i) app.open_path((dir / ("f" + std::to_string(i) + ".pdf")).string());
  // Thirteen different files were opened, so f1 has dropped out of the list, though its tabs are
  // still open.
  ASSERT_EQ(app.recent.size(), 12u);
  EXPECT_EQ(app.recent.front().name, "f13.pdf");
  EXPECT_EQ(app.recent.back().name, "f2.pdf");
  EXPECT_EQ(app.recent[0].pages, 13u);
  app.open_path((dir / "f5.pdf").string());
  EXPECT_EQ(recent_names(app), (std::vector<std::string>{"f5.pdf", "f13.pdf", "f12.pdf", "f11.pdf", "f10.pdf", "f9.pdf",
                                                         "f8.pdf", "f7.pdf", "f6.pdf", "f4.pdf", "f3.pdf", "f2.pdf"}));
  // Two tabs of f1, twelve for f2 to f13 and the second one of f5.
  EXPECT_EQ(app.tabs.size(), 15u);
  EXPECT_EQ(app.active, 14u);

  // A recent file that is open switches to its first tab instead.
  app.open_recent((dir / "f1.pdf").string());
  // Tabs 0 and 1 both show f1 and the first is taken. The file is no longer in the recent list, so
  // the match is made against the open tabs.
  EXPECT_EQ(app.active, 0u);
  EXPECT_EQ(app.tabs.size(), 15u);
  EXPECT_FALSE(app.status);
}

// A converted document has no file of its own: it must count as modified, have no path and stay
// out of the recent list.
TEST(Opening, ImagesAndTextOpenConvertedWithoutAFile) {
  TempDir dir;
  OpenApp app;
  // Twelve bytes: two by two pixels with three channels each.
  const std::vector<std::uint8_t> pixels(2 * 2 * 3, 200);
  const auto png = create::encode_png(2, 2, 3, pixels, 1);
  ASSERT_TRUE(png);
  write(dir / "scan.final.PNG", std::make_shared<const cos::Buffer>(*png));
  write(dir / "notes", engine::testing::bytes_of("not a document"));
  write(dir / "read me.txt", engine::testing::bytes_of("plain words"));
  write(dir / "f.pdf", make_pdf());
  // Gives the recent list one known entry, so the loop can show that conversions neither add to it
  // nor clear it.
  app.open_path((dir / "f.pdf").string());

  struct Case {
    std::string file;
    std::string tab_name;
  };
  // Just the last extension is replaced, in whatever case it is written: "scan.final.PNG" keeps
  // its first dot.
  for (const Case& c : std::vector<Case>{{"scan.final.PNG", "scan.final.pdf"}, {"read me.txt", "read me.pdf"}}) {
    SCOPED_TRACE(c.file);
    const std::size_t before = app.tabs.size();
    app.open_path((dir / c.file).string());
    ASSERT_EQ(app.tabs.size(), before + 1);
    EXPECT_EQ(app.active, before);
    const engine::Document& doc = doc_of(app, before);
    EXPECT_EQ(doc.name, c.tab_name);
    EXPECT_FALSE(doc.path);
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(recent_names(app), std::vector<std::string>{"f.pdf"});
    EXPECT_FALSE(app.status);
  }

  // Contents of no kind are tried as a PDF.
  app.open_path((dir / "notes").string());
  ASSERT_TRUE(app.status);
  // Without a known extension or known contents the file goes to the PDF reader, whose own reason
  // ends the message.
  EXPECT_TRUE(app.status->starts_with("Couldn't open notes: the file is not a readable PDF: ")) << *app.status;

  // In the background the active tab stays.
  app.active = 0;
  ASSERT_TRUE(app.open_bytes_with_focus("photo.png", std::nullopt, std::make_shared<const cos::Buffer>(*png), false));
  // The new tab is added at the end without taking the focus.
  EXPECT_EQ(app.active, 0u);
  EXPECT_EQ(doc_of(app, app.tabs.size() - 1).name, "photo.pdf");
}

// The failures range from a path that does not exist to a file that is read but cannot be parsed.
// The state set up first must survive each of them.
TEST(Opening, AFileThatCannotBeOpenedChangesNoTabOrPanel) {
  TempDir dir;
  OpenApp app;
  write(dir / "good.pdf", make_pdf());
  write(dir / "bad.pdf", engine::testing::bytes_of("%PDF-1.7\nnothing else"));
  app.open_path((dir / "good.pdf").string());
  app.right_panel = RightPanel::Pages;
  // The panel and the mode are set by hand after the good file has opened, so a failure that reset
  // them would be noticed.
  app.mode = Mode::Edit;
  ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::string status;
  };
  // Compared by prefix, because the text after the last colon for bad.pdf comes from the PDF
  // reader.
  for (const Case& c : std::vector<Case>{
           {dir / "missing.pdf", "Couldn't read missing.pdf: No such file or directory (os error 2)"},
           {dir.path,
            "Couldn't read " + dir.path.filename().string() + ": " + dir.path.string() + " is not a regular file"},
           // Refused at once: nothing waits for a writer.
           {dir / "pipe.pdf", "Couldn't read pipe.pdf: " + (dir / "pipe.pdf").string() + " is not a regular file"},
           {dir / "bad.pdf", "Couldn't open bad.pdf: the file is not a readable PDF: "},
       }) {
    app.status.reset();
    app.open_path(c.path.string());
    ASSERT_TRUE(app.status);
    EXPECT_TRUE(app.status->starts_with(c.status)) << *app.status;
    EXPECT_EQ(app.tabs.size(), 1u);
    EXPECT_EQ(app.active, 0u);
    EXPECT_EQ(app.right_panel, RightPanel::Pages);
    EXPECT_EQ(app.mode, Mode::Edit);
    // Only the good file is listed; a failed opening leaves no recent entry.
    EXPECT_EQ(app.recent.size(), 1u);
  }
}

// The prompt holds the file until it is answered. Until then there is no tab and no recent entry,
// so giving up leaves no trace.
TEST(Passwords, AWrongPasswordAsksAgainHoweverOftenAndTheRightOneOpens) {
  TempDir dir;
  OpenApp app;
  write(dir / "secret.pdf", encrypted_pdf(-4));
  app.open_path((dir / "secret.pdf").string());
  ASSERT_TRUE(app.password_prompt);
  EXPECT_EQ(app.password_prompt->name, "secret.pdf");
  // The first prompt shows no error, since no password has been tried yet.
  EXPECT_FALSE(app.password_prompt->error);
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_TRUE(app.recent.empty());
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Fills the field as typing would, so the check below can tell that a refusal empties it.
    app.password_prompt->password = "typed";
    app.submit_password("wrong");
    ASSERT_TRUE(app.password_prompt);
    EXPECT_EQ(app.password_prompt->error, "Incorrect password. Try again.");
    EXPECT_EQ(app.password_prompt->password, "");
    EXPECT_TRUE(app.tabs.empty());
  }
  app.submit_password("user");
  EXPECT_FALSE(app.password_prompt);
  ASSERT_EQ(app.tabs.size(), 1u);
  EXPECT_EQ(app.active, 0u);
  // The recent entry is made when the document opens, not when the file is chosen.
  EXPECT_EQ(recent_names(app), std::vector<std::string>{"secret.pdf"});
  EXPECT_FALSE(app.status);
}

// One prompt is in front and the others wait in the order their files were opened. An answer
// applies to the front one alone.
TEST(Passwords, PromptsWaitInTurnAndOnlyTheirOwnAnswerEndsThem) {
  TempDir dir;
  OpenApp app;
  write(dir / "one.pdf", encrypted_pdf(-4));
  write(dir / "two.pdf", encrypted_pdf(-4));
  write(dir / "plain.pdf", make_pdf());

  // Two protected files are asked in turn; a plain open meanwhile keeps
  // the prompt.
  app.open_path((dir / "one.pdf").string());
  app.open_path((dir / "two.pdf").string());
  app.open_path((dir / "plain.pdf").string());
  // The file without a password opens at once, although two prompts are unanswered.
  ASSERT_EQ(app.tabs.size(), 1u);
  ASSERT_TRUE(app.password_prompt);
  EXPECT_EQ(app.password_prompt->name, "one.pdf");
  ASSERT_EQ(app.waiting_prompts.size(), 1u);
  EXPECT_EQ(app.waiting_prompts[0].name, "two.pdf");

  // A wrong answer keeps the first in front; the right one brings the next.
  app.submit_password("nope");
  EXPECT_EQ(app.password_prompt->name, "one.pdf");
  EXPECT_EQ(app.waiting_prompts.size(), 1u);
  app.submit_password("user");
  ASSERT_TRUE(app.password_prompt);
  EXPECT_EQ(app.password_prompt->name, "two.pdf");
  // The next prompt starts fresh; the error from the wrong answer to the first file does not carry
  // over.
  EXPECT_FALSE(app.password_prompt->error);
  EXPECT_TRUE(app.waiting_prompts.empty());
  // The plain document and the one just unlocked.
  EXPECT_EQ(app.tabs.size(), 2u);

  // Cancel gives a recovered document's record back to the recovery list.
  const RecoveryMeta record{"k1", "two.pdf", (dir / "two.pdf").string(), 1700000000, true};
  // Marks the waiting document as a recovered one, as if it had come from the recovery list.
  app.password_prompt->recovery = record;
  // No value means cancel, which differs from an empty password.
  app.submit_password(std::nullopt);
  EXPECT_FALSE(app.password_prompt);
  // Without this the record would be lost with the prompt, and the recovered work could no longer
  // be offered.
  EXPECT_EQ(app.recovered, std::vector<RecoveryMeta>{record});
  EXPECT_EQ(app.tabs.size(), 2u);
}

// The command has to survive the picker, the prompt and a wrong password, and then run exactly
// once.
TEST(Passwords, ACommandChosenWithAProtectedFileRunsOnceItIsUnlocked) {
  TempDir dir;
  ui::Harness h;
  OpenApp app;
  testing::start_quickly(h, app);
  write(dir / "secret.pdf", encrypted_pdf(-4));
  // The qualified call runs TavrelApp's own version even where RecordingApp overrides it. No
  // document is open, so the command leads to a file picker instead of running.
  app.TavrelApp::run_command("page.rotate");
  // Queued after the command because the picker is not shown before the frame; if it were shown at
  // once, it would find an empty queue and count as cancelled.
  app.answers.push_back({dir / "secret.pdf"});
  h.frame(app);
  ASSERT_TRUE(app.password_prompt);
  EXPECT_EQ(app.password_prompt->command, "page.rotate");
  EXPECT_TRUE(app.executed.empty());
  app.submit_password("wrong");
  EXPECT_TRUE(app.executed.empty());
  // The prompt stays after a wrong password and must still carry the command.
  EXPECT_EQ(app.password_prompt->command, "page.rotate");
  app.submit_password("user");
  EXPECT_EQ(app.executed, std::vector<std::string>{"page.rotate"});
  EXPECT_EQ(app.tabs.size(), 1u);
}

TEST(InitialView, TheDocumentsOwnViewIsApplied) {
  struct Case {
    std::string catalog;
    PageLayout layout;
    bool cover;
    std::size_t page;
    Fit fit;
    float zoom;
    std::optional<RightPanel> panel;
  };
  const ViewDefaults defaults;
  // Object 8 is page index 4 and object 5 is index 1, since pages start at object 4. A plain
  // number is an index itself: 5 is the last of six pages, while 6 is past the end and falls back
  // to page 0, though its fit still applies. /XYZ with a zoom of 2 turns fitting off and sets the
  // zoom. A name ending in Right puts the first page alone as a cover, one ending in Left does
  // not.
  const std::vector<Case> cases = {
      {"", PageLayout::Continuous, false, 0, Fit::Width, 1.0f, std::nullopt},
      {"/PageLayout /TwoPageRight", PageLayout::TwoUp, true, 0, Fit::Width, 1.0f, std::nullopt},
      {"/PageLayout /TwoColumnLeft", PageLayout::TwoUp, false, 0, Fit::Width, 1.0f, std::nullopt},
      {"/PageLayout /SinglePage", PageLayout::Single, false, 0, Fit::Width, 1.0f, std::nullopt},
      {"/OpenAction [8 0 R /Fit]", PageLayout::Continuous, false, 4, Fit::Page, 1.0f, std::nullopt},
      {"/OpenAction [4 0 R /Fit]", PageLayout::Continuous, false, 0, Fit::Page, 1.0f, std::nullopt},
      {"/OpenAction [6 /FitV 0]", PageLayout::Continuous, false, 0, Fit::Height, 1.0f, std::nullopt},
      {"/OpenAction [5 /FitBH 0]", PageLayout::Continuous, false, 5, Fit::Page, 1.0f, std::nullopt},
      {"/OpenAction [5 0 R /XYZ null null 2]", PageLayout::Continuous, false, 1, Fit::None, 2.0f, std::nullopt},
      {"/OpenAction [5 0 R /FitH 700]", PageLayout::Continuous, false, 1, Fit::Width, 1.0f, std::nullopt},
      {"/PageMode /UseOutlines", PageLayout::Continuous, false, 0, Fit::Width, 1.0f, RightPanel::Bookmarks},
      {"/PageMode /UseThumbs", PageLayout::Continuous, false, 0, Fit::Width, 1.0f, RightPanel::Pages},
      {"/PageMode /UseAttachments", PageLayout::Continuous, false, 0, Fit::Width, 1.0f, RightPanel::Attachments},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.catalog);
    OpenApp app;
    // Each case has its own application, since the panel belongs to the window and would carry
    // over from the case before.
    ASSERT_TRUE(app.try_open("v.pdf", std::nullopt, pdf_with(6, c.catalog), std::nullopt, true));
    ASSERT_EQ(app.tabs.size(), 1u);
    const DocView& view = app.tabs[0];
    EXPECT_EQ(view.layout, c.layout);
    EXPECT_EQ(view.two_up_cover, c.cover);
    EXPECT_EQ(view.page, c.page);
    EXPECT_EQ(view.fit, c.fit);
    EXPECT_FLOAT_EQ(view.zoom, c.zoom);
    EXPECT_EQ(app.right_panel, c.panel);
  }

  // The layout applies in the background too, the navigation page only to
  // the active tab.
  OpenApp app;
  ASSERT_TRUE(app.try_open("a.pdf", std::nullopt, make_pdf(), std::nullopt, true));
  ASSERT_TRUE(app.try_open("b.pdf", std::nullopt, pdf_with(6, "/PageLayout /TwoPageRight /PageMode /UseOutlines"),
                           std::nullopt, false));
  // A background opening must not disturb what the user is looking at, but the layout belongs to
  // the new tab alone and can be set at once.
  EXPECT_EQ(app.active, 0u);
  EXPECT_EQ(app.tabs[1].layout, PageLayout::TwoUp);
  EXPECT_FALSE(app.right_panel);
}

// Neither the mode nor the panel is decided by the document alone: the default mode, a mode asked
// for at launch and the focus all take part.
TEST(InitialView, TheDefaultModePicksTheInspectorPage) {
  // One page and one bookmark. The outline is object 4 and its single item object 5, which points
  // back to the page, object 3.
  const cos::SharedBuffer outlined =
      pdf_of({"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
              "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>",
              "<< /Title (Start) /Parent 4 0 R /Dest [3 0 R /Fit] >>"},
             "/Root 1 0 R");
  struct Case {
    Mode default_mode;
    std::optional<Mode> requested;
    cos::SharedBuffer pdf;
    bool focus;
    std::optional<RightPanel> panel;
    Mode mode;
  };
  // The same marked document brings up Comments in Edit and nothing in Read. A requested mode wins
  // over the default one, as in the Edit and Read pair. A document with bookmarks shows them in
  // Sign as well. The last case opens in the background, so the mode keeps its starting value and
  // no panel appears.
  const std::vector<Case> cases = {
      {Mode::Edit, std::nullopt, marked_pdf(), true, RightPanel::Comments, Mode::Edit},
      {Mode::Edit, std::nullopt, outlined, true, RightPanel::Bookmarks, Mode::Edit},
      {Mode::Edit, std::nullopt, make_pdf(), true, std::nullopt, Mode::Edit},
      {Mode::Read, std::nullopt, marked_pdf(), true, std::nullopt, Mode::Read},
      {Mode::Edit, Mode::Read, marked_pdf(), true, std::nullopt, Mode::Read},
      {Mode::Read, Mode::Sign, outlined, true, RightPanel::Bookmarks, Mode::Sign},
      {Mode::Edit, std::nullopt, marked_pdf(), false, std::nullopt, Mode::AllTools},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    OpenApp app;
    app.default_mode = c.default_mode;
    app.requested_mode = c.requested;
    // Starts with the tools panel closed, so that a mode change which opened it would be caught
    // below.
    app.docking_left_open = false;
    ASSERT_TRUE(app.try_open("m.pdf", std::nullopt, c.pdf, std::nullopt, c.focus));
    EXPECT_EQ(app.right_panel, c.panel);
    EXPECT_EQ(app.mode, c.mode);
    // Choosing the default mode keeps the tools panel as it was.
    EXPECT_FALSE(app.docking_left_open);
  }
}

// The active tab is stored as an index, so closing an earlier tab has to shift it for the same
// document to stay in front.
TEST(Closing, TheActiveTabFollowsTheTabsThatRemain) {
  struct Case {
    std::size_t tabs;
    std::optional<std::size_t> active;
    std::size_t close;
    std::optional<std::size_t> after;
  };
  const std::vector<Case> cases = {
      {1, 0, 0, std::nullopt},  // the only tab: home
      {3, 2, 0, 1},             // the same document, one place left
      {3, 2, 2, 1},             // the active last tab: the new last one
      {3, 1, 1, 1},             // the tab that moved into its place
      {3, 0, 2, 0},             // a tab after the active one
      {3, std::nullopt, 1, std::nullopt},
      {2, 1, 2, 1},  // past the end: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tabs << " tabs, active " << c.active.value_or(99) << ", close " << c.close);
    OpenApp app;
    for (std::size_t i = 0; i < c.tabs; ++i)
      ASSERT_TRUE(app.try_open("t.pdf", std::nullopt, make_pdf(), std::nullopt, true));
    // Set after the openings, because each of them moved the focus to its own tab.
    app.active = c.active;
    // Remembers the documents by id, since their positions change once a tab is closed.
    std::vector<engine::DocId> ids;
    for (const DocView& v : app.tabs) ids.push_back(v.doc_id);
    // Just the first document has a recovery key, so it must disappear when tab 0 is closed and
    // stay otherwise.
    app.recovery_keys[ids[0]] = "key";
    const std::optional<engine::DocId> active_doc = c.active ? std::optional(ids[*c.active]) : std::nullopt;
    app.close_tab(c.close);
    EXPECT_EQ(app.active, c.after);
    // An index past the end closes nothing, so the checks on the closed document do not apply.
    if (c.close >= c.tabs) {
      EXPECT_EQ(app.tabs.size(), c.tabs);
      continue;
    }
    ASSERT_EQ(app.tabs.size(), c.tabs - 1);
    // Closing the tab also removes the document from the session.
    EXPECT_EQ(app.session.get(ids[c.close]), nullptr);
    EXPECT_EQ(app.recovery_keys.contains(ids[0]), c.close != 0);
    // With three tabs, the last active and the first closed, the document of index 2 must now be
    // found at index 1.
    if (active_doc && *active_doc != ids[c.close]) {
      EXPECT_EQ(app.tabs[*app.active].doc_id, *active_doc);
    }
  }
}

// The message is made of who asked, why the address was refused and, for addresses outside mail,
// which kinds are allowed. The cases check the start and the end separately.
TEST(Links, RefusedAddressesSayWhyAndOnlyOneWaits) {
  const std::string kLong = ". Only web (http, https) and email (mailto) links open from documents.";
  struct Case {
    std::string address;
    LinkSource who;
    std::string status;
  };
  // Covers a missing address, schemes that are not allowed, a zero-width space inside the host
  // name, excessive length, a missing host, and two kinds of mail address. The source of the
  // request changes just the first words of the message.
  const std::vector<Case> cases = {
      {"", LinkSource::Link, "A link in this document tried to open an address Tavrel won't open: "},
      {"javascript:alert(1)", LinkSource::Button,
       "A button in this document tried to open an address Tavrel won't open: "},
      {"file:///etc/passwd", LinkSource::Script,
       "A script in this document tried to open an address Tavrel won't open: "},
      {"https://exa\u200bmple.com", LinkSource::Link,
       "A link in this document tried to open an address Tavrel won't open: "},
      {"https://" + std::string(3000, 'a') + ".com", LinkSource::Link, "A link in this document tried"},
      {"https://", LinkSource::Link, "A link in this document tried"},
      {"mailto:a@example.com?attach=/etc/passwd", LinkSource::Link, "A link in this document tried"},
      {"mailto:a@example.com?subject==?utf-8?b?QQ==?=", LinkSource::Link, "A link in this document tried"},
  };
  std::set<engine::links::BlockedLink::Kind> reasons;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.substr(0, 60));
    OpenApp app;
    app.request_document_url(c.address, c.who);
    EXPECT_FALSE(app.pending_link);
    ASSERT_TRUE(app.status);
    EXPECT_TRUE(app.status->starts_with(c.status)) << *app.status;
    // Asks the checker directly for the reason, so the test compares the message with it and does
    // not repeat its wording.
    auto blocked = engine::links::document_url(c.address);
    ASSERT_FALSE(blocked);
    using Kind = engine::links::BlockedLink::Kind;
    // The two mail refusals end with a full stop only: the scheme itself is allowed, so naming the
    // allowed ones would not help.
    const bool mail = blocked.error().kind == Kind::MailAttachment || blocked.error().kind == Kind::MailEncodedText;
    EXPECT_EQ(app.status->ends_with(blocked.error().display() + (mail ? "." : kLong)), true) << *app.status;
    reasons.insert(blocked.error().kind);
  }
  // Eight addresses give seven different reasons, so exactly two of them share one.
  EXPECT_EQ(reasons.size(), 7u);

  OpenApp app;
  app.request_document_url("  https://example.com/a  ", LinkSource::Button);
  ASSERT_TRUE(app.pending_link);
  // The spaces around the address are removed before it is kept for the question.
  EXPECT_EQ(app.pending_link->address, "https://example.com/a");
  EXPECT_EQ(app.pending_link->source, LinkSource::Button);
  app.request_document_url("https://example.com/b", LinkSource::Link);
  // While one address waits for an answer a second request is dropped without a message, so a
  // document cannot swap the address under the user's eyes.
  EXPECT_EQ(app.pending_link->address, "https://example.com/a");
  EXPECT_FALSE(app.status);
  // Without a window the address is only remembered.
  app.open_url("https://example.com/a");
  EXPECT_EQ(app.last_url, "https://example.com/a");
}

// A one-page PDF carrying `name` as an embedded file holding `contents`.
cos::SharedBuffer with_attachment(const std::string& name, const std::string& contents) {
  // Object 4 describes the file and object 5 holds its bytes. The name is put between parentheses
  // unescaped, so it must contain no parenthesis or backslash. The length is counted in bytes from
  // the contents, which may therefore be binary.
  return pdf_of({"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(" + name + ") 4 0 R] >> >> >>",
                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
                 "<< /Type /Filespec /F (" + name + ") /UF (" + name + ") /EF << /F 5 0 R >> >>",
                 "<< /Type /EmbeddedFile /Length " + std::to_string(contents.size()) + " >>\nstream\n" + contents +
                     "\nendstream"},
                "/Root 1 0 R");
}

// The last argument of attachment_action chooses between the two outcomes: true opens a tab, false
// asks where to save.
TEST(Attachments, AnAttachmentOpensInATabOrIsSavedWhereChosen) {
  TempDir dir;
  // Two pages, against one in the outer document, so the tab opened from the attachment cannot be
  // mistaken for the outer one.
  const cos::SharedBuffer inner = make_pdf(2);
  const std::string inner_text(inner->begin(), inner->end());
  OpenApp app;
  ASSERT_TRUE(app.try_open("outer.pdf", std::nullopt, with_attachment("inner.pdf", inner_text), std::nullopt, true));
  const engine::DocId outer = app.tabs[0].doc_id;
  ASSERT_EQ(app.session.get(outer)->info.attachments.size(), 1u);

  // An index past the list does nothing.
  app.attachment_action(outer, 1, true);
  EXPECT_EQ(app.tabs.size(), 1u);
  EXPECT_FALSE(app.status);

  app.attachment_action(outer, 0, true);
  ASSERT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.active, 1u);
  EXPECT_EQ(doc_of(app, 1).name, "inner.pdf");
  EXPECT_EQ(doc_of(app, 1).page_count(), 2u);
  // It came out of another document and not from disk, so it has no path and no recent entry.
  EXPECT_FALSE(doc_of(app, 1).path);
  EXPECT_TRUE(app.recent.empty());

  app.answers.push_back({dir / "saved.pdf"});
  app.attachment_action(outer, 0, false);
  ui::Harness h;
  // Starting the application is enough for the picked path to be taken, so the saved file can be
  // read without a further frame.
  testing::start_quickly(h, app);
  EXPECT_EQ(testing::read_all(dir / "saved.pdf"), inner_text);
  EXPECT_EQ(app.status, "Saved " + (dir / "saved.pdf").string());

  // The folder does not exist and is not created, so the write itself fails and its reason is
  // shown.
  app.answers.push_back({dir / "no such folder" / "saved.pdf"});
  app.attachment_action(outer, 0, false);
  h.frame(app);
  ASSERT_TRUE(app.status);
  EXPECT_EQ(*app.status, "Couldn't save: No such file or directory (os error 2)");
}

// The clock is replaced so the day is fixed; the format and the language are then changed one
// after the other, and each setting lasts into the checks that follow.
TEST(DateText, TodayInTheFormatAndLanguageAsked) {
  OpenApp app;
  // 2026-03-05, 10:00 as local time.
  app.session.dates().clock = [] { return std::int64_t{1772704800}; };
  EXPECT_EQ(app.date_text(std::nullopt), "3/5/2026");
  // A format passed in is used for this call alone, ahead of the one in the settings.
  EXPECT_EQ(app.date_text("yyyy-mm-dd"), "2026-03-05");
  ASSERT_TRUE(app.session.dates().set_date_format("dd.mm.yyyy"));
  // Without an argument the new setting is used, and days and months now have two digits.
  EXPECT_EQ(app.date_text(std::nullopt), "05.03.2026");
  ASSERT_TRUE(app.session.dates().set_date_language("de"));
  // The language also applies to a format passed in, not just to the stored one.
  EXPECT_EQ(app.date_text("d mmmm yyyy"), "5 März 2026");
  const auto refused = engine::dates::check_date_format("");
  ASSERT_FALSE(refused);
  // The refusal comes back unchanged to the caller; no default format is used instead.
  EXPECT_EQ(app.date_text(""), std::unexpected(refused.error()));
}

// The messages logged while it lives.
struct LogLines {
  // The logger is set for the whole process and captures this, so keep one at a time and do not
  // move it. Target and message are copied into one string.
  LogLines() {
    platform::set_logger(std::make_shared<const platform::Logger>([this](const platform::LogRecord& r) {
      lines.push_back(std::string(r.target) + ": " + std::string(r.message));
    }));
  }
  // Runs before lines is destroyed, so no message can be written into a list that is gone. It
  // removes the logger rather than bringing back an earlier one.
  ~LogLines() { platform::set_logger(nullptr); }
  std::vector<std::string> lines;
};

// One launch holds a good and a missing file, and known and unknown options, to show that no
// failure stops the steps after it.
TEST(Creation, FilesOpenThenOptionsApplyInOrder) {
  TempDir dir;
  const testing::LocalAppData local(dir.path);
  write(dir / "a.pdf", make_pdf(5));
  // Declared before the application, so it still listens while the application is being destroyed.
  LogLines log;
  OpenApp app;
  Launch launch;
  launch.files = {(dir / "a.pdf").string(), (dir / "missing.pdf").string()};
  // A page needs a document: it is there because the files came first.
  launch.options = {{"page", "3"}, {"bogus", "x"}, {"zoom", "150"}, {"zoom", "200"}};
  finish_creation(app, launch, ui::portable::Portable{});
  ASSERT_EQ(app.tabs.size(), 1u);
  // The option counts pages from one and the tab from zero, so "3" becomes 2.
  EXPECT_EQ(app.tabs[0].page, 2u);
  // Options apply in the order given: 150 percent is replaced by 200, which is a zoom of 2.0. Both
  // stand after the unknown option, so that one did not end the list.
  EXPECT_FLOAT_EQ(app.tabs[0].zoom, 2.0f);
  // The start goes on past a file that cannot open; its message stays.
  EXPECT_EQ(app.status, "Couldn't read missing.pdf: No such file or directory (os error 2)");
  // An unknown option goes to the log with its value, so it does not overwrite the file's message
  // in the status line.
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "tavrel: --bogus x: unknown option bogus"), log.lines.end());
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "tavrel: drawing with the OpenGL renderer"), log.lines.end());
}

// Both messages want the one status line. The two launches differ only in having a file that
// fails.
TEST(Creation, APortableNoticeGivesWayToAFilesMessage) {
  TempDir dir;
  const testing::LocalAppData local(dir.path);
  // No portable folder, and the reason why it could not be used.
  const ui::portable::Portable portable{
      std::nullopt, ui::portable::Unwritable{dir / "portable.txt", dir / "TavrelData", "Permission denied"}};
  {
    OpenApp app;
    finish_creation(app, Launch{}, portable);
    EXPECT_EQ(app.status, "Portable mode is off: " + (dir / "TavrelData").string() +
                              " can't be written (Permission denied). Settings are kept in your user folder instead.");
  }
  OpenApp app;
  Launch launch;
  launch.files = {(dir / "gone.pdf").string()};
  finish_creation(app, launch, portable);
  // A file the user asked for matters more than the notice, so its message is the one left.
  EXPECT_EQ(app.status, "Couldn't read gone.pdf: No such file or directory (os error 2)");
  EXPECT_TRUE(app.tabs.empty());
}

// b.pdf is both in the session and on the command line, so it also shows that such a file opens
// once.
TEST(Creation, TheLastSessionReopensBeforeTheLaunchsFiles) {
  TempDir dir;
  const testing::LocalAppData local(dir.path);
  write(dir / "a.pdf", make_pdf(3));
  write(dir / "b.pdf", make_pdf(1));
  OpenApp app;
  app.reopen_last_session = true;
  app.pending_session.files = {{(dir / "a.pdf").string(), 2}, {(dir / "b.pdf").string(), 0}};
  app.pending_session.active = (dir / "a.pdf").string();
  Launch launch;
  launch.files = {(dir / "b.pdf").string()};
  finish_creation(app, launch, ui::portable::Portable{});
  EXPECT_TRUE(app.pending_session.files.empty());
  // The session gives a.pdf and leaves b.pdf out, because the launch opens it afterwards.
  EXPECT_EQ(app.opened, (std::vector<std::string>{(dir / "a.pdf").string(), (dir / "b.pdf").string()}));
  ASSERT_EQ(app.tabs.size(), 2u);
  EXPECT_EQ(app.tabs[0].page, 2u);
  // The recorded active file was a.pdf, but the launch's own file opens last and takes the focus.
  EXPECT_EQ(app.active, 1u);
}

}  // namespace
}  // namespace tavrel::desktop
