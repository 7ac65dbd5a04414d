/*
 * Tests CUdpTimeThread, which sends the session time to a UDP peer at a fixed rate. The first
 * tests build single datagrams and check SessionTime, which turns host time in 100 ns units into
 * ticks at 240000 per second. The thread tests bind a loopback UDP socket and gather datagrams
 * with Collect. Collect stamps each datagram with its arrival host time, so SessionTime can
 * compare when a datagram was built with when it arrived. Observers count OnFirstPacketSent, and
 * CLogCapture checks how often send failures are logged.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "LogCapture.h"
#include "LoopbackHelpers.h"
#include "posix/Clock.h"
#include "posix/ClockTesting.h"
#include "vl_fieldcast/CUdpTimeThread.h"
#include "vl_fieldcast/SPipelineContext.h"

using vl_fieldcast::CUdpTimeThread;

namespace {

// Assembles `width` bytes, lowest first; for example {0x02, 0, 0, 0} with width 4 gives 2.
std::uint64_t ReadLe(const std::uint8_t* bytes, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

// The count is atomic because the sender thread bumps it while the test reads it.
class CFirstSent : public CUdpTimeThread::IControl {
public:
    void OnFirstPacketSent() override { ++count; }
    std::atomic<int> count{0};
};

struct SDatagram {
    // Session ticks read from eight bytes at offset 5 of the datagram.
    std::uint64_t ticks;
    std::uint64_t arrival; // host time, 100-ns units
};

// Datagrams received on `fd` during `ms` milliseconds; runs `midway` halfway through.
std::vector<SDatagram> Collect(int fd, int ms, const std::function<void()>& midway = {})
{
    std::vector<SDatagram> received;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(ms);
    // With no midway action there is nothing to run, so it counts as already done.
    bool midwayDone = !midway;
    for (auto now = start; now < end; now = std::chrono::steady_clock::now()) {
        // The midway action runs once, on the first pass after half of `ms` has gone by.
        if (!midwayDone && now > start + std::chrono::milliseconds(ms / 2)) {
            midway();
            midwayDone = true;
        }
        pollfd waiter{fd, POLLIN, 0};
        // The 50 ms poll keeps the loop checking the deadline and the midway point even when
        // nothing arrives.
        if (poll(&waiter, 1, 50) != 1)
            continue;
        std::uint8_t bytes[64];
        // Only datagrams of exactly kDatagramSize are kept; any other length is ignored.
        if (recv(fd, bytes, sizeof(bytes), 0) == CUdpTimeThread::kDatagramSize)
            received.push_back({ReadLe(bytes + 5, 8), static_cast<std::uint64_t>(posix::HostTime100ns())});
    }
    return received;
}

} // namespace

TEST(UdpTimeDatagram, Bytes)
{
    // The whole 21-byte datagram is compared byte for byte; the 36-character id shows up in the
    // length field, and only its first bytes are carried.
    const auto datagram = CUdpTimeThread::BuildDatagram(240000, std::string(36, 'q'));
    const std::uint8_t expected[21] = {0, 0x80, 0xa9, 0x03, 0, 0x80, 0xa9, 0x03, 0,   0,  0,
                                       0, 0,    36,   0,    0, 0,    'q',  'q',  'q', 'q'};
    EXPECT_EQ(std::vector<std::uint8_t>(datagram.begin(), datagram.end()),
              std::vector<std::uint8_t>(expected, expected + 21));
    const auto shortId = CUdpTimeThread::BuildDatagram(1, "ab");
    // The id length sits in four bytes at offset 13 and the id starts at 17, so a two-character id
    // leaves bytes 19 and 20 zero.
    EXPECT_EQ(ReadLe(&shortId[13], 4), 2u);
    EXPECT_EQ(shortId[17], 'a');
    EXPECT_EQ(shortId[18], 'b');
    EXPECT_EQ(shortId[19], 0);
    EXPECT_EQ(shortId[20], 0);
}

TEST(UdpTimeDatagram, SessionTimeInTicks)
{
    vl_fieldcast::SPipelineContext context;
    context.sessionStart = 5000000000;
    EXPECT_EQ(vl_fieldcast::SessionTime(context, 5000000000), 0u);
    // 10000000 units of 100 ns is one second, which is 240000 ticks.
    EXPECT_EQ(vl_fieldcast::SessionTime(context, 5010000000), 240000u);
    EXPECT_EQ(vl_fieldcast::SessionTime(context, 5000000041), 0u); // 41 x 100 ns is below one tick
    // One tick is 10^7 / 240000, about 41.67 units, so 42 units crosses into tick 1.
    EXPECT_EQ(vl_fieldcast::SessionTime(context, 5000000042), 1u);
}

TEST(UdpTimeThread, SendsAtItsRateAndIgnoresWallClockSteps)
{
    std::uint16_t port = 0;
    const int fd = loopback::BindUdp(port);
    vl_fieldcast::SPipelineContext context;
    context.sessionText = "abcdef";
    context.sessionStart = static_cast<std::uint64_t>(posix::HostTime100ns());
    CFirstSent observer;
    std::vector<SDatagram> datagrams;
    {
        // A rate of 35 per second gives a period of 10^7 / 35 = 285714 units of 100 ns.
        CUdpTimeThread sender("127.0.0.1", port, 35, context, &observer);
        EXPECT_EQ(sender.GetPeriod100ns(), 285714);
        // The wall clock jumps an hour ahead halfway through: the schedule and the times go on.
        datagrams = Collect(fd, 2000, [] { clock_testing::SetWallClockStep(3600); });
        // The clock step is reset before the sender is destroyed, so later tests see the normal
        // wall clock.
        clock_testing::SetWallClockStep(0);
    }
    close(fd);
    // The first-packet callback fires once for the whole run.
    EXPECT_EQ(observer.count, 1);
    // Two seconds at 35 per second is about 70 datagrams; the 40 to 75 bounds allow for scheduling
    // slack.
    ASSERT_GE(datagrams.size(), 40u);
    EXPECT_LE(datagrams.size(), 75u);
    // The first one leaves at once; each carries the session time at which it was built.
    EXPECT_LT(datagrams.front().ticks, 240000u);
    for (std::size_t i = 1; i < datagrams.size(); ++i) {
        const std::uint64_t step = datagrams[i].ticks - datagrams[i - 1].ticks;
        // Each tick is due one period (6857 ticks) after the previous one ran; missed time is not caught up.
        EXPECT_GE(step, 6857u * 9 / 10) << i;
        // A step under half a second shows the hour-long wall-clock jump (864000000 ticks) never
        // reached the ticks.
        EXPECT_LT(step, 240000u / 2) << i;
    }
    for (const auto& datagram : datagrams) {
        const std::uint64_t received = vl_fieldcast::SessionTime(context, datagram.arrival);
        // Each datagram carries a time no later than its arrival, and it must arrive within a
        // quarter second.
        EXPECT_LE(datagram.ticks, received);
        EXPECT_LT(received - datagram.ticks, 240000u / 4);
    }
}

TEST(UdpTimeThread, FailuresAreLoggedAtTheFirstAndEveryHundredth)
{
    CLogCapture log;
    vl_fieldcast::SPipelineContext context;
    CFirstSent observer;
    {
        // Port 0 cannot be sent to: every datagram fails.
        CUdpTimeThread sender("127.0.0.1", 0, 2000, context, &observer);
        // This waits until two failure records have been logged.
        EXPECT_TRUE(loopback::WaitFor([&] { return log.Matching(L"send error").size() >= 2; }, 10000));
    }
    // The first-packet callback still fires exactly once, although every send fails.
    EXPECT_EQ(observer.count, 1);
    const auto errors = log.Matching(L"send error");
    ASSERT_GE(errors.size(), 2u);
    // The first failure reports 0 skipped messages and the next reports 100, so only every
    // hundredth failure after the first is logged.
    EXPECT_NE(errors[0].find(L"(skip 0 messages)"), std::wstring::npos)
        << std::string(errors[0].begin(), errors[0].end());
    EXPECT_NE(errors[1].find(L"(skip 100 messages)"), std::wstring::npos);
}

TEST(UdpTimeThread, NullObserverIsRefused)
{
    vl_fieldcast::SPipelineContext context;
    // A null observer makes the constructor throw std::runtime_error.
    EXPECT_THROW(CUdpTimeThread("127.0.0.1", 9, 35, context, nullptr), std::runtime_error);
}
