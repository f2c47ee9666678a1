// Real X input for the window tests: keys, buttons and pointer moves made by
// the X server's test extension, as a keyboard and a mouse make them (the
// control channel's input goes round the window system and its reports).
// The libraries are loaded when the test runs, so that the build needs no
// headers of the extension.
#pragma once

#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>

namespace tavrel::desktop::testing {

class XInput {
 public:
  // The X keysyms of the keys the tests press.
  static constexpr unsigned long kControlLeft = 0xffe3;

  explicit XInput(const std::string& display) {
    x11_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    xtst_ = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11_ == nullptr || xtst_ == nullptr) return;
    open_ = reinterpret_cast<void* (*)(const char*)>(::dlsym(x11_, "XOpenDisplay"));
    close_ = reinterpret_cast<int (*)(void*)>(::dlsym(x11_, "XCloseDisplay"));
    sync_ = reinterpret_cast<int (*)(void*, int)>(::dlsym(x11_, "XSync"));
    keycode_ = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(::dlsym(x11_, "XKeysymToKeycode"));
    key_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(::dlsym(xtst_, "XTestFakeKeyEvent"));
    button_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(::dlsym(xtst_, "XTestFakeButtonEvent"));
    motion_ = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(::dlsym(xtst_, "XTestFakeMotionEvent"));
    if (open_ && close_ && sync_ && keycode_ && key_ && button_ && motion_) display_ = open_(display.c_str());
  }
  ~XInput() {
    if (display_ != nullptr) close_(display_);
    if (xtst_ != nullptr) ::dlclose(xtst_);
    if (x11_ != nullptr) ::dlclose(x11_);
  }
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  bool ready() const { return display_ != nullptr; }
  void move_to(int x, int y) {
    motion_(display_, -1, x, y, 0);
    settle();
  }
  void key(unsigned long keysym, bool down) {
    key_(display_, keycode_(display_, keysym), down ? 1 : 0, 0);
    settle();
  }
  // One notch of the wheel: button 4 up, 5 down.
  void wheel(bool up) {
    const unsigned button = up ? 4 : 5;
    button_(display_, button, 1, 0);
    button_(display_, button, 0, 0);
    settle();
  }

 private:
  // Sent, and a moment for the window to read it.
  void settle() {
    sync_(display_, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }

  void* x11_ = nullptr;
  void* xtst_ = nullptr;
  void* display_ = nullptr;
  void* (*open_)(const char*) = nullptr;
  int (*close_)(void*) = nullptr;
  int (*sync_)(void*, int) = nullptr;
  unsigned char (*keycode_)(void*, unsigned long) = nullptr;
  int (*key_)(void*, unsigned, int, unsigned long) = nullptr;
  int (*button_)(void*, unsigned, int, unsigned long) = nullptr;
  int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
};

}  // namespace tavrel::desktop::testing
