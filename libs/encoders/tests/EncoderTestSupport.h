#pragma once

#include "encoders/VideoEncoder.h"

#include <media/MediaEncodedVideo.h>

#include <base/SharedObj.h>
#include <utils/CWLogManager.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

// Keeps every encoded picture and decoder configuration record it is given.
class CollectingVideoObserver : public VideoEncoder::FrameEncodeCompleteObserver,
                                public VideoEncoder::H264AvccObserver {
public:
    struct SEncoded {
        base::CSharedObj<MediaFrame> source;
        base::CSharedObj<MediaEncodedVideo> encoded;
    };

    void OnFrameEncodeComplete(base::CSharedObj<MediaFrame>& source,
                               base::CSharedObj<MediaEncodedVideo>& encoded) override
    {
        frames.push_back({source, encoded});
    }
    void OnH264Avcc(base::CSharedObj<VideoEncoder::Avcc>& avcc, int32_t layer) override
    {
        avccs.push_back(avcc);
        avccLayers.push_back(layer);
    }

    std::vector<SEncoded> frames;
    std::vector<base::CSharedObj<VideoEncoder::Avcc>> avccs;
    std::vector<int32_t> avccLayers;
};

// Keeps the text of every log record written while it lives.
class LogRecorder : public utils::CWLogManager::IObserver {
public:
    LogRecorder() : m_Manager(this) {}

    void Write(logrec level, const wchar_t* text, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Records.push_back({level, std::string(text, text + length)});
    }
    void Flush() override {}

    // How many records of this level carry exactly this text.
    int Count(logrec level, const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int count = 0;
        for (const auto& record : m_Records)
            count += record.first == level && record.second == text;
        return count;
    }

    // How many records of this level start with this text.
    int CountPrefix(logrec level, const std::string& prefix) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        int count = 0;
        for (const auto& record : m_Records)
            count += record.first == level && record.second.rfind(prefix, 0) == 0;
        return count;
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<std::pair<logrec, std::string>> m_Records;
    utils::CWLogManager m_Manager;
};

// A file name under the test temporary folder that no other test process uses.
inline std::string TempPath(const std::string& name)
{
    return testing::TempDir() + "encoders_" + std::to_string(getpid()) + "_" + name;
}
