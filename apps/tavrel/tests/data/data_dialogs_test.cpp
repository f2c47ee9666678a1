// The data exchange dialogs with pickers that answer at once: the filters
// and suggested names, the formats chosen names stand for, the refusal of a
// comments export in a table format, merging and its messages, an import
// dropped after the document changed, the office exports' seam, and the
// exported values of a filled form against qpdf's reading of it.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "app/tavrel_app.h"
#include "data/data_dialogs.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "peer_tools.h"
#include "recording_app.h"
#include "shell/desktop.h"
#include "test_file.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

using testing::read_all;
using testing::RecordingApp;
using testing::TempDir;

// One field `A` with the value 1. Merging n copies therefore gives a table with the header `A` and
// n rows of `1`, which the merge test compares byte for byte.
constexpr std::string_view kXfdf = "<xfdf><fields><field name=\"A\"><value>1</value></field></fields></xfdf>";

// Each entry of `answers` is the reply to one picker, given in order, and `asked` records what
// each picker was opened with. A test queues its replies before it opens the dialog, then runs
// `frames` so the app takes them in.
struct Data {
  ui::Harness h;
  RecordingApp app;
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  TempDir dir;

  Data() {
    testing::start_quickly(h, app);
    testing::answer_at_once(app.pickers, answers, asked);
  }
  // The logic steps that take the answers in.
  void frames() {
    // A merge opens two pickers in a row, first the data files and then the target, so one call
    // has to carry both answers through before a test looks at the result.
    for (int i = 0; i < 3; ++i) h.frame(app);
  }
  // Binary mode keeps the bytes exactly as given. The stream is a temporary that closes at the end
  // of its statement, so the file is complete before its path is returned.
  std::filesystem::path file(std::string_view name, std::string_view bytes) {
    const std::filesystem::path path = dir.path / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Opens the bytes straight in the session and adds the tab by hand, without a file picker. The
  // new tab becomes the active one, which is where the export and import dialogs find their
  // document.
  std::size_t open(std::string name, cos::SharedBuffer bytes) {
    const auto id = app.session.open(std::move(name), std::nullopt, std::move(bytes), std::nullopt);
    EXPECT_TRUE(id);
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    app.active = app.tabs.size() - 1;
    return *app.active;
  }
  // Needs an active tab. The document is looked up again on each call, so a test that calls it
  // after an edit sees the undo list as it is then.
  const engine::Document& doc() { return *app.session.get(app.tabs[*app.active].doc_id); }
};

// Keeps the order in which the filters were offered, so comparing with a list checks their order
// as well as their names.
std::vector<std::string> filter_names(const Ask& ask) {
  std::vector<std::string> names;
  for (const auto& f : ask.filters) names.push_back(f.name);
  return names;
}

TEST(DataNames, StemsExtensionsAndFormats) {
  // A trailing `.pdf` is removed repeatedly, so `a.pdf.pdf` becomes `a`. After an upper-case
  // `.PDF` is removed, a `.pdf` beneath it stays, and a mixed-case `.Pdf` counts as part of the
  // name.
  const std::pair<std::string_view, std::string_view> stems[] = {
      {"Invoice.pdf", "Invoice"}, {"Scan.Pdf", "Scan.Pdf"}, {"a.pdf.pdf", "a"}, {"b.PDF", "b"}, {"c.pdf.PDF", "c.pdf"}};
  for (const auto& [name, stem] : stems) EXPECT_EQ(data_files::stem(name), stem) << name;

  using F = xfdf::Format;
  // Case doesn't matter in the extension, and a missing or unknown one means XFDF. `/x/.csv` is a
  // name that begins with a dot, not an extension, and the dot in the directory of `/x.y/plain`
  // isn't looked at.
  const std::pair<std::string_view, F> formats[] = {
      {"/x/d.CSV", F::Csv}, {"/x/d", F::Xfdf},       {"/x/.csv", F::Xfdf},
      {"/x/..", F::Xfdf},   {"/x/a.b.fdf", F::Fdf},  {"/x/t.TSV", F::Text},
      {"/x/e.xml", F::Xml}, {"/x/odd.pdf", F::Xfdf}, {"/x.y/plain", F::Xfdf}};
  for (const auto& [path, format] : formats) EXPECT_EQ(data_files::format_of(path), format) << path;
}

TEST(DataExport, FiltersNamesAndTheRefusedCommentsTable) {
  Data d;
  d.open("Invoice.pdf", engine::testing::marked_pdf());
  // The first flag asks for comments and the second for form data, as the titles checked below
  // show. No answer is queued yet, so these first dialogs only record what they asked.
  data_files::export_dialog(d.app.room(), true, false);
  data_files::export_dialog(d.app.room(), false, true);
  ASSERT_EQ(d.asked.size(), 1u) << "one dialog at a time";
  d.frames();
  // The same call that was ignored above gets through now, because the frames have taken in the
  // first picker's answer.
  data_files::export_dialog(d.app.room(), false, true);
  ASSERT_EQ(d.asked.size(), 2u);
  EXPECT_EQ(d.asked[0].title, "Export comments");
  EXPECT_EQ(filter_names(d.asked[0]), (std::vector<std::string>{"XFDF", "FDF"}));
  EXPECT_EQ(d.asked[0].file_name, "Invoice.xfdf");
  EXPECT_EQ(d.asked[1].title, "Export form data");
  EXPECT_EQ(filter_names(d.asked[1]), (std::vector<std::string>{"XFDF", "FDF", "XML", "CSV", "Text"}));
  d.frames();

  // A comments table would hold none of the comments.
  const std::filesystem::path csv = d.dir.path / "c.csv";
  // A picker can return a name outside its filters, so the format has to be checked after the
  // choice. The refusal must also come before the target is created, which is why the test looks
  // for the file on disk.
  d.answers.push_back({csv});
  data_files::export_dialog(d.app.room(), true, false);
  d.frames();
  EXPECT_EQ(d.app.status, "Comments can be exported as XFDF or FDF only");
  EXPECT_FALSE(std::filesystem::exists(csv));

  // A name without an extension is written as XFDF at exactly the chosen path; no extension is
  // added to it.
  const std::filesystem::path plain = d.dir.path / "comments";
  d.answers.push_back({plain});
  data_files::export_dialog(d.app.room(), true, false);
  d.frames();
  EXPECT_EQ(d.app.status, "Exported to " + plain.string());
  EXPECT_NE(read_all(plain).find("<xfdf"), std::string::npos);

  // The mixed-case ending isn't stripped from the stem, so the suggested name keeps it and puts
  // `.xfdf` behind it. Opening this document also makes it the one exported.
  d.open("Scan.Pdf", engine::testing::make_pdf());
  data_files::export_dialog(d.app.room(), true, false);
  EXPECT_EQ(d.asked.back().file_name, "Scan.Pdf.xfdf");
  d.frames();
}

TEST(DataExport, NothingWithoutADocument) {
  Data d;
  // With no active tab both calls return without opening a picker, so nothing is recorded in
  // `asked`.
  data_files::export_dialog(d.app.room(), true, false);
  data_files::export_office(d.app.room(), 0);
  EXPECT_TRUE(d.asked.empty());
}

TEST(DataMerge, MergesReportsTheCountAndStopsAtAnUnreadableFile) {
  Data d;
  const auto a = d.file("a.xfdf", kXfdf);
  const auto b = d.file("b.xfdf", kXfdf);
  const auto c = d.file("c.xfdf", kXfdf);
  const std::filesystem::path one = d.dir.path / "one.csv";
  const std::filesystem::path three = d.dir.path / "three.csv";

  // No document is needed.
  d.answers = {{a}, {one}};
  // The first queued answer goes to the picker for the data files and the second to the one for
  // the report.
  data_files::merge_dialog(d.app.room());
  d.frames();
  EXPECT_EQ(d.asked[0].title, "Select data files to merge");
  EXPECT_EQ(d.asked[0].kind, AskKind::OpenMany);
  EXPECT_EQ(d.asked[1].file_name, "report.csv");
  EXPECT_EQ(d.app.status, "Merged 1 file into " + one.string());
  EXPECT_EQ(read_all(one), "A\n1\n");

  d.answers = {{a, b, c}, {three}};
  data_files::merge_dialog(d.app.room());
  d.frames();
  EXPECT_EQ(d.app.status, "Merged 3 files into " + three.string());
  // The three files share the field name, so the table has a single column and one row for each
  // file, repeated rows included.
  EXPECT_EQ(read_all(three), "A\n1\n1\n1\n");

  const std::filesystem::path never = d.dir.path / "never.csv";
  // Cleared so that the count below covers this merge's pickers alone.
  d.asked.clear();
  // `b.fdf` is never created. It stands between two readable files, so the test shows that one
  // failure ends the whole merge, not just that file's row.
  d.answers = {{a, d.dir.path / "b.fdf", c}, {never}};
  data_files::merge_dialog(d.app.room());
  d.frames();
  ASSERT_TRUE(d.app.status);
  EXPECT_TRUE(d.app.status->starts_with("Couldn't read b.fdf: ")) << *d.app.status;
  // The failure comes before the target is asked for. The second answer stays in the queue until
  // the next assignment replaces it.
  EXPECT_EQ(d.asked.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(never));

  // A file that is not form data: the engine's words.
  d.answers = {{d.file("n.fdf", "nothing")}};
  data_files::merge_dialog(d.app.room());
  d.frames();
  // This file could be read but not understood, so the message is its name followed by the reason,
  // without the "Couldn't read" used for a file that can't be opened.
  EXPECT_EQ(d.app.status, "n.fdf: this file isn't XFDF, FDF, XML or text form data");
}

TEST(DataImport, ImportsIntoTheUnchangedDocumentOnly) {
  Data d;
  d.open("form.pdf", engine::testing::form_pdf());
  // The form's field is the lower-case `a`, so this test has its own data instead of `kXfdf`,
  // whose field is `A`.
  const auto data = d.file("a.xfdf", "<xfdf><fields><field name=\"a\"><value>hello</value></field></fields></xfdf>");
  d.answers = {{data}};
  data_files::import_dialog(d.app.room());
  EXPECT_EQ(d.asked[0].title, "Import data");
  d.frames();
  // Must stop the test here when it fails, as `back()` on an empty list is undefined.
  ASSERT_FALSE(d.doc().editor->undo.empty());
  EXPECT_EQ(d.doc().editor->undo.back().label, "Import a.xfdf");

  // Another edit lands while the dialog is open: nothing is imported.
  const std::size_t steps = d.doc().editor->undo.size();
  // Replaces the way a picker is run: the page is rotated first and the picker's own body answers
  // afterwards. The edit thus falls between the opening of the dialog and the arrival of its
  // answer.
  d.app.pickers.start = [&](std::function<void()> body) {
    d.app.apply_edit(engine::Edit::RotatePages{{0}, 90});
    body();
    return true;
  };
  d.answers = {{data}};
  data_files::import_dialog(d.app.room());
  d.frames();
  EXPECT_EQ(d.app.status, "The document changed while you were choosing a file, so nothing was changed.");
  // The one new step is the rotation. The label check below confirms that no import took its
  // place.
  EXPECT_EQ(d.doc().editor->undo.size(), steps + 1);
  EXPECT_EQ(d.doc().editor->undo.back().label.find("Import"), std::string::npos);
}

TEST(DataOffice, WaitsForItsExporterAndWritesWhatItMakes) {
  Data d;
  d.open("Invoice.pdf", engine::testing::make_pdf());
  // Format 0 is DOCX. Without an exporter in the room's state the command stops at a status
  // message and no picker opens.
  data_files::export_office(d.app.room(), 0);
  EXPECT_EQ(d.app.status, "`export.docx` is not available yet");
  EXPECT_TRUE(d.asked.empty());

  d.app.room().state<data_files::Exports>().office_exporter =
      [](const engine::Document&, std::uint8_t format) -> std::expected<std::string, std::string> {
    return "made " + std::to_string(format);
  };
  const std::filesystem::path out = d.dir.path / "x.html";
  d.answers = {{out}};
  data_files::export_office(d.app.room(), 1);
  d.frames();
  ASSERT_EQ(d.asked.size(), 1u);
  EXPECT_EQ(d.asked[0].file_name, "Invoice.html");
  EXPECT_EQ(filter_names(d.asked[0]), std::vector<std::string>{"HTML"});
  EXPECT_EQ(d.app.status, "Exported to " + out.string());
  EXPECT_EQ(read_all(out), "made 1");
}

TEST(DataOffice, TheWindowExportsThroughTheEngine) {
  ui::Harness harness;
  ui::MemoryStorage storage;
  ui::CreationContext cc{harness.ctx(), storage};
  auto made = create_app(cc);
  ASSERT_TRUE(made.has_value());
  // The cast to a reference throws when `create_app` returns another type, so a mismatch fails the
  // test at once.
  auto& app = dynamic_cast<TavrelApp&>(**made);
  const auto& exporter = app.room().state<data_files::Exports>().office_exporter;
  ASSERT_TRUE(exporter);
  // The doubled ending reaches the HTML title as plain `Invoice`, so the stem rule is checked
  // through the real exporter too.
  const auto id = app.session.open("Invoice.pdf.pdf", std::nullopt, engine::testing::make_pdf(), std::nullopt);
  ASSERT_TRUE(id);
  const engine::Document& doc = *app.session.get(*id);
  const auto docx = exporter(doc, 0);
  ASSERT_TRUE(docx);
  // A DOCX file is a ZIP package, and these four bytes open a ZIP entry. Entry names are stored
  // uncompressed, so the main part's name can be found by a plain search.
  EXPECT_TRUE(docx->starts_with("PK\x03\x04"));
  EXPECT_NE(docx->find("word/document.xml"), std::string::npos);
  const auto html = exporter(doc, 1);
  ASSERT_TRUE(html);
  EXPECT_NE(html->find("<title>Invoice</title>"), std::string::npos) << *html;
  const auto rtf = exporter(doc, 2);
  ASSERT_TRUE(rtf);
  EXPECT_TRUE(rtf->starts_with("{\\rtf1\\ansi")) << *rtf;
}

// A form of two filled text fields, made with the object writer.
cos::SharedBuffer filled_form() {
  // Each field is merged with its widget in one object, so objects 10 and 11 are listed both in
  // the form's `/Fields` and in the page's `/Annots`. `/Size` is 12, one more than the highest
  // object number.
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R] >>");
  f.object(10, "<< /Type /Annot /Subtype /Widget /T (name) /FT /Tx /V (Alice) /Rect [100 680 200 700] /P 3 0 R >>");
  f.object(11, "<< /Type /Annot /Subtype /Widget /T (city) /FT /Tx /V (Oslo) /Rect [100 640 200 660] /P 3 0 R >>");
  f.xref_table("/Size 12 /Root 1 0 R");
  return f.buffer();
}

TEST(DataExport, ExportedValuesMatchQpdfsReadingOfTheForm) {
  Data d;
  const cos::SharedBuffer form = filled_form();
  const std::filesystem::path pdf = d.dir.path / "form.pdf";
  // The temporary stream closes at the end of this statement, so the file is complete when qpdf
  // reads it.
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(form->data()), static_cast<std::streamsize>(form->size()));
  const auto qpdf = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", "--json-key=acroform", pdf.string()}));
  ASSERT_TRUE(qpdf);
  const json::Array* fields = (*qpdf)["acroform"]["fields"].as_array();
  ASSERT_NE(fields, nullptr);
  // Without this count an empty list would skip the loop below and the test would pass without
  // comparing anything.
  ASSERT_EQ(fields->size(), 2u);

  d.open("form.pdf", form);
  const std::filesystem::path xfdf = d.dir.path / "values.xfdf";
  const std::filesystem::path csv = d.dir.path / "values.csv";
  d.answers = {{xfdf}};
  data_files::export_dialog(d.app.room(), false, true);
  d.frames();
  d.answers = {{csv}};
  data_files::export_dialog(d.app.room(), false, true);
  d.frames();
  const std::string xfdf_text = read_all(xfdf);
  const std::string csv_text = read_all(csv);
  for (const json::Value& field : *fields) {
    // qpdf writes text strings as "u:" and the text.
    const auto text = [](const json::Value& v) {
      const std::string s = *v.as_string();
      return s.starts_with("u:") ? s.substr(2) : s;
    };
    const std::string name = text(field["fullname"]);
    const std::string value = text(field["value"]);
    // An empty value would be found in any text, which would make the CSV search below
    // meaningless.
    ASSERT_FALSE(value.empty());
    // XFDF is matched as a whole element, which ties the value to its field. The names and values
    // hold no markup characters, so they can be compared without escaping.
    EXPECT_NE(xfdf_text.find("<field name=\"" + name + "\"><value>" + value + "</value></field>"), std::string::npos)
        << xfdf_text;
    EXPECT_NE(csv_text.find(name), std::string::npos) << csv_text;
    EXPECT_NE(csv_text.find(value), std::string::npos) << csv_text;
  }
}

}  // namespace
}  // namespace tavrel::desktop
