// The `ui` subcommand against a stand-in for the window's control channel:
// what it reads from the control file, what it sends, and how it reports
// the answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include "cli_fixture.h"
#include "json/write.h"
#include "platform/base64.h"
#include "platform/text.h"

namespace tavrel::cli::testing {
namespace {

// Shared by both sides: control_json writes it into the control file by default and
// FakeChannel::talk compares the client's "auth" token with it. A test gets a refusal by passing
// control_json some other token.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// A socket bound to 127.0.0.1 at a port the system chooses, and that port.
std::pair<int, std::uint16_t> bound_socket() {
  // Close-on-exec keeps a program started during the test from inheriting the descriptor and
  // holding the port open.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // sin_port stays 0 from the zero initialisation, which is what makes bind pick a free port;
  // getsockname below then reads back the one it picked.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return {fd, ntohs(address.sin_port)};
}

// A listener on 127.0.0.1 that answers as the channel does: "auth" with the
// right token is accepted, with another refused and the connection closed;
// a method is answered by its scripted line, else with its params as the
// result. The request lines it read are kept.
class FakeChannel {
 public:
  // The socket is listening before the thread starts and before the constructor returns, so a
  // client may connect at once: the backlog holds it until serve() accepts.
  FakeChannel() {
    std::tie(fd_, port_) = bound_socket();
    ::listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters: the thread polls fd_ until it has been joined, so the descriptor is closed
  // last. An idle server notices stop_ within about 50 ms; one still waiting on an open connection
  // may take up to the 10 s of talk().
  ~FakeChannel() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }

  // Needs no lock, since port_ is set before the thread starts and never changes afterwards.
  std::uint16_t port() const { return port_; }
  // The line answering `method`; "close" ends the connection unanswered.
  void script(std::string method, std::string line) {
    std::lock_guard lock(mutex_);
    scripts_[std::move(method)] = std::move(line);
  }
  // Returns a copy, so a test can index it while the server goes on. talk() records a line before
  // answering it, so a client that has its answer has its request in here.
  std::vector<std::string> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Serves one connection at a time; a second client waits in the backlog until talk() returns.
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The short timeout is what lets the loop look at stop_ again when nobody connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int conn = ::accept(fd_, nullptr, nullptr);
      if (conn < 0) continue;
      talk(conn);
      ::close(conn);
    }
  }

  // Messages are lines ended by a newline. One recv may bring half a line or several, so the
  // buffer is searched first and more is read only when it holds no complete line; what follows
  // the newline stays for the next turn.
  void talk(int conn) {
    std::string buffer;
    for (;;) {
      const std::size_t lf = buffer.find('\n');
      if (lf == std::string::npos) {
        pollfd p{conn, POLLIN, 0};
        // Ten seconds of silence end the conversation, so a client that hangs can't block the
        // destructor's join for good.
        if (::poll(&p, 1, 10000) <= 0) return;
        char chunk[4096];
        const ssize_t n = ::recv(conn, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      const std::string line = buffer.substr(0, lf);
      buffer.erase(0, lf + 1);
      std::string reply;
      {
        // Held while the reply is chosen, because scripts_ and requests_ are also used from the
        // test's thread. The ordinary send below comes after the release.
        std::lock_guard lock(mutex_);
        requests_.push_back(line);
        const auto request = json::parse(line);
        const std::string method = request ? *request->get("method")->as_string() : "";
        const json::Value id = request ? *request->get("id") : json::Value();
        if (method == "auth") {
          const json::Value* token = request->get("params")->get("token");
          if (token == nullptr || *token->as_string() != kToken) {
            // This branch returns before the shared newline is added, so it carries its own.
            reply = R"({"error":{"code":-32001,"message":"authenticate first: auth {token}"},"id":)" + json::write(id) +
                    R"(,"jsonrpc":"2.0"})" + "\n";
            (void)::send(conn, reply.data(), reply.size(), MSG_NOSIGNAL);
            return;
          }
          // The id is fixed at 1, the id the client gives its auth request; the method that
          // follows has id 2.
          reply = R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})";
        } else if (const auto s = scripts_.find(method); s != scripts_.end()) {
          if (s->second == "close") return;
          // Sent as it stands, so a scripted line has to bring its own id, and may be something
          // other than JSON.
          reply = s->second;
        } else {
          // Echoing the params lets a test read on the client's standard output exactly what the
          // channel understood.
          reply = json::write(json::Object{{"id", id}, {"jsonrpc", "2.0"}, {"result", *request->get("params")}});
        }
      }
      reply += '\n';
      // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and end the
      // whole test program.
      if (::send(conn, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return;
    }
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_ = false;
  // Guards scripts_ and requests_; stop_ is atomic instead.
  std::mutex mutex_;
  std::map<std::string, std::string> scripts_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// The token goes in unescaped, so it must hold no quotes or backslashes. control_json(8080, "t")
// gives {"pid":1,"port":8080,"token":"t"}.
std::string control_json(std::uint16_t port, std::string_view token = kToken) {
  return R"({"pid":1,"port":)" + std::to_string(port) + R"(,"token":")" + std::string(token) + R"("})";
}

// A port on which nothing listens (as far as anyone can know).
std::uint16_t closed_port() {
  // The socket is bound but never listens, and once it is closed a connection to its port is
  // refused. Nothing reserves the port afterwards.
  const auto [fd, port] = bound_socket();
  ::close(fd);
  return port;
}

TEST(UiClient, TheControlFileIsCheckedBeforeAnythingIsSent) {
  TempDir dir;
  FakeChannel channel;
  const std::string valid = control_json(channel.port());
  const std::string hint =
      "Start the app with a control file in a folder only you can write, such as `tavrel --control "
      "~/.tavrel-control.json`";
  write_file(dir / "ctl.json", valid);
  std::filesystem::create_symlink(dir / "ctl.json", dir / "link.json");
  std::filesystem::create_directory(dir / "folder");
  std::string padded = valid;
  // Trailing spaces are legal JSON white space, so the padded file means the same as the valid
  // one. 65536 bytes is the largest size accepted; over.json has one more.
  padded.resize(65536, ' ');
  write_file(dir / "max.json", padded);
  write_file(dir / "over.json", padded + " ");

  // An empty `file` means the helper loop adds no --control; `content` is used for bad.json alone.
  // `err` leaves out the program name and the file's path, which the loop puts in front.
  struct Case {
    std::string file, content;
    std::vector<std::string> args;
    std::string err;
  };
  // In the truncated case, {"port":1, is ten bytes long, hence column 10. 65536 is an integer but
  // one past the largest port, so it gets its own message, while a string, a fraction or a
  // negative number counts as no port at all.
  const std::vector<Case> cases = {
      {"", "", {"state"}, "ui: missing --control FILE (start the app with `tavrel --control FILE`)"},
      {"", "", {"state", "--control"}, "ui: missing --control FILE (start the app with `tavrel --control FILE`)"},
      {"ctl.json",
       "",
       {},
       "ui: missing method (state, inspect, click, drag, type, key, command, commands, set, "
       "open, screenshot)"},
      {"ctl.json", "", {"click", "x"}, R"(ui: expected key=value, got "x")"},
      {"ctl.json", "", {"state", "--output", "x"}, "ui: unknown option --output"},
      {"link.json", "", {"state"}, "is a symbolic link, which could point at another user's file. " + hint},
      {"folder", "", {"state"}, "not a regular file. " + hint},
      {"missing.json", "", {"state"}, "No such file or directory (os error 2)"},
      {"over.json", "", {"state"}, "too large for a control file (over 64 KiB)"},
      {"bad.json", "{\"port\":1,\"token\":\"\xff\"}", {"state"}, "stream did not contain valid UTF-8"},
      {"bad.json", "{\"port\":1,", {"state"}, "EOF while parsing a value at line 1 column 10"},
      {"bad.json", R"({"port":65536,"token":"t"})", {"state"}, "65536 is not a port number"},
      {"bad.json", R"({"port":"8080","token":"t"})", {"state"}, "no port"},
      {"bad.json", R"({"port":8080.0,"token":"t"})", {"state"}, "no port"},
      {"bad.json", R"({"port":-1,"token":"t"})", {"state"}, "no port"},
      {"bad.json", R"({"token":"t"})", {"state"}, "no port"},
      {"bad.json", R"({"port":8080,"token":5})", {"state"}, "no token"},
      {"bad.json", R"([8080])", {"state"}, "no port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.content);
    if (c.file == "bad.json") write_file(dir / c.file, c.content);
    std::vector<std::string> args{"ui"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (!c.file.empty()) args.insert(args.end(), {"--control", (dir / c.file).string()});
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    // Usage errors, which begin with "ui:", name no file; the others are preceded by the path of
    // the control file.
    const std::string path = c.file.empty() || c.err.starts_with("ui:") ? "" : (dir / c.file).string() + ": ";
    EXPECT_EQ(run.err, "tavrel-cli: " + path + c.err + "\n");
  }
  // The channel was live throughout and link.json leads to its real port and token, so a request
  // sent in spite of a failed check would show here.
  EXPECT_TRUE(channel.requests().empty());

  // A file of exactly 64 KiB is read, and so is port 65535 (where nothing
  // answers).
  const CliRun max = run_cli({"ui", "--control", (dir / "max.json").string(), "state"});
  EXPECT_EQ(max.code, 0) << max.err;
  write_file(dir / "high.json", R"({"port":65535,"token":""})");
  const CliRun high = run_cli({"ui", "--control", (dir / "high.json").string(), "state"});
  // Only the two ends are compared, leaving the system's own reason between them open.
  EXPECT_TRUE(high.err.starts_with("tavrel-cli: can't reach the app on port 65535: ")) << high.err;
  EXPECT_TRUE(high.err.ends_with(" (is it still running?)\n")) << high.err;
}

TEST(UiClient, EachWordBecomesAParameterOfTheOneMethodSent) {
  TempDir dir;
  FakeChannel channel;
  const std::string ctl = (dir / "ctl.json").string();
  write_file(ctl, control_json(channel.port()));
  // Words, expected method, expected params. "ui." is added unless already there. Each parameter
  // splits at its first "=", so e=b=c gives "b=c"; a value that parses as JSON keeps its type (5
  // is a number, "5" in quotes a string), and anything else, such as 1.2.3, becomes a string. The
  // keys are expected in sorted order.
  const std::vector<std::array<std::string, 3>> cases = {
      {"click x=10 y=20 button=primary", "ui.click", R"({"button":"primary","x":10,"y":20})"},
      {"ui.state", "ui.state", "{}"},
      {"a a= b=5 c=\"5\" d=5&b e=b=c f=[1,2] g={\"h\":null} i=1.2.3 b=true", "ui.a",
       R"({"a":"","b":true,"c":"5","d":"5&b","e":"b=c","f":[1,2],"g":{"h":null},"i":"1.2.3"})"},
  };
  for (const auto& [words, method, params] : cases) {
    SCOPED_TRACE(words);
    std::vector<std::string> args{"ui", "--control", ctl};
    for (const auto& word : platform::split_white_space(words)) args.emplace_back(word);
    // The channel is shared by all cases, so each looks only at the two requests added after this
    // count.
    const std::size_t before = channel.requests().size();
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.code, 0) << run.err;
    // Printed indented; the token never.
    EXPECT_EQ(run.out, json::write(*json::parse(params), json::Style::Pretty) + "\n");
    EXPECT_EQ(run.out.find(kToken), std::string::npos);
    EXPECT_EQ(run.err.find(kToken), std::string::npos);
    const auto requests = channel.requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before],
              R"({"id":1,"jsonrpc":"2.0","method":"auth","params":{"token":")" + std::string(kToken) + R"("}})");
    EXPECT_EQ(requests[before + 1], R"({"id":2,"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}");
  }
}

TEST(UiClient, AnswersAreReportedAsTheChannelGivesThem) {
  TempDir dir;
  FakeChannel channel;
  const std::string ctl = (dir / "ctl.json").string();
  write_file(ctl, control_json(channel.port()));
  // The PNG signature followed by plain text, not a real picture. Its \r\n and \n bytes would
  // expose any newline translation when the file is written.
  const std::string png = "\x89PNG\r\n\x1a\nfake";
  const std::string base64 = platform::base64_encode(png);
  channel.script("ui.fail", R"({"error":{"code":-32000,"message":"ui.click: pass id, label, or x and y"},"id":2})");
  channel.script("ui.empty", R"({"error":{"code":7,"message":""},"id":2})");
  // An error that isn't an object, or one without a message, is reported as plain "error"; an
  // empty message, as in ui.empty, stays empty.
  channel.script("ui.odd", R"({"error":"no","id":2})");
  channel.script("ui.bare", R"({"error":{"code":1},"id":2})");
  channel.script("ui.junk", "not json");
  channel.script("ui.none", R"({"id":2,"jsonrpc":"2.0"})");
  channel.script("ui.gone", "close");
  channel.script("ui.shot", R"({"id":2,"result":{"height":1,"png_base64":")" + base64 + R"(","width":1}})");
  channel.script("ui.badshot", R"({"id":2,"result":{"png_base64":"%%%"}})");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  };
  const std::string shot = (dir / "s.png").string();
  // An answer with neither result nor error prints null and succeeds. "not json" fails at column 2
  // because after the n only "null" could follow. --out has no effect on a result without a
  // picture, as the state case shows.
  const std::vector<Case> cases = {
      {{"fail"}, 1, "", "ui.click: pass id, label, or x and y"},
      {{"empty"}, 1, "", ""},
      {{"odd"}, 1, "", "error"},
      {{"bare"}, 1, "", "error"},
      {{"junk"}, 1, "", "expected ident at line 1 column 2"},
      {{"none"}, 0, "null\n", ""},
      {{"gone"}, 1, "", "the app closed the connection"},
      {{"shot", "--out", shot},
       0,
       "{\n  \"height\": 1,\n  \"png_base64\": \"written to " + shot + "\",\n  \"width\": 1\n}\n",
       ""},
      {{"shot"}, 0, "{\n  \"height\": 1,\n  \"png_base64\": \"" + base64 + "\",\n  \"width\": 1\n}\n", ""},
      {{"state", "--out", shot}, 0, "{}\n", ""},
      {{"badshot", "--out", (dir / "bad.png").string()}, 1, "", "the picture is not valid Base64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args{"ui", "--control", ctl};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out, c.out);
    // The exit code decides here, not whether c.err is empty: the "empty" case fails and still
    // prints the program name and a colon.
    EXPECT_EQ(run.err, c.code == 0 ? "" : "tavrel-cli: " + c.err + "\n");
  }
  // Read after all the cases, so it also shows that the later state run with the same --out left
  // the picture alone.
  const auto written = cos::testing::read_file(shot);
  ASSERT_TRUE(written);
  EXPECT_EQ(std::string(written->begin(), written->end()), png);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.png"));

  // A wrong token: the channel's refusal, and the method is never sent.
  write_file(ctl, control_json(channel.port(), "ffffffffffffffffffffffffffffffff"));
  const std::size_t before = channel.requests().size();
  const CliRun refused = run_cli({"ui", "--control", ctl, "state"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "tavrel-cli: authenticate first: auth {token}\n");
  // One more request: the refused auth, with no method after it.
  EXPECT_EQ(channel.requests().size(), before + 1);

  // Nothing listening.
  write_file(ctl, control_json(closed_port()));
  const CliRun closed = run_cli({"ui", "--control", ctl, "state"});
  EXPECT_EQ(closed.code, 1);
  // 111 is Linux's ECONNREFUSED. The port differs from run to run, so only the end of the message
  // is looked for.
  EXPECT_NE(closed.err.find("Connection refused (os error 111) (is it still running?)"), std::string::npos)
      << closed.err;
}

}  // namespace
}  // namespace tavrel::cli::testing
