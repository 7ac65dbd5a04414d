/*
 * Presents a device's audio data object as a raw frame, holding a shared reference to it instead
 * of copying its bytes; a missing object is refused before the reference is taken.
 */
#include "media/CStreamingAudioFrame.h"

#include <stdexcept>

namespace {

mmedia::IData* Checked(mmedia::IData* source)
{
    if (source == nullptr)
        throw std::invalid_argument("CStreamingAudioFrame without device data");
    return source;
}

} // namespace

CStreamingAudioFrame::CStreamingAudioFrame(int64_t timestamp, int64_t duration, uint64_t size, mmedia::IData* source)
    : MediaAudioRawFrame(timestamp, duration, size),
      m_Source(base::CSharedComObj<mmedia::IData>::Share(Checked(source)))
{
}

const uint8_t* CStreamingAudioFrame::GetData() const
{
    return static_cast<const mmedia::IData*>(m_Source.Get())->GetData();
}

// The device's bytes for reading; a writer must be the frame's only user.
uint8_t* CStreamingAudioFrame::GetData()
{
    // Reuses the const read and casts away const; both return the same device bytes.
    return const_cast<uint8_t*>(static_cast<const CStreamingAudioFrame*>(this)->GetData());
}
