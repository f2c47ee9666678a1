/*
 * Checks the small value helpers of the inspector and its reading operations against hand-made PDF
 * objects. The geometry tests share one page fixture, and push points from the displayed page into
 * page space and back again. The date, rectangle and field-kind tests are plain tables of input
 * and expected output. The reading tests build a small file in memory, open it through a view
 * chosen by the test parameter, and put an Inspector on top of that view, so the view has to
 * outlive the Inspector. The layer test needs no file content and runs on an empty document.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "inspect_files.h"

namespace tavrel::inspect {
namespace {

using structure::Array;
using testing::Reader;

// The crop box is 100 wide and 200 high and starts at (10, 20), not at the origin. Swapped axes, a
// forgotten offset or a missing flip therefore each give a different number.
PageInfo page(std::uint16_t rotation) {
  PageInfo p;
  p.crop_box = {10, 20, 110, 220};
  // A quarter turn swaps the displayed size, so rotations 90 and 270 show the page 200 wide and
  // 100 high.
  const bool quarter = rotation == 90 || rotation == 270;
  p.width = quarter ? 200 : 100;
  p.height = quarter ? 100 : 200;
  p.rotation = rotation;
  return p;
}

// View coordinates run down from the upper left corner, page space runs up from the lower left.
// Without rotation (50, 50) becomes x = 10 + 50 = 60 and y = 220 - 50 = 170. At 90 degrees the
// axes change places: view x adds to the lower edge, so (200, 0) gives y = 20 + 200 = 220 with x
// still at 10.
TEST(PageGeometry, DisplayedPointsMapToPageSpaceByRotation) {
  const struct {
    std::uint16_t rotation;
    float x, y;
    std::pair<float, float> user;
  } cases[] = {
      {0, 0, 0, {10, 220}},   {0, 100, 200, {110, 20}}, {0, 50, 50, {60, 170}},
      {90, 0, 0, {10, 20}},   {90, 200, 0, {10, 220}},  {90, 0, 100, {110, 20}},
      {180, 0, 0, {110, 20}}, {270, 0, 0, {110, 220}},  {270, 200, 100, {10, 20}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(page(c.rotation).view_to_user(c.x, c.y), c.user) << c.rotation << " " << c.x << "," << c.y;
  }
  // Corners in the order of a text-markup quadrilateral.
  const auto quad = page(0).view_rect_to_quad(0, 0, 50, 100);
  // Upper left, upper right, lower left, lower right: the order runs in two rows and not around
  // the outline.
  EXPECT_EQ(quad, (std::array<std::pair<double, double>, 4>{{{10, 220}, {60, 220}, {10, 120}, {60, 120}}}));
}

// A round trip: the view point goes to page space, and dest_fraction must bring it back as a share
// of the displayed width and height. An added rotation of 450 counts as 90. At 90 degrees the
// page's y decides the displayed x, so y = 120 gives (120 - 20) / 200 = 0.5 while the missing x
// leaves the second fraction empty.
TEST(PageGeometry, DestinationFractionsInvertTheMapping) {
  for (std::uint16_t rotation : {0, 90, 180, 270}) {
    const PageInfo p = page(rotation);
    // The middle point has to fit both displayed sizes, 100 by 200 and 200 by 100.
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {20.0f, 80.0f}, {p.width, p.height}}) {
      const auto [ux, uy] = p.view_to_user(x, y);
      const auto [fx, fy] = p.dest_fraction(ux, uy, 0);
      ASSERT_TRUE(fx && fy);
      EXPECT_NEAR(*fx, x / p.width, 1e-6) << rotation;
      EXPECT_NEAR(*fy, y / p.height, 1e-6) << rotation;
    }
  }
  // The extra rotation adds to the page's.
  EXPECT_EQ(page(0).dest_fraction(35, 70, 450), page(90).dest_fraction(35, 70, 0));
  // Absent inputs stay absent, wherever rotation moves them; fractions clamp.
  EXPECT_EQ(page(90).dest_fraction(std::nullopt, 120, 0),
            (std::pair<std::optional<float>, std::optional<float>>{0.5f, std::nullopt}));
  // Here x lies left of the box and y above it, so both distances are negative and clamp to 0.
  EXPECT_EQ(page(0).dest_fraction(-500, 1000, 0), (std::pair<std::optional<float>, std::optional<float>>{0.0f, 0.0f}));
  // Infinity counts as absent; it is not clamped to 1.
  EXPECT_EQ(page(0).dest_fraction(std::numeric_limits<float>::infinity(), std::nullopt, 0),
            (std::pair<std::optional<float>, std::optional<float>>{}));
}

// Leading "D:" marks are dropped, even a repeated one, and then twelve digits are needed. Seconds
// and time zone are ignored. Input that does not fit comes back unchanged, with its prefix.
TEST(PrettyDate, ShowsYearMonthDayHourAndMinute) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"D:20240131235959+01'00'", "2024-01-31 23:59"},
      {"D:D:202401312359", "2024-01-31 23:59"},
      {"202401312359", "2024-01-31 23:59"},
      {"D:2024013123", "D:2024013123"},  // ten digits
      {"D:2024013123x9", "D:2024013123x9"},
      {"yesterday", "yesterday"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pretty_date(c.in), c.out) << c.in;
}

// The corners may come in either order, and an element that is no number counts as 0. With NaN and
// 1 as the two x values both edges become 1. An array of three or a value that is no array gives
// the empty rectangle.
TEST(Rect4, NormalisesFourNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    Object in;
    Rect out;
  } cases[] = {
      {Object(Array{Object(10), Object(20), Object(0), Object(0)}), {0, 0, 10, 20}},
      {Object(Array{Object(1.5f), Object::name("x"), Object(-2), Object(4)}), {-2, 0, 1.5f, 4}},
      {Object(Array{Object(nan), Object(5), Object(1), Object(2)}), {1, 2, 1, 5}},  // NaN loses
      {Object(Array{Object(1), Object(2), Object(3)}), {}},
      {Object(Array{Object(ObjRef{3, 0}), Object(1), Object(2), Object(3)}), {0, 1, 2, 3}},  // not followed
      {Object(7), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(rect4(c.in), c.out);
}

TEST(FieldKind, PrintsItsVariantName) {
  const std::pair<FieldKind, const char*> names[] = {
      {FieldKind::Text, "Text"},           {FieldKind::CheckBox, "CheckBox"},
      {FieldKind::Radio, "Radio"},         {FieldKind::PushButton, "PushButton"},
      {FieldKind::Combo, "Combo"},         {FieldKind::List, "List"},
      {FieldKind::Signature, "Signature"}, {FieldKind::Unknown, "Unknown"},
  };
  for (const auto& [kind, name] : names) EXPECT_EQ(to_string(kind), name);
}

// Runs each reading test once per reader, so both views must give the same answers.
class ReadingOperations : public ::testing::TestWithParam<Reader> {};

TEST_P(ReadingOperations, TextsNamesAndPages) {
  auto objects = testing::document_objects({{3, ""}, {4, ""}, {5, ""}});
  objects[10] =
      "<< /NulsAroundSpaces (\\000  \\000) /SpacesAroundNul ( \\000 ) /Padded 11 0 R /Utf16 <FEFF00E9> "
      "/Bad /x#FF /Number 3 /Empty () >>";
  objects[11] = "(  Hello \t)";
  auto view = testing::open_view(testing::pdf_file(objects), GetParam());
  ASSERT_TRUE(view);
  const Inspector in(*view);
  auto dict = view->get_dictionary({10, 0});
  ASSERT_TRUE(dict.has_value());
  const Dictionary& d = **dict;

  // Outer NULs go first and spaces after them, which leaves nothing here, and empty text is
  // reported as absent.
  EXPECT_EQ(in.text(d, "NulsAroundSpaces"), std::nullopt);
  // The spaces shield the NUL from the first step, and it is not looked for again once they are
  // gone.
  EXPECT_EQ(in.text(d, "SpacesAroundNul"), std::string(1, '\0'));
  EXPECT_EQ(in.text(d, "Padded"), "Hello");
  EXPECT_EQ(in.text(d, "Utf16"), "\u00e9");
  EXPECT_EQ(in.text(d, "Bad"), "x\uFFFD");
  EXPECT_EQ(in.text(d, "Number"), std::nullopt);
  EXPECT_EQ(in.text(d, "Empty"), std::nullopt);
  EXPECT_EQ(in.text(d, "Missing"), std::nullopt);
  // A name's bytes are decoded like text, with FF replaced as invalid UTF-8. The reverse does not
  // hold: name() refuses a string, as the next line shows.
  EXPECT_EQ(in.name(d, "Bad"), "x\uFFFD");
  EXPECT_EQ(in.name(d, "Padded"), std::nullopt);

  EXPECT_EQ(in.page_count(), 3u);
  EXPECT_EQ(in.page_of(Object(7)), 7u);  // not checked against the page count
  // The pages are objects 3, 4 and 5, so object 4 has the zero-based index 1.
  EXPECT_EQ(in.page_of(Object(ObjRef{4, 0})), 1u);
  EXPECT_EQ(in.page_of(Object(ObjRef{10, 0})), std::nullopt);
  EXPECT_EQ(in.page_of(Object(-1)), std::nullopt);
  EXPECT_EQ(in.page_of(Object(1.0f)), std::nullopt);

  EXPECT_EQ(in.resolve(Object(ObjRef{11, 0})), Object::string("  Hello \t"));
  const Object broken(ObjRef{99, 0});
  // An unresolvable reference returns the argument itself, not a copy or a null object, so the
  // caller must keep that argument alive while using the result.
  EXPECT_EQ(&in.resolve(broken), &broken);
  // The pointer leads to the very dictionary the view handed out, so equal addresses are expected,
  // not just equal content.
  EXPECT_EQ(in.dict(Object(ObjRef{10, 0})), &d);
  EXPECT_EQ(in.dict(Object(ObjRef{11, 0})), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Readers, ReadingOperations, ::testing::Values(Reader::Lazy, Reader::Fallback),
                         testing::reader_name);

// A state name applies to the references after it until the next name. References before the first
// name are dropped, and an unknown name such as Hide drops those that follow it. Only a boolean
// false switches the preserve flag off.
TEST(LayerState, ReadsStatesAndTheirLayers) {
  const auto ref = [](std::uint32_t n) { return Object(ObjRef{n, 0}); };
  const auto action = [](Array state, std::optional<Object> preserve = std::nullopt) {
    Dictionary d;
    d.insert("S", Object::name("SetOCGState"));
    d.insert("State", Object(std::move(state)));
    if (preserve) d.insert("PreserveRB", *preserve);
    return d;
  };
  const auto change = [](LayerState s, std::uint32_t n) { return LayerChange{s, ObjRef{n, 0}}; };
  // None of the referenced objects exist here, which shows that the references are taken over
  // without being resolved.
  const structure::LazyStructure empty(cos::Document::new_empty(), Dictionary());
  const Inspector in(empty);

  const struct {
    Dictionary action;
    LinkTarget::Layers out;
  } cases[] = {
      {action({Object::name("ON"), ref(5), ref(6), Object::name("Toggle"), ref(7)}),
       {true, {change(LayerState::On, 5), change(LayerState::On, 6), change(LayerState::Toggle, 7)}}},
      {action({ref(5), Object::name("OFF"), ref(6)}), {true, {change(LayerState::Off, 6)}}},
      {action({Object::name("Hide"), ref(5)}), {true, {}}},
      {action({Object::name("ON"), ref(5), Object::name("Hide"), ref(6), Object(3), Object::name("OFF"), ref(7)}),
       {true, {change(LayerState::On, 5), change(LayerState::Off, 7)}}},
      {action({}, Object(false)), {false, {}}},
      {action({}, Object(1)), {true, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(in.layer_state(c.action), c.out);

  // Only the first 1024 elements are read.
  Array many{Object::name("OFF")};
  for (std::uint32_t n = 1; n <= 1100; ++n) many.push_back(ref(n));
  // The OFF name uses up one of the 1024 elements, which leaves 1023 references.
  EXPECT_EQ(in.layer_state(action(std::move(many))).changes.size(), 1023u);
}

}  // namespace
}  // namespace tavrel::inspect
