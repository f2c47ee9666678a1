// The words of page text as the corpus tests compare them with another
// program's: runs of letters, marks and digits after compatibility
// normalisation (so that an fi ligature reads as f and i on both sides).
// Punctuation such as the dot leaders of a table of contents, which some
// programs split dot by dot, hyphens and spacing are not words. Tests that
// include this link ICU.
#pragma once

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace tavrel::cos::testing {

inline bool word_character(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(cp) & (U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// The text after compatibility normalisation (unchanged when ICU fails).
inline std::string normalised(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  std::string normal;
  if (U_SUCCESS(status)) {
    nfkc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                    status)
        .toUTF8String(normal);
  }
  if (U_FAILURE(status)) normal = text;
  return normal;
}

// The words of the text in order.
inline std::vector<std::u32string> words_of(std::string_view text) {
  std::vector<std::u32string> words;
  std::u32string word;
  for (char32_t c : platform::decode_utf8_lossy(normalised(text))) {
    if (word_character(c)) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace tavrel::cos::testing
