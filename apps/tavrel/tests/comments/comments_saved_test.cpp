// What Comment Properties, a file comment, a custom stamp and the link dialog
// leave in the saved file, as qpdf reads it: the recoloured and unlocked
// rectangle, the attachment with its file, the stamp drawing its picture and
// a link whose named destination outlived a change of look.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/tavrel_app.h"
#include "canvas/area/requests.h"
#include "comments/dialogs/link_draft.h"
#include "comments/dialogs/props_draft.h"
#include "comments/panel/comment_view.h"
#include "comments/stamps/custom_stamp.h"
#include "comments/stamps/stamp_steps.h"
#include "json/write.h"
#include "peer_tools.h"
#include "qpdf_annotations.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::text_of;

// One page: a locked red rectangle and a link to a named destination.
cos::SharedBuffer small_pdf() {
  return engine::testing::pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >>",
          "<< /Type /Annot /Subtype /Square /Rect [300 300 400 400] /C [1 0 0] /F 132 >>",
          "<< /Type /Annot /Subtype /Link /Rect [100 200 200 220] /Dest (chapter) /Border [0 0 0] >>",
      },
      "/Root 1 0 R");
}

TEST(CommentsSaved, TheDialogsChangesReachTheFile) {
  testing::TempDir dir;
  const fs::path png = dir.path / "seal.png";
  ASSERT_TRUE(testing::write_png(png, 8, 4));
  std::ofstream(dir.path / "notes.txt") << "attached words";
  std::deque<Paths> answers{{dir.path / "notes.txt"}};
  std::vector<Ask> asked;
  testing::AppFrames<testing::RecordingApp> w;
  testing::answer_at_once(w.app.pickers, answers, asked);
  testing::open_tab(w.app, "small.pdf", small_pdf());
  w.frames();
  const engine::DocId id = w.app.tabs[0].doc_id;

  // Unlocked and recoloured in one step.
  w.app.requests.push(asks::CommentProps{0, 0});
  w.app.requests.drain();
  w.frames();
  auto& props = *w.app.room().state<comment_props::Drafts>().props;
  props.edited.locked = false;
  props.edited.color = annot::Rgb{0, 0, 1};
  w.act("OK", ui::AccessAction::Click, std::nullopt, 2);
  // A file comment.
  w.app.requests.push(asks::FileComment{0, {50, 700}});
  w.app.requests.drain();
  w.frames(3);
  // A custom stamp from the picture.
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>([&] {
    std::ifstream in(png, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }());
  const comments::CustomStamp seal{"Office", "Seal", "seal.png", bytes, 0};
  ASSERT_TRUE(w.app.apply_edit(stamps_ui::custom_stamp({0, {300, 600}, {}}, seal, "Ada")));
  // The link's look alone.
  w.app.requests.push(asks::LinkProps{0, std::nullopt, 1});
  w.app.requests.drain();
  w.frames();
  w.app.room().state<link_ui::LinkDraft>().look.visible = true;
  w.act("OK", ui::AccessAction::Click, std::nullopt, 2);

  const fs::path saved = dir.path / "saved.pdf";
  ASSERT_TRUE(w.app.save_doc_to(id, saved.string()));
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", saved.string()}), "failed");
  const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", saved.string()}));
  ASSERT_TRUE(listing);
  std::map<std::string, json::Value> objects;
  if (const json::Array* parts = (*listing)["qpdf"].as_array(); parts != nullptr && parts->size() >= 2) {
    // A stream is listed as its dictionary and data.
    for (const auto& [key, value] : *(*parts)[1].as_object()) {
      objects[key] = value["stream"].is_null() ? value["value"] : value["stream"];
    }
  }
  const auto deref = [&](const json::Value& ref) -> const json::Value& { return objects["obj:" + text_of(ref)]; };
  const auto pages = testing::annotations_of(*listing);
  ASSERT_EQ(pages.size(), 1u);
  std::map<std::string, json::Value> by_kind;
  for (const json::Value& a : pages[0]) by_kind[text_of(a["/Subtype"])] = a;
  ASSERT_EQ(by_kind.count("/Square"), 1u);
  EXPECT_EQ(json::write(by_kind["/Square"]["/C"]), "[0.0,0.0,1.0]");
  EXPECT_EQ(by_kind["/Square"]["/F"].as_f64(), 4) << "printable, no longer locked";
  ASSERT_EQ(by_kind.count("/FileAttachment"), 1u);
  const json::Value& spec = deref(by_kind["/FileAttachment"]["/FS"]);
  EXPECT_FALSE(spec["/EF"].is_null()) << json::write(spec);
  ASSERT_EQ(by_kind.count("/Stamp"), 1u);
  const json::Value& look = deref(by_kind["/Stamp"]["/AP"]["/N"]);
  ASSERT_TRUE(look["dict"].is_object()) << json::write(look).substr(0, 300);
  bool draws_picture = false;
  if (const json::Object* xobjects = look["dict"]["/Resources"]["/XObject"].as_object()) {
    for (const auto& [name, ref] : *xobjects) {
      if (text_of(deref(ref)["dict"]["/Subtype"]) == "/Image") draws_picture = true;
    }
  }
  EXPECT_TRUE(draws_picture) << json::write(look).substr(0, 300);
  ASSERT_EQ(by_kind.count("/Link"), 1u);
  EXPECT_EQ(text_of(by_kind["/Link"]["/Dest"]), "u:chapter");
}

}  // namespace
}  // namespace tavrel::desktop
