#include "text_rows.h"

#include <any>

#include "edit/text/rewrite.h"
#include "engine/edit_ctx.h"

namespace tavrel::engine {
namespace {

EditResult<> done(const edit::EditResult<edit::text::Notice>& result) {
  if (!result) return std::unexpected(EditError(EditError::Kind::PageEdit, result.error().display()));
  return {};
}

}  // namespace

void plug_text_rows(Features& features) {
  features.rows[Edit(Edit::ReplaceLine{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                        EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::ReplaceLine>();
    return done(edit::text::replace_line_with_limit(doc, e.page, e.line, e.text));
  };
  features.rows[Edit(Edit::RewriteBlock{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                         EditCtx&) -> EditResult<> {
    const auto& e = *edit.as<Edit::RewriteBlock>();
    const auto* style = std::any_cast<edit::text::BlockStyle>(&e.block);
    if (!style) return std::unexpected(EditError::failed("the paragraph's style is missing"));
    return done(edit::text::rewrite_block_with_limit(doc, e.page, e.line, e.text, *style));
  };
}

}  // namespace tavrel::engine
