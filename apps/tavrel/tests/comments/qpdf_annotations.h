// The annotations of a file as qpdf --json lists them, page by page.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "json/read.h"

namespace tavrel::desktop::testing {

inline std::string text_of(const json::Value& v) {
  const std::string* s = v.as_string();
  return s != nullptr ? *s : std::string();
}

// The numbers of a JSON array (NaN for what is not one).
inline std::vector<double> numbers(const json::Value& array) {
  std::vector<double> out;
  if (const json::Array* a = array.as_array()) {
    for (const json::Value& n : *a) out.push_back(n.as_f64().value_or(NAN));
  }
  return out;
}

// The annotations of each page of a qpdf --json listing, in /Annots order.
inline std::vector<std::vector<json::Value>> annotations_of(const json::Value& listing) {
  std::map<std::string, json::Value> objects;
  if (const json::Array* parts = listing["qpdf"].as_array(); parts != nullptr && parts->size() >= 2) {
    if (const json::Object* all = (*parts)[1].as_object()) {
      for (const auto& [key, value] : *all) objects[key] = value["value"];
    }
  }
  std::vector<std::vector<json::Value>> out;
  if (const json::Array* pages = listing["pages"].as_array()) {
    for (const json::Value& page : *pages) {
      std::vector<json::Value> annots;
      const json::Value& dict = objects["obj:" + text_of(page["object"])];
      if (const json::Array* list = dict["/Annots"].as_array()) {
        for (const json::Value& ref : *list) annots.push_back(objects["obj:" + text_of(ref)]);
      }
      out.push_back(std::move(annots));
    }
  }
  return out;
}

}  // namespace tavrel::desktop::testing
