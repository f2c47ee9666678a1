/*
 * Checks how a stream turns its /Filter and /DecodeParms entries into a decoding chain, and how
 * raw bytes run through it. The same data are read leniently, strictly, within a byte limit and
 * through the first filter only, because these differ on damaged, oversized or unsupported input.
 * Further tests cover making Flate streams, including when two of them share one buffer. The last
 * one measures memory for the whole process, so what runs before it counts towards its limit.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>

#include "cos/object.h"
#include "cos/parser.h"

namespace tavrel::cos {
namespace {

// The text must be a dictionary: a parse error throws from value(), but another kind of object
// would leave a null pointer to dereference.
Dict dict_of(std::string_view text) {
  parser::Lexer lx(parser::as_bytes(text), 0);
  return *lx.object().value().as_dict();
}

// The raw bytes are taken as already encoded; no filter named in dict is applied to them.
Stream stream(std::string_view dict, std::string_view raw) {
  return Stream::from_raw(dict_of(dict), Buffer(raw.begin(), raw.end()));
}

std::string text(const Buffer& b) { return std::string(b.begin(), b.end()); }

TEST(StreamFilters, ReadsTheChainAndItsParameters) {
  const Stream s = stream(
      "<< /Filter [/Crypt /Fl 7 /LZW] /DecodeParms [<< /Name /Identity >> "
      "<< /Predictor 12 /Columns 4.0 /Colors (x) >> null] >>",
      "");
  // /Crypt and the 7, which is not a name, drop out of the chain, but parameters are matched by
  // the original places. /Fl is at place 1 and gets the predictor dictionary; /LZW is at place 3,
  // past the end of the array, and gets the defaults. 4.0 is read as 4, and the mistyped /Colors
  // falls back to 1.
  const auto chain = s.filters();
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0].first.kind(), filters::Filter::Kind::Flate);
  EXPECT_EQ(chain[0].second.predictor, 12);
  EXPECT_EQ(chain[0].second.columns, 4);
  EXPECT_EQ(chain[0].second.colors, 1);
  EXPECT_EQ(chain[1].first.kind(), filters::Filter::Kind::LZW);
  EXPECT_EQ(chain[1].second, filters::Params{});
  EXPECT_TRUE(stream("<< /Filter (FlateDecode) >>", "").filters().empty());
  EXPECT_EQ(stream("<< /Filter /AHx /DecodeParms << /Predictor 2 >> >>", "").filters()[0].second.predictor, 2);
}

TEST(StreamDecoding, CryptIsDroppedButParametersKeepTheirPlace) {
  // Two rows of a PNG tag and 4 bytes. Tag 0 keeps 1 2 3 4; tag 2 adds the row above, so 1 1 1 1
  // becomes 2 3 4 5. Without the parameters the tags would stay in the output.
  const Buffer rows = {0, 1, 2, 3, 4, 2, 1, 1, 1, 1};
  const auto packed = filters::encode_flate(rows);
  const Stream s = Stream::from_raw(
      dict_of("<< /Filter [/Crypt /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 4 >>] >>"), packed);
  EXPECT_EQ(s.decoded().value(), (Buffer{1, 2, 3, 4, 2, 3, 4, 5}));
}

TEST(StreamDecoding, ForeignFiltersRefuseTheChainExceptForTheFirstFilterOnly) {
  const Stream s = stream("<< /Filter [/ASCII85Decode /DCTDecode] >>", "87cURD]i,\"Ebo80~>");
  // The unsupported second filter fails the whole chain in the three ways of decoding; the output
  // of the first filter is not passed off as the result.
  for (const auto& r : {s.decoded(), s.decoded_within(10), s.decoded_strict()}) {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), "stream data could not be decoded: unsupported filter: DCTDecode");
  }
  EXPECT_EQ(text(s.decoded_first_filter_strict(100).value()), "Hello World!");
  // Filter names are case-sensitive.
  EXPECT_EQ(stream("<< /Filter /flatedecode >>", "").decoded().error().display(),
            "stream data could not be decoded: unsupported filter: flatedecode");
}

TEST(StreamDecoding, TruncatedFlateIsAPrefixOrAnError) {
  std::string plain;
  for (int i = 0; i < 3000; ++i) plain += std::to_string(i) + " ";
  Buffer packed = filters::encode_flate(filters::as_bytes(plain));
  packed.resize(packed.size() / 2);
  const Stream s = Stream::from_raw(dict_of("<< /Filter /FlateDecode >>"), packed);
  const Buffer prefix = s.decoded().value();
  // Needed before the comparison below, which an empty prefix would pass without proving anything.
  ASSERT_FALSE(prefix.empty());
  EXPECT_EQ(text(prefix), plain.substr(0, prefix.size()));
  EXPECT_EQ(s.decoded_strict().error().display(),
            "stream data could not be decoded: FlateDecode: corrupt data: unexpected end of deflate data");
}

TEST(StreamDecoding, BoundsApplyToRawAndDecodedData) {
  const Stream plain = stream("<< >>", "0123456789");
  // The limit is inclusive: 10 bytes fit a limit of 10 and fail at 9.
  EXPECT_EQ(plain.decoded_within(10).value().size(), 10u);
  EXPECT_EQ(plain.decoded_within(9).error().display(),
            "stream data could not be decoded: decoded output exceeds the limit of 9 bytes");
  EXPECT_EQ(plain.raw_within(9).error(), plain.decoded_within(9).error());
  // With a chain the raw bytes are not held to the bound, only the output.
  const Stream hex = stream("<< /Filter /AHx >>", "30 31 32 33 34 35 36 37 38>");
  // The raw text is 27 characters long and decodes to 9, so a limit of 9 passes and 8 fails.
  EXPECT_EQ(text(hex.decoded_within(9).value()), "012345678");
  EXPECT_FALSE(hex.decoded_within(8).has_value());
}

TEST(StreamMaking, FlateReplacesTheFilterInPlace) {
  const Stream s =
      Stream::flate(dict_of("<< /Type /XObject /Filter /ASCIIHexDecode /DecodeParms << /Predictor 2 >> /Length 9 >>"),
                    std::string_view("plain bytes"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : s.dict) keys.push_back(k);
  // /Filter keeps its second place. /DecodeParms has to go, since its predictor belonged to the
  // old filter and would garble the new data on decoding.
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Filter", "Length"}));
  EXPECT_EQ(s.dict.name("Filter"), "FlateDecode");
  EXPECT_EQ(text(s.decoded_strict().value()), "plain bytes");
  EXPECT_EQ(s.data.start, 0u);
  EXPECT_EQ(s.data.end, s.data.buffer->size());
  const auto raw = Stream::from_raw({}, Buffer{1, 2, 3});
  EXPECT_EQ(raw.data.to_vector(), (Buffer{1, 2, 3}));
}

// The same icon drawn for a hundred thousand comments is one set of bytes;
// another drawing, or the one before it drawn again, is not.
TEST(StreamMaking, FlateOfARepeatSharesTheBytesBefore) {
  // Both drawings have the same length, so comparing sizes alone would wrongly share them.
  const std::string_view icon = "0 0 m 20 20 l S", other = "0 0 m 10 10 l S";
  const Stream a = Stream::flate({}, icon);
  const Stream b = Stream::flate(dict_of("<< /BBox [0 0 20 20] >>"), icon);
  const Stream c = Stream::flate({}, other);
  const Stream d = Stream::flate({}, icon);
  EXPECT_EQ(a.data.buffer, b.data.buffer);
  EXPECT_NE(c.data.buffer, a.data.buffer);
  // The order of calls matters: c came in between, so d no longer matches the latest data and gets
  // a buffer of its own. Since a is still alive, its address cannot have been reused.
  EXPECT_NE(d.data.buffer, a.data.buffer);
  EXPECT_EQ(text(b.decoded_strict().value()), icon);
  EXPECT_EQ(text(c.decoded_strict().value()), other);
  EXPECT_EQ(text(d.decoded_strict().value()), icon);
  EXPECT_EQ(b.dict.name("Filter"), "FlateDecode");
}

// Raw Deflate data for `chunks` MiB of zeros, made without inflating
// anything: one flushed chunk repeated, then an empty final block.
Buffer zeros_deflated(std::size_t chunks) {
  const Buffer mib(1 << 20, 0);
  z_stream z{};
  // Negative window bits give raw Deflate without a zlib header or checksum, which could not
  // simply be repeated.
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  Buffer chunk(4096);
  z.next_in = const_cast<Bytef*>(mib.data());
  z.avail_in = static_cast<uInt>(mib.size());
  z.next_out = chunk.data();
  z.avail_out = static_cast<uInt>(chunk.size());
  // A full flush ends on a byte boundary and forgets the history, so the chunk can be decoded
  // after any other and copies can be joined end to end.
  deflate(&z, Z_FULL_FLUSH);
  chunk.resize(chunk.size() - z.avail_out);
  deflateEnd(&z);
  Buffer out;
  out.reserve(chunk.size() * chunks + 2);
  for (std::size_t i = 0; i < chunks; ++i) out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), {0x03, 0x00});
  return out;
}

TEST(StreamDecoding, DecompressionBombStopsAtTheBound) {
  // 8 GiB of zeros behind two Flate layers.
  const Buffer inner = zeros_deflated(8192);
  const Buffer outer = filters::encode_flate(inner);
  // Makes sure that the input is tiny, so that the memory measured below comes from decoding.
  ASSERT_LT(outer.size(), 64u * 1024);
  const Stream bomb = Stream::from_raw(dict_of("<< /Filter [/FlateDecode /FlateDecode] >>"), outer);
  const auto started = std::chrono::steady_clock::now();
  // Without an argument the bound is 1 GiB. The inner layer inflates to about a thousandth of the
  // zeros, so it is the second layer that runs into it.
  const auto r = bomb.decoded();
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(),
            "stream data could not be decoded: decoded output exceeds the limit of 1073741824 bytes");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  RecordProperty("seconds", std::to_string(seconds));
  RecordProperty("max_rss_kib", std::to_string(usage.ru_maxrss));
  std::printf("bomb: %.2f s, peak resident %ld KiB\n", seconds, usage.ru_maxrss);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // The peak covers the whole process. Output up to the bound takes 1024 MiB, which leaves 176 MiB
  // for everything else; a second full copy of the output would not fit. Sanitizer builds are left
  // out because they use extra memory themselves.
  EXPECT_LT(usage.ru_maxrss, 1200L * 1024);  // KiB: within 1.2 GiB
#endif
}

}  // namespace
}  // namespace tavrel::cos
