// The desktop program: logger, command line, the single running window, and
// then the window itself.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/version.h"
#include "shell/command_line.h"
#include "shell/desktop.h"
#include "shell/logging.h"
#include "shell/single_instance.h"
#include "shell/startup.h"
#include "ui/portable.h"

namespace {

using namespace tavrel;
using namespace tavrel::desktop;
using platform::LogLevel;

int start(std::vector<std::string> args) {
  logging::install(logging::filter_from_environment());
  logging::install_panic_hook();

  auto parsed = parse_command_line(args);
  if (std::holds_alternative<ShowVersion>(parsed)) {
    const std::string line = "tavrel " + std::string(platform::kVersion) + "\n";
    return platform::write_all(STDOUT_FILENO, line) == 0 ? 0 : 1;
  }
  const CommandLine& command_line = std::get<CommandLine>(parsed);

  const ui::portable::Portable& portable = ui::portable::current();
  if (!portable.data_folder) migrate_data_folders();

  // The election comes before the log file: a launch that only hands its
  // files over opens no log, so it never rotates the running window's one.
  // What it logged stays on standard error.
  single_instance::Election election =
      single_instance::elect(absolute_paths(command_line.launch.files), hands_over(command_line));
  if (std::holds_alternative<single_instance::HandedOver>(election)) return 0;

  if (const auto folder = data_folder(portable); !folder.empty()) {
    auto opened = logging::installed()->open_file(folder);
    if (opened) {
      logging::logf(LogLevel::Info, "tavrel", "Tavrel {}, log file {}", platform::kVersion, opened->string());
    } else {
      logging::logf(LogLevel::Warn, "tavrel", "no log file: {}: {}", (folder / "logs").string(), opened.error());
    }
  }

  // Every renderer choice draws with OpenGL, the one renderer of this build.
  const RendererChoice renderer = renderer_choice(std::getenv("TAVREL_RENDERER"));
  (void)renderer;

  std::optional<single_instance::Server> server;
  if (auto* serving = std::get_if<single_instance::Serving>(&election)) server = serving->server;
  Launch launch = command_line.launch;
  ui::WindowOptions options = window_options(settings_path(portable));
  options.end_process_after_close = true;
  auto ran = ui::run(kAppName, std::move(options),
                     [launch, server](ui::CreationContext& cc) { return create_app(cc, launch, server); });
  if (!ran) {
    (void)platform::write_all(STDERR_FILENO, "tavrel: " + ran.error().display() + "\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a closed socket or pipe is an error value, not the end.
  ::signal(SIGPIPE, SIG_IGN);
  // Blocks of 1 MiB and more (page rasters, textures and their upload
  // copies) come from the system and go back to it when freed. Left to
  // itself the allocator raises that bound to the largest block freed, up to
  // 32 MiB, and then keeps every freed raster of a window that is resized or
  // zoomed: hundreds of MB within minutes.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  return start(std::vector<std::string>(argv + 1, argv + argc));
}
