// SPDX-License-Identifier: MIT
// The plug-in's heap allocations while it writes a file do not grow with the file: writing 1,000
// and 1,000,000 facets allocates exactly as often. Counted by replacing the global operator new
// of the whole test program; the replacements only count while a test asks them to.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <ostream>
#include <string>

#include "bench/BenchMesh.h"
#include "consumer/STLConsumer.h"
#include "support/TestFiles.h"

// AddressSanitizer brings operator new and delete of its own, to check every allocation; a
// replacement would take them over and blind it, so under it the count is not taken.
#if defined(__SANITIZE_ADDRESS__)
#define MIVO_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIVO_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef MIVO_COUNT_ALLOCATIONS
#define MIVO_COUNT_ALLOCATIONS 1
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

#if MIVO_COUNT_ALLOCATIONS

namespace {

void* Allocate(std::size_t size, std::size_t alignment) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (size == 0) size = 1;  // every allocation is a distinct object
  void* p = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else if (::posix_memalign(&p, alignment, size) != 0) {
    p = nullptr;
  }
  return p;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  if (void* p = Allocate(size, alignment)) return p;
  throw std::bad_alloc();
}

}  // namespace

// Every form, so that each new is paired with a delete of this family (malloc and free).
void* operator new(std::size_t n) {
  return AllocateOrThrow(n, 0);
}
void* operator new[](std::size_t n) {
  return AllocateOrThrow(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return AllocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return AllocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n, 0);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n, 0);
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}

#endif  // MIVO_COUNT_ALLOCATIONS

namespace Mivo::Test {
namespace {

struct Case {
  const char* name;
  bool binary;
  bool styles;  // colour on, with a mesh style and per-polygon styles
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class AllocationTest : public testing::TestWithParam<Case> {
 protected:
  // The allocations made from Consume(IPart*), which writes the file, to its return. Everything
  // else (the model, the run's registries) is outside the count.
  long CountWrite(std::uint32_t facets) {
    const Case& c = GetParam();
    Bench::StripModel model(facets, c.styles);
    STLConsumerOptions options;
    options.SetWantBinary(c.binary);
    options.SetWantColor(c.styles);
    const std::string path = dir_ / "strip.stl";
    STLConsumer consumer(UTF16String(UTF8String(path)), &options);
    consumer.BeginProcess(nullptr, nullptr);
    model.StreamGeometry(consumer);
    allocations = 0;
    counting = true;
    consumer.Consume(&model.Part());
    counting = false;
    consumer.EndProcess();
    EXPECT_TRUE(FileExists(path));
    std::remove(path.c_str());
    return allocations;
  }

  TempDir dir_;
};

TEST_P(AllocationTest, SameForAThousandAndAMillionFacets) {
  if (!MIVO_COUNT_ALLOCATIONS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  const long small = CountWrite(1000);
  const long large = CountWrite(1000000);
  // Some allocation is always made (the output buffer, the paths): a count of 0 would mean the
  // counter never ran.
  EXPECT_GT(small, 0);
  EXPECT_EQ(small, large);
  RecordProperty("allocations", static_cast<int>(small));
}

INSTANTIATE_TEST_SUITE_P(Forms, AllocationTest,
                         testing::Values(Case{"Binary", true, false},
                                         Case{"BinaryWithStyles", true, true},
                                         Case{"Ascii", false, false},
                                         Case{"AsciiWithStyles", false, true}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace Mivo::Test
