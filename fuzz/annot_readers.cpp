// Opens arbitrary bytes as a PDF file and reads every annotation of its
// first pages the way comment operations do: addressed (inline ones made
// objects), flags and texts read, rich text written, and the appearance
// readers and writers fed with the numbers and names the file holds. Seed
// it with corpus files that have comments.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "cos/document.h"

using namespace tavrel;
using namespace tavrel::annot;

namespace {

// Calls are ordered by what they need: the dictionary alone first, then a usable /Rect, then a
// /Name, so a dictionary lacking the later entries still reaches the earlier readers.
void draw(const cos::Dict& dict) {
  namespace ap = annot::appearance;
  (void)ap::color(dict, "C");
  (void)ap::color(dict, "IC");
  const double width = ap::border_width(dict);
  (void)ap::dash(dict);
  (void)ap::parse_da(dict);
  (void)ap::picture_turn(dict);
  // A missing or unreadable /Vertices becomes an empty list, so the calls below also run with no
  // points.
  std::vector<Point> points = pair_points(dict, "Vertices").value_or(std::vector<Point>{});
  // Bounds the path work for one annotation: of 1000 vertices the first 64 are kept.
  if (points.size() > 64) points.resize(64);
  (void)bounds(points);
  (void)ap::cloud_path(points, std::max(width, 3.0));
  (void)ap::smooth_curve(points);
  const auto rect = ap::nums(dict, "Rect");
  if (!rect || rect->size() != 4) return;
  // The numbers keep the order nums gives them, so the right edge may lie left of the left one.
  const Rect r{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]};
  std::string text;
  const cos::Object* le = dict.get("LE");
  if (const cos::Array* names = le ? le->as_array() : nullptr) {
    for (const cos::Object& name : *names) {
      if (const auto bytes = name.as_name()) (void)ap::line_end(text, *bytes, {r[0], r[1]}, {r[2], r[3]}, width);
    }
  }
  const cos::Object* name = dict.get("Name");
  const auto bytes = name ? name->as_name() : std::nullopt;
  if (!bytes) return;
  (void)ap::note_icon(*bytes, {r[0], r[1], r[2]});
  (void)ap::attach_icon(*bytes, {r[0], r[1], r[2]});
  if (const auto kind = StampKind::from_name(*bytes)) {
    const cos::Object* by_line = dict.get("LVByLine");
    const cos::PdfString* s = by_line ? by_line->as_string() : nullptr;
    // This string must outlive the stamp call, which gets a view of it; an empty by-line is still
    // passed, an absent one becomes nullopt.
    const std::string by = s ? s->to_text() : std::string();
    const cos::Object* ca = dict.get("CA");
    // A missing or non-numeric /CA counts as 1, while a number such as -3 goes through unclamped.
    const double opacity = ca ? ca->as_f64().value_or(1) : 1;
    (void)ap::stamp(*kind, r, {r[1], r[2], r[3]}, s ? std::optional<std::string_view>(by) : std::nullopt, opacity,
                    cos::Dict{});
  }
}

}  // namespace

// Results are discarded, so only a crash or a sanitizer report marks an input as failing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  const auto pages = page_refs(*doc);
  if (!pages) return 0;
  // With the cap on annotations below, one input costs at most 16 × 64 = 1024 draws.
  for (std::size_t page = 0; page < std::min<std::size_t>(pages->size(), 16); ++page) {
    const std::size_t count = std::min<std::size_t>(annots(*doc, (*pages)[page]).size(), 64);
    for (std::size_t index = 0; index < count; ++index) {
      const auto found = annot_ref(*doc, page, index);
      // One unusable entry is skipped without giving up the rest of the page.
      if (!found) continue;
      (void)flags(*doc, found->second);
      cos::Dict dict = annot_dict(*doc, found->second.num);
      (void)text_value(*doc, dict, "T");
      if (const auto subtype = dict.name("Subtype")) (void)is_comment_subtype(*subtype);
      rich_text(dict);
      draw(dict);
    }
  }
  return 0;
}
