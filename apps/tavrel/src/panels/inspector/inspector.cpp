// The inspector's frame: the header row with the page's title, its count
// and buttons, the page body in a scroll area, and the requests carried out
// after drawing.
#include "panels/inspector/inspector.h"

#include <algorithm>
#include <string>
#include <utility>

#include "canvas/area/canvas.h"
#include "canvas/area/requests.h"
#include "dialogs/command_labels.h"
#include "panels/workspace/panel_context.h"
#include "panels/workspace/panel_widgets.h"
#include "panels/workspace/regions.h"
#include "ui/i18n.h"
#include "ui/icons.h"

namespace tavrel::desktop::panels {
namespace {

namespace i18n = ui::i18n;

// Side of a header button and also the height of the header row, so a button fills the row from
// top to bottom.
constexpr float kHeaderButton = 26;
// The pages the rooms draw, by `RightPanel`.
std::array<PageBody, 10> plugged_bodies{};
// Indexed by the enum's value like the bodies. `page_count_of` reads the entry for Compare alone,
// and a null entry there means the title shows no count.
std::array<PageCount, 10> plugged_counts{};
// The Comments page's hooks. `controls`, `body` and `wishes` are each tested for null before use,
// but `searching` and `toggle_search` are called on the strength of `controls` alone, so whoever
// plugs `controls` must set those two as well.
CommentsPage comments_page;
// The body's content height of the frame before, for its scroll area.
const ui::Id kBodyScroll = ui::Id::from("tavrel-inspector-body");

struct Flags {
  bool outline_editable = false;
};

// Either permission is enough to edit the outline. The Pages page is handed the same flag, so a
// change here affects both pages.
Flags flags_of(const engine::Document& doc) {
  const canvas::Permissions p = canvas::permissions_of(doc);
  return {p.may_modify || p.may_organise};
}

// The header: title, count, the pages selected, and the buttons from the
// far end (mirrored in a right-to-left layout).
void header(ui::Ui& ui, const ui::Tokens& t, const PanelContext& cx, RightPanel page, const engine::Document& doc,
            DocView& view, const Flags& flags, InspectorRequests& req) {
  const bool rtl = ui.layout_right_to_left();
  const ui::Rect row = ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), kHeaderButton});
  const float spacing = ui.ctx().style().spacing.item_spacing.x;
  // Turns a distance from the leading end into a rect centred vertically in the row. With `from` 0
  // and `width` 26 it covers the leftmost 26 points, or the rightmost 26 in a right-to-left
  // layout, so callers never deal with direction themselves.
  const auto span = [&](float from, float width, float h) {
    const float top = row.center().y - h / 2;
    return rtl ? ui::Rect{{row.max.x - from - width, top}, {row.max.x - from, top + h}}
               : ui::Rect{{row.min.x + from, top}, {row.min.x + from + width, top + h}};
  };
  // An empty rect draws nothing and `add` isn't run, which is how a text that has no room left
  // simply drops out.
  const auto place = [&](std::string_view id, ui::Rect rect, const std::function<void(ui::Ui&)>& add) {
    if (rect.width() > 0 && rect.height() > 0) ui.child(ui.make_id(id), rect, add);
  };

  // Buttons from the far end.
  float trail = 0;
  // A button with `menu` opens that menu below it, at its far end.
  const auto button = [&](std::string_view id, std::string_view icon, std::string_view tip, bool selected,
                          const std::function<void(ui::Ui&)>& menu = {}) {
    bool clicked = false;
    // `trail` is what the earlier buttons have used up from the far end. In a row 300 wide with a
    // spacing of 8, the first button starts at 274 and the second at 300 - 34 - 26 = 240.
    place(id, span(row.width() - trail - kHeaderButton, kHeaderButton, kHeaderButton), [&](ui::Ui& u) {
      const ui::Response r = ui::icons::button(u, icon, kHeaderButton, selected, tip);
      clicked = r.clicked;
      // The last pair is the menu's own anchor: its right edge meets the button's right edge, or
      // left meets left when mirrored, so the menu opens inwards over the panel.
      if (menu) u.menu_at(r, {rtl ? r.rect.min.x : r.rect.max.x, r.rect.max.y}, {rtl ? 0.0f : 1.0f, 0}, menu);
    });
    trail += kHeaderButton + spacing;
    return clicked;
  };
  // The order of the calls is the order on screen: Close comes first and so sits outermost, and
  // each later button lands further in.
  if (button("inspector-close", "x", i18n::t("Close"), false)) req.close = true;
  // The Comments page: its search toggle, then the order and filter menus.
  if (page == RightPanel::Comments && comments_page.controls != nullptr) {
    if (button("inspector-comment-search", "search", i18n::t("Search comments"), comments_page.searching(view))) {
      comments_page.toggle_search(view);
    }
    // One block as wide as two buttons and the gap between them, since the plugged `controls`
    // draws both menus in a single call.
    const float width = 2 * kHeaderButton + spacing;
    place("inspector-comment-controls", span(row.width() - trail - width, width, kHeaderButton), [&](ui::Ui& u) {
      const auto command = comments_page.controls(u, doc, view);
      // Held as a string of its own because the command runs only in `carry_out`, after the
      // drawing is over.
      if (command) req.command = std::string(*command);
    });
    trail += width + spacing;
  }
  if (page == RightPanel::Bookmarks) {
    const bool has_bookmarks = !doc.info.outline.empty();
    // A document that can't be edited still gets the menu when it has bookmarks, as the expand
    // levels change only the view. With neither there would be nothing to offer.
    if (flags.outline_editable || has_bookmarks) {
      button("inspector-bookmark-options", "ellipsis", i18n::t("Bookmark options"), false, [&](ui::Ui& menu) {
        bookmark_options(menu, flags.outline_editable, has_bookmarks, req.expand_level, req.bookmark);
      });
    }
    if (flags.outline_editable) {
      const std::string tip = commands::command_tip(i18n::t("New bookmark ({key})"), "bookmark.add");
      if (button("inspector-bookmark-add", "bookmark-plus", tip, false)) req.bookmark = BmAction{BmAction::Kind::New};
    }
  }

  // The texts from the leading end, within what the buttons left.
  const float room = std::max(0.0f, row.width() - trail);
  float lead = 0;
  const auto text = [&](std::string_view id, std::string_view s, const ui::FontId& font, ui::Color32 color) {
    const ui::Vec2 size = ui.ctx().text_size(font, s);
    // Cut to what is left: with `room` 200 and `lead` 150, a text 80 wide gets 50. Once `lead`
    // passes `room` the width is 0 and `place` skips the text, so the later texts give way first.
    const float width = std::min(size.x + 1, std::max(0.0f, room - lead));
    place(id, span(lead, width, size.y), [&](ui::Ui& u) { u.label_in(s, font, color); });
    lead += width + spacing;
  };
  text("inspector-title", i18n::t(page_title(page)), ui::theme::semibold(15.5f), t.text);
  // A count of zero is shown as "0"; only a page without a count leaves the place empty.
  if (const auto count = page_count_of(cx, page, doc)) {
    text("inspector-count", std::to_string(*count), ui::theme::medium(13.0f), t.text_faint);
  }
  if (page == RightPanel::Pages && view.selected_pages.size() > 1) {
    text("inspector-selected",
         i18n::fmt(i18n::t("{n} pages selected"), {{"n", std::to_string(view.selected_pages.size())}}),
         ui::theme::medium(12.0f), t.accent_strong);
  }
}

void body(ui::Ui& ui, const ui::Tokens& t, const PanelContext& cx, RightPanel page, engine::Document& doc,
          DocView& view, const Flags& flags, InspectorRequests& req, std::optional<BookmarkRename>& renaming) {
  // The content height isn't known until the page has been drawn, so the scroll area works with
  // the height stored last frame, and with 0 on the very first. The id is shared by all pages, so
  // just after a switch the value is still the former page's.
  const float kept = ui.ctx().data_get<float>(kBodyScroll).value_or(0);
  ui::ScrollViewOptions options;
  options.content_size = {0, kept};
  ui.scroll_view(kBodyScroll, options, [&](ui::Ui& area, ui::ScrollViewFrame& frame) {
    const float top = area.available_rect().min.y;
    // Only the Pages and Comments pages are given this to ask for a scroll; for the others it
    // stays zero.
    ui::Vec2 scroll_after{};
    switch (page) {
      case RightPanel::Pages:
        pages(area, frame, scroll_after, t, doc.info, view, flags.outline_editable,
              cx.room.host.modal_open() || cx.palette_open, req.navigation);
        break;
      case RightPanel::Layers: layers(area, t, doc.info, req.layer); break;
      case RightPanel::Attachments: attachments(area, t, doc.info, req.attachment); break;
      case RightPanel::Signatures:
        sign_ui::panel(area, t, sign_ui::rows_of(doc), cx.expanded_signatures, req.signature, &cx.room.requests);
        break;
      case RightPanel::Search: search_ui::panel(area, t, doc.info, view); break;
      case RightPanel::Bookmarks: {
        // Filled by position, so the order must follow the struct's fields. The last three and the
        // expand level's neighbours are no copies: `renaming`, `action` and `navigation` are
        // references, and what the tree writes lands directly in `req` and in the caller's rename
        // copy.
        BookmarkTree tree{doc.info, view.page,    flags.outline_editable, req.expand_level,
                          renaming, req.bookmark, req.navigation};
        bookmarks(area, t, tree);
        break;
      }
      case RightPanel::Comments:
        if (comments_page.body != nullptr) {
          comments_page.body(cx, area, frame, scroll_after, t, doc, view, req);
        } else {
          empty(area, t, "panel-right", "This page is not available yet.");
        }
        break;
      case RightPanel::Fields:
      case RightPanel::Accessibility:
      case RightPanel::Compare:
        // The index isn't checked here, so the array must have a slot for every `RightPanel`
        // value. An empty slot shows the placeholder instead.
        if (const PageBody plugged = plugged_bodies[static_cast<std::size_t>(page)]) {
          plugged(cx, area, t, doc, view, req);
        } else {
          empty(area, t, "panel-right", "This page is not available yet.");
        }
        break;
    }
    frame.scroll_after = scroll_after;
    // Drawing moves the top of the free area down, and the distance moved is the content height:
    // from 100 to 640 stores 540 for the next frame.
    area.ctx().data_insert(kBodyScroll, std::max(0.0f, area.available_rect().min.y - top));
  });
}

}  // namespace

// Plugging again replaces the earlier body, and a page outside the array is ignored. Only Fields,
// Accessibility and Compare are looked up here by `body`; the other pages have their own cases.
void plug_page_body(RightPanel page, PageBody body) {
  if (const auto i = static_cast<std::size_t>(page); i < plugged_bodies.size()) plugged_bodies[i] = body;
}

void plug_comments_page(CommentsPage page) { comments_page = page; }

void plug_page_count(RightPanel page, PageCount count) {
  if (const auto i = static_cast<std::size_t>(page); i < plugged_counts.size()) plugged_counts[i] = count;
}

// Reserves the row, makes it clickable and paints its background. `label` goes to the
// accessibility node only, so the caller draws the visible text itself, on top of the fill.
ui::Response list_row(ui::Ui& ui, const ui::Tokens& t, ui::Id id, float height, std::string_view label, bool selected) {
  const ui::Rect rect = ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), height});
  const ui::Response r = ui.interact(rect, id, ui::Sense::clickable());
  ui::AccessNode& node = ui.ctx().access_node(r.id, ui::Role::Button);
  node.label = std::string(label);
  node.bounds = rect;
  node.selected = selected;
  node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
  if (selected || r.hovered) {
    ui.painter().rect_filled(rect, ui::CornerRadius::same(6), selected ? t.accent_tint : t.hover);
  }
  return r;
}

// Returns the untranslated text, which the header passes through `i18n::t`.
std::string_view page_title(RightPanel page) {
  switch (page) {
    case RightPanel::Comments: return "Comments";
    case RightPanel::Bookmarks: return "Bookmarks";
    case RightPanel::Pages: return "Pages";
    case RightPanel::Fields: return "Fields";
    case RightPanel::Layers: return "Layers";
    case RightPanel::Attachments: return "Attachments";
    case RightPanel::Signatures: return "Signatures";
    case RightPanel::Accessibility: return "Accessibility Checker";
    case RightPanel::Search: return "Search";
    case RightPanel::Compare: return "Compare";
  }
  return "";
}

// None means the page has no count at all, which differs from a count of 0.
std::optional<std::size_t> page_count_of(const PanelContext& cx, RightPanel page, const engine::Document& doc) {
  const inspect::DocInfo& info = doc.info;
  switch (page) {
    case RightPanel::Comments:
      // Annotations that carry a state are left out of the number.
      return static_cast<std::size_t>(std::count_if(info.annotations.begin(), info.annotations.end(),
                                                    [](const inspect::Annotation& a) { return !a.state; }));
    case RightPanel::Pages: return info.pages.size();
    // The fields the page lists, so that the count and the list agree.
    case RightPanel::Fields: return doc.fields ? doc.fields->size() : 0;
    case RightPanel::Layers: return info.layers.size();
    case RightPanel::Attachments: return info.attachments.size();
    case RightPanel::Signatures: {
      if (!doc.signatures) return 0;
      // Unsigned signature fields don't count: three entries of which two are signed give 2.
      return static_cast<std::size_t>(std::count_if(doc.signatures->begin(), doc.signatures->end(),
                                                    [](const engine::SignatureInfo& s) { return s.is_signed; }));
    }
    case RightPanel::Compare: {
      const PageCount plugged = plugged_counts[static_cast<std::size_t>(page)];
      return plugged != nullptr ? plugged(cx, doc) : std::nullopt;
    }
    case RightPanel::Bookmarks:
    case RightPanel::Accessibility:
    case RightPanel::Search: return std::nullopt;
  }
  return std::nullopt;
}

void right_panel(const PanelContext& cx, ui::Ui& ui) {
  // The active index is checked against the tabs as well, since it is used to index them just
  // below.
  if (!cx.room.active || *cx.room.active >= cx.room.tabs.size() || !cx.right_panel) return;
  DocView& view = cx.room.tabs[*cx.room.active];
  engine::Document* doc = cx.room.session.get(view.doc_id);
  if (doc == nullptr) return;
  const ui::Tokens t = ui::Tokens::get(ui.ctx());
  const RightPanel page = *cx.right_panel;
  const Flags flags = flags_of(*doc);
  InspectorRequests req;
  // The page renames on a copy, which replaces the app's after drawing;
  // only the document the renaming started in shows it.
  const bool renaming_here = cx.renaming_bookmark && cx.renaming_bookmark->doc == view.doc_id;
  std::optional<BookmarkRename> renaming = renaming_here ? cx.renaming_bookmark : std::nullopt;

  const ui::Rect outer = ui.allocate_exact_size(ui.available_rect().size());
  // Written as `!(… > 0)` so that a NaN size is turned away too. Leaving here loses nothing, as no
  // request has been collected yet.
  if (!outer.is_finite() || !(outer.width() > 0) || !(outer.height() > 0)) return;
  ui::Painter paint = ui.painter();
  paint.rect_filled(outer, ui::CornerRadius{}, t.panel);
  paint.rect_stroke_inside(outer, ui::CornerRadius{}, 1, t.border);
  const ui::Rect inner{{outer.min.x + 14, outer.min.y + 12}, {outer.max.x - 12, outer.max.y - 8}};
  if (inner.width() > 0 && inner.height() > 0) {
    ui.child(ui.make_id("tavrel-inspector"), inner, [&](ui::Ui& in) {
      header(in, t, cx, page, *doc, view, flags, req);
      in.add_space(6);
      if (page == RightPanel::Bookmarks && !doc->info.outline.empty()) {
        bookmark_search(in);
        in.add_space(6);
      }
      body(in, t, cx, page, *doc, view, flags, req, renaming);
    });
  }
  // Written back before `carry_out`, so a rename started by a request isn't overwritten by this
  // frame's copy. A rename belonging to another document is left untouched.
  if (renaming_here) cx.renaming_bookmark = std::move(renaming);
  // The comment card menu's wishes, taken once.
  std::function<void()> comment_wishes;
  // Fetched before `carry_out` because `view` refers into the tabs, which a command run there may
  // change; the wishes themselves run last.
  if (comments_page.wishes != nullptr) comment_wishes = comments_page.wishes(cx, view);
  carry_out(cx, std::move(req));
  if (comment_wishes) comment_wishes();
}

void carry_out(const PanelContext& cx, InspectorRequests req) {
  if (!cx.room.active || *cx.room.active >= cx.room.tabs.size()) return;
  const std::size_t tab = *cx.room.active;
  // Remembered by id, because after an edit or a command the same index may hold another document,
  // or none.
  const engine::DocId id = cx.room.tabs[tab].doc_id;
  if (req.close) {
    if (cx.mode == Mode::Read) cx.mode_right_panel.reset();
    // Must come before the reset below, which clears the value tested here.
    if (cx.right_panel == RightPanel::Comments) cx.comments_panel_closed = true;
    cx.right_panel.reset();
  }
  if (req.edit) cx.room.host.apply_edit(std::move(*req.edit));
  if (req.field_props) cx.room.requests.push(asks::FieldProps{req.field_props->name, req.field_props->widget});
  if (req.command) cx.host.run_command(*req.command);
  if (req.signature) {
    std::visit(
        [&](const auto& action) {
          using A = std::decay_t<decltype(action)>;
          if constexpr (std::is_same_v<A, sign_ui::PanelAction::ValidateAll>) {
            cx.host.run_command("sign.validate");
          } else if constexpr (std::is_same_v<A, sign_ui::PanelAction::GoToPage>) {
            if (tab < cx.room.tabs.size()) cx.room.tabs[tab].go_to_page(action.page);
          } else {
            if (tab < cx.room.tabs.size())
              cx.room.requests.push(asks::SignAt{cx.room.tabs[tab].page, std::nullopt, action.field, false});
          }
        },
        req.signature->value);
  }
  if (req.bookmark) cx.room.requests.call(asks::Bookmark{std::move(*req.bookmark)});
  if (req.attachment) cx.host.attachment_action(id, req.attachment->index, req.attachment->open);
  if (req.layer && cx.room.session.set_layer_visible(id, req.layer->index, req.layer->visible)) {
    // Every tab showing this document is redrawn, not just the active one, and only when the
    // session reports success.
    for (DocView& shown : cx.room.tabs) {
      if (shown.doc_id == id) shown.invalidate_content();
    }
  }
  // Navigation comes last, and only if the tab still shows the document the target was picked in.
  if (req.navigation && tab < cx.room.tabs.size() && cx.room.tabs[tab].doc_id == id) {
    DocView& view = cx.room.tabs[tab];
    std::visit(
        [&](const auto& target) {
          using T = std::decay_t<decltype(target)>;
          if constexpr (std::is_same_v<T, NavTarget::Page>) {
            view.go_to_page(target.page);
          } else if constexpr (std::is_same_v<T, NavTarget::PageRect>) {
            view.go_to_page(target.page);
            // The flash is set after the jump and marks the target's rect on that page.
            view.flash = Flash{target.rect, target.page, 0};
          } else if (const engine::Document* doc = cx.room.session.get(id); doc != nullptr) {
            view.go_to_dest(target.page, target.view, doc->info.pages);
          } else {
            view.go_to_page(target.page);
          }
        },
        req.navigation->value);
  }
}

}  // namespace tavrel::desktop::panels
