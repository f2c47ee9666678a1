// The saved signature records: their settings form read back and refused,
// equality, the settings keys of the signature, the pad's draft and its
// Apply rules, and how a drag becomes stroke points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/tavrel_app.h"
#include "fill_sign/fill_sign.h"
#include "json/read.h"
#include "json/write.h"
#include "pictures.h"
#include "platform/base64.h"

namespace tavrel::desktop {
namespace {

using fill_sign::SavedSig;
using fill_sign::SigDraft;
using fill_sign::Strokes;
namespace saved_sig = fill_sign::saved_sig;

// Builds a picture by encoding a PNG and reading it back, so each call gives its own buffers with
// the same content for the same size. Both defaults differ, so swapping width and height gives
// another shape with the same number of pixels.
engine::SignatureImage picture(std::uint32_t width = 3, std::uint32_t height = 2) {
  return engine::SignatureImage::from_bytes(testing::grey_png(width, height)).value();
}

// The view only borrows the bytes for the duration of the call. Its length is passed explicitly
// because PNG data holds zero bytes, which would end a C string early.
std::string base64(const std::vector<std::uint8_t>& bytes) {
  return platform::base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A parse failure and a refusal by deserialize both come back as an error string, so the callers
// check one result for either stage.
std::expected<SavedSig, std::string> read(const std::string& text) {
  const auto v = json::parse(text);
  if (!v) return std::unexpected("not JSON");
  return SavedSig::deserialize(*v);
}

TEST(SavedSignatures, TheTaggedFormReadsBackAndRefusesWhatIsNotCanonical) {
  // Each form written and read back equal, with its text.
  struct Trip {
    SavedSig saved;
    std::string text;  // empty: not compared
  };
  // The coordinates are sums of powers of two, which floats and short decimals both hold exactly;
  // that lets the text and the values be compared without a tolerance. Empty strokes must survive
  // the trip, and whole numbers are written with a decimal point.
  const std::vector<Trip> trips = {
      {saved_sig::Drawn{}, R"({"Drawn":[]})"},
      {saved_sig::Drawn{Strokes{{}, {{0.5f, 0.25f}}, {{0, 0}, {1, 0.125f}}}},
       R"({"Drawn":[[],[[0.5,0.25]],[[0.0,0.0],[1.0,0.125]]]})"},
      {saved_sig::Typed{"Zoë \"Ada\" é"}, R"({"Typed":"Zoë \"Ada\" é"})"},
      {saved_sig::Image{picture()}, ""},
  };
  for (const Trip& t : trips) {
    const std::string written = json::write(t.saved.serialize());
    SCOPED_TRACE(written.substr(0, 80));
    // The picture's text would depend on the exact bytes the PNG encoder produces, so for it only
    // the value read back is compared.
    if (!t.text.empty()) {
      EXPECT_EQ(written, t.text);
    }
    const auto back = read(written);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(SavedSig::eq(*back, t.saved));
  }

  // The words of the other form are read as these.
  EXPECT_TRUE(SavedSig::eq(read(R"({"Draw":[[[0,1]]]})").value(), saved_sig::Drawn{Strokes{{{0, 1}}}}));
  EXPECT_TRUE(SavedSig::eq(read(R"({"Type":"Ada"})").value(), saved_sig::Typed{"Ada"}));

  const std::string png = base64(testing::grey_png(2, 2));
  struct Refusal {
    std::string text;
    std::string error;  // empty: any
  };
  // 4 MiB is 4,194,304 bytes, and base64 turns every 3 bytes, rounded up, into 4 characters:
  // 1,398,102 × 4 = 5,592,408. The first text is one character longer. That length is also not a
  // multiple of 4, yet the size message is expected, so the size refusal takes precedence over
  // malformed base64. Further down, 1e39 is valid JSON but beyond the largest float, about 3.4e38,
  // and a point must have exactly two numbers.
  const std::vector<Refusal> refused = {
      {"{\"Image\":\"" + std::string(5'592'409, 'A') + "\"}", "signature image exceeds 4 MiB"},
      {"{\"Image\":\"" + png.substr(0, png.size() - 1) + "\"}", ""},
      {R"({"Image":"QR=="})", ""},
      {"{\"Image\":\"" + base64({'G', 'I', 'F', '8', '9', 'a'}) + "\"}", "Choose a PNG or JPEG image."},
      {R"({"Ink":[]})", ""},
      {R"({"Drawn":[],"Typed":"x"})", ""},
      {R"("Typed")", ""},
      {R"({"Drawn":[[[0,1e39]]]})", ""},
      {R"({"Drawn":[[[0,1,2]]]})", ""},
      {R"({"Typed":5})", ""},
  };
  for (const Refusal& r : refused) {
    SCOPED_TRACE(r.text.substr(0, 60));
    const auto got = read(r.text);
    ASSERT_FALSE(got);
    if (!r.error.empty()) {
      EXPECT_EQ(got.error(), r.error);
    }
  }
  // "QR==" is what the plain decoder takes, with stray bits.
  EXPECT_TRUE(platform::base64_decode("QR=="));
}

TEST(SavedSignatures, EqualityComparesContentAndNeverANaN) {
  const engine::SignatureImage one = picture();
  // Read separately from equal bytes, so it shares no buffer with the first picture; comparing
  // pointers would call the two different.
  const engine::SignatureImage same_file = picture();
  struct Case {
    SavedSig a, b;
    bool equal;
  };
  // NaN is unequal to itself, so a drawing holding one doesn't even equal an identical drawing. An
  // extra empty stroke or a repeated point counts as a difference, and so does a trailing space in
  // typed text. The 2 by 3 picture has the same six grey pixels as the 3 by 2 one, so pixel values
  // alone would not tell them apart.
  const std::vector<Case> cases = {
      {saved_sig::Drawn{Strokes{{{1, 2}}}}, saved_sig::Drawn{Strokes{{{1, 2}}}}, true},
      {saved_sig::Drawn{Strokes{{{1, 2}}}}, saved_sig::Drawn{Strokes{{{1, 2}}, {}}}, false},
      {saved_sig::Drawn{Strokes{{{1, 2}}}}, saved_sig::Drawn{Strokes{{{1, 2}, {1, 2}}}}, false},
      {saved_sig::Drawn{Strokes{{{NAN, 2}}}}, saved_sig::Drawn{Strokes{{{NAN, 2}}}}, false},
      {saved_sig::Typed{"a"}, saved_sig::Typed{"a"}, true},
      {saved_sig::Typed{"a"}, saved_sig::Typed{"a "}, false},
      {saved_sig::Typed{""}, saved_sig::Drawn{}, false},
      {saved_sig::Image{one}, saved_sig::Image{one}, true},
      {saved_sig::Image{one}, saved_sig::Image{same_file}, true},
      {saved_sig::Image{one}, saved_sig::Image{picture(2, 3)}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(SavedSig::eq(cases[i].a, cases[i].b), cases[i].equal) << "case " << i;
  }
}

// The settings write one of the three signature keys for each form, and
// read back what they wrote.
TEST(SavedSignatures, TheSettingsHoldOneSignatureKey) {
  const std::vector<SavedSig> forms = {saved_sig::Drawn{Strokes{{{0.25f, 0.5f}, {0.75f, 0.125f}}}},
                                       saved_sig::Typed{"Ada Lovelace"}, saved_sig::Image{picture()}};
  for (const SavedSig& form : forms) {
    TavrelApp app(platform::DesktopTheme{});
    app.signatures->signature = form;
    // The initials hold a value unlike any of the signature forms, so a mix-up between the two
    // slots would show when they are read back.
    app.signatures->initials = saved_sig::Typed{"AL"};
    const std::string text = app.persist();
    const auto doc = json::parse_object(text).value();
    int set = 0;
    // The result of find is dereferenced, so all three keys must be present in the written object,
    // with null for the two that are not in use.
    for (const char* key : {"signature", "signature_text", "signature_image"}) set += !doc.find(key)->is_null();
    EXPECT_EQ(set, 1) << text.substr(0, 200);
    // A second app starts without the first one's state, so what it holds after restore must have
    // come from the text.
    TavrelApp again(platform::DesktopTheme{});
    ASSERT_TRUE(again.restore(text));
    ASSERT_TRUE(again.signatures->signature);
    EXPECT_TRUE(SavedSig::eq(*again.signatures->signature, form));
    EXPECT_TRUE(SavedSig::eq(*again.signatures->initials, saved_sig::Typed{"AL"}));
  }
}

TEST(SignatureDraft, NewDraftsAndDraftsOfSavedValues) {
  struct Fresh {
    bool initials;
    std::string author, text;
  };
  // Initials take the first character of each word with its case kept, and a run of spaces adds
  // nothing: "ann  bo cy" gives "abc". É is two bytes in UTF-8 and must be taken whole. A
  // signature takes the full name, trimmed at both ends.
  for (const Fresh& c : std::vector<Fresh>{{true, "ann  bo cy", "abc"},
                                           {true, "Émile Zola", "ÉZ"},
                                           {true, "", ""},
                                           {false, "  Ada Lovelace ", "Ada Lovelace"}}) {
    const SigDraft d = SigDraft::fresh(c.initials, c.author);
    EXPECT_EQ(d.text, c.text) << c.author;
    EXPECT_EQ(d.mode(), SigDraft::Mode::Type);
    EXPECT_FALSE(d.editing);
    EXPECT_EQ(d.initials, c.initials);
    EXPECT_EQ(d.usable(), !c.text.empty()) << c.author;
  }

  const engine::SignatureImage shown = picture();
  const SigDraft drawn = SigDraft::from_saved(false, saved_sig::Drawn{Strokes{{{0, 0}, {1, 0.25f}}}});
  EXPECT_EQ(drawn.mode(), SigDraft::Mode::Draw);
  EXPECT_EQ(drawn.strokes.size(), 1u);
  EXPECT_TRUE(drawn.editing);
  // The spaces around the text stay while it is edited; trimming happens when the draft is saved.
  const SigDraft typed = SigDraft::from_saved(true, saved_sig::Typed{" AL "});
  EXPECT_EQ(typed.mode(), SigDraft::Mode::Type);
  EXPECT_EQ(typed.text, " AL ");
  EXPECT_TRUE(typed.initials);
  const SigDraft image = SigDraft::from_saved(false, saved_sig::Image{shown});
  EXPECT_EQ(image.mode(), SigDraft::Mode::Image);
  ASSERT_TRUE(image.image);
  EXPECT_EQ(image.image->pixels().get(), shown.pixels().get()) << "shared, not copied";
  EXPECT_EQ(image.image->png().get(), shown.png().get());
  EXPECT_TRUE(image.strokes.empty() && image.text.empty());
}

TEST(SignatureDraft, ApplyNeedsSomethingUsableInTheModeShown) {
  std::string chars_256;
  // Each é is two bytes, so this text is 512 bytes long but 256 characters; it passes only if the
  // limit counts characters.
  for (int i = 0; i < 256; ++i) chars_256 += "é";
  const auto typed = [](std::string text) {
    SigDraft d;
    d.text = std::move(text);
    return d;
  };
  const auto drawn = [](Strokes strokes) {
    SigDraft d;
    d.draw = true;
    d.strokes = std::move(strokes);
    return d;
  };
  struct Case {
    const char* what;
    SigDraft draft;
    bool usable;
  };
  SigDraft image_without_picture = drawn(Strokes{{{0, 0}, {1, 1}}});
  // The draw flag and a usable stroke are still set here, so this draft shows that the picture
  // flag wins and that strokes don't count in Image mode.
  image_without_picture.picture = true;
  SigDraft image_with_picture = image_without_picture;
  image_with_picture.image = picture();
  // Two strokes of one point each don't add up to something usable; a single stroke needs two
  // points.
  const std::vector<Case> cases = {
      {"256 characters", typed(chars_256), true},
      {"300 characters restored", typed(std::string(300, 'a')), false},
      {"spaces only", typed("   "), false},
      {"a name", typed("  Ada "), true},
      {"one-point strokes", drawn(Strokes{{{0, 0}}, {{1, 1}}}), false},
      {"a stroke of two points", drawn(Strokes{{{0, 0}}, {{0, 0}, {1, 1}}}), true},
      {"Image mode without a picture", image_without_picture, false},
      {"Image mode with a picture", image_with_picture, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.draft.usable(), c.usable) << c.what;

  // What Apply saves: the text trimmed, only the picture in Image mode.
  EXPECT_TRUE(SavedSig::eq(*SigDraft::saved(typed("  Ada ")), saved_sig::Typed{"Ada"}));
  // This draft still carries its strokes, and they are left out of what is saved.
  EXPECT_TRUE(std::holds_alternative<saved_sig::Image>(*SigDraft::saved(image_with_picture)));
  EXPECT_FALSE(SigDraft::saved(image_without_picture));

  // The field takes no 257th character, yet lets a longer text shrink.
  std::string text = chars_256 + "x";
  // The second argument is the text before the edit. Growing from 256 to 257 characters brings
  // that earlier text back.
  fill_sign::keep_within_limit(text, chars_256);
  EXPECT_EQ(text, chars_256);
  text = std::string(299, 'a');
  // 299 is still over the limit but shorter than the 300 before, so the edit stands; otherwise a
  // restored long text could not be cut down one character at a time.
  fill_sign::keep_within_limit(text, std::string(300, 'a'));
  EXPECT_EQ(text.size(), 299u);
}

TEST(SignatureDraft, DragsBecomeStrokesInPadUnits) {
  // Both axes are divided by the width of 1000, so x runs from 0 to 1 and y from 0 at the bottom
  // to 0.3 at the top.
  const ui::Rect pad{{0, 0}, {1000, 300}};
  Strokes s;
  fill_sign::begin_stroke(s);
  EXPECT_EQ(s, (Strokes{{}})) << "a drag that never moved";
  // The point is clamped to (0, 300) on the pad, the bottom left corner, which is stored as (0,
  // 0). The next two distances are measured from this kept point, not from the dropped one.
  fill_sign::extend_stroke(s, {-10, 400}, pad);
  fill_sign::extend_stroke(s, {2, 300}, pad);     // 0.002 away: dropped
  fill_sign::extend_stroke(s, {2.1f, 300}, pad);  // 0.0021 away: kept
  // Clamped to (1000, 0), the top right corner: x is 1000 / 1000 = 1 and y is (300 - 0) / 1000 =
  // 0.3.
  fill_sign::extend_stroke(s, {2000, -50}, pad);
  ASSERT_EQ(s.size(), 1u);
  ASSERT_EQ(s[0].size(), 3u);
  EXPECT_EQ(s[0][0], (std::array<float, 2>{0, 0})) << "clamped to the bottom left";
  EXPECT_FLOAT_EQ(s[0][1][0], 0.0021f);
  EXPECT_FLOAT_EQ(s[0][2][0], 1);
  EXPECT_FLOAT_EQ(s[0][2][1], 0.3f) << "y is divided by the width too";
  // The way back flips y again: 300 - 0.3 × 1000 is 0 up to float rounding, hence the tolerance on
  // y.
  const ui::Vec2 back = fill_sign::on_pad(s[0][2], pad);
  EXPECT_FLOAT_EQ(back.x, 1000);
  EXPECT_NEAR(back.y, 0, 1e-3);
  // Without a stroke begun nothing is added.
  Strokes none;
  fill_sign::extend_stroke(none, {5, 5}, pad);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace tavrel::desktop
