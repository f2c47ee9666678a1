// The signing dialog in the running program on a virtual X display, driven
// by the console program's `ui` client with the file dialogs answered from
// TAVREL_PICKER_ANSWERS: a new digital ID made, a wrong password refused,
// an invisible certification saved where the picker answers, its signer's
// certificate exported, trusted and its signed version opened from the
// Signatures page, a second ID of the same name numbered, and the settings
// keeping both files and no password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "json/write.h"
#include "peer_tools.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::read_all;
using testing::TempDir;

struct Program {
  fs::path control;
  json::Value call(const std::vector<std::string>& words) {
    const CliRun run = testing::ui(control, words);
    EXPECT_EQ(run.code, 0) << words.front() << " " << run.err;
    return json::parse(run.out).value_or(json::Value());
  }
  // Waits up to 30 s for a widget whose label holds `text`.
  bool shows(std::string_view text) {
    for (int i = 0; i < 150; ++i) {
      const json::Value listing = call({"inspect", "query=" + std::string(text)});
      if (const json::Array* list = listing["widgets"].as_array(); list && !list->empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }
  // The last enabled widget labelled `label` that takes `what` ("clickable"
  // or "focusable"): the dialog is drawn after the window's bars.
  std::string last(const std::string& label, std::string_view what) {
    std::string id;
    const json::Value listing = call({"inspect", "query=" + label});
    if (const json::Array* list = listing["widgets"].as_array())
      for (const json::Value& w : *list)
        if (w["label"] == json::Value(label) && w[what] == json::Value(true) && w["enabled"] == json::Value(true))
          id = *w["id"].as_string();
    EXPECT_FALSE(id.empty()) << label;
    return id;
  }
  void click(const std::string& label) { call({"click", "id=" + last(label, "clickable")}); }
  void type_into(const std::string& label, const std::string& text) {
    call({"focus", "id=" + last(label, "focusable")});
    call({"type", "text=" + text});
  }
  // The configure page's new ID.
  void new_id(const std::string& name) {
    type_into("Name", name);
    type_into("Password", "secret1");
    type_into("Confirm Password", "secret1");
    click("Save");
  }
};

fs::path find_file(const fs::path& under, const std::string& name) {
  for (const auto& e : fs::recursive_directory_iterator(under))
    if (e.path().filename() == name) return e.path();
  return {};
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777U;
}

TEST(DesktopSigning, NewIdWrongPasswordAndAnInvisibleCertificationSaved) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const cos::SharedBuffer bytes = engine::testing::make_pdf(1);
  std::ofstream(dir / "report.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  fs::create_directories(dir / "certs");
  std::ofstream(dir / "answers") << (dir / "certified.pdf").string() << "\n" << (dir / "certs").string() << "\n";
  ::setenv("TAVREL_PICKER_ANSWERS", (dir / "answers").c_str(), 1);
  Program p{dir / "control.json"};
  const pid_t window =
      testing::start({(dir / "report.pdf").string(), "--control", p.control.string()}, dir.path, dir / "out");
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ASSERT_TRUE(testing::wait_for_control_file(p.control)) << read_all(dir / "out.err");
  ASSERT_TRUE(p.shows("report.pdf"));

  p.call({"command", "id=sign.certify_invisible"});
  ASSERT_TRUE(p.shows("Configure a Digital ID for Signing"));
  p.new_id("Jane Doe");
  ASSERT_TRUE(p.shows("Sign with a Digital ID"));
  const fs::path id = find_file(dir.path, "Jane Doe.p12");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(id.parent_path().filename(), "Digital IDs");
  EXPECT_EQ(mode_of(id), 0600U);
  EXPECT_EQ(mode_of(id.parent_path()), 0700U);

  p.click("Continue");
  ASSERT_TRUE(p.shows("The signature will be invisible."));
  p.type_into("Digital ID password", "wrong12");
  p.click("Sign");
  EXPECT_TRUE(p.shows("The password is incorrect."));
  const std::string report = json::write(p.call({"state"}));
  EXPECT_EQ(report.find("wrong12"), std::string::npos) << "no password in the state report";

  p.call({"focus", "id=" + p.last("Digital ID password", "focusable")});
  for (int i = 0; i < 7; ++i) p.call({"key", "key=Backspace"});
  p.type_into("Digital ID password", "secret1");
  p.click("Sign");
  EXPECT_TRUE(p.shows("Signed and saved to " + (dir / "certified.pdf").string()));
  const std::string pdfsig = testing::peer_output({"/usr/bin/pdfsig", "-nocert", (dir / "certified.pdf").string()});
  EXPECT_NE(pdfsig.find("Signature is Valid."), std::string::npos) << pdfsig;

  // The Signatures page: the viewer exports the signer's certificate, the
  // entry trusts it after asking, and opens the signed version.
  ASSERT_TRUE(p.shows("Certified by Jane Doe"));
  p.click("Expand");
  ASSERT_TRUE(p.shows("Signature validity is UNKNOWN:"));
  p.click("Show certificate\u2026");
  ASSERT_TRUE(p.shows("This dialog shows the details of a certificate and its chain."));
  p.click("Export\u2026");
  for (int i = 0; i < 50 && !fs::exists(dir / "certs" / "Jane Doe.cer"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(read_all(dir / "certs" / "Jane Doe.cer").find("-----BEGIN CERTIFICATE-----"), std::string::npos);
  p.click("OK");
  p.click("Add to trusted certificates");
  ASSERT_TRUE(p.shows("Trust this certificate?"));
  p.click("Trust");
  EXPECT_TRUE(p.shows("Signature is valid:"));
  p.click("View signed version");
  EXPECT_TRUE(p.shows("certified (signed version).pdf"));

  // A second ID of the same name is numbered.
  p.call({"command", "id=sign.certify_invisible"});
  ASSERT_TRUE(p.shows("Configure New Digital ID"));
  p.click("Configure New Digital ID");
  p.new_id("Jane Doe");
  ASSERT_TRUE(p.shows("Sign with a Digital ID"));
  EXPECT_TRUE(fs::exists(id.parent_path() / "Jane Doe 2.p12"));
  p.click("Cancel");

  p.call({"quit"});
  EXPECT_EQ(testing::finish(window), 0) << read_all(dir / "out.err");
  // The settings file: the one that remembers the digital IDs.
  std::string kept;
  for (const auto& e : fs::recursive_directory_iterator(dir.path))
    if (e.is_regular_file() && e.path().extension() != ".p12" && e.path().extension() != ".pdf")
      if (std::string text = read_all(e.path()); text.find("digital_ids") != std::string::npos) kept = text;
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(kept.find("Jane Doe.p12"), std::string::npos) << kept;
  EXPECT_NE(kept.find("Jane Doe 2.p12"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("secret1"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::desktop
