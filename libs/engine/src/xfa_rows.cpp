/*
 * Connects the XFA library to the engine by filling the hooks of `Features` with small adapters.
 * They convert the engine's data and reports to the library's types and back, and turn library
 * errors into their display text. Templates cross the border as opaque handles that
 * parsed_template opens again, giving null for one it does not know. The datasets writer and the
 * event edit both look for the stream written before, so that repeated writes go to the same
 * object.
 */
#include "xfa_rows.h"

#include "cos/document.h"
#include "engine/edit_ctx.h"
#include "xfa/pdf.h"
#include "xfa/render.h"
#include "xfa/script.h"
#include "xfa/write_back.h"
#include "xfa_runner.h"

namespace tavrel::engine {
namespace {

namespace tx = ::tavrel::xfa;
using tx::data::FieldData;

// The warnings and counts must be copied out before the last step moves the whole report into
// `layout`.
XfaReport report_of(tx::Report report) {
  XfaReport out;
  out.warnings = report.warnings;
  out.pages = report.pages;
  out.fields = report.fields;
  out.layout = std::move(report);
  return out;
}

std::vector<tx::data::FieldDatum> data_of(const std::vector<XfaDatum>& data) {
  std::vector<tx::data::FieldDatum> out;
  out.reserve(data.size());
  for (const XfaDatum& d : data) {
    // Starts as NoData and stays so for a datum that holds none of the three kinds below.
    FieldData value{FieldData::NoData{}};
    if (const auto* text = std::get_if<XfaValue::Text>(&d.value.value))
      value.value = FieldData::Text{text->text};
    else if (const auto* check = std::get_if<XfaValue::Check>(&d.value.value))
      value.value = FieldData::Check{check->on};
    else if (const auto* choice = std::get_if<XfaValue::Choice>(&d.value.value))
      value.value = FieldData::Radio{choice->option};
    out.push_back({d.name, std::move(value), d.ref});
  }
  return out;
}

XfaValue value_of(const FieldData& data) {
  if (const auto* text = std::get_if<FieldData::Text>(&data.value)) return {XfaValue::Text{text->text}};
  if (const auto* check = std::get_if<FieldData::Check>(&data.value)) return {XfaValue::Check{check->on}};
  if (const auto* radio = std::get_if<FieldData::Radio>(&data.value)) return {XfaValue::Choice{radio->chosen}};
  // NoData, or any other kind, becomes a default XfaValue.
  return {};
}

}  // namespace

void plug_xfa(Features& features) {
  XfaFeature& x = features.xfa;
  x.existing_layout = [](const cos::Document& doc) -> std::optional<XfaReport> {
    auto found = tx::pdf::existing_layout(doc);
    if (!found) return std::nullopt;
    return report_of(std::move(*found));
  };
  x.render_into = [](cos::Document& doc) -> std::expected<XfaReport, std::string> {
    auto report = tx::render_into(doc);
    if (!report) return std::unexpected(report.error().display());
    return report_of(std::move(*report));
  };
  x.read_values = [](const cos::Document& doc, const std::vector<XfaDatum>& data) {
    std::vector<XfaDataValue> out;
    for (auto& [name, value] : tx::data::read_values(doc, data_of(data))) out.push_back({name, value_of(value)});
    return out;
  };
  // The datasets stream written last is written over again, kept in `state`.
  x.write_datasets = [](cos::Document& doc, const std::optional<XfaTemplate>& tmpl, const std::vector<XfaDatum>& data,
                        LibraryRecord& state) -> std::expected<std::vector<std::string>, std::string> {
    const auto parsed = tmpl ? xfa::parsed_template(*tmpl) : nullptr;
    // Points into `parsed`, which therefore has to live until the write below is done.
    const tx::model::Subform* root = parsed ? &parsed->root : nullptr;
    // The pointer form of any_cast gives null for an empty or differently typed record, so a first
    // write simply has no stream to reuse.
    const cos::ObjRef* reuse = std::any_cast<cos::ObjRef>(&state);
    auto written =
        tx::data::write_datasets_with(doc, root, data_of(data), reuse ? std::optional(*reuse) : std::nullopt);
    if (!written) return std::unexpected(written.error().display());
    // When no stream was written, the earlier record stays and can still be reused.
    if (written->stream) state = *written->stream;
    return std::move(written->notes);
  };
  x.template_of = [](const cos::Document& doc) -> std::expected<XfaTemplate, std::string> {
    auto tmpl = tx::script::template_of(doc);
    if (!tmpl) return std::unexpected(tmpl.error().display());
    return xfa::template_handle(std::move(*tmpl));
  };
  x.has_scripts = [](const XfaTemplate& tmpl) {
    const auto parsed = xfa::parsed_template(tmpl);
    // A handle that cannot be opened counts as a template without scripts.
    return parsed && tx::script::has_scripts(*parsed);
  };
  x.runner = [](cos::Document& copy, const XfaTemplate& tmpl, JsOutput& output, std::chrono::milliseconds budget) {
    return xfa::make_runner(copy, tmpl, output, budget);
  };
  x.mark_script_buttons = xfa::mark_script_buttons;
  // One event of one XFA field, its calculations after it; the datasets
  // stream it wrote is the one the next write replaces.
  features.rows[Edit(Edit::RunXfaEvent{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                        EditCtx& ctx) -> EditResult<> {
    const Edit::RunXfaEvent& e = *edit.as<Edit::RunXfaEvent>();
    // Null in two cases: the context has no template, or its handle is not one of this library's.
    auto tmpl = ctx.xfa_template ? xfa::parsed_template(*ctx.xfa_template) : nullptr;
    if (!tmpl) return std::unexpected(EditError::failed("this is not a laid-out XFA form, or JavaScript is off"));
    // Starting from the datasets stream already edited in `doc` lets a second event write over the
    // first one's stream.
    xfa::RunContext context{ctx.script_output, ctx.page_count, xfa::edited_datasets(doc), false};
    auto ran = xfa::on_event(doc, std::move(tmpl), e.field, e.event, context);
    // Taken over before the error check, so a failed run still reports the stop, and once set it
    // is not cleared by a later event.
    ctx.script_stop = ctx.script_stop || context.stopped;
    if (!ran) return std::unexpected(EditError::failed(ran.error()));
    return {};
  };
}

}  // namespace tavrel::engine
