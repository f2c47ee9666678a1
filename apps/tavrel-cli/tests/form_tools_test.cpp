// The form field tools run from a script over a generated two-page form,
// with the saved file read back by qpdf.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cli_fixture.h"
#include "engine_fixture.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::qpdf_check;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

struct FormDir {
  TempDir dir;
  FormDir() {
    const cos::SharedBuffer pdf = engine::testing::form_pdf();
    write_file(dir / "form.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  }
  // Runs doc_open and then the steps (JSON objects separated by commas).
  testing::CliRun script(const std::string& steps) const {
    write_file(dir / "steps.json",
               R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "form.pdf").string() + R"("}}, )" + steps + "]");
    return run_cli({"run", "--script", (dir / "steps.json").string()});
  }
};

// The full names qpdf lists for the form's widgets (it warns about the
// widgets that the form's /Fields misses).
std::set<std::string> qpdf_fields(const std::filesystem::path& path) {
  const auto run = capture({"qpdf", "--json", "--json-key=acroform", path.string()});
  std::set<std::string> names;
  if (!run || (run->status != 0 && run->status != 3)) return {"qpdf failed"};
  const auto report = json::parse(run->out);
  if (!report) return {"no JSON"};
  for (const json::Value& field : *(*report)["acroform"]["fields"].as_array())
    if (const std::string* name = field["fullname"].as_string()) names.insert(*name);
  return names;
}

TEST(FormTools, TabOrderByRowsThenMovingAField) {
  FormDir f;
  const auto r = f.script(R"({"tool": "form_tab_order", "args": {"doc": 1, "order": "rows"}},
    {"tool": "form_tab_order", "args": {"doc": 1, "field": "orphan", "move": "earlier"}})");
  ASSERT_EQ(r.code, 0) << r.err;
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
  const std::size_t first = r.out.find(rows);
  EXPECT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(moved, first), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("loop"), std::string::npos) << "the widget whose parents loop is no field";
}

TEST(FormTools, DeletedFieldIsGoneFromTheSavedFile) {
  FormDir f;
  std::set<std::string> listed = qpdf_fields(f.dir / "form.pdf");
  ASSERT_TRUE(listed.contains("d"));
  const auto warnings = qpdf_check(f.dir / "form.pdf");
  ASSERT_TRUE(warnings);
  const auto r = f.script(R"({"tool": "form_delete_field", "args": {"doc": 1, "field": "d"}},
    {"tool": "doc_save", "args": {"doc": 1}})");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(qpdf_check(f.dir / "form.pdf"), warnings) << "no errors, no new warnings";
  listed.erase("d");
  EXPECT_EQ(qpdf_fields(f.dir / "form.pdf"), listed);
}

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
    EXPECT_EQ(r.err, message);
  }
}

}  // namespace
}  // namespace tavrel::cli
