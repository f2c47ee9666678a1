// bench-deps: tavrel::js tavrel::json
// FormCalc runs, each on its own worker thread: a script (the file named by
// TAVREL_BENCH_FORMCALC, else a generated calculation) under the limits of a
// click event, over a form (the JSON file named by TAVREL_BENCH_FORMCALC_TREE,
// else one empty subform) from the target TAVREL_BENCH_FORMCALC_TARGET; an
// endless loop stopped by the cost cap alone; and the parse of a script of
// the largest size a run accepts. No peer tool runs FormCalc, so these
// figures are absolute.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "form_tree.h"
#include "js/formcalc.h"
#include "json/read.h"

namespace {

using namespace tavrel::js;

// A calculation of the kind forms carry: line items summed in a function,
// a discount, a loop over quantities.
constexpr const char* kDefaultScript = R"(
func LineTotal(price, quantity) do
  if quantity <= 0 then return 0 endif
  price * quantity
endfunc
var total = 0
for i = 1 upto 200 do
  total = total + LineTotal(i * 1.25, i - (i / 7))
endfor
var discount = 0
if total > 10000 then discount = total * 0.05 elseif total > 1000 then discount = 25 endif
foreach extra in (12.5, null, 7.25, "3") do total = total + extra endfor
total - discount
)";

xfa::XfaNode form() {
  xfa::XfaNode root;
  root.name = "form1";
  root.som = "form1[0]";
  root.kind = 1;
  return root;
}

// The form of TAVREL_BENCH_FORMCALC_TREE, or none when it is unset or
// cannot be read (the run then reports the reason).
std::optional<xfa::XfaNode> tree_to_run(std::string& problem) {
  const char* path = std::getenv("TAVREL_BENCH_FORMCALC_TREE");
  if (!path || !*path) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  auto value = tavrel::json::parse(text);
  if (!value) {
    problem = std::string("the form tree could not be read: ") + path;
    return std::nullopt;
  }
  return xfa::node_of(*value);
}

std::string target_to_run() {
  const char* target = std::getenv("TAVREL_BENCH_FORMCALC_TARGET");
  return target && *target ? target : "form1[0]";
}

// The result or the error, then a line for each effect and note.
std::string describe(const xfa::XfaOutcome& out) {
  std::string text = out.error ? "error: " + *out.error : out.result.value_or("");
  for (const xfa::XfaEffect& effect : out.effects) {
    text += '\n';
    std::visit(
        [&text](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, xfa::XfaEffect::SetValue>) text += "SetValue " + e.som + " " + e.value;
          if constexpr (std::is_same_v<E, xfa::XfaEffect::SetPresence>)
            text += "SetPresence " + e.som + " " + e.presence;
          if constexpr (std::is_same_v<E, xfa::XfaEffect::SetAccess>) text += "SetAccess " + e.som + " " + e.access;
          if constexpr (std::is_same_v<E, xfa::XfaEffect::AddInstance>) text += "AddInstance " + e.som;
          if constexpr (std::is_same_v<E, xfa::XfaEffect::RemoveInstance>) text += "RemoveInstance " + e.som;
          if constexpr (std::is_same_v<E, xfa::XfaEffect::Message>) text += "Message " + e.text;
          if constexpr (std::is_same_v<E, xfa::XfaEffect::ResetData>) {
            text += "ResetData ";
            for (std::size_t i = 0; i < e.names.size(); ++i) text += (i ? "," : "") + e.names[i];
          }
          if constexpr (std::is_same_v<E, xfa::XfaEffect::Print>) text += "Print";
          if constexpr (std::is_same_v<E, xfa::XfaEffect::Save>) text += "Save";
          if constexpr (std::is_same_v<E, xfa::XfaEffect::GotoUrl>) text += "GotoUrl " + e.url;
          if constexpr (std::is_same_v<E, xfa::XfaEffect::SetFocus>) text += "SetFocus " + e.target;
          if constexpr (std::is_same_v<E, xfa::XfaEffect::Beep>) text += "Beep";
          if constexpr (std::is_same_v<E, xfa::XfaEffect::Recalculate>) text += "Recalculate";
          if constexpr (std::is_same_v<E, xfa::XfaEffect::Relayout>) text += "Relayout";
        },
        effect.kind);
  }
  for (const std::string& note : out.notes) text += "\n" + note;
  return text;
}

std::string script_to_run() {
  if (const char* path = std::getenv("TAVREL_BENCH_FORMCALC"); path && *path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  return kDefaultScript;
}

void BM_run_file(benchmark::State& state) {
  const std::string script = script_to_run();
  std::string problem;
  const auto tree = tree_to_run(problem);
  if (!problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const xfa::XfaEvent event{"click", target_to_run(), "", ""};
  std::string label;
  for (auto _ : state) {
    // A run takes its form: the copy is made outside the timing.
    state.PauseTiming();
    xfa::XfaNode root = tree ? *tree : form();
    state.ResumeTiming();
    auto out =
        formcalc::run_formcalc_within(script, event, {}, std::move(root), 1'000'000, 256, std::chrono::seconds(3));
    label = describe(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(label);
}
BENCHMARK(BM_run_file)->Name("run_file")->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_cost_cap(benchmark::State& state) {
  for (auto _ : state) {
    auto out =
        formcalc::run_formcalc_within("while 1 do endwhile", {}, {}, form(), std::numeric_limits<std::uint64_t>::max(),
                                      256, std::chrono::nanoseconds::max());
    if (out.error != "the script ran too long") state.SkipWithError("the loop was not stopped by the cost cap");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_cost_cap)->Name("cost_cap")->Unit(benchmark::kMillisecond)->Repetitions(5);

// Statements of every kind, repeated up to exactly `bytes` bytes.
std::string generated_script(std::size_t bytes) {
  const std::string piece =
      "; a comment line about the totals\n"
      "func Tax(amount, rate) do return amount * rate / 100 endfunc\n"
      "var subtotal = 12.5 + 7.25 * (3 - 1) / 2\n"
      "if subtotal >= 100 and not (subtotal == 0) then subtotal = subtotal - 5 elseif subtotal < 0 then "
      "subtotal = 0 else subtotal = subtotal endif\n"
      "for i = 1 upto 10 step 2 do subtotal = subtotal + Tax(i, 19.6) endfor\n"
      "foreach v in (1, 2, \"three\", null) do subtotal = subtotal + v endfor\n"
      "while subtotal > 1000 do subtotal = subtotal / 2 endwhile\n"
      "var label = \"Total \"\"due\"\" on delivery\" // a remark\n";
  std::string out;
  while (out.size() + piece.size() <= bytes) out += piece;
  out.append(bytes - out.size(), ' ');
  return out;
}

void BM_parse_max(benchmark::State& state) {
  const std::string script = generated_script(formcalc::kMaxScriptBytes);
  for (auto _ : state) {
    auto stmts = formcalc::parse(script);
    if (!stmts) state.SkipWithError(stmts.error().c_str());
    benchmark::DoNotOptimize(stmts);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_parse_max)->Name("parse_max")->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
