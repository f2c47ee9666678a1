/*
 * Walks the encoding's /Differences list with a running code: an integer sets it, and a name is
 * stored at it and moves it up by one.
 */
#include "differences.h"

#include <algorithm>

#include "cos/document.h"
#include "cos/object.h"

namespace tavrel::fonts::pdf {

std::array<std::string, 256> difference_names(const cos::Document& doc, const cos::Dict& font) {
  std::array<std::string, 256> out;
  const cos::Object* enc = font.get("Encoding");
  const cos::SharedObject enc_value = enc ? doc.resolve(*enc) : nullptr;
  const cos::Dict* enc_dict = enc_value ? enc_value->as_dict() : nullptr;
  const cos::Object* differences = enc_dict ? enc_dict->get("Differences") : nullptr;
  const cos::SharedObject list = differences ? doc.resolve(*differences) : nullptr;
  const cos::Array* items = list ? list->as_array() : nullptr;
  if (!items) return out;
  std::int64_t code = 0;
  for (const cos::Object& item : *items) {
    if (item.kind() == cos::Object::Kind::Integer) {
      // A negative start counts as 0, which keeps the index valid. [65 /A /B 300 /C] fills 65 and
      // 66 and drops C, as 300 is past the table.
      code = std::max<std::int64_t>(0, std::get<std::int64_t>(item.variant()));
    } else if (auto glyph = item.as_name(); glyph && code < 256) {
      out[static_cast<std::size_t>(code++)] = std::string(*glyph);
    }
  }
  return out;
}

}  // namespace tavrel::fonts::pdf
