/*
 * Checks that a page is found by index together with the attributes it inherits, that text is read
 * from string entries alone, and that a wrapped annotation error keeps its message. three_pages
 * builds the small page tree used by the first test.
 */
#include <gtest/gtest.h>

#include "cos/document.h"
#include "measure/page.h"

namespace tavrel::measure {
namespace {

using cos::Array;
using cos::Dict;
using cos::Object;
using cos::ObjRef;

// Three pages under an intermediate node that gives them their media box.
cos::Document three_pages() {
  cos::Document doc = cos::Document::new_empty();
  Array kids;
  for (int i = 0; i < 3; ++i) {
    const Dict page{{"Type", Object::name("Page")}, {"Parent", Object(ObjRef{1, 0})}, {"Index", Object(i)}};
    kids.emplace_back(ObjRef{doc.add(page), 0});
  }
  // Stored after the loop because Kids needs the numbers that add returned; the kids already name
  // object 1 as their Parent.
  doc.set(1, 0,
          Dict{{"Type", Object::name("Pages")},
               {"Kids", Object(std::move(kids))},
               {"Count", Object(3)},
               {"MediaBox", Object(Array{Object(0), Object(0), Object(300), Object(400)})},
               {"Rotate", Object(90)}});
  return doc;
}

TEST(MeasurePage, IndexesAndInheritedAttributes) {
  const cos::Document doc = three_pages();
  const auto last = page(doc, 2);
  ASSERT_TRUE(last);
  // The kids take numbers 3, 4 and 5 in order, so index 2 is object 5.
  EXPECT_EQ(last->second, (ObjRef{5, 0}));
  EXPECT_EQ(*last->first.get("Index"), Object(2));
  EXPECT_EQ(*last->first.get("Rotate"), Object(90));
  EXPECT_EQ(last->first.get("MediaBox")->as_array()->size(), 4u);

  const auto beyond = page(doc, 3);
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error(), invalid("measurement page does not exist"));
  EXPECT_EQ(beyond.error().display(), "measurement page does not exist");
  EXPECT_EQ(beyond.error().kind(), MeasureError::Kind::Invalid);
}

TEST(MeasureText, StringsOnly) {
  // The UTF-16 value holds zero bytes, so its length of 6 is passed explicitly; without it the
  // view would end at the first zero.
  const Dict d{{"S", Object::string("12 ft")},
               {"N", Object::name("ft")},
               {"I", Object(3)},
               {"R", Object(ObjRef{4, 0})},
               {"U", Object::string(std::string_view("\xFE\xFF\x00\xB5\x00m", 6))}};
  EXPECT_EQ(text(d, "S"), "12 ft");
  EXPECT_EQ(text(d, "U"), "\xC2\xB5m");
  for (std::string_view key : {"N", "I", "R", "missing"}) EXPECT_EQ(text(d, key), "") << key;
}

TEST(MeasureError, WrapsAnnotationErrors) {
  const MeasureError e = MeasureError::annot(annot::AnnotError::page_missing(4));
  EXPECT_EQ(e.kind(), MeasureError::Kind::Annot);
  EXPECT_EQ(e.display(), "page 4 does not exist");
}

}  // namespace
}  // namespace tavrel::measure
