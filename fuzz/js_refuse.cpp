// The script pre-check over arbitrary text: one bounded pass, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "js/run.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto refused = tavrel::js::refuse(text)) {
    if (refused->display().empty()) __builtin_trap();
  }
  return 0;
}
