// The document engine's facade: the open documents of a session, opening
// behind a guard, derived data and its scoped refresh, layers and comment
// visibility, the trust store, and every change as an undoable edit.
//
// A session is used by one thread at a time; the render pools its documents
// own run their own workers and read only shared, immutable buffers.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "a11y/alt.h"
#include "a11y/rules.h"
#include "compare/compare.h"
#include "cos/document.h"
#include "create/extract.h"
#include "edit/images.h"
#include "edit/objects.h"
#include "edit/text/lines.h"
#include "engine/comment_summary.h"
#include "engine/creation.h"
#include "engine/dates.h"
#include "engine/edit.h"
#include "engine/features.h"
#include "engine/overview.h"
#include "engine/queries.h"
#include "forms/actions.h"
#include "forms/detect.h"
#include "js/run.h"
#include "optimize/audit.h"
#include "organize/boxes.h"
#include "organize/pages.h"
#include "organize/view.h"
#include "preflight/preflight.h"

namespace tavrel::office {
struct Page;
}  // namespace tavrel::office

namespace tavrel::engine {

struct OfficeFormat;

namespace image_export {
struct ExportSource;
}

struct ImageSignaturePreview;
struct OcrJob;
struct OcrPage;
struct OcrSettings;

struct DocId {
  std::uint64_t value = 0;

  // "DocId(1)"; the alternate form puts the number on its own indented line.
  std::string debug(bool alternate = false) const;
  friend auto operator<=>(const DocId&, const DocId&) = default;
};

// What the crash-recovery store keeps of a document with unsaved changes.
struct RecoverySnapshot {
  std::string name;
  std::optional<std::filesystem::path> path;
  cos::SharedBuffer bytes;  // shared with the document
  DocId id;
  // The file is or was encrypted: its bytes should not be stored in clear.
  bool encrypted = false;
};

// A prepared optimisation: a copy of the document with what the run needs.
// Its work may run on another thread.
struct OptimizeJob {
  cos::Document graph;
  LibraryRecord settings;
  std::vector<std::uint8_t> kinds;
  std::optional<std::string> mod_date;
  ServicesFeature services;

  // "cancelled" when `progress` says stop; the open document is never
  // touched.
  std::expected<OptimizedBytes, std::string> work(const OptimizeProgress& progress);
};

// One element of an undo or redo stack.
struct UndoEntry {
  std::string label;
  cos::Document document;
  Keys keys;
  Scope scope = Scope::Full;
};

// The editable part of a readable document.
struct Editor {
  cos::Document graph;
  std::vector<UndoEntry> undo;
  std::vector<UndoEntry> redo;
  Keys keys;
  // The shape of `graph`'s page tree once an edit has walked it, kept while
  // edits leave the tree as it was so that it is not walked again; emptied
  // whenever `graph` is replaced other than by an edit.
  std::optional<organize::PageTreeShape> page_tree;
};

// Where a page of the newer document looks different from the older one's:
// the 0-based page and a rectangle in its user space (x0 ≤ x1, y0 ≤ y1).
struct VisualDifference {
  std::size_t page = 0;
  std::array<double, 4> rect{};
  friend bool operator==(const VisualDifference&, const VisualDifference&) = default;
};

// At most this many undo entries are kept.
inline constexpr std::size_t kUndoLimit = 100;
// At most this many distinct warnings are kept.
inline constexpr std::size_t kWarningLimit = 50;

// One open PDF. Only opening builds one.
class Document {
 public:
  Document(Document&&) = default;
  Document& operator=(Document&&) = default;

  RenderPoolHandle pool;
  std::string name;
  DocInfo info;
  std::vector<commands::MarkKind> marks;
  std::vector<LibraryRecord> added;
  LinkList links;
  JsOutput js_output;
  std::vector<std::string> warnings;
  std::optional<std::filesystem::path> path;
  std::optional<std::string> password;
  // Why the object graph could not be read; set exactly when `editor` is not.
  std::optional<std::string> unreadable;
  std::optional<Editor> editor;
  std::optional<XfaReport> xfa_layout;
  RenderConfig render_config;
  cos::SharedBuffer bytes;
  DisplayBytes display_bytes;
  // The bytes whose page tree an overview walked sound, with the pages it
  // found: not kept alive for that, and of no use once they are gone.
  std::weak_ptr<const cos::ByteStore> walked_bytes;
  std::size_t walked_pages = 0;
  SharedFields fields;
  SharedSignatures signatures;
  SharedTrustStore trusted_certificates;
  DigestCache digest_cache;
  // The bytes the digest cache was started for: its keys sample the bytes
  // rather than digest them all, so it serves only bytes that begin with
  // these.
  cos::SharedBuffer digest_source;
  DocId id;
  std::uint64_t revision = 0;
  std::uint64_t snapshot_revision = 0;
  std::optional<XfaTemplate> xfa_template;
  bool modified = false;
  // What the XFA datasets writer keeps between writes.
  LibraryRecord xfa_datasets_state;
  // Where the last bookmark listing stopped, so that the batch after it goes
  // on from there; it stands for the document at `bookmark_revision` only.
  mutable std::shared_ptr<void> bookmark_resume;
  mutable std::uint64_t bookmark_revision = 0;
  // The forms queries of the session that opened it.
  const FormsFeature* forms = nullptr;
  // Its comment queries.
  const AnnotationsFeature* annotations = nullptr;
  // Its measuring queries.
  const MeasureFeature* measure = nullptr;
  // Its hidden-information scan.
  const RedactFeature* redact = nullptr;

  // What the document's bytes are read with: the encryption set in this
  // session, else the password it was opened with.
  cos::Credential credential() const {
    if (editor && editor->keys.encryption) return cos::Credential::of_encryption(editor->keys.encryption);
    return cos::Credential(password);
  }
  // The object graph's repair notes in the order recorded; empty when the
  // graph could not be read.
  std::vector<std::string> repair_log() const;
  // The bytes whose page tree an overview walked sound, with the pages found,
  // while those bytes live.
  std::optional<WalkedTree> walked_tree() const;
  // The page count of the overview.
  std::size_t page_count() const { return info.pages.size(); }
  // A snapshot for exporting pages and images on another thread: the page
  // sizes, the render settings and a share of the display bytes.
  image_export::ExportSource export_source() const;
  // Every page's paragraphs (blank ones left out) and the pictures drawn
  // from image objects, for the office writers (engine/office_export.h); a
  // page that cannot be read gives what could be read, a document without a
  // parsed file no pages.
  std::vector<office::Page> export_pages() const;
  // The same, or none when the pages draw more than `pictures` pictures,
  // counted before any is decoded.
  std::optional<std::vector<office::Page>> export_pages_within(std::size_t pictures) const;
  // The document as a DOCX, HTML or RTF file, titled by its Info title (even
  // an empty one), else by its name without trailing ".pdf"s; fails only
  // when a DOCX would not fit a plain ZIP archive.
  std::expected<std::string, std::string> export_office(OfficeFormat format) const;

  // --- Queries: they only read, and an unreadable document gives the empty answer ---

  // The Info title when the document asks to show it and it is a real title;
  // else `name`.
  std::string display_name() const;
  // One text entry of the document information dictionary.
  std::optional<std::string> info_value(std::string_view key) const;
  // Every page's five boxes, in page order.
  std::vector<organize::boxes::BoxSet> page_boxes() const;
  // The page's own text as lines and as paragraphs (the indexes that
  // ReplaceLine and RewriteBlock address); empty when the page cannot be read.
  std::vector<edit::text::TextLine> text_lines(PageIndex page) const;
  std::vector<edit::text::TextBlock> text_blocks(PageIndex page) const;
  // The paragraphs that the page's Form XObjects draw, which no edit
  // addresses; empty when the page cannot be read.
  std::vector<edit::text::TextBlock> form_text_blocks(PageIndex page) const;
  // The pictures the page draws (the indexes EditImage addresses); empty
  // when the page cannot be read.
  std::vector<edit::images::PageImage> page_images(PageIndex page) const;
  // One raster image of the page as a file: JPEG data as stored, others as
  // PNG; or why not.
  std::expected<create::extract::ImageFile, std::string> page_image_file(PageIndex page, std::size_t index) const;
  // How the document asks to be opened; the default view when unreadable.
  organize::view::InitialView initial_view() const;
  // How much hidden information of each kind the document holds, in kind
  // order; "the document can't be read" when unreadable, and an empty list
  // when the scan is not built in.
  std::expected<std::vector<HiddenFinding>, std::string> hidden_info() const;
  // The comments of the overview whose subtype is "Redact".
  std::size_t redaction_marks() const;
  // Some signature field carries a signature.
  bool is_signed() const;
  // None for a document that is not encrypted (or not readable).
  std::optional<SecuritySummary> security_summary() const;
  // The accessibility checker's report on the current state; none when the
  // document is unreadable.
  std::optional<a11y::Report> accessibility_check(const a11y::Options& options) const;
  // The tagged figures in tree order; empty when unreadable. `notes`, when
  // given, tells what the listing could not reach.
  std::vector<a11y::alt::Figure> figures(a11y::alt::ListingNotes* notes = nullptr) const;
  // The edit that fixes the rule (primary language from the trimmed text,
  // title from the text, else the Info title, else the file name; tab order
  // of every page), or why there is none. Changes nothing.
  std::expected<Edit, std::string> accessibility_fix(a11y::Rule rule, std::optional<std::string_view> text) const;
  // The PDF/A rules of the level that the current state breaks; none when
  // the document is unreadable (which is not compliance).
  std::optional<std::vector<preflight::Issue>> pdfa_verify(preflight::Level level) const;
  // The conformance the document declares; nothing when unreadable.
  preflight::Declared standards() const;
  // Every word of the current file, page by page in text order, with its
  // rectangle in page user space; a page that cannot be read has none.
  std::vector<compare::Word> words() const;
  // The objects of the page that can be selected and moved together (the
  // targets MoveObjects takes), or why the page refuses group selection.
  std::expected<std::vector<edit::objects::EditableObject>, std::string> editable_objects(PageIndex page) const;
  // A drag in displayed-page units (y down) as a move in page user space.
  std::expected<std::array<double, 2>, std::string> object_move_offset(PageIndex page,
                                                                       std::array<double, 2> offset) const;
  // Where each revision of the parsed source ends, oldest first.
  std::vector<std::uint64_t> revision_ends() const;
  // What each kind of content takes of the file as the engine holds it (with
  // its edits appended); empty when the graph could not be read.
  std::vector<optimize::SpaceUse> audit_space() const;
  // The look of the first field of that name (byte for byte); none when
  // there is none or the forms feature is not built in.
  std::optional<forms::author::Look> field_look(const std::string& name) const;
  // The check style of the first field of that name, only when it is a
  // check box or a radio button.
  std::optional<forms::author::CheckStyle> field_check_style(const std::string& name) const;
  // The actions of the field of that full name, by trigger, as the form
  // library reads them; empty when unreadable or when no field has the name.
  forms::actions::Pairs field_actions(std::string_view name) const;
  // The document-level scripts as (name, script), as the form library lists
  // them; empty when the document is unreadable.
  std::vector<std::pair<std::string, std::string>> document_scripts() const;
  // The editable properties of the comment at that /Annots position; none
  // when there is none or the comment library is not built in.
  std::optional<annot::Props> comment_props(PageIndex page, std::size_t index) const;
  // The measurements of the document, with those that cannot be read; "the
  // document can't be read" when unreadable. An empty listing when
  // measuring is not built in.
  std::expected<measure::Listing, std::string> measurements() const;
  // The drawing scale in force at a user-space point of a page.
  std::expected<measure::Scale, std::string> measurement_scale(PageIndex page, MeasurePoint user) const;
  // A point of the displayed page (y down) in page user space, and back.
  std::expected<MeasurePoint, std::string> measurement_to_user(PageIndex page, MeasurePoint view) const;
  std::expected<MeasurePoint, std::string> measurement_to_view(PageIndex page, MeasurePoint user) const;
  // As measurement_to_view for each (page, point), in order: a listing of
  // many measurements reads each page once.
  std::vector<std::expected<MeasurePoint, std::string>> measurement_to_view_all(
      std::span<const std::pair<PageIndex, MeasurePoint>> points) const;
  // The page's vector drawing in user space, as measurement points snap to
  // it.
  std::expected<measure::snap::Geometry, std::string> measurement_paths(PageIndex page) const;

  // What dragging the picture signature or initials at (page, index) needs
  // (engine/signature_image.h); none when that comment holds no such
  // picture; otherwise why not, as text. The document does not change.
  std::expected<std::optional<ImageSignaturePreview>, std::string> image_signature_preview(PageIndex page,
                                                                                           std::size_t index) const;

 private:
  friend class Session;
  Document() = default;
};

// Adds each text unless an equal one is there or `list` holds 50 already.
void note_warnings(std::vector<std::string>& list, const std::vector<std::string>& warnings);
// Keeps what the overview `info` of `bytes` found of their page tree for the
// document's render pools; forgets it when the overview found nothing.
void note_walked_tree(Document& doc, const DocInfo& info, const cos::SharedBuffer& bytes);

// The render workers of one pool: the processor count (4 when unknown, 0)
// clamped to 2..8, minus one.
unsigned render_workers(unsigned processors);

// Runs `step`; an exception becomes its message ("unknown error" without one).
template <class F>
auto guard(F&& step) -> std::expected<decltype(step()), std::string>;

class EditJob;

class Session {
 public:
  // With `Features::defaults()`.
  Session();
  explicit Session(Features features);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // --- Documents ---

  // Opens a PDF; an exception inside becomes a NotPdf "reading it failed
  // unexpectedly (…)" and leaves the session as it was.
  std::expected<DocId, OpenError> open(std::string name, std::optional<std::filesystem::path> path,
                                       cos::SharedBuffer bytes, std::optional<std::string> password);
  // Opens bytes made from `source` (a reduced copy, a signed version, an
  // earlier revision), read as its own are: with the encryption set in this
  // session, else with its password.
  std::expected<DocId, OpenError> open_like(std::string name, std::optional<std::filesystem::path> path,
                                            cos::SharedBuffer bytes, const Document& source);
  std::expected<DocId, OpenError> open_unguarded(std::string name, std::optional<std::filesystem::path> path,
                                                 cos::SharedBuffer bytes, std::optional<std::string> password,
                                                 render::Encryption encryption = nullptr);
  Document* get(DocId id);
  const Document* get(DocId id) const;
  void close(DocId id);
  // In the order they were opened.
  const std::vector<std::unique_ptr<Document>>& documents() const { return documents_; }
  // The last identity given out.
  std::uint64_t next_id() const { return next_id_; }

  // At most `limit` bookmarks of the document's outline from the `offset`th
  // in outline order, those at most 33 levels deep; none when no open
  // document has that id.
  std::optional<BookmarkPage> bookmark_page(DocId id, std::size_t offset, std::size_t limit) const;
  // The four corners of a photographed sheet on the page, in page space,
  // top-left of the picture first and then clockwise; none when no sheet is
  // found (or no such page). The page is rendered by a renderer of its own.
  std::optional<std::array<std::array<double, 2>, 4>> detect_camera_corners(DocId id, std::size_t page) const;
  // Replaces the page by an upright picture of the part inside the corners
  // (page space, any order): one undo step "Enhance camera image".
  EditResult<> enhance_camera_page(DocId id, std::size_t page, const std::array<std::array<double, 2>, 4>& corners);
  // A text-recognition job over the pages (empty: all; indices past the end
  // dropped); none when no open document has that id (engine/ocr.h).
  std::optional<OcrJob> ocr_job(DocId id, const std::vector<std::size_t>& pages, const OcrSettings& settings) const;
  // One batch "Recognize text" of the pages' text layers; the number of
  // words. Nothing is applied when no page has a word.
  EditResult<std::size_t> apply_ocr(DocId id, const std::vector<OcrPage>& pages);
  // The job made, run on this thread and applied; the error's text.
  std::expected<std::vector<OcrPage>, std::string> recognize_text(DocId id, const std::vector<std::size_t>& pages,
                                                                  const OcrSettings& settings);

  // --- Derived data ---

  // `before` is the state the document had before the change (for
  // Scope::Rotation, which compares the two; without it everything is read
  // again).
  EditResult<> refresh_scoped(Document& doc, Scope scope, const cos::Document* before = nullptr);
  // `inspected`: the overview of the current bytes, when already read; with
  // `bytes` and `fields` also those bytes and the field list.
  EditResult<> refresh(Document& doc, std::optional<DocInfo> inspected = std::nullopt, cos::SharedBuffer bytes = {},
                       SharedFields fields = {});

  // The web and mail addresses in the text of every page, in page order,
  // each with the areas of its text lines that no link of the document
  // covers yet (an address left without an area is not listed); addresses
  // that links::document_url refuses are left out. Empty for an unknown
  // document or without an address finder. Renders on this thread.
  std::vector<links::FoundUrl> find_urls(DocId id) const;
  // The blanks a flat page asks to be filled, proposed as fields, page by
  // page in the order given (empty: every page; indices past the last page
  // passed over), with names unique across the document and the pages
  // before. Renders each page on this thread for its words; empty for an
  // unknown or unreadable document.
  std::vector<std::pair<std::size_t, forms::detect::Candidate>> detect_fields(DocId id,
                                                                              std::span<const std::size_t> pages) const;
  // The same candidates added as text fields (multi-line above 30 points)
  // and check boxes in one undo step "Detect form fields"; their names. No
  // step when nothing is found.
  EditResult<std::vector<std::string>> auto_detect_fields(DocId id, std::span<const std::size_t> pages);
  // Candidates already found by detect_fields added the same way, so that a
  // caller that shows them too does not detect twice.
  EditResult<std::vector<std::string>> add_detected_fields(
      DocId id, std::span<const std::pair<std::size_t, forms::detect::Candidate>> found);

  // --- Comparing two documents (the older first) ---
  // Each renders with renderers of its own on this thread; "no such
  // document" when either is not open. A document may be compared with
  // itself.

  // Their words diffed into inserted, deleted and replaced passages.
  EditResult<compare::Comparison> compare(DocId older, DocId newer) const;
  // The regions where page n of the newer looks different from page n of
  // the older, for the pages both have, rendered at `dpi` (18 to 150);
  // pages that fail to render are passed over.
  EditResult<std::vector<VisualDifference>> compare_visual(DocId older, DocId newer, float dpi) const;
  // The bytes of a new US Letter report of the changes; no document changes.
  EditResult<cos::SharedBuffer> compare_report(DocId older, DocId newer) const;
  // Each change that has a place on the newer document as a highlight or a
  // note by "Compare", in one undo step "Mark differences"; the number
  // added, and no step when there is none.
  EditResult<std::size_t> mark_differences(DocId older, DocId newer);

  // --- Layers, comments, trust ---

  bool set_layer_visible(DocId id, std::size_t index, bool visible);
  bool set_layer_state(DocId id, const std::vector<LayerChange>& changes, bool preserve_rb);
  bool set_hide_comments(DocId id, bool hide);
  void set_trusted_certificates(TrustStore store);
  const SharedTrustStore& trusted_certificates() const { return trusted_certificates_; }

  // --- Edits ---

  EditResult<> apply(DocId id, Edit edit);
  // The edit as a job for another thread (engine/edit_job.h), refused as
  // apply refuses it, and where only apply may run it: an edit that runs
  // scripts or changes the security, or a document with an XFA form or
  // signatures.
  EditResult<EditJob> edit_job(DocId id, Edit edit);
  // The job's change taken in as apply takes an edit in, one undo step;
  // refused, with nothing changed, when the job failed or did not run or the
  // document changed since the job was made.
  EditResult<> finish_job(EditJob& job);
  // The label of the edit undone or redone.
  EditResult<std::string> undo(DocId id);
  EditResult<std::string> redo(DocId id);
  // Installs the document's current password where saving and rendering read it.
  void adopt_keys(Document& doc);

  // --- Saving, recovery, revert and revisions ---
  // The engine makes the bytes; the caller writes them and reports back with
  // mark_saved (mark_signed after signing).

  // An incremental update; the source bytes themselves when nothing changed.
  EditResult<cos::SharedBuffer> save_bytes(DocId id) const;
  // A full rewrite; refused for a signed document.
  EditResult<cos::SharedBuffer> save_full_bytes(DocId id) const;
  // The same rewrite written to `fd` as it is made, never whole in memory;
  // the number of bytes written.
  EditResult<std::uint64_t> save_full_to(DocId id, int fd) const;
  // The bytes of save_full_bytes (`full`) or save_bytes, read back with
  // reopen_saved before they are handed out: for a caller that writes them
  // where the document does not take them back, so that a file that would
  // not reopen is never written.
  EditResult<cos::SharedBuffer> checked_bytes(DocId id, bool full) const;
  // A full rewrite of a document that belongs to no open document.
  EditResult<cos::SharedBuffer> write_new(const cos::Document& doc) const;
  // Written bytes read back as the document would be after the save: the
  // check a save makes before its file takes the destination's name, so
  // that bytes that would not reopen are never left there.
  struct Reopened {
    std::optional<cos::Document> graph;
    DocInfo info;
  };
  EditResult<Reopened> reopen_saved(DocId id, const cos::SharedBuffer& written) const;
  // Takes the written bytes as the document's new base; undo history stays.
  // On failure the document is as it was.
  EditResult<> mark_saved(DocId id, cos::SharedBuffer written, std::optional<std::filesystem::path> path);
  // The same with the bytes already read back by reopen_saved.
  EditResult<> mark_saved(DocId id, cos::SharedBuffer written, std::optional<std::filesystem::path> path,
                          Reopened reopened);
  // As mark_saved, then the undo and redo history is emptied.
  EditResult<> mark_signed(DocId id, cos::SharedBuffer written, std::optional<std::filesystem::path> path);
  // The document was restored from a recovery copy of the file at `path`
  // (none: a document never saved): changed, and already copied.
  void mark_recovered(DocId id, std::optional<std::filesystem::path> path);
  // The documents changed since their last snapshot, in session order.
  std::vector<RecoverySnapshot> autosave_snapshots();
  // Back to the last saved bytes, with whichever known password opens them.
  EditResult<> revert(DocId id);
  // Opens revision `revision` (from 1) of the document's file as a new
  // document; an error text on failure.
  std::expected<DocId, std::string> open_revision(DocId id, std::size_t revision);
  // The local time as a PDF date with its UTC offset.
  std::string signing_date() const { return dates_.signing_date(); }
  // The bytes of the signed file; the session's document is unchanged.
  EditResult<cos::SharedBuffer> sign(DocId id, const LibraryRecord& identity, const LibraryRecord& options);
  EditResult<OptimizeJob> optimize_job(DocId id, LibraryRecord settings, std::vector<std::uint8_t> kinds) const;
  // The optimisation run to its end on this thread.
  EditResult<OptimizedBytes> optimized_bytes(DocId id, LibraryRecord settings, std::vector<std::uint8_t> kinds);
  // The one-click reduction: the default settings, no hidden information
  // removed; the bytes and the number of objects merged.
  EditResult<std::pair<cos::SharedBuffer, std::uint64_t>> reduced_bytes(DocId id);
  EditResult<cos::SharedBuffer> print_pdf(DocId id, const LibraryRecord& settings) const;

  // --- JavaScript ---

  // Runs one script on the document outside form events: as the console's
  // "Console" event, or with `field` as that button's "Mouse Up". The
  // script's field changes and form resets become one undo step "Run
  // JavaScript"; the outcome keeps every other request. A script error is
  // the outcome's, not the call's.
  EditResult<js::Outcome> run_javascript(DocId id, std::string_view script, const std::optional<std::string>& field);
  // What the document's scripts have collected; the document's lists are
  // left empty. Empty for an unknown document.
  JsOutput take_js_output(DocId id);

  // --- Form data ---

  // The comments and/or form values of an open document, as it stands, in a
  // data file of the format (0 XFDF, 1 FDF, 2 XML form data, 3 CSV, 4 tab
  // text); the two choices serve XFDF and FDF only. XFDF and FDF name the
  // document's file name as their source.
  EditResult<std::string> export_data(DocId id, std::uint8_t format, bool comments, bool fields) const;

  // --- New files ---
  // Each returns the bytes of a new file written by write_new; no open
  // document changes. Errors of the libraries keep their texts.

  EditResult<cos::SharedBuffer> create_blank(double width, double height, std::size_t count) const;
  // US Letter pages, 11-point Helvetica.
  EditResult<cos::SharedBuffer> create_from_text(std::string_view title, std::string_view text) const;
  // The summary of an open document's comments (its records as last
  // refreshed) set as text, titled "Summary of Comments on {name}".
  EditResult<cos::SharedBuffer> summarize_comments(DocId id, SummarySort sort) const;
  // Each image at its own resolution, or all at `dpi`.
  EditResult<cos::SharedBuffer> create_from_images(const std::vector<SourceFile>& images) const;
  EditResult<cos::SharedBuffer> create_from_images_with_resolution(const std::vector<SourceFile>& images,
                                                                   std::optional<double> dpi) const;
  // A PDF proven to parse comes back unchanged; an image or text file is
  // converted; anything else is refused.
  EditResult<Converted> convert_to_pdf(std::string_view name, const cos::SharedBuffer& bytes) const;
  // The PDF form of a source: a PDF, or an unrecognised file named ".pdf",
  // unchanged; others through convert_to_pdf.
  EditResult<cos::SharedBuffer> as_pdf(std::string_view name, const cos::SharedBuffer& bytes) const;
  EditResult<std::vector<SplitPart>> split(DocId id, const SplitRule& rule) const;
  // Parts that stay within `limit` bytes by the sizes of their pages each
  // written alone; a larger page is a part of its own.
  EditResult<std::vector<SplitPart>> split_by_size(DocId id, std::uint64_t limit) const;
  // The first top-level bookmark of each page that has one, by page.
  std::vector<BookmarkSplit> bookmark_splits(DocId id) const;
  EditResult<cos::SharedBuffer> extract(DocId id, std::span<const std::size_t> pages) const;
  // The pages as a new unencrypted file for the page clipboard, with the
  // rights the document was opened with: its security settings must allow
  // copying pages, or copying its content. Pasting then reads the file
  // again without needing the source's password.
  EditResult<cos::SharedBuffer> copy_out(DocId id, std::span<const std::size_t> pages) const;
  // Entries with the same group number share one parse; a password per
  // entry position.
  EditResult<cos::SharedBuffer> combine_grouped(std::span<const CombineEntry> entries,
                                                std::span<const std::optional<std::uint64_t>> groups,
                                                std::span<const std::optional<std::string>> passwords) const;
  // Whole PDF sources, without passwords, one bookmark each.
  EditResult<cos::SharedBuffer> combine(std::span<const SourceFile> sources) const;
  // Each entry opened with the password at its position and its own range;
  // a source listed twice is copied twice.
  EditResult<cos::SharedBuffer> combine_unlocked(std::span<const CombineEntry> entries,
                                                 std::span<const std::optional<std::string>> passwords) const;
  EditResult<std::size_t> page_count_of(std::string_view name, const cos::SharedBuffer& bytes) const;
  // Opens freshly made bytes as a document with unsaved changes.
  std::expected<DocId, OpenError> open_new(std::string name, cos::SharedBuffer bytes);

  // --- Settings ---

  DateSettings& dates() { return dates_; }
  const DateSettings& dates() const { return dates_; }
  std::expected<void, std::string> set_date_format(std::string_view format) { return dates_.set_date_format(format); }
  std::expected<void, std::string> set_date_language(std::optional<std::string_view> code) {
    return dates_.set_date_language(code);
  }
  dates::Day today() const { return dates_.today(); }
  std::expected<std::string, std::string> today_text(std::optional<std::string_view> format,
                                                     std::optional<std::string_view> language) const {
    return dates_.today_text(format, language);
  }
  std::expected<std::string, std::string> today_text_for_pdf(std::optional<std::string_view> format,
                                                             std::optional<std::string_view> language) const {
    return dates_.today_text_for_pdf(format, language);
  }
  std::int64_t now_secs() const { return dates_.now_secs(); }
  std::string stamp_by_line(std::string_view author) const { return dates_.stamp_by_line(author); }
  void set_clock(Clock clock) { dates_.clock = std::move(clock); }
  bool scripts_off = false;

  Features& features() { return features_; }

 private:
  // Opening, step by step.
  struct Opening;
  void parse_for_editing(Opening& opening) const;
  std::expected<void, OpenError> inspect_source(Opening& opening) const;
  std::expected<void, std::string> reopen(Opening& opening, const cos::Document& copy) const;
  void open_xfa_form(Opening& opening);
  void lay_out_xfa(Opening& opening);
  void apply_xfa_data(Opening& opening);
  void run_opening_scripts(Opening& opening);
  std::unique_ptr<Document> new_document(std::string name, std::optional<std::filesystem::path> path,
                                         Opening& opening) const;
  void attach_graph(Document& doc, Opening& opening) const;
  // What the open reads from the object graph, read beside the overview.
  struct GraphReads;
  void read_graph(GraphReads& reads, const cos::Document& graph, const cos::SharedBuffer& bytes,
                  std::size_t part) const;
  void read_page_data(Document& doc, GraphReads* read = nullptr) const;
  void read_signatures(Document& doc, GraphReads* read = nullptr) const;
  // A new digest cache when `bytes` no longer begin with the cache's source.
  void renew_digest_cache(Document& doc, const cos::SharedBuffer& bytes) const;
  void finish_opening(Document& doc, Opening& opening) const;
  DocId register_document(std::unique_ptr<Document> doc);

  void rebuild_pool(Document& doc);
  void use_layer_choices(Document& doc);
  unsigned workers() const;
  std::optional<std::int64_t> clock_secs() const;
  std::optional<std::string> now_pdf_date() const;
  EditResult<cos::SharedBuffer> current_bytes(const Document& doc) const;
  // The bytes of a graph: its source when unedited, else with an update.
  EditResult<cos::SharedBuffer> bytes_of(const cos::Document& graph) const;
  DisplayBytes display_bytes(const cos::Document* graph, const cos::SharedBuffer& fallback) const;
  // The graph's links as it is now, listed when first asked for.
  LinkList link_list(const cos::Document& graph) const;
  SharedFields list_fields(const cos::Document& graph, std::size_t* adopted) const;
  std::vector<SignatureInfo> validate(const Document& doc, const cos::SharedBuffer& bytes) const;
  EditResult<> run_edit(cos::Document& doc, const Edit& edit, EditCtx& ctx);
  // Applying an edit, step by step.
  struct EditClock {
    std::optional<std::int64_t> secs;
    std::uint64_t nanos = 0;
  };
  struct Commit {
    std::optional<UndoEntry> dropped;
    std::vector<UndoEntry> previous_redo;
  };
  EditClock edit_clock() const;
  void prepare_context(EditCtx& ctx, const Document& doc, const EditClock& clock) const;
  std::optional<EditResult<>> refusal(const Document& doc, const Edit& edit) const;
  EditResult<> run_on_copy(const Document& doc, const Edit& edit, cos::Document& work, EditCtx& ctx,
                           std::optional<organize::PageTreeShape>& page_tree);
  // The same from the document's field list and name, as a job runs it.
  EditResult<> run_on_work(const SharedFields& fields, const std::string& name, const Edit& edit, cos::Document& work,
                           EditCtx& ctx, std::optional<organize::PageTreeShape>& page_tree);
  friend class EditJob;
  EditResult<std::vector<std::string>> react_to_changed_fields(Document& doc, const Edit& edit, cos::Document& work,
                                                               EditCtx& ctx);
  Commit push_undo_step(Editor& editor, const Edit& edit, cos::Document& work, Scope scope);
  void roll_back(Document& doc, Commit commit);
  void finish_edit(Document& doc, EditCtx& ctx, const std::vector<std::string>& sync_messages);
  EditResult<> exchange_state(DocId id, bool undo, std::string& label);

  Features features_;
  DateSettings dates_;
  SharedTrustStore trusted_certificates_;
  std::uint64_t next_id_ = 0;
  std::vector<std::unique_ptr<Document>> documents_;
};

// --- Inline ---

template <class F>
auto guard(F&& step) -> std::expected<decltype(step()), std::string> {
  try {
    if constexpr (std::is_void_v<decltype(step())>) {
      step();
      return {};
    } else {
      return step();
    }
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (...) {
    return std::unexpected(std::string("unknown error"));
  }
}

}  // namespace tavrel::engine
