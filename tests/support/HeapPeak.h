// The most heap a piece of code holds at once, for tests that check memory grows with the
// input and no faster. The host tests run under AddressSanitizer, whose allocator reports
// every allocation and release to hooks; without it there is nothing to measure by.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace testsupport {

// Bytes held now and the most held since the last reset, over the whole process.
struct HeapCounts {
  std::atomic<int64_t> held{0};
  std::atomic<int64_t> peak{0};
};

inline HeapCounts& Heap() {
  static HeapCounts counts;
  return counts;
}

inline bool HeapMeasured() {
#if defined(__SANITIZE_ADDRESS__)
  static const bool installed = [] {
    return __sanitizer_install_malloc_and_free_hooks(
               [](const volatile void*, size_t size) {
                 HeapCounts& h = Heap();
                 const int64_t now = h.held += static_cast<int64_t>(size);
                 int64_t peak = h.peak.load();
                 while (now > peak && !h.peak.compare_exchange_weak(peak, now)) {
                 }
               },
               [](const volatile void* p) {
                 Heap().held -= static_cast<int64_t>(__sanitizer_get_allocated_size(p));
               }) != 0;
  }();
  return installed;
#else
  return false;
#endif
}

// The heap's peak during this meter's life above what was held when it began.
class HeapPeakMeter {
 public:
  HeapPeakMeter() : measured_(HeapMeasured()), start_(Heap().held.load()) { Heap().peak = start_; }
  bool Measured() const { return measured_; }
  int64_t Peak() const { return Heap().peak.load() - start_; }

 private:
  bool measured_;
  int64_t start_;
};

}  // namespace testsupport
