// The inspector's Fields page: its order and keys, the value and tooltip
// texts, and the page on the headless harness with and without preparation.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/session.h"
#include "engine_fixture.h"
#include "forms/fields/fields_page.h"
#include "ui/harness.h"
#include "ui/theme.h"

namespace tavrel::desktop {
namespace {

using forms_ui::FieldRow;

inspect::Field listed(std::string name, std::optional<std::uint64_t> page,
                      inspect::FieldKind kind = inspect::FieldKind::Text) {
  inspect::Field f;
  f.name = std::move(name);
  f.page = page;
  f.kind = kind;
  // Without a page there is no place either, so the rectangle stays empty.
  if (page) f.rect = inspect::Rect{10, 20, 110, 40};
  return f;
}

// An engine field with one widget per (page, tab position), each at
// (10, 20, 110, 40).
engine::FormField engine_field(std::string name,
                               std::vector<std::pair<std::optional<std::size_t>, std::optional<std::size_t>>> widgets) {
  // The widgets keep the order they are given in, which matters: a row takes its page and its key
  // from the first one.
  engine::FormField f;
  f.name = std::move(name);
  for (const auto& [page, tab] : widgets) {
    engine::FormWidget w;
    w.page = page;
    w.tab = tab;
    w.rect = {10, 20, 110, 40};
    f.widgets.push_back(w);
  }
  return f;
}

// The overview and the engine's list disagree on purpose. "missing" is only in the overview,
// "bare" only in the engine's list, and "zip" and "sign" differ in page or kind, so the tests can
// tell which source a row follows.
struct Form {
  inspect::DocInfo overview;
  std::vector<engine::FormField> fields;
  Form() {
    overview.pages.resize(3);
    overview.pages[0].label = "1";
    overview.pages[1].label = "2";
    // The third page's label is not its number, so a row that shows "Page iii" must have used the
    // label.
    overview.pages[2].label = "iii";
    overview.fields = {listed("zip", 2),     listed("street", 0), listed("loose", std::nullopt),
                       listed("missing", 0), listed("city", 0),   listed("sign", 2, inspect::FieldKind::Signature)};
    // The pairs are page, counted from 0, and tab position. On the first page "city" has tab 1 and
    // "street" tab 3, the reverse of their order here; "zip" has a widget on each of two pages.
    fields = {engine_field("street", {{0, 3}}),      engine_field("city", {{0, 1}}),
              engine_field("zip", {{1, 7}, {2, 5}}), engine_field("loose", {{std::nullopt, std::nullopt}}),
              engine_field("sign", {{2, 4}}),        engine_field("bare", {})};
  }
};

std::vector<std::string> names_of(const std::vector<FieldRow>& rows) {
  std::vector<std::string> out;
  for (const FieldRow& r : rows) out.push_back(r.field.name);
  return out;
}

TEST(FieldsPanel, RowsGoByPageThenTabPosition) {
  Form form;
  // Index 5 is "bare", the field without widgets. The other fields keep the default kind.
  form.fields[5].kind = engine::FieldKind::Unknown;
  const std::vector<FieldRow> rows = forms_ui::field_rows(form.overview, form.fields);
  // The engine's fields, as `form_fields` lists them: "missing", which only
  // the overview read, is not one of them.
  EXPECT_EQ(names_of(rows), (std::vector<std::string>{"loose", "bare", "city", "street", "zip", "sign"}));
  EXPECT_EQ(rows[0].key, (FieldPick{"loose", 0})) << "unplaced: the first widget without a page";
  EXPECT_FALSE(rows[1].key) << "a field without widgets is not selectable";
  EXPECT_EQ(rows[4].key, (FieldPick{"zip", 0})) << "on the page of its first widget";
  EXPECT_FALSE(rows[0].page);
  EXPECT_EQ(rows[4].page, 1u);
  // The overview calls this field a signature, so Text can only have come from the engine's list.
  EXPECT_EQ(rows[5].field.kind, inspect::FieldKind::Text) << "the engine's kind";
  EXPECT_EQ(rows[1].field.kind, inspect::FieldKind::Unknown) << "a kind the engine could not name stays unnamed";
}

// Forms whose overview departs from the engine's list: widgets that their
// field's /Kids omit, radio buttons with names of their own under a group,
// an XFA form's signature field, and a widget whose /Parent is written in
// place. The rows are named and placed as `form_fields` lists them.
TEST(FieldsPanel, OddFormsAreListedAsTheEngineListsThem) {
  // Used by the cases with two annotations: they are objects 4 and 5, which is why these bodies
  // put their widgets there and the field at 6.
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >>";
  struct Case {
    const char* what;
    std::vector<std::string> bodies;  // objects 1 (the catalog), 2, 3 (the page) and on
    // The full names, with the parts joined by periods. Widgets of one full name share a row: the
    // two buttons "Group1" under the group "Group1" give a single "Group1.Group1".
    std::vector<std::string> names;
  };
  const std::string pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  const Case cases[] = {
      {"kids that omit the widgets",
       {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>", pages, page,
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /P 3 0 R /Rect [10 10 100 30] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /P 3 0 R /Rect [10 40 100 60] >>",
        "<< /T (Parent) /FT /Tx /Kids [] >>"},
       {"Parent"}},
      {"radio buttons named under their group",
       {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>", pages, page,
        "<< /Type /Annot /Subtype /Widget /T (Group1) /Parent 6 0 R /Rect [10 10 30 30] /AP << /N << /A 7 0 R "
        "/Off 7 0 R >> >> /AS /Off >>",
        "<< /Type /Annot /Subtype /Widget /T (Group1) /Parent 6 0 R /Rect [40 10 60 30] /AP << /N << /B 7 0 R "
        "/Off 7 0 R >> >> /AS /Off >>",
        "<< /T (Group1) /FT /Btn /Ff 49152 /V /Off /Kids [4 0 R 5 0 R] >>", "<< /Length 0 >>\nstream\n\nendstream"},
       {"Group1.Group1"}},
      {"an XFA form's signature field",
       {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /XFA 7 0 R >> >>", pages,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1[0]) /Parent 6 0 R /Rect [10 10 200 60] >>",
        "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>", "<< /T (form1[0]) /Kids [4 0 R] >>",
        "<< /Length 56 >>\nstream\n<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"></xdp:xdp>\nendstream"},
       {"form1[0].Signature1[0]"}},
      {"a signature widget the form's /Fields omits",
       {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>", pages,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /P 3 0 R /Rect [10 10 200 60] >>"},
       {"Signature1"}},
      {"a /Parent written in place",
       {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>", pages, page,
        "<< /Type /Annot /Subtype /Widget /Parent << /T (Inline) /FT /Tx >> /P 3 0 R /Rect [10 10 100 30] >>",
        "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"},
       {"Inline"}},
  };
  for (const Case& c : cases) {
    // A session of its own for each case, so no document is open beside the one being read.
    engine::Session session;
    const auto id =
        session.open("odd.pdf", std::nullopt, engine::testing::pdf_of(c.bodies, "/Root 1 0 R"), std::nullopt);
    ASSERT_TRUE(id) << c.what;
    const engine::Document& doc = *session.get(*id);
    ASSERT_TRUE(doc.fields) << c.what;
    const std::vector<FieldRow> rows = forms_ui::field_rows(doc.info, *doc.fields);
    EXPECT_EQ(names_of(rows), c.names) << c.what;
    // Being listed is not enough: the widget must also be placed, or the row would have no page to
    // show and no key to select it by.
    for (const FieldRow& row : rows) {
      EXPECT_EQ(row.page, 0u) << c.what << ": " << row.field.name << " is on page 1";
      EXPECT_TRUE(row.key) << c.what << ": " << row.field.name;
    }
  }
}

// The filled dynamic XFA form: its one AcroForm field's widget is on page 1,
// as qpdf places it.
TEST(FieldsPanel, TheFilledXfaFormsSignatureFieldIsOnPageOne) {
  // The file lies in a "findings" folder beside the corpus folder, hence the step up to the
  // parent.
  const std::filesystem::path path =
      std::filesystem::path(TAVREL_CORPUS_DIR).parent_path() / "findings" / "xfa-dynamic-form-filled.pdf";
  // A checkout without this file skips the test instead of failing it.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  std::ifstream in(path, std::ios::binary);
  // The stream buffer iterators copy the bytes as they are, white space included; reading with >>
  // would drop it and damage the PDF.
  const auto bytes =
      std::make_shared<const cos::Buffer>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  engine::Session session;
  const auto id = session.open("xfa.pdf", std::nullopt, bytes, std::nullopt);
  ASSERT_TRUE(id);
  const engine::Document& doc = *session.get(*id);
  ASSERT_TRUE(doc.fields);
  const std::vector<FieldRow> rows = forms_ui::field_rows(doc.info, *doc.fields);
  const auto it =
      std::ranges::find_if(rows, [](const FieldRow& r) { return r.field.name == "form1[0].SignatureField3[0]"; });
  ASSERT_NE(it, rows.end());
  EXPECT_EQ(it->page, 0u);
}

TEST(FieldsPanel, ValuesAreCutByCharactersAndTooltipsNameTheKind) {
  // Up to 18 characters are shown whole. At 19 the text is cut to 17 and an ellipsis, so the
  // result is 18 characters again.
  EXPECT_EQ(forms_ui::shown_value("123456789012345678"), "123456789012345678");
  EXPECT_EQ(forms_ui::shown_value("1234567890123456789"), "12345678901234567…");
  EXPECT_EQ(forms_ui::shown_value("ééééééééééééééééé"), "ééééééééééééééééé") << "17 two-byte characters";
  // A limit in bytes could cut inside a two-byte character. The result must be whole characters
  // before the ellipsis.
  EXPECT_EQ(forms_ui::shown_value("éééééééééééééééééé€"), "ééééééééééééééééé…");
  inspect::Field f = listed("street", 0);
  EXPECT_EQ(forms_ui::row_tooltip(f), "Text field");
  f.tooltip = "Street";
  EXPECT_EQ(forms_ui::row_tooltip(f), "Text field — Street");
  f.has_actions = true;
  EXPECT_EQ(forms_ui::row_tooltip(f), "Text field — Street\nHas JavaScript actions");
}

// Holds what the page reads and what it writes. The selection, navigation and edit stay in place
// between frames until a test resets them, so a test that expects none has to clear the old one
// first.
struct PageRun {
  ui::Harness h{{400, 800}};
  Form form;
  prepare::PrepareView selection;
  std::optional<panels::NavTarget> navigation;
  std::optional<engine::Edit> edit;
  std::optional<FieldPick> opened;
  bool preparing = true;

  void frame() {
    h.frame([&](ui::Ui& ui) {
      const forms_ui::FieldsPage page{form.overview, form.fields, preparing, selection, navigation, edit};
      // Assigned only when the page opens a field; a plain assignment would let the next frame
      // without one wipe the result.
      if (auto o = forms_ui::fields_page(ui, ui::Tokens::light(), page)) opened = o;
    });
  }
  const ui::AccessNode* node(std::string_view label) const {
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.label == label && n.role != ui::Role::Label) return &n;
    }
    return nullptr;
  }
  // Unlike node(), this also matches plain labels, so it suits headings and counts, which are no
  // controls.
  bool has_text(std::string_view label) const {
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.label == label) return true;
    }
    return false;
  }
  // A click on the row (or button) of that label, with modifiers.
  void click(std::string_view label, ui::Modifiers mods = {}, int times = 1) {
    const ui::AccessNode* n = node(label);
    ASSERT_TRUE(n) << label;
    // The bounds come from an earlier frame, so a test has to run frame() before its first click.
    ASSERT_TRUE(n->bounds) << label;
    // Copied before the loop, because the frames inside it rebuild the tree that the node belongs
    // to.
    const ui::Vec2 at = n->bounds->center();
    // Press and release go into frames of their own. No time is added between rounds, so two
    // rounds make a double click.
    for (int i = 0; i < times; ++i) {
      h.next_input().modifiers = mods;
      h.move_pointer(at);
      h.push(ui::event::PointerButton{at, ui::PointerButton::Primary, true, mods});
      frame();
      h.next_input().modifiers = mods;
      h.push(ui::event::PointerButton{at, ui::PointerButton::Primary, false, mods});
      frame();
    }
    // Lets the time for a double click run out, so that the next call counts as a new single
    // click.
    h.advance_time(1);
    frame();
  }
};

TEST(FieldsPanel, WithoutFieldsOnlyTheEmptyState) {
  PageRun run;
  run.form.overview.fields.clear();
  run.form.fields.clear();
  run.frame();
  EXPECT_TRUE(run.has_text("This document has no form fields."));
  EXPECT_FALSE(run.has_text("0 selected"));
  EXPECT_FALSE(run.opened);
}

TEST(FieldsPanel, OutsidePreparationRowsOnlyShowTheField) {
  PageRun run;
  // The page is the same but without selection, count and arrows. A click still goes to the field,
  // which is why navigation is checked below.
  run.preparing = false;
  run.frame();
  run.frame();
  EXPECT_TRUE(run.has_text("Unplaced"));
  EXPECT_TRUE(run.has_text("Page iii"));
  EXPECT_FALSE(run.has_text("0 selected"));
  EXPECT_FALSE(run.has_text("Tab order: move a field with its arrows."));
  EXPECT_FALSE(run.node("Later in tab order"));
  run.click("city");
  EXPECT_FALSE(run.selection.primary) << "clicks never select outside preparation";
  ASSERT_TRUE(run.navigation);
  // The target holds the page, counted from 0, and the widget's rectangle, so the view can show
  // the field itself and not just its page.
  const auto* shown = std::get_if<panels::NavTarget::PageRect>(&run.navigation->value);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->page, 0u);
  EXPECT_EQ(shown->rect, (std::array<float, 4>{10, 20, 110, 40}));
}

TEST(FieldsPanel, PreparingSelectsOpensAndMoves) {
  PageRun run;
  run.frame();
  run.frame();
  EXPECT_TRUE(run.has_text("Tab order: move a field with its arrows."));
  EXPECT_TRUE(run.has_text("0 selected"));
  ASSERT_TRUE(run.node("Properties…"));
  EXPECT_TRUE(run.node("Properties…")->disabled) << "nothing selected";

  run.click("city");
  // "city" and "street" are neighbours in the list, so the range from one to the other holds
  // exactly two fields.
  run.click("street", ui::Modifiers{.shift = true});
  EXPECT_TRUE(run.has_text("2 selected"));
  EXPECT_TRUE(run.node("city")->selected);
  run.click("zip");
  EXPECT_EQ(run.selection.primary, (FieldPick{"zip", 0})) << "a plain click replaces the selection";
  EXPECT_TRUE(run.selection.others.empty());
  // The first click adds "city" to "zip", and the second takes "zip", the primary field, out
  // again. "city" must remain selected in its place.
  run.click("city", ui::Modifiers{.ctrl = true, .command = true});
  run.click("zip", ui::Modifiers{.ctrl = true, .command = true});
  EXPECT_EQ(run.selection.names(), std::vector<std::string>{"city"}) << "Ctrl on a selected row removes it";

  // The earlier clicks left a target here. It has to be cleared, or the check below could not show
  // that "bare" sets none.
  run.navigation.reset();
  run.click("bare");
  EXPECT_EQ(run.selection.names(), std::vector<std::string>{"city"}) << "a row without a key selects nothing";
  EXPECT_FALSE(run.navigation) << "nor shows a place";

  run.click("Properties…");
  EXPECT_EQ(run.opened, (FieldPick{"city", 0}));
  // Cleared because "Properties…" has just set it; the double click must fill it anew.
  run.opened.reset();
  run.click("street", {}, 2);
  EXPECT_EQ(run.opened, (FieldPick{"street", 0})) << "a double click opens the row";
  EXPECT_EQ(run.selection.names(), std::vector<std::string>{"street"});

  // Each row with a page has its two arrows; the last drawn wins the slot.
  std::vector<const ui::AccessNode*> later;
  for (const ui::AccessNode& n : run.h.access_tree().nodes) {
    if (n.label == "Later in tab order") later.push_back(&n);
  }
  // One each for "city", "street", "zip" and "sign". "loose" and "bare" have no page, so there is
  // no tab order to move them in.
  EXPECT_EQ(later.size(), 4u) << "not on the unplaced rows";
  run.click("Later in tab order");
  ASSERT_TRUE(run.edit);
  const auto* move = run.edit->as<engine::Edit::MoveInTabOrder>();
  ASSERT_TRUE(move);
  // node() takes the first match, and "city" is the first row that has arrows. The move goes by
  // the arrow's row, not by the selection, which is "street" here.
  EXPECT_EQ(move->name, "city");
  EXPECT_TRUE(move->later);
  run.click("Earlier in tab order");
  // The second click replaces the edit in the slot, so this reads the new move and not the one
  // checked above.
  EXPECT_FALSE(run.edit->as<engine::Edit::MoveInTabOrder>()->later);
}

}  // namespace
}  // namespace tavrel::desktop
