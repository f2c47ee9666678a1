// File dialogs of the window, one at a time, each shown and waited for on a
// worker thread "file-picker": the chosen paths come back through an inbox
// that the last part of the logic step drains, where the action that asked
// for them runs on the window's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/session.h"
#include "platform/guarded.h"
#include "ui/context.h"
#include "ui/file_dialog.h"

namespace tavrel::desktop {

class TavrelApp;

// The dialog a caller asks for, with its settings.
using Ask = ui::file_dialog::Request;
using AskKind = ui::file_dialog::Kind;
using Paths = std::vector<std::filesystem::path>;

// The document a file choice is meant for: none, or its id with its
// revision when the dialog opened (no revision: the document was not in the
// session then).
struct PickTarget {
  std::optional<engine::DocId> doc;
  std::optional<std::uint64_t> revision;

  friend bool operator==(const PickTarget&, const PickTarget&) = default;
};

// What runs on the window's thread with the chosen paths.
using PickCallback = std::function<void(TavrelApp&, Paths)>;

// A file dialog asked for: its title, and the command to run on the
// document chosen. It waits here until the logic step's last part shows it.
struct FileDialogRequest {
  std::string title;
  std::string then_run;
  friend bool operator==(const FileDialogRequest&, const FileDialogRequest&) = default;
};

// One finished dialog; no paths: cancelled.
struct Picked {
  PickTarget target;
  Paths paths;
  PickCallback callback;
};

using PickInbox = platform::Guarded<std::vector<Picked>>;

struct Pickers {
  // Up from the moment a dialog is asked for until its result is taken out
  // of the inbox; shared with the worker.
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<PickInbox> inbox = std::make_shared<PickInbox>();
  // Shows a dialog and waits for its answer (on the worker). By default the
  // system's dialog, else the one drawn in the window.
  std::function<Paths(const Ask&)> show;
  // Starts a worker running `body`; false when no thread could be started.
  // By default a thread "file-picker" that is never joined.
  std::function<bool(std::function<void()> body)> start;
  // The dialog drawn in the window when the system has none.
  std::shared_ptr<ui::file_dialog::InWindow> in_window = std::make_shared<ui::file_dialog::InWindow>();

  // Starts the worker of one dialog: it shows the dialog, delivers the
  // answer with the callback and wakes the window; one that fails before
  // delivering lowers the open flag. False when the thread did not start.
  bool spawn_worker(Ask ask, PickTarget target, PickCallback callback, std::shared_ptr<ui::RepaintSignal> waker);
  // Appends one result to the inbox.
  static void deliver(PickInbox& inbox, PickTarget target, Paths paths, PickCallback callback);
};

}  // namespace tavrel::desktop
