// bench-deps: tavrel::js
// Document JavaScript runs: a field event of a typical form (three document
// scripts of about 2 KB, 50 fields), each run in its own worker thread and
// fresh context; the same form's total summed through field objects and
// written with util.printf; and a runaway loop stopped by the loop limit.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "js/run.h"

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

BENCHMARK_MAIN();
