/*
 * Draws the comments panel and turns what the user does in it into engine edits and requests.
 * show() lays out the search and note fields, then walks the filtered and sorted list, giving
 * cards far from view only their room and drawing the others through card_body. Cards do not
 * change the document themselves: they push edits onto the view's queue and write selection,
 * wishes and the in-place edit into the shared CommentView. Heights measured while drawing are
 * stored in the context and stand in for cards that later frames skip.
 */
#include "comments/panel/panel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <utility>

#include "comments/comment_prefs.h"
#include "comments/quick_bar/swatches.h"
#include "comments/tools/comment_tools.h"
#include "comments/tools/composer.h"
#include "comments/tools/drawing.h"
#include "comments/tools/submenus.h"
#include "platform/text.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace tavrel::desktop::comments_panel {
namespace {

namespace i18n = ui::i18n;

constexpr float kHeaderButton = 26;
constexpr float kCardButton = 22;
constexpr float kAvatar = 26;
// The avatar's 26 and the gap of 8 that card_header leaves after it, so the text and the reply
// field start below the author's name. Change the three together.
constexpr float kIndent = 34;
constexpr ui::Color32 kSelectionBar{1, 101, 221, 255};
// Cards this far outside the visible part are laid out at their last
// height, undrawn.
constexpr float kDrawMargin = 300;
constexpr float kPageHeading = 24;
constexpr float kCardGuess = 80;
// More than any heading needs.
constexpr float kHeadingRoom = 60;

const ui::FontId kBody{"proportional", 13};
const ui::FontId kSmall{"proportional", 11};

// Looks for a press, so the release of the key does not count.
bool enter_pressed(const ui::InputState& in) {
  return std::ranges::any_of(in.events(), [](const ui::Event& e) {
    const auto* key = std::get_if<ui::event::Key>(&e);
    return key != nullptr && key->pressed && key->key == ui::Key::Enter;
  });
}

// Returns a copy and not a view. The reply composer depends on that, as it trims a temporary
// string.
std::string trimmed(std::string_view text) { return std::string(platform::trim_white_space(text)); }

engine::AnnotRef ref_of(CommentRef c) { return {c.page, c.index}; }

// Built from page and index alone, so a card keeps its identity, and with it the focus and the
// stored height, wherever the sort order puts it.
ui::Id place_id(std::string_view what, CommentRef c) {
  return ui::Id::from(what).with(static_cast<std::uint64_t>(c.page)).with(static_cast<std::uint64_t>(c.index));
}

using comments::menu_entry;

// A label in a child region at `rect`.
void text_at(ui::Ui& ui, std::string_view id, ui::Rect rect, std::string_view text, const ui::FontId& font,
             ui::Color32 colour) {
  if (rect.width() <= 0) return;
  ui.child(ui.make_id(id), rect, [&](ui::Ui& u) { u.label_in(text, font, colour); });
}

// An icon with a hover text, recorded as an image named by it.
void indicator(ui::Ui& ui, ui::Rect rect, std::string_view icon, float size, ui::Color32 tint, std::string_view tip) {
  // The hover text doubles as the identity, so two indicators in one region need different texts.
  const ui::Response r = ui.interact(rect, ui.make_id(tip), ui::Sense::hover());
  ui::icons::paint(ui, rect, icon, size, tint);
  ui.hover_text(r, tip);
  ui::AccessNode& node = ui.ctx().access_node(r.id, ui::Role::Image);
  node.label = std::string(tip);
  node.bounds = rect;
}

// Lays `add` out at the cursor, `x_offset` in, in a region of its own
// identifiers, and takes the height it used.
void scoped(ui::Ui& ui, ui::Id id, float x_offset, const std::function<void(ui::Ui&)>& add) {
  // The height is unknown before `add` has run, so the child gets a region 1e6 tall and the way
  // its cursor moved is the height. Starting at y 200 and ending at 264, it takes 64 from the
  // parent. The width taken is the full one, including x_offset.
  const ui::Rect avail = ui.available_rect();
  const ui::Rect r{{avail.min.x + x_offset, avail.min.y}, {avail.max.x, avail.min.y + 1e6f}};
  float used = 0;
  ui.child(id, r, [&](ui::Ui& u) {
    add(u);
    used = u.available_rect().min.y - r.min.y;
  });
  ui.allocate_exact_size({std::max(0.0f, avail.width()), std::max(0.0f, used)});
}

// What a card is drawn from.
struct Card {
  // The references point at locals of one pass of show()'s loop, the thread among them, so a Card
  // must not be kept beyond that pass.
  const ui::Tokens& t;
  const inspect::Annotation& a;
  CommentRef at;
  ui::Color32 accent;
  bool selected = false;
  bool can_comment = false;
  const Thread& thread;
  const CommentPrefs& prefs;
  comments::CommentView& view;
  std::vector<engine::Edit>& edits;
};

// Serves both the More button and the context menu of a card, which may be open on a card that is
// not selected. It therefore works from c.at and not from the view's selection.
void card_menu(ui::Ui& menu, const Card& c) {
  menu.set_max_width(std::max(160.0f, menu.available_rect().width()));
  // What the file forbids is greyed, as on the page's own menu, rather than
  // offered and then refused.
  const std::string_view edit = i18n::contextual("comment menu", "Edit");
  if (menu_entry(menu, edit, c.can_comment)) {
    // A view has room for one in-place edit, so this replaces one that is open on another card.
    // The place and the text must be set together, because card_text tests both.
    c.view.editing = c.at;
    c.view.edit_text = c.a.contents.value_or("");
    menu.close_menu();
  }
  const std::string_view status = i18n::t("Set status");
  if (c.can_comment) {
    menu.submenu(status, status, [&](ui::Ui& sub) {
      if (auto e = status_entries(sub, c.prefs.author, c.at)) c.edits.push_back(std::move(*e));
    });
  } else {
    // A greyed row never opens its submenu.
    menu.add_enabled(false, [&](ui::Ui& row) { row.menu_button(status, status); });
  }
  if (menu_entry(menu, i18n::t(c.thread.checked ? "Remove checkmark" : "Mark with checkmark"), c.can_comment)) {
    // Sends the opposite of the state this card was drawn with, under the author of the
    // preferences and not that of the comment.
    c.edits.push_back(engine::Edit::SetMarked{c.prefs.author, ref_of(c.at), !c.thread.checked});
    menu.close_menu();
  }
  if (menu_entry(menu, i18n::t("Copy text"))) {
    menu.ctx().copy_text(c.a.contents.value_or(""));
    menu.close_menu();
  }
  if (menu_entry(menu, i18n::t("Properties…"))) {
    c.view.props_request = c.at;
    menu.close_menu();
  }
  // Greyed when no tool corresponds to the comment, since there would be no tool whose default
  // could take its look.
  if (menu_entry(menu, i18n::t("Make Current Properties Default"), comments::tool_for(c.a).has_value())) {
    c.view.default_request = c.at;
    menu.close_menu();
  }
  menu.separator();
  if (menu_entry(menu, i18n::t("Delete"), c.can_comment && !c.a.locked)) {
    // A selection is a page and an index. After the deletion that place may belong to another
    // comment, so it must not stay selected.
    c.view.selected.reset();
    c.edits.push_back(engine::Edit::DeleteAnnotation{ref_of(c.at)});
    menu.close_menu();
  }
}

// The header row; the left edge of its right-hand controls.
float card_header(ui::Ui& ui, const Card& c) {
  // Controls are placed from the right first; the author gets what is left, and the date what the
  // author leaves. The returned edge lets card_body limit its click area.
  const ui::Rect row = ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), kAvatar});
  ui.child(ui.make_id("avatar"), ui::Rect::from_min_size(row.min, {kAvatar, kAvatar}),
           [&](ui::Ui& u) { avatar(u, c.t.text, c.t.dark, kind_icon(c.a.subtype), std::nullopt, c.accent); });
  // From the right: More and the checkmark on a selected card, else the
  // indicators; the lock always.
  float right = row.max.x;
  // Hands out squares from right to left with a gap of 4. With the edge at 300, a slot of 22 spans
  // 278 to 300 and the next one 252 to 274, leaving `right` at 248. The order of the calls is thus
  // the order on screen, read from the right.
  const auto slot = [&](float side) {
    const ui::Rect r{{right - side, row.center().y - side / 2}, {right, row.center().y + side / 2}};
    right -= side + 4;
    return r;
  };
  // A selected card that may not be commented on falls through to the plain indicator, so its
  // checkmark still shows.
  if (c.selected && c.can_comment) {
    ui.child(ui.make_id("more"), slot(kCardButton), [&](ui::Ui& u) {
      const ui::Response more = ui::icons::button(u, "ellipsis", kCardButton, false, i18n::t("More"));
      u.menu_at(more, {more.rect.max.x, more.rect.max.y}, {1, 0}, [&](ui::Ui& menu) { card_menu(menu, c); });
    });
    const std::string_view tip = i18n::t(c.thread.checked ? "Remove checkmark" : "Mark with checkmark");
    ui.child(ui.make_id("check"), slot(kCardButton), [&](ui::Ui& u) {
      if (ui::icons::button(u, "circle-check", kCardButton, c.thread.checked, tip).clicked) {
        c.edits.push_back(engine::Edit::SetMarked{c.prefs.author, ref_of(c.at), !c.thread.checked});
      }
    });
  } else if (c.thread.checked) {
    indicator(ui, slot(14), "circle-check", 14, c.t.accent, i18n::t("Marked"));
  }
  if (c.a.locked) indicator(ui, slot(13), "lock", 13, c.t.text_faint, i18n::t("Locked"));

  const float left = row.min.x + kAvatar + 8;
  const std::string_view author = c.a.author ? std::string_view(*c.a.author) : i18n::t("Unknown author");
  const ui::FontId name_font = ui::theme::semibold(12.5f);
  const float room = std::max(0.0f, right - left);
  // The name is shortened before it is measured, because the date's position follows from the
  // width actually drawn.
  const std::string name = ui.ctx().elided(name_font, author, room);
  const ui::Vec2 name_size = ui.ctx().text_size(name_font, name);
  text_at(ui, "author", {{left, row.center().y - name_size.y / 2}, {left + name_size.x + 1, row.max.y}}, name,
          name_font, c.t.text);
  if (c.a.modified) {
    const float from = left + name_size.x + 8;
    // A long name can use up the room; the limit then stops at 0 instead of going negative.
    const std::string date = ui.ctx().elided(kSmall, *c.a.modified, std::max(0.0f, right - from));
    const ui::Vec2 size = ui.ctx().text_size(kSmall, date);
    text_at(ui, "date", {{from, row.center().y - size.y / 2}, {from + size.x + 1, row.max.y}}, date, kSmall,
            c.t.text_faint);
  }
  // Undoes the gap that the last slot took: 248 becomes 252, the left edge of the last control.
  // Without controls the result lies 4 beyond the row, which card_body caps.
  return right + 4;
}

void card_text(ui::Ui& ui, const Card& c) {
  comments::CommentView& v = c.view;
  // The text area replaces the text only on the card being edited. `editing` keeps its last value
  // after saving or cancelling, so it means nothing unless edit_text is present.
  if (v.edit_text && v.editing == c.at) {
    const ui::Id id = place_id("comment-edit", c.at);
    ui::Context& ctx = ui.ctx();
    // Focus is asked for only while no widget has it. The editor thus gets it on opening but does
    // not pull it away from another field, such as the search.
    const bool take = !ctx.has_focus(id) && !ctx.focused();
    ui.text_area(id, *v.edit_text, i18n::t("Comment text"), {std::max(40.0f, ui.available_rect().width()), 44}, take);
    // Ctrl+Enter saves, as it posts from the composer on the page.
    bool save = comments::ctrl_enter(ctx.input());
    bool cancel = ctx.input().key_pressed(ui::Key::Escape);
    ui.add_space(4);
    ui.horizontal([&](ui::Ui& row) {
      // The button stands left of the ||, since with `save` first a pressed shortcut would skip
      // the call and leave the button out of that frame.
      save = ui::widgets::pill_button(row, i18n::t("Save"), true).clicked || save;
      cancel = ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked || cancel;
    });
    if (save) {
      // The exchange takes the text and ends the editing in one step, so the same text is not
      // queued again in the next frame. Saving wins if both save and cancel arrive in one frame.
      c.edits.push_back(engine::Edit::EditAnnotationText{*std::exchange(v.edit_text, std::nullopt), ref_of(v.editing)});
    } else if (cancel) {
      v.edit_text.reset();
    }
  } else {
    // Absent and empty contents are treated alike: the kind of the comment appears in the faint
    // colour in their place.
    const bool has_text = c.a.contents && !c.a.contents->empty();
    const std::string_view text = has_text ? std::string_view(*c.a.contents) : i18n::t(kind_label(c.a));
    const ui::Color32 colour = has_text ? c.t.text : c.t.text_faint;
    // A selected card shows its whole text over several lines; the others keep to one shortened
    // line.
    if (c.selected) {
      ui.label_wrapped(text, kBody, colour);
    } else {
      ui.label_in(ui.ctx().elided(kBody, text, std::max(0.0f, ui.available_rect().width())), kBody, colour);
    }
  }
  // Reached from both branches above, so the status stays visible below the text while it is being
  // edited. A status without a chip adds no space either.
  if (!c.thread.status) return;
  const auto chip = status_chip(*c.thread.status);
  if (!chip) return;
  ui.add_space(4);
  ui.horizontal([&](ui::Ui& row) {
    const ui::Rect r = row.allocate_exact_size({13, 13});
    ui::icons::paint(row, r, chip->icon, 13, chip->colour);
    row.label_in(i18n::t(*c.thread.status), ui::theme::medium(11.5f), chip->colour);
  });
}

// `k` goes into the identifiers, because the replies of a card share one region and would clash
// otherwise.
void reply_row(ui::Ui& ui, const Card& c, const inspect::Annotation& r, std::size_t k) {
  const ui::Rect avail = ui.available_rect();
  const std::string letters = initials(r.author);
  ui.child(ui.make_id("reply-avatar").with(k), ui::Rect::from_min_size(avail.min, {kAvatar, kAvatar}),
           [&](ui::Ui& u) { avatar(u, c.t.text, c.t.dark, std::nullopt, letters, c.accent); });
  const float top = avail.min.y;
  scoped(ui, ui.make_id("reply").with(k), kAvatar + 6, [&](ui::Ui& col) {
    col.horizontal([&](ui::Ui& head) {
      head.label_in(r.author ? std::string_view(*r.author) : i18n::t("Reply"), ui::theme::semibold(12), c.t.text);
      if (r.modified) head.label_in(*r.modified, kSmall, c.t.text_faint);
    });
    col.label_wrapped(r.contents.value_or(""), ui::FontId{"proportional", 12.5f}, c.t.text);
  });
  // A reply shorter than its avatar is padded to the avatar's height, so the next row does not run
  // into it: a row that used 18 gets 8 more.
  const float used = ui.available_rect().min.y - top;
  if (used < kAvatar) ui.add_space(kAvatar - used);
}

void reply_composer(ui::Ui& ui, const Card& c) {
  comments::CommentView& v = c.view;
  const ui::Id id = place_id("comment-reply", c.at);
  bool post = false;
  // Read before the field runs, so the greyed button and the check below judge the same text, the
  // one from the start of the frame. Blanks alone cannot be posted.
  const bool postable = !platform::trim_white_space(v.reply_draft).empty();
  ui.horizontal([&](ui::Ui& row) {
    const float width = std::max(40.0f, row.available_rect().width() - 64);
    const ui::Response field = row.text_field_with_id(id, v.reply_draft, i18n::t("Add a reply"), width, kBody, false);
    row.add_enabled(postable, [&](ui::Ui& u) { post = ui::widgets::pill_button(u, i18n::t("Post"), true).clicked; });
    // Losing the focus is not enough, as a click elsewhere does that too; Enter must be pressed in
    // the same frame.
    post = post || (field.lost_focus && enter_pressed(row.ctx().input()));
  });
  if (!post || !postable) return;
  // Emptying the draft while taking it keeps the reply from being posted twice. "  ok " is sent as
  // "ok".
  c.edits.push_back(engine::Edit::Reply{trimmed(std::exchange(v.reply_draft, {})), c.prefs.author, ref_of(c.at)});
}

// The card body; the rectangle that a click on the card may use.
ui::Rect card_body(ui::Ui& ui, const Card& c) {
  // The edges are noted before anything is drawn, because drawing moves the cursor that they are
  // read from.
  const float top = ui.available_rect().min.y;
  const float left = ui.available_rect().min.x;
  const float right_edge = ui.available_rect().max.x;
  const float controls = card_header(ui, c);
  ui::FrameStyle text_frame;
  text_frame.inner_margin = {kIndent, 0, 4, 0};
  ui.frame(text_frame, std::nullopt, [&](ui::Ui& u) { card_text(u, c); });
  for (std::size_t k = 0; k < c.thread.text_replies.size(); ++k) {
    ui.add_space(8);
    const float row_top = ui.available_rect().min.y;
    reply_row(ui, c, *c.thread.text_replies[k], k);
    // The connector runs from 14 to 2 above the reply's top, so it crosses the gap of 8 and
    // reaches 6 into the row before it.
    ui.painter().line({left + 12, row_top - 14}, {left + 12, row_top - 2}, 1.5f, c.t.border);
  }
  // The view holds a single reply_draft, so the field appears on the selected card alone.
  if (c.selected && c.can_comment) {
    ui.add_space(8);
    ui::FrameStyle composer_frame;
    composer_frame.inner_margin = {kIndent, 0, 0, 0};
    ui.frame(composer_frame, std::nullopt, [&](ui::Ui& u) { reply_composer(u, c); });
  }
  // The right edge is the card's own or 2 short of the header's controls, whichever is further
  // left. An edge at 300 with controls from 252 gives 250. Without controls card_header returns
  // 304, and 300 stands.
  return {{left, top}, {std::min(right_edge, controls - 2), ui.available_rect().min.y}};
}

// A comment without a colour of its own takes the theme's accent.
ui::Color32 accent_of(const inspect::Annotation& a, const ui::Tokens& t) {
  if (!a.color) return t.accent;
  return comments::screen_color(Rgb{(*a.color)[0], (*a.color)[1], (*a.color)[2]});
}

ui::Color32 times(ui::Color32 c, float f) {
  // Alpha is scaled along with the colour channels, so the result is more transparent as well: 200
  // times 0.7 gives 140 in each. `f` has to stay within 0 and 1, or the product may not fit a
  // byte.
  const auto ch = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * f)); };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

void heading(ui::Ui& ui, const ui::Tokens& t, std::string_view text) {
  ui.add_space(6);
  ui.label_in(text, ui::theme::semibold(12.5f), t.text_muted);
}

// The 6 above, kPageHeading and the 2 below are repeated in show() for headings it skips. Change
// both places together, or the list shifts when a heading comes into view.
void page_heading(ui::Ui& ui, const ui::Tokens& t, std::uint64_t page, std::string_view label, std::size_t count) {
  ui.add_space(6);
  constexpr float h = kPageHeading;
  const ui::Rect row = ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), h});
  ui::icons::paint(ui, ui::Rect::from_min_size({row.min.x, row.center().y - 7}, {14, 14}), "chevron-down", 14,
                   t.text_muted);
  const std::string title = i18n::fmt(i18n::t("Page {label}"), {{"label", std::string(label)}});
  const ui::FontId font = ui::theme::semibold(12.5f);
  const ui::Vec2 size = ui.ctx().text_size(font, title);
  const ui::Rect title_rect{{row.min.x + 20, row.center().y - size.y / 2}, {row.min.x + 21 + size.x, row.max.y}};
  ui.child(ui.make_id("page-heading").with(page), title_rect,
           [&](ui::Ui& u) { u.label_in(title, font, t.text_muted); });
  const std::string n = std::to_string(count);
  const ui::Vec2 n_size = ui.ctx().text_size(kSmall, n);
  // Placed by its measured width, so the count ends at the row's right edge however many digits it
  // has.
  ui.child(ui.make_id("page-count").with(page), {{row.max.x - n_size.x - 1, row.center().y - n_size.y / 2}, row.max},
           [&](ui::Ui& u) { u.label_in(n, kSmall, t.text_faint); });
  ui.add_space(2);
}

void empty_state(ui::Ui& ui, const ui::Tokens& t, bool can_comment) {
  ui.add_space(30);
  const float w = std::max(0.0f, ui.available_rect().width());
  const ui::Rect icon = ui.allocate_exact_size({w, 36});
  ui::icons::paint(ui, ui::Rect::from_center_size(icon.center(), {36, 36}), "message-square-text", 36, t.text_faint);
  ui.add_space(8);
  const auto centred = [&](std::string_view text, ui::Color32 colour) {
    const ui::FontId font{"proportional", 13};
    const ui::Vec2 size = ui.ctx().text_size(font, text);
    const ui::Rect row = ui.allocate_exact_size({w, size.y});
    // The text serves as the identity, so the lines centred here must differ from each other.
    ui.child(ui.make_id(text), ui::Rect::from_center_size(row.center(), {size.x + 1, size.y}),
             [&](ui::Ui& u) { u.label_in(text, font, colour); });
  };
  centred(i18n::t("No comments yet."), t.text_muted);
  if (can_comment) centred(i18n::t("Pick a tool in the quick bar, or type above."), t.text_faint);
}

}  // namespace

// Gives nothing for a blank draft or a document without pages; callers take that as a sign to keep
// the draft. The pages check also guards the size() - 1 below, which would wrap around at 0.
std::optional<engine::Edit> quick_note(std::span<const inspect::PageInfo> pages, std::size_t page,
                                       const CommentPrefs& prefs, std::string_view draft) {
  const std::string text = trimmed(draft);
  if (text.empty() || pages.empty()) return std::nullopt;
  // A page past the end falls back to the last one: page 9 of 4 pages uses index 3. The note's
  // page number below is limited in the same way, so that position and page agree.
  const inspect::PageInfo& info = pages[std::min(page, pages.size() - 1)];
  // The place is chosen in view coordinates, 44 in from the width, and converted to the user space
  // that shapes use. A page 612 wide gives x 568 before the conversion.
  const auto [x, y] = info.view_to_user(info.width - 44, 24);
  annot::Shape shape{annot::Shape::Note{annot::NoteIcon::Comment, {x, y}}};
  return comments::new_comment(std::min(page, pages.size() - 1), prefs, comments::CommentTool::Note, std::move(shape),
                               text);
}

void avatar(ui::Ui& ui, ui::Color32 text, bool dark, std::optional<std::string_view> icon,
            std::optional<std::string_view> letters, ui::Color32 icon_colour) {
  const ui::Rect r = ui.allocate_exact_size({kAvatar, kAvatar});
  ui::Painter p = ui.painter();
  p.circle_filled(r.center(), 12, dark ? ui::Color32{85, 85, 85, 255} : ui::Color32{216, 216, 216, 255});
  // Icon and letters are tested separately and would be painted over each other, so callers pass
  // one of them. `text` colours the letters only.
  if (icon) ui::icons::paint(ui, r, *icon, 13, avatar_icon_colour(icon_colour, dark));
  if (letters) {
    const ui::FontId font = ui::theme::semibold(10.5f);
    const ui::Vec2 size = ui.ctx().text_size(font, *letters);
    p.text(r.center() - size * 0.5f, font, *letters, text);
  }
}

// Nothing is queued here. The picked status is handed back as an edit for the caller to queue, and
// frames without a pick return nothing.
std::optional<engine::Edit> status_entries(ui::Ui& menu, const std::string& author, CommentRef at) {
  std::optional<engine::Edit> out;
  for (const StateEntry& s : kStatusMenu) {
    if (menu_entry(menu, i18n::t(s.label))) {
      out = engine::Edit::SetReviewState{author, ref_of(at), s.value};
      menu.close_menu();
    }
  }
  return out;
}

// Sorting and filters are written straight into the view, while the chosen command's identifier is
// returned for the caller to run. It is empty in frames where none was picked.
std::optional<std::string_view> header_controls(ui::Ui& ui, std::span<const inspect::Annotation> annotations,
                                                comments::CommentView& view, bool comments_hidden) {
  std::optional<std::string_view> command;
  ui.horizontal([&](ui::Ui& row) {
    const ui::Response more = ui::icons::button(row, "ellipsis", kHeaderButton, false, i18n::t("More options"));
    row.menu_below(more, [&](ui::Ui& menu) {
      menu.set_max_width(std::max(220.0f, menu.available_rect().width()));
      menu.label_in(i18n::t("Sort by"), ui::theme::semibold(12), std::nullopt);
      static constexpr std::string_view kOrders[] = {"Page", "Author", "Date", "Type", "Colour"};
      for (std::size_t i = 0; i < std::size(kOrders); ++i) {
        // The index is cast to the enum, so kOrders must list the names in the order of
        // CommentSort.
        const auto order = static_cast<CommentSort>(i);
        if (menu.radio(view.sort == order, i18n::t(kOrders[i])).clicked) {
          view.sort = order;
          menu.close_menu();
        }
      }
      menu.separator();
      const std::pair<std::string_view, std::string_view> commands[] = {
          {comments_hidden ? "Show all comments" : "Hide all comments", "comment.hide_all"},
          {"Create PDF comment summary…", "comment.summarize"},
          {"Export all to data file…", "comment.export"},
          {"Import comments…", "comment.import"},
      };
      for (const auto& [label, id] : commands) {
        if (menu_entry(menu, i18n::t(label))) {
          command = id;
          menu.close_menu();
        }
      }
    });
    // Taken before the menu runs, so the button's look and the "Show all" entry agree within a
    // frame, even if a box is ticked in between.
    const bool active = view.filtered();
    const ui::Response filter = ui::icons::button(row, "filter", kHeaderButton, active, i18n::t("Filter comments"));
    row.menu_below(filter, [&](ui::Ui& menu) {
      menu.set_max_width(std::max(200.0f, menu.available_rect().width()));
      // Gathered from all annotations and not from the filtered list. A hidden value thus keeps
      // its row and can be switched on again.
      const FilterValues values = filter_values(annotations);
      // The lists hold what is hidden, so a ticked box means that the key is absent. A type or
      // author that turns up later is therefore shown until someone unticks it.
      const auto check_row = [&](std::vector<std::string>& hidden, std::string_view key, std::string_view label) {
        const bool shown = std::ranges::find(hidden, key) == hidden.end();
        if (menu.checkbox(shown, label).clicked) set_shown(hidden, key, !shown);
      };
      const auto section = [&](std::string_view title, bool first) {
        if (!first) menu.separator();
        menu.label_in(i18n::t(title), ui::theme::semibold(12), std::nullopt);
      };
      section("Type", true);
      for (const std::string& type : values.types) check_row(view.hidden_types, type, i18n::t(type));
      section("Author", false);
      for (const std::string& author : values.authors) {
        // Comments without an author have the empty string as their key; only the label is
        // replaced.
        check_row(view.hidden_authors, author, author.empty() ? i18n::t("Unknown author") : std::string_view(author));
      }
      section("Status", false);
      for (const std::string_view s : {"None", "Accepted", "Rejected", "Cancelled", "Completed"}) {
        check_row(view.hidden_statuses, s, i18n::t(s));
      }
      section("Colour", false);
      for (const auto& [key, colour] : values.colours) {
        const std::string label = colour_label(key, colour);
        // A label that begins with '#' is shown as it stands; others are looked up for
        // translation.
        const std::string_view shown = label.starts_with('#') ? std::string_view(label) : i18n::t(label);
        menu.horizontal([&](ui::Ui& row) {
          // check_row would add its box to the menu instead of this row, next to the colour
          // sample, so its steps are repeated here.
          const bool on = std::ranges::find(view.hidden_colours, key) == view.hidden_colours.end();
          if (row.checkbox(on, shown).clicked) set_shown(view.hidden_colours, key, !on);
          if (colour) {
            const ui::Rect sw = row.allocate_exact_size({12, 12});
            // Truncated, as the colour key is.
            const auto truncate = [](double v) {
              // NaN is handled apart because clamp would let it through, and its conversion to a
              // byte is undefined. 0.5 becomes 127, where rounding would give 128.
              return static_cast<std::uint8_t>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0) * 255);
            };
            const ui::Color32 c{truncate((*colour)[0]), truncate((*colour)[1]), truncate((*colour)[2]), 255};
            row.painter().rect_filled(sw, ui::CornerRadius::same(2), c);
          }
        });
      }
      section("Checkmark", false);
      check_row(view.hidden_checks, "Checked", i18n::t("Checked"));
      check_row(view.hidden_checks, "Unchecked", i18n::t("Unchecked"));
      if (active) {
        menu.add_space(4);
        if (menu.button(i18n::t("Show all")).clicked) {
          // Clears the five filters but not the search text, which can still narrow the list.
          for (auto* list : {&view.hidden_types, &view.hidden_authors, &view.hidden_statuses, &view.hidden_colours,
                             &view.hidden_checks}) {
            list->clear();
          }
        }
      }
    });
  });
  return command;
}

// Lays out one frame of the panel. `navigation` is set when a card is clicked and `scroll_after`
// when a selected card has to be revealed; otherwise both are left alone.
void show(ui::Ui& ui, const ui::ScrollViewFrame& area, ui::Vec2& scroll_after, const ui::Tokens& t,
          const inspect::DocInfo& overview, DocView& view, const CommentPrefs& prefs, bool can_comment,
          std::optional<ShowAt>& navigation) {
  comments::CommentView& cv = view.comments;
  const std::span<const inspect::Annotation> all = overview.annotations;

  if (cv.search) {
    const ui::Response r = ui.text_field(*cv.search, i18n::t("Search comments"), cv.focus_search);
    // The request stands until the field reports the focus, so it is repeated in the next frame if
    // need be.
    if (r.has_focus) cv.focus_search = false;
    ui.add_space(6);
  }
  if (can_comment) {
    ui::FrameStyle box;
    box.inner_margin = {8, 8, 6, 6};
    ui.frame(box, std::nullopt, [&](ui::Ui& u) {
      const ui::Response r = u.text_field(cv.draft, i18n::t("Add a comment"));
      // Leaves only this frame's callback; the list below is still drawn.
      if (!r.lost_focus || !enter_pressed(u.ctx().input())) return;
      // The draft is cleared only once a note was made from it, so a refused one stays in the
      // field.
      if (auto note = quick_note(overview.pages, view.page, prefs, cv.draft)) {
        view.queued_edits.push_back(std::move(*note));
        cv.draft.clear();
      }
    });
    ui.add_space(8);
  }
  if (all.empty()) {
    empty_state(ui, t, can_comment);
    return;
  }
  const Replies replies(all);
  const std::vector<std::size_t> list = listed(all, replies, cv);
  if (list.empty()) {
    ui.label_in(i18n::t("No comments match."), kBody, t.text_muted);
    return;
  }
  std::unordered_map<std::uint64_t, std::size_t> per_page;
  if (cv.sort == CommentSort::Page) {
    // Replies add 0, as they appear inside their parent's card. Comments hidden by a filter do
    // count, so a heading may say 5 above two cards.
    for (const inspect::Annotation& a : all) per_page[a.page] += a.in_reply_to ? 0 : 1;
  }
  // An area from 100 to 700 on the screen becomes -200 to 1000.
  const ui::Rect visible = area.screen.expand2({0, kDrawMargin});
  std::optional<std::uint64_t> last_page;
  std::optional<std::string> last_group;
  for (const std::size_t i : list) {
    const inspect::Annotation& a = all[i];
    const CommentRef at{static_cast<std::size_t>(a.page), static_cast<std::size_t>(a.index)};
    // Headings far outside the visible part only take their room.
    const float here = ui.available_rect().min.y;
    // With those limits a heading at -250 is drawn, because -250 + 60 reaches past -200, and one
    // at -270 is not.
    const bool shown = here <= visible.max.y && here + kHeadingRoom >= visible.min.y;
    if (cv.sort == CommentSort::Page) {
      // last_page is empty at first and then differs from any page, so the first card gets a
      // heading too. The list must come grouped by page, or headings would repeat.
      if (last_page != a.page && !shown) {
        ui.add_space(6);
        ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), kPageHeading});
        ui.add_space(2);
      } else if (last_page != a.page) {
        const std::string label =
            a.page < overview.pages.size() ? overview.pages[a.page].label : std::to_string(a.page + 1);
        page_heading(ui, t, a.page, label, per_page[a.page]);
      }
      last_page = a.page;
    } else if (auto key = group_key(a, cv.sort)) {
      // An author's name is data and is shown as it is; other keys, including the one for a
      // missing author, are translated. These headings are drawn even far outside the visible
      // part.
      if (last_group != key) heading(ui, t, cv.sort == CommentSort::Author && a.author ? *key : i18n::t(*key));
      last_group = std::move(key);
    }

    const ui::Id card_id = place_id("card", at);
    const bool selected = cv.selected == at;
    const float top = ui.available_rect().min.y;
    const float width = std::max(0.0f, ui.available_rect().width());
    const std::optional<float> known = ui.ctx().data_get<float>(card_id.with("height"));
    // A card to be revealed is drawn however far away it is, because its real rectangle is needed
    // to work out the scroll position.
    const bool reveal = selected && cv.scroll_to_selected;
    // A card never drawn yet counts as one of a short text until it is.
    const float height_guess = known.value_or(kCardGuess);
    // With limits of -200 and 1000, a card at 1010 is skipped, and so is one at -290 with a height
    // of 80, which ends at -210. One at -270 is drawn.
    if (!reveal && (top > visible.max.y || top + height_guess < visible.min.y)) {
      // The skipped card takes its whole height, so the cards below and the scroll length stay in
      // place. The stored height is not touched.
      ui.allocate_exact_size({width, height_guess});
      continue;
    }

    // Worked out after the skip, so cards out of view cost no thread lookup.
    const Thread thread = thread_of(all, replies.of(a));
    const Card card{t, a, at, accent_of(a, t), selected, can_comment, thread, prefs, cv, view.queued_edits};
    ui::FrameStyle frame;
    frame.inner_margin = {10, 8, 10, 10};
    frame.corner_radius = ui::CornerRadius::same(6);
    if (selected) frame.fill = times(t.surface, 0.7f);
    ui::Rect clickable;
    ui::Rect r;
    // Each card's frame under an identity of its own.
    scoped(ui, card_id.with("frame"), 0, [&](ui::Ui& outer) {
      // `r` and `clickable` are filled from inside the callbacks and hold real values only after
      // the outer scoped() has returned.
      r = outer.frame(frame, std::nullopt, [&](ui::Ui& u) {
        scoped(u, card_id.with("body"), 0, [&](ui::Ui& body) { clickable = card_body(body, card); });
      });
    });
    // Painted after the frame, so the bar lies on top of the selection's fill.
    ui::Painter p = ui.painter();
    if (selected) {
      p.rect_filled({r.min, {r.min.x + 4, r.max.y}}, ui::CornerRadius{6, 0, 6, 0}, kSelectionBar);
      if (reveal) {
        // Cleared once the card has been drawn, which leaves the user free to scroll away
        // afterwards. While a filter hides the selected card, the request stays pending.
        cv.scroll_to_selected = false;
        // The distance between the two centres: a card centred at 900 in an area centred at 400
        // gives 500.
        scroll_after.y = r.center().y - area.screen.center().y;
      }
    }
    p.line({r.min.x + 10, r.max.y + 2}, {r.max.x - 10, r.max.y + 2}, 1, t.divider);
    ui.add_space(5);
    // Measured from the card's top to below the divider's gap, so the stored value replaces
    // everything a drawn card takes up.
    const float height = ui.available_rect().min.y - top;
    ui.ctx().data_insert(card_id.with("height"), height);

    const ui::Rect hit{r.min, {std::min(r.max.x, clickable.max.x + 8), r.max.y}};
    // The bare card_id belongs to the click; frame, body and height use identifiers derived from
    // it, so they do not collide.
    const ui::Response click = ui.interact(hit, card_id, ui::Sense::clickable());
    const std::string tip =
        i18n::fmt(i18n::t("{kind} — click to show it on the page"), {{"kind", std::string(i18n::t(kind_label(a)))}});
    ui.hover_text(click, tip);
    comments::record_clickable(ui, click, ui::Role::Button, tip, selected);
    if (click.clicked) {
      cv.selected = at;
      // All cards share one reply draft, so it is emptied here, or text typed for one comment
      // could be posted under another.
      cv.reply_draft.clear();
      navigation = ShowAt{at.page, {a.rect.x0, a.rect.y0, a.rect.x1, a.rect.y1}};
      // A double click selects and navigates like a single one and then also opens the text for
      // editing, if comments are allowed.
      if (click.double_clicked && can_comment) {
        cv.editing = at;
        cv.edit_text = a.contents.value_or("");
      }
    }
    ui.context_menu(click, [&](ui::Ui& menu) { card_menu(menu, card); });
  }
}

}  // namespace tavrel::desktop::comments_panel
