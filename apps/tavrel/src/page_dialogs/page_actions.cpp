// Carrying out the confirmed Split and Extract pages dialogs: the parts are
// made by the session, named after the document, and either opened as a new
// tab or written through write_files, so that nothing in the chosen folder
// is replaced.
#include <algorithm>

#include "app/tavrel_app.h"
#include "engine/queries.h"
#include "page_dialogs/page_drafts.h"
#include "page_dialogs/part_names.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop {

namespace {

namespace i18n = ui::i18n;

// The active view's selected pages in ascending order, else its current page.
std::vector<std::size_t> chosen_pages(const DocView& view) {
  if (view.selected_pages.empty()) return {view.page};
  return {view.selected_pages.begin(), view.selected_pages.end()};
}

}  // namespace

void TavrelApp::split_active(files::SplitPlan plan) {
  if (!commit_form_typing()) return;
  const std::optional<engine::DocId> id = active_doc();
  if (!id) return;
  const engine::Document* doc = session.get(*id);
  const std::string stem = doc ? page_dialogs::document_stem(doc->display_name()) : std::string("document");
  std::vector<engine::BookmarkSplit> marks;
  engine::EditResult<std::vector<engine::SplitPart>> parts;
  if (plan.size_limit > 0) {
    parts = session.split_by_size(*id, plan.size_limit);
  } else if (plan.bookmarks) {
    marks = session.bookmark_splits(*id);
    std::vector<std::size_t> points;
    for (const engine::BookmarkSplit& mark : marks) points.push_back(mark.page);
    parts = session.split(*id, engine::SplitRule{engine::SplitRule::At{std::move(points)}});
  } else {
    parts = session.split(*id, engine::SplitRule{engine::SplitRule::At{plan.starts}});
  }
  if (!parts) {
    notify(i18n::fmt(i18n::t("Couldn't split: {e}"), {{"e", parts.error().display()}}));
    return;
  }
  std::vector<page_dialogs::Part> named;
  for (const engine::SplitPart& part : *parts) {
    // The parts count pages from 1, the bookmarks from 0.
    page_dialogs::Part p{part.first - 1, part.last - 1, std::nullopt};
    for (const engine::BookmarkSplit& mark : marks)
      if (mark.page + 1 == part.first) p.title = mark.title;
    named.push_back(std::move(p));
  }
  std::vector<std::string> names = page_dialogs::part_names(stem, named);
  WriteList files;
  for (std::size_t i = 0; i < parts->size(); ++i) files.push_back({std::move(names[i]), std::move((*parts)[i].bytes)});
  write_files(std::move(files), std::string(i18n::t("Choose a folder for the split files")));
}

void TavrelApp::extract_selection() {
  if (!commit_form_typing()) return;
  const std::optional<engine::DocId> id = active_doc();
  if (!id || !active || *active >= tabs.size()) return;
  const std::size_t source_tab = *active;
  const std::vector<std::size_t> pages = chosen_pages(tabs[source_tab]);
  const engine::Document* doc = session.get(*id);
  const std::string default_stem = doc ? page_dialogs::document_stem(doc->display_name()) : std::string();
  const std::string wanted = files::file_stem_from_user(page_drafts->extract.name);
  const bool changed = !wanted.empty() && wanted != files::file_stem_from_user(default_stem);
  const std::string base = wanted.empty() ? default_stem : wanted;
  const auto failed = [this](const engine::EditError& e) {
    notify(i18n::fmt(i18n::t("Couldn't extract pages: {e}"), {{"e", e.display()}}));
  };

  if (!page_drafts->extract.separate) {
    auto bytes = session.extract(*id, pages);
    if (!bytes) return failed(bytes.error());
    const std::string message = pages.size() == 1
                                    ? std::string(i18n::t("Extracted 1 page"))
                                    : i18n::fmt(i18n::t("Extracted {n} pages"), {{"n", std::to_string(pages.size())}});
    open_created(changed ? base + ".pdf" : default_stem + " (extract).pdf", std::move(*bytes), message);
    if (page_drafts->extract.delete_after && source_tab < tabs.size() && tabs[source_tab].doc_id == *id) {
      active = source_tab;
      apply_edit(engine::Edit::DeletePages{pages});
    }
    return;
  }
  WriteList files;
  for (const std::size_t page : pages) {
    auto bytes = session.extract(*id, std::span(&page, 1));
    if (!bytes) return failed(bytes.error());
    std::string name =
        changed && pages.size() == 1 ? base + ".pdf" : base + " (page " + std::to_string(page + 1) + ").pdf";
    files.push_back({std::move(name), std::move(*bytes)});
  }
  write_files_then(std::move(files), std::string(i18n::t("Choose a folder for the extracted pages")),
                   delete_after_extracting(pages, *id, page_drafts->extract.delete_after));
}

void TavrelApp::rotate_with_draft() {
  const std::optional<engine::DocId> id = active_doc();
  if (!id || !active || *active >= tabs.size()) return;
  const engine::Document* doc = session.get(*id);
  if (!doc) return;
  const std::size_t n = doc->info.pages.size();
  engine::Pages candidates;
  switch (page_drafts->rotate.range) {
    case RotateDraft::Range::Selection:
      for (const std::size_t p : chosen_pages(tabs[*active])) candidates.push_back(p);
      break;
    case RotateDraft::Range::FromTo:
      for (std::size_t p = std::max<std::size_t>(page_drafts->rotate.from, 1) - 1;
           p < std::min(page_drafts->rotate.to, n); ++p)
        candidates.push_back(p);
      break;
    case RotateDraft::Range::All:
      for (std::size_t p = 0; p < n; ++p) candidates.push_back(p);
      break;
  }
  const engine::Pages kept = engine::filter_pages(
      doc->info, candidates, static_cast<engine::PageParity>(std::min<int>(page_drafts->rotate.parity, 2)),
      static_cast<engine::PageOrientation>(std::min<int>(page_drafts->rotate.orientation, 2)));
  if (kept.empty()) {
    notify(std::string(i18n::t("No pages match those choices")));
    return;
  }
  apply_edit(engine::Edit::RotatePages{kept, page_drafts->rotate.angle});
}

void TavrelApp::summarize_comments() {
  const std::optional<engine::DocId> id = active_doc();
  if (!id) return;
  const engine::Document* doc = session.get(*id);
  const std::string stem = doc ? platform::utf8_lossy(std::filesystem::path(doc->name).stem().native()) : std::string();
  auto bytes = session.summarize_comments(*id, summary_sort);
  if (!bytes) {
    notify(i18n::fmt(i18n::t("Couldn't summarize comments: {e}"), {{"e", bytes.error().display()}}));
    return;
  }
  open_created("Summary of comments on " + stem + ".pdf", std::move(*bytes), "Created a comment summary");
}

// Number pages and Duplicate Field hand over a finished edit; each is one
// undo step on the active document, and a refusal is reported by apply_edit.
void TavrelApp::apply_page_labels(engine::Edit edit) { apply_edit(std::move(edit)); }
void TavrelApp::duplicate_field_with(engine::Edit edit) { apply_edit(std::move(edit)); }

void TavrelApp::open_extract_dialog() {
  const std::optional<engine::DocId> id = active_doc();
  const engine::Document* doc = id ? session.get(*id) : nullptr;
  page_drafts->extract.name = doc ? page_dialogs::document_stem(doc->display_name()) : std::string();
  dialog = Dialog{Dialog::Kind::Extract};
}

}  // namespace tavrel::desktop
