// Flattening through the engine: one undoable step under its label, and a
// Fill & Sign flattening where there is nothing to flatten leaves no step.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

#include "cos/document.h"
#include "engine_fixture.h"
#include "forms/listing.h"

namespace tavrel::engine {
namespace {

TEST(FlattenRows, CommentsGoIntoThePageAsOneStep) {
  Session session;
  const DocId id = *session.open("marked.pdf", std::nullopt, testing::marked_pdf(), std::nullopt);
  Document& doc = *session.get(id);

  // No Fill & Sign mark: nothing changes and no step is recorded.
  ASSERT_TRUE(session.apply(id, Edit::FlattenFillSign{}));
  EXPECT_TRUE(doc.editor->undo.empty());

  ASSERT_TRUE(session.apply(id, Edit::Flatten{true, false}));
  EXPECT_EQ(doc.editor->undo.back().label, "Flatten comments");
  std::vector<std::string> left;
  for (const Annotation& a : doc.info.annotations) left.push_back(a.subtype);
  EXPECT_TRUE(left.empty());
  EXPECT_EQ(session.features().annotations.links(doc.editor->graph).size(), 1u);

  ASSERT_TRUE(session.undo(id));
  EXPECT_FALSE(doc.info.annotations.empty());
}

// Notes without an appearance are drawn for the flattening; those drawn
// alike (a thread's replies) are drawn from one stream, each still under
// a name of its own, and the notes are not written again.
TEST(FlattenRows, NotesDrawnAlikeShareOneAppearance) {
  Session session;
  const DocId id =
      *session.open("replies.pdf", std::nullopt,
                    testing::pdf_of(
                        {
                            "<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R] >>",
                            "<< /Type /Annot /Subtype /Text /Rect [50 50 70 70] /Contents (First) >>",
                            "<< /Type /Annot /Subtype /Text /Rect [90 50 110 70] /Contents (Second) >>",
                            "<< /Type /Annot /Subtype /Text /Rect [130 50 150 70] /C [0 0 1] /Contents (Blue) >>",
                        },
                        "/Root 1 0 R"),
                    std::nullopt);
  ASSERT_TRUE(session.apply(id, Edit::Flatten{true, false}));
  const cos::Document& graph = session.get(id)->editor->graph;
  const cos::Dict& page = *graph.get(3)->dict_of();
  const cos::Dict& xobjects = *page.get("Resources")->as_dict()->get("XObject")->as_dict();
  std::vector<std::string> names;
  std::vector<std::uint32_t> streams;
  for (const auto& [name, value] : xobjects) {
    names.push_back(name);
    streams.push_back(value.as_ref()->num);
    EXPECT_TRUE(graph.get(*value.as_ref())->as_stream()) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"LVFl0", "LVFl1", "LVFl2"}));
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[0], streams[1]);
  EXPECT_NE(streams[0], streams[2]);
  EXPECT_FALSE(page.get("Annots"));
  // The notes leave the page: they are not stored again with the appearance
  // drawn for them.
  for (const std::uint32_t note : {4u, 5u, 6u}) EXPECT_FALSE(graph.is_edited(note)) << note;
}

// A page of thousands of notes (each with its pop-up) is read on several
// threads; the notes are drawn as one at a time would draw them, and once
// they have left the page none is held in memory any longer.
TEST(FlattenRows, ManyNotesLeaveNothingHeld) {
  constexpr std::uint32_t kNotes = 2100, kFirst = 4;
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
  std::string annots;
  for (std::uint32_t n = kFirst; n < kFirst + 2 * kNotes; ++n) annots += std::to_string(n) + " 0 R ";
  bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
  for (std::uint32_t i = 0; i < kNotes; ++i) {
    const std::uint32_t note = kFirst + 2 * i;
    bodies.push_back(
        fmt::format("<< /Type /Annot /Subtype /Text /Rect [{0} {0} {0} {0}] /C [{1} 1 0] /Contents "
                    "(note {2}) /Popup {3} 0 R >>",
                    20 + i % 500, i % 2, i, note + 1));
    bodies.push_back(fmt::format("<< /Type /Annot /Subtype /Popup /Rect [300 0 500 90] /Parent {} 0 R >>", note));
  }
  Session session;
  const DocId id = *session.open("notes.pdf", std::nullopt, testing::pdf_of(bodies, "/Root 1 0 R"), std::nullopt);
  ASSERT_TRUE(session.apply(id, Edit::Flatten{true, false}));
  const cos::Document& graph = session.get(id)->editor->graph;
  const cos::SharedObject page = graph.get(3);
  EXPECT_FALSE(page->dict_of()->get("Annots"));
  const cos::Dict& xobjects = *page->dict_of()->get("Resources")->as_dict()->get("XObject")->as_dict();
  ASSERT_EQ(xobjects.size(), kNotes);
  std::set<std::uint32_t> streams;
  for (const auto& [name, value] : xobjects) streams.insert(value.as_ref()->num);
  EXPECT_EQ(streams.size(), 2u);
  std::size_t held = 0;
  for (std::uint32_t n = kFirst; n < kFirst + 2 * kNotes; ++n) held += graph.held(n).has_value();
  EXPECT_EQ(held, 0u);
}

// An XFA form with one filled text field and its datasets.
cos::SharedBuffer xfa_form_pdf() {
  cos::testing::TestFile f;
  f.object(1,
           "<< /Type /Catalog /Pages 2 0 R /NeedsRendering false "
           "/AcroForm << /Fields [10 0 R] /XFA [(datasets) 20 0 R] >> >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R] >>");
  f.object(10,
           "<< /Type /Annot /Subtype /Widget /T (total) /FT /Tx /V (12) /Rect [100 680 200 700] /P 3 0 R "
           "/DA (/Helv 10 Tf 0 g) >>");
  f.stream(20, "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"/>");
  f.xref_table("/Size 21 /Root 1 0 R");
  return f.buffer();
}

// Once the fields are flattened the page is the form: its /XFA is gone and
// the datasets writer is not called to put data back, until undo brings the
// form back.
TEST(FlattenRows, FieldsLeaveNoXfaDataBehind) {
  auto writes = std::make_shared<int>(0);
  Features f = Features::defaults();
  f.xfa.template_of = [](const cos::Document&) -> std::expected<XfaTemplate, std::string> {
    return std::make_shared<int>(1);
  };
  f.xfa.has_scripts = [](const XfaTemplate&) { return true; };
  f.xfa.existing_layout = [](const cos::Document&) { return std::optional<XfaReport>(XfaReport{}); };
  f.xfa.write_datasets = [writes](cos::Document& graph, const std::optional<XfaTemplate>&, const std::vector<XfaDatum>&,
                                  LibraryRecord&) -> std::expected<std::vector<std::string>, std::string> {
    ++*writes;
    // As a real writer would: the datasets go into the form's /XFA.
    const forms::FormDict form = forms::acroform(graph);
    if (!form) return std::unexpected(std::string("no form"));
    const std::uint32_t at = graph.add(cos::Dict{});
    cos::Object catalog = *graph.get(graph.root()->num);
    cos::Dict* cat = catalog.as_dict_mut();
    cos::Dict acro = *form;
    acro.set("XFA", cos::Object(cos::Array{cos::Object(cos::PdfString("datasets")), cos::Object(cos::ObjRef{at, 0})}));
    cat->set("AcroForm", cos::Object(std::move(acro)));
    graph.set(graph.root()->num, graph.root()->gen, std::move(catalog));
    return std::vector<std::string>{};
  };
  Session session(std::move(f));
  const DocId id = *session.open("form.pdf", std::nullopt, xfa_form_pdf(), std::nullopt);
  Document& doc = *session.get(id);
  ASSERT_TRUE(doc.xfa_template);

  ASSERT_TRUE(session.apply(id, Edit::FillField{"total", FieldValue{FieldValue::Text{"13"}}}));
  const int before = *writes;
  EXPECT_GT(before, 0);

  ASSERT_TRUE(session.apply(id, Edit::Flatten{false, true}));
  EXPECT_EQ(*writes, before);
  EXPECT_FALSE(forms::acroform(doc.editor->graph)->get("XFA"));
  EXPECT_FALSE(doc.editor->graph.get(doc.editor->graph.root()->num)->dict_of()->get("NeedsRendering"));

  ASSERT_TRUE(session.undo(id));
  ASSERT_TRUE(session.apply(id, Edit::FillField{"total", FieldValue{FieldValue::Text{"14"}}}));
  EXPECT_GT(*writes, before);
}

}  // namespace
}  // namespace tavrel::engine
