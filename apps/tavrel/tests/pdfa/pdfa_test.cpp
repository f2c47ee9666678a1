// The PDF/A dialog: the lines it writes for a declaration and for each
// issue, the verdict dropped with a change of level, and verifying and
// converting a document through its buttons.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/tavrel_app.h"
#include "engine_fixture.h"
#include "pdfa/pdfa_state.h"
#include "preflight/preflight.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using pdfa_ui::PdfaIssue;

// Pure text helpers, tried without a window; page numbers and levels go in as indices from 0 and
// come out as people read them.
TEST(PdfaLines, DeclarationIssuesAndOutcome) {
  const struct {
    // The pair is part and conformance letter. The letter goes in as a capital and is shown small:
    // {3, "B"} gives "PDF/A-3b". Without a declaration there is no text at all, rather than an
    // empty one.
    std::optional<std::pair<std::uint8_t, std::string>> declared;
    std::optional<std::string> shown;
  } declarations[] = {
      {std::pair<std::uint8_t, std::string>{3, "B"}, "PDF/A-3b"},
      {std::pair<std::uint8_t, std::string>{3, "U"}, "PDF/A-3u"},
      {std::pair<std::uint8_t, std::string>{2, "B"}, "PDF/A-2b"},
      {std::nullopt, std::nullopt},
  };
  for (const auto& d : declarations) {
    preflight::Declared declared;
    declared.pdfa = d.declared;
    EXPECT_EQ(pdfa_ui::declared_text(declared), d.shown);
  }

  // The page counts from 0, so page 0 reads "page 1"; an issue without a page gets no suffix. The
  // last member says whether converting can fix it: false adds "not fixable here" to the clause
  // line, true adds nothing.
  const PdfaIssue first_page{0, "Fonts must be embedded", "6.2.11.4", false};
  const PdfaIssue no_page{std::nullopt, "The document has no XMP metadata", "6.6.2.1", true};
  EXPECT_EQ(pdfa_ui::issue_line(first_page), "Fonts must be embedded (page 1)");
  EXPECT_EQ(pdfa_ui::issue_line(no_page), "The document has no XMP metadata");
  EXPECT_EQ(pdfa_ui::clause_line(first_page), "ISO 19005 6.2.11.4  · not fixable here");
  EXPECT_EQ(pdfa_ui::clause_line(no_page), "ISO 19005 6.6.2.1");

  using Report = std::optional<std::vector<PdfaIssue>>;
  const struct {
    Report remaining;
    // An index, not a PDF/A part: 0 reads as PDF/A-2b and 1 as PDF/A-3b.
    std::uint8_t level;
    std::string_view message;
  } outcomes[] = {
      {std::vector<PdfaIssue>{}, 0, "The document now conforms to PDF/A-2b; save it to keep the changes"},
      {std::vector<PdfaIssue>{}, 1, "The document now conforms to PDF/A-3b; save it to keep the changes"},
      {std::vector<PdfaIssue>{first_page}, 0, "Fixed what could be fixed; 1 problem remains"},
      {std::vector<PdfaIssue>{first_page, no_page}, 0, "Fixed what could be fixed; 2 problems remain"},
  };
  for (const auto& o : outcomes) EXPECT_EQ(pdfa_ui::converted_message(o.remaining, o.level), o.message);
}

// A fresh state stands at level 0, so choosing 0 changes nothing and the verdict stays. Going to 1
// drops it, and coming back to 0 finds nothing: verdicts are not kept per level.
TEST(PdfaState, AnotherLevelDropsTheVerdictForGood) {
  pdfa_ui::PdfaState state;
  state.result = std::vector<PdfaIssue>{{std::nullopt, "m", "6.1", true}};
  state.choose(0);
  EXPECT_TRUE(state.result);
  state.choose(1);
  EXPECT_FALSE(state.result);
  state.choose(0);
  EXPECT_FALSE(state.result);
}

// One page, declaring PDF/A-3b in its metadata, with two output intents
// naming no profile.
cos::SharedBuffer declared_3b() {
  // Held in a string of its own because the stream's /Length below must equal its size in bytes.
  const std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"3\" "
      "pdfaid:conformance=\"B\"/></rdf:RDF></x:xmpmeta>";
  // The objects refer to each other by their place in this list: catalog 1, page tree 2, page 3,
  // metadata 4. Moving one means renumbering the references.
  return engine::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
       "/OutputConditionIdentifier (sRGB) >> << /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier "
       "(FOGRA39) >>] >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
       "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(packet.size()) + " >>\nstream\n" + packet +
           "\nendstream"},
      "/Root 1 0 R");
}

struct Window : testing::AppFrames<testing::RecordingApp> {
  bool shows(std::string_view text) const {
    // Compares the whole text of a painted shape, so part of a longer line doesn't count. It sees
    // what the last frame drew; draw again after changing state.
    return std::ranges::any_of(h.shapes(), [&](const ui::PaintedShape& s) {
      return s.kind == ui::PaintedShape::Kind::Text && s.text == text;
    });
  }
  void open_dialog(cos::SharedBuffer bytes) {
    testing::open_tab(app, "Report.pdf", std::move(bytes));
    // The qualified call runs TavrelApp's own execute, past any override in RecordingApp. A failed
    // ASSERT leaves this helper only; the calling test goes on.
    ASSERT_EQ(app.TavrelApp::execute("standards.pdfa").kind, CommandOutcome::Kind::Ran);
    frames();
  }
};

TEST(PdfaDialog, ShowsTheDeclarationAndVerifiesAgainstTheChosenLevel) {
  Window w;
  // An empty list is a verdict too, "no problems", and differs from no result. Set before opening,
  // it shows that opening clears it.
  w.app.pdfa->result = std::vector<PdfaIssue>{};
  w.open_dialog(declared_3b());
  EXPECT_TRUE(w.shows("Declared conformance: PDF/A-3b"));
  EXPECT_TRUE(w.shows("Output intent: sRGB, FOGRA39"));
  // Opening forgets the last verification.
  EXPECT_TRUE(w.shows("Verify to see what the document needs."));
  // No level was chosen, so this verifies against index 0, PDF/A-2b.
  w.act("Verify", ui::AccessAction::Click);
  ASSERT_TRUE(w.app.pdfa->result);
  // PDF/A-2b: the metadata names part 3.
  EXPECT_TRUE(std::ranges::any_of(*w.app.pdfa->result, [](const PdfaIssue& i) {
    return i.message == "The metadata doesn't identify the file as PDF/A-2b";
  }));
  w.frames();
  EXPECT_FALSE(w.shows("Verify to see what the document needs."));
  // Another level drops the list until verified again.
  w.app.pdfa->choose(1);
  w.frames();
  EXPECT_TRUE(w.shows("Verify to see what the document needs."));
}

TEST(PdfaDialog, SaveAsPdfaIsOneStepAndSaysWhatRemains) {
  Window w;
  w.open_dialog(engine::testing::make_pdf(1, "/Title (Report)"));
  w.act("Verify", ui::AccessAction::Click);
  ASSERT_TRUE(w.app.pdfa->result);
  // With no problem found beforehand, the conversion below would prove nothing.
  ASSERT_FALSE(w.app.pdfa->result->empty());
  w.act("Save as PDF/A", ui::AccessAction::Click);
  engine::Document& doc = *w.app.session.get(w.app.tabs[0].doc_id);
  ASSERT_EQ(doc.editor->undo.size(), 1U);
  EXPECT_EQ(doc.editor->undo.back().label, "Save as PDF/A-2b");
  ASSERT_TRUE(w.app.pdfa->result);
  // The expected message is built from the remaining issues, so the test holds however many the
  // conversion leaves.
  EXPECT_EQ(w.app.status, pdfa_ui::converted_message(w.app.pdfa->result, 0));
  // What the panel lists is what the document still breaks.
  const auto again = doc.pdfa_verify(preflight::Level::A2b);
  // Verified afresh on the converted document; the number of issues is compared, not their
  // wording.
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), w.app.pdfa->result->size());
}

}  // namespace
}  // namespace tavrel::desktop
