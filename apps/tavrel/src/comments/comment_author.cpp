#include "comments/comment_author.h"

#include <cstdlib>

#include "comments/comment_prefs.h"
#include "platform/excerpt.h"
#include "platform/text.h"

namespace tavrel::desktop::comments {
namespace {

constexpr std::size_t kMaxAuthorCharacters = 200;

}  // namespace

std::string default_author() {
  for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    const std::string_view text(value);
    if (platform::is_valid_utf8(text) && !platform::trim_white_space(text).empty()) return std::string(text);
  }
  return "Guest";
}

std::string author_name(std::string_view text) {
  return std::string(platform::first_characters(text, kMaxAuthorCharacters));
}

const std::string& author_of(const CommentPrefs* prefs) {
  static const std::string kNoAuthor;
  return prefs != nullptr ? prefs->author : kNoAuthor;
}

}  // namespace tavrel::desktop::comments
