// What the tests check in the content streams the program generates: no
// number so long that a reader could stumble over it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cos/document.h"

namespace tavrel::cos::testing {

// The number tokens of a content stream longer than 16 characters (a
// generated drawing keeps every number within ±10^7 at three decimals).
// Strings are not skipped: a long run of digits inside one is as suspect.
inline std::vector<std::string> long_number_tokens(std::string_view content) {
  std::vector<std::string> out;
  std::string token;
  const auto end_token = [&] {
    if (token.size() > 16 && token.find_first_not_of("+-.0123456789") == std::string::npos) out.push_back(token);
    token.clear();
  };
  for (const char c : content) {
    if (std::string_view(" \t\r\n\f()<>[]{}/%").find(c) != std::string_view::npos)
      end_token();
    else
      token += c;
  }
  end_token();
  return out;
}

// The long number tokens of every drawing in a document: the content
// streams of its pages and every form XObject, each token with the number
// of the object that holds it ("12: 1000…0").
inline std::vector<std::string> long_number_tokens(const Document& doc) {
  std::vector<std::string> out;
  const auto scan = [&](std::uint32_t num, const Object& object) {
    const Stream* stream = object.as_stream();
    if (!stream) return;
    const auto data = stream->decoded();
    if (!data) {
      out.push_back(std::to_string(num) + ": not decoded");
      return;
    }
    for (const std::string& token :
         long_number_tokens(std::string_view(reinterpret_cast<const char*>(data->data()), data->size())))
      out.push_back(std::to_string(num) + ": " + token);
  };
  for (std::uint32_t num = 1; num < doc.next_number(); ++num) {
    const SharedObject object = doc.get(num);
    const Dict* dict = object ? object->dict_of() : nullptr;
    if (!dict) continue;
    if (object->as_stream() && dict->name("Subtype") == "Form") scan(num, *object);
    if (dict->name("Type") != "Page") continue;
    const Object* contents = dict->get("Contents");
    if (!contents) continue;
    const SharedObject resolved = doc.resolve(*contents);
    if (const Array* parts = resolved->as_array()) {
      for (const Object& part : *parts) scan(num, *doc.resolve(part));
    } else {
      scan(num, *resolved);
    }
  }
  return out;
}

}  // namespace tavrel::cos::testing
