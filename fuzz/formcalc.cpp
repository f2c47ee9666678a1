// FormCalc over arbitrary text: the scanner, the parser, and a short run of
// whatever parses (a small loop budget and a 50 ms deadline) over a small
// form with repeated rows, so that references, assignments, instance
// managers and built-ins meet real nodes. Errors must name their line or be
// the nesting limit, token lists must end as they should, a run gives
// either a result or an error, and its effects stay within their bound.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "js/formcalc.h"

using namespace tavrel::js;

namespace {

xfa::XfaNode node(std::string name, std::string som, std::uint8_t kind, std::string value = {}) {
  xfa::XfaNode n;
  n.name = std::move(name);
  n.som = std::move(som);
  n.kind = kind;
  n.value = std::move(value);
  n.numeric = kind == 2;
  return n;
}

// form1: total, row[0..2] (repeatable, at most 4: amount, note), sub: code.
xfa::XfaNode small_form() {
  xfa::XfaNode root = node("form1", "form1[0]", 1);
  root.children.push_back(node("total", "form1[0].total[0]", 2, "10"));
  for (int i = 0; i < 3; ++i) {
    const std::string som = "form1[0].row[" + std::to_string(i) + "]";
    xfa::XfaNode row = node("row", som, 1);
    row.repeatable = true;
    row.min = 1;
    row.max = 4;
    row.index = static_cast<std::uint64_t>(i);
    row.children.push_back(node("amount", som + ".amount[0]", 2, i == 2 ? "" : std::to_string(i + 1)));
    row.children.push_back(node("note", som + ".note[0]", 3, "n"));
    root.children.push_back(std::move(row));
  }
  xfa::XfaNode sub = node("sub", "form1[0].sub[0]", 1);
  sub.children.push_back(node("code", "form1[0].sub[0].code[0]", 2, "007"));
  root.children.push_back(std::move(sub));
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto tokens = formcalc::scan(text)) {
    if (tokens->size() < 2 || !std::holds_alternative<formcalc::Tok::End>(tokens->back().tok.kind) ||
        !std::holds_alternative<formcalc::Tok::Newline>((*tokens)[tokens->size() - 2].tok.kind))
      std::abort();
    for (const formcalc::Token& token : *tokens)
      if (formcalc::describe(token).empty() && !std::holds_alternative<formcalc::Tok::Ident>(token.tok.kind))
        std::abort();
  }
  auto stmts = formcalc::parse(text);
  if (!stmts) {
    if (!stmts.error().starts_with("line ") && stmts.error() != "the script is nested too deeply") std::abort();
    return 0;
  }
  const xfa::XfaOutcome out =
      formcalc::run_formcalc_here(text, xfa::XfaEvent{"click", "form1[0].row[1].amount[0]", "", ""}, {}, small_form(),
                                  1'000, 64, std::chrono::milliseconds(50));
  if (out.error.has_value() == out.result.has_value() || out.abandoned) std::abort();
  if (out.result_bool && !out.result) std::abort();
  if (out.effects.size() > xfa::kMaxEffects) std::abort();
  return 0;
}
