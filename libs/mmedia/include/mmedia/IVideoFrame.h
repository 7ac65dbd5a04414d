#pragma once

#include <cstdint>

namespace mmedia {

// One plane of a picture: its first byte and the distance between its lines.
struct SConstPlane {
    const uint8_t* data = nullptr;
    int64_t pitch = 0;
};

struct SPlane {
    uint8_t* data = nullptr;
    int64_t pitch = 0;
};

// Reference-counted picture of the device layer.
class IVideoFrame {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual SConstPlane GetPlane(int plane) const = 0; // read access
    virtual SPlane GetPlane(int plane) = 0;            // write access

protected:
    ~IVideoFrame() = default;
};

// A picture handed to an observer; valid during the callback only.
class IVideoFrameInput {
public:
    virtual SConstPlane GetPlane(int plane) const = 0;
    // A retained picture the caller releases: the device's own buffer when it can be kept,
    // otherwise a copy made on the first request and reused by later ones.
    virtual IVideoFrame* GetFrame() = 0;

protected:
    ~IVideoFrameInput() = default;
};

} // namespace mmedia
