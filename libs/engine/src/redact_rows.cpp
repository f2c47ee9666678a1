#include "redact_rows.h"

#include "engine/edit_ctx.h"
#include "redact/marks.h"

namespace tavrel::engine {

void plug_redact_rows(Features& features) {
  // Every mark of the document goes; the library's refusal keeps its text.
  features.rows[Edit(Edit::ClearRedactionMarks{}).index()] = [](cos::Document& doc, const Edit&,
                                                                EditCtx&) -> EditResult<> {
    auto cleared = redact::clear_marks(doc);
    if (!cleared) return std::unexpected(EditError(EditError::Kind::Redact, cleared.error().display()));
    return {};
  };
}

}  // namespace tavrel::engine
