// The page clipboard: pages copied or cut from the active document and
// pasted into the active one, which may be another tab. The clipboard keeps
// a share of the source's bytes as they were at the copy, so the pasted
// pages carry the source's unsaved changes and outlive its tab.
#include "files/page_clipboard.h"

#include <algorithm>
#include <utility>

#include "canvas/view/doc_view.h"
#include "files/files_layer.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;

constexpr std::uint8_t kNoPageCommand = 255;

}  // namespace

void files::Files::copy_pages(bool cut) {
  if (!commit_form_typing()) return;
  if (!cx_.active || *cx_.active >= cx_.tabs.size()) return;
  const DocView& view = cx_.tabs[*cx_.active];
  const engine::Document* doc = cx_.session.get(view.doc_id);
  if (doc == nullptr) return;
  std::vector<std::size_t> chosen;
  const std::size_t count = doc->page_count();
  if (view.selected_pages.empty()) {
    if (view.page < count) chosen.push_back(view.page);
  } else {
    for (const std::size_t p : view.selected_pages) {
      if (p < count) chosen.push_back(p);
    }
  }
  if (chosen.empty()) return;
  if (cut && chosen.size() >= count) {
    cx_.notify_tr("A document needs at least one page: copy instead");
    return;
  }
  // An encrypted source's bytes read again only with its password, and with
  // its rights only if that was the owner's: its pages are taken out now,
  // under the rights this tab holds.
  const bool encrypted =
      doc->editor && std::ranges::any_of(doc->editor->graph.handlers(), [](const auto& h) { return h != nullptr; });
  if (encrypted) {
    auto pages = cx_.session.copy_out(view.doc_id, chosen);
    if (!pages) {
      cx_.notify(std::string(pages.error().display()));
      return;
    }
    std::vector<std::size_t> all(chosen.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    state_.page_clip = PageClip{doc->display_name(), std::move(all), std::move(*pages)};
  } else {
    state_.page_clip = PageClip{doc->display_name(), chosen, doc->bytes};
  }
  if (cut && !apply_edit(engine::Edit::DeletePages{chosen})) return;
  const std::size_t n = chosen.size();
  const std::string what =
      n == 1 ? std::string(i18n::t("1 page")) : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(n)}});
  cx_.notify(i18n::fmt(cut ? i18n::t("Cut {what}") : i18n::t("Copied {what}"), {{"what", what}}));
}

void files::Files::paste_pages() {
  if (!state_.page_clip) {
    cx_.notify_tr("Copy or cut pages first");
    return;
  }
  if (!cx_.active || *cx_.active >= cx_.tabs.size()) return;
  const DocView& view = cx_.tabs[*cx_.active];
  const std::size_t at = (view.selected_pages.empty() ? view.page : *view.selected_pages.rbegin()) + 1;
  const std::size_t n = state_.page_clip->pages.size();
  const PageClip& clip = *state_.page_clip;
  if (!apply_edit(engine::Edit::InsertPagesFrom{clip.source_name, clip.pages, clip.source, at})) return;
  if (!cx_.active || *cx_.active >= cx_.tabs.size()) return;
  std::vector<std::size_t> inserted(n);
  for (std::size_t i = 0; i < n; ++i) inserted[i] = at + i;
  cx_.tabs[*cx_.active].select_pages(inserted);
}

void files::Files::page_clipboard_command() {
  if (!cx_.active || *cx_.active >= cx_.tabs.size()) return;
  DocView& view = cx_.tabs[*cx_.active];
  const std::uint8_t command = view.page_command;
  const bool flag = view.page_command_flag;
  const auto is = [&](PageCommand c) { return command == static_cast<std::uint8_t>(c); };
  if (!is(PageCommand::CopyPages) && !is(PageCommand::CutPages) && !is(PageCommand::PastePages)) return;
  // Taken before it runs, so that it never runs twice.
  view.page_command = kNoPageCommand;
  view.page_command_flag = false;
  if (is(PageCommand::PastePages)) {
    paste_pages();
  } else {
    copy_pages(is(PageCommand::CutPages) || flag);
  }
}

}  // namespace tavrel::desktop
