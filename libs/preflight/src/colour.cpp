// Which device colour spaces a document paints with. Content is read as
// content (page contents, forms, tiling patterns and appearances), never as
// loose tokens of arbitrary streams; images and shadings are judged by their
// colour spaces, through Indexed bases and Separation and DeviceN
// alternates.
#include <set>

#include "content/budget.h"
#include "content/op.h"
#include "model/page.h"
#include "preflight/preflight.h"

namespace tavrel::preflight {
namespace {

// Colour spaces nest (Indexed over Separation over ...) only a few levels.
constexpr int kMaxSpaceDepth = 8;

class Colours {
 public:
  Colours(const cos::Document& doc, DeviceUse& use) : doc_(doc), use_(use) {}

  bool all_devices() const { return use_.gray && use_.rgb && use_.cmyk; }

  // A colour space value; names other than the device families are looked up
  // in `spaces` (a resource dictionary's ColorSpace). `abbreviated` admits
  // the short names of inline images.
  void space(const cos::Object& value, const cos::Dict* spaces, bool abbreviated, int depth = 0) {
    if (depth > kMaxSpaceDepth) return;
    const cos::SharedObject v = doc_.resolve(value);
    if (auto name = v->as_name()) {
      if (*name == "DeviceGray" || (abbreviated && *name == "G"))
        use_.gray = true;
      else if (*name == "DeviceRGB" || (abbreviated && *name == "RGB"))
        use_.rgb = true;
      else if (*name == "DeviceCMYK" || (abbreviated && *name == "CMYK"))
        use_.cmyk = true;
      else if (spaces)
        if (const cos::Object* named = spaces->get(*name)) space(*named, nullptr, false, depth + 1);
      return;
    }
    const cos::Array* a = v->as_array();
    if (!a || a->empty()) return;
    const auto family = (*a)[0].as_name();
    if (!family) return;
    // Indexed and Pattern name their base second, Separation and DeviceN
    // their alternate third.
    if ((*family == "Indexed" || (abbreviated && *family == "I") || *family == "Pattern") && a->size() > 1)
      space((*a)[1], spaces, abbreviated, depth + 1);
    else if ((*family == "Separation" || *family == "DeviceN") && a->size() > 2)
      space((*a)[2], spaces, false, depth + 1);
  }

  // The colour spaces of an image's or shading's dictionary.
  void space_of(const cos::Dict& d) {
    if (const cos::Object* cs = d.get("ColorSpace")) space(*cs, nullptr, false);
  }

  // The shadings a resource dictionary holds directly or through its
  // shading patterns (indirect ones are objects of the list themselves).
  void resource_shadings(const cos::Dict& resources) {
    for (std::string_view category : {"Shading", "Pattern"}) {
      const cos::Object* entry = resources.get(category);
      if (!entry) continue;
      const cos::SharedObject table = doc_.resolve(*entry);
      const cos::Dict* d = table->dict_of();
      if (!d) continue;
      for (const auto& [key, value] : *d) {
        if (value.as_ref()) continue;
        const cos::Dict* item = value.dict_of();
        if (!item) continue;
        if (category == "Shading") {
          space_of(*item);
        } else if (const cos::Object* shading = item->get("Shading"); shading && !shading->as_ref()) {
          if (const cos::Dict* s = shading->dict_of()) space_of(*s);
        }
      }
    }
  }

  // One content stream, or the several of a page, read within one budget.
  void content(const std::vector<const cos::Stream*>& streams, const cos::Dict* resources) {
    content::PageBudget budget;
    const cos::Dict* spaces = nullptr;
    cos::SharedObject spaces_object;
    if (resources)
      if (const cos::Object* cs = resources->get("ColorSpace")) {
        spaces_object = doc_.resolve(*cs);
        spaces = spaces_object->dict_of();
      }
    for (const cos::Stream* stream : streams) {
      if (all_devices()) return;
      auto bytes = content::decode_within(*stream, budget);
      if (!bytes) continue;
      const content::Parsed parsed = content::parse(content::ByteSpan(*bytes), budget.operations_left());
      if (!budget.spend_operations(parsed.ops.size())) return;
      for (const content::Op& op : parsed.ops) ops(op, spaces);
    }
  }

 private:
  void ops(const content::Op& op, const cos::Dict* spaces) {
    const std::string& o = op.operator_name;
    if (o == "g" || o == "G") {
      use_.gray = true;
    } else if (o == "rg" || o == "RG") {
      use_.rgb = true;
    } else if (o == "k" || o == "K") {
      use_.cmyk = true;
    } else if ((o == "cs" || o == "CS") && !op.operands.empty()) {
      space(op.operands.back(), spaces, false);
    } else if (op.inline_image) {
      const cos::Dict& d = op.inline_image->dict;
      const cos::Object* cs = d.get("CS");
      if (!cs) cs = d.get("ColorSpace");
      if (cs) space(*cs, spaces, true);
    }
  }

  const cos::Document& doc_;
  DeviceUse& use_;
};

void default_spaces(const cos::Document& doc, const cos::Dict& d, DeviceUse& use) {
  const cos::Object* cs = d.get("ColorSpace");
  if (!cs) return;
  const cos::SharedObject spaces = doc.resolve(*cs);
  if (const cos::Dict* s = spaces->dict_of()) {
    if (s->contains("DefaultRGB")) use.default_rgb = true;
    if (s->contains("DefaultCMYK")) use.default_cmyk = true;
  }
}

// The appearance streams of an annotation dictionary: AP's N, R and D, each
// a stream or a dictionary of streams.
void appearance_streams(const cos::Document& doc, const cos::Dict& d, std::set<std::uint32_t>& out) {
  const cos::Object* ap = d.get("AP");
  if (!ap) return;
  const cos::SharedObject appearances = doc.resolve(*ap);
  const cos::Dict* a = appearances->dict_of();
  if (!a) return;
  for (std::string_view key : {"N", "R", "D"}) {
    const cos::Object* entry = a->get(key);
    if (!entry) continue;
    if (auto ref = entry->as_ref()) {
      out.insert(ref->num);
      const cos::SharedObject states = doc.get(*ref);
      if (states->as_stream()) continue;
      if (const cos::Dict* s = states->as_dict())
        for (const auto& [state, value] : *s)
          if (auto r = value.as_ref()) out.insert(r->num);
    } else if (const cos::Dict* s = entry->as_dict()) {
      for (const auto& [state, value] : *s)
        if (auto r = value.as_ref()) out.insert(r->num);
    }
  }
}

}  // namespace

DeviceUse uses_device_colour(const cos::Document& doc, const ObjectList& objects) {
  DeviceUse use;
  Colours colours(doc, use);
  // The streams read as content besides the pages': forms, tiling patterns
  // and appearances, each read once with its own resources.
  std::set<std::uint32_t> contents;
  for (const auto& [ref, object] : objects) {
    const cos::Dict* d = object->dict_of();
    if (!d) continue;
    default_spaces(doc, *d, use);
    if (const cos::Object* r = d->get("Resources")) {
      const cos::SharedObject resources = doc.resolve(*r);
      if (const cos::Dict* rd = resources->dict_of()) {
        default_spaces(doc, *rd, use);
        colours.resource_shadings(*rd);
      }
    }
    colours.space_of(*d);
    if (object->as_stream() && (d->name("Subtype") == "Form" || d->integer("PatternType") == 1))
      contents.insert(ref.num);
    if (d->name("Type") == "Annot" || d->contains("AP")) appearance_streams(doc, *d, contents);
  }
  if (colours.all_devices()) return use;
  for (const model::Page& page : model::pages(doc)) {
    if (colours.all_devices()) return use;
    const cos::Object* c = page.dict.get("Contents");
    if (!c) continue;
    std::vector<cos::SharedObject> held;
    std::vector<const cos::Stream*> streams;
    const cos::SharedObject value = doc.resolve(*c);
    if (value->as_stream()) {
      held.push_back(value);
    } else if (const cos::Array* list = value->as_array()) {
      for (const cos::Object& e : *list) held.push_back(doc.resolve(e));
    }
    for (const cos::SharedObject& h : held)
      if (const cos::Stream* s = h->as_stream()) streams.push_back(s);
    const cos::Object* r = page.dict.get("Resources");
    const cos::SharedObject resources = r ? doc.resolve(*r) : nullptr;
    colours.content(streams, resources ? resources->dict_of() : nullptr);
  }
  for (std::uint32_t num : contents) {
    if (colours.all_devices()) break;
    const cos::SharedObject object = doc.get(num);
    const cos::Stream* s = object->as_stream();
    if (!s) continue;
    const cos::Object* r = s->dict.get("Resources");
    const cos::SharedObject resources = r ? doc.resolve(*r) : nullptr;
    colours.content({s}, resources ? resources->dict_of() : nullptr);
  }
  return use;
}

}  // namespace tavrel::preflight
