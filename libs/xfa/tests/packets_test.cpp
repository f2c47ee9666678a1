// Reading the XFA packets of small PDF files the tests write, and the text
// encodings of single packets.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "cos/document.h"
#include "cos/writer.h"
#include "platform/text.h"
#include "test_files.h"
#include "xfa/packets.h"

namespace tavrel::xfa::packets {
namespace {

using cos::Array;
using cos::Dict;
using cos::Object;
using cos::ObjRef;
using Kind = PacketEncoding::Kind;

// A new document built by `build` (which may change the catalog), written
// and read back.
cos::Document written(const std::function<void(cos::Document&, Dict& catalog)>& build) {
  cos::Document doc = cos::Document::new_empty();
  // Object 2 holds the catalog of a new empty document. It is copied out so that build can add
  // objects to the document while it edits the catalog.
  Dict catalog = *doc.get(2)->as_dict();
  build(doc, catalog);
  // The catalog goes back under its old number, so the trailer's reference to it still leads to
  // the changed dictionary.
  doc.set(2, 0, Object(std::move(catalog)));
  return testing::reread(doc);
}

// PDF streams have to be indirect objects, so the stream is added to the document and the caller
// gets a reference to put into an array or dictionary.
Object stream(cos::Document& doc, std::string_view data) {
  return Object(ObjRef{doc.add(Object(cos::Stream::flate(Dict{}, data))), 0});
}

// The bytes are stored as given, with no compression. This lets a case write UTF-16 byte by byte,
// or name a filter in the dictionary that does not fit the data.
Object raw_stream(cos::Document& doc, const cos::Buffer& data, Dict dict = {}) {
  return Object(ObjRef{doc.add(Object(cos::Stream::from_raw(std::move(dict), data))), 0});
}

Object text(std::string_view s) { return Object(cos::PdfString(std::string(s))); }

// An AcroForm (indirect) with the XFA value made by `xfa`, and more entries.
std::function<void(cos::Document&, Dict&)> form(const std::function<Object(cos::Document&)>& xfa, Dict more = {}) {
  // The captures are copies because the returned function runs after the parameters of form are
  // gone. A caller's own lambda that captures by reference must still keep its variables alive
  // until then.
  return [=](cos::Document& doc, Dict& catalog) {
    // The captured dictionary is const inside the lambda, so a fresh copy takes the XFA entry.
    Dict acroform = more;
    acroform.set("XFA", xfa(doc));
    catalog.set("AcroForm", Object(ObjRef{doc.add(std::move(acroform)), 0}));
  };
}

// What read_packets gives, as one line.
std::string read(const cos::Document& doc) {
  // The result has three outcomes: an error, success without any XFA, and success with packets. An
  // empty xml text belongs to the third, so "absent" and "xml []" are different answers.
  const auto r = read_packets(doc);
  if (!r) return "error: " + r.error().display();
  if (!*r) return "absent";
  return "xml [" + (*r)->xml + "] rendering " + ((*r)->needs_rendering ? "1" : "0") + " fields " +
         ((*r)->has_fields ? "1" : "0");
}

// Each case writes a whole document and reads it back, so the packets pass through the PDF writer
// and reader before read_packets sees them.
TEST(XfaPackets, ReadingTheXfaEntry) {
  const std::string tmpl = "<template/>";
  struct Case {
    std::string what;
    std::function<void(cos::Document&, Dict&)> build;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"an unnamed stream, template and datasets", form([](cos::Document& d) {
         // The leading stream has no name before it and is still taken. Streams are joined in
         // array order, with a line feed after each one.
         return Object(Array{stream(d, "<xdp>"), text("template"), stream(d, "<template/>"), text("datasets"),
                             stream(d, "<datasets/>")});
       }),
       "xml [<xdp>\n<template/>\n<datasets/>\n] rendering 0 fields 0"},
      {"a trailing name", form([](cos::Document& d) {
         // A name with no stream after it contributes nothing, not even a line feed.
         return Object(Array{text("template"), stream(d, "<template/>"), text("postamble")});
       }),
       "xml [<template/>\n] rendering 0 fields 0"},
      {"elements that are no streams", form([](cos::Document& d) {
         // The number, the null and the name object are passed over. "config" is followed by no
         // stream directly, yet the later "<a/>" is still read.
         return Object(Array{Object(5), Object(), text("config"), Object(cos::Name("x")), stream(d, "<a/>"),
                             text("template"), stream(d, "<template/>")});
       }),
       "xml [<a/>\n<template/>\n] rendering 0 fields 0"},
      {"an indirect array and an empty packet", form([](cos::Document& d) {
         // An empty stream still leaves its line feed, hence the text starting with one. The
         // unclosed "<template>" is passed on as it is, since the packets are joined here and not
         // parsed as XML.
         return Object(ObjRef{d.add(Object(Array{stream(d, ""), text("template"), stream(d, "<template>")})), 0});
       }),
       "xml [\n<template>\n] rendering 0 fields 0"},
      {"packets without a template", form([](cos::Document& d) {
         // Nothing in this array mentions a template, so the xml text is empty. The XFA entry
         // still exists, and the answer is therefore not "absent".
         return Object(Array{text("datasets"), stream(d, "<datasets/>")});
       }),
       "xml [] rendering 0 fields 0"},
      {"a single stream with a template",
       form([](cos::Document& d) { return stream(d, "<xdp><template/></xdp>"); },
            Dict{{"NeedsRendering", Object(true)}}),
       "xml [<xdp><template/></xdp>] rendering 1 fields 0"},
      {"a single stream without one", form([](cos::Document& d) { return stream(d, "<xdp><config/></xdp>"); }),
       "xml [] rendering 0 fields 0"},
      {"an XFA value of another kind", form([](cos::Document&) { return Object(7); }), "xml [] rendering 0 fields 0"},
      {"NeedsRendering false in the catalog wins",
       [=](cos::Document& d, Dict& catalog) {
         // form returns a function, which is called at once so that the case can go on to edit the
         // same catalog. The catalog's false then overrides the true in the form.
         form([=](cos::Document& d) { return stream(d, tmpl); }, Dict{{"NeedsRendering", Object(true)}})(d, catalog);
         catalog.set("NeedsRendering", Object(false));
       },
       "xml [<template/>] rendering 0 fields 0"},
      {"NeedsRendering of another kind in the catalog, indirect in the form",
       [=](cos::Document& d, Dict& catalog) {
         // The catalog's value is a name object and no boolean, so it is ignored and the form's
         // entry decides. That entry is a reference, which has to be followed to reach true.
         const Object flag(ObjRef{d.add(Object(true)), 0});
         form([=](cos::Document& d) { return stream(d, tmpl); }, Dict{{"NeedsRendering", flag}})(d, catalog);
         catalog.set("NeedsRendering", Object::name("true"));
       },
       "xml [<template/>] rendering 1 fields 0"},
      {"empty Fields", form([=](cos::Document& d) { return stream(d, tmpl); }, Dict{{"Fields", Object(Array{})}}),
       "xml [<template/>] rendering 0 fields 0"},
      {"Fields with a field",
       [=](cos::Document& d, Dict& catalog) {
         // Both the Fields array and the field in it are indirect, so the array must be resolved
         // before its length can be looked at.
         const Object fields(ObjRef{d.add(Object(Array{Object(ObjRef{d.add(Dict{{"T", text("a")}}), 0})})), 0});
         form([=](cos::Document& d) { return stream(d, tmpl); }, Dict{{"Fields", fields}})(d, catalog);
       },
       "xml [<template/>] rendering 0 fields 1"},
      {"a direct AcroForm",
       [=](cos::Document& d, Dict& catalog) {
         // The form sits in the catalog itself with no reference. Its Fields array holds a mere
         // number and still counts as having fields, so the elements are not checked for being
         // dictionaries.
         catalog.set("AcroForm", Object(Dict{{"XFA", stream(d, tmpl)}, {"Fields", Object(Array{Object(1)})}}));
       },
       "xml [<template/>] rendering 0 fields 1"},
      {"no AcroForm", [](cos::Document&, Dict&) {}, "absent"},
      {"an AcroForm without XFA", [](cos::Document&, Dict& catalog) { catalog.set("AcroForm", Object(Dict{})); },
       "absent"},
      {"an AcroForm that is no dictionary",
       [](cos::Document&, Dict& catalog) { catalog.set("AcroForm", Object(Array{})); }, "absent"},
      {"a broken UTF-16 packet", form([](cos::Document& d) {
         // After the little-endian mark and the template tag come a lone high surrogate, the
         // letter "A" and half a unit. The surrogate becomes U+FFFD, "A" survives and the odd last
         // byte is dropped. In the expected text the literal is split before "A", which would
         // otherwise be read as another hex digit of the escape.
         cos::Buffer b = {0xFF, 0xFE};
         for (char c : std::string_view("<template>")) b.insert(b.end(), {static_cast<std::uint8_t>(c), 0});
         b.insert(b.end(), {0x00, 0xD8, 0x41, 0x00, 0x42});
         return raw_stream(d, b);
       }),
       "xml [<template>\xEF\xBF\xBD"
       "A] rendering 0 fields 0"},
      {"a UTF-16 big-endian packet without a mark", form([](cos::Document& d) {
         // With no mark, the zero byte before "<" gives the byte order away. The closing unit
         // 0xDC00 is a low surrogate without its partner and becomes U+FFFD.
         cos::Buffer b;
         for (char c : std::string_view("<template/>")) b.insert(b.end(), {0, static_cast<std::uint8_t>(c)});
         b.insert(b.end(), {0xDC, 0x00});
         return raw_stream(d, b);
       }),
       "xml [<template/>\xEF\xBF\xBD] rendering 0 fields 0"},
      {"broken UTF-8 after a mark", form([](cos::Document& d) { return stream(d, "\xEF\xBB\xBF<template>\xFF\xC3"); }),
       "xml [<template>\xEF\xBF\xBD\xEF\xBF\xBD] rendering 0 fields 0"},
      {"a packet whose filter cannot be decoded", form([](cos::Document& d) {
         // Broken text is repaired, but a stream that cannot be decoded at all fails the whole
         // read, with the filter's name in the message.
         return Object(
             Array{text("template"), raw_stream(d, cos::Buffer{1, 2}, Dict{{"Filter", Object::name("Bogus")}})});
       }),
       "error: stream data could not be decoded: unsupported filter: Bogus"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(written(c.build)), c.expected) << c.what;
}

TEST(XfaPackets, RootThatIsNoReference) {
  cos::Document doc = written(form([](cos::Document& d) { return stream(d, "<template/>"); }));
  // The trailer now holds the catalog dictionary itself in place of a reference. Its content is
  // unchanged, so only the missing reference can explain the answer "absent".
  doc.trailer_mut().set("Root", Object(*doc.get(doc.root()->num)));
  EXPECT_EQ(read(doc), "absent");
  // A trailer with no Root gives the same answer, and no error.
  doc.trailer_mut().remove("Root");
  EXPECT_EQ(read(doc), "absent");
}

TEST(XfaPackets, AtMost64MiBInAll) {
  // This is 33 MiB, so one packet stays below the limit and two, at 66 MiB, pass it. The cap thus
  // applies to the sum of the packets, and to their decoded size, as the repeated letter
  // compresses to very little.
  const std::string big(33u << 20, 'a');
  const cos::Document two = written(form([&](cos::Document& d) {
    return Object(Array{text("template"), stream(d, "<template>" + big), text("datasets"), stream(d, big)});
  }));
  EXPECT_EQ(read(two), "error: the XFA packets are larger than 64 MB");

  // A single stream of 66 MiB fails too, but with an error of kind Cos.
  const cos::Document one = written(form([&](cos::Document& d) { return stream(d, big + big); }));
  const auto r = read_packets(one);
  // The error may be read only from a failed result, so a success has to end the test here.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), XfaError::Kind::Cos);
}

std::string hex(std::span<const std::uint8_t> b) {
  std::string out;
  for (std::uint8_t v : b) out += fmt::format("{:02X} ", v);
  return out;
}

// decode is strict where read_packets repairs: broken input gives no result here, and no U+FFFD.
// What it does accept, encode can write back with the same encoding.
TEST(XfaPackets, DecodeAndEncode) {
  struct Decoded {
    std::vector<std::uint8_t> bytes;
    // Absence means that decode must refuse the bytes; the encoding of such a row is not compared.
    std::optional<std::string> text;
    PacketEncoding encoding;
  };
  // In the surrogate row, D83D and DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four
  // bytes in UTF-8. Only one mark is removed, so a second one stays in the text. The refused rows
  // hold an odd byte count, a surrogate without its partner, or incomplete or invalid UTF-8.
  const std::vector<Decoded> decoded = {
      {{}, "", {Kind::Utf8, false}},
      {{0x3C, 0x00, 0x61, 0x00}, "<a", {Kind::Utf16Le, false}},
      {{0x00, 0x3C, 0x00, 0x61}, "<a", {Kind::Utf16Be, false}},
      {{0xFF, 0xFE, 0x3C, 0x00}, "<", {Kind::Utf16Le, true}},
      {{0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80", {Kind::Utf16Be, true}},
      {{0xEF, 0xBB, 0xBF}, "", {Kind::Utf8, true}},
      {{0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF}, "\xEF\xBB\xBF", {Kind::Utf8, true}},
      {{0x61}, "a", {Kind::Utf8, false}},
      {{0xC3, 0xA9, 0x00}, std::string("\xC3\xA9\0", 3), {Kind::Utf8, false}},
      {{0xFE, 0xFF, 0x00}, std::nullopt, {}},
      {{0xFE, 0xFF, 0xD8, 0x00}, std::nullopt, {}},
      {{0xFF, 0xFE, 0x00, 0xDC}, std::nullopt, {}},
      {{0x3C, 0x00, 0x61}, std::nullopt, {}},
      {{0xFE}, std::nullopt, {}},
      {{0xEF, 0xBB}, std::nullopt, {}},
      {{0x3C, 0xFF}, std::nullopt, {}},
  };
  for (const Decoded& c : decoded) {
    const auto r = decode(c.bytes);
    EXPECT_EQ(r.has_value(), c.text.has_value()) << hex(c.bytes);
    // A refused input has nothing to compare, and a mismatch was already reported by the line
    // above; going on would dereference an empty value.
    if (!r || !c.text) continue;
    EXPECT_EQ(r->first, *c.text) << hex(c.bytes);
    EXPECT_EQ(r->second, c.encoding) << hex(c.bytes);
  }

  struct Encoded {
    std::string text;
    PacketEncoding encoding;
    std::vector<std::uint8_t> bytes;
  };
  // The fourth row is the reverse of the surrogate example: U+1F600 becomes 3D D8 00 DE, low byte
  // first, and U+00E9 becomes E9 00. Empty text with a mark gives the mark alone.
  const std::vector<Encoded> encoded = {
      {"abc", {Kind::Utf16Be, true}, {0xFE, 0xFF, 0x00, 0x61, 0x00, 0x62, 0x00, 0x63}},
      {"abc", {Kind::Utf8, true}, {0xEF, 0xBB, 0xBF, 0x61, 0x62, 0x63}},
      {"abc", {Kind::Utf8, false}, {0x61, 0x62, 0x63}},
      {"\xF0\x9F\x98\x80\xC3\xA9", {Kind::Utf16Le, false}, {0x3D, 0xD8, 0x00, 0xDE, 0xE9, 0x00}},
      {"", {Kind::Utf16Le, true}, {0xFF, 0xFE}},
  };
  for (const Encoded& c : encoded) EXPECT_EQ(encode(c.text, c.encoding), c.bytes) << c.text;
}

// Bytes of random text in an encoding, written here without encode.
std::vector<std::uint8_t> random_packet(std::mt19937& rng, PacketEncoding enc) {
  // Kinds 0 to 3 have a case of their own and the other six fall to the default, so about six in
  // ten characters are ASCII.
  std::uniform_int_distribution<int> length(0, 24), kind(0, 9);
  std::vector<char32_t> text;
  // Without a mark, UTF-16 is recognised by its first "<".
  if (enc.kind != Kind::Utf8 && !enc.bom) text.push_back(U'<');
  for (int i = 0, n = length(rng); i < n; ++i) {
    // The cases follow the UTF-8 lengths: two bytes, three, three and four. The three-byte range
    // is split to leave out 0xD800 to 0xDFFF, which are surrogates and no characters.
    switch (kind(rng)) {
      case 0: text.push_back(std::uniform_int_distribution<char32_t>(0x80, 0x7FF)(rng)); break;
      case 1: text.push_back(std::uniform_int_distribution<char32_t>(0x800, 0xD7FF)(rng)); break;
      case 2: text.push_back(std::uniform_int_distribution<char32_t>(0xE000, 0xFFFF)(rng)); break;
      case 3: text.push_back(std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(rng)); break;
      default: text.push_back(std::uniform_int_distribution<char32_t>(0, 0x7F)(rng)); break;
    }
  }
  std::vector<std::uint8_t> out;
  // Writes one 16-bit unit in the byte order of the encoding; the casts keep the low eight bits of
  // each half.
  auto unit = [&](char32_t u) {
    if (enc.kind == Kind::Utf16Be)
      out.insert(out.end(), {static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)});
    else
      out.insert(out.end(), {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)});
  };
  if (enc.kind == Kind::Utf8) {
    std::string s = enc.bom ? "\xEF\xBB\xBF" : "";
    for (char32_t c : text) platform::append_utf8(s, c);
    out.assign(s.begin(), s.end());
  } else {
    // The mark is an ordinary unit, so it comes out as FE FF or FF FE according to the byte order.
    if (enc.bom) unit(0xFEFF);
    for (char32_t c : text) {
      // Characters past 0xFFFF need two units. For U+1F600 the rest is 0xF600; its upper bits give
      // 0xD800 + 0x3D = 0xD83D and its lower ten 0xDC00 + 0x200 = 0xDE00.
      if (c >= 0x10000) {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        unit(c);
      }
    }
  }
  return out;
}

TEST(XfaPackets, EncodeGivesBackWhatDecodeAccepts) {
  // The seed is fixed, so a failure comes back with the same bytes on the next run.
  std::mt19937 rng(61);
  const PacketEncoding encodings[] = {{Kind::Utf8, false},   {Kind::Utf8, true},     {Kind::Utf16Le, false},
                                      {Kind::Utf16Le, true}, {Kind::Utf16Be, false}, {Kind::Utf16Be, true}};
  // Counts are kept under the encoding that decode reports, which need not be the one the bytes
  // were made for once a byte has been changed.
  std::map<std::pair<Kind, bool>, int> accepted;
  for (int round = 0; round < 1'000'000; ++round) {
    std::vector<std::uint8_t> bytes = random_packet(rng, encodings[round % 6]);
    // Every other string gets one random byte changed, which decode mostly refuses.
    if (round % 2 && !bytes.empty())
      bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng)] =
          static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng));
    const auto d = decode(bytes);
    // The round trip is promised only for accepted input, so refused bytes are passed over and not
    // counted.
    if (!d) continue;
    ASSERT_EQ(encode(d->first, d->second), bytes) << hex(bytes);
    ASSERT_TRUE(platform::is_valid_utf8(d->first)) << hex(bytes);
    // The loop ends early once all six encodings have 10,000 accepted strings. The size has to be
    // checked as well, because all_of looks only at the encodings seen so far. Testing the count
    // just raised comes first and avoids most scans of the map.
    if (++accepted[{d->second.kind, d->second.bom}] >= 10'000 && accepted.size() == 6 &&
        std::all_of(accepted.begin(), accepted.end(), [](const auto& a) { return a.second >= 10'000; }))
      break;
  }
  // If the rounds run out first, this reports the encoding that fell short; one never seen is
  // created with count 0. The extra parentheses keep the macro from splitting its argument at the
  // comma inside the braces.
  for (const PacketEncoding& e : encodings)
    EXPECT_GE((accepted[{e.kind, e.bom}]), 10'000) << static_cast<int>(e.kind) << " " << e.bom;
}

}  // namespace
}  // namespace tavrel::xfa::packets
