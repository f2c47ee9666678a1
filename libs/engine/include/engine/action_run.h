// One file through an action, in an engine session of its own: what the
// console's batch tool and the desktop's batch run do for every file.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "cos/bytes.h"
#include "engine/actions.h"
#include "engine/features.h"

namespace tavrel::engine::actions {

struct FileResult {
  // The result file: an update appended to a signed input (its signatures
  // cover the old bytes), any other input rewritten whole.
  cos::SharedBuffer bytes;
  // The steps' report lines.
  std::vector<std::string> log;
};

// Opens `bytes` as `name` without a password, applies every step in order
// and saves. The error is why the file failed: the open error, the reason
// the document can't be edited, "{step label}: {error}" for the first step
// that failed (the later ones are not tried), or the save error.
std::expected<FileResult, std::string> run_file(Features features, bool scripts_off, const Action& action,
                                                const std::string& name, cos::SharedBuffer bytes);

}  // namespace tavrel::engine::actions
