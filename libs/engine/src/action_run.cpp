/*
 * Runs an action's steps in turn on one file, inside a session made for that file alone, and hands
 * back the saved bytes with the log. The first failing step ends the run with its label and error,
 * and no bytes are returned.
 */
#include "engine/action_run.h"

#include <fmt/format.h>

#include "engine/session.h"

namespace tavrel::engine::actions {

std::expected<FileResult, std::string> run_file(Features features, bool scripts_off, const Action& action,
                                                const std::string& name, cos::SharedBuffer bytes) {
  Session session(std::move(features));
  // A switched-off script engine stays off for the batch too.
  session.scripts_off = scripts_off;
  auto opened = session.open(name, std::nullopt, std::move(bytes), std::nullopt);
  if (!opened) return std::unexpected(opened.error().display());
  DocId id = *opened;
  // Opening can succeed for a document that has no editor; it is refused here, before a step runs.
  if (const Document* doc = session.get(id); doc && !doc->editor)
    return std::unexpected(doc->unreadable.value_or("the document can't be edited"));
  FileResult out;
  for (const Step& step : action.steps) {
    auto done = apply_step(session, id, step, out.log);
    if (!done) return std::unexpected(fmt::format("{}: {}", step.label(), done.error().display()));
    // A step that replaced the document returns the new id, and later steps and the save must use
    // that one.
    if (*done) id = **done;
  }
  const Document* doc = session.get(id);
  if (doc == nullptr) return std::unexpected(std::string("the document was lost"));
  auto saved = session.checked_bytes(id, !doc->is_signed());
  if (!saved) return std::unexpected(saved.error().display());
  out.bytes = std::move(*saved);
  return out;
}

}  // namespace tavrel::engine::actions
