// Derived data after a change: only what the change's scope names is
// rebuilt; every derived value is replaced whole, never changed in place.
#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "engine/session.h"
#include "info_entry.h"
#include "model/page.h"
#include "object_layer.h"
#include "platform/memory.h"
#include "platform/thread.h"
#include "render/interpreter.h"

namespace tavrel::engine {

EditResult<cos::SharedBuffer> Session::current_bytes(const Document& doc) const { return bytes_of(doc.editor->graph); }

EditResult<cos::SharedBuffer> Session::bytes_of(const cos::Document& graph) const {
  if (unedited(graph)) return graph.source();
  auto written = write_update(graph, std::nullopt);
  if (!written) return std::unexpected(EditError::write_failed(written.error()));
  return *written;
}

namespace {

// Each page in the walk's order with the turn the overview shows for its
// /Rotate (the nearest quarter turn).
std::vector<std::pair<cos::ObjRef, int>> page_turns(const cos::Document& doc) {
  std::vector<std::pair<cos::ObjRef, int>> turns;
  model::walk_pages(doc, [&](cos::ObjRef ref, const cos::Dict&, const cos::Dict& attributes) {
    const cos::Object* value = attributes.get("Rotate");
    const cos::SharedObject resolved = value ? doc.resolve(*value) : nullptr;
    const auto degrees = resolved ? resolved->as_int() : std::nullopt;
    const int turn = degrees ? static_cast<int>(*degrees % 360) : 0;
    turns.emplace_back(ref, render::page_geometry(std::nullopt, std::nullopt, 1, turn).rotation);
  });
  return turns;
}

// After a change of the pages' /Rotate alone: each page of the overview
// takes its new turn, width and height trading places for a quarter turn.
// False, with nothing changed, unless both states list the same page
// objects and the overview showed the turns the state before gives; the
// overview is then read again in full.
bool turn_pages(DocInfo& info, const cos::Document& before, const cos::Document& after) {
  const auto old_turns = page_turns(before);
  const auto new_turns = page_turns(after);
  if (old_turns.size() != info.pages.size() || new_turns.size() != info.pages.size()) return false;
  for (std::size_t i = 0; i < info.pages.size(); ++i)
    if (old_turns[i].first != new_turns[i].first || info.pages[i].rotation != old_turns[i].second) return false;
  for (std::size_t i = 0; i < info.pages.size(); ++i) {
    PageInfo& page = info.pages[i];
    const int turn = new_turns[i].second;
    if ((turn - page.rotation) % 180 != 0) std::swap(page.width, page.height);
    page.rotation = static_cast<std::uint16_t>(turn);
  }
  return true;
}

}  // namespace

EditResult<> Session::refresh_scoped(Document& doc, Scope scope, const cos::Document* before) {
  if (!doc.editor) return {};
  const cos::Document& graph = doc.editor->graph;
  if (scope == Scope::Full || encrypted_for_saving(graph) != doc.info.encrypted) return refresh(doc);

  auto bytes = current_bytes(doc);
  if (!bytes) return std::unexpected(bytes.error());
  // Turning pages changes nothing that fields, comments, links or marks
  // show: no page is read again.
  if (scope == Scope::Rotation && !(before && turn_pages(doc.info, *before, graph))) return refresh(doc);
  const bool has_signatures = doc.signatures && !doc.signatures->empty();
  if (graph.full_rewrite_required()) renew_digest_cache(doc, *bytes);

  if (scope == Scope::Info) {
    doc.info.title = info_entry(graph, "Title");
    doc.info.author = info_entry(graph, "Author");
    doc.info.subject = info_entry(graph, "Subject");
    doc.info.keywords = info_entry(graph, "Keywords");
    doc.info.creator = info_entry(graph, "Creator");
    doc.info.producer = info_entry(graph, "Producer");
    doc.info.file_size = (*bytes)->size();
    if (has_signatures) doc.signatures = std::make_shared<const std::vector<SignatureInfo>>(validate(doc, *bytes));
    doc.bytes = *bytes;
    return {};
  }

  SharedFields fields = scope == Scope::Rotation ? doc.fields : list_fields(graph, nullptr);
  const bool values = scope == Scope::Fields || scope == Scope::CommentsAndFields;
  const bool comments = scope == Scope::Comments || scope == Scope::CommentsAndFields;
  if (values) {
    for (OverviewField& record : doc.info.fields) {
      auto it = std::find_if(fields->begin(), fields->end(), [&](const FormField& f) { return f.name == record.name; });
      if (it == fields->end()) continue;
      if (it->kind == FieldKind::CheckBox || it->kind == FieldKind::Radio) {
        record.value = it->values.empty() ? std::string("Off") : it->values.front();
      } else if (it->values.empty()) {
        record.value = std::nullopt;
      } else {
        std::string joined;
        for (std::size_t i = 0; i < it->values.size(); ++i) {
          if (i) joined += ", ";
          joined += it->values[i];
        }
        record.value = std::move(joined);
      }
    }
  }
  if (comments && features_.annotations.summaries) {
    std::vector<Annotation> annotations = features_.annotations.summaries(graph);
    for (Annotation& a : annotations)
      if (a.modified) a.modified = pretty_date(*a.modified);
    doc.info.annotations = std::move(annotations);
  }
  // A comment added or deleted moves the links after it in its page's list.
  if (comments) doc.links = link_list(graph);
  doc.info.file_size = (*bytes)->size();
  doc.fields = std::move(fields);
  if (has_signatures) doc.signatures = std::make_shared<const std::vector<SignatureInfo>>(validate(doc, *bytes));
  doc.display_bytes = display_bytes(&graph, *bytes);
  rebuild_pool(doc);
  doc.bytes = *bytes;
  return {};
}

EditResult<> Session::refresh(Document& doc, std::optional<DocInfo> inspected, cos::SharedBuffer made,
                              SharedFields fields) {
  if (!doc.editor) return {};
  const cos::Document& graph = doc.editor->graph;
  if (doc.xfa_layout && features_.xfa.existing_layout) {
    if (auto found = features_.xfa.existing_layout(graph)) doc.xfa_layout = std::move(found);
  }
  auto bytes = made ? EditResult<cos::SharedBuffer>(std::move(made)) : current_bytes(doc);
  if (!bytes) return std::unexpected(bytes.error());
  // The overview (read from the bytes), the fields and the signatures (read
  // from the objects) need nothing of each other, and on a large form each
  // takes about as long as the others: they are read side by side. A full
  // rewrite moves every byte, so digests kept for the old ones must not
  // serve the new: the signatures are then checked after the overview was
  // read and the digests were let go.
  const bool renew = graph.encryption_changed() || graph.full_rewrite_required();
  std::optional<std::expected<DocInfo, OpenError>> read;
  const bool listed = fields != nullptr;
  std::vector<SignatureInfo> signatures;
  platform::run_parallel(renew ? 2 : 3, 3, [&](std::size_t task) {
    if (task == 0 && !inspected) read = features_.inspect(*bytes, doc.credential());
    if (task == 1 && !listed) fields = list_fields(graph, nullptr);
    if (task == 2) signatures = validate(doc, *bytes);
    // What this read let go goes back to the system rather than staying
    // held in its thread's heap beside what the others still read.
    platform::give_back_freed();
  });
  if (read) {
    if (!*read) return std::unexpected(EditError::reopen_failed(read->error().display()));
    inspected = std::move(**read);
  }
  if (renew) {
    renew_digest_cache(doc, *bytes);
    signatures = validate(doc, *bytes);
  }
  DocInfo info = std::move(*inspected);

  // Layers keep the visibility the user gave them.
  std::unordered_map<ObjRef, bool> visible;
  for (auto it = doc.info.layers.rbegin(); it != doc.info.layers.rend(); ++it) visible[it->id] = it->visible;
  for (Layer& layer : info.layers)
    if (auto found = visible.find(layer.id); found != visible.end()) layer.visible = found->second;
  note_warnings(info.warnings, doc.warnings);
  note_walked_tree(doc, info, *bytes);
  doc.info = std::move(info);

  doc.fields = std::move(fields);
  doc.marks = features_.marks.marks_present ? features_.marks.marks_present(graph) : std::vector<commands::MarkKind>{};
  doc.added = features_.marks.list_added ? features_.marks.list_added(graph) : std::vector<LibraryRecord>{};
  doc.links = link_list(graph);
  doc.signatures = std::make_shared<const std::vector<SignatureInfo>>(std::move(signatures));
  doc.display_bytes = display_bytes(&graph, *bytes);
  rebuild_pool(doc);
  doc.bytes = *bytes;
  return {};
}

// --- Layers, comment visibility, trust ---

void Session::use_layer_choices(Document& doc) {
  std::vector<LayerChoice> choices;
  choices.reserve(doc.info.layers.size());
  for (const Layer& layer : doc.info.layers)
    choices.push_back(
        {static_cast<std::int32_t>(layer.id.num), static_cast<std::int32_t>(layer.id.gen), layer.visible});
  doc.render_config.layers = std::make_shared<const std::vector<LayerChoice>>(std::move(choices));
  rebuild_pool(doc);
}

bool Session::set_layer_visible(DocId id, std::size_t index, bool visible) {
  Document* doc = get(id);
  if (!doc || index >= doc->info.layers.size() || doc->info.layers[index].visible == visible) return false;
  doc->info.layers[index].visible = visible;
  use_layer_choices(*doc);
  return true;
}

bool Session::set_layer_state(DocId id, const std::vector<LayerChange>& changes, bool preserve_rb) {
  Document* doc = get(id);
  if (!doc) return false;
  std::vector<Layer>& layers = doc->info.layers;
  std::vector<bool> before;
  for (const Layer& layer : layers) before.push_back(layer.visible);
  std::unordered_map<ObjRef, std::size_t> position;
  for (std::size_t i = 0; i < layers.size(); ++i) position[layers[i].id] = i;

  for (const LayerChange& change : changes) {
    auto found = position.find(change.layer);
    if (found == position.end()) continue;
    Layer& layer = layers[found->second];
    bool turned_on = false;
    switch (change.state) {
      case LayerState::On:
        layer.visible = true;
        turned_on = true;
        break;
      case LayerState::Off: layer.visible = false; break;
      case LayerState::Toggle:
        turned_on = !layer.visible;
        layer.visible = !layer.visible;
        break;
    }
    if (!turned_on || !preserve_rb) continue;
    for (const auto& group : doc->info.radio_groups) {
      if (std::find(group.begin(), group.end(), change.layer) == group.end()) continue;
      for (const ObjRef& member : group) {
        if (member == change.layer) continue;
        if (auto other = position.find(member); other != position.end()) layers[other->second].visible = false;
      }
    }
  }
  bool differs = false;
  for (std::size_t i = 0; i < layers.size(); ++i) differs |= layers[i].visible != before[i];
  if (!differs) return false;
  use_layer_choices(*doc);
  return true;
}

bool Session::set_hide_comments(DocId id, bool hide) {
  Document* doc = get(id);
  if (!doc || doc->render_config.hide_comments == hide) return false;
  doc->render_config.hide_comments = hide;
  rebuild_pool(*doc);
  ++doc->revision;
  return true;
}

void Session::set_trusted_certificates(TrustStore store) {
  trusted_certificates_ = std::make_shared<const TrustStore>(std::move(store));
  for (auto& doc : documents_) {
    doc->trusted_certificates = trusted_certificates_;
    if (doc->editor) doc->signatures = std::make_shared<const std::vector<SignatureInfo>>(validate(*doc, doc->bytes));
  }
}

}  // namespace tavrel::engine
