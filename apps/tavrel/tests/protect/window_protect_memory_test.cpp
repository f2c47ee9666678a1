// A password set with Protect Using Password in the running program on a
// virtual display, typed with real X input (so that no request text of the
// control channel carries it), counted in the window's memory: once after
// "Apply", in pages a core dump leaves out, and nowhere after the save or a
// "Cancel".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comments/comment_window.h"
#include "json/write.h"
#include "peer_tools.h"
#include "test_files.h"
#include "virtual_display.h"
#include "x_input.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::TempDir;
using testing::Window;
using testing::XInput;

// Whole copies of a text in a process's memory: in the regions a core dump
// holds (every readable mapping but those marked "dd", as the kernel and
// gdb's gcore leave them out), and in the regions a dump leaves out.
struct Copies {
  std::size_t dumped = 0;
  std::size_t undumped = 0;
};

std::size_t occurrences(int mem, std::uint64_t begin, std::uint64_t end, const std::string& text) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::vector<char> buffer(kChunk + text.size());
  std::size_t kept = 0;  // bytes carried over from the chunk before
  std::size_t found = 0;
  for (std::uint64_t at = begin; at < end;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
    const ssize_t got = ::pread(mem, buffer.data() + kept, want, static_cast<off_t>(at));
    if (got <= 0) break;
    const std::string_view view(buffer.data(), kept + static_cast<std::size_t>(got));
    for (std::size_t hit = view.find(text); hit != std::string_view::npos; hit = view.find(text, hit + 1)) ++found;
    // The last bytes, too short to hold a copy, may begin one.
    kept = std::min(view.size(), text.size() - 1);
    std::copy(view.end() - static_cast<std::ptrdiff_t>(kept), view.end(), buffer.begin());
    at += static_cast<std::uint64_t>(got);
  }
  return found;
}

Copies copies_in(pid_t pid, const std::string& text) {
  Copies copies;
  const std::string proc = "/proc/" + std::to_string(pid);
  const int mem = ::open((proc + "/mem").c_str(), O_RDONLY);
  if (mem < 0) return copies;
  std::ifstream smaps(proc + "/smaps");
  std::string line;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
  bool readable = false;
  while (std::getline(smaps, line)) {
    // Each region's flags are its last line.
    if (line.starts_with("VmFlags:")) {
      if (readable) {
        const bool undumped = (line + " ").find(" dd ") != std::string::npos;
        (undumped ? copies.undumped : copies.dumped) += occurrences(mem, begin, end, text);
      }
      continue;
    }
    std::istringstream header(line);
    std::string range;
    std::string perms;
    header >> range >> perms;
    const std::size_t dash = range.find('-');
    if (dash == std::string::npos || perms.size() != 4 || range.find(':') != std::string::npos) continue;
    begin = std::stoull(range.substr(0, dash), nullptr, 16);
    end = std::stoull(range.substr(dash + 1), nullptr, 16);
    // [vvar] and the like cannot be read through the file.
    readable =
        perms[0] == 'r' && line.find("[vvar]") == std::string::npos && line.find("[vsyscall]") == std::string::npos;
  }
  ::close(mem);
  return copies;
}

bool appears(Window& w, const std::string& text) { return !testing::widgets(w.control, text).empty(); }

// Focuses the field through the channel and types the text with the X
// server's keyboard: lower-case letters and digits, whose keysyms are their
// codes.
::testing::AssertionResult type_into(Window& w, XInput& input, const std::string& label, const std::string& text) {
  const testing::CliRun run = w.ui({"focus", "label=" + label});
  if (run.code != 0) return ::testing::AssertionFailure() << "focus: " << run.out << run.err;
  for (const char c : text) {
    input.key(static_cast<unsigned char>(c), true);
    input.key(static_cast<unsigned char>(c), false);
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult fill_dialog(Window& w, XInput& input, const std::string& password, bool viewing) {
  if (w.ui({"command", "id=protect.password"}).code != 0) return ::testing::AssertionFailure() << "no dialog";
  if (!testing::within_a_minute([&] { return appears(w, "Re-type Password"); }))
    return ::testing::AssertionFailure() << "the dialog did not show";
  if (!viewing && w.ui({"click", "label=Editing"}).code != 0) return ::testing::AssertionFailure() << "no Editing";
  if (auto typed = type_into(w, input, "Type Password", password); !typed) return typed;
  if (auto typed = type_into(w, input, "Re-type Password", password); !typed) return typed;
  // Both fields hold it: the strength line shows and nothing is wrong.
  if (!testing::within_a_minute([&] { return appears(w, "Strength: Medium") && !appears(w, "The passwords"); }))
    return ::testing::AssertionFailure() << "the fields did not take the typed password";
  return ::testing::AssertionSuccess();
}

TEST(DesktopProtectMemory, KeepsOneCopyOfASetPasswordUntilTheSaveAndNoneAfter) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "plain.pdf";
  const cos::SharedBuffer plain = engine::testing::make_pdf(1);
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(plain->data()), static_cast<std::streamsize>(plain->size()));
  // 40 characters each, too long for any string's own inner room.
  const std::string cancelled = "cancelled0typed0into0the0dialog0x7q2m9k4";
  const std::string viewing = "viewing0password0kept0until0the0save0k39";
  const std::string editing = "editing0password0kept0until0the0save0z8x";
  for (const std::string* p : {&cancelled, &viewing, &editing}) ASSERT_EQ(p->size(), 40U);

  Window w(dir, pdf);
  ASSERT_TRUE(w.ready) << read_all(dir.path / "out.err");
  XInput input(x.display());
  ASSERT_TRUE(input.ready()) << "libX11 and libXtst are needed for real X input";
  input.move_to(600, 450);
  auto count = [&](const std::string& text) {
    const Copies c = copies_in(w.pid, text);
    return std::pair{c.dumped, c.undumped};
  };
  using Count = std::pair<std::size_t, std::size_t>;

  // Typed, then cancelled: none anywhere.
  ASSERT_TRUE(fill_dialog(w, input, cancelled, true));
  ASSERT_EQ(w.ui({"click", "label=Cancel"}).code, 0);
  ASSERT_TRUE(testing::within_a_minute([&] { return !appears(w, "Re-type Password"); }));
  EXPECT_EQ(count(cancelled), (Count{0, 0})) << "in dumped, undumped memory after Cancel";

  for (const std::string* password : {&viewing, &editing}) {
    const bool open = password == &viewing;
    SCOPED_TRACE(open ? "Viewing" : "Editing");
    ASSERT_TRUE(fill_dialog(w, input, *password, open));
    ASSERT_EQ(w.ui({"click", "label=Apply"}).code, 0);
    ASSERT_TRUE(testing::within_a_minute([&] {
      return json::write(w.state()["notice"]).find("applied when you save") != std::string::npos;
    })) << json::write(w.state());
    // The page is drawn again from the encrypted state.
    ASSERT_TRUE(w.page_rect(1));
    EXPECT_EQ(count(*password), (Count{0, 1})) << "in dumped, undumped memory after Apply";
    ASSERT_TRUE(w.save());
    ASSERT_TRUE(w.page_rect(1));
    EXPECT_EQ(count(*password), (Count{0, 0})) << "in dumped, undumped memory after Save";
    const std::string shown =
        testing::peer_output({"/usr/bin/qpdf", "--show-encryption", "--password=" + *password, pdf.string()});
    EXPECT_TRUE(shown.starts_with("R = 6\n")) << shown;
    EXPECT_NE(shown.find(open ? "User password = " + *password : "Supplied password is owner password"),
              std::string::npos)
        << shown;
  }
  EXPECT_EQ(count(viewing), (Count{0, 0})) << "the first password after the second was set";
}

}  // namespace
}  // namespace tavrel::desktop
