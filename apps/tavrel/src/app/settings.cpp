// The saved settings document: written whole from the application object,
// read back key by key in a fixed order. The text comes from a file, so
// every value is checked; a value that does not read leaves its state (or,
// for the six always replaced, gives their default) and nothing is reported,
// except a panel layout that cannot be used, which the status names.
#include <sys/stat.h>

#include <algorithm>
#include <any>
#include <cmath>

#include <fmt/format.h>

#include "app/settings_records.h"
#include "app/settings_text.h"
#include "app/tavrel_app.h"
#include "json/members.h"
#include "json/read.h"
#include "json/write.h"
#include "quarn_ui/docking/json_form.h"
#include "sign/x509.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

using json::Array;
using json::Object;
using json::Value;

// --- Reading single values ---

const std::string* text_of(const Value* v) { return v != nullptr ? v->as_string() : nullptr; }

const Array* array_of(const Value* v) { return v != nullptr ? v->as_array() : nullptr; }

std::optional<bool> bool_of(const Value* v) { return v != nullptr ? v->as_bool() : std::nullopt; }

// A number in single precision (beyond its range: infinite).
std::optional<float> single_of(const Value* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  auto f = quarn_ui::json_form::read_f32(*v);
  return f ? std::optional(*f) : std::nullopt;
}

// A non-negative integer of the reader's integer kinds.
std::optional<std::uint64_t> count_of(const Value& v) { return v.is_integer() ? v.as_u64() : std::nullopt; }

// All four fields are required. A record whose "pages" is a string gives none, and through all_of
// that one record costs the whole list.
std::optional<RecentFile> recent_file_of(const Value& v) {
  const std::string* name = v["name"].as_string();
  const std::string* path = v["path"].as_string();
  const auto pages = count_of(v["pages"]);
  const auto size = count_of(v["size"]);
  if (name == nullptr || path == nullptr || !pages || !size) return std::nullopt;
  return RecentFile{*name, *path, *pages, *size};
}

// Every element reads, or there is no list.
template <class T, class Read>
std::optional<std::vector<T>> all_of(const Value* v, Read read) {
  const Array* list = array_of(v);
  if (list == nullptr) return std::nullopt;
  std::vector<T> out;
  out.reserve(list->size());
  for (const Value& element : *list) {
    auto item = read(element);
    // One unreadable element rejects everything: good, bad, good gives none here, and the caller
    // keeps what it had, where those_of would return the two good ones.
    if (!item) return std::nullopt;
    out.push_back(std::move(*item));
  }
  return out;
}

// The elements that read; an empty list for anything but an array.
template <class T, class Read>
std::vector<T> those_of(const Value* v, Read read) {
  std::vector<T> out;
  const Array* list = array_of(v);
  if (list == nullptr) return out;
  for (const Value& element : *list) {
    if (auto item = read(element)) out.push_back(std::move(*item));
  }
  return out;
}

// --- Writing ---

Value optional_text(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

}  // namespace

std::string TavrelApp::persist() const {
  Object doc;

  std::vector<sign::x509::Certificate> trusted;
  for (const std::any& record : session.trusted_certificates()->certificates) {
    // The store keeps its records as std::any. The pointer form of any_cast gives null for a
    // record of another type, which is then left out instead of throwing.
    if (const auto* certificate = std::any_cast<sign::x509::Certificate>(&record)) trusted.push_back(*certificate);
  }
  doc.insert("trusted", settings_records::trusted_value(trusted));
  doc.insert("docking", quarn_ui::to_json(workspace));
  doc.insert("docking_right", right_panel ? Value(right_panel_name(*right_panel)) : Value());
  // With reopening off, null is written in place of the session, so the open tabs are not
  // recorded.
  if (!reopen_last_session) {
    doc.insert("last_session", Value());
  } else {
    // The session set aside in quit_session is preferred only while quitting; at any other save,
    // or when none was set aside, open_session() supplies it.
    doc.insert("last_session", (quitting && quit_session ? *quit_session : open_session()).to_json());
  }
  doc.insert("default_layout", view_defaults.layout.name());
  doc.insert("default_zoom", view_defaults.zoom_name());
  doc.insert("highlight_fields", view_defaults.highlight_fields);
  // JSON has no infinity or NaN, so such a scale is written as null, which restore reads back as
  // no scale.
  doc.insert("ui_scale", ui_scale && std::isfinite(*ui_scale) ? Value(*ui_scale) : Value());
  // An unset format is saved as a pattern, so the next restore sets it explicitly. An unset
  // language is saved as null and stays unset.
  doc.insert("date_format", session.dates().date_format.value_or("m/d/yyyy"));
  doc.insert("date_language", optional_text(session.dates().date_language));

  Array ids;
  for (const DigitalIdEntry& id : digital_ids) {
    if (!id.in_system_store()) ids.push_back(settings_records::digital_id_value(id));
  }
  doc.insert("digital_ids", std::move(ids));

  // Stored the other way round from the field: scripts_off true is written as false, and restore
  // negates it again.
  doc.insert("javascript", !session.scripts_off);

  Array saved_actions;
  for (const engine::actions::Action& a : actions) saved_actions.push_back(settings_records::action_value(a));
  doc.insert("actions", std::move(saved_actions));

  doc.insert("comments_panel_closed", comments_panel_closed);
  doc.insert("default_mode", default_mode.word());
  doc.insert("docking_left_open", docking_left_open);
  doc.insert("flatten_fill_sign", flatten_fill_sign);
  doc.insert("language", language);
  Array recent_files;
  for (const RecentFile& r : recent) {
    recent_files.push_back(Object{{"name", r.name}, {"pages", r.pages}, {"path", r.path}, {"size", r.size}});
  }
  doc.insert("recent", std::move(recent_files));
  doc.insert("reopen_last_session", reopen_last_session);
  doc.insert("scroll_speed", ui::scroll_speed::name(scroll_speed));
  doc.insert("theme", ui::preference_name(theme));
  // The sections write into the same flat object as the lines above, so a section needs key names
  // not used there. The test matters because calling an empty std::function throws.
  for (const SettingsSection& section : settings_sections) {
    if (section.persist) section.persist(doc);
  }
  return json::write(doc);
}

// False means the text could not be read and nothing was changed. True says only that it was read,
// not that every value in it was taken.
bool TavrelApp::restore(std::string_view text) {
  // Member by member: one nested too deep is missing and costs no other
  // preference. A document of another type counts as an empty object.
  auto parsed = json::parse_members(text);
  if (!parsed) return false;
  const Object& doc = parsed->read;
  const auto get = [&](std::string_view key) { return doc.find(key); };

  // A layout nested too deep is absent from the document and stands in this list with its error,
  // which tells it from a layout that was never saved.
  const auto too_deep = std::ranges::find(parsed->too_deep, "docking", [](const auto& m) { return m.first; });
  const Value* docking = get("docking");
  if (too_deep != parsed->too_deep.end() || docking != nullptr) {
    // The error's iterator is dereferenced only when the member is null, and the condition above
    // then guarantees that it is not end(). With neither a value nor an error, this block is
    // skipped and the workspace and both panel settings stay as they are.
    quarn_ui::DockJsonResult<Workspace> read =
        docking != nullptr ? quarn_ui::from_json<Workspace>(*docking)
                           : std::unexpected(quarn_ui::DockJsonError(too_deep->second.display()));
    // A failed read and a failed validation end in the same kind of error text, so one branch
    // below reports both. A usable result also implies that read holds a value, which the move
    // relies on.
    WorkspaceResult usable = read ? read->validate() : std::unexpected(read.error().display());
    if (usable) {
      workspace = std::move(*read);
      // Must follow the move: without a saved flag, the fallback asks the restored layout, not the
      // former one, whether it contains the tools panel.
      docking_left_open = bool_of(get("docking_left_open")).value_or(workspace.layout.contains(Panel::tools));
      const std::string* page = text_of(get("docking_right"));
      // A missing name, or one not in the table of pages, leaves the right panel closed.
      right_panel = page != nullptr ? right_panel_from_name(*page) : std::nullopt;
    } else {
      // The default layout stands; the toast says why, once.
      notify_error(std::string_view(fmt::format("Panel layout could not be restored: {}", usable.error())));
    }
  }

  if (auto files = all_of<RecentFile>(get("recent"), recent_file_of)) {
    // Files that can no longer be reached drop out (a path holding a NUL
    // names no file).
    std::erase_if(*files, [](const RecentFile& f) {
      // The NUL is looked for first because c_str() would end there for stat: a path of "a", NUL,
      // "b" would be tested as "a" and might be kept for the wrong file.
      struct stat st {};
      return f.path.find('\0') != std::string::npos || ::stat(f.path.c_str(), &st) != 0;
    });
    recent = std::move(*files);
  }
  if (const auto reopen = bool_of(get("reopen_last_session"))) reopen_last_session = *reopen;
  // Replaced whatever the document holds, and only set aside here; this line opens no tab.
  pending_session = LastSession::from_json(get("last_session"));

  if (const std::string* name = text_of(get("theme"))) {
    // Goes through the setter, not the field, so that dark follows the preference and a window
    // that exists is restyled.
    if (const auto preference = ui::preference_from_name(*name)) set_theme_preference(*preference);
  }
  if (const std::string* name = text_of(get("scroll_speed"))) {
    if (const auto speed = ui::scroll_speed::from_name(*name)) scroll_speed = *speed;
  }
  if (const std::string* word = text_of(get("default_mode"))) {
    if (const auto m = Mode::parse(*word)) default_mode = *m;
  }
  if (const std::string* layout = text_of(get("default_layout"))) {
    if (const auto l = PageLayout::try_parse(*layout)) view_defaults.layout = *l;
  }
  if (const auto highlight = bool_of(get("highlight_fields"))) view_defaults.highlight_fields = *highlight;
  if (const auto closed = bool_of(get("comments_panel_closed"))) comments_panel_closed = *closed;
  if (const std::string* zoom = text_of(get("default_zoom"))) {
    if (const auto defaults = view_defaults.with_zoom(*zoom)) view_defaults = *defaults;
  }
  if (const std::string* pref = text_of(get("language"))) {
    if (const auto normalized = ui::i18n::normalize_pref(*pref)) language = std::string(*normalized);
  }
  if (const auto flatten = bool_of(get("flatten_fill_sign"))) flatten_fill_sign = *flatten;

  const auto scale = single_of(get("ui_scale"));
  // Both bounds are included: 1.25 is kept, while 0.25 and 4 give none. An infinite value fails
  // the upper bound and a NaN fails both. Unlike most settings, a bad or missing value clears the
  // present scale.
  ui_scale = scale && *scale >= 0.5f && *scale <= 3.0f ? scale : std::nullopt;

  // A pattern or code the engine refuses leaves its setting.
  if (const std::string* format = text_of(get("date_format"))) (void)session.set_date_format(*format);
  if (const std::string* code = text_of(get("date_language"))) (void)session.set_date_language(*code);

  // All or nothing: one bad record leaves the present list of IDs untouched.
  if (auto ids = all_of<DigitalIdEntry>(get("digital_ids"), settings_records::digital_id_of)) {
    digital_ids = std::move(*ids);
  }
  // Taken one by one, so a bad action costs only itself. The list is replaced in any case: without
  // the key it becomes empty.
  actions = those_of<engine::actions::Action>(get("actions"), settings_records::action_of);
  if (const auto scripts = bool_of(get("javascript"))) session.scripts_off = !*scripts;

  // Anything but an array of strings keeps the session's present store, but an empty array is a
  // valid list and replaces the store with an empty one.
  if (auto certificates = settings_records::trusted_of(get("trusted"))) {
    engine::TrustStore store;
    // The records must be stored as exactly Certificate, since persist casts them back to that
    // type and skips others.
    for (auto& c : *certificates) store.certificates.emplace_back(std::move(c));
    session.set_trusted_certificates(std::move(store));
  }
  // This is a view into the caller's text, not a copy. It is set just for the sections' turn and
  // emptied after it, because the text may be gone once this method returns.
  room_states.get<SettingsText>().text = text;
  // The sections come last, so each finds the application's own settings already in place.
  for (const SettingsSection& section : settings_sections) {
    if (section.restore) section.restore(doc);
  }
  room_states.get<SettingsText>().text = {};
  return true;
}

}  // namespace tavrel::desktop
