// Crash recovery in the window: which documents are copied to the recovery
// store and when, the record each document is linked to, and the records of
// an earlier run offered back at start. Everything runs on the window's
// thread; the copies are written inside the frame whose timer fires.
#include <algorithm>
#include <chrono>

#include "canvas/view/doc_view.h"
#include "files/files_layer.h"
#include "platform/excerpt.h"
#include "platform/text.h"
#include "shell/logging.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;

bool listed(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// Whole seconds since the system clock's epoch, unless the state supplies its own clock; a time
// before the epoch counts as 0.
std::uint64_t files::Files::recovery_now() const {
  if (state_.recovery_clock) return state_.recovery_clock();
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

void files::Files::enable_recovery(RecoveryStore store) {
  // The list has to be read before the store is moved into the state at the end. The dialog is
  // opened only when an earlier run left records.
  state_.recovered = store.list();
  if (!state_.recovered.empty()) cx_.dialog = Dialog{Dialog::Kind::Recovery};
  state_.recovery_store = std::move(store);
}

void files::Files::autosave_now() {
  if (!state_.recovery_store) return;
  const auto started = std::chrono::steady_clock::now();
  std::vector<engine::RecoverySnapshot> due = cx_.session.autosave_snapshots();
  for (const engine::RecoverySnapshot& snapshot : due) {
    // A document gets its key once, at its first autosave, and later rounds write under that same
    // key. Document 3, first saved at second 5000 by process 42, stays "5000-42-3" however often
    // it is saved. A recovered document is already in the map with its old key, so its old record
    // is continued.
    auto [entry, fresh] = state_.recovery_keys.try_emplace(snapshot.id);
    if (fresh) entry->second = fmt::format("{}-{}-{}", recovery_now(), state_.recovery_store->pid(), snapshot.id.value);
    RecoveryMeta meta;
    meta.key = entry->second;
    meta.name = snapshot.name;
    if (snapshot.path) meta.path = platform::utf8_lossy(snapshot.path->native());
    meta.saved_at = recovery_now();
    meta.encrypted = snapshot.encrypted;
    if (!snapshot.bytes) continue;
    // A failed write is only logged, and the remaining documents still get their turn.
    if (auto written = state_.recovery_store->write(meta, *snapshot.bytes); !written) {
      logging::logf(platform::LogLevel::Warn, "tavrel", "autosave failed: {}", written.error());
    }
  }
  if (!due.empty()) {
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    logging::logf(platform::LogLevel::Debug, "tavrel", "autosaved {} document(s) in {:.1f} ms", due.size(),
                  took.count());
  }
}

// Takes the last tab to be the record's document, so it must run directly after the opening that
// added that tab.
void files::Files::finish_recovery(RecoveryMeta record) {
  if (cx_.tabs.empty()) return;
  const engine::DocId id = cx_.tabs.back().doc_id;
  if (cx_.session.get(id) == nullptr) return;
  std::optional<std::filesystem::path> path;
  if (record.path) path = std::filesystem::path(*record.path);
  cx_.session.mark_recovered(id, std::move(path));
  // From here on autosaves go to the old record, and forget_recovery removes it by the same key.
  state_.recovery_keys[id] = std::move(record.key);
}

// Drops both the stored copy and the link. A document that was never autosaved or recovered has no
// link, and nothing happens.
void files::Files::forget_recovery(engine::DocId id) {
  const auto entry = state_.recovery_keys.find(id);
  if (entry == state_.recovery_keys.end()) return;
  if (state_.recovery_store) state_.recovery_store->remove(entry->second);
  state_.recovery_keys.erase(entry);
}

void files::Files::discard_recovered(const std::vector<std::string>& keys) {
  if (state_.recovery_store) {
    for (const std::string& key : keys) state_.recovery_store->remove(key);
  }
  std::erase_if(state_.recovered, [&](const RecoveryMeta& r) { return listed(keys, r.key); });
}

void files::Files::recover(const std::vector<std::string>& keys) {
  if (!state_.recovery_store) return;
  for (const std::string& key : keys) {
    const auto found = std::find_if(state_.recovered.begin(), state_.recovered.end(),
                                    [&](const RecoveryMeta& r) { return r.key == key; });
    if (found == state_.recovered.end()) continue;
    const RecoveryMeta record = *found;
    const auto failed = [&](std::string_view error) {
      cx_.notify_fmt("Couldn't recover {name}: {e}", {{"name", platform::excerpt(record.name)}, {"e", error}});
    };
    auto bytes = state_.recovery_store->read(key);
    if (!bytes) {
      failed(bytes.error());
      continue;
    }
    // Opening a protected document succeeds before its password is known, so the state before and
    // after is compared. One more waiting prompt, or a prompt where there was none, means this
    // record's document still waits. With a prompt showing and one waiting, a protected record
    // makes it two waiting and is attached to the last.
    const bool prompt_before = state_.password_prompt.has_value();
    const std::size_t waiting_before = state_.waiting_prompts.size();
    if (auto opened = open_bytes_with_focus(record.name, std::nullopt, std::move(*bytes), true); !opened) {
      failed(opened.error());
      continue;
    }
    // A protected record is linked once its password is given.
    if (state_.waiting_prompts.size() > waiting_before) {
      state_.waiting_prompts.back().recovery = record;
    } else if (state_.password_prompt && !prompt_before) {
      state_.password_prompt->recovery = record;
    } else {
      finish_recovery(record);
    }
  }
  // Records that failed to open also leave the offered list, but nothing here removes their copies
  // from the store.
  std::erase_if(state_.recovered, [&](const RecoveryMeta& r) { return listed(keys, r.key); });
}

// One tab with unsaved work keeps every record, also those of unchanged documents; the check
// therefore comes before the first removal.
void files::Files::shutdown_recovery() {
  for (std::size_t i = 0; i < cx_.tabs.size(); ++i) {
    if (host_.has_unsaved_work(i)) return;
  }
  if (state_.recovery_store) {
    for (const auto& [id, key] : state_.recovery_keys) state_.recovery_store->remove(key);
  }
  state_.recovery_keys.clear();
}

}  // namespace tavrel::desktop
