// The catalogue's 144 entries, in their fixed order. Every text is a literal;
// the schemas are built from literals and the shared shapes.
#include "automation/tools.h"

#include <cstdint>

namespace tavrel::automation::tools {
namespace {

using json::Array;
using json::Object;
using json::Value;

ToolDef entry(std::string_view name, std::string_view title, std::string_view description, Value schema,
              std::optional<std::string_view> command, bool read_only, bool destructive) {
  return ToolDef{name, title, description, std::move(schema), command, read_only, destructive};
}

// A "oneOf" of two alternatives, each requiring one of the names.
Value with_one_of(Value schema, const char* first, const char* second) {
  schema.as_object()->insert("oneOf", Array{Object{{"required", Array{first}}},
                                            Object{{"required", Array{second}}}});
  return schema;
}

}  // namespace

std::vector<ToolDef> tools() {
  std::vector<ToolDef> list;
  list.reserve(kToolCount);
  // 1
  list.push_back(entry("doc_open", "Open a PDF",
      "Open a PDF file and return its document id, page count and whether it can be edited.",
      schema(Object{{"password", Object{{"type", "string"}, {"description", "User or owner password for encrypted files."}}}, {"path", Object{{"type", "string"}}}}, {"path"}),
      "file.open", false, false));
  // 2
  list.push_back(entry("doc_list", "List open documents",
      "List the open documents with their ids, page counts and unsaved state.",
      schema(Object{}, {}),
      std::nullopt, true, false));
  // 3
  list.push_back(entry("doc_info", "Inspect a document",
      "Metadata, page sizes and labels, bookmarks, annotations, form fields, links, layers, attachments, fonts, security and repair notes.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      "file.properties", true, false));
  // 4
  list.push_back(entry("doc_close", "Close a document",
      "Close a document. Fails if it has unsaved changes unless discard_changes is true.",
      schema(Object{{"discard_changes", Object{{"type", "boolean"}}}, {"doc", doc()}}, {"doc"}),
      "file.close", false, false));
  // 5
  list.push_back(entry("doc_save", "Save a document",
      "Save to its own file (an incremental update, which keeps signatures valid) or to a new path (a full rewrite). The write is atomic. flatten_fill_sign bakes Fill & Sign text, marks and signatures into the page first and removes those annotations; other comments and form fields stay. Omit it, or pass false, to leave them editable.",
      schema(Object{{"doc", doc()}, {"flatten_fill_sign", Object{{"type", "boolean"}, {"description", "Bake Fill & Sign marks into the page before writing. Default false."}}}, {"full", Object{{"type", "boolean"}, {"description", "Force a full rewrite (or, with false, an incremental update)."}}}, {"path", Object{{"type", "string"}, {"description", "Save as this file. Omit to save in place."}}}}, {"doc"}),
      "file.save", false, true));
  // 6
  list.push_back(entry("doc_set_info", "Set document metadata",
      "Set a document information entry such as Title, Author, Subject or Keywords. Undoable.",
      schema(Object{{"doc", doc()}, {"key", Object{{"type", "string"}}}, {"value", Object{{"type", "string"}}}}, {"doc", "key", "value"}),
      std::nullopt, false, false));
  // 7
  list.push_back(entry("page_render", "Render a page",
      "Render one page to a PNG image (default 96 dpi, at most 600).",
      schema(Object{{"doc", doc()}, {"dpi", Object{{"type", "number"}, {"minimum", 1}, {"maximum", 600}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "page"}),
      std::nullopt, true, false));
  // 8
  list.push_back(entry("object_list", "List editable objects",
      "List existing paragraphs, Image/Form artwork and added content once, with source kind/index references, displayed rectangles and document generation. Indexes change when content changes; use generation in object_move to reject stale references.",
      schema(Object{{"doc", doc()}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "page"}),
      std::nullopt, true, false));
  // 9
  list.push_back(entry("object_move", "Move objects together",
      "Atomically translate 1–1000 mixed references from object_list by [dx, dy] in displayed points (right/down). Preserves glyph codes, fonts, image data and relative spacing; success is one undo step. Clipping and vertical text are refused. A bad/stale reference refuses the entire move.",
      schema(Object{{"doc", doc()}, {"generation", Object{{"type", "integer"}, {"minimum", 0}, {"description", "Use generation returned by object_list to reject a stale selection."}}}, {"objects", Object{{"type", "array"}, {"items", Object{{"type", "object"}, {"properties", Object{{"index", Object{{"type", "integer"}, {"minimum", 1}}}, {"kind", Object{{"type", "string"}, {"enum", Array{"added", "text", "image"}}}}}}, {"required", Array{"kind", "index"}}, {"additionalProperties", false}}}, {"minItems", 1}, {"maxItems", 1000}, {"uniqueItems", true}}}, {"offset", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 2}, {"maxItems", 2}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "page", "objects", "offset"}),
      std::nullopt, false, false));
  // 10
  list.push_back(entry("text_extract", "Extract text",
      "Extract the text of some or all pages, in reading order. With rect, only the text inside that rectangle on each page, as Column select takes it: one row per visual line, side-by-side pieces (table cells) separated by a tab.",
      schema(Object{{"doc", doc()}, {"pages", pages("to extract (default: all)")}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}, {"description", "Column select: [x0, y0, x1, y1] in points from the top-left of the displayed page; a glyph counts when its centre is inside."}}}}, {"doc"}),
      "edit.column_select", true, false));
  // 11
  list.push_back(entry("text_find", "Find text",
      "Find a phrase (case-insensitive, whitespace-normalised) and return each match, in page order, with its page and line rectangles in points (origin top-left). Pages are read only until the limit is reached.",
      schema(Object{{"doc", doc()}, {"limit", Object{{"type", "integer"}, {"minimum", 1}, {"description", "Maximum matches (default 500). The search stops once it has this many; `complete` says whether every match was returned, and when it is false `next` holds the start_page and skip that continue the search."}}}, {"query", Object{{"type", "string"}, {"minLength", 1}}}, {"skip", Object{{"type", "integer"}, {"minimum", 0}, {"description", "Matches to pass over on start_page before returning any (default 0)."}}}, {"start_page", Object{{"type", "integer"}, {"minimum", 1}, {"description", "Page to start searching from (default 1)."}}}}, {"doc", "query"}),
      "edit.find", true, false));
  // 12
  list.push_back(entry("page_rotate", "Rotate pages",
      "Rotate pages by a multiple of 90 degrees (positive is clockwise): the listed pages (default all), filtered like Acrobat's Rotate Pages by subset (all, even, odd page numbers) and orientation (all, landscape, portrait). Undoable.",
      schema(Object{{"degrees", Object{{"type", "integer"}}}, {"doc", doc()}, {"orientation", Object{{"type", "string"}, {"enum", Array{"all", "landscape", "portrait"}}}}, {"pages", pages("to rotate (default: all)")}, {"subset", Object{{"type", "string"}, {"enum", Array{"all", "even", "odd"}}}}}, {"doc", "degrees"}),
      "page.rotate", false, false));
  // 13
  list.push_back(entry("page_enhance_camera", "Enhance camera image",
      "Straighten a photographed document (Scan & OCR ▸ Enhance ▸ Camera image): the part of the page inside the four corners (x1, y1, … x4, y4 in top-left-origin points, any order, a convex quadrilateral; when omitted, the document's edges are found automatically, or an error says they could not be) is warped to an upright rectangle that replaces what the page shows, at the page picture's own resolution (at most 600 dpi). The page's comments, links and bookmarks stay. Undoable.",
      schema(Object{{"corners", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 8}, {"maxItems", 8}}}, {"doc", doc()}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "page"}),
      "ocr.enhance_camera", false, false));
  // 14
  list.push_back(entry("page_delete", "Delete pages",
      "Delete pages. Undoable until saved.",
      schema(Object{{"doc", doc()}, {"pages", pages("to delete")}}, {"doc", "pages"}),
      "page.delete", false, true));
  // 15
  list.push_back(entry("page_move", "Move pages",
      "Move pages so the first of them lands at position `to` (1-based, counted before the move). Undoable.",
      schema(Object{{"doc", doc()}, {"pages", pages("to move")}, {"to", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "pages", "to"}),
      std::nullopt, false, false));
  // 16
  list.push_back(entry("page_insert_blank", "Insert a blank page",
      "Insert a blank page so it becomes page `at`. Size defaults to the neighbouring page. Undoable.",
      schema(Object{{"at", Object{{"type", "integer"}, {"minimum", 1}}}, {"doc", doc()}, {"height", Object{{"type", "number"}, {"description", "Points."}}}, {"width", Object{{"type", "number"}, {"description", "Points."}}}}, {"doc", "at"}),
      "page.insert_blank", false, false));
  // 17
  list.push_back(entry("page_insert_file", "Insert pages from a file",
      "Insert pages of another PDF so the first becomes page `at`. Undoable.",
      schema(Object{{"at", Object{{"type", "integer"}, {"minimum", 1}}}, {"doc", doc()}, {"pages", pages("of the source file (default: all)")}, {"path", Object{{"type", "string"}}}}, {"doc", "path", "at"}),
      "page.insert", false, false));
  // 18
  list.push_back(entry("page_extract", "Extract pages",
      "Copy pages into a new PDF (links, bookmarks, fields and layers that belong to them come along). separate: true writes each page as its own file into out_dir; delete: true removes the pages from this document afterwards (undoable).",
      schema(Object{{"delete", Object{{"type", "boolean"}}}, {"doc", doc()}, {"open", Object{{"type", "boolean"}, {"description", "Also open the result as a new document (default: only when out is omitted)."}}}, {"out", Object{{"type", "string"}, {"description", "File to write. Omit to open the result as a new unsaved document instead."}}}, {"out_dir", Object{{"type", "string"}}}, {"pages", pages("to extract")}, {"separate", Object{{"type", "boolean"}}}}, {"doc", "pages"}),
      "page.extract", false, false));
  // 19
  list.push_back(entry("doc_combine", "Combine files",
      "Combine files, in order, into one PDF (bookmarks are kept under one entry per file). Images (PNG, JPEG, TIFF, GIF, BMP, JPEG 2000) and .txt files are made into PDFs first. pages optionally chooses each file's pages, in step with paths: a range such as \"1-3, 6\" or null for all pages. passwords, also in step with paths, opens encrypted files (the open password, or the permissions password where a file's security doesn't allow copying pages; null for none). The result is not encrypted. Passwords are never echoed back. groups, also in step with paths, splits a file around others: entries with the same number (they must name the same path) are one file, copied once, so it keeps one bookmark at its first page, its links and its form fields; null for a file of its own. A group uses its first entry's password.",
      schema(Object{{"groups", Object{{"type", "array"}, {"items", Object{{"type", Array{"integer", "null"}}, {"minimum", 0}}}}}, {"open", Object{{"type", "boolean"}, {"description", "Also open the result as a new document (default: only when out is omitted)."}}}, {"out", Object{{"type", "string"}, {"description", "File to write. Omit to open the result as a new unsaved document instead."}}}, {"pages", Object{{"type", "array"}, {"items", Object{{"type", Array{"string", "null"}}}}}}, {"passwords", Object{{"type", "array"}, {"items", Object{{"type", Array{"string", "null"}}}}}}, {"paths", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}, {"minItems", 2}}}}, {"paths"}),
      "page.combine", false, false));
  // 20
  list.push_back(entry("doc_create_multiple", "Create PDF from multiple files",
      "Convert several files (PDFs, PNG/JPEG/JPEG 2000/TIFF/GIF/BMP images, .txt files) to PDF in one run. mode \"combine\" (default) joins them, in order, into one PDF with a bookmark per file; pages optionally chooses each file's pages, in step with paths (a range such as \"1-3, 6\" or null). mode \"separate\" writes one PDF per file into out_dir (files that are already PDFs are skipped; existing files are never overwritten) and reports each file's result.",
      schema(Object{{"mode", Object{{"type", "string"}, {"enum", Array{"combine", "separate"}}}}, {"open", Object{{"type", "boolean"}, {"description", "Also open the result as a new document (default: only when out is omitted)."}}}, {"out", Object{{"type", "string"}, {"description", "File to write. Omit to open the result as a new unsaved document instead."}}}, {"out_dir", Object{{"type", "string"}, {"description", "Folder for mode \"separate\"."}}}, {"pages", Object{{"type", "array"}, {"items", Object{{"type", Array{"string", "null"}}}}}}, {"paths", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}, {"minItems", 1}}}}, {"paths"}),
      "create.multiple", false, false));
  // 21
  list.push_back(entry("doc_split", "Split a document",
      "Split into several files written to out_dir: every N pages, before given pages, at top-level bookmarks (bookmarks: true; files named after them, repeated titles get -2, -3), or by file size (max_mb). Files are <name>-partK.pdf.",
      schema(Object{{"before", pages("that start a new part")}, {"bookmarks", Object{{"type", "boolean"}}}, {"doc", doc()}, {"every", Object{{"type", "integer"}, {"minimum", 1}}}, {"max_mb", Object{{"type", "number"}, {"exclusiveMinimum", 0}}}, {"out_dir", Object{{"type", "string"}}}}, {"doc", "out_dir"}),
      "page.split", false, false));
  // 22
  list.push_back(entry("bookmark_list", "List bookmarks",
      "The bookmarks in outline order, one page at a time: each with its path (1-based, as the other bookmark tools take it), title, target page and open state, and its children on the same page. next is the offset of the following page, or null at the end. Bookmarks nested deeper than 33 levels are not listed.",
      schema(Object{{"doc", doc()}, {"limit", Object{{"type", "integer"}, {"minimum", 1}, {"maximum", 1000}, {"description", "Bookmarks in the page (default 100)"}}}, {"offset", Object{{"type", "integer"}, {"minimum", 0}, {"description", "Where the page starts, counted from 0 (the previous page's next)"}}}}, {"doc"}),
      std::nullopt, true, false));
  // 23
  list.push_back(entry("bookmark_add", "Add a bookmark",
      "Add a bookmark that goes to a page, under a parent bookmark (or at the top level), at a position. Undoable.",
      schema(Object{{"doc", doc()}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"parent", path("Parent bookmark (omit for the top level)")}, {"position", Object{{"type", "integer"}, {"minimum", 1}, {"description", "1-based position among the parent's children (default: last)."}}}, {"title", Object{{"type", "string"}, {"minLength", 1}}}}, {"doc", "title", "page"}),
      std::nullopt, false, false));
  // 24
  list.push_back(entry("bookmark_rename", "Rename a bookmark",
      "Change a bookmark's title. Undoable.",
      schema(Object{{"doc", doc()}, {"path", path("The bookmark")}, {"title", Object{{"type", "string"}, {"minLength", 1}}}}, {"doc", "path", "title"}),
      std::nullopt, false, false));
  // 25
  list.push_back(entry("bookmark_delete", "Delete a bookmark",
      "Delete a bookmark and the bookmarks under it. Undoable.",
      schema(Object{{"doc", doc()}, {"path", path("The bookmark")}}, {"doc", "path"}),
      std::nullopt, false, true));
  // 26
  list.push_back(entry("bookmark_move", "Move a bookmark",
      "Move a bookmark (with its children) under another parent, or within its level. Undoable.",
      schema(Object{{"doc", doc()}, {"parent", path("New parent (omit for the top level)")}, {"path", path("The bookmark to move")}, {"position", Object{{"type", "integer"}, {"minimum", 1}, {"description", "1-based position among the new parent's children, counted after the bookmark is removed (default: last)."}}}}, {"doc", "path"}),
      std::nullopt, false, false));
  // 27
  list.push_back(entry("bookmark_set_page", "Set a bookmark's page",
      "Point a bookmark at another page. Undoable.",
      schema(Object{{"doc", doc()}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"path", path("The bookmark")}}, {"doc", "path", "page"}),
      std::nullopt, false, false));
  // 28
  list.push_back(entry("bookmark_from_structure", "New bookmarks from structure",
      "Make bookmarks from the document's tagged headings (H, H1-H6), nested by level under a new first bookmark titled \"Untitled\". Fails if the document has no tagged headings. Returns the first page of the bookmark tree (see bookmark_list). Undoable.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      std::nullopt, false, false));
  // 29
  list.push_back(entry("page_number", "Number pages",
      "Label a range of pages (e.g. i, ii, iii for front matter, or A-1, A-2 for an appendix). Later pages keep their labels. Undoable.",
      schema(Object{{"doc", doc()}, {"from", Object{{"type", "integer"}, {"minimum", 1}}}, {"prefix", Object{{"type", "string"}}}, {"start", Object{{"type", "integer"}, {"minimum", 1}, {"description", "Number of the first page in the range (default 1)."}}}, {"style", Object{{"type", "string"}, {"enum", Array{"decimal", "upper-roman", "lower-roman", "upper-alpha", "lower-alpha", "none"}}, {"description", "Numbering style (default decimal; none = prefix only)."}}}, {"to", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "from", "to"}),
      std::nullopt, false, false));
  // 30
  list.push_back(entry("form_fields", "List form fields",
      "Every interactive form field: name, type (text, checkbox, radio, combo, list, button, signature), value, options, page, rect (top-left-origin points) and rotation (0, 90, 180 or 270 degrees counterclockwise), read-only and required flags.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      std::nullopt, true, false));
  // 31
  list.push_back(entry("form_fill", "Fill in form fields",
      "Set several fields at once (one undo step). values maps field names (from form_fields) to: a string for text fields, combo boxes and radio groups (an option), true/false for check boxes, an array of strings for multi-select lists. Appearances are regenerated so every viewer shows the values.",
      schema(Object{{"doc", doc()}, {"values", Object{{"type", "object"}, {"description", "Field name → value."}}}}, {"doc", "values"}),
      std::nullopt, false, false));
  // 32
  list.push_back(entry("form_reset", "Clear form",
      "Reset fields to their default values: all of them, or only those listed. Undoable.",
      schema(Object{{"doc", doc()}, {"fields", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}}}}, {"doc"}),
      std::nullopt, false, true));
  // 33
  list.push_back(entry("form_add_field", "Prepare form: add a field",
      "Add a form field on a page. type: text, date, checkbox, radio, combo, list, button, image (a picture placeholder; fill it with form_set_image), signature. rect in points from the top-left of the displayed page [x0, y0, x1, y1]. name defaults to Acrobat's next free name (Text1, Check Box1, Group1, Dropdown1, List Box1, Button1, Image1, Signature1, Date1). Radio buttons join the radio group named by group (a new group otherwise) with the export value export. Returns the field's name. Undoable.",
      schema(Object{{"caption", Object{{"type", "string"}, {"description", "Button label."}}}, {"doc", doc()}, {"editable", Object{{"type", "boolean"}, {"description", "Combo box accepts typed text."}}}, {"export", Object{{"type", "string"}, {"description", "Radio button export value (default Choice1)."}}}, {"group", Object{{"type", "string"}, {"description", "Radio group to join."}}}, {"multi_select", Object{{"type", "boolean"}}}, {"multiline", Object{{"type", "boolean"}}}, {"name", Object{{"type", "string"}}}, {"options", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}, {"description", "Combo box / list box items."}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}, {"type", Object{{"type", "string"}, {"enum", Array{"text", "date", "checkbox", "radio", "combo", "list", "button", "image", "signature"}}}}}, {"doc", "page", "type", "rect"}),
      std::nullopt, false, false));
  // 34
  list.push_back(entry("stamp_custom", "Add a custom stamp",
      "Stamp a picture: a PDF page (file_page, default 1) or an image file, centred at at [x, y] (points from the top-left of the displayed page) at its natural size, at most 200 pt. name labels it (default: the file name). Undoable.",
      schema(Object{{"at", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 2}, {"maxItems", 2}}}, {"author", Object{{"type", "string"}}}, {"doc", doc()}, {"file_page", Object{{"type", "integer"}, {"minimum", 1}}}, {"name", Object{{"type", "string"}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"path", Object{{"type", "string"}}}}, {"doc", "page", "path", "at"}),
      "comment.stamp", false, false));
  // 35
  list.push_back(entry("form_set_image", "Set an image field's picture",
      "Show an image file (PNG, JPEG, TIFF, GIF or BMP) in an image field or button, scaled to fit and centred (what clicking an image field does). Undoable.",
      schema(Object{{"doc", doc()}, {"field", Object{{"type", "string"}}}, {"path", Object{{"type", "string"}}}}, {"doc", "field", "path"}),
      std::nullopt, false, false));
  // 36
  list.push_back(entry("form_set_props", "Field properties",
      "Change field properties: give field for one field, or fields for a list of unique field names (1–1000). A bulk change is atomic and one Undo step; an invalid or locked field leaves every field unchanged. Only the given properties change, and partial appearance changes preserve each field's other colours and font. name (rename), rect (position) and rotation require a single field. General and Options: tooltip, read_only, required, multiline, max_length (0 = no limit), options (combo/list items), font_size (0 = auto), format, validate, calculate (Acrobat's native AF rules). Options: align (left, center, right), default (Reset form's value; check boxes/radio buttons use their on state, \"\" for off), flags { scroll, rich_text, password, file_select, spell_check, comb (needs max_length), sort, editable, multi_select, commit_immediately }, check_style (check boxes/radio buttons: check, circle, cross, diamond, square, star). rotation is 0, 90, 180 or 270 degrees counterclockwise and swaps width/height when the axis changes. Undoable.",
      with_one_of(schema(Object{{"align", Object{{"type", "string"}, {"enum", Array{"left", "center", "right"}}}}, {"appearance", Object{{"type", "object"}, {"description", "Appearance tab: border, fill, text_color (#RRGGBB, a name or \"none\"), width (0–12 points; 1 thin, 2 medium, 3 thick), style (solid, dashed, beveled, inset, underline), font (helvetica, times, courier)."}}}, {"calculate", Object{{"description", "Calculate tab: {\"op\": \"sum\"|\"product\"|\"average\"|\"min\"|\"max\", \"fields\": [\"a\", \"b\"]}, {\"notation\": \"Price * Qty\"} (simplified field notation), or \"none\"."}}}, {"check_style", Object{{"type", "string"}, {"enum", Array{"check", "circle", "cross", "diamond", "square", "star"}}, {"description", "Check boxes and radio buttons: the mark shown when on."}}}, {"default", Object{{"type", "string"}}}, {"doc", doc()}, {"field", Object{{"type", "string"}, {"description", "The field's current name."}}}, {"fields", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}, {"minItems", 1}, {"maxItems", 1000}, {"uniqueItems", true}, {"description", "Apply the same changes to these fields in one atomic edit. Use either field or fields."}}}, {"flags", Object{{"type", "object"}, {"additionalProperties", Object{{"type", "boolean"}}}}}, {"font_size", Object{{"type", "number"}, {"minimum", 0}}}, {"format", Object{{"description", "Format tab: {\"type\": \"number\", \"decimals\": 2, \"currency\": \"$\", \"separator\": 0-4, \"negative\": 0-3}, {\"type\": \"percent\"}, {\"type\": \"date\"|\"time\", \"pattern\": \"mm/dd/yyyy\"}, {\"type\": \"zip\"|\"zip4\"|\"phone\"|\"ssn\"}, {\"type\": \"mask\", \"mask\": \"AA-9999\"}, or \"none\"."}}}, {"locked", Object{{"type", "boolean"}, {"description", "Lock the field's properties (only unlocking is accepted while locked)."}}}, {"max_length", Object{{"type", "integer"}, {"minimum", 0}}}, {"multiline", Object{{"type", "boolean"}}}, {"name", Object{{"type", "string"}}}, {"options", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}}}, {"read_only", Object{{"type", "boolean"}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}, {"description", "Move/resize: points from the top-left of the displayed page."}}}, {"required", Object{{"type", "boolean"}}}, {"rotation", Object{{"type", "integer"}, {"enum", Array{0, 90, 180, 270}}, {"description", "Widget rotation in degrees, counterclockwise. Changing between horizontal and vertical swaps the rectangle around its center."}}}, {"tooltip", Object{{"type", "string"}}}, {"validate", Object{{"description", "Validate tab: {\"min\": 0, \"max\": 100} (either may be left out) or \"none\"."}}}}, {"doc"}), "field", "fields"),
      std::nullopt, false, false));
  // 37
  list.push_back(entry("form_tab_order", "Set the tab order",
      "Set the tab order of pages (default all): row (top to bottom, left to right), column, structure, or annotations (unspecified). Or order tabs manually: `field` with `move` earlier|later moves that field one place on its page. Returns the resulting order of fields. Undoable.",
      schema(Object{{"doc", doc()}, {"field", Object{{"type", "string"}}}, {"move", Object{{"type", "string"}, {"enum", Array{"earlier", "later"}}}}, {"order", Object{{"type", "string"}, {"enum", Array{"row", "column", "structure", "annotations"}}}}, {"pages", pages("to set (default: all)")}}, {"doc"}),
      std::nullopt, false, false));
  // 38
  list.push_back(entry("doc_export_data", "Export comments or form data",
      "Write comments and/or form data to path; the extension picks the format: .xfdf or .fdf (comments and/or fields), .xml, .csv or .txt (form data). what: all (default), comments, fields.",
      schema(Object{{"doc", doc()}, {"path", Object{{"type", "string"}}}, {"what", Object{{"type", "string"}, {"enum", Array{"all", "comments", "fields"}}}}}, {"doc", "path"}),
      std::nullopt, false, true));
  // 39
  list.push_back(entry("doc_import_data", "Import comments or form data",
      "Import comments and/or field values from an XFDF, FDF, XML, CSV or tab-delimited text file (detected from its content). Comments with the same name are replaced; values go through the form's formats and validation. Undoable.",
      schema(Object{{"doc", doc()}, {"path", Object{{"type", "string"}}}}, {"doc", "path"}),
      std::nullopt, false, false));
  // 40
  list.push_back(entry("form_delete_field", "Delete a field",
      "Delete a form field and all its widgets. Undoable.",
      schema(Object{{"doc", doc()}, {"field", Object{{"type", "string"}}}}, {"doc", "field"}),
      std::nullopt, false, true));
  // 41
  list.push_back(entry("redact_mark", "Mark for redaction",
      "Mark content for redaction (nothing is removed until redact_apply). One of: rect [x0, y0, x1, y1] (points from the top-left of the displayed page) with page; find (text, every match); words (a list of words or phrases, every match of each; the result's matched_words says how many marks each made); pattern (phone, email, credit-card, ssn, date: every match, Acrobat's Search & Redact patterns); whole_pages: true. find, words, pattern and whole_pages work on pages (default all). overlay: text shown on the box once applied, or code_set (foia: U.S. FOIA (b)(1)(A)…(b)(9); privacy-act: U.S. Privacy Act (d)(5), (j)(1)…(k)(7)) with codes, shown as \"(b)(6), (b)(7)(C)\"; fill: box colour (default black). Undoable.",
      schema(Object{{"author", Object{{"type", "string"}}}, {"code_set", Object{{"type", "string"}, {"enum", Array{"foia", "privacy-act"}}}}, {"codes", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}, {"minItems", 1}, {"description", "Redaction codes from code_set, e.g. [\"(b)(6)\"]."}}}, {"doc", doc()}, {"fill", Object{{"type", "string"}, {"description", "#RRGGBB or a colour name."}}}, {"find", Object{{"type", "string"}, {"minLength", 1}}}, {"overlay", Object{{"type", "string"}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"pages", pages("to search or mark (default: all)")}, {"pattern", Object{{"type", "string"}, {"enum", Array{"phone", "email", "credit-card", "ssn", "date"}}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}, {"whole_pages", Object{{"type", "boolean"}}}, {"words", Object{{"type", "array"}, {"items", Object{{"type", "string"}, {"minLength", 1}}}, {"minItems", 1}, {"maxItems", 1000}}}}, {"doc"}),
      std::nullopt, false, false));
  // 42
  list.push_back(entry("redact_apply", "Apply redactions",
      "Apply the redaction marks (all, or those on pages): text, images, vectors, comments and form fields under them are removed for good and boxes are drawn in their place. A verification pass fails the operation if anything readable remains. Undoable until saved; the saved file no longer contains the content.",
      schema(Object{{"doc", doc()}, {"pages", pages("whose marks to apply (default: all)")}}, {"doc"}),
      std::nullopt, false, true));
  // 43
  list.push_back(entry("redact_clear", "Remove redaction marks",
      "Remove every redaction mark without applying it. Undoable.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      std::nullopt, false, true));
  // 44
  list.push_back(entry("doc_hidden_info", "Find hidden information",
      "What Remove Hidden Information would remove, by category (metadata, attachments, comments, form-fields, hidden-text, hidden-layers, bookmarks, links-actions-scripts, private-data) with counts.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      std::nullopt, true, false));
  // 45
  list.push_back(entry("doc_remove_hidden", "Remove hidden information / Sanitize",
      "Remove the listed categories (see doc_hidden_info), or every category when none are listed (Sanitize Document). Form fields are flattened so their values stay visible. The next save rewrites the whole file. Undoable until saved.",
      schema(Object{{"categories", Object{{"type", "array"}, {"items", Object{{"type", "string"}, {"enum", Array{"metadata", "attachments", "comments", "form-fields", "hidden-text", "hidden-layers", "bookmarks", "links-actions-scripts", "private-data"}}}}}}, {"doc", doc()}}, {"doc"}),
      std::nullopt, false, true));
  // 46
  list.push_back(entry("printers", "List printers",
      "The printers the system's print spooler knows (CUPS on macOS and Linux), with the default marked.",
      schema(Object{}, {}),
      std::nullopt, true, false));
  // 47
  list.push_back(entry("printer_options", "List printer options",
      "A printer driver's own job options (CUPS: from its PPD), such as the paper tray, paper type or finishing: key, label, group, default and choices. Pass chosen values to doc_print as options. Empty on Windows, where the driver's preferences window holds them.",
      schema(Object{{"printer", Object{{"type", "string"}}}}, {"printer"}),
      std::nullopt, true, false));
  // 48
  list.push_back(entry("doc_print", "Print",
      "Print with Acrobat's Print dialog options, or save the print-ready PDF. pages: a range such as \"1-3, 6, 9-\" (page labels allowed; default all); subset odd/even; reverse. layout: fit (default), actual, shrink, custom (scale %), multiple (per_sheet 2/4/6/9/16, order, border, auto_rotate; cut-stack order arranges single-sided sheets for cutting into piles and stacking left to right, top to bottom, keeping sheet order within each pile; duplex must be off), booklet (booklet_subset both/front/back, binding left/right), poster (scale %, overlap pt, cut_marks). orientation auto/portrait/landscape; comments_forms document / document-and-markups (default) / document-and-stamps / form-fields-only; paper Letter/Legal/Tabloid/A3/A4/A5. Then path (save) or printer (a name or \"default\") with copies, collate, duplex off/long-edge/short-edge, grayscale, and options (driver options from printer_options, CUPS).",
      schema(Object{{"auto_rotate", Object{{"type", "boolean"}}}, {"binding", Object{{"type", "string"}, {"enum", Array{"left", "right"}}}}, {"booklet_subset", Object{{"type", "string"}, {"enum", Array{"both", "front", "back"}}}}, {"border", Object{{"type", "boolean"}}}, {"collate", Object{{"type", "boolean"}}}, {"comments_forms", Object{{"type", "string"}, {"enum", Array{"document", "document-and-markups", "document-and-stamps", "form-fields-only"}}}}, {"copies", Object{{"type", "integer"}, {"minimum", 1}, {"maximum", 999}}}, {"cut_marks", Object{{"type", "boolean"}}}, {"doc", doc()}, {"duplex", Object{{"type", "string"}, {"enum", Array{"off", "long-edge", "short-edge"}}}}, {"grayscale", Object{{"type", "boolean"}}}, {"layout", Object{{"type", "string"}, {"enum", Array{"fit", "actual", "shrink", "custom", "multiple", "booklet", "poster"}}}}, {"options", Object{{"type", "object"}, {"additionalProperties", Object{{"type", "string"}}}, {"description", "Printer driver options from printer_options: key → choice value."}}}, {"order", Object{{"type", "string"}, {"enum", Array{"horizontal", "horizontal-reversed", "vertical", "vertical-reversed", "cut-stack"}}}}, {"orientation", Object{{"type", "string"}, {"enum", Array{"auto", "portrait", "landscape"}}}}, {"overlap", Object{{"type", "number"}, {"minimum", 0}}}, {"pages", Object{{"type", "string"}}}, {"paper", Object{{"type", "string"}}}, {"path", Object{{"type", "string"}}}, {"per_sheet", Object{{"type", "integer"}, {"minimum", 1}, {"maximum", 256}}}, {"printer", Object{{"type", "string"}}}, {"reverse", Object{{"type", "boolean"}}}, {"scale", Object{{"type", "number"}, {"exclusiveMinimum", 0}}}, {"subset", Object{{"type", "string"}, {"enum", Array{"all", "odd", "even"}}}}}, {"doc"}),
      std::nullopt, false, false));
  // 49
  list.push_back(entry("content_list", "List added content",
      "Text and images added with page_add_text/page_add_image (or Edit a PDF ▸ Add content), per page with a 1-based index, rect (points from the top-left of the page), and text style.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      std::nullopt, true, false));
  // 50
  list.push_back(entry("page_add_text", "Add text to a page",
      "Add text as page content (not a comment). Place it with at [x, y] (top-left, points from the top-left of the displayed page) and width (wrap width, default 200), or rect. Newlines start new lines; long lines wrap. Style: font helvetica/times/courier, size, bold, italic, color (#RRGGBB or a name), align left/center/right. Text must be Western European (WinAnsi) characters; others are refused. It stays editable with content_update. Undoable.",
      schema(Object{{"align", Object{{"type", "string"}, {"enum", Array{"left", "center", "right", "justify"}}}}, {"at", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 2}, {"maxItems", 2}}}, {"bold", Object{{"type", "boolean"}}}, {"color", Object{{"type", "string"}}}, {"doc", doc()}, {"font", Object{{"type", "string"}, {"enum", Array{"helvetica", "times", "courier"}}}}, {"italic", Object{{"type", "boolean"}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}, {"size", Object{{"type", "number"}, {"minimum", 1}, {"maximum", 500}}}, {"text", Object{{"type", "string"}, {"minLength", 1}}}, {"width", Object{{"type", "number"}, {"exclusiveMinimum", 0}}}}, {"doc", "page", "text"}),
      "edit.text", false, false));
  // 51
  list.push_back(entry("page_add_image", "Add an image to a page",
      "Add an image file (PNG, JPEG, TIFF, GIF, BMP) as page content: in rect (points from the top-left of the page), or centred at its natural size (shrunk to fit). Undoable; movable with content_update.",
      schema(Object{{"doc", doc()}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"path", Object{{"type", "string"}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}}, {"doc", "page", "path"}),
      "edit.image", false, false));
  // 52
  list.push_back(entry("content_update", "Edit added content",
      "Move/resize (rect), retype (text) or restyle (font, size, bold, italic, color, align) an added item (page, index from content_list). Images: rotate (degrees, multiple of 90, counter-clockwise), flip_h / flip_v (toggle), crop [left, bottom, right, top] as fractions trimmed, image (a file that replaces the picture). Undoable.",
      schema(Object{{"align", Object{{"type", "string"}, {"enum", Array{"left", "center", "right", "justify"}}}}, {"bold", Object{{"type", "boolean"}}}, {"color", Object{{"type", "string"}}}, {"crop", Object{{"type", "array"}, {"items", Object{{"type", "number"}, {"minimum", 0}, {"maximum", 0.49}}}, {"minItems", 4}, {"maxItems", 4}}}, {"doc", doc()}, {"flip_h", Object{{"type", "boolean"}}}, {"flip_v", Object{{"type", "boolean"}}}, {"font", Object{{"type", "string"}, {"enum", Array{"helvetica", "times", "courier"}}}}, {"image", Object{{"type", "string"}, {"description", "Replace the picture with this file."}}}, {"index", Object{{"type", "integer"}, {"minimum", 1}}}, {"italic", Object{{"type", "boolean"}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}, {"rotate", Object{{"type", "integer"}}}, {"size", Object{{"type", "number"}, {"minimum", 1}, {"maximum", 500}}}, {"text", Object{{"type", "string"}}}}, {"doc", "page", "index"}),
      std::nullopt, false, false));
  // 53
  list.push_back(entry("content_delete", "Delete added content",
      "Delete an added item (page, index from content_list). Undoable.",
      schema(Object{{"doc", doc()}, {"index", Object{{"type", "integer"}, {"minimum", 1}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "page", "index"}),
      std::nullopt, false, true));
  // 54
  list.push_back(entry("link_list", "List links",
      "Every link: page, 1-based index (for link_edit/link_delete), rect (points from the top-left of the page), and where it goes (url or to_page).",
      schema(Object{{"doc", doc()}}, {"doc"}),
      std::nullopt, true, false));
  // 55
  list.push_back(entry("link_add", "Add a link",
      "Add a link over rect on page that opens url or goes to to_page. Appearance: visible (rectangle), color, width 1-3, highlight none/invert/outline/inset. Undoable.",
      schema(Object{{"color", Object{{"type", "string"}}}, {"doc", doc()}, {"highlight", Object{{"type", "string"}, {"enum", Array{"none", "invert", "outline", "inset"}}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}, {"to_page", Object{{"type", "integer"}, {"minimum", 1}}}, {"url", Object{{"type", "string"}}}, {"visible", Object{{"type", "boolean"}}}, {"width", Object{{"type", "number"}}}}, {"doc", "page", "rect"}),
      "edit.link", false, false));
  // 56
  list.push_back(entry("link_edit", "Edit a link",
      "Change a link's rect, destination (url or to_page) or appearance. Undoable.",
      schema(Object{{"color", Object{{"type", "string"}}}, {"doc", doc()}, {"highlight", Object{{"type", "string"}, {"enum", Array{"none", "invert", "outline", "inset"}}}}, {"index", Object{{"type", "integer"}, {"minimum", 1}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}, {"to_page", Object{{"type", "integer"}, {"minimum", 1}}}, {"url", Object{{"type", "string"}}}, {"visible", Object{{"type", "boolean"}}}, {"width", Object{{"type", "number"}}}}, {"doc", "page", "index"}),
      std::nullopt, false, false));
  // 57
  list.push_back(entry("link_delete", "Delete a link",
      "Delete one link (page, index from link_list). Undoable.",
      schema(Object{{"doc", doc()}, {"index", Object{{"type", "integer"}, {"minimum", 1}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "page", "index"}),
      std::nullopt, false, true));
  // 58
  list.push_back(entry("links_from_urls", "Create links from URLs",
      "Find web addresses (http://, https://, www.) in the text of every page and make them clickable links. Returns the URLs. Undoable.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      "edit.links_from_urls", false, false));
  // 59
  list.push_back(entry("links_remove", "Remove all links",
      "Remove every link in the document. Undoable.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      "edit.remove_links", false, true));
  // 60
  list.push_back(entry("measure_distance", "Measure distance",
      "Add an undoable two-point distance annotation using the scale of the first point's viewport.",
      measure_schema(),
      "measure.distance", false, false));
  // 61
  list.push_back(entry("measure_perimeter", "Measure perimeter",
      "Add an undoable connected-line length annotation. To include a closing edge, repeat the first point at the end.",
      measure_schema(),
      "measure.perimeter", false, false));
  // 62
  list.push_back(entry("measure_area", "Measure area",
      "Add an undoable area annotation from a simple polygon. The last edge closes automatically.",
      measure_schema(),
      "measure.area", false, false));
  // 63
  list.push_back(entry("measure_info", "Read a measurement",
      "Calculate a live distance, perimeter or area, deltas, angle and scale without adding an annotation. Incomplete paths are allowed.",
      schema(Object{{"doc", doc()}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"points", measure_points()}, {"type", Object{{"type", "string"}, {"enum", Array{"distance", "perimeter", "area"}}}}}, {"doc", "page", "points"}),
      "measure.info", true, false));
  // 64
  list.push_back(entry("measure_list", "List measurements",
      "Saved measurement annotations with calculated values, scale and vertices in display coordinates. Measurements with unsupported imported formats (compound or fractional units, non-rectilinear scales) or invalid geometry are listed under unsupported with a reason.",
      schema(Object{{"doc", doc()}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc"}),
      std::nullopt, true, false));
  // 65
  list.push_back(entry("measure_scale", "Set or read a measurement scale",
      "Read the scale at a point, or add a rectangular viewport using units_per_point or two calibration points and their real-world distance. Existing measurements retain their original scales. Undoable.",
      schema(Object{{"at", point()}, {"distance", Object{{"type", "number"}, {"exclusiveMinimum", 0}}}, {"doc", doc()}, {"name", Object{{"type", "string"}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"points", measure_points()}, {"precision", Object{{"type", "integer"}, {"minimum", 0}, {"maximum", 6}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}, {"unit", Object{{"type", "string"}}}, {"units_per_point", Object{{"type", "number"}, {"exclusiveMinimum", 0}}}}, {"doc", "page"}),
      "measure.scale", false, false));
  // 66
  list.push_back(entry("measure_snap", "Snap a measurement vertex",
      "Snap a point to vector paths, endpoints, midpoints or intersections. Coordinates and tolerance are in display points. Bounded extraction reports truncated geometry.",
      schema(Object{{"at", point()}, {"doc", doc()}, {"endpoints", Object{{"type", "boolean"}}}, {"intersections", Object{{"type", "boolean"}}}, {"midpoints", Object{{"type", "boolean"}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"paths", Object{{"type", "boolean"}}}, {"tolerance", Object{{"type", "number"}, {"minimum", 0}, {"maximum", 10000}}}}, {"doc", "page", "at"}),
      "measure.snap", true, false));
  // 67
  list.push_back(entry("measure_export", "Export measurements as CSV",
      "Atomically write saved measurement values, labels, authors and scale ratios as spreadsheet-safe CSV. Returns how many unsupported measurements were left out.",
      schema(Object{{"doc", doc()}, {"out", path_arg()}}, {"doc", "out"}),
      "measure.export", false, false));
  // 68
  list.push_back(entry("comment_list", "List comments",
      "Every comment (annotation other than links, form widgets and pop-ups) with its page, index, id, type, author, text, date, rectangle, colour, review status and replies.",
      schema(Object{{"doc", doc()}, {"page", Object{{"type", "integer"}, {"minimum", 1}, {"description", "Only this page."}}}}, {"doc"}),
      std::nullopt, true, false));
  // 69
  list.push_back(entry("comment_add", "Add a comment",
      "Add a comment as Acrobat's commenting tools do. Geometry is in points with the origin at the top-left of the displayed page, y down (as in page_render images at 72 dpi and text_find rects). note: `at` [x, y] (icon top-left). stamp: `at` [x, y] (its centre) and `stamp`: approved, completed, confidential, draft, final, for comment, for public release, information only, not approved, not for public release, preliminary results, void, accepted, initial here, rejected, sign here, witness; dynamic: true for the dynamic approved/confidential/received/reviewed/revised stamps with a By … at … line. highlight/underline/strikeout/squiggly: `find` (text on the page to mark; every match with all: true) or `quads`. rectangle/oval/textbox: `rect` [x0, y0, x1, y1]. line/arrow: `from`, `to`. Optional `endings` (two names: start, end) for a line, arrow or polyline, or one name for a callout: None, Square, Circle, Diamond, OpenArrow, ClosedArrow, Butt, ROpenArrow, RClosedArrow, Slash. An arrow without endings is None then OpenArrow. ink: `strokes` [[[x, y], …], …]. polygon/cloud/polyline (connected lines): `points` [[x, y], …]. callout: `rect` (its text box), `to` (the point the arrow touches), optional `knee`. caret (inserted text): `at`, the insertion point on the baseline. replace (Replace Text): `find` or `quads` like highlight, `contents` the replacement. attachment: `path` (the file), `at`, optional `icon` (PushPin, Paperclip, Graph, Tag). Undoable.",
      schema(Object{{"all", Object{{"type", "boolean"}, {"description", "Mark every match of `find` on the page, not just the first."}}}, {"at", point()}, {"author", Object{{"type", "string"}}}, {"color", color()}, {"contents", Object{{"type", "string"}, {"description", "The comment text (what a text box shows)."}}}, {"doc", doc()}, {"dynamic", Object{{"type", "boolean"}}}, {"endings", Object{{"type", "array"}, {"items", Object{{"type", "string"}, {"enum", Array{"None", "Square", "Circle", "Diamond", "OpenArrow", "ClosedArrow", "Butt", "ROpenArrow", "RClosedArrow", "Slash"}}}}, {"minItems", 1}, {"maxItems", 2}, {"description", "Line endings. Two names (start, end) for a line, arrow or polyline; one name for a callout."}}}, {"fill", color()}, {"find", Object{{"type", "string"}, {"description", "Text on the page to mark up (case-insensitive)."}}}, {"font_size", Object{{"type", "number"}, {"exclusiveMinimum", 0}}}, {"from", point()}, {"icon", Object{{"type", "string"}, {"description", "note: Comment, Note, Help, Insert, Key, NewParagraph, Paragraph; attachment: PushPin, Paperclip, Graph, Tag."}}}, {"knee", point()}, {"opacity", Object{{"type", "number"}, {"minimum", 0}, {"maximum", 1}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"path", Object{{"type", "string"}, {"description", "attachment: the file to attach."}}}, {"points", Object{{"type", "array"}, {"items", point()}, {"minItems", 2}}}, {"quads", Object{{"type", "array"}, {"items", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 8}, {"maxItems", 8}}}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}, {"stamp", Object{{"type", "string"}}}, {"strokes", Object{{"type", "array"}, {"items", Object{{"type", "array"}, {"items", point()}}}}}, {"to", point()}, {"type", Object{{"type", "string"}, {"enum", Array{"note", "highlight", "underline", "strikeout", "squiggly", "replace", "rectangle", "oval", "line", "arrow", "ink", "textbox", "stamp", "polygon", "cloud", "polyline", "callout", "caret", "attachment"}}}}, {"width", Object{{"type", "number"}, {"minimum", 0}, {"description", "Line width in points."}}}}, {"doc", "page", "type"}),
      std::nullopt, false, false));
  // 70
  list.push_back(entry("comment_reply", "Reply to a comment",
      "Add a reply to a comment's thread. Undoable.",
      schema(comment_ref(Object{{"author", Object{{"type", "string"}}}, {"text", Object{{"type", "string"}, {"minLength", 1}}}}), {"doc", "text"}),
      std::nullopt, false, false));
  // 71
  list.push_back(entry("comment_set_status", "Set a comment's status",
      "Set a comment's review status (Acrobat: Set status), recorded as a status reply. Undoable.",
      schema(comment_ref(Object{{"author", Object{{"type", "string"}}}, {"status", Object{{"type", "string"}, {"enum", Array{"none", "accepted", "rejected", "cancelled", "completed"}}}}}), {"doc", "status"}),
      std::nullopt, false, false));
  // 72
  list.push_back(entry("sign_list", "List and validate signatures",
      "Every signature field with its validation: status (valid, unknown = intact but the signer isn't trusted, invalid, unsigned), signer and certificate, date, reason, location, certification level, page and rect, the revision it covers and changes made after signing (none, allowed, disallowed), with Acrobat-style explanations.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      std::nullopt, true, false));
  // 73
  list.push_back(entry("sign_id_create", "Create a digital ID",
      "Create a self-signed digital ID and save it as a password-protected .p12 file (Acrobat: Configure a new digital ID ▸ Create a new digital ID ▸ Save to file). Default key: 2048-bit RSA, valid 5 years.",
      schema(Object{{"country", Object{{"type", "string"}, {"description", "Two-letter country code."}}}, {"email", Object{{"type", "string"}}}, {"key", Object{{"type", "string"}, {"enum", Array{"rsa2048", "rsa3072", "rsa4096", "p256"}}}}, {"name", Object{{"type", "string"}, {"minLength", 1}}}, {"organization", Object{{"type", "string"}}}, {"password", Object{{"type", "string"}, {"minLength", 6}}}, {"path", Object{{"type", "string"}, {"description", "The .p12 file to write."}}}, {"unit", Object{{"type", "string"}}}, {"years", Object{{"type", "integer"}, {"minimum", 1}, {"maximum", 50}}}}, {"name", "password", "path"}),
      std::nullopt, false, false));
  // 74
  list.push_back(entry("sign_windows_ids", "List Windows store digital IDs",
      "Windows: signing identities in the Current User Personal certificate store (certificate details and the windows: reference sign_document takes). Private keys remain in CNG; Windows may ask permission to use them. `unusable` lists the store's other certificates with why they can't sign (no private key, an unsupported key type, a key CNG can't open).",
      schema(Object{}, {}),
      "sign.digital", true, false));
  // 75
  list.push_back(entry("sign_keychain_ids", "List Keychain digital IDs",
      "macOS: the signing identities in the user's keychains (certificate details and the keychain: reference sign_document takes). The private keys stay in the Keychain, which may ask the user to allow their use.",
      schema(Object{}, {}),
      "sign.digital", true, false));
  // 76
  list.push_back(entry("sign_document", "Sign a document",
      "Sign with a digital ID (a .p12/.pfx path, or on macOS a Keychain identity: \"keychain:<common name or fingerprint>\" from sign_keychain_ids, or on Windows a store identity: \"windows:<common name or fingerprint>\" from sign_windows_ids) and save the signed file to `out` (signing always saves, as in Acrobat; the document then shows the signed file). Sign an existing empty signature field (`field`), or a new one on `page` at `rect` (omit rect for an invisible signature). certify: no_changes, form_fill or comments makes a certification signature. PAdES B-B, SHA-256 (SHA-384 for P-384 keys).",
      schema(Object{{"certify", Object{{"type", "string"}, {"enum", Array{"no_changes", "form_fill", "comments"}}}}, {"contact", Object{{"type", "string"}}}, {"doc", doc()}, {"field", Object{{"type", "string"}}}, {"id", Object{{"type", "string"}, {"description", "Digital ID file (.p12 / .pfx), keychain: reference on macOS, or windows: reference on Windows."}}}, {"location", Object{{"type", "string"}}}, {"out", Object{{"type", "string"}, {"description", "Where to save the signed document."}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"password", Object{{"type", "string"}}}, {"reason", Object{{"type", "string"}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}}, {"doc", "id", "out"}),
      "sign.digital", false, false));
  // 77
  list.push_back(entry("sign_trust", "Trust certificates",
      "Add certificates (.cer/.crt/.pem/.der, or the certificates in a .p12 with `password`) to the trusted certificates used to validate signatures, or clear the list (clear: true). Every open document is revalidated. Returns the trusted list.",
      schema(Object{{"clear", Object{{"type", "boolean"}}}, {"password", Object{{"type", "string"}}}, {"paths", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}}}}, {}),
      std::nullopt, false, false));
  // 78
  list.push_back(entry("comment_mark", "Mark a comment with a checkmark",
      "Mark or unmark a comment with a checkmark (Acrobat: Mark with checkmark), recorded as a private reply. Undoable.",
      schema(comment_ref(Object{{"author", Object{{"type", "string"}}}, {"marked", Object{{"type", "boolean"}, {"description", "Default true."}}}}), {"doc"}),
      std::nullopt, false, false));
  // 79
  list.push_back(entry("comment_lock", "Lock a comment",
      "Lock or unlock a comment (Properties ▸ Locked). Locked comments can't be moved, resized, restyled or deleted; their text stays editable. Undoable.",
      schema(comment_ref(Object{{"locked", Object{{"type", "boolean"}, {"description", "Default true."}}}}), {"doc"}),
      std::nullopt, false, false));
  // 80
  list.push_back(entry("comments_hide", "Hide all comments",
      "Hide or show every comment on the page (fields and links still draw). A view setting: the file doesn't change.",
      schema(Object{{"doc", doc()}, {"hidden", Object{{"type", "boolean"}, {"description", "Default true."}}}}, {"doc"}),
      "comment.hide_all", false, false));
  // 81
  list.push_back(entry("comments_summarize", "Summarize comments",
      "Make a PDF summarising every comment (number, author, type, date, text, replies), sorted by page, author, date or type.",
      schema(Object{{"doc", doc()}, {"open", Object{{"type", "boolean"}, {"description", "Also open the result as a new document (default: only when out is omitted)."}}}, {"out", Object{{"type", "string"}, {"description", "File to write. Omit to open the result as a new unsaved document instead."}}}, {"sort", Object{{"type", "string"}, {"enum", Array{"page", "author", "date", "type"}}}}}, {"doc"}),
      "comment.summarize", false, false));
  // 82
  list.push_back(entry("comment_edit", "Edit a comment",
      "Change a comment's text, colour, opacity, line width, fill (rectangle/oval/polygon; \"none\" removes it), rectangle (rectangle/oval/text box/stamp) or position (`move` [dx, dy] in points). Stamps keep their original appearance when resized. One undo step.",
      schema(comment_ref(Object{{"color", color()}, {"contents", Object{{"type", "string"}}}, {"fill", Object{{"type", "string"}, {"description", "Interior colour of a rectangle, oval or polygon: #RRGGBB, a colour name, or \"none\" for no fill."}}}, {"move", point()}, {"opacity", Object{{"type", "number"}, {"minimum", 0}, {"maximum", 1}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}, {"width", Object{{"type", "number"}, {"minimum", 0}}}}), {"doc"}),
      std::nullopt, false, false));
  // 83
  list.push_back(entry("comment_image_preview", "Preview image signature layers",
      "Return a PNG of the page without the selected image signature/initials (layer=background, default), or its embedded image with alpha (layer=image). Includes the displayed rectangle, document rotation, image_rotation (how far clockwise the image is shown turned) and annotation opacity. Cache these layers for live placement/resizing; commit once with comment_edit. Does not change the document or undo history.",
      schema(comment_ref(Object{{"dpi", Object{{"type", "number"}, {"minimum", 1}, {"maximum", 600}, {"default", 96}}}, {"layer", Object{{"type", "string"}, {"enum", Array{"background", "image"}}, {"default", "background"}}}}), {"doc"}),
      std::nullopt, true, false));
  // 84
  list.push_back(entry("comment_delete", "Delete a comment",
      "Delete a comment with its pop-up and replies. Undoable.",
      schema(comment_ref(Object{}), {"doc"}),
      std::nullopt, false, true));
  // 85
  list.push_back(entry("doc_protect", "Protect with passwords",
      "Encrypt the document (applied by the next doc_save, a full rewrite). open_password is needed to open it. permissions_password is needed to change security and lifts the restrictions given by printing/changes/copy/accessibility; those restrictions (and their defaults) apply only when permissions_password is given. With open_password alone the document is encrypted and everything stays allowed, so passing a restriction without permissions_password is an error. Passwords are never echoed back. Undoable.",
      schema(Object{{"accessibility", Object{{"type", "boolean"}, {"description", "Allow screen readers to read the text (needs permissions_password; default true)."}}}, {"changes", Object{{"type", "string"}, {"enum", Array{"none", "pages", "fill-sign", "comment-fill-sign", "any-except-extract"}}, {"description", "Needs permissions_password. Default none."}}}, {"compatibility", Object{{"type", "string"}, {"enum", Array{"aes-256", "aes-128", "rc4-128", "rc4-40"}}, {"description", "Default aes-256 (Acrobat X and later)."}}}, {"copy", Object{{"type", "boolean"}, {"description", "Allow copying text and images (needs permissions_password; default false)."}}}, {"doc", doc()}, {"encrypt_metadata", Object{{"type", "boolean"}, {"description", "Default true."}}}, {"open_password", Object{{"type", "string"}, {"minLength", 1}, {"description", "Required to open the document. On its own it restricts nothing."}}}, {"permissions_password", Object{{"type", "string"}, {"minLength", 1}, {"description", "Required to change security; enables printing/changes/copy/accessibility and their defaults."}}}, {"printing", Object{{"type", "string"}, {"enum", Array{"none", "low", "high"}}, {"description", "Needs permissions_password. Default high."}}}}, {"doc"}),
      "protect.password", false, false));
  // 86
  list.push_back(entry("doc_unprotect", "Remove security",
      "Remove password security (the document must have been opened with its permissions password, or have none). Applied by the next doc_save. Undoable.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      "protect.remove", false, true));
  // 87
  list.push_back(entry("page_replace", "Replace pages",
      "Replace the content of pages with pages of another PDF (same count). Links, comments, form fields and bookmarks on the original pages stay, as in Acrobat. Undoable.",
      schema(Object{{"doc", doc()}, {"from_pages", pages("of the other file, in order (default: its first pages)")}, {"pages", pages("to replace")}, {"path", path_arg()}}, {"doc", "pages", "path"}),
      "page.replace", false, false));
  // 88
  list.push_back(entry("page_duplicate", "Duplicate pages",
      "Insert copies of pages after the last of them (fonts and images are shared, not copied). Undoable.",
      schema(Object{{"doc", doc()}, {"pages", pages("to duplicate")}}, {"doc", "pages"}),
      "page.duplicate", false, false));
  // 89
  list.push_back(entry("page_set_box", "Set page boxes / crop",
      "Set a page box (crop by default; also trim, bleed, art, media) on pages: either margins in points from the media box [left, bottom, right, top], or an absolute rect in points from the top-left of the displayed page. Omit both to reset the box to its default. Undoable.",
      schema(Object{{"box", Object{{"type", "string"}, {"enum", Array{"crop", "trim", "bleed", "art", "media"}}}}, {"doc", doc()}, {"margins", Object{{"type", "array"}, {"items", Object{{"type", "number"}, {"minimum", 0}}}, {"minItems", 4}, {"maxItems", 4}}}, {"pages", pages("to change (default: all)")}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}}, {"doc"}),
      "page.boxes", false, false));
  // 90
  list.push_back(entry("doc_header_footer", "Add header and footer",
      "Add a header and/or footer to pages. Text boxes: header_left/center/right, footer_left/center/right. Tokens: <<1>> page number, <<n>> page count, <<1 of n>>, <<Page 1 of n>>, <<1/n>>, dates <<m/d/yyyy>> <<yyyy-mm-dd>> <<mmmm d, yyyy>> (and more), Bates <<Bates Number#6#1#PREFIX#SUFFIX>>. replace: true swaps out existing ones (Update). Undoable.",
      schema(Object{{"color", Object{{"type", "string"}, {"description", "#RRGGBB or a colour name."}}}, {"doc", doc()}, {"font_size", Object{{"type", "number"}, {"exclusiveMinimum", 0}}}, {"footer_center", Object{{"type", "string"}}}, {"footer_left", Object{{"type", "string"}}}, {"footer_right", Object{{"type", "string"}}}, {"header_center", Object{{"type", "string"}}}, {"header_left", Object{{"type", "string"}}}, {"header_right", Object{{"type", "string"}}}, {"margins", Object{{"type", "array"}, {"items", Object{{"type", "number"}, {"minimum", 0}}}, {"minItems", 4}, {"maxItems", 4}, {"description", "Top, bottom, left, right in points (default 36, 36, 72, 72)."}}}, {"pages", pages("to mark (default: all)")}, {"replace", Object{{"type", "boolean"}}}, {"start_number", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc"}),
      "edit.header_footer", false, false));
  // 91
  list.push_back(entry("doc_watermark", "Add watermark",
      "Add a watermark to pages: text, or a picture from `file` (an image, or page `file_page` of a PDF) at `scale` of the page (default 0.5); rotated (degrees counter-clockwise, default 45), semi-transparent (opacity 0–1, default 0.5), text fitted to the page unless font_size is given, on top unless behind: true; moved from the page centre by `offset_x` (right) and `offset_y` (up) points (default 0). replace: true swaps out existing ones. Undoable.",
      schema(Object{{"behind", Object{{"type", "boolean"}}}, {"color", Object{{"type", "string"}}}, {"doc", doc()}, {"file", Object{{"type", "string"}}}, {"file_page", Object{{"type", "integer"}, {"minimum", 1}}}, {"font_size", Object{{"type", "number"}, {"exclusiveMinimum", 0}}}, {"offset_x", Object{{"type", "number"}, {"description", "Points right of the page centre (negative: left)."}}}, {"offset_y", Object{{"type", "number"}, {"description", "Points above the page centre (negative: below)."}}}, {"opacity", Object{{"type", "number"}, {"minimum", 0}, {"maximum", 1}}}, {"pages", pages("to mark (default: all)")}, {"replace", Object{{"type", "boolean"}}}, {"rotation", Object{{"type", "number"}}}, {"scale", Object{{"type", "number"}, {"maximum", 1}, {"exclusiveMinimum", 0}}}, {"text", Object{{"type", "string"}, {"minLength", 1}}}}, {"doc"}),
      "edit.watermark", false, false));
  // 92
  list.push_back(entry("doc_background", "Add background",
      "Fill page backgrounds with a colour, or a picture from `file` (an image, or page `file_page` of a PDF) fitted at `scale` (default 1), behind the content. Undoable.",
      schema(Object{{"color", Object{{"type", "string"}}}, {"doc", doc()}, {"file", Object{{"type", "string"}}}, {"file_page", Object{{"type", "integer"}, {"minimum", 1}}}, {"opacity", Object{{"type", "number"}, {"minimum", 0}, {"maximum", 1}}}, {"pages", pages("to fill (default: all)")}, {"replace", Object{{"type", "boolean"}}}, {"scale", Object{{"type", "number"}, {"maximum", 1}, {"exclusiveMinimum", 0}}}}, {"doc"}),
      "edit.background", false, false));
  // 93
  list.push_back(entry("doc_remove_marks", "Remove header & footer, watermark or background",
      "Remove every header and footer, watermark or background Tavrel (or a compatible tool) added. Undoable.",
      schema(Object{{"doc", doc()}, {"kind", Object{{"type", "string"}, {"enum", Array{"header_footer", "watermark", "background"}}}}}, {"doc", "kind"}),
      std::nullopt, false, true));
  // 94
  list.push_back(entry("doc_export_images", "Export pages as images",
      "Write pages as PNG, JPEG or TIFF files (`<name>_page_<n>.png|jpg|tif`) into a folder, at a resolution (default 150 dpi). JPEG and TIFF are flattened onto white paper. A page too large for the renderer at that resolution is drawn at the most it allows, listed in `lower_dpi` ({page, dpi}). Includes unsaved edits.",
      schema(Object{{"doc", doc()}, {"dpi", Object{{"type", "number"}, {"minimum", 18}, {"maximum", 1200}}}, {"folder", Object{{"type", "string"}}}, {"format", Object{{"type", "string"}, {"enum", Array{"png", "jpeg", "tiff"}}}}, {"pages", pages("to export (default: all)")}, {"quality", Object{{"type", "integer"}, {"minimum", 1}, {"maximum", 100}, {"description", "JPEG quality (default 85)."}}}}, {"doc", "folder"}),
      "export.image", false, false));
  // 95
  list.push_back(entry("accessibility_check", "Check for accessibility",
      "Run the Accessibility Checker's full check (32 rules in 7 categories: document, page_content, forms, alternate_text, tables, lists, headings). Each rule is passed, failed (with findings and pages), manual (needs a person) or skipped. Colour contrast is off unless all is true; rules (ids such as tagged-pdf, figures-alt-text) or categories narrow the check; pages limit the page rules.",
      schema(Object{{"all", Object{{"type", "boolean"}, {"description", "Include rules that are off by default (colour contrast)."}}}, {"categories", Object{{"type", "array"}, {"items", Object{{"type", "string"}, {"enum", Array{"document", "page_content", "forms", "alternate_text", "tables", "lists", "headings"}}}}}}, {"doc", doc()}, {"pages", pages("for the page rules (default: all)")}, {"rules", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}}}}, {"doc"}),
      "a11y.check", true, false));
  // 96
  list.push_back(entry("accessibility_report", "Accessibility report",
      "Run the full check and write the accessibility report (HTML) to path; returns the results too. Takes the same options as accessibility_check.",
      schema(Object{{"all", Object{{"type", "boolean"}}}, {"categories", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}}}, {"doc", doc()}, {"pages", pages("for the page rules (default: all)")}, {"path", Object{{"type", "string"}}}, {"rules", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}}}}, {"doc", "path"}),
      "a11y.report", false, true));
  // 97
  list.push_back(entry("accessibility_fix", "Fix an accessibility problem",
      "Apply the checker's automatic fix for a rule: primary-language (value: the language, e.g. en-US), title (value: the title; default the current title or file name; also shows it in the title bar) or tab-order (every page tabs in structure order). Returns the rule's new status. Undoable.",
      schema(Object{{"doc", doc()}, {"rule", Object{{"type", "string"}, {"enum", Array{"primary-language", "title", "tab-order"}}}}, {"value", Object{{"type", "string"}}}}, {"doc", "rule"}),
      std::nullopt, false, false));
  // 98
  list.push_back(entry("accessibility_figures", "List figures",
      "The tagged figures (Figure elements, through the role map) in document order: figure number, page, alternate text and where the figure is drawn (top-left-origin points).",
      schema(Object{{"doc", doc()}}, {"doc"}),
      "a11y.alt_text", true, false));
  // 99
  list.push_back(entry("accessibility_set_alt", "Set alternate text",
      "Set a figure's alternate text (alt; empty or omitted clears it), or mark it decorative (decorative: true: its content becomes an artifact and the figure leaves the tags). figure is a number from accessibility_figures. Returns the figures. Undoable.",
      schema(Object{{"alt", Object{{"type", "string"}}}, {"decorative", Object{{"type", "boolean"}}}, {"doc", doc()}, {"figure", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "figure"}),
      "a11y.alt_text", false, false));
  // 100
  list.push_back(entry("form_merge_data", "Merge data files into spreadsheet",
      "Collect the field values of form data files (FDF, XFDF) or filled-in PDF forms into one CSV file at path: a column per field name, a row per file. Returns the row and column counts.",
      schema(Object{{"path", Object{{"type", "string"}}}, {"paths", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}, {"minItems", 1}}}}, {"paths", "path"}),
      "form.merge_data", false, false));
  // 101
  list.push_back(entry("js_run", "Run JavaScript",
      "Run Acrobat JavaScript in the document, as the JavaScript console does (or as push button `field`'s Mouse Up script when field is given; on a laid-out XFA form, `field` runs that button's XFA click script instead, JavaScript or FormCalc, which can add and remove rows and show or hide subforms). The form object model is available: this/getField, event, app, util, console, display, color, and the document-level scripts. Field changes and resetForm are applied as one undoable step; returns the script's alerts, console output, requests (print, page, url, submit) and error.",
      schema(Object{{"doc", doc()}, {"field", Object{{"type", "string"}, {"description", "Run as this button's Mouse Up event."}}}, {"script", Object{{"type", "string"}}}}, {"doc", "script"}),
      "tools.js_console", false, false));
  // 102
  list.push_back(entry("js_document_scripts", "Document JavaScripts",
      "List the document-level JavaScripts (name and source), which define functions field scripts use.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      "tools.document_js", true, false));
  // 103
  list.push_back(entry("js_set_document_script", "Edit a document JavaScript",
      "Add or replace the document-level JavaScript `name` with `script`, or delete it (script omitted). Undoable.",
      schema(Object{{"doc", doc()}, {"name", Object{{"type", "string"}, {"minLength", 1}}}, {"script", Object{{"type", "string"}}}}, {"doc", "name"}),
      "tools.document_js", false, false));
  // 104
  list.push_back(entry("form_set_script", "Set a field's JavaScript",
      "Field Properties ▸ Run custom script: set field's JavaScript for event keystroke, format, validate or calculate (the field's actions; calculated fields join the calculation order) or mouse_up (a button's action). Omit script to remove it. The scripts use Acrobat's object model (event.value, event.rc, getField, util.printf, …) and run when the field changes. Undoable.",
      schema(Object{{"doc", doc()}, {"event", Object{{"type", "string"}, {"enum", Array{"keystroke", "format", "validate", "calculate", "mouse_up"}}}}, {"field", Object{{"type", "string"}}}, {"script", Object{{"type", "string"}}}}, {"doc", "field", "event"}),
      "form.prepare", false, false));
  // 105
  list.push_back(entry("doc_export_office", "Export to Word, HTML or RTF",
      "Export a PDF ▸ Word (.docx), HTML (.html, one file with images inline) or RTF (.rtf), chosen by path's extension: paragraphs in reading order, headings from larger text, bold and italic, images where they fall, a page break between pages.",
      schema(Object{{"doc", doc()}, {"path", Object{{"type", "string"}}}}, {"doc", "path"}),
      "export.docx", false, false));
  // 106
  list.push_back(entry("pdfa_verify", "Verify PDF/A",
      "Standards ▸ Verify PDF/A compliance: the PDF/A-2b or 3b rules the document breaks (ISO 19005 clause, message, page, whether Save as PDF/A can fix it), plus what it declares.",
      schema(Object{{"doc", doc()}, {"level", Object{{"type", "string"}, {"enum", Array{"2b", "3b"}}, {"description", "Default 2b."}}}}, {"doc"}),
      "standards.pdfa", true, false));
  // 107
  list.push_back(entry("pdfa_convert", "Save as PDF/A",
      "Standards ▸ Save as PDF/A: fix what can be fixed for PDF/A-2b or 3b (XMP identification and metadata, an sRGB output intent, forbidden actions and JavaScript, annotation print flags, image interpolation, encryption). Returns what was fixed and what remains (e.g. fonts that aren't embedded). Undoable; save the document to keep it.",
      schema(Object{{"doc", doc()}, {"level", Object{{"type", "string"}, {"enum", Array{"2b", "3b"}}}}}, {"doc"}),
      "standards.pdfa", false, false));
  // 108
  list.push_back(entry("action_list", "List actions",
      "Action Wizard: the built-in actions (name, description, steps) and every step an action can use (id, label, whether it takes a text argument).",
      schema(Object{}, {}),
      "actions.wizard", true, false));
  // 109
  list.push_back(entry("action_run", "Run an action",
      "Action Wizard: run a built-in action (action: its name) or a list of steps ([{step, arg}], ids from action_list) on each PDF in paths, writing the results into folder under the same names. Returns each file's step log or error.",
      schema(Object{{"action", Object{{"type", "string"}}}, {"folder", Object{{"type", "string"}}}, {"paths", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}, {"minItems", 1}}}, {"steps", Object{{"type", "array"}, {"items", Object{{"type", "object"}, {"properties", Object{{"arg", Object{{"type", "string"}}}, {"step", Object{{"type", "string"}}}}}, {"required", Array{"step"}}}}}}}, {"paths", "folder"}),
      "actions.wizard", false, false));
  // 110
  list.push_back(entry("doc_compare", "Compare files",
      "Compare the text of two open documents: other is the older version, doc the newer. Returns counts and each change (replaced, inserted, deleted) with the old and new text, pages (1-based) and rectangles (points, origin bottom-left).",
      schema(Object{{"doc", doc()}, {"limit", Object{{"type", "integer"}, {"minimum", 1}, {"description", "List at most this many changes (default 500)."}}}, {"other", Object{{"type", "integer"}, {"description", "The older document (from doc_open)."}}}, {"visual", Object{{"type", "boolean"}, {"description", "Also compare how pages look (page n with page n): regions that differ visually."}}}}, {"doc", "other"}),
      "doc.compare", true, false));
  // 111
  list.push_back(entry("doc_compare_report", "Compare report",
      "Write the compare summary report (a PDF listing every change) to path.",
      schema(Object{{"doc", doc()}, {"other", Object{{"type", "integer"}}}, {"path", Object{{"type", "string"}}}}, {"doc", "other", "path"}),
      "doc.compare", false, false));
  // 112
  list.push_back(entry("doc_compare_mark", "Mark differences as comments",
      "Add the differences from other (older) to doc (newer) as comments in doc: highlights over replaced (blue) and inserted (green) text, notes where text was deleted (red), authored Compare. Undoable.",
      schema(Object{{"doc", doc()}, {"other", Object{{"type", "integer"}}}}, {"doc", "other"}),
      "doc.compare", false, false));
  // 113
  list.push_back(entry("form_detect_fields", "Detect form fields",
      "Prepare a form ▸ automatic field detection: find the blanks a printed form asks to be filled (underscore runs, lines, empty boxes, small squares for check boxes) and name each field from its label. With add (default true) the fields are created as one undoable step; otherwise they are only proposed. Returns page (1-based), kind, name and rect (points, origin bottom-left).",
      schema(Object{{"add", Object{{"type", "boolean"}}}, {"doc", doc()}, {"pages", pages("to look at (default: all)")}}, {"doc"}),
      "form.detect", false, false));
  // 114
  list.push_back(entry("form_actions", "Field actions",
      "Field Properties ▸ Actions: the field's action for each trigger (mouse_up, mouse_down, mouse_enter, mouse_exit, on_focus, on_blur).",
      schema(Object{{"doc", doc()}, {"field", Object{{"type", "string"}}}}, {"doc", "field"}),
      "form.prepare", true, false));
  // 115
  list.push_back(entry("form_set_actions", "Set field actions",
      "Field Properties ▸ Actions: replace the field's actions. Each item: trigger (mouse_up, mouse_down, mouse_enter, mouse_exit, on_focus, on_blur) and one of javascript (source), url, reset (field names; [] for all), menu (Print, NextPage, PrevPage, FirstPage, LastPage), page (1-based), show / hide (field names), submit (URL). Triggers not listed lose their action. Undoable.",
      schema(Object{{"actions", Object{{"type", "array"}, {"items", Object{{"type", "object"}, {"properties", Object{{"hide", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}}}, {"javascript", Object{{"type", "string"}}}, {"menu", Object{{"type", "string"}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"reset", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}}}, {"show", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}}}, {"submit", Object{{"type", "string"}}}, {"trigger", Object{{"type", "string"}, {"enum", Array{"mouse_up", "mouse_down", "mouse_enter", "mouse_exit", "on_focus", "on_blur"}}}}, {"url", Object{{"type", "string"}}}}}, {"required", Array{"trigger"}}}}}}, {"doc", doc()}, {"field", Object{{"type", "string"}}}}, {"doc", "field", "actions"}),
      "form.prepare", false, false));
  // 116
  list.push_back(entry("js_enabled", "JavaScript on or off",
      "Preferences ▸ JavaScript ▸ Enable Acrobat JavaScript: set it with `enabled`, or read it. With JavaScript off, field scripts other than Acrobat's AF calls don't run.",
      schema(Object{{"enabled", Object{{"type", "boolean"}}}}, {}),
      std::nullopt, false, false));
  // 117
  list.push_back(entry("ocr_recognize", "Recognize text (OCR)",
      "Scan & OCR ▸ Recognize text: render pages, read the words in them and add them as invisible text over the page image, so scanned pages become searchable and selectable (a searchable image; the image is not changed). Pages that already have text are skipped unless skip_text_pages is false. Returns each page's recognised text, word count or why it was skipped. Needs the OCR models (ocr_status). Undoable as one step.",
      schema(Object{{"doc", doc()}, {"dpi", Object{{"type", "number"}, {"minimum", 72}, {"maximum", 600}, {"description", "Resolution pages are read at (default 300; a scanned page is read at most at its own resolution)."}}}, {"language", Object{{"type", "string"}, {"enum", Array{"en"}}, {"description", "Document language (default en)."}}}, {"pages", pages("to recognise (default: all)")}, {"skip_text_pages", Object{{"type", "boolean"}, {"description", "Leave pages that already contain text alone (default true)."}}}}, {"doc"}),
      "ocr.recognize", false, false));
  // 118
  list.push_back(entry("ocr_recognize_files", "Recognize text in multiple files",
      "Scan & OCR ▸ Recognize text ▸ In multiple files: read every page of each PDF in paths and write the searchable result into folder under the same name (pages that already have text are left alone). Returns, per file, the output path, word count and skipped pages, or the error.",
      schema(Object{{"dpi", Object{{"type", "number"}, {"minimum", 72}, {"maximum", 600}}}, {"folder", Object{{"type", "string"}}}, {"language", Object{{"type", "string"}, {"enum", Array{"en"}}}}, {"paths", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}, {"minItems", 1}}}}, {"paths", "folder"}),
      "ocr.recognize_batch", false, false));
  // 119
  list.push_back(entry("ocr_status", "OCR status",
      "Whether text recognition is available (its models are installed: release packages include them; a source build installs them with scripts/setup; TAVREL_MODELS overrides), where it looks for them, and the languages it reads.",
      schema(Object{}, {}),
      "ocr.recognize", true, false));
  // 120
  list.push_back(entry("doc_export_all_images", "Export all images",
      "Write the images that pages use into a folder (`<name>_Page_<n>_Image_<k>.jpg|png`), each once: JPEG images unchanged, others as PNG with their soft mask as alpha. min_size skips images with fewer pixels on their shorter side. Images that can't be decoded yet (JPEG 2000, JBIG2, CCITT, separations) are listed under skipped. Includes unsaved edits.",
      schema(Object{{"doc", doc()}, {"folder", Object{{"type", "string"}}}, {"min_size", Object{{"type", "integer"}, {"minimum", 0}, {"description", "Skip images smaller than this many pixels on their shorter side (default 0)."}}}, {"pages", pages("whose images to export (default: all)")}}, {"doc", "folder"}),
      "export.all_images", false, false));
  // 121
  list.push_back(entry("doc_export_text", "Export text",
      "Write the reading-order text of pages to a .txt file (pages separated by form feeds).",
      schema(Object{{"doc", doc()}, {"pages", pages("to export (default: all)")}, {"path", Object{{"type", "string"}}}}, {"doc", "path"}),
      "export.text", false, false));
  // 122
  list.push_back(entry("fill_sign_add", "Fill & Sign: type text or place a mark",
      "Fill in a form that has no fields, as Acrobat's Fill & Sign does: type text (`text`, 10 pt), place a check, cross, dot or line, today's date (in Preferences ▸ Date format, see fill_sign_date_format, or `format`), or a signature or initials (either `text` drawn in a script font, or `path` to a local PNG/JPEG image up to 4 MiB and 4 megapixels, preserving transparency). `at` [x, y] is in points from the top-left of the page: text's top-left, mark's centre, signature's left edge centred vertically. Image signatures fit within 150 pt wide and 32 pt tall (24 pt for initials). Creates movable, undoable annotations.",
      schema(Object{{"at", point()}, {"author", Object{{"type", "string"}}}, {"doc", doc()}, {"format", Object{{"type", "string"}, {"description", "For type date: this pattern instead of the date-format preference, e.g. \"dd.mm.yyyy\"."}}}, {"language", Object{{"type", "string"}, {"description", "For type date: month and weekday names in this language code (see fill_sign_date_format) instead of the preference."}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"path", Object{{"type", "string"}, {"description", "PNG or JPEG for signature/initials; pass either path or text."}}}, {"text", Object{{"type", "string"}, {"minLength", 1}}}, {"type", Object{{"type", "string"}, {"enum", Array{"text", "check", "cross", "dot", "line", "date", "signature", "initials"}}}}}, {"doc", "page", "type", "at"}),
      "sign.fill.text", false, false));
  // 123
  list.push_back(entry("fill_sign_date_format", "Date format for Fill & Sign",
      "Preferences ▸ Date format: the pattern Fill & Sign dates use (default m/d/yyyy). Set it with `format` (Acrobat date codes yyyy yy mmmm mmm mm m dddd ddd dd d, other runs of y, m or d are refused; H h M s t are time letters and need \\ before them; \\ shows the next character as is), or read it. `language` sets the language of month and weekday names (a code from `languages`, or `auto` to follow the app's interface language; English headless). Returns the format, the language, today in them, `unwritable` (characters of today's date that Fill & Sign can't write into a PDF yet, Western European only; fill_sign_add refuses such a date), the ready-made presets and the languages.",
      schema(Object{{"format", Object{{"type", "string"}, {"minLength", 1}, {"maxLength", 64}}}, {"language", Object{{"type", "string"}}}}, {}),
      std::nullopt, false, false));
  // 124
  list.push_back(entry("doc_create", "Create a PDF",
      "Create a new, unsaved document and return it like doc_open: `blank` (pages, width, height in points; default 1 US Letter page), `images` (paths of PNG, JPEG, TIFF (every page), GIF or BMP files, one page each at the image's resolution) or `text` (a .txt path, or `text` directly; Western European (WinAnsi) characters only, others are refused). Save it with doc_save and a path.",
      schema(Object{{"dpi", Object{{"type", "number"}, {"minimum", 1}, {"maximum", 1200}, {"description", "For images: override the embedded resolution without resampling. 72 gives one point per pixel; omit to use each image's resolution (72 when absent)."}}}, {"from", Object{{"type", "string"}, {"enum", Array{"blank", "images", "text"}}}}, {"height", Object{{"type", "number"}, {"minimum", 3}}}, {"name", Object{{"type", "string"}, {"description", "Name for the new document (default derived from the source)."}}}, {"pages", Object{{"type", "integer"}, {"minimum", 1}, {"maximum", 10000}}}, {"path", Object{{"type", "string"}}}, {"paths", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}, {"minItems", 1}}}, {"text", Object{{"type", "string"}}}, {"width", Object{{"type", "number"}, {"minimum", 3}}}}, {"from"}),
      std::nullopt, false, false));
  // 125
  list.push_back(entry("doc_reduce", "Reduce file size",
      "Write a smaller copy of the document to `path` with Acrobat's Reduce File Size choices: images above 225 ppi downsampled to 150 ppi and JPEG-compressed (medium quality), thumbnails dropped, identical fonts and images merged, unused objects dropped, compressed object streams. If the copy wouldn't be smaller, nothing is written and `written` is false. The open document is unchanged.",
      schema(Object{{"doc", doc()}, {"path", Object{{"type", "string"}}}}, {"doc", "path"}),
      "optimize.reduce", false, false));
  // 126
  list.push_back(entry("doc_initial_view", "Initial view",
      "Read or change how the document opens (Document Properties ▸ Initial View) and its reading options: navigation (page, bookmarks, pages, attachments, layers), layout (default, single, continuous, two_up, two_up_continuous, two_up_cover, two_up_continuous_cover), magnification (default, actual, fit_page, fit_width, fit_height, fit_visible, or a percentage), page, window options (fit_window, center_window, full_screen, display_title), interface options (hide_menubar, hide_toolbar, hide_window_ui), language and binding (left, right). Only the given ones change; returns the result. Undoable.",
      schema(Object{{"binding", Object{{"type", "string"}, {"enum", Array{"left", "right"}}}}, {"center_window", Object{{"type", "boolean"}}}, {"display_title", Object{{"type", "boolean"}}}, {"doc", doc()}, {"fit_window", Object{{"type", "boolean"}}}, {"full_screen", Object{{"type", "boolean"}}}, {"hide_menubar", Object{{"type", "boolean"}}}, {"hide_toolbar", Object{{"type", "boolean"}}}, {"hide_window_ui", Object{{"type", "boolean"}}}, {"language", Object{{"type", "string"}}}, {"layout", Object{{"type", "string"}, {"enum", Array{"default", "single", "continuous", "two_up", "two_up_continuous", "two_up_cover", "two_up_continuous_cover"}}}}, {"magnification", Object{}}, {"navigation", Object{{"type", "string"}, {"enum", Array{"page", "bookmarks", "pages", "attachments", "layers"}}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc"}),
      std::nullopt, false, false));
  // 127
  list.push_back(entry("doc_audit_space", "Audit space usage",
      "How many bytes each kind of content takes and its share of the file (PDF Optimizer ▸ Audit space usage): images, content streams, fonts, forms, comments, structure, bookmarks, … and document overhead.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      "optimize.advanced", true, false));
  // 128
  list.push_back(entry("text_lines", "List text lines",
      "The lines of existing text on a page (Edit a PDF ▸ Edit text): number, text, box (top-left-origin points), font and size. Use the number with text_edit.",
      schema(Object{{"doc", doc()}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "page"}),
      "edit.edit_text", true, false));
  // 129
  list.push_back(entry("page_images", "List page images",
      "The raster images and grouped Form artwork a page draws (Edit a PDF): number, box (top-left-origin points), kind (image/form), pixel size ([0,0] for forms) and resource name. Forms include nested graphics and are edited as a whole. Numbers count forms and images together in drawing order, so a page with forms numbers its images differently than before forms were listed: always take numbers from a fresh page_images call.",
      schema(Object{{"doc", doc()}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "page"}),
      "edit.edit_text", true, false));
  // 130
  list.push_back(entry("image_edit", "Edit an image",
      "Change one of a page's images (number from page_images): action move (rect: new box in top-left-origin points), rotate (quarters clockwise, default 1), flip_horizontal, flip_vertical, replace (path: an image file, drawn in the same place) or delete. Undoable. Form artwork supports move/resize/rotate/flip/delete as a group; replace and image_save only support raster images.",
      schema(Object{{"action", Object{{"type", "string"}, {"enum", Array{"move", "rotate", "flip_horizontal", "flip_vertical", "replace", "delete"}}}}, {"doc", doc()}, {"image", Object{{"type", "integer"}, {"minimum", 1}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"path", Object{{"type", "string"}}}, {"quarters", Object{{"type", "integer"}}}, {"rect", Object{{"type", "array"}, {"items", Object{{"type", "number"}}}, {"minItems", 4}, {"maxItems", 4}}}}, {"doc", "page", "image", "action"}),
      "edit.edit_text", false, false));
  // 131
  list.push_back(entry("image_save", "Save image as",
      "Write one of a page's raster images (number from page_images; forms are refused) to path: JPEG images unchanged, others as PNG (the extension is added when missing).",
      schema(Object{{"doc", doc()}, {"image", Object{{"type", "integer"}, {"minimum", 1}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"path", Object{{"type", "string"}}}}, {"doc", "page", "image", "path"}),
      "edit.edit_text", false, true));
  // 132
  list.push_back(entry("text_paragraphs", "List paragraphs",
      "The paragraphs on a page (lines grouped by font, size, alignment and spacing): number, text, its line numbers, box (top-left-origin points), font and size. Use the number with text_edit's paragraph.",
      schema(Object{{"doc", doc()}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "page"}),
      "edit.edit_text", true, false));
  // 133
  list.push_back(entry("text_edit", "Edit text",
      "Replace the text of one paragraph (paragraph, from text_paragraphs: rewrapped to the paragraph's width with its line spacing) or one line (line, from text_lines) in place, keeping position, size and colour. For a paragraph, also change its formatting: font (helvetica, times, courier) with bold/italic, size (points), color (#rrggbb), align (left, center, right, justify), underline, line_spacing (× size), char_spacing (points) and scale (horizontal, percent), or move it (dx, dy in points; up is +dy) and rewrap it to a new width (points); text may then be omitted. Its own font is reused when it can show every character and no font/weight change is requested; otherwise it uses a standard font matching the source style or, for Japanese and other text no standard font can show (Cyrillic, Greek), real Mincho/Gothic fallback outlines matching the requested/source family and available weight, from a face that has every character (the result shows the font used). Missing Japanese weights use Regular, not synthetic bold. Paragraph bold may be set without font to keep the source family. Text that no available font can show is refused. Undoable.",
      schema(Object{{"align", Object{{"type", "string"}, {"enum", Array{"left", "center", "right", "justify"}}}}, {"bold", Object{{"type", "boolean"}}}, {"char_spacing", Object{{"type", "number"}, {"description", "Points."}}}, {"color", Object{{"type", "string"}, {"description", "#rrggbb"}}}, {"doc", doc()}, {"dx", Object{{"type", "number"}, {"description", "Paragraph only: move right by this many points (negative: left)."}}}, {"dy", Object{{"type", "number"}, {"description", "Paragraph only: move up by this many points (negative: down)."}}}, {"font", Object{{"type", "string"}, {"enum", Array{"helvetica", "times", "courier"}}}}, {"italic", Object{{"type", "boolean"}}}, {"line", Object{{"type", "integer"}, {"minimum", 1}}}, {"line_spacing", Object{{"type", "number"}, {"description", "Multiple of the font size (1.2 is ordinary)."}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}, {"paragraph", Object{{"type", "integer"}, {"minimum", 1}}}, {"scale", Object{{"type", "number"}, {"description", "Horizontal scale in percent."}}}, {"size", Object{{"type", "number"}, {"exclusiveMinimum", 0}}}, {"text", Object{{"type", "string"}}}, {"underline", Object{{"type", "boolean"}}}, {"width", Object{{"type", "number"}, {"description", "Paragraph only: rewrap to this width in points (dragging the box's edge)."}}}}, {"doc", "page"}),
      "edit.edit_text", false, false));
  // 134
  list.push_back(entry("doc_revisions", "List revisions",
      "List the document's saved revisions (oldest first): each incremental update is one. Returns revision number, where it ends in the file and its size, and which signatures sign exactly that revision.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      std::nullopt, false, false));
  // 135
  list.push_back(entry("doc_open_revision", "Open a revision",
      "Open saved revision `revision` (1 = the oldest) of a document as a new, unsaved document, to see the file as it was then.",
      schema(Object{{"doc", doc()}, {"revision", Object{{"type", "integer"}, {"minimum", 1}}}}, {"doc", "revision"}),
      std::nullopt, false, false));
  // 136
  list.push_back(entry("doc_optimize", "Optimize PDF",
      "Write an optimized copy to `path` (Acrobat's PDF Optimizer). color / gray: { downsample, ppi, above_ppi, compression: jpeg|zip|retain, quality 1–100 } (defaults: downsample to 150 ppi above 225, JPEG 60). Images are measured where pages draw them and replaced only when smaller. discard_*: thumbnails (default true), alternate_images (true), tags, print_settings; flate_unencoded (true); remove_invalid_links and remove_unreferenced_dests (true); images and forms the pages list but never draw are always dropped (unused_xobjects). discard: Remove Hidden Information categories (metadata, attachments, comments, form-fields, hidden-text, hidden-layers, bookmarks, links-actions-scripts, private-data). Signed documents are refused. The open document is unchanged.",
      schema(Object{{"color", Object{{"type", "object"}}}, {"discard", Object{{"type", "array"}, {"items", Object{{"type", "string"}}}}}, {"discard_alternate_images", Object{{"type", "boolean"}}}, {"discard_print_settings", Object{{"type", "boolean"}}}, {"discard_tags", Object{{"type", "boolean"}}}, {"discard_thumbnails", Object{{"type", "boolean"}}}, {"doc", doc()}, {"flate_unencoded", Object{{"type", "boolean"}}}, {"gray", Object{{"type", "object"}}}, {"path", Object{{"type", "string"}}}, {"remove_invalid_links", Object{{"type", "boolean"}}}, {"remove_unreferenced_dests", Object{{"type", "boolean"}}}}, {"doc", "path"}),
      "optimize.advanced", false, false));
  // 137
  list.push_back(entry("doc_flatten", "Flatten",
      "Merge comment and/or form field appearances into the page content, so they print and display everywhere but can no longer be edited. Undoable until saved.",
      schema(Object{{"comments", Object{{"type", "boolean"}, {"description", "Default true."}}}, {"doc", doc()}, {"fields", Object{{"type", "boolean"}, {"description", "Default true."}}}}, {"doc"}),
      std::nullopt, false, true));
  // 138
  list.push_back(entry("edit_undo", "Undo",
      "Undo the last edit of a document.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      "edit.undo", false, false));
  // 139
  list.push_back(entry("edit_redo", "Redo",
      "Redo the last undone edit of a document.",
      schema(Object{{"doc", doc()}}, {"doc"}),
      "edit.redo", false, false));
  // 140
  list.push_back(entry("command_list", "List commands",
      "Every registered Tavrel command with its menu, shortcut, whether it is enabled now, and the tool that automates it.",
      schema(Object{{"doc", doc()}, {"enabled_only", Object{{"type", "boolean"}}}, {"filter", Object{{"type", "string"}}}}, {}),
      std::nullopt, true, false));
  // 141
  list.push_back(entry("command_run", "Run a command",
      "Run a registry command through its headless tool. Pass that tool's arguments in params (see command_list). Unknown params are ignored with warnings; path confinement still applies.",
      schema(Object{{"id", Object{{"type", "string"}}}, {"params", Object{{"type", "object"}}}}, {"id"}),
      std::nullopt, false, true));
  // 142
  list.push_back(entry("command_batch", "Run several commands",
      "Run steps in order (at most 1000). Returns completed/failed counts and per-step ok/result/error; stop_on_error defaults to true.",
      schema(Object{{"steps", Object{{"type", "array"}, {"items", Object{{"type", "object"}, {"properties", Object{{"id", Object{{"type", "string"}}}, {"params", Object{{"type", "object"}}}}}, {"required", Array{"id"}}, {"additionalProperties", false}}}}}, {"stop_on_error", Object{{"type", "boolean"}}}}, {"steps"}),
      std::nullopt, false, true));
  // 143
  list.push_back(entry("doc_inspect", "Inspect open documents",
      "With doc, return doc_info; otherwise return information for every open document (empty documents array when none are open).",
      schema(Object{{"doc", doc()}}, {}),
      std::nullopt, true, false));
  // 144
  list.push_back(entry("render_preview", "Render a preview",
      "Render a PNG bounded by max_side (default 1024), without changing or saving the document. Page defaults to 1; doc may be omitted when exactly one document is open.",
      schema(Object{{"doc", doc()}, {"max_side", Object{{"type", "integer"}, {"minimum", 1}, {"maximum", 4096}}}, {"page", Object{{"type", "integer"}, {"minimum", 1}}}}, {}),
      std::nullopt, true, false));
  return list;
}

}  // namespace tavrel::automation::tools
