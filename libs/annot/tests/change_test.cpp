// Changing a comment's text, refitting text boxes and refreshing appearances.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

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

// An id and a date in PDF syntax. The tests look for the date in /M after a change, and for the id
// in /NM where a comment is created.
const Meta kMeta{"id-2", "D:20260105090300Z"};

// A page holding one annotation written in PDF syntax; its reference.
struct OneComment {
  Pages p{1};
  ObjRef annot;

  // Listing the annotation on the first page is what lets the tests address it as page 0, index 0.
  // A constructor cannot use ASSERT, so text that does not parse is reported through EXPECT.
  explicit OneComment(std::string_view text) {
    annot = p.add(text);
    const cos::SharedObject added = p.doc.get(annot);
    EXPECT_TRUE(added && added->as_dict()) << text;
    EXPECT_TRUE(set_annots(p.doc, p.pages[0], Array{Object(annot)}));
  }
  // Looks the object up again on each call and returns a copy, so a test sees the state after its
  // latest change, and a Dict taken earlier keeps the old state.
  Dict dict() const { return *p.doc.get(annot)->dict_of(); }
  // A key that is missing or holds no numbers gives an empty vector, which then fails a comparison
  // by its size instead of being dereferenced.
  std::vector<double> numbers(std::string_view key) const {
    return appearance::nums(dict(), key).value_or(std::vector<double>{});
  }
};

void expect_near(const std::vector<double>& got, const std::vector<double>& want) {
  // Guards the indexing below. ASSERT leaves this helper only, so the calling test carries on
  // after a mismatch.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST(Touch, WritesTheDateOnlyWhenThereIsOne) {
  Dict d{{"M", Object::string("D:2020")}};
  // With no date given, the old /M must stay as it is: it is neither removed nor replaced by
  // another date.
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
  // Flag 156 is 128 + 16 + 8 + 4, so the lock bit is set and the text can still be changed.
  // set_style and set_fill refuse a comment with that bit.
  ASSERT_TRUE(set_contents(c.p.doc, 0, 0, "new text", kMeta));
  const Dict d = c.dict();
  EXPECT_EQ(d.get("Contents")->as_string()->to_text(), "new text");
  EXPECT_FALSE(d.contains("RC"));
  // Still the reference it started with: a note's icon doesn't show its text, so new text leads to
  // no redraw.
  EXPECT_EQ(*d.get("AP"), Object(Dict{{"N", Object(ref(9))}}));
  EXPECT_EQ(*d.get("M"), Object::string("D:20260105090300Z"));

  // The two errors are told apart: a page that exists but has no comment at index 1, and a page
  // that does not exist.
  EXPECT_EQ(set_contents(c.p.doc, 0, 1, "x", kMeta).error(), AnnotError::no_comment(1, 0));
  EXPECT_EQ(set_contents(c.p.doc, 2, 0, "x", kMeta).error(), AnnotError::page_missing(2));
}

TEST(SetContents, TextBoxesFitTheirText) {
  const std::string text = "The quick brown fox jumps over the lazy dog and then it runs far away from the farm";
  // Makes sure of the three lines on which the expected height rests, so a change in font widths
  // or wrapping fails here and not as a puzzling rectangle.
  ASSERT_EQ(fonts::wrap(text, 12, 194).size(), 3u);
  OneComment box("<< /Type /Annot /Subtype /FreeText /Rect [100 100 300 200] /DA (0 g /Helv 12 Tf) >>");
  ASSERT_TRUE(set_contents(box.p.doc, 0, 0, text, kMeta));
  // The top edge stays at 200 and the bottom moves: three lines of 14.4 plus 8 make 51.2, and 200
  // − 51.2 = 148.8. The box had been 100 high, so fitting also shrinks.
  expect_near(box.numbers("Rect"), {100, 148.8, 300, 200});
  EXPECT_TRUE(box.dict().contains("RC"));
  EXPECT_TRUE(box.dict().contains("AP"));

  // No width: the widest line plus the margins, within 40 to 300.
  for (const std::string& words : {std::string("Hi"), std::string(200, 'W'), std::string("A longer line\nx")}) {
    // The rectangle has neither width nor height. "Hi" ends at the lower limit of 40, 200 letters
    // W at the upper limit of 300, and the third text between them at its wider first line plus
    // 10. There is no /DA, and the expected width is measured at size 12.
    OneComment flat("<< /Type /Annot /Subtype /FreeText /Rect [100 200 100 200] >>");
    ASSERT_TRUE(set_contents(flat.p.doc, 0, 0, words, kMeta));
    const auto r = flat.numbers("Rect");
    const double width = r[2] - r[0];
    EXPECT_GE(width, 40) << words;
    EXPECT_LE(width, 300) << words;
    EXPECT_EQ(r[3], 200) << words;
    if (words.find('\n') != std::string::npos) {
      EXPECT_NEAR(width, std::max(40.0, fonts::helvetica_width("A longer line", 12) + 10), 1e-9);
    }
  }

  // A callout without its inset keeps its rectangle; only its look is drawn.
  OneComment callout(
      "<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 50] /CL [0 0 10 10 20 20] /AP << /N 9 0 R >> >>");
  // The call reports NotRestylable because the look cannot be rebuilt without /RD, which says
  // where the text box lies inside the rectangle.
  EXPECT_EQ(set_contents(callout.p.doc, 0, 0, "text", kMeta).error().kind(), AnnotError::Kind::NotRestylable);
  EXPECT_EQ(callout.numbers("Rect"), (std::vector<double>{0, 0, 100, 50}));
}

// A text box grows down as its text stands, on a turned page too, and never
// past the page's edge: text that would take it there is refused and the
// box keeps what it had.
TEST(SetContents, TextBoxesGrowAsTheirTextStandsAndStayOnThePage) {
  const std::string three = "The quick brown fox jumps over the lazy dog and then it runs far away from the farm";
  std::string long_text;
  while (long_text.size() < 20'000) long_text += "twenty thousand characters ";
  const struct {
    const char* rect;
    int rotate;
    // A reference to one of the strings above, so those must outlive the table.
    const std::string& text;
    // The edge along the top of the text stays and the opposite one moves, to a depth of 51.2 for
    // three lines. Upright that is the top at 200; at 90 the left at 100, so the right becomes
    // 151.2; at 180 the bottom at 100; at 270 the right at 200, so the left becomes 148.8.
    std::vector<double> want;  // empty: refused
  } cases[] = {
      {"[100 100 300 200]", 0, three, {100, 148.8, 300, 200}},
      {"[100 100 200 300]", 90, three, {100, 100, 151.2, 300}},
      {"[100 100 300 200]", 180, three, {100, 100, 300, 151.2}},
      {"[100 100 200 300]", 270, three, {148.8, 100, 200, 300}},
      {"[100 100 300 200]", 0, long_text, {}},
      {"[100 100 200 300]", 90, long_text, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rect) + " " + std::to_string(c.rotate));
    OneComment box(std::string("<< /Type /Annot /Subtype /FreeText /Rect ") + c.rect + " /Rotate " +
                   std::to_string(c.rotate) + " /DA (0 g /Helv 12 Tf) /Contents (old) >>");
    const auto done = set_contents(box.p.doc, 0, 0, c.text, kMeta);
    if (c.want.empty()) {
      ASSERT_FALSE(done);
      EXPECT_EQ(done.error().display(), "the text does not fit on the page");
      // The refusal must come before anything is stored, so the old text is still there.
      EXPECT_EQ(box.dict().get("Contents")->as_string()->to_text(), "old");
      continue;
    }
    ASSERT_TRUE(done) << done.error().display();
    expect_near(box.numbers("Rect"), c.want);
  }
}

TEST(ApplyTextBox, CalloutLeaderFollowsTheBox) {
  // The tip is at 10 300, the knee at 60 250 and the end at 100 100. The box passed below spans x
  // from 50 to 150 with its top at 100, so the middle of its top is again 100 100.
  OneComment c(
      "<< /Type /Annot /Subtype /FreeText /Rect [0 0 200 200] /CL [10 300 60 250 100 100] "
      "/RD [50 50 0 0] /Contents (x) >>");
  ASSERT_TRUE(apply_text_box(c.p.doc, c.annot, {50, 50, 150, 100}, kMeta));
  // The knee lies above the box: the leader ends at the middle of its top.
  EXPECT_EQ(c.numbers("CL"), (std::vector<double>{10, 300, 60, 250, 100, 100}));
  // 10.5 of room around tip and knee (no border style).
  EXPECT_EQ(c.numbers("Rect"), (std::vector<double>{-0.5, 50, 150, 310.5}));
  // The insets lead from the grown rectangle back to the box: on the left 50 − (−0.5) = 50.5, at
  // the top 310.5 − 100 = 210.5, and nothing on the two sides where box and rectangle meet.
  EXPECT_EQ(c.numbers("RD"), (std::vector<double>{50.5, 210.5, 0, 0}));

  OneComment square("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /RD [1 1 1 1] /C [0 0 0] >>");
  // The corners are given in reverse and stored with the smaller values first. The old /RD goes,
  // since it described insets of the former rectangle. A height of 0.5, tried next, is refused.
  ASSERT_TRUE(apply_text_box(square.p.doc, square.annot, {40, 40, 20, 30}, kMeta));
  EXPECT_EQ(square.numbers("Rect"), (std::vector<double>{20, 30, 40, 40}));
  EXPECT_FALSE(square.dict().contains("RD"));
  EXPECT_EQ(apply_text_box(square.p.doc, square.annot, {0, 0, 10, 0.5}, kMeta).error(),
            AnnotError::message("invalid rectangle (too small)"));
}

TEST(SetAppearance, ReplacesTheNormalAppearanceOnly) {
  // /AS picks a state from an appearance that has several. The new /N is a single stream, so /AS
  // is removed together with /D and /R, which would go on showing the old look. The unknown entry
  // /X stays.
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
  // The new drawing goes under a number of its own; object 9 is not overwritten, as something else
  // might refer to it.
  EXPECT_NE(ap.get("N")->as_ref(), ref(9));
  EXPECT_TRUE(c.p.doc.resolve(*ap.get("N"))->as_stream());

  OneComment link("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
  EXPECT_EQ(set_appearance(link.p.doc, link.annot).error(), AnnotError::not_restylable("Link"));
}

// Comment after comment drawn alike holds one appearance object in memory,
// under a number of each; one drawn otherwise, or redrawn later, has its own.
TEST(SetAppearance, CommentsDrawnAlikeShareOneAppearanceObject) {
  Pages p(1);
  // Adds a note 20 by 20 at height y, draws it and returns the reference its /AP /N now holds.
  const auto note = [&](std::string_view colour, std::string_view y) {
    const ObjRef made = p.add("<< /Type /Annot /Subtype /Text /Rect [0 " + std::string(y) + " 20 " +
                              std::to_string(std::stoi(std::string(y)) + 20) + "] /C [" + std::string(colour) + "] >>");
    EXPECT_TRUE(set_appearance(p.doc, made));
    return *p.dict(made).get("AP")->as_dict()->get("N")->as_ref();
  };
  // The order matters. The second directly follows the first and looks the same, so the two share;
  // the third, in another colour, comes in between before the fourth is drawn like the first
  // again.
  const ObjRef first = note("1 0 0", "0"), second = note("1 0 0", "100"), third = note("0 0 1", "0");
  const ObjRef fourth = note("1 0 0", "0");
  EXPECT_NE(first, second);
  // Comparing what get returns asks whether it is the same object in memory; the comparisons with
  // a star below ask whether the contents are equal. The fourth is equal to the first in content
  // but is a separate object.
  EXPECT_EQ(p.doc.get(first), p.doc.get(second));
  EXPECT_NE(p.doc.get(third), p.doc.get(first));
  EXPECT_NE(p.doc.get(fourth), p.doc.get(first));
  EXPECT_EQ(*p.doc.get(fourth), *p.doc.get(first));
  EXPECT_NE(*p.doc.get(third), *p.doc.get(first));
}

TEST(SetAppearance, FillAndSignPicturesKeepTheirTurn) {
  OneComment c(
      "<< /Type /Annot /Subtype /Stamp /Rect [0 0 40 20] /LVPicture 5 0 R /LVPictureImage true "
      "/AP << /N 8 0 R >> >>");
  // Object 8 is the old appearance the stamp refers to. Its drawing is empty because just its
  // /Matrix matters: the annotation has no /LVPictureRotate, so the turn can be learned from this
  // stream alone.
  c.p.doc.set(8, 0,
              cos::Stream::flate(Dict{{"Matrix", annot::num_array(std::array{0.0, -1.0, 1.0, 0.0, 0.0, 0.0})}},
                                 std::string_view("")));
  ASSERT_TRUE(set_appearance(c.p.doc, c.annot));
  const auto normal = c.p.doc.resolve(*c.dict().get("AP")->as_dict()->get("N"));
  EXPECT_EQ(appearance::nums(normal->as_stream()->dict, "Matrix"), (std::vector<double>{0, -1, 1, 0, 0, 0}));
}

// Comments drawn alike in one run share a stream; any difference in what is
// drawn, or in the stream's dictionary (a picture's kept turn), gives one of
// its own, and a run without sharing adds one each.
TEST(SetAppearance, CommentsDrawnAlikeShareOneStreamInARun) {
  constexpr const char* kNote = "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /C [1 1 0] >>";
  struct Case {
    const char* other;
    bool shared;
  };
  for (const Case& c : {
           Case{"<< /Type /Annot /Subtype /Text /Rect [200 300 220 320] /C [1 1 0] /Contents (reply) >>", true},
           Case{"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /C [0 0 1] >>", false},
           Case{"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /C [1 1 0] /Name /Comment >>", false},
           Case{"<< /Type /Annot /Subtype /Square /Rect [10 10 30 30] /C [1 1 0] >>", false},
       }) {
    // Each case runs twice, with and without a run to share in. Without one, even notes that look
    // the same must get separate streams.
    for (const bool sharing : {true, false}) {
      Pages p{1};
      const ObjRef first = p.add(kNote), second = p.add(c.other);
      // Made anew together with the document, so nothing drawn in one case can be found in the
      // next.
      SharedAppearances run;
      for (const ObjRef annot : {first, second})
        ASSERT_TRUE(sharing ? set_appearance(p.doc, annot, run) : set_appearance(p.doc, annot)) << c.other;
      const auto normal = [&](ObjRef annot) { return p.doc.get(annot)->dict_of()->get("AP")->as_dict()->get("N"); };
      // Compares the references and not the drawings: they are equal when both comments point at
      // one stream number.
      EXPECT_EQ(*normal(first) == *normal(second), sharing && c.shared) << c.other << " sharing " << sharing;
      EXPECT_TRUE(p.doc.resolve(*normal(second))->as_stream()) << c.other;
    }
  }

  // Pictures turned differently: the same drawing under another /Matrix.
  Pages p{1};
  SharedAppearances run;
  std::vector<Object> normals;
  // The value goes into the first number of the old stream's matrix. The third stamp repeats the
  // first with another in between, so the run has to remember more than its latest drawing.
  for (const double turn : {0.0, 1.0, 0.0}) {
    // Each stamp gets an old stream of its own, so sharing between the first and third rests on
    // equal matrices and not on a common source object.
    const ObjRef old = ref(p.doc.add(cos::Stream::flate(
        Dict{{"Matrix", annot::num_array(std::array{turn, -1.0, 1.0, 0.0, 0.0, 0.0})}}, std::string_view(""))));
    const ObjRef annot = p.add(
        "<< /Type /Annot /Subtype /Stamp /Rect [0 0 40 20] /LVPicture 99 0 R /LVPictureImage "
        "true /AP << /N " +
        old.shown() + " >> >>");
    ASSERT_TRUE(set_appearance(p.doc, annot, run));
    normals.push_back(*p.doc.get(annot)->dict_of()->get("AP")->as_dict()->get("N"));
  }
  EXPECT_NE(normals[0], normals[1]);
  EXPECT_EQ(normals[0], normals[2]);
}

// A missing or non-text entry reads as "(none)", which keeps it apart from an entry that is
// present but empty.
std::string text_of(const Dict& d, std::string_view key) {
  const Object* v = d.get(key);
  return v && v->as_string() ? v->as_string()->to_text() : "(none)";
}

constexpr const char* kLine =
    "<< /Type /Annot /Subtype /Line /Rect [95 95 205 105] /L [100 100 200 100] /LE [/None /ClosedArrow] "
    "/C [1 0 0] >>";
// Uses the font /Cour and a blue /C, so a test can see that a new text colour switches the font to
// /Helv and leaves /C alone.
constexpr const char* kCallout =
    "<< /Type /Annot /Subtype /FreeText /Rect [0 0 200 100] /CL [10 10 30 30 50 50] /RD [40 40 0 0] "
    "/DA (0 g /Cour 14 Tf) /Contents (Hi) /C [0 0 1] >>";

TEST(SetStyle, WritesOnlyWhatIsGiven) {
  struct Case {
    std::optional<double> opacity;
    std::optional<Object> ca;  // none: /CA removed
  };
  // Full opacity is written by removing /CA, and 1.7 is limited to 1 and handled the same way. The
  // starting value 0.5 shows that the old entry really goes.
  for (const Case& c : {Case{1.0, std::nullopt}, Case{1.7, std::nullopt}, Case{0.25, Object(0.25)}}) {
    OneComment sq("<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /CA 0.5 /C [0 0 1] >>");
    ASSERT_TRUE(set_style(sq.p.doc, 0, 0, std::nullopt, c.opacity, std::nullopt, std::nullopt, kMeta));
    const Dict d = sq.dict();
    EXPECT_EQ(d.get("CA") ? std::optional<Object>(*d.get("CA")) : std::nullopt, c.ca) << *c.opacity;
    expect_near(sq.numbers("C"), {0, 0, 1});
    EXPECT_EQ(*d.get("M"), Object::string("D:20260105090300Z"));
  }
  OneComment w("<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /BS << /S /D /W 3 >> /Border [0 0 3] >>");
  // Values out of range are limited: the colour 2, −1, 0.5 becomes 1, 0, 0.5 and the width −2
  // becomes 0. The dash style in /BS survives, while /Border, a second place for the width, is
  // removed.
  ASSERT_TRUE(set_style(w.p.doc, 0, 0, Rgb{2, -1, 0.5}, std::nullopt, -2.0, std::nullopt, kMeta));
  EXPECT_EQ(*w.dict().get("BS"), Object(Dict{{"S", Object::name("D")}, {"W", Object(0.0)}}));
  EXPECT_FALSE(w.dict().contains("Border"));
  EXPECT_EQ(*w.dict().get("C"), annot::rgb({1, 0, 0.5}));

  // A text box's colour is its text colour, in /DA with /Helv.
  OneComment box(kCallout);
  // A callout has one free end, so it takes a single ending and stores it as a name; lines store a
  // pair.
  ASSERT_TRUE(set_style(box.p.doc, 0, 0, Rgb{1, 0, 0}, std::nullopt, std::nullopt,
                        std::vector<LineEnding>{LineEnding::Circle}, kMeta));
  EXPECT_EQ(text_of(box.dict(), "DA"), "1 0 0 rg /Helv 14 Tf");
  expect_near(box.numbers("C"), {0, 0, 1});
  EXPECT_EQ(*box.dict().get("LE"), Object::name("Circle"));
  EXPECT_TRUE(box.dict().contains("RC"));
}

TEST(SetStyle, Refusals) {
  OneComment locked("<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /F 132 >>");
  EXPECT_EQ(set_style(locked.p.doc, 0, 0, Rgb{1, 0, 0}, std::nullopt, std::nullopt, std::nullopt, kMeta).error(),
            AnnotError::message("the comment is locked"));
  OneComment link("<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] >>");
  EXPECT_EQ(set_style(link.p.doc, 0, 0, Rgb{1, 0, 0}, std::nullopt, std::nullopt, std::nullopt, kMeta).error(),
            AnnotError::not_restylable("Link"));
  const double nan = std::nan("");
  OneComment sq("<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] >>");
  // One bad value per row. A colour slightly out of range is limited, as in the test above, but
  // 10^7, NaN and infinity are refused.
  for (const auto& [color, opacity, width] :
       {std::tuple<std::optional<Rgb>, std::optional<double>, std::optional<double>>{Rgb{1e7, 0, 0}, {}, {}},
        {std::nullopt, nan, std::nullopt},
        {std::nullopt, std::nullopt, INFINITY}})
    EXPECT_EQ(set_style(sq.p.doc, 0, 0, color, opacity, width, std::nullopt, kMeta).error(),
              AnnotError::message("invalid style"));
  const AnnotError no_endings = AnnotError::message("this comment has no line endings to change");
  // The number of endings must suit the kind: a line refuses one, a callout refuses two, and a
  // square has no ends at all.
  OneComment line(kLine);
  EXPECT_EQ(set_style(line.p.doc, 0, 0, {}, {}, {}, std::vector<LineEnding>{LineEnding::Circle}, kMeta).error(),
            no_endings);
  OneComment callout(kCallout);
  EXPECT_EQ(
      set_style(callout.p.doc, 0, 0, {}, {}, {}, std::vector<LineEnding>{LineEnding::Circle, LineEnding::Butt}, kMeta)
          .error(),
      no_endings);
  EXPECT_EQ(set_style(sq.p.doc, 0, 0, {}, {}, {}, std::vector<LineEnding>{LineEnding::Circle, LineEnding::Butt}, kMeta)
                .error(),
            no_endings);
  // This square went through the refused calls above; the absence of /M shows that none of them
  // left a trace.
  EXPECT_FALSE(sq.dict().contains("M"));
}

TEST(SetStyle, LinesMakeRoomForTheirEndings) {
  // ClosedArrow at width 1: 10.5 points of room around the line.
  OneComment line(kLine);
  ASSERT_TRUE(set_style(line.p.doc, 0, 0, Rgb{0, 1, 0}, std::nullopt, std::nullopt, std::nullopt, kMeta));
  // The room is 3·1 + 6 for the arrow, 0.5 for half the width and 1 more, 10.5 in all. Around the
  // line from 100 100 to 200 100 that gives 89.5 to 210.5 across and 89.5 to 110.5 in height.
  expect_near(line.numbers("Rect"), {89.5, 89.5, 210.5, 110.5});
  // Never shrinks.
  OneComment wide(
      "<< /Type /Annot /Subtype /Line /Rect [0 0 400 400] /L [100 100 200 100] /LE [/None /ClosedArrow] /C [0 0 1] >>");
  auto widened = set_style(wide.p.doc, 0, 0, Rgb{0, 1, 0}, std::nullopt, std::nullopt, std::nullopt, kMeta);
  ASSERT_TRUE(widened) << widened.error().display();
  expect_near(wide.numbers("Rect"), {0, 0, 400, 400});
  // Endings set here count at once; None at both ends needs no room.
  OneComment plain("<< /Type /Annot /Subtype /Line /Rect [95 95 205 105] /L [100 100 200 100] /C [0 0 1] >>");
  ASSERT_TRUE(
      set_style(plain.p.doc, 0, 0, {}, {}, {}, std::vector<LineEnding>{LineEnding::None, LineEnding::None}, kMeta));
  expect_near(plain.numbers("Rect"), {95, 95, 205, 105});
  ASSERT_TRUE(set_style(plain.p.doc, 0, 0, {}, {}, 2.0,
                        std::vector<LineEnding>{LineEnding::Square, LineEnding::OpenArrow}, kMeta));
  EXPECT_EQ(*plain.dict().get("LE"), annot::ending_pair(LineEnding::Square, LineEnding::OpenArrow));
  expect_near(plain.numbers("Rect"), {86, 86, 214, 114});  // 3·2 + 6 + 1 + 1 = 14
}

TEST(StyleReaders, BorderWidthAndLineEndings) {
  // The document lives only as long as the call, so the dictionary is returned by value.
  const auto parsed = [](std::string_view text) {
    Pages p(0);
    return p.dict(p.add(text));
  };
  // No border entry means width 1, a negative width counts as 0, and /BS is preferred to /Border
  // when both are there.
  EXPECT_EQ(border_width_of(parsed("<< /Subtype /Square >>")), 1);
  EXPECT_EQ(border_width_of(parsed("<< /BS << /W -3 >> >>")), 0);
  EXPECT_EQ(border_width_of(parsed("<< /BS << /W 2.5 >> /Border [0 0 7] >>")), 2.5);
  using V = std::optional<std::vector<LineEnding>>;
  EXPECT_EQ(line_endings_of(parsed("<< /Subtype /Line >>")),
            V(std::vector<LineEnding>{LineEnding::None, LineEnding::None}));
  // One unknown name makes the whole answer empty; the readable half is not returned alone. A line
  // without /LE, in contrast, has two endings of None.
  EXPECT_EQ(line_endings_of(parsed("<< /Subtype /Line /LE [/OpenArrow /Foo] >>")), std::nullopt);
  EXPECT_EQ(line_endings_of(parsed("<< /Subtype /PolyLine /LE [/Butt /Slash] >>")),
            V(std::vector<LineEnding>{LineEnding::Butt, LineEnding::Slash}));
  // The presence of /CL makes a text box a callout, even with an empty array. Without it, /LE is
  // ignored and there are no endings to report.
  EXPECT_EQ(line_endings_of(parsed("<< /Subtype /FreeText /CL [] >>")), V(std::vector<LineEnding>{LineEnding::None}));
  EXPECT_EQ(line_endings_of(parsed("<< /Subtype /FreeText /CL [] /LE /Diamond >>")),
            V(std::vector<LineEnding>{LineEnding::Diamond}));
  EXPECT_EQ(line_endings_of(parsed("<< /Subtype /FreeText /LE /Diamond >>")), std::nullopt);
  EXPECT_EQ(line_endings_of(parsed("<< /Subtype /Square >>")), std::nullopt);
}

TEST(SetFill, OnlyClosedShapes) {
  OneComment sq("<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /IC [1 0 0] >>");
  // No colour means no fill, so /IC is removed and not set to white. A component of 2 is then
  // limited to 1, while an infinite one is refused.
  ASSERT_TRUE(set_fill(sq.p.doc, 0, 0, std::nullopt, kMeta));
  EXPECT_FALSE(sq.dict().contains("IC"));
  ASSERT_TRUE(set_fill(sq.p.doc, 0, 0, Rgb{0, 2, 0.5}, kMeta));
  EXPECT_EQ(*sq.dict().get("IC"), annot::rgb({0, 1, 0.5}));
  EXPECT_EQ(set_fill(sq.p.doc, 0, 0, Rgb{0, INFINITY, 0}, kMeta).error(), AnnotError::message("invalid fill colour"));
  OneComment ink("<< /Type /Annot /Subtype /Ink /Rect [0 0 50 50] /InkList [[1 1 9 9]] >>");
  EXPECT_EQ(set_fill(ink.p.doc, 0, 0, Rgb{1, 0, 0}, kMeta).error(),
            AnnotError::message("only rectangles, ovals and polygons can be filled"));
  OneComment locked("<< /Type /Annot /Subtype /Circle /Rect [0 0 50 50] /F 128 >>");
  EXPECT_EQ(set_fill(locked.p.doc, 0, 0, Rgb{1, 0, 0}, kMeta).error(), AnnotError::message("the comment is locked"));
}

TEST(SetInfo, AuthorSubjectAndIcon) {
  OneComment note("<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] /T (Old) /AP << /N 9 0 R >> >>");
  // Arguments left out stay untouched. The author isn't part of the drawing, so the old appearance
  // is kept; a new icon in the next call forces a redraw.
  ASSERT_TRUE(set_info(note.p.doc, 0, 0, "Ann", std::nullopt, std::nullopt, kMeta));
  EXPECT_EQ(text_of(note.dict(), "T"), "Ann");
  EXPECT_EQ(*note.dict().get("AP"), Object(Dict{{"N", Object(ref(9))}}));
  ASSERT_TRUE(set_info(note.p.doc, 0, 0, std::nullopt, "", NoteIcon::Key, kMeta));
  // An empty subject is a value and is stored as such; it does not remove the entry.
  EXPECT_EQ(text_of(note.dict(), "Subj"), "");
  EXPECT_EQ(*note.dict().get("Name"), Object::name("Key"));
  EXPECT_NE(*note.dict().get("AP"), Object(Dict{{"N", Object(ref(9))}}));
  OneComment box(kCallout);
  EXPECT_EQ(set_info(box.p.doc, 0, 0, "Ann", std::nullopt, NoteIcon::Key, kMeta).error(),
            AnnotError::message("only sticky notes have an icon"));
  // The author was valid, but the icon was refused, and the whole call then changes nothing.
  EXPECT_EQ(text_of(box.dict(), "T"), "(none)");
}

TEST(AddTextReplacement, StrikeOutWithItsCaret) {
  // The caret is a comment of its own and needs its own id, though it shares the date with the
  // strike-out.
  const Meta caret_meta{"id-3", "D:20260105090300Z"};
  const Style strike = Style::default_for(1, 2);
  const Style caret = Style::default_for(17, 0);
  Pages p(1);
  EXPECT_EQ(add_text_replacement(p.doc, 0, {}, "new", "Ann", strike, caret, kMeta, caret_meta).error(),
            AnnotError::message("select the text to replace first"));
  // A refusal for want of quads must not leave even an empty /Annots array on the page.
  EXPECT_FALSE(p.page(0).contains("Annots"));

  // Two quads; the last is 10 high with its bottom at 100 and right edge at 300.
  const std::vector<Quad> quads{{50, 130, 250, 130, 50, 120, 250, 120}, {100, 110, 300, 110, 100, 100, 300, 100}};
  auto at = add_text_replacement(p.doc, 0, quads, "new", "Ann", strike, caret, kMeta, caret_meta);
  ASSERT_TRUE(at) << at.error().display();
  // The index returned is that of the strike-out; the caret follows directly after it in the
  // page's list.
  EXPECT_EQ(*at, 0u);
  const auto listed = p.listed(0);
  ASSERT_EQ(listed.size(), 2u);
  const Dict s = p.dict(ref(listed[0])), c = p.dict(ref(listed[1]));
  EXPECT_EQ(*s.get("Subtype"), Object::name("StrikeOut"));
  EXPECT_EQ(*s.get("IT"), Object::name("StrikeOutTextEdit"));
  EXPECT_EQ(*s.get("C"), annot::rgb({0.89, 0.13, 0.13}));
  EXPECT_EQ(*c.get("Subtype"), Object::name("Caret"));
  // /IRT points from the caret to the strike-out and /RT /Group marks the two as one unit, so this
  // reference must name the first annotation listed.
  EXPECT_EQ(*c.get("IRT"), Object(ref(listed[0])));
  EXPECT_EQ(*c.get("RT"), Object::name("Group"));
  EXPECT_EQ(text_of(c, "Subj"), "Replace Text");
  EXPECT_EQ(text_of(c, "Contents"), "new");
  EXPECT_EQ(*c.get("C"), annot::rgb({0, 0.47, 0.84}));
  EXPECT_EQ(text_of(s, "NM"), "id-2");
  EXPECT_EQ(text_of(c, "NM"), "id-3");
  // The caret is 0.6 of the last quad's height, 6 for 10, centred on its right edge at 300, hence
  // 297 to 303. It starts 0.6 of its own size below the quad: 100 − 3.6 = 96.4.
  expect_near(appearance::nums(c, "Rect").value_or(std::vector<double>{}), {297, 96.4, 303, 102.4});

  // 50 high: the caret stops growing at 24.
  Pages tall(1);
  // Here 0.6 · 50 would be 30, so the limit of 24 applies: 288 to 312 across, with the bottom at
  // 100 − 14.4 = 85.6.
  const std::vector<Quad> one{{0, 150, 300, 150, 0, 100, 300, 100}};
  ASSERT_TRUE(add_text_replacement(tall.doc, 0, one, "x", "", strike, caret, kMeta, caret_meta));
  expect_near(appearance::nums(tall.dict(ref(tall.listed(0)[1])), "Rect").value_or(std::vector<double>{}),
              {288, 85.6, 312, 109.6});
}

}  // namespace
}  // namespace tavrel::annot
