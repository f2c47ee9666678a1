// Saving: the engine turns a document into the bytes of a file and, once the
// caller has written them, takes them as the document's new base. Around that
// cycle: recovery snapshots, revert, earlier revisions, signing, and the
// finished bytes of optimising and printing.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "cos/document.h"
#include "cos/writer.h"
#include "engine/session.h"
#include "model/page.h"
#include "object_layer.h"
#include "optimize/optimize.h"
#include "platform/text.h"

namespace tavrel::engine {
namespace {

// The display name of a saved file: its final component, or the whole path
// when it has none (a root).
std::string name_of(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  // "dir/" names "dir", as a user reads it.
  while (!p.has_filename() && p.has_relative_path() && p != p.parent_path()) p = p.parent_path();
  std::string last = p.filename().string();
  if (last.empty() || last == "." || last == "..") last = path.string();
  return platform::utf8_lossy(last);
}

// A document drawn from a copy with a rebuilt page tree is written anew
// with that tree, so that the file holds the pages it showed for every
// reader; none for any other, which is written as it stands.
std::optional<cos::Document> as_shown(const Document& doc) {
  if (!doc.info.page_tree_rebuilt) return std::nullopt;
  cos::Document flat = doc.editor->graph.clone();
  if (!model::lay_pages_flat(flat)) return std::nullopt;
  return flat;
}

bool printing_refused(const cos::Document& graph) {
  auto permissions = opening_permissions(graph);
  return permissions && !permissions->owner && (permissions->bits & 4u) == 0;
}

}  // namespace

float OptimizeStage::fraction() const {
  switch (kind) {
    case Kind::Starting: return 0.0f;
    case Kind::Images:
      if (total == 0) return 0.8f;
      return static_cast<float>(0.05 + 0.75 * static_cast<double>(std::min(done, total)) / static_cast<double>(total));
    case Kind::CleanUp: return 0.8f;
    case Kind::Merging: return 0.85f;
    case Kind::Writing: return 0.9f;
  }
  return 0.0f;
}

std::expected<OptimizedBytes, std::string> OptimizeJob::work(const OptimizeProgress& progress) {
  if (!services.optimize) return std::unexpected(std::string("optimizing isn't available in this build"));
  return services.optimize(std::move(graph), settings, kinds, mod_date, progress);
}

EditResult<cos::SharedBuffer> Session::save_bytes(DocId id) const {
  const Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!doc->editor) return doc->bytes;
  const cos::Document& graph = doc->editor->graph;
  // Nothing edited: the very bytes it was read from.
  if (unedited(graph)) return graph.source();
  const std::optional<cos::Document> shown = cos::writer::rewrites_in_full(graph) ? as_shown(*doc) : std::nullopt;
  auto written = write_update(shown ? *shown : graph, now_pdf_date());
  if (!written) return std::unexpected(EditError::write_failed(written.error()));
  return *written;
}

EditResult<cos::SharedBuffer> Session::save_full_bytes(DocId id) const {
  const Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (doc->is_signed()) return std::unexpected(EditError(EditError::Kind::SignedRewrite));
  if (!doc->editor) return std::unexpected(EditError::not_editable(doc->unreadable.value_or("")));
  const std::optional<cos::Document> shown = as_shown(*doc);
  return write_new(shown ? *shown : doc->editor->graph);
}

EditResult<std::uint64_t> Session::save_full_to(DocId id, int fd) const {
  const Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (doc->is_signed()) return std::unexpected(EditError(EditError::Kind::SignedRewrite));
  if (!doc->editor) return std::unexpected(EditError::not_editable(doc->unreadable.value_or("")));
  const std::optional<cos::Document> shown = as_shown(*doc);
  auto written = write_rewrite_to(shown ? *shown : doc->editor->graph, now_pdf_date(), fd);
  if (!written) return std::unexpected(EditError::write_failed(written.error()));
  return *written;
}

EditResult<cos::SharedBuffer> Session::checked_bytes(DocId id, bool full) const {
  auto bytes = full ? save_full_bytes(id) : save_bytes(id);
  if (!bytes) return bytes;
  if (auto reopened = reopen_saved(id, *bytes); !reopened) return std::unexpected(reopened.error());
  return bytes;
}

EditResult<cos::SharedBuffer> Session::write_new(const cos::Document& doc) const {
  auto written = write_rewrite(doc, now_pdf_date());
  if (!written) return std::unexpected(EditError::write_failed(written.error()));
  return *written;
}

EditResult<Session::Reopened> Session::reopen_saved(DocId id, const cos::SharedBuffer& written) const {
  const Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  // A document read only as bytes is saved as those bytes: nothing to read back.
  if (!doc->editor) return Reopened{std::nullopt, {}};
  auto parsed = cos::Document::open_with_stream_limit(written, reader_of(doc->editor->keys), kDecodeBound);
  if (!parsed) return std::unexpected(EditError::reopen_failed(parsed.error().display()));
  auto inspected = features_.inspect(written, doc->credential());
  if (!inspected) return std::unexpected(EditError::reopen_failed(inspected.error().display()));
  return Reopened{std::move(*parsed), std::move(*inspected)};
}

EditResult<> Session::mark_saved(DocId id, cos::SharedBuffer written, std::optional<std::filesystem::path> path) {
  auto reopened = reopen_saved(id, written);
  if (!reopened) return std::unexpected(reopened.error());
  return mark_saved(id, std::move(written), std::move(path), std::move(*reopened));
}

EditResult<> Session::mark_saved(DocId id, cos::SharedBuffer written, std::optional<std::filesystem::path> path,
                                 Reopened reopened) {
  Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  std::optional<DocInfo> inspected;
  if (doc->editor && !reopened.graph)
    return std::unexpected(EditError::reopen_failed("the saved file was not read back"));
  std::optional<cos::Document> before;
  if (doc->editor) {
    // The states before the save are read again only by an undo: what they
    // loaded goes before the saved file is taken, so that a large document
    // is not held twice.
    doc->editor->graph.forget_loaded();
    before.emplace(std::exchange(doc->editor->graph, std::move(*reopened.graph)));
    doc->editor->page_tree.reset();
    // Every state is read by its encryption's key: the passwords set in
    // this session go with the save, from each step that shares them.
    Editor& editor = *doc->editor;
    if (editor.keys.set_password) editor.keys.set_password->reset();
    for (const std::vector<UndoEntry>* steps : {&editor.undo, &editor.redo})
      for (const UndoEntry& step : *steps)
        if (step.keys.set_password) step.keys.set_password->reset();
    inspected = std::move(reopened.info);
  }
  if (path) {
    doc->name = name_of(*path);
    doc->path = std::move(path);
  }
  doc->modified = false;
  ++doc->revision;
  // The time-stamp candidates found before the save hold for the saved
  // update but for the objects it wrote: only those are read again.
  const DigestCache used = doc->digest_cache;
  renew_digest_cache(*doc, written);
  if (before && features_.signatures.carry_candidates)
    features_.signatures.carry_candidates(used, doc->digest_cache, *before, doc->editor->graph);
  before.reset();
  return refresh(*doc, std::move(inspected));
}

EditResult<> Session::mark_signed(DocId id, cos::SharedBuffer written, std::optional<std::filesystem::path> path) {
  if (auto saved = mark_saved(id, std::move(written), std::move(path)); !saved) return saved;
  Document* doc = get(id);
  if (doc->editor) {
    doc->editor->undo.clear();
    doc->editor->redo.clear();
  }
  return {};
}

void Session::mark_recovered(DocId id, std::optional<std::filesystem::path> path) {
  Document* doc = get(id);
  if (!doc) return;
  doc->path = std::move(path);
  doc->modified = true;
  ++doc->revision;
  doc->snapshot_revision = doc->revision;
}

std::vector<RecoverySnapshot> Session::autosave_snapshots() {
  std::vector<RecoverySnapshot> snapshots;
  for (auto& doc : documents_) {
    if (!doc->modified || doc->revision == doc->snapshot_revision) continue;
    doc->snapshot_revision = doc->revision;
    bool encrypted = doc->info.encrypted;
    if (doc->editor) {
      const auto& handlers = doc->editor->graph.handlers();
      encrypted = encrypted || handlers[0] || handlers[1];
    }
    snapshots.push_back(RecoverySnapshot{doc->name, doc->path, doc->bytes, doc->id, encrypted});
  }
  return snapshots;
}

EditResult<> Session::revert(DocId id) {
  Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!doc->editor) return std::unexpected(EditError::not_editable(doc->unreadable.value_or("")));
  Editor& editor = *doc->editor;

  // The file may be encrypted with a password that only an older state knew.
  std::vector<const Keys*> candidates{&editor.keys};
  for (auto it = editor.undo.rbegin(); it != editor.undo.rend(); ++it) candidates.push_back(&it->keys);
  const Keys none;
  candidates.push_back(&none);

  const cos::SharedBuffer saved = editor.graph.source();
  for (const Keys* keys : candidates) {
    auto parsed = cos::Document::open_with_stream_limit(saved, reader_of(*keys), kDecodeBound);
    if (!parsed) continue;
    Keys winner = *keys;
    editor.graph = std::move(*parsed);
    editor.page_tree.reset();
    editor.keys = std::move(winner);
    editor.undo.clear();
    editor.redo.clear();
    adopt_keys(*doc);
    doc->modified = false;
    ++doc->revision;
    return refresh(*doc);
  }
  return std::unexpected(EditError::reopen_failed("the saved file can't be opened"));
}

std::expected<DocId, std::string> Session::open_revision(DocId id, std::size_t revision) {
  const Document* doc = get(id);
  if (!doc) return std::unexpected(std::string("no such document"));
  const std::vector<std::uint64_t> ends = doc->revision_ends();
  if (revision == 0 || revision > ends.size())
    return std::unexpected(fmt::format("the document has {} revision(s)", ends.size()));
  // Updates are only ever appended: a prefix is the file as it was then.
  const std::size_t length = std::min<std::uint64_t>(doc->bytes->size(), ends[revision - 1]);
  auto bytes = std::make_shared<const cos::Buffer>(doc->bytes->begin(), doc->bytes->begin() + length);
  std::string_view stem = doc->name;
  while (stem.ends_with(".pdf")) stem.remove_suffix(4);
  std::string name = fmt::format("{} (revision {}).pdf", stem, revision);
  auto opened = open_like(std::move(name), std::nullopt, std::move(bytes), *doc);
  if (!opened) return std::unexpected(opened.error().display());
  return *opened;
}

EditResult<cos::SharedBuffer> Session::sign(DocId id, const LibraryRecord& identity, const LibraryRecord& options) {
  const Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!doc->editor) return std::unexpected(EditError::not_editable(doc->unreadable.value_or("")));
  if (!features_.signatures.sign) return std::unexpected(EditError::failed("signing isn't available in this build"));
  auto signed_bytes = features_.signatures.sign(doc->editor->graph, identity, options, signing_date());
  if (!signed_bytes) return std::unexpected(EditError::sign(signed_bytes.error()));
  return *signed_bytes;
}

EditResult<OptimizeJob> Session::optimize_job(DocId id, LibraryRecord settings, std::vector<std::uint8_t> kinds) const {
  const Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (doc->is_signed()) return std::unexpected(EditError(EditError::Kind::SignedRewrite));
  if (!doc->editor) return std::unexpected(EditError::not_editable(doc->unreadable.value_or("")));
  return OptimizeJob{doc->editor->graph.clone(), std::move(settings), std::move(kinds), now_pdf_date(),
                     features_.services};
}

EditResult<OptimizedBytes> Session::optimized_bytes(DocId id, LibraryRecord settings, std::vector<std::uint8_t> kinds) {
  auto job = optimize_job(id, std::move(settings), std::move(kinds));
  if (!job) return std::unexpected(job.error());
  auto result = job->work([](const OptimizeStage&) { return true; });
  if (!result) return std::unexpected(EditError(EditError::Kind::Optimize, result.error()));
  return std::move(*result);
}

EditResult<std::pair<cos::SharedBuffer, std::uint64_t>> Session::reduced_bytes(DocId id) {
  auto optimized = optimized_bytes(id, optimize::OptimizeSettings{}, {});
  if (!optimized) return std::unexpected(optimized.error());
  return std::pair{optimized->bytes, optimized->merged};
}

EditResult<cos::SharedBuffer> Session::print_pdf(DocId id, const LibraryRecord& settings) const {
  const Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  std::optional<cos::Document> copy;
  if (doc->editor) {
    if (printing_refused(doc->editor->graph)) return std::unexpected(EditError::not_permitted("printing"));
    copy.emplace(doc->editor->graph.clone());
  } else {
    auto parsed = cos::Document::open_with_stream_limit(doc->bytes, doc->password, kDecodeBound);
    if (!parsed) return std::unexpected(EditError::write_failed(parsed.error().display()));
    // A document not edited yet is refused by the same permissions.
    if (printing_refused(*parsed)) return std::unexpected(EditError::not_permitted("printing"));
    copy.emplace(std::move(*parsed));
  }
  if (!features_.services.impose) return std::unexpected(EditError::failed("printing isn't available in this build"));
  auto imposed = features_.services.impose(std::move(*copy), settings);
  if (!imposed) return std::unexpected(EditError(EditError::Kind::Message, imposed.error()));
  return *imposed;
}

}  // namespace tavrel::engine
