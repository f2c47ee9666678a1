// The fields of a saved file as `qpdf --json` lists them: each widget's
// annotation dictionary and each field's value, by full name.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/read.h"
#include "peer_tools.h"

namespace tavrel::desktop::testing {

using Box = std::array<double, 4>;

// The widgets of a saved file by their field's full name, from `qpdf
// --json`: each widget's annotation dictionary, in the listing's order.
struct SavedFields {
  explicit SavedFields(const std::filesystem::path& pdf) {
    const auto listing = json::parse(peer_output({"/usr/bin/qpdf", "--json", pdf.string()}));
    if (!listing) return;
    if (const json::Array* parts = (*listing)["qpdf"].as_array(); parts != nullptr && parts->size() >= 2) {
      if (const json::Object* all = (*parts)[1].as_object()) {
        for (const auto& [key, value] : *all) objects[key] = value["value"];
      }
    }
    if (const json::Array* fields = (*listing)["acroform"]["fields"].as_array()) {
      for (const json::Value& f : *fields) {
        const std::string* name = f["fullname"].as_string();
        const std::string* object = f["annotation"]["object"].as_string();
        if (name == nullptr || object == nullptr) continue;
        widgets[*name].push_back(objects["obj:" + *object]);
        values[*name] = f["value"];
      }
    }
  }
  // A widget's /Rect, normalised.
  static std::optional<Box> rect(const json::Value& widget) {
    const json::Array* r = widget["/Rect"].as_array();
    if (r == nullptr || r->size() != 4) return std::nullopt;
    const double x0 = (*r)[0].as_f64().value_or(NAN), y0 = (*r)[1].as_f64().value_or(NAN);
    const double x1 = (*r)[2].as_f64().value_or(NAN), y1 = (*r)[3].as_f64().value_or(NAN);
    return Box{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
  }
  std::map<std::string, json::Value> objects;
  std::map<std::string, std::vector<json::Value>> widgets;
  std::map<std::string, json::Value> values;
};

// A value of qpdf's listing as text: a string without its "u:" or "b:"
// mark, a name as it is ("/Yes").
inline std::string listed_text(const json::Value& v) {
  const std::string* s = v.as_string();
  if (s == nullptr) return {};
  if (s->starts_with("u:") || s->starts_with("b:")) return s->substr(2);
  return *s;
}

}  // namespace tavrel::desktop::testing
