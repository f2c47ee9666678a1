// Measuring in the running program on a virtual X display, driven with
// `tavrel-cli ui`: a drawn 200-point line (in the page's middle, clear of
// the bar over the canvas's top) calibrated at zoom 100 and 50 as
// one inch, the scale applied, a distance snapped to the line's ends, a
// distance held horizontal with Shift, an area closed on its first point,
// the CSV exported; the saved file read back by qpdf and by the console.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../comments/comment_window.h"
#include "peer_tools.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::annotations_of;
using testing::on_screen;
using testing::point;
using testing::read_all;
using testing::TempDir;
using testing::text_of;
using testing::Window;

void write_plan(const fs::path& path) {
  const std::string line = "2 w 100 400 m 300 400 l S";
  testing::write_pdf_file(path,
                          {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                           "<< /Length " + std::to_string(line.size()) + " >>\nstream\n" + line + "\nendstream"},
                          "/Root 1 0 R");
}

// The value of the one widget labelled exactly `label`.
std::string value_of(Window& w, const std::string& label) {
  for (const json::Value& v : testing::widgets(w.control, label)) {
    if (text_of(v["label"]) == label) return text_of(v["value"]);
  }
  return "";
}

TEST(DesktopMeasure, CalibratesMeasuresAndExports) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "plan.pdf";
  write_plan(pdf);
  const fs::path csv = dir.path / "out.csv";
  std::ofstream(dir.path / "answers") << csv.string() << "\n";
  ::setenv("TAVREL_PICKER_ANSWERS", (dir.path / "answers").c_str(), 1);
  Window w(dir, pdf);
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ASSERT_TRUE(w.ready) << read_all(dir.path / "out.err");

  const auto ui = [&](const std::vector<std::string>& words) {
    const testing::CliRun run = w.ui(words);
    EXPECT_EQ(run.code, 0) << words.front() << ": " << run.err;
  };
  // A click at a user-space point of the page, the page's place asked anew.
  const auto click = [&](double px, double py, bool shift = false) {
    const auto shown = w.page_rect(1);
    ASSERT_TRUE(shown);
    const std::string at = point(on_screen(*shown, 0, px, py));
    if (shift) {
      ui({"drag", "from=" + at, "to=" + at, "steps=1", "modifiers=[\"shift\"]"});
    } else {
      ui({"click", "x=" + std::to_string(on_screen(*shown, 0, px, py)[0]),
          "y=" + std::to_string(on_screen(*shown, 0, px, py)[1])});
    }
    // Apart enough not to be a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  };

  ui({"command", "id=measure.scale"});
  for (const std::string zoom : {"100", "50"}) {
    SCOPED_TRACE(zoom);
    ui({"set", "key=zoom", "value=" + zoom});
    ui({"click", "label=Calibrate from two points"});
    EXPECT_EQ(w.state()["quick_tool"], json::Value("measure-calibrate"));
    // Near the line's ends: snapped onto them.
    click(101.5, 401);
    click(298.5, 399.5);
    EXPECT_EQ(value_of(w, "pt"), "200") << "the line's length at every zoom";
  }
  ui({"click", "label=Apply scale"});
  ASSERT_TRUE(testing::within_a_minute([&] {
    const json::Value state = w.state();
    const json::Array* docs = state["documents"].as_array();
    return docs != nullptr && !docs->empty() && (*docs)[0]["dirty"] == json::Value(true);
  })) << "the scale is stored";

  ui({"command", "id=measure.distance"});
  click(101, 401.5);
  click(299, 400.5);
  ASSERT_TRUE(testing::within_a_minute([&] { return !testing::widgets(w.control, "page 1: 1.00 in").empty(); }))
      << "the snapped distance is listed";
  click(150, 500);
  click(250, 512, true);
  ui({"command", "id=measure.area"});
  click(100, 300);
  click(200, 300);
  click(150, 400);
  click(100.5, 300.5);
  ASSERT_TRUE(testing::within_a_minute([&] { return !testing::widgets(w.control, "saved measurements: 3").empty(); }));

  ui({"click", "label=Export measurements as CSV"});
  ASSERT_TRUE(testing::within_a_minute([&] { return w.state()["notice"] == json::Value("Saved measurements."); }));
  const std::string table = read_all(csv);
  EXPECT_EQ(std::ranges::count(table, '\n'), 4) << table;
  EXPECT_NE(table.find(",distance,1,\"in\""), std::string::npos) << table;
  ASSERT_TRUE(w.save());

  EXPECT_EQ(testing::peer_output({"/usr/bin/qpdf", "--check", pdf.string()}).find("ERROR"), std::string::npos);
  const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", pdf.string()}));
  ASSERT_TRUE(listing);
  const auto pages = annotations_of(*listing);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].size(), 3u);
  const std::string_view intents[] = {"/LineDimension", "/LineDimension", "/PolygonDimension"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(text_of(pages[0][i]["/IT"]), intents[i]);
    EXPECT_FALSE(pages[0][i]["/Measure"].is_null()) << i;
  }
  const std::string all = testing::peer_output({"/usr/bin/qpdf", "--json", pdf.string()});
  EXPECT_NE(all.find("\"/VP\""), std::string::npos);

  const fs::path script = dir.path / "list.json";
  std::ofstream(script) << R"([{"tool": "doc_open", "args": {"path": ")" << pdf.string()
                        << R"("}}, {"tool": "measure_list", "args": {"doc": 1}}])";
  const std::string answer = testing::peer_output({TAVREL_CLI, "run", "--script", script.string()});
  EXPECT_NE(answer.find("1.00 in"), std::string::npos) << answer;
  // The listing follows the opened document's report.
  const std::size_t at = answer.find("{\n  \"count\"");
  ASSERT_NE(at, std::string::npos) << answer;
  const auto parsed = json::parse(answer.substr(at));
  ASSERT_TRUE(parsed) << answer;
  const json::Array* saved = (*parsed)["measurements"].as_array();
  ASSERT_TRUE(saved != nullptr && saved->size() == 3) << answer;
  EXPECT_EQ(text_of((*saved)[0]["reading"]["label"]), "1.00 in");
  // The Shift distance is horizontal: its two points share their height.
  const json::Array* shift = (*saved)[1]["points"].as_array();
  ASSERT_TRUE(shift != nullptr && shift->size() == 2);
  const std::vector<double> from = testing::numbers((*shift)[0]);
  const std::vector<double> to = testing::numbers((*shift)[1]);
  ASSERT_EQ(from.size(), 2u);
  ASSERT_EQ(to.size(), 2u);
  EXPECT_NEAR(from[1], to[1], 1e-6);
  EXPECT_GT(to[0] - from[0], 99) << "as long as the pointer's distance";
  const json::Array* area = (*saved)[2]["points"].as_array();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->size(), 3u) << "closed on its first point";
  EXPECT_EQ(text_of((*saved)[2]["reading"]["kind"]), "area");
}

}  // namespace
}  // namespace tavrel::desktop
