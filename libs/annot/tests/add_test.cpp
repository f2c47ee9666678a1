// Adding comments: what is refused, the rectangle each kind gets and the
// entries it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "annot/add.h"
#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "annot_fixture.h"

namespace tavrel::annot {
namespace {

using namespace annot::testing;

NewAnnotation request(Shape::Variant shape, std::string contents = "") {
  return NewAnnotation{0, Shape{std::move(shape)}, {1, 0, 0}, std::nullopt, 1, 1, std::move(contents), ""};
}

const Meta kMeta{"id-1", "D:20260105090300Z"};

// The dictionary of entry `index` of the first page's /Annots.
Dict added(const Pages& p, std::size_t index) {
  const Array list = annots(p.doc, p.pages[0]);
  return *p.doc.resolve(list.at(index))->dict_of();
}

std::vector<double> numbers(const Dict& d, std::string_view key) {
  return appearance::nums(d, key).value_or(std::vector<double>{});
}

std::string text(const Dict& d, std::string_view key) {
  const Object* v = d.get(key);
  return v && v->as_string() ? v->as_string()->to_text() : std::string("(none)");
}

TEST(AddAnnotation, RefusesWhatCannotBeDrawn) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  NewAnnotation bad_colour = request(Shape::Rectangle{{0, 0, 10, 10}});
  bad_colour.color = {0, kNaN, 0};
  NewAnnotation bad_width = request(Shape::Rectangle{{0, 0, 10, 10}});
  bad_width.width = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    NewAnnotation request;
    std::optional<std::string> error;  // none: accepted
  };
  const Case cases[] = {
      {"line 0.9 long", request(Shape::Line{LineEnding::None, LineEnding::None, {10, 10}, {10.9, 10}}),
       "invalid line (too short)"},
      {"line 1 long", request(Shape::Line{LineEnding::None, LineEnding::None, {10, 10}, {11, 10}}), std::nullopt},
      {"rectangle 0.5 wide", request(Shape::Rectangle{{10, 10, 10.5, 50}}), "invalid rectangle (too small)"},
      {"picture 0.5 wide", request(Shape::Picture{false, {10, 10, 10.5, 50}, ref(1), {1, 1}, "p"}), std::nullopt},
      {"picture without width", request(Shape::Picture{false, {10, 10, 10, 50}, ref(1), {1, 1}, "p"}),
       "invalid rectangle (empty)"},
      {"coordinate of 10,000,000", request(Shape::Oval{{0, 0, 10'000'000, 50}}), "invalid rectangle (too small)"},
      {"coordinate not a number", request(Shape::Note{NoteIcon::Note, {kNaN, 700}}), "invalid position"},
      {"no quadrilaterals", request(Shape::TextMarkup{MarkupKind::Underline, {}}),
       "invalid text area (no quadrilaterals)"},
      {"collinear polygon", request(Shape::Polygon{false, {{10, 10}, {50, 10}, {90, 10}}}),
       "invalid polygon (it needs three points)"},
      {"collinear polyline",
       request(Shape::PolyLine{LineEnding::None, LineEnding::None, {{10, 10}, {50, 10}, {90, 10}}}), std::nullopt},
      {"one empty stroke", request(Shape::Ink{{{}}}), "invalid drawing (no points)"},
      {"flat caret", request(Shape::Caret{{10, 10, 20, 10.5}}), "invalid caret"},
      {"callout far away", request(Shape::Callout{LineEnding::None, {0, 0, 50, 50}, {1e8, 0}, {0, 0}, 12}),
       "invalid callout"},
      {"colour not a number", bad_colour, "invalid style"},
      {"width not finite", bad_width, "invalid style"},
      {"attachment without a name", request(Shape::FileAttachment{AttachIcon::Tag, {10, 50}, " \n ", "data"}),
       "the attached file needs a name"},
  };
  for (const Case& c : cases) {
    Pages p(1);
    auto index = add_annotation(p.doc, c.request, kMeta);
    if (!c.error) {
      EXPECT_TRUE(index) << c.name << ": " << index.error().display();
      continue;
    }
    ASSERT_FALSE(index) << c.name;
    EXPECT_EQ(index.error().display(), *c.error) << c.name;
    EXPECT_TRUE(annots(p.doc, p.pages[0]).empty()) << c.name;
  }

  Pages p(2);
  NewAnnotation far = request(Shape::Rectangle{{0, 0, 10, 10}});
  far.page = 2;
  EXPECT_EQ(add_annotation(p.doc, far, kMeta).error(), AnnotError::page_missing(2));
}

TEST(AddAnnotation, OpacityIsClampedAndOnlyWrittenBelowOne) {
  for (const auto& [opacity, ca] : {std::pair{1.5, std::optional<double>()}, std::pair{-1.0, std::optional<double>(0)},
                                    std::pair{0.25, std::optional<double>(0.25)}}) {
    Pages p(1);
    NewAnnotation r = request(Shape::Rectangle{{10, 10, 50, 50}});
    r.opacity = opacity;
    ASSERT_TRUE(add_annotation(p.doc, r, kMeta));
    const Dict dict = added(p, 0);
    const Object* entry = dict.get("CA");
    EXPECT_EQ(entry ? entry->as_f64() : std::nullopt, ca) << opacity;
  }
}

TEST(AddAnnotation, EntriesOfEachKind) {
  Pages p(1);
  const auto add = [&](NewAnnotation r) {
    auto index = add_annotation(p.doc, r, kMeta);
    EXPECT_TRUE(index) << index.error().display();
    return added(p, index.value_or(0));
  };

  // A drawing keeps its one-point stroke and leaves the empty one out.
  const Dict ink = add(request(Shape::Ink{{{}, {{30, 40}}}}));
  EXPECT_EQ(*ink.get("InkList"), Object(Array{num_array(std::array{30.0, 40.0})}));
  EXPECT_EQ(numbers(ink, "Rect"), (std::vector<double>{28.5, 38.5, 31.5, 41.5}));

  // Outlines need three points.
  const Dict typed = add(request(Shape::TypedSignature{{10, 10, 100, 40}, {{{0, 0}, {1, 1}}, {{0.5, 0}, {0.5, 1}}}}));
  EXPECT_EQ(*typed.get("LVOutline"), Object(Array{}));
  EXPECT_EQ(typed.get("LVFillSign")->as_bool(), true);

  const Dict arrow = add(request(Shape::Line{LineEnding::None, LineEnding::OpenArrow, {100, 100}, {200, 100}}));
  EXPECT_EQ(text(arrow, "Subj"), "Arrow");
  EXPECT_EQ(*arrow.get("LE"), ending_pair(LineEnding::None, LineEnding::OpenArrow));
  // h + 1 and the ending's 3w + 6.
  EXPECT_EQ(numbers(arrow, "Rect"), (std::vector<double>{89.5, 89.5, 210.5, 110.5}));
  const Dict plain = add(request(Shape::Line{LineEnding::None, LineEnding::None, {100, 100}, {200, 100}}));
  EXPECT_EQ(text(plain, "Subj"), "Line");
  EXPECT_FALSE(plain.contains("LE"));
  EXPECT_EQ(numbers(plain, "Rect"), (std::vector<double>{98.5, 98.5, 201.5, 101.5}));

  for (const auto& [size, da] : {std::pair{0.0, "1 0 0 rg /Helv 12 Tf"}, std::pair{1000.0, "1 0 0 rg /Helv 400 Tf"},
                                 std::pair{0.5, "1 0 0 rg /Helv 1 Tf"}}) {
    const Dict box = add(request(Shape::TextBox{size, {300, 300, 400, 350}}, "Text"));
    EXPECT_EQ(text(box, "DA"), da) << size;
    EXPECT_TRUE(box.contains("RC") && box.contains("DS")) << size;
  }

  const Dict picture = add(request(Shape::Picture{true, {10, 10, 50, 30}, ref(1), {40, 20}, "my-sig"}));
  EXPECT_EQ(picture.name("Name"), "LVCustommysig");
  EXPECT_FALSE(picture.contains("LVPictureRotate"));
  EXPECT_FALSE(picture.contains("LVFillSign"));
  EXPECT_FALSE(picture.contains("C"));

  const Dict attachment =
      add(request(Shape::FileAttachment{AttachIcon::Paperclip, {10, 100}, " report.pdf ", "%PDF-1.7\n"}));
  EXPECT_EQ(text(attachment, "Contents"), "report.pdf");
  EXPECT_EQ(numbers(attachment, "Rect"), (std::vector<double>{10, 80, 30, 100}));
  const Dict spec = *p.doc.resolve(*attachment.get("FS"))->dict_of();
  EXPECT_EQ(text(spec, "F"), "report.pdf");
  EXPECT_EQ(text(spec, "UF"), "report.pdf");
  EXPECT_EQ(attachment.get("F")->as_int(), 28);
}

// A callout's /RD holds the insets of its text box as left, top, right and
// bottom, as other readers take them, and its appearance sets its text in
// the box where it was asked for. A callout written with the top and bottom insets
// the other way round still reads back with its box where its leader ends.
TEST(AddAnnotation, CalloutTextBoxInsets) {
  struct Case {
    const char* name;
    Rect box;
    Point knee, tip;
  };
  const Case cases[] = {
      {"leader from below", {250, 310, 370, 327}, {290, 270}, {260, 235}},
      {"leader from the right", {100, 500, 200, 540}, {260, 520}, {300, 450}},
      {"leader from above", {100, 100, 220, 130}, {150, 200}, {120, 260}},
  };
  Pages p(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto index =
        add_annotation(p.doc, request(Shape::Callout{LineEnding::OpenArrow, c.box, c.knee, c.tip, 10}, "Hi"), kMeta);
    ASSERT_TRUE(index) << index.error().display();
    const Dict d = added(p, *index);
    const std::vector<double> r = numbers(d, "Rect");
    const std::vector<double> rd = numbers(d, "RD");
    ASSERT_EQ(r.size(), 4u);
    ASSERT_EQ(rd.size(), 4u);
    const double want[] = {c.box[0] - r[0], r[3] - c.box[3], r[2] - c.box[2], c.box[1] - r[1]};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(rd[i], want[i], 0.01) << i;
    // The box the appearance clips its text to.
    const auto stream = appearance::build(d);
    ASSERT_TRUE(stream);
    const auto plain = stream->decoded();
    ASSERT_TRUE(plain);
    const std::string content(plain->begin(), plain->end());
    const std::size_t fill = content.find(" re W n");
    ASSERT_NE(fill, std::string::npos) << content;
    std::istringstream in(content.substr(content.rfind('\n', fill) + 1));
    double x = 0, y = 0, w = 0, h = 0;
    in >> x >> y >> w >> h;
    EXPECT_NEAR(x, c.box[0], 0.01);
    EXPECT_NEAR(y, c.box[1], 0.01);
    EXPECT_NEAR(x + w, c.box[2], 0.01);
    EXPECT_NEAR(y + h, c.box[3], 0.01);
  }

  // Read back: insets in either order, told apart by where the leader ends
  // (this program's leaders end at the middle of an edge).
  const struct {
    const char* rd;
    const char* cl;
    Rect box;
  } stored[] = {
      {"[0 1.5 85.49 82.5]", "[260 235 290 270 270 309]", {247.5, 309, 292.51, 327}},
      {"[0 82.5 85.49 1.5]", "[260 235 290 270 270 309]", {247.5, 309, 292.51, 327}},
      {"[0 82.5 85.49 1.5]", "[260 235 290 270 270 246]", {247.5, 228, 292.51, 246}},
      {"[0 82.5 85.49 1.5]", "[260 235 290 270]", {247.5, 228, 292.51, 246}},
      // Ending beside the middle of an edge: as other readers read it.
      {"[0 82.5 85.49 1.5]", "[260 235 290 270 250 309]", {247.5, 228, 292.51, 246}},
      {"[0 82.5 85.49 1.5]", "[260 235 290 270 247.5 237]", {247.5, 228, 292.51, 246}},
      // At the middle of a side of the box read the earlier way.
      {"[0 82.5 85.49 1.5]", "[260 235 290 270 247.5 318]", {247.5, 309, 292.51, 327}},
      {"[0 82.5 85.49 1.5]", "[260 235 290 270 292.51 318]", {247.5, 309, 292.51, 327}},
  };
  for (const auto& s : stored) {
    SCOPED_TRACE(std::string(s.rd) + " " + s.cl);
    const std::string text =
        std::string("<< /Subtype /FreeText /Rect [247.5 226.5 378 328.5] /RD ") + s.rd + " /CL " + s.cl + " >>";
    cos::parser::Lexer lexer(cos::parser::as_bytes(text), 0);
    const auto d = lexer.object();
    ASSERT_TRUE(d && d->as_dict());
    const auto box = appearance::callout_box(*d->as_dict(), {247.5, 226.5, 378, 328.5});
    ASSERT_TRUE(box);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*box)[i], s.box[i], 1e-9) << i;
  }
}

// A callout on a page shown turned: /Rotate turns its text with the page,
// its leader ends at the middle of the box's side as shown (the knee lies
// left of the box as shown), and its text is set in the box as it stands.
TEST(AddAnnotation, TurnedCalloutsMeetTheirBoxAsShown) {
  struct Case {
    std::uint16_t turn;
    Rect box;
    Point knee;
    Point end;
  };
  const Case cases[] = {
      {0, {100, 100, 180, 118}, {60, 109}, {100, 109}},
      {90, {100, 100, 118, 180}, {109, 60}, {109, 100}},
      {180, {100, 100, 180, 118}, {220, 109}, {180, 109}},
      {270, {100, 100, 118, 180}, {109, 220}, {109, 180}},
  };
  Pages p(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turn);
    Shape::Callout callout{LineEnding::OpenArrow, c.box, c.knee, {c.knee[0] - 5, c.knee[1] - 5}, 10, c.turn};
    auto index = add_annotation(p.doc, request(callout, "Hi"), kMeta);
    ASSERT_TRUE(index) << index.error().display();
    const Dict d = added(p, *index);
    const std::vector<double> cl = numbers(d, "CL");
    ASSERT_EQ(cl.size(), 6u);
    EXPECT_NEAR(cl[4], c.end[0], 1e-9);
    EXPECT_NEAR(cl[5], c.end[1], 1e-9);
    EXPECT_EQ(appearance::text_box_turn(d), c.turn);
    const auto stream = appearance::build(d);
    ASSERT_TRUE(stream);
    const auto plain = stream->decoded();
    ASSERT_TRUE(plain);
    const std::string content(plain->begin(), plain->end());
    EXPECT_EQ(content.find(" cm\n") != std::string::npos, c.turn != 0) << content;
  }
}

TEST(AddAnnotation, NoteWithItsPopup) {
  Pages p(1);
  auto index = add_annotation(p.doc, request(Shape::Note{NoteIcon::Comment, {100, 700}}, "Look"), kMeta);
  ASSERT_TRUE(index);
  EXPECT_EQ(*index, 0u);
  const Dict note = added(p, 0);
  const Dict popup = added(p, 1);
  EXPECT_EQ(numbers(note, "Rect"), (std::vector<double>{100, 680, 120, 700}));
  EXPECT_EQ(numbers(popup, "Rect"), (std::vector<double>{130, 580, 330, 700}));
  EXPECT_EQ(note.get("F")->as_int(), 28);
  EXPECT_EQ(*note.get("Popup"), annots(p.doc, p.pages[0])[1]);
  EXPECT_EQ(*popup.get("Parent"), annots(p.doc, p.pages[0])[0]);
  // Entries in the order written.
  std::vector<std::string> keys;
  for (const auto& [key, value] : note) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "M", "CreationDate", "NM", "P", "F",
                                            "Subj", "C", "Name", "Open", "AP", "Popup"}));
  const Dict ap = *p.doc.resolve(*note.get("AP"))->dict_of();
  EXPECT_EQ(numbers(p.doc.resolve(*ap.get("N"))->as_stream()->dict, "BBox"), (std::vector<double>{0, 0, 20, 20}));
}

TEST(AddAnnotation, IndirectAnnotsStayIndirect) {
  Pages p(1);
  const ObjRef list = ref(p.doc.add(Array{Object(ref(99))}));
  Dict page = p.page(0);
  page.set("Annots", list);
  p.doc.set(p.pages[0].num, 0, std::move(page));
  auto index = add_annotation(p.doc, request(Shape::Caret{{10, 10, 30, 30}}), kMeta);
  ASSERT_TRUE(index);
  EXPECT_EQ(*index, 1u);
  EXPECT_EQ(p.page(0).get("Annots")->as_ref(), list);
  EXPECT_EQ(p.doc.get(list)->as_array()->size(), 2u);
}

}  // namespace
}  // namespace tavrel::annot
