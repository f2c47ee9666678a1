// Field Properties of one field: the draft and the change "OK" sends, the
// action row of the Actions tab, and the tabs' rules driven through the
// dialog on the headless harness.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "forms/fields/field_props.h"
#include "ui/harness.h"
#include "ui/theme.h"

namespace tavrel::desktop {
namespace {

namespace af = forms::af;
namespace author = forms::author;
using forms::FieldKind;
using forms::actions::FieldAction;
using forms::actions::Trigger;
using prepare::FieldDraft;
using prepare::FieldTab;

// A text field "form.road" with one 100 by 20 widget at 0,0.
forms::Field text_field() {
  forms::Field f;
  f.name = "form.road";
  f.kind = FieldKind::Text;
  f.da = "/Helv 12 Tf 0 g";
  forms::Widget w;
  // The tests work out their expected sizes and turns from this rectangle. Its centre is 50,10,
  // and "/Helv 12 Tf" gives the starting font size of 12.
  w.rect = {0, 0, 100, 20};
  f.widgets.push_back(w);
  return f;
}

// Only the kind and the widget's on state differ from the text field; the on state matters to
// check boxes and radio buttons, whose default value is compared with it.
forms::Field field_of(FieldKind kind, std::string on_state = "Yes") {
  forms::Field f = text_field();
  f.kind = kind;
  f.widgets[0].on_state = std::move(on_state);
  return f;
}

// A draft as the opener leaves it: with a look, actions and a check style.
FieldDraft opened(const forms::Field& field) {
  // of() reads only the field and its first widget. The look, check style, actions and other field
  // names are filled in afterwards, as they are not read from the field here.
  FieldDraft d = FieldDraft::of(field, 0);
  d.look = author::Look{};
  d.check_style = author::CheckStyle::Star;
  d.actions = {{Trigger::MouseUp, FieldAction{FieldAction::Named{"Print"}}}};
  d.other_fields = {"a", "b"};
  // Must come last: it takes the present values as the baseline. Without it the look and actions
  // set above would count as changes, and an untouched draft would send something.
  d.rebase();
  return d;
}

TEST(FieldDraft, AnUntouchedDraftSendsNothing) {
  for (const FieldKind kind : {FieldKind::Text, FieldKind::CheckBox, FieldKind::Radio, FieldKind::List}) {
    const FieldDraft d = opened(field_of(kind));
    EXPECT_FALSE(d.props()) << forms::kind_name(kind);
    // The copy gets changed while the original is checked again after it, which would fail if the
    // two shared one baseline.
    FieldDraft copy = d;
    copy.tooltip = "changed";
    EXPECT_TRUE(copy.props()) << "a copy keeps its own baseline";
    EXPECT_FALSE(d.props());
  }
  FieldDraft no_baseline = FieldDraft::of(text_field(), 0);
  // Without a baseline there is nothing to compare with, so props() sends nothing even though the
  // tooltip was edited.
  no_baseline.baseline = {};
  no_baseline.tooltip = "x";
  EXPECT_FALSE(no_baseline.props());
}

TEST(FieldDraft, ReadsTheFieldAndItsWidget) {
  forms::Field f = text_field();
  // The draft shows only the part after the last period. Here that part is empty, so the name box
  // is too.
  f.name = "form.";
  // The three bits come back as read_only, required and multiline, while the length of 7 below
  // turns on limit.
  f.flags = 0x1 | 0x2 | 0x1000;
  f.max_length = 7;
  f.alignment = 2;
  // Each option is an export value with its shown text. The draft's items take the shown text, so
  // "Red" and not "r".
  f.options = {{"r", "Red"}, {"g", "Green"}};
  // Of several default values the draft keeps the first, here "Green".
  f.default_value = {"Green", "Red"};
  f.widgets[0].rotation = 90;
  f.widgets[0].locked = true;
  const FieldDraft d = FieldDraft::of(f, 0);
  EXPECT_EQ(d.name, "");
  EXPECT_TRUE(d.read_only && d.required && d.multiline && d.limit && d.locked);
  EXPECT_EQ(d.max_length, 7u);
  EXPECT_EQ(d.align, 2);
  EXPECT_EQ(d.items, (std::vector<std::string>{"Red", "Green"}));
  EXPECT_EQ(d.default_value, "Green");
  EXPECT_EQ(d.rotation, 90);
  EXPECT_EQ(d.width, 100);
  EXPECT_EQ(d.height, 20);
  EXPECT_EQ(d.font_size, 12);
  // The field has a single widget, so index 3 is out of range. That must give zero geometry, not a
  // read past the end of the list.
  const FieldDraft beyond = FieldDraft::of(f, 3);
  EXPECT_EQ(beyond.width, 0);
  EXPECT_EQ(beyond.rotation, 0);
}

TEST(FieldDraft, FontSizeIsTheLastNumberBeforeTf) {
  struct Case {
    std::string_view da;
    double size;
  };
  // A later Tf wins only if a number stands before it: "x" leaves the earlier 9.5 in force, but -3
  // replaces 12 and then reads as 0. The 1e400 case overflows a double and also gives 0, the value
  // for an automatic size.
  const Case cases[] = {{"/Helv 12 Tf", 12},
                        {"/Helv 12 Tf 0 g /Cour -3 Tf", 0},
                        {"/Helv 9.5 Tf /Cour x Tf", 9.5},
                        {"Tf", 0},
                        {"", 0},
                        {"/Helv 1e400 Tf", 0},
                        {"/Helv 0 Tf 0 g", 0}};
  for (const Case& c : cases) EXPECT_EQ(prepare::da_font_size(c.da), c.size) << c.da;
}

// Each case edits an opened text field and names what is sent.
TEST(FieldDraft, OnlyWhatChangedIsSent) {
  using Props = author::FieldProps;
  // The edits and checks are plain function pointers, so their lambdas cannot capture: each works
  // only on the draft or the result it is handed.
  struct Case {
    std::string_view what;
    void (*edit)(FieldDraft&);
    bool (*sent)(const std::optional<Props>&);
  };
  const Case cases[] = {
      {"a trimmed rename", [](FieldDraft& d) { d.name = " Road "; },
       [](const std::optional<Props>& p) { return p && p->name == "Road"; }},
      {"spaces around the same name", [](FieldDraft& d) { d.name = "  road "; },
       [](const std::optional<Props>& p) { return !p; }},
      {"a cleared name", [](FieldDraft& d) { d.name.clear(); },
       [](const std::optional<Props>& p) { return p && p->name == ""; }},
      {"a tooltip as typed", [](FieldDraft& d) { d.tooltip = " Tip "; },
       [](const std::optional<Props>& p) { return p && p->tooltip == " Tip "; }},
      {"a narrow width", [](FieldDraft& d) { d.width = 3; },
       [](const std::optional<Props>& p) {
         // The typed width of 3 is raised to the minimum of 4, and the whole rectangle is sent,
         // paired with the index of its widget.
         return p && p->rect && p->rect->first == 0 && p->rect->second == forms::Rect{0, 0, 4, 20};
       }},
      {"a tiny size change", [](FieldDraft& d) { d.font_size += 0.000001; },
       [](const std::optional<Props>& p) { return !p; }},
      {"a size change", [](FieldDraft& d) { d.font_size = 0; },
       [](const std::optional<Props>& p) { return p && p->font_size == 0.0; }},
      {"the limit off", [](FieldDraft& d) { d.limit = false; },
       [](const std::optional<Props>& p) { return p && p->max_length && !*p->max_length; }},
      {"a limit of 0", [](FieldDraft& d) { d.max_length = 0; },
       [](const std::optional<Props>& p) { return p && p->max_length && !*p->max_length; }},
      {"a new limit", [](FieldDraft& d) { d.max_length = 5; },
       [](const std::optional<Props>& p) { return p && p->max_length == std::optional<std::uint64_t>{5}; }},
      {"a cleared default", [](FieldDraft& d) { d.default_value.clear(); },
       [](const std::optional<Props>& p) { return p && p->default_value && !*p->default_value; }},
      {"flags in their fixed order", [](FieldDraft& d) { d.flags ^= 0x200000 | 0x2000 | 0x800000; },
       [](const std::optional<Props>& p) {
         using F = std::vector<std::pair<std::uint32_t, bool>>;
         // The expected order is neither numeric nor the order in the edit: 0x800000 comes before
         // 0x2000 and 0x200000. All three bits start clear, so each is sent as true.
         return p && p->flag_changes == F{{0x800000, true}, {0x2000, true}, {0x200000, true}};
       }},
      {"a double toggle", [](FieldDraft& d) { d.flags ^= 0x2000, d.flags ^= 0x2000; },
       [](const std::optional<Props>& p) { return !p; }},
      {"a bit the dialog does not edit", [](FieldDraft& d) { d.flags ^= 0x4; },
       [](const std::optional<Props>& p) { return !p; }},
      {"a format removed", [](FieldDraft& d) { d.format = {}; },
       [](const std::optional<Props>& p) { return p && p->format == af::Format{}; }},
      {"a look", [](FieldDraft& d) { d.look->width = 3; },
       [](const std::optional<Props>& p) { return p && p->look && p->look->width == 3 && !p->look_patch; }},
      {"a rotation", [](FieldDraft& d) { d.rotation = 180; },
       [](const std::optional<Props>& p) {
         return p && p->rotation == std::pair<std::size_t, std::uint32_t>{0, 180};
       }},
  };
  forms::Field f = text_field();
  f.name = "form.road";
  // The cases that take something away need it in the baseline: a limit of 9 to turn off, a
  // default "x" to clear and a number format to remove.
  f.max_length = 9;
  f.default_value = {"x"};
  f.actions.format.value = af::Format::Number{2, 0, 0, "$", true};
  for (const Case& c : cases) {
    // A new draft for each case, so that one edit cannot show up in the next case's result.
    FieldDraft d = opened(f);
    c.edit(d);
    EXPECT_TRUE(c.sent(d.props())) << c.what;
  }
  // An untouched rectangle smaller than 4 points is not sent.
  forms::Field small = text_field();
  // The minimum of 4 applies to a changed rectangle only. Changing just the tooltip must not
  // resize this 2 by 2 widget.
  small.widgets[0].rect = {0, 0, 2, 2};
  FieldDraft d = opened(small);
  d.tooltip = "t";
  ASSERT_TRUE(d.props());
  EXPECT_FALSE(d.props()->rect);
}

TEST(FieldDraft, TheRenamedFieldKeepsItsParents) {
  struct Case {
    std::string_view full;
    std::string_view typed;
    std::string_view renamed;
  };
  // Only the last part of the name is replaced: "address.street" keeps "address." and gets
  // "line1". A name without a period is replaced whole, after trimming.
  const Case cases[] = {{"address.street", "line1", "address.line1"}, {"city", " town ", "town"}};
  for (const Case& c : cases) {
    forms::Field f = text_field();
    f.name = std::string(c.full);
    FieldDraft d = FieldDraft::of(f, 0);
    d.name = std::string(c.typed);
    EXPECT_EQ(d.renamed(), c.renamed);
  }
}

TEST(FieldDraft, ALockedFieldShowsTheNoticeUntilUnlocked) {
  forms::Field f = text_field();
  f.widgets[0].locked = true;
  FieldDraft d = FieldDraft::of(f, 0);
  EXPECT_TRUE(d.locked_notice());
  d.locked = false;
  EXPECT_FALSE(d.locked_notice());
  // The notice depends on the field having been locked when it was read as well as on the box now.
  // Otherwise ticking Locked would shut the user out of the dialog before OK.
  FieldDraft unlocked = FieldDraft::of(text_field(), 0);
  unlocked.locked = true;
  EXPECT_FALSE(unlocked.locked_notice()) << "ticking Locked shows no notice";
}

// --- The action row ---

TEST(FieldActions, TheRowBecomesAnActionOrAMessage) {
  using Result = std::expected<FieldAction, std::string_view>;
  // The result holds either the action or the message to show. As the cases show, 0 is a script, 1
  // a URL, 2 a form reset, 3 a named action, 4 a page, 5 and 6 showing and hiding fields.
  struct Case {
    std::uint8_t kind;
    std::string text;
    Result want;
  };
  // Typed page numbers count from 1 and the action's from 0, so "+3" becomes page(2) and "0" is
  // refused.
  const auto page = [](std::size_t i) { return Result(FieldAction{FieldAction::GoTo{i}}); };
  const Result no_page = std::unexpected(std::string_view("Enter a page number"));
  // 18446744073709551616 is 2 to the power of 64, one more than 64 bits can hold, and must be
  // refused instead of wrapping to 0. In the list " a, ,b " the names are trimmed and the blank
  // one is dropped. A script is kept exactly as typed, line break included.
  const Case cases[] = {
      {4, "+3", page(2)},
      {4, " 1 ", page(0)},
      {4, "0", no_page},
      {4, "-1", no_page},
      {4, "3a", no_page},
      {4, "+", no_page},
      {4, "", no_page},
      {4, "18446744073709551616", no_page},
      {3, "  ", FieldAction{FieldAction::Named{"Print"}}},
      {3, " NextPage ", FieldAction{FieldAction::Named{"NextPage"}}},
      {1, "  ", std::unexpected(std::string_view("Enter a URL"))},
      {1, " https://a.example ", FieldAction{FieldAction::Uri{"https://a.example"}}},
      {7, "", std::unexpected(std::string_view("Enter a URL"))},
      {6, "   ", std::unexpected(std::string_view("Enter the field names"))},
      {6, " a, ,b ", FieldAction{FieldAction::Hide{{"a", "b"}, true}}},
      {5, "a", FieldAction{FieldAction::Hide{{"a"}, false}}},
      {2, "", FieldAction{FieldAction::ResetForm{{}, false}}},
      {0, "  app.alert(1)\n", FieldAction{FieldAction::JavaScript{"  app.alert(1)\n"}}},
  };
  for (const Case& c : cases) {
    const prepare::ActionDraft row{c.text, c.kind, Trigger::MouseUp};
    EXPECT_EQ(row.action(), c.want) << int(c.kind) << " '" << c.text << "'";
  }
}

TEST(FieldActions, AddingReplacesTheTriggerAndKeepsTriggerOrder) {
  // The opened draft already has a Print action on Mouse Up, so the first add replaces an entry
  // and the list stays at one.
  FieldDraft d = opened(text_field());
  // Sets the whole row each time, so a call does not depend on the text or kind that the one
  // before it left behind.
  const auto add = [&](Trigger trigger, std::uint8_t kind, std::string text) {
    d.action = {std::move(text), kind, trigger};
    return prepare::add_action(d);
  };
  EXPECT_FALSE(add(Trigger::MouseUp, 4, "3"));
  ASSERT_EQ(d.actions.size(), 1u);
  EXPECT_EQ(d.actions[0].second, FieldAction{FieldAction::GoTo{2}}) << "Mouse Up replaced";
  EXPECT_EQ(d.action.text, "");
  EXPECT_EQ(d.action.kind, 4) << "the kind stays";
  EXPECT_FALSE(add(Trigger::Blur, 0, "x()"));
  EXPECT_FALSE(add(Trigger::MouseDown, 3, ""));
  ASSERT_EQ(d.actions.size(), 3u);
  // The actions were added as Mouse Up, Blur, Mouse Down. Blur ends up last because the list
  // follows the order of the triggers, not of the calls.
  EXPECT_EQ(d.actions[0].first, Trigger::MouseUp);
  EXPECT_EQ(d.actions[1].first, Trigger::MouseDown);
  EXPECT_EQ(d.actions[2].first, Trigger::Blur);
  const forms::actions::Pairs before = d.actions;
  EXPECT_EQ(add(Trigger::Focus, 1, " "), std::optional<std::string_view>("Enter a URL"));
  EXPECT_EQ(d.actions, before);
  EXPECT_EQ(d.action.text, " ") << "a refused row stays as typed";
  ASSERT_TRUE(d.props());
  // The actions are sent as one complete list, not as the entries that were added.
  EXPECT_EQ(d.props()->actions, before);
}

// --- The tabs ---

TEST(FieldPropsTabs, QuarterTurnsTurnTheRectangle) {
  FieldDraft d = FieldDraft::of(text_field(), 0);
  prepare::rotate_to(d, 90);
  // The centre stays at 50,10 while the size becomes 20 by 100, so the left edge is 50 - 10 = 40
  // and the bottom 10 - 50 = -40. A negative position is allowed.
  EXPECT_EQ((std::array{d.left, d.bottom, d.width, d.height}), (std::array{40.0, -40.0, 20.0, 100.0}));
  // From 90 to 270 is a half turn, which leaves the rectangle alone. The step to 180 is a quarter
  // turn again and brings back 100 by 20 at 0,0.
  prepare::rotate_to(d, 270);
  EXPECT_EQ((std::array{d.left, d.bottom, d.width, d.height}), (std::array{40.0, -40.0, 20.0, 100.0}));
  prepare::rotate_to(d, 180);
  EXPECT_EQ((std::array{d.left, d.bottom, d.width, d.height}), (std::array{0.0, 0.0, 100.0, 20.0}));
  EXPECT_EQ(d.rotation, 180);
}

TEST(FieldPropsTabs, TabsFollowTheKind) {
  using T = FieldTab;
  EXPECT_EQ(prepare::tabs_of(FieldKind::Text), (std::vector{T::General, T::Appearance, T::Position, T::Options,
                                                            T::Format, T::Validate, T::Calculate, T::Actions}));
  EXPECT_EQ(prepare::tabs_of(FieldKind::Combo), prepare::tabs_of(FieldKind::Text));
  EXPECT_EQ(prepare::tabs_of(FieldKind::CheckBox),
            (std::vector{T::General, T::Appearance, T::Position, T::Options, T::Actions}));
  for (const FieldKind kind : {FieldKind::PushButton, FieldKind::Signature}) {
    EXPECT_EQ(prepare::tabs_of(kind), (std::vector{T::General, T::Appearance, T::Position, T::Actions}));
  }
}

TEST(FieldPropsTabs, FormatCategoriesStartFromTheirDefaults) {
  FieldDraft d = FieldDraft::of(text_field(), 0);
  // None of these number settings is a default. After the detour through the date category they
  // must be gone, replaced by two decimals and no symbol.
  d.format.value = af::Format::Number{5, 3, 2, "€", false};
  prepare::choose_format(d, 3);
  EXPECT_EQ(d.format.value, (af::Format{af::Format::Date{"mm/dd/yyyy"}}.value));
  prepare::choose_format(d, 1);
  EXPECT_EQ(d.format.value, (af::Format{af::Format::Number{2, 0, 0, "", true}}.value));
  // This date text differs from the category's default, so choosing category 3 again would show if
  // it reset the format.
  d.format.value = af::Format::Date{"yyyy mm"};
  prepare::choose_format(d, 3);
  EXPECT_EQ(std::get<af::Format::Date>(d.format.value).format, "yyyy mm") << "the same category keeps it";
  d.format.value = af::Format::Mask{"999-999"};
  EXPECT_EQ(prepare::format_category(d.format), 5u);
  EXPECT_EQ(prepare::format_example(af::Format{af::Format::Special{2}}), "(555) 123-4567");
  EXPECT_FALSE(prepare::format_example(af::Format{}));
}

TEST(FieldPropsTabs, TheCombRuleAndTheItemBox) {
  FieldDraft d = FieldDraft::of(text_field(), 0);
  d.multiline = true;
  d.limit = false;
  // The comb cannot go with multi-line or with the two other bits set here. keep_comb settles the
  // conflict in the comb's favour and turns on the length limit that the comb needs.
  d.flags |= 0x1000000 | 0x2000 | 0x100000;
  prepare::keep_comb(d);
  EXPECT_TRUE(d.limit);
  EXPECT_FALSE(d.multiline);
  EXPECT_EQ(d.max_length, 10u);
  EXPECT_EQ(d.flags & (0x2000 | 0x100000), 0u);

  d.new_item = " Red ";
  prepare::add_item(d);
  d.new_item = "   ";
  prepare::add_item(d);
  EXPECT_EQ(d.items, std::vector<std::string>{"Red"});
  // A blank item is refused and its text stays in the box, whereas an added one is trimmed and
  // empties the box.
  EXPECT_EQ(d.new_item, "   ");
}

// The dialog on the harness, its controls found by their labels.
struct DialogRun {
  // Tall enough a surface for a whole tab; the draft is changed both by the dialog and directly by
  // the tests, which then run frames so that the controls catch up.
  ui::Harness h{{1000, 1000}};
  FieldDraft draft;
  prepare::BodyResult last;

  bool ok_seen = false;

  // Controls are looked up in the tree that a frame builds, so frames have to run before the first
  // lookup.
  explicit DialogRun(FieldDraft d) : draft(std::move(d)) { frames(2); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      h.frame([&](ui::Ui& ui) { last = prepare::body(ui, draft, ui::Tokens::light()); });
      // Each frame overwrites the last result, and click() runs two of them, so an OK seen in the
      // first would be lost without this flag.
      ok_seen = ok_seen || last.ok;
    }
  }
  // The control of that name (a row's label names its control too).
  const ui::AccessNode* node(std::string_view label) const {
    // The first match in the tree wins, which decides between controls that share a label. The
    // pointer leads into the harness's tree, so look the control up again after running frames.
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.label == label && n.role != ui::Role::Label) return &n;
    }
    return nullptr;
  }
  // Gives false for a label that is not there, so a test can assert the click itself. It does not
  // tell whether the control was enabled or anything changed.
  bool click(std::string_view label) {
    const ui::AccessNode* n = node(label);
    if (n == nullptr) return false;
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frames(2);
    return true;
  }
  // No value means that the control is missing or has no tick, so comparing with false also proves
  // that the control is there.
  std::optional<bool> ticked(std::string_view label) const {
    const ui::AccessNode* n = node(label);
    if (n == nullptr || !n->toggled) return std::nullopt;
    return *n->toggled == ui::Toggled::True;
  }
  void tab(FieldTab t) {
    // Sets the tab in the draft without clicking its header, so it works for a tab whatever the
    // controls on show.
    draft.tab = t;
    frames(2);
  }
};

TEST(FieldPropsTabs, AppearanceSizeColourAndThickness) {
  DialogRun run(opened(text_field()));
  run.tab(FieldTab::Appearance);
  ASSERT_TRUE(run.click("Auto"));
  EXPECT_EQ(run.draft.font_size, 0);
  EXPECT_TRUE(run.node("Font Size:")->disabled);
  // A size of 30 tells the two possible results apart: ticking Auto sets 0, and unticking must
  // give 12, not 30 again.
  run.draft.font_size = 30;
  ASSERT_TRUE(run.click("Auto"));
  ASSERT_TRUE(run.click("Auto"));
  EXPECT_EQ(run.draft.font_size, 12) << "unticking gives 12, not the earlier size";

  ASSERT_TRUE(run.draft.look);
  // With no border colour the "No color" box is ticked, so the click below unticks it and the
  // border starts from black.
  run.draft.look->border.reset();
  run.frames(1);
  // The border's "No color" is the first; the fill's the second.
  ASSERT_TRUE(run.click("No color"));
  EXPECT_EQ(run.draft.look->border, (author::Rgb{0, 0, 0}));

  // 1.5 is none of the list's own steps. It is shown as "Medium" but stays 1.5 until the user
  // picks that entry, which sets 2.
  run.draft.look->width = 1.5;
  run.frames(1);
  ASSERT_TRUE(run.node("Line Thickness:"));
  EXPECT_EQ(run.node("Line Thickness:")->value, "Medium");
  ASSERT_TRUE(run.click("Line Thickness:"));
  ASSERT_TRUE(run.click("Medium"));
  EXPECT_EQ(run.draft.look->width, 2);

  // Without a look only the size is offered.
  FieldDraft bare = FieldDraft::of(text_field(), 0);
  DialogRun plain(bare);
  plain.tab(FieldTab::Appearance);
  EXPECT_TRUE(plain.node("Font Size:"));
  EXPECT_FALSE(plain.node("Line Thickness:"));
}

TEST(FieldPropsTabs, TextOptionsTheCombAndInvertedSwitches) {
  // Only the multi-line bit is set. Scrolling and spelling read as ticked because their boxes show
  // the opposite of their bits.
  forms::Field f = text_field();
  f.flags = 0x1000;
  DialogRun run(opened(f));
  run.tab(FieldTab::Options);
  EXPECT_EQ(run.ticked("Scroll long text"), true) << "the bit is clear";
  EXPECT_EQ(run.ticked("Check spelling"), true);
  EXPECT_EQ(run.ticked("Multi-line"), true);
  // Password is ticked first so that the comb has something to clear besides the multi-line
  // setting.
  ASSERT_TRUE(run.click("Password"));
  ASSERT_TRUE(run.click("Comb of"));
  EXPECT_EQ(run.ticked("Multi-line"), false);
  EXPECT_EQ(run.ticked("Limit of"), true);
  EXPECT_EQ(run.ticked("Password"), false);
  EXPECT_EQ(run.draft.max_length, 10u);
  ASSERT_TRUE(run.click("Multi-line"));
  EXPECT_FALSE(run.draft.multiline) << "never sticks while the comb is on";
  const auto props = run.draft.props();
  ASSERT_TRUE(props);
  EXPECT_EQ(props->multiline, false);
  EXPECT_EQ(props->max_length, std::optional<std::uint64_t>(10));
  // Flags are compared with the baseline, not logged as clicks. Multi-line has its own entry in
  // the result and is not listed among the flags.
  EXPECT_EQ(props->flag_changes, (std::vector<std::pair<std::uint32_t, bool>>{{0x1000000, true}}))
      << "the password toggled on and cleared again is not sent";
}

TEST(FieldPropsTabs, ChoiceItemsAddDeleteAndMoveUp) {
  forms::Field f = field_of(FieldKind::Combo);
  f.options = {{"a", "A"}, {"b", "B"}};
  DialogRun run(opened(f));
  run.tab(FieldTab::Options);
  EXPECT_TRUE(run.node("Delete A"));
  EXPECT_TRUE(run.node("Allow user to enter custom text"));
  EXPECT_FALSE(run.node("Multiple selection"));
  // One "Up", on the second row.
  std::size_t ups = 0;
  // Adds 1 for each matching label. Two items give one "Up", since the first row has nowhere to
  // go.
  for (const auto& n : run.h.access_tree().nodes) ups += n.label == "Up";
  EXPECT_EQ(ups, 1u);
  ASSERT_TRUE(run.click("Up"));
  EXPECT_EQ(run.draft.items, (std::vector<std::string>{"B", "A"}));
  ASSERT_TRUE(run.click("Delete B"));
  EXPECT_EQ(run.draft.items, std::vector<std::string>{"A"});
  run.draft.new_item = " Red ";
  ASSERT_TRUE(run.click("Add"));
  EXPECT_EQ(run.draft.items, (std::vector<std::string>{"A", "Red"}));
  EXPECT_EQ(run.draft.new_item, "");
}

TEST(FieldPropsTabs, CheckBoxesAndRadioButtons) {
  struct Case {
    FieldKind kind;
    std::string on;
    std::string_view checked_label;
    bool unison;
  };
  // A button counts as checked when the default value equals its export value. With an empty
  // export value both are empty from the start, which must not read as checked.
  const Case cases[] = {{FieldKind::Radio, "One", "Button is checked by default", true},
                        {FieldKind::CheckBox, "Yes", "Check box is checked by default", false},
                        {FieldKind::CheckBox, "", "Check box is checked by default", false}};
  for (const Case& c : cases) {
    DialogRun run(opened(field_of(c.kind, c.on)));
    run.tab(FieldTab::Options);
    EXPECT_EQ(run.ticked(c.checked_label), false) << c.on;
    EXPECT_EQ(run.node("Buttons with the same name and value are selected in unison") != nullptr, c.unison);
    ASSERT_TRUE(run.click(c.checked_label));
    EXPECT_EQ(run.draft.default_value, c.on);
    EXPECT_EQ(run.ticked(c.checked_label), !c.on.empty()) << "an empty export value is never checked";
  }
}

TEST(FieldPropsTabs, ValidationRangesAndTheCalculationList) {
  DialogRun run(opened(text_field()));
  run.tab(FieldTab::Validate);
  ASSERT_TRUE(run.click("Field value is in range:"));
  EXPECT_EQ(run.draft.validate, (af::Validate{0.0, 100.0}));
  // Unticking "To:" drops the upper bound alone and leaves a range that is open above.
  ASSERT_TRUE(run.click("To:"));
  EXPECT_EQ(run.draft.validate, (af::Validate{0.0, std::nullopt}));

  run.tab(FieldTab::Calculate);
  ASSERT_TRUE(run.click("Value is the"));
  EXPECT_TRUE(run.node("a"));
  EXPECT_FALSE(run.node("form.road")) << "the field itself is never offered";
  ASSERT_TRUE(run.click("b"));
  EXPECT_EQ(run.draft.calculate.value, (af::Calculate{af::Calculate::Simple{{"b"}, af::Operation::Sum}}.value));
  // A second click takes the field out again. The calculation stays a simple one with an empty
  // list; it does not go back to none.
  ASSERT_TRUE(run.click("b"));
  EXPECT_EQ(run.draft.calculate.value, (af::Calculate{af::Calculate::Simple{}}.value));
}

TEST(FieldPropsTabs, FormatChoicesAndTheirPreview) {
  DialogRun run(opened(text_field()));
  run.tab(FieldTab::Format);
  EXPECT_TRUE(run.node("Select format category:"));
  run.draft.format.value = af::Format::Special{0};
  run.frames(1);
  ASSERT_TRUE(run.click("Special"));
  ASSERT_TRUE(run.click("Arbitrary Mask"));
  EXPECT_EQ(run.draft.format.value, (af::Format{af::Format::Mask{"999-999"}}.value));
  ASSERT_TRUE(run.click("Special"));
  ASSERT_TRUE(run.click("Phone Number"));
  EXPECT_EQ(run.draft.format.value, (af::Format{af::Format::Special{2}}.value));
  // Looks through the painted shapes, because the example is text on the page of the tab and not a
  // control that node() would find.
  const auto shown = [&](std::string_view text) {
    for (const ui::PaintedShape& s : run.h.shapes()) {
      if (s.text == text) return true;
    }
    return false;
  };
  EXPECT_TRUE(shown("Example: (555) 123-4567"));

  run.draft.format.value = af::Format::Date{"yy mm"};
  run.frames(2);
  EXPECT_EQ(run.node("Format:")->value, "yy mm") << "a custom date text is kept and shown";
}

TEST(FieldPropsTabs, ALockedFieldDisablesTheTabsUntilUnlocked) {
  forms::Field f = text_field();
  // Locked when opened, which disables the other controls. The Locked box has to stay enabled, or
  // the field could not be unlocked here.
  f.widgets[0].locked = true;
  DialogRun run(opened(f));
  ASSERT_TRUE(run.node("Read Only"));
  EXPECT_TRUE(run.node("Read Only")->disabled);
  EXPECT_FALSE(run.node("Locked")->disabled);
  ASSERT_TRUE(run.click("Locked"));
  EXPECT_FALSE(run.node("Read Only")->disabled);
  ASSERT_TRUE(run.click("OK"));
  EXPECT_TRUE(run.ok_seen);
  // Unlocking is itself a change, so OK sends it even when nothing else was edited.
  EXPECT_EQ(run.draft.props()->locked, false);
}

}  // namespace
}  // namespace tavrel::desktop
