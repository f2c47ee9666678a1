/*
 * Works out whether a command is enabled and what its label reads for the active document. The
 * document is looked up by id, reduced to a DocumentFacts by facts_of, and judged by the overload
 * that takes a pointer to facts, where null stands for no document. The facts are built anew on
 * each call and not kept.
 */
#include "engine/enablement.h"

#include <algorithm>

#include "cos/document.h"
#include "object_layer.h"

namespace tavrel::engine::commands {

DocumentFacts facts_of(const Document& doc, bool with_encryption) {
  DocumentFacts facts;
  facts.readable = doc.editor.has_value();
  // Without an editor the other facts keep their defaults; the code below dereferences the editor
  // freely.
  if (!doc.editor) return facts;
  if (auto permissions = opening_permissions(doc.editor->graph)) {
    facts.restricted = !permissions->owner;
    facts.permissions = static_cast<std::int32_t>(permissions->bits);
  }
  // The security summary is asked for only when the caller wants it, so a false here may also mean
  // that nobody looked.
  facts.encrypted = with_encryption && doc.security_summary().has_value();
  facts.has_fields = doc.fields && !doc.fields->empty();
  facts.has_comments = !doc.info.annotations.empty();
  facts.has_redactions = doc.redaction_marks() > 0;
  auto has = [&](MarkKind kind) { return std::find(doc.marks.begin(), doc.marks.end(), kind) != doc.marks.end(); };
  facts.has_header_footer = has(MarkKind::HeaderFooter);
  facts.has_watermark = has(MarkKind::Watermark);
  facts.has_background = has(MarkKind::Background);
  if (!doc.editor->undo.empty()) facts.undo_label = doc.editor->undo.back().label;
  if (!doc.editor->redo.empty()) facts.redo_label = doc.editor->redo.back().label;
  return facts;
}

const Document* active_document(const std::vector<std::unique_ptr<Document>>& documents, std::optional<DocId> active) {
  if (!active) return nullptr;
  for (const auto& doc : documents)
    if (doc->id == *active) return doc.get();
  // An id that matches no open document counts the same as no active document.
  return nullptr;
}

bool is_enabled(const CommandSpec& spec, const std::vector<std::unique_ptr<Document>>& documents,
                std::optional<DocId> active) {
  const Document* doc = active_document(documents, active);
  if (!doc) return is_enabled(spec, nullptr);
  const DocumentFacts facts = facts_of(*doc, spec.rule.kind == Enablement::Kind::Encrypted);
  return is_enabled(spec, &facts);
}

std::string current_label(const CommandSpec& spec, const std::vector<std::unique_ptr<Document>>& documents,
                          std::optional<DocId> active) {
  const Document* doc = active_document(documents, active);
  if (!doc) return current_label(spec, nullptr);
  // Labels are made without the encryption fact, so encrypted is false here even for an encrypted
  // document.
  const DocumentFacts facts = facts_of(*doc, false);
  return current_label(spec, &facts);
}

}  // namespace tavrel::engine::commands
