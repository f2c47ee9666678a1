/*
 * Moves PNG images to and from the clipboard by running helper programs, and passes text through
 * two functions supplied by the caller. The helper is looked up anew on each image call, so a
 * program installed meanwhile is found. Reading asks first which types are offered and fetches the
 * image only if PNG is among them; writing hands the image over in a temporary file. Failures come
 * back as values that carry a message for the user.
 */
#include "platform/clipboard.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/process.h"
#include "platform/text.h"

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kUnavailable = "the clipboard image isn't available on this system";

// The clipboard programs of one kind of session.
struct Helper {
  bool wayland = false;
  // xclip, or wl-paste and wl-copy.
  fs::path paste;
  // Under Wayland only the path for the direction asked of find_helper is set, so a helper found
  // for reading can't write. With xclip both paths are the same program.
  fs::path copy;

  std::vector<std::string> list_targets() const {
    if (wayland) return {paste.string(), "--list-types"};
    return {paste.string(), "-selection", "clipboard", "-t", "TARGETS", "-o"};
  }
  std::vector<std::string> read_png() const {
    // Without --no-newline, wl-paste may add a newline to what it prints, and the bytes must come
    // through exactly.
    if (wayland) return {paste.string(), "--no-newline", "--type", "image/png"};
    return {paste.string(), "-selection", "clipboard", "-t", "image/png", "-o"};
  }
  std::vector<std::string> write_png() const {
    if (wayland) return {copy.string(), "--type", "image/png"};
    return {copy.string(), "-selection", "clipboard", "-t", "image/png", "-i"};
  }
};

bool under_wayland() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no Wayland session.
  return display != nullptr && *display != 0;
}

// The programs for reading (`copying` false) or writing the clipboard.
std::optional<Helper> find_helper(bool copying) {
  if (under_wayland()) {
    if (auto program = find_program(copying ? "wl-copy" : "wl-paste")) {
      Helper h{true, {}, {}};
      (copying ? h.copy : h.paste) = std::move(*program);
      return h;
    }
  }
  // Also reached under Wayland when its own program isn't installed, since xclip may still work
  // through an X server there.
  if (auto xclip = find_program("xclip")) return Helper{false, *xclip, *xclip};
  return std::nullopt;
}

// What a program said on its standard error, else how it ended.
std::string why_failed(const CapturedRun& run) {
  std::string_view err = trim_white_space(run.err);
  if (!err.empty()) return std::string(err);
  return run.exit ? run.exit->display() : std::string("no answer");
}

class SystemClipboard final : public Clipboard {
 public:
  SystemClipboard(std::function<std::optional<std::string>()> read_text, std::function<void(std::string)> write_text,
                  ClipboardLimits limits)
      : read_text_(std::move(read_text)), write_text_(std::move(write_text)), limits_(limits) {}

  // Has three outcomes: an image, nullopt when there is none to paste, and an error when the
  // clipboard could not be asked or did not deliver.
  std::expected<std::optional<ClipImage>, ClipError> image() override {
    const std::optional<Helper> helper = find_helper(false);
    if (!helper) return std::unexpected(ClipError{ClipError::Kind::Unavailable, std::string(kUnavailable)});
    // One deadline covers both runs below. With a limit of 2000 ms, a listing that takes 1500
    // leaves about 500 for the image.
    const auto deadline = Clock::now() + limits_.time_limit;

    RunOptions options;
    options.capture_errors = true;
    options.time_limit = limits_.time_limit;
    options.output_limit = std::size_t{1} << 20;
    auto listed = run_captured(helper->list_targets(), options);
    if (!listed) return std::unexpected(ClipError{ClipError::Kind::Failed, listed.error().display()});
    if (!listed->exit) return std::unexpected(ClipError{ClipError::Kind::Failed, "the clipboard did not answer"});
    // An empty clipboard, or one whose owner lists nothing, holds no image.
    if (listed->exit->code != 0) return std::nullopt;
    bool offered = false;
    std::string_view rest = listed->out;
    while (!rest.empty() && !offered) {
      // The last line may lack its newline; `find` then gives npos, which is cut to the size, and
      // the removal below empties `rest`.
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      offered = trim_white_space(rest.substr(0, end)) == "image/png";
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    if (!offered) return std::nullopt;

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The time left may be zero or negative by now; the floor keeps the limit positive.
    options.time_limit = std::max(left, std::chrono::milliseconds(1));
    // One byte past the limit shows that the image was cut; the program is
    // stopped there rather than read to its end.
    options.output_limit = limits_.max_image_bytes + 1;
    options.stop_at_output_limit = true;
    auto read = run_captured(helper->read_png(), options);
    if (!read) return std::unexpected(ClipError{ClipError::Kind::Failed, read.error().display()});
    // Checked before the exit, so that an image cut at the limit is reported as too large however
    // the stopped program ended.
    if (read->out.size() > limits_.max_image_bytes) {
      // The limit is rounded up to whole MiB for the message: 1.5 MiB is shown as 2.
      return std::unexpected(ClipError{
          ClipError::Kind::Failed, "the clipboard image is larger than " +
                                       std::to_string((limits_.max_image_bytes + (std::size_t{1} << 20) - 1) >> 20) +
                                       " MiB"});
    }
    if (!read->exit) return std::unexpected(ClipError{ClipError::Kind::Failed, "the clipboard did not answer"});
    if (read->exit->code != 0) {
      return std::unexpected(
          ClipError{ClipError::Kind::Failed, "the clipboard did not give its image: " + why_failed(*read)});
    }
    ClipPng png;
    png.bytes.assign(read->out.begin(), read->out.end());
    read->out = std::string();
    return ClipImage(std::move(png));
  }

  // Either text function may be empty: reading then finds no text, and put_text drops what it is
  // given.
  std::optional<std::string> text() override { return read_text_ ? read_text_() : std::nullopt; }

  void put_text(std::string text) override {
    if (write_text_) write_text_(std::move(text));
  }

  // Returns nullopt on success and the message to show on failure.
  std::optional<std::string> put_png(std::span<const std::uint8_t> png) override {
    const std::optional<Helper> helper = find_helper(true);
    if (!helper) return std::string(kUnavailable);
    // The image goes in through a private file, read as the program's input.
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec);
    if (ec) return ec.message();
    std::string path = (dir / "tavrel-clipboard-XXXXXX").string();
    // mkstemp creates the file, open to its owner only, and writes the chosen name over the X's,
    // so `path` names the real file from here on.
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return std::string(std::strerror(errno));
    ::close(fd);
    {
      // The stream lives in its own block so that it is flushed and closed before the program
      // reads the file.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
      if (!out) {
        fs::remove(path, ec);
        return "the image could not be written for the clipboard";
      }
    }
    RunOptions options;
    options.time_limit = limits_.time_limit;
    options.capture_errors = true;
    options.input_file = path;
    auto run = run_captured(helper->write_png(), options);
    // Removed before the result is looked at, so that no outcome of the run leaves the image on
    // disk.
    fs::remove(path, ec);
    if (!run) return run.error().display();
    if (!run->exit) return "the clipboard did not answer";
    if (run->exit->code != 0) return "the clipboard refused the image: " + why_failed(*run);
    return std::nullopt;
  }

 private:
  std::function<std::optional<std::string>()> read_text_;
  std::function<void(std::string)> write_text_;
  ClipboardLimits limits_;
};

}  // namespace

std::unique_ptr<Clipboard> system_clipboard(std::function<std::optional<std::string>()> read_text,
                                            std::function<void(std::string)> write_text, ClipboardLimits limits) {
  return std::make_unique<SystemClipboard>(std::move(read_text), std::move(write_text), limits);
}

}  // namespace tavrel::platform
