#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/SharedObj.h"
#include "posix/CTimerTaskPool.h"
#include "vl_fieldcast/CSocket.h"

namespace vl_fieldcast {

struct SPipelineContext;

// Sends the switcher a 21-byte time datagram `rate` times a second, as a repeating task on its
// own timer pool handle; the first datagram goes out at once.
class CUdpTimeThread {
public:
    class IControl {
    public:
        // After the first send attempt, whether it succeeded or not.
        virtual void OnFirstPacketSent() = 0;

    protected:
        ~IControl() = default;
    };

    static constexpr std::size_t kDatagramSize = 21;
    static constexpr std::uint32_t kTicksPerSecond = 240000;

    // Throws std::runtime_error "CUdpTimeThread observer" for a null observer and socket errors.
    CUdpTimeThread(const std::string& host, std::uint16_t port, int rate, const SPipelineContext& context,
                   IControl* observer);
    ~CUdpTimeThread();
    CUdpTimeThread(const CUdpTimeThread&) = delete;
    CUdpTimeThread& operator=(const CUdpTimeThread&) = delete;

    // The datagram for session time `ticks` and the instance id `instanceId`.
    static std::array<std::uint8_t, kDatagramSize> BuildDatagram(std::uint64_t ticks, const std::string& instanceId);

    void Send(const std::array<std::uint8_t, kDatagramSize>& datagram);
    std::int64_t GetPeriod100ns() const noexcept { return m_Period; }

private:
    static void Tick(void* self);
    void RunTick();
    void OnSendError(const std::string& what, bool socketError, std::int64_t code);
    void ScheduleNext();

    base::CSharedObj<CSocket> m_Socket;
    IControl* m_Observer;
    const SPipelineContext& m_Context;
    bool m_FirstSent = false;
    int m_FailureCount = 0;
    std::int64_t m_Period;
    posix::CTimerTaskPool m_Pool;
};

} // namespace vl_fieldcast
