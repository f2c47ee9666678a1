// Values of data files written into form fields: each kind's reading of the
// value texts, exact names, read-only fields, and what the report counts.
#include <gtest/gtest.h>

#include <string>

#include "forms/listing.h"
#include "xfdf/apply.h"
#include "xfdf_fixture.h"

namespace tavrel::xfdf {
namespace {

using testing::Doc;
using testing::one_page;
using V = std::vector<std::string>;

// t: text; c: check box (on-state Yes); r: radio group (a, b); co: combo;
// m: multiple-selection list (options a, b, "a, b" when `joint`); s: single
// list; ro: read-only text (its own Ff 1); kid: read-only by its parent.
Doc all_kinds(bool joint = false) {
  Doc d = one_page("10 0 R 11 0 R 20 0 R 14 0 R 15 0 R 16 0 R 17 0 R 21 0 R");
  d.obj(10, "<< /Subtype /Widget /T (t) /FT /Tx /V (old) /Rect [0 0 9 9] >>")
      .obj(11, "<< /Subtype /Widget /T (c) /FT /Btn /Rect [0 0 9 9] /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>")
      .obj(20, "<< /T (r) /FT /Btn /Ff 32768 /V /a /Kids [12 0 R 13 0 R] >>")
      .obj(12, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 9 9] /AS /a /AP << /N << /a 30 0 R /Off 30 0 R >> >> >>")
      .obj(13,
           "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 9 9] /AS /Off /AP << /N << /b 30 0 R /Off 30 0 R >> >> >>")
      .obj(14, "<< /Subtype /Widget /T (co) /FT /Ch /Ff 393216 /Opt [(a) (b)] /Rect [0 0 9 9] >>")
      .obj(15, std::string("<< /Subtype /Widget /T (m) /FT /Ch /Ff 2097152 /Opt [(a) (b)") + (joint ? " (a, b)" : "") +
                   "] /Rect [0 0 9 9] >>")
      .obj(16, "<< /Subtype /Widget /T (s) /FT /Ch /Opt [(a) (b) (a, b)] /Rect [0 0 9 9] >>")
      .obj(17, "<< /Subtype /Widget /T (ro) /FT /Tx /Ff 1 /Rect [0 0 9 9] >>")
      .obj(21, "<< /T (p) /FT /Tx /Ff 1 /Kids [18 0 R] >>")
      .obj(18, "<< /Subtype /Widget /Parent 21 0 R /T (kid) /Rect [0 0 9 9] >>")
      .obj(30, "<< >>");
  return d;
}

V value_of(const cos::Document& doc, std::string_view name) {
  for (const auto& field : forms::fields_with_adopted(doc).fields)
    if (field.name == name) return field.value;
  ADD_FAILURE() << name;
  return {};
}

TEST(Apply, ValuesByKind) {
  const struct {
    const char* name;
    V texts;
    V value;
    bool joint = false;
  } cases[] = {
      {"t", {}, {}},
      {"t", {"a", "b"}, {"a"}},
      {"c", {"Yes"}, {"Yes"}},
      {"c", {"On"}, {"Yes"}},
      {"c", {"off"}, {"Yes"}},
      {"c", {"Off"}, {}},
      {"c", {""}, {}},
      {"r", {"b"}, {"b"}},
      {"r", {"Off"}, {}},
      {"r", {}, {}},
      {"co", {"", "b"}, {"b"}},
      {"m", {"a, b"}, {"a", "b"}},
      {"m", {"a, b"}, {"a, b"}, true},
      {"m", {", "}, {}},
      {"m", {"b", "", "a"}, {"b", "a"}},
      {"s", {"a, b"}, {"a, b"}},
  };
  for (const auto& c : cases) {
    Doc d = all_kinds(c.joint);
    Report report;
    apply_values(d.doc, {{c.name, c.texts}}, report);
    EXPECT_EQ(report.fields, 1u) << c.name << " " << ::testing::PrintToString(c.texts);
    EXPECT_EQ(report.not_set, V{}) << c.name;
    EXPECT_EQ(value_of(d.doc, c.name), c.value) << c.name << " " << ::testing::PrintToString(c.texts);
  }
}

TEST(Apply, NamesAndReport) {
  Doc d = all_kinds();
  Report report;
  apply_values(d.doc, {{"T", {"x"}}, {"nothing", {"x"}}, {"t", {"1"}}, {"t", {"2"}}, {"co", {"a", "", "b"}}}, report);
  EXPECT_EQ(report.fields, 2u);
  // A combo box holds one choice: the form refuses two.
  EXPECT_EQ(report.not_set, V{"co"});
  EXPECT_EQ(value_of(d.doc, "t"), V{"2"});

  Doc total = one_page("10 0 R");
  total.obj(10, "<< /Subtype /Widget /T (total) /FT /Tx /V (7) /Rect [0 0 9 9] >>");
  const std::string before = cos::testing::snapshot(total.doc);
  Report none;
  apply_values(total.doc, {{"Total", {"8"}}}, none);
  EXPECT_EQ(none, Report{});
  EXPECT_EQ(cos::testing::snapshot(total.doc), before);
}

// Data files fill read-only fields; the field's own dictionary keeps the
// read-only flag afterwards, also where it had no /Ff of its own.
TEST(Apply, ReadOnlyFieldsAreFilled) {
  Doc d = all_kinds();
  Report report;
  apply_values(d.doc, {{"ro", {"filled"}}, {"p.kid", {"too"}}}, report);
  EXPECT_EQ(report.fields, 2u);
  EXPECT_EQ(report.not_set, V{});
  EXPECT_EQ(value_of(d.doc, "ro"), V{"filled"});
  EXPECT_EQ(value_of(d.doc, "p.kid"), V{"too"});
  EXPECT_EQ(d.doc.get(17)->as_dict()->integer("Ff"), 1);
  EXPECT_EQ(d.doc.get(18)->as_dict()->integer("Ff"), 1);
  EXPECT_EQ(d.doc.get(21)->as_dict()->integer("Ff"), 1);
}

}  // namespace
}  // namespace tavrel::xfdf
