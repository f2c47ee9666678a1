// Runs every built-in search pattern over the bytes read as UTF-8 and checks
// that the matches are in order, never overlap and lie inside the text;
// reads the bytes as a word list too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text.h"
#include "redact/patterns.h"

using namespace tavrel;
using namespace tavrel::redact::patterns;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u32string text = platform::decode_utf8_lossy(bytes);
  for (const Pattern pattern : {Pattern::Phone, Pattern::Email, Pattern::CreditCard, Pattern::Ssn, Pattern::Date}) {
    std::size_t last = 0;
    for (const Match& m : find(pattern, text)) {
      if (m.start < last || m.end <= m.start || m.end > text.size()) __builtin_trap();
      last = m.end;
    }
  }
  for (std::size_t at = 0; at < text.size() && at < 64; ++at) {
    if (month(text, at) > text.size() - at) __builtin_trap();
    (void)word_at(text, at, U"ağustos");
    (void)address_char(text[at]);
  }
  const auto words = word_list(bytes);
  if (words.size() > 1000) __builtin_trap();
  return 0;
}
