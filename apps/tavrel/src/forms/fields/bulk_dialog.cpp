// The shared Field Properties dialog: each row a tick with the property's
// label, its editor (live only while ticked) and "Mixed" where the fields
// differ. The editors are those of one field's dialog.
#include <algorithm>
#include <array>
#include <string>

#include "comments/quick_bar/swatches.h"
#include "forms/fields/bulk_fields.h"
#include "forms/fields/field_props.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace tavrel::desktop::bulk_fields {
namespace {

namespace i18n = ui::i18n;
namespace author = forms::author;

constexpr float kTickColumn = 230;
constexpr float kColumnGap = 16;
constexpr float kRowGap = 10;
constexpr std::array<std::string_view, 2> kYesNo{"Yes", "No"};
constexpr std::array<std::string_view, 3> kTabNames{"General", "Appearance", "Options"};

// One grid row: the tick named by the label, the editor, "Mixed".
template <class T>
void row(ui::Ui& ui, std::string_view label, Change<T>& change, const std::function<void(ui::Ui&, T&)>& editor) {
  ui.horizontal([&](ui::Ui& r) {
    const float start = r.available_rect().min.x;
    if (r.checkbox(change.tick, i18n::t(label)).clicked) change.tick = !change.tick;
    const float used = r.available_rect().min.x - start;
    if (used < kTickColumn) r.add_space(kTickColumn - used);
    r.add_space(kColumnGap);
    r.scope(label, 0,
            [&](ui::Ui& cell) { cell.add_enabled(change.tick, [&](ui::Ui& e) { editor(e, change.value); }); });
    if (change.mixed) {
      r.add_space(kColumnGap);
      r.label(i18n::t("Mixed"));
    }
  });
  ui.add_space(kRowGap);
}

// A drop-down of `entries` by index.
template <class T>
std::function<void(ui::Ui&, T&)> pick(std::string_view label, std::span<const std::string_view> entries,
                                      bool translate) {
  return [label, entries, translate](ui::Ui& ui, T& value) {
    const auto index = static_cast<std::size_t>(value);
    const std::size_t current = index < entries.size() ? index : 0;
    const std::string_view shown = translate ? i18n::t(entries[current]) : entries[current];
    if (auto chosen = prepare::choose(ui, "bulk-choice", i18n::t(label), shown, entries, current, translate)) {
      value = static_cast<T>(*chosen);
    }
  };
}

void bool_row(ui::Ui& ui, std::string_view label, Change<bool>& change) {
  row<bool>(ui, label, change, [label](ui::Ui& e, bool& on) {
    const std::size_t current = on ? 0 : 1;
    if (auto chosen =
            prepare::choose(e, "bulk-yes-no", i18n::t(label), i18n::t(kYesNo[current]), kYesNo, current, true)) {
      on = *chosen == 0;
    }
  });
}

void size_row(ui::Ui& ui, std::string_view label, Change<double>& change, double high) {
  row<double>(ui, label, change,
              [label, high](ui::Ui& e, double& v) { (void)e.drag_value(v, 0, high, 0.25, " pt", i18n::t(label)); });
}

void color(ui::Ui& ui, std::string_view label, std::uint64_t index, Change<std::optional<author::Rgb>>& change) {
  row<std::optional<author::Rgb>>(ui, label, change, [index](ui::Ui& e, std::optional<author::Rgb>& colour) {
    prepare::colour_editor(e, index, colour);
  });
}

void note(ui::Ui& ui, const ui::Tokens& tokens, std::string_view text) {
  ui.add_space(8);
  ui.label_in(i18n::t(text), ui.ctx().style().text_style(ui::TextStyle::Body), tokens.text_muted);
}

void general(ui::Ui& ui, Draft& d) {
  row<std::string>(ui, "Tooltip:", d.tooltip, [](ui::Ui& e, std::string& text) {
    (void)e.text_field_with_id(e.make_id("bulk-tooltip"), text, i18n::t("Tooltip"), 280,
                               e.ctx().style().text_style(ui::TextStyle::Body), false);
  });
  bool_row(ui, "Read Only", d.read_only);
  bool_row(ui, "Required", d.required);
  bool_row(ui, "Locked", d.locked);
}

void appearance(ui::Ui& ui, Draft& d) {
  if (d.all_carry_text) {
    size_row(ui, "Font Size:", d.font_size, 100);
    const std::string_view font_text = d.font_text;
    const bool ticked = d.font.tick;
    row<author::FieldFont>(ui, "Font:", d.font, [font_text, ticked](ui::Ui& e, author::FieldFont& font) {
      const auto current = static_cast<std::size_t>(font);
      const std::string_view shown = ticked ? prepare::kFontNames[current] : i18n::t(font_text);
      if (auto chosen = prepare::choose(e, "bulk-font", i18n::t("Font:"), shown, prepare::kFontNames, current, false)) {
        font = static_cast<author::FieldFont>(*chosen);
      }
    });
    row<author::Rgb>(ui, "Text Color:", d.text_color, [](ui::Ui& e, author::Rgb& colour) {
      e.scope("field-text-color", 0, [&](ui::Ui& group) {
        if (auto picked = comments::swatch_grid(group, colour)) colour = *picked;
      });
    });
  }
  color(ui, "Border Color:", 0, d.border);
  color(ui, "Fill Color:", 1, d.fill);
  size_row(ui, "Line Thickness:", d.border_width, 12);
  row<author::BorderStyle>(ui, "Line Style:", d.border_style,
                           pick<author::BorderStyle>("Line Style:", prepare::kLineStyles, true));
}

void options(ui::Ui& ui, Draft& d) {
  if (d.all_text || d.all_choice) {
    row<std::int64_t>(ui, "Alignment:", d.alignment, [](ui::Ui& e, std::int64_t& align) {
      const std::size_t current = align >= 0 && align <= 2 ? static_cast<std::size_t>(align) : 0;
      if (auto chosen = prepare::choose(e, "bulk-align", i18n::t("Alignment:"), i18n::t(prepare::kAlignments[current]),
                                        prepare::kAlignments, current, true)) {
        align = static_cast<std::int64_t>(*chosen);
      }
    });
  }
  if (d.all_text) {
    bool_row(ui, "Multi-line", d.multiline);
    row<std::uint64_t>(ui, "Character limit:", d.max_length, [](ui::Ui& e, std::uint64_t& count) {
      double v = static_cast<double>(count);
      if (e.drag_value(v, 0, 1'000'000, 1, "", i18n::t("Character limit:")).changed) {
        count = static_cast<std::uint64_t>(std::clamp(v, 0.0, 1'000'000.0));
      }
    });
  }
  if (d.all_check) {
    row<author::CheckStyle>(ui, "Button Style:", d.check_style, [](ui::Ui& e, author::CheckStyle& style) {
      const auto current = static_cast<std::size_t>(static_cast<author::CheckStyle::Value>(style));
      if (auto chosen =
              prepare::choose(e, "bulk-check-style", i18n::t("Button Style:"), i18n::t(prepare::kCheckStyles[current]),
                              prepare::kCheckStyles, current, true)) {
        style = author::CheckStyle(static_cast<author::CheckStyle::Value>(*chosen));
      }
    });
  }
  for (FlagRow& flag : d.flag_rows) bool_row(ui, flag.label, flag.change);
}

}  // namespace

std::vector<Tab> tabs_of(const Draft& d) {
  std::vector<Tab> tabs{Tab::General, Tab::Appearance};
  if (d.all_text || d.all_choice || d.all_check) tabs.push_back(Tab::Options);
  return tabs;
}

prepare::BodyResult body(ui::Ui& ui, Draft& d, const ui::Tokens& tokens) {
  ui.set_max_width(600);
  ui.label_in(i18n::t("Shared Field Properties"), ui::theme::semibold(18), tokens.text);
  ui.label(i18n::fmt(i18n::t("{n} fields selected"), {{"n", std::to_string(d.names.size())}}));
  ui.label_in(i18n::t("Only checked properties will change. Mixed means the selected fields have different values."),
              ui.ctx().style().text_style(ui::TextStyle::Body), tokens.text_muted);
  ui.add_space(8);
  const std::vector<Tab> tabs = tabs_of(d);
  prepare::tab_row<Tab>(ui, tabs, kTabNames, d.tab);
  ui.separator();
  ui.scroll_area(ui.make_id("bulk-field-rows"), 430, [&](ui::Ui& area) {
    switch (d.tab) {
      case Tab::General: general(area, d); break;
      case Tab::Appearance: appearance(area, d); break;
      case Tab::Options: options(area, d); break;
    }
  });
  if (d.tab == Tab::General) {
    note(ui, tokens, "To change locked fields, also set Locked to No.");
  } else if (d.tab == Tab::Appearance && d.all_carry_text) {
    note(ui, tokens, "Font size 0 uses automatic sizing.");
  } else if (d.tab == Tab::Options && d.all_text) {
    note(ui, tokens, "Character limit 0 means no limit. A comb of characters needs a limit.");
  }
  if (d.message) {
    ui.add_space(8);
    ui.label_in(i18n::t(*d.message), ui.ctx().style().text_style(ui::TextStyle::Body), tokens.text);
  }
  ui.separator();
  return prepare::ok_cancel(ui);
}

}  // namespace tavrel::desktop::bulk_fields
