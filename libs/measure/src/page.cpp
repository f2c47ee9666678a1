/*
 * Finds a page by its index, giving its dictionary and reference, and reads text entries out of
 * dictionaries.
 */
#include "measure/page.h"

#include "model/page.h"

namespace tavrel::measure {

MeasureResult<std::pair<cos::Dict, cos::ObjRef>> page(const cos::Document& doc, std::uint64_t index) {
  // One page is found without reading every other page's dictionary.
  std::optional<model::Page> p = model::page_at(doc, index);
  if (!p) return std::unexpected(invalid("measurement page does not exist"));
  return std::pair{std::move(p->dict), p->id};
}

std::string text(const cos::Dict& dict, std::string_view key) {
  // A missing key and a value that is not a string both give empty text, so callers cannot tell
  // them apart.
  const cos::Object* value = dict.get(key);
  const cos::PdfString* s = value ? value->as_string() : nullptr;
  return s ? s->to_text() : std::string();
}

}  // namespace tavrel::measure
