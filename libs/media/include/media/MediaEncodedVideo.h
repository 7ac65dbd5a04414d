/*
 * Encoded-video frames: MediaEncodedVideo adds flag bits and a layer number to a timed frame with
 * a byte count. The Generic kind and the AVCC parameter-set frame each own one block. The Raw kind
 * holds a shared reference to a raw picture and hands out its bytes as encoded ones.
 */
#pragma once

#include "media/MediaDataFrame.h"
#include "media/MediaFrame.h"
#include "media/MediaFrameTemplates.h"
#include "media/MediaVideoRawFrame.h"

#include <base/SharedObj.h>

#include <cstdint>

// One encoded picture.
class MediaEncodedVideo : public MediaFrame, public MediaDataFrame {
public:
    // Bits of GetFlags; one frame may set several of them, as they are distinct powers of two.
    enum EFlags : int32_t {
        KEY_FRAME = 1,
        START_CODE_STREAM = 2,
        LENGTH_PREFIXED_STREAM = 4,
    };

    MediaEncodedVideo(int64_t timestamp, int64_t duration, uint64_t size, int32_t flags, int32_t layer)
        : MediaFrame(timestamp, duration), MediaDataFrame(size), m_Flags(flags), m_Layer(layer)
    {
    }

    int32_t GetFlags() const { return m_Flags; }
    int32_t GetLayer() const { return m_Layer; }
    uint64_t GetReserved() const { return m_Reserved; }

protected:
    int32_t m_Flags;
    int32_t m_Layer;
    // The constructor leaves it at 0, and only a derived class can change it.
    uint64_t m_Reserved = 0;
};

class MediaEncodedVideoGeneric : public media_detail::BlockOwningFrame<MediaEncodedVideo> {
public:
    MediaEncodedVideoGeneric(int64_t timestamp, int64_t duration, uint64_t size, int32_t flags, int32_t layer);
    MediaEncodedVideoGeneric(int64_t timestamp, int64_t duration, uint64_t size, const void* source, int32_t flags,
                             int32_t layer);
    MediaEncodedVideoGeneric(int64_t timestamp, int64_t duration, uint64_t size, MediaBufferRef block, int32_t flags,
                             int32_t layer);
};

// A raw picture passed on as the encoded one.
class MediaEncodedVideoRaw : public media_detail::ForwardingFrame<MediaEncodedVideo, MediaVideoRawFrame> {
public:
    MediaEncodedVideoRaw(const base::CSharedObj<MediaVideoRawFrame>& source, int32_t flags, int32_t layer);
};

// Two parameter sets, each behind a 00 00 00 01 start code.
class RtmpVideoEncodedAvccFrame : public media_detail::BlockOwningFrame<MediaEncodedVideo> {
public:
    // first and second point at the two parameter sets, of firstLength and secondLength bytes.
    RtmpVideoEncodedAvccFrame(int64_t timestamp, int64_t duration, const uint8_t* first, uint64_t firstLength,
                              const uint8_t* second, uint64_t secondLength, int32_t flags, int32_t layer);
};
