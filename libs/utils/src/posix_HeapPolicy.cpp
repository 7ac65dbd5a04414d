/*
 * Sets glibc malloc to map blocks of kHeapMappingThreshold and up, and to trim at twice that.
 */
#include "posix/HeapPolicy.h"

#include <malloc.h>

void posix::ApplyHeapPolicy()
{
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapMappingThreshold));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kHeapMappingThreshold));
}
