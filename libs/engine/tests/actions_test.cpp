#include "engine/actions.h"

#include <gtest/gtest.h>

namespace tavrel::engine::actions {
namespace {

TEST(ActionSteps, KnownIdsKeepTheirTextOnlyWhereTheKindTakesOne) {
  struct Case {
    std::string_view id;
    std::optional<StepKind> kind;
    std::string_view text;  // kept
  };
  const Case cases[] = {
      {"add_header", StepKind::AddHeader, "Draft"},
      {"add_footer", StepKind::AddFooter, "Draft"},
      {"add_watermark", StepKind::AddWatermark, "Draft"},
      {"set_title", StepKind::SetTitle, "Draft"},
      {"run_javascript", StepKind::RunJavascript, "Draft"},
      {"sanitize", StepKind::Sanitize, ""},
      {"recognize_text", StepKind::RecognizeText, ""},
      {"detect_form_fields", StepKind::DetectFormFields, ""},
      {"Add_Header", std::nullopt, ""},
      {" sanitize", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto step = Step::from_id(c.id, "Draft");
    ASSERT_EQ(step.has_value(), c.kind.has_value());
    if (!step) continue;
    EXPECT_EQ(step->kind, *c.kind);
    EXPECT_EQ(step->text, c.text);
    EXPECT_EQ(step->id(), c.id);
  }
}

TEST(ActionSteps, EveryKindReadsBackFromItsId) {
  for (int i = 0; i < 12; ++i) {
    const Step step{static_cast<StepKind>(i), {}};
    const auto again = Step::from_id(step.id(), "");
    ASSERT_TRUE(again.has_value()) << step.id();
    EXPECT_EQ(again->kind, step.kind);
  }
}

}  // namespace
}  // namespace tavrel::engine::actions
