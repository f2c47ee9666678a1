// Lines as a page shows them, left to right, read back in logical order.
#include <gtest/gtest.h>

#include "platform/bidi.h"

namespace tavrel::platform {
namespace {

TEST(Bidi, LinesAsSeenReadInLogicalOrder) {
  struct Case {
    const char* name;
    std::string seen;
    std::string logical;
  };
  const std::vector<Case> cases = {
      {"left to right only", "Potato (salad) 12", "Potato (salad) 12"},
      {"Hebrew words", "\u05D3\u05D2 \u05D1\u05D0", "\u05D0\u05D1 \u05D2\u05D3"},
      {"a Hebrew line with a section number and brackets",
       "\u05D4\u05E0\u05D9\u05D3\u05DE\u05D4 \u05E7\u05D5\u05D7\u05DC (4)(\u05D115) \u05E3\u05D9\u05E2\u05E1",
       "\u05E1\u05E2\u05D9\u05E3 (15\u05D1)(4) \u05DC\u05D7\u05D5\u05E7 \u05D4\u05DE\u05D3\u05D9\u05E0\u05D4"},
      {"a question mark at the left end", "?\u05D3\u05D2 \u05D1\u05D0", "\u05D0\u05D1 \u05D2\u05D3?"},
      {"a number at the left end", "12 \u05D1\u05D0", "\u05D0\u05D1 12"},
      {"a Hebrew word in a Latin sentence", "is \u05D1\u05D0?", "is \u05D0\u05D1?"},
      {"Arabic letters", "\u0629\u064A\u0628\u0631\u0639\u0644\u0627", "\u0627\u0644\u0639\u0631\u0628\u064A\u0629"},
      {"a character beyond the basic plane", "\U0001F600 \u05D1\u05D0", "\u05D0\u05D1 \U0001F600"},
  };
  for (const Case& c : cases) EXPECT_EQ(bidi::logical_text(c.seen), c.logical) << c.name;
  // Written back as seen: one shown string draws them so.
  for (const Case& c : cases) EXPECT_EQ(bidi::seen_text(c.logical), c.seen) << c.name;

  // Positions as seen, brackets set right to left marked as mirrored.
  const std::vector<bidi::Logical> order = bidi::logical_order(U"(\u05D0)");
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].seen, 2u);
  EXPECT_TRUE(order[0].mirrored);
  EXPECT_EQ(order[1].seen, 1u);
  EXPECT_FALSE(order[1].mirrored);
  EXPECT_TRUE(bidi::logical_order(U"left to right").empty());
}

}  // namespace
}  // namespace tavrel::platform
