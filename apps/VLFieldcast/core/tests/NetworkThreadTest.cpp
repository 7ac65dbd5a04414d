/*
 * Checks CNetworkThread's packet format and sending behaviour from the receiving end. The header
 * tests call CTcpRequest::BuildPacket directly and decode the bytes with ReadLe and ReadHeader.
 * The fixture tests start a CNetworkThread against a loopback listener. Packets accepts that
 * connection on first use and splits the stream back into header-plus-payload packets. CObserver
 * counts the thread's callbacks so assertions can check them directly or poll them with WaitFor.
 * SetUp must have run OnStart before any frame is sent, and TearDown destroys the sender before it
 * closes the sockets.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "LoopbackHelpers.h"
#include "media/MediaEncodedAudio.h"
#include "media/MediaEncodedVideo.h"
#include "vl_fieldcast/CNetworkThread.h"
#include "vl_fieldcast/CTcpRequest.h"
#include "vl_fieldcast/NetworkFrames.h"
#include "vl_fieldcast/SPipelineContext.h"

using namespace vl_fieldcast;

namespace {

// Reads `width` bytes starting at `offset` as a little-endian integer; at width 8, the bytes
// 8,7,6,5,4,3,2,1 give 0x0102030405060708.
std::uint64_t ReadLe(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
    return value;
}

struct SHeader {
    std::uint64_t size, type, codec, timestamp, value, sequence, textLength;
    std::string text;
};

SHeader ReadHeader(const std::vector<std::uint8_t>& bytes)
{
    // Field offsets and widths are size 0/4, type 4/2, codec 6/2, timestamp 8/8, value 16/2,
    // sequence 18/8 and text length 26/4; the text starts at offset 30.
    SHeader header{ReadLe(bytes, 0, 4),  ReadLe(bytes, 4, 2),  ReadLe(bytes, 6, 2),  ReadLe(bytes, 8, 8),
                   ReadLe(bytes, 16, 2), ReadLe(bytes, 18, 8), ReadLe(bytes, 26, 4), {}};
    // With the 98-byte text cap, the text ends at most at 30 + 98 = 128, the end of the header, so
    // it never reaches into the payload.
    header.text.assign(bytes.begin() + 30, bytes.begin() + 30 + static_cast<long>(header.textLength));
    return header;
}

class CObserver : public CNetworkThread::IControl {
public:
    void OnNetworkThreadError() override { ++errors; }
    void OnFrameSent(const base::CSharedObj<MediaFrame>&, int) override {}
    // Stream 0 counts as video; any other stream number counts as audio.
    void OnBytesSent(std::uint64_t count, int stream) override { (stream == 0 ? videoBytes : audioBytes) += count; }
    void OnStopStream() override { ++stops; }
    void OnServicePacketSent() override { ++services; }

    // Atomics, because WaitFor polls these counters while the sender may still be updating them.
    std::atomic<int> errors{0}, stops{0}, services{0};
    std::atomic<std::uint64_t> videoBytes{0}, audioBytes{0};
};

// Key frames are filled with 0xAA and delta frames with 0x55, and only key frames get KEY_FRAME,
// so each packet's kind shows in its payload.
base::CSharedObj<MediaFrame> Video(std::int64_t timestamp, bool key, std::size_t size = 10)
{
    const std::vector<std::uint8_t> payload(size, key ? 0xAA : 0x55);
    return base::CSharedObj<MediaFrame>(
        new MediaEncodedVideoGeneric(timestamp, 1, size, payload.data(), key ? MediaEncodedVideo::KEY_FRAME : 0, 0));
}

// A sender connected to a loopback listener whose accepted side the test reads.
class NetworkThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Restores SIGPIPE's default, which ends the process on a write to a closed socket, so the
        // vanished-peer test can show that sends raise no signal.
        signal(SIGPIPE, SIG_DFL);
        // The listener and its chosen port must exist before the sender is built with m_Port.
        m_Listener = loopback::Listen(m_Port);
        // Set before OnStart; every packet header in the fixture tests carries this as its text.
        m_Context.sessionText = "instance-id";
        m_Sender = std::make_unique<CNetworkThread>("127.0.0.1", m_Port, &m_Observer);
        m_Sender->OnStart(&m_Context);
    }
    void TearDown() override
    {
        // The sender is destroyed first, while the sockets it talks to are still open.
        m_Sender.reset();
        if (m_Peer != -1)
            close(m_Peer);
        close(m_Listener);
    }

    // The packets that arrived so far, split by their headers.
    std::vector<std::vector<std::uint8_t>> Packets(std::size_t count)
    {
        // Accepts on the first call only; later calls keep reading the same connection.
        if (m_Peer == -1)
            m_Peer = accept(m_Listener, nullptr, nullptr);
        std::vector<std::vector<std::uint8_t>> packets;
        while (packets.size() < count) {
            // Reading exactly the header size and then exactly the payload size keeps each read
            // inside one packet. A short head after the 2 s wait ends the loop, so the caller's
            // size check fails instead of hanging.
            const std::string head = loopback::Receive(m_Peer, 2000, kPacketHeaderSize);
            if (head.size() != kPacketHeaderSize)
                break;
            std::vector<std::uint8_t> packet(head.begin(), head.end());
            const std::uint64_t size = ReadLe(packet, 0, 4);
            const std::string payload = size ? loopback::Receive(m_Peer, 2000, size) : std::string();
            packet.insert(packet.end(), payload.begin(), payload.end());
            packets.push_back(packet);
        }
        return packets;
    }

    std::uint16_t m_Port = 0;
    int m_Listener = -1;
    int m_Peer = -1;
    SPipelineContext m_Context;
    CObserver m_Observer;
    std::unique_ptr<CNetworkThread> m_Sender;
};

} // namespace

TEST(PacketHeader, GoldenBytes)
{
    const std::uint8_t payload[3] = {1, 2, 3};
    // The expected bytes below map the arguments to type, payload size, payload, value 1, text
    // "ab", timestamp and sequence 9, with codec 6 for video, zero padding after the text and the
    // 3 payload bytes at offset 128.
    const auto packet = CTcpRequest::BuildPacket(PacketVideo, 3, payload, 1, "ab", 0x0102030405060708ull, 9);
    std::vector<std::uint8_t> expected(131, 0);
    const std::uint8_t head[] = {3, 0, 0, 0, 1, 0, 6, 0, 8, 7, 6, 5, 4, 3, 2,   1,
                                 1, 0, 9, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'};
    std::memcpy(expected.data(), head, sizeof(head));
    std::memcpy(expected.data() + 128, payload, 3);
    EXPECT_EQ(packet, expected);
}

TEST(PacketHeader, TypesAndInstanceIds)
{
    struct SType {
        int type;
        std::uint64_t codec;
    };
    // Video and AVCC carry codec 6, audio carries 5, and stop and service carry 0.
    const SType types[] = {{PacketVideo, 6}, {PacketAudio, 5}, {PacketAvcc, 6}, {PacketStop, 0}, {PacketService, 0}};
    for (const auto& type : types) {
        // The lengths bracket the 98-byte cap: 98 fills the header exactly (30 + 98 = 128), 99 and
        // 300 are cut to 98, and 0 leaves every byte from offset 30 on zero.
        for (std::size_t idLength : {0u, 36u, 98u, 99u, 300u}) {
            const std::string id(idLength, 'x');
            const auto packet = CTcpRequest::BuildPacket(type.type, 0, nullptr, 1024, id, 77, 5);
            ASSERT_EQ(packet.size(), kPacketHeaderSize);
            const SHeader header = ReadHeader(packet);
            EXPECT_EQ(header.type, static_cast<std::uint64_t>(type.type));
            EXPECT_EQ(header.codec, type.codec);
            EXPECT_EQ(header.timestamp, 77u);
            EXPECT_EQ(header.value, 1024u);
            EXPECT_EQ(header.textLength, std::min<std::size_t>(idLength, 98));
            EXPECT_EQ(header.text, id.substr(0, 98));
            for (std::size_t i = 30 + header.textLength; i < kPacketHeaderSize; ++i)
                ASSERT_EQ(packet[i], 0) << "offset " << i;
        }
    }
}

TEST_F(NetworkThreadTest, PacketsOnTheWireWithSequenceNumbers)
{
    const std::uint8_t record[] = {1, 0x42, 0, 0x1e};
    MediaThread thread(m_Sender.get(), &m_Context, 0, 1);
    thread.PushFrame(0, base::CSharedObj<MediaFrame>(new AVCCMediaFrame(4, record, 0)), MediaThread::kNoLimit);
    thread.PushFrame(0, Video(100, true), MediaThread::kNoLimit);
    thread.PushFrame(0, Video(200, false), MediaThread::kNoLimit);
    const std::uint8_t aac[6] = {};
    thread.PushFrame(0, base::CSharedObj<MediaFrame>(new MediaEncodedAudioGeneric(300, 70000, 6, aac, 0)),
                     MediaThread::kNoLimit);
    thread.PushFrame(0, base::CSharedObj<MediaFrame>(new SystemServiceNetworkFrame(0, 1)), MediaThread::kNoLimit);
    // This plain frame produces no packet, which is why seven pushes yield six packets.
    thread.PushFrame(0, base::CSharedObj<MediaFrame>(new MediaFrame(5, 5)), MediaThread::kNoLimit);
    thread.PushFrame(0, base::CSharedObj<MediaFrame>(new SystemStopNetworkFrame()), MediaThread::kNoLimit);
    const auto packets = Packets(6);
    ASSERT_EQ(packets.size(), 6u);
    const struct {
        std::uint64_t type, size, timestamp, value, sequence;
    } expected[] = {{3, 4, 0, 0, 0}, {1, 10, 100, 1, 0}, {1, 10, 200, 0, 1}, {2, 6, 300, 70000 & 0xffff, 0},
                    {5, 0, 0, 1, 0}, {4, 0, 0, 0, 0}};
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const SHeader header = ReadHeader(packets[i]);
        EXPECT_EQ(header.type, expected[i].type) << i;
        EXPECT_EQ(header.size, expected[i].size) << i;
        EXPECT_EQ(header.timestamp, expected[i].timestamp) << i;
        EXPECT_EQ(header.value, expected[i].value) << i;
        EXPECT_EQ(header.sequence, expected[i].sequence) << i;
        EXPECT_EQ(header.text, "instance-id") << i;
    }
    EXPECT_EQ(std::vector<std::uint8_t>(packets[0].begin() + 128, packets[0].end()),
              std::vector<std::uint8_t>(record, record + 4));
    // The stop callback fires last, so once it has, the byte counts are final: video is 20, from
    // the two 10-byte frames, with the 4-byte AVCC record not counted, and audio is 6.
    ASSERT_TRUE(loopback::WaitFor([this] { return m_Observer.stops == 1; }));
    EXPECT_EQ(m_Observer.videoBytes, 20u);
    EXPECT_EQ(m_Observer.audioBytes, 6u);
    EXPECT_EQ(m_Observer.services, 1);
    EXPECT_EQ(m_Observer.errors, 0);
}

TEST_F(NetworkThreadTest, DropRuleShedsUntilAKeyFrame)
{
    struct SStep {
        std::uint64_t queued;
        bool key;
        bool sent;
    };
    // Traced: a delta at queue 50 starts shedding, later deltas stay dropped even at queue 0 or
    // 10, and a key at 60 is still dropped. Only a key below 50 (here 49) ends the shedding, so
    // stamps 0, 1, 6 and 7 go out.
    const SStep steps[] = {
        {0, true, true},    {49, false, true}, {50, false, false}, {0, false, false},
        {10, false, false}, {60, true, false}, {49, true, true},   {0, false, true},
    };
    std::uint32_t skipped = 0;
    std::vector<std::int64_t> sentStamps;
    for (std::size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        auto frame = Video(static_cast<std::int64_t>(i), steps[i].key);
        m_Sender->SendVideo(dynamic_cast<MediaEncodedVideo&>(*frame), steps[i].queued);
        if (steps[i].sent)
            sentStamps.push_back(static_cast<std::int64_t>(i));
        else
            ++skipped;
        // The queue length passed in is recorded on every call, dropped frames included.
        EXPECT_EQ(m_Context.videoSenderQueueLength, steps[i].queued) << i;
    }
    EXPECT_EQ(m_Context.skippedVideoFrames, skipped);
    const auto packets = Packets(sentStamps.size());
    ASSERT_EQ(packets.size(), sentStamps.size());
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(ReadHeader(packets[i]).timestamp, static_cast<std::uint64_t>(sentStamps[i]));
        // Sequence numbers advance only for frames actually sent, so the four packets carry 0 to
        // 3.
        EXPECT_EQ(ReadHeader(packets[i]).sequence, i);
    }
}

TEST_F(NetworkThreadTest, AVanishedPeerSetsTheErrorWithoutSignal)
{
    auto first = Video(1, true);
    m_Sender->SendVideo(dynamic_cast<MediaEncodedVideo&>(*first), 0);
    // Reading the first packet makes sure the connection was accepted before its peer is closed.
    ASSERT_EQ(Packets(1).size(), 1u);
    close(m_Peer);
    m_Peer = -1;
    close(m_Listener);
    m_Listener = loopback::Listen(m_Port); // keeps TearDown simple
    // Sends fail once the reset has arrived.
    EXPECT_TRUE(loopback::WaitFor([this] {
        // Large frames make a send hit the reset soon, where small ones could still fit in the
        // socket buffer.
        auto frame = Video(2, true, 100000);
        m_Sender->SendVideo(dynamic_cast<MediaEncodedVideo&>(*frame), 0);
        return m_Observer.errors > 0;
    }));
    EXPECT_EQ(m_Observer.errors, 1);
    auto later = Video(3, true);
    // After the failure, video sends add no further error but still record the queue length.
    m_Sender->SendVideo(dynamic_cast<MediaEncodedVideo&>(*later), 7);
    EXPECT_EQ(m_Observer.errors, 1);
    EXPECT_EQ(m_Context.videoSenderQueueLength, 7u);
    // A service packet after the failure counts a second error and fires no service callback,
    // while the stop packet below still reports a stop.
    m_Sender->SendServicePacket(SystemServiceNetworkFrame(0, 0));
    EXPECT_EQ(m_Observer.errors, 2);
    EXPECT_EQ(m_Observer.services, 0);
    m_Sender->SendStopPacket(SystemStopNetworkFrame());
    EXPECT_EQ(m_Observer.stops, 1);
    EXPECT_EQ(m_Observer.errors, 2);
}

TEST(NetworkThread, NullObserverIsRefused)
{
    try {
        CNetworkThread sender("127.0.0.1", 9, nullptr);
        // Reached only if the constructor did not throw.
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "CNetworkThread observer");
    }
}
