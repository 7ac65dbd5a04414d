/*
 * Builds encoded-video frames of three kinds. Generic ones own a block. Raw-picture ones forward
 * to a shared source and take its timing and size. The last kind owns a block holding two parts,
 * each behind a four-byte start code.
 */
#include "media/MediaEncodedVideo.h"

#include <cstring>

using media_detail::Source;

MediaEncodedVideoGeneric::MediaEncodedVideoGeneric(int64_t timestamp, int64_t duration, uint64_t size, int32_t flags,
                                                   int32_t layer)
    : BlockOwningFrame(MediaBufferRef::Make(size), timestamp, duration, size, flags, layer)
{
}

MediaEncodedVideoGeneric::MediaEncodedVideoGeneric(int64_t timestamp, int64_t duration, uint64_t size,
                                                   const void* source, int32_t flags, int32_t layer)
    : BlockOwningFrame(MediaBufferRef::Make(size, source), timestamp, duration, size, flags, layer)
{
}

MediaEncodedVideoGeneric::MediaEncodedVideoGeneric(int64_t timestamp, int64_t duration, uint64_t size,
                                                   MediaBufferRef block, int32_t flags, int32_t layer)
    : BlockOwningFrame(std::move(block), timestamp, duration, size, flags, layer)
{
}

MediaEncodedVideoRaw::MediaEncodedVideoRaw(const base::CSharedObj<MediaVideoRawFrame>& source, int32_t flags,
                                           int32_t layer)
    : ForwardingFrame(source, Source(source).GetTimestamp(), Source(source).GetDuration(), Source(source).GetSize(),
                      flags, layer)
{
}

namespace {

const uint8_t kStartCode[4] = {0, 0, 0, 1};

// The block is exactly both lengths plus two start codes: parts of 20 and 4 bytes give 32 bytes,
// laid out as start code, 20 bytes, start code, 4 bytes.
MediaBufferRef MakeParameterSets(const uint8_t* first, uint64_t firstLength, const uint8_t* second,
                                 uint64_t secondLength)
{
    MediaBufferRef block = MediaBufferRef::Make(firstLength + secondLength + 2 * sizeof(kStartCode));
    uint8_t* out = block.Payload();
    for (const auto& part : {std::make_pair(first, firstLength), std::make_pair(second, secondLength)}) {
        std::memcpy(out, kStartCode, sizeof(kStartCode));
        out += sizeof(kStartCode);
        // An empty part still gets its start code, but its pointer is never read.
        if (part.second != 0)
            std::memcpy(out, part.first, part.second);
        out += part.second;
    }
    return block;
}

} // namespace

// The size passed repeats the block length computed in MakeParameterSets, so the frame's size
// covers both start codes and both parts.
RtmpVideoEncodedAvccFrame::RtmpVideoEncodedAvccFrame(int64_t timestamp, int64_t duration, const uint8_t* first,
                                                     uint64_t firstLength, const uint8_t* second, uint64_t secondLength,
                                                     int32_t flags, int32_t layer)
    : BlockOwningFrame(MakeParameterSets(first, firstLength, second, secondLength), timestamp, duration,
                       firstLength + secondLength + 2 * sizeof(kStartCode), flags, layer)
{
}
