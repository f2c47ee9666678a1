/*
 * Handles text boxes and pictures added to pages: drafting text, finding and selecting items,
 * dragging, turning and flipping. An item is named by its page and its place among the added items
 * of that page, so lookups and counts must skip the same records. Typed text lives in a draft
 * until finish turns it into an add, update or delete edit. A pending-typing source follows that
 * draft, so saving or closing can commit it too; follow_typing must run each frame to keep the two
 * in step. Geometry functions return new values and leave applying them to the caller.
 */
#include "page_edit/added/added_content.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "canvas/view/doc_view.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop::content_ui {

namespace i18n = ui::i18n;

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool blank(std::string_view text) { return std::ranges::all_of(text, space); }

// The look the check sees: the trimmed text in the draft's box and look.
added::TextBox checked_look(const TextDraft& draft) {
  added::TextBox box = draft.look;
  // Trimmed as finish does, so the check judges the text that would be stored, and trailing spaces
  // do not call for a new check.
  box.text = std::string(trimmed(draft.text));
  box.rect = draft.rect;
  return box;
}

const added::Added* nth_on_page(std::span<const engine::LibraryRecord> items, engine::ItemRef ref) {
  std::size_t seen = 0;
  for (const engine::LibraryRecord& record : items) {
    const auto* a = std::any_cast<added::Added>(&record);
    if (a == nullptr || a->page != ref.page) continue;
    // The index counts matching records alone: if the page's added items sit at records 1 and 4,
    // index 1 means record 4.
    if (seen++ == ref.index) return a;
  }
  return nullptr;
}

double finite(float v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

UndrawableCheck library_check() {
  return [](const added::TextBox& box) { return added::first_undrawable(box); };
}

bool ContentView::hold_blocked(const UndrawableCheck& check) {
  // True tells the caller to keep the draft open, with focus asked back so the user can correct
  // the text. No draft means nothing to hold.
  if (!draft || !undrawable(*draft, memo, check)) return false;
  draft->want_focus = true;
  return true;
}

std::vector<std::pair<std::size_t, const added::Added*>> on_page(std::span<const engine::LibraryRecord> items,
                                                                 std::size_t page) {
  std::vector<std::pair<std::size_t, const added::Added*>> out;
  for (const engine::LibraryRecord& record : items) {
    const auto* a = std::any_cast<added::Added>(&record);
    // The size before insertion is the item's index on the page, the same number nth_on_page
    // expects.
    if (a != nullptr && a->page == page) out.emplace_back(out.size(), a);
  }
  return out;
}

std::size_t count_on_page(std::span<const engine::LibraryRecord> items, std::size_t page) {
  return static_cast<std::size_t>(std::ranges::count_if(items, [&](const engine::LibraryRecord& record) {
    const auto* a = std::any_cast<added::Added>(&record);
    return a != nullptr && a->page == page;
  }));
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // Leading white space stays, as it may be wanted indentation. The result points into the
  // caller's text and must not outlive it.
  return text;
}

// Remembers one answer for the last look, so an unchanged draft is not checked again. Text, box
// and style all belong to the key, and an answer of none is remembered too. The check itself is
// not in the key, so a memo should stay with one check.
std::optional<char32_t> undrawable(const TextDraft& draft, UndrawableMemo& memo, const UndrawableCheck& check) {
  added::TextBox look = checked_look(draft);
  if (memo.look && *memo.look == look) return memo.answer;
  memo.answer = check ? check(look) : std::nullopt;
  memo.look = std::move(look);
  return memo.answer;
}

std::string undrawable_message(char32_t c) {
  std::string shown;
  platform::append_utf8(shown, c);
  return i18n::fmt(i18n::t("The standard fonts can't draw “{c}” ({code}). Only Western European characters can be "
                           "added as text for now."),
                   {{"c", shown}, {"code", fmt::format("U+{:04X}", static_cast<std::uint32_t>(c))}});
}

TextDraft new_draft(const added::TextBox& defaults, std::size_t page, UserPoint at) {
  TextDraft d;
  d.look = defaults;
  d.look.text.clear();
  d.look.rect = {};
  d.page = page;
  const double size = std::isfinite(defaults.size) ? defaults.size : 12;
  // The point is the box's top left corner, with y growing upwards. At size 12 and point (100,
  // 700) the box is {100, 685.6, 300, 700}: one line of 14.4 high and 200 wide.
  d.rect = {at[0], at[1] - 1.2 * size, at[0] + 200, at[1]};
  d.want_focus = true;
  return d;
}

TextDraft open_draft(const added::TextBox& box, engine::ItemRef item) {
  TextDraft d;
  d.existing = item.index;
  d.text = box.text;
  d.look = box;
  // While a draft is open its text is kept in d.text alone; checked_look puts it back for the
  // check.
  d.look.text.clear();
  d.page = item.page;
  d.rect = box.rect;
  d.want_focus = true;
  return d;
}

// Gives no edit when there is nothing to do: a new draft left blank, unchanged text, or an item
// that is gone or is not text.
std::optional<engine::Edit> finish(const TextDraft& draft, std::span<const engine::LibraryRecord> items,
                                   ContentView& content) {
  const std::string_view t = trimmed(draft.text);
  if (!draft.existing) {
    if (blank(t)) return std::nullopt;
    // The count before the edit is the index the new item will have; upkeep selects it once it
    // exists.
    content.select_next = engine::ItemRef{draft.page, count_on_page(items, draft.page)};
    added::TextBox box = draft.look;
    box.text = std::string(t);
    box.rect = draft.rect;
    return engine::Edit(engine::Edit::AddText{added::Content{std::move(box)}, draft.page});
  }
  const engine::ItemRef ref{draft.page, *draft.existing};
  // Emptying an existing box deletes it instead of leaving one that shows nothing.
  if (blank(t)) return engine::Edit(engine::Edit::DeleteContent{ref});
  const added::Added* item = nth_on_page(items, ref);
  const added::TextBox* box = item != nullptr ? item->content.text() : nullptr;
  if (box == nullptr || box->text == t) return std::nullopt;
  // Starts from the stored box, so a changed text keeps the item's present place and look,
  // whatever the draft holds.
  added::TextBox changed = *box;
  changed.text = std::string(t);
  return engine::Edit(engine::Edit::UpdateContent{added::Content{std::move(changed)}, ref});
}

void upkeep(std::optional<engine::ItemRef>& selected, ContentView& content,
            std::span<const engine::LibraryRecord> items) {
  // The wish is taken out whether or not it can be met, so it is tried once. If the item is not
  // there, the old selection stands and must pass the check below.
  if (auto next = std::exchange(content.select_next, std::nullopt)) {
    if (nth_on_page(items, *next) != nullptr) selected = *next;
  }
  if (selected && nth_on_page(items, *selected) == nullptr) selected.reset();
}

std::optional<std::size_t> item_at(std::span<const ui::Rect> screen, ui::Vec2 at) {
  // Goes backwards so that, where items overlap, the later one wins. The reach around each box
  // makes thin items easier to hit.
  for (std::size_t i = screen.size(); i-- > 0;) {
    if (screen[i].expand2({kItemReach, kItemReach}).contains(at)) return i;
  }
  return std::nullopt;
}

std::optional<Corner> corner_at(const ui::Rect& r, ui::Vec2 at) {
  // Each corner is paired with its left and top flags; screen y grows downwards, so min.y is the
  // top. In a box so small that several corners are in reach, the first in this order wins.
  const std::pair<ui::Vec2, Corner> corners[] = {{{r.min.x, r.min.y}, {true, true}},
                                                 {{r.max.x, r.min.y}, {false, true}},
                                                 {{r.min.x, r.max.y}, {true, false}},
                                                 {{r.max.x, r.max.y}, {false, false}}};
  for (const auto& [point, corner] : corners) {
    const ui::Vec2 d = at - point;
    if (std::hypot(d.x, d.y) <= kCornerReach) return corner;
  }
  return std::nullopt;
}

ui::Rect dragged(const ui::Rect& r, const std::optional<Corner>& corner, ui::Vec2 by, bool picture) {
  if (!corner) return {r.min + by, r.max + by};
  // Outward movement counts as growth on whichever side is held: pulling a left corner 10 to the
  // left gives dx = 10.
  const float dx = corner->left ? -by.x : by.x;
  const float dy = corner->top ? -by.y : by.y;
  float grow_x = dx;
  float grow_y = dy;
  const float w = r.width();
  const float h = r.height();
  if (picture && w > 0 && h > 0) {
    const float sx = (w + dx) / w;
    const float sy = (h + dy) / h;
    // Pictures keep their proportions by following the larger scale. A 100 by 50 picture pulled 20
    // to the right has scales 1.2 and 1, so it grows by 20 and 10.
    float s = std::isnan(sy) ? sx : std::max(sx, sy);
    // Written as a negation so that NaN is caught as well. The floor of 5% keeps a picture from
    // vanishing or turning inside out.
    if (!(s >= 0.05f)) s = 0.05f;
    grow_x = w * s - w;
    grow_y = h * s - h;
  }
  float x0 = r.min.x;
  float y0 = r.min.y;
  float x1 = r.max.x;
  float y1 = r.max.y;
  if (corner->left) {
    x0 -= grow_x;
  } else {
    x1 += grow_x;
  }
  if (corner->top) {
    y0 -= grow_y;
  } else {
    y1 += grow_y;
  }
  // A text box's corner may be pulled past the opposite one; sorting the edges keeps min below
  // max.
  return {{std::min(x0, x1), std::min(y0, y1)}, {std::max(x0, x1), std::max(y0, y1)}};
}

std::optional<engine::Edit> drag_edit(const added::Added& item, engine::ItemRef ref, const ui::Rect& before,
                                      ui::Vec2 by, const std::optional<Corner>& corner, const PageXform& xform,
                                      std::span<const engine::PageInfo> pages) {
  // Small travel counts as a click, not a drag. Non-finite movement is taken as zero here, since a
  // comparison with NaN would be false and let it through.
  if (ref.page >= pages.size() || std::hypot(finite(by.x), finite(by.y)) < kLeastTravel) return std::nullopt;
  const bool picture = item.content.image() != nullptr;
  const ui::Rect after = dragged(before, corner, by, picture);
  const UserPoint a = shown::to_shown(xform, pages, ref.page, after.min);
  const UserPoint b = shown::to_shown(xform, pages, ref.page, after.max);
  // The page's y axis and rotation may swap the corners, so the edges are sorted after conversion.
  added::Rect4 rect{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
  if (!corner && !picture) {
    // Rounding through the screen must not change a moved box's height.
    const added::Rect4& old = item.content.rect();
    const double height = std::abs(old[3] - old[1]);
    // The top edge stays where the move put it and the bottom is set from the stored height.
    rect[1] = rect[3] - height;
  }
  if (!std::ranges::all_of(rect, [](double v) { return std::isfinite(v); })) return std::nullopt;
  return engine::Edit(engine::Edit::UpdateContent{item.content.with_rect(rect), ref});
}

added::Picture turned(const added::Picture& picture, bool counterclockwise) {
  added::Picture out = picture;
  // Adding 3 modulo 4 is one turn back without a negative number: clockwise from 0 gives 3.
  out.quarter_turns = static_cast<std::uint8_t>((picture.quarter_turns + (counterclockwise ? 1 : 3)) % 4);
  const added::Rect4& r = picture.rect;
  const double cx = (r[0] + r[2]) / 2;
  const double cy = (r[1] + r[3]) / 2;
  const double half_w = std::abs(r[2] - r[0]) / 2;
  const double half_h = std::abs(r[3] - r[1]) / 2;
  // Width and height change places around the same centre: {0, 0, 100, 40} becomes {30, -30, 70,
  // 70}.
  out.rect = {cx - half_h, cy - half_w, cx + half_h, cy + half_w};
  return out;
}

added::Picture flipped(const added::Picture& picture, bool horizontal) {
  added::Picture out = picture;
  // The flips act on the image before its turns: after an odd number of
  // turns its own axes lie across the box's.
  if (horizontal == (picture.quarter_turns % 2 == 0)) {
    out.flip_h = !out.flip_h;
  } else {
    // For example, a horizontal flip of a picture turned once toggles the vertical flag, because
    // the image's own vertical axis then runs across the box.
    out.flip_v = !out.flip_v;
  }
  return out;
}

namespace {

// The draft as pending typing: it mirrors the view's draft each frame and,
// when saving or closing, takes it out of the view to commit it; a commit
// refused or not reached gives it back on the next frame.
class DraftTyping final : public PendingTyping {
 public:
  bool follow(DocView& view) {
    if (finished_) return false;
    ContentView& content = view.content;
    if (content.draft) {
      // Copied each frame, so holds_work can answer without the view.
      held_ = content.draft;
      taken_ = false;
      return true;
    }
    // The draft was taken for a commit that did not settle, so it goes back and the user can go on
    // typing.
    if (taken_ && held_) {
      content.draft = std::move(held_);
      held_.reset();
      taken_ = false;
      return true;
    }
    // The draft left the view by another way, so this source is done; a later draft gets a new
    // one.
    finished_ = true;
    return false;
  }

  bool holds_work(const engine::Document&) const override {
    return !finished_ && held_ && !blank(trimmed(held_->text));
  }

  // Must come before take_edit, which gives nothing until the draft has been taken here.
  // Undrawable text stays in the view and its message is returned.
  std::optional<std::string> refusal(DocView& view) override {
    ContentView& content = view.content;
    if (!content.draft) return std::nullopt;
    if (auto c = undrawable(*content.draft, content.memo)) {
      content.draft->want_focus = true;
      return undrawable_message(*c);
    }
    held_ = std::move(content.draft);
    // Moving from an optional leaves it engaged, so it must be reset for the view to count as
    // having no draft.
    content.draft.reset();
    taken_ = true;
    return std::nullopt;
  }

  std::optional<engine::Edit> take_edit(const engine::Document& doc, std::string_view) override {
    if (!taken_) return std::nullopt;
    // Catches the selection wish finish may write, so this commit does not change what the view
    // selects.
    ContentView scratch;
    std::optional<engine::Edit> edit = held_ ? finish(*held_, doc.added, scratch) : std::nullopt;
    // With nothing to commit the source ends at once. Otherwise held_ is kept until settle, so a
    // refused edit does not lose the text.
    if (!edit) {
      held_.reset();
      finished_ = true;
    }
    return edit;
  }

  void settle(bool accepted) override {
    // After a refusal held_ and taken_ stay as they are, which is what makes the next follow
    // return the draft.
    if (!accepted) return;
    held_.reset();
    finished_ = true;
  }

  bool finished() const override { return finished_; }

 private:
  // A copy of the view's draft while taken_ is false; once taken_ is true, it is the draft itself,
  // to be committed or given back.
  std::optional<TextDraft> held_;
  bool taken_ = false;
  bool finished_ = false;
};

}  // namespace

void follow_typing(DocView& view) {
  DraftTyping* mine = nullptr;
  for (const auto& source : view.typing) {
    if (auto* s = dynamic_cast<DraftTyping*>(source.get())) mine = s;
  }
  ContentView& content = view.content;
  if (mine == nullptr && content.draft) {
    auto made = std::make_unique<DraftTyping>();
    // The list owns the source; this pointer stays good when the list grows, since the object
    // itself does not move.
    mine = made.get();
    view.typing.push_back(std::move(made));
  }
  if (mine != nullptr && !mine->follow(view)) {
    // Removed by identity, so typing sources of other kinds keep their place in the list.
    std::erase_if(view.typing, [&](const auto& s) { return s.get() == mine; });
  }
  // Typed text not yet added keeps the group selection waiting and counts
  // as unsaved work.
  const bool typed = content.draft && !blank(trimmed(content.draft->text));
  const bool marked = view.pending_edit && view.pending_edit->kind == PendingEdit::Kind::AddedText;
  // An edit already pending is not replaced, and the line below clears the mark only if it is of
  // this kind.
  if (typed && !view.pending_edit) view.pending_edit = PendingEdit{PendingEdit::Kind::AddedText};
  if (!typed && marked) view.pending_edit.reset();
  // The canvas's keys leave an item being reopened alone: the view is told
  // when that changes.
  const std::optional<engine::ItemRef> editing =
      content.draft && content.draft->existing
          ? std::optional<engine::ItemRef>(engine::ItemRef{content.draft->page, *content.draft->existing})
          : std::nullopt;
  // Compared with what was last told, so between changes the view's own value is left alone.
  if (editing != content.told_editing) {
    view.content_edit = editing;
    content.told_editing = editing;
  }
}

}  // namespace tavrel::desktop::content_ui
