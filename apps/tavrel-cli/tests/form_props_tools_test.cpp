// The field property tool run from a script over a generated form, the
// saved file read back by qpdf and the turned widget drawn by pdftoppm and
// mutool inside its new rectangle.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <map>
#include <string>

#include "cli_fixture.h"
#include "engine_fixture.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::Picture;
using testing::qpdf_check;
using testing::read_ppm;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

TEST(FormPropsTools, ChangesShowInTheSavedFile) {
  TempDir dir;
  write_file(dir / "form.pdf", testing::letter_pages(1));
  const std::string open = R"({"tool": "doc_open", "args": {"path": ")" + (dir / "form.pdf").string() + R"("}})";
  // Each lambda returns a step that starts with a comma, so it can only follow another one; open
  // has none and must come first. The rectangle goes in as raw JSON, while the name is put in
  // quotes.
  const auto add = [](std::string_view name, std::string_view rect) {
    return R"(, {"tool": "form_add_field", "args": {"doc": 1, "page": 1, "type": "text", "name": ")" +
           std::string(name) + R"(", "rect": )" + std::string(rect) + "}}";
  };
  const auto set = [](std::string_view arguments) {
    return R"(, {"tool": "form_set_props", "args": {"doc": 1, )" + std::string(arguments) + "}}";
  };
  // Rectangles count down from the top of the page: Stamp's 200 to 220 is 572 to 592 in PDF
  // coordinates on a page 792 high.
  std::string steps = "[" + open + add("Code", "[100, 100, 244, 122]") + add("Price", "[100, 140, 244, 162]") +
                      add("Total", "[300, 100, 444, 122]") + add("Stamp", "[300, 200, 400, 220]");
  // A comb divides the field into max_length cells, so both are set in the same call.
  steps += set(R"("field": "Code", "tooltip": "Postal code", "max_length": 5, "flags": {"comb": true})");
  steps += set(R"("field": "Price", "format": {"type": "number", "currency": "$"})");
  steps += set(R"("field": "Total", "calculate": {"op": "sum", "fields": ["Price"]})");
  steps += set(R"("field": "Stamp", "calculate": {"op": "sum", "fields": ["Price"]})");
  // Total was given its sum before Stamp had one, and now takes Stamp as an input. It has to move
  // behind Stamp in the calculation order, which the /CO check below confirms.
  steps += set(R"("field": "Total", "calculate": {"op": "sum", "fields": ["Price", "Stamp"]})");
  steps += set(R"("field": "Stamp", "rotation": 90)");
  // The lock comes after Price's format, because a locked field refuses other changes.
  steps += set(R"("field": "Price", "locked": true)");
  steps += R"(, {"tool": "doc_save", "args": {"doc": 1}}])";
  write_file(dir / "steps.json", steps);
  const auto r = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(R"("field": "Stamp")"), std::string::npos) << r.out;

  const std::filesystem::path saved = dir / "form.pdf";
  EXPECT_EQ(qpdf_check(saved), "") << "no errors and no warnings";
  const auto run = capture({"qpdf", "--json", "--json-key=acroform", "--json-key=qpdf", saved.string()});
  ASSERT_TRUE(run && run->status == 0);
  const auto report = json::parse(run->out);
  ASSERT_TRUE(report);
  // The second element of qpdf's array maps keys such as "obj:5 0 R" to the objects. This
  // reference and the pointers in by_name point into report, which must outlive them.
  const json::Value& objects = (*report)["qpdf"].as_array()->at(1);
  std::map<std::string, const json::Value*> by_name;
  std::map<std::string, std::string> refs;
  for (const json::Value& field : *(*report)["acroform"]["fields"].as_array()) {
    const std::string name = *field["fullname"].as_string();
    refs[name] = *field["object"].as_string();
    by_name[name] = &objects["obj:" + refs[name]]["value"];
  }
  ASSERT_EQ(by_name.size(), 4u) << run->out;
  const json::Value& code = *by_name["Code"];
  EXPECT_EQ(code["/TU"], json::Value("u:Postal code"));
  EXPECT_EQ(code["/MaxLen"].as_i64(), 5);
  // The flags are compared as a whole, so a stray second flag would fail as well.
  EXPECT_EQ(code["/Ff"].as_i64(), 1 << 24) << "bit 25, comb";
  EXPECT_EQ((*by_name["Price"])["/AA"]["/F"]["/JS"], json::Value(R"(u:AFNumber_Format(2, 0, 0, 0, "$", true);)"));
  // 4 (print) + 128 (locked) = 132.
  EXPECT_EQ((*by_name["Price"])["/F"].as_i64(), 132) << "printed and locked";
  const json::Value& stamp = *by_name["Stamp"];
  // The quarter turn swaps width and height about the centre. Stamp was 100 × 20 around (350,
  // 582), so it becomes 20 × 100: 340 to 360 across and 532 to 632 up.
  EXPECT_EQ(json::write(stamp["/Rect"]), "[340.0,532.0,360.0,632.0]");
  EXPECT_EQ(stamp["/MK"]["/R"].as_i64(), 90);
  // The form's calculation order ends with the sum changed last.
  std::string form_ref;
  // The form dictionary's object number isn't known beforehand, so it is found as the object that
  // has a /CO array.
  for (const json::Member& m : *objects.as_object())
    if (m.value["value"]["/CO"].as_array()) form_ref = m.key;
  ASSERT_FALSE(form_ref.empty());
  EXPECT_EQ(json::write(objects[form_ref]["value"]["/CO"]), "[\"" + refs["Stamp"] + "\",\"" + refs["Total"] + "\"]");

  // The turned widget is drawn inside its new rectangle, and nothing is left
  // where only the old one was.
  ASSERT_TRUE(capture({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", saved.string(), (dir / "poppler").string()}));
  ASSERT_TRUE(capture({"mutool", "draw", "-r", "72", "-o", (dir / "mupdf.ppm").string(), saved.string(), "1"}));
  for (const char* file : {"poppler-1.ppm", "mupdf.ppm"}) {
    const Picture page = read_ppm(dir / file);
    ASSERT_EQ(page.width, 612) << file;
    // The same rectangle counted from the top, as the picture's rows are: 792 - 632 = 160 and 792
    // - 532 = 260.
    EXPECT_TRUE(page.inked({340, 160, 360, 260})) << file;
    // This box lies within the old rectangle, 300 to 400 by 200 to 220, but to the right of the
    // new one, so ink here would be a leftover of the unturned widget.
    EXPECT_FALSE(page.inked({366, 202, 398, 218})) << file;
  }

  // The locked field refuses other changes, and a bulk call naming a
  // missing field changes nothing.
  const std::pair<std::string, const char*> refused[] = {
      {set(R"("field": "Price", "tooltip": "Unit price")"),
       "tavrel-cli: step 2 (form_set_props): Price is locked: unlock it first\n"},
      {set(R"("fields": ["Code", "Total", "Nope"], "read_only": true)"),
       "tavrel-cli: step 2 (form_set_props): there is no field named \"Nope\" (see form_fields)\n"},
  };
  // Each refusal is a run of its own that opens the saved form again, so Price's lock has to be
  // read from the file. The tool is step 2 because open comes first.
  for (const auto& [step, message] : refused) {
    write_file(dir / "steps.json", "[" + open + step + "]");
    const auto failed = run_cli({"run", "--script", (dir / "steps.json").string()});
    EXPECT_EQ(failed.code, 1) << step;
    EXPECT_EQ(failed.err, message);
  }
}

}  // namespace
}  // namespace tavrel::cli
