// The conversion towards a PDF/A level: what verification marks fixable is
// repaired, an sRGB output intent and the XMP identification are added, and
// the result is verified again.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "model/page.h"
#include "preflight/icc.h"
#include "preflight/preflight.h"
#include "preflight/xmp.h"
#include "walk.h"

namespace tavrel::preflight {
namespace {

constexpr std::array<std::string_view, 5> kMultimedia{"3D", "Sound", "Movie", "Screen", "RichMedia"};

struct Counts {
  std::size_t actions = 0;
  std::size_t printing = 0;
  std::size_t images = 0;
  std::size_t multimedia = 0;
  std::size_t files = 0;
};

cos::ObjRef ref_to(std::uint32_t num) { return cos::ObjRef{num, 0}; }

// Document information keys with their XMP lines, in packet order.
struct InfoLine {
  std::string_view key;
  std::string_view format;
  bool date;
};
constexpr std::array<InfoLine, 8> kInfoLines{{
    {"Title", "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">{}</rdf:li></rdf:Alt></dc:title>\n", false},
    {"Author", "   <dc:creator><rdf:Seq><rdf:li>{}</rdf:li></rdf:Seq></dc:creator>\n", false},
    {"Subject", "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">{}</rdf:li></rdf:Alt></dc:description>\n",
     false},
    {"Keywords", "   <pdf:Keywords>{}</pdf:Keywords>\n", false},
    {"Producer", "   <pdf:Producer>{}</pdf:Producer>\n", false},
    {"Creator", "   <xmp:CreatorTool>{}</xmp:CreatorTool>\n", false},
    {"CreationDate", "   <xmp:CreateDate>{}</xmp:CreateDate>\n", true},
    {"ModDate", "   <xmp:ModifyDate>{}</xmp:ModifyDate>\n", true},
}};

// Sets text entries of the document information dictionary.
void set_info(cos::Document& doc, const std::vector<std::pair<std::string_view, std::string>>& changes) {
  if (changes.empty()) return;
  const auto apply = [&](cos::Dict& d) {
    for (const auto& [key, text] : changes) d.set(key, cos::Object(cos::PdfString::text(text)));
  };
  const cos::Object* info = doc.trailer().get("Info");
  if (info && info->as_ref()) {
    (void)doc.update_dict(info->as_ref()->num, info->as_ref()->gen, apply);
  } else if (cos::Object* direct = doc.trailer_mut().get_mut("Info"); direct && direct->as_dict_mut()) {
    apply(*direct->as_dict_mut());
  }
}

// The information lines of the packet. Texts are written as the packet can
// hold them, and the information dictionary is given the same text where it
// differed, so that the two agree.
std::string info_lines(cos::Document& doc) {
  std::string lines;
  std::vector<std::pair<std::string_view, std::string>> changes;
  for (const InfoLine& line : kInfoLines) {
    const std::optional<std::string> text = xmp::info(doc, line.key);
    if (!text) continue;
    if (line.date) {
      if (auto iso = xmp::iso_date(*text)) lines += fmt::format(fmt::runtime(line.format), *iso);
      continue;
    }
    std::string written = xmp::clean(*text);
    if (written.empty()) continue;
    lines += fmt::format(fmt::runtime(line.format), xmp::esc(written));
    if (written != *text) changes.emplace_back(line.key, std::move(written));
  }
  set_info(doc, changes);
  return lines;
}

// The catalog copy written back into the Root object.
cos::CosResult<void> store_catalog(cos::Document& doc, cos::ObjRef root, const cos::Dict& copy) {
  return doc.update_dict(root.num, root.gen, [&](cos::Dict& d) { d = copy; });
}

// Removes AA and a forbidden A from a copy of an annotation's or field's
// entries; whether either went.
bool drop_actions(const cos::Document& doc, cos::Dict& d) {
  bool changed = d.remove("AA").has_value();
  if (const cos::Object* a = d.get("A"); a && forbidden(doc, *a)) {
    d.remove("A");
    changed = true;
  }
  return changed;
}

cos::CosResult<void> unlink_annotation(cos::Document& doc, const std::vector<model::Page>& pages, cos::ObjRef annot) {
  const auto same = [&](const cos::Object& e) {
    auto r = e.as_ref();
    return r && r->num == annot.num && r->gen == annot.gen;
  };
  for (const model::Page& page : pages) {
    const cos::SharedObject current = doc.get(page.id);
    const cos::Dict* d = current->dict_of();
    if (!d) return std::unexpected(cos::CosError::not_dictionary(page.id));
    const cos::Object* annots = d->get("Annots");
    if (!annots) continue;
    const cos::SharedObject list = doc.resolve(*annots);
    const cos::Array* a = list->as_array();
    if (!a || std::none_of(a->begin(), a->end(), same)) continue;
    cos::Array kept;
    for (const cos::Object& e : *a)
      if (!same(e)) kept.push_back(e);
    if (auto stored = doc.update_dict(page.id.num, page.id.gen, [&](cos::Dict& p) { p.set("Annots", kept); }); !stored)
      return stored;
  }
  return {};
}

// Step 11: annotations, fields, images and embedded files.
cos::CosResult<void> repair_objects(cos::Document& doc, Level level, Counts& counts) {
  const std::vector<model::Page> pages = model::pages(doc);
  for (const auto& [ref, object] : objects(doc)) {
    const cos::Dict* d = object->dict_of();
    if (!d) continue;
    const auto type = d->name("Type");
    const auto sub = d->name("Subtype");
    if (type == "Annot" && sub && std::find(kMultimedia.begin(), kMultimedia.end(), *sub) != kMultimedia.end()) {
      if (auto unlinked = unlink_annotation(doc, pages, ref); !unlinked) return unlinked;
      // Nothing refers to it from a page any more; as an object it would
      // still be found, so it goes as forbidden actions do.
      doc.set(ref.num, ref.gen, cos::Object());
      ++counts.multimedia;
      continue;
    }
    if (type == "Annot" && object->as_dict()) {
      cos::Dict copy = *d;
      bool changed = false;
      if (drop_actions(doc, copy)) {
        ++counts.actions;
        changed = true;
      }
      if (sub != "Popup") {
        const std::int64_t flags = copy.integer("F").value_or(0);
        const std::int64_t wanted = (flags & ~std::int64_t{0x27}) | 4;
        if (wanted != flags) {
          copy.set("F", cos::Object(wanted));
          ++counts.printing;
          changed = true;
        }
      }
      if (changed) doc.set(ref.num, ref.gen, std::move(copy));
      continue;
    }
    if (object->as_dict() && d->contains("FT")) {
      cos::Dict copy = *d;
      if (drop_actions(doc, copy)) {
        doc.set(ref.num, ref.gen, std::move(copy));
        ++counts.actions;
      }
      continue;
    }
    if (const cos::Stream* stream = object->as_stream(); stream && sub == "Image") {
      cos::Dict copy = stream->dict;
      bool changed = false;
      if (const cos::Object* i = copy.get("Interpolate"); i && i->as_bool() == true) {
        copy.set("Interpolate", cos::Object(false));
        changed = true;
      }
      for (std::string_view key : {"Alternates", "OPI"})
        if (copy.remove(key)) changed = true;
      if (changed) {
        doc.set(ref.num, ref.gen, cos::Stream{std::move(copy), stream->data});
        ++counts.images;
      }
      continue;
    }
    if (level == Level::A3b && type == "Filespec" && d->contains("EF") && !d->contains("AFRelationship")) {
      if (auto stored = doc.update_dict(
              ref.num, ref.gen, [](cos::Dict& f) { f.set("AFRelationship", cos::Object::name("Unspecified")); });
          !stored)
        return stored;
      ++counts.files;
    }
  }
  return {};
}

}  // namespace

cos::CosResult<Report> convert(cos::Document& doc, Level level) {
  Report report;
  Counts counts;
  std::vector<std::string>& fixed = report.fixed;
  // 1. Encryption goes before anything needs the catalog.
  if (doc.trailer().contains("Encrypt")) {
    doc.remove_encryption();
    fixed.emplace_back("Removed encryption");
  }
  // 2. The catalog, worked on as a copy.
  const cos::Object* root_entry = doc.trailer().get("Root");
  if (!root_entry || !root_entry->as_ref()) return std::unexpected(cos::CosError::syntax(0, "no catalog"));
  const cos::ObjRef root = *root_entry->as_ref();
  cos::Dict cat = catalog(doc);
  // 3. Document additional actions.
  if (cat.remove("AA")) fixed.emplace_back("Removed the document's additional actions");
  // 4. The open action, when it is a forbidden action.
  if (const cos::Object* open = cat.get("OpenAction")) {
    const cos::SharedObject action = doc.resolve(*open);
    if (action->as_dict() && forbidden(doc, *action)) {
      cat.remove("OpenAction");
      fixed.emplace_back("Removed the open action");
    }
  }
  // 5. Document JavaScript.
  if (const cos::Object* names = cat.get("Names")) {
    const cos::SharedObject n = doc.resolve(*names);
    if (const cos::Dict* nd = n->dict_of()) {
      cos::Dict copy = *nd;
      if (copy.remove("JavaScript")) {
        cat.set("Names", cos::Object(std::move(copy)));
        fixed.emplace_back("Removed document-level JavaScript");
      }
    }
  }
  // 6. NeedAppearances.
  if (cos::Object* form = cat.get_mut("AcroForm")) {
    if (auto ref = form->as_ref()) {
      bool had = false;
      if (auto stored =
              doc.update_dict(ref->num, ref->gen, [&](cos::Dict& f) { had = f.remove("NeedAppearances").has_value(); });
          !stored)
        return std::unexpected(stored.error());
      if (had) fixed.emplace_back("Cleared NeedAppearances");
    } else if (cos::Dict* fd = form->as_dict_mut()) {
      if (fd->remove("NeedAppearances")) fixed.emplace_back("Cleared NeedAppearances");
    }
  }
  // 7. An sRGB output intent, unless there is a PDF/A one or DeviceCMYK is
  // used (which sRGB cannot serve).
  if (pdfa_intent_profile(doc).kind == IntentProfile::Kind::None && !uses_device_colour(doc, objects(doc)).cmyk) {
    const icc::Bytes profile = icc::srgb();
    const std::uint32_t profile_num =
        doc.add(cos::Object(cos::Stream::flate(cos::Dict{{"N", cos::Object(3)}}, profile)));
    cos::Dict intent{
        {"Type", cos::Object::name("OutputIntent")},
        {"S", cos::Object::name("GTS_PDFA1")},
        {"OutputConditionIdentifier", cos::Object(cos::PdfString::text("sRGB IEC61966-2.1"))},
        {"Info", cos::Object(cos::PdfString::text("sRGB IEC61966-2.1"))},
        {"DestOutputProfile", cos::Object(ref_to(profile_num))},
    };
    cos::Array intents;
    if (const cos::Object* existing = cat.get("OutputIntents")) {
      const cos::SharedObject list = doc.resolve(*existing);
      if (const cos::Array* a = list->as_array()) intents = *a;
    }
    intents.emplace_back(std::move(intent));
    cat.set("OutputIntents", cos::Object(std::move(intents)));
    fixed.emplace_back("Added an sRGB output intent");
  }
  // 8. The XMP packet. It identifies the level only when everything that
  // still breaks it is repaired below; a file that keeps an unembedded font,
  // LZW data or DeviceCMYK must not claim the conformance.
  bool identifies = true;
  {
    cos::Document probe = doc.clone();
    if (!store_catalog(probe, root, cat)) return std::unexpected(cos::CosError::not_dictionary(root));
    const std::vector<Issue> before = verify(probe, level);
    identifies = std::all_of(before.begin(), before.end(), [](const Issue& i) { return i.fixable; });
  }
  std::optional<std::uint8_t> pdfua;
  if (const auto old = metadata(doc))
    if (const auto part = xmp::value(*old, "pdfuaid:part")) pdfua = xmp::small_number(*part);
  const std::string lines = info_lines(doc);
  const std::string packet =
      xmp::packet(identifies ? std::optional<char>(level.part_digit()) : std::nullopt, lines, pdfua);
  const cos::Dict metadata_dict{{"Type", cos::Object::name("Metadata")}, {"Subtype", cos::Object::name("XML")}};
  const std::uint32_t metadata_num =
      doc.add(cos::Object(cos::Stream::from_raw(metadata_dict, cos::Buffer(packet.begin(), packet.end()))));
  cat.set("Metadata", cos::Object(ref_to(metadata_num)));
  if (identifies) fixed.push_back(fmt::format("Identified the file as {} in its XMP metadata", level.display()));
  // 9. The catalog back into the Root object.
  if (auto stored = store_catalog(doc, root, cat); !stored) return std::unexpected(stored.error());
  // 10. Page additional actions.
  for (const model::Page& page : model::pages(doc)) {
    bool had = false;
    if (auto stored =
            doc.update_dict(page.id.num, page.id.gen, [&](cos::Dict& p) { had = p.remove("AA").has_value(); });
        !stored)
      return std::unexpected(stored.error());
    if (had) ++counts.actions;
  }
  // 11. Annotations, fields, images, embedded files.
  if (auto repaired = repair_objects(doc, level, counts); !repaired) return std::unexpected(repaired.error());
  // 12. Forbidden action objects become Null; what refers to them then
  // leads nowhere.
  for (const auto& [ref, object] : objects(doc)) {
    const cos::Dict* d = object->as_dict();
    if (!d) continue;
    const auto s = d->name("S");
    if (s && is_forbidden_action(*s) && is_action(*d)) {
      doc.set(ref.num, ref.gen, cos::Object());
      ++counts.actions;
    }
  }
  // 13. The counts.
  const std::array<std::pair<std::size_t, std::string_view>, 5> summary{{
      {counts.actions, "removed forbidden or additional actions"},
      {counts.printing, "set annotations to print and show"},
      {counts.images, "cleared image interpolation and alternates"},
      {counts.multimedia, "removed multimedia annotations"},
      {counts.files, "marked embedded files' relationship"},
  }};
  for (const auto& [count, text] : summary)
    if (count > 0) fixed.push_back(fmt::format("{}: {}", count, text));
  // 14. What remains.
  report.remaining = verify(doc, level);
  return report;
}

}  // namespace tavrel::preflight
