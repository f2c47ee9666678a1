/*
 * Runs an optimisation job on a copy of the document: hidden information goes first, then the
 * optimiser works, duplicate resources are merged and a complete new file is written. The progress
 * callback is asked between these steps, and a false answer ends the job with an error. A failure
 * at any step returns before bytes are handed out, so the caller gets either a finished file or a
 * text.
 */
#include "optimizer.h"

#include <any>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cos/writer.h"
#include "object_layer.h"
#include "optimize/optimize.h"
#include "optimize/pipeline.h"
#include "organize/dedupe.h"
#include "redact/sanitize.h"

namespace tavrel::engine {
namespace {

// The one text for a stopped job, whether the callback answered false here or the optimiser itself
// returned its Cancelled error.
constexpr std::string_view kCancelled = "cancelled";

OptimizeStage stage_of(const optimize::Stage& stage) {
  // Only the image stage carries its counts over; every other stage of the optimiser becomes
  // CleanUp without them.
  if (stage.kind == optimize::Stage::Kind::Images) return {OptimizeStage::Kind::Images, stage.done, stage.total};
  return {OptimizeStage::Kind::CleanUp};
}

}  // namespace

// The hidden-information kinds removed from the copy, as the redaction
// library lists them. A document that holds none of the kinds asked for is
// no failure of the job: nothing is removed and the job goes on.
std::expected<LibraryRecord, std::string> remove_hidden_kinds(cos::Document& copy,
                                                              const std::vector<std::uint8_t>& numbers) {
  std::vector<redact::sanitize::Hidden> kinds;
  // The whole list is translated before anything is removed, so an unknown number after valid ones
  // fails with the copy still unchanged.
  for (const std::uint8_t number : numbers) {
    const auto kind = redact::sanitize::Hidden::from_number(number);
    if (!kind) return std::unexpected(fmt::format("there is no hidden-information kind {}", number));
    kinds.push_back(*kind);
  }
  auto removed = redact::sanitize::remove_hidden(copy, kinds);
  if (!removed) {
    // The record holds an empty list of findings rather than nothing, so a caller casts it to the
    // same type as after a real removal.
    if (removed.error().kind() == redact::RedactError::Kind::NothingHidden)
      return LibraryRecord{std::vector<redact::sanitize::Finding>{}};
    return std::unexpected(removed.error().display());
  }
  return LibraryRecord{std::move(*removed)};
}

void plug_optimizer(Features& features) {
  features.services.optimize = [](cos::Document copy, const LibraryRecord& settings,
                                  const std::vector<std::uint8_t>& kinds, const std::optional<std::string>& mod_date,
                                  const OptimizeProgress& progress) -> std::expected<OptimizedBytes, std::string> {
    // The pointer form of any_cast gives null instead of throwing, so an empty record, or one of
    // another type, leads to the default settings.
    const auto* given = std::any_cast<optimize::OptimizeSettings>(&settings);
    const optimize::OptimizeSettings chosen = given ? *given : optimize::OptimizeSettings{};
    OptimizedBytes out;
    if (!progress(OptimizeStage{OptimizeStage::Kind::Starting})) return std::unexpected(std::string(kCancelled));
    if (!kinds.empty()) {
      auto removed = remove_hidden_kinds(copy, kinds);
      if (!removed) return std::unexpected(removed.error());
      out.removed = std::move(*removed);
    }
    auto counts = optimize::optimize_with_progress(
        copy, chosen, [&](const optimize::Stage& stage) { return progress(stage_of(stage)); });
    if (!counts) {
      if (counts.error().kind() == optimize::OptimizeError::Kind::Cancelled)
        return std::unexpected(std::string(kCancelled));
      return std::unexpected(counts.error().display());
    }
    out.report = *counts;
    if (!progress(OptimizeStage{OptimizeStage::Kind::Merging})) return std::unexpected(std::string(kCancelled));
    // Collected only now, so that the merge works on the objects the copy holds after the removal
    // and the optimiser's run.
    std::vector<cos::ObjRef> live;
    for (std::uint32_t num : copy.object_numbers()) live.push_back({num, copy.generation(num)});
    out.merged = organize::dedupe::dedupe_resources(copy, live, false);
    if (!progress(OptimizeStage{OptimizeStage::Kind::Writing})) return std::unexpected(std::string(kCancelled));
    // Removed metadata stays removed: no /ModDate brings /Info back; a
    // PDF/A copy's XMP takes the same instant.
    std::optional<std::string> dated = copy.mod_date_withheld() ? std::nullopt : mod_date;
    // Has to come before the options are built: it may clear `dated`, which the next line moves
    // into them.
    date_pdfa_metadata(copy, dated);
    cos::writer::WriteOptions options{std::move(dated), cos::writer::kIdSeed, true};
    auto written = cos::writer::write_full(copy, options);
    if (!written)
      return std::unexpected(fmt::format("the edited document could not be written: {}", written.error().display()));
    out.bytes = std::make_shared<const cos::Buffer>(std::move(*written));
    return out;
  };
}

}  // namespace tavrel::engine
