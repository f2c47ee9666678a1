// Carrying out the confirmed Split, Extract pages, Rotate Pages and
// Summarize dialogs: the parts are made by the session, named after the
// document, and either opened as a new tab or written into a chosen folder,
// where nothing is replaced.
#include "page_dialogs/page_actions.h"

#include <algorithm>
#include <filesystem>
#include <span>
#include <utility>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "engine/queries.h"
#include "page_dialogs/page_drafts.h"
#include "page_dialogs/part_names.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop::page_dialogs {

namespace {

namespace i18n = ui::i18n;

// The active view's selected pages in ascending order, else its current page.
std::vector<std::size_t> chosen_pages(const DocView& view) {
  // The result is never empty, so callers can count on at least one page.
  if (view.selected_pages.empty()) return {view.page};
  return {view.selected_pages.begin(), view.selected_pages.end()};
}

// A document the session has just made, opened as a new, unsaved tab.
void open_made(RoomContext cx, std::string name, cos::SharedBuffer bytes, std::string_view message) {
  // The success message waits until the tab is open; a failure shows the error instead.
  if (auto opened = cx.host.open_created(std::move(name), std::move(bytes)); !opened) {
    cx.notify_fmt("Couldn't open the result: {e}", {{"e", opened.error()}});
    return;
  }
  cx.notify_tr(message);
}

}  // namespace

void split_active(RoomContext cx, files::SplitPlan plan) {
  // Text still being typed into a form field is committed first, so it can be part of the result.
  // If that is refused, the command ends before anything is made.
  if (!cx.host.commit_form_typing()) return;
  const std::optional<engine::DocId> id = cx.active_doc();
  if (!id) return;
  const engine::Document* doc = cx.session.get(*id);
  const std::string stem = doc ? document_stem(doc->display_name()) : std::string("document");
  std::vector<engine::BookmarkSplit> marks;
  engine::EditResult<std::vector<engine::SplitPart>> parts;
  // The first case that applies wins: a size limit goes before bookmarks, and bookmarks before the
  // listed starts. Only the bookmark case fills `marks`, so the other parts get no title.
  if (plan.size_limit > 0) {
    parts = cx.session.split_by_size(*id, plan.size_limit);
  } else if (plan.bookmarks) {
    marks = cx.session.bookmark_splits(*id);
    std::vector<std::size_t> points;
    for (const engine::BookmarkSplit& mark : marks) points.push_back(mark.page);
    parts = cx.session.split(*id, engine::SplitRule{engine::SplitRule::At{std::move(points)}});
  } else {
    parts = cx.session.split(*id, engine::SplitRule{engine::SplitRule::At{plan.starts}});
  }
  if (!parts) {
    cx.notify_fmt("Couldn't split: {e}", {{"e", parts.error().display()}});
    return;
  }
  std::vector<Part> named;
  for (const engine::SplitPart& part : *parts) {
    // The parts count pages from 1, the bookmarks from 0.
    Part p{part.first - 1, part.last - 1, std::nullopt};
    // A part from 4 to 6 is stored as 3 to 5, and a bookmark on page index 3 matches it, since 3 +
    // 1 is 4. If several bookmarks point at that page, the last one gives the title.
    for (const engine::BookmarkSplit& mark : marks)
      if (mark.page + 1 == part.first) p.title = mark.title;
    named.push_back(std::move(p));
  }
  // The names are paired with the parts by index below, so part_names must return one for each
  // part, in the same order.
  std::vector<std::string> names = part_names(stem, named);
  WriteList files;
  // Moves the bytes out, so `parts` must not be read for them afterwards.
  for (std::size_t i = 0; i < parts->size(); ++i) files.push_back({std::move(names[i]), std::move((*parts)[i].bytes)});
  // The last argument is the place where extract_selection passes the pages to delete; a split
  // passes none.
  cx.host.write_files(std::move(files), std::string(i18n::t("Choose a folder for the split files")), *id, {});
}

void extract_selection(RoomContext cx) {
  if (!cx.host.commit_form_typing()) return;
  const std::optional<engine::DocId> id = cx.active_doc();
  if (!id) return;
  // Kept before anything is opened, as the active tab may be another one by the time the pages are
  // deleted.
  const std::size_t source_tab = *cx.active;
  const std::vector<std::size_t> pages = chosen_pages(cx.tabs[source_tab]);
  const engine::Document* doc = cx.session.get(*id);
  const std::string default_stem = doc ? document_stem(doc->display_name()) : std::string();
  const ExtractDraft& draft = cx.state<Drafts>().extract;
  const std::string wanted = files::file_stem_from_user(draft.name);
  // Both names go through the same clean-up, so a prefilled name left alone does not count as
  // changed even if cleaning alters it. For a document with the stem Report, an untouched or empty
  // name gives "Report (extract).pdf", while typing Intro gives "Intro.pdf".
  const bool changed = !wanted.empty() && wanted != files::file_stem_from_user(default_stem);
  const std::string base = wanted.empty() ? default_stem : wanted;
  const auto failed = [cx](const engine::EditError& e) {
    cx.notify_fmt("Couldn't extract pages: {e}", {{"e", e.display()}});
  };

  if (!draft.separate) {
    auto bytes = cx.session.extract(*id, pages);
    if (!bytes) return failed(bytes.error());
    const std::string message = pages.size() == 1
                                    ? std::string(i18n::t("Extracted 1 page"))
                                    : i18n::fmt(i18n::t("Extracted {n} pages"), {{"n", std::to_string(pages.size())}});
    open_made(cx, changed ? base + ".pdf" : default_stem + " (extract).pdf", std::move(*bytes), message);
    // The index is checked again, along with the document behind it, because opening a tab may
    // have changed the list. apply_edit is given no document, so the source tab is made active
    // before the pages are deleted.
    if (draft.delete_after && source_tab < cx.tabs.size() && cx.tabs[source_tab].doc_id == *id) {
      cx.active = source_tab;
      cx.host.apply_edit(engine::Edit::DeletePages{pages});
    }
    return;
  }
  WriteList files;
  for (const std::size_t page : pages) {
    auto bytes = cx.session.extract(*id, std::span(&page, 1));
    // One failed page ends the command before write_files is reached, so none of the files already
    // made is written.
    if (!bytes) return failed(bytes.error());
    // Only a single page with a typed name goes without its number. Otherwise the number, counted
    // from 1, keeps the names in the list apart: page index 4 of Report becomes "Report (page
    // 5).pdf".
    std::string name =
        changed && pages.size() == 1 ? base + ".pdf" : base + " (page " + std::to_string(page + 1) + ").pdf";
    files.push_back({std::move(name), std::move(*bytes)});
  }
  // The pages to delete are handed over together with the files, not deleted here.
  cx.host.write_files(std::move(files), std::string(i18n::t("Choose a folder for the extracted pages")), *id,
                      draft.delete_after ? pages : std::vector<std::size_t>{});
}

void rotate_with_draft(RoomContext cx) {
  const engine::Document* doc = cx.document();
  if (!doc) return;
  const RotateDraft& rotate = cx.state<Drafts>().rotate;
  const std::size_t n = doc->info.pages.size();
  engine::Pages candidates;
  switch (rotate.range) {
    case RotateDraft::Range::Selection:
      for (const std::size_t p : chosen_pages(cx.tabs[*cx.active])) candidates.push_back(p);
      break;
    case RotateDraft::Range::FromTo:
      // The draft counts from 1 and includes its end. From 2 to 5 in a document of 4 pages visits
      // the indexes 1, 2 and 3; a start of 0 is taken as 1, and a start beyond the end gives no
      // pages.
      for (std::size_t p = std::max<std::size_t>(rotate.from, 1) - 1; p < std::min(rotate.to, n); ++p)
        candidates.push_back(p);
      break;
    case RotateDraft::Range::All:
      for (std::size_t p = 0; p < n; ++p) candidates.push_back(p);
      break;
  }
  // Parity and orientation narrow the candidates together. Draft values above 2 are taken as 2
  // before the casts, and the draft's numbering must agree with that of the two engine enums.
  const engine::Pages kept =
      engine::filter_pages(doc->info, candidates, static_cast<engine::PageParity>(std::min<int>(rotate.parity, 2)),
                           static_cast<engine::PageOrientation>(std::min<int>(rotate.orientation, 2)));
  // Reached by a reversed range as well as by filters that leave nothing; no edit is applied then.
  if (kept.empty()) {
    cx.notify_tr("No pages match those choices");
    return;
  }
  cx.host.apply_edit(engine::Edit::RotatePages{kept, rotate.angle});
}

void summarize_comments(RoomContext cx) {
  const std::optional<engine::DocId> id = cx.active_doc();
  if (!id) return;
  const engine::Document* doc = cx.session.get(*id);
  // Only the last extension is dropped: "plan.v2.pdf" leads to "Summary of comments on
  // plan.v2.pdf".
  const std::string stem = doc ? platform::utf8_lossy(std::filesystem::path(doc->name).stem().native()) : std::string();
  auto bytes = cx.session.summarize_comments(*id, cx.state<Drafts>().summary_sort);
  if (!bytes) {
    cx.notify_fmt("Couldn't summarize comments: {e}", {{"e", bytes.error().display()}});
    return;
  }
  open_made(cx, "Summary of comments on " + stem + ".pdf", std::move(*bytes), "Created a comment summary");
}

void open_extract_dialog(RoomContext cx) {
  const engine::Document* doc = cx.document();
  // Must be the same stem extract_selection compares with, or an untouched name would look like
  // one the user typed. The draft's other choices are left as they were.
  cx.state<Drafts>().extract.name = doc ? document_stem(doc->display_name()) : std::string();
  cx.dialog = Dialog{Dialog::Kind::Extract};
}

}  // namespace tavrel::desktop::page_dialogs
