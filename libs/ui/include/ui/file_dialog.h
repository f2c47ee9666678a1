// File dialogs: open one or several files, choose a folder, or choose where
// to save. Shown by zenity when it is installed, else by kdialog, else in the
// window itself; each call blocks until the user has answered, so it runs on
// a worker thread. The environment variable TAVREL_PICKER_ANSWERS names a
// file whose lines answer the dialogs in turn instead (tests).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace tavrel::ui {
class Context;
}

namespace tavrel::ui::file_dialog {

enum class Kind : std::uint8_t { OpenOne, OpenMany, Folder, Save };

// A choice of the file-type list: its name and the extensions it shows
// (without the dot; each is matched in lower and upper case).
struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

// One dialog and its settings; an empty title, file name or folder is left
// to the dialog.
struct Request {
  Kind kind = Kind::OpenOne;
  std::vector<Filter> filters;
  std::string title;
  // The suggested name of a file to save.
  std::string file_name;
  // The folder it starts in.
  std::filesystem::path folder;
};

using Paths = std::vector<std::filesystem::path>;

// The argument vectors that show the dialog (the program's name first).
std::vector<std::string> zenity_args(const Request& request);
std::vector<std::string> kdialog_args(const Request& request);
// The chosen paths in what the program printed after the user chose.
Paths parse_zenity(std::string_view out);
Paths parse_kdialog(std::string_view out);

// The answer of the next dialog from the file TAVREL_PICKER_ANSWERS names:
// its next line, paths separated by tabs (an empty or missing line cancels).
// None when the variable is not set.
std::optional<Paths> next_test_answer();

using platform::find_program;

// The dialog drawn in the window, for systems without a dialog program: a
// worker asks and waits; the window draws the question once a frame.
class InWindow {
 public:
  InWindow();
  ~InWindow();
  InWindow(const InWindow&) = delete;
  InWindow& operator=(const InWindow&) = delete;

  // From a worker: waits until the question is answered (empty: cancelled,
  // or the window went away).
  Paths ask(const Request& request);
  // On the window's thread, once a frame: draws the waiting question.
  void show(Context& ctx);
  // A question waits for its answer.
  bool waiting() const;
  // Answers the waiting question as if the user had (tests).
  void answer(Paths paths);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Shows the dialog and waits for the answer: the test answers, else zenity,
// else kdialog, else `in_window` (when given). Empty: cancelled. Throws when
// no way to show it is left.
Paths show(const Request& request, InWindow* in_window);

}  // namespace tavrel::ui::file_dialog
