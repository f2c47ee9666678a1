// form_detect_fields: the blanks a printed form asks to be filled, named
// from their labels, and by default added as form fields.
#include "field_detect_tools.h"

#include "rounding.h"

namespace tavrel::automation {
namespace {

using json::Array;
using json::Object;
using json::Value;

ToolResult<Value> detect_fields(Automation& a, const Args& args) {
  auto listed = args.opt_ints("pages");
  if (!listed) return std::unexpected(listed.error());
  std::vector<std::size_t> pages;
  if (*listed) {
    auto chosen = a.pages(args);
    if (!chosen) return std::unexpected(chosen.error());
    pages = std::move(*chosen);
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  const auto found = a.session().detect_fields(id, pages);
  Array fields;
  fields.reserve(found.size());
  for (const auto& [page, candidate] : found) {
    Array rect;
    for (double v : candidate.rect) rect.emplace_back(hundredths(v));
    fields.emplace_back(Object{{"kind", candidate.kind == forms::detect::kCheckBox ? "checkbox" : "text"},
                               {"name", candidate.name},
                               {"page", page + 1},
                               {"rect", std::move(rect)}});
  }
  // Read after the work, as the call's last check: a bad value leaves the
  // document as it was.
  auto add = args.opt_bool("add");
  if (!add) return std::unexpected(add.error());
  if (add->value_or(true) && !found.empty()) {
    auto added = a.session().add_detected_fields(id, found);
    if (!added) return std::unexpected(failed(added.error()));
  }
  return Object{{"fields", std::move(fields)}};
}

}  // namespace

void install_field_detect_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {{"form_detect_fields", detect_fields}};
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
