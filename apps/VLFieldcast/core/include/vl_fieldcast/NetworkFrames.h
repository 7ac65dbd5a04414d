#pragma once

#include <cstdint>

#include "media/MediaDataFrame.h"
#include "media/MediaFrame.h"

namespace vl_fieldcast {

// Frames that ask the video sender for a control packet rather than media.
class SystemNetworkFrame : public MediaFrame {
public:
    using MediaFrame::MediaFrame;
};

// A service packet: 0 periodic, 1 the streamed device stopped.
class SystemServiceNetworkFrame : public SystemNetworkFrame {
public:
    SystemServiceNetworkFrame(std::int64_t timestamp, std::uint16_t value)
        : SystemNetworkFrame(timestamp, 0), m_Value(value)
    {
    }
    std::uint16_t GetValue() const noexcept { return m_Value; }

private:
    std::uint16_t m_Value;
};

// The stop packet.
class SystemStopNetworkFrame : public SystemNetworkFrame {
public:
    SystemStopNetworkFrame() : SystemNetworkFrame(0, 0) {}
};

// A copy of the H.264 decoder configuration record.
class AVCCMediaFrame : public MediaFrame, public GenericMediaDataRawFrame {
public:
    AVCCMediaFrame(std::uint64_t size, const void* record, int layer)
        : MediaFrame(0, 0), GenericMediaDataRawFrame(size, record), m_Layer(layer)
    {
    }
    int GetLayer() const noexcept { return m_Layer; }

private:
    int m_Layer;
};

} // namespace vl_fieldcast
