// What the accessibility tests share: the open dialog as they compare it,
// and small tagged documents: pages of one size,
// each figure a filled rectangle in marked content under the Document
// element, with the parent tree that ties the two together.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialog.h"
#include "engine_fixture.h"

namespace tavrel::desktop::testing {

// The open dialog's kind and choice, which is all that names it.
inline std::optional<std::pair<Dialog::Kind, std::uint8_t>> opened(std::optional<Dialog> dialog) {
  if (!dialog) return std::nullopt;
  return std::pair(dialog->kind, dialog->choice);
}

struct TaggedFigure {
  int page = 0;
  // x, y, width, height in user space.
  double x = 72, y = 500, w = 200, h = 100;
  std::optional<std::string> alt;
  // What the figure draws; empty: a blue rectangle over x, y, w, h.
  std::string paint;
};

// `pages` pages of 612 × 792 points turned by `rotate`; the figures'
// elements are objects 6 + 2 × pages onwards, in order.
inline cos::SharedBuffer tagged_pdf(const std::vector<TaggedFigure>& figures, int pages = 1, int rotate = 0,
                                    const std::string& catalog_extra = "") {
  const int first_page = 6;
  const int first_content = first_page + pages;
  const int first_figure = first_content + pages;
  std::vector<std::string> bodies(static_cast<std::size_t>(first_figure - 1 + static_cast<int>(figures.size())));
  const auto at = [&](int num) -> std::string& { return bodies[static_cast<std::size_t>(num - 1)]; };
  std::vector<std::string> content(static_cast<std::size_t>(pages));
  std::vector<std::vector<int>> marked(static_cast<std::size_t>(pages));
  std::string kids;
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const TaggedFigure& f = figures[i];
    auto& list = marked[static_cast<std::size_t>(f.page)];
    const int mcid = static_cast<int>(list.size());
    const int num = first_figure + static_cast<int>(i);
    list.push_back(num);
    const std::string paint =
        f.paint.empty() ? fmt::format("0.2 0.4 0.8 rg {} {} {} {} re f", f.x, f.y, f.w, f.h) : f.paint;
    content[static_cast<std::size_t>(f.page)] += fmt::format("/Figure << /MCID {} >> BDC {} EMC\n", mcid, paint);
    const std::string alt = f.alt ? fmt::format(" /Alt ({})", *f.alt) : "";
    at(num) =
        fmt::format("<< /Type /StructElem /S /Figure /P 4 0 R /Pg {} 0 R /K {}{} >>", first_page + f.page, mcid, alt);
    kids += fmt::format("{} 0 R ", num);
  }
  std::string nums, page_kids;
  for (int p = 0; p < pages; ++p) {
    std::string refs;
    for (int num : marked[static_cast<std::size_t>(p)]) refs += fmt::format("{} 0 R ", num);
    nums += fmt::format("{} [{}] ", p, refs);
    page_kids += fmt::format("{} 0 R ", first_page + p);
    at(first_page + p) = fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate {} /Contents {} 0 R /StructParents {} >>", rotate,
        first_content + p, p);
    at(first_content + p) = engine::testing::stream_body("", content[static_cast<std::size_t>(p)]);
  }
  at(1) = "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 3 0 R /MarkInfo << /Marked true >> " + catalog_extra + " >>";
  at(2) = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", page_kids, pages);
  at(3) = fmt::format("<< /Type /StructTreeRoot /K 4 0 R /ParentTree 5 0 R /ParentTreeNextKey {} >>", pages);
  at(4) = fmt::format("<< /Type /StructElem /S /Document /P 3 0 R /K [{}] >>", kids);
  at(5) = fmt::format("<< /Nums [{}] >>", nums);
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

}  // namespace tavrel::desktop::testing
