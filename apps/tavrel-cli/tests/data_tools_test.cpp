// Form data out of a generated form from a script: every format written, the
// refusals, and the XFDF and FDF files read by pdftk into the empty form,
// whose values qpdf then lists as the program does.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli_fixture.h"
#include "json/write.h"
#include "test_file.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// A text field, a check box, a radio group of S and M, a multiple-selection
// list and a combo box, on one page.
std::string empty_form() {
  cos::testing::TestFile f;
  // The form lists the radio group 12 and not its buttons, while the page lists the buttons 13 and
  // 14 and not the group, which has nothing to draw itself.
  f.object(1,
           "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 15 0 R 16 0 R] "
           "/DA (/Helv 0 Tf 0 g) >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
           "/Annots [10 0 R 11 0 R 13 0 R 14 0 R 15 0 R 16 0 R] >>");
  f.object(5, "<< /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length 0 >>\nstream\n\nendstream");
  f.object(10, "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (name) /FT /Tx /Rect [50 700 250 720] >>");
  f.object(11,
           "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (agree) /FT /Btn /Rect [50 670 62 682] "
           "/AP << /N << /Yes 5 0 R /Off 5 0 R >> >> /AS /Off >>");
  // The flags are 32768 for a radio group plus 16384, which keeps a chosen button from being
  // switched off by a click. The buttons have no names of their own; their states S and M are the
  // values the group can take.
  f.object(12, "<< /T (size) /FT /Btn /Ff 49152 /Kids [13 0 R 14 0 R] >>");
  f.object(13,
           "<< /Type /Annot /Subtype /Widget /P 3 0 R /Parent 12 0 R /Rect [50 640 62 652] "
           "/AP << /N << /S 5 0 R /Off 5 0 R >> >> /AS /Off >>");
  f.object(14,
           "<< /Type /Annot /Subtype /Widget /P 3 0 R /Parent 12 0 R /Rect [70 640 82 652] "
           "/AP << /N << /M 5 0 R /Off 5 0 R >> >> /AS /Off >>");
  // The flag 2097152 allows several choices at once, and 131072 in the next field makes it a combo
  // box. Without the first, the two colours chosen by the test wouldn't fit the field.
  f.object(15,
           "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (colours) /FT /Ch /Ff 2097152 "
           "/Opt [(red) (green) (blue)] /Rect [50 560 250 620] >>");
  f.object(16,
           "<< /Type /Annot /Subtype /Widget /P 3 0 R /T (city) /FT /Ch /Ff 131072 "
           "/Opt [(Oslo) (Paris)] /Rect [50 520 250 540] >>");
  f.xref_table("/Size 17 /Root 1 0 R");
  return f.text();
}

// A script made here opens form.pdf as document 1 in step 1, so the steps passed in begin at step
// 2. They must not be empty, because a comma already stands before them.
struct FormDir {
  TempDir dir;
  FormDir() { write_file(dir / "form.pdf", empty_form()); }
  testing::CliRun script(const std::string& steps) const {
    write_file(dir / "steps.json",
               R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "form.pdf").string() + R"("}}, )" + steps + "]");
    return run_cli({"run", "--script", (dir / "steps.json").string()});
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

// Brings a value from qpdf's listing and one from the program's own to the same spelling, so that
// the two maps can be compared: "u:Paris" and "Paris" both give "Paris", and ["red", "blue"] gives
// "red|blue". Null and other kinds give an empty text.
std::string flat(const json::Value& v) {
  if (const std::string* s = v.as_string()) {
    if (s->starts_with("u:") || s->starts_with("/")) return s->substr(s->starts_with("/") ? 1 : 2);
    return *s;
  }
  // The program shows a check box as true or false, qpdf as a state name. True can stand for "Yes"
  // because that is what this form calls the checked state.
  if (const auto b = v.as_bool()) return *b ? "Yes" : "Off";
  // One chosen item reads alike as a text and as a list of one.
  if (const json::Array* a = v.as_array()) {
    std::string out;
    for (const json::Value& item : *a) out += (out.empty() ? "" : "|") + flat(item);
    return out;
  }
  return "";
}

// The values qpdf lists for the form's fields.
std::map<std::string, std::string> qpdf_values(const std::string& path) {
  // A failure to run or to parse gives an empty map, which can't equal the five fields the test
  // expects.
  std::map<std::string, std::string> values;
  const auto listed = capture({"qpdf", "--json", "--json-key=acroform", path});
  if (!listed) return values;
  const auto report = json::parse(listed->out);
  if (!report) return values;
  for (const json::Value& field : *(*report)["acroform"]["fields"].as_array())
    if (const std::string* name = field["fullname"].as_string()) values[*name] = flat(field["value"]);
  return values;
}

TEST(DataTools, EveryFormatWrittenAndFilledByPdftk) {
  FormDir f;
  // The quotes and the ampersand in the name are there to make the writers escape: XML reserves
  // the ampersand, and CSV has to double the quotes.
  std::string steps = R"({"tool": "form_fill", "args": {"doc": 1, "values": {"name": "Ann \"A\" & Co", "agree": true,
      "size": "M", "colours": ["red", "blue"], "city": "Paris"}}}, )";
  // The ending "fdf" matches both d.xfdf and d.fdf, the formats that can hold comments. The others
  // take form data and are asked for "fields", since they would be refused otherwise.
  for (const char* name : {"d.xfdf", "d.fdf", "d.xml", "d.csv", "d.tsv"})
    steps += R"({"tool": "doc_export_data", "args": {"doc": 1, "path": ")" + f.path(name) + R"(", "what": ")" +
             (std::string_view(name).ends_with("fdf") ? "all" : "fields") + R"("}}, )";
  const auto r = f.script(steps + R"({"tool": "form_fields", "args": {"doc": 1}})");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* name : {"d.xfdf", "d.fdf", "d.xml", "d.csv", "d.tsv"}) {
    const auto bytes = cos::testing::read_file(f.dir / name);
    ASSERT_TRUE(bytes) << name;
    EXPECT_NE(r.out.find("\"bytes\": " + std::to_string(bytes->size())), std::string::npos) << name;
  }
  const std::string csv = [&] {
    const auto bytes = cos::testing::read_file(f.dir / "d.csv");
    return std::string(bytes->begin(), bytes->end());
  }();
  // The columns follow the order of the form's field list. The name is quoted because it contains
  // quotes, the colours because the two choices are joined by a comma.
  EXPECT_EQ(csv, "name,agree,size,colours,city\n\"Ann \"\"A\"\" & Co\",Yes,M,\"red, blue\",Paris\n");

  // The output holds one answer after another, which isn't a single JSON text. The answer of
  // form_fields comes last and starts with "count", so parsing begins at the last such opening.
  const auto fields = json::parse(r.out.substr(r.out.rfind("{\n  \"count\"")));
  ASSERT_TRUE(fields) << r.out;
  std::map<std::string, std::string> ours;
  for (const json::Value& field : *(*fields)["fields"].as_array())
    ours[*field["name"].as_string()] = flat(field["value"]);
  // The radio group counts as one field, whatever the number of its buttons.
  ASSERT_EQ(ours.size(), 5u);

  // The skip comes this late so that the checks above still run on a machine without pdftk.
  if (!capture({"pdftk", "--version"})) GTEST_SKIP() << "pdftk is not installed";
  for (const char* data : {"d.xfdf", "d.fdf"}) {
    const std::string out = f.path(std::string(data) + ".pdf");
    // The script never saves the document, so form.pdf is still empty and the values in the output
    // can only have come from the data file.
    const auto filled = capture({"pdftk", f.path("form.pdf"), "fill_form", f.path(data), "output", out}, true);
    ASSERT_TRUE(filled && filled->status == 0) << data << (filled ? filled->out : "");
    EXPECT_EQ(qpdf_values(out), ours) << data;
  }
}

TEST(DataTools, Refusals) {
  FormDir f;
  // The ending is recognised in capitals too: d.CSV is refused for its content, not for its name,
  // because comments are included unless "what" says otherwise. A file called just ".xfdf" counts
  // as having no ending.
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {R"({"doc": 1, "path": ")" + f.path("d.CSV") + R"("})",
       "comments travel as .xfdf or .fdf; .xml, .csv and .txt hold form data (use what: fields)"},
      {R"({"doc": 1, "path": ")" + f.path(".xfdf") + R"("})", "the path must end in .xfdf, .fdf, .xml, .csv or .txt"},
  };
  for (const auto& c : cases) {
    const auto r = f.script(R"({"tool": "doc_export_data", "args": )" + c.args + "}");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tavrel-cli: step 2 (doc_export_data): " + c.message + "\n");
  }
  // The path refused above is accepted once the export is limited to fields, and the file keeps
  // the spelling of its name.
  const auto fields_only = f.script(R"({"tool": "doc_export_data", "args": {"doc": 1, "path": ")" + f.path("d.CSV") +
                                    R"(", "what": "fields"}})");
  EXPECT_EQ(fields_only.code, 0) << fields_only.err;
  EXPECT_TRUE(std::filesystem::exists(f.dir / "d.CSV"));
}

}  // namespace
}  // namespace tavrel::cli
