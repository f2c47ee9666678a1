// The whole accessibility check, all 32 rules, over a document built from
// arbitrary bytes. Input starting "%PDF" is opened as a file. Any other input
// is cut at its first two NUL bytes: the part before is the content of the
// one page and of the two forms it may draw (7 and 8), the part after a
// sequence of PDF objects numbered 10, 11, ...: the page's fonts (10), named
// property lists (11) and annotations (12), and the catalog's structure tree
// root (13), MarkInfo (14), language (15), viewer preferences (16) and
// outlines (17); later objects are whatever those refer to. Then the figures
// are listed, and the first few made decorative, each on a copy, and the
// headings are listed with their titles.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "a11y/alt.h"
#include "a11y/check.h"
#include "a11y/headings.h"
#include "cos/document.h"
#include "page_with_forms.h"
#include "pdf_syntax.h"

using namespace tavrel;

namespace {

cos::Document built(std::string_view input) {
  const std::size_t cut = input.find(std::string_view("\0\0", 2));
  const std::string_view content = input.substr(0, cut);
  const std::string_view objects = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 2);
  cos::Document doc = cos::Document::new_empty();
  const auto ref = [](std::uint32_t num) { return cos::Object(cos::ObjRef{num, 0}); };
  fuzz::add_gray_image(doc, 6);
  const cos::Dict resources{
      {"Font", ref(10)},
      {"Properties", ref(11)},
      {"XObject", cos::Dict{{"Fm", ref(7)}, {"Fm2", ref(8)}, {"Im", ref(6)}}},
  };
  fuzz::add_page_with_forms(doc, cos::Buffer(content.begin(), content.end()), resources);
  (void)doc.update_dict(11, 0, [&](cos::Dict& page) { page.set("Annots", ref(12)); });
  (void)doc.update_dict(2, 0, [&](cos::Dict& catalog) {
    catalog.set("StructTreeRoot", ref(13));
    catalog.set("MarkInfo", ref(14));
    catalog.set("Lang", ref(15));
    catalog.set("ViewerPreferences", ref(16));
    catalog.set("Outlines", ref(17));
  });
  fuzz::set_objects(doc, objects, 10);
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  a11y::Options options;
  for (std::size_t n = 0; n < a11y::Rule::kCount; ++n) options.rules.insert(a11y::Rule::at(n));
  std::optional<cos::Document> doc;
  if (input.starts_with("%PDF")) {
    auto opened = cos::Document::open(std::make_shared<const cos::Buffer>(data, data + size));
    if (!opened) return 0;
    doc.emplace(std::move(*opened));
  } else {
    doc.emplace(built(input));
  }
  const a11y::Report report = a11y::check(*doc, options);
  const std::vector<a11y::alt::Figure> figures = a11y::alt::figures(*doc);
  for (std::size_t i = 0; i < figures.size() && i < 4; ++i) {
    cos::Document copy = doc->clone();
    (void)a11y::alt::mark_decorative(copy, figures[i].element);
    (void)a11y::alt::set_alt(copy, figures[i].element, "text");
  }
  const std::vector<a11y::headings::Heading> headings = a11y::headings::headings(*doc);
  if (headings.size() > a11y::headings::kMaxHeadings) __builtin_trap();
  for (const a11y::headings::Heading& h : headings)
    if (h.title.empty() || h.title.front() == ' ' || h.title.back() == ' ' ||
        h.title.size() > 4 * a11y::headings::kMaxTitle || h.level == 0)
      __builtin_trap();
  if (report.results.size() != a11y::Rule::kCount) __builtin_trap();
  for (const a11y::RuleResult& r : report.results)
    if (r.findings.size() > a11y::kMaxRuleFindings + 1 || (r.status == a11y::Status::Failed) == r.findings.empty())
      __builtin_trap();
  return 0;
}
