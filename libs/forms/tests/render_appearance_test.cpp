// Generated widget appearances as other readers draw them: text in resource
// fonts stays inside its widget, and the check marks of every style show in
// two renderers alike. The files are left in the working folder for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "content_tokens.h"
#include "cos/writer.h"
#include "fonts/standard.h"
#include "fonts/written.h"
#include "forms/appearance.h"
#include "forms/listing.h"
#include "forms/look.h"
#include "forms/value.h"
#include "forms_fixture.h"
#include "platform/process.h"

namespace tavrel::forms {
namespace {

namespace fs = std::filesystem;
using testing::Doc;
using testing::parse;

// A tool that cannot start, overruns 60 seconds or exits with other than 0 fails the test but does
// not end it. The caller then gets what output there was, or an empty run, and its own checks go
// on.
platform::CapturedRun run(const std::vector<std::string>& argv) {
  platform::RunOptions options;
  options.capture_errors = true;
  options.time_limit = std::chrono::seconds(60);
  auto r = platform::run_captured(argv, options);
  EXPECT_TRUE(r && r->exit && r->exit->code == 0) << argv[0] << (r ? r->err : "");
  return r ? *r : platform::CapturedRun{};
}

// The lines of a tool's standard error other than the notice that it lacks
// colour management.
std::string warnings(const std::string& err) {
  // An empty result means the tool had nothing else to say, which is what the callers compare
  // with.
  std::istringstream in(err);
  std::string out, line;
  while (std::getline(in, line))
    if (line != "warning: ICC support is not available") out += line + "\n";
  return out;
}

// Writes the whole document anew instead of appending changes. A relative name lands in the
// working folder, and the absolute path returned is what the tools are given.
fs::path write(const cos::Document& doc, const std::string& name) {
  const auto bytes = cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  const fs::path path = fs::absolute(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (bytes) out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  return path;
}

// A one-page document whose fields (objects 20 on) each have one widget
// (objects 10 on) with the rectangle and entries given.
struct Form {
  // The order of use matters: fill widgets, add further objects to d, call build once, and only
  // then set values or appearances, since those need the objects that build creates.
  struct Widget {
    std::string field;
    std::string widget;
    Rect rect;
  };
  Doc d;
  std::vector<Widget> widgets;

  // Widget i becomes object 10 + i and its field object 30 + i, so up to twenty widgets fit before
  // the numbers meet. Objects a test adds itself must stay clear of both ranges. The field is
  // named "f" followed by i, which is the name tests pass to set_value.
  void build(const std::string& form_entries) {
    std::string annots, kids;
    for (std::size_t i = 0; i < widgets.size(); ++i) {
      const std::string w = std::to_string(10 + i), f = std::to_string(30 + i);
      const Rect& r = widgets[i].rect;
      d.obj(static_cast<std::uint32_t>(30 + i),
            "<< /T (f" + std::to_string(i) + ") " + widgets[i].field + " /Kids [" + w + " 0 R] >>");
      // The entry /F 4 is the print flag. Coordinates go through appearance::n, the same number
      // writer that other tests use for boxes and matrices.
      d.obj(static_cast<std::uint32_t>(10 + i), "<< /Type /Annot /Subtype /Widget /F 4 /P 100 0 R /Parent " + f +
                                                    " 0 R /Rect [" + appearance::n(r[0]) + " " + appearance::n(r[1]) +
                                                    " " + appearance::n(r[2]) + " " + appearance::n(r[3]) + "] " +
                                                    widgets[i].widget + " >>");
      annots += w + " 0 R ";
      kids += f + " 0 R ";
    }
    // The page and the form come last because their lists of references are gathered in the loop.
    d.pages({"/Annots [" + annots + "]"});
    d.form("/Fields [" + kids + "] " + form_entries);
  }
  // Sets the widget's /AP.
  void appearance(std::size_t i, cos::Object ap) {
    // A failed ASSERT_TRUE leaves only this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(d.doc.update_dict(static_cast<std::uint32_t>(10 + i), 0, [&](cos::Dict& w) { w.set("AP", ap); }));
  }
};

TEST(AppearanceRender, ResourceFontsStayInsideTheirWidgets) {
  // An automatically sized Courier value and a centred Times value, both far
  // wider than Helvetica widths make them.
  const std::string courier = "illicit fill 1111 illicit lilt";
  const std::string times = "HAVANA HAVANA HAVANA HAVANA HAVANA";
  Form form;
  // Size 0 in /DA asks for automatic sizing, and /Q 1 centres the text. Both widgets are 200
  // points wide and lie at different heights, by which the lines are told apart later.
  form.widgets = {{"/FT /Tx /DA (/Cour 0 Tf 0 g) /V (" + courier + ")", "", {50, 700, 250, 720}},
                  {"/FT /Tx /Q 1 /DA (/TiRo 0 Tf 0 g) /V (" + times + ")", "", {50, 650, 250, 670}}};
  form.d.obj(40, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>")
      .obj(41, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
  form.build("/DR << /Font << /Cour 40 0 R /TiRo 41 0 R >> >>");
  const std::vector<Field> listed = fields(form.d.doc);
  ASSERT_EQ(listed.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const Field& f = listed[i];
    // The appearance becomes an object of its own, because /N has to refer to a stream. Fields are
    // listed in the order of widgets, so one index serves both.
    cos::Object stream = appearance::field_appearance_as(form.d.doc, f, f.widgets[0], f.value, true);
    const cos::ObjRef ref{form.d.doc.add(std::move(stream)), 0};
    form.appearance(i, cos::Object(cos::Dict{{"N", cos::Object(ref)}}));
  }

  // Sized and placed by Helvetica widths in the padded width of 196 points,
  // each text would reach past its widget's right edge.
  const std::tuple<fonts::StandardFace, std::string, bool> texts[] = {{fonts::StandardFace::Courier, courier, false},
                                                                      {fonts::StandardFace::TimesRoman, times, true}};
  // Shows that the samples can catch the mistake at all. By Helvetica widths the first text is 108
  // points wide at size 12 and would keep that size, but 30 Courier characters of 0.6 em take 216
  // points. Starting at 2 it would end at 218, beyond the widget's 200.
  for (const auto& [face, text, centred] : texts) {
    double size = 12, measured = fonts::helvetica_width(text, size);
    // The exchange divides by the old width while setting measured to the new one. A width of 245,
    // for example, gives size 12 * 196 / 245 = 9.6 and leaves measured at 196, which the centring
    // below relies on.
    if (measured > 196) size *= 196 / std::exchange(measured, 196);
    const double x = centred ? 2 + (196 - measured) / 2 : 2;
    EXPECT_GT(x + fonts::standard_width(face, text, size), 200) << text;
  }

  EXPECT_EQ(cos::testing::long_number_tokens(form.d.doc), std::vector<std::string>{});
  const fs::path pdf = write(form.d.doc, "field-fonts.pdf");
  const auto stext = run({"/usr/bin/mutool", "draw", "-q", "-F", "stext", "-o", "-", pdf.string()});
  EXPECT_EQ(warnings(stext.err), "");
  static const std::regex line_box(R"re(<line bbox="([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)")re");
  std::vector<std::array<double, 4>> lines;
  for (std::sregex_iterator it(stext.out.begin(), stext.out.end(), line_box), end; it != end; ++it)
    lines.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  for (const Form::Widget& w : form.widgets) {
    // The widget in the text's coordinates, y downwards from the page top.
    const double top = 792 - w.rect[3], bottom = 792 - w.rect[1];
    // Lines are assigned to a widget by their vertical middle: a widget from 700 to 720 covers 72
    // to 92 from the top of a page 792 high. Counting them keeps the test from passing when no
    // text was drawn.
    int found = 0;
    for (const auto& box : lines) {
      const double middle = (box[1] + box[3]) / 2;
      if (middle < top || middle > bottom) continue;
      ++found;
      EXPECT_GE(box[0], w.rect[0]) << w.field;
      EXPECT_LE(box[2], w.rect[2]) << w.field;
    }
    EXPECT_GE(found, 1) << w.field << "\n" << stext.out;
  }
  // The font names show that the form's own fonts were used, not Helvetica in their place.
  EXPECT_NE(stext.out.find("Courier"), std::string::npos);
  EXPECT_NE(stext.out.find("Times"), std::string::npos);
}

// An RGB raster read from a binary PPM.
struct Raster {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;

  // A file that cannot be read as expected leaves a size of 0 by 0 and no pixels, so callers must
  // check the size before they call at.
  explicit Raster(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> width >> height >> max;
    // Exactly one white space byte separates the header from the pixels; left in the stream, it
    // would shift every channel by one.
    in.get();
    if (magic != "P6" || max != 255 || width <= 0 || height <= 0) {
      ADD_FAILURE() << path << " is not an RGB raster";
      width = height = 0;
      return;
    }
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  }
  // Rows run from the top with three bytes a pixel and no padding, so in a raster 1224 wide pixel
  // (2, 1) starts at (1224 + 2) * 3 = 3678. The position is not checked.
  const unsigned char* at(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
  }
};

// How many pixels of two page rectangles of one size (at 144 dpi) are
// visibly apart (a channel more than 64 apart), and how many they have.
std::pair<int, int> differing(const Raster& a, const Rect& rect, const Raster& b, const Rect& b_rect) {
  // At 144 dpi a point is two pixels, and rows count from the page top. The rectangle {50, 710,
  // 100, 760} thus covers 100 by 100 pixels starting at column 100 and row 64. Only the first
  // rectangle gives the size, so the second must be as large.
  const int w = static_cast<int>((rect[2] - rect[0]) * 2), h = static_cast<int>((rect[3] - rect[1]) * 2);
  const int ax = static_cast<int>(rect[0] * 2), ay = static_cast<int>((792 - rect[3]) * 2);
  const int bx = static_cast<int>(b_rect[0] * 2), by = static_cast<int>((792 - b_rect[3]) * 2);
  int count = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = a.at(ax + x, ay + y);
      const unsigned char* q = b.at(bx + x, by + y);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(int(p[c]) - int(q[c])) > 64) {
          ++count;
          // One channel far enough apart settles the pixel; going on would count it up to three
          // times.
          break;
        }
      }
    }
  }
  return {count, w * h};
}

// Two checks are needed together. On and off must differ within each renderer, or two blank pages
// would pass as alike; then the same widget must look nearly the same in both.
TEST(AppearanceRender, CheckStylesInTwoRenderers) {
  // Each style on and off side by side, then a check box turned by 90
  // degrees, on and off.
  const char* captions[] = {"4", "l", "8", "u", "n", "H"};
  Form form;
  for (int i = 0; i < 6; ++i) {
    // 50 points square, so that the square mark's edges fall on whole pixels.
    const double top = 760 - 70.0 * i;
    const std::string mk = std::string("/MK << /BC [0 0 0] /BG [1 1 0.8] /CA (") + captions[i] + ") >>";
    // Widgets go in as pairs, on at an even index and off right after it at the same size; the
    // comparison steps through them by two.
    form.widgets.push_back({"/FT /Btn /V /Yes", mk + " /AS /Yes", {50, top - 50, 100, top}});
    form.widgets.push_back({"/FT /Btn", mk + " /AS /Off", {150, top - 50, 200, top}});
  }
  // No /CA is given, so the mark is the default one. The box is 60 by 40, and its dashed border is
  // 2 points wide.
  const std::string turned = "/MK << /BC [0 0 1] /R 90 >> /BS << /W 2 /S /D >>";
  form.widgets.push_back({"/FT /Btn /V /Yes", turned + " /AS /Yes", {250, 700, 310, 740}});
  form.widgets.push_back({"/FT /Btn", turned + " /AS /Off", {350, 700, 410, 740}});
  form.build("");
  const std::vector<Field> listed = fields(form.d.doc);
  // The loop below indexes both lists with one counter, so their lengths must agree.
  ASSERT_EQ(listed.size(), form.widgets.size());
  for (std::size_t i = 0; i < listed.size(); ++i)
    form.appearance(i, appearance::check_box_states(form.d.doc, listed[i].widgets[0], listed[i].kind, "Yes"));

  EXPECT_EQ(cos::testing::long_number_tokens(form.d.doc), std::vector<std::string>{});
  const fs::path pdf = write(form.d.doc, "check-styles.pdf");
  const fs::path mupdf = fs::absolute("check-styles-mutool.ppm");
  const auto drawn =
      run({"/usr/bin/mutool", "draw", "-q", "-r", "144", "-c", "rgb", "-F", "pnm", "-o", mupdf.string(), pdf.string()});
  EXPECT_EQ(warnings(drawn.err), "");
  // With -singlefile the tool adds only .ppm to this stem, without a page number.
  const fs::path stem = fs::absolute("check-styles-poppler");
  const auto poppler = run({"/usr/bin/pdftoppm", "-r", "144", "-singlefile", pdf.string(), stem.string()});
  EXPECT_EQ(poppler.err, "");
  const Raster m(mupdf), p(stem.string() + ".ppm");
  // A page of 612 by 792 points at two pixels a point. These size checks also guard the unchecked
  // pixel access in differing.
  ASSERT_EQ(m.width, 1224);
  ASSERT_EQ(m.height, 1584);
  ASSERT_EQ(p.width, m.width);
  ASSERT_EQ(p.height, m.height);

  for (std::size_t i = 0; i < form.widgets.size(); i += 2) {
    const Rect& on = form.widgets[i].rect;
    const Rect& off = form.widgets[i + 1].rect;
    for (const Raster* r : {&m, &p}) {
      const auto [apart, total] = differing(*r, on, *r, off);
      // More than one pixel in fifty must change: of the 10000 in a box of 50 points, over 200.
      EXPECT_GT(apart, total / 50) << "widget " << i << (r == &m ? " in mutool" : " in pdftoppm");
    }
    for (const Rect* rect : {&on, &off}) {
      const auto [apart, total] = differing(m, *rect, p, *rect);
      // Up to two percent may differ, which leaves room for the renderers' own smoothing of edges.
      EXPECT_LE(apart * 50, total) << "widget " << i << ": " << apart << " of " << total << " pixels differ";
    }
  }
}

// The words pdftotext finds, with their boxes (y downwards from the page
// top).
struct Word {
  std::string text;
  std::array<double, 4> box;
};
// The final "-" sends the listing to standard output, where the pattern picks each word up. The
// text is taken as written there, with entities left undecoded, so it suits plain words such as
// the tests use.
std::vector<Word> words_of(const fs::path& pdf) {
  const auto listed = run({"/usr/bin/pdftotext", "-bbox", pdf.string(), "-"});
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::vector<Word> out;
  for (std::sregex_iterator it(listed.out.begin(), listed.out.end(), word), end; it != end; ++it)
    out.push_back({(*it)[5], {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])}});
  return out;
}

// A box in text coordinates (y downwards) inside a page rectangle, within
// a tolerance.
bool inside(const std::array<double, 4>& box, const Rect& rect, double slack = 0.5) {
  // The page rectangle is turned over to match the box: {50, 600, 65, 680} spans 112 to 192
  // downwards, so with the default slack y may run from 111.5 to 192.5.
  return box[0] >= rect[0] - slack && box[2] <= rect[2] + slack && box[1] >= 792 - rect[3] - slack &&
         box[3] <= 792 - rect[1] + slack;
}

// The lines mutool finds: their writing direction (y downwards) and the
// characters with their origins.
struct TextLine {
  std::array<double, 2> dir;
  std::string text;
  std::vector<std::array<double, 2>> origins;
};
std::vector<TextLine> lines_of(const fs::path& pdf) {
  const auto stext = run({"/usr/bin/mutool", "draw", "-q", "-F", "stext", "-o", "-", pdf.string()});
  EXPECT_EQ(warnings(stext.err), "");
  // One pattern matches both lines and characters, so matches come in the order of the output and
  // a character belongs to the last line seen. Which alternative matched shows in the first group.
  static const std::regex item(
      R"re(<line [^>]*dir="([-0-9.]+) ([-0-9.]+)"|<char [^>]*x="([-0-9.]+)" y="([-0-9.]+)"[^>]* c="([^"]*)")re");
  std::vector<TextLine> out;
  for (std::sregex_iterator it(stext.out.begin(), stext.out.end(), item), end; it != end; ++it) {
    if ((*it)[1].matched) {
      out.push_back({{std::stod((*it)[1]), std::stod((*it)[2])}, {}, {}});
    } else if (!out.empty()) {
      out.back().text += (*it)[5];
      out.back().origins.push_back({std::stod((*it)[3]), std::stod((*it)[4])});
    }
  }
  return out;
}

// A turn of 90 degrees is counterclockwise, so text runs up the page, and with y downwards that is
// the direction (0, -1). The values alternate by index, which gives each angle "Val0" in one of
// its two forms and "twelve" in the other.
TEST(AppearanceRender, ValuesRunAlongTurnedWidgets) {
  // Narrow widgets turned by /MK /R, or only by the /Matrix of the
  // appearance they came with: the value runs along the long side, whole.
  struct Case {
    int turn;
    bool by_matrix;
    std::array<double, 2> dir;  // the line direction, y downwards
  };
  const Case cases[] = {{90, false, {0, -1}}, {180, false, {-1, 0}}, {270, false, {0, 1}},
                        {90, true, {0, -1}},  {180, true, {-1, 0}},  {270, true, {0, 1}}};
  const std::string values[] = {"Val0", "twelve"};
  Form form;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const double x = 50 + 90.0 * static_cast<double>(i);
    // The long side is 80 points in each case: across the page for 180 degrees, upright for the
    // others. Steps of 90 points keep the widgets apart.
    const Rect rect = c.turn == 180 ? Rect{x, 600, x + 80, 615} : Rect{x, 600, x + 15, 680};
    // The widgets turned by matrix get no /R, so the old appearance is the only place the angle
    // can come from.
    std::string widget = "/MK << /BC [0 0 1]" + (c.by_matrix ? std::string() : " /R " + std::to_string(c.turn)) + " >>";
    if (c.by_matrix) {
      // The appearance the form came with, turned as the form box of that
      // rotation is.
      const FormBox box = appearance::form_box(rect, c.turn);
      std::string matrix;
      for (const double v : *box.matrix) matrix += appearance::n(v) + " ";
      const auto num = static_cast<std::uint32_t>(60 + i);
      form.d.stream(num, "",
                    "/Type /XObject /Subtype /Form /BBox [0 0 " + appearance::n(box.width) + " " +
                        appearance::n(box.height) + "] /Matrix [" + matrix + "]");
      widget += " /AP << /N " + std::to_string(num) + " 0 R >>";
    }
    form.widgets.push_back({"/FT /Tx /DA (/Helv 0 Tf 0 g)", widget, rect});
  }
  form.build("");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // This call draws the appearance anew from the value, and that drawing is what the tools read
    // back.
    const auto set = set_value(form.d.doc, "f" + std::to_string(i), FieldValue{FieldValue::Text{values[i % 2]}});
    ASSERT_TRUE(set) << set.error().display();
  }

  EXPECT_EQ(cos::testing::long_number_tokens(form.d.doc), std::vector<std::string>{});
  const fs::path pdf = write(form.d.doc, "turned-values.pdf");
  const std::vector<Word> words = words_of(pdf);
  const std::vector<TextLine> lines = lines_of(pdf);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Rect& rect = form.widgets[i].rect;
    const std::string& value = values[i % 2];
    const std::string label = std::to_string(c.turn) + (c.by_matrix ? " by /Matrix" : " by /MK /R");
    // The first search allows 20 points of slack, so that a value broken into pieces is reported
    // apart from a whole one that merely sticks out. The check after it uses the normal half
    // point. Neighbouring widgets hold different values, so the slack cannot pick up the wrong
    // one.
    const auto word = std::find_if(words.begin(), words.end(),
                                   [&](const Word& w) { return inside(w.box, rect, 20) && w.text == value; });
    ASSERT_NE(word, words.end()) << label << ": pdftotext does not find " << value << " whole";
    EXPECT_TRUE(inside(word->box, rect)) << label;
    // The line of the value whose glyphs all start inside the widget.
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const TextLine& l) {
      return l.text == value && std::all_of(l.origins.begin(), l.origins.end(), [&](const auto& o) {
               // An origin is a point, passed as a box without extent.
               return inside({o[0], o[1], o[0], o[1]}, rect);
             });
    });
    ASSERT_NE(line, lines.end()) << label;
    // The direction tells a properly turned line from one whose letters merely fit into the
    // widget.
    EXPECT_EQ(line->dir, c.dir) << label;
  }
  const auto check = run({"/usr/bin/qpdf", "--check", pdf.string()});
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
}

// The list starts at the choice even though that leaves a row empty: with twenty options and four
// rows, a start at 16 would fill the box, but 17 is expected and three options show.
TEST(AppearanceRender, ListBoxScrollsToItsChoice) {
  // Twenty options in a box that shows four rows, the eighteenth chosen.
  std::string options;
  for (int k = 0; k < 20; ++k) options += "(Option " + std::to_string(k) + ") ";
  Form form;
  form.widgets.push_back(
      {"/FT /Ch /Ff 0 /DA (/Helv 10 Tf 0 g) /Opt [" + options + "]", "/MK << /BC [0 0 0] >>", {100, 500, 250, 550}});
  form.build("");
  const auto set = set_value(form.d.doc, "f0", FieldValue{FieldValue::Choice{{"Option 17"}}});
  ASSERT_TRUE(set) << set.error().display();
  // The top index counts from 0, so it equals the number in "Option 17". It is expected on the
  // widget as well as on its field.
  EXPECT_EQ(form.d.doc.get(10)->as_dict()->get("TI")->as_int(), 17);
  EXPECT_EQ(form.d.doc.get(30)->as_dict()->get("TI")->as_int(), 17);

  EXPECT_EQ(cos::testing::long_number_tokens(form.d.doc), std::vector<std::string>{});
  const fs::path pdf = write(form.d.doc, "list-choice.pdf");
  const Rect& rect = form.widgets[0].rect;
  // Only words inside the widget count, so this is the visible part of the list, in the order the
  // tool gives it.
  std::vector<std::string> shown;
  for (const Word& w : words_of(pdf))
    if (inside(w.box, rect)) shown.push_back(w.text);
  // The rows from the chosen one on, the first of them highlighted.
  EXPECT_EQ(shown, (std::vector<std::string>{"Option", "17", "Option", "18", "Option", "19"}));
  const fs::path stem = fs::absolute("list-choice");
  // At 72 dpi a pixel is a point, so page coordinates can be used on the raster after turning y
  // over.
  run({"/usr/bin/pdftoppm", "-r", "72", "-singlefile", pdf.string(), stem.string()});
  const Raster page(stem.string() + ".ppm");
  ASSERT_EQ(page.width, 612);
  // The highlight behind the first row: the colour 0.6 0.75 0.86.
  const unsigned char* highlight = page.at(240, 792 - 540);
  // The colour times 255 is 153, 191.25 and 219.3; the margin of 3 allows for rounding by the
  // renderer.
  EXPECT_NEAR(highlight[0], 153, 3);
  EXPECT_NEAR(highlight[1], 191, 3);
  EXPECT_NEAR(highlight[2], 219, 3);
  const auto check = run({"/usr/bin/qpdf", "--check", pdf.string()});
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
}

TEST(AppearanceRender, HostileNumbersGiveShortTokens) {
  // Border widths of 1e300 and turns of 1e308, as integer tokens a reader
  // takes as reals: every widget kind still draws with short numbers.
  const std::string huge_width = "1" + std::string(300, '0');
  const std::string huge_turn = "1" + std::string(308, '0');
  const std::string look = " /BS << /W " + huge_width + " /S /B >>";
  const std::string mk = "/MK << /BC [0 0 1] /BG [1 1 0.8] /R " + huge_turn + " >>";
  Form form;
  // One widget of each kind: a text line, a text of several lines through /Ff 4096, a list and a
  // check box. The values further down are in the same order.
  form.widgets = {{"/FT /Tx /DA (/Helv 0 Tf 0 g)", mk + look, {50, 600, 250, 630}},
                  {"/FT /Tx /Ff 4096 /DA (/Helv 0 Tf 0 g)", mk + look, {50, 500, 250, 580}},
                  {"/FT /Ch /Opt [(a) (b) (c)]", mk + look, {300, 500, 400, 580}},
                  {"/FT /Btn", mk + look, {300, 600, 330, 630}}};
  form.build("");
  const FieldValue values[] = {FieldValue{FieldValue::Text{"Hello"}}, FieldValue{FieldValue::Text{"two\nlines"}},
                               FieldValue{FieldValue::Choice{{"c"}}}, FieldValue{FieldValue::Check{true}}};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const auto set = set_value(form.d.doc, "f" + std::to_string(i), values[i]);
    ASSERT_TRUE(set) << set.error().display();
  }
  int streams = 0;
  for (std::size_t i = 0; i < form.widgets.size(); ++i) {
    const cos::Dict* ap = form.d.doc.get(static_cast<std::uint32_t>(10 + i))->as_dict()->get("AP")->as_dict();
    ASSERT_TRUE(ap);
    const cos::SharedObject normal = form.d.doc.resolve(*ap->get("N"));
    // For text and list widgets /N is the stream itself. For the check box it is a dictionary,
    // whose entries are added here, while the dictionary is passed over below for not being a
    // stream.
    std::vector<cos::SharedObject> states{normal};
    if (const cos::Dict* d = normal->as_dict())
      for (const auto& [name, ref] : *d) states.push_back(form.d.doc.resolve(ref));
    for (const cos::SharedObject& state : states) {
      const cos::Stream* stream = state->as_stream();
      if (!stream) continue;
      ++streams;
      const auto data = stream->decoded();
      ASSERT_TRUE(data);
      const std::string content(data->begin(), data->end());
      EXPECT_EQ(cos::testing::long_number_tokens(content), std::vector<std::string>{}) << "widget " << i << ":\n"
                                                                                       << content;
    }
  }
  // Three single appearances and the two states of the check box; a lower number would mean that
  // some content went unchecked.
  EXPECT_EQ(streams, 5);

  EXPECT_EQ(cos::testing::long_number_tokens(form.d.doc), std::vector<std::string>{});
  const fs::path pdf = write(form.d.doc, "hostile-numbers.pdf");
  const auto check = run({"/usr/bin/qpdf", "--check", pdf.string()});
  EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
  // Warnings are looked for separately, so a file the tool merely tolerates does not pass.
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  const fs::path stem = fs::absolute("hostile-numbers");
  const auto drawn = run({"/usr/bin/pdftoppm", "-r", "36", "-singlefile", pdf.string(), stem.string()});
  EXPECT_EQ(drawn.err, "");
  // At 36 dpi a point is half a pixel, so 612 points give 306.
  EXPECT_EQ(Raster(stem.string() + ".ppm").width, 306);
}

TEST(AppearanceRender, DaColoursAreWrittenAsNumbersReadersTake) {
  // Colours in exponent form, huge and tiny: filled and saved, the text's
  // colour operands are plain numbers that both renderers read without a word.
  struct Case {
    const char* color;
    const char* written;
  };
  // Operands in exponent form are written plainly and held between 0 and 1: 1e308 becomes 1,
  // -1e308 becomes 0 and 1E2 becomes 1. Those already plain stay as typed, even ".5", "1." and the
  // out of range "-0.5".
  const Case cases[] = {
      {"1e308 1e308 1e308 rg", "1 1 1 rg"}, {"1e-320 g", "0 g"},  {"-1e308 0 1E2 0.5 k", "0 0 1 0.5 k"},
      {"0.25 .5 1. rg", "0.25 .5 1. rg"},   {"-0.5 g", "-0.5 g"}, {"2.5e-1 0 0 rg", "0.25 0 0 rg"},
  };
  Form form;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const double y = 700 - 40.0 * static_cast<double>(i);
    form.widgets.push_back({std::string("/FT /Tx /DA (/Helv 10 Tf ") + cases[i].color + ")", "", {50, y, 250, y + 20}});
  }
  form.build("/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto set = set_value(form.d.doc, "f" + std::to_string(i), FieldValue{FieldValue::Text{"Hello"}});
    ASSERT_TRUE(set) << set.error().display();
    const cos::Dict* ap = form.d.doc.get(static_cast<std::uint32_t>(10 + i))->as_dict()->get("AP")->as_dict();
    ASSERT_TRUE(ap);
    const auto data = form.d.doc.resolve(*ap->get("N"))->as_stream()->decoded();
    ASSERT_TRUE(data);
    const std::string content(data->begin(), data->end());
    // The line breaks on both sides make the match a whole line, so "0 g" cannot be found at the
    // end of a longer operand.
    EXPECT_NE(content.find(std::string("\n") + cases[i].written + "\n"), std::string::npos) << cases[i].color << ":\n"
                                                                                            << content;
  }
  const fs::path pdf = write(form.d.doc, "da-colours.pdf");
  const fs::path stem = fs::absolute("da-colours");
  // Unlike the content check above, this asks the readers themselves: either renderer would report
  // a number it cannot take on its standard error.
  EXPECT_EQ(warnings(run({"/usr/bin/pdftoppm", "-r", "36", "-singlefile", pdf.string(), stem.string()}).err), "");
  EXPECT_EQ(
      warnings(
          run({"/usr/bin/mutool", "draw", "-q", "-r", "36", "-o", (stem.string() + "-mutool.png"), pdf.string()}).err),
      "");
}

}  // namespace
}  // namespace tavrel::forms
