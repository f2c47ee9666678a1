// One JSON value of a filling request as the value a field takes.
#include <gtest/gtest.h>

#include "forms/fill.h"
#include "json/read.h"

namespace tavrel::forms {
namespace {

// The kind of the field and the JSON type together choose the value. Cases with the same JSON
// under different kinds show where the kind matters.
TEST(ValueFor, ByKindAndJsonType) {
  // The shared refusal for a JSON type the field can't take. In the cases, nullptr stands for it.
  const std::string use =
      "use a string (text, radio option, choice), true/false (check box) or an array (multi-select list)";
  struct Case {
    FieldKind kind;
    const char* json;
    const char* result;  // the value's debug form, or the refusal after "f: "
  };
  // true becomes a Check for a check box but the text "true" elsewhere. null is accepted by a
  // radio field alone, where it means no option. An empty string clears a combo box, giving an
  // empty choice and not one that holds "". Numbers become text in their shortest form, so 1.0
  // gives "1". One entry that is no string refuses the whole list.
  const Case cases[] = {
      {FieldKind::CheckBox, "true", "Check(true)"},
      {FieldKind::CheckBox, "false", "Check(false)"},
      {FieldKind::CheckBox, "1", "Text(\"1\")"},
      {FieldKind::CheckBox, "\"x\"", "Text(\"x\")"},
      {FieldKind::CheckBox, "null", nullptr},
      {FieldKind::CheckBox, "[\"a\"]", nullptr},
      {FieldKind::Radio, "null", "Radio(None)"},
      {FieldKind::Radio, "true", "Text(\"true\")"},
      {FieldKind::Radio, "2.5", "Text(\"2.5\")"},
      {FieldKind::Radio, "\"b\"", "Radio(Some(\"b\"))"},
      {FieldKind::Radio, "{}", nullptr},
      {FieldKind::Combo, "\"\"", "Choice([])"},
      {FieldKind::Combo, "\"a\"", "Choice([\"a\"])"},
      {FieldKind::Combo, "false", "Text(\"false\")"},
      {FieldKind::Combo, "null", nullptr},
      {FieldKind::List, "[\"a\", \"b\"]", "Choice([\"a\", \"b\"])"},
      {FieldKind::List, "[]", "Choice([])"},
      {FieldKind::List, "[\"a\", 1]", "list values must be strings"},
      {FieldKind::Text, "1", "Text(\"1\")"},
      {FieldKind::Text, "1.0", "Text(\"1\")"},
      {FieldKind::Text, "-0.1", "Text(\"-0.1\")"},
      {FieldKind::Text, "1e300", "Text(\"1e300\")"},
      {FieldKind::Text, "true", "Text(\"true\")"},
      {FieldKind::Text, "[\"a\"]", nullptr},
      {FieldKind::Signature, "\"x\"", "Text(\"x\")"},
      {FieldKind::PushButton, "null", nullptr},
  };
  for (const Case& c : cases) {
    // Name and kind are all that is set: the kind decides the value, and the name is used for the
    // prefix of a refusal.
    Field field;
    field.name = "f";
    field.kind = c.kind;
    const auto value = json::parse(c.json);
    ASSERT_TRUE(value) << c.json;
    const auto got = value_for(field, *value);
    // A case marked nullptr that is accepted by mistake still fails, since no debug form equals
    // the refusal text.
    const std::string expected = c.result ? c.result : use;
    if (got)
      EXPECT_EQ(got->debug(), expected) << c.json;
    else
      EXPECT_EQ(got.error().display(), "f: " + expected) << c.json;
  }
}

}  // namespace
}  // namespace tavrel::forms
