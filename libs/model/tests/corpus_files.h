// Runs a check over every file of the shared corpus that opens, on all cores.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "corpus.h"
#include "cos/document.h"

namespace tavrel::model::testing {

// "qpdf/name.pdf"
inline std::string corpus_name(const std::filesystem::path& path) {
  return path.parent_path().filename().string() + "/" + path.filename().string();
}

inline std::vector<std::filesystem::path> all_corpus_files() {
  std::vector<std::filesystem::path> files = cos::testing::corpus_files("qpdf");
  const auto pdfjs = cos::testing::corpus_files("pdfjs");
  files.insert(files.end(), pdfjs.begin(), pdfjs.end());
  return files;
}

// check(path, document) gives a problem text, empty for none; the result
// holds the problems by corpus name. Files that do not open are passed over.
template <class Check>
std::map<std::string, std::string> check_corpus(const std::vector<std::filesystem::path>& files, Check&& check) {
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::map<std::string, std::string> problems;
  cos::testing::run_in_parallel([&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const auto doc = cos::Document::open(cos::testing::read_file(files[i]));
      if (!doc) continue;
      std::string problem = check(files[i], *doc);
      if (problem.empty()) continue;
      std::lock_guard lock(mutex);
      problems[corpus_name(files[i])] = std::move(problem);
    }
  });
  return problems;
}

}  // namespace tavrel::model::testing
