#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <set>

#include "inspect/fallback_structure.h"
#include "inspect/lazy_structure.h"
#include "inspect_files.h"
#include "ref_set.h"

namespace tavrel::inspect::structure {
namespace {

using testing::Reader;

cos::Object nested_arrays(int levels) {
  cos::Object o(1);
  for (int i = 0; i < levels; ++i) o = cos::Object(cos::Array{std::move(o)});
  return o;
}

cos::Object nested_dicts(int levels) {
  cos::Object o(1);
  for (int i = 0; i < levels; ++i) o = cos::Object(cos::Dict{{"K", std::move(o)}});
  return o;
}

std::string error_text(const auto& result) {
  if (result) return "(no error)";
  if constexpr (std::is_same_v<std::decay_t<decltype(result.error())>, std::string>) {
    return result.error();
  } else {
    return result.error().display();
  }
}

// Two views of the bytes: one read in full, and one that reads the
// annotations and fields in brief.
std::pair<std::unique_ptr<Structure>, std::unique_ptr<Structure>> full_and_brief(const cos::SharedBuffer& bytes) {
  auto whole = testing::open_view(bytes, Reader::Lazy);
  auto brief = testing::open_view(bytes, Reader::Lazy);
  if (auto* lazy = dynamic_cast<LazyStructure*>(brief.get())) lazy->read_annotations_in_brief(true);
  return {std::move(whole), std::move(brief)};
}

TEST(Convert, EachKindMapsToItsCounterpart) {
  cos::Dict repeated;
  repeated.entries_mut() = {{"A", cos::Object(1)}, {"B", cos::Object::name("x")}, {"A", cos::Object(2)}};
  Dictionary expected_dict;
  expected_dict.insert("A", Object(2));
  expected_dict.insert("B", Object::name("x"));

  const struct {
    cos::Object in;
    Object out;
  } cases[] = {
      {cos::Object(), Object()},
      {cos::Object(true), Object(true)},
      {cos::Object(-42), Object(-42)},
      {cos::Object(0.1), Object(0.1f)},
      {cos::Object(1e300), Object(std::numeric_limits<float>::infinity())},
      {cos::Object::string("ab", true), Object(String{"ab", String::Form::Hexadecimal})},
      {cos::Object::string("ab"), Object(String{"ab", String::Form::Literal})},
      {cos::Object::name("N"), Object::name("N")},
      {cos::Object(cos::ObjRef{7, 2}), Object(ObjRef{7, 2})},
      {cos::Object(cos::Array{cos::Object(1), cos::Object::name("x")}), Object(Array{Object(1), Object::name("x")})},
      // A repeated key keeps its first position and its last value.
      {cos::Object(repeated), Object(expected_dict)},
  };
  for (const auto& c : cases) {
    auto out = convert(c.in, 0);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, c.out);
  }
}

TEST(Convert, DictionariesKeepEveryKeyInOrderAndFindEachOne) {
  // Keys alike in length and outer bytes, repeated ones among them, and
  // dictionaries small and large (which keep a key index).
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::string> distinct;
  };
  std::vector<Case> cases = {
      {{"AxB", "AyB", "A", "AB"}, {"AxB", "AyB", "A", "AB"}},
      {{"AxB", "AyB", "AxB"}, {"AxB", "AyB"}},
      {{"", "K", ""}, {"", "K"}},
  };
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) many.push_back(fmt::format("K{}", i));
  cases.push_back({many, many});
  cases.push_back({many, many});
  cases.back().keys.push_back("K7");
  for (const Case& c : cases) {
    cos::Dict dict;
    for (std::size_t i = 0; i < c.keys.size(); ++i) dict.entries_mut().emplace_back(c.keys[i], cos::Object(int(i)));
    auto out = convert_dict(std::move(dict), 0);
    ASSERT_TRUE(out.has_value());
    std::vector<std::string> keys;
    for (const auto& [key, value] : *out) keys.push_back(key);
    EXPECT_EQ(keys, c.distinct);
    for (const std::string& key : c.distinct) {
      // The last value given under the key.
      const auto from_end = std::find(c.keys.rbegin(), c.keys.rend(), key) - c.keys.rbegin();
      const Object* value = out->get(key);
      ASSERT_NE(value, nullptr) << key;
      EXPECT_EQ(*value, Object(static_cast<std::int64_t>(c.keys.size()) - 1 - from_end)) << key;
    }
    EXPECT_EQ(out->get("missing"), nullptr);
  }
}

TEST(Convert, StreamsKeepTheirStoredBytesAndGetTheirLength) {
  auto buffer = std::make_shared<const cos::Buffer>(cos::Buffer{'a', 'b', 'c', 'd'});
  const struct {
    cos::Bytes data;
    std::string content;
  } cases[] = {
      {cos::Bytes(buffer, 1, 3), "bc"},
      {cos::Bytes(buffer, 3, 1), ""},  // start after end
      {cos::Bytes(buffer, 2, 9), ""},  // end past the buffer
  };
  for (const auto& c : cases) {
    cos::Stream s;
    s.dict.set("Length", cos::Object(999));
    s.dict.set("Filter", cos::Object::name("FlateDecode"));
    s.data = c.data;
    auto out = convert(cos::Object(std::move(s)), 0);
    ASSERT_TRUE(out.has_value());
    const Stream* stream = out->as_stream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::string(stream->content().begin(), stream->content().end()), c.content);
    EXPECT_EQ(*stream->dict().get("Length"), Object(static_cast<std::int64_t>(c.content.size())));
    EXPECT_TRUE(stream->dict().get("Filter")->is_name("FlateDecode"));
  }
}

TEST(Convert, NestingIsBoundedWithArraysCountingOneAndDictionariesTwo) {
  const std::string deep = "object graph traversal reached the nesting-depth limit, may indicate a reference cycle";
  EXPECT_TRUE(convert(nested_arrays(100), 0).has_value());
  EXPECT_EQ(error_text(convert(nested_arrays(101), 0)), deep);
  EXPECT_TRUE(convert(nested_dicts(50), 0).has_value());
  EXPECT_EQ(error_text(convert(nested_dicts(51), 0)), deep);

  // A trailer's values start one level down.
  cos::Document doc = cos::Document::new_empty();
  doc.trailer_mut().set("Deep", nested_arrays(99));
  EXPECT_TRUE(LazyStructure::create(doc.clone()).has_value());
  doc.trailer_mut().set("Deep", nested_arrays(100));
  EXPECT_EQ(error_text(LazyStructure::create(std::move(doc))), deep);
}

LazyStructure lazy(cos::Document doc) {
  auto view = LazyStructure::create(std::move(doc));
  EXPECT_TRUE(view.has_value());
  return std::move(*view);
}

TEST(LazyStructure, ObjectsAreFoundByNumberAndCurrentGeneration) {
  // Numbers close together and one far beyond the others.
  for (const std::uint32_t last : {7u, 4'000'000u}) {
    SCOPED_TRACE(last);
    cos::Document doc = cos::Document::new_empty();
    doc.set(5, 3, cos::Object(cos::Dict{{"V", cos::Object(1)}}));
    doc.set(6, 0, nested_arrays(120));
    doc.set(last, 0, cos::Object(2));
    const LazyStructure view = lazy(std::move(doc));

    auto found = view.get_object({5, 3});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*(*found)->as_dictionary()->get("V"), Object(1));
    EXPECT_EQ(found, view.get_object({5, 3})) << "converted once, kept";
    EXPECT_EQ(error_text(view.get_object({5, 0})), "object ID 5 0 not found");
    EXPECT_EQ(error_text(view.get_object({4, 0})), "object ID 4 0 not found");
    ASSERT_TRUE(view.get_object({last, 0}).has_value());
    EXPECT_EQ(**view.get_object({last, 0}), Object(2));
    EXPECT_EQ(error_text(view.get_object({last + 1, 0})), fmt::format("object ID {} 0 not found", last + 1));
    EXPECT_FALSE(view.damaged());

    // An object that cannot be converted reads as missing and marks the view.
    EXPECT_EQ(error_text(view.get_object({6, 0})), "object ID 6 0 not found");
    EXPECT_TRUE(view.damaged());
    EXPECT_EQ(error_text(view.get_object({6, 0})), "object ID 6 0 not found");
  }
}

TEST(LazyStructure, PrefetchingChangesNothingAWalkSees) {
  // Enough objects for a prefetch: pages with links (stored in an object
  // stream, one of them in the file's body), fillers and an object whose
  // index entry points at another object (so it cannot be read), listed
  // among page 2's annotations or by nothing; annotations read in brief by
  // the walk or not.
  constexpr std::uint32_t kPages = 12;
  constexpr std::uint32_t kUnreadable = 20;
  constexpr std::uint32_t kPlainLink = 40;
  for (const auto& [listed, brief] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(listed ? "the walk asks for the unreadable object" : "the walk never asks for it");
    SCOPED_TRACE(brief ? "annotations in brief" : "annotations in full");
    std::map<std::uint32_t, std::string> pages;
    std::vector<std::pair<std::uint32_t, std::string>> links;
    for (std::uint32_t i = 0; i < kPages; ++i) {
      const std::uint32_t link = 100 + i;
      std::string annots = "/Annots [" + std::to_string(link) + " 0 R";
      if (listed && i == 1) annots += " " + std::to_string(kUnreadable) + " 0 R";
      if (i == 2) annots += " " + std::to_string(kPlainLink) + " 0 R";
      pages[3 + i] = annots + "]";
      links.emplace_back(link,
                         fmt::format("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [{} 0 R /Fit] >>", 3 + i));
    }
    // A stream's length kept in the object stream too.
    links.emplace_back(150, "6");
    cos::testing::TestFile f;
    for (const auto& [num, body] : testing::document_objects(pages, "/Outlines 30 0 R")) f.object(num, body);
    f.object(30, "<< /Type /Outlines /First 31 0 R /Last 31 0 R /Count 1 >>");
    f.object(31, "<< /Title (Start) /Parent 30 0 R /Dest [3 0 R /Fit] >>");
    f.object(kPlainLink, "<< /Type /Annot /Subtype /Link /Rect [0 0 5 5] /Border [0 0 0] /Dest [4 0 R /Fit] >>");
    f.object_stream(99, links);
    f.object(151, "<< /Length 150 0 R >>\nstream\nfiller\nendstream");
    // Streams whose lengths are objects of their own, which reading them
    // looks up (and caches) on the way, among plain fillers.
    const std::uint32_t end = 200 + static_cast<std::uint32_t>(kPrefetchFrom);
    for (std::uint32_t num = 200; num < end; num += 2) {
      if (num % 4 == 0) {
        f.object(num, fmt::format("<< /Length {} 0 R >>\nstream\nfiller\nendstream", num + 1));
        f.object(num + 1, "6");
      } else {
        f.object(num, fmt::format("<< /Filler {} >>", num));
        f.object(num + 1, fmt::format("[{}]", num));
      }
    }
    f.entry(kUnreadable, cos::XrefEntry::in_use(9, 0));
    f.xref_stream(end, "/Root 1 0 R");
    const cos::SharedBuffer bytes = f.buffer();

    const auto plain = testing::open_view(bytes, Reader::Lazy);
    const auto prefetched = testing::open_view(bytes, Reader::Lazy);
    ASSERT_TRUE(plain && prefetched);
    auto& ahead = dynamic_cast<LazyStructure&>(*prefetched);
    ahead.read_annotations_in_brief(brief);
    // Several threads whatever the machine's load.
    ahead.prefetch(4);
    EXPECT_FALSE(ahead.damaged()) << "what nobody asked for is no damage yet";
    // An annotation that a page names is left to be read in brief.
    const Dictionary* plain_link = ahead.brief_annotation({kPlainLink, 0});
    EXPECT_EQ(plain_link != nullptr, brief);
    if (plain_link) {
      EXPECT_FALSE(plain_link->contains("Border"));
    }
    // So is one in an object stream, as every file this program saves keeps them.
    EXPECT_EQ(ahead.brief_annotation({100, 0}) != nullptr, brief);

    const DocInfo expected = testing::walk(*plain);
    EXPECT_EQ(testing::walk(ahead), expected);
    EXPECT_EQ(expected.links.size(), kPages + 1);
    EXPECT_EQ(expected.outline.size(), 1u);
    // The inspection falls back to the other reader exactly when the view is
    // damaged after the walk.
    EXPECT_EQ(dynamic_cast<const LazyStructure&>(*plain).damaged(), listed);
    EXPECT_EQ(ahead.damaged(), listed);
  }
}

TEST(LazyStructure, APrefetchLeavesAnnotationsNoPageNamesToBeReadWhenAskedFor) {
  // As a file saved after its marks were taken off their pages: the marks
  // (typed, and untyped with /Subtype and /Rect) stay in the file, which
  // pages name only a note each, whose pop-up no page names either.
  constexpr std::uint32_t kPages = 3;
  constexpr std::uint32_t kFirstMark = 100;
  const std::uint32_t end = kFirstMark + static_cast<std::uint32_t>(kPrefetchFrom);
  std::map<std::uint32_t, std::string> pages;
  for (std::uint32_t i = 0; i < kPages; ++i) pages[3 + i] = fmt::format("/Annots [{} 0 R]", 20 + i);
  cos::testing::TestFile f;
  for (const auto& [num, body] : testing::document_objects(pages, "")) f.object(num, body);
  for (std::uint32_t i = 0; i < kPages; ++i) {
    f.object(20 + i,
             fmt::format("<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Contents (n{}) /Popup {} 0 R >>", i, 30 + i));
    f.object(30 + i, fmt::format("<< /Type /Annot /Subtype /Popup /Rect [9 9 20 20] /Parent {} 0 R >>", 20 + i));
  }
  for (std::uint32_t num = kFirstMark; num < end; num += 2) {
    f.object(num, "<< /Type /Annot /Subtype /Redact /Rect [1 1 5 5] /OverlayText (x) >>");
    f.object(num + 1, num % 4 == 0 ? "<< /Subtype /Redact /Rect [1 1 5 5] >>" : "<< /Filler 1 /Subtype /X >>");
  }
  f.xref_table(fmt::format("/Size {} /Root 1 0 R", end));
  const auto [whole, brief] = full_and_brief(f.buffer());
  ASSERT_TRUE(whole && brief);
  auto& ahead = dynamic_cast<LazyStructure&>(*brief);
  // Several threads whatever the machine's load.
  ahead.prefetch(4);
  // Left to be read (here in brief) when asked for, or read ahead in full.
  for (const auto& [num, left] : std::initializer_list<std::pair<std::uint32_t, bool>>{
           {kFirstMark, true}, {kFirstMark + 4, true}, {kFirstMark + 1, true}, {kFirstMark + 3, false}, {30, true}}) {
    SCOPED_TRACE(num);
    EXPECT_EQ(ahead.brief_annotation({num, 0}) != nullptr, left);
  }
  EXPECT_EQ(testing::walk(ahead), testing::walk(*whole));
  EXPECT_FALSE(ahead.damaged());
}

TEST(LazyStructure, ReadingInBriefChangesNothingASummarySees) {
  // Pages and their annotations with entries that no summary reads, a page
  // whose contents are a stream of its own, one that lists itself among its
  // annotations, a widget whose field only it leads to, and a node stored
  // as a stream (so read in full).
  std::map<std::uint32_t, std::string> pages{
      {3,
       "/Resources << /Font << /F1 20 0 R >> /ProcSet [/PDF /Text] >> /Contents 21 0 R /CropBox [0 0 600 780] "
       "/Annots [10 0 R 11 0 R 12 0 R] /Rotate 90"},
      {4, "/Annots [4 0 R 13 0 R] /Resources 22 0 R"},
      {5, "/Annots 14 0 R /Thumb 23 0 R"},
  };
  cos::testing::TestFile f;
  for (const auto& [num, body] : testing::document_objects(pages, "/AcroForm << /Fields [] >>")) f.object(num, body);
  f.object(10, "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [1 2 3 4] /A << /S /URI /URI (https://x) >> >>");
  f.object(11,
           "<< /Type /Annot /Subtype /Text /Rect [5 6 7 8] /Contents (note \\(1\\)) /T (me) /NM (n1) /M "
           "(D:20240101120000Z) /C [1 0 0] /AP << /N 24 0 R >> /P 3 0 R /Popup 15 0 R /F 128 /Border [0 0 1] >>");
  f.object(12,
           "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (v) /Rect [0 0 9 9] /P 3 0 R /AP 24 0 R "
           "/MK << /BG [1] >> >>");
  f.object(13, "<< /Subtype /Highlight /QuadPoints [0 0 1 0 0 1 1 1] /IRT 11 0 R /BS << /W 2 >> /StructParent 3 >>");
  f.object(14, "[16 0 R]");
  f.object(15, "<< /Type /Annot /Subtype /Popup /Parent 11 0 R >>");
  f.object(16, "<< /Subtype /Link /Rect [0 0 1 1] /Dest [3 0 R /Fit] /Type /Annot >>");
  f.object(20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  f.object(21, "<< /Length 2 >>\nstream\nq Q\nendstream");
  f.object(22, "<< /Font << >> >>");
  f.object(23, "<< /Length 0 >>\nstream\n\nendstream");
  f.object(24, "<< /Length 0 /Subtype /Form /BBox [0 0 1 1] >>\nstream\n\nendstream");
  f.xref_table("/Size 25 /Root 1 0 R");
  const cos::SharedBuffer bytes = f.buffer();

  const auto whole = testing::open_view(bytes, Reader::Lazy);
  const auto brief = testing::open_view(bytes, Reader::Lazy);
  ASSERT_TRUE(whole && brief);
  auto& view = dynamic_cast<LazyStructure&>(*brief);
  view.read_in_brief(true);
  const DocInfo expected = testing::walk(*whole, Scope::Summary);
  EXPECT_EQ(testing::walk(view, Scope::Summary), expected);
  EXPECT_EQ(expected.links.size(), 2u);
  EXPECT_EQ(expected.annotations.size(), 2u);
  EXPECT_EQ(expected.fields.size(), 1u);
  EXPECT_FALSE(view.damaged());

  // What each reading holds.
  const Dictionary* page = *view.get_page_node({3, 0});
  EXPECT_TRUE(page->contains("Annots") && page->contains("Parent") && page->contains("Type"));
  EXPECT_FALSE(page->contains("Resources") || page->contains("MediaBox") || page->contains("Rotate"));
  const Dictionary* full = *view.get_dictionary({3, 0});
  EXPECT_NE(full, page);
  EXPECT_TRUE(full->contains("Resources"));
  const Dictionary* link = view.brief_annotation({10, 0});
  const Dictionary* highlight = view.brief_annotation({13, 0});
  ASSERT_TRUE(link && highlight);
  EXPECT_TRUE(link->contains("A") && link->contains("Rect") && link->contains("Subtype"));
  EXPECT_FALSE(link->contains("Border") || link->contains("Type"));
  EXPECT_TRUE(highlight->contains("QuadPoints") && highlight->contains("IRT"));
  EXPECT_FALSE(highlight->contains("BS") || highlight->contains("StructParent"));
  EXPECT_NE(view.brief_annotation({11, 0}), nullptr) << "the highlight's subject is not read in full";
  // A page read in full is given in full; an object read in brief one way
  // is not read in brief the other way; a view not reading in brief reads
  // nothing so.
  EXPECT_EQ(*view.get_page_node({3, 0}), full);
  EXPECT_EQ(view.brief_annotation({4, 0}), nullptr);
  EXPECT_NE(view.brief_annotation({12, 0}), nullptr) << "the form's walk let its reading go";
  EXPECT_EQ(whole->brief_annotation({11, 0}), nullptr);
  EXPECT_EQ(*whole->get_page_node({4, 0}), *whole->get_dictionary({4, 0}));

  // An overview reads the annotations so too, and its pages in full.
  const auto overview = testing::open_view(bytes, Reader::Lazy);
  ASSERT_TRUE(overview);
  auto& annotations_only = dynamic_cast<LazyStructure&>(*overview);
  annotations_only.read_annotations_in_brief(true);
  EXPECT_EQ(testing::walk(annotations_only, Scope::Full), testing::walk(*whole, Scope::Full));
  EXPECT_FALSE(annotations_only.damaged());
  EXPECT_TRUE((*annotations_only.get_page_node({3, 0}))->contains("Resources"));
  const Dictionary* note = annotations_only.brief_annotation({10, 0});
  ASSERT_TRUE(note);
  EXPECT_FALSE(note->contains("Border"));
}

TEST(LazyStructure, RepliesNameTheCommentTheyAnswerWithoutHoldingIt) {
  // A note answered twice, a reply to itself, a reply to a comment on no
  // page, and one to a comment stored as a stream (read in full).
  cos::testing::TestFile f;
  for (const auto& [num, body] :
       testing::document_objects({{3, "/Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R]"}}))
    f.object(num, body);
  f.object(10, "<< /Subtype /Text /Rect [0 0 1 1] /NM (note) /AP << >> >>");
  f.object(11, "<< /Subtype /Text /Rect [0 0 1 1] /IRT 10 0 R >>");
  f.object(12, "<< /Subtype /Text /Rect [0 0 1 1] /IRT 10 0 R /NM (second) >>");
  f.object(13, "<< /Subtype /Text /Rect [0 0 1 1] /IRT 13 0 R /NM (self) >>");
  f.object(14, "<< /Subtype /Text /Rect [0 0 1 1] /IRT 16 0 R >>");
  f.object(15, "<< /Subtype /Text /Rect [0 0 1 1] /IRT 17 0 R >>");
  f.object(16, "<< /Subtype /Text /NM (elsewhere) >>");
  f.object(17, "<< /Subtype /Text /NM (stream) /Length 0 >>\nstream\n\nendstream");
  f.xref_table("/Size 18 /Root 1 0 R");
  const auto [whole, brief] = full_and_brief(f.buffer());
  ASSERT_TRUE(whole && brief);
  auto& view = dynamic_cast<LazyStructure&>(*brief);
  const DocInfo read = testing::walk(view);
  EXPECT_EQ(read, testing::walk(*whole));
  std::vector<std::optional<std::string>> answered;
  for (const Annotation& a : read.annotations) answered.push_back(a.in_reply_to);
  const std::vector<std::optional<std::string>> expected{std::nullopt, "note", "note", "self", "elsewhere", "stream"};
  EXPECT_EQ(answered, expected);
  // Neither the note nor the comment on no page stays read in full.
  EXPECT_NE(view.brief_annotation({10, 0}), nullptr);
  EXPECT_NE(view.brief_annotation({16, 0}), nullptr);
  EXPECT_FALSE(view.damaged());
}

TEST(LazyStructure, AnnotationsThatSeveralPagesListAreEachPagesInBrief) {
  // Pages copied from one file share their list: a link, a note and a reply
  // to it, an attached file and a widget, each read once and what it gave
  // kept from the first page that lists it to the last, the note named by
  // the replies; a page between lists the reply and the link alone.
  cos::testing::TestFile f;
  for (const auto& [num, body] : testing::document_objects(
           {{3, "/Annots 14 0 R"}, {4, "/Annots [12 0 R 10 0 R]"}, {5, "/Annots 14 0 R"}, {6, "/Annots 14 0 R"}}))
    f.object(num, body);
  f.object(10, "<< /Type /Annot /Subtype /Link /Rect [1 2 3 4] /A << /S /GoTo /D [5 0 R /Fit] >> /Border [0 0 0] >>");
  f.object(11, "<< /Type /Annot /Subtype /Text /Rect [5 6 7 8] /NM (n1) /Contents (note) /P 3 0 R >>");
  f.object(12, "<< /Type /Annot /Subtype /Text /Rect [5 6 7 8] /IRT 11 0 R /Contents (reply) >>");
  f.object(14, "[10 0 R 11 0 R 12 0 R 15 0 R 16 0 R]");
  f.object(
      15,
      "<< /Type /Annot /Subtype /FileAttachment /Rect [1 1 2 2] /Contents (file) /FS << /Type /Filespec /F (a.txt) "
      ">> >>");
  f.object(16, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (w) /Rect [0 0 9 9] >>");
  f.xref_table("/Size 17 /Root 1 0 R");
  const cos::SharedBuffer bytes = f.buffer();

  const auto whole = testing::open_view(bytes, Reader::Lazy);
  ASSERT_TRUE(whole);
  const DocInfo expected = testing::walk(*whole, Scope::Summary);
  ASSERT_EQ(expected.links.size(), 4u);
  ASSERT_EQ(expected.annotations.size(), 10u);
  ASSERT_EQ(expected.attachments.size(), 3u);
  ASSERT_EQ(expected.fields.size(), 1u);
  for (const bool summary : {true, false}) {
    SCOPED_TRACE(summary ? "summary" : "overview");
    const auto brief = testing::open_view(bytes, Reader::Lazy);
    ASSERT_TRUE(brief);
    auto& view = dynamic_cast<LazyStructure&>(*brief);
    view.read_in_brief(summary);
    view.read_annotations_in_brief(true);
    const Scope scope = summary ? Scope::Summary : Scope::Full;
    EXPECT_EQ(testing::walk(view, scope), testing::walk(*whole, scope));
    EXPECT_FALSE(view.damaged());
  }
}

TEST(LazyStructure, FormFieldsAreReadInBriefAndLetGo) {
  // A parent naming itself among its kids, a field merged with its widget
  // and listed again at the top, a field whose widget is a kid of its own, a
  // top field naming a parent read before, an orphan widget and a widget
  // whose /Parent was read already.
  cos::testing::TestFile f;
  for (const auto& [num, body] : testing::document_objects({{3, "/Annots [10 0 R 12 0 R 13 0 R 14 0 R]"}},
                                                           "/AcroForm << /Fields [20 0 R 10 0 R 21 0 R] >>"))
    f.object(num, body);
  f.object(10,
           "<< /Type /Annot /Subtype /Widget /T (a) /Rect [0 0 1 1] /P 3 0 R /V (one) /AP << >> /MK << >> "
           "/AA << /F << /S /JavaScript /JS (x) >> >> >>");
  f.object(11, "<< /T (b) /FT /Btn /Ff 65536 /Kids [12 0 R] /TU (press) >>");
  f.object(12, "<< /Subtype /Widget /Rect [2 2 3 3] /P 3 0 R /Parent 11 0 R /A << /S /ResetForm >> >>");
  f.object(13, "<< /Subtype /Widget /FT /Tx /T (orphan) /Rect [4 4 5 5] /Parent 22 0 R >>");
  f.object(14, "<< /Subtype /Widget /Rect [6 6 7 7] /Parent 20 0 R >>");
  f.object(20, "<< /T (p) /FT /Tx /Kids [10 0 R 11 0 R 20 0 R] >>");
  f.object(21, "<< /T (c) /FT /Ch /Kids [20 0 R] >>");
  f.object(22, "<< /T (top) /FT /Tx /Kids [13 0 R] >>");
  f.xref_table("/Size 23 /Root 1 0 R");
  const auto [whole, brief] = full_and_brief(f.buffer());
  ASSERT_TRUE(whole && brief);
  auto& view = dynamic_cast<LazyStructure&>(*brief);
  const DocInfo read = testing::walk(view);
  EXPECT_EQ(read, testing::walk(*whole));
  std::vector<std::string> names;
  for (const Field& field : read.fields) names.push_back(field.name);
  EXPECT_EQ(names, (std::vector<std::string>{"p.a", "p.b", "top.orphan"}));
  // No field stays read, in brief or in full.
  for (const std::uint32_t num : {10, 11, 12, 13, 20, 21, 22})
    EXPECT_NE(view.brief_annotation({num, 0}), nullptr) << num;
  EXPECT_FALSE(view.damaged());
}

TEST(LazyStructure, ReadingAheadInBriefChangesNothingASummarySees) {
  // Enough pages and annotations to be read ahead: each page lists its own
  // link and its neighbour's (listed on both, read once), some a note kept in
  // an object stream (read in full), one an object whose index entry
  // points at another object, one a number; a page stored in an object
  // stream too.
  constexpr std::uint32_t kPages = 400;
  constexpr std::uint32_t kUnreadable = 20;
  std::map<std::uint32_t, std::string> pages;
  std::vector<std::pair<std::uint32_t, std::string>> packed;
  cos::testing::TestFile f;
  for (std::uint32_t i = 0; i < kPages; ++i) {
    const std::uint32_t page = 1000 + i;
    const std::uint32_t link = 3000 + i;
    std::string annots = fmt::format("/Annots [{} 0 R {} 0 R", link, 3000 + (i + 1) % kPages);
    if (i % 50 == 0) {
      annots += fmt::format(" {} 0 R", 5000 + i);
      packed.emplace_back(5000 + i, "<< /Type /Annot /Subtype /Text /Rect [1 1 2 2] /Contents (packed) /C [0 1 0] >>");
    }
    if (i == 7) annots += fmt::format(" {} 0 R 12", kUnreadable);
    // Named again on its own page: listed there once.
    if (i == 9) annots += fmt::format(" {} 0 R {} 0 R", link, link);
    pages[page] = annots + "]";
    f.object(link,
             fmt::format("<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [0 0 {} 10] /Dest [{} 0 R /Fit] >>",
                         i + 1, page));
  }
  auto objects = testing::document_objects(pages);
  packed.emplace_back(1001, objects[1001]);
  objects.erase(1001);
  for (const auto& [num, body] : objects) f.object(num, body);
  f.object_stream(999, packed);
  f.entry(kUnreadable, cos::XrefEntry::in_use(9, 0));
  f.xref_stream(6000, "/Root 1 0 R");
  const cos::SharedBuffer bytes = f.buffer();

  const auto whole = testing::open_view(bytes, Reader::Lazy);
  ASSERT_TRUE(whole);
  const DocInfo expected = testing::walk(*whole, Scope::Summary);
  EXPECT_EQ(expected.pages.size(), kPages);
  EXPECT_EQ(expected.links.size(), 2 * kPages);
  EXPECT_EQ(expected.annotations.size(), kPages / 50);
  for (const std::size_t readers : {1, 2, 5}) {
    SCOPED_TRACE(readers);
    const auto brief = testing::open_view(bytes, Reader::Lazy);
    ASSERT_TRUE(brief);
    auto& view = dynamic_cast<LazyStructure&>(*brief);
    view.read_in_brief(true);
    view.set_ahead_readers(readers);
    EXPECT_EQ(testing::walk(view, Scope::Summary), expected);
    EXPECT_EQ(view.damaged(), dynamic_cast<const LazyStructure&>(*whole).damaged());
    // Read in brief, whether ahead or when asked for.
    const Dictionary* link = view.brief_annotation({3005, 0});
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->contains("Border"));
    EXPECT_FALSE((*view.get_page_node({1002, 0}))->contains("MediaBox"));
  }
}

TEST(LazyStructure, ObjectsReadStraightFromTheFileAreTheObjectLayersConverted) {
  // Objects the view reads from the file's bytes itself, and objects it
  // leaves to the object layer (streams, values nested deeper than it reads,
  // damage, an offset that points elsewhere, a changed object): either way a
  // value is the object layer's reading converted, and an object that reading
  // or converting fails on is missing.
  const auto arrays = [](int levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); };
  const auto dicts = [](int levels) {
    std::string text = "1";
    for (int i = 0; i < levels; ++i) text = "<< /K " + text + " >>";
    return text;
  };
  const struct {
    std::string body;
    bool readable;
  } cases[] = {
      {"<< /A 1 /B (l\\(i\\)t\\101\r\n) /C <41 4> /D /N#41me#2 /E [1 2.5 -3 .5 +4 1.2.3 true false null 7 0 R 8 1 R] "
       "/F << /G [] /H <<>> >> /A 2 /Empty >>",
       true},
      {"[/a ( b ) <> 4 5 6 R 9 0 obj]", false},
      {"<< 5 /A 1 (x) /B >>", true},
      {"[1 2 ) 3]", false},
      {"<< /Dup 1 /Dup 2 /Dup 3 >>", true},
      {"-17", true},
      {"3.25", true},
      {"1e300", true},
      {"(top)", true},
      {"", false},
      {"<< /A [1 2", false},
      {"<< /Length 6 >>\nstream\nfiller\nendstream", true},
      {arrays(49), true},
      {arrays(50), true},
      {arrays(51), true},
      {arrays(100), true},
      {arrays(101), false},
      {dicts(24), true},
      {dicts(25), true},
      {dicts(26), true},
      {dicts(50), true},
      {dicts(51), false},
  };
  constexpr std::uint32_t kFirst = 10;
  constexpr std::uint32_t kMoved = 5;
  constexpr std::uint32_t kChanged = 6;
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // Listed at the offset of object 1: found by its own header elsewhere.
  f.object(kMoved, "<< /Moved true >>");
  f.entry(kMoved, cos::XrefEntry::in_use(9, 0));
  f.object(kChanged, "<< /Changed false >>");
  for (std::size_t i = 0; i < std::size(cases); ++i) f.object(kFirst + static_cast<std::uint32_t>(i), cases[i].body);
  f.xref_table(fmt::format("/Size {} /Root 1 0 R", kFirst + std::size(cases)));
  auto doc = cos::Document::open(f.buffer());
  ASSERT_TRUE(doc.has_value()) << doc.error().display();
  doc->set(kChanged, 0, cos::Object(cos::Dict{{"Changed", cos::Object(true)}}));
  const cos::Document general = doc->clone();
  const LazyStructure view = lazy(std::move(*doc));

  std::vector<std::uint32_t> numbers{kMoved, kChanged}, unreadable;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    numbers.push_back(kFirst + static_cast<std::uint32_t>(i));
    if (!cases[i].readable) unreadable.push_back(numbers.back());
  }
  std::vector<std::uint32_t> missing;
  for (const std::uint32_t num : numbers) {
    SCOPED_TRACE(num);
    auto loaded = general.read_uncached(num);
    const auto expected = loaded ? convert(std::move(*loaded), 0)
                                 : Result<Object>(std::unexpected(StructureError::object_not_found({num, 0})));
    auto found = view.find({num, 0});
    ASSERT_EQ(found.has_value(), expected.has_value()) << error_text(found);
    if (!found) {
      missing.push_back(num);
      continue;
    }
    EXPECT_EQ(**found, *expected);
  }
  EXPECT_EQ(missing, unreadable);
  EXPECT_EQ(**view.find({kChanged, 0}), Object(*convert(cos::Object(cos::Dict{{"Changed", cos::Object(true)}}), 0)));
}

// The walks' set of ids answers as a set of nodes does, through its growth,
// for ids that differ only in their generation and at the ends of both.
TEST(RefSet, InsertsAsAnOrderedSetDoes) {
  RefSet ids;
  std::set<std::pair<std::uint32_t, std::uint16_t>> oracle;
  std::mt19937 rng(3);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 20000; ++i) {
      const std::uint32_t num = i % 7 == 0 ? 0xFFFFFFFFu - rng() % 4 : rng() % 4000;
      const auto gen = static_cast<std::uint16_t>(i % 5 == 0 ? 0xFFFF : rng() % 3);
      ASSERT_EQ(ids.insert(ObjRef{num, gen}), oracle.emplace(num, gen).second) << num << " " << gen;
    }
    EXPECT_EQ(ids.size(), oracle.size());
    ids.clear();
    oracle.clear();
    EXPECT_TRUE(ids.insert(ObjRef{0, 0}));
    oracle.emplace(0, 0);
  }
}

TEST(LazyStructure, AtMost127ReferencesAreFollowed) {
  // A chain of `refs` references from the one given to the integer 7.
  const auto chain = [](std::uint32_t refs) {
    cos::Document doc = cos::Document::new_empty();
    const std::uint32_t base = 10;
    for (std::uint32_t i = 0; i + 1 < refs; ++i) doc.set(base + i, 0, cos::Object(cos::ObjRef{base + i + 1, 0}));
    doc.set(base + refs - 1, 0, cos::Object(7));
    return lazy(std::move(doc));
  };
  const LazyStructure ok = chain(127);
  auto end = ok.dereference(Object(ObjRef{10, 0}));
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end->object, Object(7));
  EXPECT_EQ(end->id, (ObjRef{136, 0}));

  const std::string limit = "dereferencing object reached limit, may indicate a reference cycle";
  EXPECT_EQ(error_text(chain(128).dereference(Object(ObjRef{10, 0}))), limit);

  cos::Document self = cos::Document::new_empty();
  self.set(9, 0, cos::Object(cos::ObjRef{9, 0}));
  EXPECT_EQ(error_text(lazy(std::move(self)).dereference(Object(ObjRef{9, 0}))), limit);

  // Anything else comes back as it is, without an id.
  const Object direct(3);
  auto same = ok.dereference(direct);
  EXPECT_EQ(same->object, &direct);
  EXPECT_FALSE(same->id.has_value());
}

TEST(LazyStructure, AStoredReferenceIsKeptAndFollowedOnlyWhenADictionaryIsAsked) {
  cos::Document doc = cos::Document::new_empty();
  doc.set(4, 0, cos::Object(cos::ObjRef{5, 0}));
  doc.set(5, 0, cos::Object(cos::Dict{{"X", cos::Object(1)}}));
  const LazyStructure view = lazy(std::move(doc));
  auto stored = view.get_object({4, 0});
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(**stored, Object(ObjRef{5, 0}));
  auto dict = view.get_dictionary({4, 0});
  ASSERT_TRUE(dict.has_value());
  EXPECT_EQ(*(*dict)->get("X"), Object(1));
}

TEST(LazyStructure, CatalogNeedsARootReference) {
  cos::Document doc = cos::Document::new_empty();
  doc.trailer_mut().set("Root", cos::Object(cos::Dict{{"Type", cos::Object::name("Catalog")}}));
  const LazyStructure direct = lazy(doc.clone());
  EXPECT_EQ(error_text(direct.catalog()), "object has wrong type; expected type Reference but found type Dictionary");
  EXPECT_TRUE(direct.get_pages().empty());

  doc.trailer_mut().remove("Root");
  EXPECT_EQ(error_text(lazy(std::move(doc)).catalog()), "missing required dictionary key \"Root\"");
}

TEST(LazyStructure, EncryptedWhenTheTrailerSaysSo) {
  cos::Document doc = cos::Document::new_empty();
  EXPECT_FALSE(lazy(doc.clone()).encrypted());
  doc.trailer_mut().set("Encrypt", cos::Object(cos::ObjRef{40, 0}));
  EXPECT_TRUE(lazy(std::move(doc)).encrypted());
}

class BothViews : public ::testing::TestWithParam<Reader> {
 protected:
  std::unique_ptr<Structure> open(const std::map<std::uint32_t, std::string>& objects) {
    return testing::open_view(testing::pdf_file(objects), GetParam());
  }
};

TEST_P(BothViews, PagesAreReachedThroughReferencesInDocumentOrder) {
  auto objects = testing::document_objects({{3, ""}, {4, ""}});
  objects[2] = "<< /Type /Pages /Kids [3 0 R << /Type /Page >> 4 0 R 6 0 R 2 0 R 7 0 R 7 0 R] /Count 5 >>";
  objects[6] = "<< /Parent 2 0 R /Kids [5 0 R] >>";  // no /Type: skipped with its kids
  objects[5] = "<< /Type /Page /Parent 6 0 R >>";
  objects[7] = "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R] >>";
  objects[8] = "<< /Type /Page /Parent 7 0 R >>";
  auto view = open(objects);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->get_pages(), (PageMap{{1, {3, 0}}, {2, {4, 0}}, {3, {8, 0}}}));
}

TEST_P(BothViews, PageTreeNodesDeeperThan256AreSkipped) {
  // Pages nodes 2 .. 2 + levels - 1, each the only kid of the one before;
  // the page under the last one lies at depth `levels`.
  const auto tree = [&](std::uint32_t levels) {
    std::map<std::uint32_t, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    for (std::uint32_t i = 0; i < levels; ++i) {
      objects[2 + i] = fmt::format("<< /Type /Pages /Kids [{} 0 R] >>", 3 + i);
    }
    objects[2 + levels] = "<< /Type /Page >>";
    return open(objects);
  };
  auto at_limit = tree(256);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->get_pages().size(), 1u);
  auto beyond = tree(257);
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->get_pages().empty());
}

TEST_P(BothViews, TypeErrorsAndMissingObjects) {
  auto objects = testing::document_objects({{3, ""}});
  objects[4] = "<< /Length 3 >>\nstream\nabc\nendstream";
  objects[5] = "<< /X 1 >>";
  objects[6] = "[1 2]";
  auto view = open(objects);
  ASSERT_TRUE(view);
  EXPECT_EQ(error_text(view->get_dictionary({4, 0})),
            "object has wrong type; expected type Dictionary but found type Stream");
  EXPECT_EQ(error_text(view->get_dictionary({6, 0})),
            "object has wrong type; expected type Dictionary but found type Array");
  EXPECT_EQ(error_text(view->get_object({5, 1})), "object ID 5 1 not found");
  EXPECT_EQ(error_text(view->get_object({99, 0})), "object ID 99 0 not found");
  auto stream = view->get_object({4, 0});
  ASSERT_TRUE(stream.has_value());
  ASSERT_NE((*stream)->as_stream(), nullptr);
  EXPECT_EQ((*stream)->as_stream()->content().size(), 3u);
  auto catalog = view->catalog();
  ASSERT_TRUE(catalog.has_value());
  EXPECT_TRUE((*catalog)->get("Type")->is_name("Catalog"));
  EXPECT_FALSE(view->encrypted());
}

TEST_P(BothViews, PageFontsInheritThroughParentsWithThePagesOwnFirst) {
  auto objects = testing::document_objects({{3, "/Resources << /Font << /F1 10 0 R >> >>"}});
  objects[2] = "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 /Resources 11 0 R >>";
  objects[4] = "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Resources << /Font << /F9 10 0 R >> >> >>";
  objects[5] = "<< /Type /Page /Parent 4 0 R >>";
  objects[10] = "<< /Type /Font /BaseFont /Own >>";
  objects[11] = "<< /Font << /F1 12 0 R /F2 12 0 R /F3 7 /F4 13 0 R >> >>";
  objects[12] = "<< /Type /Font /BaseFont /Inherited >>";
  objects[13] = "[1]";
  auto view = open(objects);
  ASSERT_TRUE(view);
  const auto base_font = [](const Dictionary* font) { return font->get("BaseFont")->as_name()->bytes; };

  auto fonts = view->get_page_fonts({3, 0});
  ASSERT_TRUE(fonts.has_value()) << fonts.error().display();
  ASSERT_EQ(fonts->size(), 2u);
  EXPECT_EQ(base_font(fonts->at("F1")), "Own");
  EXPECT_EQ(base_font(fonts->at("F2")), "Inherited");

  // A direct /Resources dictionary of a parent node does not count.
  fonts = view->get_page_fonts({5, 0});
  ASSERT_TRUE(fonts.has_value());
  EXPECT_EQ(fonts->size(), 2u);
  EXPECT_FALSE(fonts->contains("F9"));
  EXPECT_EQ(base_font(fonts->at("F1")), "Inherited");
}

TEST_P(BothViews, PageFontsFailOnParentLoopsAndLongChains) {
  std::map<std::uint32_t, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                               {2, "<< /Type /Pages /Kids [3 0 R] >>"},
                                               {3, "<< /Type /Page /Parent 4 0 R >>"},
                                               {4, "<< /Type /Pages /Parent 3 0 R >>"}};
  // Page 10's chain: 10, 11, ..., 10 + nodes - 1.
  const auto chain = [&](std::uint32_t first, std::uint32_t nodes) {
    for (std::uint32_t i = 0; i + 1 < nodes; ++i) {
      objects[first + i] = fmt::format("<< /Type /Pages /Parent {} 0 R >>", first + i + 1);
    }
    objects[first + nodes - 1] = "<< /Type /Pages >>";
  };
  chain(10, 100);
  chain(200, 101);
  auto view = open(objects);
  ASSERT_TRUE(view);
  EXPECT_EQ(error_text(view->get_page_fonts({3, 0})), "reference cycle with object ID 3 0");
  EXPECT_TRUE(view->get_page_fonts({10, 0}).has_value());
  EXPECT_EQ(error_text(view->get_page_fonts({200, 0})),
            "object graph traversal reached the nesting-depth limit, may indicate a reference cycle");
  EXPECT_EQ(error_text(view->get_page_fonts({999, 0})), "object ID 999 0 not found");
}

INSTANTIATE_TEST_SUITE_P(Readers, BothViews, ::testing::Values(Reader::Lazy, Reader::Fallback), testing::reader_name);

TEST(FallbackStructure, ReportsTheReadersErrorForWhatItCannotRead) {
  auto view = FallbackStructure::open(std::make_shared<const cos::Buffer>(cos::Buffer{'x', 'y'}), std::nullopt,
                                      inspect::kInspectStreamLimit);
  ASSERT_FALSE(view.has_value());
  EXPECT_FALSE(view.error().empty());
}

TEST(FallbackStructure, StreamDataAreHeldToTheLimits) {
  // 64 KiB of zeros in a Flate stream.
  const std::string zeros(65536, '\0');
  const cos::Buffer packed = filters::encode_flate(filters::as_bytes(zeros));
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  f.stream(3, std::string_view(reinterpret_cast<const char*>(packed.data()), packed.size()), "/Filter /FlateDecode");
  f.xref_table("/Size 4 /Root 1 0 R");
  auto roomy = FallbackStructure::open(f.buffer(), std::nullopt, inspect::kInspectStreamLimit);
  ASSERT_TRUE(roomy.has_value()) << roomy.error();
  auto decoded = (*roomy)->decoded_stream({3, 0}, 65536);
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->size(), 65536u);
  EXPECT_EQ(error_text((*roomy)->decoded_stream({3, 0}, 1000)), "decoded output exceeds the limit of 1000 bytes");
  EXPECT_EQ(error_text((*roomy)->decoded_stream({1, 0}, 1000)),
            "object has wrong type; expected type Stream but found type Dictionary");

  // Stream data handed out are held to the view's limit.
  ASSERT_GT(packed.size(), 20u);
  auto tight = FallbackStructure::open(f.buffer(), std::nullopt, 20);
  ASSERT_TRUE(tight.has_value()) << tight.error();
  EXPECT_EQ(error_text((*tight)->get_object({3, 0})), "object ID 3 0 not found");
}

}  // namespace
}  // namespace tavrel::inspect::structure
