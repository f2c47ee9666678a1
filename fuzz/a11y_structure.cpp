// Builds a tag tree from arbitrary bytes and runs the structure walk and the
// thirteen structure checks over it. The bytes are read as a sequence of PDF
// objects, numbered 10, 11, ... (10 is the structure tree root), in a
// document of three pages (objects 3, 4 and 5), so that the fuzzer shapes
// the tree itself instead of whole files.
#include <cstddef>
#include <cstdint>

#include "a11y/structure.h"
#include "cos/document.h"
#include "model/page.h"
#include "pdf_syntax.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cos::Document doc = cos::Document::new_empty();
  cos::Array kids;
  for (std::uint32_t n = 3; n <= 5; ++n) {
    doc.set(n, 0, cos::Dict{{"Type", cos::Object::name("Page")}, {"Parent", cos::ObjRef{1, 0}}});
    kids.push_back(cos::ObjRef{n, 0});
  }
  doc.set(1, 0, cos::Dict{{"Type", cos::Object::name("Pages")}, {"Kids", kids}, {"Count", 3}});
  doc.update_dict(2, 0, [](cos::Dict& catalog) { catalog.set("StructTreeRoot", cos::ObjRef{10, 0}); });
  fuzz::set_objects(doc, std::string_view(reinterpret_cast<const char*>(data), size), 10);
  std::set<a11y::Rule> rules;
  for (std::size_t n = a11y::Rule::FiguresAltText; n <= a11y::Rule::HeadingNesting; ++n)
    rules.insert(a11y::Rule::at(n));
  const auto results = a11y::structure::run(doc, model::pages(doc), rules);
  for (const auto& [rule, found] : results.rules)
    if (found.findings.size() > a11y::structure::kMaxFindings || found.findings.size() > found.count) __builtin_trap();
  return 0;
}
