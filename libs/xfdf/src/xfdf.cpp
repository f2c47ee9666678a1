/*
 * Writes a document's comments and field values as XFDF, and reads field elements back into a flat
 * list of names and values. Comments take two passes over the pages: the first records their names
 * by object reference, the second writes them, so that replies can point to their parents. Field
 * names are split at their dots into a tree of nodes, which is then written as nested elements.
 * Reading reverses this by joining the names along each path with dots.
 */
#include "xfdf/xfdf.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "forms/field.h"
#include "forms/listing.h"
#include "kinds.h"
#include "model/page.h"
#include "platform/text.h"

namespace tavrel::xfdf {
namespace xfdf_fields {

// The parent's index is multiplied before the XOR because a standard integer hash may be the
// identity, and small indexes would then alter just the low bits. Equal segments under different
// parents are thus spread out.
std::size_t Tree::KeyHash::operator()(const Key& key) const {
  return std::hash<std::string>{}(key.segment) ^ (std::hash<std::size_t>{}(key.parent) * 0x9E3779B97F4A7C15ULL);
}

// Walks from the root, node 0, one segment at a time and creates what is missing. Adding "a.b" and
// then "a.c" to a fresh tree makes nodes 1 for "a", 2 for "a.b" and 3 for "a.c". Nodes refer to
// each other by index, which stays valid while nodes_ grows.
void Tree::add(std::string_view full_name, std::vector<std::string> values) {
  std::size_t node = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t dot = full_name.find('.', at);
    const std::string_view segment =
        full_name.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
    Key key{node, std::string(segment)};
    auto found = index_.find(key);
    if (found == index_.end()) {
      const std::size_t child = nodes_.size();
      nodes_.emplace_back();
      // The segment is copied here, before the key is moved into the index on the next line.
      nodes_[node].children.emplace_back(key.segment, child);
      found = index_.emplace(std::move(key), child).first;
    }
    node = found->second;
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  // A name added twice keeps the later values; its children are unaffected.
  nodes_[node].values = std::move(values);
}

// A node doesn't hold its own segment, its parent's child list does, so the caller passes the name
// of the starting node. Values are written together with the start tag and therefore come before
// child fields.
void write_node(const Tree& tree, std::string_view name, std::size_t node, std::string& out) {
  const auto& nodes = tree.nodes();
  auto open = [&](std::string_view segment, std::size_t index) {
    out += "<field name=\"";
    out += esc(segment);
    out += "\">";
    for (const auto& value : nodes[index].values) {
      out += "<value>";
      out += esc(value);
      out += "</value>";
    }
  };
  // Each frame is a node whose start tag is written and the next child to
  // write; a path of a million segments needs no call stack.
  std::vector<std::pair<std::size_t, std::size_t>> stack;
  open(name, node);
  stack.emplace_back(node, 0);
  while (!stack.empty()) {
    // These references point into the stack and may dangle once a frame is pushed. That is why
    // next is advanced before the push and neither is used after it.
    auto& [index, next] = stack.back();
    if (next < nodes[index].children.size()) {
      const auto& [segment, child] = nodes[index].children[next++];
      open(segment, child);
      stack.emplace_back(child, 0);
      continue;
    }
    out += "</field>\n";
    stack.pop_back();
  }
}

}  // namespace xfdf_fields

namespace {

// The leading space lets attributes be strung together directly after the element name. Only the
// value is escaped, so the name must already be valid XML.
std::string attribute(std::string_view name, std::string_view value) {
  return fmt::format(" {}=\"{}\"", name, esc(value));
}

// A name or a string as text; none for other values.
std::optional<std::string> text_of_value(const cos::Object& value) {
  if (const auto* s = value.as_string()) return s->to_text();
  if (const auto name = value.as_name()) return forms::name_text(*name);
  return std::nullopt;
}

// Gives none both for a missing key and for a value that is neither string nor name. The text is a
// copy, so it outlives the resolved object.
std::optional<std::string> text_entry(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  if (value == nullptr) return std::nullopt;
  return text_of_value(*doc.resolve(*value));
}

std::string joined(const std::vector<double>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ',';
    out += n(numbers[i]);
  }
  return out;
}

// "x,y" pairs joined with ";"; an odd last number is dropped.
std::string points(const std::vector<double>& numbers) {
  // Five numbers 1 to 5 give "1,2;3,4".
  std::string out;
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
    if (i > 0) out += ';';
    out += n(numbers[i]);
    out += ',';
    out += n(numbers[i + 1]);
  }
  return out;
}

// "#RRGGBB" of a gray, RGB or CMYK colour; none for other counts.
std::optional<std::string> colour(const std::vector<double>& c) {
  double rgb[3]{};
  if (c.size() == 1) {
    rgb[0] = rgb[1] = rgb[2] = c[0];
  } else if (c.size() == 3) {
    std::copy(c.begin(), c.end(), rgb);
  } else if (c.size() == 4) {
    // Each ink is scaled by what black leaves over: 0, 0.5, 1, 0.2 gives 0.8, 0.4, 0 and so
    // "#CC6600".
    for (int i = 0; i < 3; ++i) rgb[i] = (1 - c[i]) * (1 - c[3]);
  } else {
    return std::nullopt;
  }
  std::string out = "#";
  for (double v : rgb) {
    // NaN clamps to 0 by the comparison below.
    const double clamped = v >= 0 ? std::min(v, 1.0) : 0.0;
    out += fmt::format("{:02X}", static_cast<unsigned>(std::round(clamped * 255)));
  }
  return out;
}

const cos::Dict* dict_of(const cos::Object& object) { return object.dict_of(); }

// The entries of a page's /Annots array (resolved), or none.
const cos::Array* annots_of(const cos::Document& doc, const cos::Dict& page, cos::SharedObject& hold) {
  const cos::Object* value = page.get("Annots");
  if (value == nullptr) return nullptr;
  hold = doc.resolve(*value);
  return hold->as_array();
}

// Gathers the attributes first, then writes the start tag, the child elements and the end tag. An
// entry that is absent or has an unusable type or count is left out, and the rest of the comment
// is still written. The page number counts from 0.
void write_comment(const cos::Document& doc, const cos::Dict& a, std::string_view element, std::size_t page,
                   const std::unordered_map<cos::ObjRef, std::string>& names, std::string& out) {
  std::string attrs = attribute("page", std::to_string(page));
  const auto rect = nums_of(doc, a.get("Rect"));
  // A rectangle may be stored from any two opposite corners. Sorting puts the lower left first:
  // 90, 20, 10, 5 becomes "10,5,90,20".
  if (rect.size() == 4)
    attrs += attribute("rect", joined({std::min(rect[0], rect[2]), std::min(rect[1], rect[3]),
                                       std::max(rect[0], rect[2]), std::max(rect[1], rect[3])}));
  // Pairs of attribute name and dictionary key. Keys holding names and keys holding strings can
  // share the table because text_entry accepts both.
  constexpr std::pair<std::string_view, std::string_view> kTexts[] = {{"name", "NM"},
                                                                      {"title", "T"},
                                                                      {"subject", "Subj"},
                                                                      {"date", "M"},
                                                                      {"creationdate", "CreationDate"},
                                                                      {"replyType", "RT"},
                                                                      {"state", "State"},
                                                                      {"statemodel", "StateModel"},
                                                                      {"icon", "Name"}};
  for (const auto& [attr, key] : kTexts)
    if (auto text = text_entry(doc, a, key)) attrs += attribute(attr, *text);

  if (const cos::Object* f = a.get("F")) {
    // A value that isn't an integer counts as 0, so no flags are listed.
    const std::int64_t bits = doc.resolve(*f)->as_int().value_or(0);
    std::string list;
    for (const auto& flag : kFlags) {
      if ((bits & flag.bit) == 0) continue;
      if (!list.empty()) list += ',';
      list += flag.name;
    }
    if (!list.empty()) attrs += attribute("flags", list);
  }
  // An empty colour array has no matching count in colour(), so the attribute is omitted.
  if (auto c = colour(nums_of(doc, a.get("C")))) attrs += attribute("color", *c);
  if (auto c = colour(nums_of(doc, a.get("IC")))) attrs += attribute("interior-color", *c);
  if (const cos::Object* ca = a.get("CA"))
    if (auto v = doc.resolve(*ca)->as_f64()) attrs += attribute("opacity", n(*v));
  if (const cos::Object* bs = a.get("BS")) {
    const cos::SharedObject style = doc.resolve(*bs);
    if (const cos::Dict* d = dict_of(*style))
      if (const cos::Object* w = d->get("W"))
        if (auto v = w->as_f64()) attrs += attribute("width", n(*v));
  }
  if (auto quads = nums_of(doc, a.get("QuadPoints")); !quads.empty()) attrs += attribute("coords", joined(quads));
  if (auto line = nums_of(doc, a.get("L")); line.size() == 4) {
    attrs += attribute("start", joined({line[0], line[1]}));
    attrs += attribute("end", joined({line[2], line[3]}));
  }
  // Resolved once and held, because two places below read it: an array of two gives head and tail,
  // while a single name gives a head only for a comment with a callout line.
  cos::SharedObject ends = a.get("LE") ? doc.resolve(*a.get("LE")) : nullptr;
  if (ends)
    if (const cos::Array* le = ends->as_array(); le != nullptr && le->size() == 2) {
      auto end_name = [](const cos::Object& o) {
        const auto name = o.as_name();
        return name ? platform::utf8_lossy(*name) : std::string("None");
      };
      attrs += attribute("head", end_name((*le)[0]));
      attrs += attribute("tail", end_name((*le)[1]));
    }
  // Four numbers are a line of two points, six a line with a bend. Fringe and intent are written
  // only alongside a valid callout.
  if (auto callout = nums_of(doc, a.get("CL")); callout.size() == 4 || callout.size() == 6) {
    attrs += attribute("callout", joined(callout));
    if (auto fringe = nums_of(doc, a.get("RD")); fringe.size() == 4) attrs += attribute("fringe", joined(fringe));
    if (const cos::Object* it = a.get("IT"))
      if (auto name = it->as_name()) attrs += attribute("intent", platform::utf8_lossy(*name));
    if (ends)
      if (auto name = ends->as_name()) attrs += attribute("head", platform::utf8_lossy(*name));
  }
  // Parents are looked up by object reference, so a direct object here, or a parent whose name
  // wasn't recorded, gives no attribute.
  if (const cos::Object* irt = a.get("IRT"))
    if (auto ref = irt->as_ref())
      if (auto found = names.find(*ref); found != names.end()) attrs += attribute("inreplyto", found->second);

  out += '<';
  out += element;
  out += attrs;
  out += '>';
  for (const auto& [child, key] : {std::pair<std::string_view, std::string_view>{"contents", "Contents"},
                                   std::pair<std::string_view, std::string_view>{"defaultappearance", "DA"}})
    if (auto text = text_entry(doc, a, key)) out += fmt::format("<{}>{}</{}>", child, esc(*text), child);
  // Each stroke becomes one gesture of "x,y" pairs. A stroke may itself be a reference, since
  // nums_of resolves what it is given.
  if (const cos::Object* ink = a.get("InkList")) {
    const cos::SharedObject list = doc.resolve(*ink);
    if (const cos::Array* strokes = list->as_array(); strokes != nullptr && !strokes->empty()) {
      out += "<inklist>";
      for (const cos::Object& stroke : *strokes) out += "<gesture>" + points(nums_of(doc, &stroke)) + "</gesture>";
      out += "</inklist>";
    }
  }
  // At least one whole point is needed, or the element would be empty.
  if (auto vertices = nums_of(doc, a.get("Vertices")); vertices.size() >= 2)
    out += "<vertices>" + points(vertices) + "</vertices>";
  // The popup is written inside its comment and takes over the comment's page number. Without a
  // rectangle of four numbers it is left out.
  if (const cos::Object* popup = a.get("Popup")) {
    const cos::SharedObject p = doc.resolve(*popup);
    if (const cos::Dict* d = dict_of(*p))
      if (auto r = nums_of(doc, d->get("Rect")); r.size() == 4) {
        const cos::Object* open = d->get("Open");
        // Comparing with true makes a missing or non-boolean entry count as closed.
        const bool is_open = open != nullptr && open->as_bool() == true;
        out += "<popup" + attribute("page", std::to_string(page)) + attribute("rect", joined(r)) +
               attribute("open", is_open ? "yes" : "no") + "/>";
      }
  }
  out += "</";
  out += element;
  out += ">\n";
}

}  // namespace

// Elements that aren't numbers are skipped, not replaced by 0, so the result can be shorter than
// the array. Callers rely on this when they check the count: a rectangle of 0, null, 9, 9 yields
// three numbers and is rejected. A missing value or one that isn't an array gives an empty list.
std::vector<double> nums_of(const cos::Document& doc, const cos::Object* value) {
  std::vector<double> out;
  if (value == nullptr) return out;
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Array* array = resolved->as_array();
  if (array == nullptr) return out;
  out.reserve(array->size());
  for (const cos::Object& element : *array) {
    const cos::Object* item = &element;
    // Declared outside the branch because item points into it until the end of this round.
    cos::SharedObject hold;
    if (element.as_ref()) {
      hold = doc.resolve(element);
      item = hold.get();
    }
    if (item->kind() == cos::Object::Kind::Integer || item->kind() == cos::Object::Kind::Real)
      out.push_back(*item->as_f64());
  }
  return out;
}

void xfdf_annots(const cos::Document& doc, std::string& out) {
  const std::vector<model::Page> pages = model::pages(doc);
  // Every comment's name, so that a reply can name a parent on a later page.
  std::unordered_map<cos::ObjRef, std::string> names;
  for (const auto& page : pages) {
    cos::SharedObject hold;
    const cos::Array* annots = annots_of(doc, page.dict, hold);
    if (annots == nullptr) continue;
    for (const cos::Object& entry : *annots) {
      const auto ref = entry.as_ref();
      // A comment stored directly in the array has no reference a reply could use, so it is passed
      // over here; the second pass still writes it.
      if (!ref) continue;
      auto object = doc.try_get(ref->num);
      if (!object) continue;
      if (const cos::Dict* d = dict_of(**object))
        if (const cos::Object* nm = d->get("NM"))
          if (auto text = text_of_value(*nm)) names.emplace(*ref, std::move(*text));
    }
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    cos::SharedObject hold;
    const cos::Array* annots = annots_of(doc, pages[i].dict, hold);
    if (annots == nullptr) continue;
    for (const cos::Object& entry : *annots) {
      const cos::SharedObject object = doc.resolve(entry);
      const cos::Dict* d = dict_of(*object);
      if (d == nullptr) continue;
      const auto subtype = d->name("Subtype");
      if (!subtype) continue;
      const auto kind = kind_of_subtype(*subtype);
      // Subtypes without an entry among the known kinds are not exported.
      if (!kind) continue;
      write_comment(doc, *d, kind->element, i, names, out);
    }
  }
}

// The sections come in a fixed order, and the closing file reference is written even when both
// comments and fields are switched off.
std::string export_xfdf(const cos::Document& doc, bool comments, bool fields, std::string_view href) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += fmt::format("<xfdf xmlns=\"{}\" xml:space=\"preserve\">\n", kXfdfNamespace);
  if (comments) {
    out += "<annots>\n";
    xfdf_annots(doc, out);
    out += "</annots>\n";
  }
  if (fields) {
    xfdf_fields::Tree tree;
    for (const auto& field : forms::fields_with_adopted(doc).fields) {
      if (field.kind == forms::FieldKind::PushButton || field.kind == forms::FieldKind::Signature) continue;
      // Copied so that "Off" can be added without changing the listing. Unlike the table formats,
      // several values stay separate here.
      std::vector<std::string> values = field.value;
      if (values.empty() && (field.kind == forms::FieldKind::CheckBox || field.kind == forms::FieldKind::Radio))
        values.emplace_back("Off");
      tree.add(field.name, std::move(values));
    }
    out += "<fields>\n";
    // The root stands for no field and has no name, so output starts at its children.
    for (const auto& [segment, child] : tree.nodes().front().children)
      xfdf_fields::write_node(tree, segment, child, out);
    out += "</fields>\n";
  }
  out += "<f" + attribute("href", href) + "/>\n";
  out += "</xfdf>\n";
  return out;
}

// Joins adjacent text nodes and stops at the first node of another type; text after that is not
// read.
std::string element_text(xml::Node element) {
  std::string text;
  for (const xml::Node child : element.children()) {
    if (!child.is_text()) break;
    text += child.text();
  }
  return text;
}

// Appends entries in document order, a parent before its children. With an empty prefix, a field
// "a" holding a field "b" with a value gives "a.b".
void walk_xfdf(xml::Node element, std::string_view prefix, ValueList& out) {
  // Frames of (the next child to look at, its end, the full name of the
  // element whose children they are); nesting costs no call stack.
  struct Frame {
    xml::Children::iterator next;
    xml::Children::iterator end;
    std::string name;
  };
  std::vector<Frame> stack;
  const xml::Children top = element.children();
  stack.push_back({top.begin(), top.end(), std::string(prefix)});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.end) {
      stack.pop_back();
      continue;
    }
    const xml::Node child = *frame.next;
    // Advanced before the push at the end of the loop, which may move the frames and leave this
    // reference dangling.
    ++frame.next;
    if (!child.is_element() || child.local_name() != "field") continue;
    const auto name = child.attribute("name");
    // A field without a name is skipped with everything below it, since its children would have no
    // full name.
    if (!name) continue;
    std::string full = frame.name.empty() ? std::string(*name) : frame.name + "." + std::string(*name);
    std::vector<std::string> values;
    bool any = false;
    for (const xml::Node value : child.children()) {
      if (!value.is_element() || value.local_name() != "value") continue;
      values.push_back(element_text(value));
      any = true;
    }
    // A field with no value element is only a group and adds no entry, whereas an empty value
    // element adds one empty text. The name is copied here because the new frame takes it over
    // below.
    if (any) out.emplace_back(full, std::move(values));
    const xml::Children inner = child.children();
    stack.push_back({inner.begin(), inner.end(), std::move(full)});
  }
}

}  // namespace tavrel::xfdf
