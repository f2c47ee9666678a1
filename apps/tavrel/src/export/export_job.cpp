#include "export/export_job.h"

#include <utility>

#include "app/room_context.h"
#include "canvas/requests.h"
#include "dialogs/dialog_kinds.h"
#include "ui/i18n.h"

namespace tavrel::desktop::export_ui {
namespace {

// Exporting asks for a folder first; the job goes with the request.
void request_export(RoomContext cx, Dialog began) {
  if (!cx.host.commit_form_typing()) return;
  const engine::Document* doc = cx.document();
  if (doc == nullptr) return;
  ExportJob job;
  job.source = doc->export_source();
  job.base_name = export_base_name(doc->name);
  // Until the Export dialog keeps a page range, every page is exported.
  for (std::size_t i = 0; i < job.source.page_count; ++i) job.pages.push_back(i);
  job.kind = began.choice;
  job.progress = std::make_shared<ExportJob::Progress>(ExportJob::Progress{0, job.pages.size()});
  Ask request;
  request.kind = AskKind::Folder;
  request.title = std::string(ui::i18n::t("Choose a folder for the exported files"));
  cx.host.ask(std::move(request), std::nullopt, [job = std::move(job)](RoomContext c, Paths paths) mutable {
    c.requests.push(asks::ExportPages{std::move(paths.front()), std::move(job)});
  });
}

}  // namespace

std::string export_base_name(std::string_view name) {
  while (name.ends_with(".pdf")) name.remove_suffix(4);
  while (name.ends_with(".PDF")) name.remove_suffix(4);
  return std::string(name);
}

void plug_in(RoomContext cx) {
  dialogs::DialogKind entry;
  entry.heading = [](Dialog dialog) -> std::string_view {
    return dialog.choice == 1 ? "Export to Text" : dialog.choice == 2 ? "Export All Images" : "Export to Image";
  };
  entry.confirm = [cx](DialogOutcome&, Dialog began) { request_export(cx, began); };
  cx.dialog_kinds.fill(Dialog::Kind::Export, std::move(entry));
}

}  // namespace tavrel::desktop::export_ui
