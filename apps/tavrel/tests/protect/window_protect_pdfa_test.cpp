// The PDF/A dialog and Protect Using Password in the running program on a
// virtual display, driven with `tavrel-cli ui`: a generated file verified
// and converted; a password typed then cancelled found nowhere the program
// reports or writes; a password applied and saved, read back by qpdf.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "comments/comment_window.h"
#include "json/write.h"
#include "peer_tools.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::TempDir;
using testing::Window;

bool appears(Window& w, const std::string& text) { return !testing::widgets(w.control, text).empty(); }

// Whether any file under `dir` holds `secret`.
bool written_anywhere(const fs::path& dir, const std::string& secret) {
  for (const auto& entry : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file() && read_all(entry.path()).find(secret) != std::string::npos) return true;
  }
  return false;
}

::testing::AssertionResult type_into(Window& w, const std::string& label, const std::string& text) {
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"focus", "label=" + label}, {"type", "text=\"" + text + "\""}}) {
    const testing::CliRun run = w.ui(words);
    if (run.code != 0) return ::testing::AssertionFailure() << words[0] << ": " << run.out << run.err;
  }
  return ::testing::AssertionSuccess();
}

TEST(DesktopProtectAndPdfa, VerifiesConvertsAndProtectsWithoutKeepingPasswords) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "plain.pdf";
  // A page whose font is not embedded: a problem the conversion leaves.
  const std::string content = "BT /F1 12 Tf 72 720 Td (Plain) Tj ET";
  testing::write_pdf_file(
      pdf,
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 6 0 R "
       ">>",
       "<< /Title (Plain) >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
      "/Root 1 0 R /Info 4 0 R");
  const std::string cancelled = "Zebra-Cancel-4711";
  const std::string kept = "Pass-Word-77x";
  {
    Window w(dir, pdf);
    ASSERT_TRUE(w.ready) << read_all(dir.path / "out.err");

    // PDF/A: verify, then convert.
    ASSERT_EQ(w.ui({"command", "id=standards.pdfa"}).code, 0);
    ASSERT_TRUE(testing::within_a_minute([&] { return appears(w, "Declared conformance: none"); }));
    ASSERT_EQ(w.ui({"click", "label=Verify"}).code, 0);
    ASSERT_TRUE(testing::within_a_minute([&] { return appears(w, "ISO 19005"); })) << json::write(w.state());
    ASSERT_EQ(w.ui({"click", "label=Save as PDF/A"}).code, 0);
    ASSERT_TRUE(testing::within_a_minute([&] {
      const std::string notice = json::write(w.state()["notice"]);
      return notice.find("save it to keep the changes") != std::string::npos ||
             notice.find("Fixed what could be fixed") != std::string::npos;
    })) << json::write(w.state());
    // What the panel still lists is what the console finds in the saved file.
    ASSERT_TRUE(testing::within_a_minute([&] { return appears(w, "6.2.11.4  · not fixable here"); }));
    const std::size_t listed = testing::widgets(w.control, "ISO 19005").size();
    ASSERT_TRUE(w.save());
    const fs::path script = dir.path / "verify.json";
    std::ofstream(script) << R"([{"tool": "doc_open", "args": {"path": ")" << pdf.string()
                          << R"("}}, {"tool": "pdfa_verify", "args": {"doc": 1}}])";
    const std::string console = testing::peer_output({TAVREL_CLI, "run", "--script", script.string()});
    std::size_t found = 0;
    for (std::size_t at = console.find("\"clause\""); at != std::string::npos;
         at = console.find("\"clause\"", at + 1)) {
      ++found;
    }
    EXPECT_EQ(found, listed) << console;
    EXPECT_NE(console.find("6.2.11.4"), std::string::npos) << console;
    ASSERT_EQ(w.ui({"click", "label=Close"}).code, 0);

    // A password typed, then cancelled.
    ASSERT_EQ(w.ui({"command", "id=protect.password"}).code, 0);
    ASSERT_TRUE(testing::within_a_minute([&] { return appears(w, "Re-type Password"); }));
    ASSERT_TRUE(type_into(w, "Type Password", cancelled));
    ASSERT_TRUE(type_into(w, "Re-type Password", cancelled));
    ASSERT_TRUE(testing::within_a_minute([&] { return appears(w, "Strength: Strong"); }));
    ASSERT_EQ(w.ui({"click", "label=Cancel"}).code, 0);
    EXPECT_EQ(json::write(w.state()).find(cancelled), std::string::npos);
    EXPECT_TRUE(testing::widgets(w.control, cancelled).empty());
    ASSERT_EQ(w.ui({"command", "id=protect.password"}).code, 0);
    ASSERT_TRUE(testing::within_a_minute([&] { return appears(w, "Re-type Password"); }));
    EXPECT_FALSE(appears(w, "Strength:"));
    EXPECT_EQ(json::write(w.state()).find(cancelled), std::string::npos);

    // Applied and saved.
    ASSERT_TRUE(type_into(w, "Type Password", kept));
    ASSERT_TRUE(type_into(w, "Re-type Password", kept));
    ASSERT_EQ(w.ui({"click", "label=Advanced Options ⌄"}).code, 0);
    ASSERT_TRUE(testing::within_a_minute([&] { return appears(w, "Acrobat X and later (256-bit AES)"); }));
    ASSERT_EQ(w.ui({"click", "label=Apply"}).code, 0);
    ASSERT_TRUE(w.save());
    const std::string shown =
        testing::peer_output({"/usr/bin/qpdf", "--show-encryption", "--password=" + kept, pdf.string()});
    EXPECT_TRUE(shown.starts_with("R = 6\n")) << shown;
  }
  // Nothing the program wrote (settings, recovery, logs) holds either one,
  // once it has quit.
  EXPECT_FALSE(written_anywhere(dir.path, cancelled));
  EXPECT_FALSE(written_anywhere(dir.path, kept));
}

}  // namespace
}  // namespace tavrel::desktop
