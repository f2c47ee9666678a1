// The control channel's transport: a TCP endpoint on 127.0.0.1 through which a
// local client holding the token drives the window, one JSON-RPC 2.0 request
// per line. Connection threads hand each authenticated request to the UI
// thread through one queue and wait for its answer on a channel of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "json/value.h"
#include "platform/channel.h"
#include "platform/error.h"
#include "ui/context.h"

namespace tavrel::control {

// The answer to one request: a result, or an error text (code -32000).
using Reply = std::expected<json::Value, std::string>;
using ReplyChannel = platform::Channel<Reply>;

// The UI thread's end of one request's reply channel. It carries one answer;
// a sender dropped without answering closes the channel, so the waiting
// connection stops waiting at once.
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplyChannel> channel) : channel_(std::move(channel)) {}
  ReplySender(ReplySender&& other) noexcept = default;
  ReplySender& operator=(ReplySender&& other) noexcept;
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender();

  // Sends the answer; false when the connection no longer waits for it.
  bool send(Reply reply);

 private:
  std::shared_ptr<ReplyChannel> channel_;
};

// One request on its way to the UI thread.
struct ControlRequest {
  ReplySender reply;
  std::string method;
  // Null when the request had no "params".
  json::Value params;
};

using RequestQueue = platform::Channel<ControlRequest>;

// The sending end of the request queue, with the window's repaint handle.
// Copies share the queue.
class ControlClient {
 public:
  ControlClient(std::shared_ptr<RequestQueue> queue, std::shared_ptr<ui::RepaintSignal> repaint)
      : queue_(std::move(queue)), repaint_(std::move(repaint)) {}

  // Queues the request and wakes the window; never blocks. Once the queue's
  // receiver has gone the answer is already there: "the app has closed".
  std::shared_ptr<ReplyChannel> send(std::string method, json::Value params) const;

 private:
  std::shared_ptr<RequestQueue> queue_;
  std::shared_ptr<ui::RepaintSignal> repaint_;
};

// The bounds of a connection. Request lines are bounded by fixed sizes
// (kLineLimitBeforeAuth, kLineLimitAfterAuth), connections by kMaxConnections;
// the waits can be shortened by tests.
struct Timing {
  // How long a connection waits for the UI thread's answer.
  std::chrono::milliseconds reply_wait{30000};
  // How long a connection may take to authenticate before it is closed.
  std::chrono::milliseconds auth_wait{10000};
};

// A request line (its line feed and a carriage return before it not
// counted) holds at most this many bytes before authentication, and after.
inline constexpr std::size_t kLineLimitBeforeAuth = 4096;
inline constexpr std::size_t kLineLimitAfterAuth = std::size_t{8} << 20;
// Connections served at once; one more is closed without a reply.
inline constexpr int kMaxConnections = 16;

struct Endpoint {
  // 32 lower-case hexadecimal digits.
  std::string token;
  std::uint16_t port = 0;
};

// Binds 127.0.0.1 at a port the system chooses, makes a fresh token from 16
// random bytes and starts the listener thread "tavrel-control", which runs
// for the rest of the process. The error holds the system's text
// ("unexpected situation" for the random source).
std::expected<Endpoint, platform::Error> serve(ControlClient client, Timing timing = {});

// The error reply: {"error":{"code":…,"message":…},"id":…,"jsonrpc":"2.0"}.
json::Value rpc_error(json::Value id, std::int64_t code, std::string message);

}  // namespace tavrel::control
