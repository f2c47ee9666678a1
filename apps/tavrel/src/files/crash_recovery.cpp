// Crash recovery in the window: which documents are copied to the recovery
// store and when, the record each document is linked to, and the records of
// an earlier run offered back at start. Everything runs on the window's
// thread; the copies are written inside the frame whose timer fires.
#include <algorithm>
#include <chrono>

#include "app/tavrel_app.h"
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

std::uint64_t TavrelApp::recovery_now() const {
  if (recovery_clock) return recovery_clock();
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

void TavrelApp::enable_recovery(RecoveryStore store) {
  recovered = store.list();
  if (!recovered.empty()) dialog = Dialog{Dialog::Kind::Recovery};
  recovery_store = std::move(store);
}

void TavrelApp::autosave_now() {
  if (!recovery_store) return;
  const auto started = std::chrono::steady_clock::now();
  std::vector<engine::RecoverySnapshot> due = session.autosave_snapshots();
  for (const engine::RecoverySnapshot& snapshot : due) {
    auto [entry, fresh] = recovery_keys.try_emplace(snapshot.id);
    if (fresh) entry->second = fmt::format("{}-{}-{}", recovery_now(), recovery_store->pid(), snapshot.id.value);
    RecoveryMeta meta;
    meta.key = entry->second;
    meta.name = snapshot.name;
    if (snapshot.path) meta.path = platform::utf8_lossy(snapshot.path->native());
    meta.saved_at = recovery_now();
    meta.encrypted = snapshot.encrypted;
    if (!snapshot.bytes) continue;
    if (auto written = recovery_store->write(meta, *snapshot.bytes); !written) {
      logging::logf(platform::LogLevel::Warn, "tavrel", "autosave failed: {}", written.error());
    }
  }
  if (!due.empty()) {
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    logging::logf(platform::LogLevel::Debug, "tavrel", "autosaved {} document(s) in {:.1f} ms", due.size(),
                  took.count());
  }
}

void TavrelApp::finish_recovery(RecoveryMeta record) {
  if (tabs.empty()) return;
  const engine::DocId id = tabs.back().doc_id;
  if (session.get(id) == nullptr) return;
  std::optional<std::filesystem::path> path;
  if (record.path) path = std::filesystem::path(*record.path);
  session.mark_recovered(id, std::move(path));
  recovery_keys[id] = std::move(record.key);
}

void TavrelApp::forget_recovery(engine::DocId id) {
  const auto entry = recovery_keys.find(id);
  if (entry == recovery_keys.end()) return;
  if (recovery_store) recovery_store->remove(entry->second);
  recovery_keys.erase(entry);
}

void TavrelApp::discard_recovered(const std::vector<std::string>& keys) {
  if (recovery_store) {
    for (const std::string& key : keys) recovery_store->remove(key);
  }
  std::erase_if(recovered, [&](const RecoveryMeta& r) { return listed(keys, r.key); });
}

void TavrelApp::recover(const std::vector<std::string>& keys) {
  if (!recovery_store) return;
  for (const std::string& key : keys) {
    const auto found =
        std::find_if(recovered.begin(), recovered.end(), [&](const RecoveryMeta& r) { return r.key == key; });
    if (found == recovered.end()) continue;
    const RecoveryMeta record = *found;
    const auto failed = [&](std::string_view error) {
      notify_fmt("Couldn't recover {name}: {e}", {{"name", platform::excerpt(record.name)}, {"e", error}});
    };
    auto bytes = recovery_store->read(key);
    if (!bytes) {
      failed(bytes.error());
      continue;
    }
    const bool prompt_before = password_prompt.has_value();
    const std::size_t waiting_before = waiting_prompts.size();
    if (auto opened = open_bytes_with_focus(record.name, std::nullopt, std::move(*bytes), true); !opened) {
      failed(opened.error());
      continue;
    }
    // A protected record is linked once its password is given.
    if (waiting_prompts.size() > waiting_before) {
      waiting_prompts.back().recovery = record;
    } else if (password_prompt && !prompt_before) {
      password_prompt->recovery = record;
    } else {
      finish_recovery(record);
    }
  }
  std::erase_if(recovered, [&](const RecoveryMeta& r) { return listed(keys, r.key); });
}

void TavrelApp::shutdown_recovery() {
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (has_unsaved_work(i)) return;
  }
  if (recovery_store) {
    for (const auto& [id, key] : recovery_keys) recovery_store->remove(key);
  }
  recovery_keys.clear();
}

}  // namespace tavrel::desktop
