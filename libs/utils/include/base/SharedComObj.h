#pragma once

#include "base/SharedHandle.h"

namespace base {

// Counting through the object's own AddRef and Release.
struct SComCounting {
    template <class T>
    static void Add(T* obj) noexcept
    {
        obj->AddRef();
    }
    template <class T>
    static void Drop(T* obj) noexcept
    {
        obj->Release();
    }
};

// Owning handle over an object that counts its own references with AddRef and Release.
template <class T>
class CSharedComObj : public CSharedHandle<CSharedComObj<T>, T, SComCounting> {
    using Handle = CSharedHandle<CSharedComObj<T>, T, SComCounting>;

public:
    CSharedComObj() noexcept = default;
    // Takes over a reference that the caller already holds (as returned by a factory call).
    explicit CSharedComObj(T* owned) noexcept : Handle(owned) {}

    // Releases the held object and returns the slot for an out-parameter that yields a reference.
    T** Receive() noexcept
    {
        this->Reset();
        return this->Slot();
    }
};

} // namespace base
