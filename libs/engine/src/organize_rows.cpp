#include "organize_rows.h"

#include <fmt/format.h>
#include "engine/edit_ctx.h"

#include "organize/info.h"
#include "organize/labels.h"
#include "organize/outline.h"
#include "organize/pages.h"

namespace tavrel::engine {
namespace {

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
  features.rows[Edit(T{}).index()] = [run](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    return done(run(doc, *edit.as<T>()));
  };
}

}  // namespace

void plug_organize_rows(Features& features) {
  row<Edit::RotatePages>(features, [](cos::Document& doc, const Edit::RotatePages& e) {
    return organize::rotate_pages(doc, e.pages, e.degrees);
  });
  row<Edit::MovePages>(
      features, [](cos::Document& doc, const Edit::MovePages& e) { return organize::move_pages(doc, e.pages, e.to); });
  row<Edit::InsertBlankPage>(features, [](cos::Document& doc, const Edit::InsertBlankPage& e) {
    return organize::insert_blank_page(doc, e.at, e.width, e.height);
  });
  row<Edit::SetInfo>(
      features, [](cos::Document& doc, const Edit::SetInfo& e) { return organize::set_info(doc, e.key, e.value); });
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
    if (e.style > organize::labels::LabelStyle::None)
      return std::unexpected(organize::OrganizeError::invalid(fmt::format("unknown page-number style {}", e.style)));
    return organize::labels::number_pages(doc, e.first, e.last,
                                          static_cast<organize::labels::LabelStyle::Value>(e.style), e.prefix, e.start);
  });
}

}  // namespace tavrel::engine
