#include "engine/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "a11y_rows.h"
#include "annot_rows.h"
#include "data_rows.h"
#include "engine/marks.h"
#include "engine/signatures.h"
#include "flatten_rows.h"
#include "forms_rows.h"
#include "inspect/inspect.h"
#include "js_runner.h"
#include "measure_rows.h"
#include "object_layer.h"
#include "ocr_rows.h"
#include "optimizer.h"
#include "organize_rows.h"
#include "platform/memory.h"
#include "platform/thread.h"
#include "preflight_rows.h"
#include "printing.h"
#include "redact_rows.h"
#include "render/pool.h"
#include "text_rows.h"
#include "xfa_data.h"
#include "xfa_rows.h"

namespace tavrel::engine {

std::string DocId::debug(bool alternate) const {
  if (alternate) return fmt::format("DocId(\n    {},\n)", value);
  return fmt::format("DocId({})", value);
}

std::vector<std::string> Document::repair_log() const {
  if (!editor) return {};
  return editor->graph.repair_notes();
}

void note_warnings(std::vector<std::string>& list, const std::vector<std::string>& warnings) {
  for (const std::string& text : warnings) {
    if (std::find(list.begin(), list.end(), text) != list.end()) continue;
    if (list.size() >= kWarningLimit) continue;
    list.push_back(text);
  }
}

std::optional<WalkedTree> Document::walked_tree() const {
  cos::SharedBuffer bytes = walked_bytes.lock();
  if (!bytes) return std::nullopt;
  return WalkedTree{std::move(bytes), walked_pages};
}

void note_walked_tree(Document& doc, const DocInfo& info, const cos::SharedBuffer& bytes) {
  doc.walked_bytes.reset();
  if (info.sound_pages && bytes) {
    doc.walked_bytes = bytes;
    doc.walked_pages = *info.sound_pages;
  }
}

unsigned render_workers(unsigned processors) {
  if (processors == 0) processors = 4;
  return std::clamp(processors, 2u, 8u) - 1;
}

DisplayBytes::DisplayBytes(cos::SharedBuffer bytes) : bytes_(std::move(bytes)) {}

DisplayBytes DisplayBytes::deferred(std::function<cos::SharedBuffer()> make) {
  DisplayBytes out;
  out.bytes_ = Deferred<cos::SharedBuffer>::later(std::move(make));
  return out;
}

const cos::SharedBuffer& DisplayBytes::get() const { return bytes_.get(); }

bool DisplayBytes::made() const { return bytes_.made(); }

std::function<cos::SharedBuffer()> DisplayBytes::source() const {
  return [held = *this] { return held.get(); };
}

Features Features::defaults() {
  Features f;
  f.inspect = [](const cos::SharedBuffer& bytes, const cos::Credential& credential) {
    return inspect::inspect(bytes, credential);
  };
  f.make_pool = [](const PoolRequest& request) {
    render::raster::PoolOptions options;
    if (!request.bytes.made()) options.source = request.bytes.source();
    if (request.walked)
      options.interpreter =
          render::walked_interpreter(render::pdf_interpreter(), request.walked->bytes, request.walked->pages);
    const cos::SharedBuffer bytes = request.bytes.made() ? request.bytes.get() : nullptr;
    return std::make_shared<render::raster::RenderPool>(render::raster::RenderPool::with_mode(
        bytes, request.workers, request.config, request.inline_mode, std::move(options)));
  };
  plug_organize_rows(f);
  plug_forms(f);
  plug_scripts(f);
  plug_annot_rows(f);
  plug_flatten_rows(f);
  plug_measure(f);
  plug_marks(f);
  plug_signatures(f);
  plug_redact_rows(f);
  plug_data_rows(f);
  plug_text_rows(f);
  plug_ocr(f);
  plug_a11y_rows(f);
  plug_optimizer(f);
  plug_printing(f);
  plug_preflight_rows(f);
  plug_xfa(f);
  return f;
}

Session::Session() : Session(Features::defaults()) {}

Session::Session(Features features)
    : features_(std::move(features)), trusted_certificates_(std::make_shared<const TrustStore>()) {
  if (!features_.inspect) features_.inspect = Features::defaults().inspect;
}

Session::~Session() = default;

Document* Session::get(DocId id) {
  for (auto& doc : documents_)
    if (doc->id == id) return doc.get();
  return nullptr;
}

const Document* Session::get(DocId id) const {
  for (const auto& doc : documents_)
    if (doc->id == id) return doc.get();
  return nullptr;
}

void Session::close(DocId id) {
  auto it = std::find_if(documents_.begin(), documents_.end(), [&](const auto& doc) { return doc->id == id; });
  if (it != documents_.end()) documents_.erase(it);
}

unsigned Session::workers() const {
  return render_workers(features_.processors.value_or(std::thread::hardware_concurrency()));
}

std::optional<std::int64_t> Session::clock_secs() const {
  std::int64_t secs = dates_.secs_as_read();
  if (secs < 0) return std::nullopt;
  return secs;
}

std::optional<std::string> Session::now_pdf_date() const {
  auto secs = clock_secs();
  if (!secs) return std::nullopt;
  return pdf_date(*secs);
}

void Session::rebuild_pool(Document& doc) {
  if (!features_.make_pool) {
    doc.pool = nullptr;
    return;
  }
  // The old pool is released once the new one is in place.
  RenderPoolHandle old = std::move(doc.pool);
  PoolRequest request{doc.display_bytes, workers(), doc.render_config, false, std::nullopt};
  request.walked = doc.walked_tree();
  doc.pool = features_.make_pool(request);
}

DisplayBytes Session::display_bytes(const cos::Document* graph, const cos::SharedBuffer& fallback) const {
  if (!graph || !features_.annotations.with_missing_appearances) return fallback;
  // Of the graph as it is now: a change makes display bytes of its own.
  return DisplayBytes::deferred([with_missing = features_.annotations.with_missing_appearances,
                                 graph = std::make_shared<const cos::Document>(graph->clone()), fallback] {
    try {
      auto copy = with_missing(*graph);
      if (!copy) return fallback;
      auto written = write_update(*copy, std::nullopt);
      return written ? *written : fallback;
    } catch (...) {
      // Drawn as the file is, comments without an appearance left out.
      return fallback;
    }
  });
}

LinkList Session::link_list(const cos::Document& graph) const {
  if (!features_.annotations.links) return {};
  return LinkList::later(
      [links = features_.annotations.links, graph = std::make_shared<const cos::Document>(graph.clone())] {
        try {
          return links(*graph);
        } catch (...) {
          // As a document whose links cannot be read.
          return std::vector<LinkItem>();
        }
      });
}

SharedFields Session::list_fields(const cos::Document& graph, std::size_t* adopted) const {
  FieldList list;
  if (features_.forms.fields_with_adopted) list = features_.forms.fields_with_adopted(graph);
  if (features_.xfa.mark_script_buttons) features_.xfa.mark_script_buttons(graph, list.fields);
  if (adopted) *adopted = list.adopted;
  return std::make_shared<const std::vector<FormField>>(std::move(list.fields));
}

std::vector<SignatureInfo> Session::validate(const Document& doc, const cos::SharedBuffer& bytes) const {
  if (!doc.editor || !features_.signatures.list_cached) return {};
  const TrustStore& store = doc.trusted_certificates ? *doc.trusted_certificates : *trusted_certificates_;
  return features_.signatures.list_cached(doc.editor->graph, bytes, store, doc.digest_cache, now_secs());
}

// --- Opening ---

std::expected<DocId, OpenError> Session::open(std::string name, std::optional<std::filesystem::path> path,
                                              cos::SharedBuffer bytes, std::optional<std::string> password) {
  auto result = guard([&] { return open_unguarded(std::move(name), std::move(path), bytes, std::move(password)); });
  if (!result)
    return std::unexpected(OpenError::not_pdf(fmt::format("reading it failed unexpectedly ({})", result.error())));
  return std::move(*result);
}

std::expected<DocId, OpenError> Session::open_like(std::string name, std::optional<std::filesystem::path> path,
                                                   cos::SharedBuffer bytes, const Document& source) {
  render::Encryption encryption = source.render_config.encryption;
  if (!encryption) return open(std::move(name), std::move(path), std::move(bytes), source.password);
  auto result = guard(
      [&] { return open_unguarded(std::move(name), std::move(path), bytes, std::nullopt, std::move(encryption)); });
  if (!result)
    return std::unexpected(OpenError::not_pdf(fmt::format("reading it failed unexpectedly ({})", result.error())));
  return std::move(*result);
}

namespace {

// What a reopening after a change replaces: the overview, the bytes and the
// object graph.
struct Current {
  DocInfo info;
  cos::SharedBuffer bytes;
  std::optional<cos::Document> graph;
};

// "a, b, c, d, e and 3 more": at most five names.
std::string some_names(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < 5; ++i) {
    if (i) list += ", ";
    list += names[i];
  }
  if (names.size() > 5) list += fmt::format(" and {} more", names.size() - 5);
  return list;
}

}  // namespace

// The state the open steps hand on to each other.
struct Session::Opening {
  // As the caller gave it.
  std::optional<std::string> password;
  // The password text that opened the file (the object layer's accepted
  // bytes when the given text was not taken as it is).
  std::optional<std::string> password_used;
  // The encryption set in this session that reads the bytes instead.
  render::Encryption encryption;
  Current current;

  cos::Credential credential() const {
    return encryption ? cos::Credential::of_encryption(encryption) : cos::Credential(password);
  }
  // Why the file could not be read for editing.
  std::optional<std::string> unreadable;
  // The modification date of rewrites made while opening.
  std::optional<std::string> mod_date;
  std::optional<XfaReport> layout;
  JsOutput script_output;
  bool ran_too_long = false;
  std::optional<XfaTemplate> kept_template;
};

struct Session::GraphReads {
  SharedFields fields;
  std::size_t adopted = 0;
  std::vector<commands::MarkKind> marks;
  std::vector<LibraryRecord> added;
  DigestCache digest_cache;
  std::vector<SignatureInfo> signatures;
};

std::expected<DocId, OpenError> Session::open_unguarded(std::string name, std::optional<std::filesystem::path> path,
                                                        cos::SharedBuffer bytes, std::optional<std::string> password,
                                                        render::Encryption encryption) {
  Opening opening;
  opening.password = std::move(password);
  opening.encryption = std::move(encryption);
  opening.current.bytes = std::move(bytes);
  parse_for_editing(opening);
  // The overview (read from the bytes), the page data and the signatures
  // (read from the object graph) need nothing of each other, and on a file
  // of many annotations each takes a good part of the opening: they are
  // read side by side. What the graph gave serves only while the steps of
  // an XFA form leave the graph as it was read.
  const cos::SharedBuffer source = opening.current.bytes;
  const std::optional<cos::Document>& parsed = opening.current.graph;
  const std::size_t notes = parsed ? parsed->repair_notes().size() : 0;
  std::expected<void, OpenError> inspected;
  GraphReads reads;
  std::atomic<std::size_t> graph_reads{3};
  platform::run_parallel(parsed ? 4 : 1, 4, [&](std::size_t task) {
    if (task == 0) {
      inspected = inspect_source(opening);
      // The overview's reading is let go by now: given back too, before
      // the graph reads that run on make their lists.
      platform::give_back_freed();
    } else {
      read_graph(reads, *parsed, source, task);
      // The objects the reads loaded (every page and field of a large file)
      // are let go when the last one ends: what they found is kept, and a
      // tool loads what it needs again.
      if (graph_reads.fetch_sub(1) == 1) parsed->forget_loaded();
      // What this read let go goes back to the system rather than staying
      // held beside the overview still being read.
      platform::give_back_freed();
    }
  });
  if (!inspected) return std::unexpected(inspected.error());
  opening.mod_date = now_pdf_date();
  open_xfa_form(opening);
  run_opening_scripts(opening);
  const bool same_graph = parsed && opening.current.bytes == source;
  std::unique_ptr<Document> doc = new_document(std::move(name), std::move(path), opening);
  attach_graph(*doc, opening);
  doc->display_bytes = display_bytes(doc->editor ? &doc->editor->graph : nullptr, doc->bytes);
  rebuild_pool(*doc);
  read_page_data(*doc, same_graph ? &reads : nullptr);
  // A repair noted after the signatures were read would have kept the
  // digest cache from storing what it found: they are read again.
  const bool notes_kept = doc->editor && doc->editor->graph.repair_notes().size() == notes;
  read_signatures(*doc, same_graph && notes_kept ? &reads : nullptr);
  finish_opening(*doc, opening);
  return register_document(std::move(doc));
}

// The object graph for editing; a file the object layer cannot read still
// opens for viewing, with the reason kept.
void Session::parse_for_editing(Opening& opening) const {
  const cos::SharedBuffer& bytes = opening.current.bytes;
  auto parsed = guard([&] { return cos::Document::open_with_stream_limit(bytes, opening.credential(), kDecodeBound); });
  if (!parsed)
    opening.unreadable = "the document structure could not be read for editing";
  else if (!*parsed)
    opening.unreadable = parsed->error().display();
  else
    opening.current.graph.emplace(std::move(**parsed));
}

// The overview, retried with the password bytes the object layer accepted
// when the inspector refuses the given text.
std::expected<void, OpenError> Session::inspect_source(Opening& opening) const {
  const cos::SharedBuffer& bytes = opening.current.bytes;
  opening.password_used = opening.password;
  auto inspected = features_.inspect(bytes, opening.credential());
  if (!inspected) {
    if (inspected.error().kind() != OpenError::Kind::WrongPassword || opening.encryption)
      return std::unexpected(inspected.error());
    const std::optional<cos::Document>& graph = opening.current.graph;
    std::optional<std::string> accepted = graph ? accepted_password(*graph) : std::nullopt;
    if (!accepted) return std::unexpected(OpenError::wrong_password());
    std::string text = password_text(*accepted);
    inspected = features_.inspect(bytes, text);
    if (!inspected) return std::unexpected(inspected.error());
    opening.password_used = std::move(text);
  }
  opening.current.info = std::move(*inspected);
  return {};
}

// Writes a changed copy of the graph as an update and reads the result back
// as the document being opened.
std::expected<void, std::string> Session::reopen(Opening& opening, const cos::Document& copy) const {
  auto written = write_update(copy, opening.mod_date);
  if (!written) return std::unexpected(written.error());
  auto info =
      features_.inspect(*written, opening.encryption ? opening.credential() : cos::Credential(opening.password_used));
  if (!info) return std::unexpected(info.error().display());
  auto parsed = cos::Document::open_with_stream_limit(*written, opening.credential(), kDecodeBound);
  if (!parsed) return std::unexpected(parsed.error().display());
  opening.current = Current{std::move(*info), *written, std::move(*parsed)};
  return {};
}

// A dynamic XFA form without a layout of its own is laid out; a static one,
// or one laid out before, takes its field values from its XFA data.
void Session::open_xfa_form(Opening& opening) {
  const Current& current = opening.current;
  const XfaFeature& xfa = features_.xfa;
  if (!current.info.xfa || !current.graph) return;
  bool as_static = !*current.info.xfa;
  if (!as_static) {
    if (xfa.existing_layout && xfa.existing_layout(*current.graph))
      as_static = true;
    else if (xfa.render_into)
      lay_out_xfa(opening);
  }
  if (as_static) {
    if (xfa.existing_layout) opening.layout = xfa.existing_layout(*opening.current.graph);
    apply_xfa_data(opening);
  }
}

void Session::lay_out_xfa(Opening& opening) {
  std::expected<void, std::string> laid_out = std::unexpected(std::string());
  std::optional<XfaReport> report;
  {
    cos::Document copy = opening.current.graph->clone();
    auto run = guard([&] { return features_.xfa.render_into(copy); });
    if (!run) {
      laid_out = std::unexpected(fmt::format("laying it out failed unexpectedly ({})", run.error()));
    } else if (!*run) {
      laid_out = std::unexpected(run->error());
    } else {
      report = std::move(**run);
      if (auto redrawn = xfa_redraw(features_, copy); !redrawn)
        laid_out = std::unexpected(redrawn.error());
      else
        laid_out = reopen(opening, copy);
    }
  }
  if (laid_out) {
    opening.layout = std::move(report);
  } else {
    opening.current.info.warnings.push_back(
        fmt::format("This dynamic XFA form could not be laid out: {}", laid_out.error()));
  }
}

void Session::apply_xfa_data(Opening& opening) {
  std::vector<std::string> changed;
  std::optional<cos::Document> copy;
  auto applied = guard([&] {
    copy.emplace(opening.current.graph->clone());
    auto data = xfa_field_data(features_, *copy);
    FieldList fields;
    if (features_.forms.fields_with_adopted) fields = features_.forms.fields_with_adopted(*copy);
    std::vector<XfaDataValue> values;
    if (features_.xfa.read_values) values = features_.xfa.read_values(*copy, data);
    changed = xfa_values_from_datasets(features_, *copy, fields.fields, values);
  });
  std::optional<std::string> failure;
  if (!applied) {
    failure = fmt::format("reading its data failed unexpectedly ({})", applied.error());
  } else if (!changed.empty()) {
    if (auto reopened = reopen(opening, *copy); !reopened) {
      failure = reopened.error();
    } else {
      opening.current.info.warnings.push_back(
          fmt::format("{} form field value{} were taken from this form's XFA data (filled in by another viewer): {}",
                      changed.size(), changed.size() == 1 ? "" : "s", some_names(changed)));
    }
  }
  if (failure)
    opening.current.info.warnings.push_back(
        fmt::format("The values in this form's XFA data could not be applied: {}", *failure));
}

// The initialize and docReady scripts of a laid-out XFA form, on a copy that
// is reopened when they changed it.
void Session::run_opening_scripts(Opening& opening) {
  const XfaFeature& xfa = features_.xfa;
  if (!opening.layout || !opening.current.graph || !xfa.template_of) return;
  auto parsed = xfa.template_of(*opening.current.graph);
  if (parsed && xfa.has_scripts && xfa.has_scripts(*parsed)) opening.kept_template = *parsed;
  if (scripts_off || !opening.kept_template || !xfa.runner) return;
  JsOutput& collected = opening.script_output;
  const std::size_t errors_before = collected.errors.size();
  const std::size_t notices_before = collected.notices.size();
  std::optional<cos::Document> copy;
  std::optional<XfaChanges> changes;
  std::optional<std::string> error;
  auto ran = guard([&] {
    copy.emplace(opening.current.graph->clone());
    auto runner = xfa.runner(*copy, *opening.kept_template, collected, std::chrono::milliseconds(3000));
    if (!runner) return;
    std::vector<XfaRunner::Event> events;
    for (auto& event : runner->live_events())
      if (event.activity == "initialize" || event.activity == "docReady") events.push_back(event);
    for (const auto& event : events) {
      auto result = runner->run(event, std::string());
      if (!result) {
        error = result.error();
        break;
      }
    }
    if (!error) {
      if (auto calc = runner->calculates(); !calc) error = calc.error();
    }
    if (!error) {
      if (auto finished = runner->finish(); !finished)
        error = finished.error();
      else
        changes = *finished;
    }
    opening.ran_too_long = runner->ran_too_long();
  });
  if (!ran) error = fmt::format("its scripts failed unexpectedly ({})", ran.error());
  if (error) {
    collected.notices.push_back(fmt::format("The form's scripts could not run: {}", *error));
  } else if (copy && !copy->overlay().empty()) {
    if (auto reopened = reopen(opening, *copy); !reopened) {
      collected.notices.push_back(fmt::format("The form's scripts could not be applied: {}", reopened.error()));
    } else if (changes && !changes->all_zero()) {
      opening.current.info.warnings.push_back(fmt::format(
          "This form's scripts changed it on opening ({}); saving keeps those changes", changes->describe()));
    }
  }
  // What failed or was stopped is the opened form's news too, not only its
  // script console's.
  auto& warnings = opening.current.info.warnings;
  warnings.insert(warnings.end(), collected.errors.begin() + static_cast<std::ptrdiff_t>(errors_before),
                  collected.errors.end());
  warnings.insert(warnings.end(), collected.notices.begin() + static_cast<std::ptrdiff_t>(notices_before),
                  collected.notices.end());
}

// The document with its name, source, password and render settings.
std::unique_ptr<Document> Session::new_document(std::string name, std::optional<std::filesystem::path> path,
                                                Opening& opening) const {
  RenderConfig config;
  if (opening.password_used) config.password = std::make_shared<const std::string>(*opening.password_used);
  config.encryption = opening.encryption;
  config.layers = std::make_shared<const std::vector<LayerChoice>>();

  auto doc = std::unique_ptr<Document>(new Document());
  doc->name = std::move(name);
  doc->path = std::move(path);
  doc->password = opening.password_used;
  doc->render_config = config;
  doc->bytes = opening.current.bytes;
  note_walked_tree(*doc, opening.current.info, doc->bytes);
  doc->trusted_certificates = trusted_certificates_;
  doc->forms = &features_.forms;
  doc->annotations = &features_.annotations;
  doc->measure = &features_.measure;
  doc->redact = &features_.redact;
  doc->xfa_layout = std::move(opening.layout);
  return doc;
}

// The object graph with its keys, or why there is none.
void Session::attach_graph(Document& doc, Opening& opening) const {
  if (opening.current.graph && opening.current.info.page_tree_rebuilt) {
    opening.current.graph->note_repair(std::string(render::kRebuiltPageTreeNote));
  }
  if (opening.current.graph) {
    Keys keys{opening.password_used, opening.password};
    keys.encryption = opening.encryption;
    doc.editor.emplace(Editor{std::move(*opening.current.graph), {}, {}, std::move(keys)});
  } else {
    doc.unreadable = opening.unreadable;
  }
}

// Part 1: the form fields; part 2: the page marks and added content;
// part 3: the signatures, with a digest cache of their own.
void Session::read_graph(GraphReads& reads, const cos::Document& graph, const cos::SharedBuffer& bytes,
                         std::size_t part) const {
  if (part == 1) {
    reads.fields = list_fields(graph, &reads.adopted);
  } else if (part == 2) {
    if (features_.marks.marks_present) reads.marks = features_.marks.marks_present(graph);
    if (features_.marks.list_added) reads.added = features_.marks.list_added(graph);
  } else if (part == 3) {
    if (features_.signatures.new_digest_cache) reads.digest_cache = features_.signatures.new_digest_cache();
    if (features_.signatures.list_cached)
      reads.signatures =
          features_.signatures.list_cached(graph, bytes, *trusted_certificates_, reads.digest_cache, now_secs());
  }
}

// Form fields (noting those the form's list omits), page marks and added
// content: as `read` holds them, else read now; the links when asked for.
void Session::read_page_data(Document& doc, GraphReads* read) const {
  if (!doc.editor) {
    doc.fields = std::make_shared<const std::vector<FormField>>();
    return;
  }
  cos::Document& graph = doc.editor->graph;
  GraphReads now;
  if (!read) {
    read_graph(now, graph, doc.bytes, 1);
    read_graph(now, graph, doc.bytes, 2);
    read = &now;
  }
  doc.fields = std::move(read->fields);
  if (read->adopted == 1)
    graph.note_repair("the form's /Fields list omits 1 field; it was read from the page annotations");
  else if (read->adopted > 1)
    graph.note_repair(fmt::format("the form's /Fields list omits {} fields; they were read from the page annotations",
                                  read->adopted));
  doc.marks = std::move(read->marks);
  doc.added = std::move(read->added);
  doc.links = link_list(graph);
}

void Session::read_signatures(Document& doc, GraphReads* read) const {
  doc.digest_source = doc.bytes;
  if (read) {
    doc.digest_cache = std::move(read->digest_cache);
    doc.signatures = std::make_shared<const std::vector<SignatureInfo>>(std::move(read->signatures));
    return;
  }
  if (features_.signatures.new_digest_cache) doc.digest_cache = features_.signatures.new_digest_cache();
  doc.signatures = std::make_shared<const std::vector<SignatureInfo>>(validate(doc, doc.bytes));
}

namespace {

// Whether `bytes` begin with all of `prefix`, compared a piece at a time and
// each piece given back to the system after, so that comparing the update
// of a large file with the file does not keep both in memory.
bool begins_with(const cos::ByteStore& bytes, const cos::ByteStore& prefix) {
  if (bytes.size() < prefix.size()) return false;
  constexpr std::size_t kPiece = std::size_t{32} << 20;
  for (std::size_t at = 0; at < prefix.size(); at += kPiece) {
    const std::size_t n = std::min(kPiece, prefix.size() - at);
    const bool same = std::memcmp(bytes.data() + at, prefix.data() + at, n) == 0;
    bytes.release(at, at + n);
    prefix.release(at, at + n);
    if (!same) return false;
  }
  return true;
}

}  // namespace

void Session::renew_digest_cache(Document& doc, const cos::SharedBuffer& bytes) const {
  if (!bytes || bytes == doc.digest_source) return;
  const cos::SharedBuffer& source = doc.digest_source;
  // The cache holds only what signatures were checked with: without them
  // there is nothing to keep, and nothing of a large file need be read.
  const bool signatures = doc.signatures && !doc.signatures->empty();
  const bool extends = signatures && source && begins_with(*bytes, *source);
  if (extends) return;
  if (features_.signatures.new_digest_cache) doc.digest_cache = features_.signatures.new_digest_cache();
  doc.digest_source = bytes;
}

// The overview, the kept script template and what the opening scripts and
// an XFA form's opening reported. Done before the document is registered,
// so that nothing half-made is ever seen.
void Session::finish_opening(Document& doc, Opening& opening) const {
  doc.info = std::move(opening.current.info);
  if (!opening.ran_too_long) doc.xfa_template = std::move(opening.kept_template);
  doc.js_output.append(std::move(opening.script_output));
  if (opening.ran_too_long) {
    std::string notice =
        "A script of this form ran too long and was abandoned; the form's scripts are off for this document "
        "(reopen it to run them again)";
    doc.info.warnings.push_back(notice);
    doc.js_output.notices.push_back(std::move(notice));
  }
  if (doc.info.xfa) note_warnings(doc.warnings, doc.info.warnings);
}

DocId Session::register_document(std::unique_ptr<Document> doc) {
  doc->id = DocId{next_id_ + 1};
  documents_.push_back(std::move(doc));
  ++next_id_;
  return documents_.back()->id;
}

}  // namespace tavrel::engine
