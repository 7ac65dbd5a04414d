/*
 * Builds planar frames of two kinds. A generic one owns three separately made plane blocks. A copy
 * keeps a handle to a source frame, takes its three strides, and gets its own timestamp and
 * duration.
 */
#include "media/MediaVideoPlanarFrame.h"

#include "media/MediaFrameTemplates.h"

// Each plane's size is given separately, so chroma planes can be smaller than luma.
GenericMediaVideoPlanarFrame::GenericMediaVideoPlanarFrame(int64_t timestamp, int64_t duration, int64_t strideY,
                                                           int64_t strideU, int64_t strideV, uint64_t sizeY,
                                                           uint64_t sizeU, uint64_t sizeV)
    : MediaVideoPlanarFrame(timestamp, duration, strideY, strideU, strideV), m_BlockY(MediaBufferRef::Make(sizeY)),
      m_BlockU(MediaBufferRef::Make(sizeU)), m_BlockV(MediaBufferRef::Make(sizeV))
{
}

MediaVideoPlanarFrameCopy::MediaVideoPlanarFrameCopy(int64_t timestamp, int64_t duration,
                                                     const base::CSharedObj<MediaVideoPlanarFrame>& source)
    : MediaVideoPlanarFrame(timestamp, duration, media_detail::Source(source).GetStrideY(),
                            media_detail::Source(source).GetStrideU(), media_detail::Source(source).GetStrideV()),
      m_Source(source)
{
}
