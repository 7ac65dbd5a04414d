#pragma once

#include "media/MediaFrame.h"
#include "media/MediaStream.h"
#include "media/MediaVideoRawFrame.h"

#include <base/SharedObj.h>

#include <cstdint>
#include <string>

namespace media_detail {

// The failures of a conversion step: code 15 with the step owner's prefix.
[[noreturn]] inline void RejectPicture(const char* owner, const std::string& what)
{
    throw MediaStream::MediaException(MediaStream::UNSUPPORTED_VIDEO, std::string(owner) + ":: " + what);
}

inline MediaVideoRawFrame& RawPicture(const char* owner, const base::CSharedObj<MediaFrame>& source)
{
    auto* raw = dynamic_cast<MediaVideoRawFrame*>(source.Get());
    if (raw == nullptr)
        RejectPicture(owner, "Source frame is not a packed picture");
    return *raw;
}

// `rows` rows of `rowBytes` bytes, `stride` apart from `offset` on, must lie inside the frame.
inline void RequireRows(const char* owner, const MediaVideoRawFrame& frame, int64_t stride, uint64_t rowBytes,
                        uint64_t rows, uint64_t offset = 0)
{
    if (rows == 0)
        return;
    if (stride < 0 || static_cast<uint64_t>(stride) < rowBytes)
        RejectPicture(owner, "Picture stride shorter than its rows");
    const unsigned __int128 end =
        static_cast<unsigned __int128>(offset) + static_cast<unsigned __int128>(stride) * (rows - 1) + rowBytes;
    if (end > frame.GetSize())
        RejectPicture(owner, "Frame smaller than its picture");
}

} // namespace media_detail
