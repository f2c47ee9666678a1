#include "info_entry.h"

#include "cos/document.h"
#include "platform/text.h"

namespace tavrel::engine {

std::optional<std::string> info_entry(const cos::Document& doc, std::string_view key) {
  const cos::Object* info = doc.trailer().get("Info");
  if (!info) return std::nullopt;
  auto dict_obj = doc.resolve(*info);
  const cos::Dict* dict = dict_obj->dict_of();
  if (!dict) return std::nullopt;
  const cos::Object* value = dict->get(key);
  if (!value) return std::nullopt;
  auto resolved = doc.resolve(*value);
  const cos::PdfString* s = resolved->as_string();
  if (!s) return std::nullopt;
  std::string text = s->to_text();
  std::erase(text, '\0');
  std::string_view trimmed = platform::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace tavrel::engine
