// doc_print saving the print-ready PDF: its arguments with their words,
// defaults, clamps and refusals, in the order the tool reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "automation_fixture.h"
#include "corpus.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "crypt/security.h"

namespace tavrel::automation::testing {
namespace {

std::string pages_pdf(int count) {
  std::vector<std::vector<std::string>> pages;
  for (int i = 1; i <= count; ++i) pages.push_back({"Marker" + std::to_string(i)});
  return text_pdf(pages);
}

// The markers of a saved file's sheets in reading order.
std::vector<std::string> markers(const fs::path& file) {
  const auto ran = cos::testing::capture({"pdftotext", file.string(), "-"});
  EXPECT_TRUE(ran && ran->status == 0);
  std::vector<std::string> out;
  const std::string text = ran ? ran->out : "";
  for (std::size_t at = 0; (at = text.find("Marker", at)) != std::string::npos; at += 6) {
    std::size_t end = at + 6;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    out.push_back(text.substr(at + 6, end - at - 6));
  }
  return out;
}

TEST(PrintTool, ArgumentsAndTheirAnswers) {
  TempDir dir;
  write_file(dir / "ten.pdf", pages_pdf(10));
  Automation a;
  ASSERT_EQ(call(a, "doc_open", args(R"({"path": ")" + (dir / "ten.pdf").string() + R"("})")).rfind("error", 0),
            std::string::npos);
  const std::string out = (dir / "out.pdf").string();
  struct Case {
    std::string extra;                    // members after "doc": 1
    std::string want;                     // the answer, or "error: …"; "" only checks success
    std::vector<std::string> pages = {};  // the markers printed, when given
  };
  const std::string path = R"(, "path": ")" + out + R"(")";
  const std::vector<Case> cases{
      {"", R"(error: pass either path (save the print-ready PDF) or printer (a name from printers, or "default"))"},
      {path + R"(, "printer": "default")",
       R"(error: pass either path (save the print-ready PDF) or printer (a name from printers, or "default"))"},
      {path, R"({"bytes":)", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {path + R"(, "pages": "3-1")", "", {"3", "2", "1"}},
      {path + R"(, "pages": "-2")", "", {"1", "2"}},
      {path + R"(, "pages": "9-")", "", {"9", "10"}},
      {path + R"(, "pages": "1, 1")", R"("pages":2,)", {"1", "1"}},
      {path + R"(, "pages": 2)", "error: pages must be a string"},
      {path + R"(, "pages": "0")",
       "error: page 0 is out of range (1\u2013"
       "10)"},
      {path + R"(, "pages": "2-5", "subset": "odd")", "", {"2", "4"}},
      {path + R"(, "pages": "2-5", "subset": "even")", "", {"3", "5"}},
      {path + R"(, "pages": "2-5", "subset": "even", "reverse": true)", "", {"5", "3"}},
      {path + R"(, "subset": "Odd", "pages": 7)", R"(error: unknown subset "Odd")"},
      {path + R"(, "layout": "custom")", "error: custom needs scale (percent)"},
      {path + R"(, "layout": "custom", "scale": 0)", "error: the scale must be more than 0%"},
      {path + R"(, "layout": "custom", "scale": 50, "pages": "1")", R"("sheets":1})"},
      {path + R"(, "layout": "poster", "pages": "1")", R"("sheets":9})"},
      {path + R"(, "layout": "multiple", "per_sheet": 0)", R"("sheets":10})"},
      {path + R"(, "layout": "multiple", "per_sheet": -4)", R"("sheets":10})"},
      {path + R"(, "layout": "multiple", "per_sheet": 1000)", R"("sheets":1})"},
      {path + R"(, "layout": "multiple", "per_sheet": 3)", R"("sheets":3})"},
      {path + R"(, "layout": "multiple", "order": "cut-stack", "duplex": "long-edge")",
       "error: cut-and-stack printing needs duplex off (single-sided sheets)"},
      {path + R"(, "layout": "multiple", "order": "sideways")", R"(error: unknown order "sideways")"},
      {path + R"(, "layout": "fit", "order": "cut-stack")", "error: cut-stack order needs layout multiple"},
      {path + R"(, "layout": "fit", "order": "sideways", "duplex": "both")", R"("sheets":10})"},
      {path + R"(, "layout": "booklet", "binding": "top")", R"("sheets":6})"},
      {path + R"(, "layout": "booklet", "booklet_subset": "inside")", R"(error: unknown booklet_subset "inside")"},
      {path + R"(, "layout": "folded")", R"(error: unknown layout "folded")"},
      {path + R"(, "layout": "folded", "orientation": "up")", R"(error: unknown layout "folded")"},
      {path + R"(, "orientation": "up")", R"(error: unknown orientation "up")"},
      {path + R"(, "comments_forms": "all")", R"(error: unknown comments_forms "all")"},
      {path + R"(, "paper": "a4")", ""},
      {path + R"(, "paper": "Legal")", ""},
      {path + R"(, "paper": "us LEGAL")", ""},
      {path + R"(, "paper": "Letter Plus")",
       R"(error: unknown paper "Letter Plus" (Letter, Legal, Tabloid, A3, A4, A5))"},
      {R"(, "printer": "default")", "error: printing on a printer isn't available in this build"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    std::error_code ec;
    fs::remove(out, ec);
    const std::string got = call(a, "doc_print", args(R"({"doc": 1)" + c.extra + "}"));
    if (c.want.rfind("error", 0) == 0) {
      EXPECT_EQ(got, c.want);
      EXPECT_FALSE(fs::exists(out)) << "a refused call wrote the file";
      continue;
    }
    ASSERT_EQ(got.rfind("error", 0), std::string::npos) << got;
    EXPECT_NE(got.find(c.want), std::string::npos) << got;
    ASSERT_TRUE(fs::exists(out));
    if (!c.pages.empty()) EXPECT_EQ(markers(out), c.pages);
  }
  // The result's keys in their order.
  const std::string whole = call(a, "doc_print", args(R"({"doc": 1)" + path + "}"));
  EXPECT_EQ(whole, R"({"bytes":)" + std::to_string(fs::file_size(out)) + R"(,"pages":10,"path":")" + out +
                       R"(","sheets":10})");
}

TEST(PrintTool, AFileThatForbidsPrintingWritesNothing) {
  TempDir dir;
  const std::string plain = pages_pdf(2);
  auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(plain.begin(), plain.end()));
  ASSERT_TRUE(doc);
  crypt::EncryptionRequest request;
  request.user_password = "user";
  request.owner_password = "owner";
  request.permissions = -1 & ~4;
  request.level = crypt::EncryptLevel::Aes_128;
  doc->set_encryption(request);
  auto written = cos::writer::write_full(*doc, {});
  ASSERT_TRUE(written);
  write_file(dir / "locked.pdf", std::string(written->begin(), written->end()));
  Automation a;
  ASSERT_EQ(call(a, "doc_open", args(R"({"path": ")" + (dir / "locked.pdf").string() + R"(", "password": "user"})"))
                .rfind("error", 0),
            std::string::npos);
  const std::string got = call(a, "doc_print", args(R"({"doc": 1, "path": ")" + (dir / "out.pdf").string() + R"("})"));
  EXPECT_EQ(got,
            "error: the document's security settings don't allow printing; open it with the owner password to make "
            "this change");
  EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

}  // namespace
}  // namespace tavrel::automation::testing
