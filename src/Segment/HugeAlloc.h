// An allocator for the large model tables that every look-up hits at random: their memory is
// asked for in huge pages, so a look-up does not also miss the address translation.
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

template <class T>
struct HugeAlloc {
  using value_type = T;
  HugeAlloc() = default;
  template <class U>
  HugeAlloc(const HugeAlloc<U>&) {}
  T* allocate(size_t n) {
    const size_t nBytes = n * sizeof(T);
    if (nBytes < kHuge) {
      void* p = std::malloc(nBytes ? nBytes : 1);
      if (!p) throw std::bad_alloc();
      return static_cast<T*>(p);
    }
    const size_t nRounded = (nBytes + kHuge - 1) / kHuge * kHuge;
    void* p = std::aligned_alloc(kHuge, nRounded);
    if (!p) throw std::bad_alloc();
    madvise(p, nRounded, MADV_HUGEPAGE);  // advice only: without huge pages it works the same
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <class U>
  bool operator==(const HugeAlloc<U>&) const { return true; }
  template <class U>
  bool operator!=(const HugeAlloc<U>&) const { return false; }

 private:
  static const size_t kHuge = 2 * 1024 * 1024;
};
