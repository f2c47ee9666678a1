#include "xfdf/fdf.h"

#include <unordered_set>

#include <fmt/format.h>

#include "cos/writer.h"
#include "forms/field.h"
#include "forms/listing.h"
#include "kinds.h"
#include "model/page.h"

namespace tavrel::xfdf {
namespace {

std::string text_of(const cos::Object& object) {
  cos::Buffer out;
  cos::writer::serialize(object, out);
  return std::string(out.begin(), out.end());
}

void append_field(const forms::Field& field, std::string& root) {
  const std::vector<std::string>& values = field.value;
  cos::Object value;
  switch (field.kind) {
    case forms::FieldKind::PushButton:
    case forms::FieldKind::Signature: return;
    case forms::FieldKind::CheckBox:
    case forms::FieldKind::Radio:
      value = cos::Object(cos::Name(values.empty() ? std::string("Off") : forms::name_bytes(values.front())));
      break;
    case forms::FieldKind::List:
      if (values.size() >= 2) {
        cos::Array items;
        for (const auto& v : values) items.emplace_back(cos::PdfString::text(v));
        value = cos::Object(std::move(items));
        break;
      }
      [[fallthrough]];
    default: value = cos::Object(cos::PdfString::text(values.empty() ? std::string() : values.front()));
  }
  root += "<< /T ";
  root += pdf_string(field.name);
  root += " /V ";
  root += text_of(value);
  root += " >> ";
}

struct Kept {
  cos::Dict dict;
  std::size_t page = 0;
};

// The comments of the 17 kinds in page order, with a map from the reference
// each was reached through to its object number in the file (2 onward).
std::vector<Kept> collect(const cos::Document& doc, std::unordered_map<cos::ObjRef, std::uint32_t>& numbers) {
  std::vector<Kept> kept;
  const std::vector<model::Page> pages = model::pages(doc);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const cos::Object* value = pages[i].dict.get("Annots");
    if (value == nullptr) continue;
    const cos::SharedObject annots = doc.resolve(*value);
    const cos::Array* array = annots->as_array();
    if (array == nullptr) continue;
    for (const cos::Object& element : *array) {
      const auto ref = element.as_ref();
      const cos::SharedObject object = ref ? doc.get(ref->num) : std::make_shared<const cos::Object>(element);
      const cos::Dict* dict = object->dict_of();
      if (dict == nullptr) continue;
      const auto subtype = dict->name("Subtype");
      if (!subtype || !kind_of_subtype(*subtype)) continue;
      if (ref) numbers.emplace(*ref, static_cast<std::uint32_t>(kept.size() + 2));
      kept.push_back({*dict, i});
    }
  }
  return kept;
}

// The comment as the file carries it: links to the page, appearances,
// pop-ups, parents, files and sounds removed; every value made
// self-contained within the copy's bounds (an entry over them is left out);
// the reply link renumbered; the page index added.
cos::Dict comment_entry(const cos::Document& doc, Kept& kept,
                        const std::unordered_map<cos::ObjRef, std::uint32_t>& numbers) {
  cos::Dict dict = std::move(kept.dict);
  std::optional<std::uint32_t> parent;
  if (const cos::Object* irt = dict.get("IRT"))
    if (auto ref = irt->as_ref())
      if (auto found = numbers.find(*ref); found != numbers.end()) parent = found->second;
  for (const char* key : {"P", "AP", "Popup", "IRT", "Parent", "FS", "Sound"}) dict.remove(key);
  DeepCopy copier(doc);
  cos::Dict out;
  for (const auto& [key, value] : dict.entries()) {
    if (auto ref = value.as_ref(); ref && doc.get(*ref)->as_stream()) continue;
    const std::size_t before = copier.made();
    auto copied = copier.copy(value);
    if (!copied) {
      copier.rewind(before);
      continue;
    }
    out.set(key, std::move(*copied));
  }
  if (parent) out.set("IRT", cos::Object(cos::ObjRef{*parent, 0}));
  out.set("Page", cos::Object(static_cast<std::int64_t>(kept.page)));
  return out;
}

}  // namespace

std::string pdf_string(std::string_view text) { return text_of(cos::Object(cos::PdfString::text(text))); }

std::string export_fdf(const cos::Document& doc, bool comments, bool fields, std::string_view file_name) {
  std::string root = "<< /FDF << ";
  if (fields) {
    root += "/Fields [";
    for (const auto& field : forms::fields_with_adopted(doc).fields) append_field(field, root);
    root += "] ";
  }
  std::vector<cos::Dict> objects;
  if (comments) {
    std::unordered_map<cos::ObjRef, std::uint32_t> numbers;
    std::vector<Kept> kept = collect(doc, numbers);
    root += "/Annots [";
    for (std::size_t i = 0; i < kept.size(); ++i) {
      root += fmt::format("{} 0 R ", i + 2);
      objects.push_back(comment_entry(doc, kept[i], numbers));
    }
    root += "] ";
  }
  root += "/F " + pdf_string(file_name) + " >> >>";

  std::string out = "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  offsets.push_back(out.size());
  out += "1 0 obj\n" + root + "\nendobj\n";
  cos::Buffer body;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    body.clear();
    cos::writer::write_dict(objects[i], body);
    out += fmt::format("{} 0 obj\n", i + 2);
    out.append(body.begin(), body.end());
    out += "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
  for (const std::size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
  out += fmt::format("trailer\n<< /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", xref);
  return out;
}

DataResult<cos::Dict> fdf_body(const cos::Document& doc) {
  const cos::Object* root = doc.trailer().get("Root");
  const auto ref = root ? root->as_ref() : std::nullopt;
  if (!ref) return std::unexpected(DataError::unreadable("no /Root"));
  const cos::SharedObject catalog = doc.get(ref->num);
  static const cos::Dict kEmpty;
  const cos::Dict* entries = catalog->dict_of() ? catalog->dict_of() : &kEmpty;
  const cos::Object* fdf = entries->get("FDF");
  if (fdf == nullptr) return std::unexpected(DataError::not_data());
  const cos::SharedObject body = doc.resolve(*fdf);
  if (const cos::Dict* dict = body->dict_of()) return *dict;
  return std::unexpected(DataError::not_data());
}

namespace {

constexpr std::uint32_t kMaxFdfDepth = 32;

void walk(const cos::Document& doc, const cos::Array& items, const std::string& prefix, ValueList& out,
          std::uint32_t depth, std::unordered_set<std::uint32_t>& visited) {
  if (depth > kMaxFdfDepth) return;
  for (const cos::Object& item : items) {
    // A field listed twice, or in its own kids, is read the first time only:
    // a chain of "Kids [x x]" would otherwise double at every level.
    if (auto ref = item.as_ref(); ref && !visited.insert(ref->num).second) continue;
    const cos::SharedObject object = doc.resolve(item);
    const cos::Dict* dict = object->dict_of();
    if (dict == nullptr) continue;
    const cos::Object* t = dict->get("T");
    if (t == nullptr) continue;
    const cos::SharedObject title = doc.resolve(*t);
    const cos::PdfString* partial = title->as_string();
    if (partial == nullptr) continue;
    const std::string name = prefix.empty() ? partial->to_text() : prefix + "." + partial->to_text();
    if (const cos::Object* v = dict->get("V")) {
      const cos::SharedObject value = doc.resolve(*v);
      std::vector<std::string> texts;
      if (const cos::PdfString* s = value->as_string()) {
        texts.push_back(s->to_text());
      } else if (const auto n = value->as_name()) {
        texts.push_back(forms::name_text(*n));
      } else if (const cos::Array* array = value->as_array()) {
        for (const cos::Object& element : *array) {
          const cos::SharedObject resolved = doc.resolve(element);
          if (const cos::PdfString* s = resolved->as_string()) texts.push_back(s->to_text());
        }
      }
      out.emplace_back(name, std::move(texts));
    }
    if (const cos::Object* k = dict->get("Kids")) {
      const cos::SharedObject kids = doc.resolve(*k);
      if (const cos::Array* array = kids->as_array()) walk(doc, *array, name, out, depth + 1, visited);
    }
  }
}

}  // namespace

void walk_fdf(const cos::Document& doc, const cos::Array& items, std::string_view prefix, ValueList& out) {
  std::unordered_set<std::uint32_t> visited;
  walk(doc, items, std::string(prefix), out, 0, visited);
}

std::optional<cos::Object> DeepCopy::copy(const cos::Object& object, unsigned depth) {
  using Kind = cos::Object::Kind;
  if (object.kind() == Kind::Reference) {
    if (depth > kMaxCopyDepth) return ++made_ > limit_ ? std::nullopt : std::optional(cos::Object());
    const cos::ObjRef ref = *object.as_ref();
    if (auto found = copies_.find(ref.num); found != copies_.end()) {
      made_ += found->second.count;
      if (made_ > limit_) return std::nullopt;
      return found->second.object;
    }
    const std::size_t before = made_;
    const cos::SharedObject target = source_.get(ref.num);
    auto copied = copy(*target, depth + 1);
    if (!copied) return std::nullopt;
    copies_.emplace(ref.num, Copied{*copied, made_ - before});
    return copied;
  }
  if (++made_ > limit_) return std::nullopt;
  if (depth > kMaxCopyDepth) return cos::Object();
  switch (object.kind()) {
    case Kind::Stream: return cos::Object();
    case Kind::Array: {
      cos::Array out;
      out.reserve(object.as_array()->size());
      for (const cos::Object& element : *object.as_array()) {
        auto copied = copy(element, depth + 1);
        if (!copied) return std::nullopt;
        out.push_back(std::move(*copied));
      }
      return cos::Object(std::move(out));
    }
    case Kind::Dictionary: {
      cos::Dict out;
      for (const auto& [key, value] : *object.as_dict()) {
        auto copied = copy(value, depth + 1);
        if (!copied) return std::nullopt;
        out.set(key, std::move(*copied));
      }
      return cos::Object(std::move(out));
    }
    default: return object;
  }
}

}  // namespace tavrel::xfdf
