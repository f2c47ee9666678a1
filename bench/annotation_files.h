// The generated files of many annotations that the console benchmarks
// share: threads of notes and replies, text comments with their pop-ups, a
// page of links and pages of measurements. Each is written into `folder` and
// its path given, or empty when it could not be written.
#pragma once

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "bench_run.h"
#include "measure/measurement.h"

namespace tavrel::bench {

// Objects: 1 the catalog, 2 the page tree, 3 to 12 the pages, then the
// notes, then the replies; note and reply i lie on page i % 10.
inline std::string hostile_review_file(const Folder& folder, std::size_t notes) {
  const std::size_t first_note = 13, first_reply = first_note + notes;
  const auto nm = [&](std::size_t reply) {
    // Thirty replies carry the /NM of the comment they answer.
    const bool namesake = reply % 50 != 0 && reply % (notes / 30) == 7;
    return namesake ? "reply-" + std::to_string(reply - 1) : "reply-" + std::to_string(reply);
  };
  const auto parent = [&](std::size_t reply) {
    // Replies 25 and 26 answer each other.
    if (reply == 25) return first_reply + 26;
    if (reply == 26) return first_reply + 25;
    return reply % 50 == 0 ? first_note + reply : first_reply + reply - 1;
  };
  const std::string path = (folder.path / "review.pdf").string();
  const bool written = write_pdf(path, first_reply + notes - 1, [&](std::size_t num) -> std::string {
    if (num == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
    if (num == 2)
      return "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R 12 0 R] /Count 10 >>";
    if (num < first_note) {
      std::string annots;
      for (std::size_t i = num - 3; i < notes; i += 10)
        annots += std::to_string(first_note + i) + " 0 R " + std::to_string(first_reply + i) + " 0 R ";
      return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    }
    const bool reply = num >= first_reply;
    const std::size_t i = reply ? num - first_reply : num - first_note;
    const std::string y = std::to_string(i * 7 % 700), top = std::to_string(i * 7 % 700 + 20);
    std::string dict =
        "<< /Type /Annot /Subtype /Text /Rect [100 " + y + " 120 " + top + "] /T (Ann) /M (D:20260105090300Z)";
    if (!reply) return dict + " /NM (note-" + std::to_string(i) + ") /Contents (A note of some length) >>";
    return dict + " /NM (" + nm(i) + ") /IRT " + std::to_string(parent(i)) + " 0 R /Contents (Agreed) >>";
  });
  return written ? path : std::string();
}

// What a hostile measurement file holds besides its line dimensions and its
// 2,048-vertex polygons (one annotation in 20).
struct MeasurementMix {
  // Distinct vertex lists, named in turn by the polygons.
  std::size_t rings = 50;
  // One annotation in this many (the first at 1) names a scale made of
  // references to itself.
  std::size_t loop_every = 100;
  // One annotation in 200 (the first at 3) names a scale whose distance
  // format has no factor and names itself as the next format, and half of
  // the others are squares with a scale.
  bool open_formats = false;
};

// Objects: 1 the catalog, 2 the page tree, then the pages, the scale, the
// scale that names itself, the scale whose format names itself, the
// annotations (annotation k on page k % pages) and the polygons' vertex
// lists.
inline std::string hostile_measurements(const Folder& folder, std::size_t annotations, std::size_t pages,
                                        const MeasurementMix& mix = {}) {
  // The scale whose format names itself is there only when asked for: the
  // other files stay as they were.
  const std::size_t scale = 3 + pages, loop = scale + 1, open = loop + (mix.open_formats ? 1 : 0);
  const std::size_t first_annot = open + 1;
  const std::size_t first_ring = first_annot + annotations;
  const auto is_polygon = [](std::size_t k) { return k % 20 == 10; };
  const std::string path = (folder.path / "measured.pdf").string();
  const std::size_t rings = mix.rings;
  const std::size_t objects = first_ring + rings - 1;
  const bool written = write_pdf(path, objects, [&](std::size_t num) -> std::string {
    if (num == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
    if (num == 2) {
      std::string kids;
      for (std::size_t p = 0; p < pages; ++p) kids += std::to_string(3 + p) + " 0 R ";
      return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    }
    if (num < scale) {
      std::string annots;
      for (std::size_t k = num - 3; k < annotations; k += pages) annots += std::to_string(first_annot + k) + " 0 R ";
      return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10000 10000] /Annots [" + annots + "] >>";
    }
    if (num == scale)
      return "<< /Type /Measure /Subtype /RL /R (1 in = 1 ft) /X [<< /U (ft) /C 0.0138889 /D 100 >>] "
             "/D [<< /U (ft) /C 1 /D 100 >>] /A [<< /U (sq ft) /C 1 /D 100 >>] >>";
    if (num == loop) {
      const std::string self = std::to_string(loop) + " 0 R";
      return "<< /Type /Measure /Subtype /RL /X [" + self + "] /D [" + self + "] /A [" + self + "] >>";
    }
    if (mix.open_formats && num == open)
      return "<< /Type /Measure /Subtype /RL /R (1 in = 1 ft) /X [<< /U (ft) /D 100 /NextX " + std::to_string(open) +
             " 0 R >>] /D [<< /U (ft) /C 1 /D 100 >>] /A [<< /U (sq ft) /C 1 /D 100 >>] >>";
    if (num >= first_ring) {
      // A circle whose last two vertices are swapped: the edge into the
      // second last crosses the closing one, found only at the end of a
      // pairwise search.
      constexpr std::size_t n = tavrel::measure::kMaxVertices;
      std::string out = "[";
      char xy[64];
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = i == n - 2 ? n - 1 : i == n - 1 ? n - 2 : i;
        const double a = std::numbers::pi / 4 + static_cast<double>(num - first_ring) / static_cast<double>(rings) +
                         2 * std::numbers::pi * static_cast<double>(at) / n;
        std::snprintf(xy, sizeof xy, "%.2f %.2f ", 5000 + 4000 * std::cos(a), 5000 + 4000 * std::sin(a));
        out += xy;
      }
      return out + "]";
    }
    const std::size_t k = num - first_annot;
    const std::string common = "/Type /Annot /Rect [10 10 200 200] /T (Ann) /NM (m" + std::to_string(k) + ")";
    if (is_polygon(k))
      return "<< " + common + " /Subtype /Polygon /IT /PolygonDimension /Measure " + std::to_string(scale) +
             " 0 R /Vertices " + std::to_string(first_ring + k / 20 % rings) + " 0 R >>";
    const std::string x = std::to_string(10 + k % 500), y = std::to_string(10 + k % 700);
    const std::size_t named = k % mix.loop_every == 1 ? loop : mix.open_formats && k % 200 == 3 ? open : scale;
    const std::string measure = std::to_string(named) + " 0 R";
    if (mix.open_formats && named == scale && k % 2 == 0)
      return "<< " + common + " /Subtype /Square /Measure " + measure + " >>";
    return "<< " + common + " /Subtype /Line /IT /LineDimension /Measure " + measure + " /L [" + x + " " + y + " " +
           std::to_string(110 + k % 500) + " " + y + "] >>";
  });
  return written ? path : std::string();
}

// One page of `comments` text comments, each followed by its pop-up:
// objects 1 the catalog, 2 the page tree, 3 the page, then the pairs.
inline std::string popup_comments_file(const Folder& folder, std::size_t comments) {
  const std::string path = (folder.path / "popups.pdf").string();
  const bool written = write_pdf(path, 3 + 2 * comments, [&](std::size_t num) -> std::string {
    if (num == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
    if (num == 2) return "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    if (num == 3) {
      std::string annots;
      annots.reserve(comments * 20);
      for (std::size_t n = 4; n < 4 + 2 * comments; ++n) annots += std::to_string(n) + " 0 R ";
      return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    }
    const std::size_t i = (num - 4) / 2;
    const std::string x = std::to_string(20 + i % 500), y = std::to_string(20 + i * 7 % 700);
    if ((num - 4) % 2 == 1)
      return "<< /Type /Annot /Subtype /Popup /Rect [300 " + y + " 500 " + y + "] /Parent " + std::to_string(num - 1) +
             " 0 R /Open false >>";
    return "<< /Type /Annot /Subtype /Text /Rect [" + x + " " + y + " " + x + " " + y + "] /T (Reviewer " +
           std::to_string(i % 7) + ") /M (D:20260105090300Z) /NM (c" + std::to_string(i) +
           ") /C [1 1 0] /Name /Comment /Contents (Please check the figure on this line \\(" + std::to_string(i) +
           "\\) against the table.) /Popup " + std::to_string(num + 1) + " 0 R >>";
  });
  return written ? path : std::string();
}

// One page of `links`, each to a web address of its own: objects 1 the
// catalog, 2 the page tree, 3 the page, then the links.
inline std::string link_page_file(const Folder& folder, std::size_t links) {
  const std::string path = (folder.path / "links.pdf").string();
  const bool written = write_pdf(path, 3 + links, [&](std::size_t num) -> std::string {
    if (num == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
    if (num == 2) return "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    if (num == 3) {
      std::string annots;
      annots.reserve(links * 10);
      for (std::size_t n = 4; n < 4 + links; ++n) annots += std::to_string(n) + " 0 R ";
      return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    }
    const std::size_t i = num - 4;
    const std::string x = std::to_string(i % 500), y = std::to_string(i % 700);
    return "<< /Type /Annot /Subtype /Link /Rect [" + x + " " + y + " " + std::to_string(i % 500 + 10) + " " +
           std::to_string(i % 700 + 10) + "] /Border [0 0 0] /A << /S /URI /URI (https://example.com/docs/" +
           std::to_string(i) + ") >> >>";
  });
  return written ? path : std::string();
}

}  // namespace tavrel::bench
