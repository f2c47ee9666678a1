/*
 * Reads and builds the dictionaries, arrays and boxes that the comment code shares. The readers
 * are lenient: a missing or mistyped entry gives an empty result instead of an error, and the
 * caller decides what that means. The writers turn numbers, colours and line endings into PDF
 * objects, and set_annots puts a page's comment list back where it was found.
 */
#include "annot/dict.h"

#include <cmath>

#include "model/page.h"

namespace tavrel::annot {

AnnotResult<std::vector<cos::ObjRef>> page_refs(const cos::Document& doc) {
  // The page model's walk, so that a comment's page index always names the
  // page that the rest of the program shows at that index.
  std::vector<cos::ObjRef> refs;
  const bool found = model::walk_pages_brief(
      doc, model::page_tree_entry, [&](cos::ObjRef ref, const cos::Dict&, const cos::Dict&) { refs.push_back(ref); });
  if (!found) return std::unexpected(AnnotError::no_page_tree());
  return refs;
}

// Returns a copy, so changes to it reach the document only when stored. A missing object and one
// that is no dictionary both give an empty dictionary.
cos::Dict annot_dict(const cos::Document& doc, std::uint32_t number) {
  const cos::SharedObject object = doc.get(number);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  return dict ? *dict : cos::Dict();
}

// The entries common to new comments of every kind. Author, dates and /NM are left out when not
// given, but /Contents is written even when empty.
cos::Dict base_dict(std::string_view subtype, const Rect& rect, cos::ObjRef page_ref, std::string_view contents,
                    std::string_view author, const Meta& meta) {
  cos::Dict d{{"Type", cos::Object::name("Annot")},
              {"Subtype", cos::Object::name(subtype)},
              {"Rect", num_array(rect)},
              {"Contents", cos::PdfString::text(contents)}};
  if (!author.empty()) d.set("T", cos::PdfString::text(author));
  if (meta.date) {
    d.set("M", cos::Object::string(*meta.date));
    d.set("CreationDate", cos::Object::string(*meta.date));
  }
  if (!meta.nm.empty()) d.set("NM", cos::PdfString::text(meta.nm));
  d.set("P", page_ref);
  // The Print flag of PDF annotations: without it the comment would show on screen but not on
  // paper.
  d.set("F", 4);
  return d;
}

AnnotResult<> set_annots(cos::Document& doc, cos::ObjRef page_ref, cos::Array list) {
  const cos::SharedObject page = doc.get(page_ref);
  const cos::Dict* dict = page ? page->dict_of() : nullptr;
  if (!dict) return std::unexpected(AnnotError::cos(cos::CosError::not_dictionary(page_ref)));
  if (const cos::Object* annots = dict->get("Annots")) {
    // A list held as its own object is replaced there, at the end of the chain of references, and
    // the page stays untouched; an empty list is then stored as an empty array. In other cases the
    // list goes into the page.
    if (annots->as_ref()) {
      const Followed target = follow(doc, *annots);
      if (target.object && target.object->as_array()) {
        doc.set(target.ref->num, target.ref->gen, cos::Object(std::move(list)));
        return {};
      }
    }
  }
  auto stored = doc.update_dict(page_ref.num, page_ref.gen, [&](cos::Dict& d) {
    if (list.empty()) {
      // Repeats until nothing is removed, in case the key occurs more than once.
      while (d.remove("Annots")) {
      }
    } else {
      d.set("Annots", cos::Object(std::move(list)));
    }
  });
  if (!stored) return std::unexpected(AnnotError::cos(stored.error()));
  return {};
}

cos::Object num_array(std::span<const double> numbers) {
  cos::Array out;
  out.reserve(numbers.size());
  for (double v : numbers) out.emplace_back(cos::Object::real(platform::drawing_value(v)));
  return cos::Object(std::move(out));
}

cos::Object rgb(const Rgb& color) {
  Rgb clamped{};
  // fmax and fmin pass over a NaN, so it becomes 0.
  for (std::size_t i = 0; i < 3; ++i) clamped[i] = std::fmin(std::fmax(color[i], 0.0), 1.0);
  return num_array(clamped);
}

cos::Object ending_pair(LineEnding start, LineEnding end) {
  return cos::Object(cos::Array{cos::Object::name(start.name()), cos::Object::name(end.name())});
}

// References aren't followed and other elements are skipped, so the result can be shorter than the
// array and positions can shift: [1 /X 2] gives 1 and 2. Callers check the size before they index.
std::vector<double> direct_numbers(const cos::Dict& dict, std::string_view key) {
  std::vector<double> out;
  const cos::Object* value = dict.get(key);
  const cos::Array* items = value ? value->as_array() : nullptr;
  if (!items) return out;
  for (const cos::Object& item : *items) {
    if (const auto v = item.as_f64()) out.push_back(*v);
  }
  return out;
}

// Needs at least two points: [0 0 10 5] gives (0, 0) and (10, 5). An odd count or a number that
// isn't finite refuses the whole array, as a skipped number would pair x with the wrong y.
std::optional<std::vector<Point>> pair_points(const cos::Dict& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  const cos::Array* items = value ? value->as_array() : nullptr;
  if (!items) return std::nullopt;
  std::vector<double> numbers;
  for (const cos::Object& item : *items) {
    if (const auto v = item.as_f64()) {
      if (!std::isfinite(*v)) return std::nullopt;
      numbers.push_back(*v);
    }
  }
  if (numbers.size() < 4 || numbers.size() % 2 != 0) return std::nullopt;
  std::vector<Point> points;
  points.reserve(numbers.size() / 2);
  for (std::size_t i = 0; i < numbers.size(); i += 2) points.push_back({numbers[i], numbers[i + 1]});
  return points;
}

namespace {

// The box grown point by point; fmin and fmax keep a number over a NaN.
struct Bounds {
  // Empty until the first point, which tells no points at all from a box at the origin.
  std::optional<Rect> box;
  void add(const Point& p) {
    if (!box) {
      box = Rect{p[0], p[1], p[0], p[1]};
      return;
    }
    Rect& b = *box;
    b = {std::fmin(b[0], p[0]), std::fmin(b[1], p[1]), std::fmax(b[2], p[0]), std::fmax(b[3], p[1])};
  }
};

}  // namespace

std::optional<Rect> bounds(std::span<const Point> points) {
  Bounds b;
  for (const Point& p : points) b.add(p);
  return b.box;
}

// Empty strokes add nothing; if all are empty there is no box.
std::optional<Rect> bounds(std::span<const Stroke> strokes) {
  Bounds b;
  for (const Stroke& stroke : strokes) {
    for (const Point& p : stroke) b.add(p);
  }
  return b.box;
}

}  // namespace tavrel::annot
