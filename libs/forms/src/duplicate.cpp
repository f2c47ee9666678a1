// Repeating a field onto other pages: one field, one value, a widget on
// every page.
#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "authoring.h"
#include "cos/document.h"
#include "forms/author.h"
#include "forms/listing.h"
#include "read.h"

namespace tavrel::forms::author {

using forms::detail::dict_of;

// Returns how many widgets were added. Every page index is checked before the document is touched,
// so a bad one changes nothing. Indices start at zero, while the error text counts from one.
FormResult<std::size_t> duplicate_field(cos::Document& doc, std::string_view name, std::span<const std::size_t> pages) {
  auto field = detail::field_named(doc, name);
  if (!field) return std::unexpected(field.error());
  if (field->widgets.empty()) return std::unexpected(invalid(fmt::format("{} has no widget", name)));
  const std::vector<cos::ObjRef> page_list = page_refs(doc);
  for (const std::size_t page : pages)
    if (page >= page_list.size()) return std::unexpected(invalid(fmt::format("page {} does not exist", page + 1)));

  std::unordered_set<std::size_t> held;
  for (const Widget& w : field->widgets)
    if (w.page) held.insert(*w.page);
  // A page listed twice gets one widget: two stacked copies of one field
  // would only hide each other.
  std::vector<std::size_t> targets;
  // The insert fails both for a page that already holds a widget and for a repeat in the request:
  // with a widget on page 0, pages 0, 2, 2 leave only 2.
  for (const std::size_t page : pages)
    if (held.insert(page).second) targets.push_back(page);
  if (targets.empty()) return 0;

  const cos::ObjRef self = field->object;
  cos::ObjRef template_ref = field->widgets.front().object;
  // Here field and widget share one dictionary. They are split first, so that the copies are made
  // from a plain widget and can hang beside it under the field.
  if (template_ref == self) {
    auto split = detail::split_merged(doc, *field);
    if (!split) return std::unexpected(split.error());
    template_ref = *split;
  }

  const cos::SharedObject template_object = doc.get(template_ref);
  const cos::Dict* template_found = dict_of(template_object);
  const cos::Dict template_dict = template_found ? *template_found : cos::Dict{};
  cos::Array added;
  for (const std::size_t page : targets) {
    cos::Dict copy = template_dict;
    copy.set("P", cos::Object(page_list[page]));
    copy.set("Parent", cos::Object(self));
    // Copies are not part of the structure tree.
    copy.remove("StructParent");
    const std::uint32_t num = doc.add(cos::Object(std::move(copy)));
    if (auto placed = add_to_page(doc, page_list[page], num); !placed) return std::unexpected(placed.error());
    added.emplace_back(cos::ObjRef{num, 0});
  }

  // The field is read only now, after a possible split, so that its current Kids are kept and the
  // new widgets go behind them.
  const cos::SharedObject holder = doc.get(self);
  const cos::Dict* holder_dict = dict_of(holder);
  cos::Array kids = detail::elements(doc, holder_dict ? holder_dict->get("Kids") : nullptr);
  kids.insert(kids.end(), added.begin(), added.end());
  auto written = doc.update_dict(self.num, self.gen, [&](cos::Dict& d) { d.set("Kids", cos::Object(kids)); });
  if (!written) return std::unexpected(FormError::cos(written.error()));
  // The redraw comes last because it finds the field by name and needs Kids to list the copies.
  if (auto redrawn = redraw_field(doc, name); !redrawn) return std::unexpected(redrawn.error());
  return targets.size();
}

}  // namespace tavrel::forms::author
