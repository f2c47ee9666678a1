// What the Print dialog's choices make: the print settings, the spooler's
// job, and the pages its preview asks for.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "print/paper.h"
#include "print/print_state.h"
#include "ui/i18n.h"

namespace tavrel::desktop::print_ui {
namespace {

namespace i18n = ui::i18n;

// Only the values of the open tab are read, so choices left on the other tabs have no effect on
// the sheets.
print::Layout layout_of(const PrintDraft& d) {
  switch (d.layout_tab) {
    case LayoutTab::Size: return print::Size{d.size_mode, d.custom_scale};
    case LayoutTab::Multiple: {
      const auto [columns, rows] = grid_of(d.per_sheet);
      return print::Multiple{d.order, d.border, d.auto_rotate, columns, rows};
    }
    case LayoutTab::Booklet: return print::Booklet{d.booklet_subset, d.binding};
    case LayoutTab::Poster: return print::Poster{d.cut_marks, d.tile_scale, d.overlap};
  }
  return print::Size{};
}

// A double can be finite and still be too large for a float: 1e39 passes std::isfinite as a double
// but not once narrowed.
bool finite32(double v) { return std::isfinite(static_cast<float>(v)); }

// The smallest side that still counts as a page or a sheet.
constexpr double kLeast = 0.9999999701976776;
// Upper bound on the summed cost in preview_rasters, where a raster costs width × height × 4. Two
// full 4096 × 4096 rasters use it up exactly.
constexpr double kBudget = 134'217'728;
constexpr std::size_t kMostPages = 48;

}  // namespace

// The listed counts are fixed because the general rule would lay some of them out differently: for
// 2 it gives two columns and one row, here it is one column and two rows.
std::pair<unsigned, unsigned> grid_of(unsigned per_sheet) {
  switch (per_sheet) {
    case 2: return {1, 2};
    case 4: return {2, 2};
    case 6: return {2, 3};
    case 9: return {3, 3};
    case 16: return {4, 4};
    default: break;
  }
  // Columns are the square root rounded up, rows whatever then holds the rest: 5 gives 3 columns
  // and (5 + 2) / 3 = 2 rows. The lower bound of 1 turns a count of 0 into a 1 × 1 grid and keeps
  // the division below from dividing by zero.
  const unsigned columns = std::max(1u, static_cast<unsigned>(std::ceil(std::sqrt(static_cast<double>(per_sheet)))));
  const unsigned rows = std::max(1u, (per_sheet + columns - 1) / columns);
  return {columns, rows};
}

std::expected<print::Settings, std::string> PrintDraft::settings(std::size_t page_count,
                                                                 std::span<const std::string> labels) const {
  // The order counts only while the Multiple tab is open, so a cut-and-stack choice left there
  // does not block the other layouts.
  if (layout_tab == LayoutTab::Multiple && order == print::PageOrder::CutStack &&
      duplex != print::spool::DuplexMode::Off)
    return std::unexpected(std::string("Cut and stack needs Two-sided: Off. Print single-sided sheets."));
  print::PrintResult<std::vector<std::size_t>> pages;
  switch (page_choice) {
    case PageChoice::All: pages = print::range::select_pages(page_count, std::nullopt, labels, subset, reverse); break;
    case PageChoice::Current:
      // The page selector takes range text, so the zero-based current page 0 is passed as "1".
      pages = print::range::select_pages(page_count, std::to_string(current_page + 1), labels, subset, reverse);
      break;
    case PageChoice::Pages: pages = print::range::select_pages(page_count, range_text, labels, subset, reverse); break;
    case PageChoice::Selected: pages = print::range::select_listed(page_count, selected_pages, subset, reverse); break;
  }
  if (!pages) return std::unexpected(pages.error().display());
  print::Settings s;
  s.pages = std::move(*pages);
  s.layout = layout_of(*this);
  // An index past the end falls back to the last paper; this relies on the table having at least
  // one row.
  const print::Paper& sheet = print::kPapers[std::min(paper, print::kPapers.size() - 1)];
  s.paper = {sheet.width, sheet.height};
  s.orientation = orientation;
  s.content = comments_forms;
  return s;
}

print::spool::Job PrintDraft::job(std::string title) const {
  print::spool::Job j;
  j.title = std::move(title);
  j.printer = printer;
  // A count of 0 is sent as one copy.
  j.copies = std::max<std::uint32_t>(copies, 1);
  j.collate = collate;
  j.grayscale = grayscale;
  j.duplex = duplex;
  // Options stay behind when another printer, or none, is chosen, since their keys belong to the
  // printer that offered them.
  if (printer && driver_options && driver_options->first == *printer)
    j.options.assign(option_choices.begin(), option_choices.end());
  return j;
}

// Repeated endings are stripped too, so "a.pdf.pdf" becomes "a (print).pdf".
std::string print_file_name(std::string_view name) {
  while (name.ends_with(".pdf")) name.remove_suffix(4);
  while (name.ends_with(".PDF")) name.remove_suffix(4);
  return std::string(name) + " (print).pdf";
}

// When the settings fail, their error text is returned with no sheets. When only the layout fails,
// the settings are kept and the sheets stay empty, so callers must test both.
Imposed impose(const PrintDraft& draft, PageSizes sizes, std::span<const std::string> labels) {
  Imposed imposed{draft.settings(sizes.size(), labels), {}};
  if (!imposed.settings) return imposed;
  std::vector<std::pair<double, double>> pairs;
  pairs.reserve(sizes.size());
  for (const auto& [w, h] : sizes) pairs.emplace_back(w, h);
  if (auto laid = print::layout(pairs, *imposed.settings)) imposed.sheets = std::move(*laid);
  return imposed;
}

std::vector<std::pair<std::size_t, float>> preview_rasters(const PrintDraft& draft, PageSizes sizes,
                                                           std::span<const std::string> labels, float pixels_per_point,
                                                           float max_texture_side) {
  const Imposed imposed = impose(draft, sizes, labels);
  const std::vector<print::Sheet>* sheets = &imposed.sheets;
  if (sheets->empty()) return {};
  // The draft may still point past the end after a change of layout gave fewer sheets; it then
  // counts as the last one. The empty case has returned above, so the subtraction cannot wrap.
  const std::size_t current = std::min(draft.preview_sheet, sheets->size() - 1);
  // The order is the priority: the sheet on show claims the page count and the budget before its
  // neighbours do.
  std::vector<std::size_t> candidates{current};
  if (current + 1 < sheets->size()) candidates.push_back(current + 1);
  if (current > 0) candidates.push_back(current - 1);
  // An unusable limit (NaN, infinite or below 1) becomes 4096, which is also the ceiling for a
  // usable one.
  const float t =
      std::isfinite(max_texture_side) && max_texture_side >= 1 ? std::min(max_texture_side, 4096.0f) : 4096.0f;
  const float p = std::isfinite(pixels_per_point) ? std::max(pixels_per_point, 1.0f) : 1.0f;

  struct Entry {
    std::size_t page;
    float scale;
    double cost;
  };
  std::vector<Entry> list;
  double total = 0;
  for (const std::size_t index : candidates) {
    const print::Sheet& sheet = (*sheets)[index];
    const auto [sw, sh] = sheet.size;
    // The comparison is negated so that a NaN side is skipped as well.
    if (!(sw >= kLeast && sh >= kLeast) || !finite32(sw) || !finite32(sh)) continue;
    // Pixels a point that fit the whole sheet into 296 × 356: a 612 × 792 sheet gets min(0.484,
    // 0.449) = 0.449.
    const float fit = std::min(296.0f / static_cast<float>(sw), 356.0f / static_cast<float>(sh));
    for (const print::Placement& placed : sheet.placements) {
      // The sizes are indexed unchecked below, so a placement naming no known page must stop here.
      if (placed.page >= sizes.size()) continue;
      const double a = placed.matrix[0];
      const double b = placed.matrix[1];
      const auto fa = static_cast<float>(a);
      const auto fb = static_cast<float>(b);
      // The length of (a, b) is the placement's scale whatever its rotation: (0.5, 0) and (0, 0.5)
      // both give 0.5.
      const float factor = std::sqrt(fa * fa + fb * fb) * fit * p;
      const auto [pw, ph] = sizes[placed.page];
      const double longest = std::isnan(ph) ? pw : std::max(pw, ph);
      if (!(longest >= kLeast) || !(factor >= 0.05f) || !std::isfinite(factor) || !finite32(longest)) continue;
      // The longest side must fit the texture limit: a 792-point side under a limit of 4096 gets
      // at most about 5.17 pixels a point.
      const float scale = std::min(t / static_cast<float>(longest), std::min(factor, 64.0f));
      const double cost = std::ceil(pw * scale) * std::ceil(ph * scale) * 4.0;
      const auto held = std::ranges::find(list, placed.page, &Entry::page);
      // A page placed several times keeps one raster, at the largest scale the budget allows. Its
      // old cost is taken off before the check because the new raster replaces it.
      if (held != list.end()) {
        if (scale > held->scale && total - held->cost + cost <= kBudget) {
          total += cost - held->cost;
          held->scale = scale;
          held->cost = cost;
        }
        continue;
      }
      // Skips instead of stopping, because later placements may still raise the scale of a page
      // already listed.
      if (list.size() >= kMostPages) continue;
      // The first page is taken without a budget check. A page that does not fit is passed over,
      // and a smaller one after it can still get in.
      if (list.empty() || total + cost <= kBudget) {
        list.push_back({placed.page, scale, cost});
        total += cost;
      }
    }
  }
  std::vector<std::pair<std::size_t, float>> rasters;
  rasters.reserve(list.size());
  for (const Entry& entry : list) rasters.emplace_back(entry.page, entry.scale);
  return rasters;
}

std::string sheet_caption(std::size_t shown, std::size_t count) {
  if (count == 0) return std::string(i18n::t("No sheets"));
  return i18n::fmt(i18n::t("Sheet {s} of {n}"), {{"s", std::to_string(shown + 1)}, {"n", std::to_string(count)}});
}

// There are 72 points to an inch, so 612 × 792 reads "8.50 × 11.00 in".
std::string sheet_inches(std::array<double, 2> size) {
  return fmt::format("{:.2f} × {:.2f} in", size[0] / 72, size[1] / 72);
}

}  // namespace tavrel::desktop::print_ui
