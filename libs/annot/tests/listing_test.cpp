// The comment listing and the properties of one comment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annot/listing.h"
#include "annot_fixture.h"

namespace tavrel::annot {
namespace {

using namespace annot::testing;

// Pages whose /Annots hold annotations written in PDF syntax.
struct Listed {
  // Declared ahead of the constructor, which sizes it to one document page for each inner vector.
  Pages p;
  explicit Listed(std::vector<std::vector<std::string>> pages) : p(pages.size()) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // The list gets references, not the dictionaries themselves, and objects are numbered in the
      // order they are added. The /IRT entries in the tests below count on that order.
      Array list;
      for (const std::string& text : pages[i]) list.emplace_back(p.add(text));
      p.list(i, std::move(list));
    }
  }
  std::vector<Summary> all() const { return summaries(p.doc); }
};

std::string annot(std::string_view rest) { return "<< /Type /Annot " + std::string(rest) + " >>"; }

// The link and the pop-up are left out of the result, so a single summary comes back from three
// entries.
TEST(Summaries, OnlyCommentsWithTheirPositions) {
  Listed l({{annot("/Subtype /Link /Rect [0 0 1 1]"), annot("/Subtype /Popup /Rect [0 0 1 1]"),
             annot("/Subtype /Text /Rect [0 0 20 20] /T (Ann) /Contents (  hi  ) /M (D:2026) /NM (n1) /F 132.0 "
                   "/QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12] /IT /Note")}});
  const auto s = l.all();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].subtype, "Text");
  // The index is the position in /Annots, not among the summaries: the skipped link and pop-up
  // still take 0 and 1.
  EXPECT_EQ(s[0].index, 2u);
  EXPECT_EQ(s[0].author, "Ann");
  EXPECT_EQ(s[0].contents, "hi");
  EXPECT_EQ(s[0].modified, "D:2026");
  EXPECT_EQ(s[0].name, "n1");
  EXPECT_EQ(s[0].intent, "Note");
  // A real number works as flags too: 132.0 is 128 + 4, and 128 is the locked bit.
  EXPECT_TRUE(s[0].locked);
  // Eight numbers make one quad. Of the twelve given, the first eight are kept and the last four,
  // too few for a second quad, are dropped.
  EXPECT_EQ(s[0].quads, (std::vector<std::array<float, 8>>{{1, 2, 3, 4, 5, 6, 7, 8}}));
}

// On the first page the top edges are 500, 0, 700, 200 and 500 in list order, which sorts to 700,
// 500, 500, 200, 0. The two at 500 keep their list order, and the second page comes last although
// its top edge is 900.
TEST(Summaries, ByPageThenTopEdgeWithTiesInListOrder) {
  Listed l({{annot("/Subtype /Text /Rect [0 400 20 500] /NM (low)"), annot("/Subtype /Text /Rect [0 0 20] /NM (three)"),
             annot("/Subtype /Text /Rect [0 600 20 700] /NM (high)"),
             annot("/Subtype /Square /Rect [100 200 50 20] /NM (turned)"),
             annot("/Subtype /Text /Rect [50 450 60 500] /NM (low2)")},
            {annot("/Subtype /Text /Rect [0 700 20 900] /NM (next)")}});
  std::vector<std::string> order;
  for (const Summary& s : l.all()) order.push_back(*s.name);
  EXPECT_EQ(order, (std::vector<std::string>{"high", "low", "low2", "turned", "three", "next"}));
  const auto s = l.all();
  // The corners [100 200 50 20] are put in order, smaller x and y first. Sorting uses this form,
  // so the top edge is 200 and not 20.
  EXPECT_EQ(s[3].rect, (std::array<float, 4>{50, 20, 100, 200}));
  // A /Rect of three numbers reads as four zeros, and the comment is still listed.
  EXPECT_EQ(s[4].rect, (std::array<float, 4>{}));
  EXPECT_EQ(s[5].page, 1u);
}

// The rectangles are equal, so the tie rule keeps list order and s[i] is the i-th text of the
// list.
TEST(Summaries, ColoursRepliesAndStates) {
  Listed l({{annot("/Subtype /FreeText /Rect [0 0 9 9] /C [1 0 0] /DA (0 0 1 rg /Helv 12 Tf)"),
             annot("/Subtype /FreeText /Rect [0 0 9 9] /C [1 0 0] /DA (1 0 rg /Helv 12 Tf)"),
             annot("/Subtype /FreeText /Rect [0 0 9 9] /DA (x 0 1 rg)"),
             annot("/Subtype /Square /Rect [0 0 9 9] /C [1 0]"), annot("/Subtype /Square /Rect [0 0 9 9] /NM (parent)"),
             annot("/Subtype /Text /Rect [0 0 9 9] /IRT 4 0 R /State (Accepted)"),
             annot("/Subtype /Text /Rect [0 0 9 9] /IRT 8 0 R")}});
  const auto s = l.all();
  ASSERT_EQ(s.size(), 7u);
  using C = std::optional<std::array<float, 3>>;
  // For a text box the colour in /DA wins over /C.
  EXPECT_EQ(s[0].color, C({0, 0, 1}));
  // "1 0 rg" has one operand too few, so the colour falls back to /C.
  EXPECT_EQ(s[1].color, C({1, 0, 0}));
  // The operand that is no number counts as 0, and the other two are kept.
  EXPECT_EQ(s[2].color, C({0, 0, 1}));
  EXPECT_EQ(s[3].color, C());
  // Object 4 is the first text box (no /NM), object 8 the second square.
  EXPECT_EQ(s[5].in_reply_to, std::nullopt);
  EXPECT_EQ(s[5].state, "Accepted");
  // A reply names its parent by the parent's /NM, so a parent without one leaves the field empty,
  // as in s[5].
  EXPECT_EQ(s[6].in_reply_to, "parent");
  EXPECT_EQ(s[6].state, std::nullopt);
}

// Entries are addressed by page and list index, here 0 to 7 in the order written.
TEST(Props, WidthIconColourAndFill) {
  Listed l(
      {{annot("/Subtype /Ink /C [0 0 1] /Rect [0 0 9 9] /InkList [[0 0 5 5]] /CA 0.5 /F 128"),
        annot("/Subtype /Text /Rect [0 0 9 9] /Name /Star /C [1 0 0] /T (Ann)"),
        annot("/Subtype /FreeText /Rect [0 0 9 9] /C [1 0 0] /DA (0 1 0 rg /Helv 12 Tf)"),
        annot("/Subtype /Square /Rect [0 0 9 9] /IC [0.2] /BS << /W 3 >>"),
        annot("/Subtype /Square /Rect [0 0 9 9] /IC [0 0 0 1]"), annot("/Subtype /Circle /Rect [0 0 9 9] /IC [2 0 0]"),
        annot("/Subtype /Polygon /Rect [0 0 9 9] /IC [1 2]"), annot("/Rect [0 0 9 9]")}});
  const auto ink = props(l.p.doc, 0, 0);
  ASSERT_TRUE(ink);
  // Without /BS the width is 1.
  EXPECT_EQ(ink->width, 1);
  EXPECT_EQ(ink->opacity, 0.5);
  EXPECT_TRUE(ink->locked);
  // The lock, 128 in /F, is reported beside this property and does not turn it off.
  EXPECT_TRUE(ink->restylable);
  EXPECT_EQ(ink->icon, std::nullopt);
  const auto note = props(l.p.doc, 0, 1);
  EXPECT_EQ(note->width, std::nullopt);
  // An icon name that is not known, here /Star, reads as the plain note.
  EXPECT_EQ(note->icon, NoteIcon::Note);
  EXPECT_EQ(note->color, (Rgb{1, 0, 0}));
  EXPECT_EQ(note->author, "Ann");
  EXPECT_EQ(props(l.p.doc, 0, 2)->color, (Rgb{0, 1, 0}));
  const auto square = props(l.p.doc, 0, 3);
  // One component is a grey, repeated for red, green and blue. Four are CMYK, so [0 0 0 1] below
  // gives black; 2 is cut to 1; two components give no fill.
  EXPECT_EQ(square->fill, (Rgb{0.2, 0.2, 0.2}));
  EXPECT_EQ(square->width, 3);
  EXPECT_TRUE(square->fillable);
  EXPECT_EQ(props(l.p.doc, 0, 4)->fill, (Rgb{0, 0, 0}));
  EXPECT_EQ(props(l.p.doc, 0, 5)->fill, (Rgb{1, 0, 0}));
  EXPECT_EQ(props(l.p.doc, 0, 6)->fill, std::nullopt);
  // No /Subtype, no entry, no page.
  EXPECT_EQ(props(l.p.doc, 0, 7), std::nullopt);
  EXPECT_EQ(props(l.p.doc, 0, 8), std::nullopt);
  EXPECT_EQ(props(l.p.doc, 1, 0), std::nullopt);
}

}  // namespace
}  // namespace tavrel::annot
