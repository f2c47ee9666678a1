// The desktop program.
#include <cstdio>

#include "desktop.h"

int main() {
  auto ran = tavrel::ui::run(tavrel::desktop::kAppName, tavrel::desktop::window_options(), tavrel::desktop::create_app);
  if (!ran) {
    std::fprintf(stderr, "tavrel: %s\n", ran.error().display().c_str());
    return 1;
  }
  return 0;
}
