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
    explicit CSharedHandle(T* owned) noexcept : m_Obj(owned) {}
    CSharedHandle(const CSharedHandle& other) noexcept : m_Obj(other.m_Obj) { AddRef(); }
    CSharedHandle(CSharedHandle&& other) noexcept : m_Obj(std::exchange(other.m_Obj, nullptr)) {}
    ~CSharedHandle() { Drop(); }

    CSharedHandle& operator=(CSharedHandle other) noexcept
    {
        std::swap(m_Obj, other.m_Obj);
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
    void Swap(Self& other) noexcept { std::swap(m_Obj, static_cast<CSharedHandle&>(other).m_Obj); }

    T* Get() const noexcept { return m_Obj; }
    T* operator->() const noexcept { return m_Obj; }
    explicit operator bool() const noexcept { return m_Obj != nullptr; }

protected:
    // The slot itself, for an out-parameter that yields a reference.
    T** Slot() noexcept { return &m_Obj; }

private:
    void AddRef() noexcept
    {
        if (m_Obj)
            Counting::Add(m_Obj);
    }
    void Drop() noexcept
    {
        if (m_Obj)
            Counting::Drop(m_Obj);
    }

    T* m_Obj = nullptr;
};

} // namespace base
