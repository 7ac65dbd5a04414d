#pragma once

#include <cstddef>

// While one lives, every global operator new of this program fails (the throwing forms throw
// std::bad_alloc, the others return null) and is counted. The media test program replaces the
// global allocation functions for it; they use malloc and free.
class CFailingHeap {
public:
    CFailingHeap();
    ~CFailingHeap();
    CFailingHeap(const CFailingHeap&) = delete;
    CFailingHeap& operator=(const CFailingHeap&) = delete;

    // Allocations refused since this one was made.
    size_t Refused() const;
};
