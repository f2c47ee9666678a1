// Removing redaction marks from a script, over a generated two-page file
// with a referenced mark and its pop-up, a mark written directly into a
// page's list, a note and a link; the saved file read back by qpdf.
#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "engine_fixture.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::qpdf_check;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// The /Subtype of every annotation that each page's /Annots names, as qpdf
// reads the file, page by page.
std::vector<std::vector<std::string>> qpdf_annotations(const std::filesystem::path& path) {
  const auto run = capture({"qpdf", "--json", "--json-key=pages", "--json-key=qpdf", path.string()});
  if (!run || run->status != 0) return {{"qpdf failed"}};
  const auto report = json::parse(run->out);
  if (!report) return {{"no JSON"}};
  const json::Array* qpdf = (*report)["qpdf"].as_array();
  if (qpdf == nullptr || qpdf->size() < 2) return {{"no objects"}};
  const json::Value& objects = (*qpdf)[1];
  std::vector<std::vector<std::string>> out;
  const json::Array* pages = (*report)["pages"].as_array();
  if (pages == nullptr) return {{"no pages"}};
  for (const json::Value& page : *pages) {
    std::vector<std::string>& subtypes = out.emplace_back();
    const std::string* page_ref = page["object"].as_string();
    if (page_ref == nullptr) continue;
    const json::Array* annots = objects["obj:" + *page_ref]["value"]["/Annots"].as_array();
    if (annots == nullptr) continue;
    for (const json::Value& annot : *annots) {
      // A reference, or a dictionary written in place.
      const std::string* ref = annot.as_string();
      const json::Value& dict = ref ? objects["obj:" + *ref]["value"] : annot;
      const std::string* subtype = dict["/Subtype"].as_string();
      subtypes.push_back(subtype ? *subtype : "?");
    }
  }
  return out;
}

TEST(RedactTools, ClearingMarksFromAScript) {
  TempDir dir;
  const cos::SharedBuffer pdf = engine::testing::marked_pdf();
  write_file(dir / "marked.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  using Pages = std::vector<std::vector<std::string>>;
  ASSERT_EQ(qpdf_annotations(dir / "marked.pdf"), (Pages{{"/Redact", "/Popup", "/Text"}, {"/Redact", "/Link"}}));
  const auto warnings = qpdf_check(dir / "marked.pdf");
  ASSERT_TRUE(warnings);

  const auto script = [&](const std::string& file, const std::string& steps) {
    write_file(dir / "steps.json",
               R"([{"tool": "doc_open", "args": {"path": ")" + (dir / file).string() + R"("}}, )" + steps + "]");
    return run_cli({"run", "--script", (dir / "steps.json").string()});
  };
  const auto cleared = script("marked.pdf", R"({"tool": "redact_clear", "args": {"doc": 1}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                                (dir / "cleared.pdf").string() + R"("}})");
  ASSERT_EQ(cleared.code, 0) << cleared.err;
  EXPECT_NE(cleared.out.find(R"("undo": "Remove redaction marks")"), std::string::npos) << cleared.out;
  EXPECT_EQ(qpdf_annotations(dir / "cleared.pdf"), (Pages{{"/Text"}, {"/Link"}}));
  EXPECT_EQ(qpdf_check(dir / "cleared.pdf"), warnings) << "no errors, no new warnings";

  const auto again = script("cleared.pdf", R"({"tool": "redact_clear", "args": {"doc": 1}})");
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(again.err, "tavrel-cli: step 2 (redact_clear): there are no redaction marks\n");
}

}  // namespace
}  // namespace tavrel::cli
