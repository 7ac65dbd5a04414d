/*
 * Declares a colour converter that is both a media stream and a retainable object. Construction
 * fixes a source and a target format and stores the one routine picked for their pair. Every
 * routine is a public static function with the same signature: the result handle to fill, the
 * converter as self, and the source frame. Because of that shared signature they all fit the
 * Routine pointer type and can be stored and called without any wrapper.
 */
#pragma once

#include "media/MediaFrame.h"
#include "media/MediaStream.h"
#include "media/MediaVideoFormat.h"

#include <base/SharedObj.h>
#include <utils/CRetainableBase.h>

#include <cstdint>

// Converts raw pictures from one pixel type into another at the same size, through the one
// routine chosen for its (source, target) pair at construction.
class VideoColorConvertor : public MediaStream, public utils::CRetainableBase {
public:
    using FrameHandle = base::CSharedObj<MediaFrame>;
    using Routine = void (*)(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source);

    // Throws MediaException code 15 when the pair has no routine, a size is too large or the two sizes differ.
    VideoColorConvertor(const MediaVideoFormat& source, const MediaVideoFormat& target);

    // Works through the routine stored at construction; being const, a conversion never changes
    // the converter's formats or its routine.
    FrameHandle& Convert(FrameHandle& result, const FrameHandle& source) const;

    static Routine SelectRoutine(int32_t sourceType, int32_t targetType, bool targetInterlaced);
    // Unlike SelectRoutine it takes no interlace flag, so it answers for the pair of pixel types
    // alone.
    static bool IsSupported(int32_t sourceType, int32_t targetType);

    const MediaVideoFormat& GetSourceFormat() const { return m_Source; }
    const MediaVideoFormat& GetTargetFormat() const { return m_Target; }

    // The routines.
    static void PassThrough(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source);
    static void ConvertRgb32ToI420Frame(FrameHandle& result, const VideoColorConvertor& self,
                                        const FrameHandle& source);
    static void ConvertUyvyToI420Frame(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source);
    static void ConvertUyvyToI420InterlacedFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                 const FrameHandle& source);
    static void ConvertRgb24ToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self,
                                        const FrameHandle& source);
    static void ConvertRgb32ToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self,
                                        const FrameHandle& source);
    static void ConvertYuyvToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source);
    static void ConvertYvyuToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source);
    static void ConvertI420ToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source);
    static void ConvertI420ToUyvyInterlacedFrame(FrameHandle& result, const VideoColorConvertor& self,
                                                 const FrameHandle& source);
    static void ConvertYv12ToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source);
    static void Convert10BitUyvyToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self,
                                            const FrameHandle& source);
    static void ConvertM420ToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source);
    static void ConvertNv12ToUyvyFrame(FrameHandle& result, const VideoColorConvertor& self, const FrameHandle& source);

    // Largest width or height a converter takes.
    static constexpr uint64_t MAX_DIMENSION = 16384;

private:
    // Held by value, so the converter does not depend on the formats passed to its constructor
    // staying alive after construction.
    MediaVideoFormat m_Source;
    MediaVideoFormat m_Target;
    // Null until the constructor stores the routine chosen for the pair; since the constructor
    // throws for a pair without a routine, a converter that finished construction does not keep it
    // null.
    Routine m_Routine = nullptr;
};
