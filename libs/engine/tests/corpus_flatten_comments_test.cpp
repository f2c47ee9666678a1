// Flattening the comments of every real-world file that has some draws the
// pages as they were drawn before: pdftoppm at 72 dpi, before and after,
// agree to at least 35 dB a page (first five pages).
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>

#include "corpus.h"
#include "engine/session.h"

namespace tavrel::engine {
namespace {

// Files whose pages differ, and why.
const std::map<std::string, std::string> kListedOtherwise = {
    // A line without appearance whose /Rect is [0 0 0 0]: pdftoppm draws it
    // from its /L regardless; flattened, its appearance is fitted into the
    // empty rectangle as appearances are, and shows nothing.
    {"annotation-line-without-appearance-empty-Rect.pdf", "drawn into an empty rectangle"},
};

constexpr int kPages = 5;
constexpr double kMinimumPsnr = 35;

// The page as pdftoppm draws it (binary PPM); none when it fails.
std::optional<std::string> drawn(const std::filesystem::path& file, int page) {
  const std::string p = std::to_string(page);
  auto run = cos::testing::run_peer({"/usr/bin/pdftoppm", "-r", "72", "-f", p, "-l", p, "-singlefile", file.string()},
                                    std::chrono::seconds(60));
  return run.out;
}

// PSNR of two PPM images of the same size; none when the sizes differ.
std::optional<double> psnr(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return std::nullopt;
  if (a.compare(0, 2, "P6") != 0) return std::nullopt;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<unsigned char>(a[i]) - static_cast<double>(static_cast<unsigned char>(b[i]));
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(CorpusFlattenComments, PagesLookTheSame) {
  std::vector<std::filesystem::path> files = cos::testing::corpus_files("qpdf");
  for (auto& f : cos::testing::corpus_files("pdfjs")) files.push_back(f);
  if (files.empty()) GTEST_SKIP() << "no corpus";
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("tavrel-flatten-{}", ::getpid());
  std::filesystem::create_directories(dir);

  std::atomic<std::size_t> next{0};
  std::atomic<int> compared{0};
  std::mutex mutex;
  std::vector<std::string> problems;
  cos::testing::run_in_parallel([&] {
    Session session;
    for (std::size_t i; (i = next++) < files.size();) {
      const auto& path = files[i];
      const std::string name = path.filename().string();
      if (kListedOtherwise.contains(name) || std::filesystem::file_size(path) > (std::size_t{8} << 20)) continue;
      auto id = session.open(name, path, cos::testing::read_file(path), std::nullopt);
      if (!id) continue;
      const Document& doc = *session.get(*id);
      if (!doc.editor || doc.info.annotations.empty() || !session.apply(*id, Edit::Flatten{true, false})) {
        session.close(*id);
        continue;
      }
      auto bytes = session.save_full_bytes(*id);
      session.close(*id);
      if (!bytes) continue;
      const auto after = dir / fmt::format("{}-flat.pdf", i);
      cos::testing::write_file(after,
                               std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()));
      ++compared;
      for (int page = 1; page <= kPages; ++page) {
        const auto a = drawn(path, page);
        if (!a || a->empty()) break;
        const auto b = drawn(after, page);
        const auto db = b ? psnr(*a, *b) : std::nullopt;
        if (!db || *db < kMinimumPsnr) {
          std::lock_guard lock(mutex);
          problems.push_back(db ? fmt::format("{} page {}: {:.1f} dB", name, page, *db)
                                : fmt::format("{} page {}: not drawn alike", name, page));
        }
      }
      std::filesystem::remove(after);
    }
  });
  std::filesystem::remove_all(dir);
  std::sort(problems.begin(), problems.end());
  for (const auto& p : problems) ADD_FAILURE() << p;
  std::printf("%d files with comments flattened and drawn\n", compared.load());
}

}  // namespace
}  // namespace tavrel::engine
