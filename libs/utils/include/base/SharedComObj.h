#pragma once

#include <utility>

namespace base {

// Owning handle over an object that counts its own references with AddRef and Release.
template <class T>
class CSharedComObj {
public:
    CSharedComObj() noexcept = default;
    // Takes over a reference that the caller already holds (as returned by a factory call).
    explicit CSharedComObj(T* owned) noexcept : m_pObj(owned) {}
    CSharedComObj(const CSharedComObj& other) noexcept : m_pObj(other.m_pObj) { AddRefObj(); }
    CSharedComObj(CSharedComObj&& other) noexcept : m_pObj(std::exchange(other.m_pObj, nullptr)) {}
    ~CSharedComObj() { ReleaseObj(); }

    CSharedComObj& operator=(CSharedComObj other) noexcept
    {
        std::swap(m_pObj, other.m_pObj);
        return *this;
    }

    // A new handle that adds a reference to an object owned elsewhere.
    static CSharedComObj Share(T* obj) noexcept
    {
        CSharedComObj handle(obj);
        handle.AddRefObj();
        return handle;
    }

    // Releases the held object and returns the slot for an out-parameter that yields a reference.
    T** Receive() noexcept
    {
        Reset();
        return &m_pObj;
    }

    void Reset() noexcept { CSharedComObj().Swap(*this); }
    void Swap(CSharedComObj& other) noexcept { std::swap(m_pObj, other.m_pObj); }

    T* Get() const noexcept { return m_pObj; }
    T* operator->() const noexcept { return m_pObj; }
    explicit operator bool() const noexcept { return m_pObj != nullptr; }

private:
    void AddRefObj() noexcept
    {
        if (m_pObj)
            m_pObj->AddRef();
    }
    void ReleaseObj() noexcept
    {
        if (m_pObj)
            m_pObj->Release();
    }

    T* m_pObj = nullptr;
};

} // namespace base
