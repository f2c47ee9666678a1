/*
 * Builds a new PDF whose pages are printed sheets with the source pages drawn on them. The source
 * pages are measured, placed by layout, and then drawn in a clone of the document. Each placed
 * page becomes one form XObject, made on first use from the page's content and its admitted
 * annotations, and later placements of that page draw the same form. A fresh page tree and catalog
 * replace the source's before the file is written. One page index runs through sizes, views,
 * output pages and forms, so these must stay in the same order.
 */
#include "print/impose.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "cos/writer.h"
#include "filters/filters.h"
#include "model/page.h"
#include "platform/number_text.h"

namespace tavrel::print {
namespace {

// Page content is decoded within the bound of every stream a save writes.
constexpr std::uint64_t kContentBound = 1073741824;

cos::Object reals(std::initializer_list<double> values) {
  cos::Array out;
  out.reserve(values.size());
  for (const double v : values) out.push_back(cos::Object::real(v));
  return cos::Object(std::move(out));
}

// The dictionary of a value, following one reference: a dictionary's or a
// stream's.
const cos::Dict* dict_at(const cos::Document& doc, const cos::Object* value, cos::SharedObject& hold) {
  // The pointer returned points into the object that hold keeps alive, so hold must outlive every
  // use of it. A missing value, one that does not resolve and one without a dictionary all give
  // null.
  if (!value) return nullptr;
  hold = doc.resolve(*value);
  return hold ? hold->dict_of() : nullptr;
}

// The numbers of an array (the array and each element followed once);
// elements that are not numbers are passed over. None when the value is no
// array.
std::optional<std::vector<double>> numbers(const cos::Document& doc, const cos::Object* value) {
  if (!value) return std::nullopt;
  const cos::SharedObject array = doc.resolve(*value);
  const cos::Array* items = array ? array->as_array() : nullptr;
  if (!items) return std::nullopt;
  std::vector<double> out;
  for (const cos::Object& item : *items) {
    const cos::SharedObject element = doc.resolve(item);
    // Passing over other values shortens the result, so callers test its size: [0 0 /A 100] gives
    // three numbers and fails a test for four.
    if (const auto v = element ? element->as_f64() : std::nullopt) out.push_back(*v);
  }
  return out;
}

// /F as an integer: an Integer, or a whole Real; anything else 0.
std::int64_t flags_of(const cos::Document& doc, const cos::Dict& annot) {
  const cos::Object* value = annot.get("F");
  if (!value) return 0;
  const cos::SharedObject resolved = doc.resolve(*value);
  return resolved ? resolved->as_int().value_or(0) : 0;
}

// The order of the tests matters: widgets are admitted under every setting, popups and links under
// none, and stamps under two. Whatever remains, an annotation without /Subtype included, prints
// only with DocumentAndMarkups.
bool admitted(Content content, const cos::Dict& annot) {
  const auto subtype = annot.name("Subtype");
  if (subtype == "Widget") return true;
  if (subtype == "Popup" || subtype == "Link") return false;
  if (subtype == "Stamp") return content == Content::DocumentAndMarkups || content == Content::DocumentAndStamps;
  return content == Content::DocumentAndMarkups;
}

// The normal appearance to print: /N as a stream reference, or the state
// /AS names in a dictionary of states.
std::optional<cos::ObjRef> normal_appearance(const cos::Document& doc, const cos::Dict& annot) {
  cos::SharedObject hold_ap;
  const cos::Dict* ap = dict_at(doc, annot.get("AP"), hold_ap);
  const cos::Object* normal = ap ? ap->get("N") : nullptr;
  if (!normal) return std::nullopt;
  if (const auto ref = normal->as_ref()) {
    const cos::SharedObject target = doc.get(*ref);
    if (!target || target->as_stream()) return ref;
    if (!target->as_dict()) return ref;  // loaded and checked below
    // A state has to be a reference itself, because the caller loads and rewrites the appearance
    // by object number. With the states Yes at 12 0 R and Off at 13 0 R, /AS /Yes gives 12 0 R; a
    // missing /AS or an unlisted state gives nothing, and the annotation is not drawn.
    const auto state = annot.name("AS");
    const cos::Object* chosen = state ? target->as_dict()->get(*state) : nullptr;
    return chosen ? chosen->as_ref() : std::nullopt;
  }
  const cos::Dict* states = normal->as_dict();
  const auto state = annot.name("AS");
  const cos::Object* chosen = states && state ? states->get(*state) : nullptr;
  return chosen ? chosen->as_ref() : std::nullopt;
}

// The zlib bytes of the pieces one after the other, compressed in parts
// (on several threads) that are copied out of the pieces one at a time.
cos::Buffer deflate_joined(std::span<const filters::ByteSpan> pieces) {
  std::vector<std::size_t> starts;
  std::size_t total = 0;
  for (const filters::ByteSpan piece : pieces) {
    starts.push_back(total);
    total += piece.size();
  }
  // The part size of the whole-stream compressor, and Deflate's window.
  constexpr std::size_t kPart = std::size_t{1} << 20;
  constexpr std::size_t kWindow = 32 * 1024;
  const auto copy = [&](std::size_t from, std::size_t to, std::uint8_t* into) {
    // Finds the last piece that starts at or before from. With pieces of 2, 5 and 1 bytes the
    // starts are 0, 2 and 7, so offset 3 lies in piece 1 at its byte 1. Of an empty piece and the
    // one after it, which share a start, the later is taken.
    auto i = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), from) - starts.begin()) - 1;
    while (from < to) {
      const filters::ByteSpan piece = pieces[i];
      const std::size_t at = from - starts[i];
      const std::size_t n = std::min(piece.size() - at, to - from);
      std::memcpy(into, piece.data() + at, n);
      into += n;
      from += n;
      ++i;
    }
  };
  // Rounded up, and at least one part even for no bytes, so that the encoder is still asked for a
  // stream: 2.5 MiB makes three parts.
  const std::size_t count = std::max<std::size_t>(1, (total + kPart - 1) / kPart);
  return filters::encode_flate_parts(count, 6, [&](std::size_t part, filters::FlateScratch& scratch) {
    const std::size_t start = std::min(total, part * kPart);
    const std::size_t end = std::min(total, start + kPart);
    // Each part after the first also carries up to 32 KiB of the bytes before it, handed over as a
    // separate span, so that matches can reach back across the part boundary. Part 1 starts at 1
    // MiB and is copied from 1 MiB less 32 KiB.
    const std::size_t window = std::min(start, kWindow);
    std::uint8_t* bytes = scratch.take(std::max<std::size_t>(1, end - start + window));
    copy(start - window, end, bytes);
    return filters::FlatePart{{bytes, window}, {bytes + window, end - start}};
  });
}

// An appearance stream drawn with Do must say it is a form: an /AP entry
// may leave /Type and /Subtype out, but other readers skip a Do of a
// stream without them. The copy gets them, the source keeps its own.
void as_form(cos::Document& out, cos::ObjRef ref, const cos::Object& appearance) {
  const cos::Dict& dict = appearance.as_stream()->dict;
  if (dict.name("Type") == "XObject" && dict.name("Subtype") == "Form") return;
  // Stored again under the same object number, so references to the appearance stay good. A second
  // annotation with the same appearance finds both names present and returns early above.
  cos::Stream form = *appearance.as_stream();
  form.dict.set("Type", cos::Object::name("XObject"));
  form.dict.set("Subtype", cos::Object::name("Form"));
  out.set(ref.num, ref.gen, cos::Object(std::move(form)));
}

struct PageForm {
  std::string content;
  cos::Dict xobjects;
};

// The page's form XObject in the output document.
cos::ObjRef build_page_form(cos::Document& out, const model::Page& page, Content content) {
  const model::Rect crop = page.crop(out);
  cos::Dict resources;
  cos::SharedObject hold;
  // Resources and its XObject dictionary are copied by value, since annotation names are added
  // below and other pages may share the same dictionaries.
  if (const cos::Dict* given = dict_at(out, page.dict.get("Resources"), hold)) resources = *given;
  cos::Dict xobjects;
  {
    cos::SharedObject hold_x;
    if (const cos::Dict* given = dict_at(out, resources.get("XObject"), hold_x)) xobjects = *given;
  }

  // The page content as "q", each stream and a line feed, then "Q", kept as
  // the decoded streams themselves: a page's content may decode to a
  // gibibyte, which is compressed without being joined into a copy.
  std::vector<cos::Buffer> gathered;
  std::string body;
  if (content != Content::FormFieldsOnly) {
    // A stream that fails to load or decode is passed over, and the rest of the page is still
    // printed.
    const auto append = [&](const cos::Object& element) {
      cos::SharedObject stream;
      if (const auto ref = element.as_ref()) {
        auto loaded = out.try_get(ref->num);
        if (!loaded) return;
        stream = *loaded;
      }
      const cos::Stream* s = stream ? stream->as_stream() : element.as_stream();
      if (!s) return;
      auto decoded = s->decoded_within(kContentBound);
      if (!decoded) return;
      gathered.push_back(std::move(*decoded));
    };
    if (const cos::Object* contents = page.dict.get("Contents")) {
      const cos::SharedObject resolved = out.resolve(*contents);
      if (const cos::Array* array = resolved ? resolved->as_array() : nullptr) {
        for (const cos::Object& element : *array) append(element);
      } else if (resolved) {
        append(*resolved);
      }
    }
  }

  std::unordered_set<std::string> page_names;
  for (const auto& [key, value] : xobjects) page_names.insert(key);
  const cos::Object* annots_value = page.dict.get("Annots");
  const cos::SharedObject annots = annots_value ? out.resolve(*annots_value) : nullptr;
  std::size_t drawn = 0;
  if (const cos::Array* list = annots ? annots->as_array() : nullptr) {
    for (const cos::Object& element : *list) {
      cos::SharedObject annot_object;
      if (const auto ref = element.as_ref()) {
        auto loaded = out.try_get(ref->num);
        if (!loaded) continue;
        annot_object = *loaded;
      }
      const cos::Dict* annot = annot_object ? annot_object->dict_of() : element.dict_of();
      if (!annot) continue;
      const std::int64_t flags = flags_of(out, *annot);
      // Bit value 4 is Print and 2 is Hidden: flags of 4 are drawn, 6 and 0 are not. A missing /F
      // reads as 0, so such an annotation stays off the paper.
      if ((flags & 4) == 0 || (flags & 2) != 0 || !admitted(content, *annot)) continue;
      std::vector<double> rect;
      // Only numbers written directly in the array count here; a reference among them is not
      // followed, leaves fewer than four values and drops the annotation.
      if (const cos::Object* value = annot->get("Rect")) {
        const cos::SharedObject resolved = out.resolve(*value);
        if (const cos::Array* items = resolved ? resolved->as_array() : nullptr)
          for (const cos::Object& item : *items)
            if (const auto v = item.kind() == cos::Object::Kind::Integer || item.kind() == cos::Object::Kind::Real
                                   ? item.as_f64()
                                   : std::nullopt)
              rect.push_back(*v);
      }
      if (rect.size() != 4) continue;
      const auto appearance = normal_appearance(out, *annot);
      if (!appearance) continue;
      auto stream = out.try_get(appearance->num);
      const cos::Dict* dict = stream && *stream ? (*stream)->dict_of() : nullptr;
      if (!dict) continue;
      const auto matrix = appearance_matrix(out, *dict, {rect[0], rect[1], rect[2], rect[3]});
      if (!matrix) continue;
      // as_form reads the stream without a test of its own, so this check has to come first.
      if ((*stream)->as_stream()) as_form(out, *appearance, **stream);
      const std::string name = fmt::format("LVPrA{}", drawn++);
      // The matrix holds only scale and shift, hence the two literal zeros. Do applies the form's
      // own /Matrix before this one.
      body += fmt::format("q {} 0 0 {} {} {} cm /{} Do Q\n", n((*matrix)[0]), n((*matrix)[3]), n((*matrix)[4]),
                          n((*matrix)[5]), name);
      // Each name is new but for one the page's own resources may hold:
      // appended without a search, so that a page of many widgets stays
      // linear.
      if (page_names.contains(name))
        xobjects.set(name, cos::Object(*appearance));
      else
        xobjects.entries_mut().emplace_back(name, cos::Object(*appearance));
    }
  }
  if (!xobjects.empty()) resources.set("XObject", cos::Object(std::move(xobjects)));

  // A form is clipped to its /BBox, so nothing outside the crop box reaches the sheet.
  cos::Dict dict{{"Type", cos::Object::name("XObject")},
                 {"Subtype", cos::Object::name("Form")},
                 {"BBox", reals({crop.x0, crop.y0, crop.x1, crop.y1})},
                 {"Resources", cos::Object(std::move(resources))}};
  // The page's transparency group moves to the form, so that its content still blends as a group.
  if (const cos::Object* group = page.dict.get("Group")) dict.set("Group", *group);
  std::vector<filters::ByteSpan> pieces;
  // The annotations in body go last, painting over the page, and after the closing Q, so that
  // graphics state left by the page does not reach them. The line feed after each stream keeps its
  // last token apart from the next stream's first. Without page content the wrapper is left out.
  if (!gathered.empty()) {
    pieces.push_back(filters::as_bytes("q\n"));
    for (const cos::Buffer& stream : gathered) {
      pieces.emplace_back(stream);
      pieces.push_back(filters::as_bytes("\n"));
    }
    pieces.push_back(filters::as_bytes("\nQ\n"));
  }
  pieces.push_back(filters::as_bytes(body));
  // The bytes are stored already compressed, so this name must match what deflate_joined produces.
  dict.set("Filter", cos::Object::name("FlateDecode"));
  return {out.add(cos::Object(cos::Stream::from_raw(std::move(dict), deflate_joined(pieces)))), 0};
}

}  // namespace

// The computed coordinates in page forms and sheet bodies are all written through here, so a
// change of precision moves both.
std::string n(double value) { return platform::trimmed_decimals(platform::drawing_value(value), 4); }

std::optional<Affine> appearance_matrix(const cos::Document& doc, const cos::Dict& appearance, const Box& rect) {
  const auto bbox = numbers(doc, appearance.get("BBox"));
  if (!bbox || bbox->size() != 4) return std::nullopt;
  model::Matrix m;
  if (const auto given = numbers(doc, appearance.get("Matrix")); given && given->size() == 6)
    m = {(*given)[0], (*given)[1], (*given)[2], (*given)[3], (*given)[4], (*given)[5]};
  // The box is measured after the form's /Matrix, because Do applies that matrix too. Without six
  // numbers in /Matrix the default matrix stands.
  const model::Rect box = m.bbox({(*bbox)[0], (*bbox)[1], (*bbox)[2], (*bbox)[3]});
  const double bw = box.x1 - box.x0;
  const double bh = box.y1 - box.y0;
  // Written as a negated test so that NaN is refused along with empty boxes, before the divisions
  // below.
  if (!(bw > 0) || !(bh > 0)) return std::nullopt;
  const double rx0 = std::min(rect[0], rect[2]);
  const double ry0 = std::min(rect[1], rect[3]);
  const double rx1 = std::max(rect[0], rect[2]);
  const double ry1 = std::max(rect[1], rect[3]);
  const double sx = (rx1 - rx0) / bw;
  const double sy = (ry1 - ry0) / bh;
  // Scales the box to the rectangle and moves its lower left corner there. A box of 0 0 100 20 in
  // a /Rect of 50 700 250 740 gives a scale of 2 both ways and a shift of 50, 700.
  return Affine{sx, 0, 0, sy, rx0 - sx * box.x0, ry0 - sy * box.y0};
}

PrintResult<cos::Buffer> impose(const cos::Document& document, const Settings& settings) {
  const std::vector<model::Page> pages = model::pages(document);
  std::vector<std::pair<double, double>> sizes;
  sizes.reserve(pages.size());
  for (const model::Page& page : pages) {
    const model::Size size = page.display_size(document);
    sizes.emplace_back(size.width, size.height);
  }
  // Settings that cannot be laid out end here, before the document is copied.
  auto sheets = layout(sizes, settings);
  if (!sheets) return std::unexpected(sheets.error());

  // Rewritten appearances, forms and sheets all go into this copy; the caller's document is const
  // and stays as it was.
  cos::Document out = document.clone();
  std::vector<model::Matrix> views;
  views.reserve(pages.size());
  for (const model::Page& page : pages) views.push_back(page.view_matrix(document));
  // An empty object holds the number of the page tree, as each sheet's /Parent needs it before the
  // list of kids is complete. It is filled in after the loop.
  const std::uint32_t tree = out.add(cos::Object());
  // Read once, after the copy is made: the form XObjects come from the
  // output document's own page list.
  const std::vector<model::Page> out_pages = model::pages(out);

  // A page shown many times, such as on nine poster tiles, is decoded and compressed once and
  // referred to nine times.
  std::map<std::size_t, cos::ObjRef> forms;
  cos::Array kids;
  kids.reserve(sheets->size());
  for (const Sheet& sheet : *sheets) {
    std::string body;
    cos::Dict names;
    for (std::size_t k = 0; k < sheet.placements.size(); ++k) {
      const Placement& placement = sheet.placements[k];
      auto form = forms.find(placement.page);
      if (form == forms.end()) {
        if (placement.page >= out_pages.size()) continue;
        form = forms.emplace(placement.page, build_page_form(out, out_pages[placement.page], settings.content)).first;
      }
      // Names need to be unique only within one sheet, as each sheet has its own resources; the
      // placement's position serves.
      const std::string name = fmt::format("P{}", k);
      names.set(name, cos::Object(form->second));
      const model::Matrix inverse =
          placement.page < views.size() ? views[placement.page].invert().value_or(model::Matrix{}) : model::Matrix{};
      const auto& m = placement.matrix;
      const auto& c = placement.clip;
      // The operators run from the sheet inwards: the placement matrix, then the clip in the
      // page's displayed coordinates, then the inverse view that brings the form's coordinates
      // into those. A clip set after the second cm would be measured in the wrong space. The re
      // operator takes a width and a height, hence the differences.
      body += fmt::format("q {} {} {} {} {} {} cm {} {} {} {} re W n {} {} {} {} {} {} cm /{} Do Q\n", n(m[0]), n(m[1]),
                          n(m[2]), n(m[3]), n(m[4]), n(m[5]), n(c[0]), n(c[1]), n(c[2] - c[0]), n(c[3] - c[1]),
                          n(inverse.a), n(inverse.b), n(inverse.c), n(inverse.d), n(inverse.e), n(inverse.f), name);
    }
    // Borders and marks come after the pages, so they lie on top, in black lines half a unit wide.
    if (!sheet.borders.empty() || !sheet.marks.empty()) {
      body += "q 0 G 0.5 w\n";
      for (const Box& b : sheet.borders)
        body += fmt::format("{} {} {} {} re S\n", n(b[0]), n(b[1]), n(b[2] - b[0]), n(b[3] - b[1]));
      for (const Segment& s : sheet.marks)
        body += fmt::format("{} {} m {} {} l S\n", n(s[0]), n(s[1]), n(s[2]), n(s[3]));
      body += "Q\n";
    }
    const std::uint32_t stream = out.add(cos::Object(cos::Stream::flate(cos::Dict{}, body)));
    cos::Dict page{{"Type", cos::Object::name("Page")},
                   {"Parent", cos::Object(cos::ObjRef{tree, 0})},
                   {"MediaBox", reals({0, 0, sheet.size[0], sheet.size[1]})},
                   {"Resources", cos::Object(cos::Dict{{"XObject", cos::Object(std::move(names))}})},
                   {"Contents", cos::Object(cos::ObjRef{stream, 0})}};
    kids.push_back(cos::Object(cos::ObjRef{out.add(std::move(page)), 0}));
  }
  // Taken before the kids are moved into the dictionary below. The tree is flat, so the number of
  // kids is also the number of pages.
  const auto count = static_cast<std::int64_t>(kids.size());
  out.set(tree, 0,
          cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                                {"Count", cos::Object::integer(count)},
                                {"Kids", cos::Object(std::move(kids))}}));
  cos::Dict catalog{{"Type", cos::Object::name("Catalog")}, {"Pages", cos::Object(cos::ObjRef{tree, 0})}};
  // Layers keep their marks in the copied content: without the source's
  // configuration every layer, those set not to print too, would print.
  if (const auto root = document.root()) {
    const cos::SharedObject source_catalog = document.get(*root);
    // The entry is copied with its references, which relies on the clone keeping the source's
    // object numbers.
    if (const cos::Dict* dict = source_catalog ? source_catalog->dict_of() : nullptr)
      if (const cos::Object* layers = dict->get("OCProperties")) catalog.set("OCProperties", *layers);
  }
  const std::uint32_t root = out.add(std::move(catalog));
  // From here the file opens on the new catalog, and the source's page tree is no longer reached
  // through it.
  out.trailer_mut().set("Root", cos::Object(cos::ObjRef{root, 0}));
  out.trailer_mut().remove("Info");
  if (out.trailer().contains("Encrypt")) out.remove_encryption();
  auto written = cos::writer::write_full(out, cos::writer::WriteOptions{std::nullopt, cos::writer::kIdSeed, true});
  // A writer failure is wrapped, so that display can pass on the writer's own message.
  if (!written) return std::unexpected(PrintError::from_cos(written.error()));
  return std::move(*written);
}

}  // namespace tavrel::print
