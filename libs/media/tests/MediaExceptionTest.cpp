/*
 * Checks that a MediaStream::MediaException carries its numeric code and message and can be caught
 * as std::runtime_error. It also checks that the exception writes its message to the log exactly
 * once, using a log manager whose observer records every write. The numeric values of the error
 * codes are fixed here as well.
 */
#include "media/MediaStream.h"

#include <utils/CWLogManager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps every log write as a level and text pair, so the test can count and inspect the writes
// after the manager is gone.
class CRecordingObserver : public utils::CWLogManager::IObserver {
public:
    void Write(logrec level, const wchar_t* text, std::size_t length) override
    {
        records.push_back({level, std::wstring(text, length)});
    }
    void Flush() override {}

    struct SRecord {
        logrec level;
        std::wstring text;
    };
    std::vector<SRecord> records;
};

TEST(MediaException, CarriesCodeAndTextAndLogsOnceAtErrorLevel)
{
    CRecordingObserver observer;
    {
        utils::CWLogManager manager(&observer);
        try {
            throw MediaStream::MediaException(MediaStream::UNSUPPORTED_VIDEO, "VideoEncoder: Unknown encoder");
        } catch (const std::runtime_error& e) {
            // The cast must succeed, so the exception derives from std::runtime_error while still
            // keeping its code.
            const auto* media = dynamic_cast<const MediaStream::MediaException*>(&e);
            ASSERT_NE(nullptr, media);
            EXPECT_EQ(15, media->GetCode());
            EXPECT_STREQ("VideoEncoder: Unknown encoder", e.what());
        }
    }
    ASSERT_EQ(1u, observer.records.size());
    EXPECT_EQ(2, observer.records[0].level);
    EXPECT_EQ(L"VideoEncoder: Unknown encoder", observer.records[0].text);
}

TEST(MediaException, CodesOfTheFamily)
{
    EXPECT_EQ(15, MediaStream::UNSUPPORTED_VIDEO);
    EXPECT_EQ(16, MediaStream::INVALID_H264_PARAMETER);
    EXPECT_EQ(19, MediaStream::H264_ENCODE_FAILED);
    EXPECT_EQ(21, MediaStream::AUDIO_ENCODER_SETUP);
    EXPECT_EQ(22, MediaStream::UNSUPPORTED_SAMPLE_FORMAT);
    EXPECT_EQ(23, MediaStream::INVALID_CHANNEL_COUNT);
    EXPECT_EQ(24, MediaStream::INVALID_SAMPLE_RATE);
}

} // namespace
