/*
 * Pins down the fixed vocabulary of annotations: the names of stamps, line endings and icons, the
 * sizes of stamps and the wording of errors. Names are looked up into optional kinds, and kinds
 * give their names back, so the tests run the mapping in both directions. StampKind::all()
 * supplies the full set where a property has to hold for every stamp. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "annot/error.h"
#include "annot/kinds.h"
#include "fonts/written.h"

namespace tavrel::annot {
namespace {

// An empty optional is the expected answer for an unknown name, never a nearest match or a default
// kind.
TEST(StampKind, NamesAreExact) {
  struct Case {
    std::string_view bytes;
    std::optional<StampKind> kind;
  };
  const Case cases[] = {
      {"LVSignHere", StampKind::SignHere},
      {"Approved", StampKind::Approved},
      {"LVDynRevised", StampKind::DynRevised},
      {"NotForPublicRelease", StampKind::NotForPublicRelease},
      // The private kinds need their prefix; case and blanks count.
      {"SignHere", std::nullopt},
      {"approved", std::nullopt},
      {"Approved ", std::nullopt},
      {"LVApproved", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(StampKind::from_name(c.bytes), c.kind) << c.bytes;

  // Every name reads back as its own kind, and no two kinds share one.
  std::set<std::string_view> names;
  for (const StampKind kind : StampKind::all()) {
    EXPECT_EQ(StampKind::from_name(kind.name()), kind) << kind.name();
    names.insert(kind.name());
  }
  // A shared name would collapse in the set and leave it smaller than kCount, and so would a kind
  // absent from all().
  EXPECT_EQ(names.size(), StampKind::kCount);
}

TEST(StampKind, GroupsAndTexts) {
  EXPECT_EQ(StampKind(StampKind::DynApproved).text(), "APPROVED");
  EXPECT_EQ(StampKind(StampKind::NotForPublicRelease).text(), "NOT FOR PUBLIC RELEASE");
  int sign_here = 0, dynamic = 0;
  for (const StampKind kind : StampKind::all()) {
    // Each predicate returns a bool that adds 0 or 1, so a stamp that changes group is noticed
    // here even if it isn't named below.
    sign_here += kind.sign_here();
    dynamic += kind.dynamic();
  }
  EXPECT_EQ(sign_here, 5);
  EXPECT_EQ(dynamic, 5);
  EXPECT_TRUE(StampKind(StampKind::Accepted).sign_here());
  EXPECT_TRUE(StampKind(StampKind::Witness).sign_here());
  EXPECT_FALSE(StampKind(StampKind::DynApproved).sign_here());
}

TEST(StampKind, Sizes) {
  // Short texts are held at the minimum width.
  EXPECT_EQ(StampKind(StampKind::Void).size(), (std::pair<double, double>{80, 30}));
  // Dynamic stamps are 42 high and the others 30, whatever the length of their text.
  EXPECT_EQ(StampKind(StampKind::DynRevised).size().second, 42);
  EXPECT_EQ(StampKind(StampKind::DynApproved).size().second, 42);
  EXPECT_EQ(StampKind(StampKind::Witness).size().second, 30);
  // 1.12 times the label at 16 points plus 24, and 14 more for a sign-here tag.
  const double sign_label = fonts::helvetica_width("SIGN HERE", 16);
  EXPECT_DOUBLE_EQ(StampKind(StampKind::SignHere).size().first, 1.12 * sign_label + 24 + 14);
  const double long_label = fonts::helvetica_width("NOT FOR PUBLIC RELEASE", 16);
  EXPECT_DOUBLE_EQ(StampKind(StampKind::NotForPublicRelease).size().first, 1.12 * long_label + 24);
  // Makes sure the long label really exceeds the minimum width of 80; below that, the line above
  // would be testing the minimum and not the formula.
  EXPECT_GT(1.12 * long_label + 24, 80);
}

TEST(Endings, ParseIsExact) {
  EXPECT_EQ(LineEnding::parse("OpenArrow"), LineEnding::OpenArrow);
  EXPECT_EQ(LineEnding::parse("None"), LineEnding::None);
  EXPECT_EQ(LineEnding::parse("RClosedArrow"), LineEnding::RClosedArrow);
  EXPECT_EQ(LineEnding::parse("openarrow"), std::nullopt);
  EXPECT_EQ(LineEnding::parse("Spiral"), std::nullopt);
  EXPECT_EQ(LineEnding(LineEnding::Slash).name(), "Slash");
}

TEST(Icons, NamesAreExact) {
  EXPECT_EQ(NoteIcon::from_name("NewParagraph"), NoteIcon::NewParagraph);
  EXPECT_EQ(NoteIcon::from_name("comment"), std::nullopt);
  EXPECT_EQ(NoteIcon(NoteIcon::Key).name(), "Key");
  EXPECT_EQ(AttachIcon::from_name("Paperclip"), AttachIcon::Paperclip);
  // One capital letter away from the accepted "Paperclip", so the lookup must compare case.
  EXPECT_EQ(AttachIcon::from_name("PaperClip"), std::nullopt);
  EXPECT_EQ(AttachIcon(AttachIcon::PushPin).name(), "PushPin");
}

TEST(AnnotError, Texts) {
  EXPECT_EQ(AnnotError::no_page_tree().display(), "the document has no page tree");
  // The page number is printed as given, unlike in the next text, where both numbers are raised by
  // one.
  EXPECT_EQ(AnnotError::page_missing(7).display(), "page 7 does not exist");
  // Counted from 1, as the comment lists count (this once read "comment 3 on page 1").
  EXPECT_EQ(AnnotError::no_comment(3, 1).display(), "there is no comment 4 on page 2");
  EXPECT_EQ(AnnotError::message("invalid rectangle (too small)").display(), "invalid rectangle (too small)");
  EXPECT_EQ(AnnotError::not_restylable("Sound").display(),
            "Sound comments can't be restyled yet (their appearance can't be regenerated)");
  const cos::CosError inner = cos::CosError::not_dictionary({4, 0});
  // An error from the cos layer keeps its own text, with nothing put before or after it.
  EXPECT_EQ(AnnotError::cos(inner).display(), inner.display());
}

}  // namespace
}  // namespace tavrel::annot
