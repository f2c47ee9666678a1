// Every stamp and icon appearance, drawn by the readers of other programs:
// the file is left as stamp-kinds.pdf in the working folder for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot_fixture.h"
#include "cos/writer.h"
#include "platform/process.h"

namespace tavrel::annot {
namespace {

using namespace annot::testing;
namespace fs = std::filesystem;

// The colour a stamp of each kind has when its comment names none.
Rgb kind_color(StampKind kind) {
  switch (kind) {
    case StampKind::Approved:
    case StampKind::Completed:
    case StampKind::Final:
    case StampKind::Accepted:
    case StampKind::DynApproved:
    case StampKind::DynReceived:
    case StampKind::DynReviewed: return {0.13, 0.55, 0.13};
    case StampKind::Confidential:
    case StampKind::NotApproved:
    case StampKind::NotForPublicRelease:
    case StampKind::Void:
    case StampKind::Rejected:
    case StampKind::DynConfidential: return {0.8, 0.1, 0.1};
    case StampKind::InitialHere:
    case StampKind::SignHere:
    case StampKind::Witness: return {0.85, 0.35, 0.05};
    default: return {0.1, 0.3, 0.7};
  }
}

struct Sheet {
  Pages p{1};
  Array annots;
  std::vector<Rect> rects;

  void add(Dict annot, const Rect& rect, cos::Stream appearance) {
    const ObjRef ap = ref(p.doc.add(Object(std::move(appearance))));
    annot.set("AP", Dict{{"N", Object(ap)}});
    annots.emplace_back(ref(p.doc.add(std::move(annot))));
    rects.push_back(rect);
  }
};

// An RGB raster from a binary PPM.
struct Raster {
  int width = 0, height = 0;
  std::string pixels;

  static std::optional<Raster> read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    Raster r;
    if (!(in >> magic >> r.width >> r.height >> max) || magic != "P6" || max != 255) return std::nullopt;
    in.get();
    r.pixels.resize(static_cast<std::size_t>(r.width) * r.height * 3);
    if (!in.read(r.pixels.data(), static_cast<std::streamsize>(r.pixels.size()))) return std::nullopt;
    return r;
  }
  // Whether some pixel of the page-space rectangle (at 72 dpi on a 792-high
  // page) is not white.
  bool ink(const Rect& rect) const {
    for (int y = static_cast<int>(792 - rect[3]); y < static_cast<int>(792 - rect[1]); ++y) {
      for (int x = static_cast<int>(rect[0]); x < static_cast<int>(rect[2]); ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        if (at + 2 < pixels.size() && (pixels[at] != '\xFF' || pixels[at + 1] != '\xFF' || pixels[at + 2] != '\xFF'))
          return true;
      }
    }
    return false;
  }
};

platform::CapturedRun run(const std::vector<std::string>& argv) {
  platform::RunOptions options;
  options.capture_errors = true;
  options.time_limit = std::chrono::seconds(60);
  auto r = platform::run_captured(argv, options);
  EXPECT_TRUE(r) << argv[0];
  return r ? *r : platform::CapturedRun{};
}

// Standard error without the lines that say the same for every file.
std::string unusual(const std::string& err, std::string_view constant) {
  std::istringstream in(err);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line != constant) out += line + "\n";
  }
  return out;
}

TEST(RenderStamps, EveryStampAndIconShowsInOtherReaders) {
  Sheet sheet;
  const ObjRef page = sheet.p.pages[0];

  // The 22 stamps at their own sizes, in two columns.
  const auto kinds = StampKind::all();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const StampKind kind = kinds[i];
    const auto [w, h] = kind.size();
    const double x = i < 11 ? 20 : 316;
    const double top = 772 - 50.0 * static_cast<double>(i % 11);
    const Rect rect{x, top - h, x + w, top};
    Dict annot = base_dict("Stamp", rect, page, "", "", Meta{});
    annot.set("Name", Object::name(kind.name()));
    annot.set("LVStamp", true);
    std::optional<std::string_view> by_line;
    if (kind.dynamic()) by_line = "Tavrel, 2024-01-02 10:30";
    double opacity = 1;
    Dict resources;
    if (kind == StampKind::Void) {
      opacity = 0.6;
      resources.set("ExtGState", Dict{{"GS0", Dict{{"CA", Object(0.6)}, {"ca", Object(0.6)}}}});
    }
    sheet.add(std::move(annot), rect, appearance::stamp(kind, rect, kind_color(kind), by_line, opacity, resources));
  }

  // The note and attachment icons in one row under them, each drawn in a
  // box of its own that the reader fits onto the annotation's rectangle.
  const Rect kIconBox{0, 0, 20, 20};
  const std::string_view notes[] = {"Comment", "Note", "Help", "Insert", "Key", "NewParagraph", "Paragraph"};
  const std::string_view clips[] = {"PushPin", "Paperclip", "Graph", "Tag"};
  double x = 20;
  for (std::string_view name : notes) {
    const Rect rect{x, 150, x + 20, 170};
    Dict annot = base_dict("Text", rect, page, "", "", Meta{});
    annot.set("Name", Object::name(name));
    annot.set("F", 28);
    sheet.add(std::move(annot), rect, appearance::form(kIconBox, appearance::note_icon(name, {1, 0.82, 0}), Dict{}));
    x += 30;
  }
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
  ASSERT_EQ(sheet.rects.size(), 33u);
  ASSERT_TRUE(set_annots(sheet.p.doc, page, sheet.annots));

  const auto bytes = cos::writer::write_full(sheet.p.doc, {});
  ASSERT_TRUE(bytes);
  const fs::path pdf = fs::absolute("stamp-kinds.pdf");
  {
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
  EXPECT_EQ(unusual(mutool.err, "warning: ICC support is not available"), "");

  const fs::path stem = fs::absolute("stamp-kinds-poppler");
  const auto poppler = run({"/usr/bin/pdftoppm", "-r", "72", "-singlefile", pdf.string(), stem.string()});
  ASSERT_TRUE(poppler.exit);
  EXPECT_EQ(poppler.exit->code, 0);
  EXPECT_EQ(poppler.err, "");
  const auto raster = Raster::read(stem.string() + ".ppm");
  ASSERT_TRUE(raster);
  ASSERT_EQ(raster->width, 612);
  ASSERT_EQ(raster->height, 792);
  for (std::size_t i = 0; i < sheet.rects.size(); ++i) EXPECT_TRUE(raster->ink(sheet.rects[i])) << "annotation " << i;
  // Between the annotations the page stays white.
  EXPECT_FALSE(raster->ink({20, 100, 590, 140}));
}

}  // namespace
}  // namespace tavrel::annot
