// Bookmark actions with the real engine, saved and read back by the peer
// tools: the outline qpdf reads after a run of changes, and the outline
// mutool shows once every change is undone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "outlined_pdf.h"
#include "peer_tools.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using panels::BmAction;
using Kind = BmAction::Kind;
using testing::TempDir;

// The temporary stream is closed at the end of the statement, so the file is complete before a
// peer tool reads it. `bytes` must not be null.
void write(const fs::path& path, const cos::SharedBuffer& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

TEST(BookmarksSaved, ChangesReadBackByQpdfAndUndoneToTheOriginalByMutool) {
  TempDir dir;
  const fs::path original = dir / "original.pdf";
  write(original, testing::outlined_pdf());
  ASSERT_EQ(testing::qpdf_outline(original), "Intro@1(Scope@1,Terms@2),Body@3(Method@3,Results@4),End@5");

  testing::RecordingApp app;
  const auto id = app.session.open("original.pdf", original, testing::outlined_pdf(), std::nullopt);
  ASSERT_TRUE(id);
  app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
  app.active = 0;
  // Pages count from zero here and from one in the outlines qpdf reads, so the bookmark added next
  // reads back as page 5.
  app.tabs[0].go_to_page(4);

  panels::bookmark_action(app.panel_context(), {Kind::New, {}, {}});
  ASSERT_EQ(app.renaming_bookmark, (panels::BookmarkRename{{3}, "Untitled", *id}));
  // Each path counts in the outline the step before left. Indent puts Appendix into End as [2,0],
  // Delete takes Method out of Body, Outdent brings Appendix back to [3], behind End, and MoveUp
  // sets it before End. Reordering the steps would make the paths name other bookmarks.
  panels::bookmark_action(app.panel_context(), {Kind::Rename, {3}, "Appendix"});
  panels::bookmark_action(app.panel_context(), {Kind::Indent, {3}, {}});
  panels::bookmark_action(app.panel_context(), {Kind::Delete, {1, 0}, {}});
  panels::bookmark_action(app.panel_context(), {Kind::Outdent, {2, 0}, {}});
  panels::bookmark_action(app.panel_context(), {Kind::MoveUp, {3}, {}});
  ASSERT_FALSE(app.status) << *app.status;

  const fs::path saved = dir / "saved.pdf";
  ASSERT_TRUE(app.save_doc_to(*id, saved.string()));
  EXPECT_EQ(testing::qpdf_outline(saved), "Intro@1(Scope@1,Terms@2),Body@3(Results@4),Appendix@5,End@5");

  // Six actions made six undo steps; the rename that New opens is not one of them, so a seventh
  // undo finds nothing.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(app.session.undo(*id)) << i;
  EXPECT_FALSE(app.session.undo(*id));
  const auto bytes = app.session.save_bytes(*id);
  ASSERT_TRUE(bytes);
  const fs::path copy = dir / "copy.pdf";
  write(copy, *bytes);
  const std::string shown = testing::peer_output({"/usr/bin/mutool", "show", original.string(), "outline"});
  ASSERT_NE(shown, "failed");
  // Shows that mutool really listed the outline, so that the comparison below cannot pass on two
  // empty answers.
  EXPECT_NE(shown.find("Results"), std::string::npos) << shown;
  EXPECT_EQ(testing::peer_output({"/usr/bin/mutool", "show", copy.string(), "outline"}), shown);
}

}  // namespace
}  // namespace tavrel::desktop
