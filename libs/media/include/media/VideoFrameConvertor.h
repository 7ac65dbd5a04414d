#pragma once

#include "media/MediaFrame.h"
#include "media/MediaStream.h"
#include "media/MediaVideoFormat.h"
#include "media/UyvyResizer.h"
#include "media/VideoColorConvertor.h"

#include <base/SharedObj.h>
#include <utils/CRetainableBase.h>

#include <cstdint>

// Turns each picture of one input format into the output format in four steps: colour into a
// working format (RGB32 for RGB32 input, otherwise UYVY), deinterlace, resize with bars, colour
// into the output format. Steps with nothing to do pass the frame on with one more reference.
class VideoFrameConvertor : public MediaStream, public utils::CRetainableBase {
public:
    using FrameHandle = base::CSharedObj<MediaFrame>;
    using Step = void (*)(FrameHandle& result, const VideoFrameConvertor& self, const FrameHandle& source);

    // Throws MediaException code 15 when a colour converter has no routine for its pair or the
    // sizes cannot be converted.
    VideoFrameConvertor(const MediaVideoFormat& input, const MediaVideoFormat& output);

    FrameHandle& Convert(FrameHandle& result, const FrameHandle& source) const;

    const MediaVideoFormat& GetInputFormat() const { return m_Input; }
    const MediaVideoFormat& GetOutputFormat() const { return m_Output; }
    Step GetDeinterlaceStep() const { return m_Deinterlace; }
    Step GetResizeStep() const { return m_Resize; }
    const UyvyResizer& GetResizer() const { return m_Resizer; }

    // The steps.
    static void PassThrough(FrameHandle& result, const VideoFrameConvertor& self, const FrameHandle& source);
    static void DeinterlaceUyvy(FrameHandle& result, const VideoFrameConvertor& self, const FrameHandle& source);
    static void DeinterlaceRgb32(FrameHandle& result, const VideoFrameConvertor& self, const FrameHandle& source);
    static void ResizeUyvy(FrameHandle& result, const VideoFrameConvertor& self, const FrameHandle& source);
    static void ResizeRgb32(FrameHandle& result, const VideoFrameConvertor& self, const FrameHandle& source);

private:
    static void Deinterlace(FrameHandle& result, const VideoFrameConvertor& self, const FrameHandle& source,
                            int bytesPerPixel);
    static void ResizeWith(FrameHandle& result, const VideoFrameConvertor& self, const FrameHandle& source,
                           int bytesPerPixel);
    void CheckResizeGeometry() const;

    MediaVideoFormat m_Input;
    MediaVideoFormat m_Output;
    double m_OutputPixelAspect;
    double m_SourcePixelAspect;
    UyvyResizer m_Resizer;
    int32_t m_WorkingType;
    VideoColorConvertor m_InputConvertor;
    VideoColorConvertor m_OutputConvertor;
    Step m_Deinterlace;
    Step m_Resize;
};

// How a converter thread would hand converted pictures to its owner.
class VideoFrameConvertorThread {
public:
    class Observer {
    public:
        virtual void OnVideoConvert(const base::CSharedObj<MediaFrame>& converted,
                                    const base::CSharedObj<MediaFrame>& source) = 0;

    protected:
        ~Observer() = default;
    };
};
