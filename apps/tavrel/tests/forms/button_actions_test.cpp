// Push buttons of a form and the notices of fields that cannot be used:
// resets and hides by name, page jumps, named actions, addresses that go
// through the link check, and the submit notice.
#include <gtest/gtest.h>

#include <any>
#include <memory>

#include "canvas/canvas_fakes.h"
#include "engine_fixture.h"
#include "forms/author.h"
#include "forms/fill/button_actions.h"
#include "print/print_state.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using engine::Edit;
using engine::FormField;
using forms::af::ButtonAction;

// Exercises button presses at two levels: forms_ui functions called directly with field lists that
// carry nothing but names, and whole presses in a test application. A press is put into the form
// view's button_press, button_requests takes it up, and draining the request queue carries out
// what it asked for. The outcome is then read from the status text, the page, the queued edits,
// the pending link or the dialog. These outlive a press, so the tests clear them before reading
// the next result.
std::vector<FormField> named(std::initializer_list<std::string> names) {
  std::vector<FormField> out;
  for (const std::string& n : names) {
    FormField f;
    f.name = n;
    out.push_back(std::move(f));
  }
  return out;
}

// Keeps three outcomes apart: a list of names, an absent list that stands for every field, and the
// marker "no reset" when there is no edit or it is of another kind.
std::optional<std::vector<std::string>> reset_names(const std::optional<Edit>& edit) {
  const auto* reset = edit ? edit->as<Edit::ResetForm>() : nullptr;
  if (reset == nullptr) return std::vector<std::string>{"no reset"};
  return reset->names;
}

TEST(ButtonActionsReset, NamesMatchThemselvesAndTheirDescendants) {
  // "addressee" begins with "address" but lacks the dot after it, so a plain prefix comparison
  // would wrongly take it for a descendant.
  const std::vector<FormField> fields = named({"address", "address.city", "addressee", "name"});
  using Names = std::optional<std::vector<std::string>>;
  EXPECT_EQ(reset_names(forms_ui::reset_edit(fields, {{"address"}, false})),
            (Names{std::vector<std::string>{"address", "address.city"}}));
  // With the flag set the names are the exceptions: address and address.city drop out, and
  // addressee and name are left to reset.
  EXPECT_EQ(reset_names(forms_ui::reset_edit(fields, {{"address"}, true})),
            (Names{std::vector<std::string>{"addressee", "name"}}));
  // An empty Names also proves that an edit exists, since a missing one would come back as the "no
  // reset" marker.
  EXPECT_EQ(reset_names(forms_ui::reset_edit(fields, {{}, false})), Names{}) << "no names: every field";
  EXPECT_FALSE(forms_ui::reset_edit(fields, {{"nothing"}, false})) << "no field to reset: no edit";
}

TEST(ButtonActionsHide, OneBatchOverTheNamedFields) {
  const std::vector<FormField> fields = named({"a", "a.b", "ab"});
  // "a" covers a and a.b but not ab, hence the two edits expected in the batch.
  const auto hide = forms_ui::hide_edit(fields, {{"a"}, true});
  ASSERT_TRUE(hide);
  const auto* batch = hide->as<Edit::Batch>();
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->label, "Hide a field");
  ASSERT_EQ(batch->edits.size(), 2u);
  // The edits follow the order of the field list, so index 1 is a.b.
  const auto* set = batch->edits[1].as<Edit::SetFieldProps>();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->name, "a.b");
  // Comparing a whole FieldProps with just hidden set makes the test fail if the edit touches any
  // further property.
  forms::author::FieldProps want;
  want.hidden = true;
  EXPECT_EQ(std::any_cast<forms::author::FieldProps>(set->props), want) << "the hidden state and nothing else";
  const auto show = forms_ui::hide_edit(fields, {{"ab"}, false});
  ASSERT_TRUE(show);
  EXPECT_EQ(show->as<Edit::Batch>()->label, "Show a field");
  EXPECT_FALSE(forms_ui::hide_edit(fields, {{"missing"}, true}));
}

TEST(ButtonActionsPages, JumpsStayWithinTheDocument) {
  // Pages count from zero, so 7 in a document of 3 pages becomes 2. A count of 0 has to be handled
  // apart, because 0 - 1 would wrap around in an unsigned type.
  EXPECT_EQ(forms_ui::last_page_within(7, 3), 2u);
  EXPECT_EQ(forms_ui::last_page_within(1, 3), 1u);
  EXPECT_EQ(forms_ui::last_page_within(4, 0), 0u) << "without pages: the first";
}

TEST(ButtonActionsNotices, SubmitShowsAnAddressThatCannotMisleadAndSendsNothing) {
  EXPECT_EQ(forms_ui::submit_notice("send", "https://example.com/form"),
            "send submits the form to https://example.com/form; Tavrel doesn't send form data. Save the document to "
            "keep your entries.");
  // The right-to-left override would show the end of the address reversed. It goes, as do the line
  // break and the control character, and the x after them joins on: "gpj.exe" and "x" give
  // "gpj.exex".
  EXPECT_EQ(forms_ui::shown_address("https://a.example/\u202Egpj.exe\r\n\x07x"), "https://a.example/gpj.exex");
  // The directional isolates and the invisible direction marks are dropped too.
  EXPECT_EQ(forms_ui::shown_address("https://b.example/\u2066x\u2069\u200F\u061C"), "https://b.example/x");
  const std::string shown = forms_ui::shown_address("https://c.example/" + std::string(400, 'q'));
  EXPECT_EQ(shown, "https://c.example/" + std::string(200 - 18, 'q') + "…");
  using Reason = forms_ui::BlockedField::Reason;
  // This notice concerns the whole document, so the field's name is left out; the other two begin
  // with it.
  EXPECT_EQ(forms_ui::blocked_notice({Reason::NotAllowed, "x"}),
            "The document's security settings don't allow filling in form fields");
  EXPECT_EQ(forms_ui::blocked_notice({Reason::ReadOnly, "x"}), "x is read-only");
  EXPECT_EQ(forms_ui::blocked_notice({Reason::NoAction, "x"}), "x has no action");
}

// The presses as the end of the frame carries them out in the application.
TEST(ButtonActionsPress, RunNativelyOrSayWhyNot) {
  testing::PoolApp app;
  const auto id = app.session.open("doc.pdf", std::nullopt, testing::content_pdf(4, 600, 800), std::nullopt);
  ASSERT_TRUE(id);
  app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
  app.active = 0;
  // The list is set by hand, so the reset further down has a group, "address", with a descendant.
  app.session.get(*id)->fields = std::make_shared<const std::vector<FormField>>(named({"address", "address.city"}));
  DocView& view = app.tabs[0];
  // Clears the status first, so an old message can't pass for this press's answer. An empty result
  // means that the press said nothing.
  const auto press = [&](ButtonAction action) {
    app.status.reset();
    view.form_view->button_press = forms_ui::ButtonPress{"btn", std::move(action)};
    forms_ui::button_requests(app.room(), 0);
    app.requests.drain();
    return app.status.value_or("");
  };

  press(ButtonAction{ButtonAction::GoToPage{9}});
  EXPECT_EQ(view.page, 3u) << "past the end: the last page";
  // The page is 3 before this press and 0 before the next, so a jump that did nothing would be
  // noticed.
  press(ButtonAction{ButtonAction::Named{"FirstPage"}});
  EXPECT_EQ(view.page, 0u);
  press(ButtonAction{ButtonAction::Named{"LastPage"}});
  EXPECT_EQ(view.page, 3u);
  EXPECT_EQ(press(ButtonAction{ButtonAction::Named{"GeneralInfo"}}), "btn: the GeneralInfo action isn't supported yet");
  // An alert's text is shown as it is, without the button's name in front.
  EXPECT_EQ(press(ButtonAction{ButtonAction::Alert{"Hello"}}), "Hello");

  // An address is checked and asked about, never opened directly.
  const std::string refused = press(ButtonAction{ButtonAction::Uri{"javascript:alert(1)"}});
  EXPECT_TRUE(refused.starts_with("A button in this document tried to open an address Tavrel won't open")) << refused;
  EXPECT_FALSE(app.pending_link);
  // An acceptable address ends up in pending_link, with the button noted as its source, and waits
  // there for the answer.
  press(ButtonAction{ButtonAction::Uri{"https://example.com/"}});
  ASSERT_TRUE(app.pending_link);
  EXPECT_EQ(app.pending_link->source, LinkSource::Button);
  app.pending_link.reset();

  // The focused field is not named by the reset below but is a descendant of "address", so its
  // unfinished text has to go as well.
  view.form_view->focus = forms_ui::Focus{"address.city", 0, "typed", {}};
  press(ButtonAction{ButtonAction::ResetForm{{"address"}, false}});
  EXPECT_FALSE(view.form_view->focus) << "a reset drops the typing";
  ASSERT_EQ(view.queued_edits.size(), 1u);
  EXPECT_NE(view.queued_edits[0].as<Edit::ResetForm>(), nullptr);
  // Emptied here so that the check after the submit proves that submitting queues no edit.
  view.queued_edits.clear();
  EXPECT_NE(press(ButtonAction{ButtonAction::SubmitForm{"https://x.example/"}}).find("doesn't send form data"),
            std::string::npos);
  EXPECT_TRUE(view.queued_edits.empty());
  // A script runs as the button's.
  EXPECT_EQ(press(ButtonAction{ButtonAction::Script{"app.alert('ran')"}}), "ran");
  // The icon's file is asked for (the picker says so while another is open).
  *app.pickers.open = true;
  press(ButtonAction{ButtonAction::ImportIcon{}});
  app.requests.drain();
  EXPECT_EQ(app.status, "Another file dialog is still open. Finish with it first.");
  *app.pickers.open = false;
  // The named action Print opens the Print dialog.
  app.room().state<print_ui::PrintState>().list_now = [] { return std::vector<print::spool::Printer>{}; };
  // With an empty printer list the dialog still opens, and the press leaves no message.
  EXPECT_EQ(press(ButtonAction{ButtonAction::Named{"Print"}}), "");
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(app.dialog->kind, Dialog::Kind::Print);
}

// With scripts off, nothing of a button's script is carried out, not even
// the calls read natively (an alert, an address, a print, a reset, a page
// step, an icon): each press says why, as a script of its own would. The
// buttons are the document's own, read by the engine.
TEST(ButtonActionsPress, NothingOfAScriptRunsWhileScriptsAreOff) {
  // The parentheses are escaped for the PDF string they are written into; the engine reads plain
  // app.alert('Hello'). The loop below treats the last entry as the one that works, so further
  // scripts belong before it.
  const std::vector<std::string> actions = {
      "/S /JavaScript /JS (app.alert\\('Hello'\\))",
      "/S /JavaScript /JS (app.launchURL\\('https://example.com/'\\))",
      "/S /JavaScript /JS (this.print\\(\\))",
      "/S /JavaScript /JS (this.resetForm\\(\\))",
      "/S /JavaScript /JS (this.pageNum++)",
      "/S /JavaScript /JS (event.target.buttonImportIcon\\(\\))",
      "/S /JavaScript /JS (this.pageNum = 2)",
      // The file's own kinds of action still work.
      "/S /Named /N /NextPage",
  };
  std::string refs;
  // Objects 1 to 5 are the catalog, the page tree and three pages, so the eight buttons are
  // objects 6 to 13. The position in bodies decides the number.
  for (std::size_t i = 0; i < actions.size(); ++i) refs += std::to_string(6 + i) + " 0 R ";
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + refs + "] >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [" + refs + "] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >>",
  };
  for (std::size_t i = 0; i < actions.size(); ++i) {
    // The rows go down by 40 from 700, to 420 for the eighth button. The index is unsigned, so
    // more than 18 entries would wrap below zero.
    const std::string y = std::to_string(700 - 40 * i);
    const std::string top = std::to_string(720 - 40 * i);
    // 65536 is bit 17 of the field flags, which makes the button field a push button. Each object
    // is field and widget in one, so the same references serve /Fields and /Annots.
    bodies.push_back("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (b" + std::to_string(i) + ") /Rect [10 " +
                     y + " 100 " + top + "] /P 3 0 R /A << " + actions[i] + " >> >>");
  }
  testing::PoolApp app;
  testing::open_tab(app, "doc.pdf", engine::testing::pdf_of(bodies, "/Root 1 0 R"));
  const engine::DocId id = app.tabs[0].doc_id;
  app.room().state<print_ui::PrintState>().list_now = [] { return std::vector<print::spool::Printer>{}; };
  app.session.scripts_off = true;
  DocView& view = app.tabs[0];
  const auto fields = app.session.get(id)->fields;
  ASSERT_TRUE(fields);
  // The loop pairs fields and actions by index, so the counts must agree.
  ASSERT_EQ(fields->size(), actions.size());
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const FormField& field = (*fields)[i];
    SCOPED_TRACE(actions[i]);
    const auto* action = std::any_cast<ButtonAction>(&*field.button_action);
    ASSERT_NE(action, nullptr);
    app.status.reset();
    // From the middle of three pages, a step or a jump to another page by the script would show.
    view.go_to_page(1);
    view.form_view->button_press = forms_ui::ButtonPress{field.name, *action};
    forms_ui::button_requests(app.room(), 0);
    app.requests.drain();
    if (i + 1 == actions.size()) {
      EXPECT_EQ(view.page, 2u) << "the next page";
      continue;
    }
    // The message starts with the pressed field's own name, so the wrong button's answer would not
    // match.
    EXPECT_EQ(app.status, field.name + ": JavaScript is turned off (Preferences ▸ JavaScript)");
    EXPECT_EQ(view.page, 1u);
    EXPECT_TRUE(view.queued_edits.empty());
    EXPECT_FALSE(app.pending_link);
    EXPECT_FALSE(app.dialog);
  }
}

}  // namespace
}  // namespace tavrel::desktop
