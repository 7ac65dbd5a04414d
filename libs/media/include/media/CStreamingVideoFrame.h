#pragma once

#include "media/MediaVideoRawFrame.h"

#include <base/SharedComObj.h>
#include <mmedia/IVideoFrame.h>

#include <string>

// A raw video frame over a device picture, kept alive without copying, with the identifier of
// the device that made it. The stride is the pitch of the picture's plane 0.
class CStreamingVideoFrame : public MediaVideoRawFrame {
public:
    CStreamingVideoFrame(int64_t timestamp, int64_t duration, uint64_t size, mmedia::IVideoFrame* source,
                         const std::wstring& deviceId);

    uint8_t* GetData() override;
    const uint8_t* GetData() const override;

protected:
    const std::wstring& GetDeviceId() const { return m_DeviceId; }

private:
    base::CSharedComObj<mmedia::IVideoFrame> m_Source;
    std::wstring m_DeviceId;
};
