// Recognising Fill & Sign marks and whether a document shows any.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annot/listing.h"
#include "annot_fixture.h"

namespace tavrel::annot {
namespace {

using namespace annot::testing;

TEST(FillSign, WhichAnnotationsAreMarks) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/LVFillSign true /Subtype /Square", true},
      {"/LVFillSign false /Subtype /Square", false},
      {"/Subtype /Ink /Subj ( Signature )", true},
      {"/Subtype /Ink /Subj (signature)", false},
      {"/Subtype /Ink /Subj (signature) /LVFillSign true", true},
      {"/Subtype /Stamp /Name /LVCheck", true},
      {"/Subtype /Stamp /Name /LVTypedSignature", true},
      {"/Subtype /Stamp /Name /LVCustomSignature", false},
      {"/Subtype /Stamp /Name /LVCustomSignature /LVPictureImage true", true},
      {"/Subtype /Stamp /Name /Approved", false},
      {"/Subtype /FreeText /IT /FreeTextTypeWriter", true},
      {"/Subtype /FreeText /IT /FreeTextCallout", false},
      {"/Subtype (Ink) /Subj (Signature)", false},
  };
  Pages p(1);
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(is_fill_sign(p.doc, p.dict(p.add("<< " + text + " >>"))), expected) << text;
  }
}

TEST(FillSign, VisibleMarks) {
  const auto with = [](std::string_view flags) {
    auto p = std::make_unique<Pages>(2);
    p->list(1, Array{p->add("<< /Subtype /Square >>"),
                     p->add("<< /Subtype /Stamp /Name /LVDot " + std::string(flags) + " >>")});
    return p;
  };
  EXPECT_FALSE(has_visible_fill_sign(with("/F 2")->doc));
  EXPECT_FALSE(has_visible_fill_sign(with("/F 32")->doc));
  EXPECT_TRUE(has_visible_fill_sign(with("/F 4")->doc));
  EXPECT_TRUE(has_visible_fill_sign(with("")->doc));
  EXPECT_FALSE(has_visible_fill_sign(cos::Document::new_empty()));
}

}  // namespace
}  // namespace tavrel::annot
