/*
 * Holds the command table and the tool catalogue to literal copies written out as text, so that a
 * change to either must be made here as well. Small helpers turn rules, accent colours and
 * availability states into the same text, and the tests walk the real data and the expected rows
 * side by side in order. Other tests evaluate each kind of enablement rule against sets of
 * document facts, and check lookups, shortcut labels and the labels of undo and redo. The two
 * halves meet where catalogue entries that are ready must lead to a command in the table. Nothing
 * here opens a document: the facts are filled in by hand.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/catalog.h"
#include "engine/commands.h"

namespace tavrel::engine {
namespace {

using commands::CommandSpec;
using commands::DocumentFacts;
using commands::Enablement;
using commands::MarkKind;

// Gives a rule the text used in the rule column of kExpected and in RuleCase::enabled, so the
// tests can compare and print rules as strings. Only HasMark carries a further value, which goes
// in brackets: a watermark rule becomes HasMark(Watermark).
std::string rule_name(const Enablement& rule) {
  // The cast enum value is the index, so the names must stand in the order of Enablement::Kind,
  // one for each: Always is 0, HasMark 9 and CoverPage 14. A kind added in the middle of the enum
  // needs its name at the same place here, or the names after it shift by one.
  static constexpr std::string_view kNames[] = {"Always",    "Document",    "Organize",  "Modify",        "Annotate",
                                                "FillForms", "HasComments", "HasFields", "HasRedactions", "HasMark",
                                                "Security",  "Encrypted",   "CanUndo",   "CanRedo",       "CoverPage"};
  std::string name(kNames[static_cast<int>(rule.kind)]);
  if (rule.kind == Enablement::Kind::HasMark) {
    // Indexed by the cast MarkKind in the same way, so the order must follow that enum.
    static constexpr std::string_view kMarks[] = {"HeaderFooter", "Watermark", "Background"};
    name += "(" + std::string(kMarks[static_cast<int>(rule.mark)]) + ")";
  }
  return name;
}

// One command as plain text. The strings are views of literals, which lets the whole array be
// constexpr. An empty menu or shortcut means that the command has none.
struct Row {
  // The columns share one type and are filled by position, so two swapped values in a row still
  // compile; the mistake only shows when the test runs.
  std::string_view menu, id, label, icon, shortcut, mac_shortcut, rule;
};

// The whole table, row by row in its order.
// clang-format off
constexpr Row kExpected[] = {
      {"File", "file.open", "Open…", "folder-open", "Ctrl+O", "⌘O", "Always"},
      {"File", "file.open_recent", "Open Recent", "clock", "", "", "Always"},
      {"", "file.clear_recent", "Clear Recent Files", "trash-2", "", "", "Always"},
      {"File", "file.pin_folder", "Pin folder to Home…", "folder-plus", "", "", "Always"},
      {"File", "create.blank", "New blank PDF", "file-plus-2", "", "", "Always"},
      {"", "measure.distance", "Measure distance", "ruler", "", "", "Annotate"},
      {"", "measure.perimeter", "Measure perimeter", "ruler", "", "", "Annotate"},
      {"", "measure.area", "Measure area", "ruler", "", "", "Annotate"},
      {"", "measure.scale", "Set measurement scale", "ruler", "", "", "Annotate"},
      {"", "measure.info", "Measurement information", "ruler", "", "", "Document"},
      {"", "measure.snap", "Measurement snapping", "ruler", "", "", "Document"},
      {"", "measure.export", "Export measurements as CSV", "file-output", "", "", "Document"},
      {"", "page.copy", "Copy pages", "copy", "", "", "Document"},
      {"", "page.cut", "Cut pages", "scissors", "", "", "Organize"},
      {"", "page.paste", "Paste pages", "clipboard-paste", "", "", "Organize"},
      {"File", "create.file", "Create PDF from file…", "file-input", "", "", "Always"},
      {"File", "create.multiple", "Create PDF from multiple files…", "files", "", "", "Always"},
      {"File", "create.images", "Create PDF from images…", "image", "", "", "Always"},
      {"File", "create.clipboard", "Create PDF from clipboard", "copy-plus", "", "", "Always"},
      {"File", "page.combine", "Combine files…", "files", "", "", "Always"},
      {"File", "file.save", "Save", "save", "Ctrl+S", "⌘S", "Document"},
      {"File", "file.save_as", "Save as…", "save", "Ctrl+Shift+S", "⇧⌘S", "Document"},
      {"File", "file.close", "Close file", "x", "Ctrl+W", "⌘W", "Document"},
      {"File", "file.close_all", "Close all", "x", "Ctrl+Shift+W", "⇧⌘W", "Document"},
      {"File", "file.revert", "Revert", "rotate-ccw", "", "", "CanUndo"},
      {"File", "print.dialog", "Print…", "printer", "Ctrl+P", "⌘P", "Document"},
      {"File", "file.properties", "Document properties…", "info", "Ctrl+D", "⌘D", "Document"},
      {"Edit", "edit.undo", "Undo", "undo-2", "Ctrl+Z", "⌘Z", "CanUndo"},
      {"Edit", "edit.redo", "Redo", "redo-2", "Ctrl+Shift+Z", "⇧⌘Z", "CanRedo"},
      {"Edit", "edit.find", "Find…", "search", "Ctrl+F", "⌘F", "Document"},
      {"Edit", "edit.advanced_search", "Advanced search…", "search", "Ctrl+Shift+F", "⇧⌘F", "Document"},
      {"View", "view.palette", "Find tools and commands…", "search", "Ctrl+K", "⌘K", "Always"},
      {"", "view.layout.continuous", "Continuous scrolling", "arrow-up-down", "", "", "Document"},
      {"", "view.layout.single", "Single page", "file-text", "", "", "Document"},
      {"", "view.layout.two_up", "Two-page view", "columns-2", "", "", "Document"},
      {"", "view.layout.cover", "Show cover page in two-page view", "bookmark", "", "", "CoverPage"},
      {"", "view.fit_width_scrolling", "Fit to width scrolling", "arrow-left-right", "", "", "Document"},
      {"", "view.fit_one_page", "Fit one full page", "maximize-2", "", "", "Document"},
      {"", "view.fit_visible", "Fit visible", "scan", "Ctrl+3", "⌘3", "Document"},
      {"View", "view.marquee_zoom", "Marquee zoom", "zoom-in", "", "", "Document"},
      {"Edit", "edit.column_select", "Column select", "text-select", "", "", "Document"},
      {"Edit", "edit.snapshot", "Take a snapshot", "camera", "", "", "Document"},
      {"View", "view.full_screen", "Full screen mode", "maximize", "Ctrl+L", "⌘L", "Document"},
      {"View", "view.read_mode", "Read mode", "book-open", "Ctrl+H", "⌃⌘H", "Document"},
      {"View", "view.focus_page_input", "Go to page…", "text-cursor-input", "Ctrl+Shift+N", "⇧⌘N", "Document"},
      {"View", "ui.dock.reset", "Reset panel layout", "settings", "", "", "Always"},
      {"", "view.theme", "Switch light / dark theme", "moon", "", "", "Always"},
      {"", "view.theme.system", "Use system setting", "settings", "", "", "Always"},
      {"", "view.theme.light", "Light gray", "sun", "", "", "Always"},
      {"", "view.theme.dark", "Dark gray", "moon", "", "", "Always"},
      {"View", "comment.list", "Comments panel", "message-square-text", "", "", "Document"},
      {"", "comment.note", "Add a sticky note", "sticky-note", "", "", "Annotate"},
      {"", "comment.freetext", "Add a text box", "type", "", "", "Annotate"},
      {"", "comment.highlight", "Highlight text", "highlighter", "", "", "Annotate"},
      {"", "comment.underline", "Underline text", "underline", "", "", "Annotate"},
      {"", "comment.strikeout", "Strikethrough text", "strikethrough", "", "", "Annotate"},
      {"", "comment.squiggly", "Squiggly underline text", "spline", "", "", "Annotate"},
      {"", "comment.ink", "Draw freehand", "pencil", "", "", "Annotate"},
      {"", "comment.line", "Draw a line", "minus", "", "", "Annotate"},
      {"", "comment.arrow", "Draw an arrow", "move-right", "", "", "Annotate"},
      {"", "comment.square", "Draw a rectangle", "square", "", "", "Annotate"},
      {"", "comment.circle", "Draw an oval", "circle", "", "", "Annotate"},
      {"", "comment.polygon", "Draw a polygon", "pentagon", "", "", "Annotate"},
      {"", "comment.polyline", "Draw connected lines", "spline", "", "", "Annotate"},
      {"", "comment.cloud", "Draw a cloud", "cloud", "", "", "Annotate"},
      {"", "comment.callout", "Add a callout", "message-square-quote", "", "", "Annotate"},
      {"", "comment.caret", "Insert text", "text-cursor-input", "", "", "Annotate"},
      {"", "comment.replace", "Replace text", "replace", "", "", "Annotate"},
      {"", "comment.attach", "Attach a file", "paperclip", "", "", "Annotate"},
      {"", "comment.eraser", "Erase drawings", "eraser", "", "", "Annotate"},
      {"View", "form.fields", "Form fields panel", "list", "", "", "Document"},
      {"Edit", "form.clear", "Clear form", "eraser", "", "", "FillForms"},
      {"", "comment.flatten", "Flatten comments", "layers", "", "", "HasComments"},
      {"", "comment.import", "Import comments…", "file-input", "", "", "Modify"},
      {"", "comment.stamp", "Add a stamp", "stamp", "", "", "Annotate"},
      {"", "comment.export", "Export all comments to data file…", "file-output", "", "", "HasComments"},
      {"", "comment.hide_all", "Hide all comments", "eye-off", "", "", "Document"},
      {"", "comment.summarize", "Summarize comments", "file-text", "", "", "HasComments"},
      {"", "form.import_data", "Import form data…", "file-input", "", "", "HasFields"},
      {"", "form.export_data", "Export form data…", "file-output", "", "", "HasFields"},
      {"", "standards.pdfa", "PDF/A…", "file-check", "", "", "Document"},
      {"", "actions.wizard", "Action Wizard…", "list-checks", "", "", "Always"},
      {"", "actions.distribution", "Prepare for distribution…", "send", "", "", "Always"},
      {"", "actions.optimize_scans", "Optimize scanned documents…", "scan-text", "", "", "Always"},
      {"", "doc.compare", "Compare files…", "git-compare", "", "", "Document"},
      {"", "form.detect", "Detect form fields", "scan", "", "", "Modify"},
      {"", "form.merge_data", "Merge data files into spreadsheet…", "file-spreadsheet", "", "", "Always"},
      {"", "form.flatten", "Flatten form fields", "layers", "", "", "HasFields"},
      {"", "form.prepare", "Prepare a form", "text-cursor-input", "", "", "Modify"},
      {"", "form.tab_order.row", "Tab order: by rows", "rows-3", "", "", "HasFields"},
      {"", "form.tab_order.column", "Tab order: by columns", "columns-3", "", "", "HasFields"},
      {"", "form.tab_order.structure", "Tab order: by document structure", "list", "", "", "HasFields"},
      {"", "edit.text", "Add text", "type", "", "", "Modify"},
      {"", "edit.edit_text", "Edit text & images", "text-cursor-input", "", "", "Modify"},
      {"", "edit.link", "Add or edit links", "link-2", "", "", "Modify"},
      {"", "edit.links_from_urls", "Create links from URLs", "link-2", "", "", "Modify"},
      {"", "edit.remove_links", "Remove all links", "trash-2", "", "", "Modify"},
      {"", "edit.bates", "Add Bates numbering…", "hash", "", "", "Modify"},
      {"", "edit.image", "Add image…", "image-plus", "", "", "Modify"},
      {"", "redact.mark", "Redact text and images", "rectangle-horizontal", "", "", "Modify"},
      {"", "redact.pages", "Redact pages…", "file-x", "", "", "Modify"},
      {"", "redact.search", "Find text and redact…", "file-search", "", "", "Modify"},
      {"", "redact.properties", "Redaction properties…", "settings-2", "", "", "Document"},
      {"", "redact.apply", "Apply redactions…", "check", "", "", "HasRedactions"},
      {"", "redact.clear", "Clear redaction marks", "eraser", "", "", "HasRedactions"},
      {"", "protect.remove_hidden", "Remove hidden information…", "eye-off", "", "", "Modify"},
      {"", "redact.sanitize", "Sanitize document…", "sparkles", "", "", "Modify"},
      {"", "form.field.properties", "Field properties…", "settings-2", "", "", "HasFields"},
      {"", "form.add.text", "Add a text field", "text-cursor-input", "", "", "Modify"},
      {"", "form.add.checkbox", "Add a checkbox", "check-circle-2", "", "", "Modify"},
      {"", "form.add.radio", "Add a radio button", "circle", "", "", "Modify"},
      {"", "form.add.combo", "Add a drop-down list", "chevron-down", "", "", "Modify"},
      {"", "form.add.list", "Add a list box", "list", "", "", "Modify"},
      {"", "form.add.button", "Add a button", "square", "", "", "Modify"},
      {"", "form.add.image", "Add an image field", "image", "", "", "Modify"},
      {"", "form.add.date", "Add a date field", "clock-3", "", "", "Modify"},
      {"", "form.add.signature", "Add a digital signature field", "signature", "", "", "Modify"},
      {"", "sign.digital", "Digitally sign", "signature", "", "", "Document"},
      {"", "sign.certify", "Certify (visible signature)", "badge-check", "", "", "Document"},
      {"", "sign.certify_invisible", "Certify (invisible signature)", "badge-check", "", "", "Document"},
      {"", "sign.validate", "Validate all signatures", "badge-check", "", "", "Document"},
      {"View", "sign.panel", "Signatures panel", "signature", "", "", "Document"},
      {"", "sign.fill.text", "Fill & Sign: add text", "type", "", "", "Annotate"},
      {"", "sign.fill.check", "Fill & Sign: checkmark", "check", "", "", "Annotate"},
      {"", "sign.fill.cross", "Fill & Sign: cross", "x", "", "", "Annotate"},
      {"", "sign.fill.dot", "Fill & Sign: dot", "circle-dot", "", "", "Annotate"},
      {"", "sign.fill.line", "Fill & Sign: line", "minus", "", "", "Annotate"},
      {"", "sign.fill.date", "Fill & Sign: date", "clock-3", "", "", "Annotate"},
      {"", "sign.fill.signature", "Fill & Sign: sign", "signature", "", "", "Annotate"},
      {"", "sign.fill.initials", "Fill & Sign: initials", "signature", "", "", "Annotate"},
      {"", "sign.fill.signature.change", "Fill & Sign: change signature", "signature", "", "", "Always"},
      {"", "sign.fill.signature.remove", "Fill & Sign: remove saved signature", "x", "", "", "Always"},
      {"", "sign.fill.initials.remove", "Fill & Sign: remove saved initials", "x", "", "", "Always"},
      {"", "sign.fill.initials.change", "Fill & Sign: change initials", "signature", "", "", "Always"},
      {"File", "export.image", "Export to image…", "image", "", "", "Document"},
      {"File", "optimize.reduce", "Reduce file size…", "file-down", "", "", "Document"},
      {"File", "optimize.advanced", "Optimize PDF…", "settings-2", "", "", "Document"},
      {"File", "export.text", "Export to text…", "type", "", "", "Document"},
      {"File", "export.docx", "Export to Word…", "file-text", "", "", "Document"},
      {"File", "export.html", "Export to HTML…", "file-symlink", "", "", "Document"},
      {"File", "export.rtf", "Export to RTF…", "file-text", "", "", "Document"},
      {"Edit", "app.preferences", "Preferences…", "settings", "Ctrl+,", "⌘,", "Always"},
      {"", "tools.js_console", "JavaScript console…", "square-terminal", "Ctrl+J", "⌘J", "Document"},
      {"", "tools.document_js", "Document JavaScripts…", "file-code", "", "", "Modify"},
      {"", "ocr.recognize", "Recognize text…", "scan-text", "", "", "Modify"},
      {"", "ocr.enhance_camera", "Enhance camera image", "camera", "", "", "Modify"},
      {"", "ocr.recognize_batch", "Recognize text in multiple files…", "files", "", "", "Always"},
      {"", "a11y.check", "Check for accessibility…", "accessibility", "", "", "Document"},
      {"", "a11y.report", "Open accessibility report", "file-text", "", "", "Document"},
      {"", "a11y.reading_options", "Change reading options…", "book-open", "", "", "Document"},
      {"", "a11y.alt_text", "Add alternate text…", "image", "", "", "Modify"},
      {"File", "export.all_images", "Export all images…", "image", "", "", "Document"},
      {"", "edit.header_footer", "Add header & footer…", "heading", "", "", "Modify"},
      {"", "edit.header_footer.update", "Update header & footer…", "heading", "", "", "HasMark(HeaderFooter)"},
      {"", "edit.header_footer.remove", "Remove header & footer", "heading", "", "", "HasMark(HeaderFooter)"},
      {"", "edit.watermark", "Add watermark…", "stamp", "", "", "Modify"},
      {"", "edit.watermark.update", "Update watermark…", "stamp", "", "", "HasMark(Watermark)"},
      {"", "edit.watermark.remove", "Remove watermark", "stamp", "", "", "HasMark(Watermark)"},
      {"", "edit.background", "Add background…", "palette", "", "", "Modify"},
      {"", "edit.background.update", "Update background…", "palette", "", "", "HasMark(Background)"},
      {"", "edit.background.remove", "Remove background", "palette", "", "", "HasMark(Background)"},
      {"File", "protect.password", "Protect using password…", "lock", "", "", "Security"},
      {"File", "protect.remove", "Remove security", "lock-open", "", "", "Encrypted"},
      {"File", "protect.properties", "Security properties…", "shield-check", "", "", "Document"},
      {"Pages", "page.organize", "Organize pages", "layout-grid", "", "", "Document"},
      {"Pages", "bookmark.add", "New bookmark", "bookmark-plus", "Ctrl+B", "⌘B", "Organize"},
      {"Pages", "bookmark.from_structure", "New bookmarks from structure", "list", "", "", "Organize"},
      {"Pages", "page.rotate", "Rotate pages clockwise", "rotate-cw", "", "", "Organize"},
      {"Pages", "page.rotate_ccw", "Rotate pages counterclockwise", "rotate-ccw", "", "", "Organize"},
      {"Pages", "page.delete", "Delete pages", "trash-2", "", "", "Organize"},
      {"Pages", "page.insert_blank", "Insert blank page", "file-plus", "", "", "Organize"},
      {"Pages", "page.rotate_dialog", "Rotate pages…", "rotate-cw", "", "", "Organize"},
      {"Pages", "page.duplicate", "Duplicate pages", "copy-plus", "", "", "Organize"},
      {"Pages", "page.crop", "Crop pages", "crop", "", "", "Organize"},
      {"Pages", "page.boxes", "Set page boxes…", "square-dashed-mouse-pointer", "", "", "Organize"},
      {"Pages", "page.insert", "Insert pages from file…", "file-input", "", "", "Organize"},
      {"Pages", "page.replace", "Replace pages…", "replace", "", "", "Organize"},
      {"Pages", "page.extract", "Extract pages…", "file-output", "", "", "Organize"},
      {"Pages", "page.split", "Split document…", "scissors", "", "", "Organize"},
      {"Pages", "page.number", "Number pages…", "hash", "", "", "Organize"},
      {"Help", "help.shortcuts", "Keyboard shortcuts", "circle-help", "", "", "Always"},
      {"Help", "help.contact", "Contact Veltrane Labs", "messages-square", "", "", "Always"},
      {"Help", "help.app_page", "Tavrel web page", "globe", "", "", "Always"},
      {"Help", "help.website", "Veltrane Labs website", "external-link", "", "", "Always"},
      {"Help", "help.check_updates", "Check for updates…", "cloud", "", "", "Always"},
      {"Help", "help.about", "About Tavrel", "info", "", "", "Always"},
};
// clang-format on

TEST(Commands, TheWholeTable) {
  // Compares by position, so moving a command fails the test just as renaming it does.
  const auto table = commands::table();
  // This has to be an ASSERT, because the loop reads kExpected with an index that is bounded only
  // by the size of the real table.
  ASSERT_EQ(table.size(), std::size(kExpected));
  // The literal count catches a row removed from both tables at once, which the comparison above
  // cannot see. It has to be raised or lowered by hand with each change in the number of rows.
  ASSERT_EQ(table.size(), 186u);
  // Collects the ids met so far, to find one that is used twice.
  std::set<std::string_view> ids;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const CommandSpec& got = table[i];
    const Row& want = kExpected[i];
    // Adds the command's id to each failure message in this pass, as the values compared below
    // often do not identify the row.
    SCOPED_TRACE(want.id);
    EXPECT_EQ(got.id, want.id);
    // A command outside the menus has no value here, which is compared as the empty text of its
    // row.
    EXPECT_EQ(got.menu.value_or(""), want.menu);
    EXPECT_EQ(got.label, want.label);
    EXPECT_EQ(got.icon, want.icon);
    // The argument picks the platform form: false for the Ctrl text, true for the macOS symbols.
    // For file.save these are Ctrl+S and ⌘S. A command without a shortcut must have both columns
    // empty.
    EXPECT_EQ(got.shortcut ? got.shortcut->label(false) : "", want.shortcut);
    EXPECT_EQ(got.shortcut ? got.shortcut->label(true) : "", want.mac_shortcut);
    EXPECT_EQ(rule_name(got.rule), want.rule);
    // Undo and redo are the two exceptions, because a focused text field keeps those keys for its
    // own history. The flag is checked on each row, including rows that have no shortcut.
    EXPECT_EQ(got.in_text_fields, got.id != "edit.undo" && got.id != "edit.redo");
    // The second part of insert's result is false when the id is already in the set.
    EXPECT_TRUE(ids.insert(got.id).second) << "duplicate id";
    // The lookup must return the address of this very row, not merely an equal one. That also ties
    // lookup and table together: with a repeated id, one of the two rows would fail here.
    EXPECT_EQ(commands::command(got.id), &got);
  }
}

// Ids are compared character by character. A difference in case or a trailing space finds nothing,
// and the answer is then a null pointer rather than an error, which callers have to expect.
TEST(Commands, LookupIsExact) {
  EXPECT_NE(commands::command("file.open"), nullptr);
  EXPECT_EQ(commands::command("File.Open"), nullptr);
  EXPECT_EQ(commands::command("file.open "), nullptr);
  EXPECT_EQ(commands::command(""), nullptr);
}

TEST(Commands, ShortcutLabels) {
  struct Case {
    // Read mode shows that the macOS text is no plain swap of symbols: a single Ctrl on Linux
    // stands where macOS has both ⌃ and ⌘. The comma in the shortcut for preferences shows that a
    // punctuation key is printed as it is.
    std::string_view id, linux_form, mac_form;
  } cases[] = {
      {"file.save_as", "Ctrl+Shift+S", "⇧⌘S"},
      {"view.read_mode", "Ctrl+H", "⌃⌘H"},
      {"file.save", "Ctrl+S", "⌘S"},
      {"app.preferences", "Ctrl+,", "⌘,"},
  };
  for (const auto& c : cases) {
    const auto& shortcut = commands::command(c.id)->shortcut;
    // Stops the test if there is no shortcut, because the next lines dereference the optional.
    ASSERT_TRUE(shortcut.has_value()) << c.id;
    EXPECT_EQ(shortcut->label(false), c.linux_form);
    EXPECT_EQ(shortcut->label(true), c.mac_form);
  }
  // The Control key alone reads Ctrl off macOS, and ⌃ on it.
  EXPECT_EQ((commands::Shortcut{"+", false, true, true}.label(false)), "Ctrl+Shift++");
  // Here the key is itself a plus sign. The Linux form joins its parts with plus signs and so ends
  // in two of them, while the macOS form puts its symbols side by side, with ⌃ ahead of ⇧.
  EXPECT_EQ((commands::Shortcut{"+", false, true, true}.label(true)), "⌃⇧+");
  // While a text field has focus, Ctrl+Z stays with the field but Ctrl+S saves.
  EXPECT_FALSE(commands::command("edit.undo")->in_text_fields);
  // The contrast to undo: this shortcut keeps working while the user is typing in a field.
  EXPECT_TRUE(commands::command("file.save")->in_text_fields);
}

// Every kind of rule, evaluated for one document state.
struct RuleCase {
  // Appears in failure messages and has one further use: the text "no document" makes the test
  // pass a null pointer in place of the facts, so the wording must match the comparison in
  // EnablementRules.
  std::string_view state;
  // Left at its defaults for the case without a document, where it is not read.
  DocumentFacts facts;
  // The spelling must be exactly that of rule_name. A misspelt name would match no rule, and the
  // rule that was meant would then be expected to be disabled.
  std::set<std::string> enabled;  // rule names; all others disabled
};

// Builds one rule for each kind, except that HasMark appears once for each of its three marks.
// With 15 kinds this gives 14 + 3 = 17 rules, so each case of EnablementRules makes 17 checks.
std::vector<Enablement> every_rule() {
  using K = Enablement::Kind;
  std::vector<Enablement> rules;
  // Counting through the cast values relies on the kinds running from 0 without gaps and on
  // CoverPage being the last of them. A kind added after CoverPage would not be tested until this
  // bound is moved.
  for (int k = 0; k <= static_cast<int>(K::CoverPage); ++k) {
    if (static_cast<K>(k) == K::HasMark) {
      // The list of marks is written out, so a new MarkKind has to be added here as well as to the
      // names in rule_name.
      for (const auto m : {MarkKind::HeaderFooter, MarkKind::Watermark, MarkKind::Background}) {
        rules.push_back(Enablement::has_mark(m));
      }
    } else {
      // A kind converts to a rule by itself, because the kinds in this branch need no further
      // value.
      rules.push_back(static_cast<K>(k));
    }
  }
  return rules;
}

// Facts of an encrypted document opened under restrictions, with p as its permission bits. It has
// fields, comments, redaction marks and a watermark, so where a rule about them is off, the
// permissions are the cause and not missing content. There is something to undo but nothing to
// redo.
DocumentFacts user_password(std::int32_t p) {
  DocumentFacts d;
  // This flag is what makes the permission bits count. The owner password case clears it and keeps
  // everything else.
  d.restricted = true;
  d.encrypted = true;
  d.permissions = p;
  d.has_fields = true;
  d.has_comments = true;
  d.has_redactions = true;
  // The watermark is the only mark set. The rules for header and footer and for background
  // therefore stay disabled even with full permissions, which proves that each mark is looked at
  // by itself.
  d.has_watermark = true;
  // The presence of a label is what enables CanUndo; a document without one, such as the plain
  // case, has undo disabled.
  d.undo_label = "Rotate page";
  return d;
}

// Runs 12 document states against the 17 rules of every_rule, 204 checks in all. Each case lists
// the rules that must be enabled, and the loop at the end demands that the others are disabled, so
// a rule that grants too much fails just like one that grants too little.
TEST(Commands, EnablementRules) {
  // These three hold in each case that has a document, whatever its permissions and even if it is
  // unreadable. Without a document only Always is left.
  const std::set<std::string> kViewing = {"Always", "Document", "CoverPage"};
  // Works on a copy, so kViewing stays as it is and the cases can't affect each other. Only the
  // additions of a case need to be written out.
  const auto with = [&](std::initializer_list<std::string> more) {
    std::set<std::string> s = kViewing;
    s.insert(more.begin(), more.end());
    return s;
  };
  // The defaults describe a readable document without restrictions, without comments, fields or
  // marks, and with nothing to undo or redo.
  DocumentFacts plain;
  DocumentFacts unreadable;
  // An unreadable document can be viewed but not changed: Organize, Modify, Annotate and Security
  // all go, although no permission forbids them.
  unreadable.readable = false;
  unreadable.undo_label = "Rotate page";  // ignored without an object graph
  // Starts from the restricted facts to get the same content, then turns them into those of an
  // owner.
  DocumentFacts full = user_password(-1);
  full.restricted = false;  // opened with the owner password: /P does not matter
  // The same value as in the locked user password case. There it leaves only viewing and undo;
  // here nearly everything is enabled, so the difference comes from the restricted flag alone.
  full.permissions = -3904;
  DocumentFacts comments_only = plain;
  // Comments without redaction marks must enable HasComments and leave HasRedactions off, so the
  // two facts cannot be mixed up.
  comments_only.has_comments = true;
  // A redo label without an undo label shows that CanRedo and CanUndo are decided separately.
  comments_only.redo_label = "Delete page";

  // As a 32-bit value -3904 is 0xFFFFF0C0, in which the eight bits 4, 8, 16, 32, 256, 512, 1024
  // and 2048 are clear. Each case adds some back with OR. Together they make 3900, so -3904 | 3900
  // is -4, and 3900 & ~2048 = 1852 leaves out just the last. The results show how the bits spread:
  // 32 brings FillForms along with Annotate, while 8 brings Organize but neither Annotate nor
  // FillForms.
  const std::vector<RuleCase> cases = {
      {"no document", {}, {"Always"}},
      {"unreadable", unreadable, kViewing},
      {"plain", plain, with({"Organize", "Modify", "Annotate", "Security"})},
      {"comments, none redact, redo", comments_only,
       with({"Organize", "Modify", "Annotate", "Security", "HasComments", "CanRedo"})},
      {"owner password", full,
       with({"Organize", "Modify", "Annotate", "FillForms", "HasComments", "HasFields", "HasRedactions",
             "HasMark(Watermark)", "Security", "Encrypted", "CanUndo"})},
      {"user password, /P -3904", user_password(-3904), with({"CanUndo"})},
      {"user password, assemble only", user_password(-3904 | 1024), with({"Organize", "CanUndo"})},
      {"user password, fill only", user_password(-3904 | 256), with({"FillForms", "CanUndo"})},
      {"user password, annotate only", user_password(-3904 | 32), with({"Annotate", "FillForms", "CanUndo"})},
      {"user password, modify only", user_password(-3904 | 8),
       with({"Organize", "Modify", "HasComments", "HasFields", "HasRedactions", "HasMark(Watermark)", "CanUndo"})},
      {"user password, all eight bits", user_password(-3904 | 3900),
       with({"Organize", "Modify", "Annotate", "FillForms", "HasComments", "HasFields", "HasRedactions",
             "HasMark(Watermark)", "Security", "Encrypted", "CanUndo"})},
      {"user password, seven of eight bits", user_password(-3904 | (3900 & ~2048)),
       with({"Organize", "Modify", "Annotate", "FillForms", "HasComments", "HasFields", "HasRedactions",
             "HasMark(Watermark)", "CanUndo"})},
  };
  // Three further rules can be read from the cases. HasComments, HasFields, HasRedactions and
  // HasMark need bit 8 besides their content. Security and Encrypted need all eight bits under
  // restrictions, so they vanish when 2048 is missing. CanUndo asks for no bit at all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // Default facts would mean an open, plain document, so the absence of a document has to be a
    // null pointer.
    const DocumentFacts* active = c.state == "no document" ? nullptr : &c.facts;
    // Goes through all rules, not just those listed in the case, since this is what makes each
    // expected set complete.
    for (const Enablement& rule : every_rule()) {
      // A command made up for the test, with an id that the table does not have, so the answer can
      // only come from the rule given here. The two empty values are the menu and the shortcut.
      const CommandSpec spec{std::nullopt, "test.rule", "Test", "x", std::nullopt, rule, true};
      // Both sides are booleans: the rule's result, and whether the case lists its name.
      EXPECT_EQ(commands::is_enabled(spec, active), c.enabled.contains(rule_name(rule))) << rule_name(rule);
    }
  }
}

// The previous test covers rules on their own; this one takes commands from the table and so also
// covers the rule that each was given.
TEST(Commands, RealRowsUnderRestrictions) {
  // All eight permission bits are clear, which leaves the rules Always, Document, CoverPage and
  // CanUndo.
  const DocumentFacts locked = user_password(-3904);
  for (const auto id :
       {"page.rotate", "edit.text", "comment.note", "form.clear", "protect.password", "protect.remove"}) {
    // The six commands stand for six different rules, in the order Organize, Modify, Annotate,
    // FillForms, Security and Encrypted. The lookup is dereferenced at once, so an id in this list
    // must exist in the table.
    EXPECT_FALSE(commands::is_enabled(*commands::command(id), &locked)) << id;
  }
  for (const auto id : {"file.save", "print.dialog", "file.open", "edit.undo"}) {
    // Printing stays enabled although its permission bit, 4, is clear, because the command's rule
    // is merely Document. Undo is enabled through the label that user_password sets.
    EXPECT_TRUE(commands::is_enabled(*commands::command(id), &locked)) << id;
  }
  // With only bit 1024 added, pages can be rotated, but their content still cannot be edited:
  // Organize is granted by this bit and Modify is not.
  const DocumentFacts assemble = user_password(-3904 | 1024);
  EXPECT_TRUE(commands::is_enabled(*commands::command("page.rotate"), &assemble));
  EXPECT_FALSE(commands::is_enabled(*commands::command("edit.text"), &assemble));
}

// The label of undo or redo names the edit it would act on, taken from the document facts. Where
// there is nothing to name, the label from the table is used unchanged.
TEST(Commands, CurrentLabel) {
  const CommandSpec& undo = *commands::command("edit.undo");
  const CommandSpec& redo = *commands::command("edit.redo");
  DocumentFacts d;
  EXPECT_EQ(commands::current_label(undo, &d), "Undo");
  // No document at all is treated like one with an empty history, so a menu can ask for the label
  // before anything is open.
  EXPECT_EQ(commands::current_label(undo, nullptr), "Undo");
  d.undo_label = "Rotate page";
  // Both labels are set to different texts, so the checks below would notice if redo were given
  // the label of undo.
  d.redo_label = "Delete page";
  EXPECT_EQ(commands::current_label(undo, &d), "Undo Rotate page");
  EXPECT_EQ(commands::current_label(redo, &d), "Redo Delete page");
  // Other commands keep their label, whatever the history holds.
  EXPECT_EQ(commands::current_label(*commands::command("file.open"), &d), "Open…");
  d.readable = false;
  // The label is still set but must not show, in line with CanUndo being disabled for an
  // unreadable document. Otherwise a disabled command would name an edit.
  EXPECT_EQ(commands::current_label(undo, &d), "Undo");
}

// One tool group as text, in the manner of Row. The accent is written as # and six upper-case hex
// digits, and an empty badge means none.
struct GroupRow {
  // All columns are strings filled by position, so keep the order of the rows below in mind when
  // adding one.
  std::string_view id, title, icon, accent, availability, badge;
};
// clang-format off
constexpr GroupRow kGroups[] = {
      {"export", "Export a PDF", "file-output", "#3A6FE8", "Ready", ""},
      {"fill_sign", "Fill & Sign", "pen-line", "#8E4EE6", "Ready", ""},
      {"edit", "Edit a PDF", "file-pen-line", "#D63B8F", "Ready", ""},
      {"create", "Create a PDF", "file-plus-2", "#E03E3E", "Ready", ""},
      {"combine", "Combine files", "files", "#3A6FE8", "Ready", ""},
      {"organize", "Organize pages", "layout-grid", "#2D9D5B", "Ready", ""},
      {"comment", "Add comments", "message-square-text", "#E88A1A", "Ready", ""},
      {"scan", "Scan & OCR", "scan-text", "#2D9D5B", "Ready", ""},
      {"protect", "Protect a PDF", "shield-check", "#3A6FE8", "Ready", ""},
      {"redact", "Redact a PDF", "rectangle-horizontal", "#E03E3E", "Ready", ""},
      {"compress", "Compress a PDF", "file-down", "#E03E3E", "Ready", ""},
      {"form", "Prepare a form", "text-cursor-input", "#8E4EE6", "Ready", ""},
      {"stamp", "Add a stamp", "stamp", "#8E4EE6", "Ready", ""},
      {"certificate", "Use a certificate", "badge-check", "#149CA8", "Ready", ""},
      {"print_production", "Use print production", "printer", "#8E4EE6", "Planned", ""},
      {"measure", "Measure objects", "ruler", "#D63B8F", "Ready", ""},
      {"compare", "Compare files", "git-compare", "#D63B8F", "Ready", ""},
      {"actions", "Use guided actions", "list-checks", "#8E4EE6", "Ready", ""},
      {"accessibility", "Prepare for accessibility", "accessibility", "#8E4EE6", "Ready", ""},
      {"standards", "Apply PDF standards", "file-check", "#E03E3E", "Ready", ""},
      {"search_index", "Add search index", "file-search", "#2D9D5B", "Planned", ""},
      {"javascript", "Use JavaScript", "braces", "#3A6FE8", "Ready", ""},
      {"ai", "AI assistant", "sparkles", "#D63B8F", "NeedsProvider", "Optional"},
};
// clang-format on

struct ItemRow {
  // One catalogue entry, with the names of its group and section repeated on each row. This
  // flattens the nested catalogue into a single list, whose order is that of a walk through
  // groups, then sections, then entries.
  std::string_view group, section, label, icon, command, availability;
};
// clang-format off
constexpr ItemRow kItems[] = {
      {"export", "Export to", "Microsoft Word (.docx)", "file-text", "export.docx", "Ready"},
      {"export", "Export to", "Spreadsheet (.xlsx)", "grid-3x3", "export.xlsx", "Planned"},
      {"export", "Export to", "Presentation (.pptx)", "presentation", "export.pptx", "Planned"},
      {"export", "Export to", "Image (PNG)", "image", "export.image", "Ready"},
      {"export", "Export to", "Export all images", "image", "export.all_images", "Ready"},
      {"export", "Export to", "HTML web page", "file-symlink", "export.html", "Ready"},
      {"export", "Export to", "Rich Text Format (.rtf)", "file-text", "export.rtf", "Ready"},
      {"export", "Export to", "Text (plain)", "type", "export.text", "Ready"},
      {"export", "Export to", "PostScript / EPS", "file-down", "export.ps", "Planned"},
      {"fill_sign", "Fill", "Add text", "type", "sign.fill.text", "Ready"},
      {"fill_sign", "Fill", "Checkmark", "check", "sign.fill.check", "Ready"},
      {"fill_sign", "Fill", "Cross", "x", "sign.fill.cross", "Ready"},
      {"fill_sign", "Fill", "Dot", "circle-dot", "sign.fill.dot", "Ready"},
      {"fill_sign", "Fill", "Line", "minus", "sign.fill.line", "Ready"},
      {"fill_sign", "Fill", "Date", "clock-3", "sign.fill.date", "Ready"},
      {"fill_sign", "Fill", "Signature", "signature", "sign.fill.signature", "Ready"},
      {"fill_sign", "Fill", "Initials", "signature", "sign.fill.initials", "Ready"},
      {"fill_sign", "Fill", "Change signature", "signature", "sign.fill.signature.change", "Ready"},
      {"fill_sign", "Fill", "Change initials", "signature", "sign.fill.initials.change", "Ready"},
      {"edit", "Modify page", "Rotate pages", "rotate-cw", "page.rotate", "Ready"},
      {"edit", "Modify page", "Insert pages", "file-plus-2", "page.insert", "Ready"},
      {"edit", "Modify page", "Delete pages", "trash-2", "page.delete", "Ready"},
      {"edit", "Modify page", "Extract pages", "file-output", "page.extract", "Ready"},
      {"edit", "Modify page", "Organize pages", "layout-grid", "page.organize", "Ready"},
      {"edit", "Add content", "Edit text & images", "text-cursor-input", "edit.edit_text", "Ready"},
      {"edit", "Add content", "Text", "type", "edit.text", "Ready"},
      {"edit", "Add content", "Image", "image-plus", "edit.image", "Ready"},
      {"edit", "Add content", "Header and footer", "heading", "edit.header_footer", "Ready"},
      {"edit", "Add content", "Watermark", "stamp", "edit.watermark", "Ready"},
      {"edit", "Add content", "Link", "link-2", "edit.link", "Ready"},
      {"edit", "Add content", "Bates numbering", "hash", "edit.bates", "Ready"},
      {"edit", "Add content", "Background", "palette", "edit.background", "Ready"},
      {"edit", "Add content", "Attach file", "paperclip", "edit.attach", "Ready"},
      {"create", "Create from", "Single file", "file-input", "create.file", "Ready"},
      {"create", "Create from", "Multiple files", "files", "create.multiple", "Ready"},
      {"create", "Create from", "Images", "image", "create.images", "Ready"},
      {"create", "Create from", "Clipboard", "copy-plus", "create.clipboard", "Ready"},
      {"create", "Create from", "Blank page", "file-plus-2", "create.blank", "Ready"},
      {"combine", "Combine", "Add files to combine", "files", "page.combine", "Ready"},
      {"organize", "Page options", "Page grid", "layout-grid", "page.organize", "Ready"},
      {"organize", "Page options", "Rotate", "rotate-cw", "page.rotate", "Ready"},
      {"organize", "Page options", "Delete", "trash-2", "page.delete", "Ready"},
      {"organize", "Page options", "Extract", "file-output", "page.extract", "Ready"},
      {"organize", "Page options", "Insert", "file-plus-2", "page.insert", "Ready"},
      {"organize", "Page options", "Replace", "replace", "page.replace", "Ready"},
      {"organize", "Page options", "Split", "scissors", "page.split", "Ready"},
      {"organize", "More", "Set page boxes", "square-dashed-mouse-pointer", "page.boxes", "Ready"},
      {"organize", "More", "Crop pages", "crop", "page.crop", "Ready"},
      {"organize", "More", "Duplicate pages", "copy-plus", "page.duplicate", "Ready"},
      {"organize", "More", "Page labels", "tag", "page.number", "Ready"},
      {"organize", "More", "Page transitions", "presentation", "page.transitions", "Planned"},
      {"comment", "Markup", "Sticky note", "sticky-note", "comment.note", "Ready"},
      {"comment", "Markup", "Highlight text", "highlighter", "comment.highlight", "Ready"},
      {"comment", "Markup", "Underline", "underline", "comment.underline", "Ready"},
      {"comment", "Markup", "Strikethrough", "strikethrough", "comment.strikeout", "Ready"},
      {"comment", "Markup", "Squiggly underline", "spline", "comment.squiggly", "Ready"},
      {"comment", "Markup", "Text box", "type", "comment.freetext", "Ready"},
      {"comment", "Drawing", "Draw freehand", "pencil", "comment.ink", "Ready"},
      {"comment", "Drawing", "Rectangle", "square", "comment.square", "Ready"},
      {"comment", "Drawing", "Oval", "circle", "comment.circle", "Ready"},
      {"comment", "Drawing", "Line", "minus", "comment.line", "Ready"},
      {"comment", "Drawing", "Arrow", "move-right", "comment.arrow", "Ready"},
      {"comment", "Drawing", "Cloud", "cloud", "comment.cloud", "Ready"},
      {"comment", "Drawing", "Stamp", "stamp", "comment.stamp", "Ready"},
      {"comment", "Review", "Comment list", "message-square-text", "comment.list", "Ready"},
      {"comment", "Review", "Flatten comments", "layers", "comment.flatten", "Ready"},
      {"scan", "Recognize text", "In this file", "scan-text", "ocr.recognize", "Ready"},
      {"scan", "Recognize text", "In multiple files", "files", "ocr.recognize_batch", "Ready"},
      {"scan", "Recognize text", "Enhance scanned file", "sparkles", "ocr.enhance", "Planned"},
      {"scan", "Recognize text", "Enhance camera image", "camera", "ocr.enhance_camera", "Ready"},
      {"scan", "Recognize text", "Correct recognized text", "text-select", "ocr.correct", "Planned"},
      {"protect", "Protect", "Protect with password", "lock", "protect.password", "Ready"},
      {"protect", "Protect", "Remove hidden information", "eye-off", "protect.remove_hidden", "Ready"},
      {"protect", "Advanced options", "Encrypt with certificate", "file-lock-2", "protect.certificate", "Planned"},
      {"protect", "Advanced options", "Security properties", "shield-check", "protect.properties", "Ready"},
      {"protect", "Advanced options", "Remove security", "lock-open", "protect.remove", "Ready"},
      {"redact", "Redact", "Redact text and images", "rectangle-horizontal", "redact.mark", "Ready"},
      {"redact", "Redact", "Redact pages", "file-x", "redact.pages", "Ready"},
      {"redact", "Redact", "Find text and redact", "file-search", "redact.search", "Ready"},
      {"redact", "Redact", "Set properties", "settings-2", "redact.properties", "Ready"},
      {"redact", "Redact", "Sanitize document", "sparkles", "redact.sanitize", "Ready"},
      {"compress", "Optimize", "Reduce file size", "file-down", "optimize.reduce", "Ready"},
      {"compress", "Optimize", "Advanced optimization", "settings-2", "optimize.advanced", "Ready"},
      {"compress", "Optimize", "Audit space usage", "gauge", "optimize.audit", "Ready"},
      {"form", "Fields", "Field list", "list", "form.fields", "Ready"},
      {"form", "Fields", "Detect form fields", "scan", "form.detect", "Ready"},
      {"form", "Fields", "Clear form", "eraser", "form.clear", "Ready"},
      {"form", "Fields", "Field properties", "settings-2", "form.field.properties", "Ready"},
      {"form", "Fields", "Tab order by rows", "rows-3", "form.tab_order.row", "Ready"},
      {"form", "Fields", "Tab order by columns", "columns-3", "form.tab_order.column", "Ready"},
      {"form", "Fields", "Flatten form fields", "layers", "form.flatten", "Ready"},
      {"form", "Fields", "Import data", "file-input", "form.import_data", "Ready"},
      {"form", "Fields", "Export data", "file-output", "form.export_data", "Ready"},
      {"form", "Add form components", "Text field", "text-cursor-input", "form.add.text", "Ready"},
      {"form", "Add form components", "Checkbox", "check-circle-2", "form.add.checkbox", "Ready"},
      {"form", "Add form components", "Radio button", "circle", "form.add.radio", "Ready"},
      {"form", "Add form components", "Drop-down list", "chevron-down", "form.add.combo", "Ready"},
      {"form", "Add form components", "List box", "list", "form.add.list", "Ready"},
      {"form", "Add form components", "Button", "square", "form.add.button", "Ready"},
      {"form", "Add form components", "Image field", "image", "form.add.image", "Ready"},
      {"form", "Add form components", "Date field", "clock-3", "form.add.date", "Ready"},
      {"form", "Add form components", "Digital signature", "signature", "form.add.signature", "Ready"},
      {"stamp", "Stamps", "Stamp palette", "stamp", "comment.stamp", "Ready"},
      {"certificate", "Certificates", "Digitally sign", "signature", "sign.digital", "Ready"},
      {"certificate", "Certificates", "Timestamp", "clock-3", "sign.timestamp", "Planned"},
      {"certificate", "Certificates", "Validate all signatures", "badge-check", "sign.validate", "Ready"},
      {"certificate", "Certificates", "Certify (visible signature)", "badge-check", "sign.certify", "Ready"},
      {"certificate", "Certificates", "Certify (invisible signature)", "badge-check", "sign.certify_invisible", "Ready"},
      {"print_production", "Print production", "Output preview", "layers", "prepress.output_preview", "Planned"},
      {"print_production", "Print production", "Preflight", "file-check", "preflight.run", "Planned"},
      {"print_production", "Print production", "Convert colors", "palette", "prepress.convert_colors", "Planned"},
      {"print_production", "Print production", "Set page boxes", "square-dashed-mouse-pointer", "page.boxes", "Ready"},
      {"print_production", "Print production", "Add printer marks", "ruler", "prepress.marks", "Planned"},
      {"print_production", "Print production", "Fix hairlines", "minus", "prepress.hairlines", "Planned"},
      {"measure", "Measure", "Distance", "ruler", "measure.distance", "Ready"},
      {"measure", "Measure", "Perimeter", "ruler", "measure.perimeter", "Ready"},
      {"measure", "Measure", "Area", "ruler", "measure.area", "Ready"},
      {"measure", "Measure", "Drawing scale", "ruler", "measure.scale", "Ready"},
      {"measure", "Measure", "Measurement information", "ruler", "measure.info", "Ready"},
      {"measure", "Measure", "Snapping", "ruler", "measure.snap", "Ready"},
      {"measure", "Measure", "Export measurements", "file-output", "measure.export", "Ready"},
      {"measure", "Measure", "Geospatial location", "compass", "measure.geo", "Planned"},
      {"compare", "Compare", "Select files to compare", "git-compare", "doc.compare", "Ready"},
      {"actions", "Actions list", "Action Wizard", "list-checks", "actions.wizard", "Ready"},
      {"actions", "Actions list", "Make accessible", "accessibility", "actions.make_accessible", "Planned"},
      {"actions", "Actions list", "Prepare for distribution", "send", "actions.distribution", "Ready"},
      {"actions", "Actions list", "Optimize scanned documents", "scan-text", "actions.optimize_scans", "Ready"},
      {"actions", "Actions list", "Archive documents", "file-check", "actions.archive", "Planned"},
      {"accessibility", "Accessibility", "Automatically tag PDF", "tag", "a11y.autotag", "Planned"},
      {"accessibility", "Accessibility", "Change reading options", "book-open", "a11y.reading_options", "Ready"},
      {"accessibility", "Accessibility", "Check for accessibility", "accessibility", "a11y.check", "Ready"},
      {"accessibility", "Accessibility", "Open accessibility report", "file-text", "a11y.report", "Ready"},
      {"accessibility", "Accessibility", "Add alternate text", "image", "a11y.alt_text", "Ready"},
      {"accessibility", "Accessibility", "Fix reading order", "list-ordered", "a11y.reading_order", "Planned"},
      {"standards", "Standards", "Save as PDF/A", "file-check", "standards.pdfa", "Ready"},
      {"standards", "Standards", "Save as PDF/X", "file-check", "standards.pdfx", "Planned"},
      {"standards", "Standards", "Save as PDF/UA", "accessibility", "standards.pdfua", "Planned"},
      {"standards", "Standards", "Preflight", "file-check", "preflight.run", "Planned"},
      {"search_index", "Index", "Manage embedded index", "file-search", "search.index", "Planned"},
      {"javascript", "JavaScript", "Console", "braces", "js.console", "Ready"},
      {"javascript", "JavaScript", "Document JavaScripts", "file-text", "js.document", "Ready"},
      {"javascript", "JavaScript", "Document actions", "list-checks", "js.actions", "Planned"},
      {"ai", "Bring your own model (off by default)", "Summarize", "sparkles", "ai.summary", "NeedsProvider"},
      {"ai", "Bring your own model (off by default)", "Ask about this document", "message-circle-reply", "ai.ask", "NeedsProvider"},
      {"ai", "Bring your own model (off by default)", "Translate", "languages", "ai.translate", "NeedsProvider"},
};
// clang-format on

std::string fmt_accent(const std::array<std::uint8_t, 3>& rgb) {
  // Upper case, because the accents in kGroups are written that way and the comparison is one of
  // text.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "#";
  for (const auto v : rgb) {
    // The upper four bits give the first digit and the lower four the second. For 58, which is
    // 0x3A, 58 >> 4 is 3 and 58 & 15 is 10, so the digits are 3 and A.
    out.push_back(kHex[v >> 4]);
    out.push_back(kHex[v & 15]);
  }
  return out;
}

// Gives the text used in the availability columns of kGroups and kItems.
std::string availability_name(const catalog::Availability& a) {
  // There is no default case, so a compiler can warn here when a new kind is added without a name.
  switch (a.kind) {
    case catalog::Availability::Kind::Ready: return "Ready";
    case catalog::Availability::Kind::Planned: return "Planned";
    case catalog::Availability::Kind::NeedsProvider: return "NeedsProvider";
  }
  // Reached only for a value that is none of the three kinds. The empty text matches no expected
  // row, so such a value fails the test.
  return "";
}

// Walks the nested catalogue while a single index runs through the flat list in kItems. Order,
// grouping and content are checked in one pass, together with the link from each entry to the
// command table.
TEST(Catalog, TheWholeCatalogue) {
  // Must stop the test on a difference, as the loop uses the same index for both arrays.
  ASSERT_EQ(catalog::TOOL_GROUPS.size(), std::size(kGroups));
  // Runs on across groups and sections and is not reset for either, since kItems is one list for
  // the whole catalogue.
  std::size_t item = 0;
  for (std::size_t g = 0; g < catalog::TOOL_GROUPS.size(); ++g) {
    const catalog::ToolGroup& group = catalog::TOOL_GROUPS[g];
    SCOPED_TRACE(kGroups[g].id);
    EXPECT_EQ(group.id, kGroups[g].id);
    EXPECT_EQ(group.title, kGroups[g].title);
    EXPECT_EQ(group.icon, kGroups[g].icon);
    EXPECT_EQ(fmt_accent(group.accent), kGroups[g].accent);
    EXPECT_EQ(availability_name(group.availability), kGroups[g].availability);
    EXPECT_EQ(group.badge.value_or(""), kGroups[g].badge);
    // As with commands, the lookup must return this very element, so an id shared by two groups
    // would fail for one of them.
    EXPECT_EQ(catalog::group(group.id), &group);
    // A group without sections, like a section without entries, uses no row of kItems. It would
    // pass unnoticed if it were not ruled out here.
    ASSERT_FALSE(group.sections.empty());
    for (const catalog::ToolSection& section : group.sections) {
      ASSERT_FALSE(section.items.empty());
      for (const catalog::ToolItem& entry : section.items) {
        // If the catalogue has more entries than kItems, the test stops here and does not read
        // past the end of the array.
        ASSERT_LT(item, std::size(kItems));
        // The index moves on whether or not the checks below succeed, so one wrong label does not
        // make the rows after it fail too.
        const ItemRow& want = kItems[item++];
        // Added to the trace of the group, so a failure shows both.
        SCOPED_TRACE(want.label);
        // Compares the row's group with the one being walked, which exposes an entry that was
        // moved to a neighbouring group without any change in the overall order.
        EXPECT_EQ(want.group, group.id);
        EXPECT_EQ(section.title, want.section);
        EXPECT_EQ(entry.label, want.label);
        EXPECT_EQ(entry.icon, want.icon);
        EXPECT_EQ(entry.command, want.command);
        EXPECT_EQ(availability_name(entry.availability), want.availability);
        // Entries that work today run a command of the table, under their
        // own id or as the command that serves them.
        const std::optional<std::string_view> as = catalog::runs_as(entry.command);
        // Some ready entries have an id that the table lacks, such as js.console and edit.attach.
        // For these runs_as must supply a command that does exist; for the others their own id is
        // looked up. Planned entries are left out, as an id like export.xlsx has no command yet.
        if (entry.availability.kind == catalog::Availability::Kind::Ready) {
          EXPECT_NE(commands::command(as.value_or(entry.command)), nullptr);
        }
        // The reverse rule: a substitute may be given only to an entry that has no command of its
        // own and that is ready. This prevents a substitute from hiding a real command, or from
        // being attached to a planned entry.
        if (as) {
          EXPECT_EQ(commands::command(entry.command), nullptr) << "a table command runs under its own id";
          EXPECT_EQ(entry.availability.kind, catalog::Availability::Kind::Ready);
        }
      }
    }
  }
  // Finds rows of kItems left over at the end, which the bound check inside the loop cannot
  // notice.
  EXPECT_EQ(item, std::size(kItems));
}

// Group ids follow the same rule as command ids: case and spaces count, and an unknown id gives a
// null pointer.
TEST(Catalog, GroupLookupIsExact) {
  EXPECT_NE(catalog::group("fill_sign"), nullptr);
  EXPECT_NE(catalog::group("print_production"), nullptr);
  EXPECT_EQ(catalog::group("Fill_Sign"), nullptr);
  EXPECT_EQ(catalog::group("PRINT_PRODUCTION"), nullptr);
  EXPECT_EQ(catalog::group("fill_sign "), nullptr);
  // The assistant's group is the only one with a badge.
  EXPECT_EQ(catalog::group("ai")->badge, "Optional");
}

// A group whose entries all work is Ready, one with none that works has
// their state, and a Planned group has an entry that is not available.
TEST(Catalog, GroupStatesFollowTheirEntries) {
  using Kind = catalog::Availability::Kind;
  // The states of groups are set by hand in the catalogue and not computed from their entries, so
  // this loop has to keep the two in agreement.
  for (const catalog::ToolGroup& group : catalog::TOOL_GROUPS) {
    SCOPED_TRACE(group.id);
    // A set, because only the kinds that occur matter here and not how often they do.
    std::set<Kind> kinds;
    for (const catalog::ToolSection& section : group.sections) {
      for (const catalog::ToolItem& entry : section.items) kinds.insert(entry.availability.kind);
    }
    // Groups in which nothing works yet, such as search_index and ai.
    if (!kinds.contains(Kind::Ready)) {
      // Comparing whole sets demands that the entries share a single kind and that the group has
      // it too. A mixture of Planned and NeedsProvider would fail.
      EXPECT_EQ(kinds, std::set<Kind>{group.availability.kind});
    } else if (kinds.size() == 1) {
      // Reached when Ready is the one kind present. A group that mixes Ready with others is left
      // open by these two branches: export is Ready despite its planned entries, while
      // print_production is Planned despite one that works.
      EXPECT_EQ(group.availability.kind, Kind::Ready);
    }
    // Limits that freedom from the other side: a group may not be shown as planned once none of
    // its entries is.
    if (group.availability.kind == Kind::Planned) {
      EXPECT_TRUE(kinds.contains(Kind::Planned));
    }
  }
  // Only an entry borrowed from another group works in print production.
  EXPECT_EQ(catalog::group("print_production")->availability, catalog::Availability::planned());
}

}  // namespace
}  // namespace tavrel::engine
