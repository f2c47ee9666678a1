// Short XFA JavaScript event scripts on a small form, through the whole run:
// pre-check, worker, host objects, node objects, lists, instance managers
// and limits. Bounded, never a crash. Words of such scripts: pass
// -dict=fuzz/xfa_script.dict.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "js/xfa_run.h"
#include "kept_context.h"

namespace {

using tavrel::js::xfa::XfaNode;

XfaNode node(std::string name, std::string som, std::uint8_t kind, std::string value = {}) {
  XfaNode n;
  n.name = std::move(name);
  n.som = std::move(som);
  n.kind = kind;
  n.value = std::move(value);
  return n;
}

// form1: a numeric field total, a text field, a draw, two instances of a
// repeatable row (at most four) each with a numeric field amount and a
// repeatable cell, a subform named like a reserved global.
XfaNode small_form() {
  XfaNode root = node("form1", "form1[0]", 1);
  XfaNode total = node("total", "form1[0].total[0]", 2, "10");
  total.numeric = true;
  root.children.push_back(std::move(total));
  root.children.push_back(node("note", "form1[0].note[0]", 2, "007"));
  root.children.push_back(node("label", "form1[0].label[0]", 4, "Label"));
  for (int i = 0; i < 2; ++i) {
    const std::string som = "form1[0].row[" + std::to_string(i) + "]";
    XfaNode row = node("row", som, 1);
    row.repeatable = true;
    row.min = 1;
    row.max = 4;
    row.index = static_cast<std::uint64_t>(i);
    XfaNode amount = node("amount", som + ".amount[0]", 2, std::to_string(i));
    amount.numeric = true;
    row.children.push_back(std::move(amount));
    XfaNode cell = node("cell", som + ".cell[0]", 1);
    cell.repeatable = true;
    cell.children.push_back(node("v", som + ".cell[0].v[0]", 2));
    row.children.push_back(std::move(cell));
    root.children.push_back(std::move(row));
  }
  XfaNode reserved = node("Math", "form1[0].Math[0]", 1);
  reserved.repeatable = true;
  root.children.push_back(std::move(reserved));
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const auto out =
      tavrel::js::xfa::run_xfa_within(script, {"click", "form1[0].row[1].amount[0]", "new", "old"}, {"Fuzz", 0, 1},
                                      small_form(), 10'000, 32, std::chrono::milliseconds(200));
  if (out.error && *out.error == "the script stopped with an internal error") __builtin_trap();
  return 0;
}
