// Feeds arbitrary text to the translation-catalogue reader (for a language
// with 1 to 6 plural forms, written either way) and to the visual ordering,
// which must give valid UTF-8 holding as many characters as its input less
// the directional formatting characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "ui/bidi.h"
#include "ui/catalog.h"

using namespace tavrel::ui;

namespace {

std::size_t kept_characters(std::string_view text) {
  std::size_t n = 0;
  for (char32_t c : tavrel::platform::decode_utf8_lossy(text)) {
    const bool format =
        (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
    if (!format) ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t forms = 1 + data[0] % 6;
  const bool rtl = (data[0] & 0x80) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const catalog::Parsed parsed = catalog::parse(text, forms, rtl);
  for (const std::string& r : parsed.rejections)
    if (!r.starts_with("line ")) std::abort();
  for (const auto& [key, list] : parsed.catalog.plurals)
    if (list.size() != forms) std::abort();

  std::string out = "x";
  bidi::push_visual(out, text, rtl);
  if (!tavrel::platform::is_valid_utf8(out)) std::abort();
  if (kept_characters(out) != 1 + kept_characters(text)) std::abort();
  return 0;
}
