// The tab order: ranking the widgets of a listing page by page, setting a
// page's /Tabs, and moving one field a place in its page's /Annots.
#include "forms/tab_order.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>
#include <unordered_set>

#include "cos/document.h"
#include "forms/listing.h"
#include "platform/text.h"
#include "read.h"

namespace tavrel::forms {

using detail::dict_of;

namespace {

// One widget's corners taken from its rect, with a pointer back to it so that rank_tabs can write
// the tab after sorting. The pointer holds only while the fields and their widget lists are not
// resized.
struct Entry {
  double left = 0, bottom = 0, right = 0, top = 0;
  Widget* widget = nullptr;
  // None sorts after every position.
  std::optional<std::size_t> position;
};

// The IEEE total order of doubles as a signed integer key.
std::int64_t total_key(double v) {
  // The shift gives a mask of zero for positive values and of every bit but the sign for negative
  // ones, which turns round the order of the negatives. A NaN also gets a fixed place, where a
  // plain < would break the strict ordering std::stable_sort needs.
  const auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

bool higher(const Entry& a, const Entry& b) { return total_key(a.top) > total_key(b.top); }
bool lefter(const Entry& a, const Entry& b) { return total_key(a.left) < total_key(b.left); }

// Sorts by `first`, cuts the result into lines (an entry joins the line while
// `distance` to the line's first entry is below half of that entry's `size`,
// or 2), and sorts each line by `within`.
template <class First, class Distance, class Size, class Within>
void lines(std::vector<Entry>& entries, First first, Distance distance, Size size, Within within) {
  std::stable_sort(entries.begin(), entries.end(), first);
  auto begin = entries.begin();
  while (begin != entries.end()) {
    // Distance is measured from the line's first entry, not the previous one, so a slow drift
    // cannot chain a whole page into one line. With rows, a first widget 20 high with its top at
    // 700 has a tolerance of 10: a top at 691 joins, one at 690 starts a new line.
    const double tolerance = std::max(size(*begin) / 2, 2.0);
    auto end = begin + 1;
    while (end != entries.end() && std::fabs(distance(*begin, *end)) < tolerance) ++end;
    std::stable_sort(begin, end, within);
    begin = end;
  }
}

enum class PageOrder { Rows, Columns, Annotations };

// A missing /Tabs, a page that is no dictionary and values other than R and C, S among them, give
// the order of the /Annots array.
PageOrder page_order(const cos::Document& doc, cos::ObjRef page) {
  const cos::SharedObject object = doc.get(page);
  const cos::Dict* dict = dict_of(object);
  const cos::Object* tabs = dict ? dict->get("Tabs") : nullptr;
  if (tabs && tabs->is_name("R")) return PageOrder::Rows;
  if (tabs && tabs->is_name("C")) return PageOrder::Columns;
  return PageOrder::Annotations;
}

const Field* first_named(const std::vector<Field>& fields, std::string_view name) {
  auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
  return it == fields.end() ? nullptr : &*it;
}

// Stores the page's new /Annots: in the referenced array object when the page
// holds a reference (the page stays as it is), else in the page itself.
FormResult<> write_annots(cos::Document& doc, cos::ObjRef page, const cos::Object& stored, cos::Array items) {
  // The reference is overwritten in place, so whatever else points to that array object sees the
  // new order too.
  if (auto ref = stored.as_ref()) {
    doc.set(ref->num, ref->gen, cos::Object(std::move(items)));
    return {};
  }
  auto written =
      doc.update_dict(page.num, page.gen, [&](cos::Dict& d) { d.set("Annots", cos::Object(std::move(items))); });
  if (!written) return std::unexpected(FormError::cos(written.error()));
  return {};
}

}  // namespace

// Groups the widgets by page, sorts each group by its page's /Tabs and numbers them through. The
// sorts are stable, so ties keep the order of the listing.
void rank_tabs(const cos::Document& doc, std::vector<Field>& fields, const std::vector<cos::ObjRef>& pages,
               const PageMap& map) {
  std::vector<std::vector<Entry>> by_page(pages.size());
  for (Field& field : fields) {
    for (Widget& widget : field.widgets) {
      widget.tab.reset();
      // Such a widget keeps no tab, since the line before has already dropped its old one.
      if (!widget.page || *widget.page >= pages.size()) continue;
      Entry e{widget.rect[0], widget.rect[1], widget.rect[2], widget.rect[3], &widget, std::nullopt};
      // A slot on another page than the widget's own says nothing about its place here, so the
      // position stays empty.
      if (auto slot = map.find(widget.object); slot && slot->page == *widget.page) e.position = slot->position;
      by_page[*widget.page].push_back(e);
    }
  }
  // The count runs on across pages: if the first page holds three widgets they get 0 to 2, and the
  // next page with widgets starts at 3.
  std::size_t next = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::vector<Entry>& entries = by_page[p];
    if (entries.empty()) continue;
    switch (page_order(doc, pages[p])) {
      case PageOrder::Rows:
        lines(
            entries, higher, [](const Entry& a, const Entry& b) { return a.top - b.top; },
            [](const Entry& e) { return e.top - e.bottom; }, lefter);
        break;
      case PageOrder::Columns:
        lines(
            entries, lefter, [](const Entry& a, const Entry& b) { return a.left - b.left; },
            [](const Entry& e) { return e.right - e.left; }, higher);
        break;
      case PageOrder::Annotations:
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
          if (!a.position) return false;
          return !b.position || *a.position < *b.position;
        });
        break;
    }
    for (Entry& e : entries) e.widget->tab = next++;
  }
}

FormResult<> set_tab_order(cos::Document& doc, std::span<const std::size_t> pages, TabOrder order) {
  const std::vector<cos::ObjRef> refs = page_refs(doc);
  for (const std::size_t index : pages) {
    // Indexes count from 0 while the message counts from 1, so index 4 is reported as page 5.
    if (index >= refs.size())
      return std::unexpected(FormError::invalid(fmt::format("page {} does not exist", index + 1)));
    auto written = doc.update_dict(refs[index].num, refs[index].gen, [&](cos::Dict& d) {
      switch (order) {
        case TabOrder::Rows: d.set("Tabs", cos::Object::name("R")); break;
        case TabOrder::Columns: d.set("Tabs", cos::Object::name("C")); break;
        case TabOrder::Structure: d.set("Tabs", cos::Object::name("S")); break;
        case TabOrder::Unspecified: d.remove("Tabs"); break;
      }
    });
    if (!written) return std::unexpected(FormError::cos(written.error()));
  }
  return {};
}

// Swaps a field with its neighbour in the page's current order, then deals the page's widgets back
// into /Annots in the new order. The unit is the field, so its widgets on that page move together.
FormResult<> move_in_tab_order(cos::Document& doc, std::string_view name, bool earlier) {
  const Listing listing = fields_with_adopted(doc);
  const std::vector<Field>& fields = listing.fields;
  const Field* field = first_named(fields, name);
  if (!field) return std::unexpected(FormError::no_field(std::string(name)));

  std::optional<std::size_t> page;
  // A field with widgets on several pages is moved on the lowest of them; its widgets elsewhere
  // are left alone.
  for (const Widget& w : field->widgets)
    if (w.page) page = std::min(*w.page, page.value_or(*w.page));
  if (!page) return std::unexpected(FormError::invalid(fmt::format("{} is not on a page", name)));

  // Every field on the page with its first tab position there.
  struct Candidate {
    std::optional<std::size_t> tab;
    const std::string* name;
  };
  std::vector<Candidate> candidates;
  std::unordered_set<cos::ObjRef> on_page;
  for (const Field& f : fields) {
    std::optional<Candidate> c;
    for (const Widget& w : f.widgets) {
      // The page is known to be set here, so this also passes over widgets without a page.
      if (w.page != page) continue;
      on_page.insert(w.object);
      if (!c) c = Candidate{w.tab, &f.name};
      if (w.tab && (!c->tab || *w.tab < *c->tab)) c->tab = w.tab;
    }
    if (c) candidates.push_back(*c);
  }
  // A field without a tab position sorts after every position.
  const auto key = [](const Candidate& c) { return std::tuple(!c.tab, c.tab.value_or(0), std::string_view(*c.name)); };
  // Equal keys fall back to the name. A field with tab 3 has the key (false, 3, name) and comes
  // before one without a tab, whose key is (true, 0, name).
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const Candidate& a, const Candidate& b) { return key(a) < key(b); });
  // The search succeeds, because the page was taken from a widget of this very field, which made
  // it a candidate above.
  const auto at =
      std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) { return *c.name == name; });
  if (earlier) {
    // A field already at the end it should move towards is a success, and neither /Annots nor
    // /Tabs is written.
    if (at == candidates.begin()) return {};
    std::iter_swap(at, at - 1);
  } else {
    if (at + 1 == candidates.end()) return {};
    std::iter_swap(at, at + 1);
  }

  std::vector<cos::ObjRef> order;
  for (const Candidate& c : candidates)
    for (const Widget& w : first_named(fields, *c.name)->widgets)
      if (w.page == page) order.push_back(w.object);

  const std::vector<cos::ObjRef> pages = page_refs(doc);
  if (*page >= pages.size()) return std::unexpected(FormError::invalid("no such page"));
  const cos::ObjRef page_ref = pages[*page];
  const cos::SharedObject page_object = doc.get(page_ref);
  const cos::Dict* page_dict = dict_of(page_object);
  const cos::Object* stored = page_dict ? page_dict->get("Annots") : nullptr;
  if (!stored) return std::unexpected(FormError::invalid("the page has no annotations"));
  // Kept unresolved, because write_annots decides by it whether to write to the array object or to
  // the page.
  const cos::Object stored_annots = *stored;
  const cos::SharedObject resolved = doc.resolve(stored_annots);
  cos::Array items = resolved->as_array() ? *resolved->as_array() : cos::Array{};

  std::size_t next = 0;
  // Only slots that refer to a listed widget are refilled; links and other annotations stay where
  // they are. With the order B, A, an array of A, link, B becomes B, link, A.
  for (cos::Object& item : items) {
    const auto ref = item.as_ref();
    if (!ref || !on_page.contains(*ref) || next >= order.size()) continue;
    item = cos::Object(order[next++]);
  }
  if (auto written = write_annots(doc, page_ref, stored_annots, std::move(items)); !written) return written;
  // With R or C left in place, page_order would go on sorting by geometry and the new array order
  // would have no effect.
  auto cleared = doc.update_dict(page_ref.num, page_ref.gen, [](cos::Dict& d) { d.remove("Tabs"); });
  if (!cleared) return std::unexpected(FormError::cos(cleared.error()));
  return {};
}

}  // namespace tavrel::forms
