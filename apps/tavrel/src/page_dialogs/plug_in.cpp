#include "page_dialogs/plug_in.h"

#include <utility>

#include "app/tavrel_app.h"
#include "canvas/page_steps.h"
#include "page_dialogs/crop_steps.h"
#include "page_dialogs/page_bodies.h"
#include "page_dialogs/page_drafts.h"

namespace tavrel::desktop::page_dialogs {

void plug_in(TavrelApp& app) {
  canvas::plug_page_step("crop", canvas::crop_step);
  canvas::plug_page_step("area marks", canvas::area_mark_step);
  // Each body ends with buttons of its own.
  using Kind = Dialog::Kind;
  const std::pair<Kind, std::string_view> kinds[] = {
      {Kind::Split, "Split document"},
      {Kind::NumberPages, "Number pages"},
      {Kind::PageBoxes, "Set Page Boxes"},
      {Kind::ReplacePages, "Replace Pages"},
      {Kind::Extract, "Extract pages"},
      {Kind::RotatePages, "Rotate Pages"},
      {Kind::SummarizeComments, "Summarize Options"},
      {Kind::DuplicateField, "Duplicate Field"},
  };
  for (const auto& [kind, title] : kinds) {
    dialogs::DialogKind entry;
    entry.title = title;
    entry.body = [&app](ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
      return body(ui, dialog, colours, app, outcome);
    };
    app.dialog_kinds.fill(kind, std::move(entry));
  }
  app.requests.handle<asks::ReplaceSource>(
      [&app](asks::ReplaceSource& r) { start_replace(app, std::move(r.name), std::move(r.bytes)); });
  app.requests.handle<asks::DuplicateField>([&app](asks::DuplicateField& r) {
    app.page_drafts->duplicate = DuplicateDraft{std::move(r.name), r.first_page, r.last_page, true};
    app.dialog = Dialog{Dialog::Kind::DuplicateField};
  });
  app.requests.handle<asks::PageBoxes>([&app](asks::PageBoxes& r) {
    if (app.active && *app.active < app.tabs.size()) app.tabs[*app.active].page = r.page;
    app.page_drafts->boxes.choice = BoxesDraft::Choice::Current;
    app.page_drafts->boxes.loaded_kind = BoxesDraft::kNotLoaded;
    app.dialog = Dialog{Dialog::Kind::PageBoxes};
  });
}

}  // namespace tavrel::desktop::page_dialogs
