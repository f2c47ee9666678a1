/*
 * Feeds script texts to refuse, which judges the raw text without running it, and compares its
 * answer with the expected message or with acceptance. The table walks both sides of each limit:
 * 262,144 bytes, 64 open brackets, 64 unary operators in a row and 4,096 question marks. The other
 * rows show which characters are skipped, such as those in strings and comments, and what restarts
 * a count.
 */
#include <gtest/gtest.h>

#include <string>

#include "js/run.h"

namespace tavrel::js {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Brackets, unary operators and question marks share this message, so it does not tell which count
// was exceeded.
constexpr const char* kNested = "the script is nested too deeply to run safely";

TEST(Refuse, Table) {
  struct Case {
    const char* what;
    std::string text;
    const char* refusal;  // null: accepted
  };
  // Lengths are picked to land on a limit or one past it: 21 times three brackets plus two is 65,
  // and 32 plus 11 times three operators is 65. Closing one of 64 brackets makes room for one
  // more, whatever its kind. A comment leaves the unary run standing, so 40 and 25 add up to 65.
  // Sizes in the message are rounded down to KiB, which is why one byte over still reads 256.
  const Case cases[] = {
      {"exactly the size limit", std::string(262'144, 'a'), nullptr},
      {"one byte over", std::string(262'145, 'a'), "the script is too long (256 KiB; the limit is 256 KiB)"},
      {"far over", std::string(1'048'576, ' '), "the script is too long (1024 KiB; the limit is 256 KiB)"},
      {"64 open brackets", repeat("(", 64), nullptr},
      {"a 65th still open", repeat("([{", 21) + "([", kNested},
      {"closed brackets free their depth", repeat("(", 64) + ")" + "[", nullptr},
      {"closers never go below zero", ")))" + repeat("{", 64), nullptr},
      {"64 unary operators", repeat("! ", 64), nullptr},
      {"65 across spaces and lines", repeat("!\n", 32) + repeat("+ -\t~", 11), kNested},
      {"a letter restarts the run", repeat("!", 64) + "a" + repeat("!", 64), nullptr},
      {"a quote restarts the run", repeat("-", 64) + "''" + repeat("-", 64), nullptr},
      {"a bracket restarts the run", repeat("~", 64) + "()" + repeat("~", 64), nullptr},
      {"brackets in a double-quoted string", "\"" + repeat("(", 100) + "\"", nullptr},
      {"brackets and quotes in a single-quoted string", "'\"" + repeat("[", 100) + "'", nullptr},
      {"an escaped quote stays in the string", "'\\'" + repeat("(", 100) + "'", nullptr},
      {"an unclosed string ends at the line feed", "'abc\n" + repeat("(", 65), kNested},
      {"an unclosed string on the last line", "'abc" + repeat("(", 65), nullptr},
      {"brackets in a block comment", "/*" + repeat("(", 100) + "*/", nullptr},
      {"counting goes on after a block comment", "/* x */" + repeat("(", 65), kNested},
      {"an open block comment accepts", repeat("(", 10) + "/*" + repeat("(", 100), nullptr},
      {"brackets in a line comment", "//" + repeat("{", 100) + "\nx", nullptr},
      {"counting goes on after a line comment", "// x\n" + repeat("{", 65), kNested},
      {"a comment keeps the unary run", repeat("!", 40) + "/* c */" + repeat("!", 25), kNested},
      {"a division restarts the run", repeat("-", 64) + "/" + repeat("-", 64), nullptr},
      {"4,096 question marks", repeat("?", 4096), nullptr},
      {"4,097 question marks", repeat("? ", 4097), kNested},
      {"question marks in strings", "'" + repeat("?", 5000) + "'", nullptr},
      {"bytes above 126 restart the run", repeat("!", 64) + "\xC3\xA9" + repeat("!", 64), nullptr},
  };
  for (const Case& c : cases) {
    const auto refused = refuse(c.text);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refused) << c.what << ": " << refused->display();
    } else {
      // A fatal assertion, because the next line dereferences the result.
      ASSERT_TRUE(refused) << c.what;
      EXPECT_EQ(refused->display(), c.refusal) << c.what;
    }
  }
}

}  // namespace
}  // namespace tavrel::js
