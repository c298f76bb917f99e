// Pieces of the scripted search servers of the tests: a listening socket on the loopback address, the
// big-endian words of the frames, and reading one framed request.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace loopback_test {

inline std::string Be32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}

inline int32_t GetBe32(const std::string& s, size_t at) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}

// A socket listening on 127.0.0.1 at a port of the system's choice; shut down and closed with the object.
class Listener {
 public:
  Listener() {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_fd, 8);
    socklen_t n = sizeof a;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
    m_port = ntohs(a.sin_port);
  }
  ~Listener() { close(m_fd); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // Ends a pending accept, so that the serving thread can be joined.
  void Stop() { shutdown(m_fd, SHUT_RDWR); }
  int Fd() const { return m_fd; }
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

// The bytes of one request: a length word, then that many bytes (less when the client stops early).
inline std::string ReadRequest(int c) {
  std::string in;
  char buf[4096];
  size_t nWant = 4;
  while (in.size() < nWant) {
    ssize_t n = recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
    if (nWant == 4 && in.size() >= 4) nWant = 4 + static_cast<size_t>(GetBe32(in, 0));
  }
  return in;
}

}  // namespace loopback_test
