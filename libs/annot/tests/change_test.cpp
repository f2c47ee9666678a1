// Changing a comment's text, refitting text boxes and refreshing appearances.
#include <gtest/gtest.h>

#include "annot/appearance.h"
#include "annot/change.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "annot_fixture.h"
#include "cos/parser.h"
#include "fonts/written.h"

namespace tavrel::annot {
namespace {

using namespace annot::testing;

const Meta kMeta{"id-2", "D:20260105090300Z"};

// A page holding one annotation written in PDF syntax; its reference.
struct OneComment {
  Pages p{1};
  ObjRef annot;

  explicit OneComment(std::string_view text) {
    cos::parser::Lexer lexer(cos::parser::as_bytes(text), 0);
    auto object = lexer.object();
    EXPECT_TRUE(object && object->as_dict()) << text;
    annot = ref(p.doc.add(object ? std::move(*object) : Object(Dict{})));
    EXPECT_TRUE(set_annots(p.doc, p.pages[0], Array{Object(annot)}));
  }
  Dict dict() const { return *p.doc.get(annot)->dict_of(); }
  std::vector<double> numbers(std::string_view key) const {
    return appearance::nums(dict(), key).value_or(std::vector<double>{});
  }
};

void expect_near(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST(Touch, WritesTheDateOnlyWhenThereIsOne) {
  Dict d{{"M", Object::string("D:2020")}};
  touch(d, Meta{"x", std::nullopt});
  EXPECT_EQ(d.get("M")->as_string()->bytes, "D:2020");
  touch(d, kMeta);
  EXPECT_EQ(*d.get("M"), Object::string("D:20260105090300Z"));
}

TEST(SetContents, NotesKeepTheirAppearanceAndLoseRichText) {
  // Locked (flag 128) and with an appearance stream of its own.
  OneComment c(
      "<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /F 156 /Contents (old) /RC (<p>old</p>) "
      "/AP << /N 9 0 R >> >>");
  ASSERT_TRUE(set_contents(c.p.doc, 0, 0, "new text", kMeta));
  const Dict d = c.dict();
  EXPECT_EQ(d.get("Contents")->as_string()->to_text(), "new text");
  EXPECT_FALSE(d.contains("RC"));
  EXPECT_EQ(*d.get("AP"), Object(Dict{{"N", Object(ref(9))}}));
  EXPECT_EQ(*d.get("M"), Object::string("D:20260105090300Z"));

  EXPECT_EQ(set_contents(c.p.doc, 0, 1, "x", kMeta).error(), AnnotError::no_comment(1, 0));
  EXPECT_EQ(set_contents(c.p.doc, 2, 0, "x", kMeta).error(), AnnotError::page_missing(2));
}

TEST(SetContents, TextBoxesFitTheirText) {
  const std::string text = "The quick brown fox jumps over the lazy dog and then it runs far away from the farm";
  ASSERT_EQ(fonts::wrap(text, 12, 194).size(), 3u);
  OneComment box("<< /Type /Annot /Subtype /FreeText /Rect [100 100 300 200] /DA (0 g /Helv 12 Tf) >>");
  ASSERT_TRUE(set_contents(box.p.doc, 0, 0, text, kMeta));
  expect_near(box.numbers("Rect"), {100, 148.8, 300, 200});
  EXPECT_TRUE(box.dict().contains("RC"));
  EXPECT_TRUE(box.dict().contains("AP"));

  // No width: the widest line plus the margins, within 40 to 300.
  for (const std::string& words : {std::string("Hi"), std::string(200, 'W'), std::string("A longer line\nx")}) {
    OneComment flat("<< /Type /Annot /Subtype /FreeText /Rect [100 200 100 200] >>");
    ASSERT_TRUE(set_contents(flat.p.doc, 0, 0, words, kMeta));
    const auto r = flat.numbers("Rect");
    const double width = r[2] - r[0];
    EXPECT_GE(width, 40) << words;
    EXPECT_LE(width, 300) << words;
    EXPECT_EQ(r[3], 200) << words;
    if (words.find('\n') != std::string::npos)
      EXPECT_NEAR(width, std::max(40.0, fonts::helvetica_width("A longer line", 12) + 10), 1e-9);
  }

  // A callout without its inset keeps its rectangle; only its look is drawn.
  OneComment callout(
      "<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 50] /CL [0 0 10 10 20 20] /AP << /N 9 0 R >> >>");
  EXPECT_EQ(set_contents(callout.p.doc, 0, 0, "text", kMeta).error().kind(), AnnotError::Kind::NotRestylable);
  EXPECT_EQ(callout.numbers("Rect"), (std::vector<double>{0, 0, 100, 50}));
}

TEST(ApplyTextBox, CalloutLeaderFollowsTheBox) {
  OneComment c(
      "<< /Type /Annot /Subtype /FreeText /Rect [0 0 200 200] /CL [10 300 60 250 100 100] "
      "/RD [50 50 0 0] /Contents (x) >>");
  ASSERT_TRUE(apply_text_box(c.p.doc, c.annot, {50, 50, 150, 100}, kMeta));
  // The knee lies above the box: the leader ends at the middle of its top.
  EXPECT_EQ(c.numbers("CL"), (std::vector<double>{10, 300, 60, 250, 100, 100}));
  // 10.5 of room around tip and knee (no border style).
  EXPECT_EQ(c.numbers("Rect"), (std::vector<double>{-0.5, 50, 150, 310.5}));
  EXPECT_EQ(c.numbers("RD"), (std::vector<double>{50.5, 0, 0, 210.5}));

  OneComment square("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /RD [1 1 1 1] /C [0 0 0] >>");
  ASSERT_TRUE(apply_text_box(square.p.doc, square.annot, {40, 40, 20, 30}, kMeta));
  EXPECT_EQ(square.numbers("Rect"), (std::vector<double>{20, 30, 40, 40}));
  EXPECT_FALSE(square.dict().contains("RD"));
  EXPECT_EQ(apply_text_box(square.p.doc, square.annot, {0, 0, 10, 0.5}, kMeta).error(),
            AnnotError::message("invalid rectangle (too small)"));
}

TEST(SetAppearance, ReplacesTheNormalAppearanceOnly) {
  OneComment c(
      "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /C [1 0 0] /AS /On "
      "/AP << /N 9 0 R /D 9 0 R /R 9 0 R /X 3 >> >>");
  ASSERT_TRUE(set_appearance(c.p.doc, c.annot));
  const Dict d = c.dict();
  EXPECT_FALSE(d.contains("AS"));
  const Dict ap = *d.get("AP")->as_dict();
  std::vector<std::string> keys;
  for (const auto& [key, value] : ap) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"N", "X"}));
  EXPECT_NE(ap.get("N")->as_ref(), ref(9));
  EXPECT_TRUE(c.p.doc.resolve(*ap.get("N"))->as_stream());

  OneComment link("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
  EXPECT_EQ(set_appearance(link.p.doc, link.annot).error(), AnnotError::not_restylable("Link"));
}

TEST(SetAppearance, FillAndSignPicturesKeepTheirTurn) {
  OneComment c(
      "<< /Type /Annot /Subtype /Stamp /Rect [0 0 40 20] /LVPicture 5 0 R /LVPictureImage true "
      "/AP << /N 8 0 R >> >>");
  c.p.doc.set(8, 0,
              cos::Stream::flate(Dict{{"Matrix", annot::num_array(std::array{0.0, -1.0, 1.0, 0.0, 0.0, 0.0})}},
                                 std::string_view("")));
  ASSERT_TRUE(set_appearance(c.p.doc, c.annot));
  const auto normal = c.p.doc.resolve(*c.dict().get("AP")->as_dict()->get("N"));
  EXPECT_EQ(appearance::nums(normal->as_stream()->dict, "Matrix"), (std::vector<double>{0, -1, 1, 0, 0, 0}));
}

}  // namespace
}  // namespace tavrel::annot
