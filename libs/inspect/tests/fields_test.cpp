// Form fields, destinations and name trees, read through both views.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cos/parser.h"
#include "inspect_files.h"

namespace tavrel::inspect {
namespace {

using testing::Reader;

// Each TEST_P on this fixture runs once per Reader, so one set of expectations holds both views to
// the same answers. A test calls open() first; in() and fields() dereference what it sets.
class Walk : public ::testing::TestWithParam<Reader> {
 protected:
  // Builds a PDF from the numbered object bodies and opens it with the reader under test. It
  // returns void because ASSERT_TRUE needs that; the assertion leaves this function only, not the
  // calling test.
  void open(const std::map<std::uint32_t, std::string>& objects) {
    view_ = testing::open_view(testing::pdf_file(objects), GetParam());
    ASSERT_TRUE(view_);
    inspector_.emplace(*view_);
  }
  const Inspector& in() const { return *inspector_; }

  // The fields under each element of the form's /Fields.
  std::vector<Field> fields() const {
    std::vector<Field> out;
    // One FieldWalk serves all the roots, so what it has recorded under one root still counts
    // under the next. With a new one per root, a field listed twice could be read twice.
    FieldWalk walk;
    auto catalog = view_->catalog();
    // The lookups here are dereferenced unchecked: the test's catalog must hold an /AcroForm
    // dictionary with a /Fields array.
    const Dictionary* form = in().dict(*(*catalog)->get("AcroForm"));
    for (const Object& root : *in().resolve(*form->get("Fields")).as_array()) {
      in().field(root, nullptr, out, walk, 0);
    }
    return out;
  }
  // Gives the first field of that qualified name, or null. The pointer goes into the caller's
  // vector and lives no longer than it does.
  const Field* find(const std::vector<Field>& fields, std::string_view name) const {
    for (const Field& f : fields)
      if (f.name == name) return &f;
    return nullptr;
  }

  // Declared before inspector_, which is built from it, so that the inspector is destroyed first.
  std::unique_ptr<structure::Structure> view_;
  std::optional<Inspector> inspector_;
};

TEST_P(Walk, FieldsGetQualifiedNamesKindsValuesAndWidgets) {
  // Pages 3, 4 and 5 have the indexes 0, 1 and 2 in the expectations. Object 30 stands in the
  // /Annots of both page 4 and page 5, and the earlier one, index 1, is expected.
  auto objects = testing::document_objects({{3, ""}, {4, "/Annots [30 0 R]"}, {5, "/Annots [18 0 R 30 0 R]"}},
                                           "/AcroForm << /Fields [10 0 R 13 0 R 16 0 R 20 0 R 22 0 R 24 0 R "
                                           "25 0 R 26 0 R 30 0 R 27 0 R] >>");
  objects[10] = "<< /T (a) /Kids [11 0 R] >>";
  objects[11] = "<< /T (b) /Parent 10 0 R /Kids [12 0 R] >>";
  objects[12] = "<< /T (c) /FT /Tx /V (hello) /Rect [0 0 10 10] /P 4 0 R /Parent 11 0 R >>";
  // Radio flag and type inherited from the parent.
  objects[13] = "<< /T (radio) /FT /Btn /Ff 32768 /Kids [14 0 R 15 0 R] >>";
  objects[14] = "<< /T (r1) /Parent 13 0 R >>";
  objects[15] = "<< /T (r2) /Parent 13 0 R >>";
  // A field whose kids are its two widgets.
  objects[16] = "<< /T (checks) /FT /Btn /V /Yes /Kids [17 0 R 18 0 R] >>";
  // The corners are given in reverse: [3 4 1 2] has to come out as 1, 2, 3, 4. This first widget
  // also supplies the field's page, index 2 through /P 5 0 R; the second widget adds no field of
  // its own.
  objects[17] = "<< /Rect [3 4 1 2] /P 5 0 R /Parent 16 0 R >>";
  objects[18] = "<< /Rect [5 6 7 8] /P 3 0 R /Parent 16 0 R >>";
  // A name of white space only takes its parent's.
  objects[20] = "<< /T (parent) /Kids [21 0 R] >>";
  objects[21] = "<< /T ( ) /FT /Tx /Parent 20 0 R >>";
  // Only the strings of the array make up the value, the referenced one included: (A) and 23 0 R
  // give "A, B", while /N and 4 are dropped.
  objects[22] = "<< /T (list) /FT /Ch /V [(A) 23 0 R /N 4] /TU (tip) /Rect [0 0 1 1] >>";
  objects[23] = "(B)";
  objects[24] = "<< /T (sig) /FT /Sig /V << /Type /Sig >> >>";
  // An /AA entry counts as actions even when its dictionary is empty.
  objects[25] = "<< /T (combo) /FT /Ch /Ff 131072 /AA << >> >>";
  objects[26] = "<< /T (push) /FT /Btn /Ff 65536 /Rect [0 0 1 1] /A << /S /JavaScript >> >>";
  objects[27] = "<< /T (odd) /FT /Zz /V 5 >>";
  // No /P: placed by the first page, in page order, whose /Annots lists it.
  objects[30] = "<< /T (annotated) /FT /Tx /Rect [0 0 5 5] >>";
  open(objects);
  const std::vector<Field> all = fields();

  // In the order of /Fields, with pages counted from 0. Ten roots give eleven fields: radio gives
  // one for each kid, and nodes that only group others are not listed.
  const struct {
    std::string name;
    FieldKind kind;
    std::optional<std::string> value;
    std::optional<std::uint64_t> page;
    std::optional<Rect> rect;
    bool actions = false;
  } expected[] = {
      {"a.b.c", FieldKind::Text, "hello", 1, Rect{0, 0, 10, 10}},
      {"radio.r1", FieldKind::Radio, std::nullopt, std::nullopt, std::nullopt},
      {"radio.r2", FieldKind::Radio, std::nullopt, std::nullopt, std::nullopt},
      {"checks", FieldKind::CheckBox, "Yes", 2, Rect{1, 2, 3, 4}},
      {"parent", FieldKind::Text, std::nullopt, std::nullopt, std::nullopt},
      {"list", FieldKind::List, "A, B", std::nullopt, Rect{0, 0, 1, 1}},
      {"sig", FieldKind::Signature, "signed", std::nullopt, std::nullopt},
      {"combo", FieldKind::Combo, std::nullopt, std::nullopt, std::nullopt, true},
      {"push", FieldKind::PushButton, std::nullopt, std::nullopt, Rect{0, 0, 1, 1}, true},
      {"annotated", FieldKind::Text, std::nullopt, 1, Rect{0, 0, 5, 5}},
      {"odd", FieldKind::Unknown, std::nullopt, std::nullopt, std::nullopt},
  };
  // Fatal, because the loop indexes expected by the size of all.
  ASSERT_EQ(all.size(), std::size(expected));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(all[i].name, e.name);
    EXPECT_EQ(all[i].kind, e.kind);
    EXPECT_EQ(all[i].value, e.value);
    EXPECT_EQ(all[i].page, e.page);
    EXPECT_EQ(all[i].rect, e.rect);
    EXPECT_EQ(all[i].has_actions, e.actions);
  }
  EXPECT_EQ(find(all, "list")->tooltip, "tip");
}

TEST_P(Walk, FieldTreesAreBoundedAndReadOnce) {
  // Chains of nested fields: `levels` nodes, the last one terminal.
  std::map<std::uint32_t, std::string> chains;
  // Object first + i names first + i + 1 as its kid, so chain(100, 33, "ok") fills 100 to 132,
  // with okend in 132. At least one level is needed, as the last object is always written.
  const auto chain = [&](std::uint32_t first, std::uint32_t levels, const char* tag) {
    for (std::uint32_t i = 0; i + 1 < levels; ++i)
      chains[first + i] = fmt::format("<< /T ({}{}) /Kids [{} 0 R] >>", tag, i, first + i + 1);
    chains[first + levels - 1] = fmt::format("<< /T ({}end) /FT /Tx >>", tag);
  };
  chain(100, 33, "ok");    // the terminal field sits at depth 32
  chain(200, 40, "deep");  // nothing below depth 32 is read
  auto objects =
      testing::document_objects({{3, ""}}, "/AcroForm << /Fields [100 0 R 200 0 R 10 0 R 11 0 R 12 0 R 12 0 R] >>");
  // merge leaves out keys that objects already has, so the chains' numbers must stay clear of
  // those from document_objects.
  objects.merge(chains);
  // 10 lists 11, which the form lists again; 12 and 13 are each other's kid.
  objects[10] = "<< /T (x) /Kids [11 0 R] >>";
  objects[11] = "<< /T (y) /FT /Tx >>";
  objects[12] = "<< /T (loop) /Kids [13 0 R] >>";
  objects[13] = "<< /T (back) /Kids [12 0 R] >>";
  open(objects);
  std::vector<std::string> names;
  for (const Field& f : fields()) names.push_back(f.name);
  // Only the ok chain and x.y give a field. The deep chain ends at depth 39, past the limit, and
  // the loop of 12 and 13 has no terminal field.
  EXPECT_EQ(names.size(), 2u);
  // Object 11 is reached through 10 first, so it keeps the name x.y and does not come again as
  // plain y.
  EXPECT_EQ(names.back(), "x.y");
  EXPECT_TRUE(names.front().starts_with("ok0.ok1.")) << names.front();
  EXPECT_TRUE(names.front().ends_with(".okend"));
}

TEST(DestView, FromOperands) {
  const float inf = std::numeric_limits<float>::infinity();
  using Ops = std::vector<std::optional<float>>;
  // A missing operand and an infinite one both read as not given, and so does a zoom of 0. /FitR
  // needs all four numbers, and its corners are put in order: 100, 200, 10, 20 becomes 10, 20,
  // 100, 200.
  const struct {
    std::optional<std::string_view> kind;
    Ops operands;
    DestView::Variant view;
  } cases[] = {
      {std::nullopt, {}, DestView::Unspecified{}},
      {"XYZ", {std::nullopt, 700, 0}, DestView::XYZ{std::nullopt, 700, std::nullopt}},
      {"XYZ", {10, inf, 1.5f}, DestView::XYZ{10, std::nullopt, 1.5f}},
      {"Fit", {}, DestView::FitPage{}},
      {"FitB", {1}, DestView::FitPage{}},
      {"FitH", {30}, DestView::FitWidth{30}},
      {"FitBH", {}, DestView::FitWidth{}},
      {"FitV", {5}, DestView::FitHeight{5}},
      {"FitBV", {std::nullopt}, DestView::FitHeight{}},
      {"FitR", {10, 20}, DestView::Unspecified{}},
      {"FitR", {100, 200, 10, 20}, DestView::FitRect{10, 20, 100, 200}},
      {"FitR", {100, 200, inf, 20}, DestView::Unspecified{}},
      {"Zoom", {1}, DestView::Unspecified{}},
  };
  for (const auto& c : cases) EXPECT_EQ(DestView::from_operands(c.kind, c.operands).value, c.view);
}

TEST_P(Walk, DestinationsResolveExplicitNamedAndActionForms) {
  std::string tree = "<< /Names [";
  // Eight named destinations h1 .. h8, each naming the next and the last an
  // explicit destination; nine, n1 .. n9, are one hop too many.
  for (int i = 1; i < 8; ++i) tree += fmt::format(" (h{}) (h{})", i, i + 1);
  tree += " (h8) [4 0 R /Fit]";
  for (int i = 1; i < 9; ++i) tree += fmt::format(" (n{}) (n{})", i, i + 1);
  tree += " (n9) [4 0 R /Fit] (dup) [3 0 R] (dup) [5 0 R] ] >>";
  // h1 stands here too, but for page index 0, while the name tree's chain ends at index 1; the
  // result shows which was asked first.
  auto objects = testing::document_objects({{3, ""}, {4, ""}, {5, ""}},
                                           "/Names << /Dests 60 0 R >> /Dests << /old [5 0 R /FitH 30] /h1 [3 0 R] >>");
  objects[60] = "<< /Kids [61 0 R] >>";
  objects[61] = tree;
  open(objects);

  // Parses the text as a PDF object and resolves it against the open document. The check on the
  // parse is EXPECT_TRUE because ASSERT_TRUE cannot stand in a lambda that returns a value.
  const auto dest = [&](std::string_view text) {
    auto parsed = cos::parser::Lexer(cos::parser::as_bytes(text), 0).object();
    EXPECT_TRUE(parsed.has_value());
    auto converted = structure::convert(*parsed, 0);
    return in().dest(*converted, 0);
  };
  const auto at = [](std::uint64_t page, DestView::Variant view) { return Destination{page, DestView{view}}; };

  EXPECT_EQ(dest("[3 0 R /XYZ null 700 0]"), at(0, DestView::XYZ{std::nullopt, 700, std::nullopt}));
  // Operands of the wrong type and a negative zoom are dropped one by one; the destination itself
  // stays.
  EXPECT_EQ(dest("[3 0 R /XYZ /a (b) -1]"), at(0, DestView::XYZ{}));
  EXPECT_EQ(dest("[3 0 R /FitR 10 20]"), at(0, DestView::Unspecified{}));
  EXPECT_EQ(dest("[3 0 R /FitR 100 200 10 20]"), at(0, DestView::FitRect{10, 20, 100, 200}));
  // A plain integer is taken as the page index itself, where a reference is looked up among the
  // pages.
  EXPECT_EQ(dest("[2]"), at(2, DestView::Unspecified{}));
  EXPECT_EQ(dest("[2 /Fit]"), at(2, DestView::FitPage{}));
  // Object 60 exists but is no page, so there is no destination.
  EXPECT_EQ(dest("[60 0 R /Fit]"), std::nullopt);
  EXPECT_EQ(dest("[]"), std::nullopt);
  EXPECT_EQ(dest("<< /S /GoTo /D [3 0 R /FitV 5] >>"), at(0, DestView::FitHeight{5}));
  EXPECT_EQ(dest("<< /S /GoTo >>"), std::nullopt);
  EXPECT_EQ(dest("7"), std::nullopt);

  // Named: the name tree first, then the catalog's /Dests.
  EXPECT_EQ(dest("(h1)"), at(1, DestView::FitPage{}));
  EXPECT_EQ(dest("/h1"), at(1, DestView::FitPage{}));
  EXPECT_EQ(dest("(n1)"), std::nullopt);
  EXPECT_EQ(dest("/old"), at(2, DestView::FitWidth{30}));
  EXPECT_EQ(dest("(nowhere)"), std::nullopt);
  // Of two equal keys the first wins: [3 0 R], index 0, not [5 0 R].
  EXPECT_EQ(dest("(dup)"), at(0, DestView::Unspecified{}));
}

TEST_P(Walk, NameTreesVisitEachNodeOnce) {
  auto objects = testing::document_objects({{3, ""}});
  objects[70] = "<< /Kids [71 0 R 72 0 R] /Names [(root) 1] >>";
  // Covers the odd cases in one node: a repeated key, keys that are no strings, a last key without
  // a value, a kid that leads back to the root and a kid that is no dictionary.
  objects[71] = "<< /Names [(k) 1 (k) 2 /name 3 7 4 (odd)] /Kids [70 0 R 5] >>";
  objects[72] = "<< /Names 73 0 R >>";
  objects[73] = "[(z) 9]";
  open(objects);
  auto root = view_->get_dictionary({70, 0});
  ASSERT_TRUE(root.has_value());

  std::unordered_set<const Dictionary*> visited;
  std::vector<std::pair<std::string, Object>> listed;
  for (const auto& [key, value] : in().name_tree(**root, visited, 0)) listed.emplace_back(key, *value);
  // A node's own /Names come before its kids'. Keys that are no strings are listed with an empty
  // key, and the unpaired (odd) is left out.
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, Object>>{{"root", Object(1)},
                                                                 {"k", Object(1)},
                                                                 {"k", Object(2)},
                                                                 {"", Object(3)},
                                                                 {"", Object(4)},
                                                                 {"z", Object(9)}}));

  // The set still holds the nodes of the first walk, which would be skipped as already visited.
  visited.clear();
  NamedDests raw;
  in().name_tree_raw(**root, visited, 0, raw);
  // Six pairs become four entries: the second k gives way to the first, and the key 7 is dropped.
  // The key /name is kept here under its own text, unlike in the list above.
  ASSERT_EQ(raw.size(), 4u);
  EXPECT_EQ(*raw.at("k"), Object(1));
  EXPECT_EQ(*raw.at("name"), Object(3));
  EXPECT_EQ(*raw.at("z"), Object(9));
}

// DestView's test is a plain TEST and runs once, as it opens no file.
INSTANTIATE_TEST_SUITE_P(Readers, Walk, ::testing::Values(Reader::Lazy, Reader::Fallback), testing::reader_name);

}  // namespace
}  // namespace tavrel::inspect
