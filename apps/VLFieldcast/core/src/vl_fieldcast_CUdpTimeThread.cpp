/*
 * Sends a periodic UDP datagram carrying the current session time to a host and port. The
 * constructor opens a UDP client socket and queues the first Tick on m_Pool. Each tick builds and
 * sends one datagram, reports the first tick to the observer, and queues the next tick m_Period
 * later by the wall clock. Send failures are logged at most once per hundred, and the destructor
 * cancels pending ticks so none runs on a destroyed object.
 */
#include "vl_fieldcast/CUdpTimeThread.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/FmtTxt.h"
#include "posix/Clock.h"
#include "utils/CWLogManager.h"
#include "vl_fieldcast/SPipelineContext.h"

namespace vl_fieldcast {
namespace {

using Fmt = base::CFmtTxt<char>;

template <class T>
void Put(std::uint8_t* out, T value)
{
    // The value is written little-endian, lowest byte first.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
}

// `wall` moved by `delta100ns`.
posix::CTimespec Later(const posix::CTimespec& wall, std::int64_t delta100ns)
{
    // The move is in 100 ns units and carries into seconds: wall {5 s, 900,000,000 ns} plus
    // 2,000,000 (0.2 s) gives nsec 1,100,000,000, so the result is {6 s, 100,000,000 ns}.
    const std::int64_t nsec = wall.tv_nsec + delta100ns % 10000000 * 100;
    return posix::CTimespec(wall.tv_sec + delta100ns / 10000000 + nsec / 1000000000, nsec % 1000000000);
}

} // namespace

CUdpTimeThread::CUdpTimeThread(const std::string& host, std::uint16_t port, int rate, const SPipelineContext& context,
                               IControl* observer)
    : m_Observer(observer), m_Context(context), m_Period(10000000 / (rate > 0 ? rate : 1))
{
    if (!observer) {
        utils::LogText(utils::LogError, "[UDP TIME SERVICE] CUdpTimeThread observer");
        throw std::runtime_error("CUdpTimeThread observer");
    }
    base::LogRecord(Fmt("[UDP TIME SERVICE] target %0%:%1%").Arg(host).Arg(std::to_string(port)), utils::LogInfo);
    m_Socket = base::CSharedObj<CSocket>(CSocket::CreateUdpClient(host, port));
    // The first tick is queued with a zero timespec; every later one is queued by ScheduleNext.
    m_Pool.AddTask(posix::CTimespec(0, 0), &CUdpTimeThread::Tick, this);
}

CUdpTimeThread::~CUdpTimeThread()
{
    utils::LogText(utils::LogInfo, "[UDP TIME SERVICE] Stopped");
    // Pending ticks are cancelled, so no tick can call back into this object once it is destroyed.
    m_Pool.CancelTasks();
}

std::array<std::uint8_t, CUdpTimeThread::kDatagramSize> CUdpTimeThread::BuildDatagram(std::uint64_t ticks,
                                                                                      const std::string& instanceId)
{
    // Byte 0 stays 0. Bytes 1–4 hold kTicksPerSecond and 5–12 the ticks. Bytes 13–16 hold the full
    // id length, while only the first four id bytes are copied, starting at 17.
    std::array<std::uint8_t, kDatagramSize> datagram{};
    Put<std::uint32_t>(&datagram[1], kTicksPerSecond);
    Put<std::uint64_t>(&datagram[5], ticks);
    Put<std::uint32_t>(&datagram[13], static_cast<std::uint32_t>(instanceId.size()));
    std::memcpy(&datagram[17], instanceId.data(), instanceId.size() < 4 ? instanceId.size() : 4);
    return datagram;
}

void CUdpTimeThread::Send(const std::array<std::uint8_t, kDatagramSize>& datagram)
{
    const addrinfo* address = m_Socket->GetAddress();
    std::size_t sent = 0;
    while (sent < datagram.size()) {
        // A partial sendto is continued from where it stopped, and EINTR retries.
        const ssize_t result = ::sendto(m_Socket->GetFd(), datagram.data() + sent, datagram.size() - sent, MSG_NOSIGNAL,
                                        address->ai_addr, address->ai_addrlen);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            throw CSocket::CSocketError("CUdpTimeThread: Send", errno);
        }
        sent += static_cast<std::size_t>(result);
    }
}

void CUdpTimeThread::Tick(void* self) { static_cast<CUdpTimeThread*>(self)->RunTick(); }

void CUdpTimeThread::RunTick()
{
    try {
        const auto now = static_cast<std::uint64_t>(posix::HostTime100ns());
        Send(BuildDatagram(SessionTime(m_Context, now), m_Context.sessionText));
    } catch (const CSocket::CSocketError& error) {
        OnSendError(error.what(), true, error.GetCode());
    } catch (const std::exception& error) {
        OnSendError(error.what(), false, 0);
    }
    // The observer is told once, after the first tick, whether or not that tick's send succeeded.
    if (!m_FirstSent) {
        m_FirstSent = true;
        m_Observer->OnFirstPacketSent();
    }
    // Each tick queues the next, so ticks are spaced m_Period after the end of the previous one,
    // not on a fixed grid.
    ScheduleNext();
}

void CUdpTimeThread::OnSendError(const std::string& what, bool socketError, std::int64_t code)
{
    // Failures are counted and only every hundredth is logged: starting from 0, the first is
    // logged, the count is reset to 1, and the next 99 only increment it until it reaches 100 and
    // logs again.
    if (m_FailureCount % 100 != 0) {
        ++m_FailureCount;
        return;
    }
    if (socketError)
        base::LogRecord(Fmt("[CUdpTimeThread] send error  with code %0% (skip %1% messages)")
                            .Arg(std::to_string(code))
                            .Arg(std::to_string(m_FailureCount)),
                        utils::LogInfo);
    else
        base::LogRecord(
            Fmt("[CUdpTimeThread] send error %0%  (skip %1% messages) ").Arg(what).Arg(std::to_string(m_FailureCount)),
            utils::LogInfo);
    m_FailureCount = 1;
}

void CUdpTimeThread::ScheduleNext()
{
    try {
        // The next deadline is the current wall clock moved by m_Period.
        m_Pool.AddTask(Later(GetWallClock(), m_Period), &CUdpTimeThread::Tick, this);
    } catch (const std::exception&) {
        // The pool is cancelling: the sender is being destroyed.
    }
}

} // namespace vl_fieldcast
