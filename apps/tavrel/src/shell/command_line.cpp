/*
 * Sorts the program's arguments into a `CommandLine` in one pass, and holds the helpers start-up
 * uses on the result. File addresses become paths during parsing; making paths absolute is a
 * separate step, for launches that `hands_over` lets a running window take.
 */
#include "shell/command_line.h"

#include <filesystem>

#include "platform/text.h"

namespace tavrel::desktop {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::variant<ShowVersion, CommandLine> parse_command_line(std::span<const std::string> args) {
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_next = i + 1 < args.size();
    // Ends parsing at once and drops whatever was read before. As the value of an option it is not
    // seen here: "--control --version" sets the path to "--version".
    if (arg == "--version") return ShowVersion{};
    if (arg == "--control") {
      // `++i` consumes the value so it isn't read again as a file. Given last without a value, the
      // switch clears an earlier path.
      line.launch.control = has_next ? std::optional<std::string>(args[++i]) : std::nullopt;
    } else if (arg == "--new-window") {
      line.new_window = true;
    } else if (arg == "--create-images") {
      line.launch.create_images = true;
    } else if (arg.starts_with("--")) {
      // The next argument is the value whatever it looks like.
      std::string_view name = arg;
      while (name.starts_with("--")) name.remove_prefix(2);
      // All leading pairs of dashes are gone by now, so "----zoom 2" is stored as "zoom" and "2".
      // A last option without a value gets an empty one.
      line.launch.options.emplace_back(std::string(name), has_next ? args[++i] : std::string());
    } else if (arg.size() >= 7 && arg.starts_with("file://")) {
      line.launch.files.push_back(file_url_path(arg));
    } else {
      line.launch.files.push_back(arg);
    }
  }
  return line;
}

std::string file_url_path(std::string_view argument) {
  std::string_view rest = argument.substr(7);
  if (rest.starts_with("localhost")) rest.remove_prefix(9);
  // Another host's share is no local path: the argument stays as it is.
  if (!rest.starts_with('/')) return std::string(argument);
  // "/C:/a" becomes "C:/a". This looks at the text before decoding, so an escaped colon doesn't
  // count as a drive.
  if (rest.size() > 2 && rest[2] == ':') rest.remove_prefix(1);
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // An incomplete or non-hex escape is copied as it stands. "%20" gives 2 * 16 + 0 = 32, a
    // space.
    if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  // Checked only once the whole path is decoded, because one character may be spread over several
  // escapes, as in "%C3%A9".
  if (!platform::is_valid_utf8(path)) return std::string(argument);
  return path;
}

bool hands_over(const CommandLine& line) {
  return !line.launch.files.empty() && !line.new_window && line.launch.options.empty() && !line.launch.control &&
         !line.launch.create_images;
}

std::vector<std::string> absolute_paths(const std::vector<std::string>& files) {
  std::vector<std::string> out;
  out.reserve(files.size());
  for (const std::string& file : files) {
    if (file.empty()) {
      out.emplace_back();
      continue;
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    // A path that can't be resolved is passed on as given, so the output keeps one entry per
    // input, in order.
    out.push_back(ec ? file : platform::utf8_lossy(absolute.native()));
  }
  return out;
}

RendererChoice renderer_choice(const char* value) {
  // Null or invalid text falls back to Auto, as unknown words do below. Case and outer white space
  // don't matter: " OpenGL " selects Gl.
  if (value == nullptr || !platform::is_valid_utf8(value)) return RendererChoice::Auto;
  const std::string word = platform::ascii_lowercase(platform::trim_white_space(value));
  if (word == "gl" || word == "opengl") return RendererChoice::Gl;
  if (word == "gpu") return RendererChoice::Gpu;
  return RendererChoice::Auto;
}

}  // namespace tavrel::desktop
