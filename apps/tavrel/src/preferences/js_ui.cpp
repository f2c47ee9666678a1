/*
 * Holds the logic behind the JavaScript preferences, the date format settings, the console and the
 * document scripts, apart from their drawing. The date functions all go through date_text(), so
 * samples, preview and warning agree on language and day. A console or button script runs in the
 * session, then the tab is refreshed, and handle_js() spreads the output: lines to the console,
 * requests to the window, and the last alert to the status. A pattern being typed lives in JsState
 * as a draft beside the stored one.
 */
#include "preferences/js_ui.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "engine/dates.h"
#include "forms/fill/button_actions.h"
#include "js/run.h"
#include "platform/excerpt.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop::js_ui {
namespace {

namespace i18n = ui::i18n;
namespace dates = engine::dates;

std::string_view trimmed(std::string_view text) { return platform::trim_white_space(text); }

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx: "é" is two
// bytes but counts as one.
std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

// The tab showing `doc`, when one does.
DocView* tab_of(RoomContext cx, engine::DocId doc) {
  // The pointer goes into the list of tabs, so it must not be kept across a change to that list.
  const auto it = std::ranges::find_if(cx.tabs, [&](const DocView& v) { return v.doc_id == doc; });
  return it == cx.tabs.end() ? nullptr : &*it;
}

// A script may have changed fields or pages: the tab shows the document
// afresh.
void shown_afresh(RoomContext cx, engine::DocId doc) {
  DocView* view = tab_of(cx, doc);
  const engine::Document* document = cx.session.get(doc);
  if (view != nullptr && document != nullptr) view->document_changed(document->info.pages);
}

// Carries out one thing a script asked of the window. `view` may be null when no tab shows the
// document; only going to a page needs it.
void carry_out(RoomContext cx, DocView* view, const js::Request& request) {
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, js::Request::Print>) {
          cx.host.execute("print.dialog");
        } else if constexpr (std::is_same_v<T, js::Request::GoToPage>) {
          if (view != nullptr) view->go_to_page(static_cast<std::size_t>(r.page));
        } else if constexpr (std::is_same_v<T, js::Request::OpenUrl>) {
          // The address is queued, not opened here, and marked as coming from a script so that the
          // receiver can tell it from other links.
          cx.requests.push(asks::OpenAddress{r.url, LinkSource::Script});
        } else if constexpr (std::is_same_v<T, js::Request::SubmitForm>) {
          cx.notify_fmt(
              "The form asks to be submitted to {u}; Tavrel doesn't send form data. Save the document to keep your "
              "entries.",
              {{"u", platform::excerpt(r.url)}});
        } else if constexpr (std::is_same_v<T, js::Request::SaveAs>) {
          cx.host.execute("file.save_as");
        }
        // A form reset is the run's own edit; focus and beep ask nothing of
        // the window.
      },
      request.kind);
}

}  // namespace

// --- Preferences ---

std::string language_shown(std::string_view preference) {
  // A preference that matches no known language code reads as "Auto".
  if (const auto lang = i18n::Lang::from_code(preference)) return std::string(lang->info().native_name);
  return std::string(i18n::t("Auto"));
}

int percent_of(float factor) {
  // NaN passes through clamp unchanged, and converting it to int is undefined, so it is caught
  // first.
  if (std::isnan(factor)) return 0;
  // Clamping comes before the conversion, so infinity gives 1000 instead of overflowing: 1.25
  // gives 125 and 12.0 gives 1000.
  return static_cast<int>(std::clamp(std::round(static_cast<double>(factor) * 100.0), 0.0, 1000.0));
}

int auto_percent(float text_factor, std::optional<float> native_pixels_per_point) {
  // A text factor outside 0.5 to 3 counts as 1, and so does a missing or unusable screen scale
  // below. A factor of 1.5 on a scale of 2 gives 300, but 5 on that scale gives 200.
  const float factor = std::isfinite(text_factor) && text_factor >= 0.5f && text_factor <= 3.0f ? text_factor : 1.0f;
  const float native =
      native_pixels_per_point && std::isfinite(*native_pixels_per_point) && *native_pixels_per_point > 0
          ? *native_pixels_per_point
          : 1.0f;
  return percent_of(factor * native);
}

std::string size_shown(std::optional<float> fixed, int auto_pct) {
  if (fixed) return std::to_string(percent_of(*fixed)) + "%";
  return i18n::fmt(i18n::t("Auto ({percent}%)"), {{"percent", std::to_string(auto_pct)}});
}

// Whole percentages are compared, not floats: 1.1f is not exactly 1.1 but still selects 110. An
// unset size selects no number.
bool size_selected(std::optional<float> fixed, int n) { return fixed && percent_of(*fixed) == n; }

void set_custom_zoom(ViewDefaults& view, double percent) {
  // The fit mode is cleared so that the fixed zoom stands alone. The percentage is limited to 8 to
  // 6400, so 5 is stored as 0.08.
  view.fit = Fit::None;
  view.zoom = static_cast<float>(std::clamp(percent, 8.0, 6400.0) / 100.0);
}

std::string within_limit(std::string edited, std::string before, std::size_t limit) {
  // An edit that is too long is refused whole, not cut: with a limit of 3, "abcd" typed over "abc"
  // gives "abc" back. The limit is in characters, not bytes.
  return characters(edited) <= limit ? std::move(edited) : std::move(before);
}

// --- Dates ---

std::expected<std::string, std::string> date_text(const engine::Session& session,
                                                  std::optional<std::string_view> format) {
  const engine::DateSettings& settings = session.dates();
  // Month and weekday names in the date language, else the interface's.
  const std::string language = settings.date_language.value_or(std::string(i18n::current().code()));
  return settings.today_text(format, language);
}

std::string stored_format(const engine::Session& session) {
  return session.dates().date_format.value_or(std::string(dates::kDefaultFormat));
}

std::string date_sample(const engine::Session& session, std::string_view pattern) {
  const auto today = date_text(session, pattern);
  // A pattern that gives no date is shown by itself.
  return today ? i18n::fmt("{date}   {pattern}", {{"date", *today}, {"pattern", pattern}}) : std::string(pattern);
}

std::string preset_shown(const engine::Session& session) {
  const std::string stored = stored_format(session);
  // The match is exact, so a stored pattern that differs from a preset by one space reads as
  // "Custom".
  if (std::ranges::find(kDatePresets, stored) != kDatePresets.end()) return date_sample(session, stored);
  return std::string(i18n::t("Custom"));
}

std::string pattern_text(const engine::Session& session, const JsState& state) {
  // The draft wins, so the field keeps showing what was typed even when it was refused.
  return state.date_format_draft ? *state.date_format_draft : stored_format(session);
}

void pattern_typed(engine::Session& session, JsState& state, std::string text) {
  // A refused pattern leaves the stored one; the preview says why.
  (void)session.set_date_format(text);
  state.date_format_draft = std::move(text);
}

void pattern_left(JsState& state, std::string_view text) {
  // Leaving the field drops a valid draft, and pattern_text() goes back to the stored format. An
  // invalid one stays to be corrected.
  if (state.date_format_draft && dates::check_date_format(text)) state.date_format_draft.reset();
}

std::pair<std::string, bool> pattern_preview(const engine::Session& session, std::string_view text) {
  const auto today = date_text(session, text);
  // The flag is true when the text is an error, not a date.
  if (!today) return {today.error(), true};
  return {i18n::fmt(i18n::t("Today: {date}"), {{"date", *today}}), false};
}

std::optional<std::string> unwritable_warning(const engine::Session& session) {
  const auto today = date_text(session, std::nullopt);
  // With no date there is nothing to test; pattern_preview() is what reports the error.
  if (!today) return std::nullopt;
  const std::string chars = dates::unwritable(*today);
  if (chars.empty()) return std::nullopt;
  return i18n::fmt(i18n::t("{chars} can't be written into the PDF yet: Fill & Sign text is Western European only. "
                           "Pick a numeric format such as dd.mm.yyyy."),
                   {{"chars", chars}});
}

std::string same_as_interface() {
  return i18n::fmt(i18n::t("Same as interface ({language})"), {{"language", i18n::current()->native_name}});
}

std::string date_language_shown(const engine::Session& session) {
  const std::optional<std::string>& code = session.dates().date_language;
  if (code) {
    // A stored code that is not in the table falls through to the interface's language.
    for (const dates::DateLanguage& lang : dates::DATE_LANGUAGES) {
      if (lang.code == *code) return std::string(lang.name);
    }
  }
  return same_as_interface();
}

// --- Scripts ---

void handle_js(RoomContext cx, JsConsole& console, engine::DocId doc, engine::JsOutput output) {
  // Script lines go in before the errors, so an error stands below the output that led to it.
  for (std::string& line : output.console) console.output.push_back(std::move(line));
  for (const std::string& e : output.errors) console.output.push_back("Error: " + e);
  // What the opening's scripts could not do is said once, under any alert.
  if (!output.notices.empty()) cx.notify(output.notices.back());
  DocView* view = tab_of(cx, doc);
  for (const engine::LibraryRecord& record : output.requests) {
    // The pointer form of any_cast gives null for a record of another type, which is then skipped
    // without throwing.
    if (const auto* request = std::any_cast<js::Request>(&record)) carry_out(cx, view, *request);
  }
  // After the requests: an alert replaces a submit notice of the same run.
  if (!output.messages.empty()) cx.notify(std::move(output.messages.back()));
}

namespace {

// A finished run's output handed over; its error, if any, as the last one.
engine::JsOutput output_of(js::Outcome& outcome) {
  // Moves the lists out of `outcome`, which must not be read for them afterwards. The script's
  // result value is left behind for run_console().
  engine::JsOutput output;
  output.messages = std::move(outcome.alerts);
  output.console = std::move(outcome.console);
  // Each request is wrapped in the session's general record type; handle_js() unwraps it.
  for (js::Request& r : outcome.requests) output.requests.emplace_back(std::move(r));
  if (outcome.error) output.errors.push_back(outcome.error->display());
  return output;
}

}  // namespace

void run_console(RoomContext cx, JsConsole& console) {
  const std::optional<engine::DocId> doc = cx.active_doc();
  if (!doc) return;
  const std::string script = console.input;
  // A blank script leaves no trace in the output. Otherwise the trimmed text is echoed, while the
  // script runs as typed.
  if (trimmed(script).empty()) return;
  console.output.push_back("> " + std::string(trimmed(script)));
  auto outcome = cx.session.run_javascript(*doc, script, std::nullopt);
  // This is a run that failed as a whole, so nothing is refreshed. An error inside a finished run
  // arrives in outcome->error instead.
  if (!outcome) {
    console.output.push_back("Error: " + outcome.error().display());
    return;
  }
  // The tab must know the new pages before the requests are carried out, since one of them may go
  // to a page.
  shown_afresh(cx, *doc);
  const std::optional<js::Error> error = std::move(outcome->error);
  // A moved-from optional still holds a value; without the reset output_of() would list the error
  // too, and it would appear twice.
  outcome->error.reset();
  handle_js(cx, console, *doc, output_of(*outcome));
  // The error or the script's value comes last, below what the script printed.
  if (error) {
    console.output.push_back("Error: " + error->display());
  } else if (outcome->result) {
    console.output.push_back(*outcome->result);
  }
}

void run_button_script(RoomContext cx, JsConsole& console, engine::DocId doc, std::string_view field,
                       std::string_view script) {
  // A value still being typed counts first; a refused one keeps its field
  // open for correction and the button does nothing.
  if (!cx.host.commit_form_typing()) return;
  // Unlike a console run, this one names the field whose button was pressed.
  auto outcome = cx.session.run_javascript(doc, script, std::string(field));
  if (!outcome) {
    // A run that failed as a whole is told in the status, under the field's name. Errors of a
    // finished run go to the console through handle_js().
    cx.notify_fmt("{field}: {e}", {{"field", field}, {"e", outcome.error().display()}});
    return;
  }
  shown_afresh(cx, doc);
  handle_js(cx, console, doc, output_of(*outcome));
}

void detect_fields(RoomContext cx) {
  const std::optional<engine::DocId> doc = cx.active_doc();
  if (!doc) return;
  auto added = cx.session.auto_detect_fields(*doc, {});
  if (!added) {
    cx.notify(added.error().display());
    return;
  }
  if (added->empty()) {
    cx.notify_tr("No form fields were detected");
    return;
  }
  // Reached only when fields were added, so the tab isn't refreshed for nothing.
  shown_afresh(cx, *doc);
  if (added->size() == 1) {
    cx.notify_tr("Detected 1 form field");
  } else {
    cx.notify_fmt("Detected {n} form fields", {{"n", std::to_string(added->size())}});
  }
}

void save_script(RoomContext cx, const DocJsDraft& draft) {
  const std::string_view name = trimmed(draft.name);
  // A blank name saves nothing. The name is stored trimmed, the source exactly as typed.
  if (name.empty()) return;
  cx.host.apply_edit(engine::Edit::SetDocumentScript{std::string(name), draft.source});
}

void delete_script(RoomContext cx, DocJsDraft& draft, std::span<const std::pair<std::string, std::string>> scripts) {
  const std::string name(trimmed(draft.name));
  // Only a name in the list the caller drew can be deleted; otherwise the draft stays as it is.
  if (std::ranges::none_of(scripts, [&](const auto& s) { return s.first == name; })) return;
  // The same edit that saves a script removes it when it carries no source.
  cx.host.apply_edit(engine::Edit::SetDocumentScript{name, std::nullopt});
  draft = {};
}

}  // namespace tavrel::desktop::js_ui
