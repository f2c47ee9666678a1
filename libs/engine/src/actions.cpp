#include "engine/actions.h"

#include <array>

namespace tavrel::engine::actions {
namespace {

// By kind, in order of declaration.
constexpr std::array<std::string_view, 12> kIds = {
    "recognize_text", "reduce_file_size",   "remove_hidden_information",
    "sanitize",       "flatten_comments",   "flatten_fields",
    "add_watermark",  "add_footer",         "add_header",
    "set_title",      "detect_form_fields", "run_javascript",
};

}  // namespace

std::optional<Step> Step::from_id(std::string_view id, std::string_view text) {
  for (std::size_t i = 0; i < kIds.size(); ++i) {
    if (kIds[i] != id) continue;
    Step step{static_cast<StepKind>(i), {}};
    if (step.takes_text()) step.text = std::string(text);
    return step;
  }
  return std::nullopt;
}

std::string_view Step::id() const { return kIds[static_cast<std::size_t>(kind)]; }

bool Step::takes_text() const {
  switch (kind) {
    case StepKind::AddWatermark:
    case StepKind::AddFooter:
    case StepKind::AddHeader:
    case StepKind::SetTitle:
    case StepKind::RunJavascript: return true;
    default: return false;
  }
}

}  // namespace tavrel::engine::actions
