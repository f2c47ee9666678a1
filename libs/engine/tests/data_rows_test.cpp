// Data files through the engine: an import is one undoable step and a file
// that fails leaves the document as it was; merging reads each file in turn
// and names the first that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/data_files.h"
#include "engine_fixture.h"
#include "refresh_check.h"

namespace tavrel::engine {
namespace {

TEST(DataRows, ImportIsOneUndoableStep) {
  auto probe = std::make_shared<testing::Probe>();
  Session session{testing::probed_features(probe)};
  const DocId id = *session.open("two.pdf", std::nullopt, testing::make_pdf(2), std::nullopt);
  Document& doc = *session.get(id);
  const auto comments = [&] { return doc.info.annotations.size(); };

  const std::string xfdf =
      "<xfdf><annots><square page=\"0\" rect=\"1,1,9,9\" name=\"a\"/><text page=\"1\" rect=\"1,1,9,9\" "
      "inreplyto=\"a\"><popup rect=\"1,1,90,90\"/></text></annots></xfdf>";
  ASSERT_TRUE(session.apply(id, Edit::ImportData{"d.xfdf", testing::bytes_of(xfdf)}));
  EXPECT_EQ(comments(), 2u);
  EXPECT_EQ(doc.editor->undo.size(), 1u);
  EXPECT_EQ(doc.editor->undo.back().label, "Import d.xfdf");

  // A failing file changes nothing, also when it fails after a comment was
  // placed: the second comment here names ten times ten... objects.
  const cos::Document before = doc.editor->graph.clone();
  std::string fdf =
      "%FDF-1.2\n1 0 obj\n<< /FDF << /Annots [<< /Subtype /Square /Rect [0 0 9 9] /Page 0 >> "
      "<< /Subtype /Square /Rect [0 0 9 9] /Page 0 /Fan 2 0 R >>] >> >>\nendobj\n";
  for (int level = 2; level < 12; ++level) {
    fdf += std::to_string(level) + " 0 obj\n[";
    for (int i = 0; i < 10; ++i) fdf += std::to_string(level + 1) + " 0 R ";
    fdf += "]\nendobj\n";
  }
  fdf += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  for (const std::string& file : {fdf, std::string(), std::string("<xfdf><annots/></xfdf>"), std::string("<xfdf>")}) {
    const auto failed = session.apply(id, Edit::ImportData{"bad", testing::bytes_of(file)});
    ASSERT_FALSE(failed) << file;
    EXPECT_EQ(failed.error().kind(), EditError::Kind::Data) << file;
  }
  EXPECT_EQ(session.apply(id, Edit::ImportData{"bad", testing::bytes_of("")}).error().display(),
            "this file isn't XFDF, FDF, XML or text form data");
  EXPECT_EQ(doc.editor->undo.size(), 1u);
  EXPECT_EQ(doc.editor->graph.modified_objects(), before.modified_objects());
  EXPECT_EQ(comments(), 2u);

  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(comments(), 0u);
}

// An import refreshes only comments and fields: what the document shows
// after it, and after undoing and redoing it, is what reading it all again
// shows.
TEST(DataRows, AnImportShowsWhatAFullRefreshShows) {
  Session session;
  // Two text fields, one in two widgets on two pages, and a link.
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 20 0 R] >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 30 0 R 21 0 R] >>");
  f.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [22 0 R] >>");
  f.object(10, "<< /Type /Annot /Subtype /Widget /T (a) /FT /Tx /Rect [300 680 400 700] /P 3 0 R >>");
  f.object(20, "<< /T (d) /FT /Tx /V (old) /Kids [21 0 R 22 0 R] >>");
  f.object(21, "<< /Type /Annot /Subtype /Widget /Parent 20 0 R /Rect [100 500 200 520] /P 3 0 R >>");
  f.object(22, "<< /Type /Annot /Subtype /Widget /Parent 20 0 R /Rect [100 500 200 520] /P 4 0 R >>");
  f.object(30, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] >>");
  f.xref_table("/Size 31 /Root 1 0 R");
  const DocId id = *session.open("form.pdf", std::nullopt, f.buffer(), std::nullopt);
  const std::string xfdf =
      "<xfdf><fields><field name=\"a\"><value>filled</value></field><field "
      "name=\"d\"><value>new</value></field></fields><annots><square page=\"0\" "
      "rect=\"1,1,9,9\" name=\"s\"/><text page=\"1\" rect=\"1,1,9,9\" inreplyto=\"s\"/></annots></xfdf>";
  testing::expect_scoped_refresh_is_full(session, id, Edit::ImportData{"d.xfdf", testing::bytes_of(xfdf)});
  const Document& doc = *session.get(id);
  const auto a = std::ranges::find_if(*doc.fields, [](const FormField& f) { return f.name == "a"; });
  ASSERT_NE(a, doc.fields->end());
  EXPECT_EQ(a->values, std::vector<std::string>{"filled"});
}

// The table, or "error: " and the message.
std::string merged(const std::vector<DataFile>& files) {
  auto table = merge_data_files(files);
  return table ? *table : "error: " + table.error();
}

TEST(DataRows, MergingDataFiles) {
  const auto file = [](std::string name, std::string_view bytes) {
    return DataFile{std::move(name), testing::bytes_of(bytes)};
  };
  const std::string ab =
      "<xfdf><fields><field name=\"A\"><value>1</value></field><field name=\"B\"><value>x</value><value>y</value>"
      "</field></fields></xfdf>";
  const std::string bc =
      "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [<< /T (B) /V (=1) >> << /T (C) /V (a\\rb) >>] >> >>\nendobj\n"
      "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  EXPECT_EQ(merged({file("ab.xfdf", ab), file("bc.fdf", bc), file("none.xfdf", "<xfdf/>")}),
            "A,B,C\n1,\"x, y\",\n,'=1,\"a\rb\"\n,,\n");
  EXPECT_EQ(merged({}), "\n");
  const std::string no_body = "%FDF-1.2\n1 0 obj\n<< /Other 1 >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  EXPECT_EQ(merged({file("ab.xfdf", ab), file("empty.fdf", no_body)}),
            std::string("error: empty.fdf: this file isn't XFDF, FDF, XML or text form data"));
  EXPECT_EQ(merged({file("d.csv", "A,B\n1,2\n")}),
            std::string("error: d.csv: this file isn't XFDF, FDF, XML or text form data"));

  // A filled form is found by its marker within the first 1024 bytes.
  const cos::SharedBuffer form = testing::form_pdf();
  const std::string pdf(form->begin(), form->end());
  EXPECT_EQ(merged({file("f.pdf", std::string(1023, ' ') + pdf)}), "a,b,d,orphan\n,,,Off\n");
  EXPECT_EQ(merged({file("f.pdf", std::string(1024, ' ') + pdf)}),
            "error: f.pdf: this file isn't XFDF, FDF, XML or text form data");
}

}  // namespace
}  // namespace tavrel::engine
