/*
 * Exercises reading and writing entries of the trailer's Info dictionary. set_info stores trimmed
 * text, info returns a string entry as UTF-8, and set_info_entry takes an object or, with nullopt,
 * clears the key. Tests set up an Info value, make a change, then compare the object's exact
 * syntax or a snapshot of the document. The last allocated object, next_number() - 1, is where a
 * newly made Info is looked for.
 */
#include <gtest/gtest.h>

#include <string>

#include "organize/info.h"
#include "organize_fixture.h"

namespace tavrel::organize {
namespace {

using testing::Doc;
using testing::syntax;

std::string trailer_info(const Doc& d) { return syntax(d.doc.trailer().get("Info")); }

TEST(Info, SettingWithoutInfoMakesOneObjectAndChangesIt) {
  Doc d;
  ASSERT_TRUE(set_info(d.doc, "Title", "First"));
  const std::uint32_t made = d.doc.next_number() - 1;
  EXPECT_EQ(trailer_info(d), std::to_string(made) + " 0 R");
  EXPECT_EQ(d.text(made), "<</Title (First)>>");
  ASSERT_TRUE(set_info(d.doc, "Title", "Second"));
  ASSERT_TRUE(set_info(d.doc, "Author", "Me"));
  // An unchanged next_number() shows that the later calls edited the object already referenced
  // instead of allocating another.
  EXPECT_EQ(d.doc.next_number(), made + 1);
  EXPECT_EQ(d.text(made), "<</Title (Second)/Author (Me)>>");
  EXPECT_EQ(info(d.doc, "Title"), "Second");
}

TEST(Info, TextIsTrimmedAndBlankClears) {
  struct Case {
    const char* given;
    std::optional<std::string> stored;
  };
  // Only the ends are trimmed, and Unicode spaces count as blank: the no-break space and em space
  // go, while the double space inside "x  y" stays.
  const Case cases[] = {
      {"  x  ", "x"},     {"\t\u00a0x  y\u2003\n", "x  y"}, {"   ", std::nullopt},
      {"", std::nullopt}, {"\u3000\u2028", std::nullopt},
  };
  for (const Case& c : cases) {
    Doc d;
    d.obj(3, "<< /Title (Old) /Author (A) >>");
    d.doc.trailer_mut().set("Info", cos::Object(cos::ObjRef{3, 0}));
    ASSERT_TRUE(set_info(d.doc, "Title", c.given)) << c.given;
    // The stored bytes are read directly, so a removed key can be told from one that is present
    // but empty.
    const cos::Object* title = d.doc.get(3)->dict_of()->get("Title");
    EXPECT_EQ(title ? std::optional(title->as_string()->bytes) : std::nullopt, c.stored) << c.given;
    EXPECT_EQ(info(d.doc, "Author"), "A") << c.given;
  }
}

TEST(Info, UnicodeIsStoredAsUtf16AndReadsBack) {
  Doc d;
  ASSERT_TRUE(set_info(d.doc, "Title", "  \u00dcn\u00efcode  "));
  EXPECT_EQ(info(d.doc, "Title"), "\u00dcn\u00efcode");
  const cos::Object* title = d.doc.resolve(*d.doc.trailer().get("Info"))->dict_of()->get("Title");
  // The explicit length of 16 is needed because the bytes contain NULs: 2 for the byte order mark
  // and 2 for each of 7 characters. The literal is split before c, d and e because a hex escape
  // would otherwise take them in as further digits.
  EXPECT_EQ(title->as_string()->bytes, std::string("\xFE\xFF\x00\xDC\x00n\x00\xEF\x00"
                                                   "c\x00o\x00"
                                                   "d\x00"
                                                   "e",
                                                   16));
}

TEST(Info, ClearingWhatIsMissingChangesNothing) {
  // In turn: no Info, a reference to a dictionary without the key, a direct dictionary, a
  // reference to an object not added here, and a value that is no dictionary. Clearing must not
  // repair or convert any of them.
  const char* infos[] = {nullptr, "3 0 R", "<< /Author (A) >>", "4 0 R", "7"};
  for (const char* given : infos) {
    Doc d;
    d.obj(3, "<< /Author (A) >>");
    if (given) d.doc.trailer_mut().set("Info", testing::parse(given));
    const std::string before = testing::snapshot(d.doc);
    ASSERT_TRUE(set_info(d.doc, "Title", " ")) << (given ? given : "no Info");
    ASSERT_TRUE(set_info_entry(d.doc, "Title", std::nullopt));
    EXPECT_EQ(testing::snapshot(d.doc), before) << (given ? given : "no Info");
  }
}

TEST(Info, DirectInfoIsCopiedIntoANewObject) {
  // Removing a key that exists moves a direct dictionary into its own object just as adding one
  // does, and the remaining entries go with it.
  for (bool removing : {false, true}) {
    Doc d;
    d.doc.trailer_mut().set("Info", testing::parse("<< /Title (T) /Author (A) >>"));
    EXPECT_EQ(info(d.doc, "Title"), "T");
    ASSERT_TRUE(removing ? set_info(d.doc, "Title", "") : set_info(d.doc, "Subject", "S"));
    const std::uint32_t made = d.doc.next_number() - 1;
    EXPECT_EQ(trailer_info(d), std::to_string(made) + " 0 R");
    EXPECT_EQ(d.text(made), removing ? "<</Author (A)>>" : "<</Title (T)/Author (A)/Subject (S)>>");
  }
}

TEST(Info, BrokenInfoIsReplacedOnTheFirstSet) {
  // None of these leads to a dictionary, as object 9 is an array, so there are no entries to carry
  // over.
  for (const char* given : {"7", "9 0 R", "(text)"}) {
    Doc d;
    d.obj(9, "[1 2]");
    d.doc.trailer_mut().set("Info", testing::parse(given));
    EXPECT_EQ(info(d.doc, "Title"), std::nullopt) << given;
    ASSERT_TRUE(set_info(d.doc, "Title", "New"));
    EXPECT_EQ(info(d.doc, "Title"), "New") << given;
    EXPECT_EQ(d.text(d.doc.next_number() - 1), "<</Title (New)>>") << given;
  }
}

TEST(Info, ReadingFollowsOneReferenceToAString) {
  Doc d;
  // Creator needs two steps, 6 to 7 to the string, and reads as absent, while Title needs one. A
  // name or a number is not converted to text, and keys are case-sensitive.
  d.obj(3, "<< /Title 4 0 R /Author /Name /Subject 5 /Keywords <FEFF00E9> /Creator 6 0 R >>")
      .obj(4, "(Referred)")
      .obj(6, "7 0 R")
      .obj(7, "(Too far)");
  d.doc.trailer_mut().set("Info", cos::Object(cos::ObjRef{3, 0}));
  EXPECT_EQ(info(d.doc, "Title"), "Referred");
  EXPECT_EQ(info(d.doc, "Author"), std::nullopt);
  EXPECT_EQ(info(d.doc, "Subject"), std::nullopt);
  EXPECT_EQ(info(d.doc, "Keywords"), "\u00e9");
  EXPECT_EQ(info(d.doc, "Creator"), std::nullopt);
  EXPECT_EQ(info(d.doc, "Producer"), std::nullopt);
  EXPECT_EQ(info(d.doc, "title"), std::nullopt);
}

TEST(Info, AnyValueCanBeSet) {
  Doc d;
  ASSERT_TRUE(set_info_entry(d.doc, "Trapped", cos::Object::name("False")));
  EXPECT_EQ(d.text(d.doc.next_number() - 1), "<</Trapped /False>>");
  // The entry is stored, but info returns strings only, so a name reads as nullopt.
  EXPECT_EQ(info(d.doc, "Trapped"), std::nullopt);
}

}  // namespace
}  // namespace tavrel::organize
