// Printing in the running program on a virtual X display: with no spooler
// the print-ready PDF is saved where the picker answer says, and with a
// private spooler's raw queue the job arrives as that same PDF.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "comments/comment_window.h"
#include "engine_fixture.h"
#include "json/write.h"
#include "peer_tools.h"
#include "private_cupsd.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::TempDir;

std::string notice_of(testing::Window& w) {
  const json::Value state = w.state();
  const std::string* notice = state["notice"].as_string();
  return notice == nullptr ? std::string() : *notice;
}

// Waits up to a minute for a notice that starts so; else every notice seen.
std::string wait_for_notice(testing::Window& w, std::string_view start) {
  std::string notice;
  std::string seen;
  for (int i = 0; i < 300 && !notice.starts_with(start); ++i) {
    notice = notice_of(w);
    if (!seen.ends_with("[" + notice + "]")) seen += "[" + notice + "]";
    if (!notice.starts_with(start)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return notice.starts_with(start) ? notice : seen;
}

bool open_print(testing::Window& w) {
  if (w.ui({"command", "id=print.dialog"}).code != 0) return false;
  for (int i = 0; i < 100; ++i) {
    if (w.state()["dialog"] == json::Value("Print")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The last widget labelled exactly `label` (the dialog is drawn after the
// window's bars, which have labels of their own), or none.
std::optional<json::Value> widget(testing::Window& w, const std::string& label) {
  std::optional<json::Value> found;
  for (const json::Value& v : testing::widgets(w.control, label)) {
    if (const std::string* l = v["label"].as_string(); l != nullptr && *l == label) found = v;
  }
  return found;
}

// Waits up to ten seconds for `holds`.
bool settles(testing::Window&, const std::function<bool()>& holds) {
  for (int i = 0; i < 100; ++i) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Uses the dialog's widget labelled `label` ("click" or "focus").
::testing::AssertionResult use(testing::Window& w, const std::string& verb, const std::string& label) {
  std::optional<json::Value> found;
  settles(w, [&] {
    found = widget(w, label);
    return found && (*found)["enabled"] == json::Value(true);
  });
  if (!found) return ::testing::AssertionFailure() << "no widget " << label;
  const std::string* id = (*found)["id"].as_string();
  const testing::CliRun run = w.ui({verb, "id=" + (id == nullptr ? std::string() : *id)});
  if (run.code != 0) return ::testing::AssertionFailure() << verb << " " << label << ": " << run.out << run.err;
  return ::testing::AssertionSuccess();
}

void write_letter_pdf(const fs::path& path, int pages) {
  const cos::SharedBuffer bytes = engine::testing::make_pdf(pages);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

TEST(DesktopPrint, SavesThePrintReadyPdfWithoutASpooler) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir / "Report.pdf";
  write_letter_pdf(pdf, 5);
  const fs::path plain = dir / "plain.pdf";
  const fs::path booklet = dir / "booklet.pdf";
  std::ofstream(dir / "answers") << plain.string() << "\n" << booklet.string() << "\n";
  // Nothing listens on the spooler's port.
  print::testing::ScopedEnv cups("CUPS_SERVER", "127.0.0.1:" + std::to_string(print::testing::free_port()));
  ::setenv("TAVREL_PICKER_ANSWERS", (dir / "answers").c_str(), 1);
  testing::Window w(dir, pdf);
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ASSERT_TRUE(w.ready) << read_all(dir / "out.err");

  ASSERT_TRUE(open_print(w));
  // The listing finds no printer: the button saves.
  std::optional<json::Value> button;
  for (int i = 0; i < 100 && !(button = widget(w, "Save as PDF")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(button) << json::write(w.state());
  ASSERT_TRUE(use(w, "click", "Save as PDF"));
  EXPECT_EQ(wait_for_notice(w, "Saved"), "Saved the print-ready PDF to " + plain.string());
  EXPECT_EQ(testing::pdfinfo_page_sizes(plain), (std::vector<std::pair<double, double>>(5, {612, 792})));
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", plain.string()}), "failed");

  // A booklet: four sheet sides of Letter turned.
  ASSERT_TRUE(open_print(w));
  ASSERT_TRUE(use(w, "click", "Booklet"));
  ASSERT_TRUE(use(w, "click", "Save as PDF"));
  EXPECT_EQ(wait_for_notice(w, "Saved the print-ready PDF to " + booklet.string()),
            "Saved the print-ready PDF to " + booklet.string());
  EXPECT_EQ(testing::pdfinfo_page_sizes(booklet), (std::vector<std::pair<double, double>>(4, {792, 612})));

  // A page out of range: said in the preview, the button disabled.
  ASSERT_TRUE(open_print(w));
  ASSERT_TRUE(use(w, "click", "Size"));
  ASSERT_TRUE(use(w, "click", "Pages"));
  ASSERT_TRUE(use(w, "focus", "1-5"));
  ASSERT_EQ(w.ui({"type", "text=\"9\""}).code, 0);
  std::optional<json::Value> refused;
  for (int i = 0; i < 50; ++i) {
    refused = widget(w, "page 9 is out of range (1–5)");
    if (refused) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(refused) << json::write(w.state());
  button = widget(w, "Save as PDF");
  ASSERT_TRUE(button);
  EXPECT_EQ((*button)["enabled"], json::Value(false));
}

TEST(DesktopPrint, SendsTheJobToARawQueue) {
  print::testing::PrivateCupsd cupsd({{"Desk", true}});
  if (!cupsd.running()) GTEST_SKIP() << "cupsd cannot run here";
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir / "Report.pdf";
  write_letter_pdf(pdf, 3);
  const fs::path saved = dir / "ready.pdf";
  std::ofstream(dir / "answers") << saved.string() << "\n";
  ::setenv("TAVREL_PICKER_ANSWERS", (dir / "answers").c_str(), 1);
  testing::Window w(dir, pdf);
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ASSERT_TRUE(w.ready) << read_all(dir / "out.err");

  // The queue is found in the background and becomes the choice.
  ASSERT_TRUE(open_print(w));
  std::optional<json::Value> box;
  for (int i = 0; i < 300; ++i) {
    box = widget(w, "Printer:");
    if (box && (*box)["value"] == json::Value("Desk")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(box && (*box)["value"] == json::Value("Desk")) << (box ? json::write(*box) : "no printer box");
  ASSERT_TRUE(use(w, "click", "Print"));
  const std::string sent = wait_for_notice(w, "Sent to");
  EXPECT_TRUE(sent.starts_with("Sent to Desk: ")) << sent;
  ASSERT_EQ(cupsd.jobs().size(), 1u);
  const std::string spooled = cupsd.job_file(cupsd.jobs().back());

  // The same settings saved give the bytes the queue got.
  ASSERT_TRUE(open_print(w));
  ASSERT_TRUE(use(w, "click", "Printer:"));
  // The list's last entry, then the button it names.
  ASSERT_TRUE(settles(w, [&] { return widget(w, "Save as PDF").has_value(); }));
  ASSERT_TRUE(use(w, "click", "Save as PDF"));
  ASSERT_TRUE(settles(w, [&] {
    const auto printer = widget(w, "Printer:");
    return printer && (*printer)["value"] == json::Value("Save as PDF");
  }));
  ASSERT_TRUE(use(w, "click", "Save as PDF"));
  EXPECT_EQ(wait_for_notice(w, "Saved"), "Saved the print-ready PDF to " + saved.string());
  EXPECT_EQ(read_all(saved), spooled);
}

}  // namespace
}  // namespace tavrel::desktop
