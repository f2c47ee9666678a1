// Where the application is put together from its rooms: each room that
// answers requests registers its handlers here, once per application, so
// that the program and every test's application answer alike.
#include "a11y/a11y_drafts.h"
#include "actions/wizard_state.h"
#include "app/tavrel_app.h"
#include "camera/page_actions.h"
#include "canvas/area/page_steps.h"
#include "combine/plug_in.h"
#include "comments/dialogs/link_draft.h"
#include "comments/dialogs/props_draft.h"
#include "comments/plug_in.h"
#include "comments/stamps/stamp_draft.h"
#include "compare/compare_state.h"
#include "creation/plug_in.h"
#include "credits/plug_in.h"
#include "dialogs/plug_in.h"
#include "export/export_job.h"
#include "fill_sign/fill_sign.h"
#include "forms/fields/field_drafts.h"
#include "forms/fill/button_actions.h"
#include "forms/plug_in.h"
#include "home/home.h"
#include "marks/marks_draft.h"
#include "measure/plug_in.h"
#include "ocr/ocr_state.h"
#include "optimize/optimize_ui.h"
#include "organizer/organizer_view.h"
#include "page_dialogs/plug_in.h"
#include "page_edit/added/add_image.h"
#include "page_edit/plug_in.h"
#include "pdfa/pdfa_state.h"
#include "preferences/js_ui.h"
#include "print/print_state.h"
#include "protect/protect_draft.h"
#include "redaction/redaction.h"
#include "signing/plug_in.h"
#include "updates/updates.h"

namespace tavrel::desktop {

namespace {

// New digital IDs go beside the crash-recovery folder; after signing the
// inspector shows the Signatures page.
sign_ui::Hooks signing_hooks(TavrelApp& app) {
  return {[&app] {
            return app.recovery_store ? std::optional(app.recovery_store->folder().parent_path() / "Digital IDs")
                                      : std::nullopt;
          },
          [&app] { app.choose_right_panel(RightPanel::Signatures); }};
}

}  // namespace

void TavrelApp::plug_in_rooms() {
  dialogs::plug_in(room());
  comments::plug_in(room());
  forms_ui::plug_in(room());
  page_dialogs::plug_in(room());
  page_edit::plug_in();
  content_ui::plug_pickers(room());
  camera::plug_in(room());
  create_ui::plug_in(room());
  credits::plug_in(dialog_kinds);
  updates::plug_in(room());
  home::plug_in(room());
  combine_ui::plug_in(room());
  marks_ui::plug_in(room());
  redact_ui::plug_in(room(), comment_author());
  export_ui::plug_in(room());
  compare_ui::plug_in(room());
  a11y_ui::plug_in(room(), [this] { right_panel = RightPanel::Accessibility; });
  protect_ui::plug_in(room());
  actions_ui::plug_in(room(), actions);
  pdfa_ui::plug_in(room());
  ocr_ui::plug_in(room());
  measure_ui::plug_in(room());
  optimize_ui::plug_in(room());
  print_ui::plug_in(room());
  stamps_ui::plug_in(room(), custom_stamps, canvas_tool);
  link_ui::plug_in(room());
  sign_ui::plug_in(room(), digital_ids, signing_hooks(*this));
  fill_sign::plug_in(room());
  js_ui::plug_in(room(), {language, ui_scale, auto_scale, theme, dark, default_mode, view_defaults, reopen_last_session,
                          scroll_speed, comment_author(), flatten_fill_sign});
  canvas::plug_organizer(canvas::organize_frame);
  // An address a button asks for is checked and asked about like a link's.
  requests.handle<asks::OpenAddress>([this](asks::OpenAddress& r) { request_document_url(r.address, r.source); });
  // After the rooms that fill these dialogs' headings.
  comment_props::plug_in(room(), comment_prefs, canvas_tool, keep_tool_selected);
  forms_ui::plug_in_field_dialogs(room());
  plug_in_app_dialogs();
  // The bookmark actions change the panels' state beside the document.
  requests.handle<asks::Bookmark>(
      [this](asks::Bookmark& r) { panels::bookmark_action(panel_context(), std::move(r.action)); });
}

}  // namespace tavrel::desktop
