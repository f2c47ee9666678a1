// Every stamp and icon appearance, drawn by the readers of other programs:
// the file is left as stamp-kinds.pdf in the working folder for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot_fixture.h"
#include "content_tokens.h"
#include "cos/writer.h"
#include "peer_render.h"

namespace tavrel::annot {
namespace {

using namespace annot::testing;
using namespace annot::peers;
namespace fs = std::filesystem;

// Collects the annotations of a one-page document. They reach the page only when the test hands
// the finished list to set_annots; rects[i] is where annots[i] must show ink.
struct Sheet {
  Pages p{1};
  Array annots;
  std::vector<Rect> rects;

  // The appearance is stored first, because the annotation's /AP needs its reference as the normal
  // appearance /N.
  void add(Dict annot, const Rect& rect, cos::Stream appearance) {
    const ObjRef ap = ref(p.doc.add(Object(std::move(appearance))));
    annot.set("AP", Dict{{"N", Object(ap)}});
    annots.emplace_back(ref(p.doc.add(std::move(annot))));
    rects.push_back(rect);
  }
};

// The page is built in memory, written out, checked by qpdf and drawn by mutool and pdftoppm. For
// mutool the exit code and messages are checked; the pixels are looked at in pdftoppm's raster.
// The programs are called by fixed paths, so the test fails where one is absent.
TEST(RenderStamps, EveryStampAndIconShowsInOtherReaders) {
  Sheet sheet;
  const ObjRef page = sheet.p.pages[0];

  // The 22 stamps at their own sizes, in two columns.
  const auto kinds = StampKind::all();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const StampKind kind = kinds[i];
    const auto [w, h] = kind.size();
    const double x = i < 11 ? 20 : 316;
    // Rows are 50 apart from 772 down: stamp 0 has its top at 772, stamp 10 at 272, and stamp 11
    // starts the second column at 772 again. The lowest row so stays clear of the icons, whose
    // tops are at 170.
    const double top = 772 - 50.0 * static_cast<double>(i % 11);
    const Rect rect{x, top - h, x + w, top};
    Dict annot = base_dict("Stamp", rect, page, "", "", Meta{});
    annot.set("Name", Object::name(kind.name()));
    annot.set("LVStamp", true);
    // Stays empty for stamps that are not dynamic. The view points at a string literal, so it
    // outlives the block that sets it.
    std::optional<std::string_view> by_line;
    if (kind.dynamic()) by_line = "Tavrel, 2024-01-02 10:30";
    double opacity = 1;
    Dict resources;
    if (kind == StampKind::Void) {
      opacity = 0.6;
      // PDF content takes its opacity from a graphics state in the resources, with /CA for strokes
      // and /ca for fills. Both must match the opacity passed to the stamp.
      resources.set("ExtGState", Dict{{"GS0", Dict{{"CA", Object(0.6)}, {"ca", Object(0.6)}}}});
    }
    sheet.add(std::move(annot), rect,
              appearance::stamp(kind, rect, appearance::stamp_color(kind), by_line, opacity, resources));
  }

  // The note and attachment icons in one row under them, each drawn in a
  // box of its own that the reader fits onto the annotation's rectangle.
  const Rect kIconBox{0, 0, 20, 20};
  const std::string_view notes[] = {"Comment", "Note", "Help", "Insert", "Key", "NewParagraph", "Paragraph"};
  const std::string_view clips[] = {"PushPin", "Paperclip", "Graph", "Tag"};
  // Runs on through both loops: the seven notes stand at 20 to 200 and the four clips at 230 to
  // 320, with 10 between neighbours.
  double x = 20;
  for (std::string_view name : notes) {
    const Rect rect{x, 150, x + 20, 170};
    Dict annot = base_dict("Text", rect, page, "", "", Meta{});
    annot.set("Name", Object::name(name));
    annot.set("F", 28);
    sheet.add(std::move(annot), rect, appearance::form(kIconBox, appearance::note_icon(name, {1, 0.82, 0}), Dict{}));
    x += 30;
  }
  // One embedded file serves the four attachments, each of which refers to it from its own /FS.
  const ObjRef data = ref(sheet.p.doc.add(
      Object(cos::Stream::flate(Dict{{"Type", Object::name("EmbeddedFile")}}, std::string_view("attached\n")))));
  for (std::string_view name : clips) {
    const Rect rect{x, 150, x + 20, 170};
    Dict annot = base_dict("FileAttachment", rect, page, "", "", Meta{});
    annot.set("Name", Object::name(name));
    annot.set(
        "FS",
        Dict{{"Type", Object::name("Filespec")}, {"F", Object::string("a.txt")}, {"EF", Dict{{"F", Object(data)}}}});
    annot.set("F", 28);
    sheet.add(std::move(annot), rect,
              appearance::form(kIconBox, appearance::attach_icon(name, {0.1, 0.3, 0.7}), Dict{}));
    x += 30;
  }
  // 22 stamps, 7 notes and 4 clips. A new kind of stamp changes this count and the layout above.
  ASSERT_EQ(sheet.rects.size(), 33u);
  ASSERT_TRUE(set_annots(sheet.p.doc, page, sheet.annots));
  EXPECT_EQ(cos::testing::long_number_tokens(sheet.p.doc), std::vector<std::string>{});

  const auto bytes = cos::writer::write_full(sheet.p.doc, {});
  ASSERT_TRUE(bytes);
  const fs::path pdf = fs::absolute("stamp-kinds.pdf");
  {
    // The inner block closes the stream, so the bytes are on disk before another program opens the
    // file.
    std::ofstream out(pdf, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }

  const auto check = run({"/usr/bin/qpdf", "--check", pdf.string()});
  ASSERT_TRUE(check.exit);
  EXPECT_EQ(check.exit->code, 0) << check.out << check.err;

  const fs::path png = fs::absolute("stamp-kinds-mutool.png");
  const auto mutool = run({"/usr/bin/mutool", "draw", "-q", "-o", png.string(), pdf.string()});
  ASSERT_TRUE(mutool.exit);
  EXPECT_EQ(mutool.exit->code, 0);
  // One known warning is dropped, and only as a whole line; whatever else mutool prints fails the
  // test.
  EXPECT_EQ(unusual(mutool.err, "warning: ICC support is not available"), "");

  const fs::path stem = fs::absolute("stamp-kinds-poppler");
  // At 72 dpi one pixel is one point, which Raster::ink relies on to use page coordinates. With
  // -singlefile the name gets no page number, so the output is the stem plus ".ppm".
  const auto poppler = run({"/usr/bin/pdftoppm", "-r", "72", "-singlefile", pdf.string(), stem.string()});
  ASSERT_TRUE(poppler.exit);
  EXPECT_EQ(poppler.exit->code, 0);
  EXPECT_EQ(poppler.err, "");
  const auto raster = Raster::read(stem.string() + ".ppm");
  ASSERT_TRUE(raster);
  ASSERT_EQ(raster->width, 612);
  ASSERT_EQ(raster->height, 792);
  // The number in a failure message is the order of adding: 0 to 21 are stamps, 22 to 28 notes, 29
  // to 32 clips.
  for (std::size_t i = 0; i < sheet.rects.size(); ++i) EXPECT_TRUE(raster->ink(sheet.rects[i])) << "annotation " << i;
  // Between the annotations the page stays white.
  EXPECT_FALSE(raster->ink({20, 100, 590, 140}));
}

}  // namespace
}  // namespace tavrel::annot
