// Signature pictures: which files are taken and which refused with what
// text, the upright PNG they become, the white background faded out, the
// placement in the signature box on every page turn, the edit that stamps
// it, and the drag preview that leaves the document as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "annot/dict.h"
#include "annot/read.h"
#include "create/pixels.h"
#include "engine/comments.h"
#include "engine/signature_image.h"
#include "engine_fixture.h"
#include "image_headers.h"
#include "test_file.h"

namespace tavrel::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One message serves both limits, file size and pixel count. 4 megapixels means 4096 × 1024 =
// 4,194,304 pixels: that size is taken, while 4096 × 1025 is refused.
const std::string kTooLarge = "Choose an image smaller than 4 MiB and 4 megapixels (at most 4096 pixels per side).";
const std::string kUnsupported = "Choose a PNG or JPEG image.";

// A PNG of flat grey pixels (RGB), or with the given RGBA pixels.
Bytes png(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba = {}) {
  // Without pixels given, three channels of one grey value are written, so the file has no alpha.
  // Given pixels must hold four bytes for each of width × height.
  if (rgba.empty()) return create::encode_png(width, height, 3, Bytes(std::size_t{width} * height * 3, 90), 1).value();
  return create::encode_png(width, height, 4, rgba, 1).value();
}

// A JPEG of `width` × `height` with an EXIF orientation.
Bytes photo(std::uint32_t width, std::uint32_t height, std::uint16_t orientation) {
  Bytes file = create::encode_jpeg(width, height, 3, Bytes(std::size_t{width} * height * 3, 120), 90).value();
  const Bytes exif = create::testing::app1_exif(create::testing::exif_tiff({.orientation = orientation}));
  // A JPEG starts with a two-byte start marker, and the EXIF segment has to follow it, hence the
  // insertion at offset 2.
  file.insert(file.begin() + 2, exif.begin(), exif.end());
  return file;
}

// Gives a fixed word for a file that is accepted, so a case that should have been refused fails
// with a readable mismatch rather than by reading an error that is not there.
std::string refusal(const Bytes& file) {
  auto made = SignatureImage::from_bytes(file);
  return made ? std::string("taken") : made.error().display();
}

// Three kinds of refusal are kept apart: a format that is not PNG or JPEG, a picture over the
// limits, and a file of the right format that can't be decoded. An empty file counts as the first
// kind.
TEST(SignatureImage, FilesRefused) {
  const auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
  Bytes huge = png(8, 8);
  // One byte more than 4 MiB (4,194,304). The front is still a valid PNG, so the size alone has to
  // cause the refusal.
  huge.resize(4'194'305);  // never decoded: its tail is not PNG
  struct Case {
    const char* what;
    Bytes file;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"GIF", bytes("GIF89a\x01\x00\x01\x00\x00\x00\x00;"), kUnsupported},
      {"BMP", bytes("BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"), kUnsupported},
      {"TIFF", bytes(std::string_view("II*\0\x08\0\0\0", 8)), kUnsupported},
      {"WebP", bytes("RIFF\x24\x00\x00\x00WEBPVP8 "), kUnsupported},
      {"no signature", bytes("hello, world"), kUnsupported},
      {"empty", {}, kUnsupported},
      {"over 4 MiB", huge, kTooLarge},
      {"4096 x 1025", png(4096, 1025), kTooLarge},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.file), c.text) << c.what;

  // The decoders' own limits and faults come with their wording.
  const std::string decode = "Couldn't decode the signature image: ";
  // 4097 × 10 is far below the pixel limit but too long on one side, which the decoder reports in
  // its own words. Finding the prefix at position 0 with rfind is a starts-with test, so the
  // decoder's wording after it is free to vary.
  EXPECT_EQ(refusal(png(4097, 10)).rfind(decode, 0), 0u) << refusal(png(4097, 10));
  Bytes cut = photo(64, 64, 1);
  cut.resize(cut.size() / 3);
  EXPECT_EQ(refusal(cut).rfind(decode, 0), 0u) << refusal(cut);
  Bytes broken = png(16, 16);
  // Forty bytes keep the PNG signature and header chunk, 8 + 25 = 33, and cut off the picture data
  // after them, so the file is recognised as PNG and fails later.
  broken.resize(40);
  EXPECT_EQ(refusal(broken).rfind(decode, 0), 0u) << refusal(broken);
  EXPECT_EQ(refusal(photo(5000, 8, 1)).rfind(decode, 0), 0u);
}

TEST(SignatureImage, TakenUprightAsPng) {
  const auto upright = SignatureImage::from_bytes(photo(64, 32, 1)).value();
  EXPECT_EQ(std::pair(upright.width(), upright.height()), std::pair(64u, 32u));
  // A quarter turn in EXIF swaps the sides.
  const auto turned = SignatureImage::from_bytes(photo(64, 32, 6)).value();
  EXPECT_EQ(std::pair(turned.width(), turned.height()), std::pair(32u, 64u));
  // Stored as a PNG of its RGBA pixels, which read back as the picture.
  const auto again = create::decode_png(*turned.png(), {}).value();
  EXPECT_EQ(std::pair(again.width, again.height), std::pair(32u, 64u));
  // Pixels are held as RGBA even when the source had no alpha: 32 × 64 × 4 bytes, with the missing
  // alpha filled in as 255, opaque.
  ASSERT_EQ(turned.pixels()->size(), 32u * 64 * 4);
  EXPECT_EQ((*turned.pixels())[3], 255);
  // Exactly at both the side limit and the pixel limit, and still accepted.
  EXPECT_TRUE(SignatureImage::from_bytes(png(4096, 1024)));
}

TEST(SignatureImage, WhiteBackgroundFades) {
  // White, light grey at the edge of the fade, a pale colour inside it, and
  // a half-transparent black.
  const Bytes rgba = {255, 255, 255, 255, 210, 210, 210, 200, 227, 240, 250, 255, 0, 0, 0, 128};
  const auto picture = SignatureImage::from_bytes(png(4, 1, rgba)).value();
  // Fading starts at 245 and runs over 35 steps downwards. A pixel whose darkest channel is 245 or
  // more vanishes; at 245 - 35 = 210 or below it keeps its alpha, which is why the second pixel
  // stays at 200.
  const auto faded = picture.remove_white_background(245, 35).value();
  const Bytes& px = *faded.pixels();
  ASSERT_EQ(px.size(), 16u);
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[7], 200);
  // The darkest channel of the pale pixel is 227, so 245 - 227 = 18 of 35 steps remain: 255 × 18 /
  // 35 = 131.1, rounded to 131.
  EXPECT_EQ(px[11], static_cast<std::uint8_t>(std::round(255.0f * 18 / 35)));
  EXPECT_EQ(px[15], 128);
  // The colours stay; the first picture is untouched.
  EXPECT_EQ(Bytes(px.begin() + 8, px.begin() + 11), (Bytes{227, 240, 250}));
  EXPECT_EQ((*picture.pixels())[3], 255);
}

// The given point is the middle of the picture's left edge as the reader sees the page. A 300 ×
// 100 picture becomes 96 × 32, or 72 × 24 for initials, limited by height; the 100 × 10 one is
// limited by width and becomes 150 × 15 in both modes. On turned pages the picture runs up, left
// or down from the same point, and 45, not a quarter turn, is treated as 0.
TEST(SignatureImage, FittedAndPlacedOnEveryTurn) {
  const auto wide = SignatureImage::from_bytes(png(300, 100)).value();
  const auto flat = SignatureImage::from_bytes(png(100, 10)).value();
  const auto on = [](std::uint16_t rotation) {
    PageInfo page;
    page.rotation = rotation;
    return page;
  };
  struct Case {
    const SignatureImage* picture;
    std::uint16_t rotation;
    bool initials;
    // Left, bottom, right, top in page units: at 90 degrees {84, 200, 116, 296} is 32 wide and 96
    // high, centred on x = 100.
    Rect4 rect;
  };
  const std::vector<Case> cases = {
      {&wide, 0, false, {100, 184, 196, 216}},
      {&wide, 0, true, {100, 188, 172, 212}},
      {&wide, 90, false, {84, 200, 116, 296}},
      {&wide, 180, false, {4, 184, 100, 216}},
      {&wide, 270, false, {84, 104, 116, 200}},
      {&wide, 45, false, {100, 184, 196, 216}},
      // Enlarged to the box's width.
      {&flat, 0, false, {100, 192.5, 250, 207.5}},
      {&flat, 0, true, {100, 192.5, 250, 207.5}},
  };
  for (const Case& c : cases) {
    const auto rect = c.picture->rect(on(c.rotation), {100, 200}, c.initials);
    ASSERT_TRUE(rect) << c.rotation;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((*rect)[i], c.rect[i], 1e-9) << c.rotation << " corner " << i;
  }
  // A point that is not finite yields no rectangle, and edit() refuses it too, so no such numbers
  // reach the document.
  EXPECT_FALSE(wide.rect(on(0), {NAN, 200}, false));
  EXPECT_FALSE(wide.edit(on(0), 0, {100, INFINITY}, false, "Ann"));

  for (const bool initials : {false, true}) {
    const auto edit = wide.edit(on(0), 2, {100, 200}, initials, "Ann").value();
    // The stamp is wrapped in a batch of one so that the step carries its own label, "Add
    // signature" or "Add initials".
    const auto* batch = edit.as<Edit::Batch>();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->label, initials ? "Add initials" : "Add signature");
    EXPECT_EQ(edit.label(), batch->label);
    ASSERT_EQ(batch->edits.size(), 1u);
    const auto* stamp = batch->edits[0].as<Edit::AddImageStamp>();
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->name, initials ? "Initials" : "Signature");
    EXPECT_EQ(stamp->file.name, "signature.png");
    EXPECT_EQ(stamp->file.bytes, wide.png());
    // This page is the one within the picture file, while stamp->page below is the document page
    // the stamp goes on.
    EXPECT_EQ(stamp->file.page, 0u);
    EXPECT_EQ(stamp->author, "Ann");
    EXPECT_EQ(stamp->page, 2u);
    EXPECT_EQ(stamp->rect, *wide.rect(on(0), {100, 200}, initials));
  }
}

TEST(SignatureImage, ReadStopsPastTheLimit) {
  // A writable array, because mkstemp replaces the X characters in place with the name it picked.
  char name[] = "/tmp/signature-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  const Bytes small = png(30, 10);
  ASSERT_EQ(::write(fd, small.data(), small.size()), static_cast<ssize_t>(small.size()));
  ::lseek(fd, 0, SEEK_SET);
  // UniqueFd closes the descriptor it is given, so it gets a duplicate and fd stays usable.
  // Duplicates share one file offset, which is why the position of fd later shows how far read()
  // went.
  auto read = SignatureImage::read(platform::UniqueFd(::dup(fd)));
  EXPECT_TRUE(read) << read.error().display();
  // 5 MiB: refused having read 4 MiB and one byte.
  ASSERT_EQ(::ftruncate(fd, 5 << 20), 0);
  ::lseek(fd, 0, SEEK_SET);
  EXPECT_EQ(SignatureImage::read(platform::UniqueFd(::dup(fd))).error(), SignatureImageError::too_large());
  // 4 × 1,048,576 + 1: the one extra byte is enough to know that the file is too large, and the
  // rest of the 5 MiB is left unread.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4'194'305);
  ::close(fd);
  ::unlink(name);
  // A descriptor open for writing only can't be read.
  EXPECT_EQ(SignatureImage::read(platform::UniqueFd(::open("/dev/null", O_WRONLY))).error().kind(),
            SignatureImageError::Kind::Unreadable);
}

// Gives the test an open document to stamp. doc() looks it up by id on each call instead of
// keeping a reference across edits.
class SignaturePreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { id = *session.open("a.pdf", std::nullopt, testing::make_pdf(), std::nullopt); }
  Document& doc() { return *session.get(id); }
  Session session;
  DocId id;
};

TEST_F(SignaturePreviewTest, PictureAndPageWithoutIt) {
  const auto picture = SignatureImage::from_bytes(png(300, 100)).value();
  ASSERT_TRUE(session.apply(id, *picture.edit(doc().info.pages[0], 0, {100, 200}, false, "Ann")));
  // Halves the opacity of the stamp, comment 0 on page 0, so that the preview has a value other
  // than the default to carry over.
  ASSERT_TRUE(session.apply(id, Edit::SetAnnotationStyle{std::nullopt, 0.5, std::nullopt, std::nullopt, {0, 0}}));
  // Recorded after both edits and compared after the preview, which has to work on a copy: no undo
  // step, no change of the modified flag, the same bytes.
  const auto undo = doc().editor->undo.size();
  const bool modified = doc().modified;
  const auto bytes = doc().bytes;

  auto made = doc().image_signature_preview(0, 0);
  ASSERT_TRUE(made) << made.error();
  // The result has two layers: an error when the comment can't be read, and an empty value when it
  // holds no picture. Both are checked before the double dereference.
  ASSERT_TRUE(*made);
  const ImageSignaturePreview& preview = **made;
  EXPECT_EQ(std::pair(preview.image.width(), preview.image.height()), std::pair(300u, 100u));
  EXPECT_EQ(preview.rotation, 0);
  EXPECT_EQ(preview.page, 0u);
  EXPECT_FLOAT_EQ(preview.opacity, 0.5f);
  // The copy has lost the stamp; the document has not.
  auto copy = cos::Document::open(preview.bytes);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(annot::annots(*copy, (*annot::page_refs(*copy))[0]).empty());
  EXPECT_EQ(doc().info.annotations.size(), 1u);
  EXPECT_EQ(doc().editor->undo.size(), undo);
  EXPECT_EQ(doc().modified, modified);
  EXPECT_EQ(doc().bytes, bytes);

  // Scale 1 means one pixel for each page unit, so the background comes out at 612 × 792. Zero and
  // NaN are turned down before drawing.
  const auto page = preview.render_background(1);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(std::pair(page->width, page->height), std::pair(612u, 792u));
  EXPECT_EQ(preview.render_background(0).error(), "preview scale must be finite and positive");
  EXPECT_EQ(preview.render_background(NAN).error(), "preview scale must be finite and positive");

  // Nothing to preview for a comment that holds no picture, an error for
  // one that is not there.
  annot::NewAnnotation note{
      0, annot::Shape{annot::Shape::Rectangle{{10, 10, 50, 50}}}, {0, 0, 0}, std::nullopt, 1, 1, "", ""};
  ASSERT_TRUE(session.apply(id, add_annotation_edit(note)));
  EXPECT_EQ(doc().image_signature_preview(0, 1).value(), std::nullopt);
  // Indexes passed in count from zero, but the message counts from one: page 0, comment 7 reads as
  // comment 8 on page 1.
  EXPECT_EQ(doc().image_signature_preview(0, 7).error(), "there is no comment 8 on page 1");
}

// Builds files whose stamp points at a bad picture, object 5, and expects the preview to fail with
// an error although the document opens.
TEST(SignaturePreview, DamagedPictures) {
  const auto with_image = [](const std::string& image) {
    cos::testing::TestFile f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
    f.object(4,
             "<< /Type /Annot /Subtype /Stamp /Rect [0 0 96 32] /Name /LVCustomSignature /LVPictureImage true "
             "/LVPicture 5 0 R >>");
    // A text beginning with << is a dictionary for a stream: its outer brackets are stripped, as
    // stream() takes just the entries, and four bytes follow as data. Those four bytes stay the
    // same in all cases, so the refusals come from the declared width and height, for instance
    // 2048 × 2049 = 4,196,352 pixels against a limit of 4,194,304. Any other text is written as a
    // plain object.
    if (image.starts_with("<<"))
      f.stream(5, std::string(4, '\x7f'), image.substr(2, image.size() - 4));
    else
      f.object(5, image);
    f.xref_table("/Size 6 /Root 1 0 R");
    return f.buffer();
  };
  struct Case {
    std::string image;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"<< /Subtype /Image /Width 0 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", kTooLarge},
      {"<< /Subtype /Image /Width 4097 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", kTooLarge},
      {"<< /Subtype /Image /Width 2048 /Height 2049 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", kTooLarge},
      {"(not a stream)", "the signature image is damaged"},
  };
  for (const Case& c : cases) {
    Session session;
    const DocId id = *session.open("a.pdf", std::nullopt, with_image(c.image), std::nullopt);
    const auto made = session.get(id)->image_signature_preview(0, 0);
    ASSERT_FALSE(made) << c.image;
    EXPECT_EQ(made.error(), c.error);
  }
}

}  // namespace
}  // namespace tavrel::engine
