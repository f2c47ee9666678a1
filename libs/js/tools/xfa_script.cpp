// xfa-script: runs one XFA event script and prints its outcome as JSON.
//   xfa-script [--formcalc] [--tree FILE] [--target SOM] [--event NAME]
//              [--limits S,LOOPS,DEPTH] [--linger MS] SCRIPT
//     SCRIPT is the script's text. FILE is a form tree as JSON (an object
//     per node with the node's fields: "name", "som", "value", "kind",
//     "children", "scripts": the script objects as [{"name", "source"}], …);
//     without it the form is empty. The limits are the
//     runner's for the event unless given: click, enter, exit and change
//     3 s, 1,000,000 loops, depth 256; other events 1 s, 100,000, 64. The run
//     is on page 0 of 1. Prints "effects" (each [variant, its texts…], the
//     names of ResetData as one list), "console", "notes", "error",
//     "result", "abandoned", "result_bool"; with --linger, "threads_left":
//     the script workers still alive MS milliseconds after the run.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "form_tree.h"
#include "js/formcalc.h"
#include "js/xfa_run.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/files.h"

using namespace tavrel;
using namespace tavrel::js;

namespace {

// Returns the exit status for a bad command line, so that main can write return usage(). Status 1
// is kept for a form tree that cannot be read or parsed.
int usage() {
  std::fputs(
      "usage: xfa-script [--formcalc] [--tree FILE] [--target SOM] [--event NAME] [--limits S,LOOPS,DEPTH] "
      "[--linger MS] SCRIPT\n",
      stderr);
  return 2;
}

// Turns an effect into a list that starts with the name of its variant. The visitor is
// instantiated once per alternative, and if constexpr discards the branches that do not match, so
// e.som is compiled only where the member exists. A new alternative needs a branch here, as
// nothing is returned after the last one.
json::Value effect_json(const xfa::XfaEffect& effect) {
  using E = xfa::XfaEffect;
  return std::visit(
      [](const auto& e) -> json::Value {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, E::SetValue>) return json::Array{"SetValue", e.som, e.value};
        if constexpr (std::is_same_v<T, E::SetPresence>) return json::Array{"SetPresence", e.som, e.presence};
        if constexpr (std::is_same_v<T, E::SetAccess>) return json::Array{"SetAccess", e.som, e.access};
        if constexpr (std::is_same_v<T, E::AddInstance>) return json::Array{"AddInstance", e.som};
        if constexpr (std::is_same_v<T, E::RemoveInstance>) return json::Array{"RemoveInstance", e.som};
        if constexpr (std::is_same_v<T, E::Message>) return json::Array{"Message", e.text};
        if constexpr (std::is_same_v<T, E::ResetData>) {
          // The names are nested as one element, so the outer list has two elements however many
          // names there are: a and b give ["ResetData", ["a", "b"]].
          json::Array names;
          for (const std::string& name : e.names) names.emplace_back(name);
          return json::Array{"ResetData", std::move(names)};
        }
        if constexpr (std::is_same_v<T, E::Print>) return json::Array{"Print"};
        if constexpr (std::is_same_v<T, E::Save>) return json::Array{"Save"};
        if constexpr (std::is_same_v<T, E::GotoUrl>) return json::Array{"GotoUrl", e.url};
        if constexpr (std::is_same_v<T, E::SetFocus>) return json::Array{"SetFocus", e.target};
        if constexpr (std::is_same_v<T, E::Beep>) return json::Array{"Beep"};
        if constexpr (std::is_same_v<T, E::Recalculate>) return json::Array{"Recalculate"};
        if constexpr (std::is_same_v<T, E::Relayout>) return json::Array{"Relayout"};
      },
      effect.kind);
}

json::Array texts(const std::vector<std::string>& lines) {
  json::Array out;
  for (const std::string& line : lines) out.emplace_back(line);
  return out;
}

// Counts the live threads of this process by name, through Linux's /proc, where each thread has a
// directory with its name in comm. The names must match those the workers set, and Linux keeps at
// most 15 characters, which "tavrel-formcalc" fills exactly. A thread that ends before its file is
// opened yields an empty name and is not counted.
int script_threads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "tavrel-xfa-js" || name == "tavrel-formcalc") ++count;
  }
  return count;
}

// Accepts decimal digits alone: a sign, a space or an empty text gives no value.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    // The bound is checked before multiplying, so n * 10 + 9 always fits. It works out at
    // 1844674407370955160, which makes 18446744073709551609 the largest number accepted.
    if (c < '0' || c > '9' || n > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

}  // namespace

// Reads the options, then the limits, then the tree, runs the script once and prints a single JSON
// object. An error in the script is part of that object and leaves the exit status at 0.
int main(int argc, char** argv) {
  bool formcalc = false;
  std::optional<std::string> tree_file;
  std::string target;
  std::string event_name = "click";
  std::optional<std::string> limits_text;
  std::optional<std::uint64_t> linger;
  std::optional<std::string> script;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not see it again. Whatever
    // follows an option is its value, even if it starts with dashes; at the end of the line there
    // is none.
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--formcalc") {
      formcalc = true;
    } else if (arg == "--tree" || arg == "--target" || arg == "--event" || arg == "--limits" || arg == "--linger") {
      const char* v = value();
      if (!v) return usage();
      if (arg == "--tree") tree_file = v;
      if (arg == "--target") target = v;
      if (arg == "--event") event_name = v;
      if (arg == "--limits") limits_text = v;
      if (arg == "--linger") {
        linger = number(v);
        // A linger of 0 is valid: the optional tells it from an absent option, and threads_left is
        // then printed without a wait.
        if (!linger) return usage();
      }
    } else if (!script) {
      // Any argument that matches no option is taken as the script text, and a second one is
      // refused.
      script = std::string(arg);
    } else {
      return usage();
    }
  }
  if (!script) return usage();

  const bool user_event =
      event_name == "click" || event_name == "enter" || event_name == "exit" || event_name == "change";
  std::uint64_t ms = user_event ? 3000 : 1000;
  std::uint64_t loops = user_event ? 1'000'000 : 100'000;
  std::uint64_t depth = user_event ? 256 : 64;
  if (limits_text) {
    // Seconds (with an optional fraction), loops, depth.
    const std::string_view t = *limits_text;
    // With "0.5,2000,16" a is 3 and b is 8, which gives 500 ms, 2000 loops and depth 16. If the
    // first comma is missing, b becomes npos too, so the one check below covers both. A third
    // comma stays in the depth text, where number refuses it.
    const std::size_t a = t.find(','), b = a == std::string_view::npos ? a : t.find(',', a + 1);
    if (b == std::string_view::npos) return usage();
    double seconds = 0;
    try {
      std::size_t used = 0;
      seconds = std::stod(std::string(t.substr(0, a)), &used);
      // used must reach the comma, which refuses "1s". The negated comparison also refuses NaN,
      // and the cap of one day keeps the conversion to milliseconds in range. std::stod throws on
      // text without a number, hence the catch.
      if (used != a || !(seconds >= 0) || seconds > 86'400) return usage();
    } catch (...) {
      return usage();
    }
    const auto l = number(t.substr(a + 1, b - a - 1)), d = number(t.substr(b + 1));
    if (!l || !d) return usage();
    ms = static_cast<std::uint64_t>(seconds * 1000);
    loops = *l;
    depth = *d;
  }

  xfa::XfaNode root;
  if (tree_file) {
    // The size bound is 64 MiB, 67,108,864 bytes.
    auto bytes = platform::read_file(*tree_file, std::size_t{64} << 20);
    if (!bytes) {
      std::fprintf(stderr, "xfa-script: cannot read %s\n", tree_file->c_str());
      return 1;
    }
    auto value = json::parse(*bytes);
    if (!value) {
      std::fprintf(stderr, "xfa-script: %s is no JSON form tree\n", tree_file->c_str());
      return 1;
    }
    // node_of does not fail: valid JSON that is not an object gives a node with default fields,
    // the same empty form as without --tree.
    root = xfa::node_of(*value);
  }
  const xfa::XfaEvent event{event_name, target, "", ""};
  const xfa::XfaDocFacts facts{"", 0, 1};
  const auto limit = std::chrono::milliseconds(ms);
  const xfa::XfaOutcome out =
      formcalc ? formcalc::run_formcalc_within(*script, event, facts, std::move(root), loops, depth, limit)
               : xfa::run_xfa_within(*script, event, facts, std::move(root), loops, depth, limit);

  json::Array effects;
  for (const xfa::XfaEffect& effect : out.effects) effects.push_back(effect_json(effect));
  json::Object o;
  o.insert("effects", std::move(effects));
  o.insert("console", texts(out.console));
  o.insert("notes", texts(out.notes));
  // An absent value is written as a default json::Value instead of leaving out the key. The set of
  // keys is thus the same for each run, apart from threads_left.
  o.insert("error", out.error ? json::Value(*out.error) : json::Value());
  o.insert("result", out.result ? json::Value(*out.result) : json::Value());
  o.insert("abandoned", out.abandoned);
  o.insert("result_bool", out.result_bool ? json::Value(*out.result_bool) : json::Value());
  if (linger) {
    // The wait comes before the count, to give workers that outlive the run time to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(*linger));
    o.insert("threads_left", script_threads());
  }
  std::string text = json::write(json::Value(std::move(o)));
  text += '\n';
  // Written by length, so a zero byte in the text would not cut the output short.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
