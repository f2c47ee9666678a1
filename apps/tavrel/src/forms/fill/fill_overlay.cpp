// The filling overlay: the editor, the choice popup, Tab, and the date
// picker.
#include "forms/fill/fill_overlay.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "forms/af_format.h"
#include "platform/excerpt.h"
#include "ui/i18n.h"

namespace tavrel::desktop::forms_ui {
namespace {

namespace i18n = ui::i18n;
using engine::FieldKind;
using engine::FormField;

// Indexed by month number less one, and also the keys under which the names are translated.
constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};
// The order starts on Sunday and has to agree with the columns month_grid counts, where Thursday
// is 4.
constexpr std::array<std::string_view, 7> kWeekdays = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t day_number(std::int64_t y, std::uint32_t m, std::uint32_t d) {
  // Years are counted from March, so that a leap day is the last day of its year. January and
  // February therefore belong to the year before.
  y -= m <= 2 ? 1 : 0;
  // Division rounds toward zero, so negative years are shifted first: year -1 gives era -1 and yoe
  // 399, which keeps yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // March becomes 0 and February 11.
  const std::int64_t mp = (m + 9) % 12;
  // The fraction gives the days before the month: 31 for April (mp 1) and 61 for May (mp 2).
  const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01. That date has era
  // 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

ui::FrameStyle popup_frame(const ui::Context& ctx) {
  const ui::Visuals& v = ctx.style().visuals;
  return ui::FrameStyle{ui::Margin::same(6), v.window_fill, v.window_stroke, v.menu_corner_radius, v.popup_shadow};
}

const FormField* field_named(std::span<const FormField> fields, std::string_view name) {
  const auto it = std::ranges::find_if(fields, [&](const FormField& f) { return f.name == name; });
  // The result points into the span itself, not at a copy; overlay subtracts fields.data() from it
  // to get the field's index.
  return it == fields.end() ? nullptr : &*it;
}

// The page transform of a page shown this frame.
const PageXform* shown_page(const DocView& view, std::size_t page) {
  for (const auto& [p, xform] : view.pages_on_screen) {
    if (p == page) return &xform;
  }
  return nullptr;
}

// At most `limit` characters of UTF-8 text.
void cut_to(std::string& text, std::uint64_t limit) {
  // The limit counts characters while resize counts bytes, so the length comes from the prefix
  // that holds that many whole characters.
  text.resize(platform::first_characters(text, static_cast<std::size_t>(limit)).size());
}

// Commits the open focus, then opens the next or previous entry of the tab
// order, selecting its text, and brings its page into view.
void tab_to(DocView& view, std::span<const FormField> fields, bool backward) {
  FormView& form = view.form_view;
  if (!form.focus) return;
  // A copy, so that tab_target still knows where the Tab started whatever the commit does to the
  // focus.
  const Focus from = *form.focus;
  commit(form, fields, view.queued_edits);
  const auto target = tab_target(fields, form.looks, from, backward);
  // With no entry to go to, the draft has been committed all the same and the focus stays as the
  // commit left it.
  if (!target) return;
  const FormField& field = fields[target->field];
  form.focus = open_focus(field, target->widget);
  form.focus->select_all = true;
  form.typing = true;
  const auto page = field.widgets[target->widget].page;
  // A page already on screen isn't scrolled.
  if (page && shown_page(view, *page) == nullptr) view.go_to_page(*page);
}

// A Tab pressed in a frame (with Shift or not), and what was typed after it
// in that frame, before any next Tab.
struct TabTyped {
  bool backward = false;
  std::string typed;
};

// What text_box asks of overlay, which does the resetting and committing. `close` drops the draft
// and is looked at first, then `tabs`, and `commit` last.
struct EditorResult {
  bool close = false;
  bool commit = false;
  // The frame's Tabs in order: the window takes in at once what came since
  // the last frame, so letters typed just after a Tab come with it.
  std::vector<TabTyped> tabs;
};

// The text of a frame's events before its first Tab press, and each Tab
// with what follows it.
std::string typed_around_tabs(std::span<const ui::Event> events, std::vector<TabTyped>& tabs) {
  std::string before;
  for (const ui::Event& e : events) {
    // Only presses count, not releases. The events "a", Tab, "b", Shift+Tab give "a" as the text
    // before, then a forward Tab with "b" and a backward one with nothing.
    if (const auto* key = std::get_if<ui::event::Key>(&e); key && key->pressed && key->key == ui::Key::Tab) {
      tabs.push_back({key->modifiers.shift, {}});
    } else if (const auto* text = std::get_if<ui::event::Text>(&e)) {
      (tabs.empty() ? before : tabs.back().typed) += text->text;
    }
  }
  return before;
}

// `text` with `typed` put in place of the characters `from` .. `to`
// (counted in characters, either way round).
std::string typed_over(std::string_view text, std::size_t from, std::size_t to, std::string_view typed) {
  // Turns a count of characters into a byte offset by stepping over each lead byte and its
  // continuation bytes. A count past the end stops at text.size(), which text_box uses to append.
  const auto byte_of = [&](std::size_t chars) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size() && seen < chars; ++seen) {
      ++i;
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
  };
  // A selection made backward has its larger end first, hence min and max. Typing "a" over
  // characters 3 to 1 of "héllo" gives "halo".
  const std::size_t a = byte_of(std::min(from, to));
  const std::size_t b = byte_of(std::max(from, to));
  return std::string(text.substr(0, a)) + std::string(typed) + std::string(text.substr(b));
}

// The text box over the widget.
EditorResult text_box(ui::Context& ctx, DocView& view, const FormField& field, std::string_view da, const ui::Rect& box,
                      float zoom) {
  // The caller must have checked that a focus is set. This reference points into it, so the focus
  // mustn't be reset before this function returns.
  Focus& focus = *view.form_view->focus;
  EditorResult out;
  ui::InputState& in = ctx.input_mut();
  const ui::Id id = ui::Id::from("form-editor").with(view.doc_id.value);
  // The field's name and widget number are part of the id, so two widgets of one field don't share
  // a caret or a waiting record.
  const ui::Id edit_id = id.with(field.name).with(std::uint64_t{focus.widget});
  // The text field takes the keyboard a frame or two after it asks for it;
  // what is typed meanwhile (at once after a Tab) is the field's all the
  // same: it replaces the text that Tab selected, or follows a clicked one.
  // Kept while it waits: whether typing replaces the text, frames waited.
  using Waiting = std::pair<bool, int>;
  const ui::Id waiting = edit_id.with("waiting for the keyboard");
  // The request is cleared as it is read, so one request starts one wait, counted from frame 0.
  if (std::exchange(focus.request_focus, false)) ctx.data_insert(waiting, Waiting{focus.select_all, 0});
  const std::optional<Waiting> wait = ctx.data_get<Waiting>(waiting);
  // Empty means no wait is going on; otherwise true means typing replaces the draft and false that
  // it is added at the end.
  const std::optional<bool> replace = wait ? std::optional<bool>(wait->first) : std::nullopt;
  const auto keep_typed = [&](const std::string& typed) {
    if (!wait || typed.empty()) return;
    // Only the first piece replaces the text. The flag is then stored as false, so "A" in one
    // frame and "b" in the next give "Ab" and not "b". The frame count is read afresh because it
    // may have been raised since `wait` was copied.
    focus.draft = wait->first ? typed : focus.draft + typed;
    ctx.data_insert(waiting, Waiting{false, ctx.data_get<Waiting>(waiting).value_or(*wait).second});
  };
  // Escape and Tab belong to the overlay, not to the text field.
  const bool escape = in.consume_key_any(ui::Key::Escape) > 0;
  const bool tab = in.key_pressed(ui::Key::Tab);
  // Read before the Tab is consumed, since the split depends on where the Tab stands among the
  // events.
  const std::string before_tab = tab ? typed_around_tabs(in.events(), out.tabs) : std::string();
  if (tab) in.consume_key_any(ui::Key::Tab);
  const bool enter = in.key_pressed(ui::Key::Enter);
  if (escape) {
    ctx.data_remove<Waiting>(waiting);
    out.close = true;
    return out;
  }
  if (tab) {
    // The field is not drawn in this frame: what was typed before the Tab
    // goes in where the caret stood, what came after goes to the fields the
    // Tabs reach.
    const std::string& before = before_tab;
    if (replace) {
      keep_typed(before);
    } else if (!before.empty()) {
      // Without a known caret, the largest possible position is passed, and typed_over then
      // appends to the draft.
      const auto at = ctx.text_selection(edit_id);
      const std::size_t end = static_cast<std::size_t>(-1);
      focus.draft =
          at ? typed_over(focus.draft, at->first, at->second, before) : typed_over(focus.draft, end, end, before);
    }
    ctx.data_remove<Waiting>(waiting);
    return out;
  }
  // Until the field has the keyboard it asks for it again, a few frames, so
  // that it replaces its text or goes on after it as what was typed
  // meanwhile says.
  constexpr int kAskingFrames = 8;
  // The keyboard is asked for while the count is 0 to 7.
  const bool take = wait && wait->second < kAskingFrames;
  if (wait) ctx.data_insert(waiting, Waiting{ctx.data_get<Waiting>(waiting)->first, wait->second + 1});
  const auto& wr = field.widgets[focus.widget].rect;
  // The size comes from the widget's height in page units, and only then does the zoom turn it
  // into a screen size.
  const float size = screen_font_size(base_font_size(da, wr[3] - wr[1]), zoom);
  const bool multiline = (field.flags & kMultiline) != 0;
  // From here the waiting record carries this flag.
  focus.select_all = false;
  ui::Response r;
  // A flat widget still gets room for one line: at size 10 the area is at least 10 * 1.3 + 6 = 19
  // high.
  const ui::Rect area{box.min, {box.max.x, std::max(box.max.y, box.min.y + size * 1.3f + 6)}};
  ctx.floating_area(id, area, ctx.content_rect(), [&](ui::Ui& ui) {
    const float width = std::max(box.width() - 6, 20.0f);
    if (multiline) {
      r = ui.text_area(edit_id, focus.draft, field.name, {width, std::max(box.height(), size * 1.3f)}, take);
    } else if ((field.flags & kPassword) != 0) {
      ui.set_max_width(width);
      r = ui.password_field(focus.draft, field.name, take);
    } else {
      r = ui.text_field_with_id(edit_id, focus.draft, field.name, width, ui::FontId{"proportional", size}, take,
                                replace.value_or(false));
    }
  });
  // Once the field has the keyboard it takes typed text by itself, so going on with keep_typed
  // would enter each letter twice.
  if (r.has_focus) {
    ctx.data_remove<Waiting>(waiting);
  } else {
    keep_typed(in.text());
  }
  // Applied after the field has run and keep_typed has added its text, so both ways of typing keep
  // to the limit.
  if (field.max_length) cut_to(focus.draft, *field.max_length);
  // In a multi-line field Enter belongs to the text, so losing the focus in that frame is no
  // commit.
  if (r.lost_focus && !(multiline && enter)) {
    const auto pointer = ctx.input().pointer_pos;
    // The rectangle is the one calendar stored in an earlier frame, as it draws after this
    // function. A press on the picker takes the keyboard from the text box, and a commit here
    // would come before the picked day.
    const bool on_picker = focus.picker_rect && pointer && focus.picker_rect->contains(*pointer);
    if (!on_picker) out.commit = true;
  }
  return out;
}

// The choice popup of a drop-down or list: a single choice is written at
// once, a multiple one with "Done" or a press outside popup and widget.
void choice_popup(ui::Context& ctx, DocView& view, std::span<const FormField> fields, const FormField& field,
                  const ui::Rect& box) {
  FormView& form = view.form_view;
  Focus& focus = *form.focus;
  const bool multi = field.kind == FieldKind::List && (field.flags & kMultiSelect) != 0;
  std::optional<std::string> picked;
  bool done = false;
  const ui::Id id = ui::Id::from("form-choices").with(view.doc_id.value);
  const ui::Rect popup = ctx.top_layer_area(id, {box.min.x, box.max.y + 2}, {0, 0}, [&](ui::Ui& ui) {
    ui.frame(popup_frame(ctx), std::max(box.width(), 160.0f), [&](ui::Ui& body) {
      body.label(field.name);
      body.scroll_area(id.with("list"), 260, [&](ui::Ui& list) {
        for (const auto& [export_text, display] : field.options) {
          // The display text is only for show; what is compared and stored is the export text.
          const std::string& shown = display.empty() ? export_text : display;
          if (multi) {
            // Ticks change only focus.chosen, so Escape can still drop them.
            const bool on = std::ranges::find(focus.chosen, export_text) != focus.chosen.end();
            if (list.checkbox(on, shown).clicked) {
              if (on) {
                std::erase(focus.chosen, export_text);
              } else {
                focus.chosen.push_back(export_text);
              }
            }
          } else {
            // A single choice marks the value stored in the document.
            const bool on = !field.values.empty() && field.values.front() == export_text;
            if (list.selectable(on, shown).clicked) picked = export_text;
          }
        }
      });
      if (multi && body.button(i18n::t("Done")).clicked) done = true;
    });
  });
  // Clicks are acted on after the popup is drawn: `focus` refers into form.focus, and resetting
  // that inside the list would leave the rest of the drawing with a dead reference. For the same
  // reason each branch returns at once.
  if (picked) {
    form.focus.reset();
    form.typing = false;
    view.queued_edits.push_back(
        engine::Edit::FillField{field.name, engine::FieldValue{engine::FieldValue::Choices{{*picked}}}});
    return;
  }
  if (done) {
    commit(form, fields, view.queued_edits);
    return;
  }
  ui::InputState& in = ctx.input_mut();
  if (in.consume_key_any(ui::Key::Escape) > 0) {
    form.focus.reset();
    form.typing = false;
    return;
  }
  if (in.key_pressed(ui::Key::Tab)) {
    // Shift is noted before the key is consumed.
    const bool shift = in.modifiers.shift;
    in.consume_key_any(ui::Key::Tab);
    tab_to(view, fields, shift);
    return;
  }
  const auto pointer = in.pointer_pos;
  const bool pressed = in.button_pressed(ui::PointerButton::Primary) ||
                       in.button_pressed(ui::PointerButton::Secondary) || in.button_pressed(ui::PointerButton::Middle);
  const bool on_popup = pointer && popup.contains(*pointer);
  // A press on the widget's own box leaves the popup open. A press without a pointer position
  // counts as outside both.
  if (pressed && !on_popup && (!pointer || !box.contains(*pointer))) commit(form, fields, view.queued_edits);
}

}  // namespace

double base_font_size(std::string_view da, double widget_height) {
  // The appearance string is split at white space, so "/Helv 12 Tf 0 g" gives five tokens, with
  // the size just before "Tf".
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < da.size()) {
    while (i < da.size() && (da[i] == ' ' || da[i] == '\t' || da[i] == '\n' || da[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < da.size() && !(da[i] == ' ' || da[i] == '\t' || da[i] == '\n' || da[i] == '\r')) ++i;
    if (i > start) tokens.push_back(da.substr(start, i - start));
  }
  // Starts at the second token because the operand stands in front of its operator.
  for (std::size_t k = 1; k < tokens.size(); ++k) {
    if (tokens[k] != "Tf") continue;
    double size = 0;
    const std::string_view n = tokens[k - 1];
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), size);
    // The whole token has to be a number, so "12pt" is refused. A size of 0, which in a PDF asks
    // for automatic sizing, also goes on to the height below.
    if (ec == std::errc() && end == n.data() + n.size() && std::isfinite(size) && size > 0) return size;
    break;
  }
  // A height of 15 gives 9, a height of 40 is held at 12 and one of 5 is raised to 6.
  const double auto_size = 0.6 * widget_height;
  return std::isfinite(auto_size) ? std::clamp(auto_size, 6.0, 12.0) : 6.0;
}

float screen_font_size(double base, float zoom) {
  const double size = base * static_cast<double>(zoom);
  // The finite test comes before the clamp because clamp would hand a NaN straight through. A base
  // of 12 at zoom 2 gives 24.
  return static_cast<float>(std::isfinite(size) ? std::clamp(size, 6.0, 64.0) : 6.0);
}

std::optional<TabTarget> tab_target(std::span<const FormField> fields, const FieldLooks& looks, const Focus& focus,
                                    bool backward) {
  struct Entry {
    TabTarget at;
    std::size_t key;
  };
  std::vector<Entry> entries;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const FormField& field = fields[f];
    if ((field.flags & kReadOnly) != 0) continue;
    // The same three kinds that overlay keeps open; on any other it would drop the focus in the
    // next frame.
    if (field.kind != FieldKind::Text && field.kind != FieldKind::Combo && field.kind != FieldKind::List) continue;
    for (std::size_t w = 0; w < field.widgets.size(); ++w) {
      const engine::FormWidget& widget = field.widgets[w];
      if (!widget.page || looks.is_hidden(f, w)) continue;
      // A widget without a tab position gets the largest key and so comes last.
      entries.push_back({{f, w}, widget.tab.value_or(static_cast<std::size_t>(-1))});
    }
  }
  // The sort has to be stable, so that widgets with equal keys stay in the order of the fields and
  // their widgets.
  std::ranges::stable_sort(entries, {}, &Entry::key);
  const auto named = [&](const Entry& e) { return fields[e.at.field].name == focus.field; };
  auto at = std::ranges::find_if(entries, [&](const Entry& e) { return named(e) && e.at.widget == focus.widget; });
  // When the focused widget itself isn't an entry, for instance because it is hidden, the first
  // entry of the same field stands in.
  if (at == entries.end()) at = std::ranges::find_if(entries, named);
  if (at == entries.end()) return std::nullopt;
  const std::size_t n = entries.size();
  const std::size_t i = static_cast<std::size_t>(at - entries.begin());
  // The order wraps at both ends. Adding n first keeps the unsigned subtraction from going below
  // zero: with 3 entries, back from 0 gives 2. A single entry leads to itself.
  return entries[backward ? (i + n - 1) % n : (i + 1) % n].at;
}

std::optional<std::string> date_format(const FormField& field) {
  if (const auto* date = std::get_if<forms::af::Format::Date>(&field.actions.format.value)) return date->format;
  return std::nullopt;
}

MonthGrid month_grid(Month m) {
  const std::int64_t first = day_number(m.year, m.month, 1);
  const Month after = next_month(m);
  const std::int64_t next = day_number(after.year, after.month, 1);
  // 1970-01-01 was a Thursday (column 4).
  const auto column = static_cast<std::uint32_t>(((first % 7) + 7 + 4) % 7);
  const auto days = static_cast<std::uint32_t>(next - first);
  // Adding 6 rounds up to whole weeks: 31 days from column 4 take 5 rows, and from column 6 they
  // take 6.
  return {column, days, (column + days + 6) / 7};
}

Month next_month(Month m) { return m.month >= 12 ? Month{m.year + 1, 1} : Month{m.year, m.month + 1}; }

Month previous_month(Month m) { return m.month <= 1 ? Month{m.year - 1, 12} : Month{m.year, m.month - 1}; }

Month picker_month(const Focus& focus, std::string_view format, engine::dates::Day today) {
  // A month already shown comes before the typed date, so the arrows aren't undone by the draft in
  // the next frame.
  if (focus.shown_month) return *focus.shown_month;
  if (const auto typed = forms::af::parse_date(focus.draft, format)) return {typed->year, typed->month};
  // The year is clamped before it is narrowed to 32 bits.
  return {static_cast<std::int32_t>(std::clamp<std::int64_t>(today.year, -9999, 9999)), today.month};
}

std::optional<std::uint32_t> typed_day(const Focus& focus, std::string_view format, Month shown) {
  const auto typed = forms::af::parse_date(focus.draft, format);
  // A typed date in another month marks no day, as the same number there would be a different
  // date.
  if (!typed || typed->year != shown.year || typed->month != shown.month) return std::nullopt;
  return typed->day;
}

std::optional<std::string> calendar(ui::Context& ctx, Focus& focus, ui::Vec2 anchor, std::string_view format,
                                    engine::dates::Day today, engine::DocId doc) {
  Month shown = picker_month(focus, format, today);
  const std::optional<std::uint32_t> selected = typed_day(focus, format, shown);
  std::optional<std::string> picked;
  const ui::Id id = ui::Id::from("date-picker").with(doc.value);
  const ui::Rect rect = ctx.top_layer_area(id, {anchor.x, anchor.y + 2}, {0, 0}, [&](ui::Ui& ui) {
    ui.frame(popup_frame(ctx), std::nullopt, [&](ui::Ui& body) {
      const std::string_view month_name = i18n::t(kMonths[(shown.month + 11) % 12]);
      body.horizontal([&](ui::Ui& row) {
        const ui::Response back = row.button("‹");
        row.hover_text(back, i18n::t("Previous month"));
        row.label(i18n::fmt(i18n::t("{month} {y}"), {{"month", month_name}, {"y", std::to_string(shown.year)}}));
        const ui::Response forward = row.button("›");
        row.hover_text(forward, i18n::t("Next month"));
        // The month changes before the grid is worked out, so a click on an arrow shows in the
        // same frame.
        if (back.clicked) shown = previous_month(shown);
        if (forward.clicked) shown = next_month(shown);
      });
      const MonthGrid grid = month_grid(shown);
      // Translated under its own context, so a language can use another form of the name inside a
      // date than in the heading.
      const std::string_view hover_month = i18n::contextual("calendar date", kMonths[(shown.month + 11) % 12]);
      const bool this_month = today.year == shown.year && today.month == shown.month;
      body.horizontal([&](ui::Ui& row) {
        for (const std::string_view day : kWeekdays) {
          row.child(row.make_id("date-grid").with(day), row.allocate_exact_size({28, 18}),
                    [&](ui::Ui& cell) { cell.label(i18n::t(day)); });
        }
      });
      for (std::uint32_t r = 0; r < grid.rows; ++r) {
        body.horizontal([&](ui::Ui& row) {
          for (std::uint32_t c = 0; c < 7; ++c) {
            const std::uint32_t j = r * 7 + c;
            // Cells outside the month still take their space, which keeps the days under their
            // weekdays. With first column 4, cells 0 to 3 are blank and cell 4 is day 1.
            if (j < grid.first_column || j >= grid.first_column + grid.days) {
              row.allocate_exact_size({28, 22});
              continue;
            }
            const std::uint32_t day = j - grid.first_column + 1;
            const std::string label = std::to_string(day);
            const bool is_today = this_month && today.day == day;
            ui::Response b;
            row.child(ui::Id::from("date-grid").with(doc.value).with(std::uint64_t{day}),
                      row.allocate_exact_size({28, 22}),
                      [&](ui::Ui& cell) { b = cell.selectable(selected == day, label); });
            if (is_today) {
              row.painter().rect_stroke_inside(b.rect, ui::CornerRadius::same(2), 1,
                                               ctx.style().visuals.selection_stroke.color);
            }
            row.hover_text(b, i18n::fmt(i18n::t("{month} {day}, {y}"),
                                        {{"month", hover_month}, {"day", label}, {"y", std::to_string(shown.year)}}));
            if (b.clicked) {
              // Written in the field's own format, the one parse_date reads the draft with.
              picked = forms::af::format_date(forms::af::Moment{shown.year, shown.month, day, 0, 0, 0}, format);
            }
          }
        });
      }
    });
  });
  focus.shown_month = shown;
  // Kept for text_box, which tests later presses against it before this function draws again.
  focus.picker_rect = rect;
  return picked;
}

void overlay(ui::Context& ctx, DocView& view, const engine::Document& doc, engine::dates::Day today) {
  FormView& form = view.form_view;
  if (!form.focus) return;
  const std::span<const FormField> fields =
      doc.fields ? std::span<const FormField>(*doc.fields) : std::span<const FormField>{};
  // Looked up by name in each frame, since the focus holds a name and not a pointer into the field
  // list.
  const FormField* field = field_named(fields, form.focus->field);
  if (field == nullptr) {
    // Deleted while focused: the editor goes without a word.
    form.focus.reset();
    form.typing = false;
    return;
  }
  if (field->kind != FieldKind::Text && field->kind != FieldKind::Combo && field->kind != FieldKind::List) {
    form.focus.reset();
    form.typing = false;
    return;
  }
  if (form.focus->widget >= field->widgets.size()) return;
  const engine::FormWidget& widget = field->widgets[form.focus->widget];
  const PageXform* xform = widget.page ? shown_page(view, *widget.page) : nullptr;
  // The focus stays when the page is off screen, so a draft is still there when the page is
  // scrolled back.
  if (xform == nullptr || *widget.page >= doc.info.pages.size()) return;
  const ui::Rect box = xform->user_rect(doc.info.pages, *widget.page,
                                        {static_cast<float>(widget.rect[0]), static_cast<float>(widget.rect[1]),
                                         static_cast<float>(widget.rect[2]), static_cast<float>(widget.rect[3])});
  if (field->kind != FieldKind::Text) return choice_popup(ctx, view, fields, *field, box);

  // Screen units per page unit: a page 612 wide drawn 1224 wide gives 2. The floor of 1 avoids
  // dividing by zero.
  const float zoom = xform->rect.width() / std::max(xform->view_size.x, 1.0f);
  const auto index = static_cast<std::size_t>(field - fields.data());
  const EditorResult result = text_box(ctx, view, *field, form.looks.da_of(index), box, zoom);
  if (result.close) {
    form.focus.reset();
    form.typing = false;
    return;
  }
  // Comes before the commit at the end because tab_to commits each field it leaves, including one
  // filled by an earlier pass of this loop.
  if (!result.tabs.empty()) {
    for (const TabTyped& t : result.tabs) {
      tab_to(view, fields, t.backward);
      const FormField* reached = form.focus ? field_named(fields, form.focus->field) : nullptr;
      // The focus has moved, so the field is looked up again. Text that followed a Tab into a
      // drop-down or list is dropped.
      if (reached == nullptr || reached->kind != FieldKind::Text || t.typed.empty()) continue;
      // Typed at once after the Tab: it replaces the selected text.
      form.focus->draft = t.typed;
      // Otherwise the next frame would start its wait in replacing mode, and the next letter would
      // wipe out this text.
      form.focus->select_all = false;
    }
    return;
  }
  if (const auto format = date_format(*field)) {
    if (auto picked = calendar(ctx, *form.focus, {box.min.x, box.max.y}, *format, today, view.doc_id)) {
      // A picked day wins over whatever was typed.
      form.focus->draft = std::move(*picked);
      commit(form, fields, view.queued_edits);
      // Returns so that the commit below doesn't run a second time for the same frame.
      return;
    }
  }
  // Left until after the calendar, so a pick made in this frame is what gets written.
  if (result.commit) commit(form, fields, view.queued_edits);
}

}  // namespace tavrel::desktop::forms_ui
