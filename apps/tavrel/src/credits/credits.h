// The credits of the About dialog: the contributors taken from the
// project's history when the program was built, in a user-chosen order and
// layout, and the credited coding models. Both tables are compiled in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/context.h"

namespace tavrel::desktop::credits {

struct Contributor {
  std::string_view login;
  // UTC, YYYY-MM-DDThh:mm:ssZ; empty when unknown.
  std::string_view first_commit;
  std::string_view last_commit;
  std::optional<std::string_view> display_name;
  std::optional<std::string_view> real_name;
  std::uint64_t merged_prs = 0;
  std::uint64_t commits = 0;
  std::uint64_t lines_added = 0;
  std::uint64_t lines_deleted = 0;
  std::uint64_t binary_added = 0;
  std::uint64_t binary_removed = 0;

  // The one-line tooltip of the row.
  std::string summary() const;
};

struct CreditedModel {
  std::string_view company;
  std::string_view model;
  std::string_view version;
  std::uint64_t commits = 0;
  std::uint64_t lines_added = 0;
  std::uint64_t lines_deleted = 0;
};

// The built-in tables (empty when the build had no history to read).
std::span<const Contributor> contributors();
std::span<const CreditedModel> models();

// The Contributors tab's choices, kept for the run in the toolkit's memory.
struct View {
  bool reversed = true;
  bool table = false;
  // 0 username, 1 display name, 2 real name.
  std::uint8_t name_shown = 0;
  // 0 name … 9 last commit; 8 first commit.
  std::uint8_t sort_key = 8;
  friend bool operator==(const View&, const View&) = default;
};

// "1,234,567", whatever the language.
std::string group(std::uint64_t n);
// "+0", "+12", "−1,234" (U+2212). (`signed` itself is a C++ keyword.)
std::string signed_text(std::int64_t n);
// The row's name as the view shows it.
std::string shown_name(const Contributor& row, std::uint8_t name_shown);
// Less (negative), equal (0) or greater (positive) by one sort key.
int compare(const Contributor& a, const Contributor& b, std::uint8_t name_shown, std::uint8_t key);
// The rows in the view's order: the key, descending unless `reversed`;
// ties by name, then login, ascending.
std::vector<Contributor> sorted(std::span<const Contributor> rows, const View& view);

// Where a login's profile page lives; empty: names are not links.
inline constexpr std::string_view kProfileAddress = "";

// The Contributors tab, from `rows`, and the Models tab, from `rows`.
void contributors_ui(ui::Ui& ui, std::span<const Contributor> rows);
void contributors_ui(ui::Ui& ui);
void models_ui(ui::Ui& ui, std::span<const CreditedModel> rows, std::uint64_t commit_sum);
void models_ui(ui::Ui& ui);
// The table layout of the Contributors tab.
void table(ui::Ui& ui, std::span<const Contributor> rows, View& view);

}  // namespace tavrel::desktop::credits
