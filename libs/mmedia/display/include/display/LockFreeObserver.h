#pragma once

#include <base/NoCopy.h>
#include <utils/CMutex.h>
#include <utils/CWaitableCondition.h>

namespace utils {

// An observer pointer that one thread calls through while others replace it: after Set or
// Reset returns, no call through the former pointer runs. One calling thread only.
template <class T>
class LockFreeObserver : private base::CNoCopy {
public:
    ~LockFreeObserver() { Reset(); }

    void Set(T* observer)
    {
        {
            CAutoLock<CMutex> lock(m_Mutex);
            m_Observer = observer;
        }
        m_Idle.Wait();
    }
    void Reset() { Set(nullptr); }

    // One call: the pointer as it reads now, possibly null, kept for the scope.
    class LockFreeObserverCall : private base::CNoCopy {
    public:
        explicit LockFreeObserverCall(LockFreeObserver& holder) : m_Holder(holder)
        {
            CAutoLock<CMutex> lock(holder.m_Mutex);
            holder.m_Idle.SetFalse();
            m_Observer = holder.m_Observer;
        }
        ~LockFreeObserverCall() { m_Holder.m_Idle.SetTrue(); }
        T* Get() const { return m_Observer; }

    private:
        LockFreeObserver& m_Holder;
        T* m_Observer;
    };

private:
    T* m_Observer = nullptr;
    CWaitableCondition m_Idle{true}; // set while no call runs
    CMutex m_Mutex;
};

} // namespace utils
