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

}  // namespace lumarik_test
