/*
 * Runs a capture session on a simulated card through the CSessionTest fixture and checks the log
 * its observer keeps. Each log entry is a letter followed by a stream time or a set of media
 * types: V for pictures, E for clock pairings, D for detected types, S for stop and F for failure.
 * Each test opens a card spec, starts the session, feeds pictures with Deliver and waits on
 * observer counts before it reads the log, because reports arrive on other threads. Hold and Free
 * block and release one kind of report, which lets a test fill the session's queues and see which
 * entries are dropped.
 */
#include "SessionFixture.h"

#include <algorithm>
#include <thread>

namespace decklink_test {
namespace {

using Entries = std::vector<std::string>;

// Builds a card named "Card" with one SmallMode by default; FormatDetectionTest passes two modes.
SCardSpec SmallCard(std::vector<SDisplayModeSpec> modes = {SmallMode()}) { return Card("Card", std::move(modes)); }

// A missing entry maps to log.size(), so an ordering check treats it as coming after every entry
// that is present.
size_t IndexOf(const Entries& log, const std::string& entry)
{
    return size_t(std::find(log.begin(), log.end(), entry) - log.begin());
}

class CaptureSessionTest : public CSessionTest {};

// Four pictures are delivered and three are reported, so the last one delivered is still waiting
// when the check runs; stream times step by 1000 per picture.
TEST_F(CaptureSessionTest, TheSecondWellTimedPictureStartsTheClock)
{
    Open(SmallCard());
    Start();
    Deliver(4);
    ASSERT_TRUE(observer.WaitCount('V', 3));
    EXPECT_EQ((Entries{"V0", "V1000", "V2000"}), observer.Of('V'));
    EXPECT_EQ((Entries{"E0", "E1000", "E2000"}), observer.Of('E'));
    const Entries log = observer.Log();
    // The detected signal is reported first, and each picture's clock pairing before the picture.
    EXPECT_EQ("D{0}", log.front());
    for (const char* time : {"0", "1000", "2000"})
        EXPECT_LT(IndexOf(log, std::string("E") + time), IndexOf(log, std::string("V") + time));
    // Host times must rise with stream time and start above zero.
    const auto hosts = observer.HostTimes();
    EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
    EXPECT_GT(hosts.front(), 0);
}

TEST_F(CaptureSessionTest, WithoutDetectionNoSignalReportPrecedesTheEvents)
{
    SCardSpec spec = SmallCard();
    // With format detection switched off, no D entry is made, so the log holds only the first
    // clock pairing and its picture.
    spec.flagAttributes[decklink::kAttrSupportsInputFormatDetection] = false;
    Open(spec);
    Start();
    Deliver(2);
    ASSERT_TRUE(observer.WaitCount('V', 1));
    EXPECT_EQ((Entries{"E0", "V0"}), observer.Log());
}

// Three pictures give V0 and V1000, and the third is still pending when the gap arrives.
TEST_F(CaptureSessionTest, AGapInStreamTimeStopsAfterTheQueuedReports)
{
    Open(SmallCard());
    Start();
    Deliver(3);
    ASSERT_TRUE(observer.WaitCount('V', 2));
    SFrameSpec gap;
    // The next picture's stream time jumps one frame past the expected one.
    gap.skipFrames = 1;
    Deliver(1, gap);
    Deliver(2);
    // After the stop only the two earlier reports remain, and S is the last entry; the two later
    // pictures add nothing.
    ASSERT_TRUE(observer.WaitCount('S', 1));
    Stop();
    const Entries log = observer.Log();
    EXPECT_EQ("S", log.back());
    EXPECT_EQ(1u, observer.Count('S'));
    EXPECT_EQ((Entries{"V0", "V1000"}), observer.Of('V'));
}

// The name becomes the suffix of the test name through the generator lambda at the instantiation.
struct SStopCase {
    const char* name;
    SFrameSpec frame;
};

class StopConditionTest : public CSessionTest, public ::testing::WithParamInterface<SStopCase> {};

// One good picture is reported, then the bad frame ends the session with a single S and no F, so
// these conditions count as a stop and not a failure. The pictures delivered afterwards are
// ignored.
TEST_P(StopConditionTest, UnusablePicturesStopTheSession)
{
    Open(SmallCard());
    Start();
    Deliver(2);
    ASSERT_TRUE(observer.WaitCount('V', 1));
    Deliver(1, GetParam().frame);
    ASSERT_TRUE(observer.WaitCount('S', 1));
    Deliver(2);
    Stop();
    EXPECT_EQ((Entries{"V0"}), observer.Of('V'));
    EXPECT_EQ(1u, observer.Count('S'));
    EXPECT_EQ(0u, observer.Count('F'));
}

SFrameSpec NoSignal()
{
    SFrameSpec frame;
    frame.noSignal = true;
    return frame;
}

SFrameSpec NullBytes()
{
    SFrameSpec frame;
    frame.nullBytes = true;
    return frame;
}

// The lambda turns each case name into the suffix of the test name, for example .../NoSignal.
INSTANTIATE_TEST_SUITE_P(Conditions, StopConditionTest,
                         ::testing::Values(SStopCase{"NoSignal", NoSignal()}, SStopCase{"NullBytes", NullBytes()}),
                         [](const auto& info) { return std::string(info.param.name); });

// The good picture at the third Deliver resets the count of missing pictures. The four after it
// are tolerated, and the single one at the end makes five in a row, which stops the session.
TEST_F(CaptureSessionTest, FourMissingPicturesAreToleratedTheFifthStops)
{
    Open(SmallCard());
    Start();
    Deliver(2);
    Deliver(4, NoPicture());
    Deliver(1);
    Deliver(4, NoPicture());
    ASSERT_TRUE(observer.WaitCount('V', 2));
    EXPECT_EQ(0u, observer.Count('S'));
    Deliver(1, NoPicture());
    ASSERT_TRUE(observer.WaitCount('S', 1));
    EXPECT_EQ((Entries{"V0", "V1000"}), observer.Of('V'));
}

// Holding E makes the observer block inside the first pairing, E0, while more events queue behind
// it.
TEST_F(CaptureSessionTest, AFifthEventDropsTheSecondOldest)
{
    Open(SmallCard());
    observer.Hold('E');
    Start();
    Deliver(2);
    ASSERT_TRUE(observer.WaitCount('E', 1));
    // Counting E0, which is held, E4000 is the fifth event, so E1000 and its picture are dropped.
    // That leaves E0, E2000, E3000 and E4000.
    Deliver(4);
    observer.Free('E');
    ASSERT_TRUE(observer.WaitCount('V', 4));
    EXPECT_EQ((Entries{"E0", "E2000", "E3000", "E4000"}), observer.Of('E'));
    EXPECT_EQ((Entries{"V0", "V2000", "V3000", "V4000"}), observer.Of('V'));
}

// Without the allocator: with it, the card runs out of lent buffers first (see the pool's tests).
TEST_F(CaptureSessionTest, ANinthPictureDropsTheSecondOldest)
{
    // The false argument opens the card without the allocator.
    Open(SmallCard(), false);
    observer.Hold('V');
    Start();
    Deliver(1);
    // Each pairing must pass the observer before the next picture is delivered, so the picture
    // queue grows by one per loop while V0 stays held.
    for (size_t reported = 1; reported <= 11; ++reported) {
        Deliver(1);
        ASSERT_TRUE(observer.WaitPassed('E', reported));
    }
    // The twelfth clock pairing is reported once the eleventh picture is queued; it waits there.
    observer.Hold('E');
    Deliver(1);
    ASSERT_TRUE(observer.WaitCount('E', 12));
    // The queue keeps eight pictures counting the held V0. V8000, V9000 and V10000 each drop the
    // second oldest in turn (V1000, then V2000, then V3000), which leaves V0 and V4000 to V10000.
    observer.Free('V');
    ASSERT_TRUE(observer.WaitCount('V', 8));
    EXPECT_EQ((Entries{"V0", "V4000", "V5000", "V6000", "V7000", "V8000", "V9000", "V10000"}), observer.Of('V'));
}

// The observer throws on pictures, yet later pictures still arrive. The throw is logged once at
// level 2, and neither S nor F is reported.
TEST_F(CaptureSessionTest, AFailingObserverDoesNotBlockItsQueue)
{
    CLogCapture log;
    Open(SmallCard());
    observer.throwOnVideo = true;
    Start();
    Deliver(4);
    ASSERT_TRUE(observer.WaitCount('V', 3));
    EXPECT_EQ((Entries{"V0", "V1000", "V2000"}), observer.Of('V'));
    EXPECT_EQ(1u, log.Count(2, L"posix::CWorkTaskPool::WorkerThread: observer refuses the picture"));
    EXPECT_EQ(0u, observer.Count('S') + observer.Count('F'));
}

// From now on, the card call that reads a picture's stream time fails.
TEST_F(CaptureSessionTest, AFailingCardCallFailsTheSessionOnce)
{
    CLogCapture log;
    Open(SmallCard());
    Start();
    Deliver(3);
    ASSERT_TRUE(observer.WaitCount('V', 2));
    Sim().FailCall("IDeckLinkVideoInputFrame::GetStreamTime");
    Deliver(3);
    // The failure is reported once as F and is the last entry; no S is reported. The log line
    // joins the callback name with the failing call's message.
    ASSERT_TRUE(observer.WaitCount('F', 1));
    Stop();
    EXPECT_EQ("F", observer.Log().back());
    EXPECT_EQ(0u, observer.Count('S'));
    EXPECT_EQ(1u, log.Count(2, L"IDeckLinkInputCallback::VideoInputFrameArrived failed: "
                               L"IDeckLinkVideoInputFrame::GetStreamTime failed"));
}

// Stop runs on another thread while E0 is held. WaitStopped shows the card stopped before the held
// report is released.
TEST_F(CaptureSessionTest, StopReportsOnceAndNothingFollowsIt)
{
    Open(SmallCard());
    observer.Hold('E');
    Start();
    Deliver(5);
    ASSERT_TRUE(observer.WaitCount('E', 1));
    std::thread stopper([this] { Stop(); });
    ASSERT_TRUE(card->WaitStopped(kWaitMs));
    observer.Free('E');
    stopper.join();
    const Entries after = observer.Log();
    EXPECT_EQ("S", after.back());
    EXPECT_EQ(1u, observer.Count('S'));
    // After the stop the card accepts no more pictures, and the observer log stays unchanged.
    EXPECT_FALSE(card->Deliver());
    EXPECT_EQ(after, observer.Log());
}

// One picture is delivered, which is not enough to report anything, so the log holds only S.
TEST_F(CaptureSessionTest, StopBeforeAnyPictureReportsTheStop)
{
    Open(SmallCard());
    Start();
    Deliver(1);
    Stop();
    EXPECT_EQ((Entries{"S"}), observer.Log());
    // A second Stop adds no entry, and LiveObjects at zero shows that the session released every
    // card object.
    Stop();
    EXPECT_EQ((Entries{"S"}), observer.Log());
    EXPECT_EQ(0, card->LiveObjects());
}

// Format detection: two display modes in YUV and RGB give media types 0 (p25 YUV), 1 (p25 RGB),
// 2 (i50 YUV) and 3 (i50 RGB); the session runs on type 0.
class FormatDetectionTest : public CSessionTest {
protected:
    // Start(0) makes media type 0 the session's current type.
    void SetUp() override
    {
        CSessionTest::SetUp();
        SDisplayModeSpec p25 = SmallMode();
        SDisplayModeSpec i50 = SmallMode();
        i50.code = decklink::kModeHD1080i50;
        i50.name = u"1080i50";
        p25.pixelFormats = i50.pixelFormats = {decklink::kFormat8BitYUV, decklink::kFormat8BitBGRA};
        Open(SmallCard({p25, i50}));
        Start(0);
    }
};

// Both flags on the i50 mode give types 2 and 3; RGB alone gives only 3.
TEST_F(FormatDetectionTest, BothSignalFlagsGiveTheUnionOfBothMaps)
{
    ASSERT_TRUE(card->ChangeFormat(decklink::kModeHD1080i50, decklink::kDetectedYCbCr422 | decklink::kDetectedRGB444));
    ASSERT_TRUE(observer.WaitCount('D', 1));
    ASSERT_TRUE(card->ChangeFormat(decklink::kModeHD1080i50, decklink::kDetectedRGB444));
    ASSERT_TRUE(observer.WaitCount('D', 2));
    EXPECT_EQ((Entries{"D{2,3}", "D{3}"}), observer.Of('D'));
}

TEST_F(FormatDetectionTest, TheCurrentTypeAmongTheCandidatesIsNotReported)
{
    // This candidate set, {0}, holds the current type, so it produces no report; the change to i50
    // YUV then gives {2}.
    ASSERT_TRUE(card->ChangeFormat(decklink::kModeHD1080p25, decklink::kDetectedYCbCr422));
    ASSERT_TRUE(card->ChangeFormat(decklink::kModeHD1080i50, decklink::kDetectedYCbCr422));
    ASSERT_TRUE(observer.WaitCount('D', 1));
    // An unknown mode yields the empty set, reported as such.
    ASSERT_TRUE(card->ChangeFormat(FourCC("Hp60"), decklink::kDetectedYCbCr422));
    ASSERT_TRUE(observer.WaitCount('D', 2));
    EXPECT_EQ((Entries{"D{2}", "D{}"}), observer.Of('D'));
}

TEST_F(FormatDetectionTest, ChangesDuringAReportYieldOneMoreReportWithTheLast)
{
    // The first report, {2}, is held inside the observer. The three later changes collapse into
    // one report carrying the last state, {2,3}, which is sent once the held report is released.
    observer.Hold('D');
    ASSERT_TRUE(card->ChangeFormat(decklink::kModeHD1080i50, decklink::kDetectedYCbCr422));
    ASSERT_TRUE(observer.WaitCount('D', 1));
    ASSERT_TRUE(card->ChangeFormat(decklink::kModeHD1080i50, decklink::kDetectedRGB444));
    ASSERT_TRUE(card->ChangeFormat(decklink::kModeHD1080p25, decklink::kDetectedRGB444));
    ASSERT_TRUE(card->ChangeFormat(decklink::kModeHD1080i50, decklink::kDetectedYCbCr422 | decklink::kDetectedRGB444));
    ASSERT_TRUE(card->WaitIdle(kWaitMs));
    observer.Free('D');
    ASSERT_TRUE(observer.WaitCount('D', 2));
    // The first picture after the reports starts the clock with the candidates as they are.
    Deliver(2);
    ASSERT_TRUE(observer.WaitCount('V', 1));
    EXPECT_EQ((Entries{"D{2}", "D{2,3}", "D{0}"}), observer.Of('D'));
}

// Once the first picture has started the clock, a format change produces no D entry.
TEST_F(FormatDetectionTest, ChangesAfterTheFirstPictureAreIgnored)
{
    Deliver(2);
    ASSERT_TRUE(observer.WaitCount('V', 1));
    ASSERT_TRUE(card->ChangeFormat(decklink::kModeHD1080i50, decklink::kDetectedYCbCr422));
    Deliver(1);
    ASSERT_TRUE(observer.WaitCount('V', 2));
    EXPECT_EQ((Entries{"D{0}"}), observer.Of('D'));
}

// While the {2} report is held, the delivered pictures produce no clock pairing.
TEST_F(FormatDetectionTest, TheFirstPictureWaitsForARunningDetectionReport)
{
    observer.Hold('D');
    ASSERT_TRUE(card->ChangeFormat(decklink::kModeHD1080i50, decklink::kDetectedYCbCr422));
    ASSERT_TRUE(observer.WaitCount('D', 1));
    Deliver(2);
    EXPECT_EQ(0u, observer.Count('E'));
    observer.Free('D');
    ASSERT_TRUE(observer.WaitCount('V', 1));
    // The start report finds the current type missing from {2} and reports its own map's set.
    EXPECT_EQ((Entries{"D{2}", "D{0}"}), observer.Of('D'));
    const Entries log = observer.Log();
    // The start report, D{0}, must come before the first pairing.
    EXPECT_LT(IndexOf(log, "D{0}"), IndexOf(log, "E0"));
}

} // namespace
} // namespace decklink_test

namespace decklink_test {
namespace {

// Lent buffers count against the pool's limit only until a picture is made over them.
TEST_F(CaptureSessionTest, KeptPicturesDoNotCountAgainstTheLentBuffers)
{
    // The observer keeps every picture object it receives.
    observer.keepFrames = true;
    Open(SmallCard());
    Start();
    Deliver(1);
    for (size_t reported = 1; reported <= 20; ++reported) {
        Deliver(1);
        ASSERT_TRUE(observer.WaitCount('V', reported));
    }
    // All twenty pictures are kept, and the card never has a picture refused.
    EXPECT_EQ(20u, observer.Frames().size());
    EXPECT_EQ(0u, card->RefusedPictures());
}

TEST_F(CaptureSessionTest, AStalledObserverRunsTheCardOutOfLentBuffers)
{
    Open(SmallCard());
    // Uses the default open, so the allocator is on; pictures are held in the observer, which
    // keeps their buffers lent.
    observer.Hold('V');
    Start();
    Deliver(1);
    // Each of the eight pictures takes one lent buffer while its report waits behind the held V.
    for (size_t reported = 1; reported <= 8; ++reported) {
        Deliver(1);
        ASSERT_TRUE(observer.WaitPassed('E', reported));
    }
    EXPECT_EQ(0u, card->RefusedPictures());
    // Eight pictures wait in the card's buffers: the ninth is refused.
    Deliver(1);
    EXPECT_EQ(1u, card->RefusedPictures());
    // Releasing the held pictures lets the session drain before teardown.
    observer.Free('V');
}

} // namespace
} // namespace decklink_test
