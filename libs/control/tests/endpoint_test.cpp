// The control channel's endpoint over real loopback sockets, with a stub in
// place of the window: authentication, the line protocol, waits and limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/endpoint.h"
#include "json/write.h"
#include "line_client.h"
#include "platform/guarded.h"

namespace tavrel::control {
namespace {

using testing::LineClient;
using namespace std::chrono_literals;

// Answers requests as the window would: "echo" with its params, "hold"
// once released, "drop" never (the request is dropped), anything else with
// an error text naming the method.
class Stub {
 public:
  // run() starts on the new thread inside this constructor, so whatever it touches has to exist by
  // then; the order of the members below sees to that.
  Stub() : queue_(std::make_shared<RequestQueue>()), thread_([this] { run(); }) {}
  ~Stub() { stop(); }

  ControlClient client() const { return ControlClient(queue_, nullptr); }
  // The window goes away: later requests find the queue closed.
  void stop() {
    // Closing the queue is what ends the loop in run(); without it join() would wait on a thread
    // still blocked in recv().
    queue_->close();
    // stop() runs again from the destructor after a test has called it, and joining a thread a
    // second time would throw.
    if (thread_.joinable()) thread_.join();
    // Cleared only after the join, when run() can add no more. The requests go unanswered.
    held_.with([](auto& held) { held.clear(); });
  }
  // Answers the held requests with their params.
  void release() {
    // Takes the whole list out under the lock and leaves it empty, so the replies are sent with
    // the lock free and no request is answered twice.
    auto held = held_.with([](auto& h) { return std::exchange(h, {}); });
    for (ControlRequest& r : held) r.reply.send(r.params);
  }
  std::size_t held() {
    return held_.with([](auto& h) { return h.size(); });
  }

 private:
  void run() {
    // Each request lives for one turn of the loop. For "drop" nothing is sent, and the reply
    // handle is destroyed with the request at the end of the turn.
    while (auto r = queue_->recv()) {
      if (r->method == "echo") {
        r->reply.send(r->params);
      } else if (r->method == "hold") {
        // Moved out of the loop variable so that its reply handle outlives this turn and release()
        // can still use it.
        held_.with([&](auto& h) { h.push_back(std::move(*r)); });
      } else if (r->method != "drop") {
        // A request without a method arrives with an empty name, hence the text `no method ""`
        // that the array case below expects.
        r->reply.send(std::unexpected("no method \"" + r->method + "\""));
      }
    }
  }

  // Members are built in this order and the thread must stay last: run() uses queue_ and held_ as
  // soon as it starts.
  std::shared_ptr<RequestQueue> queue_;
  platform::Guarded<std::vector<ControlRequest>> held_;
  std::thread thread_;
};

// A stub window and an endpoint served on top of it, the fixture of every test here. Each Served
// has its own token and port, so tests share no connections.
struct Served {
  Stub stub;
  Endpoint endpoint;
  explicit Served(Timing timing = {}) {
    auto served = serve(stub.client(), timing);
    // A fatal assertion cannot be used in a constructor, so a failed serve() is only recorded here
    // and the endpoint stays as default-constructed.
    EXPECT_TRUE(served) << served.error().display();
    if (served) endpoint = *served;
  }
  // The line has no line feed: LineClient::call() adds one, and callers that use send() add their
  // own.
  std::string auth() const {
    return R"({"jsonrpc":"2.0","id":1,"method":"auth","params":{"token":")" + endpoint.token + "\"}}";
  }
};

// Replies are compared byte for byte, and their keys come out in alphabetical order, whatever
// order the request used.
const std::string kAuthOk = R"({"id":1,"jsonrpc":"2.0","result":{"ok":true}})";

std::string replace_token(std::string text, const std::string& token) {
  // The search restarts from the front after each replacement. It ends because a token of hex
  // digits cannot contain "{T}" itself.
  for (std::size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, token);
  return text;
}

TEST(ControlEndpoint, TheTokenIsFreshHexAndThePortTheSystems) {
  Served a;
  Served b;
  EXPECT_EQ(a.endpoint.token.size(), 32u);
  EXPECT_EQ(a.endpoint.token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.endpoint.token, b.endpoint.token);
  EXPECT_NE(a.endpoint.port, 0);
  EXPECT_NE(a.endpoint.port, b.endpoint.port);
}

// Each case is one connection: bytes sent, then the reply lines expected,
// in turn; "<end>" is the end of the stream, and a case that expects no end
// finds the connection still answering.
struct Step {
  // Bytes as they go out, line ends included. "{T}", "{U}" and "{S}" stand for the token, its
  // upper-case form and the token less its first digit; "<finish>" sends nothing and closes the
  // writing half.
  std::string send;
  std::vector<std::string> replies;
};
struct Case {
  std::string name;
  std::vector<Step> steps;
};

// All cases share one endpoint but each opens its own connection, so authentication has to be
// repeated in every case that needs it.
TEST(ControlEndpoint, TheProtocolAsClientsMeetIt) {
  Served served;
  const std::string auth = served.auth() + "\n";
  // Stops just before the id, which sorts after "error"; each case appends the id it sent, such as
  // 1, "x" or null, and the rest of the object.
  const std::string refused = R"({"error":{"code":-32001,"message":"authenticate first: auth {token}"},"id":)";
  const std::vector<Case> cases = {
      {"a first request other than auth is refused and closed",
       {{R"({"jsonrpc":"2.0","id":7,"method":"ui.state"})"
         "\n",
         {R"({"error":{"code":-32001,"message":"authenticate first: auth {token}"},"id":7,"jsonrpc":"2.0"})",
          "<end>"}}}},
      {"an upper-case token",
       {{R"({"id":1,"method":"auth","params":{"token":"{U}"}})"
         "\n",
         {refused + R"(1,"jsonrpc":"2.0"})", "<end>"}}}},
      {"a token one digit short",
       {{R"({"id":1,"method":"auth","params":{"token":"{S}"}})"
         "\n",
         {refused + R"(1,"jsonrpc":"2.0"})", "<end>"}}}},
      {"params that are not an object",
       {{R"({"id":2,"method":"auth","params":["{T}"]})"
         "\n",
         {refused + R"(2,"jsonrpc":"2.0"})", "<end>"}}}},
      {"a numeric token",
       {{R"({"id":"x","method":"auth","params":{"token":5}})"
         "\n",
         {refused + R"("x","jsonrpc":"2.0"})", "<end>"}}}},
      {"an array before authentication", {{"[1,2]\n", {refused + R"(null,"jsonrpc":"2.0"})", "<end>"}}}},
      {"not JSON leaves the connection open",
       {{"not json\n",
         {R"({"error":{"code":-32700,"message":"parse error: expected ident at line 1 column 2"},"id":null,"jsonrpc":"2.0"})"}},
        {auth, {kAuthOk}}}},
      {"two objects on one line",
       {{auth, {kAuthOk}},
        {R"({"id":1} {"id":2})"
         "\n",
         {R"({"error":{"code":-32700,"message":"parse error: trailing characters at line 1 column 10"},"id":null,"jsonrpc":"2.0"})"}}}},
      {"blank lines and spaces get no reply", {{"\n   \n\t\n" + auth, {kAuthOk}}}},
      {"CRLF ends a line like LF",
       {{served.auth() + "\r\n", {kAuthOk}},
        {R"({"id":3,"method":"echo","params":[1]})"
         "\r\n",
         {R"({"id":3,"jsonrpc":"2.0","result":[1]})"}}}},
      {"ids are echoed as they came",
       {{auth, {kAuthOk}},
        {R"({"id":"abc","method":"echo","params":true})"
         "\n",
         {R"({"id":"abc","jsonrpc":"2.0","result":true})"}},
        {R"({"id":{"b":[1]},"method":"echo"})"
         "\n",
         {R"({"id":{"b":[1]},"jsonrpc":"2.0","result":null})"}},
        {R"({"method":"echo","params":{"z":1,"a":2}})"
         "\n",
         {R"({"id":null,"jsonrpc":"2.0","result":{"a":2,"z":1}})"}}}},
      {"after authentication an array and a second auth go to the window",
       {{auth, {kAuthOk}},
        {"[1,2]\n", {R"({"error":{"code":-32000,"message":"no method \"\""},"id":null,"jsonrpc":"2.0"})"}},
        {auth, {R"({"error":{"code":-32000,"message":"no method \"auth\""},"id":1,"jsonrpc":"2.0"})"}}}},
      {"a last line without a line feed is answered",
       {{auth + R"({"id":9,"method":"echo","params":"last"})", {kAuthOk}},
        {"<finish>", {R"({"id":9,"jsonrpc":"2.0","result":"last"})", "<end>"}}}},
      {"a line that is not UTF-8 closes the connection",
       {{auth, {kAuthOk}}, {"{\"id\":1,\"method\":\"echo\",\"params\":\"\xff\"}\n", {"<end>"}}}},
  };
  // The token itself is in lower case, so this differs from it only in the case of its letters.
  std::string upper = served.endpoint.token;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineClient client(served.endpoint.port);
    ASSERT_TRUE(client.connected());
    for (const Step& step : c.steps) {
      if (step.send == "<finish>") {
        client.finish_sending();
      } else {
        std::string bytes = replace_token(step.send, served.endpoint.token);
        for (std::size_t at; (at = bytes.find("{U}")) != std::string::npos;) bytes.replace(at, 3, upper);
        for (std::size_t at; (at = bytes.find("{S}")) != std::string::npos;) {
          // Leaves 31 of the 32 digits.
          bytes.replace(at, 3, served.endpoint.token.substr(1));
        }
        // Uses send() and not call(), because a step may hold several lines or one left without
        // its line feed.
        ASSERT_TRUE(client.send(bytes));
      }
      // A missing reply does not hang the test: the read gives up after 20 s and "<timed out>"
      // fails the comparison.
      for (const std::string& want : step.replies) EXPECT_EQ(client.line(), want);
    }
  }
}

TEST(ControlEndpoint, AnswersThatDoNotComeInTimeAreReportedAndTheNextRequestIsServed) {
  Served served(Timing{.reply_wait = 1s, .auth_wait = 10s});
  LineClient client(served.endpoint.port);
  EXPECT_EQ(client.call(served.auth()), kAuthOk);
  const std::string late =
      R"({"error":{"code":-32002,"message":"the app did not answer within 1 s"},"id":2,"jsonrpc":"2.0"})";
  EXPECT_EQ(client.call(R"({"id":2,"method":"hold"})"), late);
  // The late answer goes nowhere; the next request is answered.
  served.stub.release();
  // call() reads one line only, so if the late answer to request 2 had been sent on, it would turn
  // up here in place of this reply.
  EXPECT_EQ(client.call(R"({"id":3,"method":"echo","params":3})"), R"({"id":3,"jsonrpc":"2.0","result":3})");

  // A request the window drops is reported at once, not after the wait.
  Served waiting;
  LineClient other(waiting.endpoint.port);
  EXPECT_EQ(other.call(waiting.auth()), kAuthOk);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(other.call(R"({"id":4,"method":"drop"})"),
            R"({"error":{"code":-32002,"message":"the app did not answer within 30 s"},"id":4,"jsonrpc":"2.0"})");
  // The error text names the full 30 s although it comes early. 15 s is below both that wait and
  // the client's own 20 s read limit.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 15s);
}

TEST(ControlEndpoint, OnceTheWindowHasGoneEveryRequestSaysSo) {
  Served served;
  LineClient client(served.endpoint.port);
  EXPECT_EQ(client.call(served.auth()), kAuthOk);
  // The connection stays open when only the window goes, which is why both requests below get an
  // error line and not "<end>".
  served.stub.stop();
  EXPECT_EQ(client.call(R"({"id":4,"method":"echo"})"),
            R"({"error":{"code":-32000,"message":"the app has closed"},"id":4,"jsonrpc":"2.0"})");
  EXPECT_EQ(client.call(R"({"id":5,"method":"echo"})"),
            R"({"error":{"code":-32000,"message":"the app has closed"},"id":5,"jsonrpc":"2.0"})");
}

TEST(ControlEndpoint, TwoClientsAreServedAtOnce) {
  Served served;
  LineClient first(served.endpoint.port);
  LineClient second(served.endpoint.port);
  EXPECT_EQ(first.call(served.auth()), kAuthOk);
  EXPECT_EQ(second.call(served.auth()), kAuthOk);
  // The first waits for the window; the second is still read and answered.
  ASSERT_TRUE(first.send(R"({"id":1,"method":"hold","params":"first"})"
                         "\n"));
  // The stub only stores a held request and goes on receiving, so any delay here would come from
  // the endpoint waiting on the first client.
  EXPECT_EQ(second.call(R"({"id":2,"method":"echo","params":"second"})"),
            R"({"id":2,"jsonrpc":"2.0","result":"second"})");
  while (served.stub.held() == 0) std::this_thread::sleep_for(1ms);
  // Must come after the first request has reached the stub: release() answers only what is held at
  // that moment, and a request arriving later would stay unanswered.
  served.stub.release();
  EXPECT_EQ(first.line(), R"({"id":1,"jsonrpc":"2.0","result":"first"})");
}

// Resident memory of this process, in bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident = 0;
  statm >> pages >> resident;
  // Both figures in statm are counted in pages and the second is the resident part: 1000 pages of
  // 4096 bytes give 4096000.
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(ControlEndpoint, RequestLinesAreBoundedBeforeAndAfterAuthentication) {
  Served served;
  const std::string too_long_before =
      R"({"error":{"code":-32700,"message":"parse error: request line longer than 4096 bytes"},"id":null,"jsonrpc":"2.0"})";
  {
    // 4096 bytes are read (and are no JSON); one more ends the connection.
    LineClient client(served.endpoint.port);
    // The reply for a line that is too long begins the same way; that the next call still gets an
    // answer shows this line was accepted and the connection kept open.
    EXPECT_TRUE(client.call(std::string(4096, 'x')).starts_with(R"({"error":{"code":-32700,"message":"parse error: )"));
    EXPECT_EQ(client.call(std::string(4097, 'x')), too_long_before);
    EXPECT_EQ(client.line(), "<end>");
  }
  {
    // After authentication a line may hold 8 MiB.
    LineClient client(served.endpoint.port);
    EXPECT_EQ(client.call(served.auth()), kAuthOk);
    const std::string head = R"({"id":1,"method":"echo","params":")";
    // Fills the line to exactly 8388608 bytes: 34 of head, 8388572 of 'y' and the closing two. The
    // line feed that call() adds does not count towards the limit.
    std::string request = head + std::string((std::size_t{8} << 20) - head.size() - 2, 'y') + "\"}";
    const std::string reply = client.call(request);
    const std::string echoed = R"({"id":1,"jsonrpc":"2.0","result":")";
    // Compares a prefix and prints 100 bytes at most, so a failure does not dump 8 MiB.
    EXPECT_TRUE(reply.starts_with(echoed + "yyy")) << reply.substr(0, 100);
    // The reply ends in the same 'y' run and the same two closing bytes as the request, so only
    // the heads differ.
    EXPECT_EQ(reply.size(), echoed.size() + request.size() - head.size());
    // One more 'y' inside the string makes 8388609 bytes and keeps the JSON valid, so length is
    // the only ground for refusal.
    request.insert(head.size(), "y");
    EXPECT_EQ(
        client.call(request),
        R"({"error":{"code":-32700,"message":"parse error: request line longer than 8388608 bytes"},"id":null,"jsonrpc":"2.0"})");
    EXPECT_EQ(client.line(), "<end>");
  }
  {
    // A 5 MiB line before authentication is never held in memory.
    const std::vector<char> chunk(64 * 1024, 'z');
    {
      // Serves one whole connection before the baseline is taken, so what such a connection leaves
      // allocated is already counted in it.
      LineClient warm(served.endpoint.port);
      EXPECT_EQ(warm.call(served.auth()), kAuthOk);
    }
    const std::size_t before = resident_bytes();
    LineClient client(served.endpoint.port);
    // 80 chunks of 64 KiB make 5 MiB without a single line feed. The loop also stops when a send
    // fails, since the server may close long before the end.
    for (int i = 0; i < 80 && client.send(std::string_view(chunk.data(), chunk.size())); ++i) {
    }
    EXPECT_EQ(client.line(), too_long_before);
    // The server runs in this process, so holding the line would show here as about 5 MiB of
    // growth against the 1 MiB allowed.
    EXPECT_LT(resident_bytes(), before + (std::size_t{1} << 20));
  }
}

TEST(ControlEndpoint, ConnectionsAreBoundedInNumberAndInTimeToAuthenticate) {
  Served served(Timing{.reply_wait = 30s, .auth_wait = 1s});
  {
    // LineClient can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < kMaxConnections; ++i) {
      clients.push_back(std::make_unique<LineClient>(served.endpoint.port));
      // Each one authenticates, or the 1 s limit would close it and free its place before the
      // count is full.
      EXPECT_EQ(clients.back()->call(served.auth()), kAuthOk) << i;
    }
    LineClient seventeenth(served.endpoint.port);
    // Nothing was sent on this connection: the server closes it unasked.
    EXPECT_EQ(seventeenth.line(), "<end>");
    // Once one goes, another is served.
    clients.pop_back();
    std::string reply;
    // The server may take a while to notice the closed client, so this retries on new connections,
    // with up to 200 pauses of 10 ms, about 2 s.
    for (int attempt = 0; attempt < 200 && reply != kAuthOk; ++attempt) {
      LineClient again(served.endpoint.port);
      reply = again.call(served.auth());
      if (reply != kAuthOk) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(reply, kAuthOk);
  }
  // An unauthenticated connection is closed without a reply after the wait,
  // a line left unfinished included. A fresh endpoint: the server notices the
  // sixteen closed above in its own time, and until it does a new connection
  // is refused at once.
  Served fresh(Timing{.reply_wait = 30s, .auth_wait = 1s});
  const auto start = std::chrono::steady_clock::now();
  LineClient idle(fresh.endpoint.port);
  ASSERT_TRUE(idle.send(R"({"id":1,"method":"auth")"));
  EXPECT_EQ(idle.line(), "<end>");
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound tells a timed close from a refusal at once; it sits 100 ms under the limit to
  // allow for timing differences.
  EXPECT_GE(waited, 900ms);
  EXPECT_LT(waited, 5s);
  // An authenticated one may stay idle for longer.
  LineClient user(fresh.endpoint.port);
  EXPECT_EQ(user.call(fresh.auth()), kAuthOk);
  // Longer than the 1 s limit, which therefore must not apply once a connection has authenticated.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(user.call(R"({"id":2,"method":"echo","params":2})"), R"({"id":2,"jsonrpc":"2.0","result":2})");
}

}  // namespace
}  // namespace tavrel::control
