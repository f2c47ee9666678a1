// The content interpreter: one small content string per case, the runs it
// reports; Form XObjects as the reading-order walk enters them.
#include "edit/text/interpret.h"

#include <gtest/gtest.h>

#include <optional>

#include "content/op.h"
#include "edit/text/lines.h"
#include "edit_fixture.h"

namespace tavrel::edit::text {
namespace {

using testing::TestDoc;

std::vector<Shown> runs_of(std::string_view content) {
  static const TestDoc fixture;
  const content::Parsed parsed = content::parse(content);
  FontCache cache;
  Carry carry;
  return interpret(fixture.doc, parsed.ops, fixture.fonts(), cache, carry);
}

TEST(Interpret, RunsOfShownStrings) {
  // clang-format off
  const struct {
    std::string_view content;
    std::optional<std::string_view> text;  // of the only run; none: no run
    std::optional<double> x0 = {}, y = {}, x1 = {}, size = {};
    std::optional<std::size_t> bt_op = {};
    std::optional<Rgb> color = {};
    std::optional<std::int64_t> render = {};
  } cases[] = {
      {"q BT /F1 12 Tf 72 700 Td (Hello) Tj ET Q", "Hello", 72, 700, 102, 12, 1},
      // 300 / 1000 × 10 = 3 > 1.5: a space; 1 is not.
      {"BT /F1 10 Tf [(A) -300 (B)] TJ ET", "A B", 0, 0, 13},
      {"BT /F1 10 Tf [(A) -100 (B)] TJ ET", "AB", 0, 0, 11},
      // A move before the first string says where the run starts: it is
      // no space of the text (this once read " A" from x 0).
      {"BT /F1 10 Tf [-500 (A)] TJ ET", "A", 5, 0, 10},
      {"BT /F1 10 Tf [500 () -100 (A)] TJ ET", "A", -5, 0, 1},
      {"BT /F1 10 Tf [1 2] TJ ET", std::nullopt},
      {"BT /F1 10 Tf 50 Tz (ab) Tj ET", "ab", 0, 0, 5},
      // Word spacing on a one-byte code 32, not on a two-byte one.
      {"BT /F1 10 Tf 5 Tw (a b) Tj ET", "a b", 0, 0, 20},
      {"BT /F2 10 Tf 5 Tw <00610020> Tj ET", "a ", 0, 0, 10},
      {"BT 72 700 Td (x) Tj ET", std::nullopt},
      {"BT /F1 10 Tf 72 700 Td 12 TL (x) ' ET", "x", 72, 688},
      {"BT /F1 10 Tf 12 TL 2 1 (a b) \" ET", "a b", 0, -12, 20},
      {"2 0 0 2 10 20 cm BT /F1 10 Tf 1 0 0 1 5 5 Tm 3 Ts (a) Tj ET", "a", 20, 36, 30, 20},
      {"0 0 1 rg q 1 0 0 rg Q BT /F1 10 Tf (x) Tj ET", "x", {}, {}, {}, {}, {}, Rgb{0, 0, 1}},
      {"0 0 0 1 k BT /F1 10 Tf (x) Tj ET", "x", {}, {}, {}, {}, {}, Rgb{0, 0, 0}},
      {"0.5 0 0 0 k BT /F1 10 Tf (x) Tj ET", "x", {}, {}, {}, {}, {}, Rgb{0.5, 1, 1}},
      {"0.5 g BT /F1 10 Tf (x) Tj ET", "x", {}, {}, {}, {}, {}, Rgb{0.5, 0.5, 0.5}},
      {"2 -1 0.25 rg BT /F1 10 Tf (x) Tj ET", "x", {}, {}, {}, {}, {}, Rgb{1, 0, 0.25}},
      {"/DeviceRGB cs 1 0 0 sc BT /F1 10 Tf (x) Tj ET", "x", {}, {}, {}, {}, {}, Rgb{0, 0, 0}},
      {"BT /F1 10 Tf 2.5 Tr (x) Tj ET", "x", {}, {}, {}, {}, {}, {}, -1},
      {"BT /F1 10 Tf 7 Tr (x) Tj ET", "x", {}, {}, {}, {}, {}, {}, 7},
      // A font name that is not in the resources reads with the default metrics.
      {"BT /Missing 10 Tf (ab) Tj ET", "ab", 0, 0, 11.12},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const std::vector<Shown> runs = runs_of(c.content);
    if (!c.text) {
      EXPECT_TRUE(runs.empty());
      continue;
    }
    ASSERT_EQ(runs.size(), 1u);
    const Shown& r = runs[0];
    EXPECT_EQ(r.text, *c.text);
    EXPECT_NEAR(r.x0, c.x0.value_or(r.x0), 1e-9);
    EXPECT_NEAR(r.y, c.y.value_or(r.y), 1e-9);
    EXPECT_NEAR(r.x1, c.x1.value_or(r.x1), 1e-9);
    EXPECT_NEAR(r.size, c.size.value_or(r.size), 1e-9);
    EXPECT_EQ(r.bt_op, c.bt_op.value_or(r.bt_op));
    EXPECT_EQ(fill_color(r.state.color_ops), c.color.value_or(fill_color(r.state.color_ops)));
    EXPECT_EQ(r.state.render, c.render.value_or(r.state.render));
  }
}

std::string written(const std::vector<content::Op>& ops) {
  const cos::Buffer bytes = content::serialize_ops(ops);
  return std::string(bytes.begin(), bytes.end());
}

TEST(Interpret, StateOfRunsAndTheirTextObject) {
  const std::vector<Shown> runs = runs_of(
      "1 0 0 rg BT /F1 10 Tf 1 Tc 2 Tw 80 Tz 14 TL 3 Ts 72 700 Td (a) Tj q 0 1 0 rg Q (b) Tj ET BT (c) Tj ET Q Q (d) "
      "Tj");
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].op, 9u);
  EXPECT_EQ(runs[0].text_object, 1u);
  EXPECT_EQ(runs[2].text_object, 2u);
  EXPECT_EQ(runs[2].bt_op, 15u);
  EXPECT_EQ(runs[0].base_font, "Plain");
  // The run's start is the state at its BT: the colour, but no font yet.
  EXPECT_EQ(fill_color(runs[0].start.color_ops), (Rgb{1, 0, 0}));
  EXPECT_FALSE(runs[0].start.font);

  const TextState state = TextState::of(runs[1].state);
  EXPECT_EQ(state.font, "F1");
  EXPECT_EQ(state.scale, 0.8);
  // Unbalanced Q operators are passed over; the run after them keeps the state.
  EXPECT_EQ(runs[3].text, "d");
  EXPECT_EQ(fill_color(runs[3].state.color_ops), (Rgb{1, 0, 0}));

  EXPECT_EQ(written(TextState::ops(state)), "/F1 10 Tf\n1 Tc\n2 Tw\n80 Tz\n14 TL\n3 Ts\n1 0 0 rg\n");

  TextState fractions;
  fractions.scale = 0.123456;
  fractions.leading = 1e15;
  fractions.rise = -2.00004;
  EXPECT_EQ(written(TextState::ops(fractions)), "0 Tc\n0 Tw\n12.3456 Tz\n10000000 TL\n-2 Ts\n");
}

TEST(Interpret, ColourOperatorsKeptForRewrites) {
  const std::vector<Shown> runs = runs_of("/Pattern cs /P1 scn /CS0 cs 0.2 sc 0.3 sc BT /F1 10 Tf (x) Tj ET");
  ASSERT_EQ(runs.size(), 1u);
  std::vector<std::string> names;
  for (const content::Op& op : runs[0].state.color_ops) names.push_back(op.operator_name);
  // sc keeps the colour space set just before it and replaces what followed.
  EXPECT_EQ(names, (std::vector<std::string>{"cs", "sc"}));
  EXPECT_EQ(runs[0].state.color_ops.back().operands[0].as_f64(), 0.3);
}

TEST(Interpret, SavedStatesAreBounded) {
  std::string deep = "BT /F1 10 Tf ET ";
  for (std::size_t i = 0; i + 1 < kMaxSaved; ++i) deep += "q ";
  deep += "1 0 0 rg q ";
  for (int i = 0; i < 10; ++i) deep += "q ";
  deep += "0 1 0 rg ";
  for (int i = 0; i < 10; ++i) deep += "Q ";
  deep += "BT (a) Tj ET Q BT (b) Tj ET ";
  for (std::size_t i = 0; i + 1 < kMaxSaved; ++i) deep += "Q ";
  deep += "BT (c) Tj ET";
  const std::vector<Shown> runs = runs_of(deep);
  ASSERT_EQ(runs.size(), 3u);
  // Beyond the limit a Q restores nothing; the saves below it still restore.
  EXPECT_EQ(fill_color(runs[0].state.color_ops), (Rgb{0, 1, 0}));
  EXPECT_EQ(fill_color(runs[1].state.color_ops), (Rgb{1, 0, 0}));
  EXPECT_EQ(fill_color(runs[2].state.color_ops), (Rgb{0, 0, 0}));
}

// The texts of the paragraphs that reading order finds.
std::vector<std::string> reading_texts(const TestDoc& fixture) {
  std::vector<std::string> texts;
  const auto listed = reading_blocks(fixture.doc, 0).value();
  for (const TextBlock& b : listed) texts.push_back(b.text);
  return texts;
}

TEST(Interpret, FormXObjects) {
  // A /Matrix of five numbers is passed over: the form draws in the page's space.
  TestDoc matrix;
  matrix.form(50, "BT /F1 10 Tf 10 10 Td (in) Tj ET", "/Matrix [2 0 0 2 0]");
  matrix.form(51, "BT /F1 10 Tf 10 10 Td (in) Tj ET", "/Matrix [2 0 0 2 0 0]");
  matrix.page("/A Do /B Do", "/XObject << /A 50 0 R /B 51 0 R >>");
  const auto blocks = reading_blocks(matrix.doc, 0).value();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_DOUBLE_EQ(blocks[0].bbox.x0, 10);
  EXPECT_DOUBLE_EQ(blocks[1].bbox.x0, 20);

  // Twelve nested forms are entered, the thirteenth is not.
  TestDoc nested;
  std::string xobjects;
  for (int i = 1; i <= 13; ++i) {
    nested.form(50 + i, "BT /F1 10 Tf (f" + std::to_string(i) + ") Tj ET /X" + std::to_string(i + 1) + " Do");
    xobjects += "/X" + std::to_string(i) + " " + std::to_string(50 + i) + " 0 R ";
  }
  nested.page("/X1 Do", "/XObject << " + xobjects + ">>");
  const std::vector<std::string> texts = reading_texts(nested);
  ASSERT_EQ(texts.size(), 12u);
  EXPECT_EQ(texts.back(), "f12");

  // A form whose content cannot be decoded adds nothing; the page goes on.
  TestDoc broken;
  broken.form(50, "not deflate data", "/Filter /FlateDecode");
  broken.page("/Bad Do BT /F1 10 Tf (after) Tj ET", "/XObject << /Bad 50 0 R >>");
  EXPECT_EQ(reading_texts(broken), std::vector<std::string>{"after"});

  // Images and missing names are not forms.
  TestDoc images;
  images.doc.set(50, 0, testing::parse("<< /Subtype /Image >>"));
  images.page("BT /F1 10 Tf (a) Tj ET /Im Do /None Do BT /F1 10 Tf (b) Tj ET", "/XObject << /Im 50 0 R >>");
  EXPECT_EQ(reading_texts(images), (std::vector<std::string>{"a", "b"}));
}

TEST(Interpret, FormCallLimits) {
  TestDoc fixture;
  fixture.form(50, "", "/Matrix [1 0 0 1 5 6]");
  const cos::Dict resources = *testing::parse("<< /XObject << /A 50 0 R >> >>").as_dict();
  std::uint32_t entered = 0;
  std::vector<cos::ObjRef> stack;
  const Matrix parent{2, 0, 0, 2, 0, 0};
  auto call = form_call(fixture.doc, resources, "A", parent, stack, entered);
  ASSERT_TRUE(call);
  EXPECT_EQ(entered, 1u);
  EXPECT_EQ(call->matrix, (Matrix{2, 0, 0, 2, 10, 12}));
  EXPECT_EQ(call->ref, (cos::ObjRef{50, 0}));
  // Without /Resources of its own, a form uses its caller's.
  EXPECT_EQ(call->resources, resources);

  // Kept bytes: a form entered again is not decoded again.
  FormBytes bytes;
  const auto first = form_call(fixture.doc, resources, "A", parent, stack, entered, &bytes);
  const auto second = form_call(fixture.doc, resources, "A", parent, stack, entered, &bytes);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->content.get(), second->content.get());
  EXPECT_EQ(entered, 3u);

  stack.push_back({50, 0});
  EXPECT_FALSE(form_call(fixture.doc, resources, "A", parent, stack, entered));
  stack.clear();
  entered = kMaxFormsEntered;
  EXPECT_FALSE(form_call(fixture.doc, resources, "A", parent, stack, entered));
}

}  // namespace
}  // namespace tavrel::edit::text
