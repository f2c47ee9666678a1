// Placing saved signatures and initials: drawn strokes turned with the page
// and centred across the reading direction, typed ones capped in height,
// and the look of the marks' edits.
#include <gtest/gtest.h>

#include <cmath>

#include "fill_sign/marks.h"

namespace tavrel::desktop {
namespace {

using annot::Shape;
using fill_sign::Strokes;

// The reference points into the edit, so the edit must outlive it. Both casts give null on the
// wrong type, and the throw then fails the test with a reason instead of following a null pointer.
const annot::NewAnnotation& request_of(const engine::Edit& edit) {
  const auto* add = edit.as<engine::Edit::AddAnnotation>();
  if (add == nullptr) throw std::runtime_error("not an added annotation");
  const auto* request = std::any_cast<annot::NewAnnotation>(&add->annotation);
  if (request == nullptr) throw std::runtime_error("not a comment request");
  return *request;
}

// Returns a copy, so the strokes may be kept after the edit is gone.
std::vector<annot::Stroke> ink_of(const engine::Edit& edit) {
  const auto* ink = std::get_if<Shape::Signature>(&request_of(edit).shape.value);
  if (ink == nullptr) throw std::runtime_error("not signature ink");
  return ink->strokes;
}

void expect_points(const annot::Stroke& got, const annot::Stroke& want, const std::string& what) {
  // Stops this helper before the loop could index past the shorter stroke; the calling test goes
  // on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < want.size(); ++i) {
    // The pad's coordinates are floats such as 0.1f, so the page points are not exact.
    EXPECT_NEAR(got[i][0], want[i][0], 1e-4) << what << " point " << i;
    EXPECT_NEAR(got[i][1], want[i][1], 1e-4) << what << " point " << i;
  }
}

TEST(FillSignPlacement, DrawnStrokesTurnWithThePage) {
  // One stroke across the pad at y = 0.1: 7.5 units tall for centring, so
  // its ink lies 3.75 units off the click point across the reading direction.
  const Strokes line{{{0, 0.1f}, {1, 0.1f}}};
  struct Case {
    int rotation;
    annot::Stroke want;
  };
  // The pad's width becomes 150 units, running from the click in the reading direction. Upright, x
  // goes from 300 to 450 at y = 400 - 3.75 = 396.25; at 90 the stroke climbs from y 400 to 550 at
  // x = 300 + 3.75 = 303.75. A rotation of 45 is no quarter turn and is placed as on an upright
  // page.
  const std::vector<Case> cases = {
      {0, {{300, 396.25}, {450, 396.25}}},   {90, {{303.75, 400}, {303.75, 550}}},
      {180, {{300, 403.75}, {150, 403.75}}}, {270, {{296.25, 400}, {296.25, 250}}},
      {45, {{300, 396.25}, {450, 396.25}}},
  };
  for (const Case& c : cases) {
    const auto edit = fill_sign::signature_at(2, {300, 400}, line, c.rotation, "Ada");
    ASSERT_TRUE(edit);
    const auto strokes = ink_of(*edit);
    ASSERT_EQ(strokes.size(), 1u);
    expect_points(strokes[0], c.want, "rotation " + std::to_string(c.rotation));
    const annot::NewAnnotation& r = request_of(*edit);
    EXPECT_EQ(r.page, 2u);
    EXPECT_EQ(r.width, 1.5);
    EXPECT_EQ(r.color, (annot::Rgb{0, 0, 0}));
    EXPECT_EQ(r.author, "Ada");
  }

  // A drawing over the pad's whole height keeps its proportions: about
  // 48.9 units tall, with no cap.
  const auto tall = fill_sign::signature_at(0, {0, 0}, Strokes{{{0, 0}, {0.5f, 150 / 460.0f}}}, 0, "");
  ASSERT_TRUE(tall);
  const auto points = ink_of(*tall)[0];
  // Heights use the same factor as widths: 150 / 460 of the pad is about 0.326, times 150 gives
  // 48.9.
  EXPECT_NEAR(points[1][1] - points[0][1], 48.9, 0.05);
  EXPECT_NEAR(points[0][1], -48.9 / 2, 0.05) << "centred on the click";

  // Empty strokes are skipped; one-point strokes stay; no point: no edit.
  const auto dotted = fill_sign::signature_at(0, {0, 0}, Strokes{{}, {{0.5f, 0.1f}}}, 0, "");
  ASSERT_TRUE(dotted);
  EXPECT_EQ(ink_of(*dotted).size(), 1u);
  // Strokes without points and no strokes at all come to the same: there is nothing to place.
  EXPECT_FALSE(fill_sign::signature_at(0, {0, 0}, Strokes{{}, {}}, 0, ""));
  EXPECT_FALSE(fill_sign::signature_at(0, {0, 0}, Strokes{}, 0, ""));
}

TEST(FillSignPlacement, TypedSignaturesAreCappedInHeight) {
  // The results follow from scaling the box to 150 units wide and then capping the height. A 150
  // by 40 box would stay 40 tall and is cut to 32, or to 24 with the flag set; a 300 by 40 box
  // halves to 20, under the cap.
  EXPECT_DOUBLE_EQ(fill_sign::typed_height(150, 40, false), 32);
  EXPECT_DOUBLE_EQ(fill_sign::typed_height(150, 40, true), 24);
  EXPECT_DOUBLE_EQ(fill_sign::typed_height(300, 40, false), 20);
  // A zero width leaves no proportion to work from, yet the result must be a finite height within
  // the cap.
  EXPECT_DOUBLE_EQ(fill_sign::typed_height(0, 0, false), 32) << "degenerate boxes are bounded";

  engine::PageInfo page;
  const auto typed = fill_sign::place(0, page, {100, 100}, fill_sign::saved_sig::Typed{"Ada"}, false, "Ada");
  ASSERT_TRUE(typed);
  const annot::NewAnnotation& r = request_of(*typed);
  ASSERT_TRUE(std::holds_alternative<Shape::TypedSignature>(r.shape.value));
  const annot::Rect box = std::get<Shape::TypedSignature>(r.shape.value).rect;
  // The absolute value avoids relying on which corner comes first, and the extra half unit leaves
  // room above the cap of 32.
  EXPECT_LE(std::fabs(box[3] - box[1]), 32.5);
  EXPECT_EQ(r.width, 0);
  // Spaces have no letter shapes to draw, so placing them gives no edit, just as a drawing without
  // points does.
  EXPECT_FALSE(fill_sign::place(0, page, {100, 100}, fill_sign::saved_sig::Typed{"   "}, false, ""))
      << "no outline: no edit";
}

TEST(FillSignPlacement, MarksAndTextHaveTheirLook) {
  // The rectangle is 12 by 12, centred on the point (100, 200).
  const engine::Edit check =
      fill_sign::mark_edit(1, Shape{Shape::Mark{annot::SignMark::Check, {94, 194, 106, 206}}}, "", "Ada");
  EXPECT_EQ(request_of(check).width, 1.5);
  EXPECT_EQ(request_of(check).opacity, 1);
  EXPECT_FALSE(request_of(check).fill);
  const engine::Edit text = fill_sign::typed(0, {72, 700}, "Hello Fill", "Ada");
  const annot::NewAnnotation& r = request_of(text);
  ASSERT_TRUE(std::holds_alternative<Shape::Typewriter>(r.shape.value));
  const auto& box = std::get<Shape::Typewriter>(r.shape.value);
  EXPECT_EQ(box.font_size, 10);
  EXPECT_DOUBLE_EQ(box.rect[0], 72);
  // Page y grows upwards, so the top is the larger of the two values, whichever corner it is
  // stored in.
  EXPECT_DOUBLE_EQ(std::max(box.rect[1], box.rect[3]), 700) << "the top-left corner is the point";
  EXPECT_EQ(r.contents, "Hello Fill");
  EXPECT_EQ(r.width, 0);
}

TEST(FillSignPlacement, AClickOfEachTool) {
  using fill_sign::FillTool;
  using Kind = fill_sign::PageOutcome::Kind;
  engine::PageInfo upright;
  engine::PageInfo turned;
  turned.rotation = 90;
  const std::optional<fill_sign::SavedSig> drawn = fill_sign::saved_sig::Drawn{Strokes{{{0, 0.1f}, {1, 0.1f}}}};
  // Also passed as the saved initials in every call below, so the initials row shows that a saved
  // signature does not stand in for them: the pad opens all the same.
  const std::optional<fill_sign::SavedSig> none;
  const std::expected<std::string, std::string> today = "12/30/2026";
  // The error's text is what the click must hand on as its message.
  const std::expected<std::string, std::string> unwritable = std::unexpected("no date");
  struct Case {
    const char* what;
    FillTool tool;
    // A reference, so the pages above must live as long as the table.
    const engine::PageInfo& page;
    std::optional<fill_sign::SavedSig> signature;
    std::expected<std::string, std::string> date;
    Kind kind;
    std::optional<annot::Rect> rect;  // of a mark
    std::string message;
  };
  // The click is at (100, 200). A check or a dot reaches 6 units each way, giving 94 to 106 and
  // 194 to 206; the line reaches 18 sideways and 2 up and down, giving 82 to 118 and 198 to 202.
  // The turned page leaves the check's square where it was.
  const std::vector<Case> cases = {
      {"check", FillTool::Check, upright, none, today, Kind::Queue, annot::Rect{94, 194, 106, 206}, ""},
      {"check on a turned page", FillTool::Check, turned, none, today, Kind::Queue, annot::Rect{94, 194, 106, 206}, ""},
      {"line", FillTool::Line, upright, none, today, Kind::Queue, annot::Rect{82, 198, 118, 202}, ""},
      {"dot", FillTool::Dot, upright, none, today, Kind::Queue, annot::Rect{94, 194, 106, 206}, ""},
      {"date that cannot be written", FillTool::Date, upright, none, unwritable, Kind::Error, std::nullopt, "no date"},
      {"date", FillTool::Date, upright, none, today, Kind::Queue, std::nullopt, ""},
      {"signature, none saved", FillTool::Signature, upright, none, today, Kind::PadSignature, std::nullopt, ""},
      {"initials, none saved", FillTool::Initials, upright, drawn, today, Kind::PadInitials, std::nullopt, ""},
      {"signature saved", FillTool::Signature, upright, drawn, today, Kind::QueueAndSelect, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh, empty box for each row, so no text left from an earlier click can add an edit of
    // its own.
    std::optional<fill_sign::TypeBox> box;
    const auto got = fill_sign::page_click(3, c.page, {100, 200}, c.tool, box, c.signature, none, c.date, "Ada");
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.message, c.message);
    // An edit comes with the two queueing kinds and with no other: an error or an opened pad
    // changes nothing in the document.
    EXPECT_EQ(got.edit.has_value(), c.kind == Kind::Queue || c.kind == Kind::QueueAndSelect);
    if (c.rect) {
      const auto* mark = std::get_if<Shape::Mark>(&request_of(*got.edit).shape.value);
      ASSERT_NE(mark, nullptr);
      EXPECT_EQ(mark->rect, *c.rect);
      EXPECT_EQ(request_of(*got.edit).page, 3u);
    }
    if (c.tool == FillTool::Date && got.edit) {
      EXPECT_EQ(request_of(*got.edit).contents, "12/30/2026");
    }
  }

  // The text tool: a new box 6 units above the click; an old box with a word
  // becomes its mark at the old point, a blank one goes.
  std::optional<fill_sign::TypeBox> box = fill_sign::TypeBox{"  word  ", 1, {50, 60}, false};
  // One click does two things: it returns the old box's text as an edit and replaces the box in
  // place. The old box is on page 1 and the click on page 0, so the edit must take its page and
  // point from the old box, not from the click.
  auto got = fill_sign::page_click(0, upright, {100, 200}, FillTool::Text, box, none, none, today, "Ada");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->page, 0u);
  // The new box starts at y = 200 + 6 = 206, ready to be typed in.
  EXPECT_EQ(box->at, (std::array<double, 2>{100, 206}));
  EXPECT_TRUE(box->text.empty() && box->focus);
  ASSERT_EQ(got.kind, Kind::Queue);
  const annot::NewAnnotation& r = request_of(*got.edit);
  // The spaces around the word are trimmed.
  EXPECT_EQ(r.contents, "word");
  EXPECT_EQ(r.page, 1u);
  EXPECT_DOUBLE_EQ(std::get<Shape::Typewriter>(r.shape.value).rect[0], 50);
  box->text = "   ";
  got = fill_sign::page_click(0, upright, {10, 20}, FillTool::Text, box, none, none, today, "Ada");
  EXPECT_EQ(got.kind, Kind::Nothing) << "a blank box is dropped";
  // Dropping the blank box still opens a new one at this click, at y = 20 + 6 = 26.
  EXPECT_EQ(box->at, (std::array<double, 2>{10, 26}));
}

}  // namespace
}  // namespace tavrel::desktop
