/*
 * Planar pictures: MediaVideoPlanarFrame keeps a time stamp and three strides and leaves the plane
 * pointers to its kinds. The Generic kind owns a separate block per plane, each sized when the
 * frame is made. The Copy kind keeps another planar frame alive and returns that frame's plane
 * pointers.
 */
#pragma once

#include "media/MediaBufferBlock.h"
#include "media/MediaFrame.h"

#include <base/SharedObj.h>

#include <cstdint>

// Three picture planes (Y, U, V), each with its own stride; plane sizes are not stored.
class MediaVideoPlanarFrame : public MediaFrame {
public:
    MediaVideoPlanarFrame(int64_t timestamp, int64_t duration, int64_t strideY, int64_t strideU, int64_t strideV)
        : MediaFrame(timestamp, duration), m_StrideY(strideY), m_StrideU(strideU), m_StrideV(strideV)
    {
    }

    virtual uint8_t* GetPlaneY() = 0;
    virtual uint8_t* GetPlaneU() = 0;
    virtual uint8_t* GetPlaneV() = 0;

    int64_t GetStrideY() const { return m_StrideY; }
    int64_t GetStrideU() const { return m_StrideU; }
    int64_t GetStrideV() const { return m_StrideV; }

protected:
    // Bytes from one row of the Y plane to the next; the U and V strides hold the same for their
    // own planes.
    int64_t m_StrideY;
    int64_t m_StrideU;
    int64_t m_StrideV;
};

class GenericMediaVideoPlanarFrame : public MediaVideoPlanarFrame {
public:
    GenericMediaVideoPlanarFrame(int64_t timestamp, int64_t duration, int64_t strideY, int64_t strideU, int64_t strideV,
                                 uint64_t sizeY, uint64_t sizeU, uint64_t sizeV);

    uint8_t* GetPlaneY() override { return m_BlockY.Payload(); }
    uint8_t* GetPlaneU() override { return m_BlockU.Payload(); }
    uint8_t* GetPlaneV() override { return m_BlockV.Payload(); }

private:
    // Each plane sits in its own block, so the three planes need not be contiguous, and the frame
    // offers no single GetData.
    MediaBufferRef m_BlockY;
    MediaBufferRef m_BlockU;
    MediaBufferRef m_BlockV;
};

// Another planar frame's planes under its own time stamp and duration.
class MediaVideoPlanarFrameCopy : public MediaVideoPlanarFrame {
public:
    MediaVideoPlanarFrameCopy(int64_t timestamp, int64_t duration,
                              const base::CSharedObj<MediaVideoPlanarFrame>& source);

    uint8_t* GetPlaneY() override { return m_Source->GetPlaneY(); }
    uint8_t* GetPlaneU() override { return m_Source->GetPlaneU(); }
    uint8_t* GetPlaneV() override { return m_Source->GetPlaneV(); }

private:
    base::CSharedObj<MediaVideoPlanarFrame> m_Source;
};
