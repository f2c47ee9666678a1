// FormCalc over arbitrary text: the scanner, the parser, and a short run of
// whatever parses (a small loop budget and a 50 ms deadline). Errors must
// name their line or be the nesting limit, token lists must end as they
// should, and a run gives either a result or an error.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "js/formcalc.h"

using namespace tavrel::js;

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
  xfa::XfaNode root;
  root.name = "form1";
  root.som = "form1[0]";
  const xfa::XfaOutcome out = formcalc::run_formcalc_here(text, xfa::XfaEvent{"click", "form1[0]", "", ""}, {},
                                                          std::move(root), 1'000, 64, std::chrono::milliseconds(50));
  if (out.error.has_value() == out.result.has_value() || out.abandoned) std::abort();
  if (out.result_bool && !out.result) std::abort();
  return 0;
}
