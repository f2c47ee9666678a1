// The release check: "Check for updates…" opens the releases page, or, where
// a release feed is configured, asks it for the latest release on a worker
// thread and shows the answer in the update dialog. Nothing is downloaded
// or installed.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/channel.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::updates {

// The latest release as the feed describes it.
struct Release {
  std::string version;
  std::string page;
  friend bool operator==(const Release&, const Release&) = default;
};

// What one check gives: the release, or why there is none.
using Result = std::expected<Release, std::string>;
// Asks for the latest release; called on the worker thread, never touching
// the application.
using Fetcher = std::function<Result()>;

// The check's state: none has run, one runs (its answer comes through the
// channel, closed once the worker ends), it failed, or it answered.
struct NotChecked {};
struct Checking {
  std::shared_ptr<platform::Channel<Result>> answer;
};
struct Failed {
  std::string error;
};
struct Done {
  Release release;
};
using State = std::variant<NotChecked, Checking, Failed, Done>;

// The check's state, what it asks for the latest release (none: the command
// opens the releases page), and whether its window is open.
struct Updates {
  State state;
  std::shared_ptr<const Fetcher> fetcher;
  bool window_open = false;
};

// The web page that lists every release.
inline constexpr std::string_view kReleasesPage = "https://veltrane.example/tavrel/releases";
// The address the release feed is read from when TAVREL_RELEASE_FEED is
// not set; empty: no feed, the command opens the releases page.
inline constexpr std::string_view kReleaseFeed = "";

// "v1.4" → (1, 4, 0), "1.2.3-beta.1" → (1, 2, 3); none for a text that is
// not one to three decimal numbers split by dots (after white space, leading
// v's and a "-…" or "+…" suffix go).
std::optional<std::array<std::uint64_t, 3>> parse(std::string_view text);
// Both read and the release's version is the greater.
bool is_newer(std::string_view release, std::string_view running);

// The feed address in force: TAVREL_RELEASE_FEED, else kReleaseFeed.
std::string feed_address();
// A fetcher that reads {"version", "page"} from the address (https, or
// plain http to this machine only), in at most 10 seconds and 64 KiB; the
// page must be an address a document could open.
Fetcher feed_fetcher(std::string address);
// Reads a feed's body: its version and checked release page.
Result read_feed(std::string_view body);

// What the dialog's buttons asked for in a frame.
struct DialogChoice {
  bool close = false;
  // The release page to open ("Download").
  std::optional<std::string> open;
};
// The update dialog's body for the state.
void dialog(ui::Ui& ui, const ui::Tokens& colours, const State& state, DialogChoice& choice);

// One poll of a running check without waiting: the state it comes to.
State poll(Checking& checking);

// "Check for updates…": the releases page without a fetcher, else the
// update window and one check at a time.
void check(RoomContext cx);
// A running check's answer taken in, once a logic step.
void take_answer(Updates& updates);
// The update window, shown by the dialog host while it is open.
void plug_in(RoomContext cx);

}  // namespace tavrel::desktop::updates
