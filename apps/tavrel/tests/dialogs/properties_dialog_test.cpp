// Document Properties on the headless harness: the texts of its facts, the
// security rows over the permission bits (also of a file encrypted by qpdf),
// the edits its drafts make and their one undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "dialogs/properties.h"
#include "dialogs/result_apply.h"
#include "engine/enablement.h"
#include "peer_tools.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

using organize::view::Magnification;
using testing::open_tab;
using testing::RecordingApp;

// Tests change the app's state directly, let frames() run, and then look at the outcome in one of
// two ways: as painted text through shows_text, or as widgets of the access tree through node and
// act.
struct Window : testing::AppFrames<RecordingApp> {
  // The whole dialog on the screen: what lies beyond it is not drawn.
  Window() : AppFrames({1280, 1000}) {}
  // Compares whole text shapes, not parts of them: "3" is found only where a shape holds just that
  // character, so a longer line with a 3 in it does not count. A text that is painted in two
  // pieces is not found either.
  bool shows_text(std::string_view text) const {
    return std::any_of(h.shapes().begin(), h.shapes().end(), [&](const ui::PaintedShape& s) {
      return s.kind == ui::PaintedShape::Kind::Text && s.text == text;
    });
  }
  // Puts the dialog on the chosen tab without going through a menu. The frames that follow matter
  // to callers that read properties_drafts afterwards.
  void show(PropertiesTab tab) {
    app.dialog = Dialog::properties(tab);
    frames();
  }
};

// Every document gets the same name, so tests tell them apart by tab index. Leaving out the
// password opens without one.
std::size_t open_bytes(TavrelApp& app, cos::SharedBuffer bytes, std::optional<std::string> password = {}) {
  return open_tab(app, "doc.pdf", std::move(bytes), std::move(password));
}

TEST(PropertiesTexts, SizesPagesRevisionsAndMagnification) {
  // The pairs sit on both sides of each change of unit. 1048575 / 1024 is 1023.999, which rounds
  // to "1024.0 KB": the unit is chosen from the byte count before rounding, so MB begins at
  // exactly 1048576.
  const std::pair<std::uint64_t, std::string_view> sizes[] = {
      {512, "512 bytes (512 bytes)"}, {1023, "1023 bytes (1023 bytes)"},      {1024, "1.0 KB (1024 bytes)"},
      {2048, "2.0 KB (2048 bytes)"},  {1048575, "1024.0 KB (1048575 bytes)"}, {1048576, "1.0 MB (1048576 bytes)"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(dialogs::file_size_text(bytes), text) << bytes;
  // Points become inches at 72 to the inch: 612 / 72 = 8.5 and 792 / 72 = 11.
  EXPECT_EQ(dialogs::page_size_text(612, 792), "8.50 \u00d7 11.00 in");

  // The newest revision has no button, so one revision gives an empty list and two give only
  // revision 1.
  EXPECT_TRUE(dialogs::revision_buttons(1).empty());
  EXPECT_EQ(dialogs::revision_buttons(2), std::vector<std::uint64_t>{1});
  // With 14 revisions the list runs from 13 down to 2. That is twelve buttons, newest first, and
  // revision 1 no longer fits.
  std::vector<std::uint64_t> thirteen_to_two;
  for (std::uint64_t n = 13; n >= 2; --n) thirteen_to_two.push_back(n);
  EXPECT_EQ(dialogs::revision_buttons(14), thirteen_to_two);

  // A fraction is kept, but a whole percentage gets no ".0". The fitting kinds show a name instead
  // of a number.
  EXPECT_EQ(dialogs::magnification_text(Magnification::percentage(66.5)), "66.5%");
  EXPECT_EQ(dialogs::magnification_text(Magnification::percentage(125)), "125%");
  EXPECT_EQ(dialogs::magnification_text(Magnification::of(Magnification::Kind::FitWidth)), "Fit Width");

  // Without an encoding the middle part is left out together with its separator, so no empty piece
  // stands between the dots.
  inspect::FontInfo font{"Helvetica", "Type 1", std::nullopt, false, false};
  EXPECT_EQ(dialogs::font_text(font), "Type 1 \u00b7 Not embedded (substituted)");
  font = {"ABCDEF+Inter", "TrueType", "WinAnsiEncoding", true, true};
  EXPECT_EQ(dialogs::font_text(font), "TrueType \u00b7 WinAnsiEncoding \u00b7 Embedded subset");
}

TEST(PropertiesTexts, PermissionRowsFollowTheBits) {
  using Rows = std::array<std::string_view, 7>;
  // Builds a summary from the raw permission number and keeps only the value column of the table.
  // The rows are printing, other changes, assembly, extraction, accessibility, annotations and
  // forms, in the order that qpdf_rows uses too.
  auto values = [](std::int32_t p, bool owner, std::int64_t revision = 4) {
    engine::SecuritySummary s;
    s.permissions = p;
    s.owner = owner;
    s.revision = revision;
    Rows rows;
    const auto table = dialogs::permission_rows(s);
    for (std::size_t i = 0; i < 7; ++i) rows[i] = table[i].second;
    return rows;
  };
  constexpr std::string_view Y = "Allowed";
  constexpr std::string_view N = "Not allowed";
  // The owner is not bound by the bits: with none of them set every row is still allowed, while
  // the user gets nothing from the same number.
  EXPECT_EQ(values(0, true), (Rows{"High resolution", Y, Y, Y, Y, Y, Y}));
  EXPECT_EQ(values(0, false), (Rows{"Not allowed", N, N, N, N, N, N}));
  // Bit n has the value 1 << (n - 1). Bit 3 (4) alone allows printing at low resolution only, and
  // bit 12 (2048) beside it raises that to high.
  EXPECT_EQ(values(4, false), (Rows{"Low resolution", N, N, N, N, N, N}));
  EXPECT_EQ(values(4 | 2048, false), (Rows{"High resolution", N, N, N, N, N, N}));
  // Changing and commenting leave assembly (bit 11) and filling (bit 9) to
  // their own bits: once read as allowed, unlike the file's own bits.
  EXPECT_EQ(values(8, false), (Rows{"Not allowed", Y, N, N, N, N, N}));
  // Three separate bits, each with its own row: 1024 is bit 11 for assembly, 16 is bit 5 for
  // extraction and 512 is bit 10 for accessibility.
  EXPECT_EQ(values(1024 | 16 | 512, false), (Rows{"Not allowed", N, Y, Y, Y, N, N}));
  EXPECT_EQ(values(32, false), (Rows{"Not allowed", N, N, N, N, Y, N}));
  EXPECT_EQ(values(256, false), (Rows{"Not allowed", N, N, N, N, N, Y}));
  // Revision 2 defines no bits 9 to 12, which files hold set.
  constexpr std::int32_t high = ~0x3f;
  // The number ~0x3f clears the low six bits and sets all above them. Read as revision 4 it would
  // allow assembly, accessibility and forms; under revision 2 those bits must count for nothing.
  EXPECT_EQ(values(high, false, 2), (Rows{"Not allowed", N, N, N, N, N, N}));
  // Revision 2 has no separate bit for quality, so bit 3 by itself already means high resolution.
  EXPECT_EQ(values(high | 4, false, 2), (Rows{"High resolution", N, N, N, N, N, N}));
  // The finer rows have no bits of their own here and follow the coarse ones 8, 16 and 32.
  // Printing stays refused because 4 is not among them.
  EXPECT_EQ(values(high | 8 | 16 | 32, false, 2), (Rows{"Not allowed", Y, Y, Y, Y, Y, Y}));
  EXPECT_EQ(values(0, true, 2), (Rows{"High resolution", Y, Y, Y, Y, Y, Y}));

  engine::SecuritySummary s;
  EXPECT_EQ(dialogs::opened_with(s), "User password");
  s.owner = true;
  EXPECT_EQ(dialogs::opened_with(s), "Owner password (no restrictions apply)");
  // The owner flag is still set at this point, so the last expectation also shows that a pending
  // change of protection takes precedence over the way the file was opened.
  s.changed = true;
  EXPECT_EQ(dialogs::opened_with(s), "\u2014 (protection is applied when you save)");
}

TEST(PropertiesDrafts, OnlyRealChangesBecomeEdits) {
  Window w;
  open_bytes(w.app, engine::testing::make_pdf(1, "/Title (Title) /Author (Ann)"));
  w.show(PropertiesTab::Description);
  // Both drafts are dereferenced below, so the test has to stop here if the dialog did not fill
  // them.
  ASSERT_TRUE(w.app.properties_drafts->description && w.app.properties_drafts->initial_view);
  // Untouched: nothing to apply, so only "Close".
  EXPECT_TRUE(dialogs::draft_changes(w.app.room()).empty());
  EXPECT_EQ(w.node("OK"), nullptr);
  EXPECT_NE(w.node("Close"), nullptr);

  // A reference into the app's own drafts: what is written through it is what draft_changes
  // compares with the document. Index 0 is the title, 1 the author and 3 the keywords.
  DescriptionDraft& d = *w.app.properties_drafts->description;
  d.texts[0] = "  Title ";
  EXPECT_TRUE(dialogs::draft_changes(w.app.room()).empty()) << "white space at the ends is no change";
  // The title still carries its extra spaces, so the two edits expected next are the emptied
  // author and the new keywords, in the order of the fields.
  d.texts[1] = "";
  d.texts[3] = "pdf";
  auto edits = dialogs::draft_changes(w.app.room());
  ASSERT_EQ(edits.size(), 2u);
  const auto* author = edits[0].as<engine::Edit::SetInfo>();
  ASSERT_NE(author, nullptr);
  EXPECT_EQ(author->key, "Author");
  EXPECT_EQ(author->value, "") << "an emptied entry is removed";
  EXPECT_EQ(edits[1].as<engine::Edit::SetInfo>()->key, "Keywords");

  w.app.properties_drafts->initial_view->view.right_to_left = true;
  edits = dialogs::draft_changes(w.app.room());
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_NE(edits[2].as<engine::Edit::SetInitialView>(), nullptr) << "the view comes after the entries";

  // The binding alone gives one view edit.
  d.texts = {"Title", "Ann", "", ""};
  // All four texts are back at what the file holds. The two empty ones match entries the file
  // never had, so they must not turn into edits that remove something.
  edits = dialogs::draft_changes(w.app.room());
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_NE(edits[0].as<engine::Edit::SetInitialView>(), nullptr);

  // Confirming applies them as one undo step.
  d.texts[0] = "Quarterly report";
  // The button row depends on whether there are changes, so "OK" appears only once frames have run
  // after the draft was altered.
  w.frames();
  ASSERT_NE(w.node("OK"), nullptr);
  w.act("OK", ui::AccessAction::Click);
  EXPECT_FALSE(w.app.dialog);
  const engine::Document* doc = w.app.session.get(w.app.tabs[0].doc_id);
  EXPECT_EQ(doc->info_value("Title"), "Quarterly report");
  EXPECT_TRUE(doc->initial_view().right_to_left);
  EXPECT_EQ(engine::commands::facts_of(*doc).undo_label, "Change document properties");
  // A single undo has to bring back both the title and the binding, which fails if each edit
  // became a step of its own.
  w.app.undo();
  EXPECT_EQ(doc->info_value("Title"), "Title");
  EXPECT_FALSE(doc->initial_view().right_to_left);
}

TEST(PropertiesDrafts, AClosedDocumentTakesNothing) {
  Window w;
  open_bytes(w.app, engine::testing::make_pdf(1));
  w.show(PropertiesTab::Description);
  w.app.properties_drafts->description->texts[0] = "New";
  // Makes sure the draft counts as a change while the tab is open. Otherwise the empty list after
  // closing would prove nothing.
  ASSERT_EQ(dialogs::draft_changes(w.app.room()).size(), 1u);
  w.app.close_tab(0);
  EXPECT_TRUE(dialogs::draft_changes(w.app.room()).empty());
}

TEST(PropertiesDialog, LanguageIsStoredTrimmedAndAPercentageShowsAsIs) {
  Window w;
  open_bytes(w.app, engine::testing::make_pdf(2));
  w.app.dialog = Dialog::properties(PropertiesTab::Advanced);
  w.frames();
  const ui::AccessNode* field = w.node("e.g. en-US");
  ASSERT_NE(field, nullptr);
  // Typed text goes to the focused widget, so the focus request needs its frames before the first
  // character arrives.
  w.h.access_request(ui::Id{field->id}, ui::AccessAction::Focus);
  w.frames();
  w.h.type(" fr-CA ");
  w.frames();
  EXPECT_EQ(w.app.properties_drafts->initial_view->view.language, "fr-CA");
  // Leaving only spaces removes the language.
  ui::Modifiers all;
  // Both modifiers are set so that the shortcut for selecting everything works whether the
  // platform goes by Ctrl or Command.
  all.ctrl = all.command = true;
  w.h.key(ui::Key::A, all);
  // Lets the selection take effect first; the spaces typed next then replace the old text instead
  // of being added to it.
  w.frames(1);
  w.h.type("   ");
  w.frames();
  // The draft holds an optional, and it must be unset here, not hold an empty or blank string.
  EXPECT_FALSE(w.app.properties_drafts->initial_view->view.language);

  // Written straight into the draft, since the list offers no such percentage to pick.
  w.app.properties_drafts->initial_view->view.magnification = Magnification::percentage(66.5);
  w.app.dialog = Dialog::properties(PropertiesTab::InitialView);
  w.frames();
  // Looked up only to make a failure message clearer. The loop below finds the box by its role and
  // value.
  const ui::AccessNode* list = w.node("Magnification");
  bool shown = false;
  for (const ui::AccessNode& n : w.h.access_tree().nodes) {
    if (n.role == ui::Role::ComboBox && n.value == "66.5%") shown = true;
  }
  EXPECT_TRUE(shown) << (list ? "" : "no Magnification label");
  // The open list has no item selected: 66.5 is none of its percentages.
  for (const ui::AccessNode& n : w.h.access_tree().nodes) {
    if (n.role == ui::Role::ComboBox && n.value == "66.5%") w.h.access_request(ui::Id{n.id}, ui::AccessAction::Click);
  }
  w.frames();
  // Counting guards the loop: with a list that never opened there would be no items, and the check
  // that none is selected would pass without testing anything.
  std::size_t items = 0;
  for (const ui::AccessNode& n : w.h.access_tree().nodes) {
    if (n.role != ui::Role::ListItem) continue;
    ++items;
    // An item that reports no selection state at all counts as not selected.
    EXPECT_FALSE(n.selected.value_or(false)) << n.label.value_or("");
  }
  EXPECT_EQ(items, 11u);
}

TEST(PropertiesDialog, AdvancedTabReadsTheOverview) {
  Window w;
  open_bytes(w.app, engine::testing::make_pdf(3));
  w.show(PropertiesTab::Advanced);
  EXPECT_TRUE(w.shows_text("8.50 \u00d7 11.00 in"));
  EXPECT_TRUE(w.shows_text("3"));
  EXPECT_TRUE(w.shows_text("None")) << "no repairs";
  EXPECT_EQ(w.node("View revision 1"), nullptr) << "one revision has no row";
  // The rotation row is left out for a page that is not turned; the test of a turned page below
  // finds its "90°".
  EXPECT_FALSE(w.shows_text("Page rotation"));
}

TEST(PropertiesDialog, PageSizeIsThePagesOwnAsPdfinfoReadsIt) {
  testing::TempDir dir;
  const std::filesystem::path pdf = dir.path / "turned.pdf";
  {
    // The crop box is smaller than the media box and the page is turned, so three answers are
    // possible. The expected one is the crop box before turning: 300 / 72 = 4.17 and 700 / 72 =
    // 9.72 inches, with the sides not swapped by /Rotate 90.
    const cos::SharedBuffer bytes = engine::testing::pdf_of(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [0 0 300 700] /Rotate 90 >>"},
        "/Root 1 0 R");
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before pdfinfo reads it.
    std::ofstream(pdf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  const auto sizes = testing::pdfinfo_page_sizes(pdf);
  ASSERT_EQ(sizes.size(), 1u);
  const std::string text = testing::read_all(pdf);
  Window w;
  open_bytes(w.app, cos::SharedBuffer(std::make_shared<cos::Buffer>(text.begin(), text.end())));
  w.show(PropertiesTab::Advanced);
  // The first check ties the dialog to pdfinfo, the second to fixed numbers, so a mistake shared
  // by the formatter on both sides would still show.
  EXPECT_TRUE(w.shows_text(dialogs::page_size_text(sizes[0].first, sizes[0].second)));
  EXPECT_TRUE(w.shows_text("4.17 \u00d7 9.72 in"));
  EXPECT_TRUE(w.shows_text("90\u00b0"));
}

// qpdf's answer for each row, in the rows' order.
std::array<std::string, 7> qpdf_rows(const std::filesystem::path& pdf) {
  // Gives the user password, because qpdf has to open the file before it can list the permissions.
  std::istringstream lines(testing::peer_output({"/usr/bin/qpdf", "--password=u", "--show-encryption", pdf.string()}));
  std::map<std::string, bool, std::less<>> allowed;
  std::string line;
  // A line such as "print low resolution: allowed" becomes the key "print low resolution" with the
  // value true. Lines without a colon and space are passed over.
  while (std::getline(lines, line)) {
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) allowed[line.substr(0, colon)] = line.substr(colon + 2) == "allowed";
  }
  // Looking up a key that qpdf did not print inserts false, so a missing line reads as "Not
  // allowed".
  auto row = [&](std::string_view key) { return std::string(allowed[std::string(key)] ? "Allowed" : "Not allowed"); };
  // High resolution is asked first, because a file that allows it allows low resolution as well.
  const std::string printing = allowed["print high resolution"]  ? "High resolution"
                               : allowed["print low resolution"] ? "Low resolution"
                                                                 : "Not allowed";
  // The order must stay that of dialogs::permission_rows: the two lists are compared by index, not
  // by name.
  return {printing,
          row("modify other"),
          row("modify document assembly"),
          row("extract for any purpose"),
          row("extract for accessibility"),
          row("modify annotations"),
          row("modify forms")};
}

TEST(PropertiesDialog, PermissionRowsAgreeWithQpdfForEveryRevision) {
  testing::TempDir dir;
  const std::filesystem::path plain = dir.path / "plain.pdf";
  {
    const cos::SharedBuffer bytes = engine::testing::make_pdf(1);
    std::ofstream(plain, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  // Each entry starts with the key length, which decides the revision: 40 gives revision 2, 128
  // gives 3 without AES and 4 with it, and 256 gives 6. The options after it differ from entry to
  // entry so that rows mixed up with one another show.
  const std::vector<std::vector<std::string>> settings = {
      {"40", "--print=n", "--modify=y", "--extract=n", "--annotate=n"},
      {"40", "--print=y", "--modify=n", "--extract=y", "--annotate=y"},
      {"128", "--use-aes=n", "--print=low", "--modify-other=y", "--assemble=n", "--form=n", "--annotate=y",
       "--accessibility=n", "--extract=y"},
      {"128", "--use-aes=y", "--print=full", "--modify-other=n", "--assemble=y", "--form=y", "--annotate=n",
       "--accessibility=y", "--extract=n"},
      {"256", "--print=none", "--modify-other=y", "--assemble=n", "--form=y", "--annotate=n", "--extract=y"},
  };
  int n = 0;
  for (const std::vector<std::string>& setting : settings) {
    const std::filesystem::path locked = dir.path / ("locked" + std::to_string(n++) + ".pdf");
    // qpdf refuses to write the older RC4 files without --allow-weak-crypto. After --encrypt come
    // the user password, the owner password and then the key length, which is why the setting is
    // appended right behind them.
    std::vector<std::string> argv{"/usr/bin/qpdf", "--allow-weak-crypto", "--encrypt", "u", "o"};
    argv.insert(argv.end(), setting.begin(), setting.end());
    // The lone "--" ends the encryption options; what follows is the input and then the output
    // file.
    argv.insert(argv.end(), {"--", plain.string(), locked.string()});
    ASSERT_NE(testing::peer_output(argv), "failed") << setting[0];
    const std::string text = testing::read_all(locked);
    engine::Session session;
    // Opened with the user password on purpose: as owner every row would be allowed and the bits
    // would go untested.
    const auto id = session.open("locked.pdf", std::nullopt,
                                 cos::SharedBuffer(std::make_shared<cos::Buffer>(text.begin(), text.end())), "u");
    ASSERT_TRUE(id) << setting[0];
    const auto summary = session.get(*id)->security_summary();
    ASSERT_TRUE(summary);
    const auto rows = dialogs::permission_rows(*summary);
    const auto expected = qpdf_rows(locked);
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(rows[i].second, expected[i]) << rows[i].first << " of " << setting[0] << " " << setting[1];
  }
}

TEST(PropertiesDialog, SecurityOfProtectedAndUnreadableDocuments) {
  testing::TempDir dir;
  const std::filesystem::path plain = dir.path / "plain.pdf";
  const std::filesystem::path locked = dir.path / "locked.pdf";
  {
    const cos::SharedBuffer bytes = engine::testing::make_pdf(1, "/Title (T)");
    std::ofstream(plain, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  // --modify=none is what makes the description read-only further down, and --print=low gives the
  // printing row a value of its own.
  ASSERT_NE(testing::peer_output({"/usr/bin/qpdf", "--encrypt", "u", "o", "256", "--print=low", "--modify=none", "--",
                                  plain.string(), locked.string()}),
            "failed");
  const std::string text = testing::read_all(locked);
  Window w;
  open_bytes(w.app, cos::SharedBuffer(std::make_shared<cos::Buffer>(text.begin(), text.end())), "u");
  w.show(PropertiesTab::Security);
  EXPECT_TRUE(w.shows_text("Password security"));
  EXPECT_TRUE(w.shows_text("User password"));
  EXPECT_TRUE(w.shows_text("Low resolution"));
  EXPECT_TRUE(w.shows_text("Not allowed"));
  EXPECT_EQ(w.node("Change settings\u2026"), nullptr);
  EXPECT_EQ(w.node("Remove security"), nullptr);
  // Without the right to change, the description is read-only.
  w.show(PropertiesTab::Description);
  // The title is painted as plain text instead of being offered in a field, so the widget must be
  // absent while its text is still found.
  EXPECT_EQ(testing::widget(w.h, "Title", ui::Role::TextInput), nullptr) << "no Title field";
  EXPECT_TRUE(w.shows_text("T"));

  // A document that could not be read shows its facts and changes nothing.
  Window broken;
  open_bytes(broken.app, engine::testing::make_pdf(1, "/Title (T)"));
  // The file is opened whole and then put into the state of an unreadable one by hand: no editor,
  // and a reason in its place.
  engine::Document* doc = broken.app.session.get(broken.app.tabs[0].doc_id);
  doc->editor.reset();
  doc->unreadable = "damaged";
  broken.show(PropertiesTab::Security);
  EXPECT_TRUE(broken.shows_text("No security"));
  EXPECT_EQ(broken.node("Protect using password\u2026"), nullptr);
  broken.show(PropertiesTab::Description);
  EXPECT_EQ(testing::widget(broken.h, "Title", ui::Role::TextInput), nullptr);
  broken.show(PropertiesTab::Advanced);
  EXPECT_FALSE(broken.shows_text("Revisions"));
  // The choice of binding stays visible but cannot be used, unlike the title field, which is gone
  // altogether.
  EXPECT_TRUE(testing::widget(broken.h, "Left Edge", ui::Role::RadioButton)->disabled);

  // A plain document offers protection.
  Window open;
  open_bytes(open.app, engine::testing::make_pdf(1));
  open.show(PropertiesTab::Security);
  EXPECT_TRUE(open.shows_text("No security"));
  EXPECT_NE(open.node("Protect using password\u2026"), nullptr);

  // Protection asked for but not saved yet reads as pending.
  engine::Protection protection;
  // Applied to the session as an edit, with nothing saved, so the dialog has to describe
  // protection that the file on disk does not have yet.
  protection.open_password = "u";
  ASSERT_TRUE(open.app.session.apply(open.app.tabs[0].doc_id, engine::Edit::Protect{protection}));
  open.show(PropertiesTab::Security);
  EXPECT_TRUE(open.shows_text("\u2014 (protection is applied when you save)"));
}

}  // namespace
}  // namespace tavrel::desktop

namespace tavrel::desktop {
namespace {

// pdffonts' name, embedded and subset columns of a file, in its order.
std::vector<std::string> pdffonts_rows(const std::filesystem::path& pdf) {
  std::istringstream lines(testing::peer_output({"/usr/bin/pdffonts", pdf.string()}));
  std::vector<std::string> rows;
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    // The first two lines are the column heads and the dashes under them.
    if (n < 2) continue;
    std::istringstream words(line);
    // Type names such as "Type 1" contain a space, so columns cannot be counted from the left.
    // From the right they are fixed: object number and generation, then the Unicode, subset and
    // embedded columns, which puts embedded fifth from the end and subset fourth.
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (w.size() < 7) continue;
    // The overview names a font without its subset tag, and one without a
    // name "(unnamed)".
    std::string name = w.front() == "[none]" ? "(unnamed)" : w.front();
    // A subset tag is six letters and a plus, so "ABCDEF+Inter" becomes "Inter". The length test
    // leaves names alone that would have nothing after the tag.
    if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
    rows.push_back(name + (w[w.size() - 5] == "yes" ? (w[w.size() - 4] == "yes" ? " subset" : " embedded") : " not"));
  }
  return rows;
}

TEST(PropertiesDialog, FontRowsAgreeWithPdffonts) {
  for (const std::string_view file : {"Embedded_font.pdf", "TrueType_without_cmap.pdf", "Type3WordSpacing.pdf"}) {
    const std::filesystem::path path = std::filesystem::path(TAVREL_CORPUS_DIR) / "pdfjs" / file;
    const std::string text = testing::read_all(path);
    engine::Session session;
    const auto id =
        session.open(std::string(file), path,
                     cos::SharedBuffer(std::make_shared<cos::Buffer>(text.begin(), text.end())), std::nullopt);
    ASSERT_TRUE(id) << file;
    std::vector<std::string> ours;
    for (const inspect::FontInfo& f : session.get(*id)->info.fonts) {
      // The dialog's text is reduced to the same three words that pdffonts_rows uses. "Not
      // embedded (substituted)" ends in neither form and so falls through to " not".
      const std::string shown = dialogs::font_text(f);
      ours.push_back(f.name + (shown.ends_with("Embedded subset") ? " subset"
                               : shown.ends_with("Embedded")      ? " embedded"
                                                                  : " not"));
    }
    // Compares whole lists, so a missing font or a different order fails as well as a wrong word.
    EXPECT_EQ(ours, pdffonts_rows(path)) << file;
  }
}

}  // namespace
}  // namespace tavrel::desktop
