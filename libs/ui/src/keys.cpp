/*
 * Translates between keys and their names and derives modifier state and clipboard events from key
 * presses. One table, indexed by the number of a Key, serves both directions, so its order must
 * follow the enum. The functions keep no state of their own; the caller passes in what is held
 * down.
 */
#include <array>
#include <string>

#include "ui/input.h"
#include "ui/modifier_keys.h"

namespace tavrel::ui {
namespace {

// key_name() gives out only the name; key_from_name() accepts either spelling.
struct KeyNames {
  std::string_view name;
  // Another accepted spelling, or empty.
  std::string_view alias;
};

// In the order of Key.
// clang-format off
constexpr std::array<KeyNames, kKeyCount> kNames = {{
    {"ArrowDown", "Down"}, {"ArrowLeft", "Left"}, {"ArrowRight", "Right"}, {"ArrowUp", "Up"},
    {"Escape", "Esc"}, {"Tab", ""}, {"Backspace", ""}, {"Enter", "Return"}, {"Space", " "},
    {"Insert", ""}, {"Delete", "Del"}, {"Home", ""}, {"End", ""}, {"PageUp", ""},
    {"PageDown", ""}, {"Copy", ""}, {"Cut", ""}, {"Paste", ""},
    {":", "Colon"}, {",", "Comma"}, {"\\", "Backslash"}, {"/", "Slash"}, {"|", "Pipe"},
    {"?", "Questionmark"}, {"[", "OpenBracket"}, {"]", "CloseBracket"}, {"`", "Backtick"},
    {"-", "Minus"}, {".", "Period"}, {"+", "Plus"}, {"=", "Equals"}, {";", "Semicolon"},
    {"'", "Quote"},
    {"0", "Num0"}, {"1", "Num1"}, {"2", "Num2"}, {"3", "Num3"}, {"4", "Num4"},
    {"5", "Num5"}, {"6", "Num6"}, {"7", "Num7"}, {"8", "Num8"}, {"9", "Num9"},
    {"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}, {"E", ""}, {"F", ""}, {"G", ""}, {"H", ""},
    {"I", ""}, {"J", ""}, {"K", ""}, {"L", ""}, {"M", ""}, {"N", ""}, {"O", ""}, {"P", ""},
    {"Q", ""}, {"R", ""}, {"S", ""}, {"T", ""}, {"U", ""}, {"V", ""}, {"W", ""}, {"X", ""},
    {"Y", ""}, {"Z", ""},
    {"F1", ""}, {"F2", ""}, {"F3", ""}, {"F4", ""}, {"F5", ""}, {"F6", ""}, {"F7", ""},
    {"F8", ""}, {"F9", ""}, {"F10", ""}, {"F11", ""}, {"F12", ""}, {"F13", ""}, {"F14", ""},
    {"F15", ""}, {"F16", ""}, {"F17", ""}, {"F18", ""}, {"F19", ""}, {"F20", ""}, {"F21", ""},
    {"F22", ""}, {"F23", ""}, {"F24", ""}, {"F25", ""}, {"F26", ""}, {"F27", ""}, {"F28", ""},
    {"F29", ""}, {"F30", ""}, {"F31", ""}, {"F32", ""}, {"F33", ""}, {"F34", ""}, {"F35", ""},
}};
// clang-format on

}  // namespace

std::string_view key_name(Key key) { return kNames[static_cast<std::size_t>(key)].name; }

std::optional<Key> key_from_name(std::string_view name) {
  // The table lists letters in upper case only. This relies on Key::A to Key::Z following one
  // another: 'c' is A + 2, which is Key::C.
  if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
    return static_cast<Key>(static_cast<int>(Key::A) + (name[0] - 'a'));
  }
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    // Case matters here: "Esc" is found, "esc" is not. The test for an empty alias keeps an empty
    // name from matching a key without one, such as Tab.
    if (kNames[i].name == name || (!kNames[i].alias.empty() && kNames[i].alias == name)) {
      return static_cast<Key>(i);
    }
  }
  return std::nullopt;
}

// Corrects the reported state for the one modifier whose key has just changed and leaves the
// others alone. Releasing one Shift while the other is down gives false || true, so shift stays
// set.
Modifiers modifiers_after(Modifiers reported, ModifierKey key, bool pressed, bool other_side_down) {
  const bool held = pressed || other_side_down;
  switch (key) {
    case ModifierKey::Ctrl:
      reported.ctrl = held;
      // command follows Ctrl; the Super key sets only mac_cmd.
      reported.command = held;
      break;
    case ModifierKey::Shift: reported.shift = held; break;
    case ModifierKey::Alt: reported.alt = held; break;
    case ModifierKey::Super: reported.mac_cmd = held; break;
  }
  return reported;
}

std::optional<Event> clipboard_event(Key key, Modifiers modifiers) {
  // A combination with Alt is no clipboard command, which also leaves out AltGr where it is
  // reported as Ctrl plus Alt. Shift is not looked at, so Ctrl+Shift+C copies too.
  if (!modifiers.ctrl || modifiers.alt) return std::nullopt;
  if (key == Key::C) return event::Copy{};
  if (key == Key::X) return event::Cut{};
  // Ctrl+V ends up here as well: pasting gets no event from this function.
  return std::nullopt;
}

}  // namespace tavrel::ui
