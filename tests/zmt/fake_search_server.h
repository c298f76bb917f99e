// A scripted search server on the loopback address for the standard look-ups, and the reply texts it sends.
#pragma once
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ZMT/SearchClient.h"
#include "loopback_server.h"
#include "quicklz_encoder.h"

namespace search_test {

using loopback_test::Be32;
using loopback_test::GetBe32;

// Answers each connection with the next reply text (compressed) and records the queries; past the replies it
// closes without a word.
class FakeSearchServer {
 public:
  explicit FakeSearchServer(std::vector<std::string> replies) : m_replies(std::move(replies)) {
    m_thread = std::thread([this] { Serve(); });
  }
  ~FakeSearchServer() {
    m_listener.Stop();
    m_thread.join();
  }
  int Port() const { return m_listener.Port(); }
  std::vector<std::pair<int32_t, std::string>> Queries() {
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_queries;
  }

 private:
  void Serve() {
    for (size_t k = 0;; ++k) {
      int c = accept(m_listener.Fd(), nullptr, nullptr);
      if (c < 0) return;
      const std::string in = loopback_test::ReadRequest(c);
      if (in.size() >= 16) {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_queries.emplace_back(GetBe32(in, 8), in.substr(16));
      }
      if (k < m_replies.size()) {
        const std::string block = quicklz_test::Compress(m_replies[k]);
        const std::string frame = Be32(static_cast<int32_t>(block.size())) + block;
        send(c, frame.data(), frame.size(), MSG_NOSIGNAL);
      }
      close(c);
    }
  }
  std::vector<std::string> m_replies;
  loopback_test::Listener m_listener;
  std::thread m_thread;
  std::mutex m_mtx;
  std::vector<std::pair<int32_t, std::string>> m_queries;
};

inline SearchServer Local(int port) {
  SearchServer s;
  s.host = "127.0.0.1";
  s.port = port;
  s.connectMs = 500;
  s.firstByteMs = 1000;
  s.idleMs = 300;
  s.requestMs = 2000;
  return s;
}

inline std::string Reply(const std::vector<std::string>& docs) {
  std::string s = "<Total-Number>" + std::to_string(docs.size()) + "</Total-Number><Return-Number>" +
                  std::to_string(docs.size()) + "</Return-Number>";
  for (const std::string& d : docs) s += "<Document>" + d + "</Document>";
  return s;
}

inline std::string Clause(const std::string& number, const std::string& date = "", const std::string& memo = "") {
  std::string s = "<Safety_Tiaowen>建筑设计防火规范</Safety_Tiaowen><Safety_Tiaowenhao>" + number + "</Safety_Tiaowenhao>";
  if (!memo.empty()) s += "<Memo>" + memo + "</Memo>";
  if (!date.empty()) s += "<safety_date>" + date + "</safety_date>";
  return s;
}

}  // namespace search_test
