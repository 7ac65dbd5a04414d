/*
 * Presents audio bytes owned by an mmedia::IData as a raw audio frame, holding m_Source so the
 * bytes stay valid, while both GetBuffer overloads hand out a new block from CopyToNewBlock.
 */
#pragma once

#include "media/MediaAudioRawFrame.h"

#include <base/SharedComObj.h>
#include <mmedia/IData.h>

// A raw audio frame over device bytes, kept alive without copying.
class CStreamingAudioFrame : public MediaAudioRawFrame {
public:
    CStreamingAudioFrame(int64_t timestamp, int64_t duration, uint64_t size, mmedia::IData* source);

    uint8_t* GetData() override;
    const uint8_t* GetData() const override;
    MediaBufferRef GetBuffer() override { return CopyToNewBlock(); }
    MediaBufferRef GetBuffer() const override { return CopyToNewBlock(); }

private:
    base::CSharedComObj<mmedia::IData> m_Source;
};
