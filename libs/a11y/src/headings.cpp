/*
 * Lists the headings of a document's structure tree, each with a title, page index, element
 * reference and level. walk goes down the tree and hands a heading element to heading, which
 * gathers the marked content under it with marks, settles its page and asks title for the words.
 * title reads page text through texts, which parses a page on first use and keeps the result. walk
 * and marks share visited_ and the step counter, so those limits hold for the whole run and a
 * Walker is good for one run.
 */
#include "a11y/headings.h"

#include <algorithm>
#include <limits>

#include "a11y/alt.h"
#include "a11y/content.h"
#include "content/budget.h"
#include "content/op.h"
#include "fonts/metrics.h"
#include "platform/text.h"

namespace tavrel::a11y::headings {
namespace {

using tavrel::content::Op;

// Words joined by single spaces, cut to kMaxTitle characters (and the cut
// never leaves a space at the end).
std::string normalised(std::string_view text) {
  std::string out;
  for (std::string_view word : platform::split_white_space(text)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  // The limit counts characters while i counts bytes, so a two-byte character adds one to count
  // and two to i, and resize never splits it.
  std::size_t i = 0;
  bool ok = true;
  for (std::size_t count = 0; i < out.size() && count < kMaxTitle; ++count) platform::next_code_point(out, i, ok);
  out.resize(i);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The section's identifier: an inline property list's /MCID, or that of the
// list named in /Properties.
std::optional<std::int64_t> section_id(const cos::Document& doc, const Op& op, const cos::Dict& properties) {
  // The first operand of BDC is the tag and the second the property list, so a shorter operand
  // list has no identifier.
  if (op.operands.size() < 2) return std::nullopt;
  const cos::Object& list = op.operands[1];
  if (const cos::Dict* d = list.as_dict()) {
    const cos::Object* id = d->get("MCID");
    return id ? id->as_int() : std::nullopt;
  }
  const auto name = list.as_name();
  const cos::Object* entry = name ? properties.get(*name) : nullptr;
  if (!entry) return std::nullopt;
  // named keeps the resolved object alive while d and id point into it; the integer is copied out
  // on return.
  const cos::SharedObject named = doc.resolve(*entry);
  const cos::Dict* d = named->dict_of();
  const cos::Object* id = d ? d->get("MCID") : nullptr;
  return id ? id->as_int() : std::nullopt;
}

// Searches from the back because the " operator carries two numbers before its string. Null when
// no operand is a string.
const cos::PdfString* last_string(const Op& op) {
  for (auto it = op.operands.rbegin(); it != op.operands.rend(); ++it)
    if (const cos::PdfString* s = it->as_string()) return s;
  return nullptr;
}

}  // namespace

cos::Dict sub(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  return content::Walk::sub(doc, dict, key);
}

Walker::Walker(const cos::Document& doc) : doc_(doc) {}
Walker::~Walker() = default;

std::vector<Heading> headings(const cos::Document& doc) { return Walker(doc).run(); }

// The page index and the role map must be ready before walk starts, since heading looks pages up
// and walk maps types. Without a structure tree the result is empty.
std::vector<Heading> Walker::run() {
  const auto root = alt::tree_root(doc_);
  if (!root) return {};
  page_list_ = model::pages(doc_);
  // The bound on i keeps the cast to 32 bits exact. A page id listed twice keeps its later index.
  for (std::size_t i = 0; i < page_list_.size() && i <= std::numeric_limits<std::uint32_t>::max(); ++i)
    page_index_[page_list_[i].id] = static_cast<std::uint32_t>(i);
  roles_ = structure::RoleMap(doc_, alt::role_map(doc_, *root));
  if (const cos::Object* k = root->get("K")) walk(*k, std::nullopt, 0, 0);
  // A member is not moved from by a plain return, so the move is spelled out; it leaves the walker
  // without its list.
  return std::move(headings_);
}

// Counts every call, even a refused one. Once the step or heading limit is reached, walk and marks
// both stop descending, and what was found so far is kept.
bool Walker::step(std::uint32_t depth) {
  ++calls_;
  return depth <= kMaxDepth && calls_ <= kMaxSteps && headings_.size() < kMaxHeadings;
}

// Accepts a direct dictionary or a reference to one, and only with an S entry. For a reference,
// the returned dict points into held, so the caller must keep held alive as long as it uses the
// element.
std::optional<Walker::ElementOf> Walker::element_of(const cos::Object& value, cos::SharedObject& held) const {
  if (const cos::Dict* d = value.as_dict()) {
    if (!d->contains("S")) return std::nullopt;
    return ElementOf{std::nullopt, d};
  }
  const auto ref = value.as_ref();
  if (!ref) return std::nullopt;
  held = doc_.get(*ref);
  const cos::Dict* d = held->dict_of();
  if (!d || !d->contains("S")) return std::nullopt;
  return ElementOf{ref, d};
}

// page and sections are passed by value, so what an element sets reaches its descendants but not
// its siblings.
void Walker::walk(const cos::Object& value, std::optional<cos::ObjRef> page, std::uint8_t sections,
                  std::uint32_t depth) {
  if (!step(depth)) return;
  if (const cos::Array* kids = value.as_array()) {
    for (const cos::Object& kid : *kids) walk(kid, page, sections, depth + 1);
    return;
  }
  // Stops cycles, and also a second visit to an element that several parents list.
  if (const auto ref = value.as_ref())
    if (!visited_.insert(*ref).second) return;
  cos::SharedObject held;
  const auto element = element_of(value, held);
  if (!element) return;
  const cos::Dict& dict = *element->dict;
  if (const auto pg = dict.reference("Pg")) page = pg;
  if (const auto type = dict.name("S")) {
    const std::string standard = roles_.standard(*type);
    // A plain H takes its level from the sections around it: inside a Sect within a Part it gets
    // 2, and outside any section max lifts 0 to 1.
    if (standard == "H") {
      heading(element->ref, dict, page, std::max<std::uint8_t>(sections, 1), depth);
      return;
    }
    // H1 to H6 carry their level in the digit, so "H3" gives '3' - '0' = 3. A heading is not
    // searched for further headings.
    if (standard.size() == 2 && standard[0] == 'H' && standard[1] >= '1' && standard[1] <= '6') {
      heading(element->ref, dict, page, static_cast<std::uint8_t>(standard[1] - '0'), depth);
      return;
    }
    // The check against 255 keeps the 8-bit counter from wrapping to 0.
    if ((standard == "Art" || standard == "Part" || standard == "Sect") && sections < 255) ++sections;
  }
  if (const cos::Object* k = dict.get("K")) walk(*k, page, sections, depth + 1);
}

// Collects, in tree order, the marked content ids below a heading, going through nested elements
// such as spans.
void Walker::marks(const cos::Object& value, std::optional<cos::ObjRef> page, std::uint32_t depth,
                   std::vector<ContentMark>& out) {
  if (!step(depth)) return;
  if (const auto ref = value.as_ref())
    if (!visited_.insert(*ref).second) return;
  // A bare integer kid is an id on the page inherited from the elements above.
  if (value.kind() == cos::Object::Kind::Integer) {
    out.push_back({page, *value.as_int()});
    return;
  }
  if (const cos::Array* items = value.as_array()) {
    for (const cos::Object& item : *items) marks(item, page, depth + 1, out);
    return;
  }
  // A marked content reference has no S entry, so it must be handled before element_of would turn
  // it away. Its own Pg wins over the inherited page.
  if (const cos::Dict* d = value.as_dict(); d && d->name("Type") == "MCR") {
    const cos::Object* id = d->get("MCID");
    const auto mcid = id ? id->as_int() : std::nullopt;
    if (!mcid) return;
    const auto pg = d->reference("Pg");
    out.push_back({pg ? pg : page, *mcid});
    return;
  }
  cos::SharedObject held;
  const auto element = element_of(value, held);
  if (!element) return;
  if (const auto pg = element->dict->reference("Pg")) page = pg;
  if (const cos::Object* k = element->dict->get("K")) marks(*k, page, depth + 1, out);
}

// Adds one heading, or none when no page or no visible title can be found. Running out of steps in
// marks only shortens the title.
void Walker::heading(std::optional<cos::ObjRef> element, const cos::Dict& entries, std::optional<cos::ObjRef> page,
                     std::uint8_t level, std::uint32_t depth) {
  std::vector<ContentMark> found;
  if (const cos::Object* k = entries.get("K")) marks(*k, page, depth + 1, found);
  // No element from the root down to the heading named a page, so the first mark that names one
  // decides.
  if (!page)
    for (const ContentMark& m : found)
      if (m.page) {
        page = m.page;
        break;
      }
  if (!page) return;
  // A page that is not in the page list has no index to report, so the heading is dropped.
  const auto index = page_index_.find(*page);
  if (index == page_index_.end()) return;
  const auto text = title(entries, found, index->second);
  if (!text) return;
  std::string shown = normalised(*text);
  if (shown.empty()) return;
  headings_.push_back({std::move(shown), index->second, element, level});
}

// The order of preference is ActualText, the text shown on the page, Alt, then T.
std::optional<std::string> Walker::title(const cos::Dict& entries, const std::vector<ContentMark>& marks,
                                         std::uint32_t page) {
  if (auto actual = content::text_of(doc_, entries, "ActualText")) return actual;
  std::string joined;
  bool first = true;
  std::size_t total = 0;
  for (const ContentMark& m : marks) {
    // Tested before a mark is added, so the last one may carry the title past the limit;
    // normalised cuts it later.
    if (total > kMaxMarkedText) break;
    // A heading can run over several pages, so each mark is looked up on its own page, or on the
    // heading's when that page is not listed.
    std::uint32_t on = page;
    if (m.page)
      if (const auto it = page_index_.find(*m.page); it != page_index_.end()) on = it->second;
    const auto& shown = texts(on);
    const auto it = shown.find(m.mcid);
    if (it == shown.end()) continue;
    total += it->second.size() + 1;
    if (!first) joined += ' ';
    joined += it->second;
    first = false;
  }
  // Sections that only moved the text position leave spaces or nothing, which must not hide Alt or
  // T.
  if (!platform::trim_white_space(joined).empty()) return joined;
  if (auto alt = content::text_of(doc_, entries, "Alt")) return alt;
  return content::text_of(doc_, entries, "T");
}

// Parsing a page is costly, and several headings often share one, so each page is read once per
// run, even when it yields no text.
const std::map<std::int64_t, std::string>& Walker::texts(std::uint32_t page) {
  auto it = texts_.find(page);
  if (it == texts_.end()) it = texts_.emplace(page, read_texts(page)).first;
  return it->second;
}

// Runs through the page's operators and gathers the decoded text by marked content id. Sections
// that repeat an id add to the same string.
std::map<std::int64_t, std::string> Walker::read_texts(std::uint32_t page) {
  std::map<std::int64_t, std::string> out;
  if (page >= page_list_.size()) return out;
  const cos::Dict& page_dict = page_list_[page].dict;
  const cos::Dict resources = sub(doc_, page_dict, "Resources");
  const cos::Dict font_list = sub(doc_, resources, "Font");
  const cos::Dict properties = sub(doc_, resources, "Properties");
  // Reading and parsing draw on one budget, made anew for each page.
  tavrel::content::PageBudget budget;
  const cos::Buffer bytes = alt::page_content(doc_, page_dict, budget);
  const tavrel::content::Parsed parsed = tavrel::content::parse(bytes, budget.operations_left());

  // Fonts by resource name for this page; a font that can't be read is not
  // kept, so selecting it again tries again.
  std::unordered_map<std::string, const fonts::pdf::Metrics*> by_name;
  // Owns the fonts written directly in the resources, which have no reference to be kept under in
  // fonts_. by_name and font hold bare pointers, so the owners must outlast the loop.
  std::vector<std::shared_ptr<const fonts::pdf::Metrics>> direct;
  const fonts::pdf::Metrics* font = nullptr;
  std::vector<std::optional<std::int64_t>> stack;
  const auto metrics_of = [&](std::string_view name) -> const fonts::pdf::Metrics* {
    std::string key(name);
    if (const auto it = by_name.find(key); it != by_name.end()) return it->second;
    const cos::Object* entry = font_list.get(name);
    if (!entry) return nullptr;
    const auto ref = entry->as_ref();
    const fonts::pdf::Metrics* found = nullptr;
    // Fonts with a reference are shared between pages, so each is read once per run.
    if (const auto it = ref ? fonts_.find(*ref) : fonts_.end(); it != fonts_.end()) {
      found = it->second.get();
    } else {
      const cos::SharedObject held = doc_.resolve(*entry);
      const cos::Dict* d = held->dict_of();
      if (!d) return nullptr;
      auto read = std::make_shared<const fonts::pdf::Metrics>(fonts::pdf::Metrics::from_dict(doc_, *d));
      found = read.get();
      if (ref)
        fonts_.emplace(*ref, std::move(read));
      else
        direct.push_back(std::move(read));
    }
    by_name.emplace(std::move(key), found);
    return found;
  };

  for (const Op& op : parsed.ops) {
    const std::string_view name = op.operator_name;
    if (name == "Tf") {
      const auto font_name = op.operands.empty() ? std::nullopt : op.operands[0].as_name();
      font = font_name ? metrics_of(*font_name) : nullptr;
    } else if (name == "BDC") {
      stack.push_back(section_id(doc_, op, properties));
    } else if (name == "BMC") {
      // A section without an id still takes a place, so that its EMC removes it and not the
      // section around it.
      stack.push_back(std::nullopt);
    } else if (name == "EMC") {
      if (!stack.empty()) stack.pop_back();
    }
    if (!font) continue;
    // Text belongs to the nearest open section that has an id: with 4 and then an unnumbered
    // section open it goes to 4, and with a further 9 inside it goes to 9.
    const auto innermost = std::find_if(stack.rbegin(), stack.rend(), [](const auto& id) { return id.has_value(); });
    if (innermost == stack.rend()) continue;
    std::string& text = out[**innermost];
    if (text.size() > kMaxMarkedText) continue;
    if (name == "Tj") {
      if (const cos::PdfString* s = last_string(op)) text += font->decode(s->bytes);
    } else if (name == "'" || name == "\"") {
      // These two operators move to the next line before showing text, so a space keeps the lines'
      // words apart.
      text += ' ';
      if (const cos::PdfString* s = last_string(op)) text += font->decode(s->bytes);
    } else if (name == "TJ") {
      const cos::Array* items = op.operands.empty() ? nullptr : op.operands[0].as_array();
      if (!items) continue;
      for (const cos::Object& item : *items) {
        // A strongly negative number widens the gap, which often stands in for a space: -250 adds
        // one, while -200 or a small kerning value adds none.
        if (const cos::PdfString* s = item.as_string())
          text += font->decode(s->bytes);
        else if (const auto n = item.as_f64(); n && *n < -200)
          text += ' ';
      }
    } else if (name == "T*" || name == "Td" || name == "TD" || name == "Tm") {
      // A move of the text position may start a new line or word; normalised later folds the extra
      // spaces into one.
      text += ' ';
    }
  }
  return out;
}

}  // namespace tavrel::a11y::headings
