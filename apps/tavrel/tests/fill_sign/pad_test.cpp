// The signature pad on the headless harness: its modes, Apply and Cancel,
// the picture import and its refusals, the typed preview and the textures
// that are uploaded only when what they show changes.
#include <gtest/gtest.h>

#include <fstream>

#include "app/tavrel_app.h"
#include "fill_sign/fill_sign.h"
#include "pictures.h"
#include "recording_app.h"
#include "test_files.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using fill_sign::FillSign;
using fill_sign::SavedSig;
using fill_sign::SigDraft;
using fill_sign::Strokes;
namespace saved_sig = fill_sign::saved_sig;

struct Pad : testing::AppFrames<testing::RecordingApp> {
  FillSign& s() { return *app.signatures; }
  void open(bool initials, bool change = false) {
    fill_sign::open_pad(app.room(), initials, "Ada Lovelace", change);
    frames();
  }
};

void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(SignaturePad, ModesApplyAndCancel) {
  Pad p;
  p.open(false);
  ASSERT_EQ(p.app.dialog->kind, Dialog::Kind::Signature);
  EXPECT_TRUE(p.shows("Create signature"));
  EXPECT_EQ(p.s().draft.text, "Ada Lovelace");
  EXPECT_TRUE(p.enabled("Apply"));

  // Draw, then Image, then Draw again: the strokes stay, and Apply follows
  // the mode shown.
  p.act("Draw", ui::AccessAction::Click);
  EXPECT_FALSE(p.enabled("Apply")) << "no stroke yet";
  // A press that never moves leaves an empty stroke; a drag adds points in
  // pad units, clamped to the pad.
  p.frames(3);  // the dialog settles around its new body
  const ui::AccessNode* pad = p.node("Drawing pad");
  ASSERT_NE(pad, nullptr);
  ASSERT_TRUE(pad->bounds);
  const ui::Rect area = *pad->bounds;
  EXPECT_EQ(area.size(), (ui::Vec2{460, 150}));
  const auto drag = [&](std::vector<ui::Vec2> path) {
    p.h.move_pointer(path.front());
    p.frames(1);
    p.h.press();
    p.frames(1);
    for (std::size_t i = 1; i < path.size(); ++i) {
      p.h.move_pointer(path[i]);
      p.frames(1);
    }
    p.h.release();
    p.frames(1);
  };
  drag({area.center()});
  EXPECT_EQ(p.s().draft.strokes, (Strokes{{}}));
  drag({area.min + ui::Vec2{46, 75}, area.min + ui::Vec2{230, 75}, area.max + ui::Vec2{40, 40}});
  ASSERT_EQ(p.s().draft.strokes.size(), 2u);
  const auto& stroke = p.s().draft.strokes[1];
  ASSERT_EQ(stroke.size(), 2u);
  EXPECT_NEAR(stroke[0][0], 0.5f, 1e-4);
  EXPECT_NEAR(stroke[0][1], 75 / 460.0f, 1e-4);
  EXPECT_EQ(stroke[1], (std::array<float, 2>{1, 0})) << "clamped to the bottom right";
  p.s().draft.strokes = Strokes{{{0.1f, 0.1f}, {0.9f, 0.2f}}};
  p.act("Image", ui::AccessAction::Click);
  EXPECT_FALSE(p.enabled("Apply")) << "no picture";
  p.act("Draw", ui::AccessAction::Click);
  EXPECT_EQ(p.s().draft.strokes.size(), 1u);
  EXPECT_TRUE(p.enabled("Apply"));

  // Cancel leaves the draft behind and saves nothing.
  p.act("Cancel", ui::AccessAction::Click);
  EXPECT_FALSE(p.app.dialog);
  EXPECT_FALSE(p.s().signature);
  EXPECT_EQ(p.s().draft.strokes.size(), 1u);

  // Apply saves the draft, arms the tool and starts a fresh draft.
  p.app.dialog = Dialog{Dialog::Kind::Signature};
  p.frames();
  p.app.notify("earlier");
  p.act("Apply", ui::AccessAction::Click);
  EXPECT_FALSE(p.app.dialog);
  ASSERT_TRUE(p.s().signature);
  EXPECT_TRUE(SavedSig::eq(*p.s().signature, saved_sig::Drawn{Strokes{{{0.1f, 0.1f}, {0.9f, 0.2f}}}}));
  EXPECT_EQ(p.app.executed, std::vector<std::string>{"sign.fill.signature"});
  EXPECT_TRUE(p.s().draft.strokes.empty() && !p.s().draft.draw);
  EXPECT_FALSE(p.app.status);
  EXPECT_FALSE(p.s().initials) << "the initials stay as they were";

  // The change command opens the saved value; Clear empties the draft.
  p.open(false, true);
  EXPECT_TRUE(p.shows("Change signature"));
  EXPECT_EQ(p.s().draft.mode(), SigDraft::Mode::Draw);
  p.act("Clear", ui::AccessAction::Click);
  EXPECT_TRUE(p.s().draft.strokes.empty());
  EXPECT_FALSE(p.enabled("Apply"));
}

// A drawing read from the settings that runs far above the pad is drawn
// inside it, scaled down evenly, and what fits is left as it was.
TEST(SignaturePad, AStoredDrawingTallerThanThePadIsDrawnInsideIt) {
  Pad p;
  p.s().signature = saved_sig::Drawn{Strokes{{{0.1f, 0.05f}, {0.5f, 0.8f}, {0.9f, 0.1f}}}};
  p.open(false, true);
  p.frames(3);
  const ui::AccessNode* pad = p.node("Drawing pad");
  ASSERT_TRUE(pad && pad->bounds);
  const ui::Rect area = *pad->bounds;
  std::size_t ink = 0;
  for (const ui::PaintedShape& shape : p.h.shapes()) {
    if (shape.kind != ui::PaintedShape::Kind::Line || shape.color != ui::Color32{0, 0, 0, 255}) continue;
    ++ink;
    EXPECT_TRUE(area.contains(shape.rect.min) && area.contains(shape.rect.max))
        << shape.rect.min.x << "," << shape.rect.min.y << " " << shape.rect.max.x << "," << shape.rect.max.y;
  }
  EXPECT_EQ(ink, 2u);
  const auto& stroke = p.s().draft.strokes.at(0);
  EXPECT_NEAR(stroke[1][1] - stroke[0][1], (0.75f / 0.75f) * (150 / 460.0f), 1e-4) << "as tall as the pad";
  EXPECT_NEAR(stroke[2][0] - stroke[0][0], 0.8f * (150 / 460.0f) / 0.75f, 1e-4) << "scaled evenly";

  Strokes fits{{{0, 0}, {1, 0.3f}}};
  fill_sign::fit_to_pad(fits);
  EXPECT_EQ(fits, (Strokes{{{0, 0}, {1, 0.3f}}}));
}

// The commands run for real: with no document the tool can't be armed.
struct RealCommands : testing::RecordingApp {
  CommandOutcome execute(std::string_view id) override { return TavrelApp::execute(id); }
};

// The typed field is named by the label above it; Apply with no document
// keeps the signature and says so.
TEST(SignaturePad, TheTypedFieldIsNamedByItsLabelAndApplyWithoutADocumentSaves) {
  testing::AppFrames<RealCommands> p;
  fill_sign::open_pad(p.app.room(), false, "Ada Lovelace", false);
  p.frames();
  const ui::AccessNode* field = p.node("Type your signature.");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->role, ui::Role::TextInput);
  EXPECT_EQ(field->description, "Your name");
  p.act("Apply", ui::AccessAction::Click);
  EXPECT_FALSE(p.app.dialog);
  ASSERT_TRUE(p.app.signatures->signature);
  EXPECT_TRUE(SavedSig::eq(*p.app.signatures->signature, saved_sig::Typed{"Ada Lovelace"}));
  EXPECT_EQ(p.app.status, "Your signature is saved. Open a document to place it.");
}

TEST(SignaturePad, TheTypedFieldTakesAtMost256Characters) {
  Pad p;
  p.open(true);
  EXPECT_TRUE(p.shows("Create initials"));
  EXPECT_EQ(p.s().draft.text, "AL");
  p.s().draft.text = std::string(300, 'a');  // as restored
  p.frames();
  EXPECT_FALSE(p.enabled("Apply"));
  p.s().draft.text = std::string(256, 'a');
  p.frames();
  EXPECT_TRUE(p.enabled("Apply"));
}

TEST(SignaturePad, PicturesAreImportedOrRefusedWithTheirReason) {
  testing::TempDir dir;
  const auto grey = testing::grey_png(40, 20, 30);
  write(dir / "exact.png", testing::padded_png(grey, 4'194'304));
  write(dir / "over.png", testing::padded_png(grey, 4'194'305));
  write(dir / "small.png", testing::grey_png(30, 10, 250));
  write(dir / "anim.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'});
  auto cut = grey;
  cut.resize(60);
  write(dir / "cut.png", cut);
  struct Case {
    std::string file;
    std::string error;  // empty: taken; else the start of the refusal
  };
  const std::vector<Case> cases = {
      {"exact.png", ""},
      {"over.png", "Choose an image smaller than 4 MiB and 4 megapixels (at most 4096 pixels per side)."},
      {"anim.gif", "Choose a PNG or JPEG image."},
      {"gone.png", "Couldn't read the signature image: "},
      {"cut.png", "Couldn't decode the signature image: "},
      {"small.png", ""},
  };
  SigDraft draft;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto earlier = draft.image;
    const auto got = fill_sign::import_picture(draft, dir / c.file);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error();
      ASSERT_TRUE(draft.image);
      EXPECT_NE(draft.image->pixels(), earlier ? earlier->pixels() : nullptr);
    } else {
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
      EXPECT_EQ(draft.image.has_value(), earlier.has_value()) << "the earlier picture is kept";
      if (earlier) {
        EXPECT_EQ(draft.image->pixels(), earlier->pixels());
      }
    }
  }
  // Near-white became transparent.
  ASSERT_TRUE(draft.image);
  EXPECT_EQ((*draft.image->pixels())[3], 0);

  // An answer for a pad that closed, or that was opened again for the
  // initials, is dropped; one for the pad on show is taken.
  Pad p;
  p.open(false);
  const std::uint64_t first = p.s().opening;
  p.app.dialog.reset();
  fill_sign::picture_chosen(p.app.room(), first, false, dir / "small.png");
  EXPECT_FALSE(p.s().draft.image);
  p.open(true);
  fill_sign::picture_chosen(p.app.room(), first, false, dir / "small.png");
  EXPECT_FALSE(p.s().draft.image);
  fill_sign::picture_chosen(p.app.room(), p.s().opening, true, dir / "anim.gif");
  EXPECT_EQ(p.app.status, "Couldn't import the signature image: Choose a PNG or JPEG image.");
  fill_sign::picture_chosen(p.app.room(), p.s().opening, true, dir / "small.png");
  EXPECT_TRUE(p.s().draft.image);
  EXPECT_FALSE(p.app.status);
}

TEST(SignaturePreviews, TypedTextIsCentredInSolidInk) {
  const ui::ColorImage none = fill_sign::script_preview("   ", 120, 40);
  EXPECT_EQ(none.rgba, std::vector<std::uint8_t>(120 * 40 * 4, 0));

  const ui::ColorImage ada = fill_sign::script_preview("Ada", 480, 104);
  int left = 480, right = -1, top = 104, bottom = -1;
  for (int y = 0; y < ada.height; ++y) {
    for (int x = 0; x < ada.width; ++x) {
      const std::uint8_t alpha = ada.pixel(x, y).a;
      ASSERT_TRUE(alpha == 0 || alpha == 255) << x << ", " << y;
      if (alpha == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, left) << "ink was drawn";
  EXPECT_NEAR((left + right + 1) / 2.0, 240, 1);
  EXPECT_NEAR((top + bottom + 1) / 2.0, 52, 1);
  EXPECT_NEAR(bottom - top + 1, 0.9 * 104, 2) << "short and wide: as tall as the image allows";
}

TEST(SignaturePreviews, AnUnchangedValueIsUploadedOnce) {
  ui::Harness h;
  fill_sign::TextureCache cache;
  const auto picture = engine::SignatureImage::from_bytes(testing::grey_png(4, 4)).value();
  h.frame([](ui::Ui&) {});  // the toolkit's own textures
  const std::size_t before = h.created_textures();
  h.frames(2, [&](ui::Ui& ui) { fill_sign::image_texture(ui.ctx(), picture, cache); });
  EXPECT_EQ(h.created_textures(), before + 1);
  // A copy shares the buffers: the same picture.
  const engine::SignatureImage copy = picture;
  h.frame([&](ui::Ui& ui) { fill_sign::image_texture(ui.ctx(), copy, cache); });
  EXPECT_EQ(h.created_textures(), before + 1);
  std::string text = "Ada";
  h.frames(2, [&](ui::Ui& ui) { fill_sign::typed_texture(ui.ctx(), text, 48, 10, "typed-signature", cache); });
  EXPECT_EQ(h.created_textures(), before + 2);
  text = "Ada L";
  h.frame([&](ui::Ui& ui) { fill_sign::typed_texture(ui.ctx(), text, 48, 10, "typed-signature", cache); });
  EXPECT_EQ(h.created_textures(), before + 3);
}

// "Add …" while a slot is empty; a saved one's preview places it, the pencil
// changes it and the cross removes it.
TEST(SignatureEntries, OfferWhatEachSlotHolds) {
  ui::Harness h;
  FillSign state;
  std::array<fill_sign::TextureCache, 2> caches;
  std::optional<std::string_view> chosen;
  const auto frame = [&] {
    h.frame([&](ui::Ui& ui) {
      if (auto got = fill_sign::signature_entries(ui, state, caches)) chosen = got;
    });
  };
  const auto press = [&](std::string_view label) {
    frame();
    const ui::AccessNode* node = h.node(label);
    if (node == nullptr) return std::optional<std::string_view>();
    chosen.reset();
    h.access_request(ui::Id{node->id}, ui::AccessAction::Click);
    frame();
    return chosen;
  };
  EXPECT_EQ(press("Add signature"), "sign.fill.signature");
  EXPECT_EQ(press("Add initials"), "sign.fill.initials");
  state.signature = saved_sig::Typed{"Ada"};
  state.initials = saved_sig::Drawn{Strokes{{{0, 0}, {1, 0.1f}}}};
  EXPECT_EQ(press("Use signature"), "sign.fill.signature");
  EXPECT_EQ(press("Change initials"), "sign.fill.initials.change");
  EXPECT_EQ(press("Remove saved signature"), "sign.fill.signature.remove");
  EXPECT_EQ(h.node("Add signature"), nullptr);
  // The typed preview was made once for all those frames.
  const std::size_t made = h.created_textures();
  frame();
  EXPECT_EQ(h.created_textures(), made);
}

}  // namespace
}  // namespace tavrel::desktop
