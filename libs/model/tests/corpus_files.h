// Runs a check over every file of the shared corpus that opens, on all cores,
// and reads what pdfinfo says of each page.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "cos/document.h"
#include "model/page.h"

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

struct InfoPage {
  std::optional<Rect> media, crop;
  std::optional<int> rotation;
  // Every line pdfinfo printed for the page, after the page number.
  std::vector<std::string> lines;
};

// pdfinfo does not finish on this file (its memory grows without end).
inline const std::set<std::string> kPdfinfoHangs = {"shared-unnamed-field.pdf"};

// What `pdfinfo -box` says of each page; none when pdfinfo cannot read the file.
inline std::optional<std::vector<InfoPage>> pdfinfo_pages(const std::filesystem::path& path) {
  if (kPdfinfoHangs.contains(path.filename().string())) return std::nullopt;
  // A last page beyond the count stands for the last page: one run per file.
  const auto boxes = cos::testing::capture(
      {"timeout", "-s", "KILL", "60", "pdfinfo", "-box", "-f", "1", "-l", "100000000", path.string()});
  if (!boxes || boxes->status != 0) return std::nullopt;
  const auto count_at = boxes->out.find("\nPages:");
  if (count_at == std::string::npos) return std::nullopt;
  const int count = std::atoi(boxes->out.c_str() + count_at + 7);
  std::vector<InfoPage> pages(static_cast<std::size_t>(std::max(count, 0)));
  std::istringstream lines(boxes->out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string page_word, what;
    std::size_t n = 0;
    if (!(words >> page_word >> n >> what) || page_word != "Page" || n < 1 || n > pages.size()) continue;
    InfoPage& p = pages[n - 1];
    p.lines.push_back(line.substr(std::min(line.size(), line.find(what))));
    if (what == "rot:") {
      int r = 0;
      if (words >> r) p.rotation = r;
    } else if (what == "MediaBox:" || what == "CropBox:") {
      Rect r;
      if (words >> r.x0 >> r.y0 >> r.x1 >> r.y1) (what == "MediaBox:" ? p.media : p.crop) = r;
    }
  }
  return pages;
}

// pdfinfo prints boxes with two decimals.
inline bool near(const Rect& a, const Rect& b) {
  auto close = [](double x, double y) { return std::abs(x - y) <= 0.0051 + 1e-9 * std::abs(x); };
  return close(a.x0, b.x0) && close(a.y0, b.y0) && close(a.x1, b.x1) && close(a.y1, b.y1);
}

inline std::string shown(const Rect& r) { return fmt::format("[{} {} {} {}]", r.x0, r.y0, r.x1, r.y1); }

}  // namespace tavrel::model::testing
