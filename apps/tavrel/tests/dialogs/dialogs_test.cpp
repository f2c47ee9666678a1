// The window's modals on the headless harness: the frame (stacking, Escape
// and backdrop clicks, close requests, the Properties drafts, commands from
// a dialog), the three prompts, the link check before an address is shown or
// opened, and the standard footer with the width of each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "creation/create_ui.h"
#include "dialogs/dialogs.h"
#include "dialogs/properties.h"
#include "recording_app.h"
#include "signing/certs.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

using testing::open_tab;
using testing::RecordingApp;
using Kind = Dialog::Kind;

// Set by the app below when it rejects a password and looked for by the prompt test, so both use
// the same text.
constexpr std::string_view kWrongPassword = "Incorrect password. Try again.";

// Without an error this is a first request; with one, the prompt also paints the error in red.
PasswordPrompt prompt_for(std::string name, std::optional<std::string> error = {}) {
  PasswordPrompt prompt;
  prompt.name = std::move(name);
  prompt.error = std::move(error);
  return prompt;
}

// Records what the modals' answers call; the close answers also take effect.
class DialogApp : public RecordingApp {
 public:
  // Revisions are asked for through the request queue, not a virtual method, so a handler records
  // them.
  DialogApp() {
    requests.handle<asks::OpenRevision>([this](asks::OpenRevision& r) { revisions.push_back(r.revision); });
  }
  // Copies the dialog as it is before the command runs, so a test can tell whether it was closed
  // before the command or was still open.
  CommandOutcome execute(std::string_view id) override {
    dialog_when_run.push_back(dialog);
    return RecordingApp::execute(id);
  }
  // The first call records the answer for the test and the second carries it out, which clears
  // `pending_close` or starts quitting.
  void resolve_close(CloseChoice choice) override {
    RecordingApp::resolve_close(choice);
    TavrelApp::resolve_close(choice);
  }
  // The password is copied into the record before it is moved on, and the name is read before the
  // real answer clears the prompt. A cancelled prompt arrives as no password, so it isn't asked
  // again even while passwords are rejected.
  void submit_password(std::optional<std::string> password) override {
    passwords.push_back(password);
    const std::string name = password_prompt ? password_prompt->name : "";
    TavrelApp::submit_password(std::move(password));
    // The open step asks again with an empty field after a wrong password.
    if (passwords.back() && reject_passwords) password_prompt = prompt_for(name, std::string(kWrongPassword));
  }
  // Doesn't call the base class, so a test that follows a link starts no browser or email app.
  void open_url(std::string url) override { urls.push_back(std::move(url)); }
  // The test's wishes are put into the outcome ahead of the real body's. The hook runs each time a
  // body is drawn, so a test that wants something done once must clear it after one frame.
  void dialog_body(ui::Ui& ui, Dialog shown, const ui::Tokens& colours, DialogOutcome& outcome) override {
    if (body_asks) body_asks(outcome);
    TavrelApp::dialog_body(ui, shown, colours, outcome);
  }

  std::vector<std::optional<Dialog>> dialog_when_run;
  // An entry without a value is a prompt that was cancelled.
  std::vector<std::optional<std::string>> passwords;
  std::vector<std::string> urls;
  std::vector<std::uint64_t> revisions;
  bool reject_passwords = false;
  std::function<void(DialogOutcome&)> body_asks;
};

// A harness and an app past its first frames; `frames` shows what is set.
struct Window : testing::AppFrames<DialogApp> {
  // Clicks the control labelled `label` through its accessibility action.
  void click(std::string_view label) { act(label, ui::AccessAction::Click); }
  // Runs one frame after the key, so its effect can be checked straight away.
  void key(ui::Key key) {
    h.key(key);
    h.frame(app);
  }
  // A press and a release of the primary button at `pos`, over frames.
  void click_at(ui::Vec2 pos) {
    // The move, the press and the release each get a frame of their own, so the window sees the
    // pointer arrive before the button goes down, and the button down before it comes up.
    h.move_pointer(pos);
    h.frame(app);
    h.press();
    h.frame(app);
    h.release();
    h.frame(app);
  }
  // Some text painted is `text` (wrapped lines read as one).
  bool shows_text(std::string_view text, std::optional<ui::Color32> colour = {}) const {
    // The whole painted text has to match, not a part of it. A name inside a longer title
    // therefore doesn't count as the name being shown.
    for (const ui::PaintedShape& s : h.shapes()) {
      if (s.kind != ui::PaintedShape::Kind::Text) continue;
      std::string painted = s.text;
      std::replace(painted.begin(), painted.end(), '\n', ' ');
      if (painted == text && (!colour || s.color == *colour)) return true;
    }
    return false;
  }
  // The left edge of the control, or -1 when nothing with that label was found. Since -1 lies left
  // of every place in the window, a missing label passes as the left side of an order check; test
  // for its node or click it as well.
  float x_of(std::string_view label) const {
    const auto r = h.rect_of(label);
    return r ? r->min.x : -1;
  }
};

// Sets the flag directly, so the tab counts as unsaved without an edit or an undo step.
void make_unsaved(TavrelApp& app, std::size_t tab) { app.session.get(app.tabs.at(tab).doc_id)->modified = true; }

// --- The frame ---

TEST(DialogFrame, EscapeClosesOnlyTheTopMostModal) {
  {
    Window w;
    // The tab has to be unsaved, or the request to quit would be answered at once and there would
    // be no prompt beneath the link prompt.
    make_unsaved(w.app, open_tab(w.app, "report.pdf"));
    w.app.pending_close = pending_close::Quit{};
    w.app.pending_link = PendingLink{"https://example.com/", LinkSource::Link};
    w.frames();
    ASSERT_NE(w.node("Don't save"), nullptr);
    ASSERT_NE(w.node("Open link"), nullptr);
    w.key(ui::Key::Escape);
    EXPECT_FALSE(w.app.pending_link) << "the link prompt lies on top";
    EXPECT_TRUE(w.app.pending_close);
    // Neither prompt may react to the key meant for the other: the close question is still
    // unanswered, and the link was dropped without being opened.
    EXPECT_TRUE(w.app.answers.empty());
    EXPECT_TRUE(w.app.urls.empty());
    w.key(ui::Key::Escape);
    EXPECT_EQ(w.app.answers, std::vector<CloseChoice>{CloseChoice::Cancel});
    EXPECT_FALSE(w.app.pending_close);
  }
  {
    // Under an open dialog the password prompt waits for the next Escape,
    // which gives up the open.
    Window w;
    w.app.password_prompt = prompt_for("secret.pdf");
    w.app.dialog = Dialog{Kind::About};
    w.frames();
    w.key(ui::Key::Escape);
    EXPECT_FALSE(w.app.dialog);
    ASSERT_TRUE(w.app.password_prompt);
    EXPECT_TRUE(w.app.passwords.empty());
    w.key(ui::Key::Escape);
    EXPECT_FALSE(w.app.password_prompt);
    // Escape answers the password prompt as Cancel does, with no password. An empty string would
    // be an attempt to open the file.
    EXPECT_EQ(w.app.passwords, std::vector<std::optional<std::string>>{std::nullopt});
  }
  {
    // Escape with a modifier closes nothing.
    Window w;
    w.app.dialog = Dialog{Kind::About};
    w.frames();
    // Goes to the harness directly, because the helper `key` sends no modifiers.
    w.h.key(ui::Key::Escape, {.shift = true});
    w.frames(1);
    EXPECT_TRUE(w.app.dialog);
  }
}

TEST(DialogFrame, ABackdropClickClosesOnlyTheTopModal) {
  Window w;
  w.app.pending_link = PendingLink{"https://example.com/", LinkSource::Link};
  w.app.dialog = Dialog{Kind::Shortcuts};
  w.frames();
  // A point near the window's corner, outside the modals. The first click there reaches the
  // dialog's backdrop and the second reaches the link prompt's, which is the top modal by then.
  const ui::Vec2 corner{5, 5};
  w.click_at(corner);
  EXPECT_FALSE(w.app.dialog);
  ASSERT_TRUE(w.app.pending_link);
  w.click_at(corner);
  EXPECT_FALSE(w.app.pending_link);
  EXPECT_TRUE(w.app.urls.empty()) << "closing from outside is Cancel";
  // A click inside a modal is no backdrop click.
  w.app.dialog = Dialog{Kind::Shortcuts};
  w.frames();
  const ui::AccessNode* shown = w.node("Keyboard shortcuts");
  ASSERT_TRUE(shown && shown->bounds);
  const auto heading = shown->bounds;
  // The heading belongs to the dialog's content, so this click must not count as one on the
  // backdrop.
  w.click_at(heading->center());
  EXPECT_TRUE(w.app.dialog);
}

TEST(DialogFrame, CloseRequestsWithNothingToAskAboutEndAsDontSave) {
  {
    Window w;
    open_tab(w.app, "clean.pdf");
    w.app.pending_close = pending_close::Quit{};
    // Calls the harness itself, since the commands to the window are in the frame's output and the
    // helper `frames` doesn't return it.
    const ui::FrameOutput out = w.h.frame(w.app);
    EXPECT_EQ(w.app.answers, std::vector<CloseChoice>{CloseChoice::DontSave});
    EXPECT_TRUE(w.app.quitting);
    bool closes = false;
    for (const auto& c : out.commands) closes = closes || std::holds_alternative<ui::viewport::Close>(c);
    EXPECT_TRUE(closes);
    EXPECT_EQ(w.node("Don't save"), nullptr);
  }
  {
    Window w;
    make_unsaved(w.app, open_tab(w.app, "kept.pdf"));
    // No tab has this document, as if it had gone while the request was waiting. The unsaved
    // `kept.pdf` isn't what the request is about, so it must not bring up a question.
    w.app.pending_close = pending_close::Tab{engine::DocId{987654}};
    w.frames(1);
    EXPECT_EQ(w.app.answers, std::vector<CloseChoice>{CloseChoice::DontSave});
  }
  {
    // Every tab closing asks about the first one with unsaved work.
    Window w;
    open_tab(w.app, "first.pdf");
    make_unsaved(w.app, open_tab(w.app, "second.pdf"));
    // The clean first tab is passed over, so the title names `second.pdf`.
    w.app.pending_close = pending_close::AllTabs{};
    w.frames();
    const std::string title = "Save changes to \u201csecond.pdf\u201d before closing?";
    EXPECT_NE(w.node(title), nullptr);
    w.click("Don't save");
    EXPECT_EQ(w.app.answers, std::vector<CloseChoice>{CloseChoice::DontSave});
  }
}

TEST(DialogFrame, PropertiesDraftsFollowTheActiveTab) {
  Window w;
  const std::size_t first = open_tab(w.app, "a.pdf");
  const std::size_t second = open_tab(w.app, "b.pdf");
  w.app.active = first;
  w.app.dialog = Dialog::properties(PropertiesTab::Description);
  w.frames();
  // Both drafts are made when Properties opens, although just the Description page is shown.
  ASSERT_TRUE(w.app.properties_drafts->description && w.app.properties_drafts->initial_view);
  EXPECT_EQ(w.app.properties_drafts->description->doc, w.app.tabs[first].doc_id);
  EXPECT_EQ(w.app.properties_drafts->initial_view->doc, w.app.tabs[first].doc_id);
  // Without edits only "Close"; an edit brings "OK" and "Cancel", and stays.
  EXPECT_NE(w.node("Close"), nullptr);
  EXPECT_EQ(w.node("OK"), nullptr);
  // Stands in for typing into the first text. The frames that follow must keep the draft and not
  // fill it from the document again.
  w.app.properties_drafts->description->texts[0] = "Quarterly report";
  w.frames();
  EXPECT_EQ(w.app.properties_drafts->description->texts[0], "Quarterly report");
  EXPECT_EQ(w.node("Close"), nullptr);
  ASSERT_NE(w.node("OK"), nullptr);
  EXPECT_LT(w.x_of("Cancel"), w.x_of("OK"));
  // The list holds what differs from the document, so one altered text is one change and the
  // untouched initial view adds none.
  EXPECT_EQ(dialogs::draft_changes(w.app.room()).size(), 1u);

  w.app.active = second;
  // One frame is enough to replace both drafts. The edit made for the first tab is dropped with
  // its draft and must not reach the second document, hence the empty text below.
  w.frames(1);
  ASSERT_TRUE(w.app.properties_drafts->description);
  EXPECT_EQ(w.app.properties_drafts->description->doc, w.app.tabs[second].doc_id);
  EXPECT_EQ(w.app.properties_drafts->description->texts[0], "");
  EXPECT_EQ(w.app.properties_drafts->initial_view->doc, w.app.tabs[second].doc_id);

  // "Close" is back because the new draft has no edits. Closing also discards the drafts, so the
  // next opening starts from the document.
  w.click("Close");
  EXPECT_FALSE(w.app.dialog);
  EXPECT_FALSE(w.app.properties_drafts->description);
  EXPECT_FALSE(w.app.properties_drafts->initial_view);
}

TEST(DialogFrame, WhatABodyAsksForIsDoneAfterTheCloseDecision) {
  struct Case {
    // `asks` fills in the outcome as a dialog's body would. `stays_open` is what must hold after
    // that frame and, where a command was asked for, also at the moment it runs.
    std::string_view name;
    Dialog dialog;
    std::function<void(DialogOutcome&)> asks;
    bool stays_open;
  };
  const Case cases[] = {
      {"a protect command closes Properties first", Dialog::properties(PropertiesTab::Security),
       [](DialogOutcome& o) { o.command = "protect.password"; }, false},
      {"another command leaves About open", Dialog{Kind::About}, [](DialogOutcome& o) { o.command = "help.website"; },
       true},
      {"with close set it closes", Dialog{Kind::About},
       [](DialogOutcome& o) {
         // This command alone leaves About open, as the case before shows; here the `close` flag
         // makes the difference.
         o.command = "help.website";
         o.close = true;
       },
       false},
      {"a revision closes", Dialog::properties(PropertiesTab::Advanced), [](DialogOutcome& o) { o.revision = 2; },
       false},
      {"next switches the tab", Dialog::properties(PropertiesTab::Description),
       [](DialogOutcome& o) { o.next = Dialog::properties(PropertiesTab::Fonts); }, true},
  };
  for (const Case& c : cases) {
    Window w;
    open_tab(w.app, "doc.pdf");
    w.app.dialog = c.dialog;
    w.frames(1);
    // Set for exactly one frame. In the cases where the dialog stays open the command would
    // otherwise run again on each frame, and the test expects a single run.
    w.app.body_asks = c.asks;
    w.frames(1);
    w.app.body_asks = nullptr;
    EXPECT_EQ(w.app.dialog.has_value(), c.stays_open) << c.name;
    // Runs the same wishes on a fresh outcome, so the expectations come from the case itself and
    // needn't be written twice.
    DialogOutcome expected;
    c.asks(expected);
    if (expected.command) {
      EXPECT_EQ(w.app.executed, std::vector<std::string>{*expected.command}) << c.name;
      ASSERT_EQ(w.app.dialog_when_run.size(), 1u) << c.name;
      // The order matters here: for the protect command the dialog is already gone when the
      // command starts, while `help.website` finds About still open.
      EXPECT_EQ(w.app.dialog_when_run[0].has_value(), c.stays_open) << c.name;
    }
    if (expected.revision) {
      EXPECT_EQ(w.app.revisions, std::vector<std::uint64_t>{*expected.revision}) << c.name;
    }
    // Reached by the tab switch alone, where the dialog must now show the page asked for in
    // `next`.
    if (c.stays_open && !expected.command) {
      EXPECT_EQ(w.app.dialog->choice, expected.next.choice) << c.name;
    }
  }
}

// --- The prompts ---

TEST(Prompts, LongNamesAreShortenedByCharacters) {
  // Exactly 80 characters is the longest name that stays whole.
  const std::string eighty = std::string(40, 'a') + std::string(40, 'b');
  EXPECT_EQ(dialogs::display_name(eighty), eighty);
  // 81 characters, most of them two or three bytes long.
  std::string long_name;
  for (int i = 0; i < 59; ++i) long_name += "é";
  long_name += "Z";
  for (int i = 0; i < 20; ++i) long_name += "日";
  long_name += ".pdf";  // 84 characters in all
  // The first 59 characters, the ellipsis and the last 20 make 80. Here the end is sixteen `日` and
  // `.pdf`, so the `Z` and four `日` drop out. Counting bytes would cut at other places and could
  // split a character.
  std::string expected;
  for (int i = 0; i < 59; ++i) expected += "é";
  expected += "\u2026";
  for (int i = 0; i < 16; ++i) expected += "日";
  expected += ".pdf";
  EXPECT_EQ(dialogs::display_name(long_name), expected);
  std::string eighty_one(81, 'x');
  // One character over the limit loses two, 81 - 59 - 20, because the ellipsis takes a place of
  // its own.
  EXPECT_EQ(dialogs::display_name(eighty_one), std::string(59, 'x') + "\u2026" + std::string(20, 'x'));

  // The title shows the short form, the full name is its tooltip; a name
  // that fits has no tooltip.
  for (const std::string& name : {long_name, eighty}) {
    Window w;
    const std::size_t tab = open_tab(w.app, name);
    make_unsaved(w.app, tab);
    w.app.pending_close = pending_close::Tab{w.app.tabs[tab].doc_id};
    w.frames();
    const std::string title =
        ui::i18n::fmt("Save changes to \u201c{name}\u201d before closing?", {{"name", dialogs::display_name(name)}});
    const auto rect = w.h.rect_of(title);
    ASSERT_TRUE(rect) << title;
    // Even the shortened title has to stay within the prompt's width of 420 points.
    EXPECT_LE(rect->width(), 420.0f);
    w.h.move_pointer(rect->center());
    w.frames();
    // The tooltip waits for the pointer to rest, so time is moved on after the hover has been
    // drawn.
    w.h.advance_time(1);
    w.frames();
    // The full text counts as painted only when it stands alone, so the title, which contains the
    // 80-character name, isn't mistaken for a tooltip.
    EXPECT_EQ(w.shows_text(name), name != eighty) << name;
  }
}

TEST(Prompts, MailtoInAnyCaseIsAnEmailAddress) {
  // The colon is part of the test: `mailto:` with nothing after it is an email address, `mailto`
  // without it isn't.
  const std::pair<std::string_view, bool> cases[] = {
      {"mailto:someone@example.com", true},
      {"MAILTO:someone@example.com", true},
      {"Mailto:a@b.c", true},
      {"mailto:", true},
      {"mailto", false},
      {"mailt:", false},
      {"https://example.com", false},
      {"", false},
  };
  for (const auto& [address, email] : cases) EXPECT_EQ(dialogs::is_email_address(address), email) << address;

  Window w;
  w.app.pending_link = PendingLink{"MAILTO:someone@example.com", LinkSource::Button};
  w.frames();
  EXPECT_NE(w.node("Write this email?"), nullptr);
  EXPECT_NE(w.node("A button in this document wants to open your email app with this address:"), nullptr);
  // The safe answer is the primary, right-most button.
  ASSERT_NE(w.node("Open email app"), nullptr);
  EXPECT_LT(w.x_of("Open email app"), w.x_of("Cancel"));
  w.click("Open email app");
  // The scheme is compared without regard to case, but the address is passed on as it was written.
  EXPECT_EQ(w.app.urls, std::vector<std::string>{"MAILTO:someone@example.com"});
  EXPECT_FALSE(w.app.pending_link);
}

TEST(Prompts, ThePasswordFieldTakesTheTypingAndEnterSubmitsIt) {
  Window w;
  // From here on each password is answered with a new prompt and an error, so the test can go
  // through the prompt twice.
  w.app.reject_passwords = true;
  w.app.password_prompt = prompt_for("locked.pdf");
  w.frames();
  EXPECT_NE(w.node("\u201clocked.pdf\u201d is protected. Enter a password to open it."), nullptr);
  EXPECT_FALSE(w.shows_text(kWrongPassword)) << "no red line on the first request";
  // No click first: typing goes to the field.
  w.h.type("s3cret");
  w.frames(1);
  ASSERT_TRUE(w.app.password_prompt);
  // The typed text is held in the prompt itself, which is why the new prompt after a rejection
  // starts with an empty field.
  EXPECT_EQ(w.app.password_prompt->password, "s3cret");
  const ui::AccessNode* field = w.node("Password");
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->value) << "what is typed is never reported";
  // Enter ends the field's editing in the frame it submits.
  w.key(ui::Key::Enter);
  EXPECT_EQ(w.app.passwords, std::vector<std::optional<std::string>>{"s3cret"});
  // The open step asks again: an empty field and the red line.
  w.frames();
  ASSERT_TRUE(w.app.password_prompt);
  EXPECT_EQ(w.app.password_prompt->password, "");
  EXPECT_TRUE(w.shows_text(kWrongPassword, ui::Color32::rgb(209, 59, 59)));
  w.h.type("again");
  w.frames(1);
  EXPECT_EQ(w.app.password_prompt->password, "again");
  // The button submits the same text as Enter does, and it is rejected like the first.
  w.click("Open");
  ASSERT_EQ(w.app.passwords.size(), 2u);
  EXPECT_EQ(w.app.passwords[1], "again");
  w.frames();
  w.click("Cancel");
  EXPECT_EQ(w.app.passwords.back(), std::nullopt);
  // Cancelling ends the exchange although passwords are still being rejected.
  EXPECT_FALSE(w.app.password_prompt);
}

TEST(Prompts, TheLinkPromptShowsTheHostAndAnyAlphabetWarning) {
  struct Case {
    std::string_view address;
    // Left empty where the case makes no claim about the host line.
    std::optional<std::string_view> host;
    bool neutral;
    bool warning;
  };
  const std::string_view neutral =
      "This web address uses letters from another alphabet, which can look like familiar ones.";
  const std::string_view warning =
      "This web address mixes letters from different alphabets, a common way to imitate another site's name.";
  // `xn--mnchen-3ya.de` is the encoded form of `münchen.de` and is shown decoded with the neutral
  // note. In the third address the first letter is the Cyrillic U+0430 before Latin letters, so it
  // gets the warning in place of the note. An email address gets neither.
  const Case cases[] = {
      {"https://example.com/page", "example.com", false, false},
      {"https://xn--mnchen-3ya.de/", "münchen.de", true, false},
      {"https://\u0430pple.com/", std::nullopt, false, true},
      {"mailto:a@example.com", std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    Window w;
    w.app.pending_link = PendingLink{std::string(c.address), LinkSource::Script};
    w.frames();
    if (c.host) {
      EXPECT_NE(w.node(*c.host), nullptr) << c.address;
    }
    EXPECT_EQ(w.node(neutral) != nullptr, c.neutral) << c.address;
    EXPECT_EQ(w.node(warning) != nullptr, c.warning) << c.address;
    if (c.warning) {
      EXPECT_TRUE(w.shows_text(warning, ui::Color32::rgb(209, 59, 59))) << c.address;
    }
  }
  // A long address scrolls inside 120 points: the lines after it stay close.
  for (const std::size_t length : {30u, 2000u}) {
    Window w;
    const std::string address = "https://example.com/" + std::string(length, 'a');
    w.app.pending_link = PendingLink{address, LinkSource::Script};
    w.frames(3);
    EXPECT_NE(w.node("A script in this document wants to open this address in your browser:"), nullptr);
    const auto host = w.h.rect_of("example.com");
    const auto note = w.h.rect_of(
        "Only continue if you trust this document. An address can carry information from the document, such as "
        "what you typed into its form.");
    ASSERT_TRUE(host && note);
    const float between = note->min.y - host->max.y;
    // The limit comes to 152 points: 120 for the scroll area, 8, and three gaps of 8. An area that
    // grew with the 2000-letter address would push the note far beyond it.
    EXPECT_LE(between, 120.0f + 8 + 3 * 8) << length;  // with the spacing between items
    if (length == 2000) {
      // The lower bound is checked for the long address alone, since a short one doesn't fill the
      // area.
      EXPECT_GE(between, 120.0f) << "the area is full height";
    }
  }
}

TEST(Prompts, ButtonsReadFromLeftToRightWithThePrimaryLast) {
  {
    Window w;
    make_unsaved(w.app, open_tab(w.app, "a.pdf"));
    w.app.pending_close = pending_close::Quit{};
    w.frames();
    // "Don't save" is set apart: its left edge is more than 24 points left of the one of "Cancel".
    EXPECT_LT(w.x_of("Don't save") + 24, w.x_of("Cancel"));
    EXPECT_LT(w.x_of("Cancel"), w.x_of("Save"));
    w.click("Save");
    EXPECT_EQ(w.app.answers, std::vector<CloseChoice>{CloseChoice::Save});
  }
  {
    Window w;
    w.app.pending_link = PendingLink{"https://example.com/", LinkSource::Link};
    w.frames();
    EXPECT_NE(w.node("Open this web page?"), nullptr);
    // In this prompt the last place belongs to "Cancel", while the close prompt above ends with
    // "Save".
    EXPECT_LT(w.x_of("Open link"), w.x_of("Cancel"));
    w.click("Cancel");
    EXPECT_FALSE(w.app.pending_link);
    EXPECT_TRUE(w.app.urls.empty());
  }
}

// --- The link check before the prompt ---

TEST(LinkPromptCheck, RefusedAddressesAreNeverShownOrOpened) {
  struct Case {
    std::string_view address;
    std::string_view status;
  };
  // Each of these schemes is refused with a status that quotes the scheme but not the rest of the
  // address.
  const Case cases[] = {
      {"javascript:alert(1)",
       "A link in this document tried to open an address Tavrel won't open: it is a \u201cjavascript:\u201d "
       "address. Only web (http, https) and email (mailto) links open from documents."},
      {"file:///etc/passwd",
       "A link in this document tried to open an address Tavrel won't open: it is a \u201cfile:\u201d address. "
       "Only web (http, https) and email (mailto) links open from documents."},
      {"tavrel-custom:run",
       "A link in this document tried to open an address Tavrel won't open: it is a \u201ctavrel-custom:\u201d "
       "address. Only web (http, https) and email (mailto) links open from documents."},
  };
  for (const Case& c : cases) {
    Window w;
    w.app.pending_link = PendingLink{std::string(c.address), LinkSource::Link};
    w.frames();
    // The request is dropped before a prompt is drawn, so there is no button that could still open
    // the address.
    EXPECT_FALSE(w.app.pending_link) << c.address;
    EXPECT_EQ(w.node("Open link"), nullptr) << c.address;
    EXPECT_FALSE(w.shows_text(c.address)) << c.address;
    EXPECT_TRUE(w.app.urls.empty()) << c.address;
    EXPECT_EQ(w.app.status, std::optional<std::string>(c.status)) << c.address;
  }
  // The address shown and opened is the checked one, without the blanks.
  Window w;
  w.app.pending_link = PendingLink{"  https://example.com/x  ", LinkSource::Link};
  w.frames();
  // Clicking the button shows that the trimmed address is the one handed on, not the text first
  // put into the request.
  w.click("Open link");
  EXPECT_EQ(w.app.urls, std::vector<std::string>{"https://example.com/x"});
}

// --- The footer and the body ---

TEST(DialogFooter, EachKindHasItsButtons) {
  struct Case {
    Dialog dialog;
    // The primary button comes first in this list and the other second; the position check below
    // relies on that order.
    std::vector<std::string_view> shown;
    std::vector<std::string_view> absent;
  };
  const Case cases[] = {
      {{Kind::Split}, {"Split", "Cancel"}, {"Close"}},
      {{Kind::NumberPages}, {"OK", "Cancel"}, {"Close"}},
      {{Kind::Recovery}, {"Recover", "Discard"}, {"Cancel", "Close", "OK"}},
      {{Kind::About}, {"Close"}, {"Cancel", "OK"}},
      // The certificate viewer ends with its own OK, in place of the footer.
      {{Kind::CertificateViewer}, {"OK"}, {"Cancel", "Close"}},
  };
  for (const Case& c : cases) {
    Window w;
    // The viewer draws what is stored in the signing room's state, so it needs an entry there
    // before the dialog opens.
    if (c.dialog.kind == Kind::CertificateViewer) w.app.room().state<sign_ui::Certs>().viewer.emplace();
    w.app.dialog = c.dialog;
    w.frames();
    for (std::string_view label : c.shown) EXPECT_NE(w.node(label), nullptr) << label;
    for (std::string_view label : c.absent) EXPECT_EQ(w.node(label), nullptr) << label;
    if (c.shown.size() == 2) {
      // For Recovery, for example, "Discard" must lie left of "Recover".
      EXPECT_LT(w.x_of(c.shown[1]), w.x_of(c.shown[0])) << "primary at the right";
    }
  }
  // Without a plan "Split" is faded and does nothing; "Cancel" closes.
  Window w;
  w.app.dialog = Dialog{Kind::Split};
  w.frames();
  const ui::AccessNode* split = w.node("Split");
  ASSERT_NE(split, nullptr);
  EXPECT_TRUE(split->disabled);
  // Uses the pointer instead of the accessibility action, so it checks that a real click on the
  // faded button has no effect.
  w.click_at(w.h.rect_of("Split")->center());
  EXPECT_TRUE(w.app.dialog);
  w.click("Cancel");
  EXPECT_FALSE(w.app.dialog);
  // Recovery closes with either answer.
  for (std::string_view answer : {"Recover", "Discard"}) {
    Window r;
    r.app.dialog = Dialog{Kind::Recovery};
    r.frames();
    r.click(answer);
    EXPECT_FALSE(r.app.dialog) << answer;
  }
}

TEST(DialogBody, EachKindHasItsWidth) {
  // The rooms' kinds are filled in as in the program.
  const RecordingApp app;
  // Walks the kinds by number from 0 up to `CertificateViewer`. A kind declared after that one
  // wouldn't be reached, so the end of the loop has to move with the enum.
  for (int tag = 0; tag <= static_cast<int>(Kind::CertificateViewer); ++tag) {
    const auto kind = static_cast<Kind>(tag);
    // The width of a kind that has no case below. A new kind with another width needs a case here,
    // or this test fails for it.
    float expected = 520;
    switch (kind) {
      case Kind::Properties: expected = 640; break;
      case Kind::About: expected = 780; break;
      case Kind::FieldProps:
      case Kind::BulkFieldProps: expected = 600; break;
      case Kind::Print: expected = 820; break;
      case Kind::Marks: expected = 720; break;
      case Kind::RedactSearch:
      case Kind::RedactApply: expected = 420; break;
      case Kind::RedactProps: expected = 380; break;
      case Kind::RemoveHidden:
      case Kind::Sanitize: expected = 440; break;
      case Kind::JsConsole:
      case Kind::DocumentJs: expected = 640; break;
      case Kind::ActionWizard: expected = 620; break;
      case Kind::CertificateViewer: expected = 700; break;
      default: break;
    }
    EXPECT_EQ(dialogs::content_width(app.dialog_kinds, kind), expected) << tag;
  }
  // The drawn body is that wide: the main button (the images' "Create",
  // the page marks' "OK", shown for a document, the search's "Mark all")
  // sits at its right edge.
  for (const Kind kind : {Kind::Marks, Kind::RedactSearch, Kind::CreateImages}) {
    Window w;
    // The page marks' dialog closes when there is no document, so it needs a tab; the other two
    // are shown without one.
    if (kind == Kind::Marks) open_tab(w.app, "report.pdf");
    w.app.dialog = Dialog{kind};
    // Gives the dialog one image to list, so that its "Create" button is there to be measured.
    if (kind == Kind::CreateImages) w.app.creation->import = create_ui::ImageImport{{{"a.png", nullptr}}};
    w.frames();
    const auto heading = w.h.rect_of(kind == Kind::Marks          ? "Add Header and Footer"
                                     : kind == Kind::RedactSearch ? "Find text and redact"
                                                                  : "Create PDF from images");
    const auto close = w.h.rect_of(kind == Kind::CreateImages ? "Create" : kind == Kind::Marks ? "OK" : "Mark all");
    ASSERT_TRUE(heading && close);
    // The heading starts at the content's left edge and the button ends at its right edge, so the
    // distance between them is the drawn width, to within a point.
    EXPECT_NEAR(close->max.x - heading->min.x, dialogs::content_width(w.app.dialog_kinds, kind), 1.0f);
  }
}

TEST(DialogBody, TheRoomsGiveTheirKindsHeadings) {
  using engine::commands::MarkKind;
  // The page marks and the exports each use one kind for several dialogs, so their headings have
  // to follow the choice stored beside the kind.
  const std::pair<Dialog, std::string_view> cases[] = {
      {Dialog::marks(MarkKind::HeaderFooter), "Add Header and Footer"},
      {Dialog::marks(MarkKind::Watermark), "Add Watermark"},
      {Dialog::marks(MarkKind::Background), "Add Background"},
      {Dialog::export_of(ExportKind::Image), "Export to Image"},
      {Dialog::export_of(ExportKind::Text), "Export to Text"},
      {Dialog::export_of(ExportKind::AllImages), "Export All Images"},
      {Dialog{Kind::Protect}, "Protect Using Password"},
      {Dialog{Kind::RedactPages}, "Mark Page Range"},
      {Dialog{Kind::RemoveHidden}, "Remove hidden information"},
      {Dialog{Kind::ActionWizard}, "Action Wizard"},
      {Dialog{Kind::AccessibilityOptions}, "Accessibility Checker Options"},
      {Dialog{Kind::CreateStamp}, "Create Custom Stamp"},
      {Dialog{Kind::PdfA}, "PDF/A"},
  };
  for (const auto& [dialog, heading] : cases) {
    Window w;
    // The page marks' dialog is for a document: without one it closes.
    if (dialog.kind == Kind::Marks) open_tab(w.app, "report.pdf");
    w.app.dialog = dialog;
    w.frames();
    EXPECT_NE(w.node(heading), nullptr) << heading;
  }
}

}  // namespace
}  // namespace tavrel::desktop
