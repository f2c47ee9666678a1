// Document JavaScript runs: one event script of a form, after the document's
// own scripts, in a fresh engine context on a worker thread of its own, under
// limits that a script can neither catch nor escape. Everything a run produced
// comes back as one value; a run never touches the document.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "js/error.h"
#include "platform/guarded.h"

namespace tavrel::js {

// The event a script runs for; scripts see it as the global "event".
struct Event {
  std::string name;        // "Keystroke", "Validate", "Calculate", "Format", "Mouse Up", "Console", …
  std::string event_type;  // "Field" or "Doc"
  std::string value;
  std::string change;
  std::optional<std::string> target_name;  // full field name; none for document events
  bool will_commit = false;

  // Inline, so that callers that load the engine on demand can build one.
  static Event doc(std::string name) {
    return Event{.name = std::move(name),
                 .event_type = "Doc",
                 .value = {},
                 .change = {},
                 .target_name = std::nullopt,
                 .will_commit = false};
  }
  static Event field(std::string name, std::string target, std::string value) {
    return Event{.name = std::move(name),
                 .event_type = "Field",
                 .value = std::move(value),
                 .change = {},
                 .target_name = std::move(target),
                 .will_commit = true};
  }
};

// Facts about the document that scripts may read.
struct DocInfo {
  std::string file_name;
  // The Info entries whose values are text, in stored order.
  std::vector<std::pair<std::string, std::string>> info;
  std::uint64_t page_count = 0;
  std::uint64_t current_page = 0;  // 0-based
};

// One form field as scripts see and change it. A field's position in the list
// handed to a run is its index for the whole run.
struct FieldState {
  std::string name;  // full name: the key by which callers match states after the run
  // 0 text, 1 check box, 2 radio button, 3 combo box, 4 list box, 5 push
  // button, 6 signature.
  std::uint8_t kind = 0;
  std::vector<std::string> value;
  std::vector<std::string> default_value;
  // (export value, display text); for check boxes and radio buttons one pair
  // per widget on-state.
  std::vector<std::pair<std::string, std::string>> options;
  std::optional<std::uint64_t> max_len;
  std::uint32_t display = 0;  // 0 visible, 1 hidden, 2 no print, 3 no view
  bool read_only = false;
  bool required = false;
  std::optional<std::vector<std::string>> text_color;
  std::optional<std::vector<std::string>> fill_color;

  FieldState clone() const { return *this; }
  bool operator==(const FieldState&) const = default;
};

// One host request recorded by a script, in the order made. The variant's
// position is fixed: callers match on it.
struct Request {
  struct ResetForm {
    std::vector<std::string> names;
    bool operator==(const ResetForm&) const = default;
  };
  struct Print {
    bool operator==(const Print&) const = default;
  };
  struct GoToPage {
    std::uint64_t page = 0;  // 0-based
    bool operator==(const GoToPage&) const = default;
  };
  struct OpenUrl {
    std::string url;
    bool operator==(const OpenUrl&) const = default;
  };
  struct SubmitForm {
    std::string url;
    bool operator==(const SubmitForm&) const = default;
  };
  struct SetFocus {
    std::string field;
    bool operator==(const SetFocus&) const = default;
  };
  struct Beep {
    bool operator==(const Beep&) const = default;
  };
  // Never recorded by document scripts: the XFA runner records it.
  struct SaveAs {
    bool operator==(const SaveAs&) const = default;
  };

  std::variant<ResetForm, Print, GoToPage, OpenUrl, SubmitForm, SetFocus, Beep, SaveAs> kind;

  bool operator==(const Request&) const = default;
};

// What a run kept out of what the script recorded: each list has a bound,
// and a run keeps at most one address to open and one print request.
struct Dropped {
  std::uint64_t alerts = 0;
  std::uint64_t console_lines = 0;
  std::uint64_t requests = 0;
  bool operator==(const Dropped&) const = default;
};

// The result of one run.
struct Outcome {
  // The event's value and change after the run; on refusal or error the ones
  // the event gave.
  std::string value;
  std::string change;
  // The states of the fields a script changed, in ascending field index.
  std::vector<FieldState> fields;
  std::vector<std::string> alerts;
  std::vector<std::string> console;
  std::vector<Request> requests;
  Dropped dropped;
  // Why the run was refused or failed; none on success.
  std::optional<Error> error;
  // The event script's completion value as text; none when it was undefined
  // or the run failed.
  std::optional<std::string> result;
  // False asks the caller to reject the event's value; true on refusal and
  // on error.
  bool rc = true;

  bool operator==(const Outcome&) const = default;
};

namespace detail {
class RunControl;
}

// A stop request for runs, settable from any thread: a run given it stops at
// its next check (at once inside a running regular expression) with
// "the script was cancelled". A run started after the request stops at once.
class Cancel {
 public:
  void cancel();
  bool requested() const { return requested_.load(); }

 private:
  friend class detail::RunControl;
  std::atomic<bool> requested_{false};
  platform::Guarded<std::vector<detail::RunControl*>> runs_;
};

// The limits of one run. Callers of form scripts pass the loop and recursion
// limits 1,000,000 and 256.
struct Limits {
  // Loop back-edges and function calls of the whole run, counted together.
  std::uint64_t loops = 1'000'000;
  // Script functions nested at once.
  std::uint64_t recursion = 256;
  // Wall-clock time from the first script on.
  std::chrono::nanoseconds time = std::chrono::seconds(5);
  // Engine memory of the run, strings and arrays included.
  std::uint64_t memory = std::uint64_t{256} << 20;
  std::shared_ptr<Cancel> cancel;
};

// Texts of at most this many bytes run; longer ones are refused.
inline constexpr std::uint64_t kMaxScriptBytes = 262'144;

// The pre-check: one pass over the text, without parsing. None: the text may
// run; else the refusal.
std::optional<Error> refuse(std::string_view text);

// Runs the document scripts in order, then `script`, on a new thread
// "tavrel-js" with a 1 GiB stack reservation, and waits for it. Never fails as
// a call: every failure comes back in the outcome's error.
Outcome run(std::string_view script, const Event& event, const DocInfo& doc, std::span<const FieldState> fields,
            std::span<const std::string> doc_scripts, const Limits& limits);

// Runs one after another in one engine context, kept on a worker thread of
// the session's own (with the same stack as run's), so that the runs of one
// edit pay for the context once. Each run gets a global and a host of its
// own: nothing a script made is seen by a later run; only the engine's
// context (its heap and its compiled built-ins) is shared, and a run that
// failed or hit a limit leaves none: the next run gets a new one. A session
// is used by one thread at a time.
class Session {
 public:
  Session();
  // Ends the worker, which destroys the context.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // As js::run, in the session's context.
  Outcome run(std::string_view script, const Event& event, const DocInfo& doc, std::span<const FieldState> fields,
              std::span<const std::string> doc_scripts, const Limits& limits);
  // Contexts the session has made so far.
  std::uint64_t contexts_made() const;

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

// The same run on the calling thread, without the pre-check.
Outcome run_here(std::string_view script, const Event& event, const DocInfo& doc, std::span<const FieldState> fields,
                 std::span<const std::string> doc_scripts, const Limits& limits);

}  // namespace tavrel::js
