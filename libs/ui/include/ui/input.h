// The window's input as the framework delivers it: one list of events per
// frame, in the order they happened, with the frame's time and screen. The
// GUI toolkit underneath keeps only end-of-frame state, so this list is what
// lets several presses in one frame, injected input and the headless harness
// all behave alike.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/types.h"

namespace tavrel::ui {

// Keys by logical name (the character the layout produces, not the physical
// position). The names are those of key_name().
// clang-format off
enum class Key : std::uint16_t {
  ArrowDown, ArrowLeft, ArrowRight, ArrowUp,
  Escape, Tab, Backspace, Enter, Space,
  Insert, Delete, Home, End, PageUp, PageDown,
  Copy, Cut, Paste,
  Colon, Comma, Backslash, Slash, Pipe, Questionmark, OpenBracket, CloseBracket,
  Backtick, Minus, Period, Plus, Equals, Semicolon, Quote,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18,
  F19, F20, F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
};
// clang-format on
inline constexpr int kKeyCount = static_cast<int>(Key::F35) + 1;

// The name of a key: "ArrowDown", "Enter", "A", "3", ",", "F5".
std::string_view key_name(Key key);
// The key of a name: every name of key_name(), and for symbols and digits
// also the spelled-out name ("Comma", "Num3"); letters in either case.
std::optional<Key> key_from_name(std::string_view name);

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  // The platform's command key: Ctrl here.
  bool command = false;

  bool any() const { return alt || ctrl || shift || mac_cmd || command; }
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle, Extra1, Extra2 };
inline constexpr int kPointerButtonCount = 5;

enum class WheelUnit : std::uint8_t { Point, Line, Page };

// Requests of assistive technology (and of the control channel) addressed to
// one widget by its identifier.
enum class AccessAction : std::uint8_t { Click, Focus, Increment, Decrement, SetValue };

enum class Theme : std::uint8_t { Light, Dark };

namespace event {
struct PointerMoved {
  Vec2 pos;
};
struct PointerButton {
  Vec2 pos;
  ui::PointerButton button = ui::PointerButton::Primary;
  bool pressed = false;
  Modifiers modifiers;
};
// The pointer left the window.
struct PointerGone {};
struct Wheel {
  WheelUnit unit = WheelUnit::Line;
  Vec2 delta;
  Modifiers modifiers;
};
struct Key {
  ui::Key key = ui::Key::A;
  bool pressed = false;
  bool repeat = false;
  Modifiers modifiers;
};
struct Text {
  std::string text;
};
struct Copy {};
struct Cut {};
struct Paste {
  std::string text;
};
struct Zoom {
  float factor = 1;
};
struct WindowFocused {
  bool focused = false;
};
struct AccessRequest {
  AccessAction action = AccessAction::Click;
  std::uint64_t target = 0;
  std::optional<double> value;
};
// A screenshot asked for with viewport::Screenshot, delivered in a later frame.
struct Screenshot {
  std::uint64_t user_data = 0;
  std::shared_ptr<const ColorImage> image;
};
}  // namespace event

using Event = std::variant<event::PointerMoved, event::PointerButton, event::PointerGone, event::Wheel, event::Key,
                           event::Text, event::Copy, event::Cut, event::Paste, event::Zoom, event::WindowFocused,
                           event::AccessRequest, event::Screenshot>;

// A file dropped on the window: its path as the window system gave it
// (possibly empty or relative), and its contents when they came with the
// drop instead of a path.
struct DroppedFile {
  std::string path;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  friend bool operator==(const DroppedFile&, const DroppedFile&) = default;
};

// The clipboard event that a key press raises after itself: Copy for
// Ctrl+C and Cut for Ctrl+X, not with Alt. (Paste carries the clipboard's
// text, which only the window reads.)
std::optional<Event> clipboard_event(Key key, Modifiers modifiers);

// What the window system (or the harness) hands the framework for one frame.
struct RawInput {
  // The window's content area in points; none keeps the previous one.
  std::optional<Rect> screen_rect;
  float pixels_per_point = 1;
  // Seconds on the input clock; none advances by the previous frame's step.
  std::optional<double> time;
  std::vector<Event> events;
  std::vector<DroppedFile> dropped_files;
  std::vector<std::string> hovered_files;
  bool focused = true;
  // The user asked to close the window (its close button, or viewport::Close).
  bool close_requested = false;
  // The window is maximised.
  bool maximized = false;
  // The desktop's light or dark theme, when known.
  std::optional<Theme> system_theme;
  Modifiers modifiers;
};

}  // namespace tavrel::ui
