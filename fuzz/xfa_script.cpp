// Short XFA JavaScript event scripts on a small form, through the whole run:
// pre-check, worker, host objects and limits. Bounded, never a crash.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "js/xfa_run.h"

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

// form1: a field total, a draw, two instances of a repeatable row each with
// a field amount.
XfaNode small_form() {
  XfaNode root = node("form1", "form1[0]", 1);
  root.children.push_back(node("total", "form1[0].total[0]", 2, "10"));
  root.children.push_back(node("label", "form1[0].label[0]", 4, "Label"));
  for (int i = 0; i < 2; ++i) {
    const std::string som = "form1[0].row[" + std::to_string(i) + "]";
    XfaNode row = node("row", som, 1);
    row.repeatable = true;
    row.min = 1;
    row.index = static_cast<std::uint64_t>(i);
    row.children.push_back(node("amount", som + ".amount[0]", 2, std::to_string(i)));
    root.children.push_back(std::move(row));
  }
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const auto out = tavrel::js::xfa::run_xfa_within(script, {"click", "form1[0].total[0]", "new", "old"}, {"Fuzz", 0, 1},
                                                   small_form(), 10'000, 32, std::chrono::milliseconds(200));
  if (out.error && *out.error == "the script stopped with an internal error") __builtin_trap();
  return 0;
}
