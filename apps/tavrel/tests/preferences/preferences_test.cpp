// The Preferences dialog and its date section: what each control shows and
// stores, the dialog drawn on the headless harness with its controls used
// through their accessibility actions, and the row of dialog buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/tavrel_app.h"
#include "comments/comment_prefs.h"
#include "engine/dates.h"
#include "preferences/dialog_typing.h"
#include "preferences/js_ui.h"
#include "recording_app.h"
#include "ui/harness.h"
#include "ui/i18n.h"
#include "ui/ui_scale.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;

// 2024-12-05, a Thursday.
constexpr std::int64_t kToday = 1733400000;

struct Prefs : testing::AppFrames<testing::RecordingApp> {
  Prefs() {
    app.session.set_clock([] { return kToday; });
    app.dialog = Dialog{Dialog::Kind::Preferences};
    frames();
  }
  js_ui::JsState& state() { return app.room_states.get<js_ui::JsState>(); }
  // The keyboard focus moves to a check box.
  void leave_field() { act("Flatten Fill & Sign when saving", ui::AccessAction::Focus, std::nullopt, 2); }
  const ui::AccessNode* field(std::string_view label) const { return testing::widget(h, label, ui::Role::TextInput); }
};

TEST(PreferencesShown, LanguageSizeZoomAndName) {
  EXPECT_EQ(js_ui::language_shown("auto"), "Auto");
  EXPECT_EQ(js_ui::language_shown("DE"), "Deutsch");
  EXPECT_EQ(js_ui::language_shown("zh-hant"), "繁體中文");
  EXPECT_EQ(js_ui::language_shown("klingon"), "Auto");

  // A size set from the command line: shown as it is, no entry of the list
  // chosen.
  EXPECT_EQ(js_ui::size_shown(1.1f, 100), "110%");
  for (const int n : ui::ui_scale::OFFERED) EXPECT_FALSE(js_ui::size_selected(1.1f, n)) << n;
  EXPECT_TRUE(js_ui::size_selected(1.25f, 125));
  EXPECT_FALSE(js_ui::size_selected(std::nullopt, 100));

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float factor;
    std::optional<float> native;
    int percent;
  } automatic[] = {
      {1.0f, 1.5f, 150}, {4.0f, 1.5f, 150},  {1.25f, 2.0f, 250}, {0.4f, 1.0f, 100}, {nan, 1.0f, 100},
      {1.0f, 0.0f, 100}, {1.0f, -2.0f, 100}, {1.0f, inf, 100},   {1.0f, nan, 100},  {1.0f, std::nullopt, 100},
  };
  for (const auto& a : automatic) {
    SCOPED_TRACE(a.factor);
    EXPECT_EQ(js_ui::auto_percent(a.factor, a.native), a.percent);
  }
  EXPECT_EQ(js_ui::size_shown(std::nullopt, 150), "Auto (150%)");
  EXPECT_EQ(js_ui::percent_of(20.0f), 1000);
  EXPECT_EQ(js_ui::percent_of(-1.0f), 0);

  ViewDefaults view;
  js_ui::set_custom_zoom(view, 10000);
  EXPECT_EQ(view.fit, Fit::None);
  EXPECT_FLOAT_EQ(view.zoom, 64.0f);
  js_ui::set_custom_zoom(view, 2);
  EXPECT_FLOAT_EQ(view.zoom, 0.08f);

  // Characters, not bytes, count against the limit.
  const std::string full(200, 'a');
  EXPECT_EQ(js_ui::within_limit(full, "before", js_ui::kAuthorLimit), full);
  EXPECT_EQ(js_ui::within_limit(full + "b", full, js_ui::kAuthorLimit), full);
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += "é";
  EXPECT_EQ(js_ui::within_limit(accented, "", js_ui::kAuthorLimit), accented);
}

TEST(PreferencesDialog, EachControlStoresItsSettingAtOnce) {
  Prefs w;
  ASSERT_TRUE(w.node("Interface language"));
  EXPECT_EQ(w.node("Interface language")->value, "Auto");
  w.act("Interface language", ui::AccessAction::Click);
  w.act("Deutsch", ui::AccessAction::Click);
  EXPECT_EQ(w.app.language, "de");
  // Drawn below the list in the frame of the choice: already in German.
  EXPECT_TRUE(w.shows("Same as interface (Deutsch)"));
  EXPECT_EQ(i18n::current().code(), "de");

  w.app.ui_scale = 1.1f;
  w.frames();
  EXPECT_EQ(w.node("Interface size")->value, "110%");

  // Dragging or typing the zoom makes it custom, within 8 to 6400.
  ASSERT_EQ(w.app.view_defaults.fit, Fit::Width);
  w.act("Default zoom", ui::AccessAction::SetValue, 10000);
  EXPECT_EQ(w.app.view_defaults.fit, Fit::None);
  EXPECT_FLOAT_EQ(w.app.view_defaults.zoom, 64.0f);
  w.frames();
  ASSERT_TRUE(w.node("Custom"));
  EXPECT_EQ(w.node("Custom")->toggled, ui::Toggled::True);
  // Choosing a fit keeps the custom number for later.
  w.act("Zoom to page level", ui::AccessAction::Click);
  EXPECT_EQ(w.app.view_defaults.fit, Fit::Page);
  EXPECT_FLOAT_EQ(w.app.view_defaults.zoom, 64.0f);

  w.act("Single page", ui::AccessAction::Click);
  EXPECT_EQ(w.app.view_defaults.layout, PageLayout::Single);
  w.act("E-Sign", ui::AccessAction::Click);
  EXPECT_EQ(w.app.default_mode, Mode::Sign);
  w.act("Fast", ui::AccessAction::Click);
  EXPECT_EQ(w.app.scroll_speed, ui::ScrollSpeed::Fast);
  w.act("Reopen the files that were open when Tavrel last closed", ui::AccessAction::Click);
  EXPECT_TRUE(w.app.reopen_last_session);
  w.act("Flatten Fill & Sign when saving", ui::AccessAction::Click);
  EXPECT_TRUE(w.app.flatten_fill_sign);

  // The name field takes 200 characters and refuses the 201st.
  testing::type_into(w, "Name on new comments", std::string(200, 'n'));
  EXPECT_EQ(w.app.comment_prefs.author, std::string(200, 'n'));
  w.h.type("x");
  w.frames(1);
  EXPECT_EQ(w.app.comment_prefs.author, std::string(200, 'n'));
  w.leave_field();

  ASSERT_FALSE(w.app.session.scripts_off);
  w.act("Enable Acrobat JavaScript", ui::AccessAction::Click);
  EXPECT_TRUE(w.app.session.scripts_off);
  const std::string saved = w.app.persist();
  EXPECT_NE(saved.find(R"("javascript":false)"), std::string::npos) << saved;
  EXPECT_NE(saved.find(R"("language":"de")"), std::string::npos);
  EXPECT_NE(saved.find(R"("default_zoom":"fit-page")"), std::string::npos);

  // The theme goes through its command; OK only closes.
  EXPECT_TRUE(w.app.executed.empty());
  w.act("Appearance mode", ui::AccessAction::Click);
  w.act("Dark", ui::AccessAction::Click);
  EXPECT_EQ(w.app.executed, std::vector<std::string>{"view.theme.dark"});
  w.act("OK", ui::AccessAction::Click, std::nullopt, 2);
  EXPECT_FALSE(w.app.dialog);
  i18n::set_current(i18n::english());
}

// The date section: presets, the typed pattern with its preview, the
// unwritable-characters warning and the date language.
TEST(PreferencesDates, PatternsPresetsAndLanguages) {
  testing::RecordingApp app;
  app.session.set_clock([] { return kToday; });
  engine::Session& s = app.session;
  js_ui::JsState state;

  ASSERT_TRUE(s.set_date_format("dd/mm/yyyy"));
  EXPECT_EQ(js_ui::preset_shown(s), "05/12/2024   dd/mm/yyyy");
  ASSERT_TRUE(s.set_date_format("m/d/yyyy"));
  EXPECT_FALSE(s.dates().date_format) << "the default is kept as none";
  EXPECT_NE(app.persist().find(R"("date_format":"m/d/yyyy")"), std::string::npos);

  // Typed with a space before it: stored trimmed, shown trimmed once the
  // field is left.
  js_ui::pattern_typed(s, state, " dd.mm.yyyy");
  EXPECT_EQ(s.dates().date_format, "dd.mm.yyyy");
  EXPECT_EQ(js_ui::pattern_text(s, state), " dd.mm.yyyy");
  js_ui::pattern_left(state, " dd.mm.yyyy");
  EXPECT_EQ(js_ui::pattern_text(s, state), "dd.mm.yyyy");
  EXPECT_EQ(js_ui::preset_shown(s), "05.12.2024   dd.mm.yyyy");

  // y, yy, yyy typed one after another.
  const struct {
    std::string_view typed;
    std::optional<std::string> stored;
    std::string preview;
    bool warning;
  } years[] = {
      {"", "dd.mm.yyyy", "the date format is empty", true},
      {"y", "dd.mm.yyyy", "`y` is not a date code; use yy or yyyy", true},
      {"yy", "yy", "Today: 24", false},
      {"yyy", "yy", "`yyy` is not a date code; use yy or yyyy", true},
  };
  for (const auto& y : years) {
    SCOPED_TRACE(y.typed);
    js_ui::pattern_typed(s, state, std::string(y.typed));
    EXPECT_EQ(s.dates().date_format, y.stored);
    EXPECT_EQ(js_ui::pattern_preview(s, y.typed), std::pair(y.preview, y.warning));
  }
  js_ui::pattern_left(state, "yyy");
  EXPECT_EQ(js_ui::pattern_text(s, state), "yyy") << "a refused pattern stays in the field";
  EXPECT_EQ(js_ui::preset_shown(s), "Custom");

  const struct {
    std::string_view pattern;
    std::string preview;
  } letters[] = {
      {"hh:mm", "`h` is a time letter (H h M s t); put \\ before it to show it as is"},
      {"\\hh:mm", "`h` is a time letter (H h M s t); put \\ before it to show it as is"},
      {"Date: dd/mm/yyyy", "`t` is a time letter (H h M s t); put \\ before it to show it as is"},
      {"Da\\te: dd/mm/yyyy", "Today: Date: 05/12/2024"},
  };
  for (const auto& l : letters) EXPECT_EQ(js_ui::pattern_preview(s, l.pattern).first, l.preview) << l.pattern;

  // Japanese month names cannot be written: each character listed once.
  ASSERT_TRUE(s.set_date_format("d mmmm yyyy"));
  EXPECT_FALSE(js_ui::unwritable_warning(s));
  ASSERT_TRUE(s.set_date_language("ja"));
  const auto warning = js_ui::unwritable_warning(s);
  ASSERT_TRUE(warning);
  const std::string chars = warning->substr(0, warning->find(" can't be written"));
  const std::string today = *js_ui::date_text(s, std::nullopt);
  EXPECT_FALSE(chars.empty());
  EXPECT_NE(today.find(chars.substr(0, 3)), std::string::npos) << today;
  EXPECT_EQ(chars, engine::dates::unwritable(chars)) << "no character twice";
  EXPECT_EQ(js_ui::date_language_shown(s), "日本語");

  ASSERT_TRUE(s.set_date_language(std::nullopt));
  i18n::set_current(*i18n::Lang::from_code("de"));
  EXPECT_EQ(js_ui::date_language_shown(s), "Same as interface (Deutsch)");
  i18n::set_current(i18n::english());
}

TEST(PreferencesDates, ARefusedPatternShowsAgainWhenReopened) {
  Prefs w;
  testing::type_into(w, "Pattern", "Date: dd/mm/yyyy");
  const std::string error = "`t` is a time letter (H h M s t); put \\ before it to show it as is";
  EXPECT_TRUE(w.shows(error));
  EXPECT_FALSE(w.app.session.dates().date_format) << "refused: the default stays";
  w.leave_field();
  w.act("OK", ui::AccessAction::Click, std::nullopt, 2);
  ASSERT_FALSE(w.app.dialog);
  w.app.dialog = Dialog{Dialog::Kind::Preferences};
  w.frames();
  ASSERT_TRUE(w.field("Pattern"));
  EXPECT_EQ(w.field("Pattern")->value, "Date: dd/mm/yyyy");
  EXPECT_TRUE(w.shows(error));

  // A preset chosen from the list replaces the draft.
  w.act("Fill & Sign dates", ui::AccessAction::Click);
  w.act("05.12.2024   dd.mm.yyyy", ui::AccessAction::Click, std::nullopt, 2);
  EXPECT_EQ(w.app.session.dates().date_format, "dd.mm.yyyy");
  EXPECT_FALSE(w.state().date_format_draft);
  EXPECT_EQ(w.field("Pattern")->value, "dd.mm.yyyy");
}

// The dialogs' button row: the primary rightmost, the others leftwards in
// order; the English label comes back whatever the language shows.
TEST(DialogButtons, OrderAndEnglishAnswer) {
  ui::Harness h;
  static constexpr std::array<std::string_view, 2> kOthers{"Close", "Delete"};
  std::optional<std::string> clicked;
  const auto draw = [&] { h.frame([&](ui::Ui& ui) { clicked = js_ui::buttons(ui, "Save", kOthers); }); };
  draw();
  const auto save = h.rect_of("Save");
  const auto close = h.rect_of("Close");
  const auto remove = h.rect_of("Delete");
  ASSERT_TRUE(save && close && remove);
  EXPECT_LT(remove->min.x, close->min.x);
  EXPECT_LT(close->min.x, save->min.x);
  EXPECT_FALSE(clicked);

  // In a language whose words differ (the long pseudo-locale).
  i18n::set_current(*i18n::pseudo_locale("en-xa"));
  draw();
  const std::string shown(i18n::t("Close"));
  ASSERT_NE(shown, "Close");
  const ui::AccessNode* button = h.node(shown);
  ASSERT_TRUE(button);
  h.access_request(ui::Id{button->id}, ui::AccessAction::Click);
  draw();
  i18n::set_current(i18n::english());
  EXPECT_EQ(clicked, "Close");
}

}  // namespace
}  // namespace tavrel::desktop
