/*
 * Checks the value types of cos: how objects compare, clone and move, how dictionaries order their
 * entries and read integers, how byte ranges and strings behave at their edges, and how references
 * and errors print. The tests build their values in memory and share no state, so they can run in
 * any order. Where a check could pass for the wrong reason, a check before it rules that out, as
 * when two streams are first shown to have different buffers and then compared by content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cos/object.h"

namespace tavrel::cos {
namespace {

TEST(Object, EqualityFollowsVariantAndValue) {
  // The kind is compared before the number: an integer 1 and a real 1.0 differ, though C++ itself
  // would call them equal.
  EXPECT_NE(Object(1), Object(1.0));
  const Object nan(std::numeric_limits<double>::quiet_NaN());
  // Reals compare as IEEE doubles, so a NaN differs even from its own clone, while the next line
  // takes 0.0 and -0.0 as equal.
  EXPECT_NE(nan, nan.clone());
  EXPECT_EQ(Object(0.0), Object(-0.0));
  // The second argument marks a string written in hex. It is part of the value, so equal bytes
  // alone do not make two strings equal.
  EXPECT_NE(Object::string("A"), Object::string("A", true));
  EXPECT_EQ(Object::name("A"), Object::name("A"));
  EXPECT_NE(Object(Array{Object(1)}), Object(Array{Object(1), Object(2)}));

  Dict ab{{"A", Object(1)}, {"B", Object(2)}};
  Dict ba{{"B", Object(2)}, {"A", Object(1)}};
  // Entry order counts in a dictionary's equality: the same two pairs in another order make a
  // different object.
  EXPECT_NE(Object(ab), Object(ba));
  EXPECT_EQ(Object(ab), Object(ab.entries().empty() ? Dict{} : ab));
  EXPECT_EQ(Object(ObjRef{12, 0}), Object(ObjRef{12, 0}));
  EXPECT_NE(Object(ObjRef{12, 0}), Object(ObjRef{12, 1}));
}

TEST(Object, StreamsCompareDataByContent) {
  Stream a{Dict{{"Length", Object(3)}}, Bytes::owned(std::string_view("abc"))};
  Stream b{Dict{{"Length", Object(3)}}, Bytes::owned(std::string_view("abc"))};
  // The two buffers are separate allocations, so the equality below can only come from comparing
  // the bytes.
  EXPECT_NE(a.data.buffer, b.data.buffer);
  EXPECT_EQ(Object(a), Object(b));
  b.data = Bytes::owned(std::string_view("abd"));
  EXPECT_NE(Object(a), Object(b));
}

TEST(Object, CloneSharesStreamDataOnly) {
  Object original(Stream{Dict{{"K", Object(1)}}, Bytes::owned(std::string_view("data"))});
  Object copy = original.clone();
  // This compares the buffer pointers, so a clone that copied the bytes would fail here.
  EXPECT_EQ(copy.as_stream()->data.buffer, original.as_stream()->data.buffer);
  copy.as_stream_mut()->dict.set("K", Object(2));
  EXPECT_EQ(*original.as_stream()->dict.integer("K"), 1);
  EXPECT_EQ(*copy.as_stream()->dict.integer("K"), 2);
}

// A stream is held apart from its value, so that every other value stays
// small; moving the value leaves a stream that reads as empty, never a
// dangling one.
TEST(Object, StreamsAreHeldApartAndMoveCleanly) {
  EXPECT_LE(sizeof(Object), 48u);
  Object original(Stream{Dict{{"K", Object(1)}}, Bytes::owned(std::string_view("data"))});
  Object moved = std::move(original);
  EXPECT_EQ(*moved.as_stream()->dict.integer("K"), 1);
  // An assertion, since the lines below dereference as_stream() and could not go on with another
  // kind.
  ASSERT_EQ(original.kind(), Object::Kind::Stream);  // NOLINT(bugprone-use-after-move)
  EXPECT_TRUE(original.as_stream()->dict.empty());
  EXPECT_EQ(original.as_stream()->data.size(), 0u);
  EXPECT_NE(original, moved);
  // The emptied stream can still be written to: a key set through as_stream_mut() is found again
  // through dict_of().
  original.as_stream_mut()->dict.set("L", Object(2));
  EXPECT_EQ(*original.dict_of()->integer("L"), 2);
  Object assigned;
  assigned = moved;
  EXPECT_EQ(assigned, moved);
}

TEST(Dict, SetKeepsPositionRemoveKeepsOrder) {
  Dict d;
  d.set("A", Object(1));
  d.set("B", Object(2));
  d.set("C", Object(3));
  // Setting a key already there replaces its value in place: the size stays 3 and "A" keeps index
  // 0.
  d.set("A", Object(9));
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d.entries()[0].first, "A");
  EXPECT_EQ(*d.integer("A"), 9);
  d.set("D", Object(4));
  EXPECT_EQ(d.entries().back().first, "D");

  // Taking "B" out of A, B, C, D closes the gap without swapping in the last entry, so "C" moves
  // to index 1.
  auto removed = d.remove("B");
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, Object(2));
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d.entries()[1].first, "C");
  const Dict before = d;
  // Removing an absent key gives an empty result and changes nothing.
  EXPECT_FALSE(d.remove("Z"));
  EXPECT_EQ(d, before);
}

TEST(Dict, KeysDistinctFindsARepeatWhereverItStands) {
  // Keys alike in length, first and last byte share a bit; a repeat is
  // found among them and among many others.
  std::vector<std::string> many;
  for (int i = 0; i < 200; ++i) many.push_back("K" + std::to_string(i));
  const struct {
    std::vector<std::string> keys;
    bool distinct;
  } cases[] = {
      {{}, true},
      {{""}, true},
      {{"", ""}, false},
      {{"Type", "Page"}, true},
      {{"Abcd", "Axyd", "Abcd"}, false},
      {{"Abcd", "Axyd"}, true},
      {many, true},
  };
  for (const auto& c : cases) {
    Dict d;
    // Entries are appended through entries_mut() because set() would replace a repeated key and no
    // repeat would ever arise.
    for (const auto& k : c.keys) d.entries_mut().emplace_back(k, Object(1));
    EXPECT_EQ(d.keys_distinct(), c.distinct) << c.keys.size();
  }
  Dict repeated;
  for (const auto& k : many) repeated.entries_mut().emplace_back(k, Object(1));
  // The repeat stands at index 200 and its first occurrence at 137, so a search of neighbours
  // alone would miss it.
  repeated.entries_mut().emplace_back("K137", Object(2));
  EXPECT_FALSE(repeated.keys_distinct());
}

// A real counts as an integer when it is finite and has no fraction. Other kinds give nothing: the
// string "3" is not converted and a reference is not followed.
TEST(Dict, IntegerReading) {
  const Dict d{{"i", Object(7)},
               {"r3", Object(3.0)},
               {"r35", Object(3.5)},
               {"big", Object(1e300)},
               {"small", Object(-1e300)},
               {"ref", Object(ObjRef{1, 0})},
               {"str", Object::string("3")},
               {"nz", Object(-0.0)},
               {"inf", Object(std::numeric_limits<double>::infinity())}};
  EXPECT_EQ(d.integer("i"), 7);
  EXPECT_EQ(d.integer("r3"), 3);
  EXPECT_EQ(d.integer("r35"), std::nullopt);
  // 1e300 is whole but beyond 64 bits, so it is held to the largest value, and -1e300 to the
  // smallest. Infinity, below, gives nothing instead.
  EXPECT_EQ(d.integer("big"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(d.integer("small"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(d.integer("ref"), std::nullopt);
  EXPECT_EQ(d.integer("str"), std::nullopt);
  EXPECT_EQ(d.integer("nz"), 0);
  EXPECT_EQ(d.integer("inf"), std::nullopt);
  EXPECT_EQ(d.integer("missing"), std::nullopt);
  EXPECT_EQ(d.name("ref"), std::nullopt);
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(d.reference("ref"), (ObjRef{1, 0}));
}

TEST(Bytes, InvalidRangesReadAsEmpty) {
  auto buf = std::make_shared<const Buffer>(Buffer{1, 2, 3});
  EXPECT_EQ(Bytes(buf, 1, 3).size(), 2u);
  // The end is exclusive and the buffer holds 3 bytes. A range reaching past them is emptied as a
  // whole, not cut down to the bytes that exist.
  EXPECT_TRUE(Bytes(buf, 0, 4).empty());
  EXPECT_TRUE(Bytes(buf, 2, 1).empty());
  EXPECT_TRUE(Bytes().empty());
  EXPECT_EQ(Bytes(buf, 0, 4), Bytes());
  EXPECT_EQ(Bytes(buf, 0, 2), Bytes::owned(Buffer{1, 2}));
}

TEST(PdfString, TextToBytes) {
  EXPECT_EQ(PdfString::text("abc"), PdfString("abc"));
  EXPECT_EQ(PdfString::text("a\tb\r\n"), PdfString("a\tb\r\n"));
  // Text outside plain ASCII becomes UTF-16BE after the mark FE FF. The length is given because
  // the zero byte would otherwise end the literal.
  EXPECT_EQ(PdfString::text("\xC3\xA9").bytes, std::string("\xFE\xFF\x00\xE9", 4));
  // The DEL character is enough to force UTF-16 on the whole text. The literal is split so that
  // the letter a is not read as another hex digit of \x00.
  EXPECT_EQ(PdfString::text("a\x7f").bytes, std::string("\xFE\xFF\x00"
                                                        "a\x00\x7f",
                                                        6));
  // U+1F600 as a surrogate pair.
  EXPECT_EQ(PdfString::text("\xF0\x9F\x98\x80").bytes, std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
  EXPECT_FALSE(PdfString::text("\xC3\xA9").hex);
}

// The mark FE FF selects UTF-16BE and EF BB BF selects UTF-8. Without a mark, C3 A9 still reads as
// UTF-8, while a lone E9 or 18 goes through PDFDocEncoding. An odd last byte of UTF-16 is dropped,
// and what cannot be decoded becomes U+FFFD.
TEST(PdfString, BytesToText) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"\xFE\xFF", ""},
      {std::string("\xFE\xFF\x00\x41\x00", 5), "A"},
      {std::string("\xFE\xFF\xD8\x00", 4), "\xEF\xBF\xBD"},
      {std::string("\xFE\xFF\xD8\x00\x00\x41", 6),
       "\xEF\xBF\xBD"
       "A"},                                                 // unpaired high
      {std::string("\xFE\xFF\xDC\x00", 4), "\xEF\xBF\xBD"},  // lone low
      {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},
      {std::string("\xFE\xFF\xFE\xFF\x00\x41", 6), "A"},
      {"\xEF\xBB\xBF"
       "A",
       "A"},
      {"\xEF\xBB\xBF\xFF", "\xEF\xBF\xBD"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xE9", "\xC3\xA9"},
      {"\x80", "\xE2\x80\xA2"},
      {"\x9F", "\xEF\xBF\xBD"},
      {"\x18", "\xCB\x98"},
      {"\x7F", "\x7F"},
      {"\xA0", "\xE2\x82\xAC"},
      {"\xAD", "\xC2\xAD"},
      {"\xFE", "\xC3\xBE"},
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PdfString(c.bytes).to_text(), c.text) << testing::PrintToString(c.bytes);
    // The same bytes marked as hex must give the same text, since the mark concerns only how the
    // string is written.
    EXPECT_EQ(PdfString(c.bytes, true).to_text(), c.text);
  }
}

TEST(ObjRef, ShownAndOrdered) {
  EXPECT_EQ((ObjRef{12, 0}).shown(), "12 0 R");
  // References order by number first and by generation only within the same number.
  EXPECT_LT((ObjRef{12, 0}), (ObjRef{12, 1}));
  EXPECT_LT((ObjRef{12, 1}), (ObjRef{13, 0}));
}

TEST(CosError, DisplayTexts) {
  const std::pair<CosError, std::string> cases[] = {
      {CosError::not_pdf(), "not a PDF file (no %PDF- header)"},
      {CosError::syntax(42, "bad number"), "syntax error at byte 42: bad number"},
      {CosError::missing(7), "object 7 is missing"},
      {CosError::not_dictionary(ObjRef{7, 0}), "object 7 0 R is not a dictionary"},
      {CosError::decode("x"), "stream data could not be decoded: x"},
      {CosError::password_required(), "the document is protected by a password"},
      {CosError::wrong_password(), "the password is incorrect"},
      {CosError::unsupported("revision 7"), "unsupported security: revision 7"},
      {CosError::lock_poisoned(), "internal lock poisoned"},
      {CosError::read_only(), "this document was opened read-only with a decode limit and cannot be saved"},
  };
  int index = 0;
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.display(), text);
    // The rows stand in the order of CosError::Kind, counted from 0, so a new kind needs its row
    // at the matching place.
    EXPECT_EQ(static_cast<int>(error.kind()), index++);
  }
}

}  // namespace
}  // namespace tavrel::cos
