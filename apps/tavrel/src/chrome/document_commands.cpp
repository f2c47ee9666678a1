/*
 * Binds the ids of the document commands to their handlers in one constant table, which handler_of
 * searches after the window's own. A handler typically applies an edit at once, arms a canvas
 * tool, or prepares a draft and opens the dialog that shows it. Handlers take no arguments besides
 * the app: the page commands read app.pages, which execute_unguarded fills with the selected
 * pages, or the current one, just before the call. Tools and dialogs live in single slots of the
 * app, so each command replaces what the one before it left there. Exceptions are not caught here
 * but in TavrelApp::execute, which tries to undo the edits made so far.
 */
#include "chrome/document_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "a11y/alt_text.h"
#include "a11y/checker.h"
#include "actions/wizard_state.h"
#include "app/tavrel_app.h"
#include "canvas/area/canvas.h"
#include "comments/tool_choice.h"
#include "comments/tools/canvas_plugs.h"
#include "fill_sign/fill_sign.h"
#include "forms/fill/form_view.h"
#include "forms/prepare/prepare_commands.h"
#include "forms/tab_order.h"
#include "marks/marks_draft.h"
#include "measure/measure_view.h"
#include "optimize/optimize_ui.h"
#include "page_dialogs/page_actions.h"
#include "page_dialogs/page_drafts.h"
#include "panels/workspace/regions.h"
#include "pdfa/pdfa_state.h"
#include "preferences/js_ui.h"
#include "print/print_state.h"
#include "protect/protect_draft.h"
#include "redaction/redaction.h"
#include "ui/i18n.h"

namespace tavrel::desktop::chrome {
namespace {

namespace i18n = ui::i18n;
using Kind = CanvasTool::Kind;
using engine::commands::MarkKind;

// The active tab's document, when the session has it.
engine::Document* active_document(TavrelApp& app) {
  const auto id = app.active_doc();
  return id ? app.session.get(*id) : nullptr;
}

// The active document's page count; 1 when the session does not have it.
std::size_t page_count_or_one(TavrelApp& app) {
  const engine::Document* doc = active_document(app);
  return doc != nullptr ? doc->page_count() : 1;
}

// Every page of the active document; none when the session does not have it.
engine::Pages every_page(TavrelApp& app) {
  const engine::Document* doc = active_document(app);
  engine::Pages pages(doc != nullptr ? doc->page_count() : 0);
  // Page indices count from 0: a document of three pages gives 0, 1, 2.
  std::iota(pages.begin(), pages.end(), engine::PageIndex{0});
  return pages;
}

// The tools panel shows a group of the tool catalogue.
void reveal_group(TavrelApp& app, std::string_view group) {
  app.selected_tool = LeftPanel{std::string(group)};
  app.reveal_tools();
}

// The app has one dialog slot, so opening a dialog replaces the one set before. Handlers fill the
// dialog's draft themselves; nothing is reset here.
void open(TavrelApp& app, Dialog dialog) { app.dialog = dialog; }

// The form focus goes, and with it typing that is not an edit yet.
void drop_form_focus(TavrelApp& app) {
  if (DocView* view = active_view(app)) {
    view->form_view->focus.reset();
    // Cleared together with the focus, so that the flag does not claim typing in a field that no
    // longer has the focus.
    view->form_view->typing = false;
  }
}

// The active view's text selection as marked text, taken out of the view;
// none without a selection that gives quadrilaterals.
std::optional<TextMark> take_selection(TavrelApp& app) {
  DocView* view = active_view(app);
  const engine::Document* doc = active_document(app);
  if (view == nullptr || doc == nullptr) return std::nullopt;
  auto mark = view->selection_quads(doc->info.pages);
  // Cleared only when quadrilaterals came back; a selection that gives none stays in the view.
  // Callers therefore own the only copy of the mark and have to use it.
  if (mark) view->selection.reset();
  return mark;
}

// --- Pages ---

// A blank page after the last page of the list, of that page's size.
void insert_blank(TavrelApp& app) {
  const engine::Document* doc = active_document(app);
  if (doc == nullptr || app.pages.empty()) return;
  // The selected pages arrive in the order of the view's selection. With indices 2 and 5 selected,
  // p is 5 and the blank page goes in at index 6; page 2 plays no part.
  const std::size_t p = app.pages.back();
  if (p >= doc->info.pages.size()) return;
  const inspect::Rect& box = doc->info.pages[p].crop_box;
  // The absolute value allows for a box whose corners are given in reverse order, and the minimum
  // of 1 keeps a box without width or height from asking for an empty page. A box from x 0 to x
  // 612 gives 612; one from 50 to 50 gives 1.
  const double width = std::max(std::abs(static_cast<double>(box.x1) - box.x0), 1.0);
  const double height = std::max(std::abs(static_cast<double>(box.y1) - box.y0), 1.0);
  app.apply_edit(engine::Edit::InsertBlankPage{p + 1, width, height});
}

void rotate_dialog(TavrelApp& app) {
  // Only the end of the range and the kind of range are set anew; the rest of the draft stays as
  // it was. Without an active view the dialog opens on the draft unchanged.
  if (const DocView* view = active_view(app)) {
    app.page_drafts->rotate.to = page_count_or_one(app);
    app.page_drafts->rotate.range =
        view->selected_pages.empty() ? RotateDraft::Range::All : RotateDraft::Range::Selection;
  }
  open(app, Dialog{Dialog::Kind::RotatePages});
}

// Number Pages over the selection, else the current page; the prefix, start
// and style stay as last used.
void number_pages(TavrelApp& app) {
  if (const DocView* view = active_view(app)) {
    const bool none = view->selected_pages.empty();
    // The draft counts pages from 1 and holds just a first and a last page, so a selection with
    // gaps becomes one run: indices 2, 4 and 7 give 3 to 8, with the unselected pages between them
    // included.
    app.page_drafts->labels.first = (none ? view->page : *view->selected_pages.begin()) + 1;
    app.page_drafts->labels.last = (none ? view->page : *view->selected_pages.rbegin()) + 1;
  }
  open(app, Dialog{Dialog::Kind::NumberPages});
}

// --- Comments ---

// Arms a comment tool; a text-markup tool marks the selected text at once.
template <std::uint32_t Choice>
void comment_tool(TavrelApp& app) {
  // The choice is a template parameter because the handler table holds plain functions that
  // receive nothing but the app; each instantiation carries its own tool number. The table pairs
  // comment_tool<N> with kToolCommands[N], so the order of that list decides which tool a command
  // arms.
  comments::remember_choice(app.comment_prefs, Choice);
  app.canvas_tool = {Kind::Comment, Choice};
  // Unless the user closed the inspector on the Comments page.
  if (!app.right_panel && !app.comments_panel_closed) app.choose_right_panel(RightPanel::Comments);
  // This reads the tool armed above, so the assignment has to come first. For a tool that is not
  // text markup the handler ends here and leaves the selection alone.
  const auto markup = canvas::markup_tool(app.canvas_tool);
  if (!markup) return;
  // Marking the selection does not disarm the tool, which stays chosen for further text.
  if (auto mark = take_selection(app)) {
    app.apply_edit(canvas::markup_edit(app.comment_prefs, markup->first, markup->second, std::move(*mark)));
  }
}

void hide_comments(TavrelApp& app) {
  DocView* view = active_view(app);
  if (view == nullptr) return;
  const engine::Document* doc = app.session.get(view->doc_id);
  // The command is a toggle: it asks for the opposite of the document's present setting, and for
  // hiding when the session does not have the document.
  const bool hide = doc == nullptr || !doc->render_config.hide_comments;
  // The rendered content is dropped only when the session reports true; otherwise the view keeps
  // what it has drawn.
  if (app.session.set_hide_comments(view->doc_id, hide)) view->invalidate_content();
}

// --- Forms ---

constexpr std::uint32_t field(std::string_view name) { return *tool_choice(kFieldTools, name); }
// Used below in template arguments and constants, so the name is looked up while compiling. A name
// missing from the table has no value to dereference there and stops the build instead of arming a
// wrong tool.
constexpr std::uint32_t fill(std::string_view name) { return *tool_choice(kFillTools, name); }

// The field tools' names in the hint, by choice.
constexpr std::array<std::string_view, kFieldTools.size()> kFieldToolNames = {
    "Text field", "Checkbox",    "Radio button", "List box",         "Drop-down list",
    "Button",     "Image field", "Date field",   "Digital signature"};

// K is both the tool's choice number and the index into kFieldToolNames, so that array must keep
// the order of kFieldTools; K = 3, for example, announces "List box". A tool added to kFieldTools
// without a name here would get an empty one in the hint.
template <std::uint32_t K>
void field_tool(TavrelApp& app) {
  app.canvas_tool = {Kind::FormField, K};
  reveal_group(app, "form");
  // Typing that has not become an edit is discarded, not committed, when the user turns from
  // filling in fields to adding them.
  drop_form_focus(app);
  // Held in a local because the view passed to the notice refers to this text and needs it alive
  // during the call.
  const ui::CowText name = i18n::in_sentence(i18n::t(kFieldToolNames[K]));
  app.notify_fmt("Click on the page to add a {tool}, or drag to set its size", {{"tool", name.view()}});
}

void tab_order(TavrelApp& app, forms::TabOrder order) {
  // The order applies to the whole document, whatever pages are selected. It travels as a byte, so
  // the numeric values of forms::TabOrder are part of the edit's meaning and cannot be rearranged
  // on this side alone.
  app.apply_edit(engine::Edit::SetTabOrder{every_page(app), static_cast<std::uint8_t>(order)});
}

// --- Signing ---

// A Fill & Sign tool; the signature and initials tools first have the user
// make what they place when none is saved.
template <std::uint32_t F>
void fill_tool(TavrelApp& app) {
  // The tool is armed before the check for a saved signature, so it is already chosen while the
  // user is still being asked to make one.
  app.canvas_tool = {Kind::FillSign, F};
  constexpr bool initials = F == fill("initials");
  // Decided while compiling: the other fill tools contain no check at all. The flag then selects
  // the slot, true for initials and false for the signature, and tells the pad which of them to
  // make.
  if constexpr (F == fill("signature") || initials) {
    if (!app.signatures->slot(initials)) {
      app.requests.push(asks::SignaturePad{initials, app.comment_author()});
    }
  }
}

// The pad on the saved signature or initials, or on a new one.
void change_saved(TavrelApp& app, bool initials) {
  // Opens the pad directly, whether or not something is saved, where fill_tool queues a request
  // and does so only for an empty slot.
  fill_sign::open_pad(app.room(), initials, app.comment_author(), true);
}

void signature_tool(TavrelApp& app, bool certify) {
  // The choice number carries the kind of signature to the canvas: 1 to certify, 0 for an ordinary
  // one. Nothing is signed until an area has been drawn.
  app.canvas_tool = {Kind::Sign, certify ? 1u : 0u};
  app.notify_tr("Drag to draw the area where the signature should appear.");
}

void validate_signatures(TavrelApp& app) {
  const engine::SharedTrustStore& trusted = app.session.trusted_certificates();
  // No check is called by name: the session is given the certificates it already has, or an empty
  // store when it has none, so the set of trusted certificates does not change. The panel is shown
  // afterwards.
  app.session.set_trusted_certificates(trusted ? *trusted : engine::TrustStore{});
  app.choose_right_panel(RightPanel::Signatures);
}

// --- Redaction and security ---

void mark_for_redaction(TavrelApp& app) {
  app.canvas_tool = {Kind::Redact, 0};
  reveal_group(app, "redact");
  if (auto mark = take_selection(app)) {
    // The page and the quadrilaterals are separate members, so moving the latter out does not
    // disturb the former, in whatever order the arguments are evaluated.
    app.apply_edit(app.redact_drafts->prefs.mark(mark->page, std::move(mark->quads), app.comment_author()));
  }
}

void redact_pages(TavrelApp& app) {
  if (const DocView* view = active_view(app)) {
    // The draft counts from 1. On index 4 of a ten-page document the range is prefilled as 5 to
    // 10, while the current page alone is what starts out chosen.
    app.redact_drafts->pages.from = view->page + 1;
    app.redact_drafts->pages.to = page_count_or_one(app);
    app.redact_drafts->pages.current_page = true;
  }
  open(app, Dialog{Dialog::Kind::RedactPages});
}

void apply_redactions(TavrelApp& app) {
  const engine::Document* doc = active_document(app);
  // Only a document with at least one mark gets the dialog; a document the session does not have
  // ends in the same notice as one without marks.
  if (doc != nullptr && doc->redaction_marks() > 0) return open(app, Dialog{Dialog::Kind::RedactApply});
  app.notify_tr("There are no redaction marks to apply");
}

// A fresh draft every time; what was typed last is wiped first.
void protect_with_password(TavrelApp& app) {
  app.protect_draft->forget();
  open(app, Dialog{Dialog::Kind::Protect});
}

void remove_security(TavrelApp& app) {
  // The notice depends on the result of the edit, so a refused edit is not followed by word of
  // success.
  if (app.apply_edit(engine::Edit::RemoveSecurity{})) app.notify_tr("Security will be removed when you save");
}

// --- Actions and page content ---

void action_wizard(TavrelApp& app, std::optional<std::string> selected) {
  // An edit left open in the wizard is dropped each time. The selected action changes only when
  // the caller names one, so the plain wizard command comes back to the last choice.
  app.action_wizard->edit.reset();
  if (selected) app.action_wizard->selected = std::move(selected);
  open(app, Dialog{Dialog::Kind::ActionWizard});
}

void marks_dialog(TavrelApp& app, MarkKind kind, bool present) {
  // One draft serves headers and footers, watermarks and backgrounds, so this flag has to be
  // written at every opening. The update commands pass true and the adding ones false; a stale
  // value would carry over from another kind.
  app.marks_draft->present = present;
  open(app, Dialog::marks(kind));
}

void remove_marks(TavrelApp& app, MarkKind kind) {
  // The kind goes to the engine as a byte, so the values of MarkKind must agree on both sides.
  app.apply_edit(engine::Edit::RemoveMarks{static_cast<std::uint8_t>(kind)});
}

// The Bates token goes into the right-hand footer unless a text has one.
void bates(TavrelApp& app) {
  marks_ui::MarksDraft& draft = app.marks_draft;
  draft.present = false;
  // Only the start of the token is compared, so a Bates token with other settings also counts and
  // is left as the user wrote it.
  const bool has_token =
      std::ranges::any_of(draft.texts, [](const std::string& text) { return text.contains("<<Bates"); });
  // Index 5 is the right-hand footer. Its former text is replaced, not extended.
  if (!has_token) draft.texts[5] = "<<Bates Number#6#1##>>";
  // The right-hand footer becomes the active box even when the token was found in another text.
  draft.active_box = 5;
  open(app, Dialog::marks(MarkKind::HeaderFooter));
}

// The measuring room handles its commands itself.
constexpr std::string_view kMeasureCommands[] = {"measure.distance", "measure.perimeter", "measure.area",
                                                 "measure.scale",    "measure.info",      "measure.snap",
                                                 "measure.export"};
// The table uses the same index for the command's id and for this parameter, so the name handed to
// the measuring code is the id that was asked for.
template <std::size_t I>
void measure_command(TavrelApp& app) {
  measure_ui::command(app.room(), app.canvas_tool, kMeasureCommands[I]);
}

// clang-format off
constexpr HandlerRow kDocumentHandlers[] = {
    // Pages.
    {"page.duplicate", [](TavrelApp& a) { a.apply_edit(engine::Edit::DuplicatePages{a.pages}); }},
    {"page.insert_blank", insert_blank},
    {"page.rotate_dialog", rotate_dialog},
    {"page.organize", [](TavrelApp& a) { if (DocView* v = active_view(a)) v->organize = !v->organize; }},
    {"page.crop", [](TavrelApp& a) {
       a.canvas_tool = {Kind::Crop, 0};
       a.notify_tr("Drag a rectangle on a page to crop it; double-click a page for Set Page Boxes");
     }},
    {"page.boxes", [](TavrelApp& a) {
       // Marks the draft as not loaded, so that box values from an earlier opening are not taken
       // for those of the present page.
       a.page_drafts->boxes.loaded_kind = BoxesDraft::kNotLoaded;
       open(a, Dialog{Dialog::Kind::PageBoxes});
     }},
    {"page.insert", [](TavrelApp& a) { a.insert_from_file_at(std::nullopt); }},
    {"page.replace", [](TavrelApp& a) { page_dialogs::replace_pages_dialog(a.room()); }},
    {"page.split", [](TavrelApp& a) { open(a, Dialog{Dialog::Kind::Split}); }},
    {"page.extract", [](TavrelApp& a) { page_dialogs::open_extract_dialog(a.room()); }},
    {"page.number", number_pages},
    {"page.copy", [](TavrelApp& a) { a.copy_pages(false); }},
    {"page.cut", [](TavrelApp& a) { a.copy_pages(true); }},
    {"page.paste", [](TavrelApp& a) { a.paste_pages(); }},
    // Bookmarks.
    {"bookmark.add", [](TavrelApp& a) { a.requests.call(asks::Bookmark{{panels::BmAction::Kind::New}}); }},
    {"bookmark.from_structure",
     [](TavrelApp& a) { a.requests.call(asks::Bookmark{{panels::BmAction::Kind::FromStructure}}); }},
    // Comments.
    {comments::kToolCommands[0], comment_tool<0>},
    {comments::kToolCommands[1], comment_tool<1>},
    {comments::kToolCommands[2], comment_tool<2>},
    {comments::kToolCommands[3], comment_tool<3>},
    {comments::kToolCommands[4], comment_tool<4>},
    {comments::kToolCommands[5], comment_tool<5>},
    {comments::kToolCommands[6], comment_tool<6>},
    {comments::kToolCommands[7], comment_tool<7>},
    {comments::kToolCommands[8], comment_tool<8>},
    {comments::kToolCommands[9], comment_tool<9>},
    {comments::kToolCommands[10], comment_tool<10>},
    {comments::kToolCommands[11], comment_tool<11>},
    {comments::kToolCommands[12], comment_tool<12>},
    {comments::kToolCommands[13], comment_tool<13>},
    {comments::kToolCommands[14], comment_tool<14>},
    {comments::kToolCommands[15], comment_tool<15>},
    {comments::kToolCommands[16], comment_tool<16>},
    {comments::kToolCommands[17], comment_tool<17>},
    {comments::kToolCommands[18], comment_tool<18>},
    {"comment.flatten", [](TavrelApp& a) { a.apply_edit(engine::Edit::Flatten{true, false}); }},
    {"comment.stamp", [](TavrelApp& a) { reveal_group(a, "stamp"); }},
    {"comment.hide_all", hide_comments},
    {"comment.summarize", [](TavrelApp& a) { open(a, Dialog{Dialog::Kind::SummarizeComments}); }},
    // Measuring.
    {kMeasureCommands[0], measure_command<0>},
    {kMeasureCommands[1], measure_command<1>},
    {kMeasureCommands[2], measure_command<2>},
    {kMeasureCommands[3], measure_command<3>},
    {kMeasureCommands[4], measure_command<4>},
    {kMeasureCommands[5], measure_command<5>},
    {kMeasureCommands[6], measure_command<6>},
    // Forms.
    {"form.clear", [](TavrelApp& a) {
       // The focus goes before the reset, so that half-typed text cannot be committed afterwards
       // into a field that has just been cleared.
       drop_form_focus(a);
       a.apply_edit(engine::Edit::ResetForm{std::nullopt});
     }},
    {"form.flatten", [](TavrelApp& a) {
       // Here typing is committed, not dropped, because flattened fields can no longer take it.
       // When the commit returns false, nothing is flattened.
       if (a.commit_form_typing()) a.apply_edit(engine::Edit::Flatten{false, true});
     }},
    {"form.detect", [](TavrelApp& a) { js_ui::detect_fields(a.room()); }},
    // A document without fields gets the ones detected in it.
    {"form.prepare", [](TavrelApp& a) {
       reveal_group(a, "form");
       a.choose_right_panel(RightPanel::Fields);
       const engine::Document* doc = a.room().document();
       // Fields that were never set and an empty list both count as having none. With even one
       // field present, detection does not run, so opening the tools again adds nothing to a
       // prepared form.
       if (doc != nullptr && (!doc->fields || doc->fields->empty())) js_ui::detect_fields(a.room());
     }},
    {"form.tab_order.row", [](TavrelApp& a) { tab_order(a, forms::TabOrder::Rows); }},
    {"form.tab_order.column", [](TavrelApp& a) { tab_order(a, forms::TabOrder::Columns); }},
    {"form.tab_order.structure", [](TavrelApp& a) { tab_order(a, forms::TabOrder::Structure); }},
    {"form.field.properties", [](TavrelApp& a) { prepare::field_properties(a.room()); }},
    {"form.add.text", field_tool<field("text")>},
    {"form.add.checkbox", field_tool<field("checkbox")>},
    {"form.add.radio", field_tool<field("radio")>},
    {"form.add.combo", field_tool<field("combo")>},
    {"form.add.list", field_tool<field("list")>},
    {"form.add.button", field_tool<field("button")>},
    {"form.add.image", field_tool<field("image")>},
    {"form.add.date", field_tool<field("date")>},
    {"form.add.signature", field_tool<field("signature")>},
    // Signing and Fill & Sign.
    {"sign.digital", [](TavrelApp& a) { signature_tool(a, false); }},
    {"sign.certify", [](TavrelApp& a) { signature_tool(a, true); }},
    {"sign.certify_invisible",
     [](TavrelApp& a) { a.start_signing(a.active && *a.active < a.tabs.size() ? a.tabs[*a.active].page : 0, std::nullopt, std::nullopt, true,
                     2);
     }},
    {"sign.validate", validate_signatures},
    {"sign.fill.text", fill_tool<fill("text")>},
    {"sign.fill.check", fill_tool<fill("check")>},
    {"sign.fill.cross", fill_tool<fill("cross")>},
    {"sign.fill.dot", fill_tool<fill("dot")>},
    {"sign.fill.line", fill_tool<fill("line")>},
    {"sign.fill.date", fill_tool<fill("date")>},
    {"sign.fill.signature", fill_tool<fill("signature")>},
    {"sign.fill.initials", fill_tool<fill("initials")>},
    {"sign.fill.signature.change", [](TavrelApp& a) { change_saved(a, false); }},
    {"sign.fill.initials.change", [](TavrelApp& a) { change_saved(a, true); }},
    {"sign.fill.signature.remove", [](TavrelApp& a) { a.signatures->signature.reset(); }},
    {"sign.fill.initials.remove", [](TavrelApp& a) { a.signatures->initials.reset(); }},
    // Redaction and security.
    {"redact.mark", mark_for_redaction},
    {"redact.pages", redact_pages},
    {"redact.search", [](TavrelApp& a) {
       // Forgets the count of the last search, which would otherwise stand in the newly opened
       // dialog as if it belonged to this one.
       a.redact_search->last_count.reset();
       open(a, Dialog{Dialog::Kind::RedactSearch});
     }},
    {"redact.properties", [](TavrelApp& a) { open(a, Dialog{Dialog::Kind::RedactProps}); }},
    {"redact.apply", apply_redactions},
    {"redact.clear", [](TavrelApp& a) { a.apply_edit(engine::Edit::ClearRedactionMarks{}); }},
    {"redact.sanitize", [](TavrelApp& a) { open(a, Dialog{Dialog::Kind::Sanitize}); }},
    {"protect.password", protect_with_password},
    {"protect.remove", remove_security},
    {"protect.remove_hidden", [](TavrelApp& a) { redact_ui::open_remove_hidden(a.room()); }},
    {"protect.properties", [](TavrelApp& a) { open(a, Dialog::properties(PropertiesTab::Security)); }},
    {"print.dialog", [](TavrelApp& a) { print_ui::open_print(a.room()); }},
    // Export, optimisation, recognition, accessibility, actions, standards.
    {"export.image", [](TavrelApp& a) { open(a, Dialog::export_of(ExportKind::Image)); }},
    {"export.text", [](TavrelApp& a) { open(a, Dialog::export_of(ExportKind::Text)); }},
    {"export.all_images", [](TavrelApp& a) { open(a, Dialog::export_of(ExportKind::AllImages)); }},
    {"optimize.reduce", [](TavrelApp& a) { optimize_ui::reduce_file_size(a.room()); }},
    {"optimize.advanced", [](TavrelApp& a) { open(a, Dialog{Dialog::Kind::Optimize}); }},
    // A tool of the catalogue judged as the PDF Optimizer.
    {"optimize.audit", [](TavrelApp& a) { optimize_ui::open_space_audit(a.room()); }},
    {"ocr.recognize", [](TavrelApp& a) { open(a, Dialog{Dialog::Kind::RecognizeText}); }},
    {"ocr.recognize_batch", [](TavrelApp& a) { a.pick_files(FileUse::Recognize, true); }},
    {"a11y.reading_options", [](TavrelApp& a) { open(a, Dialog::properties(PropertiesTab::Advanced)); }},
    {"a11y.check", [](TavrelApp& a) { a11y_ui::check_command(a.room()); }},
    {"a11y.report", [](TavrelApp& a) { a11y_ui::show_report(a.room()); }},
    {"a11y.alt_text", [](TavrelApp& a) { a11y_ui::start_alt_text(a.room()); }},
    {"actions.wizard", [](TavrelApp& a) { action_wizard(a, std::nullopt); }},
    {"actions.distribution", [](TavrelApp& a) { action_wizard(a, "Prepare for Distribution"); }},
    {"actions.optimize_scans", [](TavrelApp& a) { action_wizard(a, "Optimize Scanned Documents"); }},
    {"standards.pdfa", [](TavrelApp& a) {
       // The result of an earlier run is dropped before the dialog opens, as it may concern
       // another document or an older state of this one.
       a.pdfa->result.reset();
       open(a, Dialog{Dialog::Kind::PdfA});
     }},
    {"doc.compare", [](TavrelApp& a) { open(a, Dialog{Dialog::Kind::CompareFiles}); }},
    // Page content.
    {"edit.text", [](TavrelApp& a) {
       a.canvas_tool = {Kind::AddText, 0};
       reveal_group(a, "edit");
     }},
    {"edit.image", [](TavrelApp& a) { a.requests.push(asks::AddImage{}); }},
    {"edit.edit_text", [](TavrelApp& a) {
       a.canvas_tool = {Kind::EditText, 0};
       reveal_group(a, "edit");
       a.notify_tr("Click text or an image to edit it");
     }},
    {"edit.link", [](TavrelApp& a) {
       a.canvas_tool = {Kind::Link, 0};
       a.notify_tr("Drag a rectangle to create a link; double-click a link to edit it");
     }},
    {"edit.remove_links", [](TavrelApp& a) { a.apply_edit(engine::Edit::RemoveAllLinks{std::nullopt}); }},
    {"edit.bates", bates},
    {"edit.header_footer", [](TavrelApp& a) { marks_dialog(a, MarkKind::HeaderFooter, false); }},
    {"edit.header_footer.update", [](TavrelApp& a) { marks_dialog(a, MarkKind::HeaderFooter, true); }},
    {"edit.header_footer.remove", [](TavrelApp& a) { remove_marks(a, MarkKind::HeaderFooter); }},
    {"edit.watermark", [](TavrelApp& a) { marks_dialog(a, MarkKind::Watermark, false); }},
    {"edit.watermark.update", [](TavrelApp& a) { marks_dialog(a, MarkKind::Watermark, true); }},
    {"edit.watermark.remove", [](TavrelApp& a) { remove_marks(a, MarkKind::Watermark); }},
    {"edit.background", [](TavrelApp& a) { marks_dialog(a, MarkKind::Background, false); }},
    {"edit.background.update", [](TavrelApp& a) { marks_dialog(a, MarkKind::Background, true); }},
    {"edit.background.remove", [](TavrelApp& a) { remove_marks(a, MarkKind::Background); }},
};
// clang-format on

}  // namespace

// Relies on app.active being a valid index whenever there is an active document. The pointer leads
// into app.tabs, so fetch it again after anything that may open, close or reorder tabs.
DocView* active_view(TavrelApp& app) { return app.active_doc() ? &app.tabs[*app.active] : nullptr; }

// The span covers a constant table that lasts as long as the program. handler_of takes the first
// match and looks through the window's own table before this one, so an id repeated here would
// never reach its second handler.
std::span<const HandlerRow> document_handlers() { return kDocumentHandlers; }

}  // namespace tavrel::desktop::chrome
