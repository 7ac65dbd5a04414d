/*
 * Carries one preview picture to the shell: the constructor stores the pixel block and its
 * description, and the const accessors hand them back unchanged. The frame is reference counted
 * through its retainable base, so holders share one copy of the block rather than copying it.
 */
#pragma once

#include <cstdint>
#include <string>

#include "media/MediaBufferBlock.h"
#include "utils/CRetainableBase.h"

namespace vl_fieldcast {

// A reduced UYVY picture of a monitored device, 2 bytes a pixel, rows width x 2 bytes apart.
class CFieldcastPreviewVideoFrame : public utils::CRetainableBase {
public:
    // The block is moved in, leaving the caller's reference moved-from. The other values are
    // stored as given, with no checks.
    CFieldcastPreviewVideoFrame(const std::string& deviceId, MediaBufferRef block, int64_t pixelCode, int64_t scan,
                                int64_t width, int64_t height, int64_t aspect, int64_t frameDuration,
                                int64_t arrivalTime)
        : m_DeviceId(deviceId), m_Block(std::move(block)), m_PixelCode(pixelCode), m_Scan(scan), m_Width(width),
          m_Height(height), m_Aspect(aspect), m_FrameDuration(frameDuration), m_ArrivalTime(arrivalTime)
    {
    }

    const std::string& DeviceId() const { return m_DeviceId; }
    // Points into the held block's payload, so it is valid only while this frame lives.
    const uint8_t* Data() const { return m_Block.Payload(); }
    // Computed from the width alone, with no row padding: a frame 640 pixels wide gives 1280
    // bytes.
    int64_t Stride() const { return m_Width * 2; }
    int64_t PixelCode() const { return m_PixelCode; }
    int64_t Scan() const { return m_Scan; }
    int64_t Width() const { return m_Width; }
    int64_t Height() const { return m_Height; }
    int64_t Aspect() const { return m_Aspect; }
    int64_t FrameDuration() const { return m_FrameDuration; }
    int64_t ArrivalTime() const { return m_ArrivalTime; }

private:
    std::string m_DeviceId;
    MediaBufferRef m_Block;
    int64_t m_PixelCode;
    int64_t m_Scan;
    int64_t m_Width;
    int64_t m_Height;
    int64_t m_Aspect;
    int64_t m_FrameDuration;
    int64_t m_ArrivalTime;
};

} // namespace vl_fieldcast
