#include "organize_rows.h"

#include "engine/edit_ctx.h"
#include "organize/info.h"
#include "organize/pages.h"

namespace tavrel::engine {
namespace {

template <class T>
EditResult<> done(const organize::OrganizeResult<T>& result) {
  if (!result) return std::unexpected(EditError(EditError::Kind::Organize, result.error().display()));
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
}

}  // namespace tavrel::engine
