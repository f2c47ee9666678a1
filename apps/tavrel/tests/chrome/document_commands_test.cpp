// The document commands' handlers: the tool each arms with its hint, the
// dialog each opens with the draft it prepares, the edit each hands to the
// active document, text markup and redaction marks made from the selected
// text, and the commands whose features are not built yet refusing without
// changing anything. Saved documents are read back by the peer tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <stdexcept>

#include "actions/wizard_state.h"
#include "app/tavrel_app.h"
#include "chrome/document_commands.h"
#include "comments/comment_prefs.h"
#include "engine_fixture.h"
#include "fill_sign/fill_sign.h"
#include "forms/fill/form_view.h"
#include "json/read.h"
#include "marks/marks_draft.h"
#include "page_dialogs/page_drafts.h"
#include "pdfa/pdfa_state.h"
#include "peer_tools.h"
#include "platform/process.h"
#include "protect/protect_draft.h"
#include "redaction/redaction.h"
#include "render/raster.h"
#include "render/text_extraction.h"
#include "sized_pdf.h"
#include "test_files.h"
#include "text_layer.h"

namespace tavrel::desktop {
namespace {

using engine::commands::MarkKind;
using Kind = CanvasTool::Kind;
using Tool = comments::CommentTool;

// An application object without the desktop-theme thread, recording the
// signature pads it is asked to open.
struct App : TavrelApp {
  // The pad handler captures `this`, so an App has to stay where it was built; a copy would go on
  // recording into the old object. It moves the signer's name out of the request, and it opens the
  // Signature dialog itself, which is what the signature cases then look for.
  App() : TavrelApp(platform::DesktopTheme{}) {
    requests.handle<asks::SignaturePad>([this](asks::SignaturePad& r) {
      pads.emplace_back(r.initials, std::move(r.signer));
      dialog = Dialog{Dialog::Kind::Signature};
    });
  }

  // Opens `bytes` in a new, active tab that knows its pages' sizes.
  engine::DocId open(cos::SharedBuffer bytes, std::optional<std::string> password = std::nullopt) {
    // A failed open throws instead of using an ASSERT, because GoogleTest's fatal assertions need
    // a function that returns void and this one returns the id.
    const auto id = session.open("doc.pdf", std::nullopt, std::move(bytes), std::move(password));
    if (!id) throw std::runtime_error("the test document did not open: " + id.error().display());
    tabs.emplace_back(*id, session.get(*id)->info.pages, view_defaults);
    // `active` is an index into `tabs`, so it is set after the new tab has been appended: the
    // first document gives 0.
    active = tabs.size() - 1;
    return *id;
  }
  // Needs an active tab whose document is still in the session, because both the index and the
  // pointer are dereferenced unchecked. Once the session has closed the document, only `view()`
  // may still be used.
  engine::Document& doc() { return *session.get(tabs[*active].doc_id); }
  DocView& view() { return tabs[*active]; }
  // The newest undo entry's label; empty without one.
  std::string last_change() {
    // The label is returned as a copy, so it stays valid when a later command changes the undo
    // list.
    const auto& undo = doc().editor->undo;
    return undo.empty() ? std::string() : undo.back().label;
  }
  // One entry for each pad asked for, in order: whether it is for initials, then the signer's name
  // it was given.
  std::vector<std::pair<bool, std::string>> pads;
};

// Runs a handler without the dispatcher's checks.
void run_handler(TavrelApp& app, std::string_view id) {
  // Both the enablement rules and the guard around a throwing handler are bypassed, so a test can
  // bring a handler into a state the dispatcher would have refused. The function returns void so
  // that FAIL can be used; FAIL leaves this function alone, and the calling test goes on.
  for (const chrome::HandlerRow& row : chrome::document_handlers()) {
    if (row.id == id) return row.run(app);
  }
  FAIL() << id << " has no handler";
}

using testing::sized_pdf;

// Seven pages; the page at index 5 is 500 × 700 points.
cos::SharedBuffer seven_pages() {
  // The pages at index 2 and index 5 differ from the rest and from each other, so a blank page
  // that took its size from the wrong page of the selection {2, 5} shows up as 300 × 400 or 612 ×
  // 792.
  return sized_pdf({{612, 792}, {612, 792}, {300, 400}, {612, 792}, {612, 792}, {500, 700}, {612, 792}});
}

// One page carrying a header and footer, a watermark and a background.
cos::SharedBuffer page_marks_pdf() {
  // The references count the strings from 1: the page is object 3 and its three content streams
  // are objects 4 to 6. The streams are empty, so the /LVMark entry is all that tells a header
  // from a watermark or a background.
  return engine::testing::pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents [4 0 R 5 0 R 6 0 R] >>",
          "<< /Length 0 /LVMark /HeaderFooter >>\nstream\n\nendstream",
          "<< /Length 0 /LVMark /Watermark >>\nstream\n\nendstream",
          "<< /Length 0 /LVMark /Background >>\nstream\n\nendstream",
      },
      "/Root 1 0 R");
}

// The document a case is run on. It has to satisfy the rule of the case's command, since the cases
// go through the dispatcher.
enum class Doc { Plain, Form, Marked, Marks, Owner };

// There is no default branch, so a compiler that checks switches can point out an enumerator added
// without a document.
cos::SharedBuffer document(Doc doc) {
  switch (doc) {
    case Doc::Plain: return engine::testing::make_pdf(3);
    case Doc::Form: return engine::testing::form_pdf();
    case Doc::Marked: return engine::testing::marked_pdf();
    case Doc::Marks: return page_marks_pdf();
    case Doc::Owner: return engine::testing::encrypted_pdf(-4);
  }
  // Reached by no enumerator listed above; it gives the function a value on every path.
  return nullptr;
}

// The order of the reveals and any other panels among them do not matter here.
bool shows(const std::vector<Panel>& reveals, const Panel& panel) {
  return std::ranges::find(reveals, panel) != reveals.end();
}

TEST(DocumentCommands, EachRowArmsOpensOrEditsAsItsLabelSays) {
  // `before` may be left empty, and the loop tests for that because calling an empty std::function
  // throws. `check` is called unconditionally, so every case has to supply one.
  struct Case {
    std::string_view id;
    Doc doc;
    std::function<void(App&)> before;
    std::function<void(App&)> check;
  };
  // The expected dialog is captured by value because the returned checker outlives this call.
  // `choice` is compared too, so a case that names just a kind also expects the default choice.
  // The ASSERT stops the checker before an absent dialog is dereferenced.
  const auto dialog_is = [](Dialog expected) {
    return [expected](App& a) {
      ASSERT_TRUE(a.dialog);
      EXPECT_EQ(a.dialog->kind, expected.kind);
      EXPECT_EQ(a.dialog->choice, expected.choice);
    };
  };
  // A status is allowed as long as it does not report a failure. The streamed `*a.status` is
  // evaluated only when the expectation fails, and that happens only when there is a status to
  // print.
  const auto change_is = [](std::string label) {
    return [label](App& a) {
      EXPECT_EQ(a.last_change(), label);
      EXPECT_FALSE(a.status && a.status->find("failed") != std::string::npos) << *a.status;
    };
  };
  // Without a group the tool list has to be left at all tools, and nothing is asked of the tools
  // panel. Without a hint the status has to be empty, not merely different. The undo list is
  // checked because arming a tool must not count as an edit.
  const auto tool_in_group = [](CanvasTool tool, std::optional<std::string> group, std::optional<std::string> hint) {
    return [=](App& a) {
      EXPECT_EQ(a.canvas_tool, tool);
      if (group) {
        EXPECT_EQ(a.selected_tool.tool, group);
        EXPECT_TRUE(shows(a.reveals, Panel::tools));
      } else {
        EXPECT_TRUE(a.selected_tool.all_tools());
      }
      EXPECT_EQ(a.status, hint);
      EXPECT_TRUE(a.doc().editor->undo.empty());
    };
  };
  using K = Dialog::Kind;
  // Each row gets its own App, so rows may stand in any order and may leave any state behind. The
  // same command appears more than once where its result depends on what `before` has set up.
  const Case cases[] = {
      // Pages.
      {"page.duplicate", Doc::Plain,
       [](App& a) {
         // The selection is given out of order on purpose; two pages copied in a document of three
         // make five.
         a.view().selected_pages = {2, 0};
       },
       [](App& a) {
         EXPECT_EQ(a.last_change(), "Duplicate pages");
         EXPECT_EQ(a.doc().page_count(), 5u);
       }},
      {"page.rotate_dialog", Doc::Plain, [](App& a) { a.view().selected_pages = {1}; },
       [](App& a) {
         // One selected page makes the draft start on the selection, while its upper page is 3,
         // the document's page count. The next row has no selection, and a range left at FromTo
         // goes back to All.
         EXPECT_EQ(a.dialog->kind, K::RotatePages);
         EXPECT_EQ(a.page_drafts->rotate.range, RotateDraft::Range::Selection);
         EXPECT_EQ(a.page_drafts->rotate.to, 3u);
       }},
      {"page.rotate_dialog", Doc::Plain, [](App& a) { a.page_drafts->rotate.range = RotateDraft::Range::FromTo; },
       [](App& a) { EXPECT_EQ(a.page_drafts->rotate.range, RotateDraft::Range::All); }},
      {"page.organize", Doc::Plain, {}, [](App& a) { EXPECT_TRUE(a.view().organize); }},
      {"page.crop",
       Doc::Plain,
       {},
       tool_in_group({Kind::Crop, 0}, std::nullopt,
                     "Drag a rectangle on a page to crop it; double-click a page for Set Page Boxes")},
      {"page.boxes", Doc::Plain, [](App& a) { a.page_drafts->boxes.loaded_kind = 1; },
       [](App& a) {
         // The draft pretends to have loaded a kind of box already. Opening the dialog has to
         // forget that, or it would show values read earlier.
         EXPECT_EQ(a.dialog->kind, K::PageBoxes);
         EXPECT_EQ(a.page_drafts->boxes.loaded_kind, BoxesDraft::kNotLoaded);
       }},
      {"page.split", Doc::Plain, {}, dialog_is({K::Split})},
      // Comments.
      {"comment.note",
       Doc::Plain,
       {},
       [](App& a) {
         // No page was open on the right, so arming a comment tool brings up Comments. The next
         // two rows show the exceptions: another page that is open, and Comments closed by the
         // user.
         EXPECT_EQ(a.canvas_tool, (CanvasTool{Kind::Comment, static_cast<std::uint32_t>(Tool::Note)}));
         EXPECT_EQ(a.right_panel, RightPanel::Comments);
       }},
      {"comment.cloud", Doc::Plain, [](App& a) { a.choose_right_panel(RightPanel::Bookmarks); },
       [](App& a) {
         // The cloud is remembered in slot 2 and the underline, further down, in slot 1, so the
         // two tools do not displace each other as the last one used.
         EXPECT_EQ(a.comment_prefs.last_comment_tool[2], Tool::Cloud);
         EXPECT_EQ(a.right_panel, RightPanel::Bookmarks) << "another page stays";
       }},
      {"comment.ink", Doc::Plain,
       [](App& a) {
         // Opening Comments and then closing it is what sets `comments_panel_closed`; without the
         // first call the closing would leave no trace and the tool would open the page.
         a.choose_right_panel(RightPanel::Comments);
         a.choose_right_panel(std::nullopt);
       },
       [](App& a) {
         EXPECT_EQ(a.canvas_tool, (CanvasTool{Kind::Comment, static_cast<std::uint32_t>(Tool::Ink)}));
         EXPECT_FALSE(a.right_panel) << "closed on Comments: it stays closed";
       }},
      {"comment.underline",
       Doc::Plain,
       {},
       [](App& a) {
         EXPECT_EQ(a.canvas_tool, (CanvasTool{Kind::Comment, static_cast<std::uint32_t>(Tool::Underline)}));
         EXPECT_EQ(a.comment_prefs.last_comment_tool[1], Tool::Underline);
         EXPECT_TRUE(a.doc().editor->undo.empty()) << "nothing selected: only armed";
       }},
      {"comment.flatten", Doc::Marked, {}, change_is("Flatten comments")},
      {"comment.stamp", Doc::Plain,
       [](App& a) {
         // A link tool is armed beforehand and has to be still armed afterwards: the stamp command
         // selects its tool group and leaves the canvas tool alone.
         a.canvas_tool = {Kind::Link, 0};
       },
       tool_in_group({Kind::Link, 0}, "stamp", std::nullopt)},
      {"comment.summarize", Doc::Marked, {}, dialog_is({K::SummarizeComments})},
      // Forms.
      {"form.clear", Doc::Form, [](App& a) { a.view().form_view->focus = forms_ui::Focus{}; },
       [](App& a) {
         // The keyboard focus has to go along with the values, otherwise the view would go on
         // editing a field that has just been cleared.
         EXPECT_EQ(a.last_change(), "Clear form");
         EXPECT_FALSE(a.view().form_view->focus);
       }},
      {"form.flatten", Doc::Form, {}, change_is("Flatten form fields")},
      {"form.prepare",
       Doc::Form,
       {},
       [](App& a) {
         // The fields page is shown on the right as well as the tool group being selected, so both
         // are checked.
         EXPECT_EQ(a.selected_tool.tool, "form");
         EXPECT_EQ(a.right_panel, RightPanel::Fields);
         EXPECT_TRUE(a.doc().editor->undo.empty()) << "a form with fields: no detection";
       }},
      {"form.tab_order.column", Doc::Form, {}, change_is("Set tab order")},
      {"form.add.radio", Doc::Form, [](App& a) { a.view().form_view->focus = forms_ui::Focus{}; },
       [=](App& a) {
         // `tool_in_group` returns a checker, which is called here at once with this App; the
         // row's lambda captures by value to take that helper along. The second number of the
         // canvas tool picks the kind of field: 2 is a radio button here, 4 the drop-down list and
         // 8 the signature in the rows below.
         tool_in_group({Kind::FormField, 2}, "form",
                       "Click on the page to add a radio button, or drag to set its size")(a);
         EXPECT_FALSE(a.view().form_view->focus);
       }},
      {"form.add.combo",
       Doc::Plain,
       {},
       tool_in_group({Kind::FormField, 4}, "form",
                     "Click on the page to add a drop-down list, or drag to set its size")},
      {"form.add.signature",
       Doc::Plain,
       {},
       tool_in_group({Kind::FormField, 8}, "form",
                     "Click on the page to add a digital signature, or drag to set its size")},
      // Signing and Fill & Sign.
      {"sign.digital",
       Doc::Plain,
       {},
       tool_in_group({Kind::Sign, 0}, std::nullopt, "Drag to draw the area where the signature should appear.")},
      {"sign.certify",
       Doc::Plain,
       {},
       tool_in_group({Kind::Sign, 1}, std::nullopt, "Drag to draw the area where the signature should appear.")},
      {"sign.validate", Doc::Plain, {}, [](App& a) { EXPECT_EQ(a.right_panel, RightPanel::Signatures); }},
      {"sign.fill.cross",
       Doc::Plain,
       {},
       [](App& a) {
         // A cross needs nothing drawn first, so the tool is armed without a pad or a dialog.
         EXPECT_EQ(a.canvas_tool, (CanvasTool{Kind::FillSign, 2}));
         EXPECT_FALSE(a.dialog);
       }},
      {"sign.fill.signature", Doc::Plain, [](App& a) { a.comment_prefs.author = "Ada"; },
       [](App& a) {
         // With no signature saved, the tool is armed and a pad is requested too, with the comment
         // author as signer. The dialog comes from the App's own pad handler, so this also shows
         // that the request was delivered.
         EXPECT_EQ(a.canvas_tool, (CanvasTool{Kind::FillSign, 6}));
         EXPECT_EQ(a.pads, (std::vector<std::pair<bool, std::string>>{{false, "Ada"}}));
         EXPECT_EQ(a.dialog->kind, K::Signature);
       }},
      {"sign.fill.signature", Doc::Plain, [](App& a) { a.signatures->signature = fill_sign::SavedSig{fill_sign::saved_sig::Typed{}}; },
       [](App& a) {
         EXPECT_EQ(a.canvas_tool, (CanvasTool{Kind::FillSign, 6}));
         EXPECT_TRUE(a.pads.empty()) << "a saved signature is placed as it is";
       }},
      {"sign.fill.initials", Doc::Plain, [](App& a) { a.signatures->signature = fill_sign::SavedSig{fill_sign::saved_sig::Typed{}}; },
       [](App& a) {
         // Only a signature is saved beforehand. It does not stand in for initials, so the pad is
         // asked for all the same.
         EXPECT_EQ(a.canvas_tool, (CanvasTool{Kind::FillSign, 7}));
         ASSERT_EQ(a.pads.size(), 1u);
         EXPECT_TRUE(a.pads[0].first) << "the pad makes initials";
       }},
      {"sign.fill.initials.change", Doc::Plain,
       [](App& a) { a.signatures->initials = fill_sign::SavedSig{fill_sign::saved_sig::Typed{"AL"}}; },
       [](App& a) {
         // Changing loads the saved initials into the draft and opens the dialog directly. No pad
         // is requested, unlike when the tool is armed with nothing saved.
         EXPECT_EQ(a.dialog->kind, K::Signature);
         EXPECT_TRUE(a.signatures->draft.editing && a.signatures->draft.initials);
         EXPECT_EQ(a.signatures->draft.text, "AL");
         EXPECT_TRUE(a.pads.empty());
       }},
      {"sign.fill.signature.change", Doc::Plain, [](App& a) { a.comment_prefs.author = " Ada "; },
       [](App& a) {
         // The new draft starts from the comment author with the surrounding spaces removed: " Ada
         // " becomes "Ada".
         EXPECT_EQ(a.dialog->kind, K::Signature);
         EXPECT_FALSE(a.signatures->draft.editing) << "nothing saved: a new signature";
         EXPECT_EQ(a.signatures->draft.text, "Ada");
       }},
      {"sign.fill.initials.remove", Doc::Plain,
       [](App& a) {
         // Both are saved first, so the check can tell removing the initials from removing
         // everything.
         a.signatures->signature = fill_sign::SavedSig{fill_sign::saved_sig::Typed{}};
         a.signatures->initials = fill_sign::SavedSig{fill_sign::saved_sig::Typed{}};
       },
       [](App& a) {
         EXPECT_FALSE(a.signatures->initials);
         EXPECT_TRUE(a.signatures->signature);
       }},
      // Redaction and security.
      {"redact.mark", Doc::Plain, {}, tool_in_group({Kind::Redact, 0}, "redact", std::nullopt)},
      {"redact.pages", Doc::Plain,
       [](App& a) {
         a.redact_drafts->pages = {false, 3, 3};
       },
       [](App& a) {
         // The old draft held 3 as its first page. The view is on index 1, so `from` becomes 2,
         // counted from 1, and the choice goes back to the current page.
         EXPECT_EQ(a.dialog->kind, K::RedactPages);
         EXPECT_TRUE(a.redact_drafts->pages.current_page);
         EXPECT_EQ(a.redact_drafts->pages.from, 2u);
         EXPECT_EQ(a.redact_drafts->pages.to, 3u);
       }},
      {"redact.search", Doc::Plain, [](App& a) { a.redact_search->last_count = 4; },
       [](App& a) {
         // A count from an earlier search must not be shown beside a search that has not run yet.
         EXPECT_EQ(a.dialog->kind, K::RedactSearch);
         EXPECT_FALSE(a.redact_search->last_count);
       }},
      {"redact.properties", Doc::Plain, {}, dialog_is({K::RedactProps})},
      {"redact.apply", Doc::Marked, {}, dialog_is({K::RedactApply})},
      {"redact.clear", Doc::Marked, {}, change_is("Remove redaction marks")},
      {"redact.sanitize", Doc::Plain, {}, dialog_is({K::Sanitize})},
      // The scan fills a row per kind, those that found something ticked.
      {"protect.remove_hidden",
       Doc::Marked,
       {},
       [](App& a) {
         EXPECT_EQ(a.dialog->kind, K::RemoveHidden);
         // The size is asserted before the loop because an empty list would pass the loop without
         // checking a single row.
         ASSERT_EQ(a.redact_drafts->hidden.size(), 9u);
         for (const redact_ui::HiddenRow& row : a.redact_drafts->hidden)
           EXPECT_EQ(row.ticked, row.count > 0) << row.label;
       }},
      {"protect.password", Doc::Plain,
       [](App& a) {
         // These values imitate a dialog that was filled in and closed. The check wants each of
         // them back at its default, so that a password typed once does not turn up at the next
         // opening.
         a.protect_draft->password = "typed";
         a.protect_draft->open_password = false;
         a.protect_draft->advanced_open = true;
         a.protect_draft->protection.method = 0;
       },
       [](App& a) {
         EXPECT_EQ(a.dialog->kind, K::Protect);
         // `protect_draft` is used with `->` elsewhere and binds to a reference here, so it is a
         // holder that converts to the draft it keeps.
         const protect_ui::ProtectDraft& d = a.protect_draft;
         EXPECT_TRUE(d.password.empty() && d.confirm.empty());
         EXPECT_TRUE(d.open_password);
         EXPECT_FALSE(d.advanced_open);
         EXPECT_EQ(d.protection.method, 3);
         EXPECT_EQ(d.protection.printing, 2);
         EXPECT_TRUE(d.protection.encrypt_metadata && d.protection.allow_screen_readers);
         EXPECT_FALSE(d.protection.allow_copy);
         EXPECT_EQ(d.protection.changes, 0);
       }},
      {"protect.remove",
       Doc::Owner,
       {},
       [](App& a) {
         // The removal goes on the undo list at once, while the file itself changes at the next
         // save, which is why the status speaks of saving. The document is opened with its owner
         // password, as the command's rule demands.
         EXPECT_EQ(a.last_change(), "Remove security");
         EXPECT_EQ(a.status, "Security will be removed when you save");
       }},
      {"protect.properties", Doc::Plain, {}, dialog_is(Dialog::properties(PropertiesTab::Security))},
      // Export, recognition, accessibility, actions, standards, comparison.
      {"export.image", Doc::Plain, {}, dialog_is(Dialog::export_of(ExportKind::Image))},
      {"export.text", Doc::Plain, {}, dialog_is(Dialog::export_of(ExportKind::Text))},
      {"export.all_images", Doc::Plain, {}, dialog_is(Dialog::export_of(ExportKind::AllImages))},
      {"optimize.advanced", Doc::Plain, {}, dialog_is({K::Optimize})},
      {"ocr.recognize", Doc::Plain, {}, dialog_is({K::RecognizeText})},
      {"a11y.reading_options", Doc::Plain, {}, dialog_is(Dialog::properties(PropertiesTab::Advanced))},
      {"actions.wizard", Doc::Plain,
       [](App& a) {
         // A selected action and a half-finished edit are both left over from before. Reopening
         // drops the edit and keeps the selection; the two rows that follow choose an action of
         // their own instead.
         a.action_wizard->selected = "Mine";
         a.action_wizard->edit.emplace(std::nullopt, engine::actions::Action{});
       },
       [](App& a) {
         EXPECT_EQ(a.dialog->kind, K::ActionWizard);
         EXPECT_FALSE(a.action_wizard->edit);
         EXPECT_EQ(a.action_wizard->selected, "Mine");
       }},
      {"actions.distribution",
       Doc::Plain,
       {},
       [](App& a) { EXPECT_EQ(a.action_wizard->selected, "Prepare for Distribution"); }},
      {"actions.optimize_scans",
       Doc::Plain,
       {},
       [](App& a) { EXPECT_EQ(a.action_wizard->selected, "Optimize Scanned Documents"); }},
      {"standards.pdfa", Doc::Plain, [](App& a) { a.pdfa->result.emplace(); },
       [](App& a) {
         // A result belongs to the run that made it, so the dialog must open without the old one.
         EXPECT_EQ(a.dialog->kind, K::PdfA);
         EXPECT_FALSE(a.pdfa->result);
       }},
      {"doc.compare", Doc::Plain, {}, dialog_is({K::CompareFiles})},
      // Page content.
      {"edit.text", Doc::Plain, {}, tool_in_group({Kind::AddText, 0}, "edit", std::nullopt)},
      {"edit.edit_text",
       Doc::Plain,
       {},
       tool_in_group({Kind::EditText, 0}, "edit", "Click text or an image to edit it")},
      {"edit.link",
       Doc::Plain,
       {},
       tool_in_group({Kind::Link, 0}, std::nullopt,
                     "Drag a rectangle to create a link; double-click a link to edit it")},
      {"edit.remove_links", Doc::Marked, {}, change_is("Remove all links")},
      {"edit.header_footer", Doc::Plain, [](App& a) { a.marks_draft->present = true; },
       [](App& a) {
         // The draft claims that a mark is present, but this document has none, so opening the
         // dialog has to correct the flag. Choice 0 is the header and footer.
         EXPECT_EQ(a.dialog->kind, K::Marks);
         EXPECT_EQ(a.dialog->choice, 0);
         EXPECT_FALSE(a.marks_draft->present);
       }},
      {"edit.watermark.update",
       Doc::Marks,
       {},
       [](App& a) {
         // Here the page does carry a watermark, so the flag comes out true and the dialog opens
         // on the watermark's own choice.
         EXPECT_EQ(a.dialog->choice, static_cast<std::uint8_t>(MarkKind::Watermark));
         EXPECT_TRUE(a.marks_draft->present);
       }},
      {"edit.background", Doc::Plain, {}, dialog_is(Dialog::marks(MarkKind::Background))},
      {"edit.header_footer.remove", Doc::Marks, {}, change_is("Remove header & footer")},
      {"edit.watermark.remove", Doc::Marks, {}, change_is("Remove watermark")},
      {"edit.background.remove", Doc::Marks, {}, change_is("Remove background")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    App app;
    app.open(document(c.doc), c.doc == Doc::Owner ? std::optional<std::string>("owner") : std::nullopt);
    // Most documents here are viewed at index 1, so that a handler which ignored the current page
    // would be noticed. The lower bound serves one-page documents: a count of 1 gives min(1, 0) =
    // 0, a count of 3 gives min(1, 2) = 1.
    app.view().page = std::min<std::size_t>(1, app.doc().page_count() - 1);
    if (c.before) c.before(app);
    // Cleared after `before`, whose steps may reveal panels themselves; what is left at the check
    // comes from the command.
    app.reveals.clear();
    EXPECT_EQ(app.execute(c.id), CommandOutcome::ran());
    // Requests made by the handler are delivered here. Without this step the signature pads would
    // not be recorded, nor their dialog opened, by the time the check reads them.
    app.requests.drain();
    c.check(app);
  }
}

TEST(DocumentCommands, ThePageListGivesTheBlankPageItsPlaceAndSizeAndNumberPagesItsRange) {
  App app;
  app.open(seven_pages());
  // Two pages are selected so that position and size can both be traced to the last one: the blank
  // page goes after index 5, that is to index 6, and the old page 6 moves to 7.
  app.view().selected_pages = {2, 5};
  EXPECT_EQ(app.execute("page.insert_blank"), CommandOutcome::ran());
  EXPECT_EQ(app.last_change(), "Insert blank page");
  ASSERT_EQ(app.doc().page_count(), 8u);
  // The width and height are taken as differences, so the test does not depend on where the box
  // has its origin.
  const inspect::Rect& blank = app.doc().info.pages[6].crop_box;
  EXPECT_EQ(blank.x1 - blank.x0, 500);
  EXPECT_EQ(blank.y1 - blank.y0, 700);

  // A page narrower than a point gives the new page a width of one point.
  App thin;
  thin.open(engine::testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0.25 500] >>"},
                                    "/Root 1 0 R"));
  thin.execute("page.insert_blank");
  // Asserted before `pages[1]` is read. If the command was refused, the status printed here tells
  // why.
  ASSERT_EQ(thin.doc().page_count(), 2u) << thin.status.value_or("");
  EXPECT_EQ(thin.doc().info.pages[1].crop_box.x1 - thin.doc().info.pages[1].crop_box.x0, 1);

  // Number Pages: the selection's lowest and highest page, the rest kept.
  App numbers;
  numbers.open(engine::testing::make_pdf(12));
  numbers.page_drafts->labels.prefix = "A-";
  numbers.page_drafts->labels.start = 7;
  // Selected pages are indices and the draft counts from 1, so {3, 6, 8} gives 4 to 9. The gaps
  // are not kept: the draft holds one range, from the lowest to the highest page.
  numbers.view().selected_pages = {3, 6, 8};
  numbers.execute("page.number");
  EXPECT_EQ(numbers.dialog->kind, Dialog::Kind::NumberPages);
  EXPECT_EQ(numbers.page_drafts->labels.first, 4u);
  EXPECT_EQ(numbers.page_drafts->labels.last, 9u);
  // With the selection gone the current page decides: index 11 gives the range 12 to 12. Prefix
  // and start, set before the first opening, survive both.
  numbers.view().selected_pages.clear();
  numbers.view().page = 11;
  numbers.execute("page.number");
  EXPECT_EQ(numbers.page_drafts->labels.first, 12u);
  EXPECT_EQ(numbers.page_drafts->labels.last, 12u);
  EXPECT_EQ(numbers.page_drafts->labels.prefix, "A-");
  EXPECT_EQ(numbers.page_drafts->labels.start, 7u);

  // Without a tab the dialog still opens on its draft as it was.
  App none;
  none.page_drafts->labels.first = 5;
  // Run directly so that the handler itself meets an App with no active tab. It may not look up a
  // document or a view here, and so has no page from which to change the range.
  run_handler(none, "page.number");
  EXPECT_EQ(none.dialog->kind, Dialog::Kind::NumberPages);
  EXPECT_EQ(none.page_drafts->labels.first, 5u);
}

TEST(DocumentCommands, BatesNumberingPutsOneTokenInTheRightFooter) {
  App app;
  app.open(engine::testing::make_pdf(2));
  app.marks_draft->present = true;
  app.marks_draft->texts[0] = "Kept";
  // The command runs twice on the same draft. The second run has to find the token that the first
  // one placed and add no other.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(app.execute("edit.bates"), CommandOutcome::ran());
    EXPECT_EQ(dialog_name(*app.dialog), "Marks(HeaderFooter)");
  }
  EXPECT_FALSE(app.marks_draft->present);
  // Box 5 is the right footer. The text in box 0 is untouched, so the token is added to the draft
  // and does not replace it.
  EXPECT_EQ(app.marks_draft->active_box, 5u);
  EXPECT_EQ(app.marks_draft->texts[0], "Kept");
  EXPECT_EQ(app.marks_draft->texts[5], "<<Bates Number#6#1##>>");
  // A token elsewhere leaves every text alone.
  app.marks_draft->texts = {"<<Bates Number#4#100##>>", "", "", "", "", "Footer"};
  // The token in box 0 has other numbers than the one the command inserts, yet it counts as
  // present. The right footer still becomes the active box, although its text stays as it was.
  app.execute("edit.bates");
  EXPECT_EQ(app.marks_draft->texts[5], "Footer");
  EXPECT_EQ(app.marks_draft->active_box, 5u);
}

// A selection of the letters "abc" of page index 2, 10 × 12 points each
// from (50, 100) of the displayed page.
void select_on_third_page(App& app) {
  // The layer is put in by hand, as no page is drawn in these tests. The selection's glyph numbers
  // refer to that layer, and both ends are included: 0 to 2 covers all three letters.
  app.view().text_layers[2] = testing::one_line("abc");
  app.view().selection = Selection{Selection::Glyphs{0, 2}, 2};
}

TEST(DocumentCommands, TextMarkupAndRedactionMarksAreMadeFromTheSelectionAtOnce) {
  App app;
  app.open(engine::testing::make_pdf(4));
  app.comment_prefs.author = "Ada";
  // Without saved styles the handler falls back on the built-in look, which the colour check below
  // relies on.
  app.comment_prefs.styles.clear();
  select_on_third_page(app);
  EXPECT_EQ(app.execute("comment.highlight"), CommandOutcome::ran());
  EXPECT_EQ(app.last_change(), "Add highlight");
  EXPECT_FALSE(app.view().selection) << "the selection is used up";
  EXPECT_EQ(app.canvas_tool, (CanvasTool{Kind::Comment, static_cast<std::uint32_t>(Tool::Highlight)}));
  ASSERT_EQ(app.doc().info.annotations.size(), 1u);
  // This refers into the document's annotation list, which the next command adds to. It is
  // therefore not read after that; later checks index the list again.
  const inspect::Annotation& made = app.doc().info.annotations[0];
  EXPECT_EQ(made.subtype, "Highlight");
  EXPECT_EQ(made.page, 2u);
  EXPECT_EQ(made.author, "Ada");
  ASSERT_TRUE(made.color);
  EXPECT_FLOAT_EQ((*made.color)[1], 0.82f) << "no saved look: the default yellow";
  ASSERT_EQ(made.quads.size(), 1u);
  // Top left, top right, bottom left, bottom right in page space.
  const std::array<float, 8> quad{50, 692, 80, 692, 50, 680, 80, 680};
  // The letters lie 100 to 112 points below the top of a page 792 points high, and page space
  // counts from the bottom: 792 - 100 = 692 and 792 - 112 = 680. Three letters of 10 points make
  // the width from 50 to 80.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(made.quads[0][i], quad[i], 0.01) << i;
  const auto props = annot::props(app.doc().editor->graph, 2, 0);
  ASSERT_TRUE(props);
  EXPECT_EQ(props->opacity, 1);
  EXPECT_FALSE(props->fill);

  // A saved look is used; a strike-out of the same text.
  select_on_third_page(app);
  // Both the colour and the opacity differ from the defaults checked above, so a handler that
  // ignored the saved style would fail on either.
  comments::CommentStyle look{Tool::StrikeOut, {0.0, 0.5, 1.0}, 0.5, 2.0, std::nullopt};
  app.comment_prefs.styles = {look};
  app.execute("comment.strikeout");
  EXPECT_EQ(app.last_change(), "Add strikethrough");
  ASSERT_EQ(app.doc().info.annotations.size(), 2u);
  EXPECT_FLOAT_EQ((*app.doc().info.annotations[1].color)[2], 1.0f);
  // The strike-out is the second annotation on page index 2, behind the highlight, hence index 1.
  EXPECT_EQ(annot::props(app.doc().editor->graph, 2, 1)->opacity, 0.5);

  // The note tool marks nothing; the redaction tool marks the selection.
  select_on_third_page(app);
  // The selection left standing by the note tool is the one the redaction command uses next, so
  // this order also shows that it is still usable.
  app.execute("comment.note");
  EXPECT_TRUE(app.view().selection);
  app.execute("redact.mark");
  EXPECT_EQ(app.last_change(), "Add redaction mark");
  EXPECT_FALSE(app.view().selection);
  EXPECT_EQ(app.doc().info.annotations.back().subtype, "Redact");
  EXPECT_EQ(app.canvas_tool, (CanvasTool{Kind::Redact, 0}));
}

TEST(DocumentCommands, HidingCommentsTogglesAndRedrawsOnlyOnAChange) {
  App app;
  const engine::DocId id = app.open(engine::testing::marked_pdf());
  for (const bool hidden : {true, false}) {
    // The planted entry serves as a marker: a redraw empties the list. It is put back on each
    // round, as an empty list would otherwise prove nothing on the second.
    app.view().page_errors[0] = "drawn before";
    app.execute("comment.hide_all");
    EXPECT_EQ(app.doc().render_config.hide_comments, hidden);
    EXPECT_TRUE(app.view().page_errors.empty()) << "drawn again";
  }
  // A tab whose document the session no longer has: nothing to change.
  app.session.close(id);
  // The tab is still there while its document is gone, so `view()` works and `doc()` would
  // dereference null. The marker surviving shows that no redraw was asked for.
  app.view().page_errors[0] = "drawn before";
  run_handler(app, "comment.hide_all");
  EXPECT_EQ(app.view().page_errors.size(), 1u);
}

TEST(DocumentCommands, ApplyingRedactionsWithoutMarksAndAFailedSecurityRemovalSayWhy) {
  // The enablement rule let it through, yet there are no marks.
  App app;
  app.open(engine::testing::make_pdf(1));
  // Through `execute` the dispatcher would refuse first, with a sentence of its own. Run directly,
  // the handler has to notice by itself that there are no marks, and open no dialog.
  run_handler(app, "redact.apply");
  EXPECT_EQ(app.status, "There are no redaction marks to apply");
  EXPECT_FALSE(app.dialog);

  // Removing security that fails shows the failure, not the promise.
  run_handler(app, "protect.remove");
  ASSERT_TRUE(app.status);
  // The status from the redaction step above is still set when this handler starts, so its mere
  // presence shows nothing; the prefix proves that it was replaced. What follows the prefix is the
  // error's own text.
  EXPECT_TRUE(app.status->starts_with("Remove security failed: ")) << *app.status;
}

// The commands whose features are not built yet, each on a document its rule
// lets through.
TEST(DocumentCommands, WaitingCommandsRefuseAndChangeNothing) {
  struct Case {
    std::string_view id;
    Doc doc;
  };
  // None waits now; a command added before its feature joins here.
  const std::vector<Case> cases;
  // Filled from the cases and used again below. While it is empty, every command with a document
  // prefix outside the window's list needs a handler.
  std::set<std::string_view> waiting;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    waiting.insert(c.id);
    App app;
    app.open(document(c.doc));
    // Taken before the command runs; an edit that was applied and then undone could leave the undo
    // list as it was, so the revision is compared instead.
    const std::uint64_t revision = app.doc().revision;
    const std::string text = "`" + std::string(c.id) + "` is not available yet";
    EXPECT_EQ(app.execute(c.id), CommandOutcome::refused(text));
    EXPECT_EQ(app.status, text);
    EXPECT_EQ(app.doc().revision, revision);
    EXPECT_FALSE(app.dialog);
    EXPECT_EQ(app.canvas_tool, CanvasTool::select());
    EXPECT_TRUE(app.reveals.empty());
    EXPECT_FALSE(app.right_panel);
    EXPECT_FALSE(app.file_dialog);
  }
  // Every document command has a handler or is one of these.
  for (const auto& row : engine::commands::table()) {
    const std::string_view id = row.id;
    const bool handled = std::ranges::any_of(chrome::document_handlers(), [&](const auto& h) { return h.id == id; });
    // A command cannot be in both lists: once it gets its handler, its waiting case has to go.
    EXPECT_FALSE(handled && waiting.contains(id)) << id;
    // Commands are sorted by the prefix of their id. Rows such as "edit.link" match no prefix
    // here, so this loop does not demand a handler for them.
    static constexpr std::string_view kDocumentGroups[] = {
        "page.",     "bookmark.", "comment.", "form.",    "sign.",      "redact.", "protect.", "export.",
        "optimize.", "ocr.",      "a11y.",    "actions.", "standards.", "doc.",    "measure."};
    const bool document_command =
        std::ranges::any_of(kDocumentGroups, [&](std::string_view group) { return id.starts_with(group); });
    // The window's own rows among them, run by the dispatcher's table.
    static constexpr std::string_view kWindowRows[] = {
        "page.rotate",     "page.rotate_ccw", "page.delete",      "page.combine",
        "comment.list",    "form.fields",     "sign.panel",       "ocr.enhance_camera",
        "comment.import",  "comment.export",  "form.import_data", "form.export_data",
        "form.merge_data", "export.docx",     "export.html",      "export.rtf"};
    // These ids are matched whole, not by prefix. A new window command that begins with one of the
    // document prefixes has to be added to the list, or the expectation below fails for it.
    if (!document_command || std::ranges::find(kWindowRows, id) != std::end(kWindowRows)) continue;
    EXPECT_TRUE(handled || waiting.contains(id)) << id << " neither runs nor waits";
  }
}

// --- Saved and read back by the peer tools ---

// qpdf's JSON of a file.
json::Value qpdf_json(const std::filesystem::path& pdf) {
  platform::RunOptions options;
  options.time_limit = std::chrono::seconds(20);
  // qpdf's error text is captured so that it can be put in the exception when the output cannot be
  // parsed.
  options.capture_errors = true;
  const auto run = platform::run_captured({"/usr/bin/qpdf", "--json", pdf.string()}, options);
  if (!run) throw std::runtime_error("qpdf did not run");
  auto parsed = json::parse(run->out);
  if (!parsed) throw std::runtime_error("qpdf gave no JSON: " + run->err);
  return std::move(*parsed);
}

// The dictionary of an object of qpdf's JSON ("7 0 R"), or the value itself
// when it is not a reference.
const json::Value& resolved(const json::Value& file, const json::Value& value) {
  // Any string is taken for a reference, so callers pass entries that hold a dictionary or a
  // reference to one, not a name such as "/R".
  const std::string* ref = value.as_string();
  if (ref == nullptr) return value;
  // In qpdf's JSON the second element of "qpdf" maps keys such as "obj:7 0 R" to objects, and a
  // dictionary sits under "value". The result points into `file`, which has to outlive it.
  return (*file["qpdf"].as_array())[1]["obj:" + *ref]["value"];
}

// Each page's dictionary, in page order.
std::vector<const json::Value*> page_dicts(const json::Value& file) {
  // The pointers lead into `file` as well, so the parsed JSON must be kept in a variable for as
  // long as the pages are used.
  std::vector<const json::Value*> pages;
  for (const json::Value& page : *file["pages"].as_array()) pages.push_back(&resolved(file, page["object"]));
  return pages;
}

// Saves the document to `path` and reads the file back with qpdf.
json::Value saved_json(App& app, engine::DocId id, const std::filesystem::path& path) {
  if (!app.save_doc_to(id, path.string())) throw std::runtime_error("not saved");
  return qpdf_json(path);
}

int exit_code(const std::vector<std::string>& argv) {
  platform::RunOptions options;
  options.time_limit = std::chrono::seconds(20);
  const auto run = platform::run_captured(argv, options);
  // A program that could not be run, or that ended without an exit code, gives -1. That matches
  // none of the codes expected below, so it cannot pass for a result.
  return run && run->exit ? run->exit->code.value_or(-1) : -1;
}

TEST(DocumentCommands, SavedHighlightBlankPageTabOrderAndRemovedSecurityReadBackByPeers) {
  const testing::TempDir dir;
  // A highlight over the line of page 3, in the default yellow.
  {
    // The text is kept in a variable so that the stream's /Length can be computed from it and
    // stays right when the text is changed.
    const std::string content = "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET";
    const auto bytes = engine::testing::pdf_of(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> "
         ">> >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "/Root 1 0 R");
    App app;
    const engine::DocId id = app.open(bytes);
    app.comment_prefs.styles.clear();
    // The same bytes are parsed a second time to get a real text layer, so the highlight rests on
    // extracted glyph positions and not on made-up ones.
    auto parsed = render::raster::parse(bytes, nullptr);
    ASSERT_TRUE(parsed);
    auto text = render::text::extract_page(*parsed, 2, render::RenderConfig::settings({}, false));
    ASSERT_TRUE(text && text->size() >= 10u);
    // Computed before the text is moved into the layer. The selection includes its last glyph,
    // hence the minus one; the size check above rules out an empty text, where it would wrap
    // around.
    const std::uint64_t last = text->size() - 1;
    app.view().text_layers[2] = std::make_shared<const render::PageText>(std::move(*text));
    app.view().selection = Selection{Selection::Glyphs{0, last}, 2};
    app.execute("comment.highlight");
    const std::filesystem::path saved = dir / "highlight.pdf";
    const json::Value file = saved_json(app, id, saved);
    const auto pages = page_dicts(file);
    ASSERT_EQ(pages.size(), 3u);
    std::vector<const json::Value*> highlights;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      // A page without annotations has no such array and is skipped. Every page is searched, so a
      // highlight that landed on the wrong one is reported as such.
      const json::Array* annots = (*pages[p])["/Annots"].as_array();
      if (annots == nullptr) continue;
      for (const json::Value& a : *annots) {
        const json::Value& dict = resolved(file, a);
        // qpdf writes a PDF name as a string with its slash.
        if (dict["/Subtype"] == json::Value("/Highlight")) {
          EXPECT_EQ(p, 2u);
          highlights.push_back(&dict);
        }
      }
    }
    ASSERT_EQ(highlights.size(), 1u);
    const json::Array& colour = *(*highlights[0])["/C"].as_array();
    ASSERT_EQ(colour.size(), 3u);
    EXPECT_NEAR(colour[0].as_f64().value_or(-1), 1, 1e-6);
    EXPECT_NEAR(colour[1].as_f64().value_or(-1), 0.82, 1e-6);
    EXPECT_NEAR(colour[2].as_f64().value_or(-1), 0, 1e-6);
    const json::Array& q = *(*highlights[0])["/QuadPoints"].as_array();
    ASSERT_EQ(q.size(), 8u);
    std::vector<double> xs, ys;
    // The numbers alternate between x and y. Only the extremes are compared later, so the order of
    // the four corners does not matter here.
    for (std::size_t i = 0; i < 8; ++i) (i % 2 == 0 ? xs : ys).push_back(q[i].as_f64().value_or(-1));

    const std::filesystem::path boxes = dir / "words.html";
    // pdftotext writes a box for each word of page 3, which gives a measure of the text that does
    // not come from the code under test.
    testing::peer_output({"/usr/bin/pdftotext", "-f", "3", "-l", "3", "-bbox", saved.string(), boxes.string()});
    const std::string html = testing::read_all(boxes);
    const std::regex word(R"re(xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">(\w+)<)re");
    double left = 1e9, right = -1e9, top = -1e9, bottom = 1e9;
    int words = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
      ++words;
      left = std::min(left, std::stod((*it)[1]));
      right = std::max(right, std::stod((*it)[3]));
      // pdftotext measures y downwards from the top of the page and the quads count upwards from
      // the bottom, so yMin gives the upper edge: on this page 792 points high, a yMin of 80 would
      // become 712.
      top = std::max(top, 792 - std::stod((*it)[2]));
      bottom = std::min(bottom, 792 - std::stod((*it)[4]));
    }
    // "Hello" and "world". The count also guards the limits: had the pattern matched nothing, they
    // would still hold their starting values.
    ASSERT_EQ(words, 2) << html;
    // One point of tolerance, as the two programs work out the height and width of the text
    // separately.
    EXPECT_NEAR(*std::ranges::min_element(xs), left, 1);
    EXPECT_NEAR(*std::ranges::max_element(xs), right, 1);
    EXPECT_NEAR(*std::ranges::max_element(ys), top, 1);
    EXPECT_NEAR(*std::ranges::min_element(ys), bottom, 1);
  }
  // A blank page after the selection {2, 5} of seven pages, of page 6's size.
  {
    App app;
    const engine::DocId id = app.open(seven_pages());
    app.view().selected_pages = {2, 5};
    app.execute("page.insert_blank");
    const std::filesystem::path saved = dir / "blank.pdf";
    ASSERT_TRUE(app.save_doc_to(id, saved.string()));
    // The sizes are read by pdfinfo from the saved file, so they show what was written and not
    // what the application holds in memory.
    const auto sizes = testing::pdfinfo_page_sizes(saved);
    ASSERT_EQ(sizes.size(), 8u);
    EXPECT_EQ(sizes[6], sizes[5]);
    EXPECT_EQ(sizes[6], (std::pair<double, double>{500, 700}));
  }
  // Tab order by rows on every page.
  {
    App app;
    const engine::DocId id = app.open(engine::testing::form_pdf());
    app.execute("form.tab_order.row");
    const json::Value file = saved_json(app, id, dir / "tabs.pdf");
    const auto pages = page_dicts(file);
    ASSERT_EQ(pages.size(), 2u);
    // In a page's /Tabs entry /R stands for row order. Both pages are checked because the command
    // is to set every page, not just the current one.
    for (const json::Value* page : pages) EXPECT_EQ((*page)["/Tabs"], json::Value("/R"));
  }
  // Security removed from a copy qpdf encrypted, opened with its owner
  // password.
  {
    const std::filesystem::path plain = dir / "plain.pdf";
    const cos::SharedBuffer bytes = engine::testing::make_pdf(2);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before qpdf reads it.
    std::ofstream(plain, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    const std::filesystem::path locked = dir / "locked.pdf";
    const int encrypted = exit_code(
        {"/usr/bin/qpdf", "--encrypt", "u", "o", "256", "--modify=none", "--", plain.string(), locked.string()});
    // qpdf ends with 3 when it wrote the file but had warnings, which is good enough for a test
    // input.
    ASSERT_TRUE(encrypted == 0 || encrypted == 3);
    const std::string locked_bytes = testing::read_all(locked);
    App app;
    const engine::DocId id =
        app.open(std::make_shared<const cos::Buffer>(locked_bytes.begin(), locked_bytes.end()), "o");
    // The document was opened with the owner password "o"; with "u" the dispatcher would refuse
    // this command.
    app.execute("protect.remove");
    EXPECT_EQ(app.status, "Security will be removed when you save");
    const std::filesystem::path saved = dir / "open.pdf";
    ASSERT_TRUE(app.save_doc_to(id, saved.string()));
    // With this option qpdf answers through its exit code: 0 for an encrypted file, 2 for one that
    // is not.
    EXPECT_EQ(exit_code({"/usr/bin/qpdf", "--is-encrypted", saved.string()}), 2) << "not encrypted";
    // The check has to end with 0, so even warnings about the saved file fail the test, unlike for
    // the input made above.
    EXPECT_EQ(exit_code({"/usr/bin/qpdf", "--check", saved.string()}), 0);
  }
}

}  // namespace
}  // namespace tavrel::desktop
