// The tool behind a comment, a tool's look with its fallback, the tools'
// groups, and the labels comments are shown by.
#include <gtest/gtest.h>

#include <algorithm>

#include "comments/comment_prefs.h"
#include "comments/tools/comment_tools.h"

namespace tavrel::desktop::comments {
namespace {

using T = CommentTool;

// Sets only the subtype and the intent and leaves the rest at its defaults, so the results below
// can depend on nothing else.
inspect::Annotation annotation(std::string subtype, std::optional<std::string> intent = std::nullopt) {
  inspect::Annotation a;
  a.subtype = std::move(subtype);
  a.intent = std::move(intent);
  return a;
}

TEST(CommentTools, ToolForAComment) {
  struct Case {
    std::string subtype;
    std::optional<std::string> intent;
    std::optional<T> tool;
  };
  // An intent counts only together with its subtype: PolygonCloud turns a Polygon into a Cloud but
  // leaves a Square a Square. An unknown intent falls back to the subtype's own tool, whereas the
  // typewriter intent has no tool at all. Subtypes are matched by exact case, so "Polyline" finds
  // none.
  const std::vector<Case> cases = {
      {"Text", "anything", T::Note},
      {"FreeText", std::nullopt, T::FreeText},
      {"FreeText", "FreeTextCallout", T::Callout},
      {"FreeText", "FreeTextTypeWriter", std::nullopt},
      {"FreeText", "Other", T::FreeText},
      {"Highlight", std::nullopt, T::Highlight},
      {"Squiggly", std::nullopt, T::Squiggly},
      {"Ink", std::nullopt, T::Ink},
      {"Line", "LineArrow", T::Line},
      {"Square", "PolygonCloud", T::Square},
      {"Polygon", "PolygonCloud", T::Cloud},
      {"Polygon", std::nullopt, T::Polygon},
      {"Polygon", "PolygonDimension", T::Polygon},
      {"PolyLine", std::nullopt, T::PolyLine},
      {"Caret", std::nullopt, T::Caret},
      {"FileAttachment", std::nullopt, T::Attach},
      {"Stamp", std::nullopt, std::nullopt},
      {"Popup", std::nullopt, std::nullopt},
      {"Polyline", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool_for(annotation(c.subtype, c.intent)), c.tool) << c.subtype << " " << c.intent.value_or("-");
  }
}

TEST(CommentTools, StylesFallBackAndToolsKeepTheirGroups) {
  CommentPrefs prefs = CommentPrefs::make_default();
  EXPECT_EQ(style_of(prefs, T::Square).color, (Rgb{0.89, 0.13, 0.13}));
  EXPECT_EQ(style_of(prefs, T::Square).width, 2.0);
  // The default preferences must hold a Square entry, since erasing at the end iterator is
  // undefined. The colour checked above, which differs from the fallback's, shows that they do.
  prefs.styles.erase(std::ranges::find(prefs.styles, T::Square, &CommentStyle::tool));
  const CommentStyle fallback = style_of(prefs, T::Square);
  EXPECT_EQ(fallback.color, (Rgb{1.0, 0.82, 0.0}));
  EXPECT_EQ(fallback.opacity, 1.0);
  EXPECT_EQ(fallback.width, 1.0);
  EXPECT_FALSE(fallback.fill);
  // The first entry of a tool wins.
  prefs.styles.push_back({T::Ink, {0, 0, 0}, 0.5, 3, std::nullopt});
  // The black entry was appended behind the default Ink one, so the default blue is still found.
  EXPECT_EQ(style_of(prefs, T::Ink).color, (Rgb{0.0, 0.4, 0.87}));

  // Notes, text markup, drawing.
  const std::array<std::size_t, 19> groups{0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 1, 0, 2};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(group_of(static_cast<T>(i)), groups[i]) << command_id(static_cast<T>(i));
  }
}

TEST(CommentTools, KindLabels) {
  using comments_panel::kind_label;
  // Labels and tools part ways here: this same annotation gets the Square tool from tool_for, and
  // the typewriter below has a label but no tool.
  EXPECT_EQ(kind_label(annotation("Square", "PolygonCloud")), "Cloud");
  EXPECT_EQ(kind_label(annotation("FreeText", "FreeTextTypeWriter")), "Typewriter");
  EXPECT_EQ(kind_label(annotation("FreeText", "FreeTextCallout")), "Callout");
  EXPECT_EQ(kind_label(annotation("FreeText", "Other")), "Text box");
  EXPECT_EQ(kind_label(annotation("Ink")), "Drawing");
  EXPECT_EQ(kind_label(annotation("PolyLine")), "Polyline");
  EXPECT_EQ(kind_label(annotation("Polyline")), "Polyline") << "another spelling passes as it is";
  EXPECT_EQ(kind_label(annotation("X-Private")), "X-Private");
  EXPECT_EQ(kind_label(annotation("Highlight")), "Highlight");
  // Takes the bare subtype, with no intent to refine it.
  EXPECT_EQ(comments_panel::subtype_label("Text"), "Note");
  EXPECT_EQ(comments_panel::subtype_label("FileAttachment"), "Attachment");
}

}  // namespace
}  // namespace tavrel::desktop::comments
