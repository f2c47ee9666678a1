/*
 * Draws the contributor and model credits, and holds the ordering and number formatting behind
 * them. contributors_ui loads a View from the context's data store, lets its controls change it,
 * sorts a copy of the rows by it, draws them as a table or as running names, and stores the View
 * at the end. One number from 0 to 9 names the sort key throughout: labels, header, column widths,
 * table cells and compare share that numbering, so a change to it must be made in all of them.
 * models_ui keeps no state and measures each model against the contributors' commit total.
 */
#include "credits/credits.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "home/home_widgets.h"
#include "platform/text.h"
#include "ui/i18n.h"
#include "ui/theme.h"

namespace tavrel::desktop::credits {
namespace {

namespace i18n = ui::i18n;

// The tables the build made from the project's history.
#include "credits_table.inc"

// The sort keys' labels in the Sort box and in the table header.
std::string_view sort_label(std::uint8_t key) {
  // Key 9 has no case of its own and falls to the default, here and in header_label; a tenth key
  // added later would show as the last commit until it gets a case.
  switch (key) {
    case 0: return i18n::t("Name (A–Z)");
    case 1: return i18n::t("Merged PRs");
    case 2: return i18n::t("Commits");
    case 3: return i18n::t("Lines added");
    case 4: return i18n::t("Lines deleted");
    case 5: return i18n::t("Line delta");
    case 6: return i18n::t("Binary assets added");
    case 7: return i18n::t("Binary assets removed");
    case 8: return i18n::t("First commit");
    default: return i18n::t("Last commit");
  }
}
std::string_view header_label(std::uint8_t key) {
  switch (key) {
    case 0: return i18n::t("Name");
    case 1: return i18n::t("PRs");
    case 2: return i18n::t("Commits");
    case 3: return i18n::t("+LOC");
    case 4: return i18n::t("−LOC");
    case 5: return i18n::t("ΔLOC");
    case 6: return i18n::t("+Bin");
    case 7: return i18n::t("−Bin");
    case 8: return i18n::t("First");
    default: return i18n::t("Last");
  }
}
// The numbers are the values of View::name_shown, which shown_name reads the same way.
std::string_view name_choice(std::uint8_t n) {
  switch (n) {
    case 0: return i18n::t("Username");
    case 1: return i18n::t("Display name");
    default: return i18n::t("Real name");
  }
}
// One width for each sort key, in key order; the header and the rows both index this array, which
// keeps the columns aligned.
constexpr float kColumns[] = {150, 48, 64, 72, 72, 72, 48, 48, 92, 92};
constexpr float kRowHeight = 22;
constexpr float kMaxHeight = 380;
const ui::Id kViewKey = ui::Id::from("tavrel-credits-view");

std::int64_t delta(const Contributor& c) {
  // Both counts become signed before the subtraction, so more deleted than added gives a negative
  // number: 100 added and 250 deleted give -150.
  return static_cast<std::int64_t>(c.lines_added) - static_cast<std::int64_t>(c.lines_deleted);
}

template <class T>
int three_way(const T& a, const T& b) {
  // Needs only operator<, so it serves counts and texts alike; texts compare byte by byte, with no
  // regard to language.
  return a < b ? -1 : (b < a ? 1 : 0);
}

int compare_texts(std::string_view a, std::string_view b) { return three_way(a, b); }

// The sort key follows the name on show: leading @ signs are dropped and the rest is lowercased,
// so "@Zed" shown as a login sorts beside a display name "zed".
std::string name_key(const Contributor& row, std::uint8_t name_shown) {
  const std::string text = shown_name(row, name_shown);
  std::string_view rest = text;
  while (rest.starts_with('@')) rest.remove_prefix(1);
  return platform::lowercase(rest);
}

// Names and dates start ascending, counts descending.
bool ascending_first(std::uint8_t key) { return key == 0 || key == 8 || key == 9; }

std::string date_part(std::string_view text) {
  // Cuts a timestamp to its first ten bytes, so "2024-03-05T10:00:00Z" becomes "2024-03-05". A
  // text of ten bytes or fewer stays whole, as does one whose eleventh byte continues a UTF-8
  // character, because a cut there would split that character.
  if (text.empty()) return "—";
  if (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) != 0x80) return std::string(text.substr(0, 10));
  return std::string(text);
}

// The login is appended directly, so the configured address must end with whatever separator
// belongs before it.
std::string profile(std::string_view login) { return std::string(kProfileAddress) + std::string(login); }

// The row's name: a link to the profile page where one is configured.
void name_cell(ui::Ui& ui, const ui::Tokens& t, const Contributor& row, std::uint8_t name_shown, std::size_t index) {
  const std::string name = shown_name(row, name_shown);
  if (kProfileAddress.empty()) {
    const ui::Response r = ui.label_in(name, ui.ctx().style().text_style(ui::TextStyle::Body), t.text);
    ui.hover_text(r, row.summary());
    return;
  }
  // The id comes from the row's position in the drawn order, which keeps the links of one list
  // distinct; after a new sort the same id belongs to whichever row now stands there.
  const ui::Response r = home::text_link(ui, ui.make_id("credits-link").with(index), name, t);
  ui.hover_text(r, row.summary());
  if (r.clicked) ui.ctx().send_viewport_cmd(ui::viewport::OpenUrl{profile(row.login)});
}

// A cell's text, recorded for accessibility as a label.
void text_cell(ui::Ui& ui, ui::Rect rect, const std::string& text, const ui::FontId& font, ui::Color32 color) {
  ui.painter().text({rect.min.x + 2, rect.min.y + 3}, font, text, color);
  ui::AccessNode& node = ui.ctx().access_node(ui.auto_id("credits-cell"), ui::Role::Label);
  node.label = text;
  node.bounds = rect;
}

void choose_key(View& view, std::uint8_t key) {
  view.sort_key = key;
  // Here `reversed` true means ascending, as sorted() reads it. Choosing Commits sets it false and
  // puts 900 before 40; choosing the name sets it true and puts a before z. Choosing the current
  // key again in the Sort box thus restores its starting direction.
  view.reversed = ascending_first(key);
}

}  // namespace

std::span<const Contributor> contributors() { return kContributors; }
std::span<const CreditedModel> models() { return kModels; }

std::string group(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one
    // before the 2 and one before the 5, giving "1,234,567". The test for i > 0 keeps "123" from
    // starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string signed_text(std::int64_t n) {
  // The negation is done in unsigned arithmetic because the lowest 64-bit value has no positive
  // counterpart in the signed type. Zero takes the plus sign and gives "+0".
  const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  return (n < 0 ? "\u2212" : "+") + group(magnitude);
}

// A contributor without the chosen display or real name is shown by login, so the result is never
// missing; the @ marks it as a login.
std::string shown_name(const Contributor& row, std::uint8_t name_shown) {
  if (name_shown == 1 && row.display_name) return std::string(*row.display_name);
  if (name_shown == 2 && row.real_name) return std::string(*row.real_name);
  return "@" + std::string(row.login);
}

int compare(const Contributor& a, const Contributor& b, std::uint8_t name_shown, std::uint8_t key) {
  switch (key) {
    case 0: return compare_texts(name_key(a, name_shown), name_key(b, name_shown));
    case 1: return three_way(a.merged_prs, b.merged_prs);
    case 2: return three_way(a.commits, b.commits);
    case 3: return three_way(a.lines_added, b.lines_added);
    case 4: return three_way(a.lines_deleted, b.lines_deleted);
    case 5: return three_way(delta(a), delta(b));
    case 6: return three_way(a.binary_added, b.binary_added);
    case 7: return three_way(a.binary_removed, b.binary_removed);
    case 8:
    case 9: {
      const std::string_view x = key == 8 ? a.first_commit : a.last_commit;
      const std::string_view y = key == 8 ? b.first_commit : b.last_commit;
      // A missing date counts as later than every real one, so it comes last in ascending order
      // and first in descending order. Two missing dates compare as equal and go on to the
      // tie-breaks.
      if (x.empty() != y.empty()) return x.empty() ? 1 : -1;
      return compare_texts(x, y);
    }
    // An unknown key makes all rows equal, which leaves sorted() to order them by name and login.
    default: return 0;
  }
}

std::vector<Contributor> sorted(std::span<const Contributor> rows, const View& view) {
  std::vector<Contributor> out(rows.begin(), rows.end());
  std::stable_sort(out.begin(), out.end(), [&](const Contributor& a, const Contributor& b) {
    int order = compare(a, b, view.name_shown, view.sort_key);
    // compare() is ascending, so the result is negated unless `reversed` is set. The flip comes
    // before the tie-breaks, which therefore stay ascending in both directions: two rows with 12
    // commits each keep the same order between them when the arrow is flipped.
    if (!view.reversed) order = -order;
    if (order == 0) order = compare(a, b, view.name_shown, 0);
    if (order == 0) order = compare_texts(a.login, b.login);
    return order < 0;
  });
  return out;
}

std::string Contributor::summary() const {
  const auto or_dash = [](std::string_view text) { return text.empty() ? std::string("—") : std::string(text); };
  // The dates go in whole here, where the table cuts them to the day with date_part.
  return i18n::fmt(i18n::t("@{login}: {prs} PRs, {commits} commits, +{added} / −{deleted} lines (Δ {delta}), "
                           "+{bin_added} / −{bin_deleted} binary assets, {first} – {last}"),
                   {{"login", login},
                    {"prs", group(merged_prs)},
                    {"commits", group(commits)},
                    {"added", group(lines_added)},
                    {"deleted", group(lines_deleted)},
                    {"delta", signed_text(delta(*this))},
                    {"bin_added", std::to_string(binary_added)},
                    {"bin_deleted", std::to_string(binary_removed)},
                    {"first", or_dash(first_commit)},
                    {"last", or_dash(last_commit)}});
}

void table(ui::Ui& ui, std::span<const Contributor> rows, View& view) {
  const ui::Tokens t = ui::Tokens::get(ui.ctx());
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  // The header: clicking the current key flips the order, another key
  // becomes the key.
  ui.horizontal([&](ui::Ui& row) {
    for (std::uint8_t key = 0; key < 10; ++key) {
      std::string text(header_label(key));
      // The arrow is chosen before this frame's click is handled, so a click on the header shows
      // in the arrow on the next frame.
      if (key == view.sort_key) text += view.reversed ? " ▲" : " ▼";
      const ui::Rect cell = row.allocate_exact_size({kColumns[key], kRowHeight});
      const ui::Response r = row.interact(cell, row.make_id("credits-header").with(key), ui::Sense::clickable());
      home::label_button(row.ctx(), r, text);
      row.painter().text({cell.min.x + 2, cell.min.y + 3}, ui::theme::semibold(13), text, t.text);
      row.hover_text(r, sort_label(key));
      if (r.clicked) {
        if (key == view.sort_key) {
          view.reversed = !view.reversed;
        } else {
          choose_key(view, key);
        }
      }
    }
  });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Contributor& c = rows[i];
    // Taken before the row is laid out, so its corner is where the row will start; the stripe is
    // also painted first and lies beneath the text.
    const ui::Rect line = ui.available_rect();
    if (i % 2 == 1) {
      float width = 0;
      // The stripe spans the sum of the columns, 758 units, and not the whole width available.
      for (const float w : kColumns) width += w;
      ui.painter().rect_filled(ui::Rect::from_min_size(line.min, {width, kRowHeight}), ui::CornerRadius::same(0),
                               t.sunken);
    }
    ui.horizontal([&](ui::Ui& row) {
      const auto cell = [&](std::size_t column, const std::string& text) {
        text_cell(row, row.allocate_exact_size({kColumns[column], kRowHeight}), text, body, t.text);
      };
      row.child(row.make_id("credits-name").with(i), row.allocate_exact_size({kColumns[0], kRowHeight}),
                [&](ui::Ui& name) { name_cell(name, t, c, view.name_shown, i); });
      cell(1, group(c.merged_prs));
      cell(2, group(c.commits));
      cell(3, group(c.lines_added));
      cell(4, group(c.lines_deleted));
      cell(5, signed_text(delta(c)));
      cell(6, group(c.binary_added));
      cell(7, group(c.binary_removed));
      cell(8, date_part(c.first_commit));
      cell(9, date_part(c.last_commit));
    });
  }
}

void contributors_ui(ui::Ui& ui, std::span<const Contributor> rows) {
  ui::Context& ctx = ui.ctx();
  const ui::Tokens t = ui::Tokens::get(ctx);
  // A working copy: the controls and the table header edit it, and nothing lasts beyond this frame
  // until data_insert below.
  View view = ctx.data_get<View>(kViewKey).value_or(View{});
  const ui::FontId body = ctx.style().text_style(ui::TextStyle::Body);
  ui.horizontal_wrapped({8, 6}, ui.layout_right_to_left(), [&](ui::Ui& row) {
    row.label_in(i18n::t("Show"), body, t.text);
    for (std::uint8_t n = 0; n < 3; ++n) {
      if (row.selectable(view.name_shown == n, name_choice(n)).clicked) view.name_shown = n;
    }
    row.label_in("|", body, t.text_faint);
    row.label_in(i18n::t("Sort"), body, t.text);
    row.combo("credits-sort", i18n::t("Sort"), sort_label(view.sort_key), [&](ui::Ui& list) {
      for (std::uint8_t key = 0; key < 10; ++key) {
        if (list.selectable(view.sort_key == key, sort_label(key)).clicked) {
          choose_key(view, key);
          list.close_popup();
        }
      }
    });
    const ui::Response flip = row.button(view.reversed ? "▲" : "▼");
    row.hover_text(flip, i18n::t("Reverse the order"));
    if (flip.clicked) view.reversed = !view.reversed;
    row.label_in("|", body, t.text_faint);
    if (row.selectable(!view.table, i18n::t("Grab bag")).clicked) view.table = false;
    if (row.selectable(view.table, i18n::t("Table")).clicked) view.table = true;
  });
  // Sorted after the controls, so a change of name, key or direction made there orders the rows in
  // the same frame. The sort runs on a fresh copy every frame and leaves `rows` untouched.
  const std::vector<Contributor> order = sorted(rows, view);
  std::uint64_t commits = 0;
  for (const Contributor& c : rows) commits += c.commits;
  ui.label_in(
      i18n::fmt(i18n::t("{n} contributors · {c} commits"), {{"n", std::to_string(rows.size())}, {"c", group(commits)}}),
      body, t.text_muted);
  ui.separator();
  ui.scroll_area(ui.make_id("credits-contributors"), kMaxHeight, [&](ui::Ui& area) {
    if (order.empty()) {
      area.label_wrapped(i18n::t("No contributor data was built into this copy."), body, t.text_muted);
    } else if (view.table) {
      // A header click changes `view` when `order` is already sorted, so the rows move on the next
      // frame.
      table(area, order, view);
    } else {
      area.horizontal_wrapped({4, 4}, area.layout_right_to_left(), [&](ui::Ui& flow) {
        for (std::size_t i = 0; i < order.size(); ++i) {
          if (i > 0) flow.label_in("·", body, t.text_faint);
          name_cell(flow, t, order[i], view.name_shown, i);
        }
      });
    }
  });
  // Must stay after the scroll area, or the changes made by the table's header clicks would be
  // lost.
  ctx.data_insert(kViewKey, view);
}

void contributors_ui(ui::Ui& ui) { contributors_ui(ui, contributors()); }

void models_ui(ui::Ui& ui, std::span<const CreditedModel> rows, std::uint64_t commit_sum) {
  const ui::Tokens t = ui::Tokens::get(ui.ctx());
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  std::uint64_t largest = 0;
  for (const CreditedModel& m : rows) largest = std::max(largest, m.commits);
  // The base for the percentages is at least 1, which avoids a division by zero, and at least the
  // largest single count, which keeps each share at 100% or below. With a sum of 0 and a largest
  // count of 40, that model shows 100%.
  const std::uint64_t whole = std::max<std::uint64_t>(1, std::max(commit_sum, largest));
  // Six widths for the six cells that `line` takes, for the heading and the rows alike.
  static constexpr float kWidths[] = {110, 140, 70, 70, 110, 130};
  ui.scroll_area(ui.make_id("credits-models"), kMaxHeight, [&](ui::Ui& area) {
    const auto line = [&](const std::array<std::string, 6>& cells, bool strong) {
      area.horizontal([&](ui::Ui& row) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
          const ui::Rect r = row.allocate_exact_size({kWidths[i], kRowHeight});
          text_cell(row, r, cells[i], strong ? ui::theme::semibold(13) : body, t.text);
        }
      });
    };
    line({std::string(i18n::t("Company")), std::string(i18n::t("Model")), std::string(i18n::t("Version")),
          std::string(i18n::t("Commits")), std::string(i18n::t("% of all commits")), std::string(i18n::t("Lines +/−"))},
         true);
    for (const CreditedModel& m : rows) {
      // Rounded to the nearest whole percent, halves upwards: 1 commit of 200 is 0.5 and shows as
      // 1%, while 1 of 300 shows as 0%. The shares are rounded one by one, so they need not add up
      // to 100.
      const auto share =
          static_cast<std::uint64_t>(std::llround(static_cast<double>(m.commits) * 100.0 / static_cast<double>(whole)));
      line({std::string(m.company), std::string(m.model), std::string(m.version), group(m.commits),
            std::to_string(share) + "%", "+" + group(m.lines_added) + " / \u2212" + group(m.lines_deleted)},
           false);
    }
  });
}

void models_ui(ui::Ui& ui) {
  std::uint64_t commits = 0;
  // The whole is counted from the contributors' table and not from the models' own commits, so the
  // shares are of all credited commits.
  for (const Contributor& c : contributors()) commits += c.commits;
  models_ui(ui, models(), commits);
}

}  // namespace tavrel::desktop::credits
