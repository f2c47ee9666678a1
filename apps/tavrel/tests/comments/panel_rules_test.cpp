// The comments panel's rules without a window: colour keys, the filter and
// search tests, the five orders, the filter menu's values and rows, and the
// card's small texts (initials, icons, chips, colour names, avatar tints).
#include <gtest/gtest.h>

#include "comments/comment_prefs.h"
#include "comments/panel/panel.h"
#include "comments/panel/panel_rules.h"

namespace tavrel::desktop::comments_panel {
namespace {

using inspect::Annotation;

// Builds an annotation with just the fields these rules read. Name is the key that replies point
// at through `in_reply_to`, so a comment made without one can't be answered.
Annotation comment(std::string subtype, std::optional<std::string> author = std::nullopt,
                   std::optional<std::string> name = std::nullopt) {
  Annotation a;
  a.subtype = std::move(subtype);
  a.author = std::move(author);
  a.name = std::move(name);
  return a;
}

// A reply names its parent through `in_reply_to` and carries a state, a text or both. An empty
// `text` leaves `contents` untouched, so a reply with a state alone isn't mistaken for one that
// says something.
Annotation reply(std::string to, std::optional<std::string> state, std::string text = "") {
  Annotation a = comment("Text", "Rev");
  a.in_reply_to = std::move(to);
  a.state = std::move(state);
  if (!text.empty()) a.contents = std::move(text);
  return a;
}

// Runs the panel's own path from annotations to visible rows, with a fresh reply index for each
// call. The result holds positions in `all`, already filtered and sorted, so the expected lists
// below are positions too.
std::vector<std::size_t> listing(const std::vector<Annotation>& all, const CommentView& view) {
  return listed(all, Replies(all), view);
}

// The half-way channel tells truncation from rounding: 0.5 * 255 is 127.5, which gives 7F and not
// 80. Channels outside 0 to 1 are clamped first, so -0.5 gives 00 and 2.0 gives FF. A missing
// colour has the empty key, which the filters can then hide like any other.
TEST(CommentsPanelRules, ColourKeysTruncateAndClamp) {
  EXPECT_EQ(colour_key(std::array<float, 3>{1.0f, 0.82f, 0.0f}), "FFD100");
  EXPECT_EQ(colour_key(std::array<float, 3>{-0.5f, 2.0f, 0.5f}), "00FF7F");
  EXPECT_EQ(colour_key(std::nullopt), "");
}

TEST(CommentsPanelRules, StatusAndCheckmarkFollowTheLastReplies) {
  // A status, then a mark and its removal: the status stays, the mark goes.
  const std::vector<Annotation> all{comment("Text", "A", "n1"), reply("n1", "Accepted"), reply("n1", "Marked"),
                                    reply("n1", "Unmarked"), reply("n1", std::nullopt, "text")};
  // The temporary index lives to the end of the full expression, so it is still there while
  // `thread_of` reads what `of` returned.
  const Thread t = thread_of(all, Replies(all).of(all[0]));
  EXPECT_EQ(t.status, "Accepted");
  EXPECT_FALSE(t.checked);
  EXPECT_EQ(check_key(t), "Unchecked");
  // Of the four replies just the one with text counts here; the state replies feed `status` and
  // `checked` instead.
  ASSERT_EQ(t.text_replies.size(), 1u);

  const std::vector<Annotation> marks{comment("Text", "A", "n1"), reply("n1", "Marked"), reply("n1", "Unmarked")};
  const Thread m = thread_of(marks, Replies(marks).of(marks[0]));
  EXPECT_EQ(status_key(m), "None") << "marks are no review state";
  EXPECT_EQ(check_key(m), "Unchecked");
  // A comment without /NM has no replies, whatever answers its name.
  EXPECT_TRUE(Replies(marks).of(comment("Text")).empty());
}

// Each case changes one field of an otherwise default view, so a failure points at a single
// filter. Only positions 0 to 2 can be expected: 3 and 4 are replies, which are never rows
// themselves but decide the status and the search result of their parents.
TEST(CommentsPanelRules, FiltersAndSearch) {
  Annotation noted = comment("Text", "Mary", "n1");
  noted.contents = "first";
  Annotation boxed = comment("FreeText", std::nullopt);
  boxed.color = std::array<float, 3>{1.0f, 0.82f, 0.0f};
  const std::vector<Annotation> all{noted, boxed, comment("Ink", "Bob", "n3"), reply("n1", "Accepted"),
                                    reply("n3", std::nullopt, "needle here")};
  struct Case {
    const char* what;
    CommentView view;
    std::vector<std::size_t> expected;
  };
  // Position 0 has the "Accepted" reply and stays. Position 1 has no replies and position 2 has a
  // text reply without a state, so both count as "None" and go.
  CommentView none_hidden;
  none_hidden.hidden_statuses = {"None"};
  CommentView colour_hidden;
  colour_hidden.hidden_colours = {"FFD100"};
  CommentView no_colour_hidden;
  no_colour_hidden.hidden_colours = {""};
  // The empty string stands for a missing author, in the same way as it stands for a missing
  // colour. It hides just the text box at position 1.
  CommentView unknown_hidden;
  unknown_hidden.hidden_authors = {""};
  CommentView type_hidden;
  type_hidden.hidden_types = {"Drawing"};
  CommentView blanks;
  blanks.search = "   ";
  // The capitals also check that case is ignored, since the reply says "needle here".
  CommentView in_reply;
  in_reply.search = "NEEDLE";
  CommentView leading;
  leading.search = " mary";
  CommentView by_kind;
  by_kind.search = "text box";
  CommentView checked_hidden;
  checked_hidden.hidden_checks = {"Unchecked"};
  const Case cases[] = {
      {"nothing hidden", {}, {0, 1, 2}},
      {"hiding None keeps only reviewed ones, also those without /NM", none_hidden, {0}},
      {"a colour key", colour_hidden, {0, 2}},
      {"no colour", no_colour_hidden, {1}},
      {"no author", unknown_hidden, {0, 2}},
      {"a kind label", type_hidden, {0, 1}},
      {"blank search lists all", blanks, {0, 1, 2}},
      {"a reply's match lists its comment", in_reply, {2}},
      {"a leading space is searched too", leading, {}},
      {"the English kind label", by_kind, {1}},
      {"unchecked hidden", checked_hidden, {}},
  };
  // The case's text is printed on a mismatch, because the line number is the same for all of them.
  for (const Case& c : cases) EXPECT_EQ(listing(all, c.view), c.expected) << c.what;
}

// The four comments share values on purpose: two have the same date, two the same type, two no
// colour, and two authors differ only in case. Each tie must fall back to the list order, which an
// unstable sort would not guarantee.
TEST(CommentsPanelRules, FiveStableOrders) {
  Annotation a = comment("Text", "ann");
  a.modified = "2024-01-02 10:00";
  Annotation b = comment("Ink", "Bob");
  Annotation c = comment("Square", "Ann");
  c.modified = "2025-05-01 09:00";
  c.color = std::array<float, 3>{0, 0, 1};
  Annotation d = comment("Text");
  d.modified = "2024-01-02 10:00";
  d.color = std::array<float, 3>{1, 0, 0};
  const std::vector<Annotation> all{a, b, c, d};
  const std::pair<CommentSort, std::vector<std::size_t>> orders[] = {
      {CommentSort::Page, {0, 1, 2, 3}},
      {CommentSort::Author, {3, 0, 2, 1}},  // no author first; "ann" and "Ann" together
      {CommentSort::Date, {2, 0, 3, 1}},    // newest first, equal dates kept, undated last
      {CommentSort::Type, {1, 0, 3, 2}},    // Drawing, Note, Note, Rectangle
      {CommentSort::Colour, {0, 1, 2, 3}},  // "", "", 0000FF, FF0000
  };
  for (const auto& [sort, expected] : orders) {
    CommentView view;
    view.sort = sort;
    EXPECT_EQ(listing(all, view), expected) << static_cast<int>(sort);
  }
  // Sorting ignores the case of a name but the heading keeps it, so "ann" and "Ann" are neighbours
  // under separate headings.
  EXPECT_NE(group_key(all[0], CommentSort::Author), group_key(all[2], CommentSort::Author)) << "two headings";
  EXPECT_EQ(group_key(all[3], CommentSort::Author), "Unknown author");
  EXPECT_EQ(group_key(all[2], CommentSort::Colour), "#0000FF");
  EXPECT_EQ(group_key(all[1], CommentSort::Colour), "No colour");
  // The date order has no key at all, so it forms no groups. That differs from an empty key, which
  // still is a group.
  EXPECT_FALSE(group_key(all[0], CommentSort::Date));
  Annotation empty_author = comment("Text", "");
  EXPECT_EQ(group_key(empty_author, CommentSort::Author), "") << "an empty /T is its own empty heading";
}

// The menu's values are sorted and free of duplicates, and come from the comments alone: the
// reply's author "Rev" must not turn up, even though its parent "x" isn't in the list.
TEST(CommentsPanelRules, FilterMenuValuesAndRows) {
  Annotation y = comment("Text", "b");
  y.color = std::array<float, 3>{1.0f, 0.94f, 0.0f};
  Annotation y2 = comment("Ink", "a");
  // The blue channel differs by 0.001, but 0.001 * 255 truncates to 0, so both yellows share the
  // key FFEF00. Comparing the raw floats would list the colour twice.
  y2.color = std::array<float, 3>{1.0f, 0.94f, 0.001f};
  const std::vector<Annotation> all{y, y2, comment("Text"), reply("x", "Accepted")};
  const FilterValues v = filter_values(all);
  EXPECT_EQ(v.types, (std::vector<std::string>{"Drawing", "Note"}));
  EXPECT_EQ(v.authors, (std::vector<std::string>{"", "a", "b"}));
  ASSERT_EQ(v.colours.size(), 2u) << "equal keys once";
  EXPECT_EQ(v.colours[0].first, "");
  EXPECT_EQ(v.colours[1].first, "FFEF00");

  std::vector<std::string> hidden{"x", "k", "y", "k"};
  set_shown(hidden, "k", true);
  EXPECT_EQ(hidden, (std::vector<std::string>{"x", "y"})) << "every copy goes, the rest keep their order";
  set_shown(hidden, "k", false);
  EXPECT_EQ(hidden, (std::vector<std::string>{"x", "y", "k"}));

  // A palette name tolerates a small distance: 0.51 beside two channels of 0.5 is still "Gray",
  // while 0.53 is too far. The label then falls back to the key, where 0.53 * 255 truncates to
  // 135, or 87 in hex.
  const std::pair<std::optional<Rgb>, std::string> labels[] = {
      {Rgb{0.99, 0.95, 0.01}, "Yellow"},
      {Rgb{0.5, 0.5, 0.51}, "Gray"},
      {Rgb{0.5, 0.5, 0.53}, "#7F7F87"},
      {std::nullopt, "No colour"},
  };
  for (const auto& [colour, label] : labels) {
    std::optional<std::array<float, 3>> f;
    if (colour) f = std::array<float, 3>{float((*colour)[0]), float((*colour)[1]), float((*colour)[2])};
    EXPECT_EQ(colour_label(colour_key(f), colour), label);
  }
}

// Initials come from the first two words, not the first and last, and skip extra spaces. They are
// taken by character and not by byte, or the "É" of "élodie" would be cut in half.
TEST(CommentCardRules, InitialsIconsChipsAndTints) {
  const std::pair<std::optional<std::string>, std::string> names[] = {
      {"  mary  ann smith ", "MA"}, {"élodie", "É"}, {"   ", "?"}, {std::nullopt, "?"}, {"straße x", "SX"}};
  for (const auto& [author, expected] : names) EXPECT_EQ(initials(author), expected) << author.value_or("none");
  EXPECT_EQ(kind_icon("Sound"), "message-square-text");
  EXPECT_EQ(kind_icon("Text"), "message-square-text");
  EXPECT_EQ(kind_icon("Highlight"), "highlighter");
  EXPECT_EQ(kind_icon("highlight"), "message-square-text") << "exact names";
  ASSERT_TRUE(status_chip("Accepted"));
  EXPECT_EQ(status_chip("Accepted")->icon, "thumbs-up");
  EXPECT_EQ(status_chip("Accepted")->colour, (ui::Color32{45, 157, 91, 255}));
  EXPECT_EQ(status_chip("Rejected")->colour, (ui::Color32{211, 47, 47, 255}));
  EXPECT_FALSE(status_chip("None"));
  EXPECT_FALSE(status_chip("Marked"));
  // The same yellow is darkened when the flag is false and kept when it is true. The blue below is
  // kept although its flag is false, so the colour itself matters too.
  EXPECT_EQ(avatar_icon_colour({255, 210, 0, 255}, false), (ui::Color32{140, 115, 0, 255}));
  EXPECT_EQ(avatar_icon_colour({255, 210, 0, 255}, true), (ui::Color32{255, 210, 0, 255}));
  EXPECT_EQ(avatar_icon_colour({0, 100, 200, 255}, false), (ui::Color32{0, 100, 200, 255}));
}

TEST(CommentsPanelRules, QuickNotesTopRightAsDisplayedInTheNoteLook) {
  // A 600 by 800 page turned by its /Rotate.
  const auto page = [](std::uint16_t rotation) {
    inspect::PageInfo p;
    // The crop box stays in unrotated page space while width and height are swapped for a quarter
    // turn, so the anchor has to be worked out from both.
    p.crop_box = {0, 0, 600, 800};
    const bool turned = rotation == 90 || rotation == 270;
    p.width = turned ? 800 : 600;
    p.height = turned ? 600 : 800;
    p.rotation = rotation;
    return std::vector<inspect::PageInfo>{p};
  };
  CommentPrefs prefs = CommentPrefs::make_default();
  prefs.author = "Ada";
  // Without saved styles the note has to take the fallback look, which the colour, opacity and
  // width checks below rely on.
  prefs.styles.clear();
  // Each anchor lies 44 from the right edge and 24 from the top as the reader sees the page. At 90
  // degrees the left edge is shown on top and the top edge on the right, so the point is x = 24
  // and y = 800 - 44 = 756.
  const std::pair<std::uint16_t, std::array<double, 2>> anchors[] = {
      {0, {556, 776}}, {90, {24, 756}}, {180, {44, 24}}, {270, {576, 44}}};
  for (const auto& [rotation, at] : anchors) {
    // Page 3 is past the end of the one-page list, so the note must land on page 0.
    const auto edit = quick_note(page(rotation), 3, prefs, "  hello ");
    ASSERT_TRUE(edit);
    const auto* add = edit->as<engine::Edit::AddAnnotation>();
    ASSERT_NE(add, nullptr);
    const auto& a = std::any_cast<const annot::NewAnnotation&>(add->annotation);
    EXPECT_EQ(a.page, 0u) << "at most the last page";
    const auto* note = std::get_if<annot::Shape::Note>(&a.shape.value);
    ASSERT_NE(note, nullptr);
    EXPECT_NEAR(note->at[0], at[0], 1e-3) << rotation;
    EXPECT_NEAR(note->at[1], at[1], 1e-3) << rotation;
    EXPECT_EQ(a.contents, "hello");
    EXPECT_EQ(a.author, "Ada");
    EXPECT_EQ(a.color, (Rgb{1.0, 0.82, 0.0})) << "the fallback look";
    EXPECT_EQ(a.opacity, 1.0);
    EXPECT_EQ(a.width, 1.0);
    EXPECT_FALSE(a.fill);
  }
  EXPECT_FALSE(quick_note(page(0), 0, prefs, "   ")) << "spaces add nothing";
  EXPECT_FALSE(quick_note({}, 0, prefs, "text")) << "no pages";
}

}  // namespace
}  // namespace tavrel::desktop::comments_panel
