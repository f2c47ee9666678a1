// Field Properties of one field: the working copy the dialog edits (with
// the field as it stood when the dialog opened, so that only what the user
// changed is sent), the action row of its Actions tab, the rules that tie
// its controls together, and the dialog's frame and tabs. Nothing here
// touches the document: "OK" leaves one set-field-properties edit.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session.h"
#include "forms/actions.h"
#include "forms/af.h"
#include "forms/author.h"
#include "forms/field.h"
#include "forms/look.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::prepare {

// A value held apart and copied whole with its holder.
template <class T>
class DeepCopy {
 public:
  DeepCopy() = default;
  explicit DeepCopy(const T& value) : value_(std::make_unique<T>(value)) {}
  DeepCopy(const DeepCopy& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  DeepCopy(DeepCopy&&) noexcept = default;
  DeepCopy& operator=(const DeepCopy& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  DeepCopy& operator=(DeepCopy&&) noexcept = default;
  ~DeepCopy() = default;
  const T* get() const { return value_.get(); }
  explicit operator bool() const { return value_ != nullptr; }

 private:
  std::unique_ptr<T> value_;
};

// The action kinds of the Actions tab, by `ActionDraft::kind`.
inline constexpr std::size_t kActionKinds = 8;

// The action being composed in the Actions tab.
struct ActionDraft {
  // What the user typed: a script, an address, a page number, field names.
  std::string text;
  // 0 script, 1 web link, 2 reset, 3 menu item, 4 page, 5 show, 6 hide,
  // 7 submit.
  std::uint8_t kind = 0;
  forms::actions::Trigger trigger = forms::actions::Trigger::MouseUp;

  // The action the row describes, or what is missing (untranslated).
  std::expected<forms::actions::FieldAction, std::string_view> action() const;
};

// The tabs, by `FieldDraft::tab`.
enum class FieldTab : std::uint8_t { General, Appearance, Position, Options, Format, Validate, Calculate, Actions };

struct FieldDraft {
  // The document the dialog was opened on; "OK" on another one sends
  // nothing.
  engine::DocId doc{};
  std::string full_name;
  // The partial name, as typed.
  std::string name;
  std::string tooltip;
  forms::FieldKind kind = forms::FieldKind::Text;
  std::size_t widget = 0;
  // /Ff; its read-only, required and multi-line bits are the bools below.
  std::uint32_t flags = 0;
  bool read_only = false;
  bool required = false;
  bool multiline = false;
  bool limit = false;
  std::uint64_t max_length = 0;
  bool locked = false;
  // 0 left, 1 centre, 2 right.
  std::int64_t align = 0;
  // Points; 0: automatic.
  double font_size = 0;
  double left = 0;
  double bottom = 0;
  double width = 0;
  double height = 0;
  std::int64_t rotation = 0;
  std::string export_value;
  std::vector<std::string> items;
  std::string new_item;
  std::string default_value;
  std::optional<forms::author::Look> look;
  std::optional<forms::author::CheckStyle> check_style;
  // None: not formatted, not calculated.
  forms::af::Format format;
  std::optional<forms::af::Validate> validate;
  forms::af::Calculate calculate;
  // The document's other fields, offered by the Calculate tab.
  std::vector<std::string> other_fields;
  forms::actions::Pairs actions;
  ActionDraft action;
  FieldTab tab = FieldTab::General;
  // The draft as the dialog opened; none on the baseline itself.
  DeepCopy<FieldDraft> baseline;

  // The draft of a field and one of its widgets, with its baseline.
  static FieldDraft of(const forms::Field& field, std::size_t widget);
  // Takes the draft as it stands as its baseline (once the opener has added
  // what the field's listing does not hold).
  void rebase();
  // The change to send; none without a baseline or when nothing differs.
  std::optional<forms::author::FieldProps> props() const;
  // The full name after the change: the opened name up to its last "."
  // and the trimmed typed name.
  std::string renamed() const;
  // The field was locked when the dialog opened and still is: its tabs are
  // shown disabled.
  bool locked_notice() const;
};

// The size the last "Tf" with a number before it sets in a default
// appearance text; 0 when none does or the number is negative.
double da_font_size(std::string_view da);

// The tabs the field's kind shows, in order.
std::vector<FieldTab> tabs_of(forms::FieldKind kind);

// --- The rules between controls, applied by the tabs ---

// Picks a rotation; a quarter turn turns the rectangle about its centre.
void rotate_to(FieldDraft& draft, std::int64_t degrees);
// While the comb bit is set: a limit (10 when it was 0), one line, neither
// password nor file selection.
void keep_comb(FieldDraft& draft);
// "Add" of the Options tab: the trimmed item, when not blank.
void add_item(FieldDraft& draft);
// The index of each format category ("None" … "Special"; a mask is
// "Special").
std::size_t format_category(const forms::af::Format& format);
// A category's defaults; choosing the category it has changes nothing.
void choose_format(FieldDraft& draft, std::size_t category);
// The preview of a format: its sample value formatted; none for None.
std::optional<std::string> format_example(const forms::af::Format& format);
// "Add" of the Actions tab: the row's action replaces its trigger's and the
// list stays in trigger order; else the message (untranslated), the list
// as it was.
std::optional<std::string_view> add_action(FieldDraft& draft);

// --- Drawing ---

struct BodyResult {
  bool ok = false;
  bool cancel = false;
};
// The dialog's frame for one frame: title, tab row, the locked notice, the
// selected tab, "Locked", "OK" and "Cancel".
BodyResult body(ui::Ui& ui, FieldDraft& draft, const ui::Tokens& tokens);
// "OK" and "Cancel" at the row's far end, as both field dialogs end.
BodyResult ok_cancel(ui::Ui& ui);
// The row of `tabs`, each named by `names` at its value; a current tab that
// is not among them (a draft made by hand) becomes the first.
template <class Tab>
void tab_row(ui::Ui& ui, std::span<const Tab> tabs, std::span<const std::string_view> names, Tab& current) {
  if (tabs.empty()) return;
  if (std::ranges::find(tabs, current) == tabs.end()) current = tabs.front();
  ui.horizontal([&](ui::Ui& row) {
    for (const Tab tab : tabs) {
      const std::size_t i = static_cast<std::size_t>(tab);
      if (i < names.size() && ui::widgets::mode_tab(row, ui::i18n::t(names[i]), tab == current).clicked) current = tab;
    }
  });
}
// The tabs' contents; `ok` is set by Enter in "Name:".
void general_tab(ui::Ui& ui, FieldDraft& draft, bool& ok);
void appearance_tab(ui::Ui& ui, FieldDraft& draft);
void position_tab(ui::Ui& ui, FieldDraft& draft, const ui::Tokens& tokens);
void options_tab(ui::Ui& ui, FieldDraft& draft, const ui::Tokens& tokens);
void format_tab(ui::Ui& ui, FieldDraft& draft, const ui::Tokens& tokens);
void validate_tab(ui::Ui& ui, FieldDraft& draft);
void calculate_tab(ui::Ui& ui, FieldDraft& draft, const ui::Tokens& tokens);
void actions_tab(ui::Ui& ui, FieldDraft& draft, const ui::Tokens& tokens);

// The entries of the drop-downs both dialogs show, in the order of the
// values they stand for (the fonts untranslated).
inline constexpr std::array<std::string_view, 3> kFontNames{"Helvetica", "Times Roman", "Courier"};
inline constexpr std::array<std::string_view, 5> kLineStyles{"Solid", "Dashed", "Beveled", "Inset", "Underline"};
inline constexpr std::array<std::string_view, 3> kAlignments{"Left", "Center", "Right"};
inline constexpr std::array<std::string_view, 6> kCheckStyles{"Check", "Circle", "Cross", "Diamond", "Square", "Star"};

// One optional colour: "No color" (ticked while there is none; unticking
// gives black), then the swatches; `index` keeps two on one dialog apart.
void colour_editor(ui::Ui& ui, std::uint64_t index, std::optional<forms::author::Rgb>& colour);
// A row: the translated label in a column `width` wide, then the control.
void labelled(ui::Ui& ui, std::string_view label, float width, const std::function<void(ui::Ui&)>& add);
// A drop-down of `entries` (translated when `translate`) showing `shown`
// and named `label`; the index chosen in this frame.
std::optional<std::size_t> choose(ui::Ui& ui, std::string_view id, std::string_view label, std::string_view shown,
                                  std::span<const std::string_view> entries, std::optional<std::size_t> current,
                                  bool translate);

}  // namespace tavrel::desktop::prepare
