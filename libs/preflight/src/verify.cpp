// The checks of verification, the declared conformance and the readers they
// share with the conversion.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "model/page.h"
#include "platform/text.h"
#include "preflight/preflight.h"
#include "preflight/xmp.h"
#include "walk.h"

namespace tavrel::preflight {
namespace {

constexpr std::array<std::string_view, 5> kForbiddenAnnotations{"3D", "Sound", "Movie", "Screen", "RichMedia"};

std::string text_of(std::string_view bytes) { return platform::utf8_lossy(bytes); }

// The upper-case form of a text (full Unicode case mapping).
std::string upper(std::string_view utf8) {
  std::string out;
  for (char32_t c : platform::decode_utf8_lossy(utf8)) platform::append_upper(out, c);
  return out;
}

// Flags as an integer: an Integer, or a finite integral Real.
std::optional<std::int64_t> flags_of(const cos::Dict& d) {
  const cos::Object* f = d.get("F");
  return f ? f->as_int() : std::nullopt;
}

// Tells whether both sides of Rect are shorter than 1e-6, in whichever order the corners are
// given: [10 20 10 20] qualifies, [10 20 10 30] doesn't. A Rect that is missing, or that doesn't
// hold exactly four numbers, counts as not empty, so the annotation still needs an appearance.
bool zero_size(const cos::Document& doc, const cos::Dict& d) {
  const cos::Object* rect = d.get("Rect");
  if (!rect) return false;
  const cos::SharedObject resolved = doc.resolve(*rect);
  const cos::Array* a = resolved->as_array();
  if (!a) return false;
  std::vector<double> numbers;
  for (const cos::Object& element : *a) {
    const cos::SharedObject v = doc.resolve(element);
    if (v->kind() == cos::Object::Kind::Integer || v->kind() == cos::Object::Kind::Real)
      numbers.push_back(*v->as_f64());
  }
  if (numbers.size() != 4) return false;
  return std::abs(numbers[2] - numbers[0]) < 1e-6 && std::abs(numbers[3] - numbers[1]) < 1e-6;
}

// Tells whether the font's descriptor names a font program. A Type0 font has no descriptor of its
// own, so the first descendant font is looked at instead. A link missing on the way counts as not
// embedded.
bool embedded(const cos::Document& doc, const cos::Dict& font) {
  const cos::Dict* holder = &font;
  // Declared outside the block because `holder` points into this object after the block ends.
  cos::SharedObject descendant;
  if (font.name("Subtype") == "Type0") {
    const cos::Object* list = font.get("DescendantFonts");
    if (!list) return false;
    const cos::SharedObject fonts = doc.resolve(*list);
    const cos::Array* a = fonts->as_array();
    if (!a || a->empty()) return false;
    descendant = doc.resolve(a->front());
    holder = descendant->dict_of();
    if (!holder) return false;
  }
  const cos::Object* entry = holder->get("FontDescriptor");
  if (!entry) return false;
  const cos::SharedObject descriptor = doc.resolve(*entry);
  const cos::Dict* d = descriptor->dict_of();
  return d && (d->contains("FontFile") || d->contains("FontFile2") || d->contains("FontFile3"));
}

// Filter may be one name or an array of names; a single LZWDecode anywhere in the chain is enough.
bool uses_lzw(const cos::Document& doc, const cos::Dict& d) {
  const cos::Object* filter = d.get("Filter");
  if (!filter) return false;
  const cos::SharedObject f = doc.resolve(*filter);
  if (f->is_name("LZWDecode")) return true;
  if (const cos::Array* a = f->as_array())
    return std::any_of(a->begin(), a->end(), [](const cos::Object& e) { return e.is_name("LZWDecode"); });
  return false;
}

// One verification run over one document. `run` calls the groups of checks, which report through
// `add`, and the issues come out in the order they were found. It is meant for a single run, since
// `run` moves the result out and the caches stay filled.
class Checks {
 public:
  Checks(const cos::Document& doc, Level level) : doc_(doc), level_(level) {}

  std::vector<Issue> run() {
    const cos::Dict cat = catalog(doc_);
    metadata_checks();
    if (doc_.trailer().contains("Encrypt")) add("6.1.3", "The document is encrypted", true);
    const ObjectList list = objects(doc_);
    colour_checks(list);
    catalog_checks(cat);
    // Must come before the object checks: `page_of` builds its map from `pages_` once, and from an
    // empty list it would keep an empty map.
    pages_ = model::pages(doc_);
    // `i` counts from 0 and is stored that way in the issue; only the message counts from 1.
    for (std::size_t i = 0; i < pages_.size(); ++i)
      if (pages_[i].dict.contains("AA")) add("6.5.2", fmt::format("Page {} has additional actions", i + 1), true, i);
    for (const auto& [ref, object] : list)
      if (const cos::Dict* d = object->dict_of()) object_checks(ref, *object, *d);
    return std::move(issues_);
  }

 private:
  void add(std::string_view clause, std::string message, bool fixable, std::optional<std::size_t> page = {}) {
    // Repeats are dropped by clause, message and page, so ten unembedded font objects with one
    // BaseFont give one issue. The message is copied into the set here, before the next line moves
    // it away. When two reports match, the first one's `fixable` stays.
    if (!seen_.emplace(clause, message, page).second) return;
    issues_.push_back(Issue{page, std::move(message), clause, fixable});
  }

  void metadata_checks() {
    const std::optional<std::string> packet = metadata(doc_);
    // Without a packet the other metadata checks would only repeat the same finding, so one issue
    // is enough. A packet that can't be decoded within the bound ends up here too, as `metadata`
    // gives nothing for it.
    if (!packet) {
      add("6.6.2.1", "The document has no XMP metadata", true);
      return;
    }
    const auto part = xmp::value(*packet, "pdfaid:part");
    const auto conformance = xmp::value(*packet, "pdfaid:conformance");
    // The part is compared as text, so "2" matches where "02" wouldn't. The conformance letter is
    // accepted in either case.
    if (!part || *part != std::string(1, level_.part_digit()) || !conformance || upper(*conformance) != "B")
      add("6.6.4", fmt::format("The metadata doesn't identify the file as {}", level_.display()), true);
    // The titles are compared only when both exist. Each early return below means that there is no
    // title string in the information dictionary to compare with.
    const cos::Object* info = doc_.trailer().get("Info");
    if (!info) return;
    const cos::SharedObject info_dict = doc_.resolve(*info);
    const cos::Dict* d = info_dict->dict_of();
    if (!d) return;
    const cos::Object* title = d->get("Title");
    if (!title) return;
    const cos::SharedObject resolved = doc_.resolve(*title);
    const cos::PdfString* s = resolved->as_string();
    if (!s) return;
    const auto dc_title = xmp::value(*packet, "dc:title");
    if (dc_title && *dc_title != s->to_text())
      add("6.6.3", "The title in the metadata and the document information differ", true);
  }

  void colour_checks(const ObjectList& list) {
    const DeviceUse use = uses_device_colour(doc_, list);
    const IntentProfile intent = pdfa_intent_profile(doc_);
    if (intent.kind == IntentProfile::Kind::None) {
      // Without an intent, CMYK decides what can be fixed. A document with RGB alone gets one
      // fixable issue; one with RGB and CMYK gets two, neither of them fixable.
      if (use.gray || use.rgb || use.cmyk)
        add("6.2.3", "Device colour is used, but there is no PDF/A output intent", !use.cmyk);
      if (use.cmyk)
        add("6.2.4.3", "DeviceCMYK is used: it needs a CMYK output intent (not added automatically)", false);
      return;
    }
    // With an intent, a device space passes if the document supplies a default colour space for it
    // or if the profile has the matching number of components: 4 for CMYK, 3 for RGB. Gray isn't
    // tested here, so it is accepted with whatever intent was found.
    if (use.cmyk && !use.default_cmyk && !intent.has(4))
      add("6.2.4.3", "DeviceCMYK is used, but the PDF/A output intent isn't a CMYK profile", false);
    if (use.rgb && !use.default_rgb && !intent.has(3))
      add("6.2.4.3", "DeviceRGB is used, but the PDF/A output intent isn't an RGB profile", false);
  }

  void catalog_checks(const cos::Dict& cat) {
    if (cat.contains("AA")) add("6.5.2", "The document has additional actions (/AA)", true);
    if (const cos::Object* names = cat.get("Names")) {
      const cos::SharedObject n = doc_.resolve(*names);
      if (const cos::Dict* d = n->dict_of(); d && d->contains("JavaScript"))
        add("6.5.1", "The document has document-level JavaScript", true);
    }
    if (const cos::Object* form = cat.get("AcroForm")) {
      const cos::SharedObject f = doc_.resolve(*form);
      if (const cos::Dict* d = f->dict_of()) {
        const cos::Object* need = d->get("NeedAppearances");
        if (need && need->as_bool() == true)
          add("6.4.1", "The form asks viewers to make appearances (NeedAppearances)", true);
      }
    }
  }

  // The page listing an annotation: the first whose Annots holds a direct
  // reference to it. Built on first use, once.
  std::optional<std::size_t> page_of(cos::ObjRef ref) {
    // The optional tells "not built yet" from "built, but no page lists annotations", so a
    // document without annotations isn't walked again for each object.
    if (!annotation_pages_) {
      // `emplace` leaves an existing key alone, which is what makes the first page win when
      // several list the same annotation. Annotations written directly in the array have no
      // reference and get no entry.
      annotation_pages_.emplace();
      for (std::size_t i = 0; i < pages_.size(); ++i) {
        const cos::Object* annots = pages_[i].dict.get("Annots");
        if (!annots) continue;
        const cos::SharedObject a = doc_.resolve(*annots);
        if (const cos::Array* list = a->as_array())
          for (const cos::Object& e : *list)
            if (auto r = e.as_ref()) annotation_pages_->emplace(std::pair{r->num, r->gen}, i);
      }
    }
    // An annotation that no page lists is still checked; its issues then carry no page.
    auto it = annotation_pages_->find({ref.num, ref.gen});
    if (it == annotation_pages_->end()) return std::nullopt;
    return it->second;
  }

  // Runs on each object whose dictionary can be had, whatever the object turns out to be. The
  // groups aren't exclusive: one dictionary may be an annotation and a form field at once, and may
  // raise issues as both.
  void object_checks(cos::ObjRef ref, const cos::Object& object, const cos::Dict& d) {
    const std::optional<std::string_view> type = d.name("Type");
    // 7a: actions; structure elements carry S, P and K and are left alone.
    if (const auto s = d.name("S"); s && is_forbidden_action(*s) && is_action(d))
      add("6.5.1", fmt::format("A {} action isn't allowed", text_of(*s)), true);
    // 7b: annotations.
    const std::optional<std::string_view> subtype = d.name("Subtype");
    // Type is optional in an annotation, so a dictionary without it is taken for one when it has
    // Subtype, Rect and P together.
    if (type == "Annot" || (subtype && d.contains("Rect") && d.contains("P"))) {
      const std::string sub = subtype ? text_of(*subtype) : std::string();
      const std::optional<std::size_t> page = page_of(ref);
      if (std::find(kForbiddenAnnotations.begin(), kForbiddenAnnotations.end(), sub) != kForbiddenAnnotations.end()) {
        add("6.3.1", fmt::format("{} annotations aren't allowed", sub), true, page);
        // A forbidden annotation has to go as a whole, so its flags, appearance and actions aren't
        // reported as well.
        return;
      }
      if (sub != "Popup") {
        const auto flags = flags_of(d);
        // The mask picks Invisible (1), Hidden (2), Print (4) and NoView (32), of which only Print
        // may be set. Flags 68, Print with ReadOnly, give 4 and pass; 6, Print with Hidden, gives
        // 6 and fails. Missing flags fail too, as Print isn't set.
        if (!flags || (*flags & 0x27) != 4)
          add("6.3.2", fmt::format("A {} annotation isn't set to print, or is hidden", sub), true, page);
      }
      // Only a normal appearance, N, counts; an AP dictionary with just a rollover or down
      // appearance doesn't.
      bool appearance = false;
      if (const cos::Object* ap = d.get("AP")) {
        const cos::SharedObject a = doc_.resolve(*ap);
        const cos::Dict* ad = a->dict_of();
        appearance = ad && ad->contains("N");
      }
      // Popups, links and annotations with an empty rectangle may do without an appearance. The
      // issue isn't fixable, unlike the flags above.
      if (!appearance && sub != "Popup" && sub != "Link" && !zero_size(doc_, d))
        add("6.3.3", fmt::format("A {} annotation has no appearance stream", sub), false, page);
      if (d.contains("AA")) add("6.5.2", fmt::format("A {} annotation has additional actions", sub), true, page);
    }
    // 7c: form fields.
    if (d.contains("FT") && d.contains("AA") && type != "Annot")
      add("6.5.2", "A form field has additional actions", true);
    // 7d: fonts.
    if ((type == "Font" || (d.contains("BaseFont") && subtype)) && subtype != "Type3" && !embedded(doc_, d)) {
      const auto base = d.name("BaseFont");
      add("6.2.11.4", fmt::format("The font {} isn't embedded", base ? text_of(*base) : "a font"), false);
    }
    // 7e: streams.
    if (object.as_stream()) {
      if (uses_lzw(doc_, d)) add("6.1.7.2", "A stream uses LZW compression", false);
      // In a stream dictionary F is a file specification, not the flags it means in an annotation.
      // Its data would then lie outside the document.
      if (d.contains("F") || d.contains("FFilter")) add("6.1.7.1", "A stream refers to an external file", false);
      if (subtype == "Image") {
        const cos::Object* interpolate = d.get("Interpolate");
        if (interpolate && interpolate->as_bool() == true) add("6.2.8", "An image asks to be interpolated", true);
        if (d.contains("Alternates") || d.contains("OPI"))
          add("6.2.8", "An image has alternates or OPI information", true);
      }
      if (subtype == "PS") add("6.2.9", "PostScript XObjects aren't allowed", false);
    }
    // 7f: embedded files.
    if (type == "Filespec" && d.contains("EF")) {
      // The level decides which rule applies: for A2b an embedded file is reported whether or not
      // it has AFRelationship, and this can't be fixed. For A3b only a missing AFRelationship is
      // reported, and that can.
      if (level_ == Level::A2b)
        add("6.8", "Embedded files must be PDF/A files themselves (use PDF/A-3 for others)", false);
      else if (!d.contains("AFRelationship"))
        add("6.8", "An embedded file has no AFRelationship", true);
    }
  }

  // Held by reference, so the document must outlive the checks.
  const cos::Document& doc_;
  Level level_;
  std::vector<model::Page> pages_;
  // Keyed by object and generation number, with page indexes from 0; empty until `page_of` is
  // first called.
  std::optional<std::map<std::pair<std::uint32_t, std::uint16_t>, std::size_t>> annotation_pages_;
  std::vector<Issue> issues_;
  // The clause is a view, not a copy, so callers of `add` must pass text that outlives the run;
  // here they pass literals.
  std::set<std::tuple<std::string_view, std::string, std::optional<std::size_t>>> seen_;
};

}  // namespace

// Accepts loose spellings by dropping spaces, hyphens and slashes and ignoring ASCII case.
// "PDF/A-2b" becomes "pdfa2b", and "2b" and "A-2B" lead to the same level. The closing b is
// required: "PDF/A-2" gives nothing.
std::optional<Level> Level::from_id(std::string_view id) {
  std::string normal;
  for (char c : id)
    if (c != ' ' && c != '-' && c != '/') normal.push_back(platform::ascii_lower(c));
  for (const Level level : {Level(A2b), Level(A3b)}) {
    const char digit = level.part_digit();
    for (std::string_view prefix : {"", "a", "pdfa"})
      if (normal == fmt::format("{}{}b", prefix, digit)) return level;
  }
  return std::nullopt;
}

std::string_view Level::display() const { return value_ == A2b ? "PDF/A-2b" : "PDF/A-3b"; }

// Gives a copy, so callers must keep it in a variable while they use pointers obtained from its
// `get`. A Root that is missing, isn't a reference or doesn't lead to a dictionary gives an empty
// dictionary, in which later lookups simply find nothing.
cos::Dict catalog(const cos::Document& doc) {
  const cos::Object* root = doc.trailer().get("Root");
  if (!root || !root->as_ref()) return {};
  const cos::SharedObject object = doc.get(root->as_ref()->num);
  const cos::Dict* d = object->dict_of();
  return d ? *d : cos::Dict{};
}

std::optional<std::string> metadata(const cos::Document& doc) {
  const cos::Dict cat = catalog(doc);
  const cos::Object* entry = cat.get("Metadata");
  if (!entry) return std::nullopt;
  const cos::SharedObject object = doc.resolve(*entry);
  const cos::Stream* stream = object->as_stream();
  if (!stream) return std::nullopt;
  // The bound caps how much a compressed stream may expand to. Exceeding it gives the same answer
  // as having no metadata.
  auto data = stream->decoded_within(kDecodeBound);
  if (!data) return std::nullopt;
  return platform::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

ObjectList objects(const cos::Document& doc) {
  ObjectList list;
  for (std::uint32_t num : doc.object_numbers()) {
    const cos::ObjRef ref{num, doc.generation(num)};
    list.emplace_back(ref, doc.get(num));
  }
  return list;
}

// The first intent with S GTS_PDFA1 and a DestOutputProfile decides; later ones aren't looked at.
// None means that no such intent exists, Unknown that there is one whose colour space can't be
// told. The difference matters to `colour_checks`, which reports device colour in general only for
// None.
IntentProfile pdfa_intent_profile(const cos::Document& doc) {
  const cos::Dict cat = catalog(doc);
  const cos::Object* entry = cat.get("OutputIntents");
  if (!entry) return {};
  const cos::SharedObject intents = doc.resolve(*entry);
  const cos::Array* list = intents->as_array();
  if (!list) return {};
  for (const cos::Object& element : *list) {
    const cos::SharedObject intent = doc.resolve(element);
    const cos::Dict* d = intent->dict_of();
    if (!d) continue;
    const cos::Object* s = d->get("S");
    const cos::Object* profile = d->get("DestOutputProfile");
    if (!s || !s->is_name("GTS_PDFA1") || !profile) continue;
    const cos::SharedObject p = doc.resolve(*profile);
    const cos::Stream* stream = p->as_stream();
    IntentProfile unknown{IntentProfile::Kind::Unknown, 0};
    if (!stream) return unknown;
    // N, the number of components, is preferred because it needs no decoding. If it is missing or
    // not an integer, the profile itself is asked.
    if (const cos::Object* n = stream->dict.get("N")) {
      if (auto i = n->as_int()) return {IntentProfile::Kind::Components, *i};
    }
    auto data = stream->decoded_within(kDecodeBound);
    // An ICC header holds the colour space signature in bytes 16 to 19, so at least 20 bytes are
    // needed. The profile from `icc::srgb` has "RGB " there and would give 3.
    if (!data || data->size() < 20) return unknown;
    const std::string_view space(reinterpret_cast<const char*>(data->data()) + 16, 4);
    if (space == "CMYK") return {IntentProfile::Kind::Components, 4};
    if (space == "RGB ") return {IntentProfile::Kind::Components, 3};
    if (space == "GRAY") return {IntentProfile::Kind::Components, 1};
    return unknown;
  }
  return {};
}

// Judges a value that is already known to stand where an action belongs, so `is_action` isn't
// asked, unlike in `object_checks`. A value that resolves to null counts as forbidden; one that
// isn't a dictionary, or has no name in S, doesn't.
bool forbidden(const cos::Document& doc, const cos::Object& value) {
  const cos::SharedObject action = doc.resolve(value);
  if (action->is_null()) return true;
  const cos::Dict* d = action->as_dict();
  if (!d) return false;
  const cos::Object* s = d->get("S");
  return s && s->as_name() && is_forbidden_action(*s->as_name());
}

std::vector<Issue> verify(const cos::Document& doc, Level level) { return Checks(doc, level).run(); }

// Reports what the document claims about itself without checking it. The PDF/A and PDF/UA claims
// are read independently, so either may be present alone.
Declared declared(const cos::Document& doc) {
  Declared out;
  if (const std::optional<std::string> packet = metadata(doc)) {
    if (const auto part = xmp::value(*packet, "pdfaid:part"))
      if (const auto n = xmp::small_number(*part)) {
        const auto conformance = xmp::value(*packet, "pdfaid:conformance");
        // A part number without a conformance still counts as a claim, with an empty letter. A
        // part that isn't a number from 0 to 255 leaves the claim out.
        out.pdfa.emplace(*n, conformance ? upper(*conformance) : std::string());
      }
    if (const auto part = xmp::value(*packet, "pdfuaid:part")) out.pdfua = xmp::small_number(*part);
  }
  const cos::Dict cat = catalog(doc);
  const cos::Object* entry = cat.get("OutputIntents");
  if (!entry) return out;
  const cos::SharedObject intents = doc.resolve(*entry);
  if (const cos::Array* list = intents->as_array()) {
    for (const cos::Object& element : *list) {
      const cos::SharedObject intent = doc.resolve(element);
      const cos::Dict* d = intent->dict_of();
      if (!d) continue;
      std::string id;
      if (const cos::Object* c = d->get("OutputConditionIdentifier")) {
        const cos::SharedObject value = doc.resolve(*c);
        if (const cos::PdfString* s = value->as_string()) id = s->to_text();
      }
      // Each intent that is a dictionary adds one entry, whatever its S. One without a string
      // identifier adds an empty text, so the number of entries still tells the number of such
      // intents.
      out.output_intents.push_back(std::move(id));
    }
  }
  return out;
}

}  // namespace tavrel::preflight
