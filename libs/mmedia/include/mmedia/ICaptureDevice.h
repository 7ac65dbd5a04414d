/*
 * Declares the capture device the pipeline drives. The caller chooses an input, an audio source
 * and a media type by index, and reads the timescale and formats. It then calls Start with an
 * observer, the metadata channels wanted and a task importance for each stream. Pictures, samples,
 * metadata and clock pairings arrive through the observer's callbacks until Stop. Lifetime follows
 * AddRef and Release.
 */
#pragma once

#include "mmedia/DeviceFormats.h"
#include "mmedia/IData.h"
#include "mmedia/IMetadataInput.h"
#include "mmedia/ISessionObserver.h"
#include "mmedia/IVideoFrame.h"

#include <base/TaskImportance.h>

#include <cstdint>
#include <set>
#include <string>

namespace mmedia {

// The device interface that the pipeline drives. Inputs, audio sources and media types are
// addressed by index from 0; a negative audio source means no audio.
class ICaptureDevice {
public:
    // Besides the data callbacks, it inherits the clock pairing, failure and stop reports from
    // ISessionObserver.
    class IObserver : public ISessionObserver {
    public:
        // The picture may be used only during the call; GetFrame gives a reference the observer
        // can keep.
        virtual void OnVideo(int64_t time, IVideoFrameInput& picture) = 0;
        virtual void OnAudio(int64_t time, IDataInput& samples, uint32_t samplesPerChannel) = 0;
        virtual void OnMetadata(unsigned channel, int64_t time, IMetadataInput& data) = 0;
        // Carries the indices of the media types that match the signal the device found.
        virtual void OnInputMediaTypeDetected(const std::set<int>& matchingMediaTypes) = 0;

    protected:
        // Protected, so a device cannot delete its observer through this interface.
        ~IObserver() = default;
    };

    virtual ~ICaptureDevice() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;

    virtual int GetInputCount() = 0;
    virtual void GetInputName(int index, std::wstring& name) = 0;
    virtual int GetCurrentInput() = 0;
    virtual void SetCurrentInput(int index) = 0;

    virtual int GetAudioSourceCount() = 0;
    virtual void GetAudioSourceName(int index, std::wstring& name) = 0;
    virtual int GetCurrentAudioSource() = 0;
    virtual void SetCurrentAudioSource(int index) = 0;

    virtual int GetInputMediaTypeCount() = 0;
    virtual void GetInputMediaTypeDescription(int index, std::wstring& name, std::wstring& text,
                                              std::wstring& extra) = 0;
    virtual int GetCurrentInputMediaType() = 0;
    virtual void SetCurrentInputMediaType(int index) = 0;

    virtual void GetTimescale(STimescale& out) = 0;
    virtual void GetVideoChannelParams(SVideoChannelParams& out) = 0;
    virtual void GetAudioFormat(SAudioFormat& out) = 0;
    virtual void GetMetadataFormat(unsigned channel, SMetadataFormat& out) = 0;

    // Only the metadata channels listed in metadataChannels are delivered. Each stream gets its
    // own task importance.
    virtual void Start(IObserver* observer, const std::set<int>& metadataChannels,
                       base::ETaskImportance videoImportance, base::ETaskImportance audioImportance,
                       base::ETaskImportance metadataImportance) = 0;
    virtual void Stop() = 0;
};

} // namespace mmedia
