// An action run over chosen files on the worker "tavrel-action": each file
// in an engine session of its own, every result a new file of the results
// folder, and the progress and summary the window shows.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/bytes.h"
#include "engine/actions.h"
#include "platform/error.h"
#include "ui/i18n.h"

namespace tavrel::ui {
class Context;
namespace widgets {
struct StatusRecord;
}
}  // namespace tavrel::ui

namespace tavrel::desktop {

struct RoomContext;

namespace actions_ui {

// Shared by the window and the worker, each access under the mutex.
struct RunProgress {
  std::mutex mutex;
  // The file being worked on (from 0); `total` once the batch has ended.
  std::size_t done = 0;
  std::size_t total = 0;
  // The summary, once the batch has ended.
  std::optional<std::string> message;
};

struct InputFile {
  std::string name;
  cos::SharedBuffer bytes;
};

// One file through the action: the result's bytes or why the file failed.
using FileRun = std::function<std::expected<cos::SharedBuffer, std::string>(const InputFile&)>;
// Starts a named thread (platform::Thread::spawn in the program).
using Spawn = std::function<std::expected<void, platform::Error>(std::string name, std::function<void()> body)>;
// The program's starter: a detached platform::Thread.
Spawn threads();

// The batch being run: present from its start until its summary is shown.
struct Batch {
  std::shared_ptr<RunProgress> run;
};

// Writes a result as a new file of `folder`: under its own name, else the
// first numbered name free at the moment of writing; nothing is replaced.
std::expected<std::filesystem::path, std::string> write_result(const std::filesystem::path& folder,
                                                               const std::string& name, const cos::SharedBuffer& bytes);

// The worker's whole batch: every file tried in order, then the summary
// "{action}: {n} files done" with "; failed: {name}: {reason}; …".
void run_batch(RunProgress& progress, const std::string& action, const std::vector<InputFile>& files,
               const std::filesystem::path& folder, const FileRun& run);

// Starts the batch on its worker unless one is running; a worker that
// cannot start, or stops by an exception, ends the batch with a message.
void start_batch(Batch& batch, ui::widgets::StatusRecord& status, const std::string& action,
                 std::vector<InputFile> files, std::filesystem::path folder, FileRun run, ui::i18n::Lang lang,
                 const Spawn& spawn);

// Once a frame: the running text (`running`, a translated template of the
// file {d} of {t}; an action's "Running action… file {d} of {t}" when
// empty), or the summary once the batch has ended (the record is then
// cleared).
void poll_batch(Batch& batch, ui::widgets::StatusRecord& status, ui::Context* ctx, std::string_view running = {});

// Start: asks for the files, reads them, asks for the results folder and
// runs the action into it with the engine, scripts as the window has them.
void start_action(RoomContext cx, engine::actions::Action action);

}  // namespace actions_ui
}  // namespace tavrel::desktop
