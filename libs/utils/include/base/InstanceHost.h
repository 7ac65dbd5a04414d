#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "base/Assert.h"
#include "base/NoCopy.h"

namespace base {

// Storage for one object built in place, with the function that destroys what it holds.
class CInstanceHostBase : private CNoCopy {
public:
    using DestroyFunc = void (*)(void*);

    // Runs the destructor of the T held in `storage` without freeing the storage.
    template <class T>
    static void Delete(void* storage) noexcept
    {
        static_cast<T*>(storage)->~T();
    }
    static void DeleteNull(void*) noexcept {}

    bool IsEmpty() const noexcept { return m_Destroy == &DeleteNull; }

    // Destroys what the host holds; a second call does nothing.
    void Empty() noexcept
    {
        DestroyFunc destroy = m_Destroy;
        m_Destroy = &DeleteNull;
        destroy(m_Place);
    }

protected:
    explicit CInstanceHostBase(void* storage) noexcept : m_Place(storage) {}
    ~CInstanceHostBase() { Empty(); }

    template <class T, class... Args>
    T& ConstructIn(Args&&... args)
    {
        VL_ASSERT(IsEmpty(), "ConstructIn", "../include/base/InstanceHost");
        T* obj = ::new (m_Place) T(std::forward<Args>(args)...);
        m_Destroy = &Delete<T>;
        return *obj;
    }

private:
    void* m_Place;
    DestroyFunc m_Destroy = &DeleteNull;
};

// A host with room for objects of up to `Size` bytes and alignment `Align`.
template <std::size_t Size, std::size_t Align = alignof(std::max_align_t)>
class CInstanceHost : public CInstanceHostBase {
public:
    CInstanceHost() noexcept : CInstanceHostBase(m_Storage) {}

    // Builds a T in the (empty) host; when the constructor throws, the host stays empty.
    template <class T, class... Args>
    T& Construct(Args&&... args)
    {
        static_assert(sizeof(T) <= Size && Align % alignof(T) == 0, "host too small for this type");
        return ConstructIn<T>(std::forward<Args>(args)...);
    }

private:
    alignas(Align) unsigned char m_Storage[Size];
};

} // namespace base
