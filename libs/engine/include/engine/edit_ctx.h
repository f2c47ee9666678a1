// What one application of an edit carries: the script runner and output,
// the date, the XFA state, and the seed from which new comments get their
// unique names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/dates.h"
#include "engine/features.h"

namespace tavrel::engine {

// The metadata of a changed comment: a unique name and the PDF date.
struct AnnotationMeta {
  std::string name;
  std::optional<std::string> date;
};

class EditCtx {
 public:
  // The document's JavaScript host over the working copy, when the edit uses
  // scripts and scripts are on. Field events reach it when it holds a
  // std::shared_ptr<forms::scripting::Scripts>.
  std::optional<LibraryRecord> script_runner;
  JsOutput script_output;
  std::optional<std::string> pdf_date;
  std::optional<XfaTemplate> xfa_template;
  std::size_t page_count = 0;
  // Read and updated by XFA script runs.
  std::uint64_t xfa_run_value = 0;
  std::uint32_t xfa_run_count = 0;
  dates::Day today;
  std::uint64_t seed = 0;
  std::uint64_t counter = 0;
  bool script_stop = false;
  // The fields as listed for the document the edit starts from; none once
  // the working copy may list otherwise (within a batch, or after a page was
  // given an object of its own), so that a row never trusts a stale list.
  SharedFields listed_fields;
  // Within a batch that only adds fields: the full names of the working
  // copy's fields, those the batch added included, so that each addition
  // chooses its name without listing the form again.
  std::optional<std::vector<std::string>> field_names;

  // A unique name (a version-4 UUID drawn from the seed and counter, which
  // advances by 2) and a copy of the PDF date.
  AnnotationMeta meta();
  // 32 unpredictable bytes; the counter advances by 1 per 8-byte block.
  std::array<std::uint8_t, 32> entropy();

  // (id << 48) ^ revision ^ the golden-ratio constant; with a known clock
  // also the seconds rotated left by 17 and the nanoseconds shifted left by 32.
  static std::uint64_t make_seed(std::uint64_t id, std::uint64_t revision, std::optional<std::int64_t> secs,
                                 std::uint64_t nanos);
};

// One step of SplitMix64.
std::uint64_t splitmix64(std::uint64_t& state);

}  // namespace tavrel::engine
