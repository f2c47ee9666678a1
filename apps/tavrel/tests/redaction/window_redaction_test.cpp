// Redaction in the running program on a virtual display, driven with
// `tavrel-cli ui`: a property changed then cancelled is back when the
// properties open again; Find text and redact marks a name three times, the
// marks applied and saved, and pdftotext reads the rest of the text but not
// the name.
#include <gtest/gtest.h>

#include <filesystem>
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

// The check box labelled `label` shows a tick.
bool ticked(Window& w, const std::string& label) {
  for (const json::Value& node : testing::widgets(w.control, label)) {
    if (node["label"] == json::Value(label)) return node["toggled"] == json::Value("true");
  }
  return false;
}

TEST(DesktopRedaction, FindsMarksAppliesAndSavesWithoutTheName) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "letter.pdf";
  const std::string content =
      "BT /F1 12 Tf 72 700 Td 20 TL (Jane Doe wrote the report.) Tj T* (Ask Jane Doe about it.) Tj T* "
      "(Regards, JANE DOE and the team) Tj ET";
  testing::write_pdf_file(
      pdf,
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R "
       ">>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
      "/Root 1 0 R");
  Window w(dir, pdf);
  ASSERT_TRUE(w.ready) << read_all(dir.path / "out.err");

  // A property changed, then cancelled.
  ASSERT_EQ(w.ui({"command", "id=redact.properties"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] { return appears(w, "No colour"); }));
  ASSERT_FALSE(ticked(w, "No colour"));
  ASSERT_EQ(w.ui({"click", "label=No colour"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] { return ticked(w, "No colour"); }));
  ASSERT_EQ(w.ui({"click", "label=Cancel"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] { return !appears(w, "No colour"); }));
  ASSERT_EQ(w.ui({"command", "id=redact.properties"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] { return appears(w, "No colour"); }));
  EXPECT_FALSE(ticked(w, "No colour")) << "the fill is back";
  ASSERT_EQ(w.ui({"click", "label=OK"}).code, 0);

  // Find the name, whatever its case.
  ASSERT_EQ(w.ui({"command", "id=redact.search"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] { return appears(w, "Text to find"); }));
  ASSERT_EQ(w.ui({"focus", "label=Text to find"}).code, 0);
  ASSERT_EQ(w.ui({"type", "text=\"jane doe\""}).code, 0);
  ASSERT_EQ(w.ui({"click", "label=Mark all"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] { return appears(w, "3 match(es) marked for redaction."); }))
      << json::write(w.state());
  ASSERT_EQ(w.ui({"click", "label=Cancel"}).code, 0);

  // Apply, then save.
  ASSERT_EQ(w.ui({"command", "id=redact.apply"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] { return appears(w, "You are about to apply 3 redaction marks."); }));
  ASSERT_EQ(w.ui({"click", "label=Apply"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] {
    return json::write(w.state()["notice"]).find("Applied 3 redaction marks.") != std::string::npos;
  })) << json::write(w.state());
  ASSERT_TRUE(w.save());

  const std::string text = testing::pdftotext_page(pdf, 1);
  EXPECT_EQ(text.find("Jane"), std::string::npos) << text;
  EXPECT_EQ(text.find("JANE"), std::string::npos) << text;
  EXPECT_NE(text.find("wrote the report."), std::string::npos) << text;
  EXPECT_NE(text.find("and the team"), std::string::npos) << text;
}

}  // namespace
}  // namespace tavrel::desktop
