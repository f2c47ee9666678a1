/*
 * Fills the dispatch table's rows for edits of pages, bookmarks, page labels, document information
 * and the opening view. Each row sits at the index of its edit's variant, takes that edit back out
 * and calls the organize library on the working copy. The done overloads turn the library's result
 * into an EditResult of kind Organize. Plain edits go through the row template; those that open a
 * source file or need the edit context are written out.
 */
#include "organize_rows.h"

#include <fmt/format.h>

#include <numeric>

#include "engine/edit_ctx.h"

#include "engine/sources.h"
#include "organize/boxes.h"
#include "organize/delete.h"
#include "organize/import.h"
#include "organize/info.h"
#include "organize/labels.h"
#include "organize/outline.h"
#include "organize/pages.h"
#include "organize/view.h"

namespace tavrel::engine {
namespace {

// Drops the value of a successful result, since a row reports only success or failure; a failure
// keeps the library's own wording.
template <class T>
EditResult<> done(const organize::OrganizeResult<T>& result) {
  if (!result) return std::unexpected(EditError(EditError::Kind::Organize, result.error().display()));
  return {};
}

// Bookmark paths are shown as the people and tools that give them count:
// from 1.
template <class T>
EditResult<> done(const organize::outline::OutlineResult<T>& result) {
  if (!result) return std::unexpected(EditError(EditError::Kind::Organize, result.error().display(1)));
  return {};
}

// The row of edit variant `T`, running `run` on the working copy.
template <class T, class Run>
void row(Features& features, Run run) {
  // The index comes from a default-made T, so each edit type needs a default constructor, and
  // reordering the variant needs no change here. The cast's result is used without a null check: a
  // row must be called only with the edit whose index it is stored under.
  features.rows[Edit(T{}).index()] = [run](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    return done(run(doc, *edit.as<T>()));
  };
}

// The same four values are read by kind, as a rectangle or as margins, and passed on in the order
// given. Remove reads none of them and leaves the switch for the return below, which also serves
// as the function's end for any other value.
organize::boxes::BoxSetting setting_of(const Edit::BoxGeometry& geometry) {
  const auto& v = geometry.values;
  switch (geometry.kind) {
    case Edit::BoxGeometry::Kind::Rect: return {organize::boxes::BoxSetting::Rect{v[0], v[1], v[2], v[3]}};
    case Edit::BoxGeometry::Kind::Margins: return {organize::boxes::BoxSetting::Margins{v[0], v[1], v[2], v[3]}};
    case Edit::BoxGeometry::Kind::Remove: break;
  }
  return {organize::boxes::BoxSetting::Remove{}};
}

}  // namespace

void plug_organize_rows(Features& features) {
  row<Edit::RotatePages>(features, [](cos::Document& doc, const Edit::RotatePages& e) {
    return organize::rotate_pages(doc, e.pages, e.degrees);
  });
  row<Edit::MovePages>(
      features, [](cos::Document& doc, const Edit::MovePages& e) { return organize::move_pages(doc, e.pages, e.to); });
  row<Edit::DeletePages>(
      features, [](cos::Document& doc, const Edit::DeletePages& e) { return organize::delete_pages(doc, e.pages); });
  row<Edit::DuplicatePages>(features, [](cos::Document& doc, const Edit::DuplicatePages& e) {
    return organize::duplicate_pages(doc, e.pages);
  });
  // Written out because the source has to be opened first; when that fails, its error is returned
  // and the document has not been touched.
  features.rows[Edit(Edit::ReplacePages{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                         EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::ReplacePages>();
    auto source = open_source_with(e.source_name, e.source, std::nullopt);
    if (!source) return std::unexpected(source.error());
    return done(organize::replace_pages(doc, e.pages, *source, e.source_pages));
  };
  // The source is parsed afresh for each application, so undo and redo need
  // nothing but the bytes the edit carries.
  features.rows[Edit(Edit::InsertPagesFrom{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                            EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::InsertPagesFrom>();
    auto source = open_source_with(e.source_name, e.source, std::nullopt);
    if (!source) return std::unexpected(source.error());
    auto count = organize::page_count(*source);
    // Here done only converts the error: the count is known to have failed.
    if (!count) return done(count);
    // Without a list in the edit, the whole source is inserted in its own order: a source of three
    // pages gives 0, 1, 2.
    std::vector<std::size_t> pages(*count);
    std::iota(pages.begin(), pages.end(), std::size_t{0});
    // Indexes count from 0, so with three source pages index 3 is refused and reported as page 4.
    // The check runs over the whole list before the import, so a bad index leaves the document as
    // it was.
    if (e.source_pages) {
      // Worded here with the page number people give, and the file's name.
      for (std::size_t page : *e.source_pages)
        if (page >= *count)
          return std::unexpected(EditError(EditError::Kind::Organize,
                                           fmt::format("page {} of {} does not exist", page + 1, e.source_name)));
      // Taken as given, with its order and any repeats; a list that is present but empty stays
      // empty and does not mean all pages.
      pages = *e.source_pages;
    }
    return done(organize::import::import_pages(doc, *source, pages, e.at));
  };
  // The return type is spelled out because the two returns differ in type, and a lambda could not
  // deduce a common one.
  row<Edit::SetPageBox>(features, [](cos::Document& doc, const Edit::SetPageBox& e) -> organize::OrganizeResult<> {
    // The edit carries the box as a plain number; anything above ArtBox is refused before the cast
    // below makes an enum value of it.
    if (e.box > organize::boxes::PageBox::ArtBox)
      return std::unexpected(organize::OrganizeError::invalid(fmt::format("unknown page box {}", e.box)));
    return organize::boxes::set_page_box(doc, e.pages, static_cast<organize::boxes::PageBox::Value>(e.box),
                                         setting_of(e.geometry));
  });
  // Writing a destination replaces an opening script too: the user is told.
  features.rows[Edit(Edit::SetInitialView{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                           EditCtx& ctx) -> EditResult<> {
    // The view travels in a std::any, and the cast gives null when that is empty or holds another
    // type.
    const auto* view = std::any_cast<organize::view::InitialView>(&edit.as<Edit::SetInitialView>()->view);
    if (!view) return std::unexpected(EditError::failed("the initial view is missing"));
    // Asked before the write, because afterwards the former open action is no longer there to be
    // seen.
    const bool replaces = organize::view::replaces_other_open_action(doc, *view);
    if (auto written = done(organize::view::set_initial_view(doc, *view)); !written) return written;
    // Reached only when the write succeeded, so a failed edit leaves no message about a
    // replacement.
    if (replaces) ctx.script_output.messages.emplace_back("the document's opening script was replaced");
    return {};
  };
  row<Edit::InsertBlankPage>(features, [](cos::Document& doc, const Edit::InsertBlankPage& e) {
    return organize::insert_blank_page(doc, e.at, e.width, e.height);
  });
  row<Edit::SetInfo>(
      features, [](cos::Document& doc, const Edit::SetInfo& e) { return organize::set_info(doc, e.key, e.value); });
  // The bookmark rows call the outline functions, whose errors take the second done overload, with
  // paths counted from 1.
  row<Edit::AddBookmark>(features, [](cos::Document& doc, const Edit::AddBookmark& e) {
    return organize::outline::add_bookmark(doc, e.parent, e.position, e.title, e.page);
  });
  row<Edit::RenameBookmark>(features, [](cos::Document& doc, const Edit::RenameBookmark& e) {
    return organize::outline::rename_bookmark(doc, e.path, e.title);
  });
  row<Edit::DeleteBookmark>(features, [](cos::Document& doc, const Edit::DeleteBookmark& e) {
    return organize::outline::delete_bookmark(doc, e.path);
  });
  row<Edit::MoveBookmark>(features, [](cos::Document& doc, const Edit::MoveBookmark& e) {
    return organize::outline::move_bookmark(doc, e.path, e.new_parent, e.index);
  });
  row<Edit::SetBookmarkPage>(features, [](cos::Document& doc, const Edit::SetBookmarkPage& e) {
    return organize::outline::set_bookmark_page(doc, e.path, e.page);
  });
  row<Edit::NumberPages>(features, [](cos::Document& doc, const Edit::NumberPages& e) -> organize::OrganizeResult<> {
    // As with the page box, the number is held against the last accepted value, None, before it is
    // cast; a larger one fails with no label written.
    if (e.style > organize::labels::LabelStyle::None)
      return std::unexpected(organize::OrganizeError::invalid(fmt::format("unknown page-number style {}", e.style)));
    return organize::labels::number_pages(doc, e.first, e.last,
                                          static_cast<organize::labels::LabelStyle::Value>(e.style), e.prefix, e.start);
  });
}

}  // namespace tavrel::engine
