// The host environment of document scripts: the mutable state of one run and
// the global functions and objects form scripts expect, installed into each
// fresh context.
#pragma once

#include <jsapi.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "js/run.h"

namespace tavrel::js::detail {

// What a run keeps of what scripts record: a bounded number of each, texts
// cut to a bounded length, one address to open and one print request.
inline constexpr std::size_t kMaxAlerts = 100;
inline constexpr std::size_t kMaxConsoleLines = 1000;
inline constexpr std::size_t kMaxRequests = 10'000;
inline constexpr std::size_t kMaxTextChars = 4096;

struct Host {
  std::vector<FieldState> fields;
  std::vector<std::string> alerts;
  std::vector<std::string> console;
  std::vector<Request> requests;
  DocInfo doc;
  // Indexes of the fields whose state a script changed.
  std::set<std::size_t> changed;
  Dropped dropped;
  // Bytes of text that scripts stored in field states and reset requests,
  // held within the run's memory limit.
  std::uint64_t kept = 0;

  void alert(std::string text);
  void println(std::string text);
  void request(Request request);

 private:
  bool url_kept_ = false;
  bool print_kept_ = false;
};

// Installs the global functions, the document properties, "info", "app",
// "util", "console", "display", "color" and last "event" built from `event`;
// `event_object` receives the event object, from which the run reads rc,
// value and change back.
bool install(JSContext* cx, JS::HandleObject global, const Host& host, const Event& event,
             JS::MutableHandleObject event_object);

}  // namespace tavrel::js::detail
