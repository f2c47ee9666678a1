// Feeds arbitrary text to the address finder of "Create links from URLs",
// with the invariants that the matches lie within the text, in order and
// apart, and that each is stored as an address of the kind it was found as;
// each is then put through the link-safety check, as the engine does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "annot/links.h"
#include "engine/link_safety.h"
#include "platform/text.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u32string chars = platform::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(data), size));
  std::uint64_t after = 0;
  for (const auto& found : annot::links::find_urls(chars)) {
    if (found.start < after || found.start >= found.end || found.end > chars.size()) std::abort();
    const std::string_view url = found.url;
    if (!url.starts_with("mailto:") && !url.starts_with("http://") &&
        !platform::ascii_equal_ignoring_case(url.substr(0, 8), "https://") &&
        !platform::ascii_equal_ignoring_case(url.substr(0, 7), "http://"))
      std::abort();
    (void)engine::links::document_url(found.url);
    after = found.end;
  }
  return 0;
}
