// A client of the control channel for tests: one TCP connection to
// 127.0.0.1, lines written and read with a time limit on every read.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::control::testing {

class LineClient {
 public:
  // Connects to the port; every read gives up after `read_seconds`.
  explicit LineClient(std::uint16_t port, int read_seconds = 20) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{read_seconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~LineClient() { ::close(fd_); }
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  bool connected() const { return connected_; }

  // Writes every byte; false once the other end has gone.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // Ends the writing half: the server reads the end of the stream.
  void finish_sending() { ::shutdown(fd_, SHUT_WR); }

  enum class Read { Line, End, TimedOut };

  // The next line without its line feed, or why there is none.
  Read read_line(std::string& line) {
    line.clear();
    for (;;) {
      if (const auto lf = buffer_.find('\n'); lf != std::string::npos) {
        line = buffer_.substr(0, lf);
        buffer_.erase(0, lf + 1);
        return Read::Line;
      }
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Read::TimedOut;
      if (n <= 0) return Read::End;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // The next line, or "<end>" or "<timed out>".
  std::string line() {
    std::string l;
    switch (read_line(l)) {
      case Read::Line: return l;
      case Read::End: return "<end>";
      case Read::TimedOut: return "<timed out>";
    }
    return l;
  }

  // Sends one request line and reads the reply line.
  std::string call(std::string_view request) {
    if (!send(std::string(request) + "\n")) return "<send failed>";
    return line();
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

}  // namespace tavrel::control::testing
