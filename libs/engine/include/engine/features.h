// What the engine asks of the libraries around it: the inspector, the render
// pool, forms, XFA, the script runners, annotations, page marks and added
// content, and signatures. Each is a set of plain functions that a program
// fills with the real libraries; a function left empty means that feature
// is not built in, and the data it would derive stays empty.
//
// Edits that a feature library performs are plugged in the same way, as one
// row per `Edit` variant (`Features::rows`).
#pragma once

#include <any>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "annot/listing.h"
#include "cos/bytes.h"
#include "engine/commands.h"
#include "engine/edit.h"
#include "engine/overview.h"
#include "engine/url_finding.h"
#include "forms/field.h"
#include "forms/look.h"
#include "measure/measurement.h"
#include "measure/snap.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::render::raster {
class RenderPool;
}

namespace tavrel::ocr {
class Ocr;
}

namespace tavrel::engine {

class EditCtx;

// --- Forms ---

// One widget of a form field.
struct FormWidget {
  ObjRef ref;
  // The first page whose /Annots holds it.
  std::optional<PageIndex> page;
  // In page space, x0 <= x1 and y0 <= y1.
  Rect4 rect{};
  // Check boxes and radio buttons: the appearance state that turns it on.
  std::optional<std::string> on_state;
  // 0, 90, 180 or 270.
  int rotation = 0;
  // The place in the document's tab order; none when on no page.
  std::optional<std::size_t> tab;
  friend bool operator==(const FormWidget&, const FormWidget&) = default;
};

// What the engine reads of a form field.
struct FormField {
  // Fully qualified: the parents' names joined with ".".
  std::string name;
  FieldKind kind = FieldKind::Text;
  // "Ff"; the engine tests MultiSelect (bit 22).
  std::uint32_t flags = 0;
  // The current values; empty when the field has none.
  std::vector<std::string> values;
  // (export text, display text).
  std::vector<std::pair<std::string, std::string>> options;
  // The push button's action, when it has one.
  std::optional<LibraryRecord> button_action;
  // Set on push buttons whose XFA click script the button runs.
  bool runs_xfa_click = false;
  ObjRef ref;
  // In the field's order.
  std::vector<FormWidget> widgets;
  // /MaxLen and /TU.
  std::optional<std::uint64_t> max_length;
  std::optional<std::string> tooltip;
  // The field's format, validation and calculation, and the names of the
  // events whose scripts were not recognised.
  forms::af::Actions actions;
  // Check boxes and radio buttons: the mark their widgets draw.
  std::optional<forms::author::CheckStyle> check_style;
};
using SharedFields = std::shared_ptr<const std::vector<FormField>>;

struct FieldList {
  std::vector<FormField> fields;
  // How many were taken from page widgets that the form's /Fields omits.
  std::size_t adopted = 0;
};

struct FormsFeature {
  std::function<FieldList(const cos::Document&)> fields_with_adopted;
  // Sets one value without running any form script; an error text on failure.
  std::function<std::expected<void, std::string>(cos::Document&, const std::string& name, const FieldValue&)>
      set_value_without_scripts;
  // Rebuilds the appearance streams of the named field's widgets.
  std::function<std::expected<void, std::string>(cos::Document&, const std::string& name)> redraw_field;
  // The same for every field but signed signature fields, from one listing;
  // the first failure gives "{full name}: {error}".
  std::function<std::expected<void, std::string>(cos::Document&)> redraw_unsigned_fields;
  // The look of the first field of that name; none when there is none.
  std::function<std::optional<forms::author::Look>(const cos::Document&, const std::string& name)> field_look;
  // The check style of the first field of that name, when it is a check box
  // or a radio button; none otherwise.
  std::function<std::optional<forms::author::CheckStyle>(const cos::Document&, const std::string& name)>
      field_check_style;
};

// --- XFA ---

// The layout record an XFA layout writes.
struct XfaReport {
  std::vector<std::string> warnings;
  LibraryRecord layout;
  // The figures of the layout: pages and fields written.
  std::uint64_t pages = 0;
  std::uint64_t fields = 0;
};

// One field's data: text, check state, chosen option (none: no option), or
// nothing.
struct XfaValue {
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  using Text = FieldValue::Text;
  using Check = FieldValue::Check;
  using Choice = FieldValue::Choice;
  std::variant<None, Text, Check, Choice> value;
  friend bool operator==(const XfaValue&, const XfaValue&) = default;
};

// One AcroForm field's data as the engine hands it to the datasets writer.
struct XfaDatum {
  std::string name;
  XfaValue value;
  ObjRef ref;
  friend bool operator==(const XfaDatum&, const XfaDatum&) = default;
};

// One template field's value read from the datasets.
struct XfaDataValue {
  std::string name;
  XfaValue value;
};

// The parsed template, shared.
using XfaTemplate = std::shared_ptr<const void>;

// What the scripts of a run changed: field values, added or removed rows,
// shown, hidden or locked objects.
struct XfaChanges {
  std::uint64_t values = 0;
  std::uint64_t rows = 0;
  std::uint64_t presence = 0;
  bool all_zero() const { return values == 0 && rows == 0 && presence == 0; }
  // "2 field values, 1 added or removed row".
  std::string describe() const;
};

// The output collected from a document's scripts.
struct JsOutput {
  std::vector<std::string> console;
  // The alerts scripts showed, and what the XFA runner reports.
  std::vector<std::string> messages;
  // js::Request values, in the order made.
  std::vector<LibraryRecord> requests;
  std::vector<std::string> notices;
  // The error texts of runs that failed.
  std::vector<std::string> errors;
  // Moves every item of `source` to the end of the matching list.
  void append(JsOutput&& source);
};

// The XFA script runner of one run over a copy of the object graph.
class XfaRunner {
 public:
  struct Event {
    std::string activity;
    LibraryRecord script;
  };
  // A script's result; `valid` false when a validate script refused the value.
  struct Outcome {
    bool valid = true;
    std::optional<std::string> message;
  };

  virtual ~XfaRunner() = default;
  // The live form's script events, in form order.
  virtual std::vector<Event> live_events() = 0;
  // The events of one activity of the field with this SOM name; none when no
  // such field.
  virtual std::optional<std::vector<Event>> events_of(const std::string& som, const std::string& activity) = 0;
  // The current value of the field with this SOM name (its values joined
  // with line feeds); none when no such field.
  virtual std::optional<std::string> value_of(const std::string& som) = 0;
  // Nothing when skipped.
  virtual std::expected<std::optional<Outcome>, std::string> run(const Event& event, const std::string& value) = 0;
  virtual std::expected<void, std::string> calculates() = 0;
  virtual std::expected<XfaChanges, std::string> finish() = 0;
  // A script was abandoned at its time limit.
  virtual bool ran_too_long() const = 0;
};

struct XfaFeature {
  std::function<std::optional<XfaReport>(const cos::Document&)> existing_layout;
  std::function<std::expected<XfaReport, std::string>(cos::Document&)> render_into;
  std::function<std::vector<XfaDataValue>(const cos::Document&, const std::vector<XfaDatum>&)> read_values;
  // The notes on what was left out; `state` is the writer's own record kept
  // between writes.
  std::function<std::expected<std::vector<std::string>, std::string>(
      cos::Document&, const std::optional<XfaTemplate>&, const std::vector<XfaDatum>&, LibraryRecord& state)>
      write_datasets;
  std::function<std::expected<XfaTemplate, std::string>(const cos::Document&)> template_of;
  std::function<bool(const XfaTemplate&)> has_scripts;
  // A runner over `copy` (with the copy's data and stored overrides) that
  // collects its output into `output`.
  std::function<std::unique_ptr<XfaRunner>(cos::Document& copy, const XfaTemplate&, JsOutput& output,
                                           std::chrono::milliseconds budget)>
      runner;
  // Gives push buttons without an action the action that runs their XFA
  // click script.
  std::function<void(const cos::Document&, std::vector<FormField>&)> mark_script_buttons;
};

// --- JavaScript ---

// How long the scripts of one edit may run in all, and one run at most;
// once the whole is spent, later events of the edit run no script.
struct ScriptBudget {
  std::chrono::nanoseconds total = std::chrono::seconds(10);
  std::chrono::nanoseconds per_run = std::chrono::seconds(5);
};

struct ScriptsFeature {
  // The document's JavaScript host over the working copy, as the
  // std::shared_ptr<forms::scripting::Scripts> the form rows run their
  // events with. Its output is taken with `output` after a successful edit.
  std::function<LibraryRecord(cos::Document& copy, const std::string& document_name, const ScriptBudget& budget)>
      js_runner;
  std::function<JsOutput(LibraryRecord& runner)> output;
  ScriptBudget budget;
};

// --- Annotations ---

// One link annotation; `details` is the annotation library's
// `links::LinkItem` (target, look, reference).
struct LinkItem {
  PageIndex page = 0;
  std::size_t index = 0;
  Rect4 rect{};
  LibraryRecord details;
};

// A value given, or made by a function when it is first asked for (from any
// thread, once); copies share it.
template <class T>
class Deferred {
 public:
  Deferred() : Deferred(T()) {}
  Deferred(T value) : state_(std::make_shared<State>()) {
    state_->value = std::move(value);
    state_->done.store(true, std::memory_order_release);
  }
  static Deferred later(std::function<T()> make) {
    Deferred out(T{});
    out.state_->done.store(false, std::memory_order_relaxed);
    out.state_->make = std::move(make);
    return out;
  }

  const T& get() const {
    if (!state_->done.load(std::memory_order_acquire)) {
      std::call_once(state_->once, [&] {
        state_->value = state_->make();
        // What it read is let go.
        state_->make = nullptr;
        state_->done.store(true, std::memory_order_release);
      });
    }
    return state_->value;
  }
  // Whether it was made already (or given).
  bool made() const { return state_->done.load(std::memory_order_acquire); }

 private:
  struct State {
    std::once_flag once;
    std::atomic<bool> done{false};
    std::function<T()> make;
    T value{};
  };
  std::shared_ptr<State> state_;
};

// A document's links, listed when first asked for: a page of a few hundred
// thousand links would otherwise cost their listing at every opening.
class LinkList {
 public:
  LinkList() = default;
  LinkList(std::vector<LinkItem> items) : items_(std::move(items)) {}
  static LinkList later(std::function<std::vector<LinkItem>()> make) {
    LinkList out;
    out.items_ = Deferred<std::vector<LinkItem>>::later(std::move(make));
    return out;
  }

  const std::vector<LinkItem>& get() const { return items_.get(); }
  operator const std::vector<LinkItem>&() const { return get(); }
  bool made() const { return items_.made(); }
  auto begin() const { return get().begin(); }
  auto end() const { return get().end(); }
  std::size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  const LinkItem& operator[](std::size_t i) const { return get()[i]; }
  const LinkItem& at(std::size_t i) const { return get().at(i); }

 private:
  Deferred<std::vector<LinkItem>> items_;
};

struct AnnotationsFeature {
  // Every link, in page order and then /Annots order.
  std::function<std::vector<LinkItem>(const cos::Document&)> links;
  // The web and mail addresses in one page's characters
  // (`Session::find_urls`).
  links::UrlFinder find_urls;
  // Every comment as the overview lists it, in page and position order, with
  // its "M" date as written.
  std::function<std::vector<Annotation>(const cos::Document&)> summaries;
  // The editable properties of one comment (page and /Annots position);
  // none when there is no such annotation.
  std::function<std::optional<annot::Props>(const cos::Document&, PageIndex, std::size_t)> props;
  // A copy in which every comment has a normal appearance; none when no
  // comment lacked one.
  std::function<std::optional<cos::Document>(const cos::Document&)> with_missing_appearances;
  std::function<bool(const cos::Document&)> has_visible_fill_sign;
};

// --- Measuring ---

// Points of page user space, or of the displayed page (y down).
using MeasurePoint = std::array<double, 2>;

struct MeasureFeature {
  // Every measurement, with those that cannot be read and why.
  std::function<measure::Listing(const cos::Document&)> list;
  // The drawing scale in force at a user-space point of a page; the
  // measuring library's error text on failure.
  std::function<std::expected<measure::Scale, std::string>(const cos::Document&, PageIndex, MeasurePoint)> scale_at;
  // A displayed-page point in user space, and back.
  std::function<std::expected<MeasurePoint, std::string>(const cos::Document&, PageIndex, MeasurePoint)> to_user;
  std::function<std::expected<MeasurePoint, std::string>(const cos::Document&, PageIndex, MeasurePoint)> to_view;
  // As to_view for many points of any pages, each page read once.
  std::function<std::vector<std::expected<MeasurePoint, std::string>>(
      const cos::Document&, std::span<const std::pair<PageIndex, MeasurePoint>>)>
      to_view_all;
  // The painted vector paths of a page that measurement points snap to.
  std::function<std::expected<measure::snap::Geometry, std::string>(const cos::Document&, PageIndex)> paths;
};

// --- Page marks and added content ---

struct MarksFeature {
  std::function<std::vector<commands::MarkKind>(const cos::Document&)> marks_present;
  std::function<std::vector<LibraryRecord>(const cos::Document&)> list_added;
};

// --- Hidden information ---

// One kind of hidden information with what the scan found of it.
struct HiddenFinding {
  // The kind's number (0 to 8), the order of every list of kinds, and the
  // number RemoveHiddenInfo takes.
  std::uint8_t kind = 0;
  // The id the tools name it by, and its label.
  std::string id;
  std::string label;
  std::uint64_t count = 0;
  friend bool operator==(const HiddenFinding&, const HiddenFinding&) = default;
};

struct RedactFeature {
  // The nine kinds in number order, zero counts included.
  std::function<std::vector<HiddenFinding>(const cos::Document&)> hidden_info;
};

// --- Signatures ---

struct TrustStore {
  std::vector<LibraryRecord> certificates;
};
using SharedTrustStore = std::shared_ptr<const TrustStore>;

struct SignatureInfo {
  std::string field;
  // The field carries a signature value.
  bool is_signed = false;
  LibraryRecord details;
};
using SharedSignatures = std::shared_ptr<const std::vector<SignatureInfo>>;

// The cached byte-range digests of one document.
using DigestCache = std::shared_ptr<void>;

struct SignaturesFeature {
  std::function<DigestCache()> new_digest_cache;
  // Validates with the session's clock (`now_secs`, seconds since 1970),
  // which judges signatures that carry no time of their own.
  std::function<std::vector<SignatureInfo>(const cos::Document&, const cos::SharedBuffer& bytes, const TrustStore&,
                                           const DigestCache&, std::int64_t now_secs)>
      list_cached;
  // After `before` was saved and read back as `after`: what the first cache
  // learnt of `before` that still holds for `after`, put into the second
  // (which may be the first).
  std::function<void(const DigestCache& from, const DigestCache& to, const cos::Document& before,
                     const cos::Document& after)>
      carry_candidates;
  // Signs the graph with a digital identity and the signing options (both
  // the signature library's own records), putting `signing_date` into the
  // options when their date is empty; the signed file's bytes, or the
  // signing error's display text.
  std::function<std::expected<cos::SharedBuffer, std::string>(const cos::Document&, const LibraryRecord& identity,
                                                              const LibraryRecord& options,
                                                              const std::string& signing_date)>
      sign;
};

// --- Document services: optimising and printing ---

// The bytes of an optimised file with the optimiser's report.
struct OptimizedBytes {
  cos::SharedBuffer bytes;
  LibraryRecord report;
  // The hidden-information items removed (the redaction library's list).
  LibraryRecord removed;
  // Objects merged as duplicates.
  std::uint64_t merged = 0;
};

// Whether a long job should go on; given the share done, 0 to 1.
using Progress = std::function<bool(double)>;

// Where an optimisation job is: starting (hidden information is removed
// next), at image `done` of `total`, cleaning up, merging identical objects
// next, writing the copy next.
struct OptimizeStage {
  enum class Kind : std::uint8_t { Starting, Images, CleanUp, Merging, Writing };
  Kind kind = Kind::Starting;
  std::uint64_t done = 0;
  std::uint64_t total = 0;

  // The share of the work done, 0 to 0.9.
  float fraction() const;
  friend bool operator==(const OptimizeStage&, const OptimizeStage&) = default;
};
// Answers true to go on, false to stop.
using OptimizeProgress = std::function<bool(const OptimizeStage&)>;

struct ServicesFeature {
  // Removes the listed kinds of hidden content (one byte each) from the
  // copy, optimises it with the settings, merges identical objects and
  // rewrites it in full with the modification date; the failure message, or
  // "cancelled" when `progress` says stop.
  std::function<std::expected<OptimizedBytes, std::string>(
      cos::Document copy, const LibraryRecord& settings, const std::vector<std::uint8_t>& kinds,
      const std::optional<std::string>& mod_date, const OptimizeProgress& progress)>
      optimize;
  // The print-ready PDF of the copy under the print settings, or the print
  // error's text.
  std::function<std::expected<cos::SharedBuffer, std::string>(cos::Document copy, const LibraryRecord& settings)>
      impose;
  // Whether text recognition's model can be found, and the shared
  // recogniser (engine::ocr::available and engine::ocr::engine).
  std::function<bool()> recognition_available;
  std::function<std::expected<std::shared_ptr<const ::tavrel::ocr::Ocr>, std::string>()> recognizer;
};

// --- Inspector and render pool ---

using Inspect = std::function<std::expected<DocInfo, OpenError>(const cos::SharedBuffer&, const cos::Credential&)>;

// The bytes a document's pages are drawn from: its file's own, or a copy in
// which the comments without an appearance have one. That copy costs about
// what a comment's appearance and its writing cost, for every such comment,
// so it is made when first asked for (from any thread, once) rather than
// when the document opens.
class DisplayBytes {
 public:
  DisplayBytes() = default;
  DisplayBytes(cos::SharedBuffer bytes);
  // Bytes that `make` gives when they are first asked for.
  static DisplayBytes deferred(std::function<cos::SharedBuffer()> make);

  const cos::SharedBuffer& get() const;
  operator const cos::SharedBuffer&() const { return get(); }
  explicit operator bool() const { return static_cast<bool>(get()); }
  // Whether they were made already (or given).
  bool made() const;
  // What gives them, for a reader on another thread.
  std::function<cos::SharedBuffer()> source() const;

  friend bool operator==(const DisplayBytes& a, const cos::SharedBuffer& b) { return a.get() == b; }

 private:
  Deferred<cos::SharedBuffer> bytes_;
};

// File bytes whose page tree was walked sound, and the pages found.
struct WalkedTree {
  cos::SharedBuffer bytes;
  std::size_t pages = 0;
};

// What a render pool is made from.
struct PoolRequest {
  DisplayBytes bytes;
  unsigned workers = 1;
  RenderConfig config;
  bool inline_mode = false;
  // When the bytes drawn are these, their tree need not be walked again.
  std::optional<WalkedTree> walked;
};
// The pool is held only by its document; releasing it ends its workers.
using RenderPoolHandle = std::shared_ptr<render::raster::RenderPool>;
using MakePool = std::function<RenderPoolHandle(const PoolRequest&)>;

// --- Edits performed by feature libraries ---

using EditRow = std::function<EditResult<>(cos::Document&, const Edit&, EditCtx&)>;

struct Features {
  Inspect inspect;
  MakePool make_pool;
  FormsFeature forms;
  XfaFeature xfa;
  ScriptsFeature scripts;
  AnnotationsFeature annotations;
  MeasureFeature measure;
  MarksFeature marks;
  RedactFeature redact;
  SignaturesFeature signatures;
  ServicesFeature services;
  // Indexed by the variant number; the engine's own variants are not looked up.
  std::array<EditRow, Edit::kVariants> rows;
  // The processor count the render pools are sized by; none: the system's.
  std::optional<unsigned> processors;

  // The inspector, the render pool, the page-organisation edits (rotating,
  // moving and inserting pages, document information), the form field list
  // with the tab-order and field-deletion edits, the comment edits that add
  // a comment and change its text, the link listing, address finder and
  // link edits, the page marks, measuring (the measurement queries and the
  // edits that add a measurement or a drawing scale), removing redaction
  // marks, the hidden-information scan with its removal and sanitising
  // edits, the edits of a page's own text and signing a document; no other
  // feature.
  static Features defaults();
};

}  // namespace tavrel::engine
