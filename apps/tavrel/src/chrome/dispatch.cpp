// The one entry through which a command id is carried out, whoever asks:
// menus, bars, the palette, keys, panels, the option surface and the control
// channel. It refuses a command that cannot run now with one sentence per
// rule, and runs the others behind a guard that keeps the window going and
// the documents as they were when a handler fails.
#include <exception>

#include "app/tavrel_app.h"
#include "canvas/view/zoom_snap.h"
#include "chrome/camera_command.h"
#include "chrome/document_commands.h"
#include "combine/list/list.h"
#include "comments/dialogs/link_draft.h"
#include "creation/create_ui.h"
#include "data/data_dialogs.h"
#include "engine/catalog.h"
#include "engine/enablement.h"
#include "home/home.h"
#include "panels/workspace/docking.h"
#include "panels/workspace/regions.h"
#include "ui/i18n.h"
#include "ui/widgets.h"
#include "updates/updates.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;
using engine::commands::CommandSpec;
using engine::commands::MarkKind;
using Rule = engine::commands::Enablement::Kind;

// What each open document's undo list held before a handler ran, so that
// the edits of a handler that failed can be taken back.
struct UndoMark {
  engine::DocId id;
  std::size_t depth = 0;
  std::uint64_t revision = 0;
};

std::vector<UndoMark> undo_marks(const engine::Session& session) {
  std::vector<UndoMark> marks;
  for (const auto& doc : session.documents()) {
    if (doc->editor) marks.push_back({doc->id, doc->editor->undo.size(), doc->revision});
  }
  return marks;
}

// Undoes what was applied since the marks were taken; false when that could
// not be done or cannot be known (a full undo list drops its oldest entry, so
// its depth does not show a new edit).
bool take_back_edits(engine::Session& session, const std::vector<UndoMark>& marks) {
  bool restored = true;
  for (const UndoMark& mark : marks) {
    const engine::Document* doc = session.get(mark.id);
    if (doc == nullptr || !doc->editor) continue;
    const std::size_t depth = doc->editor->undo.size();
    if (depth <= mark.depth) {
      if (mark.depth >= engine::kUndoLimit && doc->revision != mark.revision) restored = false;
      continue;
    }
    for (std::size_t n = depth - mark.depth; n > 0; --n) {
      try {
        if (!session.undo(mark.id)) {
          restored = false;
          break;
        }
      } catch (const std::exception&) {
        restored = false;
        break;
      }
    }
  }
  return restored;
}

// The owner test of the security rules: a document opened without the
// permissions password (or not readable) cannot have its security changed;
// one opened with full access failed only because it has no security.
std::string security_refusal(const engine::Session& session, engine::DocId id) {
  const engine::Document* doc = session.get(id);
  bool owner = doc != nullptr && doc->editor.has_value();
  if (owner) {
    const engine::commands::DocumentFacts facts = engine::commands::facts_of(*doc, false);
    const auto bits = static_cast<std::uint32_t>(facts.permissions);
    owner = !facts.restricted || (bits & engine::commands::kSecurityBits) == engine::commands::kSecurityBits;
  }
  if (!owner)
    return std::string(
        i18n::t("Only the document's owner can change its security (open it with the permissions password)"));
  return std::string(i18n::t("This document isn't password-protected"));
}

// Why the command of `row` may not run now.
std::string refusal(const CommandSpec& row, const engine::Session& session, std::optional<engine::DocId> doc) {
  const Rule rule = row.rule.kind;
  if (!doc) {
    if (rule == Rule::CanUndo) return std::string(i18n::t("Nothing to undo"));
    if (rule == Rule::CanRedo) return std::string(i18n::t("Nothing to redo"));
    return std::string(i18n::t("Open a document first"));
  }
  switch (rule) {
    case Rule::HasMark: {
      std::string_view kind;
      switch (row.rule.mark) {
        case MarkKind::HeaderFooter: kind = i18n::t("header or footer"); break;
        case MarkKind::Watermark: kind = i18n::t("watermark"); break;
        case MarkKind::Background: kind = i18n::t("background"); break;
      }
      return i18n::fmt(i18n::t("This document has no {kind} to change"), {{"kind", kind}});
    }
    case Rule::Organize:
    case Rule::Modify:
    case Rule::Annotate: return std::string(i18n::t("The document's security settings don't allow this change"));
    case Rule::FillForms: return std::string(i18n::t("This document has no form fields you can fill in"));
    case Rule::HasComments: return std::string(i18n::t("This document has no comments to flatten"));
    case Rule::HasFields: return std::string(i18n::t("This document has no form fields to flatten"));
    case Rule::HasRedactions:
      return std::string(i18n::t("There are no redaction marks (mark text, areas or pages first)"));
    case Rule::Security:
    case Rule::Encrypted: return security_refusal(session, *doc);
    case Rule::CanUndo: return std::string(i18n::t("Nothing to undo"));
    case Rule::CanRedo: return std::string(i18n::t("Nothing to redo"));
    case Rule::CoverPage: return std::string(i18n::t("Switch to two-page view first to show the cover page"));
    case Rule::Document:
    case Rule::Always: break;
  }
  return std::string(i18n::t("Open a document first"));
}

// --- Handlers ---

using chrome::Handler;
using chrome::HandlerRow;

// The checks before a handler make sure there is an active view for the
// commands that need it, and the handlers still do nothing without.
using chrome::active_view;

void set_layout(TavrelApp& app, PageLayout layout) {
  DocView* view = active_view(app);
  if (view == nullptr || view->layout == layout) return;
  view->layout = layout;
  view->scroll_to_current();
}

void fit_in(TavrelApp& app, PageLayout layout, Fit fit) {
  set_layout(app, layout);
  if (DocView* view = active_view(app)) {
    view->fit = fit;
    view->scroll_to_current();
  }
}

void open_find(TavrelApp& app, bool for_search_panel) {
  DocView* view = active_view(app);
  if (view == nullptr) return;
  if (!view->find) view->find.emplace();
  // Ctrl+F reaches this before the canvas keys, also from a text field: the
  // find field takes the keys when it is next drawn.
  view->find->focus_query = true;
  if (for_search_panel) view->find->shown_in_panel = true;
}

void no_recent_files(TavrelApp& app) { app.notify(std::string(i18n::t("No recent files"))); }

void open_recent(TavrelApp& app) {
  if (app.recent.empty()) return no_recent_files(app);
  app.open_recent(std::string(app.recent.front().path));
}

// The handlers of the window's own commands, beside the document commands'
// (document_commands.cpp); a command of the table without one would say it
// is not available yet.
constexpr HandlerRow kHandlers[] = {
    {"file.open", [](TavrelApp& app) { app.open_dialog(); }},
    // The Open picker makes a new PDF of an image or a text file.
    {"create.file", [](TavrelApp& app) { app.open_dialog(); }},
    {"file.open_recent", open_recent},
    {"file.clear_recent",
     [](TavrelApp& app) {
       if (app.recent.empty()) return no_recent_files(app);
       app.recent.clear();
     }},
    {"file.save",
     [](TavrelApp& app) {
       if (app.active) app.save_view(*app.active, false);
     }},
    {"file.save_as",
     [](TavrelApp& app) {
       if (app.active) app.save_view(*app.active, true);
     }},
    {"file.close",
     [](TavrelApp& app) {
       if (app.active) app.request_close_tab(*app.active);
     }},
    {"file.close_all", [](TavrelApp& app) { app.close_all(); }},
    {"file.revert", [](TavrelApp& app) { app.dialog = Dialog{Dialog::Kind::Revert}; }},
    {"create.blank", [](TavrelApp& app) { create_ui::create_blank(app.room()); }},
    {"create.clipboard", [](TavrelApp& app) { create_ui::from_clipboard(app.room()); }},
    {"create.images", [](TavrelApp& app) { create_ui::images_dialog(app.room()); }},
    {"create.multiple", [](TavrelApp& app) { app.pick_files(FileUse::CombinePage, true); }},
    {"edit.undo", [](TavrelApp& app) { app.undo(); }},
    {"edit.redo", [](TavrelApp& app) { app.redo(); }},
    {"edit.links_from_urls", [](TavrelApp& app) { link_ui::links_from_urls(app.room()); }},
    {"page.rotate",
     [](TavrelApp& app) {
       app.apply_edit(engine::Edit::RotatePages{app.pages, 90});
     }},
    {"page.rotate_ccw",
     [](TavrelApp& app) {
       app.apply_edit(engine::Edit::RotatePages{app.pages, -90});
     }},
    {"page.delete", [](TavrelApp& app) { app.apply_edit(engine::Edit::DeletePages{app.pages}); }},
    {"file.properties", [](TavrelApp& app) { app.dialog = Dialog::properties(PropertiesTab::Description); }},
    {"page.combine", [](TavrelApp& app) { combine_ui::show_page(app.room()); }},
    {"edit.find", [](TavrelApp& app) { open_find(app, false); }},
    {"edit.advanced_search",
     [](TavrelApp& app) {
       if (active_view(app) == nullptr) return;
       open_find(app, true);
       app.choose_right_panel(RightPanel::Search);
     }},
    {"edit.column_select",
     [](TavrelApp& app) {
       app.canvas_tool = {CanvasTool::Kind::ColumnSelect, 0};
     }},
    {"edit.snapshot",
     [](TavrelApp& app) {
       app.canvas_tool = {CanvasTool::Kind::Snapshot, 0};
       app.notify(std::string(i18n::t("Drag a rectangle around the area to copy")));
     }},
    {"view.palette", [](TavrelApp& app) { app.palette_open = !app.palette_open; }},
    {"view.layout.continuous", [](TavrelApp& app) { set_layout(app, PageLayout::Continuous); }},
    {"view.layout.single", [](TavrelApp& app) { set_layout(app, PageLayout::Single); }},
    {"view.layout.two_up", [](TavrelApp& app) { set_layout(app, PageLayout::TwoUp); }},
    {"view.layout.cover",
     [](TavrelApp& app) {
       if (DocView* view = active_view(app)) {
         view->two_up_cover = !view->two_up_cover;
         view->scroll_to_current();
       }
     }},
    {"view.fit_width_scrolling", [](TavrelApp& app) { fit_in(app, PageLayout::Continuous, Fit::Width); }},
    {"view.fit_one_page", [](TavrelApp& app) { fit_in(app, PageLayout::Single, Fit::Page); }},
    {"view.fit_visible",
     [](TavrelApp& app) {
       if (!app.active) return;
       if (const auto error = canvas::fit_visible(app.session, app.tabs, *app.active)) {
         app.notify_error(std::string_view(*error));
       }
     }},
    {"view.marquee_zoom",
     [](TavrelApp& app) {
       app.canvas_tool = {CanvasTool::Kind::MarqueeZoom, 0};
     }},
    {"view.full_screen",
     [](TavrelApp& app) {
       app.full_screen = !app.full_screen;
       if (app.ctx != nullptr) app.ctx->send_viewport_cmd(ui::viewport::Fullscreen{app.full_screen});
     }},
    {"view.read_mode", [](TavrelApp& app) { app.switch_mode(app.mode == Mode::Read ? Mode::AllTools : Mode::Read); }},
    {"view.theme",
     [](TavrelApp& app) {
       app.set_theme_preference(app.dark ? ui::ThemePreference::Light : ui::ThemePreference::Dark);
     }},
    {"view.theme.system", [](TavrelApp& app) { app.set_theme_preference(ui::ThemePreference::System); }},
    {"view.theme.light", [](TavrelApp& app) { app.set_theme_preference(ui::ThemePreference::Light); }},
    {"view.theme.dark", [](TavrelApp& app) { app.set_theme_preference(ui::ThemePreference::Dark); }},
    {"comment.list", [](TavrelApp& app) { app.choose_right_panel(RightPanel::Comments); }},
    {"form.fields", [](TavrelApp& app) { app.choose_right_panel(RightPanel::Fields); }},
    {"sign.panel", [](TavrelApp& app) { app.choose_right_panel(RightPanel::Signatures); }},
    {"app.preferences", [](TavrelApp& app) { app.dialog = Dialog{Dialog::Kind::Preferences}; }},
    {"tools.js_console", [](TavrelApp& app) { app.dialog = Dialog{Dialog::Kind::JsConsole}; }},
    // The script draft the dialog edits comes with the scripts feature.
    {"tools.document_js", [](TavrelApp& app) { app.dialog = Dialog{Dialog::Kind::DocumentJs}; }},
    {"help.shortcuts", [](TavrelApp& app) { app.dialog = Dialog{Dialog::Kind::Shortcuts}; }},
    {"help.contact", [](TavrelApp& app) { app.open_url(std::string(ui::widgets::kContactAddress)); }},
    {"help.app_page", [](TavrelApp& app) { app.open_url(std::string(ui::widgets::kProductPage)); }},
    {"help.website", [](TavrelApp& app) { app.open_url(std::string(ui::widgets::kMakerSite)); }},
    {"ui.dock.reset",
     [](TavrelApp& app) {
       if (auto reset = docking::command(app.panel_context(), true, json::Value()); !reset) app.notify(reset.error());
     }},
    {"help.about", [](TavrelApp& app) { app.dialog = Dialog{Dialog::Kind::About}; }},
    {"view.focus_page_input", [](TavrelApp& app) { chrome::focus_page_input(app); }},
    {"ocr.enhance_camera", [](TavrelApp& app) { chrome::enhance_camera(app); }},
    // Home's folders, the data files and the update check.
    {"file.pin_folder", [](TavrelApp& app) { folders_ui::pin_dialog(app.room()); }},
    {"help.check_updates", [](TavrelApp& app) { updates::check(app.room()); }},
    {"comment.import", [](TavrelApp& app) { data_files::import_dialog(app.room()); }},
    {"comment.export", [](TavrelApp& app) { data_files::export_dialog(app.room(), true, false); }},
    {"form.import_data", [](TavrelApp& app) { data_files::import_dialog(app.room()); }},
    {"form.export_data", [](TavrelApp& app) { data_files::export_dialog(app.room(), false, true); }},
    {"form.merge_data", [](TavrelApp& app) { data_files::merge_dialog(app.room()); }},
    {"export.docx", [](TavrelApp& app) { data_files::export_office(app.room(), 0); }},
    {"export.html", [](TavrelApp& app) { data_files::export_office(app.room(), 1); }},
    {"export.rtf", [](TavrelApp& app) { data_files::export_office(app.room(), 2); }},
};

}  // namespace

chrome::Handler chrome::handler_of(std::string_view id) {
  for (const HandlerRow& row : kHandlers) {
    if (row.id == id) return row.run;
  }
  for (const HandlerRow& row : document_handlers()) {
    if (row.id == id) return row.run;
  }
  return nullptr;
}

bool TavrelApp::combine_showing() const {
  const combine_ui::TabFacts tab = combine_ui::facts_of(combine);
  return !active_doc() && tab.open && tab.shown;
}

bool TavrelApp::command_enabled(const CommandSpec& row) const {
  const std::optional<engine::DocId> doc = active_doc();
  const engine::Document* open = doc ? session.get(*doc) : nullptr;
  if (open == nullptr) return command_enabled(row, nullptr);
  const engine::commands::DocumentFacts facts = engine::commands::facts_of(*open, row.rule.kind == Rule::Encrypted);
  return command_enabled(row, &facts);
}

bool TavrelApp::command_enabled(const CommandSpec& row, const engine::commands::DocumentFacts* facts) const {
  // The combine page keeps its own history for Undo and Redo; every other
  // command there is judged as without a document.
  if (combine_showing() && (row.id == "edit.undo" || row.id == "edit.redo")) {
    const combine_ui::TabFacts tab = combine_ui::facts_of(combine);
    return row.id == "edit.undo" ? tab.can_undo : tab.can_redo;
  }
  if (!engine::commands::is_enabled(row, facts)) return false;
  const std::optional<engine::DocId> doc = active_doc();
  return row.rule.kind != Rule::CoverPage || (doc && tabs[*active].layout == PageLayout::TwoUp);
}

CommandOutcome TavrelApp::execute(std::string_view id) {
  const std::vector<UndoMark> marks = undo_marks(session);
  std::string what;
  try {
    return execute_unguarded(id);
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
  }
  if (what.empty()) what = "unknown error";
  const std::string text =
      take_back_edits(session, marks)
          ? i18n::fmt(i18n::t("That didn't work: an internal error stopped it ({m}). Your documents are unchanged."),
                      {{"m", what}})
          : i18n::fmt(i18n::t("That didn't work: an internal error stopped it ({m})."), {{"m", what}});
  notify(text);
  return CommandOutcome::failed(text);
}

CommandOutcome TavrelApp::execute_unguarded(std::string_view id) {
  const CommandSpec* row = engine::commands::command(id);
  // A catalogue tool served by a command under another name.
  const std::optional<std::string_view> runs_as = row ? std::nullopt : engine::catalog::runs_as(id);
  if (runs_as) row = engine::commands::command(*runs_as);
  if (row == nullptr) return CommandOutcome::unknown();
  const std::optional<engine::DocId> doc = active_doc();

  if (!command_enabled(*row)) {
    // Without a document, Undo and Redo say there is nothing to take back,
    // which is also why the combine page refuses them.
    std::string refused = refusal(*row, session, doc);
    notify(refused);
    return CommandOutcome::refused(std::move(refused));
  }

  pages.clear();
  if (doc) {
    const DocView& view = tabs[*active];
    if (view.selected_pages.empty()) {
      pages.push_back(view.page);
    } else {
      pages.assign(view.selected_pages.begin(), view.selected_pages.end());
    }
  }
  // The tool's own handler, else the command's it runs as.
  Handler run = chrome::handler_of(id);
  if (run == nullptr && runs_as) run = chrome::handler_of(row->id);
  if (run != nullptr) {
    run(*this);
    return CommandOutcome::ran();
  }
  std::string text =
      i18n::fmt(i18n::t("`{command}` {when}"), {{"command", id}, {"when", i18n::t("is not available yet")}});
  notify(text);
  return CommandOutcome::refused(std::move(text));
}

}  // namespace tavrel::desktop
