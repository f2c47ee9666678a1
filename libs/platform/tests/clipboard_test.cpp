// The system clipboard's images through stand-in clipboard programs on a
// PATH of the test's own: which targets are asked for, the limits, and the
// session's choice of program.
#include "platform/clipboard.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder on PATH alone holding stand-ins for xclip, wl-paste and wl-copy:
// each logs its arguments to "calls", lists "targets" (exiting with
// "targets_rc"), prints "data" and stores what it reads in "put". With
// "hang" present it never answers.
class FakePrograms {
 public:
  // PATH is replaced, not extended, so programs installed on the machine can't be found and the
  // test sees only what it installs. WAYLAND_DISPLAY is cleared as well: every fixture starts
  // outside Wayland, and a test that wants Wayland sets the variable after this.
  FakePrograms() {
    char pattern[] = "/tmp/tavrel-clip-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
    dir = pattern;
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    if (const char* w = std::getenv("WAYLAND_DISPLAY")) saved_wayland_ = w;
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("PATH", dir.c_str(), 1);
  }
  ~FakePrograms() {
    ::setenv("PATH", saved_path_.c_str(), 1);
    if (saved_wayland_) ::setenv("WAYLAND_DISPLAY", saved_wayland_->c_str(), 1);
    // With an error code the removal doesn't throw, which would end the program from within a
    // destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void install(const std::string& name) const {
    // The single quote opened here is closed by each use after the file name: d + "targets'" gives
    // '/tmp/tavrel-clip-.../targets'. A use without the closing quote would break the script.
    const std::string d = "'" + dir.string() + "/";
    // The exit status is what "targets_rc" holds, or 0 when a test has written no such file. Tools
    // are named by full path because PATH leads only to this folder.
    const std::string list =
        "/bin/cat " + d + "targets' 2>/dev/null; exit $(/bin/cat " + d + "targets_rc' 2>/dev/null || echo 0)";
    std::ofstream script(dir / name);
    // The call is logged before the hang check, so a call that hangs is logged too. With exec,
    // sleep takes over the shell's own process, and killing that process leaves no sleeping child
    // behind.
    script << "#!/bin/sh\necho \"" << name << " $*\" >> " << d << "calls'\n"
           << "[ -e " << d << "hang' ] && exec /bin/sleep 30\n";
    if (name == "xclip") {
      // The patterns match the end of the joined arguments: "-selection clipboard -t TARGETS -o"
      // lists the targets, the same with image/png prints the data, and a final -i stores standard
      // input.
      script << "case \"$*\" in\n  *'-t TARGETS -o') " << list << " ;;\n  *'-t image/png -o') /bin/cat " << d
             << "data' ;;\n  *-i) /bin/cat > " << d << "put' ;;\nesac\n";
    } else if (name == "wl-paste") {
      script << "case \"$*\" in\n  --list-types) " << list << " ;;\n  *) /bin/cat " << d << "data' ;;\nesac\n";
    } else {
      script << "/bin/cat > " << d << "put'\n";
    }
    // Closing writes out the buffered script; Linux also refuses to run a file that is still open
    // for writing.
    script.close();
    fs::permissions(dir / name, fs::perms::owner_all);
  }
  void write(const std::string& name, std::string_view text) const {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string calls() const { return read_all(dir / "calls"); }

  fs::path dir;

 private:
  std::string saved_path_;
  std::optional<std::string> saved_wayland_;
};

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Clipboard, ImagesAreAskedForOnlyWhenTheClipboardOffersAPng) {
  // The length is given because the bytes contain zeros, at which a plain C string would end: 8
  // bytes of signature, 2 zeros and 4 letters make 14.
  const std::string png("\x89PNG\r\n\x1a\n\0\0rest", 14);
  struct Case {
    std::string targets;
    std::string targets_rc;
    bool image;
  };
  // The targets are compared as whole lines with either line ending: "image/png\r" counts,
  // "image/pngx" doesn't.
  const std::vector<Case> cases = {
      {"TARGETS\nimage/png\nimage/bmp\n", "0", true},
      {"TIMESTAMP\r\nimage/png\r\n", "0", true},
      // Text only: xclip would answer "image/png" with the text itself.
      {"TARGETS\nUTF8_STRING\nTEXT\ntext/plain\n", "0", false},
      {"image/pngx\n image/jpeg\n", "0", false},
      // An empty clipboard.
      {"", "1", false},
  };
  // A new fixture for each case starts with an empty call log, so the exact comparisons below
  // hold.
  for (const Case& c : cases) {
    FakePrograms fake;
    fake.install("xclip");
    fake.write("targets", c.targets);
    fake.write("targets_rc", c.targets_rc);
    fake.write("data", png);
    auto clipboard = system_clipboard(nullptr, nullptr);
    auto got = clipboard->image();
    // No image is a successful answer without a value, not an error, even when the listing program
    // exits with 1 as in the last case.
    ASSERT_TRUE(got) << c.targets << got.error().text;
    EXPECT_EQ(got->has_value(), c.image) << c.targets;
    if (c.image) {
      ASSERT_TRUE(std::holds_alternative<ClipPng>(**got));
      EXPECT_EQ(std::get<ClipPng>(**got).bytes, bytes_of(png));
      EXPECT_EQ(fake.calls(), "xclip -selection clipboard -t TARGETS -o\nxclip -selection clipboard -t image/png -o\n");
    } else {
      EXPECT_EQ(fake.calls(), "xclip -selection clipboard -t TARGETS -o\n") << c.targets;
    }
  }
}

TEST(Clipboard, WithoutAProgramTheImageIsUnavailableAndTheTextStillComesAndGoes) {
  FakePrograms fake;
  std::vector<std::string> written;
  // The two callbacks read and write text; either may be null, and then text() gives none and
  // put_text() does nothing, as checked below.
  auto clipboard = system_clipboard([] { return std::optional<std::string>(" a "); },
                                    [&](std::string text) { written.push_back(std::move(text)); });
  auto got = clipboard->image();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, ClipError::Kind::Unavailable);
  EXPECT_EQ(got.error().text, "the clipboard image isn't available on this system");
  EXPECT_EQ(clipboard->put_png(bytes_of("x")), "the clipboard image isn't available on this system");
  EXPECT_EQ(clipboard->text(), " a ");
  EXPECT_EQ(system_clipboard(nullptr, nullptr)->text(), std::nullopt);
  system_clipboard(nullptr, nullptr)->put_text("dropped");
  // wl-paste is no help outside Wayland.
  fake.install("wl-paste");
  EXPECT_FALSE(system_clipboard(nullptr, nullptr)->image());
  // Text goes to the window even where a clipboard program is at hand.
  fake.install("xclip");
  clipboard->put_text("b\nc");
  EXPECT_EQ(written, (std::vector<std::string>{"b\nc"}));
  // Still empty with both programs installed: neither the text nor the refused image request
  // started one.
  EXPECT_EQ(fake.calls(), "");
}

TEST(Clipboard, AProgramThatNeverAnswersIsStoppedAndALargerImageRefused) {
  FakePrograms fake;
  fake.install("xclip");
  fake.write("targets", "image/png\n");
  fake.write("hang", "");
  ClipboardLimits limits;
  limits.time_limit = std::chrono::milliseconds(300);
  const auto t0 = std::chrono::steady_clock::now();
  auto hung = system_clipboard(nullptr, nullptr, limits)->image();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().kind, ClipError::Kind::Failed);
  EXPECT_EQ(hung.error().text, "the clipboard did not answer");
  fs::remove(fake.dir / "hang");

  // The limit is inclusive: 10 bytes pass and 11 are refused. The message gives even this tiny
  // limit as 1 MiB.
  limits.max_image_bytes = 10;
  fake.write("data", "0123456789");
  auto whole = system_clipboard(nullptr, nullptr, limits)->image();
  ASSERT_TRUE(whole && *whole);
  EXPECT_EQ(std::get<ClipPng>(**whole).bytes.size(), 10u);
  fake.write("data", "0123456789A");
  auto cut = system_clipboard(nullptr, nullptr, limits)->image();
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().text, "the clipboard image is larger than 1 MiB");
}

TEST(Clipboard, WaylandSessionsUseWlPasteAndWlCopy) {
  FakePrograms fake;
  // xclip is present too, so the log shows that the Wayland programs are preferred, not merely the
  // only ones found.
  fake.install("xclip");
  fake.install("wl-paste");
  fake.install("wl-copy");
  ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  fake.write("targets", "image/png\n");
  fake.write("data", "PNG");
  auto clipboard = system_clipboard(nullptr, nullptr);
  auto got = clipboard->image();
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(std::get<ClipPng>(**got).bytes, bytes_of("PNG"));
  EXPECT_EQ(clipboard->put_png(bytes_of("new image")), std::nullopt);
  EXPECT_EQ(read_all(fake.dir / "put"), "new image");
  EXPECT_EQ(fake.calls(), "wl-paste --list-types\nwl-paste --no-newline --type image/png\nwl-copy --type image/png\n");
}

TEST(Clipboard, AnImageIsPutThroughXclipAndItsRefusalIsSaid) {
  FakePrograms fake;
  fake.install("xclip");
  auto clipboard = system_clipboard(nullptr, nullptr);
  const std::string png("\x89PNG\0\1", 6);
  EXPECT_EQ(clipboard->put_png(bytes_of(png)), std::nullopt);
  EXPECT_EQ(read_all(fake.dir / "put"), png);
  EXPECT_EQ(fake.calls(), "xclip -selection clipboard -t image/png -i\n");
  // Overwriting the file keeps its execute permission. The quoting yields Can't in the shell, and
  // the new script answers on standard error and exits with 1; that text, without its line end,
  // becomes the end of the error message.
  std::ofstream(fake.dir / "xclip") << "#!/bin/sh\necho 'Error: Can'\"'\"'t open display' >&2\nexit 1\n";
  EXPECT_EQ(clipboard->put_png(bytes_of(png)), "the clipboard refused the image: Error: Can't open display");
}

}  // namespace
}  // namespace tavrel::platform
