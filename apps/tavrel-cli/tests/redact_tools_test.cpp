// Marking and applying redactions from a script over a generated two-page
// file, the saved file read back by pdftotext and qpdf.
// Removing redaction marks from a script, over a generated two-page file
// with a referenced mark and its pop-up, a mark written directly into a
// page's list, a note and a link; the saved file read back by qpdf.
// Sanitising a generated page that holds hidden information of every kind,
// the saved file read back by qpdf, the poppler tools and exiftool.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>

#include "cli_fixture.h"
#include "engine_fixture.h"
#include "fonts/standard.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::qpdf_check;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// The /Subtype of every annotation that each page's /Annots names, as qpdf
// reads the file, page by page.
std::vector<std::vector<std::string>> qpdf_annotations(const std::filesystem::path& path) {
  // Every failure is returned as a one-page list holding a short reason. It equals no expected
  // value, so the comparison in the test fails and prints why.
  const auto run = capture({"qpdf", "--json", "--json-key=pages", "--json-key=qpdf", path.string()});
  if (!run || run->status != 0) return {{"qpdf failed"}};
  const auto report = json::parse(run->out);
  if (!report) return {{"no JSON"}};
  const json::Array* qpdf = (*report)["qpdf"].as_array();
  // In this JSON form "qpdf" is an array of two: a header first, then the map of all objects,
  // keyed like "obj:3 0 R".
  if (qpdf == nullptr || qpdf->size() < 2) return {{"no objects"}};
  const json::Value& objects = (*qpdf)[1];
  std::vector<std::vector<std::string>> out;
  const json::Array* pages = (*report)["pages"].as_array();
  if (pages == nullptr) return {{"no pages"}};
  for (const json::Value& page : *pages) {
    // The page's entry is added before anything can skip the page, so a page without annotations
    // yields an empty list and the later pages keep their positions.
    std::vector<std::string>& subtypes = out.emplace_back();
    const std::string* page_ref = page["object"].as_string();
    if (page_ref == nullptr) continue;
    const json::Array* annots = objects["obj:" + *page_ref]["value"]["/Annots"].as_array();
    if (annots == nullptr) continue;
    for (const json::Value& annot : *annots) {
      // A reference, or a dictionary written in place.
      const std::string* ref = annot.as_string();
      const json::Value& dict = ref ? objects["obj:" + *ref]["value"] : annot;
      const std::string* subtype = dict["/Subtype"].as_string();
      // A dictionary without /Subtype shows as "?" and is not dropped, so the number of
      // annotations stays right.
      subtypes.push_back(subtype ? *subtype : "?");
    }
  }
  return out;
}

TEST(RedactTools, ClearingMarksFromAScript) {
  TempDir dir;
  const cos::SharedBuffer pdf = engine::testing::marked_pdf();
  // The view is built with an explicit size because PDF data may hold zero bytes, at which a plain
  // C string would end.
  write_file(dir / "marked.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  using Pages = std::vector<std::vector<std::string>>;
  // Confirms the starting point, so that the shorter lists after clearing show a removal and not a
  // file that never had the marks.
  ASSERT_EQ(qpdf_annotations(dir / "marked.pdf"), (Pages{{"/Redact", "/Popup", "/Text"}, {"/Redact", "/Link"}}));
  // Whatever qpdf reports for the generated file itself is kept and compared with its report on
  // the saved file, so only a change caused by the edit fails.
  const auto warnings = qpdf_check(dir / "marked.pdf");
  ASSERT_TRUE(warnings);

  // Puts doc_open in front of the given steps, so the first of them is step 2, the number the
  // error messages below carry. Each call overwrites steps.json and starts a new process, which is
  // why the document is number 1 every time.
  const auto script = [&](const std::string& file, const std::string& steps) {
    write_file(dir / "steps.json",
               R"([{"tool": "doc_open", "args": {"path": ")" + (dir / file).string() + R"("}}, )" + steps + "]");
    return run_cli({"run", "--script", (dir / "steps.json").string()});
  };
  const auto cleared = script("marked.pdf", R"({"tool": "redact_clear", "args": {"doc": 1}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                                (dir / "cleared.pdf").string() + R"("}})");
  ASSERT_EQ(cleared.code, 0) << cleared.err;
  EXPECT_NE(cleared.out.find(R"("undo": "Remove redaction marks")"), std::string::npos) << cleared.out;
  // The pop-up leaves together with the mark it belongs to, and so does the mark written directly
  // into the second page's list. The note and the link stay.
  EXPECT_EQ(qpdf_annotations(dir / "cleared.pdf"), (Pages{{"/Text"}, {"/Link"}}));
  EXPECT_EQ(qpdf_check(dir / "cleared.pdf"), warnings) << "no errors, no new warnings";

  // Runs on the saved file, so it shows both that no mark survived the save and that clearing
  // nothing is an error, not a silent success.
  const auto again = script("cleared.pdf", R"({"tool": "redact_clear", "args": {"doc": 1}})");
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(again.err, "tavrel-cli: step 2 (redact_clear): there are no redaction marks\n");
}

// Standard output of a peer program, or a note that it failed.
std::string peer(const std::vector<std::string>& argv) {
  // The failure note starts with a parenthesis, which lets a caller recognise it. It contains none
  // of the words the tests expect to be gone, so a check for absence alone would pass on it and
  // needs another check beside it.
  const auto run = capture(argv);
  if (!run || run->status != 0) return "(" + argv[0] + " failed)";
  return run->out;
}

// Two Letter pages. The first shows words to keep, "Codeword" inside a
// section whose replacement text says it and once more further down, a
// social security number, a text field listed in the calculation order, a
// note over the first "Codeword", a link and a thumbnail; the second,
// whose crop box lies inside its media box, a line inside the crop box and
// one outside it.
cos::SharedBuffer to_redact_pdf() {
  using engine::testing::stream_body;
  const std::string first =
      "BT /F1 12 Tf 72 700 Td (Keep these words) Tj ET "
      "/Span << /ActualText (Codeword) >> BDC BT /F1 12 Tf 72 650 Td (Codeword) Tj ET EMC "
      "BT /F1 12 Tf 72 600 Td (Number 123-45-6789 here) Tj ET "
      "BT /F1 12 Tf 300 500 Td (Codeword again) Tj ET";
  // The second string is drawn at 5, 5, left of and below the crop box that starts at 36, 36.
  // Viewers do not show it, but it is in the file, so redacting the whole page has to reach it
  // too.
  const std::string second = "BT /F1 12 Tf 72 700 Td (Second page text) Tj ET BT /F1 12 Tf 5 5 Td (Outsidecrop) Tj ET";
  // Widths of its own, as written files have: the interpreter and the peer
  // then advance alike past what was removed.
  std::string widths;
  // The font covers codes 32 to 126, which needs 95 widths: the 278 for the space is written in
  // the array below, and this loop adds the 94 others. A code without a standard width gets 556.
  for (char32_t c = 33; c <= 126; ++c)
    widths += " " + std::to_string(fonts::standard_advance(fonts::StandardFace::Helvetica, c).value_or(556));
  // Objects are numbered by their place in this list, starting at 1, so the catalog is 1 0 R and
  // the thumbnail 11 0 R. Inserting an entry shifts the numbers of all that follow, and the
  // references have to be changed with it.
  return engine::testing::pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [9 0 R] /CO [9 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
          "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
          "/Contents 6 0 R /Annots [8 0 R 9 0 R 10 0 R] /Thumb 11 0 R >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [36 36 576 756] "
          "/Resources << /Font << /F1 5 0 R >> >> /Contents 7 0 R >>",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [278" + widths +
              "] >>",
          stream_body("", first),
          stream_body("", second),
          "<< /Type /Annot /Subtype /Text /Rect [72 645 90 665] /Contents (Notetext) >>",
          "<< /Type /Annot /Subtype /Widget /FT /Tx /T (secret) /V (Fieldvalue) /Rect [300 640 450 665] /P 3 0 R >>",
          "<< /Type /Annot /Subtype /Link /Rect [72 400 200 420] /Border [0 0 0] "
          "/A << /S /URI /URI (https://example.org/) >> >>",
          stream_body("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x"),
      },
      "/Root 1 0 R");
}

// The boxes pdftotext gives each word, by word.
std::map<std::string, std::array<double, 4>> word_boxes(const std::filesystem::path& path) {
  // The map holds one box per word, and a word that occurs again overwrites the earlier one. For
  // "Codeword" that leaves the last box listed, so exact positions are compared only for words
  // that occur once.
  std::map<std::string, std::array<double, 4>> out;
  const std::string html = peer({"pdftotext", "-bbox", path.string(), "-"});
  for (std::size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    std::array<double, 4> box{};
    std::size_t from = at;
    for (std::size_t i = 0; i < 4; ++i) {
      // The four attributes are read in the order they stand in, by skipping past each equals sign
      // and opening quote. The search goes on from the previous number, so the order in the array
      // is left, top, right, bottom.
      from = html.find("=\"", from) + 2;
      box[i] = std::stod(html.substr(from, html.find('"', from) - from));
    }
    const std::size_t open = html.find('>', at) + 1;
    out[html.substr(open, html.find('<', open) - open)] = box;
  }
  return out;
}

TEST(RedactTools, MarkingAndApplyingFromAScript) {
  TempDir dir;
  const cos::SharedBuffer pdf = to_redact_pdf();
  write_file(dir / "in.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  const auto warnings = qpdf_check(dir / "in.pdf");
  ASSERT_TRUE(warnings);
  const auto before = word_boxes(dir / "in.pdf");
  // Both words must be visible to pdftotext before the redaction, the one outside the crop box
  // included. Otherwise their absence afterwards would prove nothing.
  ASSERT_TRUE(before.contains("Codeword") && before.contains("Outsidecrop"))
      << peer({"pdftotext", "-bbox", (dir / "in.pdf").string(), "-"});

  const auto script = [&](const std::string& file, const std::string& steps) {
    write_file(dir / "steps.json",
               R"([{"tool": "doc_open", "args": {"path": ")" + (dir / file).string() + R"("}}, )" + steps + "]");
    return run_cli({"run", "--script", (dir / "steps.json").string()});
  };
  // The rectangle counts from the top of the page, while the file counts from the bottom. The
  // field at 640 to 665 on a page 792 high therefore lies at 127 to 152, inside 120 to 160, and
  // its 300 to 450 across lies inside 290 to 460. The search text is in lower case on purpose: it
  // has to match "Codeword".
  const auto run = script("in.pdf", R"({"tool": "redact_mark", "args": {"doc": 1, "find": "codeword"}},
    {"tool": "redact_mark", "args": {"doc": 1, "pattern": "ssn"}},
    {"tool": "redact_mark", "args": {"doc": 1, "page": 1, "rect": [290, 120, 460, 160]}},
    {"tool": "redact_mark", "args": {"doc": 1, "whole_pages": true, "pages": [2]}},
    {"tool": "redact_apply", "args": {"doc": 1}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                        (dir / "out.pdf").string() + R"("}})");
  ASSERT_EQ(run.code, 0) << run.err;
  // Five marks are two for "Codeword", one for the number, one for the rectangle and one for the
  // whole second page.
  EXPECT_NE(run.out.find(R"("applied": 5)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(R"("marks_pending": 0)"), std::string::npos) << run.out;

  const std::filesystem::path out = dir / "out.pdf";
  const std::string text = peer({"pdftotext", out.string(), "-"});
  // The streams are written out uncompressed here, so a word left inside one can be found by a
  // plain search.
  const std::string qdf = peer({"qpdf", "--qdf", "--decode-level=all", out.string(), "-"});
  EXPECT_NE(text.find("Keep these words"), std::string::npos) << text;
  // More than the marked words has to go: the note lying over a mark, the replacement text that
  // repeats the word, and the thumbnail, which could still show the page as it was.
  for (const char* gone : {"Codeword", "123-45-6789", "Fieldvalue", "Second page text", "Outsidecrop", "Notetext",
                           "ActualText", "/Thumb"}) {
    EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    EXPECT_EQ(qdf.find(gone), std::string::npos) << gone;
  }
  // "here" and "again" follow removed text within the same string, so they stay in place only if
  // the removed glyphs leave a gap of exactly their width. The tolerance of 0.01 point allows for
  // rounding.
  const auto after = word_boxes(out);
  for (const char* word : {"Keep", "these", "words", "Number", "here", "again"}) {
    ASSERT_TRUE(after.contains(word)) << word;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(after.at(word)[i], before.at(word)[i], 0.01) << word;
  }
  using Pages = std::vector<std::vector<std::string>>;
  // The first page keeps just its link, as the note, the field and the marks themselves are gone.
  // The second keeps its place with an empty list.
  EXPECT_EQ(qpdf_annotations(out), (Pages{{"/Link"}, {}}));
  const cos::SharedBuffer file = cos::testing::read_file(out);
  const std::string bytes(file->begin(), file->end());
  std::size_t eofs = 0;
  for (std::size_t at = bytes.find("%%EOF"); at != std::string::npos; at = bytes.find("%%EOF", at + 1)) ++eofs;
  // An incremental save appends to the old file and adds another end marker, leaving the earlier
  // bytes readable in front of it. One marker shows that the file was written anew.
  EXPECT_EQ(eofs, 1u);
  EXPECT_EQ(qpdf_check(out), warnings) << "no errors, no new warnings";

  // Applying uses the marks up, so a second run on the saved file finds none and fails instead of
  // saving an unchanged document.
  const auto again = script("out.pdf", R"({"tool": "redact_apply", "args": {"doc": 1}})");
  EXPECT_EQ(again.code, 1);
  EXPECT_EQ(again.err, "tavrel-cli: step 2 (redact_apply): there are no redaction marks to apply (see redact_mark)\n");
}

// One page whose mark covers text drawn by a form (inside a section whose
// replacement text repeats it), a free-text comment tagged as a figure and
// a field; the same secret in the figure's /Alt (UTF-16BE) and
// /ActualText. Only "Kept words" lie outside.
cos::SharedBuffer secrets_pdf() {
  using engine::testing::stream_body;
  // Builds a hexadecimal string that starts with the byte order mark FEFF and gives each letter
  // two bytes, so "A" becomes 0041. A search for the plain letters does not find the secret in
  // this form.
  std::string alt = "<FEFF";
  for (const char c : std::string("Alt SECRETX1")) alt += fmt::format("00{:02X}", c);
  alt += ">";
  // Places in this list are object numbers, from the catalog as 1 to the figure as 10. The form is
  // shifted by its matrix, so its text at 10, 20 lands at 70, 520 on the page.
  return engine::testing::pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 9 0 R /MarkInfo << /Marked true >> "
          "/AcroForm << /Fields [8 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
          "/XObject << /R8 6 0 R >> >> /Contents 5 0 R /Annots [7 0 R 8 0 R] /StructParents 0 >>",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
          stream_body("",
                      "BT /F1 12 Tf 72 700 Td (Kept words) Tj ET "
                      "/Span << /ActualText (Span SECRETX1) >> BDC /R8 Do EMC"),
          stream_body("/Type /XObject /Subtype /Form /BBox [0 0 300 60] /Matrix [1 0 0 1 60 500] "
                      "/Resources << /Font << /F1 4 0 R >> >>",
                      "BT /F1 12 Tf 10 20 Td (Form says SECRETX1 too) Tj ET"),
          "<< /Type /Annot /Subtype /FreeText /Rect [60 420 300 450] /Contents (Note SECRETX1) "
          "/RC (<p>Rich SECRETX1</p>) /DA (/Helv 12 Tf 0 g) /StructParent 1 >>",
          "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field) /V (Value SECRETX1) /Rect [60 380 300 400] /P 3 0 R >>",
          "<< /Type /StructTreeRoot /K [10 0 R] /ParentTree << /Nums [1 10 0 R] >> /ParentTreeNextKey 2 >>",
          "<< /S /Figure /P 9 0 R /Pg 3 0 R /Alt " + alt +
              " /ActualText (Actual SECRETX1) /K << /Type /OBJR /Obj 7 0 R >> >>",
      },
      "/Root 1 0 R");
}

// The same secret sits in page content, annotations, a field and the structure tree, and one mark
// drawn over the page area has to clear all of them. Three independent readers then look for it,
// since each one shows parts of the file that another may pass over.
TEST(RedactTools, NothingUnderAMarkIsLeftInTheSavedFile) {
  TempDir dir;
  const cos::SharedBuffer pdf = secrets_pdf();
  write_file(dir / "in.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  const std::string before =
      peer({"qpdf", "--qdf", "--object-streams=disable", "--decode-level=all", (dir / "in.pdf").string(), "-"});
  // Shows that this way of reading does expose the secret inside the form, so its absence from the
  // same dump of the saved file means something.
  ASSERT_NE(before.find("(Form says SECRETX1 too)"), std::string::npos) << before;
  // Counted from the top, 230 to 420 is 372 to 562 from the bottom of the page. That covers the
  // form at 500 to 560, the comment at 420 to 450 and the field at 380 to 400, while "Kept words"
  // at 700 lies above it.
  write_file(dir / "steps.json", R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "in.pdf").string() +
                                     R"("}},
    {"tool": "redact_mark", "args": {"doc": 1, "page": 1, "rect": [50, 230, 400, 420]}},
    {"tool": "redact_apply", "args": {"doc": 1}},
    {"tool": "doc_save", "args": {"doc": 1, "path": ")" +
                                     (dir / "out.pdf").string() + R"("}}])");
  const auto run = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string out = (dir / "out.pdf").string();
  const std::string text = peer({"pdftotext", out, "-"});
  EXPECT_NE(text.find("Kept words"), std::string::npos) << text;
  // The secret as raw UTF-16BE bytes, a zero before each letter. The zero is added as a counted
  // string because a literal holding only a zero would be taken as empty.
  std::string wide;
  for (const char c : std::string("SECRETX1")) wide += std::string(1, '\0') + c;
  const std::map<std::string, std::string> readings = {
      {"pdftotext", text},
      {"mutool", peer({"mutool", "draw", "-F", "txt", out})},
      {"qpdf", peer({"qpdf", "--qdf", "--object-streams=disable", "--decode-level=all", out, "-"})},
  };
  for (const auto& [reader, reading] : readings) {
    // An opening parenthesis is how the note of a failed program begins. Without this check a
    // reader that did not run would pass the search below.
    EXPECT_FALSE(reading.starts_with("(")) << reader << " failed";
    EXPECT_EQ(reading.find("SECRETX1"), std::string::npos) << reader << ":\n" << reading;
  }
  // qpdf writes a UTF-16BE string as hexadecimal: each letter after a zero.
  std::string hex;
  for (const char c : std::string("SECRETX1")) hex += fmt::format("00{:02x}", c);
  const std::string& qdf = readings.at("qpdf");
  // The dump is lowered as a whole so that the case of the hexadecimal digits does not matter. The
  // unsigned char parameter is needed because tolower is undefined for negative values, which
  // bytes above 127 can become as plain char.
  std::string lower = qdf;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(lower.find(hex), std::string::npos) << qdf;
  EXPECT_EQ(qdf.find(wide), std::string::npos);
  // The figure's only content was a reference to the removed comment. If it stayed, the structure
  // tree would still lead to that object.
  EXPECT_EQ(qdf.find("/OBJR"), std::string::npos) << qdf;
  EXPECT_EQ(qpdf_check(dir / "out.pdf").has_value(), true);
}

// Goes from report to removal to a second report, then asks other programs, since a scan by the
// program itself would not notice a kind of information that it does not know.
TEST(RedactTools, SanitisingFromAScript) {
  TempDir dir;
  const cos::SharedBuffer pdf = engine::testing::hidden_pdf();
  write_file(dir / "hidden.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  const auto script = [&](const std::string& file, const std::string& steps) {
    write_file(dir / "steps.json",
               R"([{"tool": "doc_open", "args": {"path": ")" + (dir / file).string() + R"("}}, )" + steps + "]");
    return run_cli({"run", "--script", (dir / "steps.json").string()});
  };
  const auto save_to = [&](const std::string& file) {
    return R"({"tool": "doc_save", "args": {"doc": 1, "path": ")" + (dir / file).string() + R"("}})";
  };
  const auto reported = script("hidden.pdf", R"({"tool": "doc_hidden_info", "args": {"doc": 1}})");
  ASSERT_EQ(reported.code, 0) << reported.err;
  std::vector<std::string> counts;
  for (const char* id : {"metadata", "attachments", "comments", "form-fields", "hidden-text", "hidden-layers",
                         "bookmarks", "links-actions-scripts", "private-data"}) {
    // If a category is not in the report, this is npos, and the search for the count that starts
    // there finds nothing. The result is then "missing", so the comparison shows which category it
    // was.
    const auto at = reported.out.find(std::string(R"("category": ")") + id + "\"");
    const auto count = reported.out.find(R"("count": )", at);
    // The searched text is nine characters long, so the number begins at count + 9 and runs up to
    // the next comma, line break or brace.
    counts.push_back(at == std::string::npos
                         ? "missing"
                         : reported.out.substr(count + 9, reported.out.find_first_of(",\n}", count + 9) - count - 9));
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"3", "2", "1", "1", "10", "2", "1", "5", "1"})) << reported.out;

  const auto sanitised =
      script("hidden.pdf", R"({"tool": "doc_remove_hidden", "args": {"doc": 1}}, )" + save_to("clean.pdf"));
  ASSERT_EQ(sanitised.code, 0) << sanitised.err;
  EXPECT_NE(sanitised.out.find(R"("undo": "Sanitize document")"), std::string::npos) << sanitised.out;
  // The number removed equals the sum of the reported counts: 3 + 2 + 1 + 1 + 10 + 2 + 1 + 5 + 1 =
  // 26. A change to the generated file has to be carried into both places.
  EXPECT_NE(sanitised.out.find(R"("removed": 26)"), std::string::npos) << sanitised.out;
  const std::string clean = (dir / "clean.pdf").string();

  const auto again = script("clean.pdf", R"({"tool": "doc_hidden_info", "args": {"doc": 1}})");
  EXPECT_NE(again.out.find(R"("total": 0)"), std::string::npos) << again.out;
  EXPECT_EQ(peer({"pdfdetach", "-list", clean}), "0 embedded files\n");
  const std::string info = peer({"pdfinfo", clean});
  // Finding "Pages:" proves that pdfinfo ran and read the file, which gives the two absences below
  // their meaning. "Page Count" does the same for exiftool.
  EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
  EXPECT_EQ(info.find("Title:"), std::string::npos) << info;
  EXPECT_EQ(info.find("Author:"), std::string::npos) << info;
  // Has to be entirely empty, so a failed run, which returns a note, does not pass either.
  EXPECT_EQ(peer({"pdfinfo", "-meta", clean}), "");
  const std::string exif = peer({"exiftool", clean});
  EXPECT_NE(exif.find("Page Count"), std::string::npos) << exif;
  for (const char* word : {"Titleword", "Authorword", "Xmpword", "Author", "XMP"})
    EXPECT_EQ(exif.find(word), std::string::npos) << word << "\n" << exif;
  EXPECT_EQ(peer({"qpdf", "--show-object=trailer", clean}).find("/Info"), std::string::npos);
  const std::string text = peer({"pdftotext", clean, "-"});
  // Sanitising must not take away what a reader sees: the field is counted among the hidden
  // information, yet its value still has to show as text on the page.
  EXPECT_NE(text.find("Visible words"), std::string::npos) << text;
  EXPECT_NE(text.find("Fieldvalue"), std::string::npos) << text;
  const cos::SharedBuffer file = cos::testing::read_file(dir / "clean.pdf");
  const std::string bytes(file->begin(), file->end());
  std::size_t eofs = 0;
  for (std::size_t at = bytes.find("%%EOF"); at != std::string::npos; at = bytes.find("%%EOF", at + 1)) ++eofs;
  // Information that was removed would still stand in the earlier part of an incrementally saved
  // file, so a single end marker is required here too.
  EXPECT_EQ(eofs, 1u);
  const std::string qdf = peer({"qpdf", "--qdf", "--decode-level=all", clean, "-"});
  EXPECT_NE(qdf.find("Visible words"), std::string::npos);
  for (const char* word :
       {"Hiddenword", "Layerword", "Commentword", "linkword", "Xmpword", "Attachedword", "Titleword", "Authorword",
        "Chapterword", "openscript", "pagescript", "namescript", "outlinescript", "Privatebytes", "JavaScript"})
    EXPECT_EQ(qdf.find(word), std::string::npos) << word;

  // With one category named, only its five items go. The bookmark title must remain while the
  // script attached to the outline is removed, so the two categories may not be treated as one.
  const auto scripts_only = script(
      "hidden.pdf", R"({"tool": "doc_remove_hidden", "args": {"doc": 1, "categories": ["links-actions-scripts"]}}, )" +
                        save_to("no-scripts.pdf"));
  ASSERT_EQ(scripts_only.code, 0) << scripts_only.err;
  EXPECT_NE(scripts_only.out.find(R"("removed": 5)"), std::string::npos) << scripts_only.out;
  const std::string kept = peer({"qpdf", "--qdf", "--decode-level=all", (dir / "no-scripts.pdf").string(), "-"});
  EXPECT_NE(kept.find("Chapterword"), std::string::npos);
  for (const char* word : {"JavaScript", "openscript", "pagescript", "namescript", "outlinescript", "linkword"})
    EXPECT_EQ(kept.find(word), std::string::npos) << word;

  struct Refusal {
    std::string args;
    std::string err;
  };
  // An empty list is refused and not read as "everything", and an unknown name is quoted back. The
  // third row names a valid category, but the cleaned file has nothing left in it, which is an
  // error as well.
  const Refusal refusals[] = {
      {R"({"doc": 1, "categories": []})", "categories is empty"},
      {R"({"doc": 1, "categories": ["x"]})", R"(unknown category "x" (see doc_hidden_info))"},
      {R"({"doc": 1, "categories": ["bookmarks"]})", "there is no hidden information to remove"},
  };
  for (const Refusal& r : refusals) {
    const auto run = script("clean.pdf", R"({"tool": "doc_remove_hidden", "args": )" + r.args + "}");
    EXPECT_EQ(run.code, 1) << r.args;
    EXPECT_EQ(run.err, "tavrel-cli: step 2 (doc_remove_hidden): " + r.err + "\n");
  }
}

}  // namespace
}  // namespace tavrel::cli
