// Field Properties of several fields: what the draft reads, what "OK"
// sends, why it refuses, and the dialog driven on the headless harness.
#include <gtest/gtest.h>

#include <any>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "forms/author.h"
#include "forms/fields/bulk_fields.h"
#include "ui/harness.h"
#include "ui/theme.h"

namespace tavrel::desktop {
namespace {

namespace author = forms::author;
using bulk_fields::Draft;
using bulk_fields::Tab;
using forms::FieldKind;

// Hand-made field lists go through Draft::build and edits_of here, without a document or an
// engine. The helpers form a chain: field() makes an entry, Looks answers for its look and check
// style, draft_of() builds a draft over the whole list, and sent() turns the ticked draft into
// properties by field name. The list and the looks given to sent() stand for the document at the
// moment of "OK", so a test passes the same ones again unless it wants them to have changed.
// DialogRun draws a draft on the harness, where controls and test both change that one object
// between frames.
forms::Field field(std::string name, FieldKind kind = FieldKind::Text, std::string da = "/Helv 12 Tf 0 g") {
  forms::Field f;
  f.name = std::move(name);
  f.kind = kind;
  f.da = std::move(da);
  f.widgets.emplace_back();
  return f;
}

// Looks by field name (the default look otherwise) and check styles.
struct Looks {
  std::map<std::string, author::Look> looks;
  std::map<std::string, author::CheckStyle> styles;
  // Both functions hold a pointer to this object, so it has to live for as long as the reader is
  // used.
  bulk_fields::Reader reader() const {
    bulk_fields::Reader r;
    r.look = [this](const forms::Field& f) -> std::optional<author::Look> {
      const auto it = looks.find(f.name);
      // A field that isn't in the map still gets a look, the default one, so the reader never
      // reports a look as missing.
      return it == looks.end() ? author::Look{} : it->second;
    };
    r.check_style = [this](const forms::Field& f) {
      const auto it = styles.find(f.name);
      return it == styles.end() ? author::CheckStyle{} : it->second;
    };
    return r;
  }
};

Draft draft_of(const std::vector<forms::Field>& listed, const Looks& looks = {}) {
  // The names are taken in list order, so the first listed field is also the first selected, and
  // its values are the ones a mixed row shows.
  std::vector<std::string> names;
  for (const forms::Field& f : listed) names.push_back(f.name);
  auto d = Draft::build(listed, names, looks.reader());
  EXPECT_TRUE(d) << d.error();
  return d ? *d : Draft{};
}

// The set-field-properties edits of "OK", by field name.
std::map<std::string, author::FieldProps> sent(const Draft& d, const std::vector<forms::Field>& listed,
                                               const Looks& looks = {}) {
  auto edits = d.edits_of(listed, looks.reader());
  EXPECT_TRUE(edits) << edits.error();
  // Keyed by name, so the size counts the fields that get a change, and a field left out of the
  // map was sent nothing.
  std::map<std::string, author::FieldProps> out;
  if (!edits) return out;
  for (const engine::Edit& e : *edits) {
    const auto* props = e.as<engine::Edit::SetFieldProps>();
    EXPECT_TRUE(props);
    // The pointer form of any_cast gives null for another type, which turns a wrong payload into a
    // failed check instead of an exception.
    const auto* set = props ? std::any_cast<author::FieldProps>(&props->props) : nullptr;
    EXPECT_TRUE(set);
    if (set) out[props->name] = *set;
  }
  return out;
}

// The labels keep the order of the draft's rows, so comparing them checks the order as well as the
// choice.
std::vector<std::string_view> flag_labels(const Draft& d) {
  std::vector<std::string_view> labels;
  for (const bulk_fields::FlagRow& r : d.flag_rows) labels.push_back(r.label);
  return labels;
}

TEST(BulkFields, TheKindsDecideTabsRowsAndFlags) {
  // A check box carries no text, so together with a text field it takes away the font rows, the
  // flag rows and the whole Options tab.
  const Draft mixed = draft_of({field("a"), field("b", FieldKind::CheckBox)});
  EXPECT_EQ(bulk_fields::tabs_of(mixed), (std::vector<Tab>{Tab::General, Tab::Appearance}));
  EXPECT_FALSE(mixed.all_carry_text) << "no Font Size, Font or Text Color";
  EXPECT_TRUE(mixed.flag_rows.empty());

  const Draft combos = draft_of({field("a", FieldKind::Combo), field("b", FieldKind::Combo)});
  EXPECT_EQ(flag_labels(combos), (std::vector<std::string_view>{"Sort items", "Commit selected value immediately",
                                                                "Allow user to enter custom text"}));
  // Only the rows that both kinds have remain: custom text belongs to combos and multiple
  // selection to lists, which leaves the first two.
  const Draft choice = draft_of({field("a", FieldKind::Combo), field("b", FieldKind::List)});
  EXPECT_EQ(flag_labels(choice), (std::vector<std::string_view>{"Sort items", "Commit selected value immediately"}));
  EXPECT_EQ(bulk_fields::tabs_of(choice).size(), 3u);
  const Draft lists = draft_of({field("a", FieldKind::List), field("b", FieldKind::List)});
  EXPECT_EQ(flag_labels(lists).back(), "Multiple selection");
  const Draft texts = draft_of({field("a"), field("b")});
  EXPECT_EQ(flag_labels(texts),
            (std::vector<std::string_view>{"Scroll long text", "Check spelling", "Password", "Comb of characters",
                                           "Field is used for file selection"}));
  // Check boxes and radio buttons count as one family here, although they are different kinds.
  const Draft checks = draft_of({field("a", FieldKind::CheckBox), field("b", FieldKind::Radio)});
  EXPECT_TRUE(checks.all_check);
  EXPECT_TRUE(checks.flag_rows.empty());
}

TEST(BulkFields, SharedValuesAndMixedOnes) {
  std::vector<forms::Field> listed{field("a"), field("b")};
  listed[0].tooltip = "Street";
  listed[1].flags = 0x800000;  // DoNotScroll on the second only
  listed[0].max_length = 4;
  Looks looks;
  // The other field keeps the default look, and the row is still not mixed: a width given outright
  // and the same width by default are equal.
  looks.looks["b"].width = 1;
  const Draft d = draft_of(listed, looks);
  EXPECT_EQ(d.tooltip.value, "Street");
  EXPECT_TRUE(d.tooltip.mixed);
  EXPECT_FALSE(d.border_width.mixed);
  // One field has a limit of 4 and the other none. That is a difference, and the value shown is
  // the first field's.
  EXPECT_TRUE(d.max_length.mixed);
  EXPECT_EQ(d.max_length.value, 4u);
  ASSERT_FALSE(d.flag_rows.empty());
  // The PDF flag says "do not scroll" while the row asks the opposite, so a clear bit reads as
  // Yes. The second field has the bit set, which makes the row mixed.
  EXPECT_TRUE(d.flag_rows[0].change.value) << "\"Scroll long text\" is Yes on a clear bit";
  EXPECT_TRUE(d.flag_rows[0].change.mixed);
}

TEST(BulkFields, FontSizeAndFontText) {
  struct Case {
    std::string da;
    double size;
  };
  // The last Tf decides, even if its size can't be read: "/Helv 9 Tf /Cour x Tf" gives 0 and does
  // not fall back to 9. A negative or infinite size, or no Tf at all, gives 0 too.
  for (const Case& c : std::vector<Case>{{"/Helv 12 Tf 0 g", 12},
                                         {"/Helv -3 Tf 0 g", 0},
                                         {"0 g", 0},
                                         {"/Helv 9 Tf /Cour x Tf", 0},
                                         {"/Helv 9 Tf 1 0 0 rg /Cour 11 Tf", 11},
                                         {"/Helv inf Tf", 0}}) {
    EXPECT_EQ(bulk_fields::font_size_of(c.da), c.size) << c.da;
  }
  using F = author::FieldFont;
  struct FontCase {
    std::string da_a, da_b;
    F look_a, look_b;
    std::string text;
    bool mixed;
  };
  // The row compares both the resource name in the appearance string and the font of the look.
  // /Cour and /Courier are mixed though both looks say Courier, and two /Helv are mixed if the
  // looks differ. The size plays no part, as 9 and 10 with /TiRo show. A shared name that isn't a
  // known one, such as /F1, reads "Custom font" whatever the look says.
  for (const FontCase& c : std::vector<FontCase>{
           {"/Helv 0 Tf", "/Cour 0 Tf", F::Helvetica, F::Courier, "Mixed", true},
           {"/F1 0 Tf", "/F1 0 Tf", F::Helvetica, F::Helvetica, "Custom font", false},
           {"/Cour 0 Tf", "/Courier 0 Tf", F::Courier, F::Courier, "Mixed", true},
           {"/TiRo 9 Tf", "/TiRo 10 Tf", F::TimesRoman, F::TimesRoman, "Times Roman", false},
           {"/Helv 9 Tf", "/Helv 9 Tf", F::Helvetica, F::Courier, "Mixed", true},
       }) {
    Looks looks;
    looks.looks["a"].font = c.look_a;
    looks.looks["b"].font = c.look_b;
    const Draft d = draft_of({field("a", FieldKind::Text, c.da_a), field("b", FieldKind::Text, c.da_b)}, looks);
    EXPECT_EQ(d.font_text, c.text) << c.da_a << " / " << c.da_b;
    EXPECT_EQ(d.font.mixed, c.mixed) << c.da_a << " / " << c.da_b;
  }
}

TEST(BulkFields, OkSendsOnlyTickedRowsThatDiffer) {
  std::vector<forms::Field> listed{field("a"), field("b")};
  listed[0].tooltip = "Street";
  listed[0].max_length = 5;
  listed[1].flags = 0;
  Looks looks;
  looks.looks["a"].width = 2;
  looks.looks["b"].width = 2;

  // One draft serves the whole test. Each row is unticked after its check so that the next result
  // comes from a single row.
  Draft d = draft_of(listed, looks);
  EXPECT_TRUE(sent(d, listed, looks).empty()) << "nothing ticked, nothing sent";

  d.tooltip.tick = true;
  auto out = sent(d, listed, looks);
  ASSERT_EQ(out.size(), 1u) << "the first already has the shown tooltip";
  EXPECT_EQ(out["b"].tooltip, "Street");
  d.tooltip.tick = false;

  // Both widths are 2 already, and both fields still get an edit: unlike the tooltip, a look row
  // isn't compared with what the field has.
  d.border_width.tick = true;
  out = sent(d, listed, looks);
  ASSERT_EQ(out.size(), 2u) << "a look is sent even at the value the fields have";
  for (auto& [name, props] : out) {
    ASSERT_TRUE(props.look_patch) << name;
    EXPECT_EQ(props.look_patch->width, 2.0);
    EXPECT_FALSE(props.look_patch->font) << "unticked members stay absent";
    // A colour has three states: Keep for an unticked row, Clear for no colour, or a new colour.
    // An empty value alone could not tell the first two apart.
    EXPECT_EQ(props.look_patch->border, author::LookPatch::ColorChange{author::LookPatch::Keep{}});
  }
  d.border_width.tick = false;

  d.max_length.tick = true;
  // 0 stands for no limit. The first field loses its limit of 5, and the second has none to lose.
  d.max_length.value = 0;
  out = sent(d, listed, looks);
  ASSERT_EQ(out.size(), 1u) << "0 on a field without a limit sends nothing";
  // The outer optional says that the limit changes and the inner, empty one that it is removed. An
  // empty outer one would mean that the limit is left alone.
  EXPECT_EQ(out["a"].max_length, std::optional<std::optional<std::uint64_t>>(std::in_place, std::nullopt));
  d.max_length.tick = false;

  // The steps below reach the row by its index, so its label is checked first.
  ASSERT_EQ(d.flag_rows[0].label, "Scroll long text");
  d.flag_rows[0].change.tick = true;
  // No to scrolling sets the bit: false in the row becomes true for 8388608, which is 0x800000.
  // Both fields have it clear, so both are sent the change.
  d.flag_rows[0].change.value = false;
  out = sent(d, listed, looks);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out["a"].flag_changes, (std::vector<std::pair<std::uint32_t, bool>>{{8388608u, true}}));
  d.flag_rows[0].change.tick = false;

  d.fill.tick = true;
  // Ticked without a colour means remove the fill, and must arrive as Clear, not as Keep.
  d.fill.value = std::nullopt;
  d.read_only.tick = true;
  d.read_only.value = true;
  out = sent(d, listed, looks);
  EXPECT_EQ(out["a"].look_patch->fill, author::LookPatch::ColorChange{author::LookPatch::Clear{}});
  EXPECT_EQ(out["b"].read_only, true);
  EXPECT_FALSE(out["b"].font_size);
}

TEST(BulkFields, RowsOfOtherKindsAreIgnoredAndCheckStylesCompared) {
  std::vector<forms::Field> listed{field("a"), field("b", FieldKind::CheckBox)};
  Draft d = draft_of(listed);
  // These ticks are set straight in the draft, as if left from rows that the dialog doesn't show.
  // edits_of has to drop them itself and can't count on the dialog having hidden them.
  d.font_size.tick = true;
  d.font.tick = true;
  d.alignment.tick = true;
  d.alignment.value = 2;
  d.multiline.tick = true;
  d.multiline.value = true;
  d.check_style.tick = true;
  d.check_style.value = author::CheckStyle::Star;
  EXPECT_TRUE(sent(d, listed).empty()) << "none of these rows is shown for a text field with a check box";

  std::vector<forms::Field> checks{field("a", FieldKind::CheckBox), field("b", FieldKind::Radio)};
  Looks looks;
  looks.styles["a"] = author::CheckStyle::Star;
  looks.styles["b"] = author::CheckStyle::Circle;
  Draft c = draft_of(checks, looks);
  // The first field's Star is shown, so ticking the row without changing it sends Star to the
  // second field alone.
  EXPECT_EQ(c.check_style.value, author::CheckStyle::Star);
  EXPECT_TRUE(c.check_style.mixed);
  c.check_style.tick = true;
  const auto out = sent(c, checks, looks);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.at("b").check_style, author::CheckStyle::Star);
}

TEST(BulkFields, RefusalsNameTheReason) {
  constexpr std::string_view kNotFound = "The selected fields could not be found. Select them again.";
  std::vector<forms::Field> listed{field("a"), field("b"), field("bare")};
  listed[2].widgets.clear();
  const Looks looks;
  struct Case {
    std::vector<std::string> names;
    std::string_view error;
  };
  // No names, a single name and a name that isn't listed share one message: the dialog needs at
  // least two fields, and all of them must be found. A field without widgets has its own message.
  for (const Case& c : std::vector<Case>{
           {{}, kNotFound},
           {{"a"}, kNotFound},
           {{"a", "gone"}, kNotFound},
           {{"a", "bare"}, "A selected field has no widget on any page, so the fields can't be edited together."},
       }) {
    const auto d = Draft::build(listed, c.names, looks.reader());
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), c.error) << c.names.size();
  }
  Draft d = draft_of({listed[0], listed[1]});
  d.read_only.tick = true;
  d.read_only.value = true;
  // The second field goes away between opening the dialog and "OK". The call fails as a whole,
  // although the first field is still there and has a change waiting.
  const std::vector<forms::Field> after{field("a")};
  const auto edits = d.edits_of(after, looks.reader());
  ASSERT_FALSE(edits);
  EXPECT_EQ(edits.error(), "The field b no longer exists.") << "and nothing of a is sent";
}

// The dialog on the harness, its controls found by role and label.
struct DialogRun {
  ui::Harness h{{1000, 1000}};
  Draft draft;
  prepare::BodyResult last;

  // The draft is in place before the first frame is drawn, and the frames fill the access tree
  // that the lookups read.
  explicit DialogRun(Draft d) : draft(std::move(d)) { frames(2); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      // The body gets the test's own draft by reference, so a click shows up in its members, and a
      // member set by the test shows up in the next frame.
      h.frame([&](ui::Ui& ui) { last = bulk_fields::body(ui, draft, ui::Tokens::light()); });
    }
  }
  // The role is needed because a row's tick box and its editor carry the same label. The pointer
  // leads into the harness's tree, so look the node up again after drawing a frame.
  const ui::AccessNode* node(std::string_view label, ui::Role role) const {
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.label == label && n.role == role) return &n;
    }
    return nullptr;
  }
  std::size_t count(std::string_view label) const {
    std::size_t n = 0;
    for (const ui::AccessNode& a : h.access_tree().nodes) n += a.label == label ? 1 : 0;
    return n;
  }
  // Clicks through the accessibility request, without screen coordinates, and draws two frames so
  // that the result can be read at once. False means that no such control is there.
  bool click(std::string_view label, ui::Role role) {
    const ui::AccessNode* n = node(label, role);
    if (n == nullptr) return false;
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frames(2);
    return true;
  }
};

TEST(BulkFields, TheDialogShowsTicksEditorsAndMixed) {
  std::vector<forms::Field> listed{field("a"), field("b")};
  listed[0].tooltip = "Street";
  DialogRun run(draft_of(listed));
  EXPECT_TRUE(run.node("2 fields selected", ui::Role::Label));
  EXPECT_TRUE(run.node("To change locked fields, also set Locked to No.", ui::Role::Label));
  EXPECT_EQ(run.count("Mixed"), 1u) << "only the tooltips differ";
  const ui::AccessNode* yes_no = run.node("Read Only", ui::Role::ComboBox);
  ASSERT_TRUE(yes_no);
  EXPECT_TRUE(yes_no->disabled) << "the editor waits for its tick";
  ASSERT_TRUE(run.click("Read Only", ui::Role::CheckBox));
  EXPECT_TRUE(run.draft.read_only.tick);
  // Looked up anew, since the click drew frames after the earlier pointer was taken.
  EXPECT_FALSE(run.node("Read Only", ui::Role::ComboBox)->disabled);
  ASSERT_TRUE(run.click("Read Only", ui::Role::ComboBox));
  // The choice is accepted as a button or as a list item; a role that isn't there returns false
  // and the other is tried.
  ASSERT_TRUE(run.click("Yes", ui::Role::Button) || run.click("Yes", ui::Role::ListItem));
  EXPECT_TRUE(run.draft.read_only.value);

  ASSERT_TRUE(run.click("Tooltip:", ui::Role::CheckBox));
  // Both fields would now get the same text, but mixed describes what the fields held when the
  // draft was built, so editing the value doesn't clear it.
  run.draft.tooltip.value = "Road";
  run.frames(1);
  EXPECT_EQ(run.count("Mixed"), 1u) << "the mark stays after ticking and editing";

  // Set in the draft instead of clicking the tab; the next frames draw the other page.
  run.draft.tab = Tab::Appearance;
  run.frames(2);
  EXPECT_TRUE(run.node("Font Size:", ui::Role::CheckBox));
  EXPECT_TRUE(run.node("Font size 0 uses automatic sizing.", ui::Role::Label));
  run.draft.tab = Tab::Options;
  run.frames(2);
  EXPECT_TRUE(run.node("Character limit 0 means no limit. A comb of characters needs a limit.", ui::Role::Label));
  EXPECT_TRUE(run.node("Scroll long text", ui::Role::CheckBox));

  run.draft.message = "The field b no longer exists.";
  run.frames(1);
  EXPECT_TRUE(run.node("The field b no longer exists.", ui::Role::Label));
  DialogRun mixed(draft_of({field("a"), field("b", FieldKind::CheckBox)}));
  mixed.draft.tab = Tab::Appearance;
  mixed.frames(2);
  EXPECT_FALSE(mixed.node("Font Size:", ui::Role::CheckBox));
  EXPECT_FALSE(mixed.node("Text Color:", ui::Role::CheckBox));
  // A border belongs to every kind of field, so this row stays while the font rows and their hint
  // go.
  EXPECT_TRUE(mixed.node("Line Thickness:", ui::Role::CheckBox));
  EXPECT_FALSE(mixed.node("Font size 0 uses automatic sizing.", ui::Role::Label));
  EXPECT_EQ(mixed.count("Options"), 0u);
}

TEST(BulkFields, TheFontRowShowsItsTextUntilTicked) {
  Looks looks;
  looks.looks["a"].font = author::FieldFont::Courier;
  looks.looks["b"].font = author::FieldFont::Courier;
  // /F9 isn't a known font name, so the row says "Custom font" though both looks are Courier.
  // Ticking it switches the editor to the font value the draft holds, Courier.
  DialogRun run(draft_of({field("a", FieldKind::Text, "/F9 0 Tf"), field("b", FieldKind::Text, "/F9 0 Tf")}, looks));
  run.draft.tab = Tab::Appearance;
  run.frames(2);
  const ui::AccessNode* font = run.node("Font:", ui::Role::ComboBox);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->value, "Custom font");
  ASSERT_TRUE(run.click("Font:", ui::Role::CheckBox));
  EXPECT_EQ(run.node("Font:", ui::Role::ComboBox)->value, "Courier");
}

}  // namespace
}  // namespace tavrel::desktop
