#pragma once

#include <cstddef>

namespace posix {

// Heap blocks of this many bytes and more get mappings of their own.
constexpr size_t kHeapMappingThreshold = size_t(1) << 20;

// Fixes the C library's heap thresholds for a long-running program whose sessions allocate large
// buffers on threads of their own: a block of kHeapMappingThreshold or more is mapped and goes
// back to the system when freed, and a heap keeps at most twice that unused at its top. Left
// alone, the first such free raises both thresholds, and what each later session allocates (the
// H.264 encoder's pictures) stays in the heaps of threads that no longer run. Call it once,
// early in main.
void ApplyHeapPolicy();

} // namespace posix
