// Feeds arbitrary text to the link-safety check and the host display, with
// the invariants that an accepted address is its own trimmed input and that
// a refusal always has a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/link_safety.h"

using namespace tavrel::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = links::document_url(text);
  if (result) {
    if (links::document_url(*result) != result) std::abort();  // accepting is idempotent
  } else if (result.error().display().empty()) {
    std::abort();
  }
  (void)links::display_host(text);
  (void)links::check_mail_parameters(text);
  return 0;
}
