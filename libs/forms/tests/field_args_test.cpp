// The structured arguments of a property change read from JSON: formats,
// validations, calculations and partial looks, with their defaults, caps and
// refusals.
#include <gtest/gtest.h>

#include "forms/fill.h"
#include "json/read.h"

namespace tavrel::forms {
namespace {

using F = af::Format;
using C = af::Calculate;
using author::LookPatch;

// The parse result is dereferenced unchecked, so every text passed in must be valid JSON. The
// refusals tested here are those of the argument readers and not of the parser.
json::Value js(std::string_view text) { return *json::parse(text); }

TEST(FieldArgs, Format) {
  struct Case {
    const char* json;
    // Either the format expected or the exact refusal text. The alternative a case holds decides
    // which branch of the loop checks it.
    std::variant<F, const char*> expected;
  };
  const char* const object_refusal = R"(format must be an object such as {"type": "number", "decimals": 2}, or "none")";
  // Number takes decimals, separator, negative style, currency and whether the currency comes
  // first, so currency_after true gives false there. Values too large are capped (300 to 255, 9 to
  // 4, 7 to 3), while -1, 2.5 and "3" fall back to the default of 2 decimals. A property of the
  // wrong JSON type counts as absent, but an empty string is kept, as the date pattern and the
  // mask show. Type names are case-sensitive, and a percent ignores the currency.
  const Case cases[] = {
      {R"("none")", F{F::None{}}},
      {R"({"type": "none"})", F{F::None{}}},
      {R"("None")", object_refusal},
      {"5", object_refusal},
      {R"({"type": "Number"})",
       "unknown format type \"Number\" (none, number, percent, date, time, zip, zip4, phone, ssn, mask)"},
      {"{}", "unknown format type \"\" (none, number, percent, date, time, zip, zip4, phone, ssn, mask)"},
      {R"({"type": "number"})", F{F::Number{2, 0, 0, "", true}}},
      {R"({"type": "number", "decimals": 300, "separator": 9, "negative": 7, "currency": "$"})",
       F{F::Number{255, 4, 3, "$", true}}},
      {R"({"type": "number", "decimals": -1, "currency_after": "yes"})", F{F::Number{2, 0, 0, "", true}}},
      {R"({"type": "number", "decimals": 2.5, "currency": "€", "currency_after": true})",
       F{F::Number{2, 0, 0, "€", false}}},
      {R"({"type": "number", "decimals": "3"})", F{F::Number{2, 0, 0, "", true}}},
      {R"({"type": "percent", "decimals": 1, "separator": 2, "currency": "$"})", F{F::Percent{1, 2}}},
      {R"({"type": "date", "pattern": 5})", F{F::Date{"mm/dd/yyyy"}}},
      {R"({"type": "date", "pattern": ""})", F{F::Date{""}}},
      {R"({"type": "time"})", F{F::Time{"HH:MM"}}},
      {R"({"type": "zip"})", F{F::Special{0}}},
      {R"({"type": "zip4"})", F{F::Special{1}}},
      {R"({"type": "phone"})", F{F::Special{2}}},
      {R"({"type": "ssn"})", F{F::Special{3}}},
      {R"({"type": "mask"})", R"(mask needs "mask")"},
      {R"({"type": "mask", "mask": ""})", F{F::Mask{""}}},
  };
  for (const Case& c : cases) {
    auto read = format_arg(js(c.json));
    if (const F* f = std::get_if<F>(&c.expected)) {
      // ASSERT rather than EXPECT, because the next line dereferences the result. The refusal's
      // text is printed to show why a case failed.
      ASSERT_TRUE(read) << c.json << ": " << read.error().display();
      EXPECT_EQ(*read, *f) << c.json;
    } else {
      ASSERT_FALSE(read) << c.json;
      // The whole message is compared, so adding a format type means changing the list in the
      // expected texts too.
      EXPECT_EQ(read.error().display(), std::get<const char*>(c.expected)) << c.json;
    }
  }
}

TEST(FieldArgs, Validate) {
  struct Case {
    const char* json;
    // There are three outcomes: an empty optional for "none", which is a success, a range with one
    // or both ends, and a refusal text.
    std::variant<std::optional<af::Validate>, const char*> expected;
  };
  // The ends are not compared with each other, so min 5 with max 1 is accepted as it stands. A min
  // of 0 counts as given. The string "1" does not count as a number, which leaves that case with
  // neither end and gets it the same refusal as {}.
  const Case cases[] = {
      {R"("none")", std::optional<af::Validate>{}},
      {R"({"min": 5, "max": 1})", std::optional<af::Validate>{af::Validate{5, 1}}},
      {R"({"min": 0})", std::optional<af::Validate>{af::Validate{0, std::nullopt}}},
      {R"({"max": -2.5})", std::optional<af::Validate>{af::Validate{std::nullopt, -2.5}}},
      {R"({"min": "1"})", "validate needs min, max or both"},
      {"{}", "validate needs min, max or both"},
      {"[]", "validate must be {\"min\": \u2026, \"max\": \u2026} or \"none\""},
  };
  for (const Case& c : cases) {
    auto read = validate_arg(js(c.json));
    if (const auto* v = std::get_if<std::optional<af::Validate>>(&c.expected)) {
      ASSERT_TRUE(read) << c.json;
      // Compares two optionals, so "none" passes only when the value read is empty as well.
      EXPECT_EQ(*read, *v) << c.json;
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error().display(), std::get<const char*>(c.expected)) << c.json;
    }
  }
}

// A calculation is either a notation text or an operation over named fields. The cases settle
// which one wins and which parts may be left out.
TEST(FieldArgs, Calculate) {
  struct Case {
    const char* json;
    std::variant<C, const char*> expected;
  };
  using O = af::Operation;
  // A string under notation wins even when it is empty, and the op beside it is then not looked
  // at, so "zz" passes. A notation that is no string is ignored and op and fields are used.
  // Entries of fields that are not strings are dropped and duplicates kept: [1, "a", "a"] gives
  // two times "a", while [1, 2] leaves nothing and is refused. "minimum" and "maximum" are
  // accepted as well, though the refusal lists just the short forms.
  const Case cases[] = {
      {R"("none")", C{C::None{}}},
      {R"("sum")", "calculate must be {\"op\": \u2026, \"fields\": [\u2026]}, {\"notation\": \u2026} or \"none\""},
      {R"({"notation": "", "op": "zz"})", C{C::Notation{""}}},
      {R"({"notation": 5, "op": "sum", "fields": ["a"]})", C{C::Simple{{"a"}, O::Sum}}},
      {R"({"op": "sum", "fields": [1, "a", "a"]})", C{C::Simple{{"a", "a"}, O::Sum}}},
      {R"({"op": "sum", "fields": [1, 2]})", "calculate needs fields"},
      {R"({"op": "sum"})", "calculate needs fields"},
      {R"({"op": "avg", "fields": ["a"]})", "unknown op \"avg\" (sum, product, average, min, max)"},
      {R"({"fields": ["a"]})", "unknown op \"\" (sum, product, average, min, max)"},
      {R"({"op": "product", "fields": ["a"]})", C{C::Simple{{"a"}, O::Product}}},
      {R"({"op": "average", "fields": ["a"]})", C{C::Simple{{"a"}, O::Average}}},
      {R"({"op": "min", "fields": ["a"]})", C{C::Simple{{"a"}, O::Min}}},
      {R"({"op": "minimum", "fields": ["a"]})", C{C::Simple{{"a"}, O::Min}}},
      {R"({"op": "max", "fields": ["a"]})", C{C::Simple{{"a"}, O::Max}}},
      {R"({"op": "maximum", "fields": ["a"]})", C{C::Simple{{"a"}, O::Max}}},
  };
  for (const Case& c : cases) {
    auto read = calculate_arg(js(c.json));
    if (const C* v = std::get_if<C>(&c.expected)) {
      // Stops the test before the dereference below if a valid case was refused.
      ASSERT_TRUE(read) << c.json;
      EXPECT_EQ(*read, *v) << c.json;
    } else {
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error().display(), std::get<const char*>(c.expected)) << c.json;
    }
  }
}

TEST(FieldArgs, Look) {
  // A stand-in for the tools' colour reader: red, or the refusal.
  const ColorReader color = [](std::string_view text) -> FormResult<author::Rgb> {
    // Any other text is refused, which shows in the cases when look_arg hands a text to the reader
    // and that the reader's own message comes out unchanged.
    if (text == "red") return author::Rgb{1, 0, 0};
    return std::unexpected(FormError::invalid(std::string(text) + " is not a colour"));
  };
  struct Case {
    const char* json;
    // A patch lists just the members a case sets. Equality covers the others too, so a property
    // that was not asked for must stay unset.
    std::variant<LookPatch, const char*> expected;
  };
  // "none" clears a border or fill but means black for text_color. It is matched exactly, so
  // "NONE" goes to the colour reader and is refused there. Unknown keys are refused, and with both
  // "zz" and "aa" present it is "aa" that is named, although it comes later in the text. The width
  // limits are inclusive: 12 passes and 12.5 does not, and a width of the wrong type gets the
  // range message too.
  const Case cases[] = {
      {"{}", LookPatch{}},
      {R"({"text_color": "none"})", LookPatch{.text_color = author::Rgb{0, 0, 0}}},
      {R"({"border": "none", "fill": "red"})", LookPatch{.border = LookPatch::Clear{}, .fill = author::Rgb{1, 0, 0}}},
      {R"({"border": "NONE"})", "NONE is not a colour"},
      {R"({"fill": 5})", R"(fill must be a colour or "none")"},
      {R"({"Fill": "red"})", R"(unknown appearance property "Fill")"},
      {R"({"fill": "red", "zz": 1, "aa": 1})", R"(unknown appearance property "aa")"},
      {R"({"width": 12})", LookPatch{.width = 12.0}},
      {R"({"width": 0.5})", LookPatch{.width = 0.5}},
      {R"({"width": 12.5})", "appearance.width must be between 0 and 12 points"},
      {R"({"width": -1})", "appearance.width must be between 0 and 12 points"},
      {R"({"width": "2"})", "appearance.width must be between 0 and 12 points"},
      {R"({"style": "dashed", "font": "times"})",
       LookPatch{.style = author::BorderStyle::Dashed, .font = author::FieldFont::TimesRoman}},
      {R"({"style": "Solid"})", R"(unknown style "Solid")"},
      {R"({"font": 3})", "appearance.font must be a string"},
      {R"({"font": "arial"})", R"(unknown font "arial" (helvetica, times, courier))"},
      {"[]", "appearance must be an object"},
  };
  for (const Case& c : cases) {
    // The colour reader is passed in by the caller, so look_arg itself knows no colour names apart
    // from "none".
    auto read = look_arg(js(c.json), color);
    if (const LookPatch* v = std::get_if<LookPatch>(&c.expected)) {
      ASSERT_TRUE(read) << c.json << ": " << read.error().display();
      EXPECT_EQ(*read, *v) << c.json;
    } else {
      ASSERT_FALSE(read) << c.json;
      // Also covers errors that come from the colour reader, such as the one for "NONE".
      EXPECT_EQ(read.error().display(), std::get<const char*>(c.expected)) << c.json;
    }
  }
}

}  // namespace
}  // namespace tavrel::forms
