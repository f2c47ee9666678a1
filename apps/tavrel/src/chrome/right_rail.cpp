/*
 * Lays out the rail from both ends: `right_rail` stacks the panel buttons downwards, then hands
 * the height left over to `rail_view_controls`, which stacks its controls upwards from the bottom
 * edge. Controls that only affect the view change the `DocView` at once, while menu entries that
 * are commands travel back as ids and are executed after the controls are drawn. The request to
 * focus the page field is a flag in the context's data, set by `focus_page_input` and cleared once
 * the field has the focus.
 */
#include "chrome/right_rail.h"

#include <array>
#include <cmath>
#include <vector>

#include "a11y/checker.h"
#include "canvas/area/canvas.h"
#include "canvas/view/zoom_steps.h"
#include "chrome/menus.h"
#include "dialogs/command_labels.h"
#include "panels/workspace/regions.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::chrome {
namespace {

namespace i18n = ui::i18n;
using engine::commands::Shortcut;

constexpr float kRailButton = 34;
constexpr float kControl = 32;
constexpr float kStep = 30;
// The gap between the controls at the bottom; the panel buttons at the top use a gap of their own.
constexpr float kSpacing = 2;

// Asked for by "view.focus_page_input": the field takes the focus with its
// text selected when it is next drawn.
ui::Id focus_request() { return canvas::page_input_id().with("focus-request"); }

// Searches the docked layout tree for an inspector that is really on show. The depth limit bounds
// the recursion: nodes more than 64 levels down count as not visible.
bool visible_in(const quarn_ui::Node<Panel>& node, int depth) {
  if (depth > 64) return false;
  // Only the active tab of a group is on show. The index test also covers a group without panels.
  if (const auto* tabs = node.as_tabs())
    return tabs->active < tabs->panels.size() && tabs->panels[tabs->active] == Panel::inspector;
  // A stack can show several entries at once, so one open inspector entry is enough; a closed one
  // does not count.
  if (const auto* stack = node.as_stack()) {
    for (const auto& entry : stack->entries) {
      if (entry.panel == Panel::inspector && entry.open) return true;
    }
    return false;
  }
  if (const auto* split = node.as_split())
    return visible_in(*split->first, depth + 1) || visible_in(*split->second, depth + 1);
  return false;
}

// `label` is the English text: it is translated for the tooltip and also names the button's child
// area in `right_rail`, so labels must differ from each other.
struct RailPage {
  RightPanel page;
  std::string_view icon;
  std::string_view label;
};
// The order here is the order on the rail from top to bottom.
constexpr std::array<RailPage, 8> kRailPages = {{
    {RightPanel::Comments, "message-square-text", "Comments"},
    {RightPanel::Bookmarks, "bookmark", "Bookmarks"},
    {RightPanel::Pages, "files", "Page thumbnails"},
    {RightPanel::Fields, "text-cursor-input", "Form fields"},
    {RightPanel::Layers, "layers", "Layers"},
    {RightPanel::Attachments, "paperclip", "Attachments"},
    {RightPanel::Signatures, "signature", "Signatures"},
    {RightPanel::Accessibility, "accessibility", "Accessibility Checker"},
}};

// Tells whether the document has content for a page, which earns its button a dot. Pages and
// Accessibility fall to the default and get none.
bool marked(const engine::Document& doc, RightPanel page) {
  switch (page) {
    case RightPanel::Comments: return !doc.info.annotations.empty();
    case RightPanel::Bookmarks: return !doc.info.outline.empty();
    case RightPanel::Fields: return !doc.info.fields.empty();
    case RightPanel::Layers: return !doc.info.layers.empty();
    case RightPanel::Attachments: return !doc.info.attachments.empty();
    case RightPanel::Signatures: return doc.is_signed();
    default: return false;
  }
}

// Layouts other than two-up and single share the scrolling icon. `layout_name` makes the same
// choice, and the two must agree or the icon and its tooltip would differ.
std::string_view layout_icon(PageLayout layout) {
  if (layout == PageLayout::TwoUp) return "columns-2";
  if (layout == PageLayout::Single) return "file-text";
  return "arrow-up-down";
}

std::string_view layout_name(PageLayout layout) {
  if (layout == PageLayout::TwoUp) return i18n::t("Two-page view");
  if (layout == PageLayout::Single) return i18n::t("Single page");
  return i18n::t("Continuous scrolling");
}

// The English text carries a {key} placeholder, which a translation must keep for the shortcut to
// appear.
std::string tip_with_key(std::string_view english, const Shortcut& key) {
  return i18n::fmt(i18n::t(english), {{"key", commands::shortcut_label(key)}});
}

}  // namespace

// Floating windows are looked at first, then the docked tree, which may have no root.
bool inspector_visible(const Workspace& workspace) {
  for (const auto& window : workspace.layout.floating) {
    if (window.active < window.panels.size() && window.panels[window.active] == Panel::inspector) return true;
  }
  return workspace.layout.root && visible_in(*workspace.layout.root, 0);
}

// Rounds to the nearest whole percent: a zoom of 1.254 reads "125%".
std::string zoom_percent(float zoom) { return std::to_string(std::lround(zoom * 100)) + "%"; }

void rail_panel_button(TavrelApp& app, ui::Ui& ui, RightPanel page, std::string_view icon, std::string_view label,
                       bool marked_page) {
  // In Read mode the chosen page alone decides. In other modes the inspector must also be on show;
  // if it is hidden, the button is not selected, and a click asks for the page instead of clearing
  // it.
  const bool selected = app.right_panel == page && (app.mode == Mode::Read || inspector_visible(app.workspace));
  const ui::Response r = ui::icons::button(ui, icon, kRailButton, selected, i18n::t(label));
  if (marked_page && !selected) {
    ui.painter().circle_filled({r.rect.max.x - 8, r.rect.min.y + 8}, 3, ui::Tokens::get(ui.ctx()).accent);
  }
  // An empty choice stands for no page, which is how a second click closes the panel.
  if (r.clicked) app.choose_right_panel(selected ? std::nullopt : std::optional<RightPanel>(page));
}

// Entries work in two ways: those that need a command put its id in `chosen`, while "Actual size"
// and "Zoom to page level" change the view directly and leave the result empty.
std::optional<std::string_view> rail_view_menu(ui::Ui& ui, DocView& view) {
  // Reserves the menu's width without taking any height.
  ui.allocate_exact_size({220, 0});
  std::optional<std::string_view> chosen;
  const auto item = [&](std::string_view english) {
    const std::string_view text = i18n::t(english);
    return ui.menu_button(text, text).clicked;
  };
  if (item("Fit to width scrolling")) chosen = "view.fit_width_scrolling";
  if (item("Fit one full page")) chosen = "view.fit_one_page";
  ui.separator();
  if (item("Actual size")) {
    view.set_zoom(1.0f);
    ui.close_menu();
  }
  if (item("Zoom to page level")) {
    // The fit changes the page's size on screen, so the view is then scrolled back to the current
    // page.
    view.fit = Fit::Page;
    view.scroll_to_current();
    ui.close_menu();
  }
  if (item("Fit visible")) chosen = "view.fit_visible";
  ui.separator();
  if (const auto id = page_display_menu(ui, view)) chosen = id;
  ui.separator();
  if (item("Read mode")) chosen = "view.read_mode";
  if (item("Full screen mode")) chosen = "view.full_screen";
  // Closes the menu for the entries that chose a command; the direct ones have closed it
  // themselves.
  if (chosen) ui.close_menu();
  return chosen;
}

std::optional<std::string_view> rail_view_controls(ui::Ui& ui, DocView& view, std::span<const std::string> labels) {
  ui::Context& ctx = ui.ctx();
  const ui::Tokens t = ui::Tokens::get(ctx);
  const ui::Rect area = ui.available_rect();
  const float cx = area.center().x;
  // The upper edge of what has been placed so far. Items are placed from the bottom up, so the
  // code order is the reverse of the order seen: zoom out is lowest and the page field highest.
  float bottom = area.max.y;
  // The next item, `h` high and `w` wide, above the one before.
  const auto next = [&](float w, float h) {
    const ui::Rect r{{cx - w / 2, bottom - h}, {cx + w / 2, bottom}};
    // With `bottom` at 600, an item 32 high takes 568 to 600 and leaves 566 for the next one.
    bottom -= h + kSpacing;
    return r;
  };
  const auto place = [&](std::string_view id, ui::Rect rect, const std::function<void(ui::Ui&)>& add) {
    ui.child(ui.make_id(id), rect, add);
  };
  std::optional<std::string_view> chosen;

  place("rail-zoom-out", next(kControl, kControl), [&](ui::Ui& u) {
    if (ui::icons::button(u, "zoom-out", kControl, false, tip_with_key("Zoom out ({key})", {"\u2212", true})).clicked) {
      // At the end of the steps no value comes back and the zoom stays as it is.
      if (const auto step = zoom_step_down(view.zoom)) view.set_zoom(*step);
    }
  });
  place("rail-zoom-in", next(kControl, kControl), [&](ui::Ui& u) {
    if (ui::icons::button(u, "zoom-in", kControl, false, tip_with_key("Zoom in ({key})", {"+", true})).clicked) {
      if (const auto step = zoom_step_up(view.zoom)) view.set_zoom(*step);
    }
  });
  place("rail-page-display", next(kControl, kControl), [&](ui::Ui& u) {
    const std::string tip = i18n::fmt(i18n::t("Page display: {layout}"), {{"layout", layout_name(view.layout)}});
    const ui::Response r = ui::icons::button(u, layout_icon(view.layout), kControl, false, tip);
    // The rail stands at the window's right edge: the menu opens to its
    // left, ending level with the button's bottom.
    u.menu_at(r, {r.rect.min.x - 4, r.rect.max.y}, {1, 1}, [&](ui::Ui& menu) {
      // The id is carried out through the captured `chosen`, as the menu body runs inside a
      // callback.
      if (const auto id = rail_view_menu(menu, view)) chosen = id;
    });
  });
  place("rail-rotate", next(kControl, kControl), [&](ui::Ui& u) {
    const std::string tip = tip_with_key("Rotate view clockwise ({key})", {"+", true, true});
    if (ui::icons::button(u, "rotate-cw", kControl, false, tip).clicked) {
      // Wraps after a full turn: 270 + 90 = 360 becomes 0.
      view.rotation = static_cast<std::uint16_t>((view.rotation + 90) % 360);
      view.scroll_to_current();
    }
  });
  place("rail-fit", next(kControl, kControl), [&](ui::Ui& u) {
    const std::string_view icon = view.fit == Fit::Width ? "maximize" : "maximize-2";
    if (ui::icons::button(u, icon, kControl, false, i18n::t("Toggle fit page / fit width")).clicked) {
      // Only a width fit turns into a page fit; any other state, a page fit included, goes to
      // width.
      view.fit = view.fit == Fit::Width ? Fit::Page : Fit::Width;
      view.scroll_to_current();
    }
  });
  const ui::FontId percent_font{"proportional", 10.5f};
  const std::string percent = zoom_percent(view.zoom);
  place("rail-zoom", next(area.width(), 14), [&](ui::Ui& u) {
    u.horizontal([&](ui::Ui& row) {
      const float w = ctx.text_width(percent_font, percent);
      // Centres the text by hand: in an area 44 wide, a text of 24 gets a lead of 9. The lower
      // bound keeps the lead from going negative when the text is wider than the rail.
      row.add_space(std::max(0.0f, (area.width() - w) / 2 - 1));
      row.label_in(percent, percent_font, t.text_muted);
    });
  });
  // A wider gap sets the page controls apart from the zoom group below.
  bottom -= 6;
  place("rail-next", next(kStep, kStep), [&](ui::Ui& u) {
    if (ui::icons::button(u, "chevron-down", kStep, false, i18n::t("Next page")).clicked) view.step_page(true);
  });
  place("rail-previous", next(kStep, kStep), [&](ui::Ui& u) {
    if (ui::icons::button(u, "chevron-up", kStep, false, i18n::t("Previous page")).clicked) view.step_page(false);
  });
  const ui::FontId count_font{"proportional", 11};
  const std::string count = std::to_string(view.page_count);
  place("rail-count", next(area.width(), 15), [&](ui::Ui& u) {
    u.horizontal([&](ui::Ui& row) {
      const float w = ctx.text_width(count_font, count);
      row.add_space(std::max(0.0f, (area.width() - w) / 2 - 1));
      row.label_in(count, count_font, t.text_muted);
    });
  });

  // The page field: a page number or label, gone to on Enter.
  const ui::Rect field = next(34 + 6, 26);
  ui::Painter p = ui.painter();
  p.rect_filled(field, ui::CornerRadius::same(5), t.field);
  p.rect_stroke_inside(field, ui::CornerRadius::same(5), 1, t.border);
  place("rail-page-field", field.shrink(2), [&](ui::Ui& u) {
    // Asked again until the field has the focus (it takes it a frame later).
    const bool focus = ctx.data_get<bool>(focus_request()).value_or(false);
    if (focus) ctx.request_repaint();
    const std::string_view hover = i18n::t("Current page — type a page number or label (such as iv) and press Enter");
    const ui::Id id = canvas::page_input_id();
    const ui::Response r = u.text_field_with_id(id, view.page_input, hover, 34, ui::theme::medium(12), focus);
    // Focus has arrived, so the request is dropped; if it stayed, the field would ask for the
    // focus again on later frames and be hard to leave.
    if (r.has_focus) {
      ctx.data_remove<bool>(focus_request());
      ctx.request_focus(id);
    } else if (r.lost_focus) {
      ctx.surrender_focus(id);
    }
    u.hover_text(r, hover);
    if (r.submitted) {
      // A copy, so that the argument stays fixed while `go_to_typed` works on the view that holds
      // the field's text.
      const std::string typed = view.page_input;
      // Text that leads to no page is replaced by the current page number. `page` counts from
      // zero, so page 4 is shown as "5".
      if (!view.go_to_typed(typed, labels)) view.page_input = std::to_string(view.page + 1);
    }
  });
  return chosen;
}

// Does nothing without a context or an active document. The flag outlives this call because the
// field is drawn later; the repaint makes sure that this happens soon.
void focus_page_input(TavrelApp& app) {
  if (app.ctx == nullptr || !app.active_doc()) return;
  app.ctx->request_focus(canvas::page_input_id());
  app.ctx->data_insert(focus_request(), true);
  app.ctx->request_repaint();
}

void right_rail(TavrelApp& app, ui::Ui& ui) {
  const std::optional<engine::DocId> doc_id = app.active_doc();
  const engine::Document* doc = doc_id ? app.session.get(*doc_id) : nullptr;
  const ui::Rect area = ui.available_rect();
  float top = area.min.y;
  // The Accessibility button appears only while there is a report to show for this document.
  const bool report = doc != nullptr && a11y_ui::shown_report(*app.a11y, doc->id) != nullptr;
  for (const RailPage& page : kRailPages) {
    if (page.page == RightPanel::Accessibility && !report) continue;
    const ui::Rect rect{{area.center().x - kRailButton / 2, top},
                        {area.center().x + kRailButton / 2, top + kRailButton}};
    ui.child(ui.make_id(page.label), rect, [&](ui::Ui& u) {
      rail_panel_button(app, u, page.page, page.icon, page.label, doc != nullptr && marked(*doc, page.page));
    });
    top += kRailButton + 4;
  }
  // Without an open document the rail ends with the panel buttons.
  if (doc == nullptr || !app.active) return;
  // Gathered anew on each draw, so that a typed label is matched against the document's present
  // pages.
  std::vector<std::string> labels;
  labels.reserve(doc->info.pages.size());
  for (const auto& page : doc->info.pages) labels.push_back(page.label);
  std::optional<std::string_view> chosen;
  const ui::Rect bottom{{area.min.x, top}, area.max};
  ui.child(ui.make_id("rail-controls"), bottom,
           [&](ui::Ui& u) { chosen = rail_view_controls(u, app.tabs[*app.active], labels); });
  // Runs after the controls are finished, since a command may change the tabs whose view they were
  // still using.
  if (chosen) (void)app.execute(*chosen);
}

}  // namespace tavrel::desktop::chrome
