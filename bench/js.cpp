// bench-deps: tavrel::js tavrel::engine
// Document JavaScript runs: a field event of a typical form (three document
// scripts of about 2 KB, 50 fields), each run in its own worker thread and
// fresh context; the same form's total summed through field objects and
// written with util.printf; a runaway loop stopped by the loop limit; and
// one value change in a generated form of 500 fields whose 200 JavaScript
// calculations run through the engine's script host.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session.h"
#include "engine_fixture.h"
#include "js/run.h"
#include "js/xfa_run.h"

namespace {

using tavrel::js::DocInfo;
using tavrel::js::Event;
using tavrel::js::FieldState;
using tavrel::js::Limits;

// A document script of helper functions, padded with comments to `bytes`.
std::string document_script(int index, std::size_t bytes) {
  std::string text = "// Helpers of part " + std::to_string(index) + " of the form.\n";
  text += "function sum" + std::to_string(index) +
          "(values) {\n"
          "  var total = 0;\n"
          "  for (var i = 0; i < values.length; i++) {\n"
          "    var n = parseFloat(values[i]);\n"
          "    if (!isNaN(n)) total += n;\n"
          "  }\n"
          "  return total;\n"
          "}\n"
          "function format" +
          std::to_string(index) +
          "(n, places) {\n"
          "  var s = n.toFixed(places);\n"
          "  var parts = s.split('.');\n"
          "  parts[0] = parts[0].replace(/\\B(?=(\\d{3})+(?!\\d))/g, ',');\n"
          "  return parts.join('.');\n"
          "}\n"
          "var rates" +
          std::to_string(index) + " = {standard: 0.2, reduced: 0.05, zero: 0};\n";
  while (text.size() < bytes) text += "// Keep totals in step with the line items of this part of the form.\n";
  return text;
}

std::vector<FieldState> invoice_fields() {
  std::vector<FieldState> fields(50);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i].name = "items.line" + std::to_string(i) + ".amount";
    fields[i].value = {std::to_string(i * 10)};
    fields[i].kind = i % 5 == 4 ? 3 : 0;
    if (fields[i].kind == 3) fields[i].options = {{"a", "Option A"}, {"b", "Option B"}, {"c", "Option C"}};
  }
  return fields;
}

void BM_event_run(benchmark::State& state) {
  const std::vector<std::string> doc_scripts = {document_script(1, 2048), document_script(2, 2048),
                                                document_script(3, 2048)};
  const std::vector<FieldState> fields = invoice_fields();
  DocInfo doc;
  doc.file_name = "invoice.pdf";
  doc.info = {{"Title", "Invoice"}, {"Author", "Accounts"}};
  doc.page_count = 2;
  const Event event = Event::field("Calculate", "items.total", "0");
  for (auto _ : state) {
    auto outcome = tavrel::js::run("event.value = format1(sum2(['1200.5', '30', 'x']) * (1 + rates3.standard), 2)",
                                   event, doc, fields, doc_scripts, Limits{});
    if (outcome.error || outcome.value != "1,476.60") state.SkipWithError("the event script failed");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_event_run)->Name("event_run")->Unit(benchmark::kMillisecond)->Repetitions(5);

// A form of 1,000 nodes: 100 subforms of 9 fields each, under one top node.
tavrel::js::xfa::XfaNode thousand_node_form() {
  tavrel::js::xfa::XfaNode root;
  root.name = "form1";
  root.som = "form1[0]";
  root.kind = 1;
  for (int s = 0; s < 100; ++s) {
    tavrel::js::xfa::XfaNode sub;
    sub.name = "part" + std::to_string(s);
    sub.som = root.som + "." + sub.name + "[0]";
    sub.kind = 1;
    for (int f = 0; f < 9; ++f) {
      tavrel::js::xfa::XfaNode field;
      field.name = "f" + std::to_string(f);
      field.som = sub.som + "." + field.name + "[0]";
      field.kind = 2;
      field.value = std::to_string(s * f);
      sub.children.push_back(std::move(field));
    }
    root.children.push_back(std::move(sub));
  }
  return root;
}

// One click script of one line on that form, on its own worker and context,
// beside event_run.
// Click scripts on `form` (copied outside the timing) with the target SOM,
// each on its own worker and context; `ok` checks each outcome.
template <class Check>
void time_click(benchmark::State& state, const tavrel::js::xfa::XfaNode& form, const char* target,
                std::string_view script, Check ok) {
  const tavrel::js::xfa::XfaEvent event{"click", target, "", ""};
  for (auto _ : state) {
    state.PauseTiming();
    tavrel::js::xfa::XfaNode root = form;
    state.ResumeTiming();
    auto outcome = tavrel::js::xfa::run_xfa_within(script, event, {"Invoice", 0, 2}, std::move(root), 1'000'000, 256,
                                                   std::chrono::seconds(3));
    if (!ok(outcome)) state.SkipWithError("the click script failed");
    benchmark::DoNotOptimize(outcome);
  }
}

void BM_xfa_event_run(benchmark::State& state) {
  time_click(state, thousand_node_form(), "form1[0].part7[0].f3[0]",
             "xfa.host.messageBox('Saved: ' + xfa.host.numPages + ' pages')",
             [](const tavrel::js::xfa::XfaOutcome& out) { return !out.error && out.effects.size() == 1; });
}
BENCHMARK(BM_xfa_event_run)->Name("xfa_event_run")->Unit(benchmark::kMillisecond)->Repetitions(5);

// A form of 10,000 repeated rows, each with a numeric field a holding 1.
tavrel::js::xfa::XfaNode ten_thousand_row_form() {
  tavrel::js::xfa::XfaNode root;
  root.name = "form1";
  root.som = "form1[0]";
  root.kind = 1;
  for (int i = 0; i < 10'000; ++i) {
    tavrel::js::xfa::XfaNode row;
    row.name = "row";
    row.som = root.som + ".row[" + std::to_string(i) + "]";
    row.kind = 1;
    row.repeatable = true;
    row.min = 1;
    row.index = static_cast<std::uint64_t>(i);
    tavrel::js::xfa::XfaNode a;
    a.name = "a";
    a.som = row.som + ".a[0]";
    a.kind = 2;
    a.numeric = true;
    a.value = "1";
    row.children.push_back(std::move(a));
    root.children.push_back(std::move(row));
  }
  return root;
}

// Every row's field read through the list of resolveNodes and summed, on
// its own worker and context, beside xfa_event_run.
void BM_xfa_field_sum(benchmark::State& state) {
  time_click(state, ten_thousand_row_form(), "form1[0]",
             "var l = xfa.resolveNodes('form1.row[*].a'), s = 0; for (var i = 0; i < l.length; i++) s += "
             "l.item(i).rawValue; s",
             [](const tavrel::js::xfa::XfaOutcome& out) { return !out.error && out.result == "10000"; });
}
BENCHMARK(BM_xfa_field_sum)->Name("xfa_field_sum")->Unit(benchmark::kMillisecond)->Repetitions(5);

// Every field read through its field object, each line's colour set, the
// total formatted with grouping: the work of a typical calculate script.
void BM_field_calculation(benchmark::State& state) {
  const std::vector<FieldState> fields = invoice_fields();
  const Event event = Event::field("Calculate", "items.total", "0");
  const char* script =
      "var total = 0;"
      " for (var i = 0; i < numFields; i++) {"
      "   var f = getField(getNthFieldName(i)); var v = f.value;"
      "   if (typeof v === 'number') total += v;"
      "   f.textColor = v > 100 ? color.red : color.black;"
      " }"
      " event.value = util.printf('%,0.2f', total)";
  for (auto _ : state) {
    auto outcome = tavrel::js::run(script, event, DocInfo{}, fields, {}, Limits{});
    if (outcome.error || outcome.value != "12,250.00") state.SkipWithError("the calculation failed");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_field_calculation)->Name("field_calculation")->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_loop_limit(benchmark::State& state) {
  for (auto _ : state) {
    auto outcome = tavrel::js::run("for(;;){}", Event::doc("Console"), DocInfo{}, {}, {}, Limits{});
    if (!outcome.error || outcome.error->kind() != tavrel::js::Error::Kind::LoopLimit)
      state.SkipWithError("the loop was not stopped by the loop limit");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_loop_limit)->Name("loop_limit")->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

// 500 text fields on one page, f0 to f499; the last 200 calculate from f0.
tavrel::cos::SharedBuffer calculated_form() {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
  std::string refs, order;
  for (int i = 0; i < 500; ++i) {
    refs += std::to_string(5 + i) + " 0 R ";
    if (i >= 300) order += std::to_string(5 + i) + " 0 R ";
  }
  bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] >>");
  bodies.push_back("<< /Fields [" + refs + "] /CO [" + order + "] /DA (/Helv 0 Tf 0 g) >>");
  for (int i = 0; i < 500; ++i) {
    std::string field = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(i) + ") /Rect [" +
                        std::to_string(i % 10 * 60) + " " + std::to_string(i / 10 * 15) + " " +
                        std::to_string(i % 10 * 60 + 50) + " " + std::to_string(i / 10 * 15 + 12) + "] /P 3 0 R";
    if (i >= 300)
      field += " /AA << /C << /S /JavaScript /JS (event.value = this.getField\\('f0'\\).value * " + std::to_string(i) +
               ") >> >>";
    bodies.push_back(field + " >>");
  }
  return tavrel::engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

// One fill of f0: the edit runs the 200 calculations, one event each.
void BM_form_recalculation(benchmark::State& state) {
  tavrel::engine::Session session;
  auto id = session.open("form.pdf", std::nullopt, calculated_form(), std::nullopt);
  if (!id) {
    state.SkipWithError("the form did not open");
    return;
  }
  int round = 0;
  std::chrono::nanoseconds spent{0};
  for (auto _ : state) {
    const std::string value = std::to_string(++round);
    const auto start = std::chrono::steady_clock::now();
    auto filled = session.apply(*id, tavrel::engine::Edit::FillField{
                                         "f0", tavrel::engine::FieldValue{tavrel::engine::FieldValue::Text{value}}});
    spent += std::chrono::steady_clock::now() - start;
    if (!filled) state.SkipWithError("the fill failed");
    const auto output = session.take_js_output(*id);
    if (!output.errors.empty()) state.SkipWithError(output.errors.front().c_str());
  }
  // 200 calculation events a fill.
  state.counters["ms_per_event"] =
      std::chrono::duration<double, std::milli>(spent).count() / (static_cast<double>(state.iterations()) * 200);
}
BENCHMARK(BM_form_recalculation)
    ->Name("form_recalculation")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3);

BENCHMARK_MAIN();
