/*
 * Holds the logic behind the one-field dialog, apart from the drawing. FieldDraft::of copies a
 * field into editable members and stores a baseline, the dialog changes the members, and props
 * reports what differs from that baseline. Helpers such as rotate_to and keep_comb adjust members
 * that depend on one another, so they belong between those two steps. Actions take a side path:
 * add_action turns the typed text into an action and puts it in the draft's list, which props then
 * compares as a whole.
 */
#include "forms/fields/field_props.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "forms/af_format.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::desktop::prepare {
namespace {

namespace author = forms::author;
namespace af = forms::af;
using forms::actions::FieldAction;

using forms::flag::kReadOnly;
using forms::flag::kRequired;
// The text field bits the library keeps to itself.
constexpr std::uint32_t kMultiline = 0x1000;
constexpr std::uint32_t kPassword = 0x2000;
constexpr std::uint32_t kFileSelect = 0x100000;
constexpr std::uint32_t kComb = 0x1000000;

// The option bits the dialog edits, in the order their changes are sent.
constexpr std::array<std::uint32_t, 10> kSentFlags{0x800000,  0x2000000, 0x2000,  0x100000, 0x400000,
                                                   0x1000000, 0x80000,   0x40000, 0x200000, 0x4000000};

std::string trimmed(std::string_view text) { return std::string(platform::trim_white_space(text)); }

// The trimmed text split at commas, each piece trimmed, empty ones dropped.
std::vector<std::string> comma_list(std::string_view text) {
  // " a, ,b," gives "a" and "b".
  std::vector<std::string> names;
  std::string_view rest = platform::trim_white_space(text);
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = platform::trim_white_space(rest.substr(0, comma));
    if (!piece.empty()) names.emplace_back(piece);
    // Must come before the prefix is removed: npos + 1 wraps to 0, so nothing would be removed and
    // the loop would not end.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return names;
}

// A page number of at least 1, "+" allowed before it, as a 0-based index.
std::optional<std::size_t> page_index(std::string_view text) {
  // std::from_chars does not accept a leading plus, so it is taken off first. "+3" gives index 2,
  // while "+" alone and "0" give none.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // A number too large for 64 bits is reported through the error code and refused like a malformed
  // one.
  if (error != std::errc{} || end != text.data() + text.size() || n == 0) return std::nullopt;
  if (n - 1 > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(n - 1);
}

}  // namespace

// The kind picks both the action and the meaning of the text. Errors are views of literals, so
// they stay valid after the draft changes.
std::expected<FieldAction, std::string_view> ActionDraft::action() const {
  // A script is kept exactly as typed; every other argument is trimmed.
  const std::string arg = kind == 0 ? text : trimmed(text);
  switch (kind) {
    case 0: return FieldAction{FieldAction::JavaScript{arg}};
    case 1:
      if (arg.empty()) return std::unexpected("Enter a URL");
      return FieldAction{FieldAction::Uri{arg}};
    case 2: return FieldAction{FieldAction::ResetForm{comma_list(arg), false}};
    // An empty name falls back to "Print" instead of being refused.
    case 3: return FieldAction{FieldAction::Named{arg.empty() ? std::string("Print") : arg}};
    case 4:
      if (const auto page = page_index(arg)) return FieldAction{FieldAction::GoTo{*page}};
      return std::unexpected("Enter a page number");
    case 5:
    // Two kinds share the field list and differ just in the flag passed on, which is true for kind
    // 6.
    case 6:
      if (arg.empty()) return std::unexpected("Enter the field names");
      return FieldAction{FieldAction::Hide{comma_list(arg), kind == 6}};
    default:
      if (arg.empty()) return std::unexpected("Enter a URL");
      return FieldAction{FieldAction::SubmitForm{arg}};
  }
}

double da_font_size(std::string_view da) {
  double size = 0;
  const std::vector<std::string_view> tokens = platform::split_white_space(da);
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i] != "Tf") continue;
    // An unreadable size leaves the earlier one in place, but one that parses as negative or
    // infinite resets it to 0. "/Helv 12 Tf /Cour x Tf" gives 12.
    if (const auto n = platform::parse_decimal(tokens[i - 1])) size = std::isfinite(*n) && *n >= 0 ? *n : 0;
  }
  return size;
}

// Copies what the listing knows. Members it does not fill, such as look, check_style and actions,
// count as edits if they are set later without another rebase.
FieldDraft FieldDraft::of(const forms::Field& field, std::size_t widget) {
  FieldDraft d;
  d.full_name = field.name;
  const std::size_t dot = field.name.rfind('.');
  // A field named "form.address.city" is edited as "city"; full_name keeps the whole.
  d.name = dot == std::string::npos ? field.name : field.name.substr(dot + 1);
  d.tooltip = field.tooltip.value_or(std::string());
  d.kind = field.kind;
  d.widget = widget;
  d.flags = field.flags;
  d.read_only = (field.flags & kReadOnly) != 0;
  d.required = (field.flags & kRequired) != 0;
  d.multiline = (field.flags & kMultiline) != 0;
  d.limit = field.max_length.has_value();
  d.max_length = field.max_length.value_or(0);
  d.locked = field.locked();
  d.align = field.alignment;
  d.font_size = da_font_size(field.da);
  // An index past the last widget leaves position, size, rotation and export value at their
  // defaults.
  if (widget < field.widgets.size()) {
    const forms::Widget& w = field.widgets[widget];
    d.left = w.rect[0];
    d.bottom = w.rect[1];
    // The rectangle holds two corners, so { 10, 20, 110, 40 } becomes a width of 100 and a height
    // of 20.
    d.width = w.rect[2] - w.rect[0];
    d.height = w.rect[3] - w.rect[1];
    d.rotation = w.rotation;
    d.export_value = w.on_state.value_or(std::string());
  }
  for (const auto& option : field.options) d.items.push_back(option.second);
  if (!field.default_value.empty()) d.default_value = field.default_value.front();
  d.format = field.actions.format;
  d.validate = field.actions.validate;
  d.calculate = field.actions.calculate.value_or(af::Calculate{});
  // Has to come last, because a member set after it would look like a change by the user.
  d.rebase();
  return d;
}

void FieldDraft::rebase() {
  FieldDraft copy = *this;
  // Dropping the copy's own baseline keeps one level of history; otherwise each rebase would nest
  // the previous ones.
  copy.baseline = {};
  baseline = DeepCopy<FieldDraft>(copy);
}

// Gives nullopt both without a baseline and when nothing differs, so callers can't tell the two
// apart from the result. Only differing members are set, which leaves the field's other properties
// out of the edit.
std::optional<author::FieldProps> FieldDraft::props() const {
  const FieldDraft* was = baseline.get();
  if (was == nullptr) return std::nullopt;
  author::FieldProps p;
  if (std::string typed = trimmed(name); typed != was->name) p.name = std::move(typed);
  if (tooltip != was->tooltip) p.tooltip = tooltip;
  if (read_only != was->read_only) p.read_only = read_only;
  if (required != was->required) p.required = required;
  if (multiline != was->multiline) p.multiline = multiline;
  if (locked != was->locked) p.locked = locked;
  if (limit != was->limit || max_length != was->max_length) {
    // A limit that is switched on but is 0 is sent as no limit.
    p.max_length = limit && max_length > 0 ? std::optional<std::uint64_t>(max_length) : std::nullopt;
  }
  if (items != was->items) p.options = items;
  if (left != was->left || bottom != was->bottom || width != was->width || height != was->height) {
    // Width and height are raised to at least 4 with the left and bottom edges fixed: left 100 and
    // width 1 give a right edge of 104. Changing one edge sends the whole rectangle.
    p.rect = std::pair{widget, forms::Rect{left, bottom, left + std::max(width, 4.0), bottom + std::max(height, 4.0)}};
  }
  // Differences of up to a millionth count as no change.
  if (std::abs(font_size - was->font_size) > 0.000001) p.font_size = font_size;
  if (align != was->align) {
    p.alignment =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(align, 0, std::numeric_limits<std::uint32_t>::max()));
  }
  if (rotation != was->rotation) {
    p.rotation = std::pair{widget, static_cast<std::uint32_t>(std::clamp<std::int64_t>(rotation, 0, 270))};
  }
  // An unset look is not sent, so clearing the member can't clear the field's look.
  if (look && look != was->look) p.look = look;
  if (check_style && check_style != was->check_style) p.check_style = check_style;
  if (format != was->format) p.format = format;
  if (validate != was->validate) p.validate = validate;
  if (calculate != was->calculate) p.calculate = calculate;
  // Compares just the listed bits. Read-only, required and multi-line have members of their own,
  // so their old copies in flags have no effect here.
  for (const std::uint32_t bit : kSentFlags) {
    const bool on = (flags & bit) != 0;
    if (on != ((was->flags & bit) != 0)) p.flag_changes.emplace_back(bit, on);
  }
  if (actions != was->actions) p.actions = actions;
  if (default_value != was->default_value) {
    p.default_value = default_value.empty() ? std::nullopt : std::optional<std::string>(default_value);
  }
  if (p.empty()) return std::nullopt;
  return p;
}

// With the full name "form.address.city" and " town " typed, the result is "form.address.town".
// Without a dot the trimmed name stands alone.
std::string FieldDraft::renamed() const {
  const std::size_t dot = full_name.rfind('.');
  const std::string parent = dot == std::string::npos ? std::string() : full_name.substr(0, dot + 1);
  return parent + trimmed(name);
}

// Needs both the stored and the current lock. Ticking "Locked" on an unlocked field therefore
// doesn't disable its tabs, and unticking it on a locked one enables them before anything is
// applied.
bool FieldDraft::locked_notice() const { return baseline && baseline.get()->locked && locked; }

// Text fields and combos get eight tabs, push buttons and signatures four, and the other kinds
// five.
std::vector<FieldTab> tabs_of(forms::FieldKind kind) {
  using K = forms::FieldKind;
  std::vector<FieldTab> tabs{FieldTab::General, FieldTab::Appearance, FieldTab::Position};
  if (kind != K::PushButton && kind != K::Signature) tabs.push_back(FieldTab::Options);
  if (kind == K::Text || kind == K::Combo) {
    tabs.insert(tabs.end(), {FieldTab::Format, FieldTab::Validate, FieldTab::Calculate});
  }
  tabs.push_back(FieldTab::Actions);
  return tabs;
}

// Expects multiples of 90. A quarter turn swaps the sides around a fixed centre: left 10, width
// 100, height 20 becomes left 50, width 20, so the centre stays at 60. A half turn changes the
// angle alone.
void rotate_to(FieldDraft& draft, std::int64_t degrees) {
  if (degrees == draft.rotation) return;
  if ((draft.rotation % 180 == 0) != (degrees % 180 == 0)) {
    draft.left += (draft.width - draft.height) / 2;
    draft.bottom += (draft.height - draft.width) / 2;
    std::swap(draft.width, draft.height);
  }
  draft.rotation = degrees;
}

// Makes the other options agree with a set comb bit and does nothing when it is clear. The length
// of 10 replaces 0 because props sends a limit of 0 as none, which would leave the comb without a
// cell count.
void keep_comb(FieldDraft& draft) {
  if ((draft.flags & kComb) == 0) return;
  draft.limit = true;
  draft.multiline = false;
  draft.flags &= ~(kFileSelect | kPassword);
  if (draft.max_length == 0) draft.max_length = 10;
}

void add_item(FieldDraft& draft) {
  std::string item = trimmed(draft.new_item);
  // Blank input is left in the box, and the list stays as it was.
  if (item.empty()) return;
  draft.items.push_back(std::move(item));
  draft.new_item.clear();
}

// The variant index is the category, capped at 5 so that later alternatives share the last one.
std::size_t format_category(const af::Format& format) { return std::min<std::size_t>(format.value.index(), 5); }

void choose_format(FieldDraft& draft, std::size_t category) {
  // Choosing the current category again keeps its settings, such as a date pattern already typed,
  // instead of resetting them to the defaults below.
  if (category == format_category(draft.format)) return;
  switch (category) {
    case 1: draft.format.value = af::Format::Number{2, 0, 0, {}, true}; break;
    case 2: draft.format.value = af::Format::Percent{2, 0}; break;
    case 3: draft.format.value = af::Format::Date{"mm/dd/yyyy"}; break;
    case 4: draft.format.value = af::Format::Time{"HH:MM"}; break;
    case 5: draft.format.value = af::Format::Special{0}; break;
    default: draft.format.value = af::Format::None{}; break;
  }
}

// Formats a fixed sample per category. The negative fraction also shows how signs and decimals
// come out; no format means no example.
std::optional<std::string> format_example(const af::Format& format) {
  std::string_view sample;
  switch (format.value.index()) {
    case 0: return std::nullopt;
    case 1:
    case 2: sample = "-1234.5"; break;
    case 3: sample = "10/1/2026"; break;
    case 4: sample = "14:05"; break;
    case 5: sample = std::get<af::Format::Special>(format.value).kind == 2 ? "5551234567" : "123456789"; break;
    default: break;
  }
  return af::format_value(format, sample);
}

// Returns the error text on failure and nullopt on success. The action is made before the list is
// touched, so a refused one leaves the list and the typed text unchanged.
std::optional<std::string_view> add_action(FieldDraft& draft) {
  auto made = draft.action.action();
  if (!made) return made.error();
  const forms::actions::Trigger trigger = draft.action.trigger;
  // A trigger holds one action, so adding a second replaces the first.
  std::erase_if(draft.actions, [&](const auto& pair) { return pair.first == trigger; });
  draft.actions.emplace_back(trigger, std::move(*made));
  // Sorting by trigger makes the list's order independent of the order in which triggers were
  // added.
  std::ranges::stable_sort(draft.actions, {}, [](const auto& pair) { return pair.first; });
  draft.action.text.clear();
  return std::nullopt;
}

}  // namespace tavrel::desktop::prepare
