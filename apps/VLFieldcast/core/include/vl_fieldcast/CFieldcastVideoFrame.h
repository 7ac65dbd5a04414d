#pragma once

#include <cstdint>
#include <string>

#include "media/CStreamingVideoFrame.h"
#include "mmedia/DeviceFormats.h"

// A captured picture of the pipeline: the device's retained picture with the URI of the device,
// the picture's own channel parameters and its arrival time (host 100-ns units).
class CFieldcastVideoFrame : public CStreamingVideoFrame {
public:
    CFieldcastVideoFrame(int64_t timestamp, int64_t duration, uint64_t size, mmedia::IVideoFrame* source,
                         const std::string& deviceId, const mmedia::SVideoChannelParams& params, int64_t arrivalTime)
        : CStreamingVideoFrame(timestamp, duration, size, source, std::wstring()), m_DeviceId(deviceId),
          m_Params(params), m_ArrivalTime(arrivalTime)
    {
    }

    const std::string& DeviceId() const { return m_DeviceId; }
    const mmedia::SVideoChannelParams& ChannelParams() const { return m_Params; }
    int64_t ArrivalTime() const { return m_ArrivalTime; }

private:
    std::string m_DeviceId;
    mmedia::SVideoChannelParams m_Params;
    int64_t m_ArrivalTime;
};
