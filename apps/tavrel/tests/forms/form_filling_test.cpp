// Filling a form on the page on the harness: the cursor over fields, what
// a click does to each kind of field, the notices, the editor over a text
// field, the choice popup, Tab from field to field and the date picker.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "canvas/area/canvas.h"
#include "engine_fixture.h"
#include "forms/fill/fill_overlay.h"
#include "forms/fill/form_filling.h"
#include "forms/fill_canvas.h"
#include "forms/fill_form.h"

namespace tavrel::desktop {
namespace {

using testing::FillCanvas;

using engine::Edit;
using engine::FieldKind;
using engine::FieldValue;
using engine::FormField;
using forms::af::ButtonAction;

// Makes a field with a single widget on the first page and tab key 0. Tests that need another
// page, order or state change the widget afterwards. A flags value of 1 makes the field read-only.
FormField field(std::string name, FieldKind kind, UserRect rect, std::uint32_t flags = 0) {
  FormField f;
  f.name = std::move(name);
  f.kind = kind;
  f.flags = flags;
  engine::FormWidget w;
  w.page = 0;
  w.rect = rect;
  w.tab = 0;
  f.widgets.push_back(w);
  return f;
}

// An empty option stands for a radio group with no button chosen, which differs from an option
// whose text is empty.
FieldValue choice(std::optional<std::string> option) { return FieldValue{FieldValue::Choice{std::move(option)}}; }

// The rows pin which rule wins. Without the right to fill, even a plain text field is refused; the
// read-only flag refuses a text field but not a signature; and a push button is clickable only
// when it has an action.
TEST(FormFillingCursor, ShowsWhatAClickWillDo) {
  FormField action = field("go", FieldKind::PushButton, {});
  action.button_action = ButtonAction{ButtonAction::GoToPage{1}};
  const struct {
    FormField field;
    bool may_fill;
    ui::CursorIcon cursor;
  } rows[] = {
      {field("t", FieldKind::Text, {}), false, ui::CursorIcon::NotAllowed},
      {field("t", FieldKind::Text, {}, 1), true, ui::CursorIcon::NotAllowed},
      {field("s", FieldKind::Signature, {}, 1), true, ui::CursorIcon::PointingHand},
      {field("t", FieldKind::Text, {}), true, ui::CursorIcon::Text},
      {field("c", FieldKind::CheckBox, {}), true, ui::CursorIcon::PointingHand},
      {field("r", FieldKind::Radio, {}), true, ui::CursorIcon::PointingHand},
      {field("d", FieldKind::Combo, {}), true, ui::CursorIcon::PointingHand},
      {field("l", FieldKind::List, {}), true, ui::CursorIcon::PointingHand},
      {field("s", FieldKind::Signature, {}), true, ui::CursorIcon::PointingHand},
      {action, true, ui::CursorIcon::PointingHand},
      {field("b", FieldKind::PushButton, {}), true, ui::CursorIcon::NotAllowed},
      {field("u", FieldKind::Unknown, {}), true, ui::CursorIcon::NotAllowed},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(canvas::field_cursor(row.field, row.may_fill), row.cursor)
        << row.field.name << " flags " << row.field.flags << " may fill " << row.may_fill;
  }
  // The same rule seen through the canvas: the pointer rests at (150, 615), inside the box, and
  // one frame without a press is enough to set the cursor.
  FillCanvas c;
  c.set_fields({field("c", FieldKind::CheckBox, {100, 600, 300, 630})});
  c.h.move_pointer(c.screen({150, 615}));
  c.frame();
  EXPECT_EQ(c.out.cursor, ui::CursorIcon::PointingHand);
}

// The clicks only queue edits, and nothing here applies them. The document's values therefore
// never change by themselves, and the test sets the state each next click should start from.
TEST(FormFillingClick, TogglesCheckBoxesAndChoosesRadios) {
  FillCanvas c;
  FormField box = field("box", FieldKind::CheckBox, {100, 600, 114, 614});
  FormField radio = field("radio", FieldKind::Radio, {200, 600, 214, 614});
  // The name of the widget's on state is what a click writes as the group's value.
  radio.widgets[0].on_state = "A";
  c.set_fields({box, radio});
  c.click(UserPoint{107, 607});
  EXPECT_EQ(c.filled("box"), FieldValue{FieldValue::Check{true}}) << "without a value it turns on";
  // filled() answers only when exactly one edit waits, so the queue is emptied before each next
  // click.
  c.view().queued_edits.clear();
  box.values = {"Yes"};
  c.set_fields({box, radio});
  c.click(UserPoint{107, 607});
  EXPECT_EQ(c.filled("box"), FieldValue{FieldValue::Check{false}}) << "with one it turns off";
  c.view().queued_edits.clear();

  c.click(UserPoint{207, 607});
  EXPECT_EQ(c.filled("radio"), choice("A"));
  c.view().queued_edits.clear();
  radio.values = {"A"};
  c.set_fields({box, radio});
  c.click(UserPoint{207, 607});
  EXPECT_EQ(c.filled("radio"), choice(std::nullopt)) << "a chosen radio button turns off";
  c.view().queued_edits.clear();
  // Bit 15 of the field flags forbids turning the chosen button off. The value is still "A", so
  // this click falls on a button that is already on.
  radio.flags = 1u << 14;
  c.set_fields({box, radio});
  c.click(UserPoint{207, 607});
  EXPECT_TRUE(c.view().queued_edits.empty()) << "unless it may not be turned off";
}

TEST(FormFillingClick, NoticesForFieldsThatCannotBeUsed) {
  {
    FillCanvas c;
    // No button_action is set on "plain", which is what the first notice reports. "fixed" has the
    // read-only flag, so it gets a notice instead of an editor.
    c.set_fields({field("plain", FieldKind::PushButton, {100, 600, 200, 630}),
                  field("fixed", FieldKind::Text, {100, 500, 200, 530}, 1)});
    c.click(UserPoint{150, 615});
    EXPECT_EQ(c.notice(), "plain has no action");
    c.click(UserPoint{150, 515});
    EXPECT_EQ(c.notice(), "fixed is read-only");
    EXPECT_FALSE(c.form().focus);
    EXPECT_TRUE(c.view().queued_edits.empty());
  }
  {
    // A field of no known kind takes nothing and closes the editor of the
    // field being typed in, keeping what was typed.
    FillCanvas c;
    c.set_fields(
        {field("t", FieldKind::Text, {100, 600, 200, 630}), field("u", FieldKind::Unknown, {100, 500, 200, 530})});
    // Opens the editor of "t", so that the later click on "u" has something to close.
    c.click(UserPoint{150, 615});
    ASSERT_TRUE(c.form().focus);
    c.h.type("ab");
    c.frame();
    c.click(UserPoint{150, 515});
    EXPECT_FALSE(c.form().focus);
    EXPECT_EQ(c.filled("t"), FieldValue{FieldValue::Text{"ab"}});
  }
  {
    // Every right but filling in forms (bit 9) and commenting (bit 6).
    FillCanvas c(engine::testing::encrypted_pdf(-1 & ~256 & ~32), "user");
    // The field itself has no flags and could be typed in, so the refusal comes from the
    // document's permissions alone.
    c.set_fields({field("t", FieldKind::Text, {100, 600, 200, 630})});
    c.click(UserPoint{150, 615});
    EXPECT_EQ(c.notice(), "The document's security settings don't allow filling in form fields");
    EXPECT_FALSE(c.form().focus);
  }
}

// A first session makes the protected file, and a second one opens its bytes with the open
// password. The notice must be the same for each kind of field and also where the page is turned.
TEST(FormFillingClick, EveryFieldOfARestrictedFormRefusesAlsoOnATurnedPage) {
  for (const char* rotate : {"", "/Rotate 90", "/Rotate 270"}) {
    SCOPED_TRACE(rotate);
    engine::Session maker;
    const auto id = maker.open(
        "form.pdf", std::nullopt,
        engine::testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] ") + rotate + " >>"},
                                "/Root 1 0 R"),
        std::nullopt);
    ASSERT_TRUE(id);
    engine::Protection p;
    p.open_password = "user";
    p.permissions_password = "owner";
    // Protection is queued like an edit to the document, and the test needs the encrypted bytes
    // that saving gives, not the open document.
    ASSERT_TRUE(maker.apply(*id, engine::Edit::Protect{p}));
    auto bytes = maker.save_bytes(*id);
    ASSERT_TRUE(bytes);
    FillCanvas c(*bytes, "user");
    const std::pair<const char*, FieldKind> kinds[] = {{"t", FieldKind::Text},
                                                       {"c", FieldKind::CheckBox},
                                                       {"r", FieldKind::Radio},
                                                       {"l", FieldKind::List},
                                                       {"s", FieldKind::Signature}};
    std::vector<engine::FormField> fields;
    // The rectangles are 40 high and start 100 apart, from 100 to 140 up to 500 to 540, so none
    // overlap and all fit on the 600 by 800 page.
    double y = 100;
    for (const auto& [name, kind] : kinds) {
      fields.push_back(field(name, kind, {100, y, 200, y + 40}));
      y += 100;
    }
    c.set_fields(fields);
    for (const engine::FormField& f : fields) {
      // All the kinds give the same notice. Without the reset, the text left by the field before
      // would pass the check for a field that said nothing.
      c.app.status.reset();
      const auto& r = f.widgets[0].rect;
      // The middle of the widget in user space; click() turns it into a screen point through the
      // page's own mapping, so the same numbers serve each rotation.
      c.click(UserPoint{(r[0] + r[2]) / 2, (r[1] + r[3]) / 2});
      EXPECT_EQ(c.notice(), "The document's security settings don't allow filling in form fields") << f.name;
      EXPECT_TRUE(c.view().queued_edits.empty()) << f.name;
    }
  }
}

TEST(FormFillingClick, HiddenWidgetsAndCommentsOverFields) {
  FillCanvas c;
  c.set_fields(
      {field("hidden", FieldKind::CheckBox, {100, 600, 200, 630}), field("t", FieldKind::Text, {100, 400, 300, 430})});
  // The first widget of the first field. The field stays in the document and only its looks mark
  // it as hidden.
  c.hide(0, 0);
  c.click(UserPoint{150, 615});
  EXPECT_TRUE(c.view().queued_edits.empty()) << "a hidden widget is never hit";

  // The rectangle reaches 10 points past the text field on every side, so a click at (150, 415)
  // lies on both the comment and the field.
  const auto over_field = [&](std::string subtype) {
    inspect::Annotation a;
    a.subtype = std::move(subtype);
    a.page = 0;
    a.rect = {90, 390, 310, 440};
    return a;
  };
  c.doc().info.annotations = {over_field("Highlight")};
  c.click(UserPoint{150, 415});
  ASSERT_TRUE(c.form().focus) << "a highlight lets the click through";
  EXPECT_EQ(c.form().focus->field, "t");
  // Drops the focus left by the highlight case; otherwise the check below would see the old focus
  // and not the effect of the note.
  c.form().focus.reset();
  c.doc().info.annotations = {over_field("Text")};
  c.click(UserPoint{150, 415});
  EXPECT_FALSE(c.form().focus) << "a note keeps it";
}

// A size in the appearance string wins over the height: 11 stays 11 in a field 40 high. Size 0, a
// missing Tf or a size that is no number falls back to one taken from the height, where 15 gives
// 9, 5 is raised to 6 and 40 is held at 12.
TEST(FillOverlayFont, SizeFromTheDefaultAppearance) {
  const struct {
    std::string_view da;
    double height;
    double base;
  } rows[] = {
      {"/Helv 0 Tf 0 g", 15, 9},   {"/Helv 0 Tf 0 g", 5, 6}, {"/Helv 0 Tf 0 g", 40, 12},
      {"/Helv 11 Tf 0 g", 40, 11}, {"0 g", 15, 9},           {"/Helv x Tf", 15, 9},
  };
  for (const auto& row : rows) EXPECT_DOUBLE_EQ(forms_ui::base_font_size(row.da, row.height), row.base) << row.da;
  // The size is multiplied by the zoom and then kept in range: 9 at 2 is 18, 6 at 0.5 would be 3
  // but stays at 6, and 12 at 8 would be 96 but stops at 64.
  EXPECT_FLOAT_EQ(forms_ui::screen_font_size(9, 2), 18);
  EXPECT_FLOAT_EQ(forms_ui::screen_font_size(6, 0.5f), 6);
  EXPECT_FLOAT_EQ(forms_ui::screen_font_size(12, 8), 64);
}

TEST(FillOverlayTab, StableWrappingAndSkippingWhatCannotBeTyped) {
  std::vector<FormField> fields{
      field("a", FieldKind::Text, {}),        field("check", FieldKind::CheckBox, {}),
      field("b", FieldKind::Combo, {}),       field("fixed", FieldKind::Text, {}, 1),
      field("radio", FieldKind::Radio, {}),   field("button", FieldKind::PushButton, {}),
      field("sig", FieldKind::Signature, {}), field("hidden", FieldKind::Text, {}),
      field("c", FieldKind::List, {}),        field("later", FieldKind::Text, {}),
  };
  // One entry for each field, and in it one for each widget. Index 7 is the field named "hidden".
  forms_ui::FieldLooks looks;
  looks.hidden.resize(fields.size(), std::vector<bool>{false});
  looks.hidden[7][0] = true;
  // Equal tab keys keep the document's order; "later" is on page 3.
  fields[9].widgets[0].tab = 5;
  // The order goes by page, then by tab key, then by place in the list. "b" and "c" share key 0,
  // "a" has key 1 and "later" is on another page, which gives b, c, a, later.
  fields[9].widgets[0].page = 2;
  fields[0].widgets[0].tab = 1;
  // Finds the neighbour of a field by name, with the other parts of the focus at their defaults,
  // and turns the index in the result back into a name.
  const auto next = [&](std::string_view from, bool back) {
    forms_ui::Focus f;
    f.field = std::string(from);
    const auto target = forms_ui::tab_target(fields, looks, f, back);
    return target ? fields[target->field].name : std::string("none");
  };
  EXPECT_EQ(next("b", false), "c");
  EXPECT_EQ(next("c", false), "a");
  EXPECT_EQ(next("a", false), "later");
  EXPECT_EQ(next("later", false), "b") << "wrapping from the last";
  EXPECT_EQ(next("b", true), "later") << "and back from the first";
  // A check box is not among the fields Tab visits, so there is no place to go on from.
  EXPECT_EQ(next("check", false), "none");

  // On the canvas: Tab commits, opens the next field with its text
  // selected, and brings an unseen page into view.
  FillCanvas c(testing::content_pdf(3, 600, 800));
  // Both fields have the same rectangle and differ only by page, so reaching "two" really needs
  // the move to the third page.
  std::vector<FormField> shown{field("one", FieldKind::Text, {100, 600, 300, 630}),
                               field("two", FieldKind::Text, {100, 600, 300, 630})};
  shown[1].widgets[0].page = 2;
  shown[1].widgets[0].tab = 1;
  c.set_fields(shown);
  c.click(UserPoint{150, 615});
  c.h.type("typed");
  c.frame();
  c.h.key(ui::Key::Tab);
  c.frame();
  EXPECT_EQ(c.filled("one"), FieldValue{FieldValue::Text{"typed"}});
  ASSERT_TRUE(c.form().focus);
  EXPECT_EQ(c.form().focus->field, "two");
  EXPECT_TRUE(c.form().focus->select_all);
  // Pages count from 0, so 2 is the third page.
  EXPECT_EQ(c.view().page, 2u);
  // What is typed at once after the Tab goes into the field reached.
  c.view().queued_edits.clear();
  // No frame is drawn between the last Tab's frame and this typing, and the field must take the
  // letters all the same.
  c.h.type("more");
  c.frame();
  c.h.key(ui::Key::Tab);
  c.frame();
  EXPECT_EQ(c.filled("two"), FieldValue{FieldValue::Text{"more"}});
}

// On a three-page form whose first page also holds a radio group and check
// boxes, Tab from page 1's text field passes the buttons to the text field
// on page 3 and brings that page into view, also once the value typed on
// page 1 has been applied; the next Tab comes round to page 1.
TEST(FillOverlayTab, ReachesATextFieldTwoPagesOnAndShowsIt) {
  FillCanvas c(testing::three_page_form());
  // Five points into "Text Box 1" and halfway up its height of 700 to 722.
  c.click(UserPoint{105, 711});
  ASSERT_TRUE(c.form().focus);
  c.frame();
  c.h.type("val01");
  c.frame();
  c.h.key(ui::Key::Tab);
  c.frame();
  ASSERT_TRUE(c.form().focus);
  EXPECT_EQ(c.form().focus->field, "Text Box 2");
  // The edit from page 1 is applied while the editor on page 3 is already open; neither the focus
  // nor the scrolling may be lost by it.
  ASSERT_TRUE(c.app.apply_queued_edit(0));
  for (int i = 0; i < 3; ++i) c.frame();
  // Each entry pairs a page index with its place on the screen. This shows that the page is really
  // drawn, which the current page number alone would not prove.
  const auto shown = std::ranges::find_if(c.view().pages_on_screen, [](const auto& p) { return p.first == 2; });
  EXPECT_NE(shown, c.view().pages_on_screen.end()) << "page 3 is shown";
  EXPECT_EQ(c.view().page, 2u);
  c.h.type("val02");
  c.frame();
  c.h.key(ui::Key::Tab);
  c.frame();
  // The edit of "Text Box 1" was applied above, so the one waiting now belongs to "Text Box 2".
  EXPECT_EQ(c.filled("Text Box 2"), FieldValue{FieldValue::Text{"val02"}});
  ASSERT_TRUE(c.form().focus);
  EXPECT_EQ(c.form().focus->field, "Text Box 1");
}

// The text filled in by each edit, with its field's name ("not a text"
// for another edit).
std::vector<std::pair<std::string, std::string>> typed_values(const std::vector<engine::Edit>& edits) {
  // Keeps the order of the queue. An edit that fills no field gets an empty name, while a fill
  // with another kind of value keeps its name and reads "not a text", so neither can pass for
  // typed text.
  std::vector<std::pair<std::string, std::string>> out;
  for (const engine::Edit& e : edits) {
    const auto* fill = e.as<engine::Edit::FillField>();
    const auto* value = fill ? std::get_if<FieldValue::Text>(&fill->value.value) : nullptr;
    out.emplace_back(fill ? fill->name : "", value ? value->text : "not a text");
  }
  return out;
}

// A form of text fields, a check box and radio buttons over two pages,
// typed through with Tab at once after each move: each field keeps what was
// typed into it, and the last Tab wraps to the first.
TEST(FillOverlayTab, AMixedFormKeepsEachTypedValue) {
  FillCanvas c(testing::content_pdf(2, 600, 800));
  std::vector<FormField> fields{
      field("name", FieldKind::Text, {100, 700, 300, 730}),
      field("agree", FieldKind::CheckBox, {100, 650, 120, 670}),
      field("colour", FieldKind::Radio, {100, 600, 120, 620}),
      field("city", FieldKind::Text, {100, 550, 300, 580}),
      field("notes", FieldKind::Text, {100, 700, 300, 730}),
  };
  // The tab keys follow the list, so the check box and the radio button sit between "name" and
  // "city" and have to be passed.
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i].widgets[0].tab = i;
  fields[4].widgets[0].page = 1;
  c.set_fields(fields);
  c.click(UserPoint{150, 715});
  std::vector<std::pair<std::string, std::string>> typed;
  // Four texts for three text fields: the third Tab wraps, so "Lovelace" goes into "name" again.
  // "Ada" was never applied, and the field starts empty once more.
  for (const char* text : {"Ada", "Paris", "none", "Lovelace"}) {
    c.h.type(text);
    c.frame();
    c.h.key(ui::Key::Tab);
    c.frame();
    // Takes the waiting edits and leaves the queue empty, so that each round adds only what its
    // own Tab queued.
    for (auto& value : typed_values(std::exchange(c.view().queued_edits, {}))) typed.push_back(std::move(value));
  }
  EXPECT_EQ(typed, (std::vector<std::pair<std::string, std::string>>{
                       {"name", "Ada"}, {"city", "Paris"}, {"notes", "none"}, {"name", "Lovelace"}}));
  ASSERT_TRUE(c.form().focus);
  EXPECT_EQ(c.form().focus->field, "city");
}

// Typing at speed through four text fields: the window takes in what came
// since the last frame, so a frame may hold a Tab with the letters typed just
// before and after it. Each letter lands in the field it was typed into,
// however the keys are batched into frames; two Tabs in a row pass a field
// by, in one frame or across two.
TEST(FillOverlayTab, FastTypingAcrossTabsKeepsEachLetterInItsField) {
  using Typed = std::vector<std::pair<std::string, std::string>>;
  // What should wait after the last Tab when each field gets its three letters.
  const Typed each{{"f0", "abc"}, {"f1", "def"}, {"f2", "ghi"}, {"f3", "jkl"}};
  // Two Tabs in a row open "f1" and leave it unchanged. An unchanged field queues no edit, so it
  // is absent here instead of appearing with an empty text.
  const Typed passing_f1{{"f0", "abc"}, {"f2", "ghi"}, {"f3", "jkl"}};
  // Each text is one frame's input, "\t" a Tab.
  const std::vector<std::pair<std::vector<std::string>, Typed>> batchings = {
      {{"a", "b", "c", "\td", "e", "f", "\tg", "h", "i", "\tj", "k", "l", "\t"}, each},
      {{"ab", "c\td", "ef\tg", "hi\tjk", "l\t"}, each},
      {{"abc\tdef", "\tghi\tjkl\t"}, each},
      {{"abc\t\tghi", "\tjkl\t"}, passing_f1},
      {{"abc\t", "\tghi\t", "jkl\t"}, passing_f1},
      {{"ab", "c\t", "\t", "gh", "i\tjkl", "\t"}, passing_f1},
  };
  for (const auto& [frames, expected] : batchings) {
    // The second batch differs in every row, so it names the failing one. Each row must have at
    // least two batches.
    SCOPED_TRACE(frames[1]);
    FillCanvas c;
    std::vector<FormField> fields;
    for (int i = 0; i < 4; ++i) {
      // Each field lies 60 below the one before and is 24 high: "f0" spans 700 to 724 and "f3" 520
      // to 544.
      fields.push_back(field("f" + std::to_string(i), FieldKind::Text, {100, 700.0 - 60 * i, 300, 724.0 - 60 * i}));
      fields.back().widgets[0].tab = static_cast<std::size_t>(i);
    }
    c.set_fields(fields);
    c.click(UserPoint{150, 712});
    for (int i = 0; i < 3; ++i) c.frame();
    for (const std::string& batch : frames) {
      // Letters gather here until a Tab or the end of the batch, then go to the harness in one
      // piece. "c\td" becomes typing "c", the Tab and typing "d", all before a single frame.
      std::string text;
      for (const char ch : batch) {
        if (ch != '\t') {
          text += ch;
          continue;
        }
        // The letters are sent before the Tab so that the events keep their order, and the text is
        // emptied so they aren't sent again after it.
        if (!text.empty()) c.h.type(std::exchange(text, {}));
        c.h.key(ui::Key::Tab);
      }
      if (!text.empty()) c.h.type(text);
      // One frame for each batch, drawn only once all its events are in; this is what puts a Tab
      // and the letters around it into the same frame.
      c.frame();
    }
    // Nothing is applied or cleared on the way, so the queue holds the edits of the whole run in
    // typing order. The final Tab commits "f3".
    EXPECT_EQ(typed_values(c.view().queued_edits), expected);
  }
}

TEST(FillOverlayEditor, CommitsDiscardsAndClosesAsTheKeysSay) {
  FillCanvas c;
  FormField note = field("note", FieldKind::Text, {100, 500, 400, 560}, forms_ui::kMultiline);
  FormField name = field("name", FieldKind::Text, {100, 600, 300, 630});
  name.values = {"Ada"};
  c.set_fields({name, note});

  // Escape is pressed without any typing, so this step shows just that the editor closes and
  // nothing waits.
  c.click(UserPoint{150, 615});
  c.frame();
  c.h.key(ui::Key::Escape);
  c.frame();
  EXPECT_FALSE(c.form().focus) << "Escape closes";
  EXPECT_TRUE(c.view().queued_edits.empty());

  c.click(UserPoint{150, 615});
  c.frame();
  // A point outside both fields. The editor commits on such a click, but the text is still "Ada",
  // the stored value, so no edit is made.
  c.click(UserPoint{500, 300});
  EXPECT_FALSE(c.form().focus);
  EXPECT_TRUE(c.view().queued_edits.empty()) << "an unchanged text asks for nothing";

  c.click(UserPoint{150, 530});
  c.frame();
  c.h.type("one");
  c.frame();
  // The multi-line flag on "note" makes Enter a line break in the draft and not a commit.
  c.h.key(ui::Key::Enter);
  c.frame();
  c.h.type("two");
  c.frame();
  ASSERT_TRUE(c.form().focus) << "Enter in a multi-line field stays in it";
  EXPECT_EQ(c.form().focus->draft, "one\ntwo");
  c.click(UserPoint{500, 300});
  EXPECT_EQ(c.filled("note"), FieldValue{FieldValue::Text{"one\ntwo"}});
  // Closing by a commit clears the focus but leaves a copy in restore, from which the editor can
  // be reopened if the edit is refused.
  EXPECT_EQ(c.form().restore->field, "note") << "the focus to bring back when refused";

  // A field deleted while focused closes without a word.
  c.view().queued_edits.clear();
  c.click(UserPoint{150, 615});
  // The new list has no "name", so the open focus points at a field that no longer exists. It has
  // to be dropped without an edit or a notice.
  c.set_fields({note});
  c.frame();
  EXPECT_FALSE(c.form().focus);
  EXPECT_TRUE(c.view().queued_edits.empty());
  EXPECT_EQ(c.notice(), "");
}

TEST(FillOverlayChoices, PopupsCommitOnTheirOwnTerms) {
  FillCanvas c;
  FormField size = field("size", FieldKind::Combo, {100, 600, 300, 630});
  // Each option pairs the value to be stored with the label shown. The popup is searched for
  // "Medium", and the edit carries "M".
  size.options = {{"S", "Small"}, {"M", "Medium"}};
  FormField tags = field("tags", FieldKind::List, {400, 600, 500, 700}, forms_ui::kMultiSelect);
  tags.options = {{"a", "Alpha"}, {"b", "Beta"}};
  c.set_fields({size, tags});

  c.click(UserPoint{150, 615});
  c.frames_for_popup();
  ASSERT_TRUE(c.h.rect_of("Medium"));
  c.click(c.h.rect_of("Medium")->center());
  EXPECT_EQ(c.filled("size"), (FieldValue{FieldValue::Choices{{"M"}}})) << "a single choice is written at once";
  EXPECT_FALSE(c.form().focus);
  c.view().queued_edits.clear();

  c.click(UserPoint{450, 650});
  c.frames_for_popup();
  ASSERT_TRUE(c.h.rect_of("Beta"));
  c.click(c.h.rect_of("Beta")->center());
  // The same point that opened the popup. It counts neither as a click outside, which would
  // commit, nor as a reason to close.
  c.click(UserPoint{450, 650});
  EXPECT_TRUE(c.view().queued_edits.empty()) << "a click on its own widget keeps it open";
  ASSERT_TRUE(c.form().focus);
  // "Beta" is already picked at this point, so the empty queue afterwards shows that Escape throws
  // away a real choice.
  c.h.key(ui::Key::Escape);
  c.frame();
  EXPECT_FALSE(c.form().focus) << "Escape discards";
  EXPECT_TRUE(c.view().queued_edits.empty());

  c.click(UserPoint{450, 650});
  c.frames_for_popup();
  c.click(c.h.rect_of("Alpha")->center());
  // Clear of both fields. The click commits like Done would, and since only "Alpha" was picked
  // after reopening, nothing of the discarded "Beta" comes back.
  c.click(UserPoint{50, 50});
  EXPECT_EQ(c.filled("tags"), (FieldValue{FieldValue::Choices{{"a"}}})) << "a click outside commits";
}

TEST(FillOverlayPicker, MonthsAndDays) {
  using forms_ui::Month;
  // The three numbers are the weekday of the 1st counted from Sunday as 0, the days in the month
  // and the weeks needed. February 2024 starts on a Thursday: 4 + 29 is 33 cells, so 5 rows.
  EXPECT_EQ(forms_ui::month_grid({2024, 2}), (forms_ui::MonthGrid{4, 29, 5}));
  EXPECT_EQ(forms_ui::month_grid({2023, 2}), (forms_ui::MonthGrid{3, 28, 5}));
  // The shortest grid: the month starts on a Sunday and its 28 days fill exactly 4 rows.
  EXPECT_EQ(forms_ui::month_grid({2026, 2}), (forms_ui::MonthGrid{0, 28, 4}));
  // The year has to change along with the month at both ends.
  EXPECT_EQ(forms_ui::next_month({2024, 12}), (Month{2025, 1}));
  EXPECT_EQ(forms_ui::previous_month({2024, 1}), (Month{2023, 12}));
  forms_ui::Focus f;
  f.draft = "02/10/2024";
  const engine::dates::Day today{2024, 12, 5};
  // A draft that reads as a date decides the month, even though today lies in December.
  EXPECT_EQ(forms_ui::picker_month(f, "mm/dd/yyyy", today), (Month{2024, 2}));
  EXPECT_EQ(forms_ui::typed_day(f, "mm/dd/yyyy", {2024, 2}), 10u);
  // The typed day is marked only in its own month, so paging on to March shows none.
  EXPECT_EQ(forms_ui::typed_day(f, "mm/dd/yyyy", {2024, 3}), std::nullopt);
  f.draft = "soon";
  // A draft that is no date falls back to the month of today.
  EXPECT_EQ(forms_ui::picker_month(f, "mm/dd/yyyy", today), (Month{2024, 12}));

  // A picked day wins over the typing.
  FillCanvas c;
  FormField when = field("when", FieldKind::Text, {100, 600, 300, 630});
  // The date format is what gives this text field a picker; its kind is the same as that of a
  // plain text field.
  when.actions.format.value = forms::af::Format::Date{"mm/dd/yyyy"};
  when.values = {"02/10/2024"};
  c.set_fields({when});
  c.click(UserPoint{150, 615});
  c.frames_for_popup();
  ASSERT_NE(c.h.node("February 2024"), nullptr) << "the month of the stored date";
  // The draft no longer reads as a date, yet the picker must stay on February. Had it moved to
  // today's month, the 15 would give 12/15/2024.
  c.h.type("typed over");
  c.frame();
  ASSERT_TRUE(c.h.rect_of("15"));
  c.click(c.h.rect_of("15")->center());
  // Exactly one edit waits and it holds the picked date, so the typed text was not queued beside
  // it.
  EXPECT_EQ(c.filled("when"), FieldValue{FieldValue::Text{"02/15/2024"}});
}

}  // namespace
}  // namespace tavrel::desktop
