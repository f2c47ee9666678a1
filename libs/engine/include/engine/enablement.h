// The command table's rules over the session's open documents: the facts
// each rule needs are read from the active document.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/commands.h"
#include "engine/session.h"

namespace tavrel::engine::commands {

// The facts of one document. The encryption fact costs a security summary,
// so it is read only when `with_encryption` is set.
DocumentFacts facts_of(const Document& doc, bool with_encryption = true);

// The document whose id is `active`, if it is open.
const Document* active_document(const std::vector<std::unique_ptr<Document>>& documents, std::optional<DocId> active);

bool is_enabled(const CommandSpec& spec, const std::vector<std::unique_ptr<Document>>& documents,
                std::optional<DocId> active);

std::string current_label(const CommandSpec& spec, const std::vector<std::unique_ptr<Document>>& documents,
                          std::optional<DocId> active);

}  // namespace tavrel::engine::commands
