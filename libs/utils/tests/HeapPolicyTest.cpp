#include "posix/HeapPolicy.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Whether any page of the block is still mapped once it was freed: mincore fails with ENOMEM when
// a page of the range is not.
bool StillMapped(const void* block, size_t bytes)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> pages((end - start) / page);
    for (uintptr_t at = start; at < end; at += page) {
        if (mincore(reinterpret_cast<void*>(at), page, pages.data()) == 0)
            return true;
    }
    return false;
}

// A block made, written and freed on a thread of its own, as a session's encoder does; whether it
// was still mapped right after the free.
bool MappedAfterFreeOnAThread(size_t bytes)
{
    bool mapped = true;
    std::thread([&] {
        void* block = std::malloc(bytes);
        ASSERT_NE(nullptr, block);
        std::memset(block, 1, bytes);
        std::free(block);
        mapped = StillMapped(block, bytes);
    }).join();
    return mapped;
}

// Left alone, the first large free raises the C library's thresholds to its size, and later large
// blocks of other threads stay in their heaps when freed.
TEST(HeapPolicy, LargeBlocksGoBackToTheSystemAfterAnEarlierLargeFree)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#endif
    posix::ApplyHeapPolicy();
    void* early = std::malloc(16 << 20);
    ASSERT_NE(nullptr, early);
    std::memset(early, 1, 16 << 20);
    std::free(early);
    for (size_t bytes : {posix::kHeapMappingThreshold, size_t(3) << 20, size_t(6) << 20, size_t(12) << 20})
        EXPECT_FALSE(MappedAfterFreeOnAThread(bytes)) << bytes;
}

} // namespace
