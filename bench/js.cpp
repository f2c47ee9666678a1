// bench-deps: tavrel::js tavrel::engine
// Document JavaScript runs: a field event of a typical form (three document
// scripts of about 2 KB, 50 fields), each run in its own worker thread and
// fresh context; the same form's total summed through field objects and
// written with util.printf; a runaway loop stopped by the loop limit; and
// one value change in a generated form of 500 fields whose 200 JavaScript
// calculations run through the engine's script host. Last, form_fill of
// one field through `tavrel-cli run --script`, whole process, on a form of
// 1,000 fields that all calculate and format, with a 250 KB document script
// and with an empty one: the edit's script budget stops it with its error
// and nothing changed; its result at a tenth of the size is checked against
// the one recorded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_run.h"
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

namespace {

// Objects: 1 the catalog, 2 the page tree, 3 the page, 4 the form, 5 the
// document script, then the fields f0 to f{count - 1}, each calculated and
// formatted; f0 is the one filled.
std::string scripted_form(const tavrel::bench::Folder& folder, std::size_t count, std::size_t script_bytes) {
  const std::string path = (folder.path / "scripted.pdf").string();
  const std::size_t first = 6;
  const bool written = tavrel::bench::write_pdf(path, first + count - 1, [&](std::size_t num) -> std::string {
    std::string refs;
    if (num == 3 || num == 4)
      for (std::size_t i = 0; i < count; ++i) refs += std::to_string(first + i) + " 0 R ";
    switch (num) {
      case 1:
        return "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /Names << /JavaScript << /Names [(init) 5 0 R] >> >> >>";
      case 2: return "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
      case 3: return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] >>";
      case 4: return "<< /Fields [" + refs + "] /CO [" + refs + "] /DA (/Helv 0 Tf 0 g) >>";
      case 5: {
        std::string js;
        while (js.size() < script_bytes) js += "var total" + std::to_string(js.size()) + " = 0; // running totals\n";
        return "<< /S /JavaScript /JS (" + js + ") >>";
      }
      default: break;
    }
    const std::size_t i = num - first;
    return "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(i) + ") /Rect [" +
           std::to_string(i % 10 * 60) + " " + std::to_string(i / 10 % 50 * 15) + " " +
           std::to_string(i % 10 * 60 + 50) + " " + std::to_string(i / 10 % 50 * 15 + 12) +
           "] /P 3 0 R /AA << /C << /S /JavaScript /JS (event.value = this.getField\\('f0'\\).value * 2) >> "
           "/F << /S /JavaScript /JS (event.value = '#' + event.value) >> >> >>";
  });
  return written ? path : std::string();
}

std::string fill_script(const tavrel::bench::Folder& folder, std::size_t count, std::size_t script_bytes) {
  const std::string file = scripted_form(folder, count, script_bytes);
  return tavrel::bench::script(folder, "fill.json",
                               tavrel::bench::open_step(file) +
                                   ", {\"tool\": \"form_fill\", \"args\": {\"doc\": 1, \"values\": {\"f0\": \"21\"}}}"
                                   ", {\"tool\": \"form_fields\", \"args\": {\"doc\": 1}}");
}

// Arg: the bytes of the document script. The fill is to fail, stopped by
// the budget, within 11 s.
void BM_ConsoleFillOfHostileScriptedForm(benchmark::State& state) {
  const auto script_bytes = static_cast<std::size_t>(state.range(0));
  {
    tavrel::bench::Folder tenth("tavrel-bench-fill");
    tavrel::bench::check_digest(state, tavrel::bench::cli(TAVREL_CLI), fill_script(tenth, 100, script_bytes),
                                17981809803164568251ull);
  }
  tavrel::bench::Folder folder("tavrel-bench-fill");
  const std::string steps = fill_script(folder, 1000, script_bytes);
  std::vector<double> ms, mb;
  for (auto _ : state) {
    const tavrel::bench::Run r = tavrel::bench::run({tavrel::bench::cli(TAVREL_CLI), "run", "--script", steps});
    if (r.wall_ms < 0) state.SkipWithError("the fill ran out of time");
    ms.push_back(r.wall_ms);
    mb.push_back(r.mb);
    state.counters["exit_code"] = r.exit_code;
  }
  state.counters["form_fill_ms"] = tavrel::bench::median(ms);
  state.counters["form_fill_MB"] = tavrel::bench::median(mb);
}
BENCHMARK(BM_ConsoleFillOfHostileScriptedForm)
    ->Arg(250'000)
    ->Arg(0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
