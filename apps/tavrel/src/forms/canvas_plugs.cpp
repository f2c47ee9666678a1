#include "forms/canvas_plugs.h"

#include <utility>

#include "canvas/area/requests.h"
#include "forms/fill/fill_overlay.h"
#include "forms/fill/form_view.h"
#include "forms/prepare/prepare.h"

namespace tavrel::desktop::forms_ui {

void form_frame_step(ui::Ui&, canvas::AreaCx& cx) {
  cx.view.form_view->looks.refresh(cx.doc);
  if (cx.pass.form_prep_active) prepare::begin_frame(cx.view.prepare, cx.pass.fields);
}

void field_editor_step(ui::Ui& ui, canvas::AreaCx& cx) {
  DocView& view = cx.view;
  if (!cx.pass.form_prep_active) {
    overlay(ui.ctx(), view, cx.doc, cx.session.today());
  } else if (view.form_view->focus) {
    commit(view.form_view, cx.pass.fields, view.queued_edits);
  }
}

void form_keys(canvas::KeyCx& cx) {
  if (!cx.flags.form_prep_active) return;
  DocView& view = cx.view;
  prepare::PrepareView& fields = view.prepare;
  if (fields.marquee_base && cx.in.key_pressed(ui::Key::Escape)) {
    // The marquee alone is cancelled: no later key looks at this Escape.
    cx.in.consume_key_any(ui::Key::Escape);
    cx.escape = false;
    prepare::cancel_marquee(fields);
  } else if (fields.primary) {
    if (cx.del) {
      if (auto edit = prepare::delete_selected(fields)) view.queued_edits.push_back(std::move(*edit));
    } else if (cx.escape) {
      fields.clear();
    }
  }
}

void field_properties(canvas::FrameEndCx& cx) {
  if (!std::exchange(cx.slots.field_props_wanted, false) || !cx.preparing) return;
  if (const auto& primary = cx.view.prepare->primary) {
    cx.requests.push(asks::FieldProps{primary->name, primary->widget});
  }
}

}  // namespace tavrel::desktop::forms_ui
