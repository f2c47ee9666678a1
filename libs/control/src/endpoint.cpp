/*
 * Accepts loopback TCP connections, reads JSON-RPC requests line by line and carries each to the
 * UI thread and its answer back. serve binds the socket, makes the token and starts the listener
 * thread, which gives each accepted connection a ticket and a thread of its own. That thread
 * demands a successful "auth" first, then passes requests on through ControlClient::send, each
 * with a fresh reply channel. It waits for one answer, or its timeout, before it reads the next
 * line, so replies keep the order of the requests. The queue is shared by all connections; a reply
 * channel belongs to one request.
 */
#include "control/endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "json/read.h"
#include "json/write.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/unique_fd.h"

namespace tavrel::control {

// The replaced channel is closed first, as the destructor would do, so a connection waiting on it
// is not left to its timeout. The self check keeps a live channel from being closed.
ReplySender& ReplySender::operator=(ReplySender&& other) noexcept {
  if (this != &other) {
    if (channel_) channel_->close();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

ReplySender::~ReplySender() {
  // The pointer is empty after a move or a send, so only the last holder of an unanswered channel
  // closes it here.
  if (channel_) channel_->close();
}

// The answer goes in before the close. Dropping the channel afterwards makes a second send return
// false and leaves the destructor nothing to do.
bool ReplySender::send(Reply reply) {
  if (!channel_) return false;
  const bool sent = channel_->send(std::move(reply));
  channel_->close();
  channel_.reset();
  return sent;
}

std::shared_ptr<ReplyChannel> ControlClient::send(std::string method, json::Value params) const {
  auto channel = std::make_shared<ReplyChannel>();
  if (!queue_->send(ControlRequest{ReplySender(channel), std::move(method), std::move(params)})) {
    // The refused request's ReplySender closes `channel` as it is destroyed, so the error text
    // needs a channel of its own.
    auto closed = std::make_shared<ReplyChannel>();
    closed->send(std::unexpected(std::string("the app has closed")));
    return closed;
  }
  // The wake comes after the request is queued, so the frame it causes finds the request there.
  if (repaint_) repaint_->request_repaint();
  return channel;
}

// Callers pass a null id when the line could not be read as a request and its id is unknown.
json::Value rpc_error(json::Value id, std::int64_t code, std::string message) {
  return json::Object{{"error", json::Object{{"code", code}, {"message", std::move(message)}}},
                      {"id", std::move(id)},
                      {"jsonrpc", "2.0"}};
}

namespace {

using Clock = std::chrono::steady_clock;

using platform::UniqueFd;

// Lines of a connection through an 8 KiB buffer, never holding more of one
// line than its limit allows.
class LineReader {
 public:
  enum class Got { Line, TooLong, End };

  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its line feed (and a carriage return before it).
  // A last line without a line feed counts; the stream's end, a read error
  // or the deadline passing give End.
  Got next(std::string& line, std::size_t limit, std::optional<Clock::time_point> deadline) {
    line.clear();
    // One byte more for a carriage return before the line feed.
    const std::size_t most = limit + 1;
    for (;;) {
      const char* begin = buf_.data() + start_;
      const char* end = buf_.data() + end_;
      // With an empty buffer the search covers no bytes and finds nothing, so the loop goes on to
      // fill it.
      const char* lf = static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
      const std::size_t take = static_cast<std::size_t>((lf != nullptr ? lf : end) - begin);
      // Checked before the append, so `line` never holds more than limit + 1 bytes. With a limit
      // of 4096, a line of 4096 bytes and a carriage return passes; 4097 other bytes pass here
      // too, but finish refuses them.
      if (line.size() + take > most) return Got::TooLong;
      line.append(begin, take);
      start_ += take;
      if (lf != nullptr) {
        // Only the line feed is skipped. Bytes after it stay in the buffer for the next call, so
        // several requests may arrive in one read.
        ++start_;
        return finish(line, limit);
      }
      // Everything buffered has been copied to `line` by now, so starting over at the front loses
      // nothing.
      start_ = end_ = 0;
      const auto got = fill(deadline);
      // An error or a passed deadline drops the part of the line read so far, unlike the stream's
      // end below.
      if (got < 0) return Got::End;
      if (got == 0) return line.empty() ? Got::End : finish(line, limit);
      end_ = static_cast<std::size_t>(got);
    }
  }

 private:
  static Got finish(std::string& line, std::size_t limit) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.size() > limit ? Got::TooLong : Got::Line;
  }

  // Bytes read into the buffer, 0 at the stream's end, -1 on an error or
  // when the deadline passed first.
  ssize_t fill(std::optional<Clock::time_point> deadline) {
    for (;;) {
      // Without a deadline the read below blocks until bytes arrive or the stream ends.
      if (deadline) {
        // The time left is worked out anew each round, so interrupted or capped waits do not
        // extend the deadline. Less than a whole millisecond rounds down to 0 and counts as
        // passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        if (left <= 0) return -1;
        pollfd p{fd_, POLLIN, 0};
        // The cap keeps the value within int; a longer wait comes back with 0 and goes round
        // again.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return -1;
        if (ready == 0) continue;
      }
      const ssize_t n = ::read(fd_, buf_.data(), buf_.size());
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  int fd_;
  std::array<char, 8192> buf_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// A send may take only part of the text, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// peer that has gone into an error instead of a SIGPIPE that would end the process. After false
// the line may be half written, so the connection must not be used further.
bool write_line(int fd, const json::Value& reply) {
  std::string text = json::write(reply);
  text.push_back('\n');
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Compares without an early exit, so the time taken tells nothing of where
// the two differ.
bool same_token(std::string_view given, std::string_view token) {
  // Equal lengths also keep given[i] in range below.
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    // XOR gives 0 only for equal bytes, and OR keeps each difference: 'a' against 'b' leaves 3,
    // which no later byte can clear.
    diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  }
  return diff == 0;
}

struct Request {
  json::Value id;
  std::string method;
  json::Value params;
};

// A value that is not an object gives a null id, an empty method and null params, and is then
// handled like any other request. A method that is not a string also counts as empty.
Request read_request(json::Value value) {
  Request r;
  if (json::Object* o = value.as_object()) {
    if (json::Value* id = o->find("id")) r.id = std::move(*id);
    if (const json::Value* m = o->find("method"); m != nullptr && m->is_string()) r.method = *m->as_string();
    if (json::Value* p = o->find("params")) r.params = std::move(*p);
  }
  return r;
}

// 30000 ms gives "30" and 1500 ms gives "1.5".
std::string seconds_text(std::chrono::milliseconds wait) {
  const auto ms = wait.count();
  if (ms % 1000 == 0) return fmt::format("{}", ms / 1000);
  return fmt::format("{}", static_cast<double>(ms) / 1000.0);
}

// One connection, from its first line to its close.
void serve_connection(UniqueFd conn, const ControlClient& client, const std::string& token, Timing timing) {
  // A client that stops reading cannot hold its thread for ever.
  const timeval send_limit{static_cast<time_t>(std::max<long long>(1, timing.reply_wait.count() / 1000)), 0};
  ::setsockopt(conn.get(), SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);

  LineReader reader(conn.get());
  bool authenticated = false;
  // Set once for the connection, so blank or malformed lines before authentication do not win more
  // time.
  const Clock::time_point auth_deadline = Clock::now() + timing.auth_wait;
  std::string line;
  for (;;) {
    const std::size_t limit = authenticated ? kLineLimitAfterAuth : kLineLimitBeforeAuth;
    const auto got = reader.next(line, limit, authenticated ? std::nullopt : std::optional(auth_deadline));
    if (got == LineReader::Got::End) return;
    if (got == LineReader::Got::TooLong) {
      // The rest of the line is never read: the connection ends here.
      write_line(conn.get(),
                 rpc_error(nullptr, -32700, fmt::format("parse error: request line longer than {} bytes", limit)));
      return;
    }
    // Such a line ends the connection without a reply, whereas one that is valid text but not JSON
    // gets an error and the connection goes on.
    if (!platform::is_valid_utf8(line)) return;
    const std::string_view text = platform::trim_white_space(line);
    if (text.empty()) continue;
    auto parsed = json::parse(text);
    if (!parsed) {
      if (!write_line(conn.get(), rpc_error(nullptr, -32700, "parse error: " + parsed.error().display()))) return;
      continue;
    }
    Request request = read_request(std::move(*parsed));
    // A line may have grown to megabytes, and the thread may now wait long for its answer, so the
    // memory is given back first. `text` points into it and must not be used from here on.
    line.clear();
    line.shrink_to_fit();

    // The first request that parses decides: anything but "auth" with the right token is answered
    // with -32001 and the connection closes. Once authenticated, a further "auth" is queued like
    // any other method.
    if (!authenticated) {
      const json::Value* given = request.params.get("token");
      if (request.method == "auth" && given != nullptr && given->is_string() &&
          same_token(*given->as_string(), token)) {
        authenticated = true;
        if (!write_line(conn.get(), json::Object{{"id", std::move(request.id)},
                                                 {"jsonrpc", "2.0"},
                                                 {"result", json::Object{{"ok", true}}}})) {
          return;
        }
        continue;
      }
      write_line(conn.get(), rpc_error(std::move(request.id), -32001, "authenticate first: auth {token}"));
      return;
    }

    auto answer = client.send(std::move(request.method), std::move(request.params));
    // There are two layers: the outer is empty when no answer was received, the inner holds the
    // result or the error text. They become -32002, a result, or -32000.
    auto result = answer->recv_for(timing.reply_wait);
    // An answer that comes later finds the channel closed.
    answer->close();
    json::Value reply;
    if (!result) {
      reply = rpc_error(std::move(request.id), -32002,
                        fmt::format("the app did not answer within {} s", seconds_text(timing.reply_wait)));
    } else if (*result) {
      reply = json::Object{{"id", std::move(request.id)}, {"jsonrpc", "2.0"}, {"result", std::move(**result)}};
    } else {
      reply = rpc_error(std::move(request.id), -32000, std::move(result->error()));
    }
    if (!write_line(conn.get(), reply)) return;
  }
}

// Counts the connections being served; each one holds a ticket while it runs.
class Ticket {
 public:
  static std::optional<Ticket> take(const std::shared_ptr<std::atomic<int>>& open) {
    // Adding first and undoing it keeps the test and the claim in one atomic step. With 15 open,
    // fetch_add returns 15 and the sixteenth is served; when it returns 16, the place is given
    // back.
    if (open->fetch_add(1) >= kMaxConnections) {
      open->fetch_sub(1);
      return std::nullopt;
    }
    return Ticket(open);
  }
  // Leaves the source empty, so each place taken is given back once.
  Ticket(Ticket&& o) noexcept : open_(std::move(o.open_)) {}
  Ticket& operator=(Ticket&&) = delete;
  ~Ticket() {
    if (open_) open_->fetch_sub(1);
  }

 private:
  explicit Ticket(std::shared_ptr<std::atomic<int>> open) : open_(std::move(open)) {}
  std::shared_ptr<std::atomic<int>> open_;
};

void listen_forever(UniqueFd listener, ControlClient client, std::string token, Timing timing) {
  auto open = std::make_shared<std::atomic<int>>(0);
  for (;;) {
    const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors and the like: try again a little later rather
      // than spin.
      if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    UniqueFd conn(fd);
    auto ticket = Ticket::take(open);
    if (!ticket) continue;
    // Ticket cannot be copied, so it is held through a shared pointer, which keeps the lambda
    // copyable.
    auto body = [conn = std::make_shared<UniqueFd>(std::move(conn)),
                 ticket = std::make_shared<Ticket>(std::move(*ticket)), client, token, timing]() mutable {
      serve_connection(std::move(*conn), client, token, timing);
      conn.reset();
      // The descriptor was handed to serve_connection and is closed by now, so the place becomes
      // free only after the connection has ended.
      ticket.reset();
    };
    // A connection whose thread cannot start is closed with its body.
    (void)platform::Thread::spawn("tavrel-control-conn", std::move(body));
  }
}

}  // namespace

std::expected<Endpoint, platform::Error> serve(ControlClient client, Timing timing) {
  auto system_error = [](std::string_view what) {
    // Read before anything else, since formatting the message could change errno.
    const int e = errno;
    return std::unexpected(
        platform::Error(platform::Error::Kind::Io, fmt::format("{}: {}", what, std::strerror(e)), e));
  };
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return system_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return system_error("bind");
  if (::listen(listener.get(), SOMAXCONN) != 0) return system_error("listen");
  socklen_t len = sizeof addr;
  // Overwrites addr with the bound address; until then its port is the 0 that asked for a free
  // one.
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return system_error("getsockname");

  std::array<std::uint8_t, 16> random{};
  if (platform::random_bytes(random) != 0) {
    return std::unexpected(platform::Error(platform::Error::Kind::Io, "unexpected situation"));
  }
  Endpoint endpoint;
  endpoint.port = ntohs(addr.sin_port);
  // Two digits per byte, with a leading zero where needed (5 becomes "05"), make 16 bytes exactly
  // 32 digits.
  for (std::uint8_t b : random) endpoint.token += fmt::format("{:02x}", b);

  auto body = [listener = std::make_shared<UniqueFd>(std::move(listener)), client = std::move(client),
               token = endpoint.token,
               timing]() mutable { listen_forever(std::move(*listener), std::move(client), std::move(token), timing); };
  // Clients can connect from the moment of listen; they wait in the system's backlog until this
  // thread accepts them.
  auto thread = platform::Thread::spawn("tavrel-control", std::move(body));
  if (!thread) return std::unexpected(thread.error());
  return endpoint;
}

}  // namespace tavrel::control
