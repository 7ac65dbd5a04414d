#pragma once

#include <type_traits>

#include "base/SharedHandle.h"
#include "utils/CRetainableBase.h"

namespace base {

// Counting through utils::CRetainableBase.
struct SRetainableCounting {
    static void Add(utils::CRetainableBase* obj) noexcept { obj->Retain(); }
    static void Drop(utils::CRetainableBase* obj) noexcept { obj->Release(); }
};

// Owning handle over a reference-counted object, or empty.
template <class T>
class CSharedObj : public CSharedHandle<CSharedObj<T>, T, SRetainableCounting> {
    using Handle = CSharedHandle<CSharedObj<T>, T, SRetainableCounting>;

public:
    CSharedObj() noexcept = default;
    // Takes over the creator's reference of a newly made object.
    explicit CSharedObj(T* created) noexcept : Handle(created) {}
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    CSharedObj(const CSharedObj<U>& other) noexcept : Handle(Handle::Share(other.Get()))
    {
    }

    // A handle to U when the object is one, with its own reference; empty otherwise.
    template <class U>
    CSharedObj<U> DynamicCast() const noexcept
    {
        return CSharedObj<U>::Share(dynamic_cast<U*>(this->Get()));
    }

    T& operator*() const noexcept { return *this->Get(); }
};

template <class T, class U>
bool operator==(const CSharedObj<T>& a, const CSharedObj<U>& b) noexcept
{
    return a.Get() == b.Get();
}
template <class T, class U>
bool operator!=(const CSharedObj<T>& a, const CSharedObj<U>& b) noexcept
{
    return a.Get() != b.Get();
}

} // namespace base
