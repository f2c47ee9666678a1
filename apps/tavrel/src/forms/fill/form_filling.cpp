// Form filling on the page: the click on a field and the cursor over it.
#include "forms/fill/form_filling.h"

#include <algorithm>

#include "comments/panel/comment_view.h"
#include "comments/tools/comment_steps.h"
#include "comments/tools/page_geometry.h"
#include "forms/fill/fill_overlay.h"
#include "forms/fill/form_view.h"

namespace tavrel::desktop::canvas {
namespace {

using engine::FieldKind;
using engine::FormField;

// Bit position 15 of the PDF field flags. Only radio_click reads it: with the bit set, a click on
// the button that is already chosen changes nothing.
constexpr std::uint32_t kNoToggleToOff = 1u << 14;

// Whether comment handling keeps the pointer: a move or resize of a
// comment on this page, a handle of its selected comment, or a comment
// under the pointer that is not a text markup.
bool comments_take(const ui::InputState& in, PageStepCx& cx) {
  // The tests run from the strongest claim to the weakest: a gesture in progress, then a handle of
  // the selected comment, then the comment under the pointer. form_filling_step calls this before
  // it looks for a field, so a comment lying over a field wins both the cursor and the click.
  const DocView& view = *cx.pass.view;
  // This comes before the position is tested, so a running move or resize keeps the pointer even
  // when it has left the page rectangle. A Draw gesture makes no such claim.
  if (view.comment_gesture && view.comment_gesture->page == cx.page &&
      view.comment_gesture->kind != CommentGesture::Kind::Draw) {
    return true;
  }
  const bool down = in.button_down(ui::PointerButton::Primary) || in.button_down(ui::PointerButton::Secondary) ||
                    in.button_down(ui::PointerButton::Middle);
  // While a button is held, the place where the press began decides, not where the pointer is now.
  // A press at x 100 on a field that has since moved to x 140 over a comment is still judged at x
  // 100, so the owner does not change in the middle of a drag.
  const std::optional<ui::Vec2> at = down && in.press_origin ? in.press_origin : in.pointer_pos;
  if (!at || !cx.xform.rect.contains(*at)) return false;
  const comments::PageCx pc = comment_page_cx(cx);
  // A handle counts only if a press on it could resize: comments are shown, the selection is on
  // this page, the comment still resolves to a resizable one and annotating is permitted.
  if (view.comments->selected && view.comments->selected->page == cx.page && !pc.hide_comments) {
    const inspect::Annotation* selected = pc.comment_at(view.comments->selected->index);
    if (selected != nullptr && !comments::is_text_markup(*selected) && comments::resizable(*selected) &&
        cx.pass.permissions.may_annotate && comments::handle_at(pc, *selected, *at)) {
      return true;
    }
  }
  // Text markups let the pointer through, so a field under highlighted text can still be filled.
  const inspect::Annotation* hit = pc.hit(*at);
  return hit != nullptr && !comments::is_text_markup(*hit);
}

// The "Fill in" value of a click on a radio widget; none when nothing
// changes.
std::optional<engine::FieldValue> radio_click(const FormField& field, const engine::FormWidget& widget) {
  using Choice = engine::FieldValue::Choice;
  // The outer optional says whether there is anything to queue, the inner one which state is
  // chosen. For a widget with on state "B": a stored "A" gives Choice "B", a stored "B" gives an
  // empty Choice that clears the group, and a stored "B" with kNoToggleToOff gives no value at
  // all.
  const bool has_value = !field.values.empty();
  // A widget without an on state has nothing to choose, so a click on it can only clear a value
  // that is there.
  if (!widget.on_state) {
    if (!has_value) return std::nullopt;
    return engine::FieldValue{Choice{std::nullopt}};
  }
  if (has_value && field.values.front() == *widget.on_state) {
    if ((field.flags & kNoToggleToOff) != 0) return std::nullopt;
    return engine::FieldValue{Choice{std::nullopt}};
  }
  return engine::FieldValue{Choice{*widget.on_state}};
}

}  // namespace

// Scans the fields in list order and stops at the first match, so of two overlapping widgets the
// one with the lower index gets the click. The returned indexes, like those passed to `looks`, are
// good only for this same `fields` list.
std::optional<FieldHit> field_at(std::span<const FormField> fields, const forms_ui::FieldLooks& looks, std::size_t page,
                                 const PageXform& xform, std::span<const engine::PageInfo> pages, ui::Vec2 point) {
  for (std::size_t f = 0; f < fields.size(); ++f) {
    for (std::size_t w = 0; w < fields[f].widgets.size(); ++w) {
      const engine::FormWidget& widget = fields[f].widgets[w];
      // When the looks are unknown, is_hidden answers false and the widget counts as shown.
      if (widget.page != page || looks.is_hidden(f, w)) continue;
      const ui::Rect r = xform.user_rect(pages, page,
                                         {static_cast<float>(widget.rect[0]), static_cast<float>(widget.rect[1]),
                                          static_cast<float>(widget.rect[2]), static_cast<float>(widget.rect[3])});
      if (point.x >= r.min.x && point.x <= r.max.x && point.y >= r.min.y && point.y <= r.max.y) {
        return FieldHit{f, w};
      }
    }
  }
  return std::nullopt;
}

// The order of the tests matters and follows form_filling_step: a missing permission overrules
// everything, and signature fields are handled before the read-only test because a click on a
// read-only one is still accepted.
ui::CursorIcon field_cursor(const FormField& field, bool may_fill) {
  const bool read_only = (field.flags & forms_ui::kReadOnly) != 0;
  if (!may_fill) return ui::CursorIcon::NotAllowed;
  if (field.kind == FieldKind::Signature) return ui::CursorIcon::PointingHand;
  if (read_only) return ui::CursorIcon::NotAllowed;
  if (field.kind == FieldKind::Text) return ui::CursorIcon::Text;
  if (field.kind == FieldKind::PushButton && !field.button_action.has_value()) return ui::CursorIcon::NotAllowed;
  if (field.kind == FieldKind::Unknown) return ui::CursorIcon::NotAllowed;
  return ui::CursorIcon::PointingHand;
}

// Bails out while another mode, tool or step owns the pointer, then finds the field, sets the
// cursor and acts on a click. Value changes are queued as edits, and the rest is left as state in
// the view, so the document is never changed here.
bool form_filling_step(ui::Ui& ui, PageStepCx& cx) {
  PagePass& pass = cx.pass;
  if (pass.form_prep_active || pass.hide_comments || pass.input_blocked || cx.taken) return false;
  if (pass.tool.kind != CanvasTool::Kind::Select) return false;
  ui::Context& ctx = ui.ctx();
  const ui::InputState& in = ctx.input();
  if (comments_take(in, cx)) return false;
  if (!in.pointer_pos || !cx.xform.rect.contains(*in.pointer_pos)) return false;
  const auto hit = field_at(pass.fields, pass.view->form_view->looks, cx.page, cx.xform, pass.pages, *in.pointer_pos);
  if (!hit) return false;
  const FormField& field = pass.fields[hit->field];
  const bool may_fill = pass.permissions.may_fill;
  ctx.set_cursor_icon(field_cursor(field, may_fill));
  // Hovering sets the cursor but does not take the pointer; a button held down on the page over a
  // field does, before the click is complete.
  if (!cx.response.clicked) return cx.response.is_pointer_button_down_on;

  DocView& view = *pass.view;
  forms_ui::FormView& form = view.form_view;
  using Reason = forms_ui::BlockedField::Reason;
  if (!may_fill) {
    form.blocked_field = forms_ui::BlockedField{Reason::NotAllowed, {}};
    return true;
  }
  const bool read_only = (field.flags & forms_ui::kReadOnly) != 0;
  // Signature fields pass even when read-only, in step with the hand that field_cursor shows for
  // them.
  if (read_only && field.kind != FieldKind::Signature) {
    form.blocked_field = forms_ui::BlockedField{Reason::ReadOnly, field.name};
    return true;
  }
  const auto drop_focus = [&] {
    form.focus.reset();
    form.typing = false;
  };
  switch (field.kind) {
    case FieldKind::Text:
    case FieldKind::Combo:
    case FieldKind::List: {
      // A click in the widget already being edited must keep its draft; opening the focus again
      // would put the stored value back over what was typed.
      if (form.focus && form.focus->field == field.name && form.focus->widget == hit->widget) return true;
      // commit has to run before open_focus, since it empties the focus it reads. With "42" typed
      // in field A and a click on B, A's edit is queued, A's focus becomes the one to restore, and
      // B is then opened.
      forms_ui::commit(form, pass.fields, view.queued_edits);
      form.focus = forms_ui::open_focus(field, hit->widget);
      form.typing = true;
      return true;
    }
    case FieldKind::CheckBox:
      drop_focus();
      // An empty value list means unchecked, so the test gives the opposite of the present state:
      // no value queues Check true, any stored value queues Check false.
      view.queued_edits.push_back(
          engine::Edit::FillField{field.name, engine::FieldValue{engine::FieldValue::Check{field.values.empty()}}});
      return true;
    case FieldKind::Radio:
      drop_focus();
      // When radio_click finds nothing to change, no edit is queued, but the click still counts as
      // taken.
      if (auto value = radio_click(field, field.widgets[hit->widget])) {
        view.queued_edits.push_back(engine::Edit::FillField{field.name, std::move(*value)});
      }
      return true;
    case FieldKind::PushButton:
      if (field.button_action) {
        // The pointer form of any_cast gives null for an action of another type instead of
        // throwing; such a button then gets the same NoAction notice as one without an action.
        if (const auto* action = std::any_cast<forms::af::ButtonAction>(&*field.button_action)) {
          form.button_press = forms_ui::ButtonPress{field.name, *action};
          return true;
        }
      }
      form.blocked_field = forms_ui::BlockedField{Reason::NoAction, field.name};
      return true;
    case FieldKind::Signature: view.sign_field = field.name; return true;
    // A field of a kind nobody could name takes no value: the click only
    // leaves the field being typed in.
    case FieldKind::Unknown:
      forms_ui::commit(form, pass.fields, view.queued_edits);
      drop_focus();
      return true;
  }
  return true;
}

}  // namespace tavrel::desktop::canvas
