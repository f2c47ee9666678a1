/*
 * Resolves the active tab to its document for a room, and wraps the status notices and the
 * one-path form of the file request.
 */
#include "app/room_context.h"

#include <utility>

#include "canvas/view/doc_view.h"

namespace tavrel::desktop {

std::optional<engine::DocId> RoomContext::active_doc() const {
  // The index may be stale: with two tabs, an active of 2 gives none instead of reading past the
  // end.
  if (!active || *active >= tabs.size()) return std::nullopt;
  return tabs[*active].doc_id;
}

engine::Document* RoomContext::document() const {
  const std::optional<engine::DocId> id = active_doc();
  return id ? session.get(*id) : nullptr;
}

void RoomContext::notify_tr(std::string_view english) const { notify(std::string(ui::i18n::t(english))); }

void RoomContext::notify_fmt(std::string_view english, std::initializer_list<ui::i18n::Arg> args) const {
  notify(ui::i18n::fmt(ui::i18n::t(english), args));
}

void RoomContext::ask_one(Ask request, std::optional<engine::DocId> target,
                          std::function<void(RoomContext, std::filesystem::path)> callback) const {
  host.ask(std::move(request), target, [callback = std::move(callback)](RoomContext cx, Paths paths) {
    // With no path the callback never runs; with several, the first is taken and the rest are
    // dropped.
    if (!paths.empty()) callback(cx, std::move(paths.front()));
  });
}

}  // namespace tavrel::desktop
