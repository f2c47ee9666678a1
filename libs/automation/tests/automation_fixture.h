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

namespace tavrel::automation::testing {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end.
struct TempDir {
  fs::path path;
  explicit TempDir(fs::path base = fs::temp_directory_path()) {
    std::string tmpl = (base / "tavrel-automation-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path operator/(std::string_view name) const { return path / name; }
};

inline void write_file(const fs::path& path, std::string_view bytes) {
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

inline json::Value args(std::string_view text) { return *json::parse(text); }

// The call's single JSON result, or its failure text.
inline std::string call(Automation& a, std::string_view tool, const json::Value& arguments) {
  auto r = a.call(tool, arguments);
  if (!r) return "error: " + r.error().display();
  return json::write(std::get<json::Value>(r->at(0)));
}

inline json::Value call_value(Automation& a, std::string_view tool, const json::Value& arguments) {
  auto r = a.call(tool, arguments);
  if (!r) return json::Value("error: " + r.error().display());
  return std::get<json::Value>(r->at(0));
}

// An automation session with the engine tests' two-page form open as
// document 1.
struct FormSession {
  TempDir dir;
  Automation a;
  FormSession() {
    const cos::SharedBuffer pdf = engine::testing::form_pdf();
    write_file(dir / "form.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    EXPECT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "form.pdf").string()}})["doc"], json::Value(1));
  }
  engine::Document& doc() { return *a.session().get(engine::DocId{1}); }
  std::size_t undo_steps() { return doc().editor->undo.size(); }
};

}  // namespace tavrel::automation::testing
