// Applying edits: each runs on a clone of the object graph and is committed
// only when it succeeded, as one undoable step.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "annot_rows.h"
#include "cos/document.h"
#include "engine/edit_ctx.h"
#include "engine/edit_job.h"
#include "engine/secrets.h"
#include "engine/session.h"
#include "forms/listing.h"
#include "forms_rows.h"
#include "object_layer.h"
#include "organize/pages.h"
#include "platform/secret.h"
#include "platform/text.h"
#include "xfa_data.h"

namespace tavrel::engine {
namespace {

constexpr std::string_view kScriptsStopped =
    "A script of this form ran too long and was abandoned; the form's scripts are off for this document (reopen it "
    "to run them again)";

// Flattening the fields drops /XFA: the flat page is then the form, so no
// data or field script goes back into it.
bool keeps_xfa(const cos::Document& work) {
  const forms::FormDict form = forms::acroform(work);
  return form && form->get("XFA");
}

EditResult<> protect(cos::Document& doc, const Protection& protection, EditCtx& ctx) {
  if (auto valid = protection.validate(); !valid) return valid;
  EncryptionRequest request;
  request.random = ctx.entropy();
  auto second = ctx.entropy();
  request.user_password = protection.open_password.value_or("");
  if (protection.permissions_password) {
    request.owner_password = *protection.permissions_password;
  } else {
    request.owner_password.reserve(64);
    for (std::uint8_t b : second) request.owner_password += fmt::format("{:02x}", b);
  }
  request.permissions = static_cast<std::uint32_t>(protection.permission_bits());
  request.method = protection.method;
  request.encrypt_metadata = protection.encrypt_metadata;
  auto set = set_encryption(doc, request);
  platform::wipe_secret(request.user_password);
  platform::wipe_secret(request.owner_password);
  if (!set) return std::unexpected(EditError::security(set.error()));
  return {};
}

// The fields a batch fills, in order, and whether it resets the form.
void collect(const Edit& edit, std::vector<std::string>& names, bool& all) {
  if (auto* fill = edit.as<Edit::FillField>()) names.push_back(fill->name);
  if (edit.as<Edit::ResetForm>()) all = true;
  if (auto* batch = edit.as<Edit::Batch>())
    for (const Edit& member : batch->edits) collect(member, names, all);
}

bool blank(std::string_view text) { return platform::trim_white_space(text).empty(); }

// Runs the change, exit and validate scripts of the changed fields, then the
// calculations; the runner's stop state ends up in the context.
void run_field_events(const XfaFeature& xfa, cos::Document& work, const std::vector<std::string>& names, EditCtx& ctx) {
  constexpr std::size_t kMessageLimit = 100;
  auto ran = guard([&] {
    auto runner = xfa.runner(work, *ctx.xfa_template, ctx.script_output, std::chrono::milliseconds(3000));
    if (!runner) return;
    bool aborted = false;
    for (const std::string& name : names) {
      auto value = runner->value_of(name);
      if (!value) continue;
      for (const char* activity : {"change", "exit", "validate"}) {
        auto events = runner->events_of(name, activity);
        if (!events) continue;
        for (const auto& event : *events) {
          auto outcome = runner->run(event, *value);
          if (runner->ran_too_long()) {
            aborted = true;
            break;
          }
          if (outcome && *outcome && !(*outcome)->valid && !blank(*value) &&
              ctx.script_output.messages.size() < kMessageLimit)
            ctx.script_output.messages.push_back(
                (*outcome)->message.value_or(fmt::format("{}: the value is not valid", name)));
        }
        if (aborted) break;
      }
      if (aborted) break;
    }
    if (!aborted) {
      (void)runner->calculates();
      if (auto finished = runner->finish(); finished && !finished->all_zero())
        ctx.script_output.messages.push_back(finished->describe());
    }
    ctx.script_stop = ctx.script_stop || runner->ran_too_long();
  });
  if (!ran)
    ctx.script_output.messages.push_back(fmt::format("the form's scripts failed unexpectedly ({})", ran.error()));
}

bool any_signed(const Document& doc) {
  if (!doc.signatures) return false;
  for (const SignatureInfo& s : *doc.signatures)
    if (s.is_signed) return true;
  return false;
}

bool needs_full_rewrite(const cos::Document& doc) { return doc.encryption_changed() || doc.full_rewrite_required(); }

}  // namespace

EditResult<> Session::run_edit(cos::Document& doc, const Edit& edit, EditCtx& ctx) {
  if (auto* p = edit.as<Edit::Protect>()) return protect(doc, p->protection, ctx);
  if (edit.as<Edit::RemoveSecurity>()) {
    if (!encrypted_for_saving(doc)) return std::unexpected(EditError::security("the document isn't protected"));
    remove_encryption(doc);
    return {};
  }
  if (auto* batch = edit.as<Edit::Batch>()) {
    std::optional<std::vector<std::string>> names;
    const bool only_additions = std::ranges::all_of(batch->edits, [](const Edit& e) { return e.as<Edit::AddField>(); });
    if (only_additions && ctx.listed_fields) {
      names.emplace();
      names->reserve(ctx.listed_fields->size() + batch->edits.size());
      for (const FormField& field : *ctx.listed_fields) names->push_back(field.name);
    }
    ctx.listed_fields.reset();
    if (is_erase_group(*batch)) return run_erase_group(doc, *batch, ctx);
    if (auto grouped = run_field_props_group(doc, *batch)) return std::move(*grouped);
    if (auto grouped = run_delete_group(doc, *batch)) return std::move(*grouped);
    ctx.field_names = std::move(names);
    for (const Edit& member : batch->edits)
      if (auto r = run_edit(doc, member, ctx); !r) {
        ctx.field_names.reset();
        return r;
      }
    ctx.field_names.reset();
    return {};
  }
  const EditRow& row = features_.rows[edit.index()];
  if (!row) return std::unexpected(EditError::failed(fmt::format("{} isn't available in this build", edit.label())));
  return row(doc, edit, ctx);
}

EditResult<> Session::apply(DocId id, Edit edit) {
  // The edit's passwords are in the encryption (and the keys) once it ran.
  const ForgetSecrets forget{edit};
  const EditClock clock = edit_clock();
  Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  EditCtx ctx;
  prepare_context(ctx, *doc, clock);
  if (auto refused = refusal(*doc, edit)) return *refused;
  Editor& editor = *doc->editor;

  cos::Document work = editor.graph.clone();
  std::optional<organize::PageTreeShape> page_tree = editor.page_tree;
  if (auto ran = run_on_copy(*doc, edit, work, ctx, page_tree); !ran) return ran;
  auto sync_messages = react_to_changed_fields(*doc, edit, work, ctx);
  if (!sync_messages) return std::unexpected(sync_messages.error());
  if (any_signed(*doc) && needs_full_rewrite(work) && !needs_full_rewrite(editor.graph))
    return std::unexpected(EditError(EditError::Kind::SignedDocument, edit.label()));

  const Scope scope = scope_of(edit);
  Commit commit = push_undo_step(editor, edit, work, scope);
  // The shape holds on while the edit left every object that the walk read.
  if (page_tree && !organize::same_page_tree(*page_tree, editor.undo.back().document, editor.graph)) page_tree.reset();
  editor.page_tree = std::move(page_tree);
  adopt_keys(*doc);
  if (auto refreshed = refresh_scoped(*doc, scope, &editor.undo.back().document); !refreshed) {
    roll_back(*doc, std::move(commit));
    return std::unexpected(refreshed.error());
  }
  finish_edit(*doc, ctx, *sync_messages);
  return {};
}

EditResult<EditJob> Session::edit_job(DocId id, Edit edit) {
  const EditClock clock = edit_clock();
  Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (auto refused = refusal(*doc, edit)) {
    if (!*refused) return std::unexpected(refused->error());
    return std::unexpected(EditError::failed(fmt::format("{} changes nothing here", edit.label())));
  }
  // What only apply does: scripts run, the XFA data written back, the
  // security changed, signatures checked against the change.
  if (uses_scripts(edit) || edit.as<Edit::Protect>() || edit.as<Edit::RemoveSecurity>() ||
      keeps_xfa(doc->editor->graph) || doc->info.xfa || any_signed(*doc) ||
      (doc->signatures && !doc->signatures->empty()))
    return std::unexpected(EditError::failed(fmt::format("{} runs only on the session's thread", edit.label())));
  EditJob job;
  job.session_ = this;
  job.id_ = id;
  job.revision_ = doc->revision;
  prepare_context(job.ctx_, *doc, clock);
  job.name_ = doc->name;
  job.read_overview_ = !doc->password && !doc->render_config.encryption;
  job.listed_ = doc->fields;
  job.work_.emplace(doc->editor->graph.clone());
  job.page_tree_ = doc->editor->page_tree;
  job.edit_.emplace(std::move(edit));
  return job;
}

void EditJob::run() {
  if (ran_ || !session_ || !work_ || !edit_) return;
  EditResult<> ran = session_->run_on_work(listed_, name_, *edit_, *work_, ctx_, page_tree_);
  if (ran && scope_of(*edit_) == Scope::Full) {
    // What the refresh after it would read again, read here.
    auto derived = guard([&]() -> EditResult<> {
      auto bytes = session_->bytes_of(*work_);
      if (!bytes) return std::unexpected(bytes.error());
      bytes_ = std::move(*bytes);
      if (read_overview_) {
        auto read = session_->features_.inspect(bytes_, std::nullopt);
        if (!read) return std::unexpected(EditError::reopen_failed(read.error().display()));
        inspected_ = std::move(*read);
      }
      fields_ = session_->list_fields(*work_, nullptr);
      return {};
    });
    if (!derived) {
      ran = std::unexpected(EditError::failed(
          fmt::format("{} failed unexpectedly ({}); the document was not changed", edit_->label(), derived.error())));
    } else if (!*derived) {
      ran = std::unexpected(derived->error());
    }
  }
  ran_ = std::move(ran);
}

EditResult<> Session::finish_job(EditJob& job) {
  Document* doc = get(job.id_);
  if (!doc || !doc->editor) return std::unexpected(EditError::no_such_document());
  if (!job.ran_ || !job.work_ || !job.edit_) return std::unexpected(EditError::failed("the change did not run"));
  if (!*job.ran_) return std::unexpected(job.ran_->error());
  if (doc->revision != job.revision_)
    return std::unexpected(EditError::failed("the document changed while the change was made; nothing was changed"));
  Editor& editor = *doc->editor;
  const Edit& edit = *job.edit_;
  const Scope scope = scope_of(edit);
  std::optional<organize::PageTreeShape> page_tree = std::move(job.page_tree_);
  Commit commit = push_undo_step(editor, edit, *job.work_, scope);
  job.work_.reset();
  if (page_tree && !organize::same_page_tree(*page_tree, editor.undo.back().document, editor.graph)) page_tree.reset();
  editor.page_tree = std::move(page_tree);
  adopt_keys(*doc);
  // A job that read the bytes read them for a full refresh.
  auto refreshed = job.bytes_ ? refresh(*doc, std::move(job.inspected_), std::move(job.bytes_), std::move(job.fields_))
                              : refresh_scoped(*doc, scope, &editor.undo.back().document);
  if (!refreshed) {
    roll_back(*doc, std::move(commit));
    return std::unexpected(refreshed.error());
  }
  finish_edit(*doc, job.ctx_, {});
  return {};
}

Session::EditClock Session::edit_clock() const {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto nanos =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1000000000);
  return EditClock{clock_secs(), nanos};
}

// The edit's seed, date, script template, page count and day.
void Session::prepare_context(EditCtx& ctx, const Document& doc, const EditClock& clock) const {
  ctx.seed = EditCtx::make_seed(doc.id.value, doc.revision, clock.secs, clock.nanos);
  if (clock.secs) ctx.pdf_date = pdf_date(*clock.secs);
  if (!scripts_off) ctx.xfa_template = doc.xfa_template;
  ctx.page_count = doc.page_count();
  ctx.today = dates_.today();
}

// Why the edit is not run: the document cannot be edited, or its
// permissions forbid the change. Flattening Fill & Sign content where there
// is none succeeds without a change.
std::optional<EditResult<>> Session::refusal(const Document& doc, const Edit& edit) const {
  if (!doc.editor) return std::unexpected(EditError::not_editable(doc.unreadable.value_or("")));
  const cos::Document& graph = doc.editor->graph;
  if (auto permissions = opening_permissions(graph)) {
    if (auto allowed = check_permission(edit, *permissions); !allowed) return allowed;
  }
  if (edit.as<Edit::FlattenFillSign>() && features_.annotations.has_visible_fill_sign &&
      !features_.annotations.has_visible_fill_sign(graph))
    return EditResult<>{};
  return std::nullopt;
}

// Runs the edit on the working copy, with the document's script host when
// the edit uses scripts; an exception leaves the document unchanged.
EditResult<> Session::run_on_copy(const Document& doc, const Edit& edit, cos::Document& work, EditCtx& ctx,
                                  std::optional<organize::PageTreeShape>& page_tree) {
  return run_on_work(doc.fields, doc.name, edit, work, ctx, page_tree);
}

EditResult<> Session::run_on_work(const SharedFields& fields, const std::string& name, const Edit& edit,
                                  cos::Document& work, EditCtx& ctx,
                                  std::optional<organize::PageTreeShape>& page_tree) {
  if (!scripts_off && uses_scripts(edit) && features_.scripts.js_runner)
    ctx.script_runner = features_.scripts.js_runner(work, name, features_.scripts.budget);
  auto ran = guard([&]() -> EditResult<> {
    // A page object that the tree lists in several places is one page at
    // each of them: the first edit that may touch a page gives each place
    // its own object, so that the edit changes only the page it names.
    // A tree that cannot be rebuilt keeps them shared. The tree is walked
    // for this once, and again only after an edit changed it.
    ctx.listed_fields = fields;
    if (scope_of(edit) != Scope::Info) {
      if (!page_tree)
        if (auto shape = organize::page_tree_shape(work)) page_tree = std::move(*shape);
      if (page_tree && page_tree->repeated) {
        (void)organize::separate_repeated_pages(work);
        page_tree.reset();
        ctx.listed_fields.reset();
      }
    }
    return run_edit(work, edit, ctx);
  });
  if (!ran)
    return std::unexpected(EditError::failed(
        fmt::format("{} failed unexpectedly ({}); the document was not changed", edit.label(), ran.error())));
  return *ran;
}

// An XFA form reacts to changed fields: its data is written, the fields'
// scripts run, and the data is written again with what they changed. The
// messages of the last write.
EditResult<std::vector<std::string>> Session::react_to_changed_fields(Document& doc, const Edit& edit,
                                                                      cos::Document& work, EditCtx& ctx) {
  const Scope scope = scope_of(edit);
  const bool data_scope = scope != Scope::Info && scope != Scope::Comments;
  if (!keeps_xfa(work)) return std::vector<std::string>{};
  auto write_data = [&]() -> EditResult<std::vector<std::string>> {
    auto synced = guard([&] { return xfa_sync_datasets(features_, work, ctx.xfa_template, doc.xfa_datasets_state); });
    if (!synced)
      return std::unexpected(
          EditError::write_failed(fmt::format("writing the XFA data failed unexpectedly ({})", synced.error())));
    if (!*synced) return std::unexpected(EditError::write_failed(synced->error()));
    return std::move(**synced);
  };
  if (ctx.xfa_template && data_scope) {
    auto written = write_data();
    if (!written) return written;
    for (auto& m : *written) ctx.script_output.messages.push_back(std::move(m));
  }
  if (ctx.xfa_template && features_.xfa.runner) {
    std::vector<std::string> names;
    bool all = false;
    collect(edit, names, all);
    if (!names.empty() || all) run_field_events(features_.xfa, work, names, ctx);
  }
  if (doc.info.xfa && data_scope) return write_data();
  return std::vector<std::string>{};
}

// The working copy becomes the document; the previous state goes on the
// undo stack under the edit's label, the oldest step past the limit is
// dropped and the redo stack is emptied.
Session::Commit Session::push_undo_step(Editor& editor, const Edit& edit, cos::Document& work, Scope scope) {
  Commit commit;
  cos::Document previous = std::exchange(editor.graph, std::move(work));
  Keys previous_keys = editor.keys;
  if (auto keys = keys_after(edit)) {
    editor.keys = std::move(*keys);
    if (editor.keys.set_password) editor.keys.encryption = editor.graph.handlers()[1];
  }
  editor.undo.push_back(UndoEntry{edit.label(), std::move(previous), previous_keys, scope});
  if (editor.undo.size() > kUndoLimit) {
    commit.dropped.emplace(std::move(editor.undo.front()));
    editor.undo.erase(editor.undo.begin());
  }
  commit.previous_redo = std::move(editor.redo);
  editor.redo.clear();
  return commit;
}

// Puts back the state before the commit, after its refresh failed.
void Session::roll_back(Document& doc, Commit commit) {
  Editor& editor = *doc.editor;
  UndoEntry entry = std::move(editor.undo.back());
  editor.undo.pop_back();
  if (commit.dropped) editor.undo.insert(editor.undo.begin(), std::move(*commit.dropped));
  editor.redo = std::move(commit.previous_redo);
  editor.graph = std::move(entry.document);
  editor.keys = std::move(entry.keys);
  editor.page_tree.reset();
  adopt_keys(doc);
  (void)refresh(doc);
}

// The document is changed: its warnings and the scripts' output are noted.
void Session::finish_edit(Document& doc, EditCtx& ctx, const std::vector<std::string>& sync_messages) {
  doc.modified = true;
  ++doc.revision;
  note_warnings(doc.warnings, sync_messages);
  note_warnings(doc.info.warnings, doc.warnings);
  if (ctx.script_runner && features_.scripts.output) doc.js_output.append(features_.scripts.output(*ctx.script_runner));
  doc.js_output.append(std::move(ctx.script_output));
  if (ctx.script_stop) {
    doc.xfa_template.reset();
    doc.js_output.messages.emplace_back(kScriptsStopped);
  }
}

EditResult<> Session::exchange_state(DocId id, bool undo, std::string& label) {
  Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  const EditError nothing(undo ? EditError::Kind::NothingToUndo : EditError::Kind::NothingToRedo);
  if (!doc->editor) return std::unexpected(nothing);
  Editor& editor = *doc->editor;
  std::vector<UndoEntry>& from = undo ? editor.undo : editor.redo;
  std::vector<UndoEntry>& to = undo ? editor.redo : editor.undo;
  if (from.empty()) return std::unexpected(nothing);

  UndoEntry entry = std::move(from.back());
  from.pop_back();
  std::swap(entry.document, editor.graph);
  std::swap(entry.keys, editor.keys);
  editor.page_tree.reset();
  label = entry.label;
  const Scope scope = entry.scope;
  to.push_back(std::move(entry));

  adopt_keys(*doc);
  if (auto refreshed = refresh_scoped(*doc, scope, &to.back().document); !refreshed) {
    // Put the document back as it was before the exchange.
    UndoEntry back = std::move(to.back());
    to.pop_back();
    std::swap(back.document, editor.graph);
    std::swap(back.keys, editor.keys);
    from.push_back(std::move(back));
    adopt_keys(*doc);
    (void)refresh(*doc);
    return std::unexpected(refreshed.error());
  }
  doc->modified = true;
  ++doc->revision;
  return {};
}

EditResult<std::string> Session::undo(DocId id) {
  std::string label;
  if (auto r = exchange_state(id, true, label); !r) return std::unexpected(r.error());
  return label;
}

EditResult<std::string> Session::redo(DocId id) {
  std::string label;
  if (auto r = exchange_state(id, false, label); !r) return std::unexpected(r.error());
  return label;
}

void Session::adopt_keys(Document& doc) {
  if (!doc.editor) return;
  doc.password = doc.editor->keys.password;
  doc.render_config.password =
      doc.password ? std::make_shared<const std::string>(*doc.password) : std::shared_ptr<const std::string>();
  doc.render_config.encryption = doc.editor->keys.encryption;
}

}  // namespace tavrel::engine
