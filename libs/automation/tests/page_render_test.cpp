// page_render, the renderer cache behind it and the PNG encoder.
#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "counting_interpreter.h"
#include "pdf_fixture.h"
#include "png_reader.h"
#include "scripted_interpreter.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// The input is premultiplied and read_png must give back straight alpha. In the first pixel 100
// becomes 100 × 255 / 128 = 199.2, so 199, and 50 becomes 99.6, so 100, while 200 would become 398
// and is clamped to 255. At alpha 0 there is nothing to divide by, and 10, 20, 30 come through
// unchanged.
TEST(EncodePng, PremultiplicationUndoneAndOnlyTheThreeChunks) {
  const std::vector<std::uint8_t> pixels{200, 100, 50, 128, 10, 20, 30, 0, 1, 2, 3, 255, 255, 255, 255, 1};
  const std::string png = encode_png(2, 2, pixels).value();
  const Png read = read_png(png);
  EXPECT_EQ(read.chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  EXPECT_EQ(read.width, 2u);
  EXPECT_EQ(read.height, 2u);
  EXPECT_EQ(read.rgba, (std::vector<std::uint8_t>{255, 199, 100, 128, 10, 20, 30, 0, 1, 2, 3, 255, 255, 255, 255, 1}));
  // Zero bytes is the right length for 0×3, so a length check alone would let this image through;
  // the empty size needs its own error.
  EXPECT_EQ(encode_png(0, 3, {}).error(), ToolError::failed("cannot encode an empty image (0×3)"));
  EXPECT_EQ(encode_png(1, 1, pixels).error(), ToolError::failed("the image holds 16 bytes, not 1×1×4"));
}

// The media box is in PDF units of 1/72 inch, so "[0 0 72 72]" makes a page one inch square. The
// small blue rectangle sits at the lower left corner.
std::string sized_page(const std::string& media_box) {
  return render::testing::one_page("0 0 1 rg 0 0 10 10 re f", "/MediaBox " + media_box);
}

// A failed call is recorded as a test failure and yields a default Image, so the caller's own
// comparisons still run. On success the result must hold one item, and std::get throws if that
// item is not an Image.
Image render(Automation& a, const Value& arguments) {
  auto r = a.call("page_render", arguments);
  if (!r) {
    ADD_FAILURE() << r.error().display();
    return {};
  }
  EXPECT_EQ(r->size(), 1u);
  return std::get<Image>(r->at(0));
}

// The documents are opened in a fixed order and addressed by the ids 1, 2 and 3 that follow from
// it, so reordering the list changes which page each later call draws.
TEST(PageRender, ResolutionAndItsChecks) {
  TempDir dir;
  write_pdf(dir / "letter.pdf");
  write_file(dir / "inch.pdf", sized_page("[0 0 72 72]"));
  write_file(dir / "strip.pdf", sized_page("[0 0 14400 72]"));
  Automation a;
  for (const char* name : {"letter.pdf", "inch.pdf", "strip.pdf"})
    ASSERT_TRUE(call_value(a, "doc_open", Object{{"path", (dir / name).string()}}).is_object()) << name;

  // With no dpi given, 816 × 1056 is 8.5 × 11 inches at 96 dpi, which pins the default resolution.
  const Image letter = render(a, args(R"({"doc": 1, "page": 1})"));
  EXPECT_EQ(std::pair(letter.width, letter.height), std::pair(816u, 1056u));
  const Png png = read_png(letter.png);
  EXPECT_EQ(std::pair(png.width, png.height), std::pair(816u, 1056u));
  // The top left pixel must be opaque white: bare paper is painted, not left transparent.
  EXPECT_EQ(std::vector<std::uint8_t>(png.rgba.begin(), png.rgba.begin() + 4),
            (std::vector<std::uint8_t>{255, 255, 255, 255}));
  // An explicit null counts as an absent dpi and gives an identical image.
  EXPECT_EQ(render(a, args(R"({"doc": 1, "page": 1, "dpi": null})")), letter);

  struct Case {
    // JSON text pasted into the arguments as it stands, so "150.0" reaches the tool written as a
    // fraction.
    const char* dpi;
    std::uint32_t side;
  };
  // The page is one inch square, so its side in pixels equals the dpi. Both limits, 1 and 600, are
  // accepted, and 36.5 rounds up to 37.
  for (const Case& c : {Case{"1", 1}, Case{"600", 600}, Case{"150.0", 150}, Case{"36.5", 37}}) {
    const Image inch = render(a, args(std::string(R"({"doc": 2, "page": 1, "dpi": )") + c.dpi + "}"));
    EXPECT_EQ(std::pair(inch.width, inch.height), std::pair(c.side, c.side)) << c.dpi;
  }
  // A wrong type gets its own message, and a number inside a string is not converted.
  for (const char* dpi : {R"("150")", "true", "[96]"})
    EXPECT_EQ(call(a, "page_render", args(std::string(R"({"doc": 2, "page": 1, "dpi": )") + dpi + "}")),
              "error: dpi must be a number")
        << dpi;
  for (const char* dpi : {"0.5", "601", "-96", "0"})
    EXPECT_EQ(call(a, "page_render", args(std::string(R"({"doc": 2, "page": 1, "dpi": )") + dpi + "}")),
              "error: dpi must be between 1 and 600")
        << dpi;
  EXPECT_EQ(call(a, "page_render", args(R"({"doc": 2, "page": 2})")),
            "error: page 2 is out of range: the document has 1 pages");
  EXPECT_EQ(call(a, "page_render", args(R"({"doc": 9, "page": 1})")),
            "error: no open document with id 9 (see doc_list)");

  // 120,000 pixels wide at 600 dpi: drawn at the widest the renderer allows.
  const Image strip = render(a, args(R"({"doc": 3, "page": 1, "dpi": 600})"));
  // The height shrinks by the same factor as the width: 600 × 8192 / 120000 = 40.96, which rounds
  // to 41.
  EXPECT_EQ(strip.width, 8192u);
  EXPECT_EQ(strip.height, 41u);
}

// The shared counter tells how often a document was parsed. The expected counts are running totals
// over the whole test, so an extra render after a change of state shifts the later ones.
TEST(PageRender, OneParsePerStateOfWhatIsDrawn) {
  TempDir dir;
  write_pdf(dir / "letter.pdf", 2);
  Automation a;
  auto counts = std::make_shared<Counts>();
  a.set_interpreter(std::make_shared<CountingInterpreter>(counts));
  ASSERT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "letter.pdf").string()}})["doc"], Value(1));
  // Goes through page_render on every call, so a stale or missing renderer shows up in the size or
  // in the count.
  const auto size = [&](int page) {
    const Image image = render(a, Object{{"doc", 1}, {"page", page}});
    return std::pair(image.width, image.height);
  };

  EXPECT_EQ(size(1), std::pair(816u, 1056u));
  EXPECT_EQ(size(2), std::pair(816u, 1056u));
  EXPECT_EQ(counts->opens, 1);
  // Document information is not drawn: the display bytes, and so the
  // renderer, stay.
  ASSERT_EQ(call_value(a, "doc_set_info", args(R"({"doc": 1, "key": "Title", "value": "T"})"))["dirty"], Value(true));
  EXPECT_EQ(size(1), std::pair(816u, 1056u));
  EXPECT_EQ(counts->opens, 1);
  ASSERT_EQ(call_value(a, "page_rotate", args(R"({"doc": 1, "degrees": 90, "pages": [1]})"))["rotated"], Value(1));
  // A quarter turn swaps width and height of page 1, while page 2 keeps its size. Both are drawn
  // from one new parse, which brings the total to 2.
  EXPECT_EQ(size(1), std::pair(1056u, 816u));
  EXPECT_EQ(size(2), std::pair(816u, 1056u));
  EXPECT_EQ(counts->opens, 2);
  ASSERT_EQ(call_value(a, "edit_undo", args(R"({"doc": 1})"))["undone"], Value("Rotate page"));
  EXPECT_EQ(size(1), std::pair(816u, 1056u));
  // Undo returns to a state that was drawn before, yet it is parsed again: the renderer of that
  // earlier state was not kept.
  EXPECT_EQ(counts->opens, 3);

  // Closed, the renderer goes; the document opened next is parsed afresh.
  ASSERT_EQ(call(a, "doc_close", args(R"({"doc": 1, "discard_changes": true})")), R"({"closed":1})");
  EXPECT_EQ(call(a, "page_render", args(R"({"doc": 1, "page": 1})")),
            "error: no open document with id 1 (see doc_list)");
  // Asking for the renderer directly skips the tool's own id check, so the wording of the error
  // differs.
  EXPECT_EQ(a.renderer(engine::DocId{1}).error(), ToolError::failed("no such document"));
  ASSERT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "letter.pdf").string()}})["doc"], Value(2));
  EXPECT_EQ(render(a, args(R"({"doc": 2, "page": 1})")).width, 816u);
  // One more than before the close: the two failed requests for document 1 parsed nothing.
  EXPECT_EQ(counts->opens, 4);
}

// The scripted parse failure does not stop doc_open; it surfaces when a page is drawn. The message
// names the page and a general reason, without the "no" carried by the failure.
TEST(PageRender, ADocumentTheRendererCannotParse) {
  TempDir dir;
  write_pdf(dir / "letter.pdf");
  Automation a;
  render::testing::Script script;
  script.failure = render::ParseFailure{render::ParseFailure::Kind::Structure, "no"};
  a.set_interpreter(std::make_shared<render::testing::FakeInterpreter>(script));
  ASSERT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "letter.pdf").string()}})["doc"], Value(1));
  EXPECT_EQ(call(a, "page_render", args(R"({"doc": 1, "page": 1})")),
            "error: page 1 could not be rendered: the document could not be parsed");
}

}  // namespace
}  // namespace tavrel::automation
