// Runs a piece of a test under a generous time bound: an input that makes the code hang fails the
// test (and ends the test program) instead of hanging the suite. Not a timing check.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace lumarik_test {

inline void RunBounded(const char* pszWhat, int nSeconds, const std::function<void()>& fn) {
  std::mutex m;
  std::condition_variable cv;
  bool bDone = false;
  std::thread t([&] {
    fn();
    std::lock_guard<std::mutex> lock(m);
    bDone = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(m);
  if (!cv.wait_for(lock, std::chrono::seconds(nSeconds), [&] { return bDone; })) {
    fprintf(stderr, "%s did not finish within %d s: it hangs\n", pszWhat, nSeconds);
    fflush(stderr);
    std::_Exit(1);
  }
  lock.unlock();
  t.join();
}

// The same bound as a scope guard: the test program aborts when the scope has not ended within it.
class Watchdog {
 public:
  explicit Watchdog(const char* pszCase, int nSeconds = 120) : m_thread([this, pszCase, nSeconds] {
      std::unique_lock<std::mutex> lock(m_mtx);
      if (!m_cv.wait_for(lock, std::chrono::seconds(nSeconds), [this] { return m_bDone; })) {
        fprintf(stderr, "%s: still running after %d s: it is no longer linear\n", pszCase, nSeconds);
        std::abort();
      }
    }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mtx);
      m_bDone = true;
    }
    m_cv.notify_one();
    m_thread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex m_mtx;
  std::condition_variable m_cv;
  bool m_bDone = false;
  std::thread m_thread;
};

}  // namespace lumarik_test
