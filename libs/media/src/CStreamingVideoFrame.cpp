/*
 * Presents a device picture as a raw video frame: the stride is plane 0's pitch, read at
 * construction, and each GetData reads plane 0 again from the shared device object.
 */
#include "media/CStreamingVideoFrame.h"

#include <stdexcept>

namespace {

mmedia::SConstPlane ReadPlane0(const mmedia::IVideoFrame* source)
{
    // Runs inside the base initializer, so a null picture is refused before m_Source shares it.
    if (source == nullptr)
        throw std::invalid_argument("CStreamingVideoFrame without a device picture");
    return source->GetPlane(0);
}

} // namespace

CStreamingVideoFrame::CStreamingVideoFrame(int64_t timestamp, int64_t duration, uint64_t size,
                                           mmedia::IVideoFrame* source, const std::wstring& deviceId)
    : MediaVideoRawFrame(timestamp, duration, size, ReadPlane0(source).pitch),
      m_Source(base::CSharedComObj<mmedia::IVideoFrame>::Share(source)), m_DeviceId(deviceId)
{
}

const uint8_t* CStreamingVideoFrame::GetData() const { return ReadPlane0(m_Source.Get()).data; }

// The device's picture for reading; a writer must be the frame's only user.
uint8_t* CStreamingVideoFrame::GetData() { return const_cast<uint8_t*>(ReadPlane0(m_Source.Get()).data); }
