// The redaction library's error texts and its removal tally.
#include <gtest/gtest.h>

#include "redact/error.h"

namespace tavrel::redact {
namespace {

TEST(RedactError, Texts) {
  // Pairs an error with its exact display text. Wrapped errors must show the text of the inner
  // error unchanged, so the edit case compares with that error's own display.
  struct Case {
    RedactError error;
    std::string text;
  };
  const Case cases[] = {
      {RedactError::no_marks(), "there are no redaction marks to apply"},
      {RedactError::unreadable(3), "page 3 has content that can't be read, so it can't be redacted safely"},
      {RedactError::unverified(1),
       "redaction could not be verified: 1 item(s) were still found under the marks, so nothing was changed"},
      {RedactError(cos::CosError::not_dictionary({12, 0})), "object 12 0 R is not a dictionary"},
      {RedactError(edit::EditError::page_missing(4)), edit::EditError::page_missing(4).display()},
      {RedactError(forms::FormError::no_field("a\"b")), "there is no field named \"a\\\"b\""},
      {RedactError::nothing_hidden(), "there is no hidden information to remove"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.display(), c.text);
  EXPECT_EQ(RedactError(cos::CosError::not_dictionary({12, 0})).kind(), RedactError::Kind::Cos);
  // The page number given to unreadable must come back as it was, not only inside the text.
  EXPECT_EQ(RedactError::unreadable(3).number(), 3u);
  // Appended after the wrapped kinds, so that the order of the others stays.
  EXPECT_EQ(static_cast<int>(RedactError::nothing_hidden().kind()), 6);
}

TEST(Tally, TwelveCountersInOrderFromZero) {
  const Tally fresh;
  const Tally zeros{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(fresh, zeros);
  // Distinct values expose a changed order: if marks and pages changed places, in_order[0] would
  // be 2 instead of 1.
  const Tally t{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const std::uint64_t in_order[] = {
      t.marks,         t.pages,        t.glyphs_removed, t.images_removed,      t.images_cleared, t.paths_removed,
      t.paths_clipped, t.forms_copied, t.forms_removed,  t.annotations_removed, t.fields_removed, t.elements_changed};
  for (std::uint64_t i = 0; i < 12; ++i) EXPECT_EQ(in_order[i], i + 1);
  // Braces with too few values still compile and leave the rest at their defaults, so a thirteenth
  // counter would go unnoticed above. The size check stops the build until this test covers it.
  static_assert(sizeof(Tally) == 12 * sizeof(std::uint64_t));
}

}  // namespace
}  // namespace tavrel::redact
