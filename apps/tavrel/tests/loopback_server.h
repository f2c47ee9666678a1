// A small HTTP server on this machine's loopback address for the release
// feed's tests: one connection, one canned reply or silence.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace tavrel::desktop::testing {

// A server on 127.0.0.1 that answers `connections` connections with `reply`
// (none: it reads the request and stays silent until stopped).
class LoopbackServer {
 public:
  // The port in the zeroed address is 0, so the system picks a free one, and it is read back for
  // the address method. The socket listens before the thread starts, so a client may connect as
  // soon as the constructor returns.
  explicit LoopbackServer(std::optional<std::string> reply, int connections = 1)
      : reply_(std::move(reply)), connections_(connections) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    // Set before the socket is shut down: the shutdown wakes a waiting accept, and the serving
    // loop must then find the flag and end, or the join would not return.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string address(std::string_view path = "/feed") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  void serve() {
    for (int i = 0; i < connections_ && !stop_; ++i) answer_one();
  }
  void answer_one() {
    const int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buffer[4096];
    // The end of the headers may be split between two reads, so the search runs over all that has
    // arrived.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    if (reply_) {
      std::size_t sent = 0;
      while (sent < reply_->size()) {
        // One send may take only part of the reply. MSG_NOSIGNAL turns a client that has hung up
        // into an error here instead of a signal that ends the test program.
        const ssize_t n = ::send(client, reply_->data() + sent, reply_->size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
    } else {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(client);
  }

  std::optional<std::string> reply_;
  int connections_ = 1;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  // Written by the destroying thread and read by the serving one, hence atomic.
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

inline std::string http(std::string_view status, std::string_view body) {
  return "HTTP/1.1 " + std::string(status) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

}  // namespace tavrel::desktop::testing
