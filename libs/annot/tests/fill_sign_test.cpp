// Recognising Fill & Sign marks and whether a document shows any.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "annot/appearance.h"
#include "annot/listing.h"
#include "annot/pictures.h"
#include "annot_fixture.h"

namespace tavrel::annot {
namespace {

using namespace annot::testing;

TEST(FillSign, WhichAnnotationsAreMarks) {
  // An LVFillSign of true is enough by itself. Otherwise the subtype decides what else is looked
  // at: the subject of an ink, which is trimmed but must match in case, the name of a stamp, or
  // the intent of a free text. LVCustomSignature counts only together with LVPictureImage, and a
  // subtype written as a string instead of a name does not match.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/LVFillSign true /Subtype /Square", true},
      {"/LVFillSign false /Subtype /Square", false},
      {"/Subtype /Ink /Subj ( Signature )", true},
      {"/Subtype /Ink /Subj (signature)", false},
      {"/Subtype /Ink /Subj (signature) /LVFillSign true", true},
      {"/Subtype /Stamp /Name /LVCheck", true},
      {"/Subtype /Stamp /Name /LVTypedSignature", true},
      {"/Subtype /Stamp /Name /LVCustomSignature", false},
      {"/Subtype /Stamp /Name /LVCustomSignature /LVPictureImage true", true},
      {"/Subtype /Stamp /Name /Approved", false},
      {"/Subtype /FreeText /IT /FreeTextTypeWriter", true},
      {"/Subtype /FreeText /IT /FreeTextCallout", false},
      {"/Subtype (Ink) /Subj (Signature)", false},
  };
  Pages p(1);
  for (const auto& [text, expected] : cases) {
    // The annotation is never put in a page's list, so the answer has to come from its dictionary
    // alone.
    EXPECT_EQ(is_fill_sign(p.doc, p.dict(p.add("<< " + text + " >>"))), expected) << text;
  }
}

TEST(FillSign, VisibleMarks) {
  const auto with = [](std::string_view flags) {
    auto p = std::make_unique<Pages>(2);
    // The mark is on the second page and behind a square that is no mark, so a search that stops
    // at the first page or the first annotation fails.
    p->list(1, Array{p->add("<< /Subtype /Square >>"),
                     p->add("<< /Subtype /Stamp /Name /LVDot " + std::string(flags) + " >>")});
    return p;
  };
  // 2 and 32 are the Hidden and NoView bits of the PDF annotation flags, and either one keeps a
  // mark from counting. With 4, or with no flags at all, it counts.
  EXPECT_FALSE(has_visible_fill_sign(with("/F 2")->doc));
  EXPECT_FALSE(has_visible_fill_sign(with("/F 32")->doc));
  EXPECT_TRUE(has_visible_fill_sign(with("/F 4")->doc));
  EXPECT_TRUE(has_visible_fill_sign(with("")->doc));
  EXPECT_FALSE(has_visible_fill_sign(cos::Document::new_empty()));
}

TEST(FillSign, PictureImageAndTurn) {
  Pages p(1);
  const ObjRef image = p.add("<< /Type /XObject /Subtype /Image >>");
  const std::string picture = "/Subtype /Stamp /LVPictureImage true /LVPicture " + std::to_string(image.num) + " 0 R";
  struct Case {
    std::string entries;
    std::optional<ObjRef> image;
    int turn;
  };
  // Turns are brought into 0 to 359: 450 gives 90 and -90 gives 270. 45.5 is no quarter turn and
  // gives 0, while 180.0 is accepted although it is written as a real. The image needs a signature
  // or initials name, LVPictureImage and a reference, but the turn is read without regard to the
  // name, so LVCustomlogo has a turn of 90 and no image.
  const std::vector<Case> cases = {
      {picture + " /Name /LVCustomSignature /LVPictureRotate 450", image, 90},
      {picture + " /Name /LVCustomInitials /LVPictureRotate -90", image, 270},
      {picture + " /Name /LVCustomSignature /LVPictureRotate 45.5", image, 0},
      {picture + " /Name /LVCustomSignature /LVPictureRotate 180.0", image, 180},
      {picture + " /Name /LVCustomSignature", image, 0},
      {picture + " /Name /LVCustomlogo /LVPictureRotate 90", std::nullopt, 90},
      {"/Subtype /Stamp /Name /LVCustomSignature /LVPictureImage true /LVPicture << /Subtype /Image >>", std::nullopt,
       0},
      {"/Subtype /Stamp /Name /LVCustomSignature /LVPicture " + std::to_string(image.num) + " 0 R", std::nullopt, 0},
      {"/Subtype /Square /Name /LVCustomSignature /LVPictureImage true", std::nullopt, 0},
  };
  Array entries;
  for (const Case& c : cases) entries.emplace_back(p.add("<< " + c.entries + " >>"));
  // This number takes the position right after the cases, so cases.size() is still a valid
  // position and cases.size() + 1 is the first one beyond the list.
  entries.emplace_back(Object(3));
  p.list(0, std::move(entries));
  // The index serves both as position in the page's list and in cases, so the list must be filled
  // in the same order.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(signature_image(p.doc, 0, i).value(), cases[i].image) << cases[i].entries;
    EXPECT_EQ(picture_rotation(p.doc, 0, i).value(), cases[i].turn) << cases[i].entries;
  }
  // An entry that names no dictionary is no picture; positions beyond the
  // lists are errors.
  EXPECT_EQ(signature_image(p.doc, 0, cases.size()).value(), std::nullopt);
  EXPECT_EQ(picture_rotation(p.doc, 0, cases.size()).value(), 0);
  EXPECT_EQ(signature_image(p.doc, 0, cases.size() + 1).error(), AnnotError::no_comment(cases.size() + 1, 0));
  EXPECT_EQ(picture_rotation(p.doc, 1, 0).error(), AnnotError::page_missing(1));
}

TEST(FillSign, OrientingImageStamps) {
  Pages p(1);
  const auto appearance = [&] {
    return ref(p.doc.add(Object(cos::Stream::flate(Dict{{"Subtype", Object::name("Form")}}, "q Q"))));
  };
  // Two separate streams, both without a Matrix at first, so a turn written to the wrong stamp
  // shows up.
  const ObjRef turned = appearance(), standard = appearance();
  const ObjRef not_stream = p.add("<< /Subtype /Form >>");
  const auto with = [](ObjRef n) { return " /AP << /N " + std::to_string(n.num) + " 0 R >>"; };
  // Positions 0 to 3 are an image stamp, an ordinary stamp, an image stamp without an appearance,
  // and one whose appearance is a dictionary and not a stream.
  p.list(0, Array{p.add("<< /Subtype /Stamp /LVPictureImage true" + with(turned) + " >>"),
                  p.add("<< /Subtype /Stamp /Name /Approved" + with(standard) + " >>"),
                  p.add("<< /Subtype /Stamp /LVPictureImage true >>"),
                  p.add("<< /Subtype /Stamp /LVPictureImage true" + with(not_stream) + " >>")});
  const auto matrix = [&](ObjRef r) { return appearance::nums(p.doc.get(r)->as_stream()->dict, "Matrix"); };
  using M = std::vector<double>;
  struct Case {
    std::size_t index;
    int degrees;
    std::string error;        // empty: succeeds
    std::optional<M> matrix;  // of the stamp's appearance (the turned one for 2 and 3)
  };
  // The cases share one document and must run in this order, since each expected matrix depends on
  // the turns before it. A turn by d is written as cos d, sin d, -sin d, cos d, 0, 0, so 90 gives
  // 0, 1, -1, 0. Turns of 0 and 45 succeed without changing anything, even for the ordinary stamp,
  // which is why the matrix of 270 is still there after the 0.
  const std::vector<Case> cases = {
      {1, 0, "", std::nullopt},
      {1, 45, "", std::nullopt},
      {1, 90, "only an image stamp can be oriented", std::nullopt},
      {0, 90, "", M{0, 1, -1, 0, 0, 0}},
      // Again: the turn is written, not added to the one already there.
      {0, 90, "", M{0, 1, -1, 0, 0, 0}},
      {0, 270, "", M{0, -1, 1, 0, 0, 0}},
      {0, 0, "", M{0, -1, 1, 0, 0, 0}},
      // The turned stamp's appearance is left as it was.
      {2, 180, "the stamp has no normal appearance", M{0, -1, 1, 0, 0, 0}},
      {3, 180, "the stamp's normal appearance is not a stream", M{0, -1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto done = orient_image_stamp(p.doc, 0, c.index, c.degrees);
    EXPECT_EQ(done ? std::string() : done.error().display(), c.error) << c.index << " by " << c.degrees;
    // The ordinary stamp is checked against its own stream, which must never gain a Matrix.
    EXPECT_EQ(matrix(c.index == 1 ? standard : turned), c.index == 1 ? std::nullopt : c.matrix)
        << c.index << " by " << c.degrees;
  }
  EXPECT_EQ(orient_image_stamp(p.doc, 0, 9, 90).error(), AnnotError::no_comment(9, 0));
}

TEST(FillSign, AppearancesForDisplay) {
  Pages p(1);
  const ObjRef drawn = ref(p.doc.add(Object(cos::Stream::flate(Dict{}, "q Q"))));
  const std::string ap = " /AP << /N " + std::to_string(drawn.num) + " 0 R >>";
  const ObjRef link = p.add("<< /Subtype /Link /Rect [0 0 10 10] >>");
  p.list(0, Array{p.add("<< /Subtype /Square /Rect [0 0 50 50]" + ap + " >>"), link});
  // The square already has an appearance, and a link without one does not count as missing, so
  // there is nothing to add and no copy is returned.
  EXPECT_FALSE(with_missing_appearances(p.doc));

  const ObjRef square = p.add("<< /Subtype /Square /Rect [10 10 60 40] /C [1 0 0] >>");
  const ObjRef unknown = p.add("<< /Subtype /Sound /Rect [0 0 10 10] >>");
  // Only the second entry can gain an appearance that is checked below. The last is a square held
  // directly in the list and without a rectangle, and it must not stop the others from being
  // handled.
  p.list(0, Array{Object(link), Object(square), Object(unknown), Object(Dict{{"Subtype", Object::name("Square")}})});
  const auto has_normal = [](const cos::Document& doc, ObjRef r) {
    const cos::Object* a = doc.get(r)->dict_of()->get("AP");
    return a && a->as_dict() && a->as_dict()->get("N");
  };
  const auto copy = with_missing_appearances(p.doc);
  ASSERT_TRUE(copy);
  // Objects keep their numbers in the copy, so references taken from the original can be looked up
  // there.
  EXPECT_TRUE(has_normal(*copy, square));
  EXPECT_FALSE(has_normal(*copy, link));
  EXPECT_FALSE(has_normal(*copy, unknown));
  // The appearance goes into the copy only. The original must stay as it was, or displaying a
  // document would change it.
  EXPECT_FALSE(has_normal(p.doc, square));
  EXPECT_FALSE(with_missing_appearances(cos::Document::new_empty()));
}

}  // namespace
}  // namespace tavrel::annot
