// Field detection and data merging from the console's MCP server, on a flat
// page made by the test: the fields listed, added as one undo step, saved
// and read back by qpdf; and a table merged from two FDF files.
#include <gtest/gtest.h>

#include <map>

#include "cli_fixture.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::mcp;
using testing::TempDir;
using testing::write_file;

// Two labelled rules 8 and 9 points apart, a tick square with its answer,
// an underscore blank and an empty box.
std::string flat_form() {
  return render::testing::one_page(
      "BT /F1 10 Tf 110 700 Td (Name:) Tj ET 150 698 m 300 698 l S "
      "BT /F1 10 Tf 330 692 Td (City:) Tj ET 370 690 m 520 690 l S "
      "BT /F1 10 Tf 5 689 Td (Zip:) Tj ET 30 689 m 100 689 l S "
      "36 600 12 12 re S BT /F1 10 Tf 52 602 Td (Yes) Tj ET "
      "BT /F1 10 Tf 36 550 Td (Phone: __________) Tj ET "
      "36 450 200 24 re S",
      "/MediaBox [0 0 612 792]", "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
}

TEST(FieldDetectTools, DetectUndoSaveAndMerge) {
  TempDir dir;
  write_file(dir / "flat.pdf", flat_form());
  const std::string open = R"({"path": ")" + (dir / "flat.pdf").string() + R"("})";
  const auto replies = mcp(dir, {{"doc_open", open},
                                 {"form_detect_fields", R"({"doc": 1, "add": false})"},
                                 {"form_detect_fields", R"({"doc": 1})"},
                                 {"edit_undo", R"({"doc": 1})"},
                                 {"form_detect_fields", R"({"doc": 1})"},
                                 {"doc_save", R"({"doc": 1, "path": ")" + (dir / "form.pdf").string() + R"("})"}});
  ASSERT_EQ(replies.size(), 6u);
  // Name and City share a row (middles 8 apart), left to right; Zip, 9
  // below Name, opens the next though it lies further left.
  std::vector<std::string> listed;
  for (const json::Value& f : *replies[1]["fields"].as_array())
    if (listed.size() < 4)
      listed.push_back(*f["name"].as_string() + " " + *f["kind"].as_string() + " " + json::write(f["rect"]));
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "Name text [150.0,699.0,300.0,715.0]",
                        "City text [370.0,691.0,520.0,707.0]",
                        "Zip text [30.0,690.0,100.0,706.0]",
                        "Yes checkbox [36.0,600.0,48.0,612.0]",
                    }))
      << json::write(replies[1]);
  const json::Array& all = *replies[1]["fields"].as_array();
  ASSERT_EQ(all.size(), 6u) << json::write(replies[1]);
  EXPECT_EQ(*all[4]["name"].as_string(), "Phone");
  EXPECT_EQ(*all[5]["name"].as_string(), "Text1");
  EXPECT_EQ(replies[2], replies[1]);
  EXPECT_EQ(replies[3]["undone"], json::Value("Detect form fields")) << json::write(replies[3]);
  EXPECT_EQ(replies[3]["document"]["undo"], json::Value()) << "one step undoes it all";

  const auto run = capture({"qpdf", "--json", "--json-key=acroform", (dir / "form.pdf").string()});
  ASSERT_TRUE(run && run->status == 0);
  const auto report = json::parse(run->out);
  ASSERT_TRUE(report);
  std::map<std::string, std::string> kinds;
  for (const json::Value& field : *(*report)["acroform"]["fields"].as_array())
    kinds.emplace(*field["fullname"].as_string(), *field["fieldtype"].as_string());
  EXPECT_EQ(
      kinds,
      (std::map<std::string, std::string>{
          {"City", "/Tx"}, {"Name", "/Tx"}, {"Phone", "/Tx"}, {"Zip", "/Tx"}, {"Text1", "/Tx"}, {"Yes", "/Btn"}}));

  write_file(dir / "a.fdf",
             "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [<< /T (A) /V (1) >> << /T (B) /V (2) >>] >> >>\n"
             "endobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
  write_file(dir / "b.fdf",
             "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [<< /T (A) /V (3) >> << /T (C) /V (4) >>] >> >>\n"
             "endobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
  const std::string table = (dir / "t.csv").string();
  const auto merged =
      mcp(dir, {{"form_merge_data", R"({"paths": [")" + (dir / "a.fdf").string() + R"(", ")" +
                                        (dir / "b.fdf").string() + R"("], "path": ")" + table + R"("})"}});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(json::write(merged[0]), R"({"columns":3,"path":")" + table + R"(","rows":2})");
  const cos::SharedBuffer written = cos::testing::read_file(table);
  ASSERT_TRUE(written);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written->data()), written->size()), "A,B,C\n1,2,\n3,,4\n");
}

}  // namespace
}  // namespace tavrel::cli
