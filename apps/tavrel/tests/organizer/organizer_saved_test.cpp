// The page organiser on the harness with the real engine, saved and read
// back by the peer tools: pages dragged, deleted, a blank page inserted, a
// page rotated, each one undo step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "organizer_fixture.h"
#include "outlined_pdf.h"
#include "peer_tools.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::Organiser;

TEST(OrganiserSaved, DragDeleteBlankAndRotateReachTheFile) {
  testing::TempDir dir;
  Organiser o(testing::outlined_pdf(10, false), {1200, 900});
  o.frame();
  const auto undo_depth = [&] { return o.doc().editor->undo.size(); };

  // Pages 2 and 3 dragged past the last page.
  o.click_at(o.cell(1).center());
  o.view().click_page(2, {.shift = true}, false);
  o.frame();
  const ui::Rect last = o.cell(9);
  o.drag(o.cell(1).center(), {last.max.x - 5, last.center().y});
  (void)o.app.process_pending_edits();
  EXPECT_EQ(undo_depth(), 1u);

  // Page 5 (P7 by now) deleted with the key.
  o.click_at(o.cell(4).center());
  o.h.key(ui::Key::Delete);
  o.frame_and_apply();
  EXPECT_EQ(undo_depth(), 2u);

  // A blank page after page 1, and page 4 turned clockwise.
  o.click_at(o.cell(0).center());
  o.click("Insert a blank page after the selection");
  (void)o.app.process_pending_edits();
  o.frame();
  o.click_at(o.cell(3).center());
  o.click("Rotate clockwise");
  (void)o.app.process_pending_edits();
  EXPECT_EQ(undo_depth(), 4u);

  const fs::path saved = dir / "organised.pdf";
  ASSERT_TRUE(o.app.save_doc_to(o.view().doc_id, saved.string()));
  const char* order[] = {"P1", "", "P4", "P5", "P6", "P8", "P9", "P10", "P2", "P3"};
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(testing::pdftotext_page(saved, k), order[k - 1]) << "page " << k;
  const std::string info = testing::peer_output({"/usr/bin/pdfinfo", "-f", "1", "-l", "10", saved.string()});
  EXPECT_NE(info.find("Page    2 size:  400 x 400 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    4 rot:   90\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    3 rot:   0\n"), std::string::npos) << info;
  EXPECT_NE(
      testing::peer_output({"/usr/bin/qpdf", "--check", saved.string()}).find("No syntax or stream encoding errors"),
      std::string::npos);
}

}  // namespace
}  // namespace tavrel::desktop
