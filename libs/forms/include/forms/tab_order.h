// The tab order of a form: the ranking that gives every widget its place,
// a page's tab order setting, and moving one field a place on its page.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "forms/error.h"
#include "forms/field.h"

namespace tavrel::forms {

// A page's /Tabs: R, C, S, or none. In this order.
enum class TabOrder : std::uint8_t { Rows, Columns, Structure, Unspecified };

// Gives every widget on a page its place in the tab order (0, 1, 2, … page
// after page, by each page's /Tabs), and the others none.
void rank_tabs(const cos::Document& doc, std::vector<Field>& fields, const std::vector<cos::ObjRef>& pages,
               const PageMap& map);

// Sets /Tabs of each page in turn; an index past the last page fails with
// "page {n} does not exist" after the pages before it have changed.
FormResult<> set_tab_order(cos::Document& doc, std::span<const std::size_t> pages, TabOrder order);

// Moves the field one place earlier or later in the tab order of its first
// page, with all its widgets there, by reordering that page's /Annots (other
// annotations keep their places) and removing /Tabs.
FormResult<> move_in_tab_order(cos::Document& doc, std::string_view name, bool earlier);

}  // namespace tavrel::forms
