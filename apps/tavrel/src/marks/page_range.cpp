// The page choice: its expansion into page indexes and its one-row chooser.
#include "marks/page_range.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ui/context.h"
#include "ui/i18n.h"

namespace tavrel::desktop::marks_ui {
namespace {

namespace i18n = ui::i18n;
using Parity = engine::PageParity;

// A whole-number field from 1 to `hi`; the stored value is pulled into the
// range before it is drawn, so a value left from a longer document never
// shows or counts.
void page_field(ui::Ui& row, std::size_t& value, std::size_t hi, std::string_view label) {
  value = std::clamp<std::size_t>(value, 1, hi);
  double shown = static_cast<double>(value);
  if (row.number_field(shown, 1, static_cast<double>(hi), "", label, 56).changed)
    value = static_cast<std::size_t>(std::clamp(std::round(shown), 1.0, static_cast<double>(hi)));
}

// The subset's name as the list shows it.
std::string_view subset_text(Parity parity) {
  switch (parity) {
    case Parity::Even: return i18n::t("Even pages only");
    case Parity::Odd: return i18n::t("Odd pages only");
    default: return i18n::t("All pages in range");
  }
}

}  // namespace

std::vector<std::size_t> PageRange::pages(const PageRange& range, std::size_t page_count) {
  const std::size_t first = range.all ? 1 : std::max<std::size_t>(range.from, 1);
  const std::size_t last = range.all ? page_count : std::min(range.to, page_count);
  std::vector<std::size_t> out;
  for (std::size_t k = first; k <= last && k != 0; ++k) {
    const bool even = k % 2 == 0;
    if (range.parity == Parity::Even && !even) continue;
    if (range.parity == Parity::Odd && even) continue;
    out.push_back(k - 1);
  }
  return out;
}

void PageRange::ui(PageRange& range, ui::Ui& ui, std::size_t page_count) {
  const std::size_t hi = std::max<std::size_t>(page_count, 1);
  ui.horizontal([&](ui::Ui& row) {
    if (row.radio(range.all, i18n::t("All pages")).clicked) range.all = true;
    if (row.radio(!range.all, i18n::t("Pages from")).clicked) range.all = false;
    const bool span = !range.all;
    row.add_enabled(span, [&](ui::Ui& r) { page_field(r, range.from, hi, i18n::t("First page")); });
    row.label(i18n::t("to"));
    // A fresh range shows the whole document from its first frame on.
    if (range.from == 1 && range.to == 1) range.to = hi;
    row.add_enabled(span, [&](ui::Ui& r) { page_field(r, range.to, hi, i18n::t("Last page")); });
    row.label(i18n::t("Subset"));
    row.combo("page-range-subset", i18n::t("Subset"), subset_text(range.parity), [&](ui::Ui& list) {
      for (const Parity parity : {Parity::Both, Parity::Even, Parity::Odd}) {
        if (list.selectable(parity == range.parity, subset_text(parity)).clicked) {
          range.parity = parity;
          list.close_popup();
        }
      }
    });
  });
}

}  // namespace tavrel::desktop::marks_ui
