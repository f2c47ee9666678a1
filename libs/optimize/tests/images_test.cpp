/*
 * Exercises the optimizer's image pass from the bottom up: telling filters apart, resampling,
 * building the new stream, decoding pixels, and then whole runs over small documents built in
 * memory. A whole run stores a generated picture under an object number, draws it on a page at a
 * size in inches, which fixes its ppi, and runs the pass. The result is read back under the same
 * number, since the pass replaces an image in place. The samples are deterministic, so outcomes
 * that hinge on which encoding is smaller repeat from run to run.
 */
#include <gtest/gtest.h>

#include <optional>

#include "builder.h"
#include "create/pixels.h"
#include "filters/filters.h"
#include "optimize/images.h"

namespace tavrel::optimize {
namespace {

using testing::Pdf;

// A photograph-like picture: gradients with noise.
std::vector<std::uint8_t> picture(std::uint32_t width, std::uint32_t height, unsigned components) {
  // Widening the width first keeps the product out of 32-bit arithmetic. Samples are interleaved,
  // row by row, with no padding at the end of a row.
  std::vector<std::uint8_t> out(std::size_t{width} * height * components);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // A linear congruential step with a fixed start, wrapping at 32 bits. Its top four bits add 0
    // to 15 to a sample, enough to keep Flate from folding the gradients into almost nothing.
    noise = noise * 1103515245u + 12345u;
    const std::size_t pixel = i / components;
    const std::uint32_t x = static_cast<std::uint32_t>(pixel % width);
    const std::uint32_t y = static_cast<std::uint32_t>(pixel / width);
    // With width 4 the horizontal term runs 0, 63, 127, 191, and components of one pixel lie 40
    // apart. The sum can pass 255, so the mask wraps it around instead of clamping it.
    out[i] =
        static_cast<std::uint8_t>((x * 255 / width + y * 127 / height + (i % components) * 40 + (noise >> 28)) & 255);
  }
  return out;
}

// Everything but 1 is taken as RGB, so callers pass 1 or 3.
const char* space_of(unsigned components) { return components == 1 ? "/DeviceGray" : "/DeviceRGB"; }

// The dictionary repeats the size and colour space that were given to the encoder, so the two
// agree. `extra` goes at the end of the dictionary, as for an /SMask.
std::uint32_t jpeg_image(Pdf& pdf, std::uint32_t w, std::uint32_t h, unsigned components, int quality,
                         const std::string& extra = "") {
  const auto jpeg = create::encode_jpeg(w, h, components, picture(w, h, components), quality);
  EXPECT_TRUE(jpeg);
  return pdf.stream(fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace {} "
                                "/BitsPerComponent 8 /Filter /DCTDecode {}",
                                w, h, space_of(components), extra),
                    *jpeg);
}

// Nothing here compares the samples with the size or the entries. Tests use that to store data
// that is too long, too short or of another kind than the dictionary says.
std::uint32_t flate_image(Pdf& pdf, std::uint32_t w, std::uint32_t h, const std::string& entries,
                          const std::vector<std::uint8_t>& samples) {
  return pdf.stream(
      fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} {} /Filter /FlateDecode", w, h, entries),
      filters::encode_flate(samples));
}

// A page drawing the image `inches_wide` × `inches_high`.
void draw(Pdf& pdf, std::uint32_t im, double inches_wide, double inches_high) {
  // The matrix scales the unit square an image is drawn in, at 72 units to the inch. The ppi is
  // pixels over inches: 3000 pixels drawn 10 inches wide give 300. Each call adds a page, so
  // drawing an image twice gives it two sizes.
  pdf.page(fmt::format("q {} 0 0 {} 0 0 cm /Im1 Do Q", inches_wide * 72, inches_high * 72),
           fmt::format("/Resources << /XObject << /Im1 {} 0 R >> >>", im));
}

// Expects the pass to succeed and never cancels it. The counts start from zero, so they describe
// this run alone.
OptimizeCounts run(Pdf& pdf, const OptimizeSettings& settings = {}) {
  OptimizeCounts counts;
  const Progress go_on = [](const Stage&) { return true; };
  EXPECT_TRUE(images::run(pdf.doc, pdf.pages(), settings, go_on, counts));
  return counts;
}

const cos::Stream& stream_of(const Pdf& pdf, std::uint32_t num) {
  // The static holder keeps the object alive while the caller uses the reference. The next call
  // replaces it, so finish with one stream before asking for another.
  static cos::SharedObject held;
  held = pdf.doc.get(num);
  return *held->as_stream();
}

TEST(Images, IsDct) {
  // The answer has three values: true for a lone DCT filter, false for filters that decode to
  // plain samples, and no value where the chain is not handled. DCT behind Flate, JPX, a number
  // among the names and a string in place of a name all give no value.
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {"", false},
      {"/Filter /DCTDecode", true},
      {"/Filter /DCT", true},
      {"/Filter /FlateDecode", false},
      {"/Filter /RL", false},
      {"/Filter /JPXDecode", std::nullopt},
      {"/Filter [/DCTDecode]", true},
      {"/Filter []", false},
      {"/Filter [/A85 /FlateDecode]", false},
      {"/Filter [/FlateDecode /DCTDecode]", std::nullopt},
      {"/Filter [/FlateDecode 1]", std::nullopt},
      {"/Filter (DCTDecode)", std::nullopt},
  };
  for (const auto& [entries, expected] : cases) {
    SCOPED_TRACE(entries);
    const cos::Object dict = cos::testing::parse(fmt::format("<< {} >>", entries));
    EXPECT_EQ(images::is_dct(*dict.as_dict()), expected);
  }
}

TEST(Images, ResampleMatchesTheReference) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> in;
    unsigned components;
    std::uint32_t w, h, nw, nh;
    std::vector<std::uint8_t> out;
  };
  // From a reference written after the kernel's definition in Python.
  std::vector<std::uint8_t> ramp;
  // Fifteen values, 0 to 140, for the 5 × 3 case below.
  for (int v = 0; v < 150; v += 10) ramp.push_back(static_cast<std::uint8_t>(v));
  // Two cases can be checked by hand. The 2 × 2 RGB picture becomes the mean of its pixels: red
  // (255 + 0 + 0 + 201) / 4 = 114, green 88.25 taken to 88, blue 77. In the 3 to 6 enlargement the
  // outputs mirror around 100: 17 pairs with 183, 71 with 129, and 209 would pair with -9, which
  // is clamped to 0.
  const Case cases[] = {
      {"gray 4x4 to 2x2",
       {0, 64, 128, 255, 10, 20, 30, 40, 255, 0, 255, 0, 7, 7, 7, 7},
       1,
       4,
       4,
       2,
       2,
       {41, 112, 71, 50}},
      {"gray 3x1 to 6x1, overshoot clamped", {0, 100, 200}, 1, 3, 1, 6, 1, {0, 17, 71, 129, 183, 209}},
      {"rgb 2x2 to 1x1", {255, 0, 0, 0, 255, 0, 0, 0, 255, 201, 98, 53}, 3, 2, 2, 1, 1, {114, 88, 77}},
      {"rgb 3x2 to 2x1",
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 15, 25, 35, 45, 55, 65, 75, 85, 97},
       3,
       3,
       2,
       2,
       1,
       {22, 32, 42, 63, 73, 84}},
      {"gray 5x3 to 2x4", ramp, 1, 5, 3, 2, 4, {6, 29, 36, 59, 81, 104, 111, 134}},
      {"an empty old image gives zeros", {}, 3, 0, 4, 2, 1, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = images::resample(c.in, c.components, c.w, c.h, c.nw, c.nh);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.out);
  }
  // Three samples where 2 × 2 × 1 = 4 are needed give an error instead of a read past the end.
  EXPECT_FALSE(images::resample(std::vector<std::uint8_t>(3), 1, 2, 2, 1, 1)) << "short samples";
}

TEST(Images, StreamsOfNewSamples) {
  // The old dictionary is full of entries that describe the old bytes, such as a predictor and a
  // 4-bit depth. Carried over to the new data they would make a reader decode it wrongly, while
  // entries about the picture itself have to survive.
  const cos::Object old = cos::testing::parse(
      "<< /Subtype /Image /Width 9 /Height 9 /BitsPerComponent 4 /ColorSpace /DeviceGray /Filter /FlateDecode "
      "/DecodeParms << /Predictor 15 >> /Decode [0 1] /Length 5 /DL 81 /Interpolate true /SMask 7 0 R >>");
  const auto samples = picture(4, 2, 1);
  // The last argument says whether the old image was DCT. Zip gives Flate even then.
  const auto flate = images::image_stream(*old.as_dict(), samples, 1, 4, 2, Compression::Zip, 60, true);
  ASSERT_TRUE(flate);
  EXPECT_EQ(flate->dict.name("Filter"), "FlateDecode");
  EXPECT_EQ(flate->dict.integer("Width"), 4);
  EXPECT_EQ(flate->dict.integer("BitsPerComponent"), 8);
  for (const char* gone : {"DecodeParms", "Decode", "Length", "DL"}) EXPECT_FALSE(flate->dict.contains(gone)) << gone;
  for (const char* kept : {"Interpolate", "SMask", "ColorSpace"}) EXPECT_TRUE(flate->dict.contains(kept)) << kept;
  // Flate loses nothing, so the samples come back exactly.
  EXPECT_EQ(*flate->decoded(), samples);
  // JPEG at the class's quality (0 taken as 1); Retain keeps each kind.
  const std::tuple<Compression, std::uint8_t, bool, int> choices[] = {
      {Compression::Jpeg, 0, false, 1},    {Compression::Jpeg, 200, false, 100}, {Compression::Jpeg, 60, false, 60},
      {Compression::Retain, 10, true, 80}, {Compression::Retain, 10, false, 0},
  };
  // The last value is the JPEG quality expected, with 0 standing for Flate. A quality of 200 is
  // cut to 100. Retain on a DCT image encodes at 80 and ignores the 10 given, and on any other
  // image it writes Flate.
  for (const auto& [compression, quality, dct, expected] : choices) {
    const auto made = images::image_stream(*old.as_dict(), samples, 1, 4, 2, compression, quality, dct);
    ASSERT_TRUE(made);
    if (expected == 0) {
      EXPECT_EQ(made->dict.name("Filter"), "FlateDecode");
    } else {
      EXPECT_EQ(made->dict.name("Filter"), "DCTDecode");
      // Compares the bytes with a fresh encoding at the expected quality, which shows the quality
      // used without having to read it out of the JPEG.
      const auto jpeg = create::encode_jpeg(4, 2, 1, samples, expected);
      EXPECT_EQ(cos::Buffer(made->data.span().begin(), made->data.span().end()), *jpeg) << int(quality);
    }
  }
  // The 70,000 samples are exactly what 70000 × 1 gray needs, so the width is what makes this
  // fail, not a lack of data.
  EXPECT_FALSE(
      images::image_stream(*old.as_dict(), std::vector<std::uint8_t>(70000), 1, 70000, 1, Compression::Jpeg, 60, false))
      << "JPEG is at most 65,535 wide";
}

TEST(Images, PixelsOfEachKind) {
  Pdf pdf;
  const std::uint32_t rgb = jpeg_image(pdf, 16, 8, 3, 90);
  const std::uint32_t gray_jpeg = jpeg_image(pdf, 16, 8, 1, 90);
  const auto samples = picture(16, 8, 1);
  std::vector<std::uint8_t> longer = samples;
  // The picture has 16 × 8 = 128 samples. This copy has 138 and must be cut back; the one below
  // has 127 and must be refused, since a missing sample is not made up.
  longer.resize(samples.size() + 10, 7);
  const std::uint32_t flate = flate_image(pdf, 16, 8, "/ColorSpace /DeviceGray /BitsPerComponent 8", longer);
  const std::uint32_t shorter = flate_image(pdf, 16, 8, "/ColorSpace /DeviceGray /BitsPerComponent 8",
                                            std::vector<std::uint8_t>(samples.begin(), samples.end() - 1));
  // The second argument is the number of components wanted, not the number stored, so a JPEG may
  // be converted on decoding. 16 × 8 × 3 is 384 bytes here, and 128 once taken to gray.
  EXPECT_EQ(images::pixels(stream_of(pdf, rgb), 3)->size(), 16u * 8 * 3);
  EXPECT_EQ(images::pixels(stream_of(pdf, rgb), 1)->size(), 16u * 8) << "colour taken to gray";
  EXPECT_EQ(images::pixels(stream_of(pdf, gray_jpeg), 3)->size(), 16u * 8 * 3) << "gray taken to colour";
  EXPECT_EQ(*images::pixels(stream_of(pdf, flate), 1), samples) << "cut to its size";
  EXPECT_FALSE(images::pixels(stream_of(pdf, shorter), 1));
}

TEST(Images, ChoicesOfTheImagePass) {
  struct Case {
    const char* name;
    // Called once per case on a fresh document, so cases cannot affect each other.
    std::function<std::uint32_t(Pdf&)> make;  // draws it; the image's number
    OptimizeSettings settings;
    // Expected: resampled, recompressed; the new size when changed.
    std::uint64_t resampled, recompressed;
    // Compared only when the case is resampled; the other cases leave them at 0.
    std::uint32_t width = 0, height = 0;
  };
  // Colour and gray images have settings of their own, so both are changed where a case should not
  // depend on the kind of image.
  OptimizeSettings retain;
  retain.color.compression = retain.gray.compression = Compression::Retain;
  OptimizeSettings zip;
  zip.color.compression = zip.gray.compression = Compression::Zip;
  OptimizeSettings enlarge;
  // A target above the threshold makes the pass enlarge: 300 ppi is over 100, so an image one inch
  // wide would go from 300 to 400 pixels.
  enlarge.color.ppi = 400;
  enlarge.color.above_ppi = 100;
  OptimizeSettings tiny;
  // One inch at 0.0001 ppi is 0.0001 pixels, which rounds to 0. The result must still be 1 × 1, as
  // an image needs at least one pixel.
  tiny.gray.ppi = 0.0001;
  const auto flat_gray = [](std::uint32_t w, std::uint32_t h) { return picture(w, h, 1); };
  const auto plain_gray = [&](Pdf& pdf, std::uint32_t w, std::uint32_t h, const std::string& extra) {
    return flate_image(pdf, w, h, "/ColorSpace /DeviceGray /BitsPerComponent 8 " + extra, flat_gray(w, h));
  };
  const Case cases[] = {
      {"3000 × 2000 at 300 ppi: halved",
       [](Pdf& pdf) {
         // 3000 pixels over 10 inches and 2000 over 6.67 inches are both 300 ppi. The default
         // target of 150 ppi halves each side.
         const std::uint32_t im = jpeg_image(pdf, 3000, 2000, 3, 95);
         draw(pdf, im, 10, 2000.0 / 300);
         return im;
       },
       {},
       1,
       0,
       1500,
       1000},
      {"drawn at 300 and 200 ppi: re-encoded at its size",
       [](Pdf& pdf) {
         // 600 pixels over 2 inches are 300 ppi, over 3 inches 200 ppi. The larger drawing has the
         // lower resolution and decides, and 200 is not enough for downsampling by default. Going
         // by the first drawing would leave the second one too coarse.
         const std::uint32_t im = jpeg_image(pdf, 600, 400, 3, 95);
         draw(pdf, im, 2, 4.0 / 3);
         draw(pdf, im, 3, 2);
         return im;
       },
       {},
       0,
       1},
      {"the same with Retain stays",
       [](Pdf& pdf) {
         const std::uint32_t im = jpeg_image(pdf, 600, 400, 3, 95);
         draw(pdf, im, 3, 2);
         return im;
       },
       retain, 0, 0},
      {"60 × 60 gray stays",
       [&](Pdf& pdf) {
         // At 60 ppi there is nothing to downsample. This case with 3,600 pixels and the next with
         // 4,096 enclose the size from which an image is worth re-encoding.
         const std::uint32_t im = plain_gray(pdf, 60, 60, "");
         draw(pdf, im, 1, 1);
         return im;
       },
       {},
       0,
       0},
      {"64 × 64 gray is re-encoded",
       [&](Pdf& pdf) {
         const std::uint32_t im = plain_gray(pdf, 64, 64, "");
         draw(pdf, im, 1, 1);
         return im;
       },
       {},
       0,
       1},
      {"Retain and a downsampled Flate image: Flate",
       [&](Pdf& pdf) {
         const std::uint32_t im = plain_gray(pdf, 600, 600, "");
         draw(pdf, im, 1, 1);
         return im;
       },
       retain, 1, 0, 150, 150},
      {"Zip and a DCT image not downsampled: Flate only when smaller",
       [](Pdf& pdf) {
         // At 100 ppi only re-encoding is possible. Flate on the noisy decoded samples does not
         // beat a JPEG of quality 50, so the old stream is kept.
         const std::uint32_t im = jpeg_image(pdf, 100, 100, 3, 50);
         draw(pdf, im, 1, 1);
         return im;
       },
       zip, 0, 0},
      {"enlarged only when still smaller",
       [](Pdf& pdf) {
         // 400 × 400 pixels, encoded again, come out larger than the 300 × 300 JPEG of quality 40,
         // so the enlarged image is dropped.
         const std::uint32_t im = jpeg_image(pdf, 300, 300, 3, 40);
         draw(pdf, im, 1, 1);
         return im;
       },
       enlarge, 0, 0},
      {"a side that rounds to 0 becomes 1",
       [&](Pdf& pdf) {
         const std::uint32_t im = plain_gray(pdf, 300, 300, "");
         draw(pdf, im, 1, 1);
         return im;
       },
       tiny, 1, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pdf pdf;
    const std::uint32_t im = c.make(pdf);
    // A copy of the object, since the pass may replace what the document holds under this number.
    const cos::Object before = *pdf.doc.get(im);
    const OptimizeCounts counts = run(pdf, c.settings);
    EXPECT_EQ(counts.images, 1u);
    EXPECT_EQ(counts.images_resampled, c.resampled);
    EXPECT_EQ(counts.images_recompressed, c.recompressed);
    const cos::Stream& after = stream_of(pdf, im);
    if (c.resampled + c.recompressed == 0) {
      EXPECT_EQ(*pdf.doc.get(im), before);
      // An image that stays adds nothing to the byte counts, so they compare old and new sizes of
      // changed images alone.
      EXPECT_EQ(counts.image_bytes_before, 0u);
      continue;
    }
    EXPECT_LT(counts.image_bytes_after, counts.image_bytes_before);
    // The count covers the stored data without the dictionary.
    EXPECT_EQ(counts.image_bytes_after, after.data.span().size());
    if (c.resampled) {
      EXPECT_EQ(after.dict.integer("Width"), c.width);
      EXPECT_EQ(after.dict.integer("Height"), c.height);
    }
  }
}

TEST(Images, ImagesThatStay) {
  const auto samples = picture(100, 100, 3);
  // Each entry has something the pass does not handle. Averaging palette indexes would give
  // unrelated colours, for example, and blending pixels would break a /Mask that picks out exact
  // colour values. The /SMask names an object that does not exist here.
  const std::vector<std::string> kinds = {
      "/ColorSpace /DeviceCMYK /BitsPerComponent 8",
      "/ColorSpace [/Indexed /DeviceRGB 255 <00>] /BitsPerComponent 8",
      "/ColorSpace /DeviceRGB /BitsPerComponent 16",
      "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 1 0 1 0]",
      "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 0 0 0 0 0]",
      "/ImageMask true /BitsPerComponent 8 /ColorSpace /DeviceRGB",
      "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 999 0 R",
      "/ColorSpace /Lab /BitsPerComponent 8",
  };
  for (const std::string& kind : kinds) {
    SCOPED_TRACE(kind);
    Pdf pdf;
    const std::uint32_t im = flate_image(pdf, 100, 100, kind, samples);
    // 100 pixels over 0.1 inch are 1000 ppi, far above the target, so an image left alone here was
    // left for its kind and not for its resolution.
    draw(pdf, im, 0.1, 0.1);
    const cos::Object before = *pdf.doc.get(im);
    const OptimizeCounts counts = run(pdf);
    EXPECT_EQ(counts.images, 1u);
    EXPECT_EQ(*pdf.doc.get(im), before);
  }
  // The data is four plain letters that no image decoder could read. run() expects success, so
  // such an image must be passed over without ending the pass.
  for (const char* filter : {"/JPXDecode", "/CCITTFaxDecode"}) {
    SCOPED_TRACE(filter);
    Pdf pdf;
    const std::uint32_t im = pdf.stream(
        fmt::format("/Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter {}",
                    filter),
        "data");
    draw(pdf, im, 0.1, 0.1);
    const cos::Object before = *pdf.doc.get(im);
    run(pdf);
    EXPECT_EQ(*pdf.doc.get(im), before);
  }
  Pdf huge;
  // 10000 × 8001 is 80,010,000 pixels, just over the limit. The stream is empty, so the size comes
  // from the dictionary, before any decoding.
  const std::uint32_t im =
      huge.stream("/Subtype /Image /Width 10000 /Height 8001 /ColorSpace /DeviceGray /BitsPerComponent 8", "");
  draw(huge, im, 1, 1);
  const cos::Object before = *huge.doc.get(im);
  run(huge);
  EXPECT_EQ(*huge.doc.get(im), before) << "more than 80,000,000 pixels";
}

TEST(Images, SoftMasksGoAlong) {
  Pdf pdf;
  // The mask is half as wide and half as high as its image, which tells apart two ways of
  // shrinking it: by the image's factor, or to the image's new size.
  const auto alpha = picture(300, 200, 1);
  const std::uint32_t mask = flate_image(pdf, 300, 200, "/ColorSpace /DeviceGray /BitsPerComponent 8", alpha);
  const std::uint32_t im = jpeg_image(pdf, 600, 400, 3, 95, fmt::format("/SMask {} 0 R", mask));
  draw(pdf, im, 1, 2.0 / 3);  // 600 ppi: to 150, a quarter
  // The mask drawn on a page of its own is still no candidate.
  draw(pdf, mask, 1, 1);
  const OptimizeCounts counts = run(pdf);
  EXPECT_EQ(counts.images, 1u);
  EXPECT_EQ(counts.images_resampled, 1u);
  const cos::Stream& new_mask = stream_of(pdf, mask);
  // The image goes from 600 × 400 to 150 × 100 and the mask to the same size. By the image's
  // factor of a quarter it would have become 75 × 50.
  EXPECT_EQ(new_mask.dict.integer("Width"), 150);
  EXPECT_EQ(new_mask.dict.integer("Height"), 100);
  EXPECT_EQ(new_mask.dict.name("Filter"), "FlateDecode");
  EXPECT_EQ(new_mask.decoded()->size(), 150u * 100);
  // The mask was replaced under its own number, so the image's reference to it still holds.
  EXPECT_EQ(stream_of(pdf, im).dict.reference("SMask"), (cos::ObjRef{mask, 0}));
}

TEST(Images, ProgressAndCancelling) {
  Pdf pdf;
  const std::uint32_t a = jpeg_image(pdf, 64, 64, 1, 90);
  const std::uint32_t b = jpeg_image(pdf, 64, 64, 1, 90);
  draw(pdf, b, 1, 1);
  draw(pdf, a, 1, 1);
  std::vector<Stage> seen;
  OptimizeCounts counts;
  ASSERT_TRUE(images::run(
      pdf.doc, pdf.pages(), {},
      [&](const Stage& s) {
        seen.push_back(s);
        return true;
      },
      counts));
  // Two images give three reports: one before each image and a last one when both are done.
  EXPECT_EQ(seen, (std::vector<Stage>{Stage::images(0, 2), Stage::images(1, 2), Stage::images(2, 2)}));

  Pdf empty;
  seen.clear();
  ASSERT_TRUE(images::run(
      empty.doc, empty.pages(), {},
      [&](const Stage& s) {
        seen.push_back(s);
        return true;
      },
      counts));
  // A document without images still reports once, with 0 of 0.
  EXPECT_EQ(seen, (std::vector<Stage>{Stage::images(0, 0)}));

  int calls = 0;
  // True on the first call, false on the second. The second report comes between the two images,
  // so one is finished and the other is never begun.
  const auto stop_second = [&](const Stage&) { return ++calls < 2; };
  OptimizeCounts partial;
  const auto r = images::run(pdf.doc, pdf.pages(), {}, stop_second, partial);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "the optimization was cancelled");
  EXPECT_EQ(partial.images, 1u) << "the first candidate was done before";
}

}  // namespace
}  // namespace tavrel::optimize
