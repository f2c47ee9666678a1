/*
 * Follows the desktop's light or dark preference by asking the settings portal over D-Bus. A
 * background thread polls, compares each answer with the last, and sends the first one and later
 * changes into a channel it shares with the DesktopTheme. The owner collects them with
 * take_change(). Closing the channel, on destruction or when another theme is moved in, is what
 * ends the thread.
 */
#include "platform/desktop_theme.h"

#include <systemd/sd-bus.h>

#include <thread>
#include <utility>

#include "platform/channel.h"
#include "platform/thread.h"

namespace tavrel::platform {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
// A portal that does not answer within this is taken as absent.
constexpr std::uint64_t kCallMicroseconds = 1'000'000;

// Calls `method` ("ReadOne", or "Read" on older portals, which wraps the
// value in one more variant) and reads the unsigned value inside.
std::optional<std::uint32_t> read_setting(sd_bus* bus, const char* method, int variants) {
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::optional<std::uint32_t> value;
  if (sd_bus_message_new_method_call(bus, &call, kPortal, kPortalPath, kSettings, method) >= 0 &&
      sd_bus_message_append(call, "ss", "org.freedesktop.appearance", "color-scheme") >= 0 &&
      sd_bus_call(bus, call, kCallMicroseconds, &error, &reply) >= 0) {
    bool ok = true;
    for (int i = 0; i < variants && ok; ++i) {
      // Entering a variant needs the type of its content: with two, the outer one holds "v" and
      // the inner "u"; with one, it holds "u" directly.
      ok = sd_bus_message_enter_container(reply, 'v', i + 1 < variants ? "v" : "u") > 0;
    }
    std::uint32_t v = 0;
    if (ok && sd_bus_message_read(reply, "u", &v) > 0) value = v;
  }
  sd_bus_error_free(&error);
  // Reached on success and failure alike; sd-bus accepts null here for a message that was never
  // made.
  sd_bus_message_unref(reply);
  sd_bus_message_unref(call);
  return value;
}

}  // namespace

std::optional<bool> read_portal_color_scheme() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return std::nullopt;
  std::optional<std::uint32_t> scheme = read_setting(bus, "ReadOne", 1);
  if (!scheme) scheme = read_setting(bus, "Read", 2);
  sd_bus_flush_close_unref(bus);
  // In the portal's setting 1 prefers dark and 2 prefers light. Other values, and a portal that
  // gave no answer, count as no known preference.
  if (scheme == 1u) return true;
  if (scheme == 2u) return false;
  return std::nullopt;
}

DesktopTheme::DesktopTheme() = default;
DesktopTheme::DesktopTheme(DesktopTheme&&) noexcept = default;
DesktopTheme& DesktopTheme::operator=(DesktopTheme&& other) noexcept {
  if (this != &other) {
    // The old thread holds its own reference to the channel, so dropping ours would not stop it;
    // it has to be closed.
    if (channel_) channel_->close();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

DesktopTheme::~DesktopTheme() {
  if (channel_) channel_->close();
}

DesktopTheme DesktopTheme::start() { return start_with(read_portal_color_scheme, std::chrono::seconds(4)); }

DesktopTheme DesktopTheme::start_with(Reader read, std::chrono::milliseconds period) {
  auto channel = std::make_shared<Channel<std::optional<bool>>>();
  // The thread captures no pointer to the DesktopTheme, which may therefore be moved or destroyed
  // at any time. Nobody joins it: after a close it can sleep out its period before it ends.
  auto thread = Thread::spawn("tavrel-desktop-theme", [channel, read = std::move(read), period] {
    std::optional<bool> last;
    bool first = true;
    // Ends once the owner has gone: closed channels refuse sends.
    while (!channel->closed()) {
      std::optional<bool> now;
      try {
        now = read();
      } catch (...) {
        // An unreadable preference is an unknown one.
      }
      if ((first || now != last) && !channel->send(now)) return;
      first = false;
      last = now;
      std::this_thread::sleep_for(period);
    }
  });
  DesktopTheme theme;
  // If the thread could not start, the theme has no channel and take_change() reports nothing.
  if (thread) theme.channel_ = std::move(channel);
  return theme;
}

std::optional<bool> DesktopTheme::take_change() {
  if (!channel_) return std::nullopt;
  auto waiting = channel_->drain();
  if (waiting.empty()) return std::nullopt;
  // Only the newest waiting answer counts: if dark and then light were queued, the caller sees
  // light.
  return waiting.back();
}

}  // namespace tavrel::platform
