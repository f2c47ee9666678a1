/*
 * Turns accessibility work into edits and runs them. plug_a11y_rows fills slots of the dispatch
 * table with functions that call the accessibility and outline libraries on the document and turn
 * their errors into EditError. Document::accessibility_fix goes the other way: from a rule and
 * optional text it builds an Edit and returns it without changing the document, so the caller
 * still has to apply it.
 */
#include "a11y_rows.h"

#include "a11y/alt.h"
#include "a11y/headings.h"
#include "engine/edit_ctx.h"
#include "engine/session.h"
#include "forms/tab_order.h"
#include "organize/outline.h"
#include "platform/text.h"

namespace tavrel::engine {
namespace {

EditResult<> done(const a11y::alt::AltResult<>& result) {
  if (!result) return std::unexpected(EditError::failed(result.error().display()));
  return {};
}

// The file name without its ".pdf" endings, then without its ".PDF" ones.
std::string title_from_name(std::string_view name) {
  // The suffixes are stripped in two passes, each repeated: "report.PDF.pdf" loses ".pdf", then
  // ".PDF", and gives "report". Mixed case such as ".Pdf" is kept.
  for (std::string_view ending : {".pdf", ".PDF"})
    while (name.ends_with(ending)) name.remove_suffix(ending.size());
  return std::string(name);
}

}  // namespace

void plug_a11y_rows(Features& features) {
  // A default-made edit of the wanted kind supplies the index of its slot, so the table follows
  // the order of Edit's alternatives without numbers written here.
  features.rows[Edit(Edit::BookmarksFromStructure{}).index()] = [](cos::Document& doc, const Edit&,
                                                                   EditCtx&) -> EditResult<> {
    std::vector<organize::outline::OutlineEntry> entries;
    for (a11y::headings::Heading& h : a11y::headings::headings(doc))
      entries.push_back({std::move(h.title), h.level, h.page, h.element});
    auto made = organize::outline::add_bookmark_tree(doc, "Untitled", entries);
    if (!made) return std::unexpected(EditError(EditError::Kind::Outline, made.error().display(1)));
    return {};
  };
  features.rows[Edit(Edit::SetAltText{}).index()] = [](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::SetAltText>();
    // Missing text is passed on as nullopt, distinct from an empty string.
    const std::optional<std::string_view> text = e.text ? std::optional<std::string_view>(*e.text) : std::nullopt;
    // The edit carries only the object number, so the generation is looked up when the edit runs.
    return done(a11y::alt::set_alt(doc, {e.object, doc.generation(e.object)}, text));
  };
  features.rows[Edit(Edit::MarkDecorative{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                           EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::MarkDecorative>();
    return done(a11y::alt::mark_decorative(doc, {e.object, doc.generation(e.object)}));
  };
}

std::expected<Edit, std::string> Document::accessibility_fix(a11y::Rule rule,
                                                             std::optional<std::string_view> text) const {
  const std::string_view given = text ? platform::trim_white_space(*text) : std::string_view();
  switch (rule) {
    case a11y::Rule::PrimaryLanguage: {
      if (given.empty()) return std::unexpected("give the document language (for example en-US)");
      // Starts from the current view because SetInitialView takes a whole one; a fresh record
      // would reset the other settings.
      organize::view::InitialView view = initial_view();
      view.language = std::string(given);
      return Edit(Edit::SetInitialView{std::move(view)});
    }
    case a11y::Rule::Title: {
      std::string title(given);
      if (title.empty()) {
        const std::optional<std::string> info = info_value("Title");
        // Typed text wins, then an Info title that is not blank, then the file name: with a title
        // of two spaces and the name "report.pdf" the result is "report".
        title = info && !platform::trim_white_space(*info).empty() ? *info : title_from_name(name);
      }
      organize::view::InitialView view = initial_view();
      view.display_title = true;
      // The title and the setting to display it travel in one batch, as a single edit.
      std::vector<Edit> both;
      both.emplace_back(Edit::SetInfo{"Title", std::move(title)});
      both.emplace_back(Edit::SetInitialView{std::move(view)});
      return Edit(Edit::Batch{"Set document title", std::move(both)});
    }
    case a11y::Rule::TabOrder: {
      std::vector<PageIndex> pages(page_count());
      for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
      return Edit(Edit::SetTabOrder{std::move(pages), static_cast<std::uint8_t>(forms::TabOrder::Structure)});
    }
    default: return std::unexpected("\"" + std::string(rule.name()) + "\" has no automatic fix");
  }
}

}  // namespace tavrel::engine
