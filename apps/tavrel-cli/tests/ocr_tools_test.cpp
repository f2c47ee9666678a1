// Text recognition from a script: a text page rendered to a grey 300-dpi
// picture by pdftoppm, made a document, recognised and saved; its text read
// back by pdftotext (words and their boxes), its look by pdftoppm, and its
// word recall set beside the tesseract command's on the same picture; and a
// justified page of a real manual scanned at 200 dpi, read back word for
// word, its words against the page's text beside OCRmyPDF's.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "text_page.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_cli;
using testing::run_script;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

std::string out_of(const std::vector<std::string>& argv) {
  const auto run = capture(argv);
  EXPECT_TRUE(run && run->status == 0) << argv[0];
  return run ? run->out : "";
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The share of `want`'s words (with repeats) that `got` holds, in percent.
double recall(const std::vector<std::string>& want, const std::vector<std::string>& got) {
  std::map<std::string, int> left;
  for (const auto& w : got) ++left[w];
  std::size_t found = 0;
  for (const auto& w : want)
    if (left[w]-- > 0) ++found;
  return want.empty() ? 0 : 100.0 * static_cast<double>(found) / static_cast<double>(want.size());
}

struct Boxed {
  std::string text;
  double x0, x1, y0, y1;
};

// The words of `pdftotext -bbox`, with their boxes.
std::vector<Boxed> boxed_words(const fs::path& pdf) {
  const std::string html = out_of({"pdftotext", "-bbox", pdf.string(), "-"});
  std::vector<Boxed> out;
  for (std::size_t at = 0; (at = html.find("<word xMin=\"", at)) != std::string::npos;) {
    Boxed b;
    b.x0 = std::stod(html.substr(at + 12));
    const auto value = [&](std::string_view key) { return std::stod(html.substr(html.find(key, at) + key.size())); };
    b.x1 = value("xMax=\"");
    b.y0 = value("yMin=\"");
    b.y1 = value("yMax=\"");
    const std::size_t open = html.find('>', at) + 1;
    b.text = html.substr(open, html.find("</word>", open) - open);
    out.push_back(b);
    at = open;
  }
  return out;
}

TEST(OcrTools, AScanBecomesSearchableAndLooksTheSame) {
  TempDir dir;
  write_file(dir / "source.pdf", ocr::testing::text_pdf());
  ASSERT_EQ(out_of({"pdftoppm", "-r", "300", "-gray", "-png", "-singlefile", (dir / "source.pdf").string(),
                    (dir / "page").string()}),
            "");
  const std::string png = (dir / "page.png").string();
  const auto r = run_script(dir, R"([{"tool": "doc_create", "args": {"from": "images", "dpi": 300, "paths": [")" + png +
                                     R"("]}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     (dir / "before.pdf").string() + R"("}},
    {"tool": "ocr_recognize", "args": {"doc": 1}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     (dir / "after.pdf").string() + R"("}},
    {"tool": "doc_open", "args": {"path": ")" +
                                     (dir / "source.pdf").string() + R"("}},
    {"tool": "ocr_recognize", "args": {"doc": 2}}])");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"skipped\": \"the page already contains text\""), std::string::npos) << r.out;

  const auto source = boxed_words(dir / "source.pdf");
  const auto found = boxed_words(dir / "after.pdf");
  ASSERT_GE(source.size(), 100u);
  std::vector<std::string> want, got;
  for (const auto& w : source) want.push_back(w.text);
  for (const auto& w : found) got.push_back(w.text);
  const double ours = recall(want, got);
  EXPECT_GE(ours, 95.0);
  // Each word found where the source has it, in reading order.
  std::size_t placed = 0, next = 0;
  for (const Boxed& w : source)
    for (std::size_t i = next; i < found.size() && i < next + 3; ++i)
      if (found[i].text == w.text) {
        EXPECT_NEAR(found[i].x0, w.x0, 3.0) << w.text;
        EXPECT_NEAR(found[i].x1, w.x1, 3.0) << w.text;
        ++placed, next = i + 1;
        break;
      }
  EXPECT_GE(placed * 100, source.size() * 95);

  // The invisible text changes nothing that is seen.
  for (const char* name : {"before", "after"})
    out_of({"pdftoppm", "-r", "72", "-png", "-singlefile", (dir / (std::string(name) + ".pdf")).string(),
            (dir / (std::string(name) + "-look")).string()});
  const auto same = capture({"compare", "-metric", "AE", (dir / "before-look.png").string(),
                             (dir / "after-look.png").string(), (dir / "diff.png").string()},
                            true);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->out, "0");

  // The peer on the same picture: ours at most two points below its recall.
  const double peer = recall(want, words_of(out_of({"tesseract", png, "-", "--psm", "3", "-l", "eng"})));
  EXPECT_GE(ours, peer - 2.0) << "ours " << ours << ", tesseract " << peer;
}

double overlap(const Boxed& a, const Boxed& b) {
  const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (w <= 0 || h <= 0) return 0;
  const double area = [](const Boxed& r) { return (r.x1 - r.x0) * (r.y1 - r.y0); }(a);
  const double other = (b.x1 - b.x0) * (b.y1 - b.y0);
  return w * h / (area + other - w * h);
}

TEST(OcrTools, WordsOnTurnedPagesLieOverThePagesWords) {
  // The text page turned by /Rotate, and a scan of it drawn as the page
  // draws it, turned alike and recognised: each word read lies where the
  // page shows that word.
  TempDir dir;
  write_file(dir / "source.pdf", ocr::testing::text_pdf());
  out_of({"pdftoppm", "-r", "300", "-gray", "-png", "-singlefile", (dir / "source.pdf").string(),
          (dir / "page").string()});
  for (const int degrees : {90, 180, 270}) {
    SCOPED_TRACE(degrees);
    const std::string turn = std::to_string(degrees);
    const fs::path shown = dir / ("shown-" + turn + ".pdf"), read = dir / ("read-" + turn + ".pdf");
    const auto r = run_script(dir, R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "source.pdf").string() +
                                       R"("}},
      {"tool": "page_rotate", "args": {"doc": 1, "degrees": )" +
                                       turn +
                                       R"(}},
      {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                       shown.string() +
                                       R"("}},
      {"tool": "doc_create", "args": {"from": "images", "dpi": 300, "paths": [")" +
                                       (dir / "page.png").string() + R"("]}},
      {"tool": "page_rotate", "args": {"doc": 2, "degrees": )" +
                                       turn +
                                       R"(}},
      {"tool": "ocr_recognize", "args": {"doc": 2}},
      {"tool": "doc_save", "args": {"doc": 2, "path": ")" +
                                       read.string() + R"("}}])");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto want = boxed_words(shown), got = boxed_words(read);
    ASSERT_GE(want.size(), 100u);
    // Each page word against the best placed reading of it (the extractor
    // may order turned lines differently).
    std::vector<bool> used(got.size(), false);
    std::size_t over = 0;
    for (const Boxed& w : want) {
      std::optional<std::size_t> best;
      for (std::size_t i = 0; i < got.size(); ++i)
        if (!used[i] && got[i].text == w.text && (!best || overlap(got[i], w) > overlap(got[*best], w))) best = i;
      if (!best || overlap(got[*best], w) < 0.5) continue;
      used[*best] = true;
      ++over;
    }
    EXPECT_GE(over * 100, want.size() * 90) << over << " of " << want.size() << " words in place";
  }
}

// The words of a text as the comparisons count them: split at white space,
// typographic quotes read as the ASCII ones the recogniser writes, the
// punctuation around a word left out, and nothing without a letter or digit.
std::vector<std::string> counted_words(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("\u2018") || rest.starts_with("\u2019")) {
      plain += '\'', i += 2;
    } else if (rest.starts_with("\u201c") || rest.starts_with("\u201d")) {
      plain += '"', i += 2;
    } else {
      plain += text[i];
    }
  }
  std::vector<std::string> out;
  for (std::string w : words_of(plain)) {
    const std::string_view around = ".,;:!?()[]\"'";
    const std::size_t first = w.find_first_not_of(around), last = w.find_last_not_of(around);
    if (first == std::string::npos) continue;
    w = w.substr(first, last + 1 - first);
    if (std::ranges::any_of(w, [](unsigned char c) { return std::isalnum(c) != 0; })) out.push_back(w);
  }
  return out;
}

// Where a reader runs two neighbouring recognised words together: each
// word it reads that is two neighbours of `recognised` joined (and no word
// of its own there).
std::vector<std::string> joined(const std::vector<std::string>& recognised, const std::vector<std::string>& read) {
  std::set<std::string> own(recognised.begin(), recognised.end()), pairs;
  for (std::size_t i = 0; i + 1 < recognised.size(); ++i) pairs.insert(recognised[i] + recognised[i + 1]);
  std::vector<std::string> out;
  for (const std::string& w : read)
    if (pairs.contains(w) && !own.contains(w)) out.push_back(w);
  return out;
}

TEST(OcrCorpus, AJustifiedScanReadsBackAsItsRecognisedWords) {
  // A justified page of a real manual (Times, with names in capitals and
  // in a typewriter face), scanned grey at 200 dpi, recognised and saved,
  // then read back by pdftotext: every recognised word is read on its own,
  // and the words against the page's own text are as good as OCRmyPDF's
  // on the scan.
  const fs::path manual = "/usr/share/doc/bzip2/manual.pdf.gz";
  if (!fs::exists(manual)) GTEST_SKIP() << "bzip2-doc is not installed";
  TempDir dir;
  fs::copy_file(manual, dir / "manual.pdf.gz");
  ASSERT_EQ(out_of({"gzip", "-d", (dir / "manual.pdf.gz").string()}), "");
  const std::string source = (dir / "manual.pdf").string(), page = "17";
  ASSERT_EQ(out_of({"pdftoppm", "-r", "200", "-gray", "-png", "-singlefile", "-f", page, "-l", page, source,
                    (dir / "scan").string()}),
            "");
  const std::string scan = (dir / "scan.pdf").string(), ours = (dir / "ours.pdf").string();
  const auto r = run_script(dir, R"([{"tool": "doc_create", "args": {"from": "images", "dpi": 200, "paths": [")" +
                                     (dir / "scan.png").string() + R"("]}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     scan + R"("}},
    {"tool": "ocr_recognize", "args": {"doc": 1}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     ours + R"("}}])");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<json::Value> steps = testing::answers(r.out);
  ASSERT_EQ(steps.size(), 4u) << r.out;
  const json::Array* pages = steps[2]["pages"].as_array();
  ASSERT_TRUE(pages && pages->size() == 1) << r.out;
  const std::string* text = (*pages)[0]["text"].as_string();
  ASSERT_TRUE(text) << r.out;
  const std::vector<std::string> recognised = words_of(*text);
  ASSERT_GE(recognised.size(), 400u);

  const std::vector<std::string> read = words_of(out_of({"pdftotext", ours, "-"}));
  EXPECT_EQ(joined(recognised, read), std::vector<std::string>{});
  // Each recognised word read back as it is, no more, no fewer; pdftotext
  // joins a word broken by a hyphen at a line's end.
  std::vector<std::string> a, b = read;
  const std::set<std::string> reads(read.begin(), read.end());
  for (std::size_t i = 0; i < recognised.size(); ++i) {
    const std::string& w = recognised[i];
    if (w.size() > 1 && w.back() == '-' && i + 1 < recognised.size() &&
        reads.contains(w.substr(0, w.size() - 1) + recognised[i + 1])) {
      a.push_back(w.substr(0, w.size() - 1) + recognised[++i]);
    } else {
      a.push_back(w);
    }
  }
  std::ranges::sort(a);
  std::ranges::sort(b);
  EXPECT_EQ(a, b);

  const std::vector<std::string> want = counted_words(out_of({"pdftotext", "-f", page, "-l", page, source, "-"}));
  const std::vector<std::string> got = counted_words(fmt::format("{}", fmt::join(read, " ")));
  const double our_recall = recall(want, got), our_precision = recall(got, want);
  std::cout << fmt::format("ours: recall {:.2f} %, precision {:.2f} % ({} words of {})\n", our_recall, our_precision,
                           got.size(), want.size());
  if (!capture({"ocrmypdf", "--version"})) GTEST_SKIP() << "ocrmypdf is not installed: no peer to compare with";
  // The peer on the same scan, on one thread as ours.
  ::setenv("OMP_THREAD_LIMIT", "1", 1);
  const std::string peer = (dir / "peer.pdf").string();
  const auto made = capture({"ocrmypdf", "-q", "--jobs", "1", "--output-type", "pdf", "-l", "eng", scan, peer}, true);
  ASSERT_TRUE(made && made->status == 0) << (made ? made->out : "ocrmypdf did not run");
  const std::vector<std::string> theirs = counted_words(out_of({"pdftotext", peer, "-"}));
  const double peer_recall = recall(want, theirs), peer_precision = recall(theirs, want);
  std::cout << fmt::format("OCRmyPDF: recall {:.2f} %, precision {:.2f} % ({} words)\n", peer_recall, peer_precision,
                           theirs.size());
  EXPECT_GE(our_recall, peer_recall - 0.5);
  EXPECT_GE(our_precision, peer_precision - 0.5);
}

TEST(OcrTools, FilesIntoOneFolderTwice) {
  TempDir dir;
  write_file(dir / "source.pdf", ocr::testing::text_pdf());
  out_of({"pdftoppm", "-r", "150", "-gray", "-png", "-singlefile", (dir / "source.pdf").string(),
          (dir / "page").string()});
  const auto made = run_script(dir, R"([{"tool": "doc_create", "args": {"from": "images", "dpi": 150, "paths": [")" +
                                        (dir / "page.png").string() + R"("]}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                        (dir / "a.pdf").string() + R"("}}])");
  ASSERT_EQ(made.code, 0) << made.err;
  const std::string call = R"({"tool": "ocr_recognize_files", "args": {"paths": [")" + (dir / "a.pdf").string() +
                           R"("], "folder": ")" + (dir / "out").string() + R"("}})";
  const auto r = run_script(dir, "[" + call + "," + call + "]");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a (2).pdf", "a.pdf"}));
  EXPECT_NE(out_of({"pdftotext", (dir / "out/a (2).pdf").string(), "-"}).find("quick brown fox"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::cli
