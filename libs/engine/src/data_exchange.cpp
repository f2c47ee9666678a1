// Form and comment data files: the export of an open document's comments
// and form values.
#include "engine/session.h"
#include "object_layer.h"
#include "xfdf/fdf.h"
#include "xfdf/table.h"
#include "xfdf/xfdf.h"

namespace tavrel::engine {

EditResult<std::string> Session::export_data(DocId id, std::uint8_t format, bool comments, bool fields) const {
  const Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  std::optional<cos::Document> copy;
  if (doc->editor) {
    copy.emplace(doc->editor->graph.clone());
  } else {
    auto parsed = cos::Document::open_with_stream_limit(doc->bytes, doc->password, kDecodeBound);
    if (!parsed) return std::unexpected(EditError::write_failed(parsed.error().display()));
    copy.emplace(std::move(*parsed));
  }
  auto written = guard([&]() -> std::string {
    switch (format) {
      case xfdf::Format::Xfdf: return xfdf::export_xfdf(*copy, comments, fields, doc->name);
      case xfdf::Format::Fdf: return xfdf::export_fdf(*copy, comments, fields, doc->name);
      case xfdf::Format::Xml: return xfdf::export_data(*copy, xfdf::Format::Xml);
      case xfdf::Format::Csv: return xfdf::export_data(*copy, xfdf::Format::Csv);
      default: return xfdf::export_data(*copy, xfdf::Format::Text);
    }
  });
  if (!written) return std::unexpected(EditError::write_failed(written.error()));
  return std::move(*written);
}

}  // namespace tavrel::engine
