// The Preferences dialog and its date section: every control writes the
// live setting in the frame it changes; "OK" only closes.
#include <array>
#include <string>
#include <utility>

#include "app/room_context.h"
#include "engine/dates.h"
#include "preferences/js_ui.h"
#include "ui/appearance.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/ui_scale.h"
#include "ui/widgets.h"

namespace tavrel::desktop::js_ui {
namespace {

namespace i18n = ui::i18n;
namespace dates = engine::dates;

// The pattern error and the unwritable-characters warning.
constexpr ui::Color32 kWarning{209, 59, 59, 255};

ui::FontId body_font(ui::Ui& ui) { return ui.ctx().style().text_style(ui::TextStyle::Body); }

void heading(ui::Ui& ui, std::string_view text, float size) { ui.label_in(text, ui::theme::semibold(size)); }

void note(ui::Ui& ui, std::string_view text, const ui::Tokens& colours) {
  ui.label_wrapped(text, body_font(ui), colours.text_muted);
}

// Names the control just drawn by the label beside it.
void labelled(ui::Ui& ui, const ui::Response& control, std::string_view label) {
  // The lookup may give null, and then the control goes without the extra name; the pointer has to
  // be tested before it is written through.
  if (ui::AccessNode* node = ui.ctx().find_access_node(control.id)) node->label = std::string(label);
}

void language_row(ui::Ui& ui, const Settings& s) {
  // A copy, because the list below writes through the reference s.language and the test at the end
  // needs the old value. The switch waits until the row is finished, so the row's label and its
  // entries are all drawn in one language.
  const std::string before = s.language;
  ui.horizontal([&](ui::Ui& row) {
    const std::string_view label = i18n::t("Interface language");
    row.label(label);
    row.combo("prefs-language", label, language_shown(s.language), [&](ui::Ui& list) {
      if (list.selectable(s.language == "auto", i18n::t("Auto")).clicked) {
        s.language = "auto";
        list.close_popup();
      }
      for (const i18n::LangInfo& lang : i18n::LANGUAGES) {
        if (list.selectable(s.language == lang.code, lang.native_name).clicked) {
          s.language = std::string(lang.code);
          list.close_popup();
        }
      }
    });
  });
  // The rest of the dialog is drawn in the new language at once.
  if (s.language != before) i18n::set_current(i18n::frame_lang(s.language));
}

void size_row(ui::Ui& ui, const Settings& s) {
  // Worked out again in each frame, so the "Auto" entry follows the text factor and the display
  // the window is on. A text factor of 1.25 on a display with 2 pixels per point gives 250.
  const int automatic = auto_percent(s.text_factor, ui.ctx().input().native_pixels_per_point);
  ui.horizontal([&](ui::Ui& row) {
    const std::string_view label = i18n::t("Interface size");
    row.label(label);
    row.combo("prefs-size", label, size_shown(s.ui_scale, automatic), [&](ui::Ui& list) {
      // Passing no fixed size makes this entry read "Auto (150%)" even while a fixed size is in
      // effect; the closed list above passes the real setting instead.
      if (list.selectable(!s.ui_scale, size_shown(std::nullopt, automatic)).clicked) {
        s.ui_scale.reset();
        list.close_popup();
      }
      for (const int n : ui::ui_scale::OFFERED) {
        if (list.selectable(size_selected(s.ui_scale, n), std::to_string(n) + "%").clicked) {
          // The list speaks in percent and the setting is a factor: 110 is stored as 1.1.
          s.ui_scale = static_cast<float>(n) / 100.0f;
          list.close_popup();
        }
      }
    });
  });
}

// A row of radio buttons over `choices` (value, English label).
template <class T, std::size_t N>
void radio_row(ui::Ui& ui, std::string_view label, T& value,
               const std::array<std::pair<T, std::string_view>, N>& choices, std::string_view context = {}) {
  // Writes the chosen value straight into `value`. Labels come in as English keys and are
  // translated here, so callers must not translate them first.
  ui.horizontal([&](ui::Ui& row) {
    row.label(i18n::t(label));
    for (const auto& [choice, text] : choices) {
      // With a context the translation is looked up for that use of the word. The scroll speed row
      // needs this, as a word like "Normal" can translate differently elsewhere; the other rows
      // pass none.
      const std::string_view shown = context.empty() ? i18n::t(text) : i18n::contextual(context, text);
      if (row.radio(value == choice, shown).clicked) value = choice;
    }
  });
}

void documents_and_view(ui::Ui& ui, const Settings& s, const ui::Tokens& colours) {
  ui.add_space(8);
  heading(ui, i18n::t("Documents and view"), 13);
  radio_row(ui, "Default workspace mode", s.default_mode,
            std::array<std::pair<Mode, std::string_view>, 5>{{{Mode::AllTools, "All tools"},
                                                              {Mode::Read, "Read"},
                                                              {Mode::Edit, "Edit"},
                                                              {Mode::Convert, "Convert"},
                                                              {Mode::Sign, "E-Sign"}}});
  note(ui, i18n::t("Used when opening PDFs. An explicit launch or control mode takes precedence for the session."),
       colours);
  // radio_row edits this local copy, and the result is written back in each frame, whether or not
  // a button was clicked.
  PageLayout layout = s.view_defaults.layout;
  radio_row(ui, "Default page display", layout,
            std::array<std::pair<PageLayout, std::string_view>, 3>{{{PageLayout::Continuous, "Continuous scrolling"},
                                                                    {PageLayout::Single, "Single page"},
                                                                    {PageLayout::TwoUp, "Two-page view"}}});
  s.view_defaults.layout = layout;
  ui.horizontal([&](ui::Ui& row) {
    const std::string_view label = i18n::t("Default zoom");
    row.label(label);
    const std::array<std::pair<Fit, std::string_view>, 3> fits{
        {{Fit::Width, "Fit to width"}, {Fit::Page, "Zoom to page level"}, {Fit::None, "Custom"}}};
    for (const auto& [fit, text] : fits) {
      // Fit::Height has no button of its own, so it is shown as "Fit to width". The stored value
      // stays Height until one of the buttons is clicked; clicking "Fit to width" then really
      // stores Width.
      const bool chosen = s.view_defaults.fit == fit || (fit == Fit::Width && s.view_defaults.fit == Fit::Height);
      if (row.radio(chosen, i18n::t(text)).clicked) s.view_defaults.fit = fit;
    }
    // The setting is a factor and the field shows percent: 1.25 appears as 125, and the limits 8
    // and 6400 stand for 0.08 and 64. Only a changed value goes to set_custom_zoom, since that
    // call also makes the zoom custom; calling it in every frame would undo a click on one of the
    // fit buttons.
    double percent = static_cast<double>(s.view_defaults.zoom) * 100.0;
    if (row.drag_value(percent, 8, 6400, 1, "%", label).changed) set_custom_zoom(s.view_defaults, percent);
  });
  note(ui, i18n::t("Used when a PDF doesn't ask for a layout or zoom. Continuous scrolling never snaps between pages."),
       colours);
  // The checkbox only reports the click, and the caller flips the setting. The other checkboxes of
  // this dialog work the same way.
  if (ui.checkbox(s.reopen_last_session, i18n::t("Reopen the files that were open when Tavrel last closed")).clicked)
    s.reopen_last_session = !s.reopen_last_session;
  radio_row(
      ui, "Mouse wheel scroll speed", s.scroll_speed,
      std::array<std::pair<ui::ScrollSpeed, std::string_view>, 3>{
          {{ui::ScrollSpeed::Slow, "Slow"}, {ui::ScrollSpeed::Normal, "Normal"}, {ui::ScrollSpeed::Fast, "Fast"}}},
      "scroll speed");
}

}  // namespace

std::optional<std::string> buttons(ui::Ui& ui, std::string_view primary, std::span<const std::string_view> others) {
  std::optional<std::string> clicked;
  // The row fills from the right, so the primary button is drawn first to end up rightmost.
  ui.horizontal_wrapped({8, 8}, true, [&](ui::Ui& row) {
    const auto one = [&](std::string_view english, bool main) {
      // The scope and the result both use the English label, so the buttons' identities and the
      // callers' comparisons stay the same in every interface language. Two buttons of one row
      // therefore need different English labels.
      row.scope(english, 0, [&](ui::Ui& scoped) {
        if (ui::widgets::pill_button(scoped, i18n::t(english), main).clicked) clicked = std::string(english);
      });
    };
    one(primary, true);
    for (const std::string_view other : others) one(other, false);
  });
  return clicked;
}

void date_format(ui::Ui& ui, RoomContext cx, JsState& state, const ui::Tokens& colours) {
  engine::Session& session = cx.session;
  heading(ui, i18n::t("Date format"), 13);
  ui.horizontal([&](ui::Ui& row) {
    const std::string_view label = i18n::t("Fill & Sign dates");
    row.label(label);
    row.combo("prefs-date-preset", label, preset_shown(session), [&](ui::Ui& list) {
      // A copy taken before the loop, so a click that changes the stored pattern does not alter
      // the comparison for the presets after it. With nothing stored it is "m/d/yyyy", which marks
      // that preset as chosen.
      const std::string stored = stored_format(session);
      for (const std::string_view preset : kDatePresets) {
        // The order of the two conditions matters: the session is changed only after a click. If
        // it refuses, the list stays open and the draft is kept. On success the draft is dropped,
        // or the Pattern field would go on showing the earlier typing instead of the preset.
        if (list.selectable(stored == preset, date_sample(session, preset)).clicked &&
            session.set_date_format(preset)) {
          state.date_format_draft.reset();
          list.close_popup();
        }
      }
    });
  });
  ui.horizontal([&](ui::Ui& row) {
    const std::string_view label = i18n::t("Pattern");
    row.label(label);
    // The field edits a local string, built anew in each frame from the draft or the stored
    // pattern. Typing survives to the next frame only through pattern_typed.
    std::string text = pattern_text(session, state);
    const ui::Response field =
        row.text_field_with_id(row.make_id("prefs-date-pattern"), text, label, 160, body_font(row), false);
    labelled(row, field, label);
    if (field.changed) {
      // The state has not been touched yet, so this is still the text from before the edit. An
      // edit over the limit is dropped whole, not cut short: within_limit returns `before`, the
      // comparison finds no change, and neither the draft nor the session is written.
      const std::string before = pattern_text(session, state);
      text = within_limit(std::move(text), before, dates::kMaxFormatLength);
      if (text != before) pattern_typed(session, state, text);
    }
    // Runs in each frame without focus, not just at the moment of leaving, so pattern_left has to
    // bear being repeated and finding no draft. It comes after the typing has been handled, so
    // that the newest text is judged.
    if (!field.has_focus) pattern_left(state, text);
    // Checks the text as typed, so a refused pattern shows its error in the same frame. The
    // warning under this row goes by the stored pattern instead, and the two can speak of
    // different patterns while a refused draft stands.
    const auto [preview, warning] = pattern_preview(session, text);
    row.label_in(preview, body_font(row), warning ? kWarning : colours.text_muted);
  });
  if (const auto warning = unwritable_warning(session)) ui.label_wrapped(*warning, body_font(ui), kWarning);
  ui.horizontal([&](ui::Ui& row) {
    const std::string_view label = i18n::t("Language");
    row.label(label);
    row.combo("prefs-date-language", label, date_language_shown(session), [&](ui::Ui& list) {
      const std::optional<std::string>& stored = session.dates().date_language;
      // No stored language means that dates follow the interface. That differs from storing the
      // code of the present interface language, which would stay put when the interface language
      // changes.
      if (list.selectable(!stored, same_as_interface()).clicked && session.set_date_language(std::nullopt))
        list.close_popup();
      for (const dates::DateLanguage& lang : dates::DATE_LANGUAGES) {
        if (list.selectable(stored == lang.code, lang.name).clicked && session.set_date_language(lang.code))
          list.close_popup();
      }
    });
  });
  // The backslash is filled in through the placeholder {escape}, so translators keep that name in
  // their text and need not write the character.
  note(
      ui,
      i18n::fmt(i18n::t("yyyy or yy year · m or mm month · mmm or mmmm month name · d or dd day · ddd or dddd weekday. "
                        "H, h, M, s and t are time letters and can't be used on their own: put {escape} before a "
                        "letter to show it as is."),
                {{"escape", "\\"}}),
      colours);
}

bool preferences_body(ui::Ui& ui, RoomContext cx, const Settings& s, JsState& state, const ui::Tokens& colours) {
  // This row stays first: anything drawn above it would still be in the old language in the frame
  // of a change.
  language_row(ui, s);
  size_row(ui, s);
  note(ui, i18n::t("Auto follows the system's text size. Pages always render at the display's full resolution."),
       colours);
  ui.add_space(8);
  heading(ui, i18n::t("Appearance"), 13);
  // The theme is read-only here. A choice leaves as a command for the host, and the dialog shows
  // the outcome when the settings are read again.
  ui::appearance::preferences_section(ui, s.theme, [&](std::string_view command) { cx.host.execute(command); });
  ui.add_space(4);
  ui.horizontal([&](ui::Ui& row) {
    // Takes 8 off for the gap between the two cards: a row 500 wide gives 246 to each. The mark on
    // a card follows s.dark, the look in effect, and not the stored preference.
    const float half = (row.available_rect().width() - 8) / 2;
    const std::array<ui::appearance::ThemeVariant, 1> light{ui::appearance::kLightVariant};
    const std::array<ui::appearance::ThemeVariant, 1> dark{ui::appearance::kDarkVariant};
    row.frame({}, half,
              [&](ui::Ui& col) { ui::appearance::card(col, colours, i18n::t("Light theme"), !s.dark, light); });
    row.frame({}, half, [&](ui::Ui& col) { ui::appearance::card(col, colours, i18n::t("Dark theme"), s.dark, dark); });
  });
  documents_and_view(ui, s, colours);

  ui.add_space(8);
  heading(ui, i18n::t("Identity"), 13);
  ui.horizontal([&](ui::Ui& row) {
    const std::string_view label = i18n::t("Name on new comments");
    row.label(label);
    // Edited as a copy, so the author's name is still at hand when the edit is too long: 200
    // characters are stored, and an edit that makes it 201 leaves the old name.
    std::string name = s.author;
    const ui::Response field =
        row.text_field_with_id(row.make_id("prefs-author"), name, label, 220, body_font(row), false);
    labelled(row, field, label);
    if (field.changed) s.author = within_limit(std::move(name), s.author, kAuthorLimit);
  });

  ui.add_space(8);
  heading(ui, i18n::t("Fill & Sign"), 13);
  if (ui.checkbox(s.flatten_fill_sign, i18n::t("Flatten Fill & Sign when saving")).clicked)
    s.flatten_fill_sign = !s.flatten_fill_sign;
  note(ui, i18n::t("Text, marks and signatures become part of the page. Other comments stay editable."), colours);
  ui.add_space(8);
  date_format(ui, cx, state, colours);

  ui.add_space(8);
  // A name, the same in every language.
  ui.label_in("JavaScript", ui::theme::semibold(13));
  ui::FrameStyle panel;
  panel.inner_margin = ui::Margin::same(10);
  panel.corner_radius = ui::CornerRadius::same(6);
  panel.fill = colours.hover;
  // The width given is that of the content. The two margins of 10 come on top, so 20 is taken off
  // to make the panel as wide as the dialog.
  ui.frame(panel, ui.available_rect().width() - 20, [&](ui::Ui& inner) {
    // The session keeps the opposite of what the box says: it is ticked while scripts_off is
    // false. This belongs to the session and not to Settings, so it takes effect through cx.
    if (inner.checkbox(!cx.session.scripts_off, i18n::t("Enable Acrobat JavaScript")).clicked)
      cx.session.scripts_off = !cx.session.scripts_off;
    note(inner,
         i18n::t("Scripts run in a sandbox without file or network access. A script that asks to open a web page "
                 "needs your permission first. With JavaScript off, Acrobat's standard format, validate and calculate "
                 "functions still work."),
         colours);
  });
  ui.add_space(10);
  // There is a single button, so a label of any kind means "OK" and the text need not be looked
  // at.
  return buttons(ui, "OK", {}).has_value();
}

}  // namespace tavrel::desktop::js_ui
