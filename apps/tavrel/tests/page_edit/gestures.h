// Pointer gestures on the headless harness for the editing tests: each
// press, move and release is a frame of its own, drawn by the fixture.
#pragma once

#include <vector>

#include "ui/harness.h"

namespace tavrel::desktop::testing {

struct Gestures {
  explicit Gestures(ui::Vec2 size) : h(size) {}
  virtual ~Gestures() = default;
  virtual void frame() = 0;

  void press(ui::Vec2 at, ui::Modifiers mods = {}) {
    h.move_pointer(at);
    h.push(ui::event::PointerButton{at, ui::PointerButton::Primary, true, mods});
    frame();
  }
  void release(ui::Vec2 at, ui::Modifiers mods = {}) {
    h.move_pointer(at);
    h.push(ui::event::PointerButton{at, ui::PointerButton::Primary, false, mods});
    frame();
  }
  void click(ui::Vec2 at, ui::Modifiers mods = {}) {
    press(at, mods);
    release(at, mods);
    h.advance_time(1);
  }
  void double_click(ui::Vec2 at) {
    press(at);
    release(at);
    h.advance_time(0.1);
    press(at);
    release(at);
    h.advance_time(1);
  }
  // Pressed at `from`, through each point of `way`, released at the last.
  void drag(ui::Vec2 from, const std::vector<ui::Vec2>& way, ui::Modifiers mods = {}) {
    press(from, mods);
    for (const ui::Vec2 to : way) {
      h.move_pointer(to);
      frame();
    }
    release(way.back(), mods);
    h.advance_time(1);
  }
  void drag(ui::Vec2 from, ui::Vec2 to, ui::Modifiers mods = {}) { drag(from, std::vector{to}, mods); }

  ui::Harness h;
};

}  // namespace tavrel::desktop::testing
