// The modifier keys as the window system reports them, with real X input on
// a virtual display: Ctrl held while the wheel turns zooms the page view,
// and a tap of Ctrl leaves nothing held, so that the next notches scroll.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "controlled_window.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"
#include "x_input.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::TempDir;
using testing::XInput;

double zoom_of(const json::Value& v) { return v["zoom_percent"].as_f64().value_or(0); }

// The first page's top on screen, if it is shown.
std::optional<double> first_top(const json::Value& v) {
  const json::Array* shown = v["pages_on_screen"].as_array();
  if (shown == nullptr) return std::nullopt;
  for (const json::Value& entry : *shown) {
    const json::Array* rect = entry["rect"].as_array();
    if (entry["page"].as_u64() == 1 && rect != nullptr && rect->size() == 4) return (*rect)[1].as_f64();
  }
  return std::nullopt;
}

TEST(DesktopModifierKeys, ATapOfCtrlDoesNotStickAndAHeldOneZooms) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "pages.pdf";
  {
    const std::string content = "0.2 0.4 0.8 rg 50 50 300 400 re f\n";
    std::vector<std::string> bodies{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R 7 0 R] /Count 4 >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    for (int i = 0; i < 4; ++i)
      bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 500] /Contents 3 0 R >>");
    const cos::SharedBuffer bytes = engine::testing::pdf_of(bodies, "/Root 1 0 R");
    std::ofstream(pdf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  testing::ControlledWindow w(dir, {"--left", "closed", "--zoom", "100", pdf.string()});
  ASSERT_TRUE(w.client) << read_all(dir.path / "out.err");
  ASSERT_EQ(zoom_of(w.until([](const json::Value& v) { return zoom_of(v) == 100 && first_top(v); })), 100);
  XInput input(x.display());
  ASSERT_TRUE(input.ready()) << "libX11 and libXtst are needed for real X input";
  input.move_to(600, 450);

  // Held through a notch: the view zooms in.
  input.key(XInput::kControlLeft, true);
  input.wheel(true);
  input.key(XInput::kControlLeft, false);
  const double zoomed = zoom_of(w.until([](const json::Value& v) { return zoom_of(v) > 100; }));
  EXPECT_GT(zoomed, 100) << "Ctrl and the wheel zoom";

  // Tapped: the next notches scroll and leave the zoom alone.
  input.key(XInput::kControlLeft, true);
  input.key(XInput::kControlLeft, false);
  const std::optional<double> before = first_top(w.view());
  ASSERT_TRUE(before);
  input.wheel(false);
  input.wheel(false);
  const json::Value after = w.until([&](const json::Value& v) { return first_top(v) && *first_top(v) < *before; });
  EXPECT_EQ(zoom_of(after), zoomed) << "Ctrl no longer held: no zoom";
  ASSERT_TRUE(first_top(after));
  EXPECT_LT(*first_top(after), *before) << "the wheel scrolls";
}

}  // namespace
}  // namespace tavrel::desktop
