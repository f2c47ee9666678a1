// Images under bytes:// addresses: SVG rasterised and PNG decoded at exact
// pixel sizes, cached per address and size; textures of rendered pages and
// textured meshes; and the settings store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "ui/harness.h"
#include "ui/storage.h"

namespace tavrel::ui {
namespace {

// Copies the characters, so the text may be a temporary such as the result of make_png.
SharedBytes bytes_of(std::string_view s) {
  return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// PNG stores its numbers with the highest byte first: 8 is written as 00 00 00 08.
void put32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

// The length counts the data alone, while the checksum covers the type and the data, which is why
// those two are joined first. An IEND chunk thus has length 0 and still a checksum over its four
// letters.
void chunk(std::string& out, std::string_view type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string body(type);
  body += data;
  out += body;
  put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A w × h RGBA PNG whose left half is opaque red and right half transparent.
std::string make_png(int w, int h) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    // Every PNG row starts with a filter byte, and 0 means unfiltered. A picture of 8 by 4 gives
    // four rows of 33 bytes, 132 in all.
    raw += '\0';
    // The explicit length is needed because the pixel holds zero bytes, at which a plain literal
    // would end.
    for (int x = 0; x < w; ++x) raw += x < w / 2 ? std::string("\xff\x00\x00\xff", 4) : std::string(4, '\0');
  }
  // compressBound gives the largest size the output can have; compress then sets len to the real
  // size, and the buffer is cut to it so that no padding gets into the chunk.
  uLongf len = compressBound(raw.size());
  std::string z(len, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  z.resize(len);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  // Eight bits a channel, colour type 6 for RGBA, then the default compression, filter and no
  // interlacing. With width and height this makes the 13 bytes a PNG header needs.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

// The green rectangle covers 12 of 24 units, so the right half stays transparent at any size.
constexpr std::string_view kSquareSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">)"
    R"(<rect x="0" y="0" width="12" height="24" fill="#00ff00"/></svg>)";

TEST(Images, SvgIsRasterisedAtEachExactSizeOnceAndCached) {
  Harness h;
  h.frame([](Ui&) {});
  h.ctx().include_bytes("bytes://t/half.svg", bytes_of(kSquareSvg));
  // Counted after the first frame, so textures made by that frame do not matter.
  const std::size_t before = h.created_textures();
  for (int side : {7, 24, 61}) {
    auto tex = h.ctx().image_texture("bytes://t/half.svg", side, side);
    ASSERT_TRUE(tex.has_value()) << tex.error();
    EXPECT_EQ(tex->size(), (Vec2{float(side), float(side)}));
    const ColorImage* px = h.texture_pixels(tex->id());
    ASSERT_NE(px, nullptr);
    // The probe sits at a quarter of the width, clear of the edge in the middle: at side 7 the
    // edge falls at 3.5, inside column 3, while column 1 is fully green.
    const Color32 left = px->pixel(side / 4, side / 2);
    EXPECT_EQ(left, (Color32{0, 255, 0, 255})) << side;
    EXPECT_EQ(px->pixel(side - 1, side / 2).a, 0) << side;
  }
  auto again = h.ctx().image_texture("bytes://t/half.svg", 24, 24);
  ASSERT_TRUE(again.has_value());
  // Three sizes made three textures; asking for 24 again must add none, as address and size
  // together identify a texture.
  EXPECT_EQ(h.created_textures(), before + 3) << "a size already made is reused";
}

TEST(Images, PngIsDecodedAndScaledToTheRequestedSize) {
  Harness h;
  h.frame([](Ui&) {});
  h.ctx().include_bytes("bytes://t/a.png", bytes_of(make_png(8, 4)));
  // The picture's own size and twice that size. The pixels checked are opposite corners, away from
  // the seam between red and transparent, where scaling may mix the two.
  for (auto [w, ht] : {std::pair{8, 4}, std::pair{16, 8}}) {
    auto tex = h.ctx().image_texture("bytes://t/a.png", w, ht);
    ASSERT_TRUE(tex.has_value()) << tex.error();
    const ColorImage* px = h.texture_pixels(tex->id());
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(px->width, w);
    EXPECT_EQ(px->height, ht);
    EXPECT_EQ(px->pixel(0, 0), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(px->pixel(w - 1, ht - 1).a, 0);
  }
}

TEST(Images, BadImagesAndSizesGiveErrorsNotTextures) {
  Harness h;
  h.frame([](Ui&) {});
  h.ctx().include_bytes("bytes://t/junk.png", bytes_of("not an image"));
  h.ctx().include_bytes("bytes://t/junk.svg", bytes_of("<svg"));
  h.ctx().include_bytes("bytes://t/ok.svg", bytes_of(kSquareSvg));
  // The count is compared at the end, so a failed request must not leave a texture behind either.
  const std::size_t before = h.created_textures();
  EXPECT_FALSE(h.ctx().image_texture("bytes://t/junk.png", 8, 8).has_value());
  EXPECT_FALSE(h.ctx().image_texture("bytes://t/junk.svg", 8, 8).has_value());
  EXPECT_FALSE(h.ctx().image_texture("bytes://t/missing.svg", 8, 8).has_value());
  // Zero, a negative side, and one pixel more than the 8192 that the context reports as its
  // largest texture side.
  for (auto [w, ht] : {std::pair{0, 8}, std::pair{-1, 8}, std::pair{8, 8193}}) {
    EXPECT_FALSE(h.ctx().image_texture("bytes://t/ok.svg", w, ht).has_value()) << w << "x" << ht;
  }
  EXPECT_EQ(h.created_textures(), before);
}

TEST(Images, DroppedTextureHandlesAreFreedAtTheEndOfTheFrame) {
  Harness h;
  h.frame([](Ui&) {});
  const std::size_t before = h.live_textures();
  {
    TextureHandle t = h.ctx().load_texture("t", ColorImage::filled(2, 2, Color32::white()));
    // The texture exists as soon as it is loaded, without a frame in between.
    EXPECT_EQ(h.live_textures(), before + 1);
  }
  // Dropping the handle only marks the end of its use; the count falls when a frame has ended, so
  // a frame has to run here.
  h.frame([](Ui&) {});
  EXPECT_EQ(h.live_textures(), before);
}

// What the renderer may keep in one byte a pixel: a page of grey text on
// white keeps its grey levels, white with coverage its alpha, and one pixel
// of colour or of transparency anywhere (here the last) needs all four.
TEST(Images, OnePixelDecidesWhetherAPictureKeepsOneChannel) {
  using Kind = OneChannelImage::Kind;
  struct Case {
    const char* name;
    Color32 last;
    std::optional<Kind> kind;
    std::uint8_t last_byte;
  };
  // Opaque white would fit both kinds and counts as coverage. A difference of one level between
  // channels, 40 against 41, is already colour, and grey at alpha 254 is neither pure grey nor
  // white coverage.
  const Case cases[] = {
      {"grey text", Color32{40, 40, 40, 255}, Kind::Grey, 40},
      {"opaque white", Color32::white(), Kind::Coverage, 255},
      {"white coverage", Color32{255, 255, 255, 90}, Kind::Coverage, 90},
      {"colour", Color32{40, 40, 41, 255}, std::nullopt, 0},
      {"translucent grey", Color32{40, 40, 40, 254}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Grey on white in the first row, the case's pixel at the very end.
    ColorImage image =
        ColorImage::filled(5, 3, c.kind == Kind::Coverage ? Color32::white() : Color32{128, 128, 128, 255});
    // The first pixel turns white, so the grey picture holds several levels and pixel 1 keeps the
    // 128 checked below.
    if (c.kind != Kind::Coverage) image.rgba[0] = image.rgba[1] = image.rgba[2] = 255;
    // A picture of 5 by 3 has 15 pixels, so the last one is number 14 and starts at byte 56.
    image.rgba[14 * 4 + 0] = c.last.r;
    image.rgba[14 * 4 + 1] = c.last.g;
    image.rgba[14 * 4 + 2] = c.last.b;
    image.rgba[14 * 4 + 3] = c.last.a;
    const std::optional<OneChannelImage> one = one_channel(image);
    ASSERT_EQ(one.has_value(), c.kind.has_value());
    // The cases that need four channels end here, before the empty result is read.
    if (!one) continue;
    EXPECT_EQ(one->kind, *c.kind);
    ASSERT_EQ(one->bytes.size(), 15u);
    EXPECT_EQ(one->bytes[14], c.last_byte);
    EXPECT_EQ(one->bytes[1], c.kind == Kind::Grey ? 128 : 255);
  }
  // A picture without pixels has no kind at all.
  EXPECT_FALSE(one_channel(ColorImage{}));
}
// Gives each test a folder path of its own and removes it before and after. The folder is not
// created, so a test that writes there directly must make it first.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("tavrel-ui-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(SettingsFile, StringsRoundTripWithAnyCharacters) {
  const auto path = dir_ / "sub" / "settings.txt";
  {
    auto store = FileStorage::open(path);
    ASSERT_TRUE(store.has_value());
    // Opening a path where no file exists succeeds and gives an empty store.
    EXPECT_FALSE(store->get_string("tavrel").has_value());
    store->set_string("tavrel", "{\"a\":\"x\ty\\n\"}\nline two\r\\");
    // A tab separates key and value in the file, so tabs inside a key must be escaped to survive.
    store->set_string("key\twith\ttabs", "");
    // The folder "sub" does not exist before; the store makes the missing folders itself.
    ASSERT_TRUE(store->flush().has_value());
  }
  auto again = FileStorage::open(path);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->get_string("tavrel"), "{\"a\":\"x\ty\\n\"}\nline two\r\\");
  // An empty value is read back as empty, which differs from a key that was not stored.
  EXPECT_EQ(again->get_string("key\twith\ttabs"), "");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // A new settings file is readable and writable by its owner only; the mask removes the file type
  // bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A one-line value is written as it is: the PEM text in a JSON document
// keeps the JSON's own escapes, not doubled ones. A file of the first
// format, which doubled them, still reads.
TEST_F(SettingsFile, OneLineValuesAreWrittenAsTheyAreAndTheFirstFormatReads) {
  const auto path = dir_ / "settings.txt";
  // In this raw string \n is a backslash and the letter n, so the value holds no real line break
  // and fits on one line.
  const std::string json = R"({"trusted":["-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"]})";
  {
    auto store = FileStorage::open(path);
    ASSERT_TRUE(store.has_value());
    store->set_string("tavrel", json);
    ASSERT_TRUE(store->flush().has_value());
  }
  std::ifstream written(path, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(written), {});
  EXPECT_NE(text.find(json), std::string::npos) << text;
  EXPECT_EQ(FileStorage::open(path)->get_string("tavrel"), json);

  // The file gets two backslashes before each n, which the header of the first format makes the
  // reader turn back into one. The unnamed stream is closed at the end of the statement, so the
  // text is on disk before the file is opened.
  std::ofstream(path, std::ios::binary)
      << "tavrel-settings 1\ntavrel\t{\"trusted\":[\"-----BEGIN CERTIFICATE-----\\\\nAAAA\\\\n-----END "
         "CERTIFICATE-----\\\\n\"]}\n";
  EXPECT_EQ(FileStorage::open(path)->get_string("tavrel"), json);
}

TEST_F(SettingsFile, KeepsPermissionsAndSkipsDamagedLines) {
  const auto path = dir_ / "settings.txt";
  std::filesystem::create_directories(dir_);
  // Two sound lines stand among a line without a tab and one with the unknown escape \q. In the
  // last line the escape \n must come back as a real line break.
  const std::string damaged = "tavrel-settings 1\ngood\tvalue\nno tab here\nbad\\q\tx\nalso\tgood\\n\n";
  std::ofstream(path) << damaged;
  ::chmod(path.c_str(), 0640);
  auto store = FileStorage::open(path);
  ASSERT_TRUE(store.has_value());
  EXPECT_EQ(store->get_string("good"), "value");
  EXPECT_EQ(store->get_string("also"), "good\n");
  // The damaged line is dropped as a whole; its key is not kept in raw form either.
  EXPECT_FALSE(store->get_string("bad\\q").has_value());
  store->set_string("new", "1");
  ASSERT_TRUE(store->flush().has_value());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // An existing file keeps its own mode when it is rewritten, here 0640 instead of the 0600 of a
  // new file.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Nothing but the file itself and the copy of the damaged one is left in
  // the folder; the copy holds what could not be read.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 2);
  std::ifstream copy(dir_ / "settings.txt.damaged", std::ios::binary);
  // The copy is the complete old text, sound lines included, byte for byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), damaged);
}

TEST_F(SettingsFile, AFileOfAnotherFormatIsKeptBesideTheNewOne) {
  const auto path = dir_ / "settings.txt";
  std::filesystem::create_directories(dir_);
  // This text lacks the header line, so none of it is taken as settings.
  std::ofstream(path) << "[window]\nsize=1\n";
  auto store = FileStorage::open(path);
  ASSERT_TRUE(store.has_value());
  EXPECT_FALSE(store->get_string("[window]").has_value());
  store->set_string("a", "b");
  ASSERT_TRUE(store->flush().has_value());
  std::ifstream copy(dir_ / "settings.txt.damaged", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "[window]\nsize=1\n");
  // A sound file is not copied.
  std::filesystem::remove(dir_ / "settings.txt.damaged");
  // The flush above left a file in the store's own format, so opening it must not bring the
  // removed copy back.
  ASSERT_TRUE(FileStorage::open(path).has_value());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "settings.txt.damaged"));
}

// A settings path that names a FIFO is refused at once instead of waiting
// for a writer; so is a device.
TEST_F(SettingsFile, OnlyARegularFileIsRead) {
  std::filesystem::create_directories(dir_);
  const auto fifo = dir_ / "settings.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /dev/zero has no end, so the kind of file must be checked before reading starts.
  for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero")}) {
    auto store = FileStorage::open(path);
    // The assertion must come first, because error() may only be read when there is no value.
    ASSERT_FALSE(store.has_value()) << path;
    EXPECT_EQ(store.error().kind(), Error::Kind::Settings);
    EXPECT_NE(store.error().display().find(path.string() + " is not a regular file"), std::string::npos)
        << store.error().display();
  }
}

TEST_F(SettingsFile, AFolderThatCannotBeMadeIsASettingsError) {
  std::filesystem::create_directories(dir_);
  std::ofstream(dir_ / "file") << "x";
  // "file" is a regular file, so no folder can exist under that path. Opening still succeeds, as
  // nothing is there to read, and the failure shows only when flush has to write.
  auto store = FileStorage::open(dir_ / "file" / "s.txt");
  ASSERT_TRUE(store.has_value());
  store->set_string("a", "b");
  auto flushed = store->flush();
  ASSERT_FALSE(flushed.has_value());
  EXPECT_EQ(flushed.error().kind(), Error::Kind::Settings);
}

}  // namespace
}  // namespace tavrel::ui

namespace tavrel::ui {
namespace {

// Rendered pages arrive premultiplied; the toolkit blends unmultiplied
// colours, so translucent pixels are turned back and opaque ones kept.
TEST(Textures, PremultipliedPixelsAreUploadedUnmultiplied) {
  Harness h;
  // Four pixels, one for each case: opaque, half transparent, fully transparent and partly
  // transparent.
  const std::vector<std::uint8_t> rgba{10, 20, 30, 255, 64, 32, 0, 128, 9, 9, 9, 0, 200, 100, 50, 200};
  TextureHandle tex = h.ctx().load_texture_premultiplied("page", 2, 2, rgba);
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex.size(), (Vec2{2, 2}));
  const ColorImage* px = h.texture_pixels(tex.id());
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px->pixel(0, 0), (Color32{10, 20, 30, 255}));
  // Each channel is multiplied by 255 and divided by alpha, then rounded: 64 * 255 / 128 is 127.5
  // and gives 128, and 32 gives 63.75, so 64.
  EXPECT_EQ(px->pixel(1, 0), (Color32{128, 64, 0, 128}));
  // With alpha 0 there is nothing to divide by, so the leftover colour 9, 9, 9 becomes zero.
  EXPECT_EQ(px->pixel(0, 1), (Color32{0, 0, 0, 0}));
  EXPECT_EQ(px->pixel(1, 1), (Color32{255, 128, 64, 200}));
  // Sizes that do not agree with the bytes give no texture.
  EXPECT_FALSE(h.ctx().load_texture_premultiplied("page", 3, 2, rgba));
  EXPECT_FALSE(h.ctx().load_texture_premultiplied("page", 0, 4, rgba));
  // Two negative sides multiply to 4 pixels, which matches the 16 bytes, so the signs must be
  // checked apart from the product.
  EXPECT_FALSE(h.ctx().load_texture_premultiplied("page", -2, -2, rgba));
  EXPECT_EQ(h.ctx().max_texture_side(), 8192);
  // The limit belongs to the renderer behind the context, and the context must report the new
  // value from then on.
  h.set_max_texture_side(4096);
  EXPECT_EQ(h.ctx().max_texture_side(), 4096);
}

TEST(Textures, MeshesCarryTheirVerticesAndRefuseBadIndices) {
  Harness h;
  TextureHandle tex = h.ctx().load_texture("t", ColorImage::filled(2, 2, Color32::white()));
  const MeshVertex v[] = {
      {{0, 0}, {0, 0}, Color32::white()}, {{10, 0}, {1, 0}, Color32{1, 2, 3, 4}}, {{10, 20}, {1, 1}, Color32::white()}};
  const std::uint32_t good[] = {0, 1, 2};
  // Three vertices allow the indices 0 to 2, so 3 points past the end.
  const std::uint32_t bad[] = {0, 1, 3};
  h.frame([&](Ui& ui) {
    Painter p = ui.painter();
    p.mesh(tex, v, good);
    p.mesh(tex, v, bad);
    // A mesh with an empty texture handle is dropped as well, so only the first of the three calls
    // leaves a shape.
    p.mesh(TextureHandle{}, v, good);
  });
  std::vector<PaintedShape> meshes;
  for (const PaintedShape& s : h.shapes()) {
    if (s.kind == PaintedShape::Kind::Mesh) meshes.push_back(s);
  }
  ASSERT_EQ(meshes.size(), 1u);
  // The rectangle of a mesh is the box around its vertices: x from 0 to 10 and y from 0 to 20.
  EXPECT_EQ(meshes[0].rect, (Rect{{0, 0}, {10, 20}}));
  EXPECT_EQ(meshes[0].vertices[1].color, (Color32{1, 2, 3, 4}));
  EXPECT_EQ(meshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(meshes[0].texture, tex.id());
}

}  // namespace
}  // namespace tavrel::ui
