/*
 * Keeps one fixed list of commands and answers three questions about it: which command an id
 * names, whether it can be used on the current document, and what its label reads. The list is
 * written out as a compile-time table, split into packed texts and a parallel table of flags and
 * rules, and joined again by row_of when rows() first runs. table() and command() hand out views
 * into that one array, so both see the same objects. is_enabled and current_label keep no state;
 * their result follows from the row and the document facts passed in, where a null pointer stands
 * for no document.
 */
#include "engine/commands.h"

#include <array>
#include <utility>

#include "platform/packed_texts.h"

namespace tavrel::engine::commands {
namespace {

using R = Enablement::Kind;

// Read only by the compiler: the program holds the rows packed below, which
// need no relocation at start, and makes the table from them on first use.
constexpr std::array<CommandSpec, 186> kTable = {{
    {"File", "file.open", "Open…", "folder-open", Shortcut{"O", true, false, false}, R::Always, true},
    {"File", "file.open_recent", "Open Recent", "clock", std::nullopt, R::Always, true},
    {std::nullopt, "file.clear_recent", "Clear Recent Files", "trash-2", std::nullopt, R::Always, true},
    {"File", "file.pin_folder", "Pin folder to Home…", "folder-plus", std::nullopt, R::Always, true},
    {"File", "create.blank", "New blank PDF", "file-plus-2", std::nullopt, R::Always, true},
    {std::nullopt, "measure.distance", "Measure distance", "ruler", std::nullopt, R::Annotate, true},
    {std::nullopt, "measure.perimeter", "Measure perimeter", "ruler", std::nullopt, R::Annotate, true},
    {std::nullopt, "measure.area", "Measure area", "ruler", std::nullopt, R::Annotate, true},
    {std::nullopt, "measure.scale", "Set measurement scale", "ruler", std::nullopt, R::Annotate, true},
    {std::nullopt, "measure.info", "Measurement information", "ruler", std::nullopt, R::Document, true},
    {std::nullopt, "measure.snap", "Measurement snapping", "ruler", std::nullopt, R::Document, true},
    {std::nullopt, "measure.export", "Export measurements as CSV", "file-output", std::nullopt, R::Document, true},
    {std::nullopt, "page.copy", "Copy pages", "copy", std::nullopt, R::Document, true},
    {std::nullopt, "page.cut", "Cut pages", "scissors", std::nullopt, R::Organize, true},
    {std::nullopt, "page.paste", "Paste pages", "clipboard-paste", std::nullopt, R::Organize, true},
    {"File", "create.file", "Create PDF from file…", "file-input", std::nullopt, R::Always, true},
    {"File", "create.multiple", "Create PDF from multiple files…", "files", std::nullopt, R::Always, true},
    {"File", "create.images", "Create PDF from images…", "image", std::nullopt, R::Always, true},
    {"File", "create.clipboard", "Create PDF from clipboard", "copy-plus", std::nullopt, R::Always, true},
    {"File", "page.combine", "Combine files…", "files", std::nullopt, R::Always, true},
    {"File", "file.save", "Save", "save", Shortcut{"S", true, false, false}, R::Document, true},
    {"File", "file.save_as", "Save as…", "save", Shortcut{"S", true, true, false}, R::Document, true},
    {"File", "file.close", "Close file", "x", Shortcut{"W", true, false, false}, R::Document, true},
    {"File", "file.close_all", "Close all", "x", Shortcut{"W", true, true, false}, R::Document, true},
    {"File", "file.revert", "Revert", "rotate-ccw", std::nullopt, R::CanUndo, true},
    {"File", "print.dialog", "Print…", "printer", Shortcut{"P", true, false, false}, R::Document, true},
    {"File", "file.properties", "Document properties…", "info", Shortcut{"D", true, false, false}, R::Document, true},
    {"Edit", "edit.undo", "Undo", "undo-2", Shortcut{"Z", true, false, false}, R::CanUndo, false},
    {"Edit", "edit.redo", "Redo", "redo-2", Shortcut{"Z", true, true, false}, R::CanRedo, false},
    {"Edit", "edit.find", "Find…", "search", Shortcut{"F", true, false, false}, R::Document, true},
    {"Edit", "edit.advanced_search", "Advanced search…", "search", Shortcut{"F", true, true, false}, R::Document, true},
    {"View", "view.palette", "Find tools and commands…", "search", Shortcut{"K", true, false, false}, R::Always, true},
    {std::nullopt, "view.layout.continuous", "Continuous scrolling", "arrow-up-down", std::nullopt, R::Document, true},
    {std::nullopt, "view.layout.single", "Single page", "file-text", std::nullopt, R::Document, true},
    {std::nullopt, "view.layout.two_up", "Two-page view", "columns-2", std::nullopt, R::Document, true},
    {std::nullopt, "view.layout.cover", "Show cover page in two-page view", "bookmark", std::nullopt, R::CoverPage,
     true},
    {std::nullopt, "view.fit_width_scrolling", "Fit to width scrolling", "arrow-left-right", std::nullopt, R::Document,
     true},
    {std::nullopt, "view.fit_one_page", "Fit one full page", "maximize-2", std::nullopt, R::Document, true},
    {std::nullopt, "view.fit_visible", "Fit visible", "scan", Shortcut{"3", true, false, false}, R::Document, true},
    {"View", "view.marquee_zoom", "Marquee zoom", "zoom-in", std::nullopt, R::Document, true},
    {"Edit", "edit.column_select", "Column select", "text-select", std::nullopt, R::Document, true},
    {"Edit", "edit.snapshot", "Take a snapshot", "camera", std::nullopt, R::Document, true},
    {"View", "view.full_screen", "Full screen mode", "maximize", Shortcut{"L", true, false, false}, R::Document, true},
    {"View", "view.read_mode", "Read mode", "book-open", Shortcut{"H", true, false, true}, R::Document, true},
    {"View", "view.focus_page_input", "Go to page…", "text-cursor-input", Shortcut{"N", true, true, false}, R::Document,
     true},
    {"View", "ui.dock.reset", "Reset panel layout", "settings", std::nullopt, R::Always, true},
    {std::nullopt, "view.theme", "Switch light / dark theme", "moon", std::nullopt, R::Always, true},
    {std::nullopt, "view.theme.system", "Use system setting", "settings", std::nullopt, R::Always, true},
    {std::nullopt, "view.theme.light", "Light gray", "sun", std::nullopt, R::Always, true},
    {std::nullopt, "view.theme.dark", "Dark gray", "moon", std::nullopt, R::Always, true},
    {"View", "comment.list", "Comments panel", "message-square-text", std::nullopt, R::Document, true},
    {std::nullopt, "comment.note", "Add a sticky note", "sticky-note", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.freetext", "Add a text box", "type", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.highlight", "Highlight text", "highlighter", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.underline", "Underline text", "underline", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.strikeout", "Strikethrough text", "strikethrough", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.squiggly", "Squiggly underline text", "spline", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.ink", "Draw freehand", "pencil", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.line", "Draw a line", "minus", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.arrow", "Draw an arrow", "move-right", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.square", "Draw a rectangle", "square", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.circle", "Draw an oval", "circle", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.polygon", "Draw a polygon", "pentagon", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.polyline", "Draw connected lines", "spline", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.cloud", "Draw a cloud", "cloud", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.callout", "Add a callout", "message-square-quote", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.caret", "Insert text", "text-cursor-input", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.replace", "Replace text", "replace", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.attach", "Attach a file", "paperclip", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.eraser", "Erase drawings", "eraser", std::nullopt, R::Annotate, true},
    {"View", "form.fields", "Form fields panel", "list", std::nullopt, R::Document, true},
    {"Edit", "form.clear", "Clear form", "eraser", std::nullopt, R::FillForms, true},
    {std::nullopt, "comment.flatten", "Flatten comments", "layers", std::nullopt, R::HasComments, true},
    {std::nullopt, "comment.import", "Import comments…", "file-input", std::nullopt, R::Modify, true},
    {std::nullopt, "comment.stamp", "Add a stamp", "stamp", std::nullopt, R::Annotate, true},
    {std::nullopt, "comment.export", "Export all comments to data file…", "file-output", std::nullopt, R::HasComments,
     true},
    {std::nullopt, "comment.hide_all", "Hide all comments", "eye-off", std::nullopt, R::Document, true},
    {std::nullopt, "comment.summarize", "Summarize comments", "file-text", std::nullopt, R::HasComments, true},
    {std::nullopt, "form.import_data", "Import form data…", "file-input", std::nullopt, R::HasFields, true},
    {std::nullopt, "form.export_data", "Export form data…", "file-output", std::nullopt, R::HasFields, true},
    {std::nullopt, "standards.pdfa", "PDF/A…", "file-check", std::nullopt, R::Document, true},
    {std::nullopt, "actions.wizard", "Action Wizard…", "list-checks", std::nullopt, R::Always, true},
    {std::nullopt, "actions.distribution", "Prepare for distribution…", "send", std::nullopt, R::Always, true},
    {std::nullopt, "actions.optimize_scans", "Optimize scanned documents…", "scan-text", std::nullopt, R::Always, true},
    {std::nullopt, "doc.compare", "Compare files…", "git-compare", std::nullopt, R::Document, true},
    {std::nullopt, "form.detect", "Detect form fields", "scan", std::nullopt, R::Modify, true},
    {std::nullopt, "form.merge_data", "Merge data files into spreadsheet…", "file-spreadsheet", std::nullopt, R::Always,
     true},
    {std::nullopt, "form.flatten", "Flatten form fields", "layers", std::nullopt, R::HasFields, true},
    {std::nullopt, "form.prepare", "Prepare a form", "text-cursor-input", std::nullopt, R::Modify, true},
    {std::nullopt, "form.tab_order.row", "Tab order: by rows", "rows-3", std::nullopt, R::HasFields, true},
    {std::nullopt, "form.tab_order.column", "Tab order: by columns", "columns-3", std::nullopt, R::HasFields, true},
    {std::nullopt, "form.tab_order.structure", "Tab order: by document structure", "list", std::nullopt, R::HasFields,
     true},
    {std::nullopt, "edit.text", "Add text", "type", std::nullopt, R::Modify, true},
    {std::nullopt, "edit.edit_text", "Edit text & images", "text-cursor-input", std::nullopt, R::Modify, true},
    {std::nullopt, "edit.link", "Add or edit links", "link-2", std::nullopt, R::Modify, true},
    {std::nullopt, "edit.links_from_urls", "Create links from URLs", "link-2", std::nullopt, R::Modify, true},
    {std::nullopt, "edit.remove_links", "Remove all links", "trash-2", std::nullopt, R::Modify, true},
    {std::nullopt, "edit.bates", "Add Bates numbering…", "hash", std::nullopt, R::Modify, true},
    {std::nullopt, "edit.image", "Add image…", "image-plus", std::nullopt, R::Modify, true},
    {std::nullopt, "redact.mark", "Redact text and images", "rectangle-horizontal", std::nullopt, R::Modify, true},
    {std::nullopt, "redact.pages", "Redact pages…", "file-x", std::nullopt, R::Modify, true},
    {std::nullopt, "redact.search", "Find text and redact…", "file-search", std::nullopt, R::Modify, true},
    {std::nullopt, "redact.properties", "Redaction properties…", "settings-2", std::nullopt, R::Document, true},
    {std::nullopt, "redact.apply", "Apply redactions…", "check", std::nullopt, R::HasRedactions, true},
    {std::nullopt, "redact.clear", "Clear redaction marks", "eraser", std::nullopt, R::HasRedactions, true},
    {std::nullopt, "protect.remove_hidden", "Remove hidden information…", "eye-off", std::nullopt, R::Modify, true},
    {std::nullopt, "redact.sanitize", "Sanitize document…", "sparkles", std::nullopt, R::Modify, true},
    {std::nullopt, "form.field.properties", "Field properties…", "settings-2", std::nullopt, R::HasFields, true},
    {std::nullopt, "form.add.text", "Add a text field", "text-cursor-input", std::nullopt, R::Modify, true},
    {std::nullopt, "form.add.checkbox", "Add a checkbox", "check-circle-2", std::nullopt, R::Modify, true},
    {std::nullopt, "form.add.radio", "Add a radio button", "circle", std::nullopt, R::Modify, true},
    {std::nullopt, "form.add.combo", "Add a drop-down list", "chevron-down", std::nullopt, R::Modify, true},
    {std::nullopt, "form.add.list", "Add a list box", "list", std::nullopt, R::Modify, true},
    {std::nullopt, "form.add.button", "Add a button", "square", std::nullopt, R::Modify, true},
    {std::nullopt, "form.add.image", "Add an image field", "image", std::nullopt, R::Modify, true},
    {std::nullopt, "form.add.date", "Add a date field", "clock-3", std::nullopt, R::Modify, true},
    {std::nullopt, "form.add.signature", "Add a digital signature field", "signature", std::nullopt, R::Modify, true},
    {std::nullopt, "sign.digital", "Digitally sign", "signature", std::nullopt, R::Document, true},
    {std::nullopt, "sign.certify", "Certify (visible signature)", "badge-check", std::nullopt, R::Document, true},
    {std::nullopt, "sign.certify_invisible", "Certify (invisible signature)", "badge-check", std::nullopt, R::Document,
     true},
    {std::nullopt, "sign.validate", "Validate all signatures", "badge-check", std::nullopt, R::Document, true},
    {"View", "sign.panel", "Signatures panel", "signature", std::nullopt, R::Document, true},
    {std::nullopt, "sign.fill.text", "Fill & Sign: add text", "type", std::nullopt, R::Annotate, true},
    {std::nullopt, "sign.fill.check", "Fill & Sign: checkmark", "check", std::nullopt, R::Annotate, true},
    {std::nullopt, "sign.fill.cross", "Fill & Sign: cross", "x", std::nullopt, R::Annotate, true},
    {std::nullopt, "sign.fill.dot", "Fill & Sign: dot", "circle-dot", std::nullopt, R::Annotate, true},
    {std::nullopt, "sign.fill.line", "Fill & Sign: line", "minus", std::nullopt, R::Annotate, true},
    {std::nullopt, "sign.fill.date", "Fill & Sign: date", "clock-3", std::nullopt, R::Annotate, true},
    {std::nullopt, "sign.fill.signature", "Fill & Sign: sign", "signature", std::nullopt, R::Annotate, true},
    {std::nullopt, "sign.fill.initials", "Fill & Sign: initials", "signature", std::nullopt, R::Annotate, true},
    {std::nullopt, "sign.fill.signature.change", "Fill & Sign: change signature", "signature", std::nullopt, R::Always,
     true},
    {std::nullopt, "sign.fill.signature.remove", "Fill & Sign: remove saved signature", "x", std::nullopt, R::Always,
     true},
    {std::nullopt, "sign.fill.initials.remove", "Fill & Sign: remove saved initials", "x", std::nullopt, R::Always,
     true},
    {std::nullopt, "sign.fill.initials.change", "Fill & Sign: change initials", "signature", std::nullopt, R::Always,
     true},
    {"File", "export.image", "Export to image…", "image", std::nullopt, R::Document, true},
    {"File", "optimize.reduce", "Reduce file size…", "file-down", std::nullopt, R::Document, true},
    {"File", "optimize.advanced", "Optimize PDF…", "settings-2", std::nullopt, R::Document, true},
    {"File", "export.text", "Export to text…", "type", std::nullopt, R::Document, true},
    {"File", "export.docx", "Export to Word…", "file-text", std::nullopt, R::Document, true},
    {"File", "export.html", "Export to HTML…", "file-symlink", std::nullopt, R::Document, true},
    {"File", "export.rtf", "Export to RTF…", "file-text", std::nullopt, R::Document, true},
    {"Edit", "app.preferences", "Preferences…", "settings", Shortcut{",", true, false, false}, R::Always, true},
    {std::nullopt, "tools.js_console", "JavaScript console…", "square-terminal", Shortcut{"J", true, false, false},
     R::Document, true},
    {std::nullopt, "tools.document_js", "Document JavaScripts…", "file-code", std::nullopt, R::Modify, true},
    {std::nullopt, "ocr.recognize", "Recognize text…", "scan-text", std::nullopt, R::Modify, true},
    {std::nullopt, "ocr.enhance_camera", "Enhance camera image", "camera", std::nullopt, R::Modify, true},
    {std::nullopt, "ocr.recognize_batch", "Recognize text in multiple files…", "files", std::nullopt, R::Always, true},
    {std::nullopt, "a11y.check", "Check for accessibility…", "accessibility", std::nullopt, R::Document, true},
    {std::nullopt, "a11y.report", "Open accessibility report", "file-text", std::nullopt, R::Document, true},
    {std::nullopt, "a11y.reading_options", "Change reading options…", "book-open", std::nullopt, R::Document, true},
    {std::nullopt, "a11y.alt_text", "Add alternate text…", "image", std::nullopt, R::Modify, true},
    {"File", "export.all_images", "Export all images…", "image", std::nullopt, R::Document, true},
    {std::nullopt, "edit.header_footer", "Add header & footer…", "heading", std::nullopt, R::Modify, true},
    {std::nullopt, "edit.header_footer.update", "Update header & footer…", "heading", std::nullopt,
     Enablement::has_mark(MarkKind::HeaderFooter), true},
    {std::nullopt, "edit.header_footer.remove", "Remove header & footer", "heading", std::nullopt,
     Enablement::has_mark(MarkKind::HeaderFooter), true},
    {std::nullopt, "edit.watermark", "Add watermark…", "stamp", std::nullopt, R::Modify, true},
    {std::nullopt, "edit.watermark.update", "Update watermark…", "stamp", std::nullopt,
     Enablement::has_mark(MarkKind::Watermark), true},
    {std::nullopt, "edit.watermark.remove", "Remove watermark", "stamp", std::nullopt,
     Enablement::has_mark(MarkKind::Watermark), true},
    {std::nullopt, "edit.background", "Add background…", "palette", std::nullopt, R::Modify, true},
    {std::nullopt, "edit.background.update", "Update background…", "palette", std::nullopt,
     Enablement::has_mark(MarkKind::Background), true},
    {std::nullopt, "edit.background.remove", "Remove background", "palette", std::nullopt,
     Enablement::has_mark(MarkKind::Background), true},
    {"File", "protect.password", "Protect using password…", "lock", std::nullopt, R::Security, true},
    {"File", "protect.remove", "Remove security", "lock-open", std::nullopt, R::Encrypted, true},
    {"File", "protect.properties", "Security properties…", "shield-check", std::nullopt, R::Document, true},
    {"Pages", "page.organize", "Organize pages", "layout-grid", std::nullopt, R::Document, true},
    {"Pages", "bookmark.add", "New bookmark", "bookmark-plus", Shortcut{"B", true, false, false}, R::Organize, true},
    {"Pages", "bookmark.from_structure", "New bookmarks from structure", "list", std::nullopt, R::Organize, true},
    {"Pages", "page.rotate", "Rotate pages clockwise", "rotate-cw", std::nullopt, R::Organize, true},
    {"Pages", "page.rotate_ccw", "Rotate pages counterclockwise", "rotate-ccw", std::nullopt, R::Organize, true},
    {"Pages", "page.delete", "Delete pages", "trash-2", std::nullopt, R::Organize, true},
    {"Pages", "page.insert_blank", "Insert blank page", "file-plus", std::nullopt, R::Organize, true},
    {"Pages", "page.rotate_dialog", "Rotate pages…", "rotate-cw", std::nullopt, R::Organize, true},
    {"Pages", "page.duplicate", "Duplicate pages", "copy-plus", std::nullopt, R::Organize, true},
    {"Pages", "page.crop", "Crop pages", "crop", std::nullopt, R::Organize, true},
    {"Pages", "page.boxes", "Set page boxes…", "square-dashed-mouse-pointer", std::nullopt, R::Organize, true},
    {"Pages", "page.insert", "Insert pages from file…", "file-input", std::nullopt, R::Organize, true},
    {"Pages", "page.replace", "Replace pages…", "replace", std::nullopt, R::Organize, true},
    {"Pages", "page.extract", "Extract pages…", "file-output", std::nullopt, R::Organize, true},
    {"Pages", "page.split", "Split document…", "scissors", std::nullopt, R::Organize, true},
    {"Pages", "page.number", "Number pages…", "hash", std::nullopt, R::Organize, true},
    {"Help", "help.shortcuts", "Keyboard shortcuts", "circle-help", std::nullopt, R::Always, true},
    {"Help", "help.contact", "Contact Veltrane Labs", "messages-square", std::nullopt, R::Always, true},
    {"Help", "help.app_page", "Tavrel web page", "globe", std::nullopt, R::Always, true},
    {"Help", "help.website", "Veltrane Labs website", "external-link", std::nullopt, R::Always, true},
    {"Help", "help.check_updates", "Check for updates…", "cloud", std::nullopt, R::Always, true},
    {"Help", "help.about", "About Tavrel", "info", std::nullopt, R::Always, true},
}};

// Each row's menu, id, label, icon and shortcut key; then what else it holds.
enum Text : std::size_t { kMenu, kId, kLabel, kIcon, kKey, kTextsPerRow };
// Flattens the table into one array of 186 × 5 = 930 texts, where text t of row i sits at i *
// kTextsPerRow + t. Row 0 fills slots 0 to 4 with "File", "file.open", "Open…", "folder-open" and
// "O". row_of reads with the same formula, so a new kind of text has to be added to the enum
// before kTextsPerRow, and both this loop and row_of must handle it.
constexpr auto kRowTexts = [] {
  std::array<std::string_view, kTable.size() * kTextsPerRow> texts{};
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    const CommandSpec& row = kTable[i];
    const std::size_t at = i * kTextsPerRow;
    // A row without a menu leaves its slot as an empty view. Row 2, "file.clear_recent", has
    // neither menu nor shortcut, so slots 10 and 14 stay empty. The text alone can't say whether
    // the value was absent, which is why RowData carries a flag for it.
    if (row.menu) texts[at + kMenu] = *row.menu;
    texts[at + kId] = row.id;
    texts[at + kLabel] = row.label;
    texts[at + kIcon] = row.icon;
    // The shortcut is optional, so it has to be tested before its key is read; reading through an
    // empty optional in a constant expression wouldn't compile.
    if (row.shortcut) texts[at + kKey] = row.shortcut->key;
  }
  return texts;
}();
// The packed size is a template argument, so it must be known during compilation, and kRowTexts
// therefore has to be a constant expression. Code that runs later should read kTexts and not
// kRowTexts: an array of string_view holds a pointer for each text, and using it at run time would
// bring those pointers back into the program.
constexpr auto kTexts = platform::pack_texts<platform::packed_bytes(kRowTexts)>(kRowTexts);

// What remains of a row once its texts are taken out: flags, modifier keys and the rule. Entry i
// here and the five texts starting at i * kTextsPerRow describe the same command, so both tables
// must be built from kTable in the same order.
struct RowData {
  // Tells row_of whether the row had a menu at all, since an absent menu and an empty one leave
  // the same text.
  bool menu = false;
  // Says whether keys and the key text mean anything for this row. When it is false, row_of reads
  // neither of them.
  bool shortcut = false;
  Shortcut keys;  // its key empty here: the key is among the texts
  Enablement rule = R::Always;
  // The rows for edit.undo and edit.redo are the ones that set this to false. It is carried
  // through to the finished CommandSpec and not consulted by the enabling rules below.
  bool in_text_fields = true;
};
// Runs during compilation and overwrites the defaults of each entry except keys, which is filled
// just for rows that have a shortcut.
constexpr auto kRowData = [] {
  std::array<RowData, kTable.size()> data{};
  for (std::size_t i = 0; i < kTable.size(); ++i) {
    const CommandSpec& row = kTable[i];
    data[i].menu = row.menu.has_value();
    data[i].shortcut = row.shortcut.has_value();
    // The values go in by position: key, command, shift, control. For "file.save_as" this stores
    // an empty key, then true, true, false. The key is left out on purpose, because storing the
    // literal here would put its address in this table; row_of fetches it from the packed texts.
    if (row.shortcut) data[i].keys = {{}, row.shortcut->command, row.shortcut->shift, row.shortcut->control};
    data[i].rule = row.rule;
    data[i].in_text_fields = row.in_text_fields;
  }
  return data;
}();

// Reverses the split: takes the texts of row i from kTexts and the rest from kRowData, and gives
// back a spec equal to the one written in the table. There is no bounds check, so i must be below
// kTable.size(); rows() meets this by expanding an index sequence of exactly that length.
CommandSpec row_of(std::size_t i) {
  // The same index formula as in kRowTexts. For row 2, the id is text 2 * 5 + 1 = 11.
  const auto text = [i](Text t) { return kTexts[i * kTextsPerRow + t]; };
  const RowData& d = kRowData[i];
  // Members are given in the order CommandSpec declares them, the same order as in the table rows.
  // Menu and shortcut start out absent and are filled in below if their flags say so.
  CommandSpec row{std::nullopt, text(kId), text(kLabel), text(kIcon), std::nullopt, d.rule, d.in_text_fields};
  // The flag decides, not whether the text is empty. Without it, a row such as "measure.distance"
  // would end up with an empty menu name in place of no menu.
  if (d.menu) row.menu = text(kMenu);
  if (d.shortcut) {
    // The modifiers must be copied before the key is set. The copy also brings over the empty key
    // held in RowData, so in the reverse order it would wipe out the real one.
    row.shortcut = d.keys;
    row.shortcut->key = text(kKey);
  }
  return row;
}

// Builds the whole array on the first call and returns the same one from then on. A local static
// is initialised once even if several threads arrive together, and later calls don't rebuild it,
// so pointers and references to its rows stay valid while the program runs. The array is const; a
// state that changes with the document belongs in DocumentFacts, not in a row.
const std::array<CommandSpec, kTable.size()>& rows() {
  static const std::array<CommandSpec, kTable.size()> made = []<std::size_t... I>(std::index_sequence<I...>) {
    // Expands to row_of(0), row_of(1) and so on up to row_of(185), so the rows keep the order of
    // the table and each element is constructed directly with its final value.
    return std::array<CommandSpec, kTable.size()>{row_of(I)...};
  }
  (std::make_index_sequence<kTable.size()>{});
  return made;
}

// True when each bit of the mask is set, not just one of them: permissions 0b010 against mask
// 0b110 leaves 0b010, which differs from the mask, so the answer is false. This matters for masks
// of several bits. The cast makes the test work on the bit pattern; a negative value such as -4
// becomes 0xFFFFFFFC, in which mask 0x4 is set.
bool bit(const DocumentFacts& d, std::uint32_t mask) {
  return (static_cast<std::uint32_t>(d.permissions) & mask) == mask;
}

// An unrestricted document passes without its permission bits being looked at, so those bits need
// not be meaningful in that case. A restricted one needs kPermitModify.
bool may_change(const DocumentFacts& d) { return !d.restricted || bit(d, kPermitModify); }

}  // namespace

// Builds the text for a shortcut from its modifiers and key. On a Mac the symbols run together in
// the order control, shift, command, so "file.save_as" reads ⇧⌘S; elsewhere it reads Ctrl+Shift+S.
std::string Shortcut::label(bool mac) const {
  std::string out;
  if (mac) {
    if (control) out += "⌃";
    if (shift) out += "⇧";
    if (command) out += "⌘";
    out += key;
    return out;
  }
  // Command and control both turn into a single "Ctrl+" here. "view.read_mode" sets both and reads
  // Ctrl+H, against ⌃⌘H on a Mac. Two shortcuts that differ in nothing but control would therefore
  // show the same label off the Mac.
  if (command || control) out += "Ctrl+";
  if (shift) out += "Shift+";
  out += key;
  return out;
}

// The span looks into the static array of rows(), so the caller owns nothing and may keep it. The
// order is that of the table, which makes it matter where a new row is inserted.
std::span<const CommandSpec> table() { return rows(); }

// Searches the rows from the front and compares the whole id, case included. An unknown id gives
// nullptr, so callers must test the result before using it. The pointer leads into the static
// array and must not be deleted. If two rows shared an id, the later one could not be reached this
// way, so ids have to be unique.
const CommandSpec* command(std::string_view id) {
  for (const CommandSpec& row : rows()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// Maps a kind of mark to the flag that records it, so that one rule kind, HasMark, can serve
// header and footer, watermark and background commands alike.
bool DocumentFacts::has_mark(MarkKind kind) const {
  switch (kind) {
    case MarkKind::HeaderFooter: return has_header_footer;
    case MarkKind::Watermark: return has_watermark;
    case MarkKind::Background: return has_background;
  }
  // Reached only if kind holds a value outside the three cases. The switch has no default, which
  // lets a compiler warn when an enumerator is added without a case.
  return false;
}

// Decides from the row's rule and the document facts, and the order of the tests carries meaning:
// first rules that need no document, then those that need just an open one, then those that need a
// readable one, and last the permissions and contents. Moving a test up or down changes which
// commands are available in the earlier states.
bool is_enabled(const CommandSpec& spec, const DocumentFacts* active) {
  const Enablement rule = spec.rule;
  // Must come before the null test, or commands such as "file.open" would be disabled when no
  // document is active.
  if (rule.kind == R::Always) return true;
  if (active == nullptr) return false;
  const DocumentFacts& d = *active;
  // Answered before readable is checked, so "file.close" stays available for a document that can't
  // be read. CoverPage is treated just like Document here; whatever else sets it apart is not
  // decided by this function.
  if (rule.kind == R::Document || rule.kind == R::CoverPage) return true;
  // From here on the document has to be readable, and that includes undo and redo.
  if (!d.readable) return false;
  const bool open = !d.restricted;
  switch (rule.kind) {
    // Either permission is enough. A restricted document that grants kPermitAssemble but not
    // kPermitModify allows "page.rotate" and still refuses "edit.text", whose rule is Modify.
    case R::Organize: return open || bit(d, kPermitAssemble) || bit(d, kPermitModify);
    case R::Modify: return may_change(d);
    case R::Annotate: return open || bit(d, kPermitAnnotate);
    // The brackets matter: the field test applies to unrestricted documents too, so "form.clear"
    // is disabled when there are no fields, whoever may fill them. For a restricted document, the
    // right to annotate or to fill is enough, and the right to modify is not asked for.
    case R::FillForms: return (open || bit(d, kPermitAnnotate) || bit(d, kPermitFill)) && d.has_fields;
    case R::HasComments: return may_change(d) && d.has_comments;
    case R::HasFields: return may_change(d) && d.has_fields;
    case R::HasRedactions: return may_change(d) && d.has_redactions;
    // The same permission as Modify plus the one mark the row names: "edit.watermark.remove" needs
    // has_watermark, and a background alone doesn't enable it.
    case R::HasMark: return may_change(d) && d.has_mark(rule.mark);
    // Uses the whole of kSecurityBits as the mask, so a restricted document must grant all the
    // bits in it.
    case R::Security: return open || bit(d, kSecurityBits);
    // Adds the encrypted test to the rule above, so "protect.remove" is disabled on a document
    // without encryption even when nothing is restricted.
    case R::Encrypted: return (open || bit(d, kSecurityBits)) && d.encrypted;
    // Depends on there being a step to undo and not on permissions. "file.revert" shares this
    // rule, so it is enabled and disabled together with "edit.undo".
    case R::CanUndo: return d.undo_label.has_value();
    case R::CanRedo: return d.redo_label.has_value();
    // Always, Document and CoverPage have returned before the switch. A Kind added without its own
    // case would land here and be enabled for any readable document, with no permission check.
    default: return true;
  }
}

// Gives the row's fixed label except for undo and redo, which name the step they would act on.
// With undo_label "Delete pages", "edit.undo" reads "Undo Delete pages". With no document, an
// unreadable one or no such step, it falls back to plain "Undo".
std::string current_label(const CommandSpec& spec, const DocumentFacts* active) {
  if (active != nullptr && active->readable) {
    // Matched by id and not by rule, so "file.revert" keeps its own label although it shares
    // CanUndo. The ids are repeated here as literals; renaming either row in the table without
    // changing these lines would silently bring back the fixed label.
    if (spec.id == "edit.undo" && active->undo_label) return "Undo " + std::string(*active->undo_label);
    if (spec.id == "edit.redo" && active->redo_label) return "Redo " + std::string(*active->redo_label);
  }
  // Returns a copy the caller owns, so it doesn't depend on how long the document facts live.
  return std::string(spec.label);
}

}  // namespace tavrel::engine::commands
