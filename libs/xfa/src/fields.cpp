// What the data side reads of the form fields in the document.
#include "cos/document.h"
#include "fields_internal.h"
#include "xfa/data.h"

namespace tavrel::xfa::data {

std::optional<std::string> text_of(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  if (!value) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::PdfString* string = resolved ? resolved->as_string() : nullptr;
  if (!string) return std::nullopt;
  return string->to_text();
}

std::string som_of(const cos::Document& doc, cos::ObjRef field, std::string_view full_name) {
  const cos::SharedObject object = doc.get(field);
  const cos::Dict* dict = object ? dict_of(*object) : nullptr;
  if (dict)
    if (auto som = text_of(doc, *dict, "LVSom")) return std::move(*som);
  return std::string(full_name);
}

std::optional<std::string> date_pattern_of(const cos::Document& doc, cos::ObjRef field) {
  // The entry `key` of a dictionary, resolved, when it is a dictionary; the
  // object is kept alive beside it.
  struct Held {
    cos::SharedObject object;
    const cos::Dict* dict = nullptr;
  };
  auto dict_entry = [&](const cos::Dict& dict, std::string_view key) -> Held {
    const cos::Object* value = dict.get(key);
    if (!value) return {};
    Held held{doc.resolve(*value)};
    if (held.object) held.dict = held.object->as_dict();
    return held;
  };
  const cos::SharedObject object = doc.get(field);
  const cos::Dict* dict = object ? dict_of(*object) : nullptr;
  if (!dict) return std::nullopt;
  const Held actions = dict_entry(*dict, "AA");
  if (!actions.dict) return std::nullopt;
  const Held format = dict_entry(*actions.dict, "F");
  if (!format.dict) return std::nullopt;
  const auto script = text_of(doc, *format.dict, "JS");
  if (!script) return std::nullopt;
  static constexpr std::string_view kCall = "AFDate_FormatEx(";
  const std::size_t call = script->find(kCall);
  if (call == std::string::npos) return std::nullopt;
  const std::size_t open = script->find('"', call + kCall.size());
  if (open == std::string::npos) return std::nullopt;
  const std::size_t close = script->find('"', open + 1);
  if (close == std::string::npos) return std::nullopt;
  return script->substr(open + 1, close - open - 1);
}

}  // namespace tavrel::xfa::data
