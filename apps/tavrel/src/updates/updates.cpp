/*
 * Asks a release feed for the latest version on a worker thread and shows the outcome in a modal
 * window. `check` starts the worker, which runs the stored fetcher and passes its result through a
 * channel; `take_answer` polls that channel and moves `Updates::state` from `Checking` to `Done`
 * or `Failed`, and `dialog` draws whichever state it finds. The worker's closure holds the
 * channel, the fetcher and the repaint signal, not `Updates` itself. The dialog's buttons write
 * into a shared `DialogChoice`, which the modal's answer step reads and empties.
 */
#include "updates/updates.h"

// The functions are called through the loaded library's table, which the
// header's type-checking macros cannot wrap.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <charconv>
#include <cstdlib>
#include <numbers>
#include <optional>

#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "engine/link_safety.h"
#include "json/read.h"
#include "platform/shared_library.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/version.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace tavrel::desktop {
namespace updates {
namespace {

namespace i18n = ui::i18n;

// The messages in `fetch` spell out both this limit and the seconds below, so they change
// together.
constexpr std::size_t kMaxFeedBytes = 64 * 1024;
// A long, because `curl_easy_setopt` is variadic and reads this option as one.
constexpr long kFeedSeconds = 10;

// The whole part must be decimal digits: `from_chars` takes no sign or space for an unsigned
// value, and stopping early at "1" in "1x" or overflowing 64 bits gives none.
std::optional<std::uint64_t> number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

std::string_view without_v(std::string_view text) {
  text = platform::trim_white_space(text);
  while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
  return text;
}

// An http address may only reach this machine: the loopback range, or
// localhost.
bool loopback_host(std::string_view address) {
  std::string_view rest = address.substr(7);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  // What stands before an @ is user information, so a loopback name there would hide the real
  // host.
  if (authority.find('@') != std::string_view::npos) return false;
  // A port may follow the bracket only after a colon. This form is settled here because its own
  // colons would break the cut for the host below.
  if (authority.starts_with("[::1]")) return authority.size() == 5 || authority[5] == ':';
  const std::string_view host = authority.substr(0, authority.find(':'));
  if (platform::ascii_equal_ignoring_case(host, "localhost")) return true;
  int parts = 0;
  std::size_t i = 0;
  // `<=` gives an empty part after a trailing dot its turn, where `number` refuses it. Shortened
  // forms with fewer than four parts, such as "127.1", pass the loop and fail the count after it.
  while (i <= host.size()) {
    const std::size_t dot = std::min(host.find('.', i), host.size());
    const auto value = number(host.substr(i, dot - i));
    if (!value || *value > 255 || (parts == 0 && *value != 127)) return false;
    ++parts;
    i = dot + 1;
  }
  return parts == 4;
}

std::optional<std::string> refused_address(std::string_view address) {
  if (address.starts_with("https://")) return std::nullopt;
  if (address.starts_with("http://") && loopback_host(address)) return std::nullopt;
  return "the release feed must be an https address (plain http only to this machine)";
}

struct Body {
  std::string bytes;
  bool too_large = false;
};

// libcurl may call this many times for one answer. Returning less than it offered makes the
// transfer fail, and `too_large` keeps the reason for `fetch`; exactly 65,536 bytes in total are
// still taken.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  if (body->bytes.size() + n > kMaxFeedBytes) {
    body->too_large = true;
    return 0;
  }
  body->bytes.append(data, n);
  return n;
}

// libcurl, loaded when a feed is first asked for: with it come about 25
// libraries (TLS, Kerberos, LDAP, SSH, ...) that a window which never
// checks would otherwise load, relocate and keep in memory from its start.
// The soname is the ABI of the headers built against (4 since 2006).
#define TAVREL_CURL_FUNCTIONS(X) \
  X(curl_global_init)            \
  X(curl_easy_init)              \
  X(curl_easy_setopt)            \
  X(curl_easy_perform)           \
  X(curl_easy_getinfo)           \
  X(curl_easy_cleanup)           \
  X(curl_easy_strerror)
TAVREL_SHARED_LIBRARY(Curl, load_curl, "libcurl.so.4", TAVREL_CURL_FUNCTIONS)

// The library with every function found and initialised once; none when it
// cannot be loaded.
const Curl* curl_library() {
  // A local static is initialised once even when threads meet here, and a failure is kept too:
  // later calls get null without another try.
  static const Curl* const ready = [] {
    const Curl* lib = load_curl();
    return lib != nullptr && lib->curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? lib : nullptr;
  }();
  return ready;
}

// The address is judged before the library is loaded, and the handle is freed before the outcome
// is judged, so the returns after the transfer need no cleanup.
Result fetch(const std::string& address) {
  if (auto refused = refused_address(address)) return std::unexpected(*refused);
  const Curl* lib = curl_library();
  CURL* curl = lib != nullptr ? lib->curl_easy_init() : nullptr;
  if (curl == nullptr) return std::unexpected(std::string("the release feed could not be asked"));
  Body body;
  lib->curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  lib->curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect could lead away from the address just checked, so it is not followed; a 302 ends in
  // the status message below.
  lib->curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Timeouts must not use signals, since this runs on a worker thread.
  lib->curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib->curl_easy_setopt(curl, CURLOPT_TIMEOUT, kFeedSeconds);
  // Stops an answer whose declared length is too great before its body arrives; `collect` counts
  // the bytes when no length is declared.
  lib->curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxFeedBytes));
  lib->curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  lib->curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  lib->curl_easy_setopt(curl, CURLOPT_USERAGENT, "Tavrel");
  const CURLcode code = lib->curl_easy_perform(curl);
  long status = 0;
  lib->curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  lib->curl_easy_cleanup(curl);
  // Judged before the general error, because a write stopped by `collect` otherwise comes back as
  // a mere write error.
  if (body.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(std::string("the release feed's answer is larger than 64 KiB"));
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return std::unexpected(std::string("the release feed did not answer within 10 seconds"));
  }
  if (code != CURLE_OK) return std::unexpected(std::string(lib->curl_easy_strerror(code)));
  if (status != 200) return std::unexpected("the release feed answered with status " + std::to_string(status));
  return read_feed(body.bytes);
}

// Closes the answer's channel when the worker ends, delivered or not.
class Sender {
 public:
  explicit Sender(std::shared_ptr<platform::Channel<Result>> channel) : channel_(std::move(channel)) {}
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { channel_->close(); }
  void send(Result result) { channel_->send(std::move(result)); }

 private:
  std::shared_ptr<platform::Channel<Result>> channel_;
};

}  // namespace

std::optional<std::array<std::uint64_t, 3>> parse(std::string_view text) {
  text = without_v(text);
  // The suffix is dropped before comparing, so "1.2.3-beta.1" ranks equal to "1.2.3".
  text = text.substr(0, text.find_first_of("-+"));
  std::array<std::uint64_t, 3> out{};
  std::size_t i = 0;
  // A fourth part is refused before it is read, and parts not given stay 0. For "1.4" the dot at 1
  // gives 1, then no dot is left and 4 ends the text: (1, 4, 0).
  for (std::size_t part = 0;; ++part) {
    const std::size_t dot = text.find('.', i);
    if (part == 3) return std::nullopt;
    const auto value = number(text.substr(i, dot == std::string_view::npos ? std::string_view::npos : dot - i));
    if (!value) return std::nullopt;
    out[part] = *value;
    if (dot == std::string_view::npos) return out;
    i = dot + 1;
  }
}

bool is_newer(std::string_view release, std::string_view running) {
  const auto theirs = parse(release);
  const auto ours = parse(running);
  // Arrays compare from the first element on, as numbers: 1.10.0 is newer than 1.9.3.
  return theirs && ours && *theirs > *ours;
}

std::string feed_address() {
  if (const char* set = std::getenv("TAVREL_RELEASE_FEED"); set != nullptr) return set;
  return std::string(kReleaseFeed);
}

Fetcher feed_fetcher(std::string address) {
  return [address = std::move(address)] { return fetch(address); };
}

Result read_feed(std::string_view body) {
  auto parsed = json::parse(body);
  // These pointers look into `parsed`, which must outlive them.
  const std::string* version = parsed && parsed->is_object() ? (*parsed)["version"].as_string() : nullptr;
  const std::string* page = parsed && parsed->is_object() ? (*parsed)["page"].as_string() : nullptr;
  if (version == nullptr || page == nullptr) {
    return std::unexpected(std::string("the release feed's answer is not a release"));
  }
  auto checked = engine::links::document_url(*page);
  if (!checked) return std::unexpected("the release page's address is refused: " + checked.error().display());
  return Release{*version, std::move(*checked)};
}

// Hands the channel on in the returned state when nothing has come yet, leaving `checking` without
// it, so the caller must store the result.
State poll(Checking& checking) {
  // Closed first, then empty: the worker sends before it closes.
  const bool ended = checking.answer->closed();
  // Were the channel found empty first, an answer sent and closed in between would be lost as a
  // stopped check.
  if (auto answer = checking.answer->try_recv()) {
    if (*answer) return Done{std::move(**answer)};
    return Failed{std::move(answer->error())};
  }
  if (ended) return Failed{"the update check stopped unexpectedly"};
  return std::move(checking);
}

void dialog(ui::Ui& ui, const ui::Tokens& colours, const State& state, DialogChoice& choice) {
  const ui::FontId body_font = ui.ctx().style().text_style(ui::TextStyle::Body);
  const ui::FontId small = ui.ctx().style().text_style(ui::TextStyle::Small);
  const std::string running(platform::kVersion);
  // Set while the body is drawn and read by the button row below, where it brings Download and
  // Later in place of Close.
  std::optional<std::string> offered;
  ui.frame(ui::FrameStyle{}, 420.0f, [&](ui::Ui& body) {
    body.horizontal([&](ui::Ui& row) {
      ui::icons::paint(row, row.allocate_exact_size({22, 22}), "cloud", 22, colours.accent);
      row.label_in(i18n::t("Check for updates"), ui::theme::semibold(16), colours.text);
    });
    body.add_space(8);
    if (std::holds_alternative<NotChecked>(state)) {
      body.label_wrapped(i18n::t("No check has run yet."), body_font, colours.text);
    } else if (std::holds_alternative<Checking>(state)) {
      body.horizontal([&](ui::Ui& row) {
        const ui::Rect spot = row.allocate_exact_size({16, 16});
        // One turn a second: at 0.25 s the angle is half of pi and the dot stands 5 points from
        // the centre along y. With its radius of 2.5 it reaches 7.5, inside the half width of 8.
        const double turn = row.ctx().input().time * 2 * std::numbers::pi;
        const ui::Vec2 c = spot.center();
        row.painter().circle_filled(
            {c.x + 5 * static_cast<float>(std::cos(turn)), c.y + 5 * static_cast<float>(std::sin(turn))}, 2.5f,
            colours.accent);
        row.ctx().request_repaint_after(0.05);
        row.label_in(i18n::t("Checking for a newer version…"), body_font, colours.text);
      });
    } else if (const auto* failed = std::get_if<Failed>(&state)) {
      body.label_wrapped(i18n::fmt(i18n::t("Couldn't check for updates: {e}"), {{"e", failed->error}}), body_font,
                         colours.text);
      body.label_wrapped(i18n::fmt(i18n::t("You have version {c}. All releases are listed at {page}."),
                                   {{"c", running}, {"page", kReleasesPage}}),
                         body_font, colours.text_muted);
    } else if (const auto* done = std::get_if<Done>(&state)) {
      if (is_newer(done->release.version, running)) {
        body.label_wrapped(i18n::fmt(i18n::t("Tavrel {v} is available."), {{"v", without_v(done->release.version)}}),
                           ui::theme::semibold(14), colours.text);
        body.label_wrapped(i18n::fmt(i18n::t("You have version {c}. Download the new version from its release page."),
                                     {{"c", running}}),
                           body_font, colours.text_muted);
        offered = done->release.page;
      } else {
        body.label_wrapped(i18n::fmt(i18n::t("Tavrel {c} is up to date."), {{"c", running}}), body_font, colours.text);
      }
    }
    body.add_space(10);
    body.label_wrapped(
        i18n::t(
            "Asks the Tavrel release page for the latest release. Nothing is downloaded or installed automatically."),
        small, colours.text_muted);
    body.add_space(12);
    body.horizontal_right_to_left([&](ui::Ui& row) {
      if (offered) {
        if (ui::widgets::pill_button(row, i18n::t("Download"), true).clicked) {
          choice.close = true;
          choice.open = *offered;
        }
        if (ui::widgets::pill_button(row, i18n::t("Later"), false).clicked) choice.close = true;
      } else if (ui::widgets::pill_button(row, i18n::t("Close"), true).clicked) {
        choice.close = true;
      }
    });
  });
}

void check(RoomContext cx) {
  Updates& updates = cx.state<Updates>();
  if (!updates.fetcher) {
    cx.host.open_url(std::string(kReleasesPage));
    return;
  }
  // Set before the test below, so the command during a running check only brings its window back.
  updates.window_open = true;
  if (std::holds_alternative<Checking>(updates.state)) return;
  auto channel = std::make_shared<platform::Channel<Result>>();
  // Shared because `std::function` needs a closure that can be copied, which a `Sender` cannot.
  auto sender = std::make_shared<Sender>(channel);
  ui::Context* window = cx.host.window();
  std::function<void()> body = [sender = std::move(sender), fetcher = updates.fetcher,
                                repaint = window ? window->repaint_signal() : nullptr]() mutable {
    try {
      sender->send((*fetcher)());
    } catch (...) {
      // Nothing is sent: the poll finds the channel closed and empty.
    }
    // Closes the channel before the repaint is asked for, so that the frame it brings finds the
    // check ended.
    sender.reset();
    if (repaint) repaint->request_repaint();
  };
  if (!platform::Thread::spawn("", std::move(body))) {
    updates.state = Failed{"the update check could not be started"};
    return;
  }
  // The worker may already have finished; its answer then waits in the channel for `take_answer`.
  updates.state = Checking{std::move(channel)};
}

void take_answer(Updates& updates) {
  if (auto* checking = std::get_if<Checking>(&updates.state)) updates.state = poll(*checking);
}

// The closures keep a reference to the `Updates` state, which must therefore live as long as the
// modal.
void plug_in(RoomContext cx) {
  Updates& updates = cx.state<Updates>();
  // What the window's buttons asked for in this frame.
  auto choice = std::make_shared<DialogChoice>();
  dialogs::RoomModal modal;
  modal.id = ui::Id::from("tavrel-update-dialog");
  modal.open = [&updates] { return updates.window_open; };
  modal.body = [&updates, choice](ui::Ui& ui, const ui::Tokens& colours) {
    dialog(ui, colours, updates.state, *choice);
  };
  modal.answer = [cx, &updates, choice](bool dismissed) {
    // Escape and the backdrop close it without opening anything.
    DialogChoice taken = dismissed ? DialogChoice{true, std::nullopt} : std::exchange(*choice, DialogChoice{});
    *choice = DialogChoice{};
    if (taken.close) updates.window_open = false;
    if (taken.open) cx.host.open_url(std::move(*taken.open));
  };
  cx.dialog_kinds.add_modal(std::move(modal));
}

}  // namespace updates
}  // namespace tavrel::desktop
