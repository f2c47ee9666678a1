// Visual order of mixed-direction text.
#include <gtest/gtest.h>

#include <string>

#include "ui/bidi.h"

namespace tavrel::ui::bidi {
namespace {

// Hebrew words, and two words of Phoenician (outside the 16-bit range).
const std::string kShalom = "שלום";
const std::string kOlam = "עולם";
const std::string kPhoenicianA = "\U00010900\U00010901";
const std::string kPhoenicianB = "\U00010902\U00010903";

std::string push(std::string_view text, bool rtl) {
  std::string out;
  push_visual(out, text, rtl);
  return out;
}

TEST(Bidi, TextsWithoutRightToLeftScriptComeBackUncopied) {
  for (const std::string_view text : {std::string_view(""), std::string_view("Report 2024-03 (final) [v2].pdf"),
                                      std::string_view("\u202Ereport.pdf\u200F"), std::string_view("\xD7\xFF")}) {
    const CowText out = visual(text);
    EXPECT_TRUE(out.is_borrowed()) << text;
    EXPECT_EQ(out.view().data(), text.data()) << text;
  }
}

TEST(Bidi, VisualOrderOfTheCases) {
  struct Case {
    std::string text;
    bool rtl;
    std::string out;
  };
  const Case cases[] = {
      // A Hebrew word between Latin words stays where it is.
      {"Hello " + kShalom + " world", false, "Hello " + kShalom + " world"},
      {kShalom + " " + kOlam, false, kOlam + " " + kShalom},
      {kShalom + " (x) " + kOlam, true, kOlam + " (x) " + kShalom},
      {kShalom + " 123", true, "123 " + kShalom},
      {kShalom + " " + kOlam + ".", false, kOlam + " " + kShalom + "."},
      {kShalom + " " + kOlam + ".", true, "." + kOlam + " " + kShalom},
      // Formatting characters steer the levels and are left out.
      {"\u202B" + kShalom + " " + kOlam + "\u202C", false, kOlam + " " + kShalom},
      {"a\u200Eb", true, "ab"},
      // Characters beyond the 16-bit range keep their place in the mapping.
      {kPhoenicianA + " " + kPhoenicianB + " x", false, kPhoenicianB + " " + kPhoenicianA + " x"},
      // Each paragraph keeps the base direction; the separator stays in place.
      {kShalom + " " + kOlam + "\nabc", false, kOlam + " " + kShalom + "\nabc"},
      // Invalid bytes become U+FFFD.
      {"\xFF" + kShalom, false, "\uFFFD" + kShalom},
  };
  for (const Case& c : cases) EXPECT_EQ(push(c.text, c.rtl), c.out) << c.text << " rtl " << c.rtl;
}

TEST(Bidi, ReversedPiecesMirrorTheFivePairsOnly) {
  // Right to left, the neutral characters after the word take the
  // paragraph's direction and are written reversed: the brackets of the five
  // pairs mirrored, the solidus and the backslash as they are.
  EXPECT_EQ(push(kShalom + " <«[{(", true), ")}]»> " + kShalom);
  EXPECT_EQ(push("/" + kShalom + "\\", true), "\\" + kShalom + "/");
}

TEST(Bidi, AppendsAfterWhatTheBufferHolds) {
  std::string out = "prefix:";
  push_visual(out, kShalom + " " + kOlam, false);
  EXPECT_EQ(out, "prefix:" + kOlam + " " + kShalom);
  const CowText owned = visual(kShalom + " " + kOlam);
  EXPECT_FALSE(owned.is_borrowed());
  EXPECT_EQ(owned, kOlam + " " + kShalom);
}

}  // namespace
}  // namespace tavrel::ui::bidi
