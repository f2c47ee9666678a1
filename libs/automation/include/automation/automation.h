// One automation session: an engine session with an optional root folder,
// driven by named tool calls whose arguments are checked against the tool
// catalogue. The console program's `run`, the protocol server and the
// desktop command tools all call through Automation::call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "a11y/rules.h"
#include "automation/args.h"
#include "automation/error.h"
#include "cos/bytes.h"
#include "engine/images.h"
#include "engine/session.h"
#include "json/stream.h"
#include "json/value.h"
#include "platform/unique_fd.h"
#include "sign/pkcs12.h"

namespace tavrel::forms::author {
struct FieldProps;
}

namespace tavrel::render {
class Interpreter;
class PageRenderer;
class PageText;
}  // namespace tavrel::render

namespace tavrel::automation {

// An image result: its size in pixels and the PNG file bytes.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string png;
  bool operator==(const Image&) const = default;
};

// A JSON result made as it is delivered: `write` hands it to a stream piece
// by piece, so that a listing of hundreds of megabytes of text is never held
// whole. Automation::call gives it built as a Value; call_streamed as it is,
// to be written before the session's next call (it may read the document it
// lists).
struct Streamed {
  std::function<void(json::Stream&)> write;
};

// One result item of a tool call.
using Content = std::variant<json::Value, Image, Streamed>;

class Automation {
 public:
  using Handler = std::function<ToolResult<std::vector<Content>>(Automation&, const Args&)>;

  // An empty engine session and no root folder.
  Automation();
  explicit Automation(engine::Features features);
  ~Automation();
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

  // Checks the arguments against the tool's catalogue entry and runs it.
  ToolResult<std::vector<Content>> call(std::string_view name, const json::Value& arguments);
  // The same, with a Streamed result left to the caller to write.
  ToolResult<std::vector<Content>> call_streamed(std::string_view name, const json::Value& arguments);
  // Serves the catalogue tool `name` with `handler` from now on: how the
  // feature libraries wire their tools in.
  void install(std::string name, Handler handler);

  engine::Session& session() { return session_; }
  const engine::Session& session() const { return session_; }
  // Set once by the command line's set-up, in canonical form.
  const std::optional<std::filesystem::path>& root() const { return root_; }
  // Files under it are reached from a descriptor of it held from now on.
  void set_root(std::filesystem::path root);
  // How many processors text extraction plans for; none: as many as the
  // machine has.
  void set_processors(std::optional<unsigned> count) { processors_ = count; }
  // The interpreter that renderers and text extraction parse with; null:
  // the real one.
  void set_interpreter(std::shared_ptr<const render::Interpreter> interpreter);
  // That interpreter; null: the real one.
  std::shared_ptr<const render::Interpreter> interpreter() const;

  // --- What most tools are built on ---

  // The open document named by the argument doc.
  ToolResult<engine::Document*> doc(const Args& args);
  // The 0-based page named by the argument page of that document.
  ToolResult<std::size_t> page(const Args& args);
  // The 0-based pages named by the argument pages, in order, repeats kept.
  ToolResult<std::vector<std::size_t>> pages(const Args& args);
  // Those pages, or every page of the document when the argument is absent.
  ToolResult<std::vector<std::size_t>> pages_or_all(const Args& args);
  // Applies one change to the document named by doc and returns its summary.
  ToolResult<json::Value> apply(const Args& args, engine::Edit edit);
  // The 1-based insertion position under `key` (from 1 to the page count
  // plus 1), 0-based: 0 before the first page, the count after the last.
  ToolResult<std::size_t> position(const Args& args, std::string_view key);

  // --- Paths ---

  // The path to use for an argument: unchanged without a root; with one,
  // confined to it (links resolved, nothing outside, no dangling link).
  // `may_be_new` is set for outputs.
  ToolResult<std::filesystem::path> resolve(std::string_view text, bool may_be_new) const;
  // The file that the string argument `key` names, resolved as an input and
  // read whole (read_limited): its name (the last component, empty when
  // there is none) and its bytes.
  ToolResult<engine::SourceFile> read_named(const Args& args, std::string_view key) const;
  // Resolves an output and writes the bytes there.
  ToolResult<std::filesystem::path> write_output(std::string_view text, std::string_view bytes) const;
  // Hands back a produced PDF: written to "out", opened as a new unsaved
  // document, or both.
  ToolResult<json::Value> deliver(const Args& args, std::string name, cos::SharedBuffer bytes);

  // --- The document life cycle ---

  ToolResult<json::Value> doc_open(const Args& args);
  ToolResult<json::Value> doc_save(const Args& args);
  ToolResult<json::Value> doc_close(const Args& args);

  // --- Bookmarks ---

  // A batch of the outline (arguments doc, offset, limit) as a forest of
  // rows, with the offset of the next batch.
  ToolResult<json::Value> bookmark_listing(const Args& args);

  // --- Page boxes, the initial view and replacing pages ---

  // Sets one box on pages and adds every page's displayed size ("page_sizes").
  ToolResult<json::Value> page_set_box(const Args& args);
  // Reads the initial view and changes what the arguments give (no edit when
  // nothing changes); adds "initial_view", and "warnings" from the edit.
  ToolResult<json::Value> doc_initial_view(const Args& args);
  ToolResult<json::Value> page_replace(const Args& args);

  // --- Combining, inserting, extracting and splitting ---

  // At least two files (images and text converted), with ranges, passwords
  // and groups, combined into one PDF handed back as deliver does.
  ToolResult<json::Value> doc_combine(const Args& args);
  // Pages of another PDF inserted at a 1-based position, one undo step.
  ToolResult<json::Value> insert_file(const Args& args);
  // One blank page, sized like its neighbour unless given, one undo step.
  ToolResult<json::Value> insert_blank(const Args& args);
  // Chosen pages into one new PDF, or one file a page into out_dir; with
  // delete, then removed from the document ("original": its summary).
  ToolResult<json::Value> page_extract(const Args& args);
  // The document cut into consecutive parts written into out_dir: every N
  // pages, before given pages, at its top-level bookmarks or by size.
  ToolResult<json::Value> doc_split(const Args& args);

  // --- Page marks ---

  // doc_header_footer, doc_watermark, doc_background and doc_remove_marks,
  // chosen by the tool's name.
  ToolResult<json::Value> marks(std::string_view tool, const Args& args);
  // The picture file of a watermark or background (arguments file and
  // file_page), read whole up to 256 MiB; none without a file.
  ToolResult<std::optional<engine::MarkFile>> mark_file(const Args& args);

  // --- Form fields ---

  // Every form field as a record: kind, value, geometry, flags, options,
  // format, validation and calculation.
  ToolResult<json::Value> form_fields(const Args& args);
  // Sets the values of fields in one undo step; adds "filled".
  ToolResult<json::Value> form_fill(const Args& args);
  // Puts all fields, or the listed ones, back to their defaults.
  ToolResult<json::Value> form_reset(const Args& args);
  // Sets the tab order of pages, or moves one field a place, and adds the
  // resulting "tab_order" to the summary.
  ToolResult<json::Value> form_tab_order(const Args& args);
  ToolResult<json::Value> form_delete_field(const Args& args);
  // A new field of one of nine types on a page; adds "field": its name (a
  // joined radio group's), or null.
  ToolResult<json::Value> form_add_field(const Args& args);
  // The names of the document's fields in tab order, each run of one name
  // given once.
  ToolResult<json::Value> tab_sequence(const Args& args);
  // Changes the properties of one field (field) or of up to 1,000 (fields)
  // as one undo step; adds "field" (its name afterwards) or "fields".
  ToolResult<json::Value> form_set_props(const Args& args);
  // The property keys of the arguments as one property set for the field;
  // the document and the field are needed only for rect.
  ToolResult<forms::author::FieldProps> field_props_arg(const Args& args, const engine::Document& document,
                                                        const engine::FormField& field);

  // --- Pictures and text of pages ---

  // One page as a PNG image (arguments doc, page, dpi).
  ToolResult<Image> page_render(const Args& args);
  // The document's renderer, parsed once per state of its display bytes and
  // kept until the document is closed.
  ToolResult<render::PageRenderer*> renderer(engine::DocId id);
  // The text of each page asked for (0-based, in that order, repeats
  // shared), extracted from the current bytes at most once per state.
  ToolResult<std::vector<std::shared_ptr<const render::PageText>>> page_texts(engine::DocId id,
                                                                              const std::vector<std::size_t>& pages);
  ToolResult<json::Value> text_extract(const Args& args);
  ToolResult<json::Value> text_find(const Args& args);

  // --- Comments ---

  // Adds one comment of any of the nineteen types (geometry in displayed
  // points) as one edit; the summary gains "comment": its id, 1-based index
  // and page ("lines" for text markup), or, for a replacement, page and type.
  ToolResult<json::Value> comment_add(const Args& args);
  // The comment records of the document named by doc, pop-ups left out, in
  // the overview's order (by page, then from the top down); they stand for
  // the document until its next change.
  ToolResult<std::vector<const engine::Annotation*>> comments(const Args& args);
  // The comment a call names: by id (first match), or by 1-based page and
  // index, as comment_list reports them.
  ToolResult<engine::AnnotRef> comment_target(const Args& args);
  // Top-level comments with their replies, review status and checkmark.
  // Written as it is made: a file of many comments lists hundreds of
  // megabytes.
  ToolResult<std::vector<Content>> comment_list(const Args& args);
  // Text, colour, opacity, width, fill, rectangle and position: one edit, or
  // one batch "Edit comment".
  ToolResult<json::Value> comment_edit(const Args& args);
  ToolResult<json::Value> comment_delete(const Args& args);
  ToolResult<json::Value> comment_reply(const Args& args);
  ToolResult<json::Value> comment_set_status(const Args& args);
  ToolResult<json::Value> comment_mark(const Args& args);
  ToolResult<json::Value> comment_lock(const Args& args);
  // Hides or shows every comment in the session's rendering; the file stays.
  ToolResult<json::Value> comments_hide(const Args& args);
  // The comment summary handed back as deliver does.
  ToolResult<json::Value> comments_summarize(const Args& args);

  // --- Creating documents ---

  // A new unsaved document from blank pages, images or text; its summary.
  ToolResult<json::Value> doc_create(const Args& args);
  // Several files converted into one combined PDF (handed back as deliver
  // does) or, in mode "separate", one PDF each written into out_dir.
  ToolResult<json::Value> doc_create_multiple(const Args& args);
  // The separate mode: one entry per path, written, skipped or failed.
  ToolResult<json::Value> create_separate(const Args& args, const std::vector<std::string>& paths);

  // --- Text recognition ---

  // The recognition settings from dpi (clamped to 72..600), language (only
  // "en") and skip_text_pages, read in that order.
  static ToolResult<engine::OcrSettings> ocr_settings(const Args& args);

  // --- Accessibility ---

  // The checker options of the arguments all, rules, categories and pages
  // (read in that order); the document is looked up only for pages.
  ToolResult<a11y::Options> a11y_options(const Args& args);
  // accessibility_check: the checker's report as JSON (report_json).
  ToolResult<json::Value> a11y_check(const Args& args);
  // accessibility_report: the same check, its HTML report written to path;
  // the JSON with "path" added.
  ToolResult<json::Value> a11y_report(const Args& args);
  // accessibility_figures: the tagged figures with their number, page,
  // alternate text and rectangle in displayed top-left-origin points.
  ToolResult<json::Value> accessibility_figures(const Args& args);
  // accessibility_set_alt: one figure's alternate text set or cleared, or
  // the figure made decorative; answers the figures of the changed document.
  ToolResult<json::Value> accessibility_set_alt(const Args& args);
  // accessibility_fix: the checker's fix of one rule applied; answers the
  // rule's new status.
  ToolResult<json::Value> a11y_fix(const Args& args);

  // --- PDF/A ---

  // The level of the argument level: PDF/A-2b when absent or null.
  ToolResult<preflight::Level> pdfa_level(const Args& args);
  // pdfa_verify: compliant, declared, issues and level.
  ToolResult<json::Value> pdfa_verify(const Args& args);
  // pdfa_convert: the conversion as one edit, then pdfa_verify's answer.
  ToolResult<json::Value> pdfa_convert(const Args& args);

  // --- Redaction ---

  // Places redaction marks over a rectangle, the matches of a text, of words
  // or of a built-in pattern, or whole pages, as one undo step; adds
  // "marked", "marks_pending", "pages_marked" and, for words,
  // "matched_words".
  ToolResult<json::Value> redact_mark(const Args& args);
  // Applies the marks (all, or those on pages); adds "applied" and
  // "marks_pending".
  ToolResult<json::Value> redact_apply(const Args& args);

  // Removes every redaction mark without applying it.
  ToolResult<json::Value> redact_clear(const Args& args);
  // The hidden-information scan: {"categories": [...], "total": n}.
  ToolResult<json::Value> doc_hidden_info(const Args& args);
  // Removes the listed categories, or sanitises when none are listed; the
  // document summary with "removed".
  ToolResult<json::Value> doc_remove_hidden(const Args& args);

  // --- Signing ---

  // A new self-signed digital ID written as a password-protected PKCS #12
  // file: its path and the certificate object.
  ToolResult<json::Value> sign_id_create(const Args& args);
  // The digital ID a reference names: "keychain:" refused, "windows:" from
  // the certificate store, anything else a digital-ID file opened with the
  // argument "password" (a wrong one is an invalid argument).
  ToolResult<sign::pkcs12::DigitalId> open_id(std::string_view reference, const Args& args) const;
  // Signs the document with the ID named by "id" (an existing field, or a
  // new one on "page" at "rect", invisible without it; "certify" for a
  // certification), writes the signed file to "out" and makes it the
  // session's document with empty undo and redo histories: the path, the
  // file's size and the signature made.
  ToolResult<json::Value> sign_document(const Args& args);
  // Every record of the document's signature list as its signature object,
  // with the counts of fields and signed ones and whether all signed ones
  // are valid. Reads only.
  ToolResult<json::Value> sign_list(const Args& args);
  // Adds the certificates of certificate files and digital-ID files
  // ("paths", each read within 16 MiB) to the session's trusted list, or to
  // an empty one with "clear", installs it (every open document is
  // validated again) and answers with the list. A failure changes nothing.
  ToolResult<json::Value> sign_trust(const Args& args);
  // The signature object of one record of the signature list (a
  // sign::pdf::SignatureInfo in its details); the document of "doc" gives
  // the page for "rect".
  ToolResult<json::Value> sig_json(const Args& args, const engine::SignatureInfo& info);

 private:
  ToolResult<std::vector<Content>> dispatch(std::string_view name, const Args& args);
  ToolResult<json::Value> inline_tool(std::string_view name, const Args& args, bool& served);
  // The bookmark tools and page numbering.
  ToolResult<json::Value> outline_tool(std::string_view name, const Args& args, bool& served);
  ToolError outside(std::string_view text) const;
  ToolResult<json::Value> summary_of(engine::DocId id);

  engine::Session session_;
  std::optional<std::filesystem::path> root_;
  platform::UniqueFd root_fd_;
  std::map<std::string, Handler, std::less<>> installed_;
  std::optional<unsigned> processors_;
  // The renderer and page-text caches, keyed by document.
  struct Caches;
  std::unique_ptr<Caches> caches_;
};

// The short description of an open document that most tools answer.
json::Value summary(const engine::Document& doc);

// A checker's report as the accessibility tools answer it: the counts of
// failed, manual, passed and skipped rules and one entry per rule (its id,
// name, category id, status word and findings with 1-based pages).
json::Value report_json(const a11y::Report& report);

// A rendered raster (four bytes a pixel, colour premultiplied by alpha, rows
// top to bottom) as PNG file bytes; the encoder's failure as a Failed error.
ToolResult<std::string> encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> pixels);

// A tool whose result is one JSON value.
using ValueTool = ToolResult<json::Value> (*)(Automation&, const Args&);
// Serves each named tool of the table through Automation::install.
void install_value_tools(Automation& automation, std::span<const std::pair<std::string_view, ValueTool>> tools);

}  // namespace tavrel::automation
