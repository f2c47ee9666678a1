#include "annot/links.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "annot/dict.h"
#include "annot/read.h"
#include "cos/stored_items.h"
#include "model/page.h"
#include "platform/text.h"

namespace tavrel::annot::links {
namespace {

constexpr double kMinSide = 2;

const char* const kTooSmall = "the link area is too small";

// min and max of each pair; a NaN gives way to the other value.
Rect normalised(const Rect& r) {
  return {std::fmin(r[0], r[2]), std::fmin(r[1], r[3]), std::fmax(r[0], r[2]), std::fmax(r[1], r[3])};
}

bool usable_area(const Rect& r) {
  for (const double v : r)
    if (!std::isfinite(v)) return false;
  return r[2] - r[0] >= kMinSide && r[3] - r[1] >= kMinSide;
}

// The entries of an annotation that the listing reads.
bool link_key(std::string_view key) {
  return key == "Subtype" || key == "Rect" || key == "Dest" || key == "A" || key == "BS" || key == "Border" ||
         key == "C" || key == "H";
}

bool is_link(const cos::Dict* dict) { return dict && dict->name("Subtype") == std::optional<std::string_view>("Link"); }

// Each page's index by its reference; a page listed twice keeps its first.
using PageIndex = std::unordered_map<cos::ObjRef, std::uint64_t>;

PageIndex index_pages(const std::vector<cos::ObjRef>& pages) {
  PageIndex out;
  out.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) out.emplace(pages[i], i);
  return out;
}

// The page of a destination array: its first element, a page's reference
// or a non-negative integer (taken as it stands).
std::optional<std::uint64_t> dest_page(const cos::Document& doc, const cos::Object& value, const PageIndex& pages) {
  const cos::SharedObject dest = doc.resolve(value);
  const cos::Array* items = dest ? dest->as_array() : nullptr;
  if (!items || items->empty()) return std::nullopt;
  const cos::Object& first = items->front();
  if (const auto ref = first.as_ref()) {
    const auto at = pages.find(*ref);
    if (at == pages.end()) return std::nullopt;
    return at->second;
  }
  if (first.kind() == cos::Object::Kind::Integer) {
    const auto number = first.as_int();
    if (number && *number >= 0) return static_cast<std::uint64_t>(*number);
  }
  return std::nullopt;
}

LinkAction::Other other(std::string text) { return LinkAction::Other{std::move(text)}; }

LinkAction read_action(const cos::Document& doc, const cos::Dict& dict, const PageIndex& pages) {
  if (const cos::Object* dest = dict.get("Dest")) {
    if (const auto page = dest_page(doc, *dest, pages)) return {LinkAction::GoTo{*page}};
    return {other("named destination")};
  }
  const cos::Object* entry = dict.get("A");
  const cos::SharedObject action = entry ? doc.resolve(*entry) : nullptr;
  const cos::Dict* a = action ? action->as_dict() : nullptr;
  if (!a || a->empty()) return {other("no action")};
  const auto kind = a->name("S");
  if (!kind) return {other("no action")};
  if (*kind == "URI") {
    const cos::Object* uri = a->get("URI");
    const cos::SharedObject value = uri ? doc.resolve(*uri) : nullptr;
    const cos::PdfString* text = value ? value->as_string() : nullptr;
    return {LinkAction::Uri{text ? platform::utf8_lossy(text->bytes) : std::string()}};
  }
  if (*kind == "GoTo") {
    const cos::Object* d = a->get("D");
    if (d)
      if (const auto page = dest_page(doc, *d, pages)) return {LinkAction::GoTo{*page}};
    return {other("named destination")};
  }
  return {other(platform::utf8_lossy(*kind))};
}

LinkStyle read_style(const cos::Document& doc, const cos::Dict& dict) {
  LinkStyle style;
  double width = 1;
  std::optional<std::string_view> letter;
  const cos::Object* bs_entry = dict.get("BS");
  const cos::SharedObject bs_value = bs_entry ? doc.resolve(*bs_entry) : nullptr;
  if (const cos::Dict* bs = bs_value ? bs_value->as_dict() : nullptr) {
    const cos::Object* w = bs->get("W");
    width = (w ? w->as_f64() : std::nullopt).value_or(1);
    letter = bs->name("S");
  } else if (const cos::Object* border = dict.get("Border")) {
    const std::vector<double> numbers = nums(doc, *border);
    if (numbers.size() >= 3) width = numbers[2];
  }
  style.visible = width > 0;
  style.width = width > 0 ? width : 1;
  style.dashed = letter == std::optional<std::string_view>("D");
  style.underline = letter == std::optional<std::string_view>("U");
  if (const cos::Object* c = dict.get("C")) {
    const std::vector<double> numbers = nums(doc, *c);
    if (numbers.size() == 3) style.color = {numbers[0], numbers[1], numbers[2]};
  }
  style.highlight = HighlightMode::Invert;
  if (const auto h = dict.name("H"); h && h->size() == 1) {
    if (*h == "N") style.highlight = HighlightMode::None;
    if (*h == "O") style.highlight = HighlightMode::Outline;
    if (*h == "P") style.highlight = HighlightMode::Push;
  }
  return style;
}

AnnotResult<cos::ObjRef> page_at(const cos::Document& doc, std::uint64_t page) {
  auto pages = page_refs(doc);
  if (!pages) return std::unexpected(pages.error());
  if (page >= pages->size()) return std::unexpected(AnnotError::page_missing(page));
  return (*pages)[page];
}

}  // namespace

std::vector<double> nums(const cos::Document& doc, const cos::Object& value) {
  std::vector<double> out;
  const cos::SharedObject resolved = doc.resolve(value);
  const cos::Array* items = resolved ? resolved->as_array() : nullptr;
  if (!items) return out;
  for (const cos::Object& item : *items) {
    const cos::SharedObject element = doc.resolve(item);
    if (const auto number = element ? element->as_f64() : std::nullopt) out.push_back(*number);
  }
  return out;
}

std::vector<LinkItem> list(const cos::Document& doc) {
  std::vector<LinkItem> out;
  // One walk: every page's reference (destinations name pages by it) and
  // the pages that have comments at all.
  const auto [pages, annotated] = model::page_refs_with(doc, "Annots");
  if (annotated.empty()) return out;
  const PageIndex by_reference = index_pages(pages);
  // Annotations found to be no links, which a page may name many times.
  std::unordered_set<std::uint32_t> passed_over;
  for (const std::size_t p : annotated) {
    const cos::Array entries = annots(doc, pages[p]);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const cos::Object& entry = entries[i];
      const auto named = entry.as_ref();
      if (named && passed_over.contains(named->num)) continue;
      // An annotation not in memory is read for this listing alone, with the
      // entries it takes: nothing of it is kept, which a page of a few
      // hundred thousand could not afford. One named through a chain of
      // references is the object at the chain's end, read the same way.
      std::optional<cos::ObjRef> reference = named;
      std::optional<cos::Object> stored;
      cos::SharedObject loaded;
      if (reference) stored = doc.stored_entries(reference->num, link_key);
      if (reference && !stored) {
        loaded = cos::resolve_unkept(doc, cos::Object(*reference));
        for (std::size_t step = 1; step < model::kMaxReferenceChain && loaded && loaded->as_ref(); ++step) {
          reference = loaded->as_ref();
          loaded = cos::resolve_unkept(doc, cos::Object(*reference));
        }
        if (loaded && loaded->as_ref()) loaded = nullptr;
      }
      const cos::Dict* dict = !reference ? entry.dict_of()
                              : stored   ? stored->dict_of()
                              : loaded   ? loaded->dict_of()
                                         : nullptr;
      if (!is_link(dict)) {
        if (named) passed_over.insert(named->num);
        continue;
      }
      const cos::Object* r = dict->get("Rect");
      const std::vector<double> numbers = r ? nums(doc, *r) : std::vector<double>{};
      if (numbers.size() != 4) continue;
      LinkItem item;
      item.page = p;
      item.index = i;
      item.rect = normalised({numbers[0], numbers[1], numbers[2], numbers[3]});
      item.action = read_action(doc, *dict, by_reference);
      item.style = read_style(doc, *dict);
      item.reference = reference;
      out.push_back(std::move(item));
    }
  }
  return out;
}

void write_style(cos::Dict& dict, const LinkStyle& style) {
  // A width that is not a number is drawn as thin as a visible border goes.
  const double width = style.visible ? (style.width >= 0.5 ? std::min(style.width, 12.0) : 0.5) : 0.0;
  const char* letter = style.dashed ? "D" : style.underline ? "U" : "S";
  cos::Dict bs{{"W", cos::Object::real(width)}, {"S", cos::Object::name(letter)}};
  if (style.dashed) bs.set("D", cos::Object(cos::Array{cos::Object(3)}));
  dict.set("BS", std::move(bs));
  dict.remove("Border");
  dict.set("C", rgb(style.color));
  static constexpr const char* kLetters[] = {"N", "I", "O", "P"};
  const auto mode = static_cast<std::size_t>(style.highlight);
  dict.set("H", cos::Object::name(kLetters[mode < 4 ? mode : 1]));
}

AnnotResult<> write_action(const cos::Document& doc, cos::Dict& dict, const LinkAction& action) {
  if (const auto* uri = std::get_if<LinkAction::Uri>(&action.value)) {
    const std::string_view text = platform::trim_white_space(uri->text);
    if (text.empty()) return std::unexpected(AnnotError::message("type the web address first"));
    dict.remove("Dest");
    dict.set("A", cos::Dict{{"S", cos::Object::name("URI")}, {"URI", cos::Object::string(text)}});
  } else if (const auto* go = std::get_if<LinkAction::GoTo>(&action.value)) {
    auto page_ref = page_at(doc, go->page);
    if (!page_ref) return std::unexpected(page_ref.error());
    dict.remove("A");
    dict.set("Dest", cos::Object(cos::Array{cos::Object(*page_ref), cos::Object::name("Fit")}));
  }
  return {};
}

AnnotResult<std::size_t> add(cos::Document& doc, std::uint64_t page, const Rect& rect, const LinkAction& action,
                             const LinkStyle& style) {
  auto page_ref = page_at(doc, page);
  if (!page_ref) return std::unexpected(page_ref.error());
  const Rect area = normalised(rect);
  if (!usable_area(area)) return std::unexpected(AnnotError::message(kTooSmall));
  if (std::holds_alternative<LinkAction::Other>(action.value))
    return std::unexpected(AnnotError::message("choose a page or a web address"));
  cos::Dict dict{{"Type", cos::Object::name("Annot")},
                 {"Subtype", cos::Object::name("Link")},
                 {"Rect", num_array(area)},
                 {"P", cos::Object(*page_ref)},
                 {"F", cos::Object(4)}};
  write_style(dict, style);
  if (auto written = write_action(doc, dict, action); !written) return std::unexpected(written.error());
  const cos::ObjRef made{doc.add(std::move(dict)), 0};
  cos::Array entries = annots(doc, *page_ref);
  entries.emplace_back(made);
  const std::size_t index = entries.size() - 1;
  if (auto stored = set_annots(doc, *page_ref, std::move(entries)); !stored) return std::unexpected(stored.error());
  return index;
}

AnnotResult<std::pair<cos::ObjRef, cos::ObjRef>> link_at(const cos::Document& doc, std::uint64_t page,
                                                         std::uint64_t index) {
  auto page_ref = page_at(doc, page);
  if (!page_ref) return std::unexpected(page_ref.error());
  const cos::Array entries = annots(doc, *page_ref);
  if (index >= entries.size()) return std::unexpected(AnnotError::no_comment(index, page));
  const auto reference = entries[index].as_ref() ? follow(doc, entries[index]).ref : std::nullopt;
  if (!reference) return std::unexpected(AnnotError::message("an inline link can't be edited"));
  const cos::SharedObject object = doc.get(*reference);
  if (!is_link(object ? object->dict_of() : nullptr))
    return std::unexpected(AnnotError::message("that annotation isn't a link"));
  return std::pair{*page_ref, *reference};
}

AnnotResult<> set(cos::Document& doc, std::uint64_t page, std::uint64_t index, const std::optional<Rect>& rect,
                  const std::optional<LinkAction>& action, const std::optional<LinkStyle>& style) {
  auto at = link_at(doc, page, index);
  if (!at) return std::unexpected(at.error());
  const cos::ObjRef link = at->second;
  cos::Dict dict = annot_dict(doc, link.num);
  if (rect) {
    // Finite as for a new link: a NaN must never reach /Rect.
    const Rect area = normalised(*rect);
    if (!usable_area(area)) return std::unexpected(AnnotError::message(kTooSmall));
    dict.set("Rect", num_array(area));
  }
  if (style) write_style(dict, *style);
  if (action)
    if (auto written = write_action(doc, dict, *action); !written) return std::unexpected(written.error());
  doc.set(link.num, link.gen, std::move(dict));
  return {};
}

AnnotResult<> remove(cos::Document& doc, std::uint64_t page, std::uint64_t index) {
  auto at = link_at(doc, page, index);
  if (!at) return std::unexpected(at.error());
  cos::Array entries = annots(doc, at->first);
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
  return set_annots(doc, at->first, std::move(entries));
}

AnnotResult<std::size_t> remove_all(cos::Document& doc, std::optional<std::span<const std::uint64_t>> pages) {
  auto refs = page_refs(doc);
  if (!refs) return std::unexpected(refs.error());
  std::size_t count = 0;
  for (std::size_t p = 0; p < refs->size(); ++p) {
    if (pages && std::find(pages->begin(), pages->end(), p) == pages->end()) continue;
    const cos::Array entries = annots(doc, (*refs)[p]);
    cos::Array kept;
    kept.reserve(entries.size());
    for (const cos::Object& entry : entries) {
      const cos::SharedObject target = follow(doc, entry).object;
      if (!is_link(target ? target->dict_of() : nullptr)) kept.push_back(entry);
    }
    const std::size_t dropped = entries.size() - kept.size();
    if (dropped == 0) continue;
    if (auto stored = set_annots(doc, (*refs)[p], std::move(kept)); !stored) return std::unexpected(stored.error());
    count += dropped;
  }
  return count;
}

AnnotResult<std::size_t> add_many(cos::Document& doc, std::span<const UrlMatch> matches, const LinkStyle& style) {
  std::size_t count = 0;
  for (const UrlMatch& match : matches) {
    const LinkAction action{LinkAction::Uri{match.url}};
    for (const Rect& rect : match.rects) {
      if (auto added = add(doc, match.page, rect, action, style); !added) return std::unexpected(added.error());
      ++count;
    }
  }
  return count;
}

}  // namespace tavrel::annot::links
