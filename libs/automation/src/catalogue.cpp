// The catalogue's 144 entries, in their fixed order. Each input schema is
// held as compact JSON text and parsed when the list is built: one big
// expression of nested initialisers took the compiler minutes.
#include "automation/tools.h"

#include <array>
#include <iterator>
#include <stdexcept>
#include <string>

#include "json/read.h"
#include "platform/packed_texts.h"

namespace tavrel::automation::tools {
namespace {

// Turns a fixed table of 144 tool descriptions into the ToolDef list that tools() returns, with
// each input schema parsed from JSON. Entry is the row form, which is easy to edit but read only
// while compiling. Two lambdas run by the compiler copy the rows into kEntryTexts, which is then
// packed as kTexts, and into kFlags. At run time tools() reads just kTexts and kFlags, using one
// index for both, so row order alone ties a tool's texts to its flags. A static_assert holds the
// row count to kToolCount, which sizes the arrays and bounds the loops. Nothing here changes after
// the build, so each call makes a fresh list.
struct Entry {
  // The name tells a maintainer which row is broken: tools() puts it in the exception when a
  // schema doesn't parse. Other rows refer to tools by name inside their own texts. The doc
  // property, for instance, is described as an id "from doc_open or doc_list", and object_move
  // tells its caller to take references from object_list. These mentions are plain text that no
  // check compares with the names, so renaming a tool means searching the descriptions and schemas
  // of the whole table too.
  std::string_view name;
  // Free wording, not derived from the name: form_merge_data is titled "Merge data files into
  // spreadsheet". It is held as plain characters with no markup escaping, as in "Remove header &
  // footer, watermark or background", and this code passes it on in that form.
  std::string_view title;
  // Carries rules that the schema leaves out, so the two have to be edited together. For
  // page_render the limit of 600 dpi stands both here and as the schema's maximum, but the default
  // of 96 dpi stands only here. For redact_mark the text asks for one of rect, find, words,
  // pattern or whole_pages, while the schema requires just doc. Nothing compares the two texts, so
  // a limit changed in one place stays as it was in the other. This is an ordinary literal, so C++
  // resolves its escapes: a quote is written with a backslash and a backslash is doubled.
  std::string_view description;
  // JSON text in a raw literal, so backslashes reach the JSON parser untouched: a quote inside a
  // schema description needs one backslash, which JSON and not C++ resolves. The json delimiter is
  // needed because a bare raw string ends at the first closing parenthesis followed by a quote.
  // That pair occurs inside the schemas, for example after "(default 100)" in the limit property
  // of bookmark_list, where an undelimited literal would be cut short. The compiler sees only
  // characters here, so a missing brace builds without complaint and shows up when tools() parses
  // the text.
  std::string_view schema;
  // A plain pointer where the other texts are views, so that a row can say nullptr for "no
  // command", as doc_list does. Test it before making a string_view from it, because building one
  // from a null pointer is undefined and stops the build in a constant expression. The value is
  // not a unique key: text_lines, page_images, image_edit, image_save, text_paragraphs and
  // text_edit all give "edit.edit_text". Code that goes from a command back to a tool must
  // therefore expect more than one row.
  const char* command;
  // Stated by hand in each row and not derived from the other fields. Tools that can either read
  // or set something carry false, as measure_scale and js_enabled do, because one flag has to
  // cover both uses. comments_hide is false as well, though its description says that the file
  // doesn't change. No row sets both this and destructive, but nothing enforces that, so a new row
  // has to be checked by eye.
  bool read_only;
  // Covers more than deleting from the open document. Tools that write an output file have it too:
  // doc_reduce and doc_optimize are marked true although their descriptions say that the open
  // document is unchanged, and so are doc_export_text and image_save. Being undoable doesn't clear
  // it either, as page_delete and link_delete show. This flag and read_only are neighbouring bools
  // in each row, so swapping them compiles without a word. The order at the end of a row is
  // command, read_only, destructive.
  bool destructive;
};

// clang-format off
constexpr Entry kEntries[] = {
    // 1
    {"doc_open", "Open a PDF",
     "Open a PDF file and return its document id, page count and whether it can be edited.",
     R"json({"additionalProperties":false,"properties":{"password":{"description":"User or owner password for encrypted files.","type":"string"},"path":{"type":"string"}},"required":["path"],"type":"object"})json",
     "file.open", false, false},
    // 2
    {"doc_list", "List open documents",
     "List the open documents with their ids, page counts and unsaved state.",
     R"json({"additionalProperties":false,"properties":{},"required":[],"type":"object"})json",
     nullptr, true, false},
    // 3
    {"doc_info", "Inspect a document",
     "Metadata, page sizes and labels, bookmarks, annotations, form fields, links, layers, attachments, fonts, security and repair notes.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     "file.properties", true, false},
    // 4
    {"doc_close", "Close a document",
     "Close a document. Fails if it has unsaved changes unless discard_changes is true.",
     R"json({"additionalProperties":false,"properties":{"discard_changes":{"type":"boolean"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     "file.close", false, false},
    // 5
    {"doc_save", "Save a document",
     "Save to its own file (an incremental update, which keeps signatures valid) or to a new path (a full rewrite). The write is atomic. flatten_fill_sign bakes Fill & Sign text, marks and signatures into the page first and removes those annotations; other comments and form fields stay. Omit it, or pass false, to leave them editable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"flatten_fill_sign":{"description":"Bake Fill & Sign marks into the page before writing. Default false.","type":"boolean"},"full":{"description":"Force a full rewrite (or, with false, an incremental update).","type":"boolean"},"path":{"description":"Save as this file. Omit to save in place.","type":"string"}},"required":["doc"],"type":"object"})json",
     "file.save", false, true},
    // 6
    {"doc_set_info", "Set document metadata",
     "Set a document information entry such as Title, Author, Subject or Keywords. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"key":{"type":"string"},"value":{"type":"string"}},"required":["doc","key","value"],"type":"object"})json",
     nullptr, false, false},
    // 7
    {"page_render", "Render a page",
     "Render one page to a PNG image (default 96 dpi, at most 600).",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"dpi":{"maximum":600,"minimum":1,"type":"number"},"page":{"minimum":1,"type":"integer"}},"required":["doc","page"],"type":"object"})json",
     nullptr, true, false},
    // 8
    {"object_list", "List editable objects",
     "List existing paragraphs, Image/Form artwork and added content once, with source kind/index references, displayed rectangles and document generation. Indexes change when content changes; use generation in object_move to reject stale references.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"}},"required":["doc","page"],"type":"object"})json",
     nullptr, true, false},
    // 9
    {"object_move", "Move objects together",
     "Atomically translate 1–1000 mixed references from object_list by [dx, dy] in displayed points (right/down). Preserves glyph codes, fonts, image data and relative spacing; success is one undo step. Clipping and vertical text are refused. A bad/stale reference refuses the entire move.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"generation":{"description":"Use generation returned by object_list to reject a stale selection.","minimum":0,"type":"integer"},"objects":{"items":{"additionalProperties":false,"properties":{"index":{"minimum":1,"type":"integer"},"kind":{"enum":["added","text","image"],"type":"string"}},"required":["kind","index"],"type":"object"},"maxItems":1000,"minItems":1,"type":"array","uniqueItems":true},"offset":{"items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"page":{"minimum":1,"type":"integer"}},"required":["doc","page","objects","offset"],"type":"object"})json",
     nullptr, false, false},
    // 10
    {"text_extract", "Extract text",
     "Extract the text of some or all pages, in reading order. With rect, only the text inside that rectangle on each page, as Column select takes it: one row per visual line, side-by-side pieces (table cells) separated by a tab.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"pages":{"description":"1-based page numbers to extract (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"rect":{"description":"Column select: [x0, y0, x1, y1] in points from the top-left of the displayed page; a glyph counts when its centre is inside.","items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"}},"required":["doc"],"type":"object"})json",
     "edit.column_select", true, false},
    // 11
    {"text_find", "Find text",
     "Find a phrase (case-insensitive, whitespace-normalised) and return each match, in page order, with its page and line rectangles in points (origin top-left). Pages are read only until the limit is reached.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"limit":{"description":"Maximum matches (default 500). The search stops once it has this many; `complete` says whether every match was returned, and when it is false `next` holds the start_page and skip that continue the search.","minimum":1,"type":"integer"},"query":{"minLength":1,"type":"string"},"skip":{"description":"Matches to pass over on start_page before returning any (default 0).","minimum":0,"type":"integer"},"start_page":{"description":"Page to start searching from (default 1).","minimum":1,"type":"integer"}},"required":["doc","query"],"type":"object"})json",
     "edit.find", true, false},
    // 12
    {"page_rotate", "Rotate pages",
     "Rotate pages by a multiple of 90 degrees (positive is clockwise): the listed pages (default all), filtered like Acrobat's Rotate Pages by subset (all, even, odd page numbers) and orientation (all, landscape, portrait). Undoable.",
     R"json({"additionalProperties":false,"properties":{"degrees":{"type":"integer"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"orientation":{"enum":["all","landscape","portrait"],"type":"string"},"pages":{"description":"1-based page numbers to rotate (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"subset":{"enum":["all","even","odd"],"type":"string"}},"required":["doc","degrees"],"type":"object"})json",
     "page.rotate", false, false},
    // 13
    {"page_enhance_camera", "Enhance camera image",
     "Straighten a photographed document (Scan & OCR ▸ Enhance ▸ Camera image): the part of the page inside the four corners (x1, y1, … x4, y4 in top-left-origin points, any order, a convex quadrilateral; when omitted, the document's edges are found automatically, or an error says they could not be) is warped to an upright rectangle that replaces what the page shows, at the page picture's own resolution (at most 600 dpi). The page's comments, links and bookmarks stay. Undoable.",
     R"json({"additionalProperties":false,"properties":{"corners":{"items":{"type":"number"},"maxItems":8,"minItems":8,"type":"array"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"}},"required":["doc","page"],"type":"object"})json",
     "ocr.enhance_camera", false, false},
    // 14
    {"page_delete", "Delete pages",
     "Delete pages. Undoable until saved.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"pages":{"description":"1-based page numbers to delete.","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"}},"required":["doc","pages"],"type":"object"})json",
     "page.delete", false, true},
    // 15
    {"page_move", "Move pages",
     "Move pages so the first of them lands at position `to` (1-based, counted before the move). Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"pages":{"description":"1-based page numbers to move.","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"to":{"minimum":1,"type":"integer"}},"required":["doc","pages","to"],"type":"object"})json",
     nullptr, false, false},
    // 16
    {"page_insert_blank", "Insert a blank page",
     "Insert a blank page so it becomes page `at`. Size defaults to the neighbouring page. Undoable.",
     R"json({"additionalProperties":false,"properties":{"at":{"minimum":1,"type":"integer"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"height":{"description":"Points.","type":"number"},"width":{"description":"Points.","type":"number"}},"required":["doc","at"],"type":"object"})json",
     "page.insert_blank", false, false},
    // 17
    {"page_insert_file", "Insert pages from a file",
     "Insert pages of another PDF so the first becomes page `at`. Undoable.",
     R"json({"additionalProperties":false,"properties":{"at":{"minimum":1,"type":"integer"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"pages":{"description":"1-based page numbers of the source file (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"path":{"type":"string"}},"required":["doc","path","at"],"type":"object"})json",
     "page.insert", false, false},
    // 18
    {"page_extract", "Extract pages",
     "Copy pages into a new PDF (links, bookmarks, fields and layers that belong to them come along). separate: true writes each page as its own file into out_dir; delete: true removes the pages from this document afterwards (undoable).",
     R"json({"additionalProperties":false,"properties":{"delete":{"type":"boolean"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"open":{"description":"Also open the result as a new document (default: only when out is omitted).","type":"boolean"},"out":{"description":"File to write. Omit to open the result as a new unsaved document instead.","type":"string"},"out_dir":{"type":"string"},"pages":{"description":"1-based page numbers to extract.","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"separate":{"type":"boolean"}},"required":["doc","pages"],"type":"object"})json",
     "page.extract", false, true},
    // 19
    {"doc_combine", "Combine files",
     "Combine files, in order, into one PDF (bookmarks are kept under one entry per file). Images (PNG, JPEG, TIFF, GIF, BMP, JPEG 2000) and .txt files are made into PDFs first. pages optionally chooses each file's pages, in step with paths: a range such as \"1-3, 6\" or null for all pages. passwords, also in step with paths, opens encrypted files (the open password, or the permissions password where a file's security doesn't allow copying pages; null for none). The result is not encrypted. Passwords are never echoed back. groups, also in step with paths, splits a file around others: entries with the same number (they must name the same path) are one file, copied once, so it keeps one bookmark at its first page, its links and its form fields; null for a file of its own. A group uses its first entry's password.",
     R"json({"additionalProperties":false,"properties":{"groups":{"items":{"minimum":0,"type":["integer","null"]},"type":"array"},"open":{"description":"Also open the result as a new document (default: only when out is omitted).","type":"boolean"},"out":{"description":"File to write. Omit to open the result as a new unsaved document instead.","type":"string"},"pages":{"items":{"type":["string","null"]},"type":"array"},"passwords":{"items":{"type":["string","null"]},"type":"array"},"paths":{"items":{"type":"string"},"minItems":2,"type":"array"}},"required":["paths"],"type":"object"})json",
     "page.combine", false, true},
    // 20
    {"doc_create_multiple", "Create PDF from multiple files",
     "Convert several files (PDFs, PNG/JPEG/JPEG 2000/TIFF/GIF/BMP images, .txt files) to PDF in one run. mode \"combine\" (default) joins them, in order, into one PDF with a bookmark per file; pages optionally chooses each file's pages, in step with paths (a range such as \"1-3, 6\" or null). mode \"separate\" writes one PDF per file into out_dir (files that are already PDFs are skipped; existing files are never overwritten) and reports each file's result.",
     R"json({"additionalProperties":false,"properties":{"mode":{"enum":["combine","separate"],"type":"string"},"open":{"description":"Also open the result as a new document (default: only when out is omitted).","type":"boolean"},"out":{"description":"File to write. Omit to open the result as a new unsaved document instead.","type":"string"},"out_dir":{"description":"Folder for mode \"separate\".","type":"string"},"pages":{"items":{"type":["string","null"]},"type":"array"},"paths":{"items":{"type":"string"},"minItems":1,"type":"array"}},"required":["paths"],"type":"object"})json",
     "create.multiple", false, true},
    // 21
    {"doc_split", "Split a document",
     "Split into several files written to out_dir: every N pages, before given pages, at top-level bookmarks (bookmarks: true; files named after them, repeated titles get -2, -3), or by file size (max_mb). Files are <name>-partK.pdf.",
     R"json({"additionalProperties":false,"properties":{"before":{"description":"1-based page numbers that start a new part.","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"bookmarks":{"type":"boolean"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"every":{"minimum":1,"type":"integer"},"max_mb":{"exclusiveMinimum":0,"type":"number"},"out_dir":{"type":"string"}},"required":["doc","out_dir"],"type":"object"})json",
     "page.split", false, true},
    // 22
    {"bookmark_list", "List bookmarks",
     "The bookmarks in outline order, one page at a time: each with its path (1-based, as the other bookmark tools take it), title, target page and open state, and its children on the same page. next is the offset of the following page, or null at the end. Bookmarks nested deeper than 33 levels are not listed.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"limit":{"description":"Bookmarks in the page (default 100)","maximum":1000,"minimum":1,"type":"integer"},"offset":{"description":"Where the page starts, counted from 0 (the previous page's next)","minimum":0,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, true, false},
    // 23
    {"bookmark_add", "Add a bookmark",
     "Add a bookmark that goes to a page, under a parent bookmark (or at the top level), at a position. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"},"parent":{"description":"Parent bookmark (omit for the top level): 1-based positions from the top level, e.g. [2, 1] = the first child of the second bookmark.","items":{"minimum":1,"type":"integer"},"type":"array"},"position":{"description":"1-based position among the parent's children (default: last).","minimum":1,"type":"integer"},"title":{"minLength":1,"type":"string"}},"required":["doc","title","page"],"type":"object"})json",
     nullptr, false, false},
    // 24
    {"bookmark_rename", "Rename a bookmark",
     "Change a bookmark's title. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"path":{"description":"The bookmark: 1-based positions from the top level, e.g. [2, 1] = the first child of the second bookmark.","items":{"minimum":1,"type":"integer"},"type":"array"},"title":{"minLength":1,"type":"string"}},"required":["doc","path","title"],"type":"object"})json",
     nullptr, false, false},
    // 25
    {"bookmark_delete", "Delete a bookmark",
     "Delete a bookmark and the bookmarks under it. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"path":{"description":"The bookmark: 1-based positions from the top level, e.g. [2, 1] = the first child of the second bookmark.","items":{"minimum":1,"type":"integer"},"type":"array"}},"required":["doc","path"],"type":"object"})json",
     nullptr, false, true},
    // 26
    {"bookmark_move", "Move a bookmark",
     "Move a bookmark (with its children) under another parent, or within its level. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"parent":{"description":"New parent (omit for the top level): 1-based positions from the top level, e.g. [2, 1] = the first child of the second bookmark.","items":{"minimum":1,"type":"integer"},"type":"array"},"path":{"description":"The bookmark to move: 1-based positions from the top level, e.g. [2, 1] = the first child of the second bookmark.","items":{"minimum":1,"type":"integer"},"type":"array"},"position":{"description":"1-based position among the new parent's children, counted after the bookmark is removed (default: last).","minimum":1,"type":"integer"}},"required":["doc","path"],"type":"object"})json",
     nullptr, false, false},
    // 27
    {"bookmark_set_page", "Set a bookmark's page",
     "Point a bookmark at another page. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"},"path":{"description":"The bookmark: 1-based positions from the top level, e.g. [2, 1] = the first child of the second bookmark.","items":{"minimum":1,"type":"integer"},"type":"array"}},"required":["doc","path","page"],"type":"object"})json",
     nullptr, false, false},
    // 28
    {"bookmark_from_structure", "New bookmarks from structure",
     "Make bookmarks from the document's tagged headings (H, H1-H6), nested by level under a new first bookmark titled \"Untitled\". Fails if the document has no tagged headings. Returns the first page of the bookmark tree (see bookmark_list). Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, false, false},
    // 29
    {"page_number", "Number pages",
     "Label a range of pages (e.g. i, ii, iii for front matter, or A-1, A-2 for an appendix). Later pages keep their labels. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"from":{"minimum":1,"type":"integer"},"prefix":{"type":"string"},"start":{"description":"Number of the first page in the range (default 1).","minimum":1,"type":"integer"},"style":{"description":"Numbering style (default decimal; none = prefix only).","enum":["decimal","upper-roman","lower-roman","upper-alpha","lower-alpha","none"],"type":"string"},"to":{"minimum":1,"type":"integer"}},"required":["doc","from","to"],"type":"object"})json",
     nullptr, false, false},
    // 30
    {"form_fields", "List form fields",
     "Every interactive form field: name, type (text, checkbox, radio, combo, list, button, signature), value, options, page, rect (top-left-origin points) and rotation (0, 90, 180 or 270 degrees counterclockwise), read-only and required flags.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, true, false},
    // 31
    {"form_fill", "Fill in form fields",
     "Set several fields at once (one undo step). values maps field names (from form_fields) to: a string for text fields, combo boxes and radio groups (an option), true/false for check boxes, an array of strings for multi-select lists. Appearances are regenerated so every viewer shows the values.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"values":{"description":"Field name → value.","type":"object"}},"required":["doc","values"],"type":"object"})json",
     nullptr, false, false},
    // 32
    {"form_reset", "Clear form",
     "Reset fields to their default values: all of them, or only those listed. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"fields":{"items":{"type":"string"},"type":"array"}},"required":["doc"],"type":"object"})json",
     nullptr, false, true},
    // 33
    {"form_add_field", "Prepare form: add a field",
     "Add a form field on a page. type: text, date, checkbox, radio, combo, list, button, image (a picture placeholder; fill it with form_set_image), signature. rect in points from the top-left of the displayed page [x0, y0, x1, y1]. name defaults to Acrobat's next free name (Text1, Check Box1, Group1, Dropdown1, List Box1, Button1, Image1, Signature1, Date1). Radio buttons join the radio group named by group (a new group otherwise) with the export value export. Returns the field's name. Undoable.",
     R"json({"additionalProperties":false,"properties":{"caption":{"description":"Button label.","type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"editable":{"description":"Combo box accepts typed text.","type":"boolean"},"export":{"description":"Radio button export value (default Choice1).","type":"string"},"group":{"description":"Radio group to join.","type":"string"},"multi_select":{"type":"boolean"},"multiline":{"type":"boolean"},"name":{"type":"string"},"options":{"description":"Combo box / list box items.","items":{"type":"string"},"type":"array"},"page":{"minimum":1,"type":"integer"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"type":{"enum":["text","date","checkbox","radio","combo","list","button","image","signature"],"type":"string"}},"required":["doc","page","type","rect"],"type":"object"})json",
     nullptr, false, false},
    // 34
    {"stamp_custom", "Add a custom stamp",
     "Stamp a picture: a PDF page (file_page, default 1) or an image file, centred at at [x, y] (points from the top-left of the displayed page) at its natural size, at most 200 pt. name labels it (default: the file name). Undoable.",
     R"json({"additionalProperties":false,"properties":{"at":{"items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"author":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"file_page":{"minimum":1,"type":"integer"},"name":{"type":"string"},"page":{"minimum":1,"type":"integer"},"path":{"type":"string"}},"required":["doc","page","path","at"],"type":"object"})json",
     "comment.stamp", false, false},
    // 35
    {"form_set_image", "Set an image field's picture",
     "Show an image file (PNG, JPEG, TIFF, GIF or BMP) in an image field or button, scaled to fit and centred (what clicking an image field does). Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"field":{"type":"string"},"path":{"type":"string"}},"required":["doc","field","path"],"type":"object"})json",
     nullptr, false, false},
    // 36
    {"form_set_props", "Field properties",
     "Change field properties: give field for one field, or fields for a list of unique field names (1–1000). A bulk change is atomic and one Undo step; an invalid or locked field leaves every field unchanged. Only the given properties change, and partial appearance changes preserve each field's other colours and font. name (rename), rect (position) and rotation require a single field. General and Options: tooltip, read_only, required, multiline, max_length (0 = no limit), options (combo/list items), font_size (0 = auto), format, validate, calculate (Acrobat's native AF rules). Options: align (left, center, right), default (Reset form's value; check boxes/radio buttons use their on state, \"\" for off), flags { scroll, rich_text, password, file_select, spell_check, comb (needs max_length), sort, editable, multi_select, commit_immediately }, check_style (check boxes/radio buttons: check, circle, cross, diamond, square, star). rotation is 0, 90, 180 or 270 degrees counterclockwise and swaps width/height when the axis changes. Undoable.",
     R"json({"additionalProperties":false,"oneOf":[{"required":["field"]},{"required":["fields"]}],"properties":{"align":{"enum":["left","center","right"],"type":"string"},"appearance":{"description":"Appearance tab: border, fill, text_color (#RRGGBB, a name or \"none\"), width (0–12 points; 1 thin, 2 medium, 3 thick), style (solid, dashed, beveled, inset, underline), font (helvetica, times, courier).","type":"object"},"calculate":{"description":"Calculate tab: {\"op\": \"sum\"|\"product\"|\"average\"|\"min\"|\"max\", \"fields\": [\"a\", \"b\"]}, {\"notation\": \"Price * Qty\"} (simplified field notation), or \"none\"."},"check_style":{"description":"Check boxes and radio buttons: the mark shown when on.","enum":["check","circle","cross","diamond","square","star"],"type":"string"},"default":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"field":{"description":"The field's current name.","type":"string"},"fields":{"description":"Apply the same changes to these fields in one atomic edit. Use either field or fields.","items":{"type":"string"},"maxItems":1000,"minItems":1,"type":"array","uniqueItems":true},"flags":{"additionalProperties":{"type":"boolean"},"type":"object"},"font_size":{"minimum":0,"type":"number"},"format":{"description":"Format tab: {\"type\": \"number\", \"decimals\": 2, \"currency\": \"$\", \"separator\": 0-4, \"negative\": 0-3}, {\"type\": \"percent\"}, {\"type\": \"date\"|\"time\", \"pattern\": \"mm/dd/yyyy\"}, {\"type\": \"zip\"|\"zip4\"|\"phone\"|\"ssn\"}, {\"type\": \"mask\", \"mask\": \"AA-9999\"}, or \"none\"."},"locked":{"description":"Lock the field's properties (only unlocking is accepted while locked).","type":"boolean"},"max_length":{"minimum":0,"type":"integer"},"multiline":{"type":"boolean"},"name":{"type":"string"},"options":{"items":{"type":"string"},"type":"array"},"read_only":{"type":"boolean"},"rect":{"description":"Move/resize: points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"required":{"type":"boolean"},"rotation":{"description":"Widget rotation in degrees, counterclockwise. Changing between horizontal and vertical swaps the rectangle around its center.","enum":[0,90,180,270],"type":"integer"},"tooltip":{"type":"string"},"validate":{"description":"Validate tab: {\"min\": 0, \"max\": 100} (either may be left out) or \"none\"."}},"required":["doc"],"type":"object"})json",
     nullptr, false, false},
    // 37
    {"form_tab_order", "Set the tab order",
     "Set the tab order of pages (default all): row (top to bottom, left to right), column, structure, or annotations (unspecified). Or order tabs manually: `field` with `move` earlier|later moves that field one place on its page. Returns the resulting order of fields. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"field":{"type":"string"},"move":{"enum":["earlier","later"],"type":"string"},"order":{"enum":["row","column","structure","annotations"],"type":"string"},"pages":{"description":"1-based page numbers to set (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"}},"required":["doc"],"type":"object"})json",
     nullptr, false, false},
    // 38
    {"doc_export_data", "Export comments or form data",
     "Write comments and/or form data to path; the extension picks the format: .xfdf or .fdf (comments and/or fields), .xml, .csv or .txt (form data). what: all (default), comments, fields.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"path":{"type":"string"},"what":{"enum":["all","comments","fields"],"type":"string"}},"required":["doc","path"],"type":"object"})json",
     nullptr, false, true},
    // 39
    {"doc_import_data", "Import comments or form data",
     "Import comments and/or field values from an XFDF, FDF, XML, CSV or tab-delimited text file (detected from its content). Comments with the same name are replaced; values go through the form's formats and validation. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"path":{"type":"string"}},"required":["doc","path"],"type":"object"})json",
     nullptr, false, false},
    // 40
    {"form_delete_field", "Delete a field",
     "Delete a form field and all its widgets. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"field":{"type":"string"}},"required":["doc","field"],"type":"object"})json",
     nullptr, false, true},
    // 41
    {"redact_mark", "Mark for redaction",
     "Mark content for redaction (nothing is removed until redact_apply). One of: rect [x0, y0, x1, y1] (points from the top-left of the displayed page) with page; find (text, every match); words (a list of words or phrases, every match of each; the result's matched_words says how many marks each made); pattern (phone, email, credit-card, ssn, date: every match, Acrobat's Search & Redact patterns); whole_pages: true. find, words, pattern and whole_pages work on pages (default all). overlay: text shown on the box once applied, or code_set (foia: U.S. FOIA (b)(1)(A)…(b)(9); privacy-act: U.S. Privacy Act (d)(5), (j)(1)…(k)(7)) with codes, shown as \"(b)(6), (b)(7)(C)\"; fill: box colour (default black). Undoable.",
     R"json({"additionalProperties":false,"properties":{"author":{"type":"string"},"code_set":{"enum":["foia","privacy-act"],"type":"string"},"codes":{"description":"Redaction codes from code_set, e.g. [\"(b)(6)\"].","items":{"type":"string"},"minItems":1,"type":"array"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"fill":{"description":"#RRGGBB or a colour name.","type":"string"},"find":{"minLength":1,"type":"string"},"overlay":{"type":"string"},"page":{"minimum":1,"type":"integer"},"pages":{"description":"1-based page numbers to search or mark (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"pattern":{"enum":["phone","email","credit-card","ssn","date"],"type":"string"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"whole_pages":{"type":"boolean"},"words":{"items":{"minLength":1,"type":"string"},"maxItems":1000,"minItems":1,"type":"array"}},"required":["doc"],"type":"object"})json",
     nullptr, false, false},
    // 42
    {"redact_apply", "Apply redactions",
     "Apply the redaction marks (all, or those on pages): text, images, vectors, comments and form fields under them are removed for good and boxes are drawn in their place. A verification pass fails the operation if anything readable remains. Undoable until saved; the saved file no longer contains the content.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"pages":{"description":"1-based page numbers whose marks to apply (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"}},"required":["doc"],"type":"object"})json",
     nullptr, false, true},
    // 43
    {"redact_clear", "Remove redaction marks",
     "Remove every redaction mark without applying it. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, false, true},
    // 44
    {"doc_hidden_info", "Find hidden information",
     "What Remove Hidden Information would remove, by category (metadata, attachments, comments, form-fields, hidden-text, hidden-layers, bookmarks, links-actions-scripts, private-data) with counts.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, true, false},
    // 45
    {"doc_remove_hidden", "Remove hidden information / Sanitize",
     "Remove the listed categories (see doc_hidden_info), or every category when none are listed (Sanitize Document). Form fields are flattened so their values stay visible. The next save rewrites the whole file. Undoable until saved.",
     R"json({"additionalProperties":false,"properties":{"categories":{"items":{"enum":["metadata","attachments","comments","form-fields","hidden-text","hidden-layers","bookmarks","links-actions-scripts","private-data"],"type":"string"},"type":"array"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, false, true},
    // 46
    {"printers", "List printers",
     "The printers the system's print spooler knows (CUPS on macOS and Linux), with the default marked.",
     R"json({"additionalProperties":false,"properties":{},"required":[],"type":"object"})json",
     nullptr, true, false},
    // 47
    {"printer_options", "List printer options",
     "A printer driver's own job options (CUPS: from its PPD), such as the paper tray, paper type or finishing: key, label, group, default and choices. Pass chosen values to doc_print as options. Empty on Windows, where the driver's preferences window holds them.",
     R"json({"additionalProperties":false,"properties":{"printer":{"type":"string"}},"required":["printer"],"type":"object"})json",
     nullptr, true, false},
    // 48
    {"doc_print", "Print",
     "Print with Acrobat's Print dialog options, or save the print-ready PDF. pages: a range such as \"1-3, 6, 9-\" (page labels allowed; default all); subset odd/even; reverse. layout: fit (default), actual, shrink, custom (scale %), multiple (per_sheet 2/4/6/9/16, order, border, auto_rotate; cut-stack order arranges single-sided sheets for cutting into piles and stacking left to right, top to bottom, keeping sheet order within each pile; duplex must be off), booklet (booklet_subset both/front/back, binding left/right), poster (scale %, overlap pt, cut_marks). orientation auto/portrait/landscape; comments_forms document / document-and-markups (default) / document-and-stamps / form-fields-only; paper Letter/Legal/Tabloid/A3/A4/A5. Then path (save) or printer (a name or \"default\") with copies, collate, duplex off/long-edge/short-edge, grayscale, and options (driver options from printer_options, CUPS); dry_run draws the sheets as PNG files instead of printing.",
     R"json({"additionalProperties":false,"properties":{"auto_rotate":{"type":"boolean"},"binding":{"enum":["left","right"],"type":"string"},"booklet_subset":{"enum":["both","front","back"],"type":"string"},"border":{"type":"boolean"},"collate":{"type":"boolean"},"comments_forms":{"enum":["document","document-and-markups","document-and-stamps","form-fields-only"],"type":"string"},"copies":{"maximum":999,"minimum":1,"type":"integer"},"cut_marks":{"type":"boolean"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"dry_run":{"type":"boolean"},"duplex":{"enum":["off","long-edge","short-edge"],"type":"string"},"grayscale":{"type":"boolean"},"layout":{"enum":["fit","actual","shrink","custom","multiple","booklet","poster"],"type":"string"},"options":{"additionalProperties":{"type":"string"},"description":"Printer driver options from printer_options: key → choice value.","type":"object"},"order":{"enum":["horizontal","horizontal-reversed","vertical","vertical-reversed","cut-stack"],"type":"string"},"orientation":{"enum":["auto","portrait","landscape"],"type":"string"},"overlap":{"minimum":0,"type":"number"},"pages":{"type":"string"},"paper":{"type":"string"},"path":{"type":"string"},"per_sheet":{"maximum":256,"minimum":1,"type":"integer"},"printer":{"type":"string"},"reverse":{"type":"boolean"},"scale":{"exclusiveMinimum":0,"type":"number"},"subset":{"enum":["all","odd","even"],"type":"string"}},"required":["doc"],"type":"object"})json",
     nullptr, false, true},
    // 49
    {"content_list", "List added content",
     "Text and images added with page_add_text/page_add_image (or Edit a PDF ▸ Add content), per page with a 1-based index, rect (points from the top-left of the page), text style, and an image's rotate (degrees counter-clockwise), flip_h, flip_v and crop [left, bottom, right, top].",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, true, false},
    // 50
    {"page_add_text", "Add text to a page",
     "Add text as page content (not a comment). Place it with at [x, y] (top-left, points from the top-left of the displayed page) and width (wrap width, default 200), or rect. Newlines start new lines; long lines wrap. Style: font helvetica/times/courier, size, bold, italic, color (#RRGGBB or a name), align left/center/right. Text must be Western European (WinAnsi) characters; others are refused. It stays editable with content_update. Undoable.",
     R"json({"additionalProperties":false,"properties":{"align":{"enum":["left","center","right","justify"],"type":"string"},"at":{"items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"bold":{"type":"boolean"},"color":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"font":{"enum":["helvetica","times","courier"],"type":"string"},"italic":{"type":"boolean"},"page":{"minimum":1,"type":"integer"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"size":{"maximum":500,"minimum":1,"type":"number"},"text":{"minLength":1,"type":"string"},"width":{"exclusiveMinimum":0,"type":"number"}},"required":["doc","page","text"],"type":"object"})json",
     "edit.text", false, false},
    // 51
    {"page_add_image", "Add an image to a page",
     "Add an image file (PNG, JPEG, TIFF, GIF, BMP) as page content: in rect (points from the top-left of the page), or centred at its natural size (shrunk to fit). Undoable; movable with content_update.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"},"path":{"type":"string"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"}},"required":["doc","page","path"],"type":"object"})json",
     "edit.image", false, false},
    // 52
    {"content_update", "Edit added content",
     "Move/resize (rect), retype (text) or restyle (font, size, bold, italic, color, align) an added item (page, index from content_list). Images: rotate (degrees, multiple of 90, counter-clockwise), flip_h / flip_v (toggle), crop [left, bottom, right, top] as fractions trimmed, image (a file that replaces the picture). Undoable.",
     R"json({"additionalProperties":false,"properties":{"align":{"enum":["left","center","right","justify"],"type":"string"},"bold":{"type":"boolean"},"color":{"type":"string"},"crop":{"items":{"maximum":0.49,"minimum":0,"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"flip_h":{"type":"boolean"},"flip_v":{"type":"boolean"},"font":{"enum":["helvetica","times","courier"],"type":"string"},"image":{"description":"Replace the picture with this file.","type":"string"},"index":{"minimum":1,"type":"integer"},"italic":{"type":"boolean"},"page":{"minimum":1,"type":"integer"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"rotate":{"type":"integer"},"size":{"maximum":500,"minimum":1,"type":"number"},"text":{"type":"string"}},"required":["doc","page","index"],"type":"object"})json",
     nullptr, false, false},
    // 53
    {"content_delete", "Delete added content",
     "Delete an added item (page, index from content_list). Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"index":{"minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"}},"required":["doc","page","index"],"type":"object"})json",
     nullptr, false, true},
    // 54
    {"link_list", "List links",
     "Every link: page, 1-based index (for link_edit/link_delete), rect (points from the top-left of the page), and where it goes (url or to_page).",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, true, false},
    // 55
    {"link_add", "Add a link",
     "Add a link over rect on page that opens url or goes to to_page. Appearance: visible (rectangle), color, width 1-3, highlight none/invert/outline/inset. Undoable.",
     R"json({"additionalProperties":false,"properties":{"color":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"highlight":{"enum":["none","invert","outline","inset"],"type":"string"},"page":{"minimum":1,"type":"integer"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"to_page":{"minimum":1,"type":"integer"},"url":{"type":"string"},"visible":{"type":"boolean"},"width":{"type":"number"}},"required":["doc","page","rect"],"type":"object"})json",
     "edit.link", false, false},
    // 56
    {"link_edit", "Edit a link",
     "Change a link's rect, destination (url or to_page) or appearance. Undoable.",
     R"json({"additionalProperties":false,"properties":{"color":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"highlight":{"enum":["none","invert","outline","inset"],"type":"string"},"index":{"minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"to_page":{"minimum":1,"type":"integer"},"url":{"type":"string"},"visible":{"type":"boolean"},"width":{"type":"number"}},"required":["doc","page","index"],"type":"object"})json",
     nullptr, false, false},
    // 57
    {"link_delete", "Delete a link",
     "Delete one link (page, index from link_list). Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"index":{"minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"}},"required":["doc","page","index"],"type":"object"})json",
     nullptr, false, true},
    // 58
    {"links_from_urls", "Create links from URLs",
     "Find web addresses (http://, https://, www.) in the text of every page and make them clickable links. Returns the URLs. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     "edit.links_from_urls", false, false},
    // 59
    {"links_remove", "Remove all links",
     "Remove every link in the document. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     "edit.remove_links", false, true},
    // 60
    {"measure_distance", "Measure distance",
     "Add an undoable two-point distance annotation using the scale of the first point's viewport.",
     R"json({"additionalProperties":false,"properties":{"author":{"maxLength":512,"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"label":{"maxLength":512,"type":"string"},"page":{"minimum":1,"type":"integer"},"points":{"items":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"maxItems":2048,"minItems":1,"type":"array"}},"required":["doc","page","points"],"type":"object"})json",
     "measure.distance", false, false},
    // 61
    {"measure_perimeter", "Measure perimeter",
     "Add an undoable connected-line length annotation. To include a closing edge, repeat the first point at the end.",
     R"json({"additionalProperties":false,"properties":{"author":{"maxLength":512,"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"label":{"maxLength":512,"type":"string"},"page":{"minimum":1,"type":"integer"},"points":{"items":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"maxItems":2048,"minItems":1,"type":"array"}},"required":["doc","page","points"],"type":"object"})json",
     "measure.perimeter", false, false},
    // 62
    {"measure_area", "Measure area",
     "Add an undoable area annotation from a simple polygon. The last edge closes automatically.",
     R"json({"additionalProperties":false,"properties":{"author":{"maxLength":512,"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"label":{"maxLength":512,"type":"string"},"page":{"minimum":1,"type":"integer"},"points":{"items":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"maxItems":2048,"minItems":1,"type":"array"}},"required":["doc","page","points"],"type":"object"})json",
     "measure.area", false, false},
    // 63
    {"measure_info", "Read a measurement",
     "Calculate a live distance, perimeter or area, deltas, angle and scale without adding an annotation. Incomplete paths are allowed.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"},"points":{"items":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"maxItems":2048,"minItems":1,"type":"array"},"type":{"enum":["distance","perimeter","area"],"type":"string"}},"required":["doc","page","points"],"type":"object"})json",
     "measure.info", true, false},
    // 64
    {"measure_list", "List measurements",
     "Saved measurement annotations with calculated values, scale and vertices in display coordinates. Measurements with unsupported imported formats (compound or fractional units, non-rectilinear scales) or invalid geometry are listed under unsupported with a reason.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, true, false},
    // 65
    {"measure_scale", "Set or read a measurement scale",
     "Read the scale at a point, or add a rectangular viewport using units_per_point or two calibration points and their real-world distance. Existing measurements retain their original scales. Undoable.",
     R"json({"additionalProperties":false,"properties":{"at":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"distance":{"exclusiveMinimum":0,"type":"number"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"name":{"type":"string"},"page":{"minimum":1,"type":"integer"},"points":{"items":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"maxItems":2048,"minItems":1,"type":"array"},"precision":{"maximum":6,"minimum":0,"type":"integer"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"unit":{"type":"string"},"units_per_point":{"exclusiveMinimum":0,"type":"number"}},"required":["doc","page"],"type":"object"})json",
     "measure.scale", false, false},
    // 66
    {"measure_snap", "Snap a measurement vertex",
     "Snap a point to vector paths, endpoints, midpoints or intersections. Coordinates and tolerance are in display points. Bounded extraction reports truncated geometry.",
     R"json({"additionalProperties":false,"properties":{"at":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"endpoints":{"type":"boolean"},"intersections":{"type":"boolean"},"midpoints":{"type":"boolean"},"page":{"minimum":1,"type":"integer"},"paths":{"type":"boolean"},"tolerance":{"maximum":10000,"minimum":0,"type":"number"}},"required":["doc","page","at"],"type":"object"})json",
     "measure.snap", true, false},
    // 67
    {"measure_export", "Export measurements as CSV",
     "Atomically write saved measurement values, labels, authors and scale ratios as spreadsheet-safe CSV. Returns how many unsupported measurements were left out.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"out":{"description":"A file path (relative to --root when set).","type":"string"}},"required":["doc","out"],"type":"object"})json",
     "measure.export", false, true},
    // 68
    {"comment_list", "List comments",
     "Every comment (annotation other than links, form widgets and pop-ups) with its page, index, id, type, author, text, date, rectangle, colour, review status and replies.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"page":{"description":"Only this page.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, true, false},
    // 69
    {"comment_add", "Add a comment",
     "Add a comment as Acrobat's commenting tools do. Geometry is in points with the origin at the top-left of the displayed page, y down (as in page_render images at 72 dpi and text_find rects). note: `at` [x, y] (icon top-left). stamp: `at` [x, y] (its centre) and `stamp`: approved, completed, confidential, draft, final, for comment, for public release, information only, not approved, not for public release, preliminary results, void, accepted, initial here, rejected, sign here, witness; dynamic: true for the dynamic approved/confidential/received/reviewed/revised stamps with a By … at … line. highlight/underline/strikeout/squiggly: `find` (text on the page to mark; every match with all: true) or `quads`. rectangle/oval/textbox: `rect` [x0, y0, x1, y1]. line/arrow: `from`, `to`. Optional `endings` (two names: start, end) for a line, arrow or polyline, or one name for a callout: None, Square, Circle, Diamond, OpenArrow, ClosedArrow, Butt, ROpenArrow, RClosedArrow, Slash. An arrow without endings is None then OpenArrow. ink: `strokes` [[[x, y], …], …]. polygon/cloud/polyline (connected lines): `points` [[x, y], …]. callout: `rect` (its text box), `to` (the point the arrow touches), optional `knee`. caret (inserted text): `at`, the insertion point on the baseline. replace (Replace Text): `find` or `quads` like highlight, `contents` the replacement. attachment: `path` (the file), `at`, optional `icon` (PushPin, Paperclip, Graph, Tag). Undoable.",
     R"json({"additionalProperties":false,"properties":{"all":{"description":"Mark every match of `find` on the page, not just the first.","type":"boolean"},"at":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"author":{"type":"string"},"color":{"description":"#RRGGBB or a name: yellow, red, orange, green, blue, purple, pink, black, gray, white.","type":"string"},"contents":{"description":"The comment text (what a text box shows).","type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"dynamic":{"type":"boolean"},"endings":{"description":"Line endings. Two names (start, end) for a line, arrow or polyline; one name for a callout.","items":{"enum":["None","Square","Circle","Diamond","OpenArrow","ClosedArrow","Butt","ROpenArrow","RClosedArrow","Slash"],"type":"string"},"maxItems":2,"minItems":1,"type":"array"},"fill":{"description":"#RRGGBB or a name: yellow, red, orange, green, blue, purple, pink, black, gray, white.","type":"string"},"find":{"description":"Text on the page to mark up (case-insensitive).","type":"string"},"font_size":{"exclusiveMinimum":0,"type":"number"},"from":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"icon":{"description":"note: Comment, Note, Help, Insert, Key, NewParagraph, Paragraph; attachment: PushPin, Paperclip, Graph, Tag.","type":"string"},"knee":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"opacity":{"maximum":1,"minimum":0,"type":"number"},"page":{"minimum":1,"type":"integer"},"path":{"description":"attachment: the file to attach.","type":"string"},"points":{"items":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"minItems":2,"type":"array"},"quads":{"items":{"items":{"type":"number"},"maxItems":8,"minItems":8,"type":"array"},"type":"array"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"stamp":{"type":"string"},"strokes":{"items":{"items":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"type":"array"},"type":"array"},"to":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"type":{"enum":["note","highlight","underline","strikeout","squiggly","replace","rectangle","oval","line","arrow","ink","textbox","stamp","polygon","cloud","polyline","callout","caret","attachment"],"type":"string"},"width":{"description":"Line width in points.","minimum":0,"type":"number"}},"required":["doc","page","type"],"type":"object"})json",
     nullptr, false, false},
    // 70
    {"comment_reply", "Reply to a comment",
     "Add a reply to a comment's thread. Undoable.",
     R"json({"additionalProperties":false,"properties":{"author":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"id":{"description":"The comment's id (from comment_list).","type":"string"},"index":{"description":"1-based position on the page, as comment_list reports.","minimum":1,"type":"integer"},"page":{"description":"With `index`, instead of `id`.","minimum":1,"type":"integer"},"text":{"minLength":1,"type":"string"}},"required":["doc","text"],"type":"object"})json",
     nullptr, false, false},
    // 71
    {"comment_set_status", "Set a comment's status",
     "Set a comment's review status (Acrobat: Set status), recorded as a status reply. Undoable.",
     R"json({"additionalProperties":false,"properties":{"author":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"id":{"description":"The comment's id (from comment_list).","type":"string"},"index":{"description":"1-based position on the page, as comment_list reports.","minimum":1,"type":"integer"},"page":{"description":"With `index`, instead of `id`.","minimum":1,"type":"integer"},"status":{"enum":["none","accepted","rejected","cancelled","completed"],"type":"string"}},"required":["doc","status"],"type":"object"})json",
     nullptr, false, false},
    // 72
    {"sign_list", "List and validate signatures",
     "Every signature field with its validation: status (valid, unknown = intact but the signer isn't trusted, invalid, unsigned), signer and certificate, date, reason, location, certification level, page and rect, the revision it covers and changes made after signing (none, allowed, disallowed), with Acrobat-style explanations.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, true, false},
    // 73
    {"sign_id_create", "Create a digital ID",
     "Create a self-signed digital ID and save it as a password-protected .p12 file (Acrobat: Configure a new digital ID ▸ Create a new digital ID ▸ Save to file). Default key: 2048-bit RSA, valid 5 years.",
     R"json({"additionalProperties":false,"properties":{"country":{"description":"Two-letter country code.","type":"string"},"email":{"type":"string"},"key":{"enum":["rsa2048","rsa3072","rsa4096","p256"],"type":"string"},"name":{"minLength":1,"type":"string"},"organization":{"type":"string"},"password":{"minLength":6,"type":"string"},"path":{"description":"The .p12 file to write.","type":"string"},"unit":{"type":"string"},"years":{"maximum":50,"minimum":1,"type":"integer"}},"required":["name","password","path"],"type":"object"})json",
     nullptr, false, true},
    // 74
    {"sign_windows_ids", "List Windows store digital IDs",
     "Windows: signing identities in the Current User Personal certificate store (certificate details and the windows: reference sign_document takes). Private keys remain in CNG; Windows may ask permission to use them. `unusable` lists the store's other certificates with why they can't sign (no private key, an unsupported key type, a key CNG can't open).",
     R"json({"additionalProperties":false,"properties":{},"required":[],"type":"object"})json",
     "sign.digital", true, false},
    // 75
    {"sign_keychain_ids", "List Keychain digital IDs",
     "macOS: the signing identities in the user's keychains (certificate details and the keychain: reference sign_document takes). The private keys stay in the Keychain, which may ask the user to allow their use.",
     R"json({"additionalProperties":false,"properties":{},"required":[],"type":"object"})json",
     "sign.digital", true, false},
    // 76
    {"sign_document", "Sign a document",
     "Sign with a digital ID (a .p12/.pfx path, or on macOS a Keychain identity: \"keychain:<common name or fingerprint>\" from sign_keychain_ids, or on Windows a store identity: \"windows:<common name or fingerprint>\" from sign_windows_ids) and save the signed file to `out` (signing always saves, as in Acrobat; the document then shows the signed file). Sign an existing empty signature field (`field`), or a new one on `page` at `rect` (omit rect for an invisible signature). certify: no_changes, form_fill or comments makes a certification signature. PAdES B-B, SHA-256 (SHA-384 for P-384 keys).",
     R"json({"additionalProperties":false,"properties":{"certify":{"enum":["no_changes","form_fill","comments"],"type":"string"},"contact":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"field":{"type":"string"},"id":{"description":"Digital ID file (.p12 / .pfx), keychain: reference on macOS, or windows: reference on Windows.","type":"string"},"location":{"type":"string"},"out":{"description":"Where to save the signed document.","type":"string"},"page":{"minimum":1,"type":"integer"},"password":{"type":"string"},"reason":{"type":"string"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"}},"required":["doc","id","out"],"type":"object"})json",
     "sign.digital", false, true},
    // 77
    {"sign_trust", "Trust certificates",
     "Add certificates (.cer/.crt/.pem/.der, or the certificates in a .p12 with `password`) to the trusted certificates used to validate signatures, or clear the list (clear: true). Every open document is revalidated. Returns the trusted list.",
     R"json({"additionalProperties":false,"properties":{"clear":{"type":"boolean"},"password":{"type":"string"},"paths":{"items":{"type":"string"},"type":"array"}},"required":[],"type":"object"})json",
     nullptr, false, false},
    // 78
    {"comment_mark", "Mark a comment with a checkmark",
     "Mark or unmark a comment with a checkmark (Acrobat: Mark with checkmark), recorded as a private reply. Undoable.",
     R"json({"additionalProperties":false,"properties":{"author":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"id":{"description":"The comment's id (from comment_list).","type":"string"},"index":{"description":"1-based position on the page, as comment_list reports.","minimum":1,"type":"integer"},"marked":{"description":"Default true.","type":"boolean"},"page":{"description":"With `index`, instead of `id`.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, false, false},
    // 79
    {"comment_lock", "Lock a comment",
     "Lock or unlock a comment (Properties ▸ Locked). Locked comments can't be moved, resized, restyled or deleted; their text stays editable. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"id":{"description":"The comment's id (from comment_list).","type":"string"},"index":{"description":"1-based position on the page, as comment_list reports.","minimum":1,"type":"integer"},"locked":{"description":"Default true.","type":"boolean"},"page":{"description":"With `index`, instead of `id`.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, false, false},
    // 80
    {"comments_hide", "Hide all comments",
     "Hide or show every comment on the page (fields and links still draw). A view setting: the file doesn't change.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"hidden":{"description":"Default true.","type":"boolean"}},"required":["doc"],"type":"object"})json",
     "comment.hide_all", false, false},
    // 81
    {"comments_summarize", "Summarize comments",
     "Make a PDF summarising every comment (number, author, type, date, text, replies), sorted by page, author, date or type.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"open":{"description":"Also open the result as a new document (default: only when out is omitted).","type":"boolean"},"out":{"description":"File to write. Omit to open the result as a new unsaved document instead.","type":"string"},"sort":{"enum":["page","author","date","type"],"type":"string"}},"required":["doc"],"type":"object"})json",
     "comment.summarize", false, true},
    // 82
    {"comment_edit", "Edit a comment",
     "Change a comment's text, colour, opacity, line width, fill (rectangle/oval/polygon; \"none\" removes it), rectangle (rectangle/oval/text box/stamp) or position (`move` [dx, dy] in points). Stamps keep their original appearance when resized. One undo step.",
     R"json({"additionalProperties":false,"properties":{"color":{"description":"#RRGGBB or a name: yellow, red, orange, green, blue, purple, pink, black, gray, white.","type":"string"},"contents":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"fill":{"description":"Interior colour of a rectangle, oval or polygon: #RRGGBB, a colour name, or \"none\" for no fill.","type":"string"},"id":{"description":"The comment's id (from comment_list).","type":"string"},"index":{"description":"1-based position on the page, as comment_list reports.","minimum":1,"type":"integer"},"move":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"opacity":{"maximum":1,"minimum":0,"type":"number"},"page":{"description":"With `index`, instead of `id`.","minimum":1,"type":"integer"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"width":{"minimum":0,"type":"number"}},"required":["doc"],"type":"object"})json",
     nullptr, false, false},
    // 83
    {"comment_image_preview", "Preview image signature layers",
     "Return a PNG of the page without the selected image signature/initials (layer=background, default), or its embedded image with alpha (layer=image). Includes the displayed rectangle, document rotation, image_rotation (how far clockwise the image is shown turned) and annotation opacity. Cache these layers for live placement/resizing; commit once with comment_edit. Does not change the document or undo history.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"dpi":{"default":96,"maximum":600,"minimum":1,"type":"number"},"id":{"description":"The comment's id (from comment_list).","type":"string"},"index":{"description":"1-based position on the page, as comment_list reports.","minimum":1,"type":"integer"},"layer":{"default":"background","enum":["background","image"],"type":"string"},"page":{"description":"With `index`, instead of `id`.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, true, false},
    // 84
    {"comment_delete", "Delete a comment",
     "Delete a comment with its pop-up and replies. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"id":{"description":"The comment's id (from comment_list).","type":"string"},"index":{"description":"1-based position on the page, as comment_list reports.","minimum":1,"type":"integer"},"page":{"description":"With `index`, instead of `id`.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, false, true},
    // 85
    {"doc_protect", "Protect with passwords",
     "Encrypt the document (applied by the next doc_save, a full rewrite). open_password is needed to open it. permissions_password is needed to change security and lifts the restrictions given by printing/changes/copy/accessibility; those restrictions (and their defaults) apply only when permissions_password is given. With open_password alone the document is encrypted and everything stays allowed, so passing a restriction without permissions_password is an error. Passwords are never echoed back. Undoable.",
     R"json({"additionalProperties":false,"properties":{"accessibility":{"description":"Allow screen readers to read the text (needs permissions_password; default true).","type":"boolean"},"changes":{"description":"Needs permissions_password. Default none.","enum":["none","pages","fill-sign","comment-fill-sign","any-except-extract"],"type":"string"},"compatibility":{"description":"Default aes-256 (Acrobat X and later).","enum":["aes-256","aes-128","rc4-128","rc4-40"],"type":"string"},"copy":{"description":"Allow copying text and images (needs permissions_password; default false).","type":"boolean"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"encrypt_metadata":{"description":"Default true.","type":"boolean"},"open_password":{"description":"Required to open the document. On its own it restricts nothing.","minLength":1,"type":"string"},"permissions_password":{"description":"Required to change security; enables printing/changes/copy/accessibility and their defaults.","minLength":1,"type":"string"},"printing":{"description":"Needs permissions_password. Default high.","enum":["none","low","high"],"type":"string"}},"required":["doc"],"type":"object"})json",
     "protect.password", false, false},
    // 86
    {"doc_unprotect", "Remove security",
     "Remove password security (the document must have been opened with its permissions password, or have none). Applied by the next doc_save. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     "protect.remove", false, true},
    // 87
    {"page_replace", "Replace pages",
     "Replace the content of pages with pages of another PDF (same count). Links, comments, form fields and bookmarks on the original pages stay, as in Acrobat. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"from_pages":{"description":"1-based page numbers of the other file, in order (default: its first pages).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"pages":{"description":"1-based page numbers to replace.","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"path":{"description":"A file path (relative to --root when set).","type":"string"}},"required":["doc","pages","path"],"type":"object"})json",
     "page.replace", false, false},
    // 88
    {"page_duplicate", "Duplicate pages",
     "Insert copies of pages after the last of them (fonts and images are shared, not copied). Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"pages":{"description":"1-based page numbers to duplicate.","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"}},"required":["doc","pages"],"type":"object"})json",
     "page.duplicate", false, false},
    // 89
    {"page_set_box", "Set page boxes / crop",
     "Set a page box (crop by default; also trim, bleed, art, media) on pages: either margins in points from the media box [left, bottom, right, top], or an absolute rect in points from the top-left of the displayed page. Omit both to reset the box to its default. Undoable.",
     R"json({"additionalProperties":false,"properties":{"box":{"enum":["crop","trim","bleed","art","media"],"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"margins":{"items":{"minimum":0,"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"pages":{"description":"1-based page numbers to change (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"}},"required":["doc"],"type":"object"})json",
     "page.boxes", false, false},
    // 90
    {"doc_header_footer", "Add header and footer",
     "Add a header and/or footer to pages. Text boxes: header_left/center/right, footer_left/center/right. Tokens: <<1>> page number, <<n>> page count, <<1 of n>>, <<Page 1 of n>>, <<1/n>>, dates <<m/d/yyyy>> <<yyyy-mm-dd>> <<mmmm d, yyyy>> (and more), Bates <<Bates Number#6#1#PREFIX#SUFFIX>>. replace: true swaps out existing ones (Update). Undoable.",
     R"json({"additionalProperties":false,"properties":{"color":{"description":"#RRGGBB or a colour name.","type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"font_size":{"exclusiveMinimum":0,"type":"number"},"footer_center":{"type":"string"},"footer_left":{"type":"string"},"footer_right":{"type":"string"},"header_center":{"type":"string"},"header_left":{"type":"string"},"header_right":{"type":"string"},"margins":{"description":"Top, bottom, left, right in points (default 36, 36, 72, 72).","items":{"minimum":0,"type":"number"},"maxItems":4,"minItems":4,"type":"array"},"pages":{"description":"1-based page numbers to mark (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"replace":{"type":"boolean"},"start_number":{"minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     "edit.header_footer", false, false},
    // 91
    {"doc_watermark", "Add watermark",
     "Add a watermark to pages: text, or a picture from `file` (an image, or page `file_page` of a PDF) at `scale` of the page (default 0.5); rotated (degrees counter-clockwise, default 45), semi-transparent (opacity 0–1, default 0.5), text fitted to the page unless font_size is given, on top unless behind: true; moved from the page centre by `offset_x` (right) and `offset_y` (up) points (default 0). replace: true swaps out existing ones. Undoable.",
     R"json({"additionalProperties":false,"properties":{"behind":{"type":"boolean"},"color":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"file":{"type":"string"},"file_page":{"minimum":1,"type":"integer"},"font_size":{"exclusiveMinimum":0,"type":"number"},"offset_x":{"description":"Points right of the page centre (negative: left).","type":"number"},"offset_y":{"description":"Points above the page centre (negative: below).","type":"number"},"opacity":{"maximum":1,"minimum":0,"type":"number"},"pages":{"description":"1-based page numbers to mark (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"replace":{"type":"boolean"},"rotation":{"type":"number"},"scale":{"exclusiveMinimum":0,"maximum":1,"type":"number"},"text":{"minLength":1,"type":"string"}},"required":["doc"],"type":"object"})json",
     "edit.watermark", false, false},
    // 92
    {"doc_background", "Add background",
     "Fill page backgrounds with a colour, or a picture from `file` (an image, or page `file_page` of a PDF) fitted at `scale` (default 1), behind the content. Undoable.",
     R"json({"additionalProperties":false,"properties":{"color":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"file":{"type":"string"},"file_page":{"minimum":1,"type":"integer"},"opacity":{"maximum":1,"minimum":0,"type":"number"},"pages":{"description":"1-based page numbers to fill (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"replace":{"type":"boolean"},"scale":{"exclusiveMinimum":0,"maximum":1,"type":"number"}},"required":["doc"],"type":"object"})json",
     "edit.background", false, false},
    // 93
    {"doc_remove_marks", "Remove header & footer, watermark or background",
     "Remove every header and footer, watermark or background Tavrel (or a compatible tool) added. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"kind":{"enum":["header_footer","watermark","background"],"type":"string"}},"required":["doc","kind"],"type":"object"})json",
     nullptr, false, true},
    // 94
    {"doc_export_images", "Export pages as images",
     "Write pages as PNG, JPEG or TIFF files (`<name>_page_<n>.png|jpg|tif`) into a folder, at a resolution (default 150 dpi). JPEG and TIFF are flattened onto white paper. A page too large for the renderer at that resolution is drawn at the most it allows, listed in `lower_dpi` ({page, dpi}). Includes unsaved edits.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"dpi":{"maximum":1200,"minimum":18,"type":"number"},"folder":{"type":"string"},"format":{"enum":["png","jpeg","tiff"],"type":"string"},"pages":{"description":"1-based page numbers to export (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"quality":{"description":"JPEG quality (default 85).","maximum":100,"minimum":1,"type":"integer"}},"required":["doc","folder"],"type":"object"})json",
     "export.image", false, true},
    // 95
    {"accessibility_check", "Check for accessibility",
     "Run the Accessibility Checker's full check (32 rules in 7 categories: document, page_content, forms, alternate_text, tables, lists, headings). Each rule is passed, failed (with findings and pages), manual (needs a person) or skipped. Colour contrast is off unless all is true; rules (ids such as tagged-pdf, figures-alt-text) or categories narrow the check; pages limit the page rules.",
     R"json({"additionalProperties":false,"properties":{"all":{"description":"Include rules that are off by default (colour contrast).","type":"boolean"},"categories":{"items":{"enum":["document","page_content","forms","alternate_text","tables","lists","headings"],"type":"string"},"type":"array"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"pages":{"description":"1-based page numbers for the page rules (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"rules":{"items":{"type":"string"},"type":"array"}},"required":["doc"],"type":"object"})json",
     "a11y.check", true, false},
    // 96
    {"accessibility_report", "Accessibility report",
     "Run the full check and write the accessibility report (HTML) to path; returns the results too. Takes the same options as accessibility_check.",
     R"json({"additionalProperties":false,"properties":{"all":{"type":"boolean"},"categories":{"items":{"type":"string"},"type":"array"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"pages":{"description":"1-based page numbers for the page rules (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"path":{"type":"string"},"rules":{"items":{"type":"string"},"type":"array"}},"required":["doc","path"],"type":"object"})json",
     "a11y.report", false, true},
    // 97
    {"accessibility_fix", "Fix an accessibility problem",
     "Apply the checker's automatic fix for a rule: primary-language (value: the language, e.g. en-US), title (value: the title; default the current title or file name; also shows it in the title bar) or tab-order (every page tabs in structure order). Returns the rule's new status. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"rule":{"enum":["primary-language","title","tab-order"],"type":"string"},"value":{"type":"string"}},"required":["doc","rule"],"type":"object"})json",
     nullptr, false, false},
    // 98
    {"accessibility_figures", "List figures",
     "The tagged figures (Figure elements, through the role map) in document order: figure number, page, alternate text and where the figure is drawn (top-left-origin points); warnings, when present, say what could not be listed (elements written directly into their parent, which have no figure number; a tree past 1,000,000 elements).",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     "a11y.alt_text", true, false},
    // 99
    {"accessibility_set_alt", "Set alternate text",
     "Set a figure's alternate text (alt; empty or omitted clears it), or mark it decorative (decorative: true: its content becomes an artifact and the figure leaves the tags). figure is a number from accessibility_figures. Returns the figures. Undoable.",
     R"json({"additionalProperties":false,"properties":{"alt":{"type":"string"},"decorative":{"type":"boolean"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"figure":{"minimum":1,"type":"integer"}},"required":["doc","figure"],"type":"object"})json",
     "a11y.alt_text", false, false},
    // 100
    {"form_merge_data", "Merge data files into spreadsheet",
     "Collect the field values of form data files (FDF, XFDF) or filled-in PDF forms into one CSV file at path: a column per field name, a row per file. Returns the row and column counts.",
     R"json({"additionalProperties":false,"properties":{"path":{"type":"string"},"paths":{"items":{"type":"string"},"minItems":1,"type":"array"}},"required":["paths","path"],"type":"object"})json",
     "form.merge_data", false, true},
    // 101
    {"js_run", "Run JavaScript",
     "Run Acrobat JavaScript in the document, as the JavaScript console does (or as push button `field`'s Mouse Up script when field is given; on a laid-out XFA form, `field` runs that button's XFA click script instead, JavaScript or FormCalc, which can add and remove rows and show or hide subforms). The form object model is available: this/getField, event, app, util, console, display, color, and the document-level scripts. Field changes and resetForm are applied as one undoable step; returns the script's alerts, console output, requests (print, page, url, submit) and error.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"field":{"description":"Run as this button's Mouse Up event.","type":"string"},"script":{"type":"string"}},"required":["doc","script"],"type":"object"})json",
     "tools.js_console", false, false},
    // 102
    {"js_document_scripts", "Document JavaScripts",
     "List the document-level JavaScripts (name and source), which define functions field scripts use.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     "tools.document_js", true, false},
    // 103
    {"js_set_document_script", "Edit a document JavaScript",
     "Add or replace the document-level JavaScript `name` with `script`, or delete it (script omitted). Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"name":{"minLength":1,"type":"string"},"script":{"type":"string"}},"required":["doc","name"],"type":"object"})json",
     "tools.document_js", false, false},
    // 104
    {"form_set_script", "Set a field's JavaScript",
     "Field Properties ▸ Run custom script: set field's JavaScript for event keystroke, format, validate or calculate (the field's actions; calculated fields join the calculation order) or mouse_up (a button's action). Omit script to remove it. The scripts use Acrobat's object model (event.value, event.rc, getField, util.printf, …) and run when the field changes. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"event":{"enum":["keystroke","format","validate","calculate","mouse_up"],"type":"string"},"field":{"type":"string"},"script":{"type":"string"}},"required":["doc","field","event"],"type":"object"})json",
     "form.prepare", false, false},
    // 105
    {"doc_export_office", "Export to Word, HTML or RTF",
     "Export a PDF ▸ Word (.docx), HTML (.html, one file with images inline) or RTF (.rtf), chosen by path's extension: paragraphs in reading order, headings from larger text, bold and italic, images where they fall, a page break between pages.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"path":{"type":"string"}},"required":["doc","path"],"type":"object"})json",
     "export.docx", false, true},
    // 106
    {"pdfa_verify", "Verify PDF/A",
     "Standards ▸ Verify PDF/A compliance: the PDF/A-2b or 3b rules the document breaks (ISO 19005 clause, message, page, whether Save as PDF/A can fix it), plus what it declares.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"level":{"description":"Default 2b.","enum":["2b","3b"],"type":"string"}},"required":["doc"],"type":"object"})json",
     "standards.pdfa", true, false},
    // 107
    {"pdfa_convert", "Save as PDF/A",
     "Standards ▸ Save as PDF/A: fix what can be fixed for PDF/A-2b or 3b (XMP identification and metadata, an sRGB output intent, forbidden actions and JavaScript, annotation print flags, image interpolation, encryption). Returns what was fixed and what remains (e.g. fonts that aren't embedded). Undoable; save the document to keep it.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"level":{"enum":["2b","3b"],"type":"string"}},"required":["doc"],"type":"object"})json",
     "standards.pdfa", false, false},
    // 108
    {"action_list", "List actions",
     "Action Wizard: the built-in actions (name, description, steps) and every step an action can use (id, label, whether it takes a text argument).",
     R"json({"additionalProperties":false,"properties":{},"required":[],"type":"object"})json",
     "actions.wizard", true, false},
    // 109
    {"action_run", "Run an action",
     "Action Wizard: run a built-in action (action: its name) or a list of steps ([{step, arg}], ids from action_list) on each PDF in paths, writing the results into folder under the same names. Returns each file's step log or error.",
     R"json({"additionalProperties":false,"properties":{"action":{"type":"string"},"folder":{"type":"string"},"paths":{"items":{"type":"string"},"minItems":1,"type":"array"},"steps":{"items":{"properties":{"arg":{"type":"string"},"step":{"type":"string"}},"required":["step"],"type":"object"},"type":"array"}},"required":["paths","folder"],"type":"object"})json",
     "actions.wizard", false, false},
    // 110
    {"doc_compare", "Compare files",
     "Compare the text of two open documents: other is the older version, doc the newer. Returns counts and each change (replaced, inserted, deleted) with the old and new text, pages (1-based) and rectangles (points, origin bottom-left).",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"limit":{"description":"List at most this many changes (default 500).","minimum":1,"type":"integer"},"other":{"description":"The older document (from doc_open).","type":"integer"},"visual":{"description":"Also compare how pages look (page n with page n): regions that differ visually.","type":"boolean"}},"required":["doc","other"],"type":"object"})json",
     "doc.compare", true, false},
    // 111
    {"doc_compare_report", "Compare report",
     "Write the compare summary report (a PDF listing every change) to path.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"other":{"type":"integer"},"path":{"type":"string"}},"required":["doc","other","path"],"type":"object"})json",
     "doc.compare", false, true},
    // 112
    {"doc_compare_mark", "Mark differences as comments",
     "Add the differences from other (older) to doc (newer) as comments in doc: highlights over replaced (blue) and inserted (green) text, notes where text was deleted (red), authored Compare. Undoable.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"other":{"type":"integer"}},"required":["doc","other"],"type":"object"})json",
     "doc.compare", false, false},
    // 113
    {"form_detect_fields", "Detect form fields",
     "Prepare a form ▸ automatic field detection: find the blanks a printed form asks to be filled (underscore runs, lines, empty boxes, small squares for check boxes) and name each field from its label. With add (default true) the fields are created as one undoable step; otherwise they are only proposed. Returns page (1-based), kind, name and rect (points, origin bottom-left).",
     R"json({"additionalProperties":false,"properties":{"add":{"type":"boolean"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"pages":{"description":"1-based page numbers to look at (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"}},"required":["doc"],"type":"object"})json",
     "form.detect", false, false},
    // 114
    {"form_actions", "Field actions",
     "Field Properties ▸ Actions: the field's action for each trigger (mouse_up, mouse_down, mouse_enter, mouse_exit, on_focus, on_blur).",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"field":{"type":"string"}},"required":["doc","field"],"type":"object"})json",
     "form.prepare", true, false},
    // 115
    {"form_set_actions", "Set field actions",
     "Field Properties ▸ Actions: replace the field's actions. Each item: trigger (mouse_up, mouse_down, mouse_enter, mouse_exit, on_focus, on_blur) and one of javascript (source), url, reset (field names; [] for all), menu (Print, NextPage, PrevPage, FirstPage, LastPage), page (1-based), show / hide (field names), submit (URL). Triggers not listed lose their action. Undoable.",
     R"json({"additionalProperties":false,"properties":{"actions":{"items":{"properties":{"hide":{"items":{"type":"string"},"type":"array"},"javascript":{"type":"string"},"menu":{"type":"string"},"page":{"minimum":1,"type":"integer"},"reset":{"items":{"type":"string"},"type":"array"},"reset_except":{"items":{"type":"string"},"type":"array"},"show":{"items":{"type":"string"},"type":"array"},"submit":{"type":"string"},"trigger":{"enum":["mouse_up","mouse_down","mouse_enter","mouse_exit","on_focus","on_blur"],"type":"string"},"url":{"type":"string"}},"required":["trigger"],"type":"object"},"type":"array"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"field":{"type":"string"}},"required":["doc","field","actions"],"type":"object"})json",
     "form.prepare", false, false},
    // 116
    {"js_enabled", "JavaScript on or off",
     "Preferences ▸ JavaScript ▸ Enable Acrobat JavaScript: set it with `enabled`, or read it. With JavaScript off, field scripts other than Acrobat's AF calls don't run.",
     R"json({"additionalProperties":false,"properties":{"enabled":{"type":"boolean"}},"required":[],"type":"object"})json",
     nullptr, false, false},
    // 117
    {"ocr_recognize", "Recognize text (OCR)",
     "Scan & OCR ▸ Recognize text: render pages, read the words in them and add them as invisible text over the page image, so scanned pages become searchable and selectable (a searchable image; the image is not changed). Pages that already have text are skipped unless skip_text_pages is false. Returns each page's recognised text, word count or why it was skipped. Needs the OCR models (ocr_status). Undoable as one step.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"dpi":{"description":"Resolution pages are read at (default 300; a scanned page is read at most at its own resolution).","maximum":600,"minimum":72,"type":"number"},"language":{"description":"Document language (default en).","enum":["en"],"type":"string"},"pages":{"description":"1-based page numbers to recognise (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"skip_text_pages":{"description":"Leave pages that already contain text alone (default true).","type":"boolean"}},"required":["doc"],"type":"object"})json",
     "ocr.recognize", false, false},
    // 118
    {"ocr_recognize_files", "Recognize text in multiple files",
     "Scan & OCR ▸ Recognize text ▸ In multiple files: read every page of each PDF in paths and write the searchable result into folder under the same name, or that name numbered (\"a (2).pdf\") when it is taken: nothing is replaced (pages that already have text are left alone). Returns, per file, the output path, word count, skipped and failed pages, or the error.",
     R"json({"additionalProperties":false,"properties":{"dpi":{"maximum":600,"minimum":72,"type":"number"},"folder":{"type":"string"},"language":{"enum":["en"],"type":"string"},"paths":{"items":{"type":"string"},"minItems":1,"type":"array"}},"required":["paths","folder"],"type":"object"})json",
     "ocr.recognize_batch", false, false},
    // 119
    {"ocr_status", "OCR status",
     "Whether text recognition is available (its models are installed: release packages include them; a source build installs them with scripts/setup; TAVREL_MODELS overrides), where it looks for them, and the languages it reads.",
     R"json({"additionalProperties":false,"properties":{},"required":[],"type":"object"})json",
     "ocr.recognize", true, false},
    // 120
    {"doc_export_all_images", "Export all images",
     "Write the images that pages use into a folder (`<name>_Page_<n>_Image_<k>.jpg|png`), each once: JPEG images unchanged, others as PNG with their soft mask as alpha. min_size skips images with fewer pixels on their shorter side. Images that can't be decoded yet (JPEG 2000, JBIG2, CCITT, separations) are listed under skipped. Includes unsaved edits.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"folder":{"type":"string"},"min_size":{"description":"Skip images smaller than this many pixels on their shorter side (default 0).","minimum":0,"type":"integer"},"pages":{"description":"1-based page numbers whose images to export (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"}},"required":["doc","folder"],"type":"object"})json",
     "export.all_images", false, true},
    // 121
    {"doc_export_text", "Export text",
     "Write the reading-order text of pages to a .txt file (pages separated by form feeds).",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"pages":{"description":"1-based page numbers to export (default: all).","items":{"minimum":1,"type":"integer"},"minItems":1,"type":"array"},"path":{"type":"string"}},"required":["doc","path"],"type":"object"})json",
     "export.text", false, true},
    // 122
    {"fill_sign_add", "Fill & Sign: type text or place a mark",
     "Fill in a form that has no fields, as Acrobat's Fill & Sign does: type text (`text`, 10 pt), place a check, cross, dot or line, today's date (in Preferences ▸ Date format, see fill_sign_date_format, or `format`), or a signature or initials (either `text` drawn in a script font, or `path` to a local PNG/JPEG image up to 4 MiB and 4 megapixels, preserving transparency). `at` [x, y] is in points from the top-left of the page: text's top-left, mark's centre, signature's left edge centred vertically. Image signatures fit within 150 pt wide and 32 pt tall (24 pt for initials). Creates movable, undoable annotations.",
     R"json({"additionalProperties":false,"properties":{"at":{"description":"[x, y] in points from the top-left of the displayed page.","items":{"type":"number"},"maxItems":2,"minItems":2,"type":"array"},"author":{"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"format":{"description":"For type date: this pattern instead of the date-format preference, e.g. \"dd.mm.yyyy\".","type":"string"},"language":{"description":"For type date: month and weekday names in this language code (see fill_sign_date_format) instead of the preference.","type":"string"},"page":{"minimum":1,"type":"integer"},"path":{"description":"PNG or JPEG for signature/initials; pass either path or text.","type":"string"},"text":{"minLength":1,"type":"string"},"type":{"enum":["text","check","cross","dot","line","date","signature","initials"],"type":"string"}},"required":["doc","page","type","at"],"type":"object"})json",
     "sign.fill.text", false, false},
    // 123
    {"fill_sign_date_format", "Date format for Fill & Sign",
     "Preferences ▸ Date format: the pattern Fill & Sign dates use (default m/d/yyyy). Set it with `format` (Acrobat date codes yyyy yy mmmm mmm mm m dddd ddd dd d, other runs of y, m or d are refused; H h M s t are time letters and need \\ before them; \\ shows the next character as is), or read it. `language` sets the language of month and weekday names (a code from `languages`, or `auto` to follow the app's interface language; English headless). Returns the format, the language, today in them, `unwritable` (characters of today's date that Fill & Sign can't write into a PDF yet, Western European only; fill_sign_add refuses such a date), the ready-made presets and the languages.",
     R"json({"additionalProperties":false,"properties":{"format":{"maxLength":64,"minLength":1,"type":"string"},"language":{"type":"string"}},"required":[],"type":"object"})json",
     nullptr, false, false},
    // 124
    {"doc_create", "Create a PDF",
     "Create a new, unsaved document and return it like doc_open: `blank` (pages, width, height in points; default 1 US Letter page), `images` (paths of PNG, JPEG, TIFF (every page), GIF or BMP files, one page each at the image's resolution) or `text` (a .txt path, or `text` directly; Western European (WinAnsi) characters only, others are refused). Save it with doc_save and a path.",
     R"json({"additionalProperties":false,"properties":{"dpi":{"description":"For images: override the embedded resolution without resampling. 72 gives one point per pixel; omit to use each image's resolution (72 when absent).","maximum":1200,"minimum":1,"type":"number"},"from":{"enum":["blank","images","text"],"type":"string"},"height":{"minimum":3,"type":"number"},"name":{"description":"Name for the new document (default derived from the source).","type":"string"},"pages":{"maximum":10000,"minimum":1,"type":"integer"},"path":{"type":"string"},"paths":{"items":{"type":"string"},"minItems":1,"type":"array"},"text":{"type":"string"},"width":{"minimum":3,"type":"number"}},"required":["from"],"type":"object"})json",
     nullptr, false, false},
    // 125
    {"doc_reduce", "Reduce file size",
     "Write a smaller copy of the document to `path` with Acrobat's Reduce File Size choices: images above 225 ppi downsampled to 150 ppi and JPEG-compressed (medium quality), thumbnails dropped, identical fonts and images merged, unused objects dropped, compressed object streams. If the copy wouldn't be smaller, nothing is written and `written` is false. The open document is unchanged.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"path":{"type":"string"}},"required":["doc","path"],"type":"object"})json",
     "optimize.reduce", false, true},
    // 126
    {"doc_initial_view", "Initial view",
     "Read or change how the document opens (Document Properties ▸ Initial View) and its reading options: navigation (page, bookmarks, pages, attachments, layers), layout (default, single, continuous, two_up, two_up_continuous, two_up_cover, two_up_continuous_cover), magnification (default, actual, fit_page, fit_width, fit_height, fit_visible, or a percentage), page, window options (fit_window, center_window, full_screen, display_title), interface options (hide_menubar, hide_toolbar, hide_window_ui), language and binding (left, right). Only the given ones change; returns the result. Undoable.",
     R"json({"additionalProperties":false,"properties":{"binding":{"enum":["left","right"],"type":"string"},"center_window":{"type":"boolean"},"display_title":{"type":"boolean"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"fit_window":{"type":"boolean"},"full_screen":{"type":"boolean"},"hide_menubar":{"type":"boolean"},"hide_toolbar":{"type":"boolean"},"hide_window_ui":{"type":"boolean"},"language":{"type":"string"},"layout":{"enum":["default","single","continuous","two_up","two_up_continuous","two_up_cover","two_up_continuous_cover"],"type":"string"},"magnification":{},"navigation":{"enum":["page","bookmarks","pages","attachments","layers"],"type":"string"},"page":{"minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, false, false},
    // 127
    {"doc_audit_space", "Audit space usage",
     "How many bytes each kind of content takes and its share of the file (PDF Optimizer ▸ Audit space usage): images, content streams, fonts, forms, comments, structure, bookmarks, … and document overhead.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     "optimize.advanced", true, false},
    // 128
    {"text_lines", "List text lines",
     "The lines of existing text on a page (Edit a PDF ▸ Edit text): number, text, box (top-left-origin points), font and size. Use the number with text_edit.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"}},"required":["doc","page"],"type":"object"})json",
     "edit.edit_text", true, false},
    // 129
    {"page_images", "List page images",
     "The raster images and grouped Form artwork a page draws (Edit a PDF): number, box (top-left-origin points), kind (image/form), pixel size ([0,0] for forms) and resource name. Forms include nested graphics and are edited as a whole. Numbers count forms and images together in drawing order, so a page with forms numbers its images differently than before forms were listed: always take numbers from a fresh page_images call.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"}},"required":["doc","page"],"type":"object"})json",
     "edit.edit_text", true, false},
    // 130
    {"image_edit", "Edit an image",
     "Change one of a page's images (number from page_images): action move (rect: new box in top-left-origin points), rotate (quarters clockwise, default 1), flip_horizontal, flip_vertical, replace (path: an image file, drawn in the same place) or delete. Undoable. Form artwork supports move/resize/rotate/flip/delete as a group; replace and image_save only support raster images.",
     R"json({"additionalProperties":false,"properties":{"action":{"enum":["move","rotate","flip_horizontal","flip_vertical","replace","delete"],"type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"image":{"minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"},"path":{"type":"string"},"quarters":{"type":"integer"},"rect":{"items":{"type":"number"},"maxItems":4,"minItems":4,"type":"array"}},"required":["doc","page","image","action"],"type":"object"})json",
     "edit.edit_text", false, false},
    // 131
    {"image_save", "Save image as",
     "Write one of a page's raster images (number from page_images; forms are refused) to path: JPEG images unchanged, others as PNG (the extension is added when missing).",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"image":{"minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"},"path":{"type":"string"}},"required":["doc","page","image","path"],"type":"object"})json",
     "edit.edit_text", false, true},
    // 132
    {"text_paragraphs", "List paragraphs",
     "The paragraphs on a page (lines grouped by font, size, alignment and spacing): number, text, its line numbers, box (top-left-origin points), font and size. Use the number with text_edit's paragraph.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"}},"required":["doc","page"],"type":"object"})json",
     "edit.edit_text", true, false},
    // 133
    {"text_edit", "Edit text",
     "Replace the text of one paragraph (paragraph, from text_paragraphs: rewrapped to the paragraph's width with its line spacing) or one line (line, from text_lines) in place, keeping position, size and colour. For a paragraph, also change its formatting: font (helvetica, times, courier) with bold/italic, size (points), color (#rrggbb), align (left, center, right, justify), underline, line_spacing (× size), char_spacing (points) and scale (horizontal, percent), or move it (dx, dy in points; up is +dy) and rewrap it to a new width (points); text may then be omitted. Its own font is reused when it can show every character and no font/weight change is requested; otherwise it uses a standard font matching the source style or, for Japanese and other text no standard font can show (Cyrillic, Greek), real Mincho/Gothic fallback outlines matching the requested/source family and available weight, from a face that has every character (the result shows the font used). Missing Japanese weights use Regular, not synthetic bold. Paragraph bold may be set without font to keep the source family. A paragraph keeps its first-line indent or hanging bullet, its justification, the line breaks of the lines that still begin the new text and the face of each word it keeps (an italic word stays italic); a ligature its font can't draw is spelt out in its letters. Text that no available font can show is refused. Undoable.",
     R"json({"additionalProperties":false,"properties":{"align":{"enum":["left","center","right","justify"],"type":"string"},"bold":{"type":"boolean"},"char_spacing":{"description":"Points.","type":"number"},"color":{"description":"#rrggbb","type":"string"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"dx":{"description":"Paragraph only: move right by this many points (negative: left).","type":"number"},"dy":{"description":"Paragraph only: move up by this many points (negative: down).","type":"number"},"font":{"enum":["helvetica","times","courier"],"type":"string"},"italic":{"type":"boolean"},"line":{"minimum":1,"type":"integer"},"line_spacing":{"description":"Multiple of the font size (1.2 is ordinary).","type":"number"},"page":{"minimum":1,"type":"integer"},"paragraph":{"minimum":1,"type":"integer"},"scale":{"description":"Horizontal scale in percent.","type":"number"},"size":{"exclusiveMinimum":0,"type":"number"},"text":{"type":"string"},"underline":{"type":"boolean"},"width":{"description":"Paragraph only: rewrap to this width in points (dragging the box's edge).","type":"number"}},"required":["doc","page"],"type":"object"})json",
     "edit.edit_text", false, false},
    // 134
    {"doc_revisions", "List revisions",
     "List the document's saved revisions (oldest first): each incremental update is one. Returns revision number, where it ends in the file and its size, and which signatures sign exactly that revision.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     nullptr, false, false},
    // 135
    {"doc_open_revision", "Open a revision",
     "Open saved revision `revision` (1 = the oldest) of a document as a new, unsaved document, to see the file as it was then.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"revision":{"minimum":1,"type":"integer"}},"required":["doc","revision"],"type":"object"})json",
     nullptr, false, false},
    // 136
    {"doc_optimize", "Optimize PDF",
     "Write an optimized copy to `path` (Acrobat's PDF Optimizer). color / gray: { downsample, ppi, above_ppi, compression: jpeg|zip|retain, quality 1–100 } (defaults: downsample to 150 ppi above 225, JPEG 60). Images are measured where pages draw them and replaced only when smaller. discard_*: thumbnails (default true), alternate_images (true), tags, print_settings; flate_unencoded (true); remove_invalid_links and remove_unreferenced_dests (true); images and forms the pages list but never draw are always dropped (unused_xobjects). discard: Remove Hidden Information categories (metadata, attachments, comments, form-fields, hidden-text, hidden-layers, bookmarks, links-actions-scripts, private-data). Signed documents are refused. The open document is unchanged.",
     R"json({"additionalProperties":false,"properties":{"color":{"type":"object"},"discard":{"items":{"type":"string"},"type":"array"},"discard_alternate_images":{"type":"boolean"},"discard_print_settings":{"type":"boolean"},"discard_tags":{"type":"boolean"},"discard_thumbnails":{"type":"boolean"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"flate_unencoded":{"type":"boolean"},"gray":{"type":"object"},"path":{"type":"string"},"remove_invalid_links":{"type":"boolean"},"remove_unreferenced_dests":{"type":"boolean"}},"required":["doc","path"],"type":"object"})json",
     "optimize.advanced", false, true},
    // 137
    {"doc_flatten", "Flatten",
     "Merge comment and/or form field appearances into the page content, so they print and display everywhere but can no longer be edited. Undoable until saved.",
     R"json({"additionalProperties":false,"properties":{"comments":{"description":"Default true.","type":"boolean"},"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"fields":{"description":"Default true.","type":"boolean"}},"required":["doc"],"type":"object"})json",
     nullptr, false, true},
    // 138
    {"edit_undo", "Undo",
     "Undo the last edit of a document.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     "edit.undo", false, false},
    // 139
    {"edit_redo", "Redo",
     "Redo the last undone edit of a document.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":["doc"],"type":"object"})json",
     "edit.redo", false, false},
    // 140
    {"command_list", "List commands",
     "Every registered Tavrel command with its menu, shortcut, whether it is enabled now, and the tool that automates it.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"enabled_only":{"type":"boolean"},"filter":{"type":"string"}},"required":[],"type":"object"})json",
     nullptr, true, false},
    // 141
    {"command_run", "Run a command",
     "Run a registry command through its headless tool. Pass that tool's arguments in params (see command_list). Unknown params are ignored with warnings; path confinement still applies.",
     R"json({"additionalProperties":false,"properties":{"id":{"type":"string"},"params":{"type":"object"}},"required":["id"],"type":"object"})json",
     nullptr, false, true},
    // 142
    {"command_batch", "Run several commands",
     "Run steps in order (at most 1000). Returns completed/failed counts and per-step ok/result/error; stop_on_error defaults to true.",
     R"json({"additionalProperties":false,"properties":{"steps":{"items":{"additionalProperties":false,"properties":{"id":{"type":"string"},"params":{"type":"object"}},"required":["id"],"type":"object"},"type":"array"},"stop_on_error":{"type":"boolean"}},"required":["steps"],"type":"object"})json",
     nullptr, false, true},
    // 143
    {"doc_inspect", "Inspect open documents",
     "With doc, return doc_info; otherwise return information for every open document (empty documents array when none are open).",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"}},"required":[],"type":"object"})json",
     nullptr, true, false},
    // 144
    {"render_preview", "Render a preview",
     "Render a PNG bounded by max_side (default 1024), without changing or saving the document. Page defaults to 1; doc may be omitted when exactly one document is open.",
     R"json({"additionalProperties":false,"properties":{"doc":{"description":"Document id from doc_open or doc_list.","minimum":1,"type":"integer"},"max_side":{"maximum":4096,"minimum":1,"type":"integer"},"page":{"minimum":1,"type":"integer"}},"required":[],"type":"object"})json",
     nullptr, true, false},
};
// clang-format on

static_assert(std::size(kEntries) == kToolCount);

// The table above is read only by the compiler: the program holds its texts
// packed (name, title, description, schema and command of each entry) and its
// flags, none of which needs relocating at start.
enum Text : std::size_t { kName, kTitle, kDescription, kSchema, kCommand, kTextsPerEntry };
// Flattens the rows into one run of views, five to a row in the order of the Text enumerators,
// giving 144 * 5 = 720 slots. The lambda is called on the spot because filling the array takes a
// loop, which a constexpr initialiser can't hold directly. The result must itself be constexpr,
// since the next declaration uses it inside a template argument. It still consists of pointers and
// lengths, so it is only a stage on the way to kTexts. Using it at run time would bring back the
// addresses that the packing is there to avoid.
constexpr auto kEntryTexts = [] {
  // The braces start every slot as an empty view, and the loop relies on that: a row without a
  // command never writes its fifth slot, which then stays empty. The stride comes from
  // kTextsPerEntry, the last enumerator, whose value is the number of those before it. A sixth
  // text would go in front of it, so that the array grows to 144 * 6 = 864 slots and each row's
  // start moves along. It would also need its own assignment in the loop, or its slots would all
  // be left empty.
  std::array<std::string_view, kToolCount * kTextsPerEntry> texts{};
  // Bounded by kToolCount and not by the size of the table, which is why the static_assert comes
  // first. With 145 rows and a count of 144, this loop would simply stop early and the last tool
  // would vanish without an error. With too few rows it would index past the table, which the
  // compiler rejects in a constant expression.
  for (std::size_t i = 0; i < kToolCount; ++i) {
    // A reference to the row is enough, as the views taken from it point at string literals and
    // not into the row. They stay usable after the loop has moved on.
    const Entry& e = kEntries[i];
    // First slot of the row, from a zero-based i, whereas the numbers written beside the rows
    // start at 1. doc_info is row 3, so i = 2 and at = 2 * 5 = 10: its name goes to slot 10, title
    // to 11, description to 12, schema to 13 and the command "file.properties" to 14. The last row
    // has i = 143 and at = 715, so its command slot is 719, the final one in the array. tools()
    // repeats this sum when reading, so both have to change together.
    const std::size_t at = i * kTextsPerEntry;
    // Each slot is picked by enumerator and not by a running counter, so these assignments may
    // stand in any order and a skipped one doesn't shift the rest. What matters is that the
    // enumerator and the field agree. All the slots have the same type, so storing a title under
    // kName would compile and go on to give a tool the wrong name.
    texts[at + kName] = e.name;
    texts[at + kTitle] = e.title;
    texts[at + kDescription] = e.description;
    // Stays as text at this stage. No part of the build checks that it is JSON, so a row with a
    // broken schema passes every compile-time test in this file, the row count included.
    texts[at + kSchema] = e.schema;
    // The guard keeps a null pointer from being turned into a string_view, which would stop the
    // build. For doc_list, i = 1 and at = 5, so slot 9 is left empty. An empty slot alone does not
    // tell a reader why it is empty, so the fact that the pointer was null is kept separately in
    // Flags::command, and tools() goes by that flag and never by the length of the text.
    if (e.command) texts[at + kCommand] = e.command;
  }
  // The array is returned by value, which is fine at build time. The views in it point to literals
  // with static storage, so nothing in it refers to the lambda's own locals.
  return texts;
}();
// The size is worked out first and passed as a template argument, because it is part of the packed
// type and has to be a constant. The texts are then passed again as the ordinary argument to be
// packed. Both mentions must name the same array: a size measured on one set of texts and applied
// to another would not match. Adding or lengthening a text needs no edit here, as the size is
// computed again at each build. The index of a text is the same as in kEntryTexts, which is what
// lets tools() find it by row and enumerator.
constexpr auto kTexts = platform::pack_texts<platform::packed_bytes(kEntryTexts)>(kEntryTexts);

// The parts of a row that aren't text, cut down to three bools. There is no pointer in it, so an
// array of these is plain constant data. It is filled by position, both where kFlags is built and
// in the order of these members, so a new flag belongs at the end or the braces that fill it must
// be changed to match. A shifted bool would compile silently.
struct Flags {
  // True when the row had a command pointer. It has to be kept because packing turns "no command"
  // into a text of length zero, and after that the text can no longer say whether a command was
  // given. doc_open has true here with "file.open" as its text, while doc_list has false and
  // tools() then gives no command at all.
  bool command;
  // Copied unchanged from the row and handed to ToolDef as it is. Nothing in this file acts on it.
  bool read_only;
  // Copied unchanged as well. It has the same type as read_only, so the position in the braces is
  // all that keeps the two apart.
  bool destructive;
};
// Parallel to kTexts: element i belongs to the row whose texts start at slot i * 5. Both are built
// from kEntries in the same order, so moving a row moves its texts and flags together. Sorting or
// filtering one of the two arrays alone would give tools the flags of their neighbours. As with
// the texts, this is a lambda called at once, so that a loop can fill a constexpr array.
constexpr auto kFlags = [] {
  // The braces set every bool to false before the loop runs. Each element is overwritten below, so
  // this is about giving the compiler defined values in a constant expression and not about a
  // default that a tool could end up with.
  std::array<Flags, kToolCount> flags{};
  // Fills the members in declaration order: command, read_only, destructive. doc_open (i = 0) has
  // a command and neither flag, so it becomes {true, false, false}. doc_list (i = 1) has nullptr
  // and is read-only, giving {false, true, false}. doc_save (i = 4) has a command and is
  // destructive, giving {true, false, true}. The comparison with nullptr looks only at the
  // pointer, so a command written as an empty literal would still count as a command.
  for (std::size_t i = 0; i < kToolCount; ++i)
    flags[i] = {kEntries[i].command != nullptr, kEntries[i].read_only, kEntries[i].destructive};
  // Returned by value into the constexpr variable. From here on the run-time code needs nothing
  // from kEntries, and it should stay that way: a use of the table at run time would put its
  // pointers back into the program.
  return flags;
}();

}  // namespace

// Builds the whole catalogue anew on each call, in table order, and gives it to the caller by
// value. Nothing is cached, so every call parses all 144 schemas again. A caller that needs the
// list often does better to keep it. The function reads only constants and writes only its own
// locals, so one call doesn't affect another. A schema that fails to parse throws std::logic_error
// with the tool's name. The caller then gets no list at all, and the part already built is
// destroyed as the exception leaves.
std::vector<ToolDef> tools() {
  // Local to the call, so a caller can change or take apart the list it receives without touching
  // what the next call returns.
  std::vector<ToolDef> list;
  // The final length is known, so one allocation is enough and the ToolDefs, each holding a parsed
  // schema, needn't be moved as the vector grows. It is a matter of cost and not of correctness:
  // the loop appends with push_back and would give the same list without it.
  list.reserve(kToolCount);
  // The index is the only link between a tool's texts in kTexts and its flags in kFlags, so both
  // lookups below must use this same i. Going upwards keeps the table's order in the result:
  // list[0] is doc_open and list[143] is render_preview.
  for (std::size_t i = 0; i < kToolCount; ++i) {
    // Reads one text of the current row, by the same sum that placed it: for doc_save, i = 4, so
    // the command is at 4 * 5 + 4 = 24. The parameter is of type Text so that a bare number can't
    // be passed by mistake. kTextsPerEntry is also a Text, though, and must not be passed: it
    // would give 4 * 5 + 5 = 25, the name of the following row, and for the last row the index
    // 720, one past the end.
    const auto text = [i](Text t) { return kTexts[i * kTextsPerEntry + t]; };
    // The result can be empty, and it is tested before anything takes the value out of it. It is
    // deliberately left non-const, since the parsed value is moved out further down and std::move
    // on a const object would copy the whole tree instead. This parse checks only that the text is
    // JSON. Whether it makes sense as a schema, such as a required name that has no property,
    // isn't looked at here.
    auto schema = json::parse(text(kSchema));
    // The texts are fixed at build time, and every listing in the tests parses them all.
    if (!schema) throw std::logic_error("tool catalogue: bad input schema of " + std::string(text(kName)));
    // Refers to the constant array and copies nothing. This is the same row as the texts read
    // through the lambda, since both go by i.
    const Flags& f = kFlags[i];
    // The members are given by position: name, title, description, schema, command, read_only,
    // destructive. The schema is moved, not copied, so the local one must not be read after this.
    // The command is chosen by the flag and not by the text's length, which turns a nullptr row
    // into an optional without a value. One arm names the optional type in full because a bare
    // text and std::nullopt have no common type for the conditional. That optional holds a
    // string_view, so it refers to characters kept elsewhere and doesn't own them.
    list.push_back(ToolDef{text(kName), text(kTitle), text(kDescription), std::move(*schema),
                           f.command ? std::optional<std::string_view>(text(kCommand)) : std::nullopt, f.read_only,
                           f.destructive});
  }
  // Reached only when every schema has parsed, so a returned list has exactly kToolCount elements
  // and never a shorter, partly filled one. The vector is a local returned by name, so it is moved
  // or built in place and the parsed schemas aren't copied.
  return list;
}

}  // namespace tavrel::automation::tools
