/*
 * Collects facts from page content and annotations, and turns them into findings for the rules
 * that need them. A walk over the operators of a page, and of the forms it paints, records
 * untagged items, the fonts selected and whether text or images occur, all added to one shared
 * scan. Annotations are read separately into small dictionaries holding just the entries the rules
 * use. The rule functions then work from these results and go back to the document for fonts and
 * form fields.
 */
#include "a11y/content.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "a11y/alt.h"
#include "a11y/structure.h"
#include "content/op.h"
#include "cos/stored_items.h"
#include "drawn.h"
#include "platform/text.h"

namespace tavrel::a11y {
namespace content {
namespace {

using Kind = cos::Object::Kind;

bool is_painting(std::string_view op) {
  static constexpr std::string_view kPainting[] = {"f", "F", "f*", "B", "B*", "b", "b*", "S", "s", "sh"};
  return std::find(std::begin(kPainting), std::end(kPainting), op) != std::end(kPainting);
}

bool shows_text(std::string_view op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }

// A BDC section is tagged (or an artifact) when its tag is Artifact or its
// property list, inline or named in /Properties, holds an MCID.
bool marked(const cos::Document& doc, const tavrel::content::Op& op, const cos::Dict& properties) {
  if (op.operands.empty()) return false;
  if (op.operands[0].is_name("Artifact")) return true;
  if (op.operands.size() < 2) return false;
  const cos::Object& list = op.operands[1];
  // An inline list settles the matter by itself: without an MCID the section is untagged, and
  // /Properties isn't asked.
  if (const cos::Dict* inline_list = list.as_dict()) return inline_list->contains("MCID");
  if (const auto name = list.as_name()) {
    const cos::Object* entry = properties.get(*name);
    if (!entry) return false;
    const cos::SharedObject named = doc.resolve(*entry);
    const cos::Dict* d = named->dict_of();
    return d && d->contains("MCID");
  }
  return false;
}

// The pointer leads into the object kept by `held`, so the caller must keep `held` alive and
// unchanged while using the result.
const cos::Dict* resolved_dict(const cos::Document& doc, const cos::Dict& dict, std::string_view key,
                               cos::SharedObject& held) {
  const cos::Object* entry = dict.get(key);
  if (!entry) return nullptr;
  held = doc.resolve(*entry);
  return held->dict_of();
}

std::string page_number(std::uint32_t index) { return std::to_string(std::uint64_t{index} + 1); }

}  // namespace

// Tells whether a font offers a way from its character codes to Unicode. The tests run from the
// surest to the weakest: a ToUnicode entry, then rules for Type3 and Type0 fonts, then the
// encoding, and last the descriptor flags. An empty dictionary passes, as there is nothing to
// judge.
bool maps_to_unicode(const cos::Document& doc, const cos::Dict& font) {
  if (font.empty() || font.contains("ToUnicode")) return true;
  const auto subtype = font.name("Subtype");
  // Type1 passes this test as well but matches neither case inside, so it goes on to the checks
  // for simple fonts below.
  if (subtype && subtype->size() == 5 && subtype->starts_with("Type")) {
    if (*subtype == "Type3") return font.contains("Encoding");
    if (*subtype == "Type0") {
      bool identity = false;
      if (const cos::Object* entry = font.get("Encoding")) {
        const cos::SharedObject held = doc.resolve(*entry);
        const auto encoding = held->as_name();
        // Covers names such as Identity-H and Identity-V, whose codes are plain glyph numbers
        // (CIDs) that say nothing about characters.
        identity = encoding && encoding->size() >= 8 && encoding->starts_with("Identity");
      }
      const cos::Object* entry = font.get("DescendantFonts");
      if (!entry) return false;
      const cos::SharedObject descendants = doc.resolve(*entry);
      const cos::Array* list = descendants->as_array();
      if (!list || list->empty()) return false;
      const cos::SharedObject first = doc.resolve(list->front());
      const cos::Dict* cid_font = first->dict_of();
      if (!cid_font) return false;
      cos::SharedObject held;
      const cos::Dict* info = resolved_dict(doc, *cid_font, "CIDSystemInfo", held);
      const cos::Object* ordering_entry = info ? info->get("Ordering") : nullptr;
      if (!ordering_entry) return false;
      const cos::SharedObject ordering = doc.resolve(*ordering_entry);
      const cos::PdfString* text = ordering->as_string();
      // Needs both a known character collection and an encoding other than Identity. A font with
      // Identity-H fails even with the ordering Japan1. With another encoding, Japan1 passes and
      // an ordering outside the list fails.
      if (!text || identity) return false;
      static constexpr std::string_view kOrderings[] = {"KR", "GB1", "CNS1", "Japan1", "Korea1"};
      return std::find(std::begin(kOrderings), std::end(kOrderings), text->bytes) != std::end(kOrderings);
    }
  }
  if (const cos::Object* entry = font.get("Encoding")) {
    const cos::SharedObject encoding = doc.resolve(*entry);
    // An entry that resolves to anything else doesn't decide, and the descriptor is asked instead.
    if (encoding->kind() == Kind::Name || encoding->kind() == Kind::Dictionary) return true;
  }
  if (!font.contains("FontDescriptor")) return true;
  cos::SharedObject held;
  const cos::Dict* descriptor = resolved_dict(doc, font, "FontDescriptor", held);
  const cos::Object* flags = descriptor ? descriptor->get("Flags") : nullptr;
  const auto bits = flags ? flags->as_int() : std::nullopt;
  // Tests the bit with value 4. Flags of 32 leave it clear, so the font passes as not symbolic,
  // while 6 has it set. Missing or unreadable flags count as not symbolic.
  const bool symbolic = bits && (static_cast<std::uint64_t>(*bits) & 4) != 0;
  if (!symbolic) return true;
  const auto base = font.name("BaseFont");
  // The two standard symbol fonts have well-known built-in encodings, so they pass by name. Other
  // symbolic fonts that get this far fail.
  return base && (*base == "ZapfDingbats" || *base == "Symbol");
}

cos::Dict Walk::sub(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  cos::SharedObject held;
  const cos::Dict* found = resolved_dict(doc, dict, key, held);
  return found ? *found : cos::Dict{};
}

// Walks one content stream and calls itself for the forms painted in it. `inherited` says that the
// place where the form is painted was already tagged or an artifact, which then holds for
// everything inside. Results go to the shared facts under the same page, so items in a form count
// for the page that paints it.
void Walk::content(std::span<const std::uint8_t> bytes, const cos::Dict& resources, bool inherited,
                   std::uint32_t depth) {
  const cos::Dict fonts = sub(doc, resources, "Font");
  const cos::Dict xobjects = sub(doc, resources, "XObject");
  const cos::Dict properties = sub(doc, resources, "Properties");
  const std::uint64_t allowed = budget.operations_left();
  tavrel::content::Parsed parsed = tavrel::content::parse(bytes, allowed);
  // The budget is shared by the page and its forms. A stream that was cut short is charged one
  // operation more than was parsed.
  budget.spend_operations(parsed.ops.size() + (parsed.cut ? 1 : 0));

  std::uint64_t count = 0;
  // One entry per open marked section, holding whether content in it is covered. The stack belongs
  // to this stream, so a section left open in a form doesn't affect the stream that painted it.
  std::vector<bool> stack;
  for (const tavrel::content::Op& op : parsed.ops) {
    // Reads as: when `inherited` is set or no section is open, take `inherited`, otherwise the
    // innermost section.
    const bool covered = inherited || stack.empty() ? inherited : stack.back();
    const std::string_view name = op.operator_name;
    if (is_painting(name)) {
      count += !covered;
    } else if (shows_text(name)) {
      facts.text_shown = true;
      count += !covered;
    } else if (name == "BI") {
      facts.image_painted = true;
      count += !covered;
    } else if (name == "BMC") {
      // Pushed even when the section covers nothing, so that its EMC removes this entry and not
      // the one of an outer section. Passing `covered` on keeps content tagged in plain sections
      // nested in a tagged one.
      stack.push_back(covered || (!op.operands.empty() && op.operands[0].is_name("Artifact")));
    } else if (name == "BDC") {
      stack.push_back(covered || marked(doc, op, properties));
    } else if (name == "EMC") {
      // An EMC without an open section is ignored, as pop_back on an empty vector is undefined.
      if (!stack.empty()) stack.pop_back();
    } else if (name == "Tf") {
      if (op.operands.empty()) continue;
      const auto font = op.operands[0].as_name();
      const cos::Object* entry = font ? fonts.get(*font) : nullptr;
      // Fonts are recorded by reference, which lets character_encoding judge a shared font once. A
      // font written directly into the resources has no reference and isn't recorded.
      if (const auto ref = entry ? entry->as_ref() : std::nullopt) facts.fonts[page].insert(*ref);
    } else if (name == "Do") {
      const std::optional<Drawn> xobject = drawn(doc, op, xobjects);
      if (!xobject) continue;
      const cos::ObjRef ref = xobject->ref;
      const cos::Stream* stream = xobject->object->as_stream();
      const auto subtype = stream ? stream->dict.name("Subtype") : std::nullopt;
      if (!subtype) continue;
      if (*subtype == "Image") {
        facts.image_painted = true;
        count += !covered;
      } else if (*subtype == "Form" && depth < kMaxFormDepth && !seen.contains(ref) && !budget.spent()) {
        auto form_bytes = tavrel::content::decode_within(*stream, budget);
        // Decoding draws on the budget as well. If that used it up, the form is left out.
        if (budget.spent()) continue;
        seen.insert(ref);
        cos::SharedObject held;
        const cos::Dict* own = resolved_dict(doc, stream->dict, "Resources", held);
        // A form without Resources of its own uses those of the stream that paints it. `held` and
        // `form_bytes` must outlive the call, since it works on views into them.
        content(form_bytes ? std::span<const std::uint8_t>(*form_bytes) : std::span<const std::uint8_t>(),
                own ? *own : resources, covered, depth + 1);
        // Removed again so that `seen` holds just the chain of open forms. A form painted twice in
        // a row is walked twice, and its untagged items count twice.
        seen.erase(ref);
      }
    }
  }
  // The test avoids creating an entry with a count of zero, because tagged_content takes any entry
  // in `untagged` to mean that untagged content exists.
  if (count > 0) facts.untagged[page] += count;
}

// Each page starts with a fresh budget, so a heavy page can't use up the share of the next. Facts
// are added to what earlier pages left, which is why the caller passes the same Scan for all of
// them.
void scan_page(const cos::Document& doc, const cos::Dict& page, std::uint32_t index, Scan& facts) {
  tavrel::content::PageBudget budget;
  const cos::Buffer bytes = alt::page_content(doc, page, budget);
  Walk walk{doc, facts, {}, index, budget};
  walk.content(bytes, Walk::sub(doc, page, "Resources"), false, 0);
}

namespace {

// The keys read from annotations by the rules below. A rule that needs another key must add it
// here, or it will find the entry missing in every annotation.
bool rule_key(std::string_view key) {
  return key == "Subtype" || key == "StructParent" || key == "T" || key == "Parent";
}

// The entries of the annotation's dictionary that the rules read, in their
// order; none when it is no dictionary. Read without keeping the object: a
// page may list hundreds of thousands, which the document's cache would
// otherwise hold until it closes.
std::optional<cos::Dict> rule_entries(const cos::Document& doc, cos::ObjRef ref) {
  if (std::optional<cos::Object> stored = doc.stored_entries(ref.num, rule_key))
    if (cos::Dict* d = stored->as_dict_mut()) return std::move(*d);
  // The way taken when no stored dictionary could be had: the object is resolved whole and the
  // wanted entries are copied out of it.
  const cos::SharedObject object = cos::resolve_unkept(doc, cos::Object(ref));
  const cos::Dict* d = object->dict_of();
  if (!d) return std::nullopt;
  cos::Dict kept;
  for (const auto& [key, value] : *d)
    if (rule_key(key)) kept.entries_mut().emplace_back(key, value);
  return kept;
}

}  // namespace

// Lists the annotations of a page with their reduced dictionaries. A missing Annots entry, or one
// that is no array, gives an empty list.
std::vector<Annotation> page_rule(const cos::Document& doc, const cos::Dict& page) {
  std::vector<Annotation> out;
  const cos::Object* entry = page.get("Annots");
  if (!entry) return out;
  const cos::SharedObject annots = cos::resolve_unkept(doc, *entry);
  const cos::Array* list = annots->as_array();
  if (!list) return out;
  for (const cos::Object& item : *list) {
    const auto ref = item.as_ref();
    // An annotation written directly into the array has no reference to look it up or report it
    // by, so it is passed over.
    if (!ref) continue;
    std::optional<cos::Dict> d = rule_entries(doc, *ref);
    // Popups are left out here, so none of the rules sees them. A page with nothing but popups
    // counts as having no annotations, also for the tab order.
    if (!d || d->name("Subtype") == "Popup") continue;
    // These lists live through the whole check, so spare capacity would add up on pages with very
    // many annotations.
    d->entries_mut().shrink_to_fit();
    out.push_back({*ref, std::move(*d)});
  }
  return out;
}

// A string of white space counts as missing, so a title of three blanks is reported just like no
// title.
std::optional<std::string> text_of(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  const cos::Object* entry = dict.get(key);
  if (!entry) return std::nullopt;
  const cos::SharedObject value = doc.resolve(*entry);
  const cos::PdfString* s = value->as_string();
  if (!s) return std::nullopt;
  const std::string text = s->to_text();
  const std::string_view trimmed = platform::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  // Copied because `trimmed` is a view into the local `text`.
  return std::string(trimmed);
}

std::vector<Finding> doc_finding(std::string_view message) { return {Finding{std::nullopt, std::string(message)}}; }

std::vector<Finding> tagged_content(const Scan& scan, bool has_root) {
  // Without a tag tree one finding stands for all pages, as a list by page would repeat the same
  // cause. A document without untagged items gets none, tag tree or not.
  if (!has_root && !scan.untagged.empty()) return doc_finding("The document isn't tagged, so none of its content is");
  std::vector<Finding> out;
  for (const auto& [page, count] : scan.untagged)
    out.push_back(
        {page, fmt::format("Page {}: {} untagged content item{}", page_number(page), count, count == 1 ? "" : "s")});
  return out;
}

// Serves three rules that split the annotations among them by subtype: Widget goes to the form
// fields, the listed media types to multimedia, and the rest, unknown subtypes included, to the
// general rule. A Link is thus judged once, under TaggedAnnotations. PrinterMark belongs to none
// of the three.
std::vector<Finding> untagged_annotations(Rule rule, const std::vector<CheckedPage>& pages, bool has_root) {
  static constexpr std::string_view kMultimedia[] = {"Screen", "3D", "RichMedia", "Movie", "Sound"};
  const auto multimedia = [](std::string_view s) {
    return std::find(std::begin(kMultimedia), std::end(kMultimedia), s) != std::end(kMultimedia);
  };
  std::vector<Finding> out;
  for (const CheckedPage& p : pages)
    for (const Annotation& a : p.annotations) {
      const auto subtype = a.dict().name("Subtype");
      bool looked_at = false;
      if (rule == Rule::TaggedMultimedia)
        looked_at = subtype && multimedia(*subtype);
      else if (rule == Rule::TaggedFormFields)
        looked_at = subtype == "Widget";
      else
        looked_at = !subtype || (*subtype != "Widget" && *subtype != "PrinterMark" && !multimedia(*subtype));
      // StructParent is the annotation's key into the tag tree, so it proves nothing when there is
      // no tree, and then each annotation looked at is reported.
      if (!looked_at || (has_root && a.dict().contains("StructParent"))) continue;
      const std::string label = subtype == "Widget" ? std::string("Form field")
                                : subtype           ? platform::utf8_lossy(*subtype) + " annotation"
                                                    : std::string("Unknown annotation");
      out.push_back({p.index, fmt::format("{} on page {} isn't tagged", label, page_number(p.index))});
    }
  return out;
}

// Pages without listed annotations are skipped, as they have nothing to tab through. A missing
// Tabs entry is reported like a wrong one.
std::vector<Finding> tab_order(const std::vector<CheckedPage>& pages) {
  std::vector<Finding> out;
  for (const CheckedPage& p : pages) {
    if (p.annotations.empty()) continue;
    const cos::Object* tabs = p.page->dict.get("Tabs");
    if (tabs && tabs->is_name("S")) continue;
    out.push_back({p.index, fmt::format("Page {} doesn't tab in structure order", page_number(p.index))});
  }
  return out;
}

std::vector<Finding> character_encoding(const cos::Document& doc, const Scan& scan) {
  std::vector<Finding> out;
  std::unordered_set<cos::ObjRef> judged;
  for (const auto& [page, fonts] : scan.fonts)
    for (const cos::ObjRef ref : fonts) {
      // A font used on several pages is judged once and reported with the page where it is met
      // first.
      if (!judged.insert(ref).second) continue;
      const cos::SharedObject object = doc.get(ref);
      const cos::Dict* font = object->dict_of();
      if (!font || maps_to_unicode(doc, *font)) continue;
      const auto base = font->name("BaseFont");
      out.push_back(
          {page, fmt::format("Font {} on page {} doesn't map its characters to Unicode",
                             base ? platform::utf8_lossy(*base) : std::string("(unnamed)"), page_number(page))});
    }
  return out;
}

// Reports form fields without a tooltip (TU), starting from the widgets on the checked pages.
std::vector<Finding> field_descriptions(const cos::Document& doc, const std::vector<CheckedPage>& pages) {
  constexpr int kMaxNameParts = 64;
  std::vector<Finding> out;
  std::unordered_set<cos::ObjRef> judged;
  for (const CheckedPage& p : pages)
    for (const Annotation& a : p.annotations) {
      if (a.dict().name("Subtype") != "Widget") continue;
      std::optional<cos::ObjRef> field;
      // A widget with a name of its own is the field itself. Otherwise it is one of the visible
      // parts of its parent, such as a button of a radio group. With neither T nor Parent there is
      // no field to judge.
      if (a.dict().contains("T"))
        field = a.ref;
      else
        field = a.dict().reference("Parent");
      // Widgets that share a field lead to one finding, on the page of the first.
      if (!field || !judged.insert(*field).second) continue;
      const cos::SharedObject object = doc.get(*field);
      const cos::Dict* d = object->dict_of();
      // Looks at the field alone: a description on one of its ancestors doesn't count. A field
      // that is no dictionary is treated as having none.
      if (text_of(doc, d ? *d : cos::Dict{}, "TU")) continue;
      std::vector<std::string> parts;
      std::optional<cos::ObjRef> at = field;
      // The limit also ends a Parent chain that loops back on itself. Levels without a name add no
      // part but still use up a step.
      for (int n = 0; n < kMaxNameParts && at; ++n) {
        const cos::SharedObject node = doc.get(*at);
        const cos::Dict* nd = node->dict_of();
        if (!nd) break;
        if (auto part = text_of(doc, *nd, "T")) parts.push_back(std::move(*part));
        at = nd->reference("Parent");
      }
      std::string name;
      // The parts were gathered from the field upwards, so they are joined backwards: "zip",
      // "address" and "form" become "form.address.zip".
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it != parts.rbegin()) name += '.';
        name += *it;
      }
      out.push_back(
          {p.index, fmt::format("Field \"{}\" on page {} has no description (tooltip)", name, page_number(p.index))});
    }
  return out;
}

}  // namespace content
}  // namespace tavrel::a11y
