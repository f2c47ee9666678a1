/*
 * Words an error as one sentence from its kind and detail, and runs a frame in a fixed order: the
 * input hook sees the input before begin_frame takes it over, and logic runs before ui.
 */
#include "ui/app.h"

#include <fmt/format.h>

namespace tavrel::ui {

std::string Error::display() const {
  switch (kind_) {
    case Kind::WindowSystem: return fmt::format("the window could not be opened: {}", detail_);
    case Kind::Graphics: return fmt::format("OpenGL could not be set up: {}", detail_);
    case Kind::Creation: return fmt::format("the application could not start: {}", detail_);
    case Kind::Settings: return fmt::format("the settings could not be saved: {}", detail_);
  }
  return detail_;
}

FrameOutput run_app_frame(Context& ctx, App& app, RawInput input) {
  app.raw_input_hook(ctx, input);
  ctx.begin_frame(std::move(input));
  app.logic(ctx);
  app.ui(ctx);
  return ctx.end_frame();
}

}  // namespace tavrel::ui
