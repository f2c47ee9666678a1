// The JavaScript tools: the session's switch, scripts run in a document as
// its console runs them, the document-level scripts, and a field's own
// scripts with the output their calculations print.
#include "script_tools.h"

#include "js/run.h"

namespace tavrel::automation {
namespace {

using json::Array;
using json::Object;
using json::Value;

Array texts(const std::vector<std::string>& list) {
  Array out;
  out.reserve(list.size());
  for (const std::string& t : list) out.emplace_back(t);
  return out;
}

// A host request as an object of one key.
Value request_json(const js::Request& request) {
  return std::visit(
      [](const auto& r) -> Value {
        using T = std::decay_t<decltype(r)>;
        using R = js::Request;
        if constexpr (std::is_same_v<T, R::ResetForm>) return Object{{"reset", texts(r.names)}};
        if constexpr (std::is_same_v<T, R::Print>) return Object{{"print", true}};
        if constexpr (std::is_same_v<T, R::GoToPage>) return Object{{"page", r.page + 1}};
        if constexpr (std::is_same_v<T, R::OpenUrl>) return Object{{"url", r.url}};
        if constexpr (std::is_same_v<T, R::SubmitForm>) return Object{{"submit", r.url}};
        if constexpr (std::is_same_v<T, R::SetFocus>) return Object{{"focus", r.field}};
        if constexpr (std::is_same_v<T, R::Beep>) return Object{{"beep", true}};
        if constexpr (std::is_same_v<T, R::SaveAs>) return Object{{"save_as", true}};
      },
      request.kind);
}

ToolResult<Value> js_enabled(Automation& a, const Args& args) {
  auto enabled = args.opt_bool("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  if (*enabled) a.session().scripts_off = !**enabled;
  return Object{{"enabled", !a.session().scripts_off}};
}

ToolResult<Value> js_run(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto script = args.str("script");
  if (!script) return std::unexpected(script.error());
  auto field = args.opt_str("field");
  if (!field) return std::unexpected(field.error());
  const std::optional<std::string> name = *field ? std::optional<std::string>(std::string(**field)) : std::nullopt;
  auto outcome = a.session().run_javascript((*d)->id, *script, name);
  if (!outcome) return std::unexpected(failed(outcome.error()));
  Array requests;
  for (const js::Request& r : outcome->requests) requests.push_back(request_json(r));
  return Object{{"alerts", texts(outcome->alerts)},
                {"console", texts(outcome->console)},
                {"error", outcome->error ? Value(outcome->error->display()) : Value()},
                {"requests", std::move(requests)},
                {"result", outcome->result ? Value(*outcome->result) : Value()}};
}

ToolResult<Value> js_document_scripts(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  Array scripts;
  for (auto& [name, script] : (*d)->document_scripts())
    scripts.push_back(Object{{"name", std::move(name)}, {"script", std::move(script)}});
  return Object{{"scripts", std::move(scripts)}};
}

ToolResult<Value> js_set_document_script(Automation& a, const Args& args) {
  auto name = args.str("name");
  if (!name) return std::unexpected(name.error());
  auto script = args.opt_str("script");
  if (!script) return std::unexpected(script.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  engine::Edit::SetDocumentScript edit{std::string(*name), std::nullopt};
  if (*script) edit.script = std::string(**script);
  if (auto applied = a.session().apply((*d)->id, std::move(edit)); !applied)
    return std::unexpected(failed(applied.error()));
  return js_document_scripts(a, args);
}

ToolResult<Value> form_set_script(Automation& a, const Args& args) {
  auto field = args.str("field");
  if (!field) return std::unexpected(field.error());
  auto event = args.str("event");
  if (!event) return std::unexpected(event.error());
  auto script = args.opt_str("script");
  if (!script) return std::unexpected(script.error());
  engine::Edit::SetFieldScript edit{std::string(*field), std::string(*event), std::nullopt};
  if (*script) edit.script = std::string(**script);
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  if (auto applied = a.session().apply((*d)->id, std::move(edit)); !applied)
    return std::unexpected(failed(applied.error()));
  const engine::JsOutput output = a.session().take_js_output((*d)->id);
  return Object{{"console", texts(output.console)},
                {"errors", texts(output.errors)},
                {"event", std::string(*event)},
                {"field", std::string(*field)}};
}

}  // namespace

void install_script_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"js_enabled", &js_enabled},
      {"js_run", &js_run},
      {"js_document_scripts", &js_document_scripts},
      {"js_set_document_script", &js_set_document_script},
      {"form_set_script", &form_set_script},
  };
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
