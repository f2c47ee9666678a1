// A settings file from the input, its records of the user's own work read
// as the window reads them: saved actions, known digital IDs, trusted
// certificates, the saved signature and initials, custom stamps and the
// combine page's column layout. Each is written back as the window writes
// it and read again from that text: what was read must read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_records.h"
#include "combine/page/columns.h"
#include "comments/stamps/custom_stamp.h"
#include "comments/stamps/stamp_draft.h"
#include "fill_sign/records.h"
#include "json/members.h"
#include "json/write.h"

using namespace tavrel;
using namespace tavrel::desktop;
using json::Object;
using json::Value;

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

// What was written, as the next start reads the file.
Object reread(Object written) {
  auto parsed = json::parse_members(json::write(Value(std::move(written))));
  check(parsed.has_value() && parsed->too_deep.empty());
  return std::move(parsed->read);
}

const json::Array* array_at(const Object& doc, std::string_view key) {
  const Value* v = doc.find(key);
  return v != nullptr ? v->as_array() : nullptr;
}

// Saved actions: those that read, each on its own.
std::vector<engine::actions::Action> actions_of(const Object& doc) {
  std::vector<engine::actions::Action> out;
  if (const json::Array* list = array_at(doc, "actions"))
    for (const Value& v : *list)
      if (auto a = settings_records::action_of(v)) out.push_back(std::move(*a));
  return out;
}

void check_actions(const Object& doc) {
  const auto read = actions_of(doc);
  json::Array written;
  for (const auto& a : read) {
    for (const auto& step : a.steps) check(step.takes_text() || step.text.empty());
    written.push_back(settings_records::action_value(a));
  }
  check(actions_of(reread(Object{{"actions", std::move(written)}})) == read);
}

// Digital IDs: every entry reads, or none is taken.
std::optional<std::vector<DigitalIdEntry>> ids_of(const Object& doc) {
  const json::Array* list = array_at(doc, "digital_ids");
  if (list == nullptr) return std::nullopt;
  std::vector<DigitalIdEntry> out;
  for (const Value& v : *list) {
    auto id = settings_records::digital_id_of(v);
    if (!id) return std::nullopt;
    out.push_back(std::move(*id));
  }
  return out;
}

void check_ids(const Object& doc) {
  auto read = ids_of(doc);
  if (!read) return;
  // The system stores' identities are listed afresh, never saved.
  std::erase_if(*read, [](const DigitalIdEntry& id) { return id.in_system_store(); });
  json::Array written;
  for (const auto& id : *read) written.push_back(settings_records::digital_id_value(id));
  check(ids_of(reread(Object{{"digital_ids", std::move(written)}})) == read);
}

void check_trusted(const Object& doc) {
  const auto read = settings_records::trusted_of(doc.find("trusted"));
  if (!read) return;
  const Object again = reread(Object{{"trusted", settings_records::trusted_value(*read)}});
  const auto back = settings_records::trusted_of(again.find("trusted"));
  check(back.has_value() && back->size() == read->size());
  for (std::size_t i = 0; i < read->size(); ++i) check((*back)[i].der == (*read)[i].der);
}

bool same(const std::optional<fill_sign::SavedSig>& a, const std::optional<fill_sign::SavedSig>& b) {
  return a.has_value() == b.has_value() && (!a || fill_sign::SavedSig::eq(*a, *b));
}

void check_signatures(const Object& doc) {
  std::optional<fill_sign::SavedSig> signature, initials;
  fill_sign::read_saved(doc, signature, initials);
  Object written;
  fill_sign::write_saved(signature, initials, written);
  std::optional<fill_sign::SavedSig> signature_back, initials_back;
  fill_sign::read_saved(reread(std::move(written)), signature_back, initials_back);
  check(same(signature, signature_back) && same(initials, initials_back));
}

void check_columns(const Object& doc) {
  CombineColumns columns;
  CombineLook look;
  combine_ui::read_layout(columns, look, doc);
  Object written;
  combine_ui::write_layout(columns, look, written);
  CombineColumns columns_back;
  CombineLook look_back;
  combine_ui::read_layout(columns_back, look_back, reread(std::move(written)));
  check(columns_back == columns && look_back.view == look.view && look_back.zoom == look.zoom);
}

bool same_stamps(const std::vector<comments::CustomStamp>& a, const std::vector<comments::CustomStamp>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].category != b[i].category || a[i].name != b[i].name || a[i].file != b[i].file || a[i].page != b[i].page)
      return false;
    if (!a[i].data || !b[i].data || *a[i].data != *b[i].data) return false;
  }
  return true;
}

// Custom stamps are read from the text itself, so that a key given twice
// within an entry is seen.
void check_stamps(std::string_view text) {
  const auto read = stamps_ui::decode(stamps_ui::member_text(text, "custom_stamps").value_or(""));
  std::size_t total = 0;
  for (const auto& s : read) total += s.data->size();
  check(total <= stamps_ui::kMaxAllStampBytes);
  const std::string written = json::write(Value(Object{{"custom_stamps", stamps_ui::encode(read)}}));
  check(same_stamps(stamps_ui::decode(stamps_ui::member_text(written, "custom_stamps").value_or("")), read));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto parsed = json::parse_members(text)) {
    const Object& doc = parsed->read;
    check_actions(doc);
    check_ids(doc);
    check_trusted(doc);
    check_signatures(doc);
    check_columns(doc);
  }
  check_stamps(text);
  return 0;
}
