/*
 * Declares the output counterpart of the capture device. The caller chooses an output, an audio
 * target and a media type by index, reads the formats, and calls Start with a session observer. It
 * then pushes pictures, samples and metadata in through the Pass methods until Stop, instead of
 * receiving them through callbacks.
 */
#pragma once

#include "mmedia/DeviceFormats.h"
#include "mmedia/IData.h"
#include "mmedia/IMetadataInput.h"
#include "mmedia/ISessionObserver.h"
#include "mmedia/IVideoFrame.h"

#include <cstdint>
#include <string>

namespace mmedia {

// Output device: the capture device's operations mirrored for outputs.
class IStreamingDevice {
public:
    virtual ~IStreamingDevice() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;

    virtual int GetOutputCount() = 0;
    virtual void GetOutputName(int index, std::wstring& name) = 0;
    virtual int GetCurrentOutput() = 0;
    virtual void SetCurrentOutput(int index) = 0;

    virtual int GetAudioTargetCount() = 0;
    virtual void GetAudioTargetName(int index, std::wstring& name) = 0;
    virtual int GetCurrentAudioTarget() = 0;
    virtual void SetCurrentAudioTarget(int index) = 0; // negative = no audio

    virtual int GetOutputMediaTypeCount() = 0;
    virtual void GetOutputMediaTypeDescription(int index, std::wstring& name, std::wstring& text,
                                               std::wstring& extra) = 0;
    virtual int GetCurrentOutputMediaType() = 0;
    virtual void SetCurrentOutputMediaType(int index) = 0;

    virtual void GetTimescale(STimescale& out) = 0;
    virtual void GetVideoChannelParams(SVideoChannelParams& out) = 0;
    virtual void GetAudioFormat(SAudioFormat& out) = 0;
    virtual void GetMetadataFormat(unsigned channel, SMetadataFormat& out) = 0;

    // Only session reports come back, because data flows in through the Pass methods rather than
    // out through callbacks.
    virtual void Start(ISessionObserver* observer) = 0;
    virtual void Stop() = 0;

    // The picture is valid only during the call, so a device that needs it later must keep it
    // through GetFrame.
    virtual void PassVideo(int64_t time, IVideoFrameInput& picture) = 0;
    // The samples are valid only during the call; GetRetainedData gives a copy the device can
    // keep.
    virtual void PassAudio(int64_t time, IDataInput& samples, uint32_t samplesPerChannel) = 0;
    virtual void PassMetadata(unsigned channel, int64_t time, IMetadataInput& data) = 0;
};

} // namespace mmedia
