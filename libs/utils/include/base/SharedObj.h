#pragma once

#include <type_traits>
#include <utility>

#include "utils/CRetainableBase.h"

namespace base {

// Owning handle over a reference-counted object, or empty.
template <class T>
class CSharedObj {
public:
    CSharedObj() noexcept = default;
    // Takes over the creator's reference of a newly made object.
    explicit CSharedObj(T* created) noexcept : m_pObj(created) {}
    CSharedObj(const CSharedObj& other) noexcept : m_pObj(other.m_pObj) { RetainObj(); }
    CSharedObj(CSharedObj&& other) noexcept : m_pObj(std::exchange(other.m_pObj, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible<U*, T*>::value>>
    CSharedObj(const CSharedObj<U>& other) noexcept : m_pObj(other.Get())
    {
        RetainObj();
    }
    ~CSharedObj() { ReleaseObj(); }

    CSharedObj& operator=(CSharedObj other) noexcept
    {
        std::swap(m_pObj, other.m_pObj);
        return *this;
    }

    // A new handle that adds a reference to an object already owned elsewhere.
    static CSharedObj Share(T* obj) noexcept
    {
        CSharedObj handle(obj);
        handle.RetainObj();
        return handle;
    }

    // A handle to U when the object is one, with its own reference; empty otherwise.
    template <class U>
    CSharedObj<U> DynamicCast() const noexcept
    {
        return CSharedObj<U>::Share(dynamic_cast<U*>(m_pObj));
    }

    void Reset() noexcept { CSharedObj().Swap(*this); }
    void Swap(CSharedObj& other) noexcept { std::swap(m_pObj, other.m_pObj); }

    T* Get() const noexcept { return m_pObj; }
    T* operator->() const noexcept { return m_pObj; }
    T& operator*() const noexcept { return *m_pObj; }
    explicit operator bool() const noexcept { return m_pObj != nullptr; }

private:
    void RetainObj() noexcept
    {
        if (m_pObj)
            static_cast<utils::CRetainableBase*>(m_pObj)->Retain();
    }
    void ReleaseObj() noexcept
    {
        if (m_pObj)
            static_cast<utils::CRetainableBase*>(m_pObj)->Release();
    }

    T* m_pObj = nullptr;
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
