// Real-world files combined: an outline, a filled form, a file with
// attachments, a file with layers (made here: the corpus has none) and a
// CCITT scan, saved and read back by the peer tools; and one filled form
// combined with itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "cos/writer.h"
#include "organize/combine.h"
#include "organize_fixture.h"

namespace tavrel::organize::import {
namespace {

using cos::testing::capture;

std::filesystem::path corpus_file(std::string_view name) { return std::filesystem::path(TAVREL_CORPUS_DIR) / name; }

// Writes the whole document anew, so the outside tools read what a user's file would contain and
// not the objects in memory.
void save(const cos::Document& doc, const std::filesystem::path& path) {
  const auto bytes = cos::writer::write_full(doc, {}).value();
  cos::testing::write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The line ends are removed, and a final newline does not produce an empty last element.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Returns what the tool printed without looking at its exit status. A tool that could not be
// started gives a fixed text, so two such results would compare equal; the tests therefore look
// for their tools before relying on this.
std::string run(const std::vector<std::string>& args) {
  const auto result = capture(args);
  return result ? result->out : "did not run";
}

// Pages count from 1 here, unlike the selections passed to the combiner. The same number as first
// and last page limits the output to that page.
std::string page_text(const std::filesystem::path& path, std::size_t page) {
  const std::string n = std::to_string(page);
  return run({"pdftotext", "-f", n, "-l", n, "-layout", path.string(), "-"});
}

// One page whose text lies in a layer, and an attachment named as one of
// attachment-fields.pdf's.
testing::Doc layered() {
  testing::Doc d = testing::Doc::flat(1);
  // The content marks its text with /OC /L1, the page's /Properties lead from L1 to object 12, and
  // the catalog lists 12 under /OCProperties. The text belongs to a known layer only while these
  // three agree.
  d.obj(3,
        "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 300 200] /Contents 10 0 R /Resources << /Font << /F1 11 0 R >> "
        "/Properties << /L1 12 0 R >> >> >>")
      .stream(10, "<< >>", "/OC /L1 BDC BT /F1 14 Tf 20 100 Td (Text in a layer) Tj ET EMC")
      .obj(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
      .obj(12, "<< /Type /OCG /Name (Notes) >>")
      .stream(13, "<< /Type /EmbeddedFile >>", "attached twice")
      .obj(14, "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 13 0 R >> >>")
      .obj(2,
           "<< /Type /Catalog /Pages 1 0 R /OCProperties << /OCGs [12 0 R] /D << /Order [12 0 R] >> >> "
           "/Names << /EmbeddedFiles << /Names [(a.txt) 14 0 R] >> >> >>");
  return d;
}

TEST(CombineRealFiles, FiveSourcesSavedAndReadBack) {
  // Both spellings of the version option are tried, because the tools do not all accept the same
  // one.
  for (const char* tool : {"qpdf", "pdftotext", "pdfdetach", "mutool"})
    if (!capture({tool, "--version"}) && !capture({tool, "-v"})) GTEST_SKIP() << tool << " is not installed";
  const std::vector<std::string> names = {"qpdf/outlines-with-actions.pdf", "qpdf/form-filled-with-atril.pdf",
                                          "qpdf/attachment-fields.pdf", "layers", "pdfjs/ccitt_EndOfBlock_false.pdf"};
  const cos::testing::TempDir dir;
  std::vector<std::filesystem::path> paths;
  for (const std::string& name : names) {
    // "layers" is not a file in the corpus but a marker for the document built above, which is
    // saved under that stem so that its bookmark title comes out as "layers".
    if (name == "layers") {
      paths.push_back(dir / "layers.pdf");
      save(layered().doc, paths.back());
    } else {
      paths.push_back(corpus_file(name));
      if (!std::filesystem::exists(paths.back())) GTEST_SKIP() << "no corpus";
    }
  }

  Combiner combiner;
  std::vector<std::size_t> counts;
  for (const auto& path : paths) {
    // The source is destroyed at the end of each round, before finish() runs, so the combiner must
    // hold everything it needs from it when add() returns.
    const cos::Document source = cos::Document::open(cos::testing::read_file(path)).value();
    counts.push_back(page_count(source).value());
    ASSERT_TRUE(combiner.add(path.stem().string(), source));
  }
  const auto out = dir / "combined.pdf";
  save(std::move(combiner).finish().value(), out);

  const auto check = capture({"qpdf", "--check", out.string()}, true);
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 0) << check->out;
  std::size_t total = 0;
  for (std::size_t n : counts) total += n;
  EXPECT_EQ(run({"qpdf", "--show-npages", out.string()}), std::to_string(total) + "\n");

  // Every page shows the text of the page it was copied from.
  std::size_t at = 1;
  // p starts again at 1 for each source while at runs on through the combined file. If the first
  // source had two pages, page 1 of the second would be compared with page 3 of the result.
  for (std::size_t s = 0; s < paths.size(); ++s)
    for (std::size_t p = 1; p <= counts[s]; ++p, ++at)
      EXPECT_EQ(page_text(out, at), page_text(paths[s], p)) << paths[s] << " page " << p;

  // The attachments of every source, one of them renamed.
  std::multiset<std::string> attached;
  for (const std::string& line : lines(run({"pdfdetach", "-list", out.string()})))
    if (auto colon = line.find(": "); colon != std::string::npos) attached.insert(line.substr(colon + 2));
  // A multiset is needed because a.txt is listed twice: the file names stay as they were, and only
  // the key in the name tree, checked below, is changed to "a.txt (2)".
  EXPECT_EQ(attached, (std::multiset<std::string>{"a.txt", "a.txt", "π.txt"}));
  const cos::Document combined = cos::Document::open(cos::testing::read_file(out)).value();
  std::vector<NameTreeEntry> entries;
  const cos::Dict catalog = testing::dict_of(combined, combined.root().value());
  name_tree_entries(combined, *catalog.get("Names")->as_dict()->get("EmbeddedFiles"), 0, entries);
  std::vector<std::string> keys;
  for (const auto& [key, value] : entries) keys.push_back(key);
  // Keys are compared as bytes: the third is UTF-16 with a byte-order mark.
  EXPECT_EQ(keys, (std::vector<std::string>{"a.txt", "a.txt (2)", std::string("\xFE\xFF\x03\xC0\0.\0t\0x\0t", 12)}));

  // The top level of the outline (a mark and one tab before the title):
  // the sources in order.
  std::vector<std::string> top;
  // A deeper item has another tab where a top-level line has its opening quote, so line[2] tells
  // them apart. The title runs from position 3 to the next quote.
  for (const std::string& line : lines(run({"mutool", "show", out.string(), "outline"})))
    if (line.size() > 2 && line[1] == '\t' && line[2] == '"') top.push_back(line.substr(3, line.find('"', 3) - 3));
  EXPECT_EQ(top, (std::vector<std::string>{"outlines-with-actions", "form-filled-with-atril", "attachment-fields",
                                           "layers", "ccitt_EndOfBlock_false"}));

  // No larger than qpdf's combine of the same files with their streams
  // kept as stored, as the copy keeps them.
  std::vector<std::string> args = {"qpdf", "--compress-streams=n", "--empty", "--pages"};
  for (const auto& path : paths) args.push_back(path.string());
  args.insert(args.end(), {"--", (dir / "qpdf.pdf").string()});
  ASSERT_TRUE(capture(args));
  const auto ours = std::filesystem::file_size(out);
  const auto theirs = std::filesystem::file_size(dir / "qpdf.pdf");
  // Allows ten percent over the other size in whole numbers: against 1000 bytes, 1100 passes as
  // 11000 <= 11000 and 1101 fails.
  EXPECT_LE(ours * 10, theirs * 11) << ours << " bytes against qpdf's " << theirs;
}

TEST(CombineRealFiles, FilledFormCombinedTwiceKeepsBothSets) {
  if (!capture({"pdftk", "--version"})) GTEST_SKIP() << "pdftk is not installed";
  const auto path = corpus_file("qpdf/form-filled-with-atril.pdf");
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  const auto source = std::make_shared<const cos::Document>(cos::Document::open(cos::testing::read_file(path)).value());
  // Both entries share one document, but their numbers 0 and 1 differ, so it is copied twice. With
  // equal numbers there would be a single copy and no second set of fields.
  const std::vector<CombineEntry> entries = {{"first", source, 0, std::nullopt}, {"second", source, 1, std::nullopt}};
  const cos::testing::TempDir dir;
  save(combine_grouped(entries).value(), dir / "twice.pdf");

  // A value line belongs to the name line before it, and a field without a value keeps the empty
  // string. The offsets 11 and 12 are the lengths of the two prefixes.
  const auto fields = [](const std::filesystem::path& file) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& line : lines(run({"pdftk", file.string(), "dump_data_fields_utf8"}))) {
      if (line.starts_with("FieldName: ")) out.emplace_back(line.substr(11), "");
      if (line.starts_with("FieldValue: ") && !out.empty()) out.back().second = line.substr(12);
    }
    return out;
  };
  const auto once = fields(path);
  const auto twice = fields(dir / "twice.pdf");
  ASSERT_FALSE(once.empty());
  ASSERT_EQ(twice.size(), 2 * once.size());
  std::set<std::string> distinct;
  for (std::size_t i = 0; i < twice.size(); ++i) {
    distinct.insert(twice[i].first);
    // The second copy's fields follow the first's in the same order, so the remainder finds the
    // original: with 3 fields, i = 4 is compared with field 1.
    EXPECT_EQ(twice[i].second, once[i % once.size()].second) << twice[i].first;
  }
  // Fields of equal full name count as one field in a PDF form, so the second set must have been
  // given other names to keep its values apart.
  EXPECT_EQ(distinct.size(), twice.size());
}

}  // namespace
}  // namespace tavrel::organize::import
