// The form field tools run from a script over a generated two-page form,
// with the saved file read back by qpdf; fields added to a document without
// a form, checked by qpdf and drawn by pdftoppm and mutool.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "cli_fixture.h"
#include "engine_fixture.h"
#include "forms/listing.h"
#include "raw_png.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::Picture;
using testing::qpdf_check;
using testing::read_ppm;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// Each test builds its own folder with a fresh copy of the form, so a script may save over
// form.pdf without touching another test's input. The member `dir` is created before the
// constructor body runs, which is what lets the body write into it.
struct FormDir {
  TempDir dir;
  FormDir() {
    // The buffer is held in a local because the view passed to write_file only points into its
    // bytes.
    const cos::SharedBuffer pdf = engine::testing::form_pdf();
    write_file(dir / "form.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  }
  // Runs doc_open and then the steps (JSON objects separated by commas).
  testing::CliRun script(const std::string& steps) const {
    // The opening step is always first in the array, so the caller's first step is step 2 in error
    // messages and the form is addressed as doc 1. `steps` must hold at least one object, since a
    // comma is written ahead of it unconditionally.
    write_file(dir / "steps.json",
               R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "form.pdf").string() + R"("}}, )" + steps + "]");
    return run_cli({"run", "--script", (dir / "steps.json").string()});
  }
};

// The full names qpdf lists for the form's widgets (it warns about the
// widgets that the form's /Fields misses).
std::set<std::string> qpdf_fields(const std::filesystem::path& path) {
  // qpdf exits with 3 when it succeeded with warnings, and this form does cause warnings, so 3
  // counts as success here beside 0.
  const auto run = capture({"qpdf", "--json", "--json-key=acroform", path.string()});
  std::set<std::string> names;
  // A failure comes back as a set with one odd name instead of an empty set, so a caller that
  // looks for a real field fails and the printed set says why.
  if (!run || (run->status != 0 && run->status != 3)) return {"qpdf failed"};
  const auto report = json::parse(run->out);
  if (!report) return {"no JSON"};
  // Two widgets of one field share a full name and collapse to one entry in the set. An entry
  // whose name is not a string is passed over.
  for (const json::Value& field : *(*report)["acroform"]["fields"].as_array())
    if (const std::string* name = field["fullname"].as_string()) names.insert(*name);
  return names;
}

// Two calls run on the same open document, so the second starts from the order the first one set.
// Moving "orphan" one place earlier swaps it with "a" and leaves "b" and "d" where they were.
TEST(FormTools, TabOrderByRowsThenMovingAField) {
  FormDir f;
  const auto r = f.script(R"({"tool": "form_tab_order", "args": {"doc": 1, "order": "rows"}},
    {"tool": "form_tab_order", "args": {"doc": 1, "field": "orphan", "move": "earlier"}})");
  ASSERT_EQ(r.code, 0) << r.err;
  // The text has to match the program's indented JSON to the space, because it is searched for as
  // a plain substring.
  const std::string rows = R"("tab_order": [
    "b",
    "a",
    "orphan",
    "d"
  ])";
  const std::string moved = R"("tab_order": [
    "b",
    "orphan",
    "a",
    "d"
  ])";
  // The second search starts where the first match was, which proves that the moved order was
  // printed after the order by rows. If the first text is missing, `first` is npos and the second
  // search fails too.
  const std::size_t first = r.out.find(rows);
  EXPECT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(moved, first), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("loop"), std::string::npos) << "the widget whose parents loop is no field";
}

// The step doc_save has no path and writes back to form.pdf, so the field names and qpdf's
// warnings must be collected before the script runs.
TEST(FormTools, DeletedFieldIsGoneFromTheSavedFile) {
  FormDir f;
  std::set<std::string> listed = qpdf_fields(f.dir / "form.pdf");
  ASSERT_TRUE(listed.contains("d"));
  const auto warnings = qpdf_check(f.dir / "form.pdf");
  // Without this check the comparison below could succeed on two empty results, that is, on two
  // failed qpdf runs.
  ASSERT_TRUE(warnings);
  const auto r = f.script(R"({"tool": "form_delete_field", "args": {"doc": 1, "field": "d"}},
    {"tool": "doc_save", "args": {"doc": 1}})");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(qpdf_check(f.dir / "form.pdf"), warnings) << "no errors, no new warnings";
  // Only "d" is taken out of the names read earlier, so the test also fails if deleting it loses
  // or renames some other field.
  listed.erase("d");
  EXPECT_EQ(qpdf_fields(f.dir / "form.pdf"), listed);
}

// Every case fails at its single step and nothing is saved, so one form serves them all. The value
// "Row" shows that order names are case-sensitive, and "zz" that a name which matches no field is
// an error and not a silent no-op.
TEST(FormTools, Refusals) {
  FormDir f;
  const std::pair<const char*, const char*> cases[] = {
      {R"({"tool": "form_tab_order", "args": {"doc": 1, "order": "Row"}})",
       "tavrel-cli: step 2 (form_tab_order): unknown order \"Row\" (row, column, structure, annotations)\n"},
      {R"({"tool": "form_tab_order", "args": {"doc": 1, "field": "a", "move": "up"}})",
       "tavrel-cli: step 2 (form_tab_order): move must be earlier or later, not \"up\"\n"},
      {R"({"tool": "form_delete_field", "args": {"doc": 1, "field": "zz"}})",
       "tavrel-cli: step 2 (form_delete_field): there is no field named \"zz\" (see form_fields)\n"},
  };
  for (const auto& [step, message] : cases) {
    const auto r = f.script(step);
    EXPECT_EQ(r.code, 1) << step;
    // The whole error output is compared, so one extra warning line would fail the case as well.
    EXPECT_EQ(r.err, message);
  }
}

// The fields are added by script to a file without a form, then examined four ways: the names the
// program prints, the structure qpdf reads, the program's own reading of the saved file, and the
// pixels two other renderers draw.
TEST(FormTools, AuthoredFieldsShowInOtherViewers) {
  TempDir dir;
  write_file(dir / "plain.pdf", testing::letter_pages(2));
  // A red picture of 4 by 4 pixels.
  std::vector<std::uint8_t> rows;
  // Each PNG row starts with a filter byte, 0 for no filter, followed by its pixels: 1 + 4 × 3 =
  // 13 bytes a row and 52 in all.
  for (int y = 0; y < 4; ++y) {
    rows.push_back(0);
    for (int x = 0; x < 4; ++x) rows.insert(rows.end(), {255, 0, 0});
  }
  const auto png = create::testing::raw_png(4, 4, 2, false, rows);
  write_file(dir / "red.png", std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));

  // Each field with its displayed rectangle on page 1.
  struct Added {
    const char* arguments;
    // Left, top, right and bottom in points, measured from the top left corner of the displayed
    // page. The boxes do not overlap, so ink found in one of them cannot come from a neighbour.
    std::array<int, 4> box;
  };
  // The order matters: the names expected in the output below are searched for in this same
  // sequence, so a new row needs its name at the matching place there. The two radio rows share a
  // group and become two widgets named "Color".
  const Added added[] = {
      {R"("type": "text")", {100, 100, 244, 122}},
      {R"("type": "date")", {100, 140, 244, 162}},
      {R"("type": "checkbox")", {100, 180, 118, 198}},
      {R"("type": "radio", "group": "Color", "export": "Red")", {100, 220, 118, 238}},
      {R"("type": "radio", "group": "Color", "export": "Blue")", {130, 220, 148, 238}},
      {R"("type": "combo", "options": ["A", "B"])", {100, 260, 244, 282}},
      {R"("type": "list", "options": ["One", "Two"])", {100, 300, 244, 360}},
      {R"("type": "button", "caption": "Press")", {100, 380, 200, 410}},
      {R"("type": "image")", {300, 100, 400, 200}},
      {R"("type": "signature")", {300, 250, 500, 300}},
  };
  std::string steps = R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "plain.pdf").string() + R"("}})";
  for (const Added& a : added) {
    const auto& b = a.box;
    // The fragment from the table is pasted between the common arguments and the rectangle. Each
    // step brings its own leading comma, which is why the array above is left open after doc_open.
    steps += R"(, {"tool": "form_add_field", "args": {"doc": 1, "page": 1, )" + std::string(a.arguments) +
             R"(, "rect": [)" + std::to_string(b[0]) + ", " + std::to_string(b[1]) + ", " + std::to_string(b[2]) +
             ", " + std::to_string(b[3]) + "]}}";
  }
  // "Image1" is the name the program itself gave the image field, so this step can only follow the
  // one that adds it. The save then replaces plain.pdf.
  steps += R"(, {"tool": "form_set_image", "args": {"doc": 1, "field": "Image1", "path": ")" +
           (dir / "red.png").string() + R"("}}, {"tool": "doc_save", "args": {"doc": 1}}])";
  write_file(dir / "steps.json", steps);
  const auto r = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The search position moves past each hit, so the names must appear in this order and the second
  // "Color" must be a second occurrence.
  std::size_t at = 0;
  for (const char* name : {"Text1", "Date1", "Check Box1", "Color", "Color", "Dropdown1", "List Box1", "Button1",
                           "Image1", "Signature1"}) {
    at = r.out.find(std::string(R"("field": ")") + name + "\"", at);
    ASSERT_NE(at, std::string::npos) << name << " in " << r.out;
    ++at;
  }

  const std::filesystem::path saved = dir / "plain.pdf";
  EXPECT_EQ(qpdf_check(saved), "") << "no errors and no warnings";
  const auto run = capture({"qpdf", "--json", "--json-key=acroform", saved.string()});
  ASSERT_TRUE(run && run->status == 0);
  const auto report = json::parse(run->out);
  ASSERT_TRUE(report);
  // A multimap keeps both "Color" widgets, which qpdf lists separately under one name; a map would
  // hide a missing one.
  std::multimap<std::string, std::pair<std::string, std::int64_t>> kinds;
  for (const json::Value& field : *(*report)["acroform"]["fields"].as_array())
    kinds.emplace(*field["fullname"].as_string(),
                  std::pair{*field["fieldtype"].as_string(), *field["fieldflags"].as_i64()});
  // The numbers are the fields' /Ff flags. A push button has 65536, a combo box 131072, and a
  // radio button 49152 = 32768 + 16384, the second part forbidding that the chosen button be
  // switched off. The image field is a push button too, hence the same pair as Button1.
  const std::multimap<std::string, std::pair<std::string, std::int64_t>> expected = {
      {"Text1", {"/Tx", 0}},       {"Date1", {"/Tx", 0}},        {"Check Box1", {"/Btn", 0}},
      {"Color", {"/Btn", 49152}},  {"Color", {"/Btn", 49152}},   {"Dropdown1", {"/Ch", 131072}},
      {"List Box1", {"/Ch", 0}},   {"Button1", {"/Btn", 65536}}, {"Image1", {"/Btn", 65536}},
      {"Signature1", {"/Sig", 0}},
  };
  EXPECT_EQ(kinds, expected) << run->out;

  const auto bytes = cos::testing::read_file(saved);
  auto reopened = cos::Document::open(std::make_shared<const cos::Buffer>(bytes->begin(), bytes->end()));
  ASSERT_TRUE(reopened);
  for (const forms::Field& f : forms::fields(*reopened))
    if (f.name == "Text1") {
      // PDF counts y upwards from the bottom of the 792-point page, so the displayed top 100 and
      // bottom 122 become 692 and 670.
      EXPECT_EQ(f.widgets.at(0).rect, (forms::Rect{100, 670, 244, 692}));
    }
  // With this entry a viewer may rebuild the appearances itself, and the drawings below would no
  // longer show what the file holds.
  EXPECT_FALSE(forms::acroform(*reopened)->contains("NeedAppearances"));

  // Both peers draw every widget from its own appearance, the picture
  // inside the image field.
  ASSERT_TRUE(capture({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", saved.string(), (dir / "poppler").string()}));
  // At 72 dpi one pixel is one point, so the boxes of the table can be used as pixel coordinates
  // unchanged.
  ASSERT_TRUE(capture({"mutool", "draw", "-r", "72", "-o", (dir / "mupdf.ppm").string(), saved.string(), "1"}));
  for (const char* file : {"poppler-1.ppm", "mupdf.ppm"}) {
    const Picture page = read_ppm(dir / file);
    ASSERT_EQ(page.width, 612) << file;
    for (const Added& a : added) EXPECT_TRUE(page.inked(a.box)) << file << ": " << a.arguments;
    // This pixel is the middle of the image field's box, 300 to 400 across and 100 to 200 down,
    // and must have the picture's red.
    EXPECT_EQ(page.at(350, 150), (std::array<int, 3>{255, 0, 0})) << file;
    // A point outside all the boxes has to stay white, otherwise a page inked all over would pass
    // the checks above.
    EXPECT_EQ(page.at(200, 600), (std::array<int, 3>{255, 255, 255})) << file;
  }
}

TEST(FormTools, AddFieldRefusals) {
  TempDir dir;
  write_file(dir / "plain.pdf", testing::letter_pages(1));
  // The last two rows tell two limits apart: a width of 0.5 counts as an empty rectangle, while a
  // width of 2 is a rectangle but too small for a field.
  const std::pair<const char*, const char*> cases[] = {
      {R"("type": "Text", "rect": [0, 0, 50, 20])", "unknown field type \"Text\""},
      {R"("type": "text", "rect": [0, 0, 50])", "rect must be 4 numbers"},
      {R"("type": "text", "rect": [0, 0, 0.5, 20])", "rect is empty"},
      {R"("type": "text", "rect": [0, 0, 2, 20])", "the field is too small"},
  };
  for (const auto& [arguments, message] : cases) {
    // The file is opened anew by a fresh process for each case and never saved, so no case can
    // influence the next.
    write_file(dir / "steps.json", R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "plain.pdf").string() +
                                       R"("}}, {"tool": "form_add_field", "args": {"doc": 1, "page": 1, )" + arguments +
                                       "}}]");
    const auto r = run_cli({"run", "--script", (dir / "steps.json").string()});
    EXPECT_EQ(r.code, 1) << arguments;
    EXPECT_EQ(r.err, std::string("tavrel-cli: step 2 (form_add_field): ") + message + "\n");
  }
}

}  // namespace
}  // namespace tavrel::cli
