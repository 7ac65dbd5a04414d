#pragma once

#include <utility>

namespace base {

// The owning handle shared by CSharedObj and CSharedComObj: one pointer (or none) holding one
// reference, taken and dropped through Counting::Add and Counting::Drop. Self is the handle class
// built on it, so that Share and Swap speak in that class.
template <class Self, class T, class Counting>
class CSharedHandle {
public:
    CSharedHandle() noexcept = default;
    // Takes over a reference that the caller already holds.
    explicit CSharedHandle(T* owned) noexcept : m_pObj(owned) {}
    CSharedHandle(const CSharedHandle& other) noexcept : m_pObj(other.m_pObj) { AddRef(); }
    CSharedHandle(CSharedHandle&& other) noexcept : m_pObj(std::exchange(other.m_pObj, nullptr)) {}
    ~CSharedHandle() { Drop(); }

    CSharedHandle& operator=(CSharedHandle other) noexcept
    {
        std::swap(m_pObj, other.m_pObj);
        return *this;
    }

    // A new handle that adds a reference to an object owned elsewhere.
    static Self Share(T* obj) noexcept
    {
        Self handle(obj);
        handle.AddRef();
        return handle;
    }

    void Reset() noexcept { Self().Swap(static_cast<Self&>(*this)); }
    void Swap(Self& other) noexcept { std::swap(m_pObj, static_cast<CSharedHandle&>(other).m_pObj); }

    T* Get() const noexcept { return m_pObj; }
    T* operator->() const noexcept { return m_pObj; }
    explicit operator bool() const noexcept { return m_pObj != nullptr; }

protected:
    // The slot itself, for an out-parameter that yields a reference.
    T** Slot() noexcept { return &m_pObj; }

private:
    void AddRef() noexcept
    {
        if (m_pObj)
            Counting::Add(m_pObj);
    }
    void Drop() noexcept
    {
        if (m_pObj)
            Counting::Drop(m_pObj);
    }

    T* m_pObj = nullptr;
};

} // namespace base
