// The measurement tools from scripts: their refusals with the exact texts,
// measurements added, listed, exported and undone, drawing scales read and
// set, the displayed geometry at every rotation, a crop box and a user unit,
// and snapping checked against the drawing that `mutool trace` reports.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "cli_fixture.h"
#include "cos/document.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

namespace fs = std::filesystem;
using cos::testing::capture;
using render::testing::one_page;
using render::testing::PdfFixture;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// A Letter page that draws no vector art, only text.
std::string text_page() { return testing::letter_pages(1); }

// A two-page Letter file whose first page holds a measurement the program
// cannot read (a fractional number format).
std::string fractional_pdf() {
  // The numbers of the catalog and the page tree are reserved first, because each page names its
  // parent before the list of /Kids is known. The two objects are filled in at the end.
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int annot = pdf.add(
      "<< /Type /Annot /Subtype /Polygon /IT /PolygonDimension /Rect [0 0 10 5] /Vertices [0 0 10 0 5 5] "
      "/Measure << /X [<< /U (in) /C 1 /F /F >>] >> >>");
  std::string kids;
  // Only the first page gets the annotation; the second stays empty so that tests can add
  // measurements to a page without any.
  for (int i = 0; i < 2; ++i) {
    const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 612 792]" +
                             (i == 0 ? " /Annots [" + std::to_string(annot) + " 0 R]" : std::string()) + " >>");
    kids += std::to_string(page) + " 0 R ";
  }
  pdf.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  return pdf.build(catalog);
}

// The first result belongs to doc_open, so the step numbered n in a script passed to script(),
// counting from 1, has its result at index n.
struct Script {
  testing::CliRun run;
  // Each step's printed result.
  std::vector<json::Value> results;
  // With no results this gives a null value, so a comparison fails instead of reading past the
  // end. The reference otherwise points into this object and must not outlive it.
  const json::Value& last() const {
    static const json::Value none;
    return results.empty() ? none : results.back();
  }
};

// Runs doc_open of `file` in the folder and then the steps (JSON objects
// separated by commas).
Script script(const TempDir& dir, const std::string& file, const std::string& steps) {
  // The comma is written only when there are steps, so an empty string is a valid script that just
  // opens the file.
  write_file(dir / "steps.json", R"([{"tool": "doc_open", "args": {"path": ")" + (dir / file).string() + R"("}})" +
                                     (steps.empty() ? "" : ", " + steps) + "]");
  Script out{run_cli({"run", "--script", (dir / "steps.json").string()}), {}};
  // Each result is printed as an indented object ending in a line "}".
  std::string chunk;
  std::istringstream lines(out.run.out);
  for (std::string line; std::getline(lines, line);) {
    chunk += line + "\n";
    // Closing braces of nested objects are indented and so do not equal "}", which leaves the
    // outermost brace as the only end mark. Lines after the last such brace are dropped.
    if (line != "}") continue;
    auto value = json::parse(chunk);
    EXPECT_TRUE(value) << chunk;
    // A chunk that does not parse is reported but leaves no gap, so later results would move down
    // by one. Tests with many steps therefore check the number of results before they index them.
    if (value) out.results.push_back(std::move(*value));
    chunk.clear();
  }
  return out;
}

// One call on the first page of the opened document: {"tool": …, "args":
// {"doc": 1, "page": 1, …}}.
std::string call(std::string_view tool, std::string_view args, bool page = true) {
  // Pass false for `page` when a tool takes no page or when `args` brings its own, as the key
  // would otherwise appear twice. For example, call("measure_list", "", false) gives {"tool":
  // "measure_list", "args": {"doc": 1}}.
  return R"({"tool": ")" + std::string(tool) + R"(", "args": {"doc": 1)" + (page ? R"(, "page": 1)" : "") +
         (args.empty() ? "" : ", " + std::string(args)) + "}}";
}

// An item of a JSON array; null when there is none.
const json::Value& item(const json::Value& array, std::size_t i) {
  // The shared null lets calls be nested, as in item(item(points, 1), 0), without a check at each
  // level. Any other result refers into `array`, which has to stay alive.
  static const json::Value none;
  const json::Array* list = array.as_array();
  return list && i < list->size() ? (*list)[i] : none;
}

std::string file_text(const fs::path& path) {
  // Binary mode keeps the carriage returns on every platform, and the export test counts them.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Steps are counted from 1 and script() puts doc_open there, so a single tested call is step 2.
std::string error_line(int step, std::string_view tool, std::string_view message) {
  return "tavrel-cli: step " + std::to_string(step) + " (" + std::string(tool) + "): " + std::string(message) + "\n";
}

// Makes n points a quarter point apart in x, with y switching between 100 and 110. zigzag(3) is
// (10, 100), (10.25, 110), (10.5, 100). Even 2048 points end at x = 521.75, still on a Letter
// page.
std::string zigzag(std::size_t n) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i)
    out += (i ? "," : "") + std::string("[") + std::to_string(10 + 0.25 * static_cast<double>(i)) + "," +
           (i % 2 ? "110" : "100") + "]";
  return out + "]";
}

TEST(MeasureConsole, RefusalsWithTheirTexts) {
  TempDir dir;
  write_file(dir / "page.pdf", text_page());
  // The texts are compared in full, so near misses matter: precision 7 given with units_per_point
  // has a longer message than precision 300 given alone. The row with 2049 vertices is the upper
  // side of a limit whose lower side, 2048, is accepted in the next test.
  const struct {
    std::string tool;
    std::string args;
    std::string message;
  } cases[] = {
      // The catalogue names the missing argument before the tool runs.
      {"measure_distance", "", "measure_distance: missing argument points"},
      {"measure_distance", R"("points": 5)", "points must be arrays of [x,y]"},
      {"measure_distance", R"("points": [])", "measurement needs points"},
      {"measure_distance", R"("points": [[1, 1], [50, 1], [50, 50]])", "distance needs exactly two points"},
      {"measure_area", R"("points": [[1, 1], [50, 1]])", "area needs at least three points"},
      {"measure_perimeter", R"("points": [[1, 2, 3]])", "each measurement point needs two coordinates"},
      {"measure_perimeter", R"("points": [7])", "each measurement point needs two coordinates"},
      {"measure_info", R"("points": [["1", 2]])", "invalid x coordinate"},
      {"measure_info", R"("points": [[1, null]])", "invalid y coordinate"},
      {"measure_info", R"("points": [[2e9, 0]])", "measurement coordinates must be finite and within 1e9 points"},
      {"measure_info", R"("points": )" + zigzag(2049), "at most 2048 measurement vertices are allowed"},
      {"measure_info", R"("points": [[1, 1]], "type": "Area")", "type must be distance, perimeter or area"},
      {"measure_info", R"("points": [[1, 1]], "type": 2)", "type must be a string"},
      {"measure_info", R"("points": [])", "measurement needs points"},
      {"measure_distance", R"("points": [[1, 1], [9, 9]], "label": 3)", "label must be a string"},
      {"measure_distance", R"("points": [[1, 1], [9, 9]], "author": false)", "author must be a string"},
      {"measure_scale", R"("precision": 300)", "precision must be between 0 and 6"},
      {"measure_scale", R"("precision": -1)", "precision must be between 0 and 6"},
      {"measure_scale", R"("precision": 7, "units_per_point": 2)", "precision must be between 0 and 6 decimal places"},
      {"measure_scale", R"("precision": 2.5)", "precision must be an integer"},
      {"measure_scale", R"("points": [[1]], "units_per_point": 2)",
       "pass calibration points or units_per_point, not both"},
      {"measure_scale", R"("points": [[1, 1]])", "scale calibration needs exactly two points"},
      {"measure_scale", R"("points": [[1, 1], [73, 1]])", "calibration needs a real-world distance"},
      {"measure_scale", R"("points": [[1, 1], [73, 1]], "distance": "x")", "distance must be a number"},
      {"measure_scale", R"("points": [[1, 1], [1, 1]], "distance": 3)", "calibration needs two distinct points"},
      {"measure_scale", R"("units_per_point": "x")", "units_per_point must be a number"},
      {"measure_scale", R"("units_per_point": 1, "rect": [0, 0, 2e9, 1])",
       "viewport coordinates must be within 1e9 points"},
      {"measure_scale", R"("units_per_point": 1, "rect": [10, 10, 10, 50])",
       "viewport needs a positive rectangle and a name of at most 256 bytes"},
      {"measure_scale", R"("units_per_point": 1, "unit": "")", "unit labels must be 1 to 24 printable characters"},
      {"measure_snap", R"("at": [1, 1], "paths": 1)", "paths must be true or false"},
      {"measure_snap", R"("at": [1, 1], "tolerance": "6")", "tolerance must be a number"},
      {"measure_snap", R"("at": [1, 1], "tolerance": 20000)", "snap tolerance must be between 0 and 10000 user units"},
      {"measure_snap", R"("at": [1])", "at must be an array of 2 numbers"},
      {"measure_list", R"("page": "1")", "page must be an integer"},
      {"measure_export", R"("out": 5)", "out must be a string"},
  };
  for (const auto& c : cases) {
    // One measure_list case passes a page of its own and measure_export gets none, so the usual
    // "page": 1 is left out for both.
    const bool page = c.tool != "measure_list" && c.tool != "measure_export";
    const Script s = script(dir, "page.pdf", call(c.tool, c.args, page));
    EXPECT_EQ(s.run.code, 1) << c.tool << " " << c.args;
    EXPECT_EQ(s.run.err, error_line(2, c.tool, c.message)) << c.args;
  }
  // Nothing was changed on the way.
  EXPECT_EQ(script(dir, "page.pdf", call("measure_list", "", false)).last()["count"], json::Value(0));
}

// Four measurements go into a file that already holds an unreadable one. They are listed, exported
// and then undone one at a time, all in one run, since the undo history belongs to the open
// document.
TEST(MeasureConsole, AddListUndoAndExport) {
  TempDir dir;
  write_file(dir / "two.pdf", fractional_pdf());
  const Script s =
      script(dir, "two.pdf",
             call("measure_distance", R"("points": [[100, 100], [172, 100]], "label": "Wall")") + ", " +
                 call("measure_perimeter", R"("points": )" + zigzag(2048) + R"(, "author": "")") + ", " +
                 call("measure_area", R"("points": [[100, 200], [172, 200], [172, 272], [100, 272]])") + ", " +
                 R"({"tool": "measure_distance", "args": {"doc": 1, "page": 2, "points": [[0, 0], [0, 36]]}}, )" +
                 call("measure_list", "", false) + ", " + call("measure_list", R"("page": 0)", false) + ", " +
                 call("measure_list", R"("page": 7)", false) + ", " +
                 call("measure_export", R"("out": ")" + (dir / "m.csv").string() + R"(")", false) + ", " +
                 R"({"tool": "edit_undo", "args": {"doc": 1}}, )" + call("measure_list", "", false) + ", " +
                 R"({"tool": "edit_undo", "args": {"doc": 1}}, {"tool": "edit_undo", "args": {"doc": 1}}, )" +
                 R"({"tool": "edit_undo", "args": {"doc": 1}}, )" + call("measure_list", "", false));
  ASSERT_EQ(s.run.code, 0) << s.run.err;
  // doc_open and fourteen steps. The fixed indexes used below rely on this count.
  ASSERT_EQ(s.results.size(), 15u) << s.run.out;
  EXPECT_EQ(s.results[1]["undo"], json::Value("Measure distance"));
  EXPECT_EQ(s.results[2]["undo"], json::Value("Measure perimeter"));
  EXPECT_EQ(s.results[3]["undo"], json::Value("Measure area"));

  const json::Value& all = s.results[5];
  EXPECT_EQ(all["count"], json::Value(4));
  EXPECT_EQ(all["truncated"], json::Value(false));
  // The measurement that cannot be read is reported apart and is not part of the count of four. It
  // is the first annotation on its page and so takes index 1.
  EXPECT_EQ(json::write(all["unsupported"]),
            R"([{"index":1,"page":1,"reason":"fractional measurement formats are not supported yet"}])");
  const json::Value& wall = item(all["measurements"], 0);
  // No author was given for this one, so the program's default name is used. The perimeter below
  // passes an empty author, which is kept as empty and not replaced.
  EXPECT_EQ(wall["author"], json::Value("Tavrel"));
  EXPECT_EQ(wall["label"], json::Value("Wall"));
  EXPECT_EQ(wall["page"], json::Value(1));
  // Index 1 belongs to the unreadable annotation that was on the page before.
  EXPECT_EQ(wall["index"], json::Value(2));
  EXPECT_EQ(json::write(wall["points"]), "[[100.0,100.0],[172.0,100.0]]");
  // The default scale is 1/72 inch per point, so the 72 points from x = 100 to x = 172 read as one
  // inch.
  EXPECT_EQ(wall["reading"]["label"], json::Value("1.00 in"));
  EXPECT_EQ(wall["reading"]["kind"], json::Value("distance"));
  // The difference is given in the unit of the scale, 1 inch, and not as 72 points.
  EXPECT_NEAR(*wall["reading"]["delta_x"].as_f64(), 1, 1e-12);
  EXPECT_EQ(wall["scale"]["ratio"], json::Value("1 pt = 0.013888888888888888 in"));
  EXPECT_EQ(item(all["measurements"], 1)["author"], json::Value(""));
  // The largest number of vertices allowed comes back complete, without being thinned out or cut.
  EXPECT_EQ(item(all["measurements"], 1)["points"].as_array()->size(), 2048u);
  // A square with sides of 72 points is one inch by one inch.
  EXPECT_EQ(item(all["measurements"], 2)["reading"]["label"], json::Value("1.00 in^2"));
  EXPECT_EQ(item(all["measurements"], 3)["page"], json::Value(2));

  EXPECT_EQ(s.results[6]["count"], json::Value(3));  // page 0: the first page
  // A page number past the end of this two-page file gives an empty list and not an error.
  EXPECT_EQ(s.results[7]["count"], json::Value(0));
  EXPECT_EQ(s.results[7]["unsupported"].as_array()->size(), 0u);

  const json::Value& exported = s.results[8];
  EXPECT_EQ(exported["count"], json::Value(4));
  // The export gives the number of measurements it left out, where the listing gives an array with
  // their reasons.
  EXPECT_EQ(exported["unsupported"], json::Value(1));
  EXPECT_EQ(exported["path"], json::Value((dir / "m.csv").string()));
  const std::string text = file_text(dir / "m.csv");
  // The line break is included in the comparison, so the heading must end in \r\n.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n");
  // One heading and four rows. The equal number of carriage returns below goes with the \r\n line
  // ends.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 5);
  EXPECT_NE(text.find("\"Wall\",\"Tavrel\",\"1 pt = 0.013888888888888888 in\"\r\n"), std::string::npos) << text;

  // One undo takes back the last measurement alone.
  EXPECT_EQ(s.results[9]["undone"], json::Value("Measure distance"));
  // After the undo, the document names the step that would be undone next, here the area added
  // just before the distance on page 2.
  EXPECT_EQ(s.results[9]["document"]["undo"], json::Value("Measure area"));
  EXPECT_EQ(s.results[10]["count"], json::Value(3));
  // Each of the others was one step too.
  EXPECT_EQ(s.results[11]["undone"], json::Value("Measure area"));
  EXPECT_EQ(s.results[12]["undone"], json::Value("Measure perimeter"));
  EXPECT_EQ(s.results[13]["undone"], json::Value("Measure distance"));
  // The unreadable annotation is still in the file, but the count covers only measurements that
  // can be read.
  EXPECT_EQ(s.results[14]["count"], json::Value(0));
}

TEST(MeasureConsole, ScalesReadAndSet) {
  TempDir dir;
  write_file(dir / "page.pdf", text_page());
  // The order of the steps carries the test. The distance is added while only the page-wide scale
  // exists, the file is saved while both scales exist, and the undo comes after the save, so the
  // saved file still has both.
  const Script s = script(
      dir, "page.pdf",
      call("measure_scale", "") + ", " + call("measure_scale", R"("units_per_point": 0.5, "unit": "m")") + ", " +
          call("measure_distance", R"("points": [[300, 400], [310, 400]])") + ", " +
          call("measure_scale", R"("at": [300, 400])") + ", " +
          call("measure_scale",
               R"("points": [[0, 0], [0, 100]], "distance": 25, "unit": "ft", "precision": 0, "rect": [0, 0, 50, 50],
                  "name": "Detail")") +
          ", " + call("measure_info", R"("points": [[10, 10], [10, 14]])") + ", " +
          R"({"tool": "doc_save", "args": {"doc": 1, "path": ")" + (dir / "scaled.pdf").string() + R"("}}, )" +
          R"({"tool": "edit_undo", "args": {"doc": 1}}, )" + call("measure_info", R"("points": [[10, 10], [10, 14]])"));
  ASSERT_EQ(s.run.code, 0) << s.run.err;
  // doc_open and nine steps; the save is at index 7.
  ASSERT_EQ(s.results.size(), 10u) << s.run.out;
  // Reading on a page without viewports: the default scale, nothing else.
  EXPECT_EQ(json::write(s.results[1]),
            R"({"scale":{"area_factor":1.0,"area_unit":"in^2","distance_factor":1.0,"precision":2,)"
            R"("ratio":"1 pt = 0.013888888888888888 in","unit":"in","x":0.013888888888888888,)"
            R"("y":0.013888888888888888}})");
  EXPECT_EQ(s.results[2]["undo"], json::Value("Set measurement scale"));
  EXPECT_EQ(s.results[2]["scale"]["unit"], json::Value("m"));
  EXPECT_EQ(s.results[2]["scale"]["x"], json::Value(0.5));
  // The point (300, 400) lies on the page but in no smaller viewport, so the scale set for the
  // whole page answers.
  EXPECT_EQ(s.results[4]["scale"]["unit"], json::Value("m"));
  // Calibration divides the real distance by the drawn one: 25 ft over 100 points is 0.25 ft per
  // point.
  EXPECT_EQ(s.results[5]["scale"]["ratio"], json::Value("1 pt = 0.25 ft"));
  // Four points at 0.25 ft are 1 ft, shown without decimals because the precision is 0. The
  // page-wide scale covers these points as well and would read 2.00 m, so this proves that the
  // detail scale wins inside its rectangle.
  EXPECT_EQ(s.results[6]["reading"]["label"], json::Value("1 ft"));
  // Setting a scale is one step: undone, the half-metre scale is back.
  EXPECT_EQ(s.results[8]["undone"], json::Value("Set measurement scale"));
  // The same four points now fall under the page-wide scale again: 4 × 0.5 = 2.00 m.
  EXPECT_EQ(s.results[9]["reading"]["label"], json::Value("2.00 m"));

  // The 10-point distance under the half-metre scale.
  const Script listed = script(dir, "scaled.pdf", call("measure_list", "", false));
  // Ten points at 0.5 m each. The line lies outside the detail's rectangle, so adding that scale
  // later did not change its reading.
  EXPECT_EQ(item(listed.last()["measurements"], 0)["reading"]["label"], json::Value("5.00 m"));

  // The viewports as saved: the whole displayed page, then the detail (the
  // displayed [0 0 50 50] is user [0 742 50 792]).
  auto doc = cos::Document::open(cos::testing::read_file(dir / "scaled.pdf"));
  ASSERT_TRUE(doc);
  // Takes the first entry of /Kids as the page itself, which holds for this flat page tree but
  // would not for one with intermediate nodes.
  const auto pages =
      doc->resolve(*doc->resolve(*doc->get(*doc->root())->as_dict()->get("Pages"))->as_dict()->get("Kids"));
  const auto page = doc->resolve(pages->as_array()->front());
  const auto vp = doc->resolve(*page->as_dict()->get("VP"));
  ASSERT_EQ(vp->as_array()->size(), 2u);
  // Each level is resolved because a viewport or its box may be stored as a reference. An entry
  // that is not a number becomes -1 and so fails the comparison.
  const auto box = [&](std::size_t i) {
    std::vector<double> out;
    const auto b = doc->resolve(*doc->resolve((*vp->as_array())[i])->as_dict()->get("BBox"));
    for (const cos::Object& n : *b->as_array()) out.push_back(n.as_f64().value_or(-1));
    return out;
  };
  const auto name = [&](std::size_t i) {
    return doc->resolve(*doc->resolve((*vp->as_array())[i])->as_dict()->get("Name"))->as_string()->to_text();
  };
  EXPECT_EQ(name(0), "Drawing scale");
  EXPECT_EQ(box(0), (std::vector<double>{0, 0, 612, 792}));
  EXPECT_EQ(name(1), "Detail");
  EXPECT_EQ(box(1), (std::vector<double>{0, 742, 50, 792}));
}

// The same displayed distance reads one inch however the page is turned,
// cropped or scaled by its user unit, and comes back as given.
TEST(MeasureConsole, DisplayedGeometryAtEveryPageShape) {
  TempDir dir;
  // In the last shape the page is 306 by 396 user units but is displayed at 612 by 792 points. The
  // 72 displayed points are 36 units there and must still read as one inch.
  const std::string shapes[] = {
      "/MediaBox [0 0 612 792] /Rotate 0",
      "/MediaBox [0 0 612 792] /Rotate 90",
      "/MediaBox [0 0 612 792] /Rotate 180",
      "/MediaBox [0 0 612 792] /Rotate 270",
      "/MediaBox [0 0 612 792] /CropBox [50 60 450 700] /Rotate 90",
      "/MediaBox [0 0 306 396] /UserUnit 2",
  };
  for (const std::string& shape : shapes) {
    write_file(dir / "shaped.pdf", one_page("", shape));
    const Script s = script(dir, "shaped.pdf",
                            call("measure_info", R"("points": [[100, 100], [172, 100]])") + ", " +
                                call("measure_distance", R"("points": [[100, 100], [172, 100]])") + ", " +
                                call("measure_list", "", false));
    ASSERT_EQ(s.run.code, 0) << shape << s.run.err;
    ASSERT_EQ(s.results.size(), 4u);
    EXPECT_EQ(s.results[1]["reading"]["label"], json::Value("1.00 in")) << shape;
    const json::Value& listed = item(s.last()["measurements"], 0);
    EXPECT_EQ(listed["reading"]["label"], json::Value("1.00 in")) << shape;
    // Two points laid out flat: i / 2 picks the point and i % 2 its x or y. The measurement has
    // been through the page's own coordinates and back, so a tiny rounding error is allowed.
    const std::array<double, 4> expected{100, 100, 172, 100};
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(*item(item(listed["points"], i / 2), i % 2).as_f64(), expected[i], 1e-9) << shape;
  }

  // Under user unit 2 the default tolerance of 6 displayed points is 3 user
  // units: the line's end (10, 10) is displayed at (20, 572).
  write_file(dir / "unit.pdf", one_page("10 10 m 50 10 l S", "/MediaBox [0 0 306 296] /UserUnit 2"));
  // The other kinds of snapping are turned off, so a null result can only mean that no line end
  // was within reach.
  const std::string ends = R"(, "midpoints": false, "intersections": false, "paths": false)";
  // The two positions lie on either side of the limit: 20 - 14.2 = 5.8 is within 6 displayed
  // points, 20 - 13.8 = 6.2 is not. A tolerance taken as 6 user units would reach 12 points and
  // accept both.
  const Script snapped = script(
      dir, "unit.pdf",
      call("measure_snap", R"("at": [14.2, 572])" + ends) + ", " + call("measure_snap", R"("at": [13.8, 572])" + ends));
  ASSERT_EQ(snapped.run.code, 0) << snapped.run.err;
  ASSERT_EQ(snapped.results.size(), 3u);
  EXPECT_EQ(snapped.results[1]["snap"]["kind"], json::Value("endpoint"));
  // The distance is given in displayed points, 5.8, and not in user units, where it would be 2.9.
  EXPECT_NEAR(*snapped.results[1]["snap"]["distance"].as_f64(), 5.8, 1e-9);
  EXPECT_NEAR(*item(snapped.results[1]["snap"]["point"], 0).as_f64(), 20, 1e-9);
  EXPECT_NEAR(*item(snapped.results[1]["snap"]["point"], 1).as_f64(), 572, 1e-9);
  EXPECT_TRUE(snapped.results[2]["snap"].is_null());
}

TEST(MeasureConsole, SnapOnABlankPageAndOnLines) {
  TempDir dir;
  write_file(dir / "page.pdf", text_page());
  // The page has text but no lines, and the result counts no segments: glyphs offer nothing to
  // snap to.
  const Script blank = script(dir, "page.pdf", call("measure_snap", R"("at": [100, 100])"));
  ASSERT_EQ(blank.run.code, 0) << blank.run.err;
  EXPECT_EQ(json::write(blank.last()), R"({"intersection_limited":false,"segments":0,"snap":null,"truncated":false})");

  write_file(dir / "lines.pdf", one_page("0 692 m 100 692 l S", "/MediaBox [0 0 612 792]"));
  // The line is drawn at y = 692 and so displayed at 100, running from x = 0 to 100 with its
  // middle at (50, 100).
  const Script lines = script(dir, "lines.pdf",
                              call("measure_snap", R"("at": [49, 101])") + ", " +
                                  call("measure_snap", R"("at": [49, 101], "midpoints": false)"));
  ASSERT_EQ(lines.run.code, 0) << lines.run.err;
  // The nearest point of the line, (49, 100), is only 1 away, yet the midpoint at a distance of √2
  // is chosen: a midpoint within reach goes before a plain point on the path.
  EXPECT_EQ(json::write(lines.results[1]["snap"]),
            R"({"distance":1.4142135623730951,"kind":"midpoint","point":[50.0,100.0]})");
  // With midpoints off, the same position falls back to the nearest point on the line.
  EXPECT_EQ(json::write(lines.results[2]["snap"]), R"({"distance":1.0,"kind":"path","point":[49.0,100.0]})");
}

// The straight segments `mutool trace` reports, with each path's transform
// applied: mutool gives them in displayed points of the page.
std::vector<std::array<double, 2>> traced_ends(const fs::path& file) {
  // Holds the ends in pairs, the start and then the end of each segment, so a corner shared by two
  // lines appears twice.
  std::vector<std::array<double, 2>> out;
  const auto run = capture({"mutool", "trace", file.string()});
  // An empty result makes the caller's minimum count fail.
  if (!run || run->status != 0) return out;
  // The raw strings need a delimiter of their own, because the patterns contain a closing
  // parenthesis followed by a quote.
  const std::regex path_start(R"re(<(stroke|fill)_path [^>]*transform="([^"]+)")re");
  const std::regex point(R"re(<(moveto|lineto) x="([^"]+)" y="([^"]+)")re");
  std::istringstream lines(run->out);
  std::array<double, 6> m{};
  bool in_path = false;
  std::optional<std::array<double, 2>> current, start;
  const auto apply = [&](double x, double y) {
    // The six numbers a to f are applied in PDF's order: x' = a·x + c·y + e and y' = b·x + d·y +
    // f.
    return std::array<double, 2>{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
  };
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, path_start)) {
      std::istringstream numbers(match[2].str());
      for (double& v : m) numbers >> v;
      in_path = true;
      // Forgetting the last points keeps a path from being joined to the one before it.
      current.reset();
      start.reset();
    } else if (line.find("</stroke_path>") != std::string::npos || line.find("</fill_path>") != std::string::npos) {
      in_path = false;
    } else if (in_path && std::regex_search(line, match, point)) {
      const auto p = apply(std::stod(match[2].str()), std::stod(match[3].str()));
      // A line needs a known starting point. After moveto (0, 0), a lineto (10, 0) adds both
      // points, and a following lineto (10, 5) adds (10, 0) again with (10, 5).
      if (match[1] == "lineto" && current) {
        out.push_back(*current);
        out.push_back(p);
      }
      // The start of the subpath is remembered because closing it draws a line back to there.
      if (match[1] == "moveto") start = p;
      current = p;
    } else if (in_path && line.find("<curveto") != std::string::npos) {
      std::smatch end;
      static const std::regex last(R"re(x3="([^"]+)" y3="([^"]+)")re");
      // A curve adds no ends of its own, but its last point must be recorded, since a line that
      // follows begins there.
      if (std::regex_search(line, end, last)) current = apply(std::stod(end[1].str()), std::stod(end[2].str()));
    } else if (in_path && line.find("<closepath/>") != std::string::npos && current && start) {
      // Closing draws one more straight line, from the current point to the start, and leaves the
      // current point at the start.
      out.push_back(*current);
      out.push_back(*start);
      current = start;
    }
  }
  return out;
}

// mutool serves as an independent reference. Each end it traces is handed to measure_snap as a
// position, and the program must find a line end at that very place through all the nested
// transforms.
TEST(MeasureConsole, EveryLineEndThatMutoolTracesIsSnappedTo) {
  TempDir dir;
  PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  // This form turns its content by 90 degrees and is drawn inside another that scales by 1.5, on a
  // page that is itself turned. A transform applied in the wrong order or left out puts these ends
  // elsewhere.
  const int inner = pdf.add_stream("/Type /XObject /Subtype /Form /BBox [-100 -100 100 100] /Matrix [0 1 -1 0 30 0]",
                                   "0 0 m 40 10 l S 5 5 20 8 re f");
  // Holds a closed triangle, and a curve followed by a line, so that closing lines and lines
  // starting at a curve's end are both covered.
  const int outer = pdf.add_stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Matrix [1.5 0 0 1.5 200 300] /Resources << /XObject << "
      "/In " +
          std::to_string(inner) + " 0 R >> >>",
      "10 10 m 60 20 l 60 70 l h S 0 0 m 20 60 40 -10 80 30 c 90 0 l S /In Do");
  // The first two lines are drawn under a shift of (30, 40) that ends at Q, so the shapes after it
  // must not be moved.
  const int content = pdf.add_stream("",
                                     "q 1 0 0 1 30 40 cm 20 20 m 220 20 l S 100 0 m 100 120 l S Q 300 500 120 80 re S "
                                     "50 600 m 80 700 150 560 200 650 c 240 600 l 260 640 l f /Out Do");
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) +
                           " 0 R /MediaBox [0 0 612 792] /Rotate 90 /Resources << /XObject << /Out " +
                           std::to_string(outer) + " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  write_file(dir / "vector.pdf", pdf.build(catalog));

  const auto ends = traced_ends(dir / "vector.pdf");
  // Without a minimum, a failed trace or output in an unexpected form would leave nothing to
  // compare, and the loop below would pass untested.
  ASSERT_GE(ends.size(), 30u) << "mutool trace gave too little";
  std::string steps;
  // The narrow tolerance of 0.01, with every other kind of snapping off, means that only a line
  // end at the traced place can answer.
  for (const auto& [x, y] : ends)
    steps += (steps.empty() ? "" : ", ") +
             call("measure_snap", "\"at\": [" + json::write(json::Value(x)) + ", " + json::write(json::Value(y)) +
                                      R"(], "tolerance": 0.01, "midpoints": false, "intersections": false,
                                      "paths": false)");
  // The crossing of the page's two lines: user (130, 60), displayed (60, 130)
  // on the turned page.
  steps += ", " + call("measure_snap", R"("at": [60.5, 130.5], "tolerance": 2)");
  const Script s = script(dir, "vector.pdf", steps);
  ASSERT_EQ(s.run.code, 0) << s.run.err;
  // One result for each end, one for doc_open and one for the crossing.
  ASSERT_EQ(s.results.size(), ends.size() + 2);
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const json::Value& snap = s.results[i + 1]["snap"];
    ASSERT_FALSE(snap.is_null()) << "no end near " << ends[i][0] << " " << ends[i][1];
    EXPECT_EQ(snap["kind"], json::Value("endpoint"));
    // The limit is looser than elsewhere in these tests because the expected value was read from
    // mutool's printed text.
    EXPECT_NEAR(*item(snap["point"], 0).as_f64(), ends[i][0], 1e-3);
    EXPECT_NEAR(*item(snap["point"], 1).as_f64(), ends[i][1], 1e-3);
  }
  const json::Value& crossing = s.last()["snap"];
  // The position is 0.5 from either line and about 0.71 from the crossing. All kinds are allowed
  // here, so the crossing must win over the nearer points on the lines.
  EXPECT_EQ(crossing["kind"], json::Value("intersection"));
  EXPECT_NEAR(*item(crossing["point"], 0).as_f64(), 60, 1e-9);
  EXPECT_NEAR(*item(crossing["point"], 1).as_f64(), 130, 1e-9);
}

}  // namespace
}  // namespace tavrel::cli
