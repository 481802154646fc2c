#pragma once

#include <cstddef>

namespace Mivo {

// Asks for the cache lines of [p, p + n) with the intent to write them. The writers' buffers are
// handed between two threads: a line that the writing thread touched last must come back from
// that processor's cache before the next store to it, which is slow when the two processors
// share no cache. Asked for early, it is there when the store comes. A hint only: it neither
// faults nor changes what is stored.
inline void PrefetchForWrite(const void* p, std::size_t n) {
  constexpr std::size_t kLine = 64;
  const char* at = static_cast<const char*>(p);
  for (std::size_t i = 0; i < n; i += kLine) {
#if defined(__x86_64__) || defined(__i386__)
    // prefetchw; where it is not implemented, the encoding is a no-op.
    __asm__ volatile("prefetchw %0" : : "m"(at[i]));
#else
    __builtin_prefetch(at + i, 1);
#endif
  }
}

}  // namespace Mivo
