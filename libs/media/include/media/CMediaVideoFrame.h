#pragma once

#include "media/MediaVideoRawFrame.h"

#include <base/NoCopy.h>
#include <base/SharedObj.h>
#include <mmedia/IVideoFrame.h>

#include <atomic>
#include <cstdint>

// A device picture over a media frame, with copy on write. Write access from one thread at a
// time, and not while another thread reads through the same adapter.
class CMediaVideoFrame final : public mmedia::IVideoFrame, private base::CNoCopy {
public:
    // Returns the new adapter with its count at 1.
    static CMediaVideoFrame* Create(const base::CSharedObj<MediaVideoRawFrame>& frame);

    void AddRef() override;
    void Release() override;
    // Plane index ignored: {payload, stride}.
    mmedia::SConstPlane GetPlane(int plane) const override;
    // Makes the frame private first; returns {payload, payload size}.
    mmedia::SPlane GetPlane(int plane) override;

    const base::CSharedObj<MediaVideoRawFrame>& GetFrame() const { return m_Frame; }

private:
    explicit CMediaVideoFrame(const base::CSharedObj<MediaVideoRawFrame>& frame);
    ~CMediaVideoFrame() = default;

    base::CSharedObj<MediaVideoRawFrame> m_Frame;
    std::atomic<int64_t> m_RefCount{1};
};
