/*
 * Holds the tool menu as constant tables and answers two lookups on it. Item arrays are gathered
 * into section arrays, and these into `TOOL_GROUPS`, so each table must stand above the one that
 * uses it. An item ties a label and an icon to a command id, and some ids stand in two tables, so
 * a renamed command or a changed availability may need an edit in both. `group` finds a group by
 * its id, while `runs_as` translates the few entries whose command goes by another name. The
 * tables are never written to, so pointers and views handed out stay valid while the program runs.
 */
#include "engine/catalog.h"

#include <utility>

namespace tavrel::engine::catalog {
namespace {

using A = Availability;

// The fields are positional: availability, label, icon, command id. The last three are all
// strings, so two of them swapped would still compile and show up only in the running menu. Three
// formats here are planned while the export group itself is ready; a group's state is written by
// hand and not worked out from its items.
constexpr ToolItem k_export_0[] = {
    {A::ready(), "Microsoft Word (.docx)", "file-text", "export.docx"},
    {A::planned(), "Spreadsheet (.xlsx)", "grid-3x3", "export.xlsx"},
    {A::planned(), "Presentation (.pptx)", "presentation", "export.pptx"},
    {A::ready(), "Image (PNG)", "image", "export.image"},
    {A::ready(), "Export all images", "image", "export.all_images"},
    {A::ready(), "HTML web page", "file-symlink", "export.html"},
    {A::ready(), "Rich Text Format (.rtf)", "file-text", "export.rtf"},
    {A::ready(), "Text (plain)", "type", "export.text"},
    {A::planned(), "PostScript / EPS", "file-down", "export.ps"},
};
// Item arrays of different lengths fit one section type because a section refers to its array
// instead of holding it. The arrays therefore need static storage, which namespace scope gives
// them.
constexpr ToolSection k_export[] = {{"Export to", k_export_0}};
// Signature and initials have two entries each, one to place and one to change. The id of the
// second extends the id of the first, so ids have to be compared whole, not by prefix.
constexpr ToolItem k_fill_sign_0[] = {
    {A::ready(), "Add text", "type", "sign.fill.text"},
    {A::ready(), "Checkmark", "check", "sign.fill.check"},
    {A::ready(), "Cross", "x", "sign.fill.cross"},
    {A::ready(), "Dot", "circle-dot", "sign.fill.dot"},
    {A::ready(), "Line", "minus", "sign.fill.line"},
    {A::ready(), "Date", "clock-3", "sign.fill.date"},
    {A::ready(), "Signature", "signature", "sign.fill.signature"},
    {A::ready(), "Initials", "signature", "sign.fill.initials"},
    {A::ready(), "Change signature", "signature", "sign.fill.signature.change"},
    {A::ready(), "Change initials", "signature", "sign.fill.initials.change"},
};
constexpr ToolSection k_fill_sign[] = {{"Fill", k_fill_sign_0}};
// All five commands appear again in `k_organize_0` under other labels, such as "Rotate pages" here
// and "Rotate" there. Both entries carry the same id, so they must be kept in step.
constexpr ToolItem k_edit_0[] = {
    {A::ready(), "Rotate pages", "rotate-cw", "page.rotate"},
    {A::ready(), "Insert pages", "file-plus-2", "page.insert"},
    {A::ready(), "Delete pages", "trash-2", "page.delete"},
    {A::ready(), "Extract pages", "file-output", "page.extract"},
    {A::ready(), "Organize pages", "layout-grid", "page.organize"},
};
// `edit.edit_text` and `edit.text` are two separate commands despite the close names.
// `edit.attach` is the one entry here that `runs_as` translates, to `comment.attach`.
constexpr ToolItem k_edit_1[] = {
    {A::ready(), "Edit text & images", "text-cursor-input", "edit.edit_text"},
    {A::ready(), "Text", "type", "edit.text"},
    {A::ready(), "Image", "image-plus", "edit.image"},
    {A::ready(), "Header and footer", "heading", "edit.header_footer"},
    {A::ready(), "Watermark", "stamp", "edit.watermark"},
    {A::ready(), "Link", "link-2", "edit.link"},
    {A::ready(), "Bates numbering", "hash", "edit.bates"},
    {A::ready(), "Background", "palette", "edit.background"},
    {A::ready(), "Attach file", "paperclip", "edit.attach"},
};
// The order of sections, like that of items, is the order in which a reader of the table meets
// them.
constexpr ToolSection k_edit[] = {{"Modify page", k_edit_0}, {"Add content", k_edit_1}};
constexpr ToolItem k_create_0[] = {
    {A::ready(), "Single file", "file-input", "create.file"},
    {A::ready(), "Multiple files", "files", "create.multiple"},
    {A::ready(), "Images", "image", "create.images"},
    {A::ready(), "Clipboard", "copy-plus", "create.clipboard"},
    {A::ready(), "Blank page", "file-plus-2", "create.blank"},
};
constexpr ToolSection k_create[] = {{"Create from", k_create_0}};
// The id starts with `page`, not with the group's id `combine`. The group of a command therefore
// cannot be derived from its prefix.
constexpr ToolItem k_combine_0[] = {
    {A::ready(), "Add files to combine", "files", "page.combine"},
};
constexpr ToolSection k_combine[] = {{"Combine", k_combine_0}};
// Laid out two to a line, but still one flat list read left to right: page grid, rotate, delete,
// extract and so on. Replace and split are the two entries that the edit group does not share.
constexpr ToolItem k_organize_0[] = {
    {A::ready(), "Page grid", "layout-grid", "page.organize"}, {A::ready(), "Rotate", "rotate-cw", "page.rotate"},
    {A::ready(), "Delete", "trash-2", "page.delete"},          {A::ready(), "Extract", "file-output", "page.extract"},
    {A::ready(), "Insert", "file-plus-2", "page.insert"},      {A::ready(), "Replace", "replace", "page.replace"},
    {A::ready(), "Split", "scissors", "page.split"},
};
// `page.boxes` is listed again under print production. The entry labelled "Page labels" has the id
// `page.number`, so search for the id rather than the label when tracing a command.
constexpr ToolItem k_organize_1[] = {
    {A::ready(), "Set page boxes", "square-dashed-mouse-pointer", "page.boxes"},
    {A::ready(), "Crop pages", "crop", "page.crop"},
    {A::ready(), "Duplicate pages", "copy-plus", "page.duplicate"},
    {A::ready(), "Page labels", "tag", "page.number"},
    {A::planned(), "Page transitions", "presentation", "page.transitions"},
};
constexpr ToolSection k_organize[] = {{"Page options", k_organize_0}, {"More", k_organize_1}};
// Several ids follow the annotation names of the PDF format instead of the label: "Text box" is
// `comment.freetext`, after FreeText, and "Strikethrough" is `comment.strikeout`, after StrikeOut.
constexpr ToolItem k_comment_0[] = {
    {A::ready(), "Sticky note", "sticky-note", "comment.note"},
    {A::ready(), "Highlight text", "highlighter", "comment.highlight"},
    {A::ready(), "Underline", "underline", "comment.underline"},
    {A::ready(), "Strikethrough", "strikethrough", "comment.strikeout"},
    {A::ready(), "Squiggly underline", "spline", "comment.squiggly"},
    {A::ready(), "Text box", "type", "comment.freetext"},
};
// The same naming holds here: "Rectangle" is `comment.square` and "Oval" is `comment.circle`.
// Labels are not unique across the tables either, as "Line" also names `sign.fill.line`, so a
// label cannot serve as a key.
constexpr ToolItem k_comment_1[] = {
    {A::ready(), "Draw freehand", "pencil", "comment.ink"}, {A::ready(), "Rectangle", "square", "comment.square"},
    {A::ready(), "Oval", "circle", "comment.circle"},       {A::ready(), "Line", "minus", "comment.line"},
    {A::ready(), "Arrow", "move-right", "comment.arrow"},   {A::ready(), "Cloud", "cloud", "comment.cloud"},
    {A::ready(), "Stamp", "stamp", "comment.stamp"},
};
constexpr ToolItem k_comment_2[] = {
    {A::ready(), "Comment list", "message-square-text", "comment.list"},
    {A::ready(), "Flatten comments", "layers", "comment.flatten"},
};
constexpr ToolSection k_comment[] = {{"Markup", k_comment_0}, {"Drawing", k_comment_1}, {"Review", k_comment_2}};
// `ocr.enhance` is planned while `ocr.enhance_camera` is ready. They are separate commands, and a
// match on the shorter id as a prefix would mix them up.
constexpr ToolItem k_scan_0[] = {
    {A::ready(), "In this file", "scan-text", "ocr.recognize"},
    {A::ready(), "In multiple files", "files", "ocr.recognize_batch"},
    {A::planned(), "Enhance scanned file", "sparkles", "ocr.enhance"},
    {A::ready(), "Enhance camera image", "camera", "ocr.enhance_camera"},
    {A::planned(), "Correct recognized text", "text-select", "ocr.correct"},
};
constexpr ToolSection k_scan[] = {{"Recognize text", k_scan_0}};
constexpr ToolItem k_protect_0[] = {
    {A::ready(), "Protect with password", "lock", "protect.password"},
    {A::ready(), "Remove hidden information", "eye-off", "protect.remove_hidden"},
};
// Encryption with a certificate is planned, while the password entry in the section above is
// ready; the group counts as ready.
constexpr ToolItem k_protect_1[] = {
    {A::planned(), "Encrypt with certificate", "file-lock-2", "protect.certificate"},
    {A::ready(), "Security properties", "shield-check", "protect.properties"},
    {A::ready(), "Remove security", "lock-open", "protect.remove"},
};
constexpr ToolSection k_protect[] = {{"Protect", k_protect_0}, {"Advanced options", k_protect_1}};
constexpr ToolItem k_redact_0[] = {
    {A::ready(), "Redact text and images", "rectangle-horizontal", "redact.mark"},
    {A::ready(), "Redact pages", "file-x", "redact.pages"},
    {A::ready(), "Find text and redact", "file-search", "redact.search"},
    {A::ready(), "Set properties", "settings-2", "redact.properties"},
    {A::ready(), "Sanitize document", "sparkles", "redact.sanitize"},
};
constexpr ToolSection k_redact[] = {{"Redact", k_redact_0}};
// These ids begin with `optimize` although the group's id is `compress`. `runs_as` sends
// `optimize.audit` to `optimize.advanced`, which is itself an item here, so two entries of this
// list share one command.
constexpr ToolItem k_compress_0[] = {
    {A::ready(), "Reduce file size", "file-down", "optimize.reduce"},
    {A::ready(), "Advanced optimization", "settings-2", "optimize.advanced"},
    {A::ready(), "Audit space usage", "gauge", "optimize.audit"},
};
constexpr ToolSection k_compress[] = {{"Optimize", k_compress_0}};
// The two tab order entries differ in the last part of the id, `row` or `column`, so the choice is
// made by the command and needs no further argument from the menu.
constexpr ToolItem k_form_0[] = {
    {A::ready(), "Field list", "list", "form.fields"},
    {A::ready(), "Detect form fields", "scan", "form.detect"},
    {A::ready(), "Clear form", "eraser", "form.clear"},
    {A::ready(), "Field properties", "settings-2", "form.field.properties"},
    {A::ready(), "Tab order by rows", "rows-3", "form.tab_order.row"},
    {A::ready(), "Tab order by columns", "columns-3", "form.tab_order.column"},
    {A::ready(), "Flatten form fields", "layers", "form.flatten"},
    {A::ready(), "Import data", "file-input", "form.import_data"},
    {A::ready(), "Export data", "file-output", "form.export_data"},
};
// These entries add fields to a form. "Digital signature" here is `form.add.signature`, distinct
// from `sign.digital` in the certificate group and from `sign.fill.signature` in the fill group.
constexpr ToolItem k_form_1[] = {
    {A::ready(), "Text field", "text-cursor-input", "form.add.text"},
    {A::ready(), "Checkbox", "check-circle-2", "form.add.checkbox"},
    {A::ready(), "Radio button", "circle", "form.add.radio"},
    {A::ready(), "Drop-down list", "chevron-down", "form.add.combo"},
    {A::ready(), "List box", "list", "form.add.list"},
    {A::ready(), "Button", "square", "form.add.button"},
    {A::ready(), "Image field", "image", "form.add.image"},
    {A::ready(), "Date field", "clock-3", "form.add.date"},
    {A::ready(), "Digital signature", "signature", "form.add.signature"},
};
constexpr ToolSection k_form[] = {{"Fields", k_form_0}, {"Add form components", k_form_1}};
// The same command as the stamp entry of the drawing section in `k_comment_1`, offered a second
// time as a group of its own.
constexpr ToolItem k_stamp_0[] = {
    {A::ready(), "Stamp palette", "stamp", "comment.stamp"},
};
constexpr ToolSection k_stamp[] = {{"Stamps", k_stamp_0}};
// The `sign` prefix is shared with the fill group, whose ids go on with `sign.fill`. Visible and
// invisible certification are two commands, not one with an option.
constexpr ToolItem k_certificate_0[] = {
    {A::ready(), "Digitally sign", "signature", "sign.digital"},
    {A::planned(), "Timestamp", "clock-3", "sign.timestamp"},
    {A::ready(), "Validate all signatures", "badge-check", "sign.validate"},
    {A::ready(), "Certify (visible signature)", "badge-check", "sign.certify"},
    {A::ready(), "Certify (invisible signature)", "badge-check", "sign.certify_invisible"},
};
constexpr ToolSection k_certificate[] = {{"Certificates", k_certificate_0}};
// Five of the six items are planned, and so is the group. The ready one, `page.boxes`, is also
// listed in `k_organize_1`, whose group is ready, so it does not depend on this group being
// offered.
constexpr ToolItem k_print_production_0[] = {
    {A::planned(), "Output preview", "layers", "prepress.output_preview"},
    {A::planned(), "Preflight", "file-check", "preflight.run"},
    {A::planned(), "Convert colors", "palette", "prepress.convert_colors"},
    {A::ready(), "Set page boxes", "square-dashed-mouse-pointer", "page.boxes"},
    {A::planned(), "Add printer marks", "ruler", "prepress.marks"},
    {A::planned(), "Fix hairlines", "minus", "prepress.hairlines"},
};
constexpr ToolSection k_print_production[] = {{"Print production", k_print_production_0}};
constexpr ToolItem k_measure_0[] = {
    {A::ready(), "Distance", "ruler", "measure.distance"},
    {A::ready(), "Perimeter", "ruler", "measure.perimeter"},
    {A::ready(), "Area", "ruler", "measure.area"},
    {A::ready(), "Drawing scale", "ruler", "measure.scale"},
    {A::ready(), "Measurement information", "ruler", "measure.info"},
    {A::ready(), "Snapping", "ruler", "measure.snap"},
    {A::ready(), "Export measurements", "file-output", "measure.export"},
    {A::planned(), "Geospatial location", "compass", "measure.geo"},
};
constexpr ToolSection k_measure[] = {{"Measure", k_measure_0}};
constexpr ToolItem k_compare_0[] = {
    {A::ready(), "Select files to compare", "git-compare", "doc.compare"},
};
constexpr ToolSection k_compare[] = {{"Compare", k_compare_0}};
// Two of the five actions are planned, yet the group is ready. A caller has to look at the item's
// own state before running it, since the state of the group does not cover its items.
constexpr ToolItem k_actions_0[] = {
    {A::ready(), "Action Wizard", "list-checks", "actions.wizard"},
    {A::planned(), "Make accessible", "accessibility", "actions.make_accessible"},
    {A::ready(), "Prepare for distribution", "send", "actions.distribution"},
    {A::ready(), "Optimize scanned documents", "scan-text", "actions.optimize_scans"},
    {A::planned(), "Archive documents", "file-check", "actions.archive"},
};
constexpr ToolSection k_actions[] = {{"Actions list", k_actions_0}};
// The ids use the short prefix `a11y`, while the group is found as `accessibility`;
// `group("a11y")` gives null.
constexpr ToolItem k_accessibility_0[] = {
    {A::planned(), "Automatically tag PDF", "tag", "a11y.autotag"},
    {A::ready(), "Change reading options", "book-open", "a11y.reading_options"},
    {A::ready(), "Check for accessibility", "accessibility", "a11y.check"},
    {A::ready(), "Open accessibility report", "file-text", "a11y.report"},
    {A::ready(), "Add alternate text", "image", "a11y.alt_text"},
    {A::planned(), "Fix reading order", "list-ordered", "a11y.reading_order"},
};
constexpr ToolSection k_accessibility[] = {{"Accessibility", k_accessibility_0}};
// `preflight.run` is repeated from `k_print_production_0`, with its availability written out in
// both places. When it becomes ready, both entries have to change, or the two groups will
// disagree.
constexpr ToolItem k_standards_0[] = {
    {A::ready(), "Save as PDF/A", "file-check", "standards.pdfa"},
    {A::planned(), "Save as PDF/X", "file-check", "standards.pdfx"},
    {A::planned(), "Save as PDF/UA", "accessibility", "standards.pdfua"},
    {A::planned(), "Preflight", "file-check", "preflight.run"},
};
constexpr ToolSection k_standards[] = {{"Standards", k_standards_0}};
constexpr ToolItem k_search_index_0[] = {
    {A::planned(), "Manage embedded index", "file-search", "search.index"},
};
constexpr ToolSection k_search_index[] = {{"Index", k_search_index_0}};
// `js.console` and `js.document` are translated by `runs_as`. `js.actions` is planned and has no
// entry there, so it gives none.
constexpr ToolItem k_javascript_0[] = {
    {A::ready(), "Console", "braces", "js.console"},
    {A::ready(), "Document JavaScripts", "file-text", "js.document"},
    {A::planned(), "Document actions", "list-checks", "js.actions"},
};
constexpr ToolSection k_javascript[] = {{"JavaScript", k_javascript_0}};
// These use the third state, neither ready nor planned: the commands depend on a provider being
// set up. The group has the same state.
constexpr ToolItem k_ai_0[] = {
    {A::needs_provider(), "Summarize", "sparkles", "ai.summary"},
    {A::needs_provider(), "Ask about this document", "message-circle-reply", "ai.ask"},
    {A::needs_provider(), "Translate", "languages", "ai.translate"},
};
constexpr ToolSection k_ai[] = {{"Bring your own model (off by default)", k_ai_0}};

}  // namespace

// The size is part of the type, so adding a group means raising 23 as well; one initializer too
// many does not compile. The ids must stay distinct, because `group` stops at the first match and
// a second group with the same id could never be found. Just the last group fills the optional
// text; the others leave it unset.
const std::array<ToolGroup, 23> TOOL_GROUPS = {{
    {A::ready(), "export", "Export a PDF", "file-output", k_export, std::nullopt, {0x3A, 0x6F, 0xE8}},
    {A::ready(), "fill_sign", "Fill & Sign", "pen-line", k_fill_sign, std::nullopt, {0x8E, 0x4E, 0xE6}},
    {A::ready(), "edit", "Edit a PDF", "file-pen-line", k_edit, std::nullopt, {0xD6, 0x3B, 0x8F}},
    {A::ready(), "create", "Create a PDF", "file-plus-2", k_create, std::nullopt, {0xE0, 0x3E, 0x3E}},
    {A::ready(), "combine", "Combine files", "files", k_combine, std::nullopt, {0x3A, 0x6F, 0xE8}},
    {A::ready(), "organize", "Organize pages", "layout-grid", k_organize, std::nullopt, {0x2D, 0x9D, 0x5B}},
    {A::ready(), "comment", "Add comments", "message-square-text", k_comment, std::nullopt, {0xE8, 0x8A, 0x1A}},
    {A::ready(), "scan", "Scan & OCR", "scan-text", k_scan, std::nullopt, {0x2D, 0x9D, 0x5B}},
    {A::ready(), "protect", "Protect a PDF", "shield-check", k_protect, std::nullopt, {0x3A, 0x6F, 0xE8}},
    {A::ready(), "redact", "Redact a PDF", "rectangle-horizontal", k_redact, std::nullopt, {0xE0, 0x3E, 0x3E}},
    {A::ready(), "compress", "Compress a PDF", "file-down", k_compress, std::nullopt, {0xE0, 0x3E, 0x3E}},
    {A::ready(), "form", "Prepare a form", "text-cursor-input", k_form, std::nullopt, {0x8E, 0x4E, 0xE6}},
    {A::ready(), "stamp", "Add a stamp", "stamp", k_stamp, std::nullopt, {0x8E, 0x4E, 0xE6}},
    {A::ready(), "certificate", "Use a certificate", "badge-check", k_certificate, std::nullopt, {0x14, 0x9C, 0xA8}},
    {A::planned(),
     "print_production",
     "Use print production",
     "printer",
     k_print_production,
     std::nullopt,
     {0x8E, 0x4E, 0xE6}},
    {A::ready(), "measure", "Measure objects", "ruler", k_measure, std::nullopt, {0xD6, 0x3B, 0x8F}},
    {A::ready(), "compare", "Compare files", "git-compare", k_compare, std::nullopt, {0xD6, 0x3B, 0x8F}},
    {A::ready(), "actions", "Use guided actions", "list-checks", k_actions, std::nullopt, {0x8E, 0x4E, 0xE6}},
    {A::ready(),
     "accessibility",
     "Prepare for accessibility",
     "accessibility",
     k_accessibility,
     std::nullopt,
     {0x8E, 0x4E, 0xE6}},
    {A::ready(), "standards", "Apply PDF standards", "file-check", k_standards, std::nullopt, {0xE0, 0x3E, 0x3E}},
    {A::planned(), "search_index", "Add search index", "file-search", k_search_index, std::nullopt, {0x2D, 0x9D, 0x5B}},
    {A::ready(), "javascript", "Use JavaScript", "braces", k_javascript, std::nullopt, {0x3A, 0x6F, 0xE8}},
    {A::needs_provider(), "ai", "AI assistant", "sparkles", k_ai, "Optional", {0xD6, 0x3B, 0x8F}},
}};

// An exact, case-sensitive search from the front, which is cheap enough for 23 entries.
// `group("scan")` gives the eighth entry; an unknown or empty id gives null, so check the result
// before use.
const ToolGroup* group(std::string_view id) {
  // The loop variable must stay a reference: with a copy, `&g` would point to a local that is gone
  // after the return.
  for (const ToolGroup& g : TOOL_GROUPS) {
    if (g.id == id) return &g;
  }
  return nullptr;
}

// None means that the entry has no other name in the table, not that the entry is unknown:
// `page.rotate` and a misspelt id both give none. The result views a string literal, so it may be
// kept after the call.
std::optional<std::string_view> runs_as(std::string_view entry) {
  // The features came as commands under other names; the Space Audit is
  // judged as the PDF Optimizer it belongs to.
  static constexpr std::pair<std::string_view, std::string_view> kRunsAs[] = {
      {"edit.attach", "comment.attach"},
      {"optimize.audit", "optimize.advanced"},
      {"js.console", "tools.js_console"},
      {"js.document", "tools.document_js"},
  };
  // The lookup goes one way and one step. `js.console` gives `tools.js_console`, but asking for
  // `tools.js_console` gives none, and a result is not looked up again.
  for (const auto& [id, command] : kRunsAs) {
    if (id == entry) return command;
  }
  return std::nullopt;
}

}  // namespace tavrel::engine::catalog
