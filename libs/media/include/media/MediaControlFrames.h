#pragma once

#include "media/MediaFrame.h"

#include <cstdint>

// Control frames without payload.

// Marks a black picture.
class MediaFrameBlack : public MediaFrame {
public:
    using MediaFrame::MediaFrame;
};

// Marks the end of a sequence.
class MediaFrameEndSequance : public MediaFrame {
public:
    using MediaFrame::MediaFrame;
};

// Marks a seek in a stream.
class MediaFrameSeekSequance : public MediaFrame {
public:
    using MediaFrame::MediaFrame;
};

class MediaFrameStreamStatus : public MediaFrame {
public:
    MediaFrameStreamStatus(int64_t timestamp, int64_t duration, int32_t status)
        : MediaFrame(timestamp, duration), m_Status(status)
    {
    }
    int32_t GetStatus() const { return m_Status; }

private:
    int32_t m_Status;
};
