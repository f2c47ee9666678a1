// The subcommands over the automation layer: `tools`, `run` and `mcp`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/automation.h"
#include "cli.h"

namespace tavrel::cli {

// The one automation session of a run, confined to the folder of the first
// "--root" when one is given.
CliResult<std::unique_ptr<automation::Automation>> automation(Tokens tokens);
// Prints a tool's result items; an image goes to `out` when given.
CliResult<> print_output(automation::Automation& session, const std::vector<automation::Content>& items,
                         const std::optional<std::string>& out);

// The whole tool catalogue as indented JSON.
CliResult<> tools();
// One tool with key=value arguments, or a JSON script of steps.
CliResult<> run(Tokens tokens);
// The Model Context Protocol server on standard input and output.
CliResult<> mcp(Tokens tokens);

}  // namespace tavrel::cli
