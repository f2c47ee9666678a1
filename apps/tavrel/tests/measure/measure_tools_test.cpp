// The measuring tools without the page: the tools' names, ending a
// measurement (too few points, a calibration, the label), the measuring
// commands, and the CSV export of the saved measurements.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "canvas/area/canvas_tool.h"
#include "engine/measures.h"
#include "measure/csv.h"
#include "measure_canvas.h"
#include "test_files.h"

namespace tavrel::desktop::measure_ui {
namespace {

using testing::MeasureCanvas;
using testing::TestPage;
namespace fs = std::filesystem;

// The lookup compares the whole name as given: a capital letter or a trailing space makes it
// unknown, and the empty name gives no tool either.
TEST(MeasureTools, NamesAreExact) {
  const struct {
    std::string_view name;
    std::optional<Tool> tool;
  } cases[] = {
      {"distance", Tool::Distance}, {"perimeter", Tool::Perimeter},
      {"area", Tool::Area},         {"calibrate", Tool::Calibrate},
      {"Distance", std::nullopt},   {"distance ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Tool::from_name(c.name), c.tool) << "'" << c.name << "'";
  EXPECT_EQ(Tool::armed(Tool(Tool::Area).canvas_tool()), Tool::Area);
  // The kind and the number must both fit. A Measure tool numbered 4 matches none of the tools,
  // and a number under the Comment kind is not read as a measuring tool.
  EXPECT_EQ(Tool::armed(CanvasTool{CanvasTool::Kind::Measure, 4}), std::nullopt);
  EXPECT_EQ(Tool::armed(CanvasTool{CanvasTool::Kind::Comment, 1}), std::nullopt);
}

// Goes through the endings that store nothing. The order matters, since each step works on the
// points and the page that the step before it left behind in the same view.
TEST(MeasureTools, FinishingNeedsEnoughPointsAndCalibratesOnTheDisplayedPage) {
  // A quarter-turned page: its display space is not its user space.
  MeasureCanvas c({TestPage{300, 200, "", "/Rotate 90"}});
  MeasureView& m = c.m();
  std::vector<engine::Edit> pending;
  // One inch for 72 points, shown with two decimals.
  m.scale = *measure::Scale::make(1.0 / 72, "in", 2);
  m.page = 0;
  m.points = {{10, 10}, {50, 10}};
  // An area needs a third point, so the two stay in the view and only the message is set. The
  // local edit list shows that nothing was queued.
  finish(m, pending, c.doc(), 0, Tool::Area, "Ada");
  EXPECT_EQ(m.message, "This measurement needs at least 3 points.");
  EXPECT_EQ(m.points.size(), 2u) << "the user goes on clicking";
  EXPECT_TRUE(pending.empty());
  // Cut down to one point, which is also below the smaller minimum of a distance.
  m.points.resize(1);
  finish(m, pending, c.doc(), 0, Tool::Distance, "Ada");
  EXPECT_EQ(m.message, "This measurement needs at least 2 points.");

  // One calibration point: dropped, the length stays.
  m.document_length = 5;
  // The point left by the refused distance is still there. Unlike the other tools, a calibration
  // does not wait for more points: it ends, clears the points and the page, and leaves the 5 set
  // above untouched.
  finish(m, pending, c.doc(), 0, Tool::Calibrate, "Ada");
  EXPECT_TRUE(m.points.empty());
  EXPECT_FALSE(m.page);
  EXPECT_EQ(m.document_length, 5);
  // Two points 72 apart along user y are 72 apart on the turned page.
  m.page = 0;
  // User y runs from 20 to 92, which is 72 points. The quarter turn lays this segment along the
  // display's other axis but keeps its length, so a correct conversion gives 72 again, up to
  // rounding.
  m.points = {{20, 20}, {20, 92}};
  finish(m, pending, c.doc(), 0, Tool::Calibrate, "Ada");
  EXPECT_NEAR(m.document_length, 72, 1e-9);
  EXPECT_TRUE(pending.empty()) << "a calibration writes nothing";

  // Without a scale a distance ends without effect.
  m.page = 0;
  m.points = {{20, 20}, {20, 92}};
  // Two points are enough for a distance, so the missing scale is the only reason left for nothing
  // being queued.
  m.scale.reset();
  finish(m, pending, c.doc(), 0, Tool::Distance, "Ada");
  EXPECT_TRUE(pending.empty());
}

// Finishing clears the page, points, reading and scale, so each round sets them again. The label
// is set once before the loop and must reach all three measurements.
TEST(MeasureTools, AFinishedMeasurementCarriesTheLabelWhichStays) {
  MeasureCanvas c;
  MeasureView& m = c.m();
  m.label = "Hall";
  for (const Tool tool : {Tool::Distance, Tool::Perimeter, Tool::Area}) {
    m.page = 0;
    m.scale = *measure::Scale::make(1.0 / 72, "in", 2);
    // With 72 points to the inch, the first leg is 72 points (1.00 in), both legs are 108 (1.50
    // in), and the closed triangle covers 72 * 36 / 2 = 1296 square points, or 1296 / 5184 = 0.25
    // in^2.
    m.points = {{10, 10}, {82, 10}, {82, 46}};
    if (tool == Tool::Distance) m.points.pop_back();
    // An empty reading is put in place so that the check after finishing has something to see
    // cleared.
    m.reading = measure::Reading{};
    finish(m, c.view().queued_edits, c.doc(), 0, tool, "Ada");
    EXPECT_FALSE(m.page);
    EXPECT_TRUE(m.points.empty());
    EXPECT_FALSE(m.reading);
    EXPECT_FALSE(m.scale);
  }
  EXPECT_EQ(m.label, "Hall");
  // The listing keeps the order in which the tools finished, so index i below matches the loop's
  // tools.
  const measure::Listing listing = c.applied();
  ASSERT_EQ(listing.measurements.size(), 3u);
  const std::string_view labels[] = {"1.00 in", "1.50 in", "0.25 in^2"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(listing.measurements[i].label, "Hall");
    EXPECT_EQ(listing.measurements[i].author, "Ada");
    EXPECT_EQ(listing.measurements[i].reading.label, labels[i]);
  }
  EXPECT_EQ(listing.measurements[2].reading.kind, measure::MeasureKind::Area);
}

TEST(MeasureTools, CommandsShowTheSectionAndArmTheirTool) {
  {
    SCOPED_TRACE("no document: only the section");
    testing::PoolApp app;
    // A known tool is set first, so that a command which wrongly armed another one would show.
    app.canvas_tool = CanvasTool::hand();
    command(app.room(), app.canvas_tool, "measure.snap");
    EXPECT_EQ(app.selected_tool, LeftPanel{"measure"});
    EXPECT_TRUE(app.docking_left_open);
    command(app.room(), app.canvas_tool, "measure.distance");
    EXPECT_EQ(app.canvas_tool, CanvasTool::hand());
  }
  MeasureCanvas c;
  c.m().page = 0;
  c.m().points = {{1, 1}};
  c.m().label = "kept";
  command(c.app.room(), c.app.canvas_tool, "measure.area");
  EXPECT_TRUE(c.m().points.empty()) << "the half-drawn distance goes";
  EXPECT_EQ(c.m().label, "kept");
  EXPECT_EQ(Tool::armed(c.app.canvas_tool), Tool::Area);
  command(c.app.room(), c.app.canvas_tool, "measure.calibrate");
  EXPECT_EQ(Tool::armed(c.app.canvas_tool), Tool::Calibrate);
  // None of these ids arms a tool, so the calibration armed just before must survive them.
  // "measure.Area" differs from a real command only by its capital.
  for (const std::string_view id : {"measure.info", "measure.scale", "measure.Area", "measure.snap"}) {
    command(c.app.room(), c.app.canvas_tool, id);
    EXPECT_EQ(Tool::armed(c.app.canvas_tool), Tool::Calibrate) << id;
  }
  // Through the command table as the menus run it.
  c.app.selected_tool = LeftPanel{};
  // The qualified name calls TavrelApp's own execute even where a derived class overrides it. The
  // section was cleared above, so the check below proves that this command selected it again.
  EXPECT_EQ(c.app.TavrelApp::execute("measure.perimeter"), CommandOutcome::ran());
  EXPECT_EQ(Tool::armed(c.app.canvas_tool), Tool::Perimeter);
  EXPECT_EQ(c.app.selected_tool, LeftPanel{"measure"});
}

// --- The export ---

const std::string kMeasure = "/Measure << /X [<< /U (in) /C 1 >>] /D [<< /U (in) /C 1 >>] /A [<< /U (in2) /C 1 >>] >>";
// A horizontal line of the given length. Its factors are all 1, so a length of 10 points also
// reads as 10 in the export.
std::string saved(int length) {
  return "<< /Type /Annot /Subtype /Line /Rect [0 0 100 10] /IT /LineDimension /L [0 0 " + std::to_string(length) +
         " 0] " + kMeasure + " >>";
}
// Has no /Measure dictionary, which is what makes it count as unsupported.
const std::string kNoScale = "<< /Type /Annot /Subtype /Line /Rect [0 0 10 10] /IT /LineDimension /L [0 0 10 0] >>";

// Binary mode keeps the "\r\n" line ends as they were written. A file that cannot be opened reads
// as an empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::ranges::count(text, '\n')); }

struct ExportCase : MeasureCanvas {
  explicit ExportCase(std::string annots = "")
      : MeasureCanvas({TestPage{300, 200, "", annots.empty() ? "" : "/Annots [" + annots + "]"}}) {
    // Runs in the body, when the members declared below already exist. Tests add their answers
    // after construction.
    testing::answer_at_once(app.pickers, answers, asked);
  }
  std::string status() const { return app.status ? *app.status : std::string(); }
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  testing::TempDir dir;
};

TEST(MeasureExport, WritesTheSupportedMeasurements) {
  {
    SCOPED_TRACE("none: the header line only");
    ExportCase c;
    c.answers.push_back({c.dir.path / "m.csv"});
    export_csv(c.app.room());
    ASSERT_EQ(c.asked.size(), 1u);
    EXPECT_EQ(c.asked[0].kind, AskKind::Save);
    EXPECT_EQ(c.asked[0].file_name, "measurements.csv");
    ASSERT_EQ(c.asked[0].filters.size(), 1u);
    EXPECT_EQ(c.asked[0].filters[0].name, "CSV");
    EXPECT_EQ(c.asked[0].filters[0].extensions, std::vector<std::string>{"csv"});
    c.frame();
    // Asking and writing are separate steps: export_csv opens the dialog, and the file is written
    // once its answer is taken here.
    c.app.file_layer.take_file_dialogs();
    EXPECT_EQ(read(c.dir.path / "m.csv"), std::string(measure::kCsvHeader) + "\r\n");
    EXPECT_EQ(c.status(), "Saved measurements.");
  }
  {
    SCOPED_TRACE("two unsupported and three: the notice, then three lines");
    // Inline dictionaries are listed as indirect ones are.
    ExportCase c(kNoScale + " " + saved(10) + " " + kNoScale + " " + saved(20) + " " + saved(30));
    c.answers.push_back({c.dir.path / "m.csv"});
    export_csv(c.app.room());
    // Read between the two steps, because the status of the finished write replaces this notice.
    EXPECT_EQ(c.status(), "2 measurements use an unsupported format and are left out.");
    c.app.file_layer.take_file_dialogs();
    EXPECT_EQ(c.status(), "Saved measurements.");
    const std::string text = read(c.dir.path / "m.csv");
    EXPECT_EQ(lines(text), 4u) << text;
    // The second column is the annotation's place on its page, counted from 1 with the unsupported
    // ones included: the line of 10 stands second and the line of 30 fifth.
    EXPECT_TRUE(text.contains("1,2,distance,10,")) << text;
    EXPECT_TRUE(text.contains("1,5,distance,30,")) << text;
  }
}

TEST(MeasureExport, DialogsAndTargets) {
  {
    SCOPED_TRACE("twice quickly: one dialog");
    ExportCase c(saved(10));
    // Reports a started dialog but never runs the function it is given, so the second export finds
    // the first still pending.
    c.app.pickers.start = [](std::function<void()>) { return true; };  // the dialog stays open
    export_csv(c.app.room());
    export_csv(c.app.room());
    EXPECT_EQ(c.status(), "Another file dialog is still open. Finish with it first.");
  }
  {
    SCOPED_TRACE("cancelled: nothing changes");
    ExportCase c(saved(10));
    c.app.notify("before");
    // No answer was queued, which the picker treats as a cancelled dialog.
    export_csv(c.app.room());
    c.app.file_layer.take_file_dialogs();
    EXPECT_EQ(c.asked.size(), 1u);
    EXPECT_EQ(c.status(), "before");
    EXPECT_TRUE(fs::is_empty(c.dir.path));
  }
  {
    SCOPED_TRACE("an export folder: replaced without a dialog");
    ExportCase c(saved(10));
    std::ofstream(c.dir.path / "measurements.csv") << "old";
    c.app.export_folder = c.dir.path;
    // With an export folder set, the file is written within this call, so no dialog result has to
    // be taken afterwards.
    export_csv(c.app.room());
    EXPECT_TRUE(c.asked.empty());
    EXPECT_EQ(lines(read(c.dir.path / "measurements.csv")), 2u);
    EXPECT_EQ(c.status(), "Saved measurements.");
  }
  {
    SCOPED_TRACE("a target that cannot be written: its error, the old file kept");
    ExportCase c(saved(10));
    const fs::path folder = c.dir.path / "locked";
    fs::create_directory(folder);
    std::ofstream(folder / "measurements.csv") << "old";
    // A folder standing where the file would go cannot be replaced, even
    // by the superuser; a read-only folder stops everyone else.
    fs::create_directory(folder / "in-the-way.csv");
    c.answers.push_back({folder / "in-the-way.csv"});
    export_csv(c.app.room());
    c.app.file_layer.take_file_dialogs();
    EXPECT_NE(c.status(), "Saved measurements.");
    EXPECT_FALSE(c.status().empty());
    EXPECT_TRUE(fs::is_directory(folder / "in-the-way.csv"));
    // The superuser is not held back by permission bits, so the read-only case would not fail
    // there.
    if (::geteuid() != 0) {
      ::chmod(folder.c_str(), 0555);
      // The old file itself stays writable; only its folder is locked. The export still fails
      // because it replaces the file through the folder instead of overwriting it in place, which
      // is also why the old content survives.
      c.answers.push_back({folder / "measurements.csv"});
      export_csv(c.app.room());
      c.app.file_layer.take_file_dialogs();
      ::chmod(folder.c_str(), 0755);
      EXPECT_NE(c.status(), "Saved measurements.");
      EXPECT_EQ(read(folder / "measurements.csv"), "old");
    }
  }
}

}  // namespace
}  // namespace tavrel::desktop::measure_ui
