// The accessibility fixes as the engine builds them: where the title comes
// from, the trimmed language, every page's tab order, and the refusals.
#include <gtest/gtest.h>

#include <any>

#include "engine_fixture.h"
#include "forms/tab_order.h"

namespace tavrel::engine {
namespace {

using testing::make_pdf;

// A given title wins and is trimmed. An absent or blank value falls back to the stored Title,
// which keeps its spaces, and a blank stored Title to the file name. The last three rows fix how
// the name loses its ending: "notes.PDF.pdf" drops both, "a.pdf.pdf.PDF" only the upper-case one,
// so the lower-case ending is tried first; the mixed-case ".Pdf" stays.
TEST(AccessibilityFix, TheTitleAndItsSources) {
  const struct {
    const char* name;
    const char* info;  // entries of the Info dictionary
    std::optional<std::string> value;
    const char* title;
  } cases[] = {
      {"report.pdf", "/Title (Old)", "  Given\t", "Given"},
      {"report.pdf", "/Title (  Kept  )", std::nullopt, "  Kept  "},
      {"report.pdf", "/Title (  Kept  )", "   ", "  Kept  "},
      {"Report.pdf", "/Title (   )", std::nullopt, "Report"},
      {"notes.PDF.pdf", "", std::nullopt, "notes"},
      {"a.pdf.pdf.PDF", "", std::nullopt, "a.pdf.pdf"},
      {"a.Pdf", "", std::nullopt, "a.Pdf"},
  };
  Session session;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = session.open(c.name, std::nullopt, make_pdf(1, c.info), std::nullopt);
    ASSERT_TRUE(id);
    auto fix = session.get(*id)->accessibility_fix(a11y::Rule::Title, c.value);
    ASSERT_TRUE(fix) << fix.error();
    const auto* batch = fix->as<Edit::Batch>();
    // The size is checked with the pointer because the lines below index both edits, the Info
    // entry first and the view second.
    ASSERT_TRUE(batch && batch->edits.size() == 2);
    EXPECT_EQ(fix->label(), "Set document title");
    EXPECT_EQ(batch->edits[0].as<Edit::SetInfo>()->key, "Title");
    EXPECT_EQ(batch->edits[0].as<Edit::SetInfo>()->value, c.title);
    // The view travels in a std::any; the pointer form of any_cast gives null for another type
    // instead of throwing.
    const auto* view = std::any_cast<organize::view::InitialView>(&batch->edits[1].as<Edit::SetInitialView>()->view);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->display_title);
  }
}

TEST(AccessibilityFix, LanguageTabOrderAndRefusals) {
  Session session;
  auto id = session.open("three.pdf", std::nullopt, make_pdf(3), std::nullopt);
  ASSERT_TRUE(id);
  // A reference to the session's own document, so the checks after apply see the edited one.
  const Document& doc = *session.get(*id);
  auto language = doc.accessibility_fix(a11y::Rule::PrimaryLanguage, " de-CH ");
  ASSERT_TRUE(language);
  const auto* view = std::any_cast<organize::view::InitialView>(&language->as<Edit::SetInitialView>()->view);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->language, "de-CH");
  const std::optional<std::string_view> blanks[] = {std::nullopt, "  "};
  for (const auto& blank : blanks)
    EXPECT_EQ(doc.accessibility_fix(a11y::Rule::PrimaryLanguage, blank).error(),
              "give the document language (for example en-US)");

  // Tab order takes no value: the text passed in changes nothing, and three pages give the indexes
  // 0, 1 and 2.
  auto tabs = doc.accessibility_fix(a11y::Rule::TabOrder, "ignored");
  ASSERT_TRUE(tabs);
  EXPECT_EQ(tabs->as<Edit::SetTabOrder>()->pages, (std::vector<PageIndex>{0, 1, 2}));
  EXPECT_EQ(tabs->as<Edit::SetTabOrder>()->order, static_cast<std::uint8_t>(forms::TabOrder::Structure));
  // The edit is moved into the session, so the checks on its pages and order have to come before
  // this.
  ASSERT_TRUE(session.apply(*id, std::move(*tabs)));

  EXPECT_EQ(doc.accessibility_fix(a11y::Rule::Bookmarks, std::nullopt).error(), "\"Bookmarks\" has no automatic fix");
  EXPECT_EQ(doc.accessibility_fix(a11y::Rule::TaggedPdf, std::nullopt).error(), "\"Tagged PDF\" has no automatic fix");
}

}  // namespace
}  // namespace tavrel::engine
