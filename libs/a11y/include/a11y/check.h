// The accessibility checker: one read-only pass over a document that judges
// the enabled rules and reports all 32.
#pragma once

#include "a11y/rules.h"
#include "cos/document.h"

namespace tavrel::a11y {

// Findings a rule keeps; more are summed up in one closing finding,
// "… and {n} more".
inline constexpr std::size_t kMaxRuleFindings = 200;

// One result per rule in rule number order: Skipped when not enabled (and,
// for the structure rules, when the document has no structure tree), Manual
// for the rules a person judges, else Failed with findings or Passed. Never
// fails; the document is only read.
Report check(const cos::Document& doc, const Options& options);

}  // namespace tavrel::a11y
