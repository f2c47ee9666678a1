// The tools that make a smaller copy of a document, tell what takes its
// space, protect it with passwords, list its saved revisions, and list the
// system stores' signing identities.
#include "optimize_tools.h"

#include <algorithm>
#include <any>
#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "automation/paths.h"
#include "automation/report.h"
#include "automation/signing.h"
#include "json/write.h"
#include "optimize/audit.h"
#include "optimize/optimize.h"
#include "platform/text.h"
#include "redact/sanitize.h"
#include "sign/validation.h"
#include "sign/windows.h"

namespace tavrel::automation {
namespace {

using json::Array;
using json::Object;
using json::Value;

// The hidden-information category that `discard` names, by its code.
std::optional<std::uint8_t> hidden_kind(std::string_view id) {
  // An unknown id gives nullopt, which doc_optimize turns into an error naming the item.
  const auto kind = redact::sanitize::Hidden::from_id(id);
  return kind ? std::optional<std::uint8_t>(kind->number()) : std::nullopt;
}

std::string_view view_of(const cos::SharedBuffer& bytes) {
  // A null buffer gives an empty view. The view owns nothing, so the buffer must stay alive until
  // the write is done.
  if (!bytes) return {};
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

}  // namespace

// The one failure is a compression string outside the three known names. Numbers out of range are
// clamped.
ToolResult<optimize::ImageSettings> image_settings(const Value* given) {
  optimize::ImageSettings out;
  const Object* object = given ? given->as_object() : nullptr;
  if (!object) return out;
  if (const Value* v = object->find("downsample"); v && v->is_bool()) out.downsample = *v->as_bool();
  // A resolution of 5 becomes 9 and one of 5000 becomes 2400.
  if (const Value* v = object->find("ppi"); v && v->is_number()) out.ppi = std::clamp(*v->as_f64(), 9.0, 2400.0);
  if (const Value* v = object->find("above_ppi"); v && v->is_number())
    out.above_ppi = std::clamp(*v->as_f64(), 9.0, 2400.0);
  // Keeps above_ppi from lying below ppi, whether either came from the caller or from the
  // defaults: ppi 300 with above_ppi 200 gives 300 for both. It has to follow both reads.
  out.above_ppi = std::max(out.above_ppi, out.ppi);
  const Value* compression = object->find("compression");
  if (compression && compression->is_string()) {
    const std::string& name = *compression->as_string();
    if (name == "jpeg") {
      out.compression = optimize::Compression::Jpeg;
      // Set before the argument is read, so a quality that is absent or not an integer leaves 60.
      // A given 0 becomes 1 and 250 becomes 100. Quality is looked at for jpeg alone.
      out.quality = 60;
      if (const Value* q = object->find("quality"); q && q->is_integer())
        if (auto n = q->as_u64()) out.quality = static_cast<std::uint8_t>(std::clamp<std::uint64_t>(*n, 1, 100));
    } else if (name == "zip") {
      out.compression = optimize::Compression::Zip;
    } else if (name == "retain") {
      out.compression = optimize::Compression::Retain;
    } else {
      // A misspelt name is refused, whereas a compression that isn't a string is passed over and
      // keeps the default.
      return std::unexpected(
          ToolError::invalid(fmt::format("unknown compression {} (jpeg, zip, retain)", platform::quoted(name))));
    }
  }
  return out;
}

namespace {

// Reads and checks the arguments first, then has the session build the smaller bytes, and writes
// them last. A bad argument therefore costs no optimizing and leaves the target path untouched.
ToolResult<Value> doc_optimize(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  // Measures the document's `bytes`, not the display bytes that held_size prefers, so this figure
  // can differ from the one doc_reduce reports. A null buffer counts as 0.
  const std::uint64_t before = (*d)->bytes ? (*d)->bytes->size() : 0;
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve(*text, true);
  if (!path) return std::unexpected(path.error());
  optimize::OptimizeSettings settings;
  // Color and gray images are read from separate objects, so each class can have its own
  // resolution and compression.
  auto color = image_settings(args.get("color"));
  if (!color) return std::unexpected(color.error());
  settings.color = *color;
  auto gray = image_settings(args.get("gray"));
  if (!gray) return std::unexpected(gray.error());
  settings.gray = *gray;
  // Pairs each argument name with a pointer to the field it sets. A further switch needs only a
  // row here, and the loop below gives it the same type check.
  const std::pair<std::string_view, bool optimize::OptimizeSettings::*> switches[] = {
      {"discard_thumbnails", &optimize::OptimizeSettings::discard_thumbnails},
      {"discard_alternate_images", &optimize::OptimizeSettings::discard_alternate_images},
      {"discard_tags", &optimize::OptimizeSettings::discard_tags},
      {"discard_print_settings", &optimize::OptimizeSettings::discard_print_settings},
      {"flate_unencoded", &optimize::OptimizeSettings::flate_unencoded},
      {"remove_invalid_links", &optimize::OptimizeSettings::remove_invalid_links},
      {"remove_unreferenced_dests", &optimize::OptimizeSettings::remove_unreferenced_dests}};
  for (const auto& [key, field] : switches) {
    const Value* v = args.get(key);
    // An absent switch keeps the default from OptimizeSettings.
    if (!v) continue;
    // Stricter than image_settings: a switch of another type, such as the string "true", is an
    // error.
    if (!v->is_bool()) return std::unexpected(ToolError::invalid(fmt::format("{} must be true or false", key)));
    settings.*field = *v->as_bool();
  }
  std::vector<std::uint8_t> kinds;
  // One item that isn't a known category fails the call before any work is done. The item may be
  // any JSON value, so the message shows it as JSON. Categories are passed on in the order given,
  // duplicates included.
  if (const Value* discard = args.get("discard")) {
    const Array* list = discard->as_array();
    if (!list) return std::unexpected(ToolError::invalid("discard must be an array"));
    for (const Value& item : *list) {
      const auto kind = item.is_string() ? hidden_kind(*item.as_string()) : std::nullopt;
      if (!kind)
        return std::unexpected(ToolError::invalid(fmt::format("unknown discard category {}", json::write(item))));
      kinds.push_back(*kind);
    }
  }
  auto optimized = a.session().optimized_bytes(id, settings, kinds);
  if (!optimized) return std::unexpected(failed(optimized.error()));
  // The report is built only after the write succeeds, so an answer with counts means the file is
  // in place.
  if (auto written = write_atomic(*path, view_of(optimized->bytes)); !written) return std::unexpected(written.error());
  // The report travels as std::any. The pointer form of any_cast gives null for another type or an
  // empty value instead of throwing, and the counts then fall back to their defaults.
  const auto* counts = std::any_cast<optimize::OptimizeCounts>(&optimized->report);
  const optimize::OptimizeCounts report = counts ? *counts : optimize::OptimizeCounts{};
  Array discarded;
  // Handled like the report: without a list of findings, "discarded" is an empty array.
  if (const auto* removed = std::any_cast<std::vector<redact::sanitize::Finding>>(&optimized->removed))
    for (const auto& [kind, count] : *removed)
      discarded.push_back(Object{{"category", std::string(kind.id())}, {"count", count}});
  return Object{{"path", lossy_text(*path)},
                {"bytes_before", before},
                {"bytes_after", optimized->bytes ? optimized->bytes->size() : 0},
                {"images", report.images},
                {"images_resampled", report.images_resampled},
                {"images_recompressed", report.images_recompressed},
                {"image_bytes_before", report.image_bytes_before},
                {"image_bytes_after", report.image_bytes_after},
                {"thumbnails", report.thumbnails},
                {"alternate_images", report.alternate_images},
                {"tags_removed", report.tags_removed},
                {"streams_compressed", report.streams_compressed},
                {"invalid_links", report.invalid_links},
                {"invalid_bookmarks", report.invalid_bookmarks},
                {"unreferenced_dests", report.unreferenced_dests},
                {"unused_xobjects", report.unused_xobjects},
                {"merged_objects", optimized->merged},
                {"discarded", std::move(discarded)}};
}

// The file as the engine holds it, with its edits appended.
std::uint64_t held_size(const engine::Document& doc) {
  // The display bytes win when they are set; the size is 0 only when the chosen buffer is null or
  // empty.
  const cos::SharedBuffer& held = doc.display_bytes.get() ? doc.display_bytes.get() : doc.bytes;
  return held ? held->size() : 0;
}

// Writes the reduced copy only if it is smaller than what the engine holds. A copy that gains
// nothing is not an error: the answer gives both sizes and says whether a file was written.
ToolResult<Value> doc_reduce(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  // Looked up again by id. If the session has no such document, the size before is 0, nothing can
  // be smaller than that, and no file is written.
  const engine::Document* found = a.session().get(id);
  const std::uint64_t before = found ? held_size(*found) : 0;
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve(*text, true);
  if (!path) return std::unexpected(path.error());
  auto reduced = a.session().reduced_bytes(id);
  if (!reduced) return std::unexpected(failed(reduced.error()));
  const std::uint64_t after = reduced->first ? reduced->first->size() : 0;
  // Strictly smaller: from 5000 bytes, a result of 4999 is written and one of 5000 is not.
  const bool written = after < before;
  if (written)
    if (auto done = write_atomic(*path, view_of(reduced->first)); !done) return std::unexpected(done.error());
  // The path is returned even when nothing was written, so callers must look at "written" before
  // opening it.
  return Object{{"path", lossy_text(*path)},
                {"written", written},
                {"bytes_before", before},
                {"bytes_after", after},
                {"merged_objects", reduced->second}};
}

ToolResult<Value> doc_audit_space(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  Array rows;
  for (const optimize::SpaceUse& row : (*d)->audit_space()) {
    // Rounds to two decimals: 12.3456 is scaled to 1234.56, rounded to 1235 and returned as 12.35.
    // JSON has no number for infinity or NaN, so a share that isn't finite is given as null.
    const double share = std::round(row.percent * 100.0) / 100.0;
    rows.push_back(Object{{"category", std::string(optimize::label(row.category))},
                          {"bytes", row.bytes},
                          {"percent", std::isfinite(share) ? Value(share) : Value()}});
  }
  return Object{{"categories", std::move(rows)}};
}

// The position of `name` among `names`, or the "unknown {key} {name}" failure.
template <std::size_t N>
ToolResult<std::uint8_t> choice(std::string_view key, std::string_view name,
                                const std::array<std::string_view, N>& names) {
  // The index itself is the code that goes into engine::Protection, so the order of the names
  // carries meaning: reordering a list or inserting into its middle changes what existing names
  // select. The match is exact, including case.
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<std::uint8_t>(i);
  return std::unexpected(ToolError::invalid(fmt::format("unknown {} {}", key, platform::quoted(name))));
}

// Builds a Protection from the arguments and applies it as an edit. Nothing changes until every
// argument has been accepted.
ToolResult<Value> doc_protect(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // Holds the first restriction argument present, for the error message below. Presence counts,
  // not value, so even "copy": true calls for permissions_password.
  std::optional<std::string_view> restriction;
  for (std::string_view key : {"printing", "changes", "copy", "accessibility"})
    if (args.get(key)) {
      restriction = key;
      break;
    }
  const Value* owner = args.get("permissions_password");
  // The type is checked before the missing-password rule, so a number given as the password is
  // reported as a wrong type.
  if (owner && !owner->is_string()) return std::unexpected(ToolError::invalid("permissions_password must be a string"));
  if (!owner && restriction)
    return std::unexpected(ToolError::invalid(
        fmt::format("`{}` needs `permissions_password`: with open_password alone the document is encrypted but "
                    "nothing is restricted",
                    *restriction)));
  // A password that isn't given leaves its field as Protection sets it up.
  engine::Protection protection;
  auto open = args.opt_str("open_password");
  if (!open) return std::unexpected(open.error());
  if (*open) protection.open_password = std::string(**open);
  auto permissions = args.opt_str("permissions_password");
  if (!permissions) return std::unexpected(permissions.error());
  if (*permissions) protection.permissions_password = std::string(**permissions);
  // The index of "high" in the list below, used when printing is absent. It must follow that list
  // if the order changes.
  protection.printing = 2;
  if (const Value* printing = args.get("printing")) {
    if (!printing->is_string()) return std::unexpected(ToolError::invalid("printing must be a string"));
    // "none" gives 0, "low" 1 and "high" 2.
    auto level = choice("printing", *printing->as_string(), std::array<std::string_view, 3>{"none", "low", "high"});
    if (!level) return std::unexpected(level.error());
    protection.printing = *level;
  }
  auto changes = args.opt_str("changes");
  if (!changes) return std::unexpected(changes.error());
  // Unlike printing, an absent argument sets nothing here and keeps the default that Protection
  // has.
  if (*changes) {
    auto level = choice(
        "changes", **changes,
        std::array<std::string_view, 5>{"none", "pages", "fill-sign", "comment-fill-sign", "any-except-extract"});
    if (!level) return std::unexpected(level.error());
    protection.changes = *level;
  }
  auto copy = args.opt_bool("copy");
  if (!copy) return std::unexpected(copy.error());
  // The two defaults differ: copying is denied unless asked for, while screen readers are allowed
  // unless refused.
  protection.allow_copy = copy->value_or(false);
  auto accessibility = args.opt_bool("accessibility");
  if (!accessibility) return std::unexpected(accessibility.error());
  protection.allow_screen_readers = accessibility->value_or(true);
  // The index of "aes-256" in the list below, so the strongest method listed applies unless the
  // caller names another.
  protection.method = 3;
  auto compatibility = args.opt_str("compatibility");
  if (!compatibility) return std::unexpected(compatibility.error());
  if (*compatibility) {
    auto method = choice("compatibility", **compatibility,
                         std::array<std::string_view, 4>{"rc4-40", "rc4-128", "aes-128", "aes-256"});
    if (!method) return std::unexpected(method.error());
    protection.method = *method;
  }
  auto metadata = args.opt_bool("encrypt_metadata");
  if (!metadata) return std::unexpected(metadata.error());
  protection.encrypt_metadata = metadata->value_or(true);
  auto applied = a.apply(args, engine::Edit::Protect{std::move(protection)});
  if (!applied) return applied;
  // Fetched again after the edit, so the security details describe the document as it now stands.
  // Adding them relies on apply having returned a JSON object.
  auto now = a.doc(args);
  if (!now) return std::unexpected(now.error());
  applied->as_object()->insert("security", security(**now));
  return applied;
}

// Splits the file at its revision ends and assigns each signature to the revision in which its
// coverage stops.
ToolResult<Value> doc_revisions(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::Document& doc = **d;
  Array revisions;
  std::uint64_t previous = 0;
  std::size_t number = 0;
  // The ends must come in ascending order, because each size is the unsigned difference from the
  // end before. Ends of 1000 and 1500 give revisions of 1000 and 500 bytes.
  for (std::uint64_t end : doc.revision_ends()) {
    Array signed_by;
    if (doc.signatures)
      for (const engine::SignatureInfo& signature : *doc.signatures) {
        // Details of another type give null here; such a signature, like an unsigned field, is
        // left out.
        const auto* details = std::any_cast<sign::pdf::SignatureInfo>(&signature.details);
        if (!signature.is_signed || !details) continue;
        // The range excludes the previous end and includes this one, so with ascending ends a
        // signature is listed at most once. With ends of 1000 and 1500, coverage of 1000 belongs
        // to revision 1 and coverage of 1500 to revision 2. Coverage beyond the last end appears
        // nowhere.
        if (details->covered_length > previous && details->covered_length <= end) signed_by.push_back(signature.field);
      }
    revisions.push_back(
        Object{{"revision", ++number}, {"end", end}, {"bytes", end - previous}, {"signed_by", std::move(signed_by)}});
    previous = end;
  }
  return Object{{"revisions", std::move(revisions)}, {"unsaved_changes", doc.modified}};
}

// Lists the usable identities with a reference and certificate details for each. Entries that
// can't be used are returned apart with their reason, and "count" leaves them out.
ToolResult<Value> sign_windows_ids(Automation&, const Args&) {
  auto listing = sign::windows::list();
  if (!listing) return std::unexpected(failed(listing.error()));
  Array ids;
  for (const sign::pkcs12::DigitalId& id : listing->ids)
    ids.push_back(
        Object{{"id", sign::windows::reference(id.certificate)}, {"certificate", signing::cert_json(id.certificate)}});
  Array unusable;
  for (const sign::windows::Unusable& entry : listing->unusable)
    unusable.push_back(Object{{"subject", entry.name},
                              {"sha256", entry.fingerprint},
                              {"reason", entry.reason},
                              {"no_private_key", entry.no_private_key}});
  return Object{{"count", listing->ids.size()}, {"ids", std::move(ids)}, {"unusable", std::move(unusable)}};
}

ToolResult<Value> sign_keychain_ids(Automation&, const Args&) { return Object{{"count", 0}, {"ids", Array{}}}; }

}  // namespace

void install_optimize_tools(Automation& automation) {
  // Callers reach the tools by these names, so renaming one here changes what they must call.
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"doc_optimize", doc_optimize},          {"doc_reduce", doc_reduce},
      {"doc_audit_space", doc_audit_space},    {"doc_protect", doc_protect},
      {"doc_revisions", doc_revisions},        {"sign_windows_ids", sign_windows_ids},
      {"sign_keychain_ids", sign_keychain_ids}};
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
