// The redaction and hidden-information tools.
#include <fmt/format.h>

#include "automation/automation.h"
#include "platform/text.h"
#include "redact/sanitize.h"

namespace tavrel::automation {
namespace {

// The sum of the scan's counts, or why the document can't be scanned.
ToolResult<std::uint64_t> hidden_total(const engine::Document& doc) {
  auto found = doc.hidden_info();
  if (!found) return std::unexpected(ToolError::failed(found.error()));
  std::uint64_t total = 0;
  for (const engine::HiddenFinding& f : *found) total += f.count;
  return total;
}

}  // namespace

ToolResult<json::Value> Automation::redact_clear(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  if ((*d)->redaction_marks() == 0) return std::unexpected(ToolError::failed("there are no redaction marks"));
  return apply(args, engine::Edit::ClearRedactionMarks{});
}

ToolResult<json::Value> Automation::doc_hidden_info(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto found = (*d)->hidden_info();
  if (!found) return std::unexpected(ToolError::failed(found.error()));
  json::Array categories;
  std::uint64_t total = 0;
  for (const engine::HiddenFinding& f : *found) {
    categories.push_back(json::Object{{"category", f.id}, {"count", f.count}, {"label", f.label}});
    total += f.count;
  }
  return json::Object{{"categories", std::move(categories)}, {"total", total}};
}

ToolResult<json::Value> Automation::doc_remove_hidden(const Args& args) {
  engine::Edit change = engine::Edit::Sanitize{};
  if (const json::Value* given = args.get("categories"); given && !given->is_null()) {
    auto ids = args.strs("categories");
    if (!ids) return std::unexpected(ids.error());
    if (ids->empty()) return std::unexpected(ToolError::invalid("categories is empty"));
    std::vector<std::uint8_t> kinds;
    for (const std::string& id : *ids) {
      const auto kind = redact::sanitize::Hidden::from_id(id);
      if (!kind)
        return std::unexpected(
            ToolError::invalid(fmt::format("unknown category {} (see doc_hidden_info)", platform::quoted(id))));
      kinds.push_back(kind->number());
    }
    change = engine::Edit::RemoveHiddenInfo{std::move(kinds)};
  }
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  auto before = hidden_total(**d);
  if (!before) return std::unexpected(before.error());
  auto applied = apply(args, std::move(change));
  if (!applied) return applied;
  const engine::Document* after_doc = session_.get(id);
  auto after = after_doc ? hidden_total(*after_doc) : ToolResult<std::uint64_t>(0);
  if (!after) return std::unexpected(after.error());
  applied->as_object()->insert("removed", *after >= *before ? 0 : *before - *after);
  return applied;
}

}  // namespace tavrel::automation
