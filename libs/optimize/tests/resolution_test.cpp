/*
 * Builds small PDFs in memory and checks the resolution at which their images come out when drawn.
 * A test makes an image and a resource fragment naming it /Im1, puts drawing operators in pages or
 * nested forms, and has ppi_of measure the document and look the image up by object number. The
 * expected figure is pixels per inch of 72 points, taken along both sides of the placement, with
 * the smallest one kept over both sides and over repeated drawings. Later tests cover where
 * resources are found, how deep forms are followed, how much work is allowed and how broken
 * content is read.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "builder.h"
#include "optimize/images.h"

namespace tavrel::optimize {
namespace {

using testing::Pdf;

// An image of the given size with no data: measuring reads only its
// dictionary.
std::uint32_t image(Pdf& pdf, int width, int height) {
  return pdf.stream(fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {}", width, height), "");
}

// The fragment fits any dictionary that may hold /Resources, so the tests paste it into pages,
// forms and /Pages nodes alike.
std::string xobjects(std::uint32_t im) { return fmt::format("/Resources << /XObject << /Im1 {} 0 R >> >>", im); }

// Keeps two kinds of missing result apart: -1 when the whole measurement fails, NaN when it
// succeeds but has no entry for the image.
double ppi_of(const Pdf& pdf, std::uint32_t im) {
  const auto table = images::effective_resolutions(pdf.doc, pdf.pages());
  EXPECT_TRUE(table);
  if (!table) return -1;
  // The key is object number and generation; objects made by the builder are looked up with
  // generation 0.
  auto at = table->find({im, 0});
  return at == table->end() ? std::numeric_limits<double>::quiet_NaN() : at->second;
}

TEST(Resolution, PlacementsOnAPage) {
  struct Case {
    const char* name;
    int width, height;
    const char* content;
    double ppi;  // NaN: no entry
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  // The unit square an image fills is scaled by the matrix. For 600 × 600 pixels on 144 by 72
  // points, the sides are 2 inches and 1 inch, giving 300 and 600, and 300 is kept. Rotated, the
  // side vectors are (0, 144) and (-72, 0); their lengths are the same, so the answer is too.
  // Reading only the diagonal of the matrix would find zeros there.
  const Case cases[] = {
      {"a 300-point square", 300, 300, "q 300 0 0 300 0 0 cm /Im1 Do Q", 72},
      {"a 1-inch square", 300, 300, "q 72 0 0 72 0 0 cm /Im1 Do Q", 300},
      {"2 × 1 inches of 600 × 600", 600, 600, "q 144 0 0 72 0 0 cm /Im1 Do Q", 300},
      {"the same rotated", 600, 600, "q 0 144 -72 0 0 0 cm /Im1 Do Q", 300},
      {"drawn at 300 and 150", 300, 300, "q 72 0 0 72 0 0 cm /Im1 Do Q q 144 0 0 144 0 0 cm /Im1 Do Q", 150},
      {"cm after cm", 300, 300, "2 0 0 2 0 0 cm 36 0 0 36 5 5 cm /Im1 Do", 300},
      {"unbalanced Q keep the start", 300, 300, "Q Q Q 72 0 0 72 0 0 cm /Im1 Do", 300},
      {"a degenerate matrix", 300, 300, "0.0000005 0 0 72 0 0 cm /Im1 Do", none},
      {"no width", 0, 300, "72 0 0 72 0 0 cm /Im1 Do", none},
      {"never drawn", 300, 300, "0 0 m 1 1 l S", none},
      {"a name that is not there", 300, 300, "/Im2 Do", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pdf pdf;
    const std::uint32_t im = image(pdf, c.width, c.height);
    pdf.page(c.content, xobjects(im));
    const double got = ppi_of(pdf, im);
    // NaN compares unequal to everything, itself included, so EXPECT_NEAR could not pass here and
    // the case needs its own check.
    if (std::isnan(c.ppi)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_NEAR(got, c.ppi, 1e-9);
    }
  }
}

TEST(Resolution, PagesResourcesAndForms) {
  {
    SCOPED_TRACE("no /Contents records nothing");
    Pdf pdf;
    const std::uint32_t im = image(pdf, 300, 300);
    pdf.page_with(xobjects(im));
    EXPECT_TRUE(std::isnan(ppi_of(pdf, im)));
  }
  {
    SCOPED_TRACE("resources 3 levels up");
    Pdf pdf;
    const std::uint32_t im = image(pdf, 300, 300);
    // The chain is page, low, mid, top, and only top has /Resources, so the lookup has to climb
    // past two nodes that have none.
    const std::uint32_t top = pdf.object(fmt::format("<< /Type /Pages {} >>", xobjects(im)));
    const std::uint32_t mid = pdf.object(fmt::format("<< /Type /Pages /Parent {} 0 R >>", top));
    const std::uint32_t low = pdf.object(fmt::format("<< /Type /Pages /Parent {} 0 R >>", mid));
    const std::uint32_t content = pdf.stream("", "72 0 0 72 0 0 cm /Im1 Do");
    pdf.page_with(fmt::format("/Contents {} 0 R", content), low);
    EXPECT_NEAR(ppi_of(pdf, im), 300, 1e-9);
  }
  {
    SCOPED_TRACE("a /Parent loop ends");
    Pdf pdf;
    const std::uint32_t im = image(pdf, 300, 300);
    // Each node needs the number of the other, so the first is reserved as null and filled in once
    // the second exists. Neither has /Resources: the climb must end by itself and the image stays
    // unmeasured.
    const std::uint32_t a = pdf.object("null");
    const std::uint32_t b = pdf.object(fmt::format("<< /Parent {} 0 R >>", a));
    pdf.set(a, fmt::format("<< /Parent {} 0 R >>", b));
    const std::uint32_t content = pdf.stream("", "72 0 0 72 0 0 cm /Im1 Do");
    pdf.page_with(fmt::format("/Contents {} 0 R", content), a);
    EXPECT_TRUE(std::isnan(ppi_of(pdf, im)));
  }
  {
    SCOPED_TRACE("a form on two pages at two scales, its matrix applied first");
    Pdf pdf;
    const std::uint32_t im = image(pdf, 300, 300);
    const std::uint32_t form =
        pdf.stream(fmt::format("/Subtype /Form /BBox [0 0 1 1] /Matrix [2 0 0 2 0 0] {}", xobjects(im)), "/Im1 Do");
    const std::string fx = fmt::format("/Resources << /XObject << /Fx {} 0 R >> >>", form);
    // The form's matrix doubles what the page sets: 36 becomes 72 points for 300 ppi, and 72
    // becomes 144 points for 150 ppi. The smaller is expected. Without the form's matrix the two
    // would be 600 and 300, so a wrong answer shows.
    pdf.page("q 36 0 0 36 0 0 cm /Fx Do Q", fx);
    pdf.page("q 72 0 0 72 0 0 cm /Fx Do Q", fx);
    EXPECT_NEAR(ppi_of(pdf, im), 150, 1e-9);
  }
  {
    SCOPED_TRACE("a form without resources uses those of its caller");
    Pdf pdf;
    const std::uint32_t im = image(pdf, 300, 300);
    const std::uint32_t form = pdf.stream("/Subtype /Form /BBox [0 0 1 1]", "/Im1 Do");
    // The form draws /Im1 but has no dictionary to find it in; the name is only in the page's
    // resources, next to /Fx itself.
    pdf.page("72 0 0 72 0 0 cm /Fx Do",
             fmt::format("/Resources << /XObject << /Fx {} 0 R /Im1 {} 0 R >> >>", form, im));
    EXPECT_NEAR(ppi_of(pdf, im), 300, 1e-9);
  }
}

// A chain of forms, each drawing the next; the image at the end.
struct Chain {
  Pdf pdf;
  std::uint32_t im = 0;
  // Builds from the inside out, since a form must name an object that already exists. `next` and
  // `draw` hold the resources and the operator for whatever will enclose the last form made; after
  // the loop that is the page. With 0 levels the page would draw the image directly.
  explicit Chain(int levels, const char* scale_at_each = "1 0 0 1 0 0") {
    im = image(pdf, 300, 300);
    std::string next = xobjects(im);
    std::string draw = "/Im1 Do";
    for (int i = 0; i < levels; ++i) {
      const std::uint32_t form = pdf.stream(fmt::format("/Subtype /Form /BBox [0 0 1 1] {}", next),
                                            fmt::format("q {} cm {} Q", scale_at_each, draw));
      next = fmt::format("/Resources << /XObject << /Fx {} 0 R >> >>", form);
      draw = "/Fx Do";
    }
    pdf.page("72 0 0 72 0 0 cm " + draw, next);
  }
};

TEST(Resolution, NestingDepths) {
  // The page is depth 0; the image is drawn at depth `levels`.
  EXPECT_NEAR(ppi_of(Chain(12).pdf, Chain(12).im), 300, 1e-9);
  const Chain deep(13);
  EXPECT_TRUE(std::isnan(ppi_of(deep.pdf, deep.im)));

  // A form drawn from content at depth 5 or deeper is walked only when it
  // was not met before: drawn twice there, the second (finer) drawing is
  // not seen; from depth 4 it is.
  for (const auto& [depth, expected] : {std::pair{5, 300.0}, std::pair{4, 150.0}}) {
    SCOPED_TRACE(depth);
    Pdf pdf;
    const std::uint32_t im = image(pdf, 300, 300);
    const std::uint32_t leaf = pdf.stream(fmt::format("/Subtype /Form /BBox [0 0 1 1] {}", xobjects(im)), "/Im1 Do");
    std::string next = fmt::format("/Resources << /XObject << /Leaf {} 0 R >> >>", leaf);
    // The first drawing of the leaf covers 72 points, giving 300 ppi, and the second 144 points,
    // giving 150. The result therefore tells whether the second was walked.
    std::string draw = "/Leaf Do q 2 0 0 2 0 0 cm /Leaf Do Q";
    for (int i = 0; i < depth; ++i) {
      const std::uint32_t form = pdf.stream(fmt::format("/Subtype /Form /BBox [0 0 1 1] {}", next), draw);
      next = fmt::format("/Resources << /XObject << /Fx {} 0 R >> >>", form);
      draw = "/Fx Do";
    }
    pdf.page("72 0 0 72 0 0 cm " + draw, next);
    EXPECT_NEAR(ppi_of(pdf, im), expected, 1e-9);
  }
}

TEST(Resolution, AFanOutOfFormsIsMeasuredOnce) {
  // 30 forms on each of 5 levels, each drawing all 30 of the next level:
  // walked at every drawing that would be 30^5 walks.
  constexpr int kWide = 30;
  constexpr int kLevels = 5;
  Pdf pdf;
  const std::uint32_t im = image(pdf, 300, 300);
  std::string resources = xobjects(im);
  std::string draw = "/Im1 Do";
  // Goes from the innermost level outwards: the first 30 forms draw the image, the next 30 each
  // draw all of those, and so on. Only 150 forms exist, but following each call would reach the
  // innermost level 24,300,000 times.
  for (int level = 0; level < kLevels; ++level) {
    std::string names, calls;
    for (int i = 0; i < kWide; ++i) {
      const std::uint32_t form = pdf.stream(fmt::format("/Subtype /Form /BBox [0 0 1 1] {}", resources), draw);
      names += fmt::format("/F{} {} 0 R ", i, form);
      calls += fmt::format("/F{} Do ", i);
    }
    resources = fmt::format("/Resources << /XObject << {} >> >>", names);
    draw = calls;
  }
  pdf.page("72 0 0 72 0 0 cm " + draw, resources);
  // The clock starts after the document is built, so the bound covers the measurement and not the
  // builder.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NEAR(ppi_of(pdf, im), 300, 1e-9);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(Resolution, TooManyOperationsGiveUp) {
  Pdf pdf;
  const std::uint32_t im = image(pdf, 300, 300);
  // A form of 10,000 operations drawn 1,001 times, each at another scale.
  std::string body;
  for (int i = 0; i < 9999; ++i) body += "q Q ";
  const std::uint32_t form =
      pdf.stream(fmt::format("/Subtype /Form /BBox [0 0 1 1] {}", xobjects(im)), body + "/Im1 Do");
  std::string content;
  // A new scale each time keeps a drawing from being a repeat of an earlier one, so the form's
  // long content cannot be passed over as already measured.
  for (int i = 1; i <= 1001; ++i) content += fmt::format("q {} 0 0 {} 0 0 cm /Fx Do Q ", i, i);
  pdf.page(content, fmt::format("/Resources << /XObject << /Fx {} 0 R >> >>", form));
  // Giving up yields no table at all, not a partial one that would look like a finished
  // measurement.
  EXPECT_FALSE(images::effective_resolutions(pdf.doc, pdf.pages()));
}

TEST(Resolution, ContentArraysJoinTheirStreams) {
  Pdf pdf;
  const std::uint32_t im = image(pdf, 300, 300);
  const std::uint32_t a = pdf.stream("", "72 0 0 72 0 0 cm");
  const std::uint32_t b = pdf.stream("", "/Im1 Do");
  const std::uint32_t broken = pdf.stream("/Filter /FlateDecode", "not deflate");
  // The matrix is set in the first stream and used in the last, so the graphics state must carry
  // across the array. The integer 5 and the undecodable stream between them must not end the
  // reading.
  pdf.page_with(fmt::format("/Contents [{} 0 R 5 {} 0 R {} 0 R] {}", a, broken, b, xobjects(im)));
  EXPECT_NEAR(ppi_of(pdf, im), 300, 1e-9);
  // A stream's bytes end in a newline, so the last token of one cannot run into the first of the
  // next. A stream that fails to decode gives just that newline, and an object that is no stream
  // gives nothing.
  EXPECT_EQ(images::content_bytes(pdf.doc, cos::Object(cos::ObjRef{a, 0})).back(), '\n');
  EXPECT_EQ(images::content_bytes(pdf.doc, cos::Object(cos::ObjRef{broken, 0})), cos::Buffer{'\n'});
  EXPECT_TRUE(images::content_bytes(pdf.doc, cos::Object::integer(5)).empty());
}

}  // namespace
}  // namespace tavrel::optimize
