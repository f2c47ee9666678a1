#include "redact/marks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "annot/dict.h"
#include "content/budget.h"
#include "model/page.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace tavrel::redact {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The first entry of `key`, resolved; null when absent.
cos::SharedObject entry(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  return value ? doc.resolve(*value) : nullptr;
}

// The direct number elements of the first `key` entry, which must be an
// array (other elements, references included, are dropped).
std::vector<double> numbers(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  std::vector<double> out;
  const cos::SharedObject value = entry(doc, dict, key);
  const cos::Array* array = value ? value->as_array() : nullptr;
  if (!array) return out;
  for (const cos::Object& element : *array)
    if (const auto number = element.as_f64()) out.push_back(*number);
  return out;
}

// The bounding box of four points (x1 y1 … x4 y4); none when a side is
// infinite.
std::optional<Rect> quad_area(std::span<const double, 8> points) {
  Rect box{kInf, kInf, -kInf, -kInf};
  for (std::size_t i = 0; i < 8; i += 2) {
    const double x = points[i], y = points[i + 1];
    // A comparison with NaN is false: it never takes part.
    if (x < box[0]) box[0] = x;
    if (x > box[2]) box[2] = x;
    if (y < box[1]) box[1] = y;
    if (y > box[3]) box[3] = y;
  }
  if (!std::all_of(box.begin(), box.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  return box;
}

// The bounding box of each whole group of four points; a box with an
// infinite side is left out.
std::vector<Rect> quad_areas(const std::vector<double>& numbers) {
  std::vector<Rect> out;
  for (std::size_t group = 0; group + 8 <= numbers.size(); group += 8)
    if (auto box = quad_area(std::span<const double, 8>(numbers.data() + group, 8))) out.push_back(*box);
  return out;
}

std::optional<Rgb> fill_of(const std::vector<double>& c) {
  switch (c.size()) {
    case 4: return Rgb{(1 - c[0]) * (1 - c[3]), (1 - c[1]) * (1 - c[3]), (1 - c[2]) * (1 - c[3])};
    case 3: return Rgb{c[0], c[1], c[2]};
    case 1: return Rgb{c[0], c[0], c[0]};
    default: return std::nullopt;
  }
}

OverlayFont family_of(std::string_view name) {
  if (name == "TiRo" || name == "TimesRoman" || name == "Times-Roman") return OverlayFont::Times;
  if (name == "Cour" || name == "Courier") return OverlayFont::Courier;
  return OverlayFont::Helvetica;
}

// The overlay font, size and colour of a default-appearance string.
void read_da(std::string_view bytes, Mark& mark) {
  const std::string text = platform::utf8_lossy(bytes);
  const std::vector<std::string_view> tokens = platform::split_white_space(text);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view op = tokens[i];
    if (op == "g" && i >= 1) {
      if (const auto grey = platform::parse_decimal(tokens[i - 1])) mark.text_colour = {*grey, *grey, *grey};
    } else if (op == "rg" && i >= 3) {
      const auto r = platform::parse_decimal(tokens[i - 3]);
      const auto g = platform::parse_decimal(tokens[i - 2]);
      const auto b = platform::parse_decimal(tokens[i - 1]);
      if (r && g && b) mark.text_colour = {*r, *g, *b};
    } else if (op == "Tf" && i >= 2) {
      std::string_view name = tokens[i - 2];
      while (!name.empty() && name.front() == '/') name.remove_prefix(1);
      mark.font = family_of(name);
      const auto size = platform::parse_decimal(tokens[i - 1]);
      mark.font_size = size && *size > 0 ? *size : 0;
    }
  }
}

std::uint8_t align_of(const cos::SharedObject& q) {
  const auto value = q ? q->as_int() : std::nullopt;
  if (!value) return 1;
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(*value, 0, 2));
}

// Whether the first `key` entry is an array holding a group of eight direct
// numbers whose bounding box is finite, as quad_areas would read it; read in
// place, without gathering the numbers.
bool has_quad_area(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  const cos::SharedObject value = entry(doc, dict, key);
  const cos::Array* array = value ? value->as_array() : nullptr;
  if (!array) return false;
  std::array<double, 8> group{};
  std::size_t filled = 0;
  for (const cos::Object& element : *array) {
    const auto number = element.as_f64();
    if (!number) continue;
    group[filled++] = *number;
    if (filled < group.size()) continue;
    filled = 0;
    if (quad_area(group)) return true;
  }
  return false;
}

// Whether an annotation dictionary is a mark, without reading the mark:
// what read_mark accepts.
bool is_mark(const cos::Document& doc, const cos::Dict& dict) {
  const cos::Object* subtype = dict.get("Subtype");
  if (!subtype || !subtype->is_name("Redact")) return false;
  return has_quad_area(doc, dict, "QuadPoints") || rect_of(doc, dict.get("Rect")).has_value();
}

// The mark an annotation dictionary describes, when it is one: /Subtype
// /Redact as written and a usable area.
std::optional<Mark> read_mark(const cos::Document& doc, const cos::Dict& dict, std::size_t page, cos::ObjRef ref) {
  const cos::Object* subtype = dict.get("Subtype");
  if (!subtype || !subtype->is_name("Redact")) return std::nullopt;
  Mark mark;
  mark.page = page;
  mark.annot = ref;
  mark.rects = quad_areas(numbers(doc, dict, "QuadPoints"));
  if (mark.rects.empty()) {
    const auto rect = rect_of(doc, dict.get("Rect"));
    if (!rect) return std::nullopt;
    mark.rects.push_back(*rect);
  }
  mark.fill = fill_of(numbers(doc, dict, "IC"));
  if (const cos::SharedObject text = entry(doc, dict, "OverlayText"))
    if (const cos::PdfString* s = text->as_string()) mark.overlay_text = s->to_text();
  if (const cos::SharedObject da = entry(doc, dict, "DA"))
    if (const cos::PdfString* s = da->as_string()) read_da(s->bytes, mark);
  mark.align = align_of(entry(doc, dict, "Q"));
  const cos::SharedObject repeat = entry(doc, dict, "Repeat");
  mark.repeat = repeat ? repeat->as_bool().value_or(false) : false;
  return mark;
}

// The annotation dictionary that an /Annots entry names by reference.
const cos::Dict* referenced_dict(const cos::SharedObject& object) { return object ? object->dict_of() : nullptr; }

// The entries that tell whether an annotation is a mark (is_mark) and
// which annotation it belongs to.
bool mark_key(std::string_view key) {
  return key == "Subtype" || key == "QuadPoints" || key == "Rect" || key == "Parent";
}

// The dictionary under `ref`, looked at without keeping it: an object in
// memory is shared as it is; one that is not is read without being kept,
// and, when the file stores it as a plain dictionary, with only the entries
// mark_key names (its other values, however long, are passed over unbuilt).
class Look {
 public:
  Look(const cos::Document& doc, cos::ObjRef ref) {
    if (auto held = doc.held(ref.num)) {
      if (*held) shared_ = std::move(**held);
    } else if (auto stored = doc.stored_entries(ref.num, mark_key)) {
      read_ = std::move(*stored);
    } else if (auto loaded = doc.read_uncached(ref.num)) {
      read_ = std::move(*loaded);
    }
  }
  // Null when the object is no dictionary or could not be read.
  const cos::Dict* dict() const { return shared_ ? shared_->dict_of() : read_.dict_of(); }

 private:
  cos::SharedObject shared_;
  cos::Object read_;
};

// What clearing needs of an annotation: whether it is a mark, and the
// annotation it belongs to.
struct Seen {
  bool mark = false;
  std::optional<cos::ObjRef> parent;
};

// Annotations are looked at in runs of this many, on at most this many
// threads.
constexpr std::size_t kLooksPerThread = 2048;
constexpr std::size_t kLookThreads = 4;

bool listed(const std::optional<std::vector<std::size_t>>& pages, std::size_t page) {
  return !pages || std::find(pages->begin(), pages->end(), page) != pages->end();
}

// Gives every Redact dictionary written directly into the /Annots of a
// listed page that reads as a mark an object of its own, named by reference
// in its place (in the array object itself when /Annots refers to one), so
// that it is a mark like any other. False when there was none.
RedactResult<bool> reference_direct_marks(cos::Document& doc, const std::vector<model::Page>& pages,
                                          const std::optional<std::vector<std::size_t>>& listed_pages) {
  bool any = false;
  for (std::size_t index = 0; index < pages.size(); ++index) {
    if (!listed(listed_pages, index)) continue;
    cos::Array list = annots_of(doc, pages[index].dict);
    bool changed = false;
    for (cos::Object& element : list) {
      const cos::Dict* dict = element.as_dict();
      if (!dict || !is_mark(doc, *dict)) continue;
      element = cos::Object(cos::ObjRef{doc.add(std::move(element)), 0});
      changed = true;
    }
    if (!changed) continue;
    any = true;
    if (auto stored = annot::set_annots(doc, pages[index].id, std::move(list)); !stored) {
      const auto& error = stored.error().cos_error();
      return std::unexpected(RedactError(error ? *error : cos::CosError::not_dictionary(pages[index].id)));
    }
  }
  return any;
}

}  // namespace

RedactResult<bool> reference_direct_marks(cos::Document& doc, const std::optional<std::vector<std::size_t>>& pages) {
  return reference_direct_marks(doc, model::pages(doc), pages);
}

std::vector<Mark> marks(const cos::Document& doc) {
  std::vector<Mark> out;
  const std::vector<model::Page> pages = model::pages(doc);
  // Each annotation is read once, however often and on however many pages
  // it is named; a page naming one mark many times has it once.
  std::unordered_map<cos::ObjRef, std::optional<Mark>> read;
  std::unordered_set<cos::ObjRef> on_page;
  for (std::size_t index = 0; index < pages.size(); ++index) {
    on_page.clear();
    for (const cos::Object& element : annots_of(doc, pages[index].dict)) {
      const auto ref = element.as_ref();
      if (!ref || !on_page.insert(*ref).second) continue;
      auto [at, fresh] = read.try_emplace(*ref);
      if (fresh) {
        auto loaded = doc.try_get(ref->num);
        const cos::Dict* dict = loaded ? referenced_dict(*loaded) : nullptr;
        if (dict) at->second = read_mark(doc, *dict, index, *ref);
      }
      if (!at->second) continue;
      out.push_back(*at->second);
      out.back().page = index;
    }
  }
  return out;
}

RedactResult<std::size_t> clear_marks(cos::Document& doc, const std::optional<std::vector<std::size_t>>& pages) {
  std::vector<model::Page> page_list = model::pages(doc);
  auto referenced = reference_direct_marks(doc, page_list, pages);
  if (!referenced) return std::unexpected(referenced.error());
  if (*referenced) page_list = model::pages(doc);

  // Whether each reference names a mark, and the annotation it belongs to:
  // each object is looked at once and not kept, and only as far as the
  // questions need (a mark's areas are not gathered).
  const auto look_at = [&doc](cos::ObjRef ref) {
    Seen found;
    const Look look(doc, ref);
    if (const cos::Dict* dict = look.dict()) {
      found.mark = is_mark(doc, *dict);
      if (const cos::Object* parent = dict->get("Parent")) found.parent = parent->as_ref();
    }
    return found;
  };
  // The annotations of the listed pages, each once, are looked at on
  // several threads: on a file of many marks, reading them is most of the
  // work, and the reads need nothing of each other.
  std::unordered_map<cos::ObjRef, Seen> seen;
  std::vector<cos::ObjRef> order;
  for (std::size_t index = 0; index < page_list.size(); ++index) {
    if (!listed(pages, index)) continue;
    for (const cos::Object& element : annots_of(doc, page_list[index].dict))
      if (const auto ref = element.as_ref(); ref && seen.try_emplace(*ref).second) order.push_back(*ref);
  }
  std::vector<Seen> looked(order.size());
  static const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min({cores, kLookThreads, order.size() / kLooksPerThread + 1});
  std::atomic<std::size_t> next{0};
  platform::run_parallel(threads, threads, [&](std::size_t) {
    for (std::size_t at; (at = next.fetch_add(kLooksPerThread)) < order.size();)
      for (std::size_t i = at; i < std::min(order.size(), at + kLooksPerThread); ++i) looked[i] = look_at(order[i]);
  });
  std::unordered_set<cos::ObjRef> removed;
  for (std::size_t i = 0; i < order.size(); ++i) {
    seen[order[i]] = looked[i];
    if (looked[i].mark) removed.insert(order[i]);
  }
  if (removed.empty()) return std::unexpected(RedactError::no_marks());

  // A pop-up goes with the mark it belongs to.
  const auto goes_with_mark = [&](cos::ObjRef ref) {
    if (removed.contains(ref)) return true;
    auto [at, fresh] = seen.try_emplace(ref);
    if (fresh) at->second = look_at(ref);
    return at->second.parent && removed.contains(*at->second.parent);
  };
  for (const model::Page& page : page_list) {
    const cos::Array list = annots_of(doc, page.dict);
    cos::Array kept;
    kept.reserve(list.size());
    for (const cos::Object& element : list) {
      if (const auto ref = element.as_ref(); ref && goes_with_mark(*ref)) continue;
      kept.push_back(element);
    }
    if (kept.size() == list.size()) continue;
    const cos::SharedObject stored = doc.get(page.id);
    cos::Object copy = stored ? *stored : cos::Object();
    cos::Dict* dict = copy.as_dict_mut();
    if (!dict)
      if (cos::Stream* stream = copy.as_stream_mut()) dict = &stream->dict;
    if (!dict) return std::unexpected(RedactError(cos::CosError::not_dictionary(page.id)));
    dict->set("Annots", cos::Object(std::move(kept)));
    doc.set(page.id.num, page.id.gen, std::move(copy));
  }
  return removed.size();
}

RedactResult<PageStreams> page_streams(const cos::Document& doc, const cos::Dict& page, std::size_t index,
                                       std::uint64_t budget) {
  PageStreams out;
  // Redaction writes back every stream it reads.
  if (!content::decodes_fully(doc, page)) return std::unexpected(RedactError::unreadable(index + 1));
  const cos::Object* contents = page.get("Contents");
  if (!contents) return out;
  const cos::SharedObject resolved = doc.resolve(*contents);
  if (const cos::Array* array = resolved ? resolved->as_array() : nullptr)
    out.streams = *array;
  else
    out.streams.push_back(*contents);
  out.bytes.reserve(out.streams.size());
  // One budget for the page: content naming one compressed stream many
  // times must not decode it many times over.
  content::PageBudget left(budget, content::PageBudget::kOperations);
  for (const cos::Object& element : out.streams) {
    const cos::SharedObject value = doc.resolve(element);
    if (!value || value->is_null()) {
      out.bytes.emplace_back();
      continue;
    }
    const cos::Stream* stream = value->as_stream();
    if (!stream) return std::unexpected(RedactError::unreadable(index + 1));
    auto decoded = content::decode_within(*stream, left);
    if (!decoded) return std::unexpected(RedactError::unreadable(index + 1));
    out.bytes.push_back(std::move(*decoded));
  }
  return out;
}

std::optional<Rect> rect_of(const cos::Document& doc, const cos::Object* value) {
  if (!value) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Array* array = resolved ? resolved->as_array() : nullptr;
  if (!array) return std::nullopt;
  std::vector<double> kept;
  for (const cos::Object& element : *array) {
    const cos::SharedObject number = doc.resolve(element);
    const auto v = number ? number->as_f64() : std::nullopt;
    if (!v) continue;
    kept.push_back(*v);
    if (kept.size() > 4) return std::nullopt;
  }
  if (kept.size() != 4 || !std::all_of(kept.begin(), kept.end(), [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  return Rect{std::min(kept[0], kept[2]), std::min(kept[1], kept[3]), std::max(kept[0], kept[2]),
              std::max(kept[1], kept[3])};
}

cos::Array annots_of(const cos::Document& doc, const cos::Dict& page) {
  const cos::Object* value = page.get("Annots");
  if (!value) return {};
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Array* array = resolved ? resolved->as_array() : nullptr;
  return array ? *array : cos::Array{};
}

}  // namespace tavrel::redact
