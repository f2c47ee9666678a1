#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "adler.h"
#include "bounded.h"
#include "filters/filters.h"
#include "filters/flate_pieces.h"

namespace tavrel::filters {
namespace {

std::string text(const Buffer& b) { return std::string(b.begin(), b.end()); }

Chain chain_of(Filter::Kind kind, Params params = {}) { return {{Filter(kind), params}}; }

// Raw Deflate (no zlib wrapper) at the default level.
Buffer raw_deflate(std::string_view s) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Buffer out(deflateBound(&z, s.size()) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  z.avail_in = static_cast<uInt>(s.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string sample_text() {
  std::string s;
  for (int i = 0; i < 2000; ++i) s += "line " + std::to_string(i * 7919 % 1000) + " of the sample\n";
  return s;
}

TEST(FilterNames, MapsFullAndShortNamesCaseSensitively) {
  struct Case {
    std::string_view name;
    Filter::Kind kind;
    std::string_view canonical;
  };
  const Case cases[] = {
      {"FlateDecode", Filter::Kind::Flate, "FlateDecode"},
      {"Fl", Filter::Kind::Flate, "FlateDecode"},
      {"/LZW", Filter::Kind::LZW, "LZWDecode"},
      {"AHx", Filter::Kind::ASCIIHex, "ASCIIHexDecode"},
      {"A85", Filter::Kind::ASCII85, "ASCII85Decode"},
      {"RL", Filter::Kind::RunLength, "RunLengthDecode"},
      {"DCT", Filter::Kind::DCT, "DCTDecode"},
      {"CCF", Filter::Kind::CCITTFax, "CCITTFaxDecode"},
      {"JPXDecode", Filter::Kind::JPX, "JPXDecode"},
      {"Crypt", Filter::Kind::Crypt, "Crypt"},
      {"flatedecode", Filter::Kind::Unknown, "flatedecode"},
      {"Bad\xFF", Filter::Kind::Unknown, "Bad\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    const Filter f = Filter::from_name(c.name);
    EXPECT_EQ(f.kind(), c.kind) << c.name;
    EXPECT_EQ(f.name(), c.canonical) << c.name;
  }
}

TEST(FilterErrors, DisplayTexts) {
  EXPECT_EQ(FilterError::corrupt("LZWDecode", "x").display(), "LZWDecode: corrupt data: x");
  EXPECT_EQ(FilterError::too_large(10).display(), "decoded output exceeds the limit of 10 bytes");
  EXPECT_EQ(FilterError::unsupported("DCTDecode").display(), "unsupported filter: DCTDecode");
}

// One table for the text-based filters: input, expected output or the
// expected error text, and the partial output a failure carries.
struct TextCase {
  Filter::Kind kind;
  std::string input;
  std::string output;  // the decoded bytes, or the partial output on failure
  std::string error;   // empty when decoding succeeds
};

TEST(TextFilters, DecodeOrFailWithTheirMessages) {
  const std::string run_of_a(127, 'A');
  const TextCase cases[] = {
      {Filter::Kind::ASCIIHex, "616>", "\x61\x60", ""},
      {Filter::Kind::ASCIIHex, "48 65\n6c6C6f>ignored", "Hello", ""},
      {Filter::Kind::ASCIIHex, "6 1 G", "a", "ASCIIHexDecode: corrupt data: invalid character 0x47 at offset 4"},
      {Filter::Kind::ASCIIHex, "", "", ""},
      {Filter::Kind::ASCII85, "<~z~>", std::string(4, '\0'), ""},
      {Filter::Kind::ASCII85, "!!", std::string(1, '\0'), ""},
      {Filter::Kind::ASCII85, "  <~87cURD]i,\"Ebo80~>", "Hello World!", ""},
      {Filter::Kind::ASCII85, "87cUR D]i,\n\"Ebo80", "Hello World!", ""},
      {Filter::Kind::ASCII85, "s8W-!", "\xFF\xFF\xFF\xFF", ""},
      {Filter::Kind::ASCII85, "!", "", "ASCII85Decode: corrupt data: final group has a single character"},
      {Filter::Kind::ASCII85, "z!z", std::string(4, '\0'), "ASCII85Decode: corrupt data: 'z' inside a group at 2"},
      {Filter::Kind::ASCII85, "<~s8W-\"", "", "ASCII85Decode: corrupt data: group ending at 4 exceeds 2^32"},
      {Filter::Kind::ASCII85, "uuu", "", "ASCII85Decode: corrupt data: final group exceeds 2^32"},
      {Filter::Kind::ASCII85, "zv", std::string(4, '\0'), "ASCII85Decode: corrupt data: invalid character 0x76 at 1"},
      {Filter::Kind::RunLength,
       "\x82"
       "A",
       run_of_a, ""},
      {Filter::Kind::RunLength,
       std::string("\x02"
                   "abc"
                   "\xFF"
                   "x"
                   "\x80"
                   "ignored"),
       "abcxx", ""},
      {Filter::Kind::RunLength,
       "\x05"
       "ab",
       "ab", "RunLengthDecode: corrupt data: truncated literal run"},
      {Filter::Kind::RunLength,
       std::string("\x00"
                   "a"
                   "\xC8",
                   3),
       "a", "RunLengthDecode: corrupt data: truncated repeat run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto strict = decode(chain_of(c.kind), as_bytes(c.input), kMaxBound);
    const auto tolerant = decode_tolerant(chain_of(c.kind), as_bytes(c.input), kMaxBound);
    ASSERT_TRUE(tolerant.has_value());
    EXPECT_EQ(text(tolerant->data), c.output);
    EXPECT_EQ(tolerant->damaged, !c.error.empty());
    if (c.error.empty()) {
      ASSERT_TRUE(strict.has_value()) << strict.error().display();
      EXPECT_EQ(text(*strict), c.output);
    } else {
      ASSERT_FALSE(strict.has_value());
      EXPECT_EQ(strict.error().display(), c.error);
    }
  }
}

TEST(TextFilters, HoldOutputToTheBound) {
  const std::string too_long =
      "\x82"
      "A";  // 127 bytes
  for (auto [kind, input] :
       {std::pair{Filter::Kind::RunLength, too_long}, std::pair{Filter::Kind::ASCIIHex, std::string(254, '4')},
        std::pair{Filter::Kind::ASCII85, std::string(32, 'z')}}) {
    const auto r = decode_tolerant(chain_of(kind), as_bytes(input), 100);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), "decoded output exceeds the limit of 100 bytes");
  }
  const auto exact = decode(chain_of(Filter::Kind::ASCIIHex), as_bytes(std::string(200, '4')), 100);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->size(), 100u);
}

// A small PDF LZW encoder, so that long inputs exercise every code width.
Buffer lzw_encode(std::string_view s, bool early) {
  std::map<std::string, int> table;
  Buffer out;
  std::uint64_t acc = 0;
  int bits = 0;
  int width = 9;
  int next = 258;
  auto emit = [&](int code) {
    acc = (acc << width) | static_cast<unsigned>(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(acc >> (bits - 8)));
      bits -= 8;
    }
  };
  auto reset = [&] {
    table.clear();
    for (int i = 0; i < 256; ++i) table[std::string(1, static_cast<char>(i))] = i;
    next = 258;
  };
  // The decoder adds its first entry one code after the encoder does, so the
  // width follows the decoder's count of data codes since the last clear.
  int codes = 0;
  auto emit_data = [&](int code) {
    emit(code);
    ++codes;
    const int decoder_next = std::min(4096, 258 + codes - 1);
    const int reach = decoder_next + (early ? 1 : 0);
    width = reach < 512 ? 9 : reach < 1024 ? 10 : reach < 2048 ? 11 : 12;
  };
  emit(256);
  reset();
  std::string w;
  for (char c : s) {
    std::string wc = w + c;
    if (table.count(wc)) {
      w = wc;
      continue;
    }
    emit_data(table[w]);
    if (next < 4096) table[wc] = next++;
    if (next >= 4000) {
      emit(256);
      width = 9;
      codes = 0;
      reset();
    }
    w = std::string(1, c);
  }
  if (!w.empty()) emit_data(table[w]);
  emit(257);
  if (bits > 0) out.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
  return out;
}

TEST(Lzw, DecodesTheClassicExampleAndLongData) {
  const Buffer example = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
  auto r = lzw::decode(example, true, kMaxBound);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(text(*r), "-----A---B");

  const std::string sample = sample_text();
  for (bool early : {true, false}) {
    Params p;
    p.early_change = early ? 1 : 0;
    auto d = decode(chain_of(Filter::Kind::LZW, p), lzw_encode(sample, early), kMaxBound);
    ASSERT_TRUE(d.has_value()) << d.error().display();
    EXPECT_EQ(text(*d), sample);
  }
  // EarlyChange 0 grows the width one code later, so the same bytes decode
  // differently with the other setting.
  Params late;
  late.early_change = 0;
  auto mixed = decode_tolerant(chain_of(Filter::Kind::LZW, late), lzw_encode(sample, true), kMaxBound);
  EXPECT_TRUE(!mixed.has_value() || text(mixed->data) != sample);
}

TEST(Lzw, FailsOnCodesOutsideTheTable) {
  // 9-bit codes: 256 (clear), 300 (before any entry).
  const Buffer before = {0x80, 0x4B, 0x00};
  auto r = lzw::decode(before, true, kMaxBound);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().error.display(), "LZWDecode: corrupt data: code 300 before any table entry");
  // 65 ('A'), then 300 while the next free code is 258.
  const Buffer beyond = {0x20, 0xCB, 0x00};
  r = lzw::decode(beyond, true, kMaxBound);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().error.display(), "LZWDecode: corrupt data: code 300 not in table (next 258)");
  EXPECT_EQ(text(r.error().partial), "A");
  // Without an end-of-data code the codes present are the data.
  const Buffer no_end = {0x20, 0x90};  // 65, then 4 spare bits
  r = lzw::decode(no_end, true, kMaxBound);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(text(*r), "A");
}

TEST(Flate, AcceptsZlibRawAndSloppyWrappers) {
  const std::string sample = sample_text();
  const Buffer zlib = encode_flate(as_bytes(sample));
  Buffer bad_checksum(zlib.begin(), zlib.end() - 1);
  bad_checksum.push_back(static_cast<std::uint8_t>(zlib.back() ^ 0xFF));
  Buffer trailing = zlib;
  trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
  for (const Buffer& data : {zlib, raw_deflate(sample), bad_checksum, trailing}) {
    auto r = decode(chain_of(Filter::Kind::Flate), data, kMaxBound);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(text(*r), sample);
  }
  // Raw Deflate whose first two bytes also pass the zlib header test: a
  // stored block of 29 bytes (08 1D 00 E2 FF), then an empty final block.
  Buffer stored = {0x08, 0x1D, 0x00, 0xE2, 0xFF};
  const std::string body = "abcdefghijklmnopqrstuvwxyz012";
  stored.insert(stored.end(), body.begin(), body.end());
  stored.insert(stored.end(), {0x03, 0x00});
  auto r = decode(chain_of(Filter::Kind::Flate), stored, kMaxBound);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(text(*r), body);
}

// Streams compressed one after another, repeats among them, each as it
// would be alone: a repeat is served from the last one, never a stale one.
TEST(Flate, RepeatedStreamsEncodeAsAlone) {
  const std::string icon = "1 0.82 0 rg 0 0 0 RG 1.2 w 1 j 1 J\n10 2 m 10 9 l S\n";
  const std::string other = icon + "f\n";
  const std::string large(5000, 'q');
  for (const std::string* data : {&icon, &icon, &other, &icon, &large, &large, &icon}) {
    const Buffer encoded = encode_flate(as_bytes(*data));
    EXPECT_EQ(encoded, encode_flate(as_bytes(*data), 6)) << data->size();
    auto r = decode(chain_of(Filter::Kind::Flate), encoded, kMaxBound);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(text(*r), *data);
  }
  EXPECT_EQ(encode_flate(ByteSpan()), encode_flate(ByteSpan(), 6));
}

// The checksum is zlib's for every length around the vector chunks and the
// blocks between reductions, from any starting sum, on bytes that make the
// sums largest (all 255) and on mixed bytes.
TEST(Flate, ChecksumIsZlibs) {
  Buffer mixed(3 * 5552 + 40);
  for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
  const Buffer full(mixed.size(), 255);
  const Buffer* const samples[] = {&mixed, &full};
  for (const Buffer* bytes : samples) {
    for (std::size_t size : {0, 1, 15, 16, 17, 31, 33, 5551, 5552, 5553, 5568, 11104, 11120, 16696}) {
      for (std::uint32_t start : {1u, 0xfff0fff0u, 0x1234abcdu}) {
        const ByteSpan data(bytes->data(), size);
        EXPECT_EQ(detail::adler32(start, data), adler32_z(start, data.data(), data.size()))
            << size << " bytes of " << int((*bytes)[1]) << " from " << start;
      }
    }
  }
}

TEST(Flate, TruncatedDataGivesThePrefixOrTheError) {
  const std::string sample = sample_text();
  Buffer cut = encode_flate(as_bytes(sample));
  cut.resize(cut.size() / 2);
  const auto tolerant = decode_tolerant(chain_of(Filter::Kind::Flate), cut, kMaxBound);
  ASSERT_TRUE(tolerant.has_value());
  EXPECT_TRUE(tolerant->damaged);
  ASSERT_FALSE(tolerant->data.empty());
  EXPECT_LT(tolerant->data.size(), sample.size());
  EXPECT_EQ(text(tolerant->data), sample.substr(0, tolerant->data.size()));
  const auto strict = decode(chain_of(Filter::Kind::Flate), cut, kMaxBound);
  ASSERT_FALSE(strict.has_value());
  EXPECT_EQ(strict.error().display(), "FlateDecode: corrupt data: unexpected end of deflate data");
}

TEST(Flate, RefusesPresetDictionariesAndGarbage) {
  const Buffer preset = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01};
  auto r = decode_tolerant(chain_of(Filter::Kind::Flate), preset, kMaxBound);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->damaged);
  EXPECT_TRUE(r->data.empty());
  auto s = decode(chain_of(Filter::Kind::Flate), preset, kMaxBound);
  EXPECT_EQ(s.error().display(), "FlateDecode: corrupt data: zlib preset dictionary is not allowed in PDF");
  const Buffer garbage = {0xFF, 0xFF, 0xFF, 0xFF};
  s = decode(chain_of(Filter::Kind::Flate), garbage, kMaxBound);
  EXPECT_EQ(s.error().display(), "FlateDecode: corrupt data: deflate decompression error");
}

TEST(Flate, BoundIsExactAndHoldsForEveryStep) {
  const std::string data(5000, 'x');
  const Buffer z = encode_flate(as_bytes(data));
  EXPECT_TRUE(decode(chain_of(Filter::Kind::Flate), z, 5000).has_value());
  const auto over = decode_tolerant(chain_of(Filter::Kind::Flate), z, 4999);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().display(), "decoded output exceeds the limit of 4999 bytes");
  // The bound applies to each step, not to the sum.
  const Buffer twice = encode_flate(z);
  Chain two = {{Filter(Filter::Kind::Flate), {}}, {Filter(Filter::Kind::Flate), {}}};
  EXPECT_TRUE(decode(two, twice, 5000).has_value());
}

// Inflating a piece at a time hands on what inflating whole gives, or its
// partial output and the same error; the sink may stop it early.
TEST(Flate, InflatedInPiecesAsWhole) {
  std::string large;
  for (std::uint64_t i = 0; large.size() < (std::size_t{3} << 20); ++i) large += std::to_string(i * 7919) + " ";
  const std::string sample = sample_text();
  const Buffer zlib = encode_flate(as_bytes(sample));
  Buffer cut = zlib;
  cut.resize(cut.size() / 2);
  Buffer stored = {0x08, 0x1D, 0x00, 0xE2, 0xFF};
  stored.insert(stored.end(), 29, 'a');
  stored.insert(stored.end(), {0x03, 0x00});
  const Buffer preset = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01};
  const Buffer garbage = {0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    Buffer data;
    std::uint64_t bound;
  };
  const std::vector<Case> cases = {{zlib, kMaxBound},
                                   {raw_deflate(sample), kMaxBound},
                                   {encode_flate(as_bytes(large)), kMaxBound},
                                   {cut, kMaxBound},
                                   {stored, kMaxBound},
                                   {preset, kMaxBound},
                                   {garbage, kMaxBound},
                                   {zlib, sample.size()},
                                   {zlib, sample.size() - 1},
                                   {encode_flate(as_bytes(large)), large.size() - 1}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Buffer got;
    const auto each = flate::inflate_each(c.data, c.bound, [&](ByteSpan piece) {
      got.insert(got.end(), piece.begin(), piece.end());
      return true;
    });
    const auto whole = flate::inflate(c.data, c.bound);
    ASSERT_EQ(each.has_value(), whole.has_value()) << i;
    if (whole) {
      EXPECT_EQ(got, *whole) << i;
      continue;
    }
    EXPECT_EQ(each.error(), whole.error().error) << i;
    if (whole.error().error.kind() == FilterError::Kind::Corrupt) {
      EXPECT_EQ(got, whole.error().partial) << i;
    }
  }
  // Stopped after its first piece.
  std::size_t pieces = 0;
  EXPECT_TRUE(flate::inflate_each(encode_flate(as_bytes(large)), kMaxBound, [&](ByteSpan) { return ++pieces < 1; }));
  EXPECT_EQ(pieces, 1u);
}

TEST(Flate, LargeOutputIsCountedBeforeItIsKept) {
  // Past the direct limit the output is counted first and inflated again at
  // its size; a small limit takes that road here.
  constexpr std::uint64_t kLimit = 1 << 16;
  auto inflate = [](const Buffer& data, std::uint64_t bound) {
    return detail::inflate_raw_direct(ByteSpan(data).subspan(2), bound, kLimit);
  };
  const std::size_t size = (5u << 16) + 3;
  std::string big(size, 'a');
  big[size - 1] = 'z';
  const Buffer z = encode_flate(as_bytes(big));
  auto exact = inflate(z, size);
  ASSERT_TRUE(exact.has_value());
  ASSERT_EQ(exact->size(), size);
  EXPECT_EQ(exact->back(), 'z');
  EXPECT_EQ(inflate(z, size - 1).error().error, FilterError::too_large(size - 1));
  const Buffer cut(z.begin(), z.end() - 40);
  auto partial = inflate(cut, kMaxBound);
  ASSERT_FALSE(partial.has_value());
  EXPECT_EQ(partial.error().error.message(), "unexpected end of deflate data");
  EXPECT_GT(partial.error().partial.size(), kLimit);
  EXPECT_EQ(partial.error().partial.back(), 'a');
}

// zlib's own one-call compression at `level`.
Buffer zlib_compress(const Buffer& data, int level) {
  uLongf size = compressBound(data.size());
  Buffer out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), level), Z_OK);
  out.resize(size);
  return out;
}

TEST(Flate, EncodedInPartsIsOneZlibStream) {
  constexpr std::size_t kPart = 1 << 19;
  // A 16 KiB noise block repeated: only a compressor that sees the input
  // before its part finds the repeats across a part boundary.
  Buffer noise(1 << 14);
  std::uint32_t seed = 7;
  for (auto& b : noise) b = static_cast<std::uint8_t>((seed = seed * 1664525 + 1013904223) >> 24);
  auto repeated = [&](std::size_t size) {
    Buffer data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = noise[i % noise.size()];
    return data;
  };
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kPart, kPart + 1, 3 * kPart + 1000})
    for (const int level : {1, 4, 9}) {
      SCOPED_TRACE(testing::Message() << size << " bytes at level " << level);
      const Buffer data = repeated(size);
      const Buffer z = encode_flate(data, level);
      ASSERT_GE(z.size(), 6u);
      EXPECT_EQ(z[0], 0x78);
      EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0);
      EXPECT_EQ(z[1] >> 6, level == 1 ? 0 : level == 4 ? 1 : 3);
      // zlib checks the Adler-32 of the whole data.
      Buffer back(size + 1);
      uLongf back_size = back.size();
      ASSERT_EQ(uncompress(back.data(), &back_size, z.data(), z.size()), Z_OK);
      back.resize(back_size);
      EXPECT_EQ(back, data);
      EXPECT_EQ(decode(chain_of(Filter::Kind::Flate), z, kMaxBound).value(), data);
      // Parts cost no more than a few bytes each over one stream.
      EXPECT_LE(z.size(), zlib_compress(data, level).size() + 16 * (size / kPart + 1));
    }
  // Without a level: zlib's own bytes at level 6, in one part.
  const Buffer big = repeated(3 * kPart);
  EXPECT_EQ(encode_flate(big), zlib_compress(big, 6));
}

// Raw Deflate bytes of the data cut into parts of `part` bytes, each
// compressed by zlib alone, primed with the 32 KiB before it.
Buffer zlib_parts(const Buffer& data, std::size_t part, int level) {
  Buffer out;
  for (std::size_t from = 0; from == 0 || from < data.size(); from += part) {
    const std::size_t size = std::min(part, data.size() - from);
    const bool last = from + size == data.size();
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    const std::size_t window = std::min<std::size_t>(from, 32768);
    if (window > 0) deflateSetDictionary(&z, data.data() + from - window, static_cast<uInt>(window));
    Buffer piece(deflateBound(&z, size) + 16);
    z.next_in = const_cast<Bytef*>(data.data() + from);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    EXPECT_NE(deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH), Z_STREAM_ERROR);
    out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(piece.size() - z.avail_out));
    deflateEnd(&z);
  }
  return out;
}

TEST(Flate, PartsGiveZlibsBytesWhateverTheThreads) {
  // Runs, repeats across part boundaries and noise; parts on one thread
  // follow each other in one compressor, on several each run starts afresh.
  constexpr std::size_t kPart = 1 << 19;
  Buffer data(5 * kPart + 999);
  std::uint32_t seed = 3;
  for (std::size_t i = 0; i < data.size(); ++i) {
    seed = seed * 1664525 + 1013904223;
    data[i] = i % 70'000 < 20'000   ? 0xFF
              : i % 70'000 < 50'000 ? static_cast<std::uint8_t>(seed >> 24)
                                    : static_cast<std::uint8_t>(i % 8191 % 253);
  }
  for (const int level : {1, 6, 9}) {
    const Buffer expected = zlib_parts(data, kPart, level);
    for (const std::size_t threads : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
      SCOPED_TRACE(testing::Message() << "level " << level << " on " << threads << " threads");
      limit_flate_threads(threads);
      const Buffer z = encode_flate(data, level);
      ASSERT_GT(z.size(), 6u);
      EXPECT_TRUE(std::equal(z.begin() + 2, z.end() - 4, expected.begin(), expected.end()));
    }
  }
  limit_flate_threads(0);
}

TEST(Flate, PartsWrittenInPiecesGiveTheBytesOfWholeParts) {
  // Runs, repeats across part boundaries and noise, in three parts.
  Buffer data(3 * 100'000 + 17);
  std::uint32_t seed = 11;
  for (std::size_t i = 0; i < data.size(); ++i) {
    seed = seed * 1664525 + 1013904223;
    data[i] = i % 5000 < 3000   ? 0xFF
              : i % 5000 < 4000 ? static_cast<std::uint8_t>(seed >> 24)
                                : static_cast<std::uint8_t>(i % 251);
  }
  const std::size_t part = 100'000;
  const std::size_t count = (data.size() + part - 1) / part;
  auto bounds = [&](std::size_t i) {
    const std::size_t from = i * part;
    return std::pair{from, std::min(data.size(), from + part)};
  };
  for (const int level : {1, 6, 9}) {
    const Buffer whole = encode_flate_parts(count, level, [&](std::size_t i, FlateScratch&) {
      const auto [from, to] = bounds(i);
      const std::size_t window = std::min<std::size_t>(from, 40'000);
      return FlatePart{ByteSpan(data).subspan(from - window, window), ByteSpan(data).subspan(from, to - from)};
    });
    for (const std::size_t piece : {std::size_t{1}, std::size_t{100}, std::size_t{4096}, std::size_t{65'539}}) {
      SCOPED_TRACE(testing::Message() << "level " << level << ", pieces of " << piece);
      const Buffer pieces = encode_flate_pieces(count, level, [&](std::size_t i, FlateScratch&, FlateWriter& out) {
        const auto [from, to] = bounds(i);
        // The window given in two pieces too: only its last 32 KiB count.
        out.window(ByteSpan(data).subspan(0, from));
        for (std::size_t at = from; at < to; at += piece)
          out.write(ByteSpan(data).subspan(at, std::min(piece, to - at)));
      });
      EXPECT_EQ(pieces, whole);
    }
  }
}

TEST(Flate, APartEqualToAnEarlierOneTakesItsBytesWithoutBeingMade) {
  // Parts of 64 KiB: noise, then blank parts; more noise, blank parts again.
  // A blank part after a blank part has the window and the bytes of the
  // first such part; the last part is made even when named a repeat.
  constexpr std::size_t kPart = 1 << 16;
  Buffer data(8 * kPart, 0xFF);
  std::uint32_t seed = 5;
  for (const std::size_t noisy : {0, 4})
    for (std::size_t i = noisy * kPart; i < (noisy + 1) * kPart; ++i)
      data[i] = static_cast<std::uint8_t>((seed = seed * 1664525 + 1013904223) >> 24);
  const std::vector<std::size_t> same_as = {0, 1, 2, 2, 4, 5, 2, 2};
  for (const int level : {4, 6, 9}) {
    const Buffer expected = zlib_parts(data, kPart, level);
    for (const std::size_t threads : {std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(testing::Message() << "level " << level << " on " << threads << " threads");
      limit_flate_threads(threads);
      std::mutex made_mutex;
      std::vector<std::size_t> made;
      const Buffer z = encode_flate_pieces(
          8, level,
          [&](std::size_t i, FlateScratch&, FlateWriter& out) {
            {
              std::lock_guard lock(made_mutex);
              made.push_back(i);
            }
            out.window(ByteSpan(data).subspan(0, i * kPart));
            out.write(ByteSpan(data).subspan(i * kPart, kPart));
          },
          same_as);
      ASSERT_GT(z.size(), 6u);
      EXPECT_TRUE(std::equal(z.begin() + 2, z.end() - 4, expected.begin(), expected.end()));
      Buffer back(data.size() + 1);
      uLongf back_size = back.size();
      ASSERT_EQ(uncompress(back.data(), &back_size, z.data(), z.size()), Z_OK);
      EXPECT_EQ(back_size, data.size());
      std::ranges::sort(made);
      EXPECT_EQ(made, (std::vector<std::size_t>{0, 1, 2, 4, 5, 7}));
    }
  }
  limit_flate_threads(0);
}

TEST(Chains, RefuseForeignFiltersBeforeAnyWork) {
  EXPECT_EQ(text(decode({}, as_bytes("as is"), 1).value()), "as is");
  Chain chain = {{Filter(Filter::Kind::ASCII85), {}}, {Filter(Filter::Kind::DCT), {}}};
  auto r = decode_tolerant(chain, as_bytes("not even ascii85 \x01"), kMaxBound);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "unsupported filter: DCTDecode");
  chain = {{Filter::from_name("flatedecode"), {}}};
  EXPECT_EQ(decode(chain, as_bytes(""), kMaxBound).error().display(), "unsupported filter: flatedecode");
  // Tolerant mode hands a damaged step's partial output on.
  chain = {{Filter(Filter::Kind::ASCIIHex), {}}, {Filter(Filter::Kind::ASCII85), {}}};
  auto t = decode_tolerant(chain, as_bytes("7a7aX"), kMaxBound);  // "zz", then X
  ASSERT_TRUE(t.has_value());
  EXPECT_TRUE(t->damaged);
  EXPECT_EQ(t->data, Buffer(8, 0));
}

Params png_params(std::int64_t columns, std::int64_t colors = 1, std::int64_t bpc = 8) {
  Params p;
  p.predictor = 12;
  p.columns = columns;
  p.colors = colors;
  p.bits_per_component = bpc;
  return p;
}

TEST(Flate, AnExpectedSizeIsOnlyAHint) {
  // With a small direct limit, every expectation (exact, short, long, past
  // the bound, none) gives the bytes and the errors of the counted road.
  constexpr std::uint64_t kLimit = 1 << 16;
  const std::size_t size = (5u << 16) + 3;
  std::string big(size, 'a');
  big[size - 1] = 'z';
  const Buffer z = encode_flate(as_bytes(big));
  const ByteSpan raw = ByteSpan(z).subspan(2);
  const Buffer cut(raw.begin(), raw.end() - 40);
  for (const std::uint64_t expect :
       {std::uint64_t{0}, std::uint64_t{size}, std::uint64_t{size / 2}, std::uint64_t{size * 3}, kMaxBound * 2}) {
    SCOPED_TRACE(expect);
    auto whole = detail::inflate_raw_direct(raw, kMaxBound, kLimit, expect);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), size);
    EXPECT_EQ(whole->back(), 'z');
    EXPECT_EQ(detail::inflate_raw_direct(raw, size - 1, kLimit, expect).error().error,
              FilterError::too_large(size - 1));
    auto partial = detail::inflate_raw_direct(cut, kMaxBound, kLimit, expect);
    ASSERT_FALSE(partial.has_value());
    EXPECT_EQ(partial.error().error.message(), "unexpected end of deflate data");
    EXPECT_EQ(partial.error().partial.back(), 'a');
  }
  // Through a chain, the hint is the predictor's output: PNG rows of 3 bytes
  // and a tag each.
  const Buffer rows = {0, 1, 2, 3, 1, 1, 1, 1, 2, 1, 1, 1};
  const Buffer png = encode_flate(rows);
  for (const std::uint64_t expect : {std::uint64_t{0}, std::uint64_t{9}, std::uint64_t{4}, std::uint64_t{1000}}) {
    auto r = decode_tolerant(chain_of(Filter::Kind::Flate, png_params(3)), png, kMaxBound, expect);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->data, (Buffer{1, 2, 3, 1, 2, 3, 2, 3, 4}));
  }
}

TEST(Predictors, PngRowsDecode) {
  struct Case {
    Buffer input;
    Params params;
    Buffer output;
  };
  const Case cases[] = {
      // None, Sub, Up rows of 3 one-byte pixels.
      {{0, 1, 2, 3, 1, 1, 1, 1, 2, 1, 1, 1}, png_params(3), {1, 2, 3, 1, 2, 3, 2, 3, 4}},
      // Average: first row over a zero row, second row over the first.
      {{3, 10, 10, 3, 4, 4}, png_params(2), {10, 15, 9, 16}},
      // Paeth with two bytes per pixel (2 colours).
      {{0, 10, 20, 30, 40, 4, 1, 1, 1, 1}, png_params(2, 2), {10, 20, 30, 40, 11, 21, 31, 41}},
      // A short last row is decoded as far as it goes.
      {{0, 1, 2, 3, 2, 5}, png_params(3), {1, 2, 3, 6}},
      // Predictor 1 ignores the other parameters.
      {{9, 9},
       [] {
         Params p;
         p.bits_per_component = 3;
         return p;
       }(),
       {9, 9}},
  };
  for (const auto& c : cases) {
    auto r = predictor::decode(c.params, c.input, "FlateDecode");
    ASSERT_TRUE(r.has_value()) << r.error().error.display();
    EXPECT_EQ(*r, c.output);
  }
}

TEST(Predictors, TiffAddsTheSampleBefore) {
  Params p;
  p.predictor = 2;
  p.columns = 3;
  EXPECT_EQ(predictor::decode(p, {1, 1, 1, 5, 5}, "LZWDecode").value(), (Buffer{1, 2, 3, 5, 10}));
  p.colors = 1;
  p.bits_per_component = 16;
  p.columns = 2;
  EXPECT_EQ(predictor::decode(p, {0x00, 0xFF, 0x00, 0x02}, "LZWDecode").value(), (Buffer{0x00, 0xFF, 0x01, 0x01}));
  p.bits_per_component = 1;
  p.columns = 8;
  // Bits 1 0 0 0 0 0 0 0 become 1 1 1 1 1 1 1 1.
  EXPECT_EQ(predictor::decode(p, {0x80}, "LZWDecode").value(), (Buffer{0xFF}));
}

TEST(Predictors, BadParametersAndRowTypes) {
  struct Case {
    Params params;
    std::string error;
  };
  Params bad_predictor;
  bad_predictor.predictor = 7;
  Params tiff3;
  tiff3.predictor = 2;
  tiff3.bits_per_component = 3;
  const Case cases[] = {
      {bad_predictor, "FlateDecode: corrupt data: invalid Predictor 7"},
      {tiff3, "FlateDecode: corrupt data: invalid BitsPerComponent 3"},
      {png_params(1, 0), "FlateDecode: corrupt data: invalid Colors 0"},
      {png_params(0), "FlateDecode: corrupt data: invalid Columns 0"},
      {png_params(std::int64_t{1} << 62, 255, 16), "FlateDecode: corrupt data: Columns 4611686018427387904 too large"},
  };
  for (const auto& c : cases) {
    auto r = predictor::decode(c.params, {0, 1}, "FlateDecode");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().error.display(), c.error);
    EXPECT_TRUE(r.error().partial.empty());
  }
  // A row tag of 5 stops at that row.
  const Buffer rows = {0, 1, 2, 5, 3, 4};
  const Buffer z = encode_flate(rows);
  Chain chain = {{Filter(Filter::Kind::Flate), png_params(2)}};
  EXPECT_EQ(decode(chain, z, kMaxBound).error().display(), "FlateDecode: corrupt data: invalid PNG filter type 5");
  EXPECT_EQ(decode_tolerant(chain, z, kMaxBound)->data, (Buffer{1, 2}));
  // Tolerant decoding with wrong parameters gives nothing.
  chain = {{Filter(Filter::Kind::Flate), png_params(0)}};
  auto t = decode_tolerant(chain, z, kMaxBound);
  ASSERT_TRUE(t.has_value());
  EXPECT_TRUE(t->data.empty());
}

}  // namespace
}  // namespace tavrel::filters
