// How finely each image is drawn: the page contents and the forms they draw
// walked with the current transformation matrix.
#include <cmath>
#include <limits>

#include "content/op.h"
#include "optimize/images.h"

namespace tavrel::optimize::images {
namespace {

constexpr std::uint64_t kDecodeBound = 1ull << 30;
// The page and at most this many ancestors are asked for /Resources.
constexpr int kResourceNodes = 64;

const cos::Dict* dict_of(const cos::SharedObject& object) { return object ? object->dict_of() : nullptr; }

// A stream that cannot be decoded within the bound reads as empty, so it draws nothing instead of
// ending the measurement.
cos::Buffer decoded_or_empty(const cos::Stream& stream) {
  auto data = stream.decoded_within(kDecodeBound);
  return data ? std::move(*data) : cos::Buffer();
}

// The page's resources, its own or the nearest ancestor's; the object that
// holds them is kept alive in `holder`.
const cos::Dict* page_resources(const cos::Document& doc, const cos::Dict& page, cos::SharedObject& holder) {
  const cos::Dict* node = &page;
  cos::SharedObject current;
  for (int looked = 0; node && looked < kResourceNodes; ++looked) {
    // The nearest entry decides, even if it does not resolve to a dictionary: the search then ends
    // with null and does not go on to the parent.
    if (const cos::Object* resources = node->get("Resources")) {
      holder = doc.resolve(*resources);
      return dict_of(holder);
    }
    // The parent's reference is copied out before `current` is replaced, because that may free the
    // object `node` points into. The count of nodes looked at ends a loop of parents.
    const auto parent = node->reference("Parent");
    if (!parent) return nullptr;
    current = doc.get(*parent);
    node = dict_of(current);
  }
  return nullptr;
}

// run() follows the operators and keeps the matrix; each Do leads to image(), which records a
// resolution, or to form(), which calls run() again one level deeper. `measure` carries the budget
// and the forms seen across all these calls, and `table` collects the results.
struct Walker {
  const cos::Document& doc;
  Measure& measure;
  Resolutions& table;

  void image(const cos::ObjRef& ref, const cos::Dict& dict, const content::Matrix& m) {
    const double width = static_cast<double>(dict.integer("Width").value_or(0));
    const double height = static_cast<double>(dict.integer("Height").value_or(0));
    // An image fills the unit square, so these lengths are its drawn sides in points, 72 to the
    // inch. A 600 by 300 image under [144 0 0 72 0 0] is drawn 2 by 1 inches, giving 300 ppi.
    // Taking lengths, not just a and d, gives the same result when the image is rotated.
    const double sx = std::sqrt(m.a * m.a + m.b * m.b);
    const double sy = std::sqrt(m.c * m.c + m.d * m.d);
    // Written as a negation so that a side that is not a number is rejected too, along with
    // missing, zero or negative sizes.
    if (!(width > 0 && height > 0 && sx > 0.000001 && sy > 0.000001)) return;
    // fmin passes over a side that is not a number.
    const double ppi = std::fmin(width / (sx / 72), height / (sy / 72));
    // Infinity lets the first drawing set the value; after that the lowest wins. An image drawn at
    // 300 and at 150 ppi is recorded at 150.
    auto [at, fresh] = table.try_emplace(ref, std::numeric_limits<double>::infinity());
    at->second = std::fmin(at->second, ppi);
  }

  // The form's operations, parsed once per measurement within what is left
  // of the budget; none when the budget is spent.
  std::shared_ptr<const content::Parsed> form_ops(const cos::ObjRef& ref, const cos::Stream& form) {
    if (auto found = measure.parsed.find(ref); found != measure.parsed.end()) return found->second;
    const cos::Buffer data = decoded_or_empty(form);
    // The limit is one more than what is left, so it is never zero. Parsing does not spend the
    // budget; run() counts each operation as it is executed.
    auto parsed = std::make_shared<content::Parsed>(content::parse(data, kMeasureOps - measure.ops + 1));
    if (parsed->cut) {
      measure.gave_up = true;
      return nullptr;
    }
    measure.parsed.emplace(ref, parsed);
    return parsed;
  }

  void form(const cos::ObjRef& ref, const cos::Stream& form, const cos::Dict* resources, const content::Matrix& top,
            std::uint32_t depth) {
    // The form is marked as seen at any depth, but only from kRewalkBelow down does that stop
    // another walk. This keeps forms that draw each other from multiplying the work.
    const bool first = measure.forms_seen.insert(ref).second;
    if (depth >= kRewalkBelow && !first) return;
    content::Matrix matrix;
    if (const cos::Object* given = form.dict.get("Matrix")) {
      const cos::SharedObject value = doc.resolve(*given);
      if (const cos::Array* array = value->as_array())
        if (auto m = content::Matrix::from_operands(*array)) matrix = *m;
    }
    const cos::Dict* own = nullptr;
    cos::SharedObject own_holder;
    if (const cos::Object* given = form.dict.get("Resources")) {
      own_holder = doc.resolve(*given);
      own = dict_of(own_holder);
    }
    // The form's own matrix applies first, then the matrix in force where it is drawn.
    const content::Matrix placed = matrix.then(top);
    // A form with resources of its own records the same under the same
    // linear part at the same depth, wherever it is placed: walked once.
    if (own && std::isfinite(placed.a) && std::isfinite(placed.b) && std::isfinite(placed.c) &&
        std::isfinite(placed.d) && !measure.walked.emplace(ref, placed.a, placed.b, placed.c, placed.d, depth).second)
      return;
    const auto ops = form_ops(ref, form);
    if (!ops) return;
    // A form without a usable resource dictionary looks its names up in those of the content that
    // draws it.
    run(*ops, own ? own : resources, placed, depth + 1);
  }

  void run(const content::Parsed& parsed, const cos::Dict* resources, const content::Matrix& start,
           std::uint32_t depth) {
    if (depth > kMaxDepth || measure.gave_up) return;
    const cos::Dict* xobjects = nullptr;
    cos::SharedObject holder;
    if (resources)
      if (const cos::Object* entry = resources->get("XObject")) {
        holder = doc.resolve(*entry);
        xobjects = dict_of(holder);
      }
    std::vector<content::Matrix> stack{start};
    for (const content::Op& op : parsed.ops) {
      // Operations of a cached form count again on every walk, so repeated drawing also uses up
      // the budget.
      if (++measure.ops > kMeasureOps) {
        measure.gave_up = true;
        return;
      }
      const std::string& name = op.operator_name;
      if (name == "cm") {
        // The new matrix applies before the current one: a scale of 3 inside a scale of 2 gives 6.
        // Operands that form no matrix leave the current one in place.
        if (auto m = content::Matrix::from_operands(op.operands)) stack.back() = m->then(stack.back());
      } else if (name == "q") {
        stack.push_back(stack.back());
      } else if (name == "Q") {
        // The bottom entry is the starting matrix, which an unmatched Q must not remove, or back()
        // would read an empty stack.
        if (stack.size() > 1) stack.pop_back();
      } else if (name == "Do" && xobjects && !op.operands.empty()) {
        const auto key = op.operands.front().as_name();
        const cos::Object* entry = key ? xobjects->get(*key) : nullptr;
        // Results are keyed by reference, so an entry that is not a reference cannot be recorded
        // and is passed over.
        const auto ref = entry ? entry->as_ref() : std::nullopt;
        if (!ref) continue;
        const cos::SharedObject object = doc.get(*ref);
        const cos::Stream* stream = object->as_stream();
        if (!stream) continue;
        const auto subtype = stream->dict.name("Subtype");
        if (subtype == "Image") {
          image(*ref, stream->dict, stack.back());
        } else if (subtype == "Form") {
          form(*ref, *stream, resources, stack.back(), depth);
          // Leaves every enclosing level at once when a nested form has used up the budget.
          if (measure.gave_up) return;
        }
      }
    }
  }
};

}  // namespace

cos::Buffer content_bytes(const cos::Document& doc, const cos::Object& element) {
  const cos::SharedObject value = doc.resolve(element);
  const cos::Stream* stream = value->as_stream();
  if (!stream) return {};
  cos::Buffer out = decoded_or_empty(*stream);
  // The line break separates this part from the next one; without it a closing Q and an opening q
  // would be read as the single word Qq.
  out.push_back('\n');
  return out;
}

void walk(const cos::Document& doc, std::span<const std::uint8_t> content, const cos::Dict* resources,
          const content::Matrix& start, std::uint32_t depth, Measure& measure, Resolutions& table) {
  if (depth > kMaxDepth || measure.gave_up) return;
  // The budget may already be spent when a caller passes its own measure; the min keeps the
  // subtraction from going below zero.
  const content::Parsed parsed = content::parse(content, kMeasureOps - std::min(measure.ops, kMeasureOps) + 1);
  if (parsed.cut) {
    measure.gave_up = true;
    return;
  }
  Walker walker{doc, measure, table};
  walker.run(parsed, resources, start, depth);
}

// Gives, for each image drawn at a usable size, the lowest resolution at which the pages draw it.
// One Measure serves all pages, so the budget covers the whole document and a form is parsed only
// once. When the budget runs out there is no result at all, since a partial table could miss the
// lowest value.
std::optional<Resolutions> effective_resolutions(const cos::Document& doc, std::span<const cos::ObjRef> pages) {
  Measure measure;
  Resolutions table;
  for (const cos::ObjRef& ref : pages) {
    const cos::SharedObject page = doc.get(ref.num, ref.gen);
    const cos::Dict* dict = dict_of(page);
    if (!dict) continue;
    const cos::Object* contents = dict->get("Contents");
    if (!contents) continue;
    // Keeps the resource dictionary alive until walk() returns.
    cos::SharedObject holder;
    const cos::Dict* resources = page_resources(doc, *dict, holder);
    const cos::SharedObject value = doc.resolve(*contents);
    cos::Buffer bytes;
    if (const cos::Stream* stream = value->as_stream()) {
      bytes = decoded_or_empty(*stream);
    } else if (const cos::Array* array = value->as_array()) {
      for (const cos::Object& element : *array) {
        const cos::Buffer part = content_bytes(doc, element);
        bytes.insert(bytes.end(), part.begin(), part.end());
      }
    }
    walk(doc, bytes, resources, content::Matrix::identity(), 0, measure, table);
    if (measure.gave_up) return std::nullopt;
  }
  return table;
}

}  // namespace tavrel::optimize::images
