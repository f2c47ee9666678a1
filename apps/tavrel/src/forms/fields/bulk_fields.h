// Field Properties of several fields at once: every property they can
// share, each with a tick, its editor and whether the fields differ. "OK"
// turns the ticked properties into one set-field-properties edit per field
// (only where that field differs, the look always), which the dialog host
// applies as one undo step. Nothing here touches the document.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/edit.h"
#include "engine/session.h"
#include "forms/field.h"
#include "forms/fields/field_props.h"
#include "forms/look.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop::bulk_fields {

// One shared property: what the editor shows and writes when ticked (the
// first field's value at first), whether another field differs, and the
// user's choice to change it.
template <class T>
struct Change {
  T value{};
  bool mixed = false;
  bool tick = false;

  // The first value, mixed when a later one differs; none for no values.
  // Reals compare as numbers, so a NaN differs from everything.
  template <std::ranges::input_range R>
  static std::optional<Change> from_values(R&& values) {
    auto it = std::ranges::begin(values);
    const auto end = std::ranges::end(values);
    if (it == end) return std::nullopt;
    Change c;
    c.value = *it;
    for (++it; it != end; ++it) c.mixed = c.mixed || !(static_cast<T>(*it) == c.value);
    return c;
  }
};

// One field-flag bit as a Yes/No row; `inverted`: Yes means the bit is clear.
struct FlagRow {
  std::string_view label;
  std::uint32_t mask = 0;
  bool inverted = false;
  Change<bool> change;
};

enum class Tab : std::uint8_t { General, Appearance, Options };

// What the draft reads of a listed field besides the listing: its first
// widget's look (none when it cannot be read) and its check style.
struct Reader {
  std::function<std::optional<forms::author::Look>(const forms::Field&)> look;
  std::function<forms::author::CheckStyle(const forms::Field&)> check_style;
};

struct Draft {
  // The selected fields' full names, the primary first.
  std::vector<std::string> names;
  engine::DocId document{};
  Tab tab = Tab::General;
  // Why the last "OK" changed nothing (English, translated when drawn).
  std::optional<std::string> message;
  // Every field is one: a text field; a combo or list box; a check box or
  // radio button; a field that carries text (none of those two, nor a
  // signature).
  bool all_text = false;
  bool all_choice = false;
  bool all_check = false;
  bool all_carry_text = false;
  // What "Font:" shows while unticked: a font's name, "Custom font" or
  // "Mixed".
  std::string font_text;
  std::vector<FlagRow> flag_rows;

  Change<std::string> tooltip;
  Change<bool> read_only;
  Change<bool> required;
  Change<bool> locked;
  Change<double> font_size;
  Change<forms::author::FieldFont> font;
  Change<forms::author::Rgb> text_color;
  Change<std::optional<forms::author::Rgb>> border;
  Change<std::optional<forms::author::Rgb>> fill;
  Change<double> border_width;
  Change<forms::author::BorderStyle> border_style;
  Change<std::int64_t> alignment;
  Change<bool> multiline;
  Change<std::uint64_t> max_length;
  Change<forms::author::CheckStyle> check_style;

  // The draft of the named fields of the document as it stands, read from
  // one listing; the error text (English) when they cannot share a dialog.
  static std::expected<Draft, std::string> make(const engine::Document& doc, std::vector<std::string> names);
  // The same over a listing.
  static std::expected<Draft, std::string> build(std::span<const forms::Field> listed, std::vector<std::string> names,
                                                 const Reader& read);

  // One edit per field that the ticked rows change, compared with the
  // document as it is now; the error text (translated) when it is not the
  // draft's document or a field is gone.
  std::expected<std::vector<engine::Edit>, std::string> edits(const engine::Document& doc) const;
  std::expected<std::vector<engine::Edit>, std::string> edits_of(std::span<const forms::Field> listed,
                                                                 const Reader& read) const;
};

// The reader of a document's own fields.
Reader reader_of(const engine::Document& doc);
// The size before the last "Tf" of a default appearance text; 0 without
// one, or when that size is not a number, negative or infinite.
double font_size_of(std::string_view da);

// The dialog for one frame: heading, count, tabs, the rows of the chosen
// tab, its note, the message, "OK" and "Cancel".
prepare::BodyResult body(ui::Ui& ui, Draft& draft, const ui::Tokens& tokens);
// The tabs the draft's kinds show, in order.
std::vector<Tab> tabs_of(const Draft& draft);

}  // namespace tavrel::desktop::bulk_fields
