/*
 * Tests embedded-sound capture on a simulated card. The tests cover how sound packets pair with
 * pictures by stream time, the byte layout of 32- and 16-bit samples, and how queued events and
 * their packets are held, dropped or fail the session. Each test opens a one-mode card with input
 * format detection off and starts it, then delivers simulated frames. It then checks the
 * observer's log, whose entries begin with a letter per kind and carry the time and sample count.
 */
#include "SessionFixture.h"

namespace decklink_test {
namespace {

using Entries = std::vector<std::string>;

// 25 pictures a second with embedded sound, 8 channels of 32 bits: the device time base is
// 1200000 ticks a second, 48000 a picture, 25 a sample.
class AudioSessionTest : public CSessionTest {
protected:
    void OpenAndStart(std::set<BMDAudioSampleType> sampleTypes = {decklink::kAudioSampleType32bit})
    {
        SCardSpec spec = Card("Card", {SmallMode()});
        spec.flagAttributes[decklink::kAttrSupportsInputFormatDetection] = false;
        spec.sampleTypes = std::move(sampleTypes);
        Open(spec);
        Start(0, 0);
    }
};

TEST_F(AudioSessionTest, SoundFollowsTheClockPairingOfItsPicture)
{
    std::vector<uint8_t> first;
    // Only the first packet is copied and checked; later calls return at once.
    observer.onAudio = [&](mmedia::IDataInput& samples, uint32_t count) {
        if (!first.empty())
            return;
        mmedia::IData* copy = samples.GetRetainedData();
        // Each GetRetainedData call must give the same object with its own reference, hence the
        // two Releases below.
        EXPECT_EQ(copy, samples.GetRetainedData());
        // At 32 bytes per sample frame (8 channels of 4 bytes), one picture's 1920 frames take
        // 61440 bytes. That follows from 48000 samples a second / 25 pictures.
        first.assign(copy->GetData(), copy->GetData() + count * 32);
        EXPECT_EQ(0, std::memcmp(first.data(), samples.GetData(), first.size()));
        copy->Release();
        copy->Release();
    };
    OpenAndStart();
    EXPECT_EQ(8u, card->EnabledAudioChannels());
    Deliver(3, WithAudio());
    ASSERT_TRUE(observer.WaitCount('A', 2));
    ASSERT_TRUE(observer.WaitCount('V', 2));
    // Three pictures are delivered but two arrive, at 0 and 48000 ticks, so the first delivered
    // one is not passed on.
    EXPECT_EQ((Entries{"V0", "V48000"}), observer.Of('V'));
    EXPECT_EQ((Entries{"A0:1920", "A48000:1920"}), observer.Of('A'));
    const Entries log = observer.Log();
    // Each picture's event must be logged before its sound packet.
    EXPECT_LT(std::find(log.begin(), log.end(), "E0"), std::find(log.begin(), log.end(), "A0:1920"));
    EXPECT_LT(std::find(log.begin(), log.end(), "E48000"), std::find(log.begin(), log.end(), "A48000:1920"));
    // The packet of the first accepted picture starts at sample 1920; the simulator fills
    // byte i of a packet with (first sample + i) mod 256.
    ASSERT_EQ(1920u * 32, first.size());
    // 1920 mod 256 = 128 in byte 0, and byte 1000 holds (1920 + 1000) mod 256 = 104.
    EXPECT_EQ(uint8_t(1920), first[0]);
    EXPECT_EQ(uint8_t(1920 + 1000), first[1000]);
}

TEST_F(AudioSessionTest, SixteenBitSamplesGiveHalfTheBytes)
{
    size_t seen = 0;
    observer.onAudio = [&](mmedia::IDataInput& samples, uint32_t count) {
        const uint8_t* data = samples.GetData();
        // At 16 bytes per sample frame (8 channels of 2 bytes), 1920 frames end at byte 30719.
        // That byte must hold (1920 + 30719) mod 256 = 127; otherwise `seen` stays 0.
        seen = data[count * 16 - 1] == uint8_t(1920 + count * 16 - 1) ? count * 16 : 0;
    };
    OpenAndStart({decklink::kAudioSampleType16bit});
    mmedia::SAudioFormat format;
    Device()->GetAudioFormat(format);
    EXPECT_EQ(0x02000008u, format.sampleFormat);
    Deliver(2, WithAudio());
    ASSERT_TRUE(observer.WaitCount('A', 1));
    EXPECT_EQ(1920u * 16, seen);
}

TEST_F(AudioSessionTest, APictureWithoutSoundDoesNotMoveTheOrigin)
{
    OpenAndStart();
    Deliver(1, WithAudio());
    Deliver(1);
    SFrameSpec again = WithAudio();
    again.skipFrames = -1; // the same stream time once more, now with sound
    Deliver(1, again);
    Deliver(1, WithAudio());
    ASSERT_TRUE(observer.WaitCount('V', 2));
    // Only two pictures arrive, still 48000 ticks apart, so neither the soundless picture nor the
    // repeated stream time shifted the origin.
    EXPECT_EQ((Entries{"V0", "V48000"}), observer.Of('V'));
}

TEST_F(AudioSessionTest, ALonePacketGoesStraightToTheSoundQueue)
{
    OpenAndStart();
    Deliver(2, WithAudio());
    ASSERT_TRUE(observer.WaitCount('A', 1));
    ASSERT_TRUE(observer.WaitCount('V', 1));
    // A 960-sample packet with no picture comes out on its own at the next picture time, 48000,
    // without a new event.
    Deliver(1, NoPicture(960));
    ASSERT_TRUE(observer.WaitCount('A', 2));
    EXPECT_EQ((Entries{"A0:1920", "A48000:960"}), observer.Of('A'));
    EXPECT_EQ(1u, observer.Count('E'));
}

TEST_F(AudioSessionTest, APacketJoinsTheLastQueuedEvent)
{
    OpenAndStart();
    // Holding events keeps the first one queued, so the later lone packet joins it instead of
    // going out alone.
    observer.Hold('E');
    Deliver(2, WithAudio());
    ASSERT_TRUE(observer.WaitCount('E', 1));
    Deliver(1, NoPicture(960));
    // Nothing reaches the sound callback while the event is held.
    EXPECT_EQ(0u, observer.Count('A'));
    observer.Free('E');
    ASSERT_TRUE(observer.WaitCount('A', 2));
    EXPECT_EQ((Entries{"A0:1920", "A48000:960"}), observer.Of('A'));
}

TEST_F(AudioSessionTest, AFifthEventDropsTheSecondOldestWithItsPackets)
{
    OpenAndStart();
    observer.Hold('E');
    Deliver(2, WithAudio());
    ASSERT_TRUE(observer.WaitCount('E', 1));
    // One event is held, then four more arrive at 48000 to 192000. The queue keeps four and drops
    // the one at 48000 together with its packet.
    Deliver(4, WithAudio());
    observer.Free('E');
    ASSERT_TRUE(observer.WaitCount('A', 4));
    ASSERT_TRUE(observer.WaitCount('V', 4));
    EXPECT_EQ((Entries{"A0:1920", "A96000:1920", "A144000:1920", "A192000:1920"}), observer.Of('A'));
    EXPECT_EQ((Entries{"V0", "V96000", "V144000", "V192000"}), observer.Of('V'));
}

TEST_F(AudioSessionTest, FourSoundOnlyCallbacksAreToleratedTheFifthStops)
{
    OpenAndStart();
    Deliver(2, WithAudio());
    ASSERT_TRUE(observer.WaitCount('V', 1));
    ASSERT_TRUE(observer.WaitCount('A', 1));
    // Four packets in a row with no picture are still passed on. The fifth stops the session, and
    // that stop is the last log entry.
    Deliver(4, NoPicture(960));
    ASSERT_TRUE(observer.WaitCount('A', 5));
    Deliver(1, NoPicture(960));
    ASSERT_TRUE(observer.WaitCount('S', 1));
    Stop();
    EXPECT_EQ(5u, observer.Count('A'));
    EXPECT_EQ("S", observer.Log().back());
}

TEST_F(AudioSessionTest, TheFirstPictureNeedsItsPacket)
{
    OpenAndStart();
    // Without a first packet no picture is accepted, so only the stop appears.
    Deliver(3);
    Stop();
    EXPECT_EQ((Entries{"S"}), observer.Log());
}

TEST_F(AudioSessionTest, AFailingPacketTimeFailsTheSession)
{
    CLogCapture log;
    OpenAndStart();
    // A failing GetPacketTime shows once as a failure entry and once as a level-2 log line.
    Sim().FailCall("IDeckLinkAudioInputPacket::GetPacketTime");
    Deliver(2, WithAudio());
    ASSERT_TRUE(observer.WaitCount('F', 1));
    Stop();
    EXPECT_EQ((Entries{"F"}), observer.Log());
    EXPECT_EQ(1u, log.Count(2, L"IDeckLinkAudioInputPacket::GetPacketTime failed"));
}

} // namespace
} // namespace decklink_test
