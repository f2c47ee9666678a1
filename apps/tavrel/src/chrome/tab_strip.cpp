/*
 * Draws the window's top strip: Home, the tabs, Open, and the theme, shortcuts and Contact
 * buttons, with the space between them serving as the window's title area. Each frame `tab_strip`
 * takes the names' cached widths, lets `fit_tabs` settle a common cap and whether scroll arrows
 * are needed, cuts the labels with `tab_label` and draws them through `tab` in a scrolling row.
 * Scroll position, arrow requests and the last active tab live in the context's data, so what a
 * click asks for in one frame may take effect in the next. Closing a tab waits until the row is
 * drawn.
 */
#include "chrome/tab_strip.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "app/tavrel_app.h"
#include "combine/list/list.h"
#include "dialogs/command_labels.h"
#include "panels/workspace/regions.h"
#include "platform/text.h"
#include "ui/bidi.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/output.h"
#include "ui/widgets.h"

namespace tavrel::desktop::chrome {
namespace {

namespace i18n = ui::i18n;

constexpr std::size_t kNameLimit = 28;
// The part of a tab's width that is not its label: the icon on the left and the close button on
// the right.
constexpr float kTabPadding = 64;
constexpr float kTabHeight = 30;
constexpr float kIconButton = 28;
constexpr std::string_view kEllipsis = "\u2026";

const ui::FontId& tab_font() {
  static const ui::FontId font{"proportional", 13};
  return font;
}

// Three values kept between frames: the row's last offset and range, the offset an arrow has asked
// for, and which tab was active when the strip was last drawn.
ui::Id scroll_key() { return ui::Id::from("tab-strip-scroll"); }
ui::Id target_key() { return ui::Id::from("tab-strip-target"); }
ui::Id shown_key() { return ui::Id::from("tab-strip-shown"); }

// The byte offsets at which each character of `text` ends.
std::vector<std::size_t> char_ends(std::string_view text) {
  std::vector<std::size_t> ends;
  // Decoding moves `i` to the end of the character just read: "aé" gives 1 and 3. Cutting at these
  // offsets never splits a character.
  std::size_t i = 0;
  while (i < text.size()) {
    bool ok = true;
    (void)platform::next_code_point(text, i, ok);
    ends.push_back(i);
  }
  return ends;
}

// Measures the text in the order it is drawn, since that reordered form is what `tab` paints.
float visual_width(ui::Context& ctx, std::string_view text) {
  const ui::CowText shown = ui::bidi::visual(text);
  return ctx.text_width(tab_font(), shown.view());
}

// What the strip remembers to centre the active tab once after it changes.
struct Shown {
  // The number of tabs counts too, so opening or closing one brings the active tab back into view.
  std::optional<std::size_t> active;
  std::size_t tabs = 0;
  bool combine = false;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// What the strip measured of each name. Measuring every tab's text anew is
// most of a frame with hundreds of tabs, so the widths are kept while the
// fonts and the pixel density stay, for at most a few thousand names.
struct Measured {
  // `natural` is the tab's width before any cap. `label` and `width` hold only for the `cap`
  // stored beside them and are made again when it changes.
  float natural = 0;
  std::optional<float> cap;
  std::string label;
  float width = 0;
};
struct MeasureCache {
  std::uint64_t fonts = 0;
  float pixels_per_point = 0;
  std::unordered_map<std::string, Measured> names;
};
constexpr std::size_t kMeasuredLimit = 4096;

ui::Id measure_key() { return ui::Id::from("tab-strip-measured"); }

// Returns the cache, creating it on first use and emptying it when its widths no longer hold. Call
// it before taking pointers to entries, as emptying destroys them.
MeasureCache& measure_cache(ui::Context& ctx) {
  MeasureCache* cache = ctx.data_mut<MeasureCache>(measure_key());
  if (cache == nullptr) {
    ctx.data_insert(measure_key(), MeasureCache{});
    cache = ctx.data_mut<MeasureCache>(measure_key());
  }
  // The size is tested only here, so the cache can pass the limit during a frame and is emptied at
  // the next call.
  if (cache->fonts != ctx.font_installs() || cache->pixels_per_point != ctx.input().pixels_per_point ||
      cache->names.size() > kMeasuredLimit) {
    cache->names.clear();
    cache->fonts = ctx.font_installs();
    cache->pixels_per_point = ctx.input().pixels_per_point;
  }
  return *cache;
}

struct ThemeRow {
  ui::ThemePreference preference;
  std::string_view icon;
  std::string_view choice;
  std::string_view command;
};
// Icon and text show the present preference, while the command selects the next one: system to
// light, light to dark, dark to system. The strip looks up its row by preference, so a new
// preference needs a row here.
constexpr std::array<ThemeRow, 3> kThemeRows = {{
    {ui::ThemePreference::System, "monitor", "Use system setting", "view.theme.light"},
    {ui::ThemePreference::Light, "sun", "Light gray", "view.theme.dark"},
    {ui::ThemePreference::Dark, "moon", "Dark gray", "view.theme.system"},
}};

}  // namespace

std::string tab_name(std::string_view name) {
  const std::vector<std::size_t> ends = char_ends(name);
  if (ends.size() <= kNameLimit) return std::string(name);
  // A name of 30 characters keeps its first 27, whose end is entry 26, and the "…" makes 28. A
  // name of exactly 28 is left whole.
  std::string out(name.substr(0, ends[kNameLimit - 2]));
  out += kEllipsis;
  return out;
}

bool tab_title_fits(ui::Context& ctx, std::string_view text, float width) { return visual_width(ctx, text) <= width; }

float tab_natural_width(ui::Context& ctx, std::string_view name) {
  return visual_width(ctx, tab_name(name)) + kTabPadding;
}

// Cuts a name to fit the cap. Without a cap only the length limit of `tab_name` applies. The
// result can still be wider than the cap, as "…" is the least it returns for a name that does not
// fit.
std::string tab_label(ui::Context& ctx, std::string_view name, std::optional<float> cap) {
  std::string shortened = tab_name(name);
  if (!cap) return shortened;
  // A cap narrower than the padding leaves no room for text, not a negative one.
  const float budget = std::max(*cap - kTabPadding, 0.0f);
  if (tab_title_fits(ctx, shortened, budget)) return shortened;
  // The text the candidates cut: the name without its own "…".
  std::string_view base = shortened;
  if (base.size() != name.size() && base.ends_with(kEllipsis)) base.remove_suffix(kEllipsis.size());
  const std::vector<std::size_t> ends = char_ends(base);
  const auto candidate = [&](std::size_t chars) {
    std::string out(base.substr(0, chars == 0 ? 0 : ends[chars - 1]));
    out += kEllipsis;
    return out;
  };
  // The longest prefix that fits with "…"; widths grow with the prefix, so
  // halving finds the same one as cutting a character at a time.
  std::size_t lo = 0;
  // At least one character must go, so the search ends one short of the whole text.
  std::size_t hi = ends.empty() ? 0 : ends.size() - 1;
  // Either there is nothing to keep beside the "…" or even one character is too wide. Past this
  // point a prefix of 1 is known to fit.
  if (hi == 0 || !tab_title_fits(ctx, candidate(1), budget)) return std::string(kEllipsis);
  lo = 1;
  while (lo < hi) {
    // Rounds up, or the loop would not end: with lo 4 and hi 5, rounding down gives 4 again and lo
    // would never move.
    const std::size_t mid = (lo + hi + 1) / 2;
    if (tab_title_fits(ctx, candidate(mid), budget)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return candidate(lo);
}

// Settles how the tabs share the strip. Short tabs keep their natural width and the longer ones
// are cut to a common cap. If the tabs do not fit even when each is held to `kTabCap`, the row
// overflows and has to scroll.
TabFit fit_tabs(std::span<const float> widths, float budget) {
  TabFit fit{std::max(budget, 0.0f), false, std::nullopt};
  const std::size_t n = widths.size();
  // An empty strip must leave here: `n - 1` below would wrap around.
  if (n == 0) return fit;
  const float gaps = static_cast<float>(n - 1) * kStripSpacing;
  float capped = gaps;
  float total = 0;
  for (const float w : widths) {
    capped += std::min(w, kTabCap);
    total += w;
  }
  if (capped > fit.budget) {
    fit.overflow = true;
    // Both arrows and their gaps come out of the same budget, so the row shrinks to make place for
    // them.
    fit.budget = std::max(0.0f, fit.budget - 2 * (kArrowWidth + kStripSpacing));
  }
  float room = fit.budget - gaps;
  // Everything fits at its natural width, so no cap is set.
  if (total <= room) return fit;
  std::vector<float> sorted(widths.begin(), widths.end());
  // Going from the narrowest up, each tab that needs less than an equal share leaves its surplus
  // to the wider ones.
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < n; ++i) {
    // With widths 100, 200 and 300 in a room of 450, the first share is 150 and 100 fits. The
    // remaining 350 gives a share of 175, which 200 exceeds, so the cap is 175 and 100 + 175 + 175
    // fills the room.
    const float share = room / static_cast<float>(n - i);
    if (sorted[i] > share) {
      // Never below `kTabCap`: in an overflowing row the share is smaller, and the tabs scroll
      // instead of shrinking further.
      fit.cap = std::max(share, kTabCap);
      return fit;
    }
    room -= sorted[i];
  }
  return fit;
}

// The position stored by the last draw of the strip; empty before the first one.
std::optional<TabScroll> tab_scroll(ui::Context& ctx) { return ctx.data_get<TabScroll>(scroll_key()); }

// Draws one tab and senses its clicks. A click on the close button is reported through `close`,
// which is only ever set to true here, so the caller must clear it first. The tab's own click
// comes back in the response.
ui::Response tab(ui::Ui& ui, ui::Id id, const ui::Tokens& t, const TabLook& look, std::string_view label, ui::Rect rect,
                 bool& close) {
  ui::Context& ctx = ui.ctx();
  // The close button senses first, so that a click on it is not the tab's.
  const ui::Rect close_rect = ui::Rect::from_center_size({rect.max.x - 16, rect.center().y}, {20, 20});
  const ui::Response close_use = ui.interact(close_rect, id.with("close"), ui::Sense::clickable());
  ui::Response r = ui.interact(rect, id, ui::Sense::clickable());
  if (close_use.clicked) close = true;
  // A disabled tab must not become the active one.
  if (!r.enabled) r.clicked = false;

  ui::AccessNode& node = ctx.access_node(id, ui::Role::Tab);
  node.label = look.unsaved ? std::string(look.name) + " (edited)" : std::string(look.name);
  node.selected = look.active;
  node.bounds = rect;
  node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
  // The close mark is a button of its own, so that a screen reader or a
  // script reaches it as a pointer does, shown or not.
  ui::AccessNode& close_node = ctx.access_node(close_use.id, ui::Role::Button);
  close_node.label = i18n::fmt(i18n::t("Close {name}"), {{"name", std::string(look.name)}});
  close_node.bounds = close_rect;
  close_node.actions = {ui::AccessAction::Click};

  const bool hovered = r.hovered || close_use.hovered;
  const ui::Rect clip = ui.clip_rect();
  // Painting is skipped for tabs scrolled out of sight. The accessible nodes above are still made,
  // so those tabs stay reachable.
  if (rect.max.x >= clip.min.x && rect.min.x <= clip.max.x) {
    ui::Painter p = ui.painter();
    const ui::CornerRadius top{7, 7, 0, 0};
    if (look.active) {
      p.rect_filled(rect, top, t.surface);
    } else if (r.hovered) {
      p.rect_filled(rect, top, t.hover);
    }
    const ui::Rect icon_box =
        ui::Rect::from_min_size({rect.min.x + 6, rect.min.y + (rect.height() - 16) / 2}, {16, 16});
    ui::icons::paint(ui, icon_box, look.icon, 15, look.active ? t.accent : t.text_muted);
    const ui::CowText shown = ui::bidi::visual(label);
    p.text({rect.min.x + 28, rect.center().y - tab_font().size / 2}, tab_font(), shown.view(),
           look.active ? t.text : t.text_muted);
    if (ctx.has_focus(id) && rect.width() > 4 && rect.height() > 4) {
      p.rect_stroke_inside(rect.shrink(2), ui::CornerRadius::same(5), 1, t.accent);
    }
    if (close_use.hovered) p.rect_filled(close_rect, ui::CornerRadius::same(4), t.pressed);
    // The dot for unsaved changes takes the place of the close mark until the pointer is over the
    // tab. A tab that is neither active, unsaved nor hovered shows nothing there.
    if (look.unsaved && !hovered) {
      p.circle_filled(close_rect.center(), 4, look.active ? t.text : t.text_muted);
    } else if (look.active || hovered) {
      ui::icons::paint(ui, close_rect, "x", 13, t.text_muted);
    }
  }
  if (r.hovered) {
    // The tip shows the name in full, since the label may be cut. An unsaved document's tip speaks
    // of its changes and leaves out the second line.
    std::string tip = ui::bidi::visual(look.name).str();
    if (look.unsaved) {
      tip = i18n::fmt(i18n::t("{name} — unsaved changes"), {{"name", tip}});
    } else if (!look.second_line.empty()) {
      tip += "\n" + ui::bidi::visual(look.second_line).str();
    }
    ui.hover_text(r, tip);
  }
  return r;
}

// One scroll arrow, drawn but disabled at the end of its range. The click is carried out of the
// callback through a local.
bool arrow(ui::Ui& ui, std::string_view icon, bool enabled, std::string_view tooltip) {
  bool clicked = false;
  ui.add_enabled(enabled,
                 [&](ui::Ui& inner) { clicked = ui::icons::button(inner, icon, kArrowWidth, false, tooltip).clicked; });
  return clicked;
}

void tab_strip(TavrelApp& app, ui::Ui& ui) {
  ui::Context& ctx = ui.ctx();
  const ui::Tokens t = ui::Tokens::get(ctx);
  const ui::Rect strip = ui.available_rect();
  const float cy = strip.center().y;
  const auto at = [&](float x, float w, float h) { return ui::Rect{{x, cy - h / 2}, {x + w, cy + h / 2}}; };
  const auto place = [&](std::string_view id, ui::Rect rect, const std::function<void(ui::Ui&)>& add) {
    // In a narrow window a rectangle can come out empty; such an item is left out.
    if (rect.width() > 0 && rect.height() > 0) ui.child(ui.make_id(id), rect, add);
  };
  float x = strip.min.x;

  const combine_ui::TabFacts combine_tab = combine_ui::facts_of(app.combine);
  // An active document comes before the combine page, and Home is what shows when neither does.
  const bool combine_shown = !app.active && combine_tab.open && combine_tab.shown;
  const bool home_shown = !app.active && !combine_shown;
  place("strip-home", at(x, kIconButton, kIconButton), [&](ui::Ui& u) {
    if (ui::icons::button(u, "house", kIconButton, home_shown, i18n::t("Home")).clicked) {
      app.active.reset();
      // Both states must be cleared: with `active` alone reset, a combine page still in front
      // would show instead of Home.
      combine_ui::set_front(app.combine, false);
    }
  });
  x += kIconButton + kStripSpacing;

  const float contact_w = ctx.text_width(ui::theme::medium(13), "Contact");
  const float open_w = ctx.text_width(ui::theme::medium(13), i18n::t("Open"));
  // Must cover the buttons placed from the right edge further down, or the tabs would run under
  // them; change the two together.
  const float right_group = kIconButton + kIconButton + contact_w + 50;
  const float open_room = open_w + 38 + 12;
  const float budget = std::max(0.0f, strip.max.x - x - right_group - open_room);

  // The tabs shown: each found document's tab, then the combine page's.
  struct Shown_tab {
    // Empty for the combine page. This is the index in `app.tabs`, which can differ from the place
    // in `shown`, as tabs without a document are left out.
    std::optional<std::size_t> index;
    const engine::Document* doc = nullptr;
    std::string name;
    Measured* measured = nullptr;
  };
  MeasureCache& cache = measure_cache(ctx);
  const auto measured = [&](const std::string& name) {
    // The map keeps its entries at fixed addresses as it grows, so the pointers stay good while
    // more names are added. Tabs of the same name share one entry.
    auto [it, added] = cache.names.try_emplace(name);
    if (added) it->second.natural = tab_natural_width(ctx, name);
    return &it->second;
  };
  std::vector<Shown_tab> shown;
  std::vector<float> widths;
  shown.reserve(app.tabs.size() + 1);
  widths.reserve(app.tabs.size() + 1);
  const std::string_view combine_name = i18n::t("Combine files");
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    const engine::Document* doc = app.session.get(app.tabs[i].doc_id);
    if (doc == nullptr) continue;
    std::string name = doc->display_name();
    Measured* m = measured(name);
    shown.push_back({i, doc, std::move(name), m});
    widths.push_back(m->natural);
  }
  if (combine_tab.open) {
    Measured* m = measured(std::string(combine_name));
    shown.push_back({std::nullopt, nullptr, std::string(combine_name), m});
    widths.push_back(m->natural);
  }
  const TabFit fit = fit_tabs(widths, budget);
  const TabScroll scroll = tab_scroll(ctx).value_or(TabScroll{});
  std::optional<float> target;

  if (fit.overflow) {
    place("strip-left", at(x, kArrowWidth, kArrowWidth), [&](ui::Ui& u) {
      if (arrow(u, "chevron-left", scroll.offset > 0.5f, i18n::t("Scroll tabs left"))) {
        target = std::max(0.0f, scroll.offset - (kTabCap + kStripSpacing));
      }
    });
    x += kArrowWidth + kStripSpacing;
  }

  // Taken before the tabs are drawn, so a click on a tab counts as a change, and centres it, when
  // the strip is next drawn.
  const Shown now{app.active, app.tabs.size(), combine_shown};
  const std::optional<Shown> before = ctx.data_get<Shown>(shown_key());
  const bool scroll_to_active = !before || *before != now;
  ctx.data_insert(shown_key(), now);

  // The labels and widths of the row.
  std::vector<float> tab_widths;
  tab_widths.reserve(shown.size());
  float content = 0;
  for (const Shown_tab& s : shown) {
    Measured& m = *s.measured;
    // The label is cut again only when the cap has changed, for instance after a resize, or when
    // there is none yet.
    if (m.label.empty() || m.cap != fit.cap) {
      m.cap = fit.cap;
      m.label = tab_label(ctx, s.name, fit.cap);
      m.width = visual_width(ctx, m.label) + kTabPadding;
    }
    float w = m.width;
    // A label of just "…" can still be wider than the cap, so the tab is held to it.
    if (fit.cap) w = std::min(*fit.cap, w);
    if (!tab_widths.empty()) content += kStripSpacing;
    content += w;
    tab_widths.push_back(w);
  }
  // The row takes no more than its content needs, so Open follows the last tab closely.
  const float row_w = std::min(fit.budget, content);
  std::optional<std::size_t> close_tab;
  bool close_combine = false;
  TabScroll after;
  if (row_w > 0) {
    const ui::Rect row = at(x, row_w, kTabHeight);
    ui.child(ui.make_id("strip-row"), row, [&](ui::Ui& u) {
      ui::ScrollViewOptions options;
      options.content_size = {content, kTabHeight};
      options.bars = ui::ScrollBars::Hidden;
      options.wheel = false;
      const std::optional<float> pending = ctx.data_get<float>(target_key());
      // An offset asked for by an arrow is used once; if it stayed, it would pin the row there.
      if (pending) {
        options.offset_x = *pending;
        ctx.data_remove<float>(target_key());
      }
      // The row scrolls in its only direction, whichever way the wheel turns.
      const ui::InputState& in = ctx.input();
      if (in.pointer_pos && row.contains(*in.pointer_pos)) {
        for (const ui::Event& e : in.events()) {
          const auto* w = std::get_if<ui::event::Wheel>(&e);
          // A wheel turned with Ctrl or command held is not meant as scrolling and is left alone.
          if (w == nullptr || w->modifiers.ctrl || w->modifiers.command) continue;
          const ui::Vec2 p = in.wheel_points(*w);
          options.scroll_delta.x += p.x + p.y;
        }
      }
      const ui::Vec2 offset =
          u.scroll_view(ui::Id::from("tab-strip-row"), options, [&](ui::Ui& in_row, ui::ScrollViewFrame& f) {
            // Turns places within the row into places on screen. With the view starting at 100 and
            // scrolled by 40, the origin is 60, so a tab that begins 40 into the row is drawn at
            // 100.
            const float origin = f.screen.min.x - f.viewport.min.x;
            float left = 0;
            for (std::size_t k = 0; k < shown.size(); ++k) {
              const Shown_tab& s = shown[k];
              const float w = tab_widths[k];
              const ui::Rect rect{{origin + left, f.screen.min.y}, {origin + left + w, f.screen.min.y + kTabHeight}};
              bool close = false;
              TabLook look;
              std::string_view file;
              ui::Id id;
              bool is_active = false;
              if (s.doc != nullptr) {
                // The document's own name becomes the tip's second line only if the tab shows a
                // different one.
                if (s.doc->name != s.name) file = s.doc->name;
                look = {"file-text", s.name, file, s.doc->modified, app.active == s.index};
                // Made from the document's id and not its position, so a tab keeps its focus and
                // hover state when others are closed.
                id = ui::Id::from("doc-tab").with(static_cast<std::uint64_t>(s.doc->id.value));
              } else {
                look = {"files", combine_name, {}, false, combine_shown};
                id = ui::Id::from("combine-tab");
              }
              is_active = look.active;
              if (tab(in_row, id, t, look, s.measured->label, rect, close).clicked) {
                if (s.index) {
                  app.active = s.index;
                } else {
                  combine_ui::set_front(app.combine, true);
                  app.active.reset();
                }
              }
              if (close) {
                if (s.index) {
                  // Only noted here: `shown` holds pointers to the documents and the loop is still
                  // reading them.
                  close_tab = s.index;
                } else {
                  close_combine = true;
                }
              }
              if (scroll_to_active && is_active) {
                // The offset that puts the tab's middle in the middle of the view. A tab at 500
                // and 100 wide, in a view 300 wide, gives 400; from an offset of 100 the change is
                // 100 - 400 = -300.
                const float centre = left + w / 2 - f.viewport.width() / 2;
                f.scroll_after.x = f.viewport.min.x - centre;
              }
              left += w + kStripSpacing;
            }
          });
      // The second value is the furthest offset, zero when all tabs fit.
      after = {offset.x, std::max(0.0f, content - row_w)};
    });
    x += row_w + kStripSpacing;
  }
  ctx.data_insert(scroll_key(), after);
  if (close_tab) app.request_close_tab(*close_tab);
  if (close_combine) combine_ui::ask_close(app.room());

  if (fit.overflow) {
    place("strip-right", at(x, kArrowWidth, kArrowWidth), [&](ui::Ui& u) {
      // `scroll` is the position from before this draw. The half point of tolerance disables the
      // arrow when the offset is at its end but for rounding.
      if (arrow(u, "chevron-right", scroll.offset < scroll.max - 0.5f, i18n::t("Scroll tabs right"))) {
        target = std::min(scroll.offset + kTabCap + kStripSpacing, scroll.max);
      }
    });
    x += kArrowWidth + kStripSpacing;
  }
  if (target) {
    // The row has already been drawn, so the new offset waits for the next frame, and the repaint
    // brings that frame about.
    ctx.data_insert(target_key(), *target);
    ctx.request_repaint();
  }

  x += 4;
  place("strip-open", at(x, open_room, kTabHeight), [&](ui::Ui& u) {
    const ui::Response r = ui::widgets::ghost_button_sized(u, "plus", i18n::t("Open"), kTabHeight);
    u.hover_text(r, commands::command_tip(i18n::t("Open a PDF ({key})"), "file.open"));
    if (r.clicked) app.open_dialog();
  });

  // From the right edge inwards: theme, shortcuts, Contact.
  float right = strip.max.x;
  const ThemeRow& theme = *std::find_if(kThemeRows.begin(), kThemeRows.end(),
                                        [&](const ThemeRow& row) { return row.preference == app.theme; });
  // `right` is the left edge of the item being placed, so each width is taken off before its item
  // is drawn.
  right -= kIconButton;
  place("strip-theme", at(right, kIconButton, kIconButton), [&](ui::Ui& u) {
    const std::string tip = std::string(i18n::t("Display theme")) + ": " + std::string(i18n::t(theme.choice));
    const ui::Response r = ui::icons::button(u, theme.icon, kIconButton, false, tip);
    if (r.clicked) (void)app.execute(theme.command);
    u.context_menu(r, [&](ui::Ui& menu) {
      const std::string_view appearance = i18n::t("Appearance settings…");
      if (menu.menu_button(appearance, appearance).clicked) {
        app.dialog = Dialog{Dialog::Kind::Preferences};
        menu.close_menu();
      }
    });
  });
  right -= kStripSpacing + kIconButton;
  place("strip-shortcuts", at(right, kIconButton, kIconButton), [&](ui::Ui& u) {
    if (ui::icons::button(u, "circle-help", kIconButton, false, i18n::t("Keyboard shortcuts")).clicked) {
      app.dialog = Dialog{Dialog::Kind::Shortcuts};
    }
  });
  right -= kStripSpacing + contact_w + 46;
  place("strip-contact", at(right, contact_w + 46, kTabHeight), [&](ui::Ui& u) {
    const ui::Response r = ui::widgets::ghost_button_sized(u, "messages-square", "Contact", kTabHeight);
    u.hover_text(r, ui::widgets::kContactAddress);
    if (r.clicked) (void)app.execute("help.contact");
  });

  // The title area lies under everything else: it senses last, where no
  // other widget took the pointer.
  const ui::Response title = ui.interact(strip, ui.make_id("titledrag"), ui::Sense{false, true, false});
  // The double click is read from the input because the title area senses no clicks itself. It
  // counts on the second release of the primary button, and only where no other widget took the
  // pointer.
  const auto& clicks = ctx.input().clicks;
  const bool double_click = title.hovered && std::any_of(clicks.begin(), clicks.end(), [](const ui::PointerClick& c) {
                              return !c.pressed && c.button == ui::PointerButton::Primary && c.count == 2;
                            });
  if (double_click) {
    // Switches between maximized and restored. It is tested before the drag, so one frame never
    // sends both commands.
    ctx.send_viewport_cmd(ui::viewport::Maximized{!ctx.input().maximized});
  } else if (title.drag_started) {
    ctx.send_viewport_cmd(ui::viewport::StartDrag{});
  }
}

}  // namespace tavrel::desktop::chrome
