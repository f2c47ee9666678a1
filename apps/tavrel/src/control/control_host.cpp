// What the control channel asks of the window: the report of what it shows,
// running and listing commands, options, opening files, quitting and the
// panel layout. Each runs on the UI thread inside the logic step.
#include <fmt/format.h>

#include <array>
#include <cmath>

#include "app/tavrel_app.h"
#include "canvas/view/view_names.h"
#include "combine/cards/card_view.h"
#include "combine/list/combine_tab.h"
#include "combine/list/list.h"
#include "combine/page/look.h"
#include "comments/panel/comment_view.h"
#include "panels/workspace/docking.h"
#include "platform/excerpt.h"
#include "platform/text.h"
#include "quarn_ui/docking/json_form.h"

namespace tavrel::desktop {
namespace {

using json::Array;
using json::Object;
using json::Value;

// Looked up by the numeric value of Dialog::Kind, so the order must follow that enum: a kind added
// in the middle there needs its name at the same place here, or each later dialog is reported
// under its neighbour's name. The size is written out too; with fewer names than 43 the rest would
// be empty strings.
constexpr std::array<std::string_view, 43> kDialogNames = {"CreateImages",
                                                           "Properties",
                                                           "About",
                                                           "Shortcuts",
                                                           "Split",
                                                           "NumberPages",
                                                           "Protect",
                                                           "PageBoxes",
                                                           "Marks",
                                                           "Export",
                                                           "Signature",
                                                           "CommentProps",
                                                           "ReplacePages",
                                                           "FieldProps",
                                                           "BulkFieldProps",
                                                           "RedactPages",
                                                           "RedactSearch",
                                                           "RedactProps",
                                                           "RedactApply",
                                                           "Print",
                                                           "Revert",
                                                           "LinkProps",
                                                           "Extract",
                                                           "RotatePages",
                                                           "RemoveHidden",
                                                           "Sanitize",
                                                           "Recovery",
                                                           "SummarizeComments",
                                                           "Sign",
                                                           "Optimize",
                                                           "DuplicateField",
                                                           "AccessibilityOptions",
                                                           "RecognizeText",
                                                           "JsConsole",
                                                           "DocumentJs",
                                                           "Preferences",
                                                           "CompareFiles",
                                                           "ActionWizard",
                                                           "PdfA",
                                                           "CreateStamp",
                                                           "AltText",
                                                           "AuditSpace",
                                                           "CertificateViewer"};
// This table and the two below are indexed by the dialog's `choice`, so their order has to match
// the values stored there.
constexpr std::array<std::string_view, 5> kPropertiesTabs = {"Description", "InitialView", "Security", "Fonts",
                                                             "Advanced"};
constexpr std::array<std::string_view, 3> kMarkKinds = {"HeaderFooter", "Watermark", "Background"};
constexpr std::array<std::string_view, 3> kExportKinds = {"Image", "Text", "AllImages"};
// Indexed directly by `mode` in state(), without a range check, so each mode needs an entry here,
// in the enum's order.
constexpr std::array<std::string_view, 5> kModeNames = {"AllTools", "Read", "Edit", "Convert", "Sign"};

// The choice a dialog was opened with, in parentheses, or nothing.
template <std::size_t N>
std::string with_choice(std::string_view name, const std::array<std::string_view, N>& choices, std::uint8_t choice) {
  // N comes from the table passed in, so the bound fits each one. With kMarkKinds, choice 1 gives
  // "Marks(Watermark)", while choice 3 is past the end and gives plain "Marks".
  return choice < N ? fmt::format("{}({})", name, choices[choice]) : std::string(name);
}

// Two corners, left-top then right-bottom, not a corner and a size.
Value rect_value(const ui::Rect& r) { return Array{r.min.x, r.min.y, r.max.x, r.max.y}; }

Value raster_memory(const RasterMemory& m) {
  return Object{{"page_bytes", m.page_bytes},
                {"page_count", m.page_count},
                {"pending_requests", m.pending_requests},
                {"thumbnail_bytes", m.thumbnail_bytes},
                {"thumbnail_count", m.thumbnail_count},
                {"thumbnail_demand", m.thumbnail_demand},
                {"tile_bytes", m.tile_bytes},
                {"tile_count", m.tile_count}};
}

// Describes one tab's view without changing it. Page and comment numbers are counted from 0 inside
// and from 1 in the report, so each gets 1 added: page index 0 goes out as 1. The document's id
// goes out as it is.
Value view_report(const DocView& view) {
  Array errors;
  for (const auto& [page, text] : view.page_error_list()) errors.push_back(Object{{"error", text}, {"page", page + 1}});
  Array on_screen;
  // Each entry pairs a page with the rectangle it has in the window, so a caller can find a page's
  // place without knowing zoom or scroll position.
  for (const auto& [page, xform] : view.pages_on_screen) {
    on_screen.push_back(Object{{"page", page + 1}, {"rect", rect_value(xform.rect)}});
  }
  Array selected;
  for (const std::size_t page : view.selected_pages) selected.push_back(page + 1);
  // Stays an empty Value when no comment is selected, so the "selected_comment" key is in the
  // report either way.
  Value comment;
  if (view.comments->selected) {
    comment = Object{{"index", view.comments->selected->index + 1}, {"page", view.comments->selected->page + 1}};
  }
  return Object{{"auto_scrolling", view.auto_scroll.dragging},
                {"comment_composer_open", view.composer.has_value()},
                {"doc", view.doc_id.value},
                {"find_open", view.find.has_value()},
                {"fit", display_name(view.fit)},
                {"grid_zoom", view.grid_zoom},
                {"layout", display_name(view.layout)},
                {"organize", view.organize},
                {"page", view.page + 1},
                {"page_errors", std::move(errors)},
                {"pages_on_screen", std::move(on_screen)},
                {"raster_memory", raster_memory(view.raster_memory())},
                {"selected_comment", std::move(comment)},
                {"selected_pages", std::move(selected)},
                {"viewport", rect_value(view.viewport)},
                // Rounded half away from zero: 12.5 becomes 13.
                {"zoom_percent", std::round(view.zoom * 100.0f)}};
}

}  // namespace

std::string dialog_name(const Dialog& dialog) {
  const auto kind = static_cast<std::size_t>(dialog.kind);
  // A kind past the end of the table falls back to "About" instead of reading outside it.
  const std::string_view name = kind < kDialogNames.size() ? kDialogNames[kind] : "About";
  // Only these three kinds have their choice spelled out, so Properties with choice 2 gives
  // "Properties(Security)". For the others the choice is ignored.
  switch (dialog.kind) {
    case Dialog::Kind::Properties: return with_choice(name, kPropertiesTabs, dialog.choice);
    case Dialog::Kind::Marks: return with_choice(name, kMarkKinds, dialog.choice);
    case Dialog::Kind::Export: return with_choice(name, kExportKinds, dialog.choice);
    default: return std::string(name);
  }
}

// Builds the whole report from the window's current fields. Things that may be absent go in as an
// empty Value rather than being left out, so the set of top-level keys stays the same whatever is
// open.
Value TavrelApp::state() const {
  // An index past the last tab is treated as no tab. With 2 tabs and `active` at 2, "active" is
  // empty and "home" is true, and nothing below reads outside `tabs`.
  const std::optional<std::size_t> shown = active && *active < tabs.size() ? active : std::optional<std::size_t>();

  Array documents;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const engine::Document* doc = session.get(tabs[i].doc_id);
    // A tab whose document the session can't find is left out. The entries can therefore be fewer
    // than the tabs, which is why each one carries its own "tab" index.
    if (doc == nullptr) continue;
    // An empty `shown` equals no index, so on the home page no document is active. The "tab" index
    // is counted from 0, unlike page numbers. The path is converted leniently because a file name
    // needn't be valid UTF-8, while JSON text must be.
    documents.push_back(Object{{"active", shown == i},
                               {"dirty", doc->modified},
                               {"doc", doc->id.value},
                               {"name", doc->name},
                               {"pages", doc->page_count()},
                               {"path", doc->path ? Value(platform::utf8_lossy(doc->path->string())) : Value()},
                               {"tab", i}});
  }

  // The combine page's files, what is wrong with each, the selection, the
  // expanded files, the preview and each file's picture.
  Array combine_names;
  // Runs parallel to `combine_names`: a file without a problem still adds an empty Value, so
  // position i in both lists means the same file.
  Array combine_problems;
  for (const CombineFile& file : combine->files) {
    combine_names.push_back(file.name);
    combine_problems.push_back(file.problem ? Value(*file.problem) : Value());
  }
  // The room's views only read (the picture cache is a state of the room).
  const RoomContext cx = const_cast<TavrelApp&>(*this).room();
  Array combine_thumbs;
  for (const combine_grid::ThumbState& t : combine_grid::thumbnails(cx)) {
    combine_thumbs.push_back(combine_grid::debug_form(t));
  }
  // The positions of the expanded files, and of the selected ones below, are counted from 0 and
  // sent unchanged.
  Array combine_expanded;
  for (const std::size_t i : combine_grid::expanded_positions(cx)) combine_expanded.push_back(i);
  Value combine_preview;
  // This `shown` hides the tab index of the same name inside the block only; the final report uses
  // the outer one again.
  if (const auto shown = combine_grid::preview_report(cx)) {
    combine_preview =
        Object{{"name", shown->name}, {"page", shown->page + 1}, {"state", combine_grid::debug_form(shown->state)}};
  }
  Array combine_selected;
  for (const std::size_t i : combine_ui::selection(*combine)) combine_selected.push_back(i);
  // The lists are moved in here and must not be read afterwards. For "view", 1 means the list and
  // any other value the grid.
  Object combine_report{{"expanded", std::move(combine_expanded)},
                        {"files", std::move(combine_names)},
                        {"preview", std::move(combine_preview)},
                        {"problems", std::move(combine_problems)},
                        {"selected", std::move(combine_selected)},
                        {"showing", combine_showing()},
                        {"thumbnails", std::move(combine_thumbs)},
                        {"view", combine_look->view == 1 ? "list" : "grid"},
                        {"zoom", combine_look->zoom}};

  Value left;
  // With the panel closed, "left_panel" stays empty; an open panel without a chosen tool reads
  // "AllTools".
  if (docking_left_open) {
    left = selected_tool.tool ? fmt::format("Tool({})", platform::quoted(*selected_tool.tool)) : "AllTools";
  }
  Value progress_report;
  if (progress) progress_report = Object{{"fraction", progress->fraction}, {"label", progress->text}};

  // The parts gathered above are moved in, so this has to stay the last step. Optional fields are
  // wrapped in Value on both sides of the `?:` because the two branches need one common type.
  // "close_prompt" covers two separate prompts, the window's own and the combine page's.
  return Object{{"active", shown ? view_report(tabs[*shown]) : Value()},
                {"close_prompt", pending_close.has_value() || combine->close_prompt},
                {"combine", std::move(combine_report)},
                {"default_mode", default_mode.word()},
                {"dialog", dialog ? Value(dialog_name(*dialog)) : Value()},
                {"docking", quarn_ui::to_json(workspace)},
                {"documents", std::move(documents)},
                {"home", !shown},
                {"language", language},
                {"left_panel", std::move(left)},
                {"mode", kModeNames[static_cast<std::size_t>(mode)]},
                {"notice", status ? Value(*status) : Value()},
                {"palette_open", palette_open},
                {"password_prompt", password_prompt.has_value()},
                {"progress", std::move(progress_report)},
                {"quick_tool", quick_tool_text(canvas_tool)},
                {"right_panel", right_panel ? Value(right_panel_name(*right_panel)) : Value()},
                {"theme", dark ? "Dark" : "Light"},
                {"theme_preference", ui::preference_name(theme)}};
}

// Looks the command up, checks that it is enabled and only then runs it. Each step that stops it
// returns its own text, so the caller can tell an unknown id from a disabled command or a failed
// run.
control::Reply TavrelApp::command(std::string_view id) {
  const engine::commands::CommandSpec* row = engine::commands::command(id);
  if (row == nullptr) return std::unexpected(fmt::format("unknown command {} (see ui.commands)", platform::quoted(id)));
  // The same test fills "enabled" in commands(), so the list and this refusal agree as long as the
  // window's state hasn't changed in between.
  if (!command_enabled(*row)) return std::unexpected(fmt::format("{} is disabled right now", id));
  // A command refused or failed on its way is not reported as run.
  CommandOutcome outcome = execute(id);
  // Any other outcome counts as run and is answered with the id alone; the outcome's text is
  // passed on only as an error.
  if (outcome.kind == CommandOutcome::Kind::Refused || outcome.kind == CommandOutcome::Kind::Failed) {
    return std::unexpected(std::move(outcome.text));
  }
  return Object{{"ran", id}};
}

// Disabled commands are listed too, marked by "enabled", so a caller can tell one that exists but
// can't run now from one that doesn't exist. A row without a menu or shortcut gets an empty Value.
// The entry added by hand at the end is the one with a "params" text.
Value TavrelApp::commands() const {
  Array entries;
  for (const engine::commands::CommandSpec& row : engine::commands::table()) {
    entries.push_back(Object{{"enabled", command_enabled(row)},
                             {"id", row.id},
                             {"label", row.label},
                             {"menu", row.menu ? Value(*row.menu) : Value()},
                             {"shortcut", row.shortcut ? Value(row.shortcut->label(false)) : Value()}});
  }
  // The channel's own layout method.
  entries.push_back(Object{{"enabled", true},
                           {"id", "ui.dock"},
                           {"label", "Arrange Panel"},
                           {"params",
                            "action, or operation/panel; move: target/zone/before; float/moveFloating: rect; "
                            "resizeSplit: path/size; setStackOpen: open; resizeStack: height"}});
  return Object{{"commands", std::move(entries)}};
}

control::Reply TavrelApp::set(std::string_view name, std::string_view value) {
  // Checking the name and value is left to set_option, whose error text goes back unchanged. On
  // success the reply repeats the caller's own strings, not the value as stored.
  if (auto done = set_option(name, value); !done) return std::unexpected(std::move(done.error()));
  return Object{{"set", name}, {"value", value}};
}

// The result of open_path isn't used here, so success is read from its effects: a tab more than
// before, or a password prompt waiting for the user. The order matters: count the tabs, put the
// current message aside, open, then compare.
control::Reply TavrelApp::open(std::string_view path) {
  // Has to be taken before open_path, or a new tab couldn't be noticed.
  const std::size_t before = tabs.size();
  // Only a message the opening itself set says why it failed; one shown
  // before stays as it was.
  std::optional<std::string> shown = std::move(status);
  // Needed even after the move: a moved-from optional still holds a value, and that leftover would
  // be taken for a reason given by the opening.
  status.reset();
  open_path(std::string(path));
  std::optional<std::string> reason = std::move(status);
  // A new message wins; otherwise the one set aside returns to the screen. `reason` is copied, not
  // moved, because the error reply below still needs it.
  status = reason ? reason : std::move(shown);
  // A prompt counts as success although no tab has appeared yet; the reply's "password_prompt"
  // tells the caller that the user still has to answer.
  if (tabs.size() > before || password_prompt) {
    return Object{{"opened", path}, {"password_prompt", password_prompt.has_value()}};
  }
  if (reason) return std::unexpected(std::move(*reason));
  // Reached when the opening added no tab and left no message, so the caller still gets an error
  // that names the path.
  return std::unexpected(fmt::format("couldn't open {}", platform::excerpt(path)));
}

// Returns whether closing has begun. False means that a prompt is now waiting and the window stays
// open.
bool TavrelApp::quit(ui::Context& c) {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    // The first tab with unsaved work is enough to stop; the prompt is for quitting as a whole,
    // not for that one tab.
    if (!has_unsaved_work(i)) continue;
    // The user answers the prompt in the window; nothing closes.
    pending_close = pending_close::Quit{};
    // The request comes from the control channel, not from input in the window, so a frame has to
    // be asked for to get the prompt drawn.
    c.request_repaint();
    return false;
  }
  // Reached only when no tab has unsaved work. It must stay after the loop, since a quit that ends
  // in the prompt leaves the program running with recovery still needed.
  shutdown_recovery();
  quitting = true;
  // Sends the close as a command to the window and returns, so the caller still gets its answer
  // from this call.
  c.send_viewport_cmd(ui::viewport::Close{});
  return true;
}

// Leaves `params` unread: docking::command interprets them on the current panel context, and its
// reply, error or not, goes back as it is.
control::Reply TavrelApp::dock(bool reset, const Value& params) {
  return docking::command(panel_context(), reset, params);
}

}  // namespace tavrel::desktop
