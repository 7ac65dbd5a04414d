/*
 * Replaces every global operator new and delete of the program with malloc, posix_memalign and
 * free, all gated by one process-wide flag. CFailingHeap's constructor zeroes the refusal counter
 * and then sets the flag, and its destructor clears it. While the flag is set, each new form
 * refuses the request and adds one to the counter: the throwing forms throw std::bad_alloc, and
 * the nothrow forms return null. Delete never reads the flag, so memory can still be freed while
 * the heap is failing.
 */
#include "FailingHeap.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Read by every replaced operator new and written only by CFailingHeap's constructor and
// destructor.
std::atomic<bool> g_Failing{false};
// Counts the requests refused since the last CFailingHeap was constructed.
std::atomic<size_t> g_Refused{0};

// Null when the heap is failing or out of memory.
void* Allocate(size_t bytes, size_t alignment) noexcept
{
    // A refusal is counted before size or alignment are looked at, so even a zero-byte request
    // counts.
    if (g_Failing.load(std::memory_order_relaxed)) {
        g_Refused.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    // A zero-byte request must still yield a distinct non-null block; malloc(0) may return null,
    // which the throwing forms would turn into bad_alloc.
    if (bytes == 0)
        bytes = 1;
    // The plain forms pass 0 here, so they always take malloc; only an alignment above
    // alignof(std::max_align_t) reaches posix_memalign.
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(bytes);
    void* block = nullptr;
    // posix_memalign reports failure through its return value, not errno; any nonzero result
    // becomes null.
    return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
}

void* AllocateOrThrow(size_t bytes, size_t alignment)
{
    void* block = Allocate(bytes, alignment);
    // Both refusal and real exhaustion reach the throwing forms as null, so both surface as
    // std::bad_alloc.
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

} // namespace

CFailingHeap::CFailingHeap()
{
    // The counter is reset before the flag is set, so Refused counts only requests made while this
    // object lives.
    g_Refused.store(0, std::memory_order_relaxed);
    g_Failing.store(true, std::memory_order_seq_cst);
}

CFailingHeap::~CFailingHeap() { g_Failing.store(false, std::memory_order_seq_cst); }

size_t CFailingHeap::Refused() const { return g_Refused.load(std::memory_order_relaxed); }

// The replaceable allocation functions, every form: new and new[], plain, aligned and nothrow;
// delete and delete[], plain, sized, aligned and nothrow.
void* operator new(size_t bytes) { return AllocateOrThrow(bytes, 0); }
void* operator new[](size_t bytes) { return AllocateOrThrow(bytes, 0); }
void* operator new(size_t bytes, std::align_val_t alignment) { return AllocateOrThrow(bytes, size_t(alignment)); }
void* operator new[](size_t bytes, std::align_val_t alignment) { return AllocateOrThrow(bytes, size_t(alignment)); }
// The nothrow forms hand Allocate's null straight to the caller.
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes, 0); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes, 0); }
void* operator new(size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(bytes, size_t(alignment));
}
void* operator new[](size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(bytes, size_t(alignment));
}

// Size and alignment arguments are ignored because free accepts blocks from both malloc and
// posix_memalign.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
