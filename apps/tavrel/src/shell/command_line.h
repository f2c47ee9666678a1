// The desktop program's command line: files, "--" options with their values,
// and the few switches that start-up itself reads.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavrel::desktop {

// What a launch asks of its window.
struct Launch {
  // In command-line order: paths as given (relative ones stay relative),
  // file addresses already turned into paths.
  std::vector<std::string> files;
  // Every other "--name value" in order: the name without its dashes.
  std::vector<std::pair<std::string, std::string>> options;
  // The path of "--control"; the last one given wins.
  std::optional<std::string> control;
  bool create_images = false;
  bool operator==(const Launch&) const = default;
};

struct CommandLine {
  Launch launch;
  // "--new-window": open a window of its own even when one is running.
  bool new_window = false;
  bool operator==(const CommandLine&) const = default;
};

// "--version" was given: print the version and end.
struct ShowVersion {
  bool operator==(const ShowVersion&) const = default;
};

// Reads the arguments after the program path.
std::variant<ShowVersion, CommandLine> parse_command_line(std::span<const std::string> args);

// A "file://" address as a path: "localhost" dropped, "/C:/" read as a drive,
// percent escapes decoded. The argument itself when it names another host,
// or when the decoded bytes are not UTF-8.
std::string file_url_path(std::string_view argument);

// Whether the launch only wants its files opened, so that a running window
// can take them: files, and no options, "--control", "--create-images" or
// "--new-window".
bool hands_over(const CommandLine& command_line);

// Each file made absolute against the current folder, for a running window
// that has another one; an empty one stays empty.
std::vector<std::string> absolute_paths(const std::vector<std::string>& files);

// What TAVREL_RENDERER asks for. Every choice draws with OpenGL, the one
// renderer of this build.
enum class RendererChoice { Auto, Gpu, Gl };
RendererChoice renderer_choice(const char* value);

}  // namespace tavrel::desktop
