// bench-deps: tavrel::cos tavrel::json z
// The desktop window's resident memory against the peer viewer mupdf-gl
// (Debian package mupdf), in the same run, each program alone on a virtual
// display (Xvfb) of 1280 x 1024 with the same file: a small paper of 14 pages
// of text and a scan of 600 pages of one image each. A program counts once it
// has shown its first page and its memory has settled (no change of 1 MiB
// over three seconds): the median of three starts, in MiB, and tavrel's
// figure as a ratio of the peer's; beside it the peak (VmHWM) of the same
// starts. The paged case first pages through the whole paper with the
// keyboard (Page Down 14 times, real X input to both programs).
//
// BM_DesktopOpenToFirstPage times, over the control channel, `ui.open` of the
// paper in a started empty window until the first page's image is in view
// (the view reports a page image cached), the median of five opens.
//
// BM_DesktopSoak then drives one window for five minutes (random keys, drags,
// resizes and screenshots over the control channel) and reports how much it
// grew between minute 2 and minute 5: a cache that fills stops at its bound
// early, a leak goes on growing. TAVREL_SOAK_SECONDS shortens the run.
//
// BM_DesktopMarqueeOver5000Widgets drives the window through the control
// channel over a page of 5,000 text fields of 9 x 5 points (50 across, 100
// down) in form preparation at 60 %: the marquee dragged over all of them in
// 20 steps (one pass each) until the window has taken it, then their Delete
// until the document is changed; both within 2 s together. A pass is timed
// as half a pointer move answered after two passes (the median of 40): with
// nothing selected, with the 5,000 held (under 50 ms), and on the same page
// once they are gone, the window's own pass for comparison. One undo must
// bring back all 5,000.
//
// TAVREL_BENCH_SMAPS=FOLDER keeps each settled program's /proc smaps there
// (PROGRAM-CASE-RUN.smaps), to see which mappings hold the figure.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_files.h"
#include "bench_run.h"
#include "json/read.h"
#include "line_client.h"
#include "virtual_display.h"
#include "x_input.h"

namespace tavrel::bench {
namespace {

using Clock = std::chrono::steady_clock;

// A page of the tree at object 1, `width` by `height` points.
ObjRef page(Document& d, int width, int height, Dict resources, std::string_view content) {
  const std::uint32_t contents = d.add(Object(Stream::flate(Dict{}, content)));
  return ObjRef{d.add(Dict{{"Type", Object::name("Page")},
                           {"Parent", Object(ObjRef{1, 0})},
                           {"MediaBox", Object(Array{Object(0), Object(0), Object(width), Object(height)})},
                           {"Resources", Object(std::move(resources))},
                           {"Contents", Object(ObjRef{contents, 0})}}),
                0};
}

// 14 pages of running text in the standard fonts.
Buffer make_paper() {
  Document d = Document::new_empty();
  const std::uint32_t font = d.add(Dict{{"Type", Object::name("Font")},
                                        {"Subtype", Object::name("Type1")},
                                        {"BaseFont", Object::name("Times-Roman")},
                                        {"Encoding", Object::name("WinAnsiEncoding")}});
  Array kids;
  for (int p = 0; p < 14; ++p) {
    std::string content = "BT /F1 10 Tf 12 TL 72 740 Td\n";
    for (int line = 0; line < 55; ++line) {
      content += "(Section " + std::to_string(p + 1) + "." + std::to_string(line) +
                 ": the quick brown fox jumps over the lazy dog, and measured results follow.) '\n";
    }
    content += "ET\n";
    kids.emplace_back(page(d, 612, 792, Dict{{"Font", Object(Dict{{"F1", Object(ObjRef{font, 0})}})}}, content));
  }
  d.set(1, 0, Object(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(14)}}));
  return cos::writer::write_full(d, {}).value();
}

// 600 pages, each one grey image of A4 at 150 dpi, different on every page.
Buffer make_scan() {
  constexpr int kWidth = 1240;
  constexpr int kHeight = 1754;
  Document d = Document::new_empty();
  Array kids;
  std::string pixels(static_cast<std::size_t>(kWidth) * kHeight, '\xF0');
  for (int p = 0; p < 600; ++p) {
    // Lines of "text": dark runs whose rhythm changes from page to page.
    for (int y = 150; y < kHeight - 150; ++y) {
      const bool ink = (y / 24) % 3 == 0;
      char* row = pixels.data() + static_cast<std::size_t>(y) * kWidth;
      for (int x = 100; x < kWidth - 100; ++x) row[x] = ink && (x / (7 + p % 5)) % 4 != 0 ? '\x1E' : '\xF0';
    }
    const std::uint32_t image = d.add(Object(Stream::flate(Dict{{"Type", Object::name("XObject")},
                                                                {"Subtype", Object::name("Image")},
                                                                {"Width", Object(kWidth)},
                                                                {"Height", Object(kHeight)},
                                                                {"ColorSpace", Object::name("DeviceGray")},
                                                                {"BitsPerComponent", Object(8)}},
                                                           pixels)));
    kids.emplace_back(page(d, 595, 842, Dict{{"XObject", Object(Dict{{"I", Object(ObjRef{image, 0})}})}},
                           "q 595 0 0 842 0 0 cm /I Do Q"));
  }
  d.set(1, 0, Object(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(600)}}));
  return cos::writer::write_full(d, {}).value();
}

struct Files {
  Folder folder{"tavrel-bench-memory"};
  fs::path paper = folder.path / "paper.pdf";
  fs::path scan = folder.path / "scan.pdf";
  Files() {
    write_file(paper, make_paper());
    write_file(scan, make_scan());
  }
};

const Files& files() {
  static const Files f;
  return f;
}

// A size line of a process's /proc status ("VmRSS:", "VmHWM:") in bytes; 0
// once it has ended.
double status_bytes(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::strtod(line.c_str() + field.size(), nullptr) * 1024;
  }
  return 0;
}

double resident(pid_t pid) { return status_bytes(pid, "VmRSS:"); }

// A program started on `display` with a home of its own in `home`, its
// output thrown away; ended (and waited for) with the object.
struct Running {
  pid_t pid = -1;
  Running(const std::vector<std::string>& args, const std::string& display, const fs::path& home) {
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    pid = ::fork();
    if (pid == 0) {
      ::setenv("DISPLAY", display.c_str(), 1);
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Running() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

// The resident memory once it has settled: unchanged within 1 MiB over three
// seconds, at least six seconds after the start; 0 when the program ended.
double settled_resident(pid_t pid) {
  const auto start = Clock::now();
  std::vector<double> samples;
  while (Clock::now() - start < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const double now = resident(pid);
    if (now == 0) return 0;
    samples.push_back(now);
    if (Clock::now() - start < std::chrono::seconds(6) || samples.size() < 12) continue;
    const auto last = samples.end() - 12;
    const auto [low, high] = std::minmax_element(last, samples.end());
    if (*high - *low < 1 << 20) return now;
  }
  return samples.empty() ? 0 : samples.back();
}

struct Memory {
  double settled = 0;
  double peak = 0;
};

// The screen of the memory figures.
constexpr const char* kScreen = "1280x1024x24";

// Page Down, `times` over, to the window under the pointer at the screen's
// middle, once the program has shown its first page.
void page_through(const std::string& display, int times) {
  std::this_thread::sleep_for(std::chrono::seconds(4));
  desktop::testing::XInput input(display);
  if (!input.ready()) return;
  input.move_to(640, 512);
  constexpr unsigned long kPageDown = 0xff56;
  for (int i = 0; i < times; ++i) {
    input.key(kPageDown, true);
    input.key(kPageDown, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

// A copy of the process's smaps as `name` in TAVREL_BENCH_SMAPS, if set.
void keep_smaps(pid_t pid, const std::string& name) {
  const char* folder = std::getenv("TAVREL_BENCH_SMAPS");
  if (!folder || !*folder) return;
  fs::create_directories(folder);
  // Read as a stream: a /proc file reports no size to copy.
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::ofstream(fs::path(folder) / (name + ".smaps")) << in.rdbuf();
}

Memory median_resident(const std::vector<std::string>& args, const std::string& display, const fs::path& home,
                       const std::string& name, int pages = 0) {
  std::vector<double> settled;
  std::vector<double> peaks;
  for (int run = 0; run < 3; ++run) {
    fs::remove_all(home);
    Running program(args, display, home);
    if (pages > 0) page_through(display, pages);
    settled.push_back(settled_resident(program.pid));
    peaks.push_back(status_bytes(program.pid, "VmHWM:"));
    keep_smaps(program.pid, name + "-" + std::to_string(run));
  }
  return {median(settled), median(peaks)};
}

enum class Case { Paper, PaperPaged, Scan };

void BM_DesktopResidentMemory(benchmark::State& state, Case which) {
  const std::string name = which == Case::Scan ? "scan" : which == Case::PaperPaged ? "paged" : "paper";
  const fs::path& file = which == Case::Scan ? files().scan : files().paper;
  const int pages = which == Case::PaperPaged ? 14 : 0;
  desktop::VirtualDisplay x(kScreen);
  if (!x.error().empty()) {
    state.SkipWithError(x.error().c_str());
    return;
  }
  Folder homes("tavrel-bench-homes");
  Memory ours;
  Memory peer;
  for (auto _ : state) {
    ours =
        median_resident({TAVREL_DESKTOP, file.string()}, x.display(), homes.path / "tavrel", "tavrel-" + name, pages);
    peer = median_resident({"mupdf-gl", file.string()}, x.display(), homes.path / "mupdf", "mupdf-" + name, pages);
  }
  if (ours.settled == 0 || peer.settled == 0) {
    state.SkipWithError(peer.settled == 0 ? "mupdf-gl did not run (package mupdf)" : "tavrel ended early");
    return;
  }
  state.counters["tavrel_MiB"] = ours.settled / (1 << 20);
  state.counters["mupdf_gl_MiB"] = peer.settled / (1 << 20);
  state.counters["ratio"] = ours.settled / peer.settled;
  state.counters["tavrel_peak_MiB"] = ours.peak / (1 << 20);
  state.counters["mupdf_gl_peak_MiB"] = peer.peak / (1 << 20);
  state.counters["peak_ratio"] = ours.peak / peer.peak;
}
BENCHMARK_CAPTURE(BM_DesktopResidentMemory, paper, Case::Paper)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DesktopResidentMemory, paper_paged, Case::PaperPaged)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_DesktopResidentMemory, scan, Case::Scan)->Iterations(1)->Unit(benchmark::kSecond);

// The control file's port and token, once the window has written it.
std::optional<std::pair<int, std::string>> control_of(const fs::path& path) {
  for (int i = 0; i < 600; ++i) {
    std::ifstream in(path);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto parsed = json::parse(text);
    if (parsed && parsed->get("port") && parsed->get("token")) {
      const auto port = parsed->get("port")->as_i64();
      const std::string* token = parsed->get("token")->as_string();
      if (port && token) return std::pair{static_cast<int>(*port), *token};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

// A client of the window's control channel, signed in; none when the window
// wrote no control file.
std::unique_ptr<control::testing::LineClient> connect(const fs::path& control) {
  const auto details = control_of(control);
  if (!details) return nullptr;
  auto client = std::make_unique<control::testing::LineClient>(details->first, 30);
  client->call(R"({"jsonrpc":"2.0","id":0,"method":"auth","params":{"token":")" + details->second + R"("}})");
  return client;
}

void BM_DesktopSoak(benchmark::State& state) {
  const char* seconds_text = std::getenv("TAVREL_SOAK_SECONDS");
  const int seconds = seconds_text ? std::max(30, std::atoi(seconds_text)) : 300;
  desktop::VirtualDisplay x;
  if (!x.error().empty()) {
    state.SkipWithError(x.error().c_str());
    return;
  }
  Folder home("tavrel-bench-soak");
  const fs::path control = home.path / "control.json";
  double at_two = 0;
  double at_end = 0;
  for (auto _ : state) {
    Running program({TAVREL_DESKTOP, "--control", control.string(), files().paper.string()}, x.display(),
                    home.path / "home");
    const auto connected = connect(control);
    if (!connected) {
      state.SkipWithError("the window wrote no control file");
      return;
    }
    control::testing::LineClient& client = *connected;
    std::mt19937 random(7);
    const char* keys[] = {"PageDown", "PageUp", "ArrowDown", "ArrowUp", "Home", "End", "Plus", "Minus", "Tab"};
    const auto start = Clock::now();
    const auto two_minutes = start + std::chrono::seconds(seconds * 2 / 5);
    int id = 1;
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
      std::string request;
      switch (random() % 4) {
        case 0:
          request = std::string(R"("ui.key","params":{"key":")") + keys[random() % std::size(keys)] + "\"}";
          break;
        case 1:
          request = R"("ui.drag","params":{"from":[)" + std::to_string(300 + random() % 600) + "," +
                    std::to_string(200 + random() % 400) + "],\"to\":[" + std::to_string(300 + random() % 600) + "," +
                    std::to_string(200 + random() % 400) + "]}";
          break;
        case 2:
          request = R"("ui.resize","params":{"width":)" + std::to_string(900 + random() % 900) +
                    ",\"height\":" + std::to_string(600 + random() % 400) + "}";
          break;
        default: request = R"("ui.screenshot","params":{})"; break;
      }
      client.call(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + R"(,"method":)" + request + "}");
      if (at_two == 0 && Clock::now() >= two_minutes) at_two = resident(program.pid);
    }
    at_end = resident(program.pid);
  }
  if (at_two == 0 || at_end == 0) {
    state.SkipWithError("the window ended during the soak");
    return;
  }
  state.counters["at_2_of_5_MiB"] = at_two / (1 << 20);
  state.counters["at_end_MiB"] = at_end / (1 << 20);
  state.counters["growth_MiB"] = (at_end - at_two) / (1 << 20);
}
BENCHMARK(BM_DesktopSoak)->Iterations(1)->Unit(benchmark::kSecond);

// Whether the window's active view holds an image of a page.
bool page_in_view(control::testing::LineClient& client, int id) {
  const auto reply = json::parse(
      client.call(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ui.state","params":{}})"));
  if (!reply) return false;
  const json::Value* result = reply->get("result");
  const json::Value* active = result ? result->get("active") : nullptr;
  const json::Value* memory = active ? active->get("raster_memory") : nullptr;
  const json::Value* count = memory ? memory->get("page_count") : nullptr;
  const auto pages = count ? count->as_i64() : std::nullopt;
  return pages && *pages > 0;
}

void BM_DesktopOpenToFirstPage(benchmark::State& state) {
  desktop::VirtualDisplay x(kScreen);
  if (!x.error().empty()) {
    state.SkipWithError(x.error().c_str());
    return;
  }
  Folder home("tavrel-bench-open");
  // Made before any clock runs.
  const std::string paper = files().paper.string();
  std::vector<double> times;
  for (auto _ : state) {
    for (int run = 0; run < 5; ++run) {
      const fs::path control = home.path / ("control-" + std::to_string(run) + ".json");
      fs::remove_all(home.path / "home");
      Running program({TAVREL_DESKTOP, "--control", control.string()}, x.display(), home.path / "home");
      const auto connected = connect(control);
      if (!connected) {
        state.SkipWithError("the window wrote no control file");
        return;
      }
      control::testing::LineClient& client = *connected;
      // The empty window first settles, so that start-up is not counted.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      const auto start = Clock::now();
      client.call(R"({"jsonrpc":"2.0","id":1,"method":"ui.open","params":{"path":")" + paper + R"("}})");
      int id = 2;
      while (!page_in_view(client, id++) && Clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  state.counters["open_to_first_page_ms"] = median(times);
}
BENCHMARK(BM_DesktopOpenToFirstPage)->Iterations(1)->Unit(benchmark::kSecond);

// One page of `across` x `down` text fields of 9 x 5 points, 11 and 7 points
// apart, from (20, 30); each named t and its number.
Buffer make_widget_grid(int across, int down) {
  Document d = Document::new_empty();
  const std::uint32_t page = d.add(Dict{});
  Array widgets;
  for (int f = 0; f < across * down; ++f) {
    const int x = 20 + 11 * (f % across), y = 30 + 7 * (f / across);
    widgets.emplace_back(
        ObjRef{d.add(Dict{{"Type", Object::name("Annot")},
                          {"Subtype", Object::name("Widget")},
                          {"FT", Object::name("Tx")},
                          {"T", Object::string("t" + std::to_string(f))},
                          {"P", Object(ObjRef{page, 0})},
                          {"Rect", Object(Array{Object(x), Object(y), Object(x + 9), Object(y + 5)})}}),
               0});
  }
  d.set(page, 0,
        Object(Dict{{"Type", Object::name("Page")},
                    {"Parent", Object(ObjRef{1, 0})},
                    {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                    {"Annots", Object(widgets)}}));
  d.set(1, 0,
        Object(Dict{
            {"Type", Object::name("Pages")}, {"Kids", Object(Array{Object(ObjRef{page, 0})})}, {"Count", Object(1)}}));
  d.set(2, 0,
        Object(Dict{{"Type", Object::name("Catalog")},
                    {"Pages", Object(ObjRef{1, 0})},
                    {"AcroForm",
                     Object(Dict{{"Fields", Object(std::move(widgets))}, {"DA", Object::string("/Helv 0 Tf 0 g")}})}}));
  return cos::writer::write_full(d, {}).value();
}

// The window's control channel with numbered calls.
struct Channel {
  control::testing::LineClient& client;
  int id = 1;
  json::Value call(const std::string& method, const std::string& params = "{}") {
    const auto reply = json::parse(client.call(R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + R"(,"method":")" +
                                               method + R"(","params":)" + params + "}"));
    return reply ? (*reply)["result"] : json::Value();
  }
  json::Value active() { return call("ui.state")["active"]; }
  bool dirty() {
    const json::Value documents = call("ui.state")["documents"];
    const json::Array* list = documents.as_array();
    return list != nullptr && !list->empty() && (*list)[0]["dirty"] == json::Value(true);
  }
  // Whether the widget named `name` is listed, and selected.
  std::pair<bool, bool> widget(const std::string& name) {
    const json::Value found = call("ui.inspect", R"({"query":")" + name + R"("})")["widgets"];
    if (const json::Array* list = found.as_array()) {
      for (const json::Value& w : *list) {
        if (w["label"] == json::Value(name)) return {true, w["selected"] == json::Value(true)};
      }
    }
    return {false, false};
  }
  // The median pass: half of a pointer move answered after two passes.
  double pass_ms(double x, double y) {
    std::vector<double> times;
    for (int i = 0; i < 40; ++i) {
      const auto start = Clock::now();
      call("ui.move", R"({"x":)" + std::to_string(x + i % 2) + R"(,"y":)" + std::to_string(y) + "}");
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / 2);
    }
    return median(times);
  }
};

// The first page's screen rectangle once it stands still.
std::optional<std::array<double, 4>> page_rect(Channel& c) {
  std::optional<std::array<double, 4>> last;
  for (int i = 0; i < 150; ++i) {
    std::optional<std::array<double, 4>> now;
    const json::Value view = c.active();
    if (const json::Array* shown = view["pages_on_screen"].as_array(); shown && !shown->empty()) {
      if (const json::Array* r = (*shown)[0]["rect"].as_array(); r && r->size() == 4) {
        now = {(*r)[0].as_f64().value_or(0), (*r)[1].as_f64().value_or(0), (*r)[2].as_f64().value_or(0),
               (*r)[3].as_f64().value_or(0)};
      }
    }
    if (now && last && *now == *last) return now;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return std::nullopt;
}

// Polls `done` every 2 ms for at most a minute; the milliseconds since `start`.
template <class F>
double until(Clock::time_point start, F&& done) {
  while (!done() && Clock::now() - start < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_DesktopMarqueeOver5000Widgets(benchmark::State& state) {
  desktop::VirtualDisplay x(kScreen);
  if (!x.error().empty()) {
    state.SkipWithError(x.error().c_str());
    return;
  }
  Folder home("tavrel-bench-marquee");
  const fs::path grid = home.path / "grid.pdf";
  write_file(grid, make_widget_grid(50, 100));
  double marquee = 0, deletion = 0, idle = 0, held = 0, emptied = 0;
  for (auto _ : state) {
    const fs::path control = home.path / "control.json";
    fs::remove_all(home.path / "home");
    fs::remove(control);
    Running program({TAVREL_DESKTOP, "--control", control.string(), "--left", "closed", grid.string()}, x.display(),
                    home.path / "home");
    const auto connected = connect(control);
    if (!connected) return state.SkipWithError("the window wrote no control file");
    Channel c{*connected};
    c.call("ui.resize", R"({"width":1200,"height":900})");
    c.call("ui.set", R"({"key":"zoom","value":"60"})");
    c.call("ui.command", R"({"id":"form.prepare"})");
    c.call("ui.set", R"({"key":"panel","value":"none"})");
    const auto page = page_rect(c);
    if (!page) return state.SkipWithError("the page is not shown");
    const auto [x0, y0, x1, y1] = *page;
    const double scale = (x1 - x0) / 612;
    // In the pointer's way of nothing: the middle of the grid.
    const double mid_x = x0 + 300 * scale, mid_y = y0 + 400 * scale;
    idle = c.pass_ms(mid_x, mid_y);
    // From the page's empty corner below the grid to above its top-left field.
    const std::string drag = "{\"from\":[" + std::to_string(x1 - 2) + "," + std::to_string(y1 - 2) + "],\"to\":[" +
                             std::to_string(x0 + 2) + "," + std::to_string(y0 + 52 * scale) + "],\"steps\":20}";
    const auto start = Clock::now();
    c.call("ui.drag", drag);
    marquee = until(start, [&] { return c.widget("t4999").second; });
    if (!c.widget("t0").second) return state.SkipWithError("the marquee did not select every widget");
    held = c.pass_ms(mid_x, mid_y);
    const auto pressed = Clock::now();
    c.call("ui.key", R"({"key":"Delete"})");
    deletion = until(pressed, [&] { return c.dirty(); });
    if (c.widget("t0").first || c.widget("t4999").first) return state.SkipWithError("the widgets were not deleted");
    emptied = c.pass_ms(mid_x, mid_y);
    c.call("ui.command", R"({"id":"edit.undo"})");
    until(Clock::now(), [&] { return c.widget("t4999").first; });
    if (!c.widget("t0").first || !c.widget("t4999").first)
      return state.SkipWithError("one undo did not bring all back");
  }
  state.counters["marquee_ms"] = marquee;
  state.counters["delete_ms"] = deletion;
  state.counters["marquee_and_delete_ms"] = marquee + deletion;
  state.counters["idle_pass_ms"] = idle;
  state.counters["held_pass_ms"] = held;
  state.counters["emptied_pass_ms"] = emptied;
}
BENCHMARK(BM_DesktopMarqueeOver5000Widgets)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tavrel::bench

BENCHMARK_MAIN();
