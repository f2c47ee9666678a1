// The redaction tools.
#include "automation/automation.h"

namespace tavrel::automation {

ToolResult<json::Value> Automation::redact_clear(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  if ((*d)->redaction_marks() == 0) return std::unexpected(ToolError::failed("there are no redaction marks"));
  return apply(args, engine::Edit::ClearRedactionMarks{});
}

}  // namespace tavrel::automation
