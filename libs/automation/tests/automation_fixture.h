// A temporary folder and an automation session for the tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "automation/automation.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "json/write.h"
#include "pdf_fixture.h"

namespace tavrel::automation::testing {

namespace fs = std::filesystem;

// Letter pages, each showing its lines in 12-point Helvetica from the top.
inline std::string text_pdf(const std::vector<std::vector<std::string>>& pages) {
  // The catalog and the page tree get their numbers first, so each page can name its parent before
  // the tree, which needs the list of pages, is written.
  render::testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (const auto& lines : pages) {
    // The quote operator moves down one line before it shows its text, so with a leading of 14 the
    // first baseline is at 720 - 14 = 706 and the second at 692.
    std::string content = "BT /F1 12 Tf 72 720 Td 14 TL";
    // Lines go into PDF string literals as they are, so a backslash or an unbalanced parenthesis
    // in one would change the string.
    for (const std::string& line : lines) content += " (" + line + ") '";
    content += " ET";
    const int stream = pdf.add_stream("", content);
    kids += std::to_string(pdf.add("<< /Type /Page /Parent " + std::to_string(tree) +
                                   " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + std::to_string(font) +
                                   " 0 R >> >> /Contents " + std::to_string(stream) + " 0 R >>")) +
            " 0 R ";
  }
  pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
  return pdf.build(catalog);
}

// A fresh folder, removed with everything in it at the end.
struct TempDir {
  fs::path path;
  explicit TempDir(fs::path base = fs::temp_directory_path()) {
    // mkdtemp replaces the X's in place and so needs a writable string; the base folder must exist
    // already.
    std::string tmpl = (base / "tavrel-automation-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code reports failure without throwing, as an exception leaving a
    // destructor would end the program.
    fs::remove_all(path, ec);
  }
  fs::path operator/(std::string_view name) const { return path / name; }
};

inline void write_file(const fs::path& path, std::string_view bytes) {
  // Binary mode keeps the bytes unchanged, and an existing file is replaced.
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_pdf(const fs::path& path, int pages = 1) {
  const cos::SharedBuffer pdf = engine::testing::make_pdf(pages, "/Title (Fixture)");
  write_file(path, std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
}

// For literals known to be valid JSON, as the parse result is not checked.
inline json::Value args(std::string_view text) { return *json::parse(text); }

// The call's single JSON result, or its failure text.
inline std::string call(Automation& a, std::string_view tool, const json::Value& arguments) {
  auto r = a.call(tool, arguments);
  if (!r) return "error: " + r.error().display();
  // Reads the first result only, and std::get throws if it holds something other than a JSON
  // value.
  return json::write(std::get<json::Value>(r->at(0)));
}

inline json::Value call_value(Automation& a, std::string_view tool, const json::Value& arguments) {
  auto r = a.call(tool, arguments);
  // A failure becomes a JSON string with the same text as call() gives, so is_object() tells it
  // from an object answer.
  if (!r) return json::Value("error: " + r.error().display());
  return std::get<json::Value>(r->at(0));
}

// An automation session with the engine tests' two-page form open as
// document 1.
struct FormSession {
  // Declared before the session, so the folder is removed only after the session is gone.
  TempDir dir;
  Automation a;
  FormSession() {
    const cos::SharedBuffer pdf = engine::testing::form_pdf();
    write_file(dir / "form.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    // EXPECT and not ASSERT, because a fatal assertion returns a value-less result from its
    // function and cannot be used in a constructor.
    EXPECT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "form.pdf").string()}})["doc"], json::Value(1));
  }
  // Usable only while document 1 is open.
  engine::Document& doc() { return *a.session().get(engine::DocId{1}); }
  std::size_t undo_steps() { return doc().editor->undo.size(); }
};

}  // namespace tavrel::automation::testing
