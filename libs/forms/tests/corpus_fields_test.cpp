// The fields of every real-world file against qpdf's form report: the names
// of the fields that have a widget on a page equal the full names qpdf gives
// for the widgets it lists with a field type. Where they differ for a known
// reason the file is listed below with it.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "corpus.h"
#include "cos/document.h"
#include "forms/listing.h"
#include "json/read.h"

namespace tavrel::forms {
namespace {

namespace fs = std::filesystem;

// The files whose names differ, and why.
const std::map<std::string, std::string> kKnown = {
    // The radio group r1 has three kids: one with a /T (choice1) and two
    // widgets without. A kid with a /T makes r1 a field with kids, so the
    // two widgets, which belong to no field of their own, are not read; qpdf
    // lists them under r1.
    {"qpdf/form-document-defaults.pdf", "kids with and without /T"},
    {"qpdf/form-mod1.pdf", "kids with and without /T"},
};

std::vector<fs::path> corpus() {
  std::vector<fs::path> files;
  for (const char* folder : {"qpdf", "pdfjs"})
    for (auto& f : cos::testing::corpus_files(folder)) files.push_back(std::move(f));
  return files;
}

// "U=view" in a file name is its user password.
std::optional<std::string> password_of(const fs::path& path) {
  const std::string name = path.stem().string();
  const std::size_t at = name.find("U=");
  if (at == std::string::npos) return std::nullopt;
  return name.substr(at + 2, name.find(',', at) - at - 2);
}

std::optional<std::set<std::string>> qpdf_names(const fs::path& path, const std::optional<std::string>& password) {
  std::vector<std::string> args{"timeout", "60", "qpdf", "--json", "--json-key=acroform"};
  if (password) args.push_back("--password=" + *password);
  args.push_back(path.string());
  const auto run = cos::testing::capture(args);
  if (!run || (run->status != 0 && run->status != 3)) return std::nullopt;
  const auto report = json::parse(run->out);
  if (!report) return std::nullopt;
  const json::Value* form = report->get("acroform");
  const json::Value* list = form ? form->get("fields") : nullptr;
  if (!list || !list->as_array()) return std::nullopt;
  std::set<std::string> names;
  for (const json::Value& field : *list->as_array()) {
    const json::Value* type = field.get("fieldtype");
    const json::Value* name = field.get("fullname");
    if (!type || !type->as_string() || type->as_string()->empty() || !name || !name->as_string()) continue;
    names.insert(*name->as_string());
  }
  return names;
}

std::string listed(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

TEST(CorpusFields, NamesAgreeWithQpdf) {
  const auto files = corpus();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  std::atomic<std::size_t> next{0};
  std::atomic<int> compared{0}, with_fields{0};
  std::mutex mutex;
  std::vector<std::string> findings;
  cos::testing::run_in_parallel([&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const auto password = password_of(files[i]);
      const auto bytes = cos::testing::read_file(files[i]);
      auto doc = password ? cos::Document::open_with_password(bytes, *password) : cos::Document::open(bytes);
      if (!doc) continue;
      std::set<std::string> ours;
      for (const Field& field : fields(*doc))
        for (const Widget& w : field.widgets)
          if (w.page) ours.insert(field.name);
      const auto theirs = qpdf_names(files[i], password);
      if (!theirs) continue;
      ++compared;
      if (!ours.empty() || !theirs->empty()) ++with_fields;
      if (ours == *theirs) continue;
      std::set<std::string> only_ours, only_theirs;
      std::set_difference(ours.begin(), ours.end(), theirs->begin(), theirs->end(),
                          std::inserter(only_ours, only_ours.end()));
      std::set_difference(theirs->begin(), theirs->end(), ours.begin(), ours.end(),
                          std::inserter(only_theirs, only_theirs.end()));
      std::lock_guard lock(mutex);
      findings.push_back(files[i].parent_path().filename().string() + "/" + files[i].filename().string() +
                         ": only ours [" + listed(only_ours) + "], only qpdf's [" + listed(only_theirs) + "]");
    }
  });
  std::sort(findings.begin(), findings.end());
  std::printf("compared %d files, %d with fields, %zu differ\n", compared.load(), with_fields.load(), findings.size());
  for (const std::string& f : findings) {
    std::printf("  %s\n", f.c_str());
    if (!kKnown.contains(f.substr(0, f.find(':')))) ADD_FAILURE() << f;
  }
  EXPECT_GE(with_fields.load(), 25);
}

}  // namespace
}  // namespace tavrel::forms
