// Whether the desktop prefers a light or a dark look: a watcher thread reads
// the preference now and then and sends each change to its owner, who takes
// it once a frame without waiting.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel::platform {

template <class T>
class Channel;

class DesktopTheme {
 public:
  // Reads the preference once: true dark, false light, none unknown.
  using Reader = std::function<std::optional<bool>()>;

  // A watcher thread "tavrel-desktop-theme" over the freedesktop settings
  // portal on the session bus, read every 4 seconds; unknown without a bus.
  static DesktopTheme start();
  // The same over any reader and period. The first answer is always sent,
  // later ones only when they differ from the one before.
  static DesktopTheme start_with(Reader read, std::chrono::milliseconds period);

  // Without a watcher: take_change() gives none every time.
  DesktopTheme();
  DesktopTheme(DesktopTheme&&) noexcept;
  DesktopTheme& operator=(DesktopTheme&&) noexcept;
  // The watcher ends at its next reading.
  ~DesktopTheme();

  // The last of the answers waiting: true dark, false light; none when none
  // waited, the last said unknown, or there is no watcher.
  std::optional<bool> take_change();

 private:
  std::shared_ptr<Channel<std::optional<bool>>> channel_;
};

// The freedesktop settings portal's "color-scheme" on the session bus: 1
// dark, 2 light; anything else, or no bus or portal, unknown.
std::optional<bool> read_portal_color_scheme();

}  // namespace tavrel::platform
