// The measuring commands and the CSV export of the saved measurements.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "app/room_context.h"
#include "canvas/area/canvas_tool.h"
#include "canvas/view/doc_view.h"
#include "files/editing.h"
#include "measure/csv.h"
#include "measure/measure_view.h"

namespace tavrel::desktop::measure_ui {
namespace {

namespace i18n = ui::i18n;

// Serves both as the file's name in a set export folder and as the name suggested in the save
// dialog.
constexpr std::string_view kCsvName = "measurements.csv";

void write_csv(RoomContext room, const std::filesystem::path& path, const std::string& text) {
  if (auto written = editing::write_atomically(path, text); !written) {
    room.notify(written.error().text());
    return;
  }
  room.notify_tr("Saved measurements.");
}

}  // namespace

void command(RoomContext room, CanvasTool& canvas_tool, std::string_view id) {
  room.host.show_tool("measure");
  const bool tab = room.active && *room.active < room.tabs.size();
  // Handled before the tab check because export_csv makes the same check itself.
  if (id == "measure.export") {
    export_csv(room);
    return;
  }
  if (!tab || !id.starts_with("measure.")) return;
  // 8 is the length of "measure.", so "measure.area" looks up "area". An unknown name arms
  // nothing, though the panel has already been shown.
  const std::optional<Tool> tool = Tool::from_name(id.substr(8));
  if (!tool) return;
  // Drops the points of an unfinished measurement before arming, so they can't end up in one made
  // with the new tool.
  room.tabs[*room.active].measure->cancel();
  canvas_tool = tool->canvas_tool();
}

void export_csv(RoomContext room) {
  if (!room.active || *room.active >= room.tabs.size()) return;
  const engine::Document* doc = room.session.get(room.tabs[*room.active].doc_id);
  if (doc == nullptr) return room.notify("no such document");
  if (doc->unreadable) return room.notify("the document can't be read");
  auto listing = doc->measurements();
  if (!listing) return room.notify(std::move(listing.error()));
  // The text is made now: what changes while the dialog is open is not in
  // the file.
  auto text = std::make_shared<const std::string>(measure::csv(listing->measurements));
  if (!listing->unsupported.empty()) {
    room.notify_fmt("{n} measurements use an unsupported format and are left out.",
                    {{"n", std::to_string(listing->unsupported.size())}});
  }
  // A set export folder skips the dialog and writes straight away.
  if (const auto folder = room.host.export_folder()) {
    write_csv(room, *folder / kCsvName, *text);
    return;
  }
  Ask ask;
  ask.kind = AskKind::Save;
  ask.file_name = std::string(kCsvName);
  ask.filters.push_back({"CSV", {"csv"}});
  // The callback may run after this function has returned: it shares ownership of the text and
  // uses the context it is handed, not the one from this call.
  room.ask_one(std::move(ask), std::nullopt,
               [text](RoomContext cx, std::filesystem::path path) { write_csv(cx, path, *text); });
}

}  // namespace tavrel::desktop::measure_ui
