// The credits: grouped and signed numbers, the orders of the Contributors
// tab on a five-row table, the summary line and the empty table's text.
#include <gtest/gtest.h>

#include "credits/credits.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using credits::Contributor;
using credits::View;

TEST(Credits, GroupedAndSignedNumbers) {
  const std::pair<std::uint64_t, std::string_view> groups[] = {{0, "0"},
                                                               {999, "999"},
                                                               {1000, "1,000"},
                                                               {1234567, "1,234,567"},
                                                               {18446744073709551615ull, "18,446,744,073,709,551,615"}};
  for (const auto& [n, text] : groups) EXPECT_EQ(credits::group(n), text) << n;
  EXPECT_EQ(credits::signed_text(0), "+0");
  EXPECT_EQ(credits::signed_text(12), "+12");
  EXPECT_EQ(credits::signed_text(-1234), "\u22121,234");
  EXPECT_EQ(credits::signed_text(INT64_MIN), "\u22129,223,372,036,854,775,808");
}

// Five rows for the sort cases: a row without a display name, one that
// deleted more than it added, two with equal counts, one without a last
// commit.
const Contributor kRows[] = {
    {"zed", "2024-01-05T10:00:00Z", "2024-03-01T10:00:00Z", "Zed", std::nullopt, 1, 10, 100, 50, 0, 0},
    {"amy", "2023-06-01T10:00:00Z", "2024-02-01T10:00:00Z", std::nullopt, "Amy Real", 0, 10, 10, 40, 1, 0},
    {"Bob", "2024-02-01T10:00:00Z", "", "bob d", std::nullopt, 2, 30, 5, 5, 0, 2},
    {"carl", "", "2024-01-01T10:00:00Z", "Carl", std::nullopt, 0, 10, 7, 7, 0, 0},
    {"dee", "2023-01-01T10:00:00Z", "2023-02-01T10:00:00Z", "Dee", std::nullopt, 0, 1, 1000, 0, 3, 0},
};

std::vector<std::string> logins(const View& view) {
  std::vector<std::string> out;
  for (const Contributor& c : credits::sorted(kRows, view)) out.emplace_back(c.login);
  return out;
}

using Names = std::vector<std::string>;

TEST(Credits, SortOrders) {
  // The first opening: usernames, by first commit, oldest first; no date last.
  EXPECT_EQ(logins(View{}), (Names{"dee", "amy", "zed", "Bob", "carl"}));
  // Descending commits; equal counts by name, ascending.
  EXPECT_EQ(logins({false, false, 0, 2}), (Names{"Bob", "amy", "carl", "zed", "dee"}));
  EXPECT_EQ(logins({true, false, 0, 2}), (Names{"dee", "amy", "carl", "zed", "Bob"}));
  // The delta: amy's −30 after the zero deltas when descending.
  EXPECT_EQ(logins({false, false, 0, 5}), (Names{"dee", "zed", "Bob", "carl", "amy"}));
  // No last commit: after the dated rows ascending, before them descending.
  EXPECT_EQ(logins({true, false, 0, 9}), (Names{"dee", "carl", "amy", "zed", "Bob"}));
  EXPECT_EQ(logins({false, false, 0, 9}), (Names{"Bob", "zed", "amy", "carl", "dee"}));
  // Names: "@" ignored and case folded; display names where there are.
  EXPECT_EQ(logins({true, false, 0, 0}), (Names{"amy", "Bob", "carl", "dee", "zed"}));
  EXPECT_EQ(logins({true, false, 1, 0}), (Names{"amy", "Bob", "carl", "dee", "zed"}));
  EXPECT_EQ(credits::shown_name(kRows[1], 1), "@amy");
  EXPECT_EQ(credits::shown_name(kRows[1], 2), "Amy Real");
  EXPECT_EQ(credits::shown_name(kRows[0], 1), "Zed");

  EXPECT_EQ(kRows[1].summary(),
            "@amy: 0 PRs, 10 commits, +10 / −40 lines (Δ \u221230), +1 / −0 binary assets, 2023-06-01T10:00:00Z – "
            "2024-02-01T10:00:00Z");
  EXPECT_TRUE(kRows[2].summary().ends_with("2024-02-01T10:00:00Z – —")) << kRows[2].summary();
}

TEST(Credits, TheTabsDraw) {
  ui::Harness h({700, 600});
  h.frame([](ui::Ui& ui) { credits::contributors_ui(ui, {}); });
  EXPECT_NE(h.node("No contributor data was built into this copy."), nullptr);
  EXPECT_NE(h.node("0 contributors · 0 commits"), nullptr);

  h.frame([](ui::Ui& ui) { credits::contributors_ui(ui, kRows); });
  EXPECT_NE(h.node("5 contributors · 61 commits"), nullptr);
  EXPECT_NE(h.node("@dee"), nullptr);
  // The table layout, and its header flips the order.
  const ui::AccessNode* table = h.node("Table");
  ASSERT_NE(table, nullptr);
  h.access_request(ui::Id{table->id}, ui::AccessAction::Click);
  h.frame([](ui::Ui& ui) { credits::contributors_ui(ui, kRows); });
  h.frame([](ui::Ui& ui) { credits::contributors_ui(ui, kRows); });
  const ui::AccessNode* first = h.node("First ▲");
  ASSERT_NE(first, nullptr);
  h.access_request(ui::Id{first->id}, ui::AccessAction::Click);
  h.frame([](ui::Ui& ui) { credits::contributors_ui(ui, kRows); });
  h.frame([](ui::Ui& ui) { credits::contributors_ui(ui, kRows); });
  EXPECT_NE(h.node("First ▼"), nullptr);

  h.frame([](ui::Ui& ui) { credits::models_ui(ui, {}, 61); });
  EXPECT_NE(h.node("% of all commits"), nullptr);
}

}  // namespace
}  // namespace tavrel::desktop
