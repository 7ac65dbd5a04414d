/*
 * Encoded-audio frames: MediaEncodedAudio adds a codec tag to a timed frame with a byte count, and
 * each concrete kind supplies its bytes in its own way. The Generic kind owns one block. The Copy,
 * Raw and FromEncoded kinds hold a shared reference to another frame and hand out its GetData and
 * GetBuffer, so raw and encoded audio can stand for each other. The AAC header carries four values
 * and no bytes.
 */
#pragma once

#include "media/MediaAudioRawFrame.h"
#include "media/MediaDataFrame.h"
#include "media/MediaFrame.h"
#include "media/MediaFrameTemplates.h"

#include <base/SharedObj.h>

#include <cstdint>

// One encoded block of sound; the codec tag is the encoder's value.
class MediaEncodedAudio : public MediaFrame, public MediaDataFrame {
public:
    // GetData stays abstract here, so only the derived kinds below can be made.
    MediaEncodedAudio(int64_t timestamp, int64_t duration, uint64_t size, int32_t codecTag)
        : MediaFrame(timestamp, duration), MediaDataFrame(size), m_CodecTag(codecTag)
    {
    }

    int32_t GetCodecTag() const { return m_CodecTag; }

protected:
    int32_t m_CodecTag;
};

// GetData and GetBuffer return the owned block, so GetBuffer shares that block instead of copying
// it.
class MediaEncodedAudioGeneric : public media_detail::BlockOwningFrame<MediaEncodedAudio> {
public:
    MediaEncodedAudioGeneric(int64_t timestamp, int64_t duration, uint64_t size, int32_t codecTag);
    MediaEncodedAudioGeneric(int64_t timestamp, int64_t duration, uint64_t size, const void* source, int32_t codecTag);
    MediaEncodedAudioGeneric(int64_t timestamp, int64_t duration, uint64_t size, MediaBufferRef block,
                             int32_t codecTag);
};

// Another encoded frame's bytes under its own time stamp and duration.
class MediaEncodedAudioCopy : public media_detail::ForwardingFrame<MediaEncodedAudio, MediaEncodedAudio> {
public:
    MediaEncodedAudioCopy(int64_t timestamp, int64_t duration, const base::CSharedObj<MediaEncodedAudio>& source);
};

// Raw samples passed on as the encoded frame.
class MediaEncodedAudioRaw : public media_detail::ForwardingFrame<MediaEncodedAudio, MediaAudioRawFrame> {
public:
    MediaEncodedAudioRaw(const base::CSharedObj<MediaAudioRawFrame>& source, int32_t codecTag);
    // Hands back the wrapped raw frame, which this frame keeps alive.
    base::CSharedObj<MediaAudioRawFrame> GetRawFrame() const { return m_Source; }
    int32_t GetRawCodecTag() const { return m_RawCodecTag; }

private:
    int32_t m_RawCodecTag;
};

// The configuration of an AAC stream; no payload.
class MediaEncodedAudioAacHeader : public MediaEncodedAudio {
public:
    // Size 0 and a null GetData mark that this frame carries values, not payload bytes.
    MediaEncodedAudioAacHeader(int64_t timestamp, int64_t duration, int32_t codecTag, int32_t value1, int32_t value2,
                               int32_t value3, int32_t value4)
        : MediaEncodedAudio(timestamp, duration, 0, codecTag), m_Values{value1, value2, value3, value4}
    {
    }

    uint8_t* GetData() override { return nullptr; }
    const uint8_t* GetData() const override { return nullptr; }

    int32_t GetValue1() const { return m_Values[0]; }
    int32_t GetValue2() const { return m_Values[1]; }
    int32_t GetValue3() const { return m_Values[2]; }
    int32_t GetValue4() const { return m_Values[3]; }

private:
    int32_t m_Values[4];
};

// An encoded frame's bytes seen as raw samples.
class MediaAudioRawFrameFromEncoded : public media_detail::ForwardingFrame<MediaAudioRawFrame, MediaEncodedAudio> {
public:
    // The encoded frame's GetData bytes are read as PCM samples, and nothing is converted.
    explicit MediaAudioRawFrameFromEncoded(const base::CSharedObj<MediaEncodedAudio>& source);
};
