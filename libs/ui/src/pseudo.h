// The pseudo-locales' catalogues, made at build time (tools/ui_texts.cpp)
// from the English texts the program looks up. Shared by that build tool and
// the library's tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::ui::pseudo {

// One text the program looks up, as a catalogue entry names it: context ""
// (plain), "key" and other contexts, or "@plural" with "singular|plural".
struct Key {
  std::string context;
  std::string source;
  friend auto operator<=>(const Key&, const Key&) = default;
};

// The texts at the lookup calls of one C++ source: string literals written
// directly as the text arguments of i18n::t, i18n::translation,
// i18n::key_name, i18n::contextual and i18n::trn (comments and other
// literals skipped; adjacent literals joined; escapes decoded).
std::vector<Key> scan_source(std::string_view source);

// en-xa: ASCII letters accented and the text about 40 % longer, the padding
// before a final "…" or ":".
std::string long_text(std::string_view english);
// ar-xb: ASCII letters mapped to Arabic letters.
std::string rtl_text(std::string_view english);

// The catalogue text of "en-xa" or "ar-xb" for `keys` (sorted, duplicates
// dropped); empty for another code.
std::string catalogue(std::string_view code, std::vector<Key> keys);

}  // namespace tavrel::ui::pseudo
