// Real-world files imported page by page: forms imported twice keep every
// field with its value under names of its own and every page's text, a
// document imported into itself keeps each font once, and every corpus file
// that opens imports whole into an empty document that qpdf finds clean
// wherever it finds the source clean.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "cos/writer.h"
#include "organize/import.h"
#include "organize/pages.h"

namespace tavrel::organize::import {
namespace {

using cos::testing::capture;
namespace corpus = model::testing;

// Page indices count from 0 in page order, the form in which import_pages takes its selection: a
// document of three pages gives 0, 1, 2.
std::vector<std::size_t> every_page(const cos::Document& doc) {
  std::vector<std::size_t> all(walk(doc).value().size());
  std::iota(all.begin(), all.end(), 0);
  return all;
}

void save(const cos::Document& doc, const std::filesystem::path& out) {
  // An empty option set makes this a full write of the document; value() is called without a check
  // because these tests have no use for a document that cannot be written.
  const auto bytes = cos::writer::write_full(doc, {}).value();
  cos::testing::write_file(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// qpdf --check's exit status and output.
cos::testing::Captured qpdf_check(const std::filesystem::path& path) {
  // When the tool gives no result, the status is -1, which no caller can mistake for the 0 of a
  // clean file.
  return capture({"qpdf", "--check", path.string()}, true).value_or(cos::testing::Captured{"qpdf did not run", -1});
}

// (name, value) of every field, as pdftk lists them.
std::vector<std::pair<std::string, std::string>> fields(const std::filesystem::path& path) {
  std::vector<std::pair<std::string, std::string>> out;
  // The pairing depends on order: a value line belongs to the latest name line before it. A field
  // without a value line keeps the empty string, and a value seen before the first name is
  // dropped. The offsets 11 and 12 are the lengths of the two prefixes.
  const auto listed = capture({"pdftk", path.string(), "dump_data_fields_utf8"});
  if (!listed) return out;
  std::istringstream lines(listed->out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("FieldName: ")) out.emplace_back(line.substr(11), "");
    if (line.starts_with("FieldValue: ") && !out.empty()) out.back().second = line.substr(12);
  }
  return out;
}

std::string page_text(const std::filesystem::path& path, std::size_t page) {
  // Pages count from 1 here, unlike the indices from every_page. Giving the same number as first
  // and last page limits the output to that page, and the final "-" sends it to standard output.
  const std::string n = std::to_string(page);
  const auto text = capture({"pdftotext", "-f", n, "-l", n, "-layout", path.string(), "-"});
  return text ? text->out : "pdftotext did not run";
}

TEST(PageImportRealFiles, FormsImportedTwiceKeepEveryFieldAndPage) {
  if (!capture({"pdftk", "--version"})) GTEST_SKIP() << "pdftk is not installed";
  const cos::testing::TempDir dir;
  for (const char* name : {"field-types.pdf", "form-filled-with-atril.pdf"}) {
    const auto path = std::filesystem::path(TAVREL_CORPUS_DIR) / "qpdf" / name;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    const cos::Document source = cos::Document::open(cos::testing::read_file(path)).value();
    const auto all = every_page(source);
    cos::Document target = cos::Document::new_empty();
    // The blank page gives the target a page of its own, so the imports have to join an existing
    // page list. It also shifts the page numbers compared below by one.
    ASSERT_TRUE(insert_blank_page(target, 0, 612, 792));
    // Position 99 lies past the end of these short documents, and the page checks below expect
    // both copies to follow the blank page in order.
    for (int twice = 0; twice < 2; ++twice) ASSERT_TRUE(import_pages(target, source, all, 99)) << name;
    const auto out = dir / name;
    save(target, out);

    const auto checked = qpdf_check(out);
    EXPECT_EQ(checked.status, 0) << name << ": " << checked.out;
    // Every field twice, with its value, no two under one name.
    const auto before = fields(path);
    const auto after = fields(out);
    ASSERT_FALSE(before.empty()) << name;
    EXPECT_EQ(after.size(), 2 * before.size()) << name;
    // Names go into a set because a repeat is an error, values into multisets because different
    // fields may rightly hold the same value.
    std::set<std::string> names;
    std::multiset<std::string> values_before, values_after;
    for (const auto& [field, value] : after) {
      EXPECT_TRUE(names.insert(field).second) << name << ": " << field << " twice";
      values_after.insert(value);
    }
    for (const auto& [field, value] : before) {
      // The source's own names must survive among the names in the result; the other copy of each
      // field is free to be called something else.
      EXPECT_TRUE(names.contains(field)) << name << ": " << field;
      // Inserted twice, once for each import, so that the multisets match only if both copies kept
      // the value.
      values_before.insert(value);
      values_before.insert(value);
    }
    EXPECT_EQ(values_after, values_before) << name;
    // With two source pages, the result has the blank page as 1, the first copy as 2 and 3, and
    // the second as 4 and 5. Source page 2 is therefore compared with pages 3 and 5.
    for (std::size_t page = 1; page <= all.size(); ++page) {
      const std::string text = page_text(path, page);
      EXPECT_EQ(page_text(out, 1 + page), text) << name << " page " << page;
      EXPECT_EQ(page_text(out, 1 + all.size() + page), text) << name << " page " << page;
    }
  }
}

// pdffonts' lines after its two heading lines.
std::vector<std::string> font_lines(const std::filesystem::path& path) {
  std::vector<std::string> out;
  const auto listed = capture({"pdffonts", path.string()});
  if (!listed) return out;
  std::istringstream lines(listed->out);
  std::string line;
  // The body is empty because the condition does the reading; it also stops early when the output
  // has fewer than two lines.
  for (int heading = 0; heading < 2 && std::getline(lines, line); ++heading) {
  }
  while (std::getline(lines, line)) out.push_back(line);
  return out;
}

TEST(PageImportRealFiles, ADocumentImportedIntoItselfKeepsEachFontOnce) {
  const cos::testing::TempDir dir;
  for (const char* name : {"form-filled-by-acrobat.pdf", "field-types.pdf", "boxes2.pdf"}) {
    const auto path = std::filesystem::path(TAVREL_CORPUS_DIR) / "qpdf" / name;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
    cos::Document doc = cos::Document::open(cos::testing::read_file(path)).value();
    const auto all = every_page(doc);
    // Source and target are the same object here. The selection was made before the call, so it
    // names the original pages only, and the position is just after the last of them.
    ASSERT_TRUE(import_pages(doc, doc, all, all.size())) << name;
    const auto out = dir / name;
    save(doc, out);
    const auto fonts = font_lines(out);
    EXPECT_FALSE(fonts.empty()) << name;
    // The same fonts as a plain rewrite shows, each listed once.
    const cos::Document source = cos::Document::open(cos::testing::read_file(path)).value();
    // The baseline goes through the same writer, so a difference in the number of fonts comes from
    // the import and not from saving.
    const auto plain = dir / (std::string("plain-") + name);
    save(source, plain);
    EXPECT_EQ(fonts.size(), font_lines(plain).size()) << name << ":\n" << fmt::format("{}", fmt::join(fonts, "\n"));
    // Rules out the trivial way to keep the font count unchanged, which is to add no pages.
    EXPECT_EQ(walk(doc).value().size(), 2 * all.size());
  }
}

TEST(PageImportCorpus, EveryFileImportsIntoAnEmptyDocument) {
  const auto files = corpus::all_corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  const cos::testing::TempDir dir;
  // Atomic, so that the counts hold even if the callback runs on several threads at once.
  std::atomic<std::size_t> next_name{0}, imported{0};
  const auto problems =
      corpus::check_corpus(files, [&](const std::filesystem::path& path, const cos::Document& source) -> std::string {
        const auto pages = walk(source);
        // A source whose page tree cannot be walked is passed over, not reported; the minimum at
        // the end of the test keeps such files from emptying it.
        if (!pages) return {};
        std::vector<std::size_t> all(pages->size());
        std::iota(all.begin(), all.end(), 0);
        cos::Document target = cos::Document::new_empty();
        const auto copied = import_pages(target, source, all, 0);
        if (!copied) return "import: " + copied.error().display();
        const auto bytes = cos::writer::write_full(target, {});
        if (!bytes) return "write: " + bytes.error().display();
        // The page count is taken from the written bytes opened again, so it tests what a reader
        // would find and not the state of target in memory.
        const auto reread = cos::Document::open(std::make_shared<const cos::Buffer>(*bytes));
        if (!reread) return "reopen: " + reread.error().display();
        const auto count = page_count(*reread);
        if (!count || *count != all.size())
          return fmt::format("{} pages instead of {}", count ? *count : 0, all.size());
        // Counted before qpdf is asked, so a damaged source still counts once its import has been
        // written and reopened with the right number of pages.
        ++imported;

        // Damage in the source may travel with its pages, so only a source that passes the check
        // holds its import to the same standard.
        if (qpdf_check(path).status != 0) return {};
        // Numbered names keep corpus files that share a file name in different directories from
        // overwriting each other.
        const auto out = dir / fmt::format("{}.pdf", next_name++);
        cos::testing::write_file(out, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        const auto checked = qpdf_check(out);
        if (checked.status != 0) return "qpdf --check: " + checked.out;
        return {};
      });
  for (const auto& [file, problem] : problems) ADD_FAILURE() << file << ": " << problem;
  EXPECT_GE(imported.load(), 300u);
}

}  // namespace
}  // namespace tavrel::organize::import
