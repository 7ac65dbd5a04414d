/*
 * Tests how the kit passes libav's log to a sink set by vssaac_set_log_sink: levels mapped, lower
 * levels dropped, one thread's pieces joined into one line, long lines cut, and nothing printed to
 * standard error. CSinkCapture registers itself as the sink while it lives and records each
 * message under a lock. EncodeAndClose runs a whole encoder life to provoke real codec messages,
 * while SLogObject with kPieceClass lets tests call av_log directly and predict the line's prefix.
 */
#include "vssaac/vssaac.h"

#include <gtest/gtest.h>
#include <utils_test/StreamCapture.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SMessage {
    int32_t level;
    std::string text;
};

// Keeps the messages the kit passes on while it lives.
class CSinkCapture {
public:
    // The sink is process-wide: a newer capture replaces this one, and destroying either clears
    // the sink for both.
    CSinkCapture() { vssaac_set_log_sink(&CSinkCapture::Receive, this); }
    ~CSinkCapture() { vssaac_set_log_sink(nullptr, nullptr); }

    // Returns a copy, so callers iterate without the lock while Receive may still append from
    // another thread.
    std::vector<SMessage> Messages() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Messages;
    }
    int Count(int32_t level, const std::string& part) const
    {
        int count = 0;
        for (const SMessage& message : Messages())
            count += message.level == level && message.text.find(part) != std::string::npos;
        return count;
    }

private:
    // Runs on whichever thread libav logs from, hence the lock; the text is copied into a
    // std::string before the call returns.
    static void Receive(void* context, int32_t level, const char* text)
    {
        auto* self = static_cast<CSinkCapture*>(context);
        std::lock_guard<std::mutex> hold(self->m_Lock);
        self->m_Messages.push_back({level, text});
    }

    mutable std::mutex m_Lock;
    std::vector<SMessage> m_Messages;
};

// Stereo 48 kHz at more bits than an AAC frame holds: the codec warns and clamps the rate.
const vssaac_config_t kTooManyBits = {VSSAAC_PCM16, 48000, 2, 1000000, 1, VSSAAC_MODE_LC, 0};
// A rate the kit takes but AAC does not: the codec refuses to open.
const vssaac_config_t kUnknownRate = {VSSAAC_PCM16, 11000, 2, 128000, 1, VSSAAC_MODE_LC, 0};

// An encoder's whole life: configure, a few frames of sound, flush, close (where libavcodec
// writes its "Qavg" line). The result of the configure call.
int EncodeAndClose(const vssaac_config_t& config)
{
    // -2 for a refused creation stays apart from the configure results the tests expect, 0 and -1.
    vssaac_handle handle = vssaac_create(config.channels, config.sample_rate);
    if (!handle)
        return -2;
    const int configured = vssaac_configure(handle, &config, nullptr);
    if (configured == 0) {
        // Four frames of 1024 samples per channel, interleaved; the ramp (i * 397) % 16384 keeps
        // the input non-silent and below half of full scale.
        std::vector<int16_t> pcm(4 * 1024 * config.channels);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>((i * 397) % 16384);
        // Results past configure are ignored: the tests judge only the log messages these calls
        // produce.
        vssaac_push_pcm(handle, pcm.data(), 4 * 1024, -1);
        std::vector<uint8_t> out(8192);
        vssaac_flush(handle);
        while (vssaac_encode_frame(handle, out.data(), static_cast<int>(out.size()), nullptr) > 0) {
        }
    }
    vssaac_destroy(handle);
    return configured;
}

bool Whole(const SMessage& message)
{
    // rfind with position 0 is a starts-with test; a whole line begins with the aac codec's prefix
    // and holds no newline, so both the removal of the line end and the joining of pieces are
    // checked.
    return message.text.rfind("[aac @ 0x", 0) == 0 && message.text.find('\n') == std::string::npos;
}

TEST(VssAacLogTest, WarningsAndErrorsReachTheSinkAndChatterNothing)
{
    struct SCase {
        const char* what;
        vssaac_config_t config;
        int configured;
        int32_t level;
        const char* text;
    };
    // Configure succeeds despite the warning in the first case but returns -1 for 11000 Hz, whose
    // error is matched on the rate itself.
    const SCase cases[] = {
        {"bit rate over a frame's limit", kTooManyBits, 0, VSSAAC_LOG_WARNING, "Too many bits"},
        {"sample rate AAC lacks", kUnknownRate, -1, VSSAAC_LOG_ERROR, "11000"},
    };
    for (const SCase& c : cases) {
        utils_test::CStreamCapture standardError(stderr);
        CSinkCapture sink;
        EXPECT_EQ(EncodeAndClose(c.config), c.configured) << c.what;
        EXPECT_GE(sink.Count(c.level, c.text), 1) << c.what;
        // The Qavg line written at close must reach the sink at neither level the kit forwards.
        EXPECT_EQ(sink.Count(VSSAAC_LOG_WARNING, "Qavg") + sink.Count(VSSAAC_LOG_ERROR, "Qavg"), 0) << c.what;
        for (const SMessage& message : sink.Messages())
            EXPECT_TRUE(Whole(message)) << c.what << ": " << message.text;
        // Any sink set installs the kit's callback in place of libav's default, so no message may
        // be printed.
        EXPECT_EQ(standardError.Text(), "") << c.what;
    }
}

TEST(VssAacLogTest, EncodersOnSeveralThreadsEachDeliverTheirWarningWhole)
{
    constexpr int kThreads = 4;
    utils_test::CStreamCapture standardError(stderr);
    CSinkCapture sink;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([] { EncodeAndClose(kTooManyBits); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(sink.Count(VSSAAC_LOG_WARNING, "Too many bits"), kThreads);
    // Exactly kThreads messages in all: one warning per encoder and nothing else, each joined from
    // its own thread's pieces.
    EXPECT_EQ(sink.Messages().size(), static_cast<size_t>(kThreads));
    for (const SMessage& message : sink.Messages())
        EXPECT_TRUE(Whole(message)) << message.text;
    EXPECT_EQ(standardError.Text(), "");
}

// A libav object: its class names it in the "[name @ address] " prefix of a line.
struct SLogObject {
    const AVClass* avClass;
};
// Built at static initialisation with the fields the prefix needs; av_default_item_name returns
// class_name, giving "[piece @ address] ".
const AVClass kPieceClass = [] {
    AVClass avClass{};
    avClass.class_name = "piece";
    avClass.item_name = av_default_item_name;
    avClass.version = LIBAVUTIL_VERSION_INT;
    return avClass;
}();

std::string Prefix(const SLogObject& object)
{
    char prefix[64];
    // Formats the address with %p the way the prefix of a libav line is expected to show it, so
    // expected texts can be built exactly.
    std::snprintf(prefix, sizeof(prefix), "[piece @ %p] ", static_cast<const void*>(&object));
    return prefix;
}

struct SPiece {
    int level; // libav's
    const char* text;
};

// Passing the text through "%s" keeps a piece from being read as a format string.
void Write(SLogObject& object, const SPiece& piece) { av_log(&object, piece.level, "%s", piece.text); }

TEST(VssAacLogTest, PiecesWithoutALineEndMakeOneLine)
{
    struct SCase {
        const char* what;
        std::vector<SPiece> pieces;
        std::vector<SMessage> messages; // after the object's prefix
    };
    // A line takes the most severe level of its pieces, so a warning ended by an error is
    // delivered as an error; an INFO piece is dropped before formatting, its line end with it, so
    // "kept, " and "kept too" join into one line.
    const SCase cases[] = {
        {"three pieces",
         {{AV_LOG_WARNING, "one, "}, {AV_LOG_WARNING, "two, "}, {AV_LOG_WARNING, "three\n"}},
         {{VSSAAC_LOG_WARNING, "one, two, three"}}},
        {"a warning ended by an error",
         {{AV_LOG_WARNING, "low, "}, {AV_LOG_ERROR, "high\n"}},
         {{VSSAAC_LOG_ERROR, "low, high"}}},
        {"chatter between the pieces",
         {{AV_LOG_WARNING, "kept, "}, {AV_LOG_INFO, "dropped\n"}, {AV_LOG_WARNING, "kept too\n"}},
         {{VSSAAC_LOG_WARNING, "kept, kept too"}}},
        {"two lines",
         {{AV_LOG_ERROR, "first\n"}, {AV_LOG_WARNING, "second\n"}},
         {{VSSAAC_LOG_ERROR, "first"}, {VSSAAC_LOG_WARNING, "second"}}},
    };
    for (const SCase& c : cases) {
        utils_test::CStreamCapture standardError(stderr);
        CSinkCapture sink;
        SLogObject object{&kPieceClass};
        for (const SPiece& piece : c.pieces)
            Write(object, piece);
        const std::vector<SMessage> got = sink.Messages();
        // On a count mismatch the first text received shows how the pieces were joined.
        EXPECT_EQ(got.size(), c.messages.size()) << c.what << ": " << (got.empty() ? "" : got[0].text);
        for (size_t i = 0; i < std::min(got.size(), c.messages.size()); ++i) {
            EXPECT_EQ(got[i].level, c.messages[i].level) << c.what;
            EXPECT_EQ(got[i].text, Prefix(object) + c.messages[i].text) << c.what;
        }
        EXPECT_EQ(standardError.Text(), "") << c.what;
    }
}

TEST(VssAacLogTest, ALineLongerThanASinkTakesIsCutNotSplit)
{
    CSinkCapture sink;
    SLogObject object{&kPieceClass};
    // 100 pieces of about 25 bytes each, plus the prefix, go far past the kit's 1024-byte line.
    std::string whole = Prefix(object);
    for (int i = 0; i < 100; ++i) {
        const std::string piece = "piece " + std::to_string(i) + " of a long line; ";
        av_log(&object, AV_LOG_WARNING, "%s", piece.c_str());
        whole += piece;
    }
    // Only this newline ends the line, so everything before it arrives as one message rather than
    // several.
    av_log(&object, AV_LOG_WARNING, "end\n");
    const std::vector<SMessage> got = sink.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GE(got[0].text.size(), 1000u);
    // The received text must equal the start of whole, so the cut keeps the head of the line and
    // drops only its tail.
    EXPECT_EQ(whole.compare(0, got[0].text.size(), got[0].text), 0) << got[0].text;
}

// Two threads write their lines in pieces, taking turns piece by piece.
TEST(VssAacLogTest, EachThreadJoinsItsOwnPieces)
{
    CSinkCapture sink;
    std::mutex lock;
    std::condition_variable turned;
    int turn = 0;
    // Writes the piece once `turn` reaches `mine`, then hands the turn on.
    auto inTurn = [&](int mine, SLogObject& object, const SPiece& piece) {
        std::unique_lock<std::mutex> hold(lock);
        // The 30-second limit keeps a stalled thread from hanging the test; a timeout skips the
        // write and leaves turn short of 4, which the assertion catches.
        if (!turned.wait_for(hold, std::chrono::seconds(30), [&] { return turn == mine; }))
            return;
        Write(object, piece);
        ++turn;
        turned.notify_all();
    };
    SLogObject first{&kPieceClass}, second{&kPieceClass};
    std::thread other([&] {
        inTurn(1, second, {AV_LOG_WARNING, "second: a, "});
        inTurn(3, second, {AV_LOG_WARNING, "b\n"});
    });
    // The order is first a, second a, first b, second b, so each thread's line is still open while
    // the other writes; one pending line shared between threads would mix the pieces.
    inTurn(0, first, {AV_LOG_WARNING, "first: a, "});
    inTurn(2, first, {AV_LOG_WARNING, "b\n"});
    other.join();
    ASSERT_EQ(turn, 4);
    const std::vector<SMessage> got = sink.Messages();
    ASSERT_EQ(got.size(), 2u);
    // The first object's line ends at turn 2, before the second's, so it is delivered first.
    EXPECT_EQ(got[0].text, Prefix(first) + "first: a, b");
    EXPECT_EQ(got[1].text, Prefix(second) + "second: a, b");
}

TEST(VssAacLogTest, WithoutASinkNothingReachesStandardError)
{
    utils_test::CStreamCapture standardError(stderr);
    // A null sink still installs the kit's callback, so libav's default printing is replaced and
    // the codec's warning is simply dropped.
    vssaac_set_log_sink(nullptr, nullptr);
    EXPECT_EQ(EncodeAndClose(kTooManyBits), 0);
    EXPECT_EQ(standardError.Text(), "");
}

} // namespace
