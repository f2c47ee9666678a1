#include "data_rows.h"

#include "engine/edit_ctx.h"
#include "xfdf/import.h"

namespace tavrel::engine {

void plug_data_rows(Features& features) {
  // The row works on the edit's copy, so a file that fails half way leaves
  // the open document as it was.
  features.rows[Edit(Edit::ImportData{}).index()] = [](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    const auto& import = *edit.as<Edit::ImportData>();
    const std::span<const std::uint8_t> bytes = import.data ? import.data->span() : std::span<const std::uint8_t>();
    auto report = xfdf::import(doc, bytes);
    if (!report) return std::unexpected(EditError(EditError::Kind::Data, report.error().display()));
    return {};
  };
}

}  // namespace tavrel::engine
