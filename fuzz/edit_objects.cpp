// Feeds arbitrary bytes as a page's content to the inventory of selectable
// objects and the group move: the second half of the content is an added
// item's tagged stream, and a composite font's encoding is the input too, so
// the placement reader and the writing-mode walk see it. Every listed box
// must be sound; a move of everything either is refused or leaves a page
// that lists again. Run with -dict=fuzz/edit_text.dict.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/document.h"
#include "edit/objects.h"
#include "page_with_forms.h"

using namespace tavrel;

namespace {

cos::Object name(std::string_view n) { return cos::Object::name(n); }

cos::Document make_document(const cos::Buffer& content) {
  cos::Document doc = cos::Document::new_empty();  // 1 the page tree, 2 the catalog
  fuzz::add_gray_image(doc, 3);
  doc.set(4, 0,
          cos::Dict{{"Type", name("Font")},
                    {"Subtype", name("Type1")},
                    {"BaseFont", name("Helvetica")},
                    {"Encoding", name("WinAnsiEncoding")}});
  doc.set(5, 0, cos::Object(cos::Stream::from_raw(cos::Dict{{"UseCMap", cos::Object(cos::ObjRef{5, 0})}}, content)));
  doc.set(6, 0,
          cos::Dict{{"Type", name("Font")},
                    {"Subtype", name("Type0")},
                    {"BaseFont", name("Wide")},
                    {"Encoding", cos::Object(cos::ObjRef{5, 0})}});
  const cos::Dict fonts{{"F1", cos::Object(cos::ObjRef{4, 0})}, {"F2", cos::Object(cos::ObjRef{6, 0})}};
  const cos::Dict xobjects{{"Im0", cos::Object(cos::ObjRef{3, 0})}, {"Fm0", cos::Object(cos::ObjRef{7, 0})}};
  const cos::Dict resources{{"Font", cos::Object(fonts)}, {"XObject", cos::Object(xobjects)}};
  fuzz::add_page_with_forms(doc, content, resources);
  (void)doc.update_dict(10, 0, [](cos::Dict& d) {
    d.set("LVMark", name("Added"));
    d.set("LVAdded", cos::Dict{{"Kind", name("Text")},
                               {"Text", cos::Object::string("Box")},
                               {"Rect", cos::Object(cos::Array{0, 0, 50, 20})}});
  });
  return doc;
}

bool sound(const edit::objects::EditableObject& o) {
  const auto& b = o.bounds;
  for (const double v : b)
    if (!std::isfinite(v) || std::fabs(v) > 1e9) return false;
  return b[0] < b[2] && b[1] < b[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cos::Document doc = make_document(cos::Buffer(data, data + size));
  const auto objects = edit::objects::editable_objects(doc, 0);
  if (!objects) {
    if (objects.error().kind() != edit::EditError::Kind::Message) __builtin_trap();
    return 0;
  }
  std::vector<edit::objects::ObjectTarget> all;
  for (const auto& o : *objects) {
    if (!sound(o)) __builtin_trap();
    if (all.size() < edit::objects::kMaxSelection) all.push_back(o.target);
  }
  if (all.empty()) return 0;
  cos::Document moved = doc.clone();
  if (edit::objects::move_objects(moved, 0, all, 12.5, -7)) {
    if (!edit::objects::editable_objects(moved, 0)) __builtin_trap();
  }
  return 0;
}
