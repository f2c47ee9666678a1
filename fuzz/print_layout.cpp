// A page-range text and layout options from the input, then the sheets and
// the print-ready PDF of a small document. The first bytes choose the page
// count, labels, subset, order and layout; the range text is the rest up to
// a newline. Chosen pages must be in the document, every placement must
// draw a chosen page, every number must be finite, and the print-ready file
// must open with one page per sheet.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_reader.h"
#include "cos/document.h"
#include "organize/pages.h"
#include "print/impose.h"
#include "print/layout.h"
#include "print/range.h"

using namespace tavrel;
using namespace tavrel::print;

namespace {

struct Reader : tavrel::fuzz::ByteReader {
  // Mostly ordinary values, with the hostile ones a byte away.
  double number(double scale) {
    switch (const std::uint8_t b = byte(); b) {
      case 255: return std::nan("");
      case 254: return 1e308;
      case 253: return -1.0;
      case 252: return 0.0;
      default: return b * scale;
    }
  }
};

const char* const kLabels[] = {"i", "ii", "iii", "1", "A-1", "A-2", "-", "2-3", "", "Cover", "x", "10"};

void check_finite(const std::array<double, 4>& v) {
  for (double d : v)
    if (!std::isfinite(d)) std::abort();
}

cos::Document small_document(const std::vector<std::pair<double, double>>& sizes) {
  cos::Document doc = cos::Document::new_empty();
  cos::Array kids;
  for (const auto& [w, h] : sizes) {
    const std::string text = "0 0 m 10 10 l S";
    const std::uint32_t content = doc.add(cos::Stream::from_raw(cos::Dict{}, cos::Buffer(text.begin(), text.end())));
    cos::Dict page{
        {"Type", cos::Object::name("Page")},
        {"Parent", cos::Object(cos::ObjRef{1, 0})},
        {"Contents", cos::Object(cos::ObjRef{content, 0})},
        {"MediaBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0), cos::Object(w), cos::Object(h)})}};
    kids.emplace_back(cos::ObjRef{doc.add(std::move(page)), 0});
  }
  const auto count = static_cast<std::int64_t>(kids.size());
  doc.set(1, 0, cos::Dict{{"Type", cos::Object::name("Pages")}, {"Kids", cos::Object(kids)}, {"Count", count}});
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{{data, size}};
  const std::size_t count = in.byte() % 12 + 1;
  std::vector<std::string> labels;
  if (in.byte() & 1)
    for (std::size_t i = 0; i < count; ++i) labels.emplace_back(kLabels[in.byte() % std::size(kLabels)]);
  const auto subset = static_cast<PageSubset>(in.byte() % 3);
  const bool reverse = in.byte() & 1;
  const std::uint8_t kind = in.byte();
  const std::uint8_t a = in.byte(), b = in.byte(), c = in.byte();
  const double x = in.number(2), y = in.number(4);
  Settings settings;
  settings.paper = {in.number(4), in.number(4)};
  settings.orientation = static_cast<Orientation>(in.byte() % 3);
  settings.content = static_cast<Content>(in.byte() % 4);
  switch (kind % 5) {
    case 0: settings.layout = Size{static_cast<SizeMode>(a % 4), x}; break;
    case 1:
      settings.layout = Multiple{static_cast<PageOrder>(a % 5), (b & 1) != 0, (b & 2) != 0, c % 9u, (c / 9u) % 9u};
      break;
    case 2: settings.layout = Layout::multiple(a); break;
    case 3: settings.layout = Booklet{static_cast<BookletSubset>(a % 3), static_cast<Binding>(b % 2)}; break;
    default: settings.layout = Poster{(a & 1) != 0, x, y}; break;
  }
  std::vector<std::pair<double, double>> sizes;
  for (std::size_t i = 0; i < count; ++i) sizes.emplace_back(in.byte() * 6.0 + 1, in.byte() * 6.0 + 1);

  const std::string_view rest(reinterpret_cast<const char*>(data) + in.at, size - in.at);
  const std::size_t newline = rest.find('\n');
  const std::string_view text = rest.substr(0, newline);
  auto pages = range::select_pages(count, text, labels, subset, reverse);
  if (!pages) return 0;
  if (pages->empty()) std::abort();
  for (std::size_t p : *pages)
    if (p >= count) std::abort();
  // A second reference from what follows the newline.
  if (newline != std::string_view::npos)
    if (auto one = range::page_of(rest.substr(newline + 1), count, labels); one && *one >= count) std::abort();

  settings.pages = std::move(*pages);
  const std::set<std::size_t> chosen(settings.pages.begin(), settings.pages.end());
  auto sheets = layout(sizes, settings);
  if (!sheets) return 0;
  for (const Sheet& sheet : *sheets) {
    if (!(std::isfinite(sheet.size[0]) && sheet.size[0] > 0 && std::isfinite(sheet.size[1]) && sheet.size[1] > 0))
      std::abort();
    for (const Placement& p : sheet.placements) {
      if (!chosen.contains(p.page)) std::abort();
      check_finite(p.clip);
      for (double d : p.matrix)
        if (!std::isfinite(d)) std::abort();
    }
    for (const Box& box : sheet.borders) check_finite(box);
    for (const Segment& s : sheet.marks) check_finite(s);
  }
  // The PDF only for small jobs: the layout above already covers the rest.
  if (sheets->size() > 16) return 0;
  const cos::Document doc = small_document(sizes);
  auto bytes = impose(doc, settings);
  if (!bytes) return 0;
  auto again = cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*bytes)));
  if (!again) std::abort();
  auto printed = organize::page_count(*again);
  if (!printed || *printed != sheets->size()) std::abort();
  return 0;
}
