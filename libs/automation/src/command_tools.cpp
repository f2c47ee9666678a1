// The desktop's command vocabulary from the console: the command table with
// each command's headless tool, running commands (one or a batch) through
// those tools, and two cheap views of the session (the document reports and
// a bounded page preview).
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "automation/automation.h"
#include "automation/report.h"
#include "automation/tools.h"
#include "command_tools.h"
#include "engine/enablement.h"
#include "json/write.h"
#include "platform/text.h"
#include "render/page_renderer.h"

namespace tavrel::automation {
namespace {

using json::Array;
using json::Object;
using json::Value;

constexpr std::size_t kMaxBatchSteps = 1000;

// The first catalogue entry that automates the command.
const ToolDef* tool_of(std::string_view command) {
  for (const ToolDef& def : tools::TOOLS())
    if (def.command && *def.command == command) return &def;
  return nullptr;
}

// `doc` absent or null: no document; an integer: that open document.
ToolResult<std::optional<engine::DocId>> optional_doc(Automation& a, const Args& args) {
  const Value* given = args.get("doc");
  if (given == nullptr) return std::nullopt;
  if (!given->as_i64()) return std::unexpected(must_be("doc", "an integer"));
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  return (*d)->id;
}

ToolResult<Value> command_list(Automation& a, const Args& args) {
  auto active = optional_doc(a, args);
  if (!active) return std::unexpected(active.error());
  std::string filter;
  if (const Value* f = args.get("filter")) {
    if (!f->is_string()) return std::unexpected(must_be("filter", "a string"));
    filter = platform::lowercase(*f->as_string());
  }
  auto enabled_only = args.opt_bool("enabled_only");
  if (!enabled_only) return std::unexpected(must_be("enabled_only", "true or false"));

  const auto& documents = a.session().documents();
  Array rows;
  for (const engine::commands::CommandSpec& spec : engine::commands::table()) {
    const bool enabled = engine::commands::is_enabled(spec, documents, *active);
    if (enabled_only->value_or(false) && !enabled) continue;
    const ToolDef* tool = tool_of(spec.id);
    Object row{{"id", spec.id},
               {"label", engine::commands::current_label(spec, documents, *active)},
               {"menu", spec.menu ? Value(*spec.menu) : Value()},
               {"shortcut", spec.shortcut ? Value(spec.shortcut->label(false)) : Value()},
               {"enabled", enabled},
               {"tool", tool ? Value(tool->name) : Value()},
               {"params", tool ? tool->input_schema : Value()}};
    if (!filter.empty()) {
      // Matched against each text as its JSON form shows it: quotes and
      // escapes included, a missing menu as null.
      const bool hit = std::ranges::any_of(std::array<std::string_view, 3>{"id", "label", "menu"}, [&](auto key) {
        return platform::lowercase(json::write(*row.find(key))).find(filter) != std::string::npos;
      });
      if (!hit) continue;
    }
    rows.emplace_back(std::move(row));
  }
  return Value(Object{{"commands", std::move(rows)}});
}

// The warnings of a run whose params the tool did not all accept, merged
// into its first JSON object.
void merge_warnings(std::vector<Content>& items, std::vector<std::string> warnings) {
  for (Content& item : items) {
    Object* object = std::holds_alternative<Value>(item) ? std::get<Value>(item).as_object() : nullptr;
    if (object == nullptr) continue;
    Array merged;
    if (Value* old = object->find("warnings")) {
      if (Array* list = old->as_array())
        merged = std::move(*list);
      else
        merged.push_back(std::move(*old));
      object->erase("warnings");
    }
    for (std::string& w : warnings) merged.emplace_back(std::move(w));
    object->insert("warnings", std::move(merged));
    return;
  }
  Array list;
  for (std::string& w : warnings) list.emplace_back(std::move(w));
  items.emplace_back(Value(Object{{"warnings", std::move(list)}}));
}

}  // namespace

ToolResult<std::vector<Content>> command_run(Automation& a, const Args& args) {
  auto id = args.str("id");
  if (!id) return std::unexpected(id.error());
  const ToolDef* tool = tool_of(*id);
  if (tool == nullptr)
    return std::unexpected(
        ToolError::failed(fmt::format("command {} has no headless tool; see command_list", platform::quoted(*id))));
  const ToolDef* def = tools::find(tool->name);
  if (def == nullptr) return std::unexpected(ToolError::failed("command tool is unavailable"));
  Object params;
  if (const Value* given = args.get("params")) {
    if (!given->is_object()) return std::unexpected(must_be("params", "an object"));
    params = *given->as_object();
  }
  const Object* properties = def->input_schema["properties"].as_object();
  if (properties == nullptr) return std::unexpected(ToolError::failed("tool has no parameter schema"));
  std::string accepted;
  for (const json::Member& m : *properties) accepted += (accepted.empty() ? "" : ", ") + m.key;
  std::vector<std::string> warnings;
  std::vector<std::string> unknown;
  for (const json::Member& m : params)
    if (!properties->contains(m.key)) unknown.push_back(m.key);
  for (const std::string& key : unknown) {
    params.erase(key);
    warnings.push_back(fmt::format("unknown param {} for {} (accepted: {})", platform::quoted(key), *id, accepted));
  }
  auto items = a.call(def->name, Value(std::move(params)));
  if (!items) return std::unexpected(items.error());
  if (!warnings.empty()) merge_warnings(*items, std::move(warnings));
  return items;
}

namespace {

ToolResult<Value> command_batch(Automation& a, const Args& args) {
  const Value* steps_value = args.get("steps");
  const Array* steps = steps_value ? steps_value->as_array() : nullptr;
  if (steps == nullptr) return std::unexpected(must_be("steps", "an array"));
  if (steps->size() > kMaxBatchSteps)
    return std::unexpected(ToolError::invalid(
        fmt::format("a batch has at most {} steps ({} given); split it", kMaxBatchSteps, steps->size())));
  for (const Value& step : *steps) {
    const Args s(step);
    if (auto id = s.str("id"); !id) return std::unexpected(id.error());
    if (const Value* p = s.get("params"); p && !p->is_object())
      return std::unexpected(ToolError::invalid("step params must be an object"));
  }
  auto stop = args.opt_bool("stop_on_error");
  if (!stop) return std::unexpected(must_be("stop_on_error", "true or false"));
  const bool stop_on_error = stop->value_or(true);

  std::size_t completed = 0, failed_steps = 0;
  Array results;
  for (const Value& step : *steps) {
    auto run = command_run(a, Args(step));
    if (run) {
      ++completed;
      Value first;
      for (Content& item : *run)
        if (std::holds_alternative<Value>(item)) {
          first = std::move(std::get<Value>(item));
          break;
        }
      results.emplace_back(Object{{"ok", true}, {"result", std::move(first)}});
      continue;
    }
    ++failed_steps;
    results.emplace_back(Object{{"ok", false}, {"error", run.error().display()}});
    if (stop_on_error) break;
  }
  return Value(Object{{"completed", completed}, {"failed", failed_steps}, {"results", std::move(results)}});
}

ToolResult<Value> doc_inspect(Automation& a, const Args& args) {
  auto chosen = optional_doc(a, args);
  if (!chosen) return std::unexpected(chosen.error());
  if (*chosen) return info(*a.session().get(**chosen));
  Array reports;
  for (const auto& doc : a.session().documents()) reports.push_back(info(*doc));
  return Value(Object{{"documents", std::move(reports)}});
}

ToolResult<std::vector<Content>> render_preview(Automation& a, const Args& args) {
  auto chosen = optional_doc(a, args);
  if (!chosen) return std::unexpected(chosen.error());
  // Without doc, the only open document.
  std::optional<engine::DocId> id = *chosen;
  if (!id && a.session().documents().size() == 1) id = a.session().documents().front()->id;
  if (!id)
    return std::unexpected(
        ToolError::failed("give doc from doc_list (a single open document is selected automatically)"));
  std::int64_t page = 1;
  if (const Value* given = args.get("page")) {
    const auto n = given->as_i64();
    if (!n) return std::unexpected(must_be("page", "an integer"));
    page = *n;
  }
  std::int64_t max_side = 1024;
  if (const Value* given = args.get("max_side")) {
    const auto n = given->as_i64();
    if (!n) return std::unexpected(must_be("max_side", "an integer"));
    if (*n < 1 || *n > 4096) return std::unexpected(ToolError::invalid("max_side must be between 1 and 4096"));
    max_side = *n;
  }
  if (page < 1) return std::unexpected(ToolError::failed("page must be at least 1"));
  const engine::Document* doc = a.session().get(*id);
  if (doc == nullptr) return std::unexpected(ToolError::failed("no such document"));
  if (static_cast<std::uint64_t>(page) > doc->info.pages.size())
    return std::unexpected(ToolError::failed("page is out of range"));
  const inspect::PageInfo& info = doc->info.pages[static_cast<std::size_t>(page - 1)];
  double m = std::fmax(info.width, info.height);  // a NaN side gives way to the other
  if (!(std::isfinite(m) && m > 0)) return std::unexpected(ToolError::failed("page has invalid dimensions"));
  auto drawer = a.renderer(*id);
  if (!drawer) return std::unexpected(drawer.error());
  render::raster::work_queue::Key request;
  request.page = static_cast<std::size_t>(page - 1);
  request.scale = std::min(static_cast<float>(static_cast<double>(max_side) / m), 1.0f);
  const render::RenderedPage rendered = (*drawer)->render(request);
  if (rendered.error) return std::unexpected(ToolError::failed(*rendered.error));
  auto png = encode_png(rendered.width, rendered.height, rendered.pixels.bytes());
  if (!png) return std::unexpected(png.error());
  std::vector<Content> out;
  out.emplace_back(Image{rendered.width, rendered.height, std::move(*png)});
  return out;
}

}  // namespace

void install_command_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kValues[] = {
      {"command_list", command_list}, {"command_batch", command_batch}, {"doc_inspect", doc_inspect}};
  install_value_tools(automation, kValues);
  automation.install("command_run", command_run);
  automation.install("render_preview", render_preview);
}

}  // namespace tavrel::automation
