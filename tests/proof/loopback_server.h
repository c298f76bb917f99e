// A small HTTP server on 127.0.0.1 (port chosen by the system) for the sentence-service tests: it reads
// the request line, the headers and a Content-Length body, keeps them, and answers through a handler.
#pragma once
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace prooftest {

struct HttpRequest {
  std::string strMethod, strPath, strHeaders, strBody;
};

// One worker thread accepts connections and serves them one after another, so a handler that
// stalls also holds up the next client. The handler runs on that thread and must not close or keep
// nFd, which Run closes after it returns. m_mtx guards m_bStop and m_vRequests, the state shared
// with the test's thread.
class CLoopbackServer {
 public:
  // The handler writes the whole reply to the socket (use Send); it may call Stall to hang.
  using Handler = std::function<void(CLoopbackServer&, int nFd, const HttpRequest&)>;

  explicit CLoopbackServer(Handler fn) : m_fn(std::move(fn)) {
    m_nListen = ::socket(AF_INET, SOCK_STREAM, 0);
    int nOne = 1;
    ::setsockopt(m_nListen, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof nOne);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(m_nListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_nListen, 8);
    // Port 0 let the system choose, so the real port is read back from the bound socket, in
    // network byte order.
    socklen_t n = sizeof a;
    ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&a), &n);
    m_nPort = ntohs(a.sin_port);
    // Started in the body, not the initialiser list: Run uses the mutex and the stop flag, which
    // are declared after m_thread and so are constructed later than it.
    m_thread = std::thread([this]() { Run(); });
  }
  ~CLoopbackServer() {
    {
      // The lock ends with this block, before the join: Run takes the same mutex to see the flag,
      // and holding it here would deadlock.
      std::lock_guard<std::mutex> lock(m_mtx);
      m_bStop = true;
    }
    m_cv.notify_all();
    // The notification has already woken a handler waiting in Stall. The listening socket is
    // closed after the join, when the worker no longer polls it.
    m_thread.join();
    ::close(m_nListen);
  }

  std::string Address() const { return "127.0.0.1:" + std::to_string(m_nPort); }
  std::vector<HttpRequest> Requests() {
    // Returns a copy made under the lock, so a test may look while the worker is still adding
    // requests.
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_vRequests;
  }

  static void Send(int nFd, const std::string& s) {
    size_t n = 0;
    while (n < s.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
      // hung up into an error return instead of a SIGPIPE that would end the test process.
      const ssize_t k = ::send(nFd, s.data() + n, s.size() - n, MSG_NOSIGNAL);
      if (k <= 0) return;
      n += static_cast<size_t>(k);
    }
  }
  static std::string Reply(const std::string& strBody, const char* pszStatus = "200 OK") {
    return std::string("HTTP/1.1 ") + pszStatus + "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(strBody.size()) + "\r\nConnection: close\r\n\r\n" + strBody;
  }
  // Hangs until the server stops (or a minute passes).
  void Stall() {
    std::unique_lock<std::mutex> lock(m_mtx);
    // Waiting releases the mutex, so the destructor can set the flag and Requests still works. The
    // predicate also covers a stop set before the wait began.
    m_cv.wait_for(lock, std::chrono::seconds(60), [this]() { return m_bStop; });
  }

 private:
  void Run() {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_bStop) return;
      }
      pollfd p{m_nListen, POLLIN, 0};
      // The 50 ms limit brings the loop back to the stop flag when no client connects.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int nFd = ::accept(m_nListen, nullptr, nullptr);
      if (nFd < 0) continue;
      HttpRequest r;
      if (ReadRequest(nFd, r)) {
        {
          std::lock_guard<std::mutex> lock(m_mtx);
          // Stored before the handler answers, so a client that has its reply can already find its
          // request in Requests.
          m_vRequests.push_back(r);
        }
        m_fn(*this, nFd, r);
      }
      ::close(nFd);
    }
  }
  static bool ReadRequest(int nFd, HttpRequest& r) {
    std::string s;
    char buf[4096];
    size_t nHead;
    // The head may arrive in pieces; searching all the bytes so far also finds a blank line split
    // between two reads. A wait of 3 seconds without data gives up.
    while ((nHead = s.find("\r\n\r\n")) == std::string::npos) {
      pollfd p{nFd, POLLIN, 0};
      if (::poll(&p, 1, 3000) <= 0) return false;
      const ssize_t k = ::recv(nFd, buf, sizeof buf, 0);
      if (k <= 0) return false;
      s.append(buf, static_cast<size_t>(k));
    }
    const size_t nLineEnd = s.find("\r\n");
    const std::string strLine = s.substr(0, nLineEnd);
    // The path lies between the first and the last space: "POST /v1/x HTTP/1.1" gives a = 4 and b
    // = 10, so 5 characters from position 5, "/v1/x".
    const size_t a = strLine.find(' '), b = strLine.rfind(' ');
    r.strMethod = strLine.substr(0, a);
    r.strPath = strLine.substr(a + 1, b - a - 1);
    r.strHeaders = s.substr(nLineEnd + 2, nHead - nLineEnd - 2);
    size_t nLength = 0;
    // Header names are matched without case on this copy; strHeaders keeps the text as sent.
    std::string strLower = r.strHeaders;
    for (char& c : strLower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const size_t nCl = strLower.find("content-length:");
    // 15 is the length of "content-length:"; stoul skips the blank after it and stops at the line
    // end. Without the header the length stays 0 and no more is read.
    if (nCl != std::string::npos) nLength = std::stoul(strLower.substr(nCl + 15));
    // Reads do not stop at the blank line, so the start of the body may already be in the buffer.
    r.strBody = s.substr(nHead + 4);
    while (r.strBody.size() < nLength) {
      pollfd p{nFd, POLLIN, 0};
      if (::poll(&p, 1, 3000) <= 0) return false;
      const ssize_t k = ::recv(nFd, buf, sizeof buf, 0);
      if (k <= 0) return false;
      r.strBody.append(buf, static_cast<size_t>(k));
    }
    return true;
  }

  Handler m_fn;
  int m_nListen = -1;
  int m_nPort = 0;
  std::thread m_thread;
  std::mutex m_mtx;
  std::condition_variable m_cv;
  bool m_bStop = false;
  std::vector<HttpRequest> m_vRequests;
};

// A reply with the revisions given as (org, revise) pairs in the first predicted sentence.
inline std::string RevisionsJson(const std::vector<std::pair<std::string, std::string>>& v) {
  // The strings go in unescaped, so callers must pass text without quotes or backslashes. start
  // and end are the pair's index and the next one, not text offsets: the second pair gets 1 and 2.
  std::string s = "{\"pred_sentences\":[{\"sentence\":\"x\",\"detail\":[";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) s += ",";
    s += "{\"org\":\"" + v[i].first + "\",\"revise\":\"" + v[i].second + "\",\"start\":" + std::to_string(i) +
         ",\"end\":" + std::to_string(i + 1) + "}";
  }
  return s + "]}]}";
}

}  // namespace prooftest
