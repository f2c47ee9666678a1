// The signing dialog on the application: opening it, its pages' checks and
// transitions, the preview's lines, and signing into a chosen file read back
// by the peer tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "app/tavrel_app.h"
#include "canvas/area/requests.h"
#include "engine/edit.h"
#include "engine_fixture.h"
#include "panels/inspector/inspector.h"
#include "peer_tools.h"
#include "platform/text.h"
#include "recording_app.h"
#include "signing/signing.h"
#include "test_files.h"

namespace tavrel::desktop::sign_ui {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The window and the application of one test, with a temporary folder for the IDs it creates. The
// hook and the pickers refer to the members, so the object must stay in place for its lifetime.
struct Frames {
  TempDir dir;
  ui::Harness h;
  testing::RecordingApp app;
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  Frames() {
    testing::answer_at_once(app.pickers, answers, asked);
    testing::start_quickly(h, app);
    s().hooks.id_dir = [this] { return std::optional(dir / "Digital IDs"); };
  }
  Signing& s() { return app.room().state<Signing>(); }
  // Holds a value from open_signing() until the dialog is cancelled or finished, so it may be read
  // just in between. Opening again starts a fresh draft, and what was typed before is gone.
  SignDraft& draft() { return *s().draft; }
  void open_signing(Opening o = {}) { start_signing(app.room(), s(), std::move(o)); }
  // A new ID made through the configure page's Save.
  std::size_t new_id(std::string name, std::uint64_t key = 3) {
    // Goes through the same save as the dialog and not straight into the list, so the file, the
    // entry and the selection are made as for a user. Setting the page by hand makes this work
    // also when IDs exist and the dialog opens on Choose. The dialog is left open, and the result
    // is the entry's index.
    open_signing();
    draft().page = SignPage::Configure;
    draft().new_id.name = std::move(name);
    draft().new_id.password = draft().new_id.confirm_password = "secret1";
    draft().new_id.key_algorithm = key;
    EXPECT_TRUE(save_or_continue(s(), app.session.now_secs())) << draft().error.value_or("");
    return *draft().selected;
  }
};

TEST(SignDialog, OpeningChoosesTheFirstPageAndSelection) {
  Frames f;
  f.open_signing();
  EXPECT_EQ(f.draft().page, SignPage::Configure) << "nothing to choose from";
  EXPECT_FALSE(f.draft().selected);
  ASSERT_TRUE(f.app.dialog);
  EXPECT_EQ(f.app.dialog->kind, Dialog::Kind::Sign);
  f.h.frame(f.app);
  // With no ID to choose from there is no page to go back to.
  EXPECT_EQ(testing::widget(f.h, "Back", ui::Role::Button), nullptr);

  // The entries carry a reason in their last field, which makes them unusable. They are still
  // worth showing, so the dialog opens on Choose, but with nothing selected.
  f.app.digital_ids = {{"windows:aa", "Card", "", "", "", "absent"}, {"keychain:x", "Mac", "", "", "", "no"}};
  f.s().list_store = [&] {
    sign::windows::Listing l;
    l.unusable.push_back({"Card", "AA", "absent", false});
    return sign::SignResult<sign::windows::Listing>(l);
  };
  f.open_signing();
  EXPECT_EQ(f.draft().page, SignPage::Choose);
  EXPECT_FALSE(f.draft().selected) << "every entry unusable";

  // An invisible certification from the command, at permission level 2.
  f.app.digital_ids.clear();
  f.new_id("Jane Doe");
  // The arguments are the page, the box, the field, whether to certify, and the permission level.
  // The call queues a request, so the draft changes when the requests are drained and not before.
  f.app.start_signing(0, std::nullopt, std::nullopt, true, 2);
  f.app.requests.drain();
  EXPECT_TRUE(f.draft().certify);
  EXPECT_EQ(f.draft().mdp_level, 2);
  EXPECT_FALSE(f.draft().placement || f.draft().field);
  EXPECT_EQ(f.draft().page, SignPage::Choose);
  EXPECT_EQ(f.draft().selected, 0U);
  f.draft().page = SignPage::SignAs;
  f.h.frame(f.app);
  EXPECT_NE(testing::widget(f.h, "The signature will be invisible.", ui::Role::Label), nullptr);
  EXPECT_NE(testing::widget(f.h, "Certify as \"Jane Doe\"", ui::Role::Label), nullptr);
  // Without a box or a field there is nothing to draw, so the choices about the signature's look
  // are left out while the certifying ones remain.
  EXPECT_EQ(testing::widget(f.h, "Name", ui::Role::CheckBox), nullptr) << "no appearance choices";
  EXPECT_NE(testing::widget(f.h, "Permitted actions after certifying", ui::Role::ComboBox), nullptr);
}

TEST(SignDialog, NewIdChecksInTheirOrder) {
  struct Case {
    std::string name, password, confirm;
    std::optional<std::string> error;
  };
  // The first failing check decides the message. A blank name is reported even though "abc" is too
  // short as well. The length is counted in characters and not in bytes: five "é" are ten bytes
  // and still too few. Blanks count in a password, so six of them pass, while a name of blanks
  // doesn't.
  const Case cases[] = {
      {"   ", "abc", "abc", "Enter a name."},
      {"", "", "", "Enter a name."},
      {"Jane", "12345", "12345", "The password must have at least 6 characters."},
      {"Jane", "ééééé", "ééééé", "The password must have at least 6 characters."},
      {"Jane", "éééééé", "éééééé", std::nullopt},
      {"Jane", "      ", "      ", std::nullopt},
      {"Jane", "secret1", "secret2", "The passwords do not match."},
  };
  for (const Case& c : cases) {
    NewIdDraft form;
    form.name = c.name;
    form.password = c.password;
    form.confirm_password = c.confirm;
    EXPECT_EQ(check_new_id(form), c.error) << c.name << "/" << c.password;
  }
}

TEST(SignDialog, ConfigureKeepsBothFormsAndReturnsWithTheNewEntry) {
  Frames f;
  f.open_signing();
  // Refers into the draft that is open now. new_id() below opens the dialog afresh, so the
  // reference is used up to that point and not after it.
  NewIdDraft& form = f.draft().new_id;
  form.name = "Jane Doe";
  form.password = "short";
  form.create_new = false;
  form.file_path = "";
  EXPECT_FALSE(save_or_continue(f.s(), 0));
  ASSERT_TRUE(f.draft().error);
  EXPECT_TRUE(f.draft().error->starts_with(": ")) << *f.draft().error;
  form.create_new = true;
  EXPECT_FALSE(save_or_continue(f.s(), 0));
  // "short" has five characters. It was typed before the switch to the file form and back, so this
  // message also shows that the switch kept the other form's input.
  EXPECT_EQ(f.draft().error, "The password must have at least 6 characters.");
  EXPECT_EQ(form.name, "Jane Doe") << "inputs survive a failure";

  const std::size_t index = f.new_id("Jane Doe");
  EXPECT_EQ(f.draft().page, SignPage::Choose);
  EXPECT_FALSE(f.draft().error);
  // Success clears the form, so the new ID's password doesn't stay behind in the draft.
  EXPECT_TRUE(f.draft().new_id.password.empty());
  EXPECT_TRUE(f.draft().new_id.name.empty());

  // The same file through "Use a Digital ID from a file" is the same entry.
  f.open_signing();
  f.draft().new_id.create_new = false;
  f.draft().new_id.file_path = f.app.digital_ids[index].path;
  f.draft().new_id.file_password = "wrong!!";
  EXPECT_FALSE(save_or_continue(f.s(), 0));
  EXPECT_EQ(f.draft().error, "The password is incorrect.");
  f.draft().new_id.file_password = "secret1";
  EXPECT_TRUE(save_or_continue(f.s(), 0));
  // The file is already listed, so opening it selects the entry made before instead of adding a
  // second.
  EXPECT_EQ(f.draft().selected, index);
  EXPECT_EQ(f.app.digital_ids.size(), 1U);
}

TEST(SignDialog, ALateBrowseAnswerChangesNothing) {
  Frames f;
  f.open_signing();
  f.answers.push_back({"/ids/chosen.p12"});
  browse(f.app.room(), f.s());
  f.h.frame(f.app);
  EXPECT_EQ(f.draft().new_id.file_path, "/ids/chosen.p12");
  ASSERT_EQ(f.asked.size(), 1U);
  EXPECT_EQ(f.asked[0].filters.at(0).extensions, (std::vector<std::string>{"p12", "pfx"}));

  // Answered after the dialog was opened afresh: dropped.
  f.answers.push_back({"/ids/late.p12"});
  // The order makes the case: the browse belongs to the old draft, the dialog is opened again, and
  // only then does the frame deliver the answer. It must not land in the new draft, whose path
  // stays empty.
  browse(f.app.room(), f.s());
  f.open_signing();
  f.h.frame(f.app);
  EXPECT_EQ(f.draft().new_id.file_path, "");
}

TEST(SignDialog, SignAsFallsBackToChooseAndCancelDiscardsTheDraft) {
  Frames f;
  f.new_id("Jane Doe");
  f.draft().page = SignPage::SignAs;
  // One ID exists, so index 7 is out of range. Drawing the page finds no usable entry there and
  // goes back to Choose instead of reading past the list.
  f.draft().selected = 7;
  f.h.frame(f.app);
  EXPECT_EQ(f.draft().page, SignPage::Choose);
  f.draft().page = SignPage::SignAs;
  f.draft().selected = 0;
  f.h.frame(f.app);
  EXPECT_NE(testing::widget(f.h, "Digital ID password", ui::Role::TextInput), nullptr);
  const ui::AccessNode* cancel = testing::widget(f.h, "Cancel", ui::Role::Button);
  ASSERT_NE(cancel, nullptr);
  // The click is handled in the first of the two frames and its effect is settled after the
  // second. Cancelling must drop the draft as well as the dialog, since the draft can hold a
  // password.
  f.h.access_request(ui::Id{cancel->id}, ui::AccessAction::Click, {});
  f.h.frame(f.app);
  f.h.frame(f.app);
  EXPECT_FALSE(f.app.dialog);
  EXPECT_FALSE(f.s().draft);
}

TEST(SignDialog, PreviewLines) {
  struct Case {
    bool labels, reason, location, date;
    std::string reason_text;
    std::vector<std::string> lines;
  };
  // Each line needs its switch on and, for the typed ones, text left after trimming: a reason of
  // blanks gives no line, and " Why " gives "Reason: Why". Without labels the bare values stand in
  // the same order, which is name, reason, location, date.
  const Case cases[] = {
      {true, false, false, true, "", {"Digitally signed by Jane", "Date: (the signing time)"}},
      {false, true, true, true, "Audit", {"Jane", "Audit", "Here", "(the signing time)"}},
      {true, true, false, false, "   ", {"Digitally signed by Jane"}},
      {true, true, true, false, " Why ", {"Digitally signed by Jane", "Reason: Why", "Location: Here"}},
  };
  for (const Case& c : cases) {
    SignDraft d;
    d.show_labels = c.labels;
    d.show_reason = c.reason;
    d.show_location = c.location;
    d.show_date = c.date;
    d.reason = c.reason_text;
    d.location = "Here";
    EXPECT_EQ(preview_lines(d, "Jane"), c.lines);
  }
  SignDraft none;
  none.show_name = none.show_date = false;
  EXPECT_TRUE(preview_lines(none, "Jane").empty());
  EXPECT_EQ(permission_text(2), "Form fill-in and digital signatures");
  // A level without a text of its own, such as 9, falls back to that of level 2.
  EXPECT_EQ(permission_text(9), "Form fill-in and digital signatures");
  EXPECT_EQ(permission_text(1), "No changes allowed");
}

TEST(SignDialog, RowsSayTheKindAndCutLongLines) {
  // The start of the path tells the kind: "windows:" and "keychain:" put the store's name in
  // front, while a file shows its e-mail address if it has one. A reason for being unusable takes
  // the place of issuer and expiry.
  const std::pair<DigitalIdEntry, std::string> rows[] = {
      {{"/ids/a.p12", "A", "CA", "a@x.org", "2031.06.30", std::nullopt},
       "a@x.org  \u00b7  Issued by: CA, Expires: 2031.06.30"},
      {{"/ids/b.p12", "B", "B", "", "2031.06.30", std::nullopt}, "Issued by: B, Expires: 2031.06.30"},
      {{"windows:ab", "Card", "", "", "", "The smart card is not inserted."},
       "Windows store  \u00b7  The smart card is not inserted."},
      {{"keychain:x", "Mac", "M", "", "2030.01.01", std::nullopt},
       "Keychain  \u00b7  Issued by: M, Expires: 2030.01.01"},
  };
  for (const auto& [entry, details] : rows) EXPECT_EQ(row_details(entry), details) << entry.path;

  // One point per character, the ellipsis included.
  const auto measure = [](std::string_view t) { return static_cast<float>(platform::decode_utf8_lossy(t).size()); };
  // The measure counts characters, so the widths can be followed by hand. At 7, "Jane Doe" keeps
  // six characters and the ellipsis takes the seventh; at 8 it fits whole. Letters of several
  // bytes are not split. With no room at all the ellipsis is still returned, although it is wider
  // than the line.
  const std::tuple<std::string_view, float, std::string_view, bool> cases[] = {
      {"Jane Doe", 8, "Jane Doe", false},
      {"Jane Doe", 7, "Jane D\u2026", true},
      {"Żółć żółw", 4, "Żół\u2026", true},
      {"abc", 0, "\u2026", true},
  };
  for (const auto& [text, width, shown, cut] : cases) {
    const FittedLine line = fit_line(text, width, measure);
    EXPECT_EQ(line.text, shown) << text;
    EXPECT_EQ(line.cut, cut) << text;
  }
}

// Whether the last frame painted a text holding `part`.
bool painted(const ui::Harness& h, std::string_view part) {
  // Looks at the drawn text and not at the accessibility tree, which is what tells a shortened row
  // from its full accessible name.
  return std::ranges::any_of(h.shapes(), [&](const ui::PaintedShape& s) {
    return s.kind == ui::PaintedShape::Kind::Text && s.text.find(part) != std::string::npos;
  });
}

TEST(SignDialog, RowsAreRadiosThatSignAsOnADoubleClickAndExplainACut) {
  Frames f;
  f.new_id("Jane Doe");
  // 120 wide letters are too long for a row, which forces the cut. With Jane Doe at index 0 this
  // entry is 1 and the card is 2.
  const std::string long_name(120, 'W');
  f.app.digital_ids.push_back({"/ids/long.p12", long_name, "CA", "", "2031.06.30", std::nullopt});
  f.app.digital_ids.push_back({"windows:ab", "Card", "", "", "", "The smart card is not inserted."});
  f.draft().page = SignPage::Choose;
  f.h.frame(f.app);
  const ui::AccessNode* jane = testing::widget(f.h, "Jane Doe", ui::Role::RadioButton);
  const ui::AccessNode* card = testing::widget(f.h, "Card", ui::Role::RadioButton);
  ASSERT_NE(jane, nullptr);
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(jane->bounds);
  EXPECT_EQ(jane->bounds->height(), 52);
  EXPECT_EQ(jane->toggled, ui::Toggled::True);
  EXPECT_TRUE(card->disabled);
  const ui::AccessNode* cut = testing::widget(f.h, long_name, ui::Role::RadioButton);
  ASSERT_NE(cut, nullptr) << "named by the whole name, though it shows cut";
  EXPECT_FALSE(painted(f.h, long_name));
  EXPECT_TRUE(painted(f.h, "\u2026"));

  const auto press_twice = [&](const ui::AccessNode* row, int presses) {
    // Each press and release gets a frame of its own, as the widgets see input when they are
    // drawn. The clock isn't advanced by hand between the clicks, so two presses count as a double
    // click. Callers look the row up again before each use, since frames have been drawn since the
    // last one.
    f.h.move_pointer(row->bounds->center());
    f.h.frame(f.app);
    for (int i = 0; i < presses; ++i) {
      f.h.press();
      f.h.frame(f.app);
      f.h.release();
      f.h.frame(f.app);
    }
  };
  // A click on the dialog's short row selects it, as it was.
  press_twice(testing::widget(f.h, "Jane Doe", ui::Role::RadioButton), 1);
  EXPECT_EQ(f.draft().selected, 0U);
  // Hovering the cut row shows both full texts; the short row shows none.
  const auto hover = [&](const ui::AccessNode* row) {
    const ui::Vec2 at = row->bounds->center();
    f.h.move_pointer(at);
    // Three steps of half a second let the pointer rest for 1.5 seconds, long enough for the
    // tooltip to appear.
    for (int i = 0; i < 3; ++i) {
      f.h.advance_time(0.5);
      f.h.frame(f.app);
    }
  };
  hover(testing::widget(f.h, long_name, ui::Role::RadioButton));
  EXPECT_TRUE(painted(f.h, long_name + "\nIssued by: CA, Expires: 2031.06.30")) << "the tooltip";
  hover(testing::widget(f.h, "Jane Doe", ui::Role::RadioButton));
  // The newline before "Issued by:" occurs where name and details are joined in a tooltip. Rows
  // draw the two as separate texts, so this search finds tooltips and not rows.
  EXPECT_FALSE(painted(f.h, "\nIssued by:"));

  // A click on an unusable row does nothing; a double click on a usable one
  // signs as it, keeping the message that showed.
  press_twice(testing::widget(f.h, "Card", ui::Role::RadioButton), 2);
  EXPECT_EQ(f.draft().selected, 0U);
  EXPECT_EQ(f.draft().page, SignPage::Choose);
  f.draft().error = "kept";
  press_twice(testing::widget(f.h, long_name, ui::Role::RadioButton), 2);
  // The double click selects the row and moves on in one go: its index is taken over before the
  // page changes to SignAs.
  EXPECT_EQ(f.draft().selected, 1U);
  EXPECT_EQ(f.draft().page, SignPage::SignAs);
  EXPECT_EQ(f.draft().error.value_or(""), "kept");
}

TEST(SignDialog, OpenersPassTheirChoices) {
  Frames f;
  f.new_id("Jane Doe");
  // Each argument has a value that differs from the plain opening, so one that got lost or swapped
  // on its way through the request would show in the draft.
  f.app.start_signing(2, std::array<double, 4>{1, 2, 3, 4}, "Approval", true, 1);
  f.app.requests.drain();
  EXPECT_EQ(f.draft().page_index, 2U);
  EXPECT_EQ(f.draft().placement, (std::array<double, 4>{1, 2, 3, 4}));
  EXPECT_EQ(f.draft().field.value_or("-"), "Approval");
  EXPECT_TRUE(f.draft().certify);
  EXPECT_EQ(f.draft().mdp_level, 1);

  // The Signatures page's "Sign this field…" names the field, with no box.
  testing::open_tab(f.app, "a.pdf", engine::testing::make_pdf(3));
  f.app.tabs[0].page = 1;
  // Cleared so that the dialog found at the end was opened by the panel's action. The draft of the
  // first opening held a box and a certification, and neither may carry over into this one.
  f.app.dialog.reset();
  panels::InspectorRequests r;
  r.signature = PanelAction{PanelAction::SignField{"Empty"}};
  panels::carry_out(f.app.panel_context(), std::move(r));
  f.app.requests.drain();
  EXPECT_EQ(f.draft().field.value_or("-"), "Empty");
  EXPECT_FALSE(f.draft().placement);
  EXPECT_FALSE(f.draft().certify);
  // The page comes from the tab, which was set to its second page, index 1, above.
  EXPECT_EQ(f.draft().page_index, 1U);
  ASSERT_TRUE(f.app.dialog);
  EXPECT_EQ(f.app.dialog->kind, Dialog::Kind::Sign);
}

TEST(SignDialog, PlaceholdersShowWhileFieldsKeepTheirLabels) {
  Frames f;
  f.new_id("Jane Doe");
  f.draft().page = SignPage::SignAs;
  f.h.frame(f.app);
  for (const std::string_view label : {"Reason", "Location"}) {
    const ui::AccessNode* field = testing::widget(f.h, label, ui::Role::TextInput);
    ASSERT_NE(field, nullptr) << label;
    // The placeholder is given to assistive tools as the description. The field is still found by
    // its label, so the hint must not take the name's place.
    EXPECT_EQ(field->description.value_or("-"), "Optional") << label;
  }
  f.draft().page = SignPage::Configure;
  f.h.frame(f.app);
  const ui::AccessNode* country = testing::widget(f.h, "Country/Region", ui::Role::TextInput);
  ASSERT_NE(country, nullptr);
  EXPECT_EQ(country->bounds->width(), 60);
  EXPECT_EQ(country->description.value_or("-"), "US");
  EXPECT_FALSE(testing::widget(f.h, "Name", ui::Role::TextInput)->description) << "no placeholder, no description";
}

TEST(SignAndSave, ProposedNames) {
  // The endings ".pdf" and ".PDF" are removed for as long as one is left, so "b.PDF.pdf" loses
  // both. Mixed case isn't recognised: "scan.Pdf" stays whole and gets the suffix after it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Report.PDF", "Report_signed.pdf"}, {"a.pdf.pdf", "a_signed.pdf"}, {"scan.Pdf", "scan.Pdf_signed.pdf"},
      {"b.PDF.pdf", "b_signed.pdf"},       {"plain", "plain_signed.pdf"},
  };
  for (const auto& [name, proposed] : cases) EXPECT_EQ(proposed_name(name), proposed) << name;
}

TEST(SignAndSave, OptionsComeFromTheDraft) {
  SignDraft d;
  d.placement = std::array<double, 4>{1, 2, 3, 4};
  // Text is trimmed on the way into the options. What is blank becomes no reason at all rather
  // than an empty one, and " Oslo " becomes "Oslo". The level of 2 checked below is the draft's
  // default, as nothing sets it here.
  d.reason = "   ";
  d.location = " Oslo ";
  d.certify = true;
  d.page_index = 2;
  const sign::pdf::SignOptions o = sign_options(d);
  EXPECT_EQ(o.rect, d.placement);
  EXPECT_FALSE(o.reason);
  EXPECT_EQ(o.location, "Oslo");
  EXPECT_TRUE(o.date.empty());
  EXPECT_FALSE(o.new_field_name);
  EXPECT_EQ(o.mdp_level, 2);
  EXPECT_EQ(o.page_index, 2U);
  EXPECT_TRUE(o.show_name && o.show_date && o.show_labels && !o.show_reason && !o.show_dn);
}

TEST(SignAndSave, RefusalsKeepTheDialogOpen) {
  Frames f;
  testing::open_tab(f.app, "Report.PDF", engine::testing::make_pdf(1));
  f.new_id("Jane Doe");
  f.app.digital_ids.push_back({"windows:ff", "Card", "", "", "", "absent"});
  f.app.digital_ids.push_back({"keychain:k1", "Mac", "", "", "", std::nullopt});
  struct Case {
    std::size_t selected;
    std::string password;
    std::string error;
  };
  // The entries are Jane Doe at 0, the unusable card at 1 and the keychain entry at 2. An unusable
  // entry and an index past the end get the same message. The keychain entry counts as usable in
  // the list and fails when its key is opened. All four are refused before a file is asked for, as
  // the empty `asked` shows.
  const Case cases[] = {
      {1, "", "Choose a digital ID."},
      {9, "", "Choose a digital ID."},
      {2, "", "keychain:k1: Keychain identities are only available on macOS"},
      {0, "secret2", "The password is incorrect."},
  };
  for (const Case& c : cases) {
    f.draft().selected = c.selected;
    f.draft().password = c.password;
    EXPECT_FALSE(finish_signing(f.app.room(), f.s()));
    EXPECT_EQ(f.draft().error, c.error);
  }
  EXPECT_TRUE(f.asked.empty());

  // Another file dialog still open: the picker says so and the dialog stays.
  *f.app.pickers.open = true;
  f.draft().selected = 0;
  f.draft().password = "secret1";
  EXPECT_FALSE(finish_signing(f.app.room(), f.s()));
  EXPECT_EQ(f.draft().error, "");
  // The picker's own message goes to the status line. The false result is what keeps the dialog
  // and its draft for another try.
  EXPECT_EQ(f.app.status, "Another file dialog is still open. Finish with it first.");
  *f.app.pickers.open = false;

  // Cancelled: nothing signed, nothing said.
  f.app.status.reset();
  // No answer is queued, which the picker takes as a cancel. The result is true all the same: it
  // says that the save question was put, not that anything was signed.
  EXPECT_TRUE(finish_signing(f.app.room(), f.s()));
  ASSERT_EQ(f.asked.size(), 1U);
  EXPECT_EQ(f.asked[0].file_name, "Report_signed.pdf");
  EXPECT_EQ(f.asked[0].kind, AskKind::Save);
  f.h.frame(f.app);
  EXPECT_FALSE(f.app.status);
  EXPECT_TRUE(f.app.session.get(f.app.tabs[0].doc_id)->signatures == nullptr ||
              f.app.session.get(f.app.tabs[0].doc_id)->signatures->empty());
}

struct Signed {
  fs::path file;
  std::string input;
};

// Signs the one-page document with a new ID of the key through the dialog's
// Sign action and a chosen file.
void sign_through_dialog(Frames& f, std::uint64_t key, Opening opening, const fs::path& out) {
  // The ID has to come first. new_id() opens the dialog with a plain opening, so the wanted one
  // must be given after it, and the selection and password go into that last draft.
  const std::size_t index = f.new_id("Jane Doe", key);
  f.open_signing(std::move(opening));
  f.draft().selected = index;
  f.draft().password = "secret1";
  f.draft().reason = "Approved";
  f.draft().show_reason = true;
  f.answers.push_back({out});
  ASSERT_TRUE(finish_signing(f.app.room(), f.s())) << f.draft().error.value_or("");
  // finish_signing only puts the question; the answer is delivered in this frame, and that is when
  // the document is signed and written.
  f.h.frame(f.app);
}

TEST(SignAndSave, SignedFilesAreValidForThePeers) {
  struct Case {
    std::uint64_t key;
    Opening opening;
  };
  // One case is a visible approval signature in a box of 200 by 60 points, the other an invisible
  // certification at level 2. They also use different key choices, so both kinds go through the
  // same peers.
  const Case cases[] = {
      {0, Opening{0, std::array<double, 4>{72, 72, 272, 132}, std::nullopt, false, 2}},
      {3, Opening{0, std::nullopt, std::nullopt, true, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Frames f;
    const fs::path input = f.dir / "in.pdf";
    const cos::SharedBuffer bytes = engine::testing::make_pdf(1);
    const std::string original(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::ofstream(input, std::ios::binary) << original;
    testing::open_tab(f.app, "in.pdf", bytes);
    // Starts on another panel, so that finding Signatures afterwards proves the switch was made by
    // signing.
    f.app.choose_right_panel(RightPanel::Pages);
    const fs::path out = f.dir / "out.pdf";
    sign_through_dialog(f, c.key, c.opening, out);
    ASSERT_TRUE(f.app.status);
    EXPECT_EQ(*f.app.status, "Signed and saved to " + out.string());
    EXPECT_EQ(f.app.right_panel, RightPanel::Signatures);
    const engine::Document& doc = *f.app.session.get(f.app.tabs[0].doc_id);
    EXPECT_TRUE(doc.editor->undo.empty()) << "no step back behind the signature";
    EXPECT_EQ(doc.path, out);

    const std::string written = testing::read_all(out);
    // The new file begins with the old one unchanged and the signature is appended. That is what
    // keeps signatures already in a file valid when another one is added.
    EXPECT_TRUE(written.starts_with(original)) << "an incremental update";
    const std::string pdfsig = testing::peer_output({"/usr/bin/pdfsig", "-nocert", out.string()});
    EXPECT_NE(pdfsig.find("Signature is Valid."), std::string::npos) << pdfsig;
    // This line of pdfsig means that the signed range reaches the end of the file, so nothing was
    // written after signing.
    EXPECT_NE(pdfsig.find("Total document signed"), std::string::npos) << pdfsig;
    EXPECT_NE(written.find("/Reason (Approved)"), std::string::npos);
    EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", out.string()}), "failed");
  }
}

TEST(SignAndSave, AnEditUnderTheSaveDialogOrAFailedWriteChangesNothing) {
  Frames f;
  testing::open_tab(f.app, "in.pdf", engine::testing::make_pdf(2));
  const std::size_t index = f.new_id("Jane Doe");
  f.open_signing();
  f.draft().selected = index;
  f.draft().password = "secret1";
  // The picker's answer waits in the inbox while the document changes.
  f.answers.push_back({f.dir / "out.pdf"});
  ASSERT_TRUE(finish_signing(f.app.room(), f.s()));
  // The rotation falls between the question and its answer. The answer belongs to the document as
  // it was, so it is dropped when the next frame delivers it, and no file is written.
  ASSERT_TRUE(f.app.apply_edit(engine::Edit{engine::edits::RotatePages{{0}, 90}}));
  f.h.frame(f.app);
  EXPECT_EQ(f.app.status, "The document changed while you were choosing a file, so nothing was changed.");
  EXPECT_FALSE(fs::exists(f.dir / "out.pdf"));

  // A folder that does not exist.
  f.open_signing();
  f.draft().selected = index;
  f.draft().password = "secret1";
  f.answers.push_back({f.dir / "missing" / "out.pdf"});
  // Taken after the rotation, so it can be compared once the write has failed. The rotation must
  // also still be undoable: a successful signing empties the undo steps, and a failed one has to
  // leave them alone.
  const std::uint64_t revision = f.app.session.get(f.app.tabs[0].doc_id)->revision;
  ASSERT_TRUE(finish_signing(f.app.room(), f.s()));
  f.h.frame(f.app);
  ASSERT_TRUE(f.app.status);
  EXPECT_TRUE(f.app.status->starts_with("Could not save: ")) << *f.app.status;
  EXPECT_EQ(f.app.session.get(f.app.tabs[0].doc_id)->revision, revision);
  EXPECT_FALSE(f.app.session.get(f.app.tabs[0].doc_id)->editor->undo.empty());
}

TEST(SignAndSave, TheConsoleSignsWithTheDialogsIdAndNamesItsSigner) {
  Frames f;
  f.new_id("Jane Doe", 0);
  f.app.digital_ids.push_back({"windows:ab", "Store", "", "", "", std::nullopt});
  // The settings keep the files, never a store entry or a password.
  const std::string settings = f.app.persist();
  // File entries are kept by path, so they are listed again after a restart and their password is
  // asked for anew. Store entries are left out because they are read from the store itself on each
  // listing.
  EXPECT_NE(settings.find("Jane Doe.p12"), std::string::npos);
  EXPECT_EQ(settings.find("windows:ab"), std::string::npos);
  EXPECT_EQ(settings.find("secret1"), std::string::npos);

  const fs::path input = f.dir / "in.pdf";
  const cos::SharedBuffer bytes = engine::testing::make_pdf(1);
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  const fs::path script = f.dir / "sign.json";
  // The raw string is closed and reopened around each path, so the paths land inside the JSON
  // quotes. The script signs document 1 and then lists its signatures without opening cli.pdf, so
  // the signing step must have brought the open document up to date.
  std::ofstream(script) << R"([{"tool": "doc_open", "args": {"path": ")" << input.string() << R"("}},
    {"tool": "sign_document", "args": {"doc": 1, "id": ")"
                        << f.app.digital_ids[0].path << R"(", "password": "secret1", "out": ")"
                        << (f.dir / "cli.pdf").string() << R"("}},
    {"tool": "sign_list", "args": {"doc": 1}}])";
  const std::string answer = testing::peer_output({TAVREL_CLI, "run", "--script", script.string()});
  EXPECT_NE(answer.find("\"signer\": \"Jane Doe\""), std::string::npos) << answer;
  // The console's output is checked by a second program too, using the ID file that the dialog
  // wrote.
  const std::string pdfsig = testing::peer_output({"/usr/bin/pdfsig", "-nocert", (f.dir / "cli.pdf").string()});
  EXPECT_NE(pdfsig.find("Signature is Valid."), std::string::npos) << pdfsig;
}

}  // namespace
}  // namespace tavrel::desktop::sign_ui
