// The author written into new comments, marks and signatures, as the comment
// preferences keep it.
#pragma once

#include <string>
#include <string_view>

namespace tavrel::desktop::comments {

struct CommentPrefs;

// The first of USER, USERNAME and LOGNAME that is set, valid UTF-8 and not
// blank, as it stands; else "Guest".
std::string default_author();
// An author name as kept: its first 200 characters.
std::string author_name(std::string_view text);
// The preferences' author; none gives no author.
const std::string& author_of(const CommentPrefs* prefs);

}  // namespace tavrel::desktop::comments
