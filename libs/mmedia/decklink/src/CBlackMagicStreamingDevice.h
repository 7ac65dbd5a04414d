/*
 * Declares the output device behind IStreamingDevice: the per-output catalogue of media types and
 * embedded audio, the current selections, and the slot holding the one running playback session.
 * The selection calls work on m_Outputs[m_CurrentOutput], and the nested streaming classes
 * declared here do the playback.
 */
#pragma once

#include "decklink/DeckLinkAPI.h"
#include "mmedia/IStreamingDevice.h"

#include <base/InstanceHost.h>
#include <base/NoCopy.h>
#include <base/SharedComObj.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace mmedia {

// The output device of one card: its outputs (connectors), for each the media types (display
// mode x pixel format, with aspect and 3D variants) and the embedded audio it takes, the current
// selection, and one playback while it runs.
class CBlackMagicStreamingDevice final : public IStreamingDevice, private base::CNoCopy {
public:
    // One selectable media type: a display mode with a pixel format and output flags, named by the
    // mode name plus aspect and 3D suffixes.
    struct SVideoMode {
        std::wstring name;
        std::wstring text; // pixel-format label
        BMDDisplayMode displayMode = 0;
        BMDPixelFormat pixelFormat = 0;
        BMDVideoOutputFlags outputFlags = 0;
        // The display mode's time scale from GetFrameRate, with which params.frameDuration is
        // counted.
        int64_t timeScale = 0;
        SVideoChannelParams params; // frame duration in the display mode's time scale
    };

    struct SAudioOutput {
        std::wstring name; // empty when the output takes no audio
        // The probed BMDAudioSampleType, stored as an integer.
        int32_t sampleType = 0;
        int32_t sampleRate = 0;
        uint32_t format = 0; // EAudioSampleFormat code
    };

    // One connector of the card with its media types, its audio target and its own current
    // selection.
    struct SOutput {
        std::wstring name;
        // The connector's bit from the output-connection mask, written to the configuration in
        // AddOutput and Start.
        uint32_t connection = 0;
        std::vector<SVideoMode> modes;
        SAudioOutput audioTarget;
        int currentMode = 0;
        // -1 means no audio and 0 selects audioTarget; new outputs start without audio.
        int currentAudioTarget = -1;
    };

    class CAlloc;
    class CStreaming;
    class CVideoStreamingBase;
    class CVideoStreaming;
    class CVideoAudioStreamingBase;
    class CVideoAudioStreaming;

    CBlackMagicStreamingDevice(const std::string& uri, base::CSharedComObj<IDeckLink> device);
    ~CBlackMagicStreamingDevice() override;

    void AddRef() override;
    void Release() override;

    int GetOutputCount() override;
    void GetOutputName(int index, std::wstring& name) override;
    int GetCurrentOutput() override;
    void SetCurrentOutput(int index) override;

    // Reports one target even when the output has no audio; selecting it then fails in
    // SetCurrentAudioTarget.
    int GetAudioTargetCount() override { return 1; }
    void GetAudioTargetName(int index, std::wstring& name) override;
    int GetCurrentAudioTarget() override;
    void SetCurrentAudioTarget(int index) override;

    int GetOutputMediaTypeCount() override;
    void GetOutputMediaTypeDescription(int index, std::wstring& name, std::wstring& text, std::wstring& extra) override;
    int GetCurrentOutputMediaType() override;
    void SetCurrentOutputMediaType(int index) override;

    void GetTimescale(STimescale& out) override;
    void GetVideoChannelParams(SVideoChannelParams& out) override;
    void GetAudioFormat(SAudioFormat& out) override;
    // Metadata is not supported: the format is left untouched.
    void GetMetadataFormat(unsigned, SMetadataFormat&) override {}

    void Start(ISessionObserver* observer) override;
    void Stop() override;

    void PassVideo(int64_t time, IVideoFrameInput& picture) override;
    void PassAudio(int64_t time, IDataInput& samples, uint32_t samplesPerChannel) override;
    // Metadata passed in is dropped.
    void PassMetadata(unsigned, int64_t, IMetadataInput&) override {}

    // Read-only view of the catalogue built by the constructor.
    const std::vector<SOutput>& Outputs() const { return m_Outputs; }

private:
    void AddOutput(IDeckLinkOutput* output, uint32_t connection, const wchar_t* name);
    void AddVideoMode(IDeckLinkOutput* output, SOutput& target, IDeckLinkDisplayMode* mode);
    static SAudioOutput ProbeAudio(IDeckLinkOutput* output);
    void UpdateTimescale();
    void SetConfigurationInt(uint32_t id, int64_t value);
    bool IsBusy();
    // Unchecked index; m_CurrentOutput starts at 0, which the constructor guarantees exists, and
    // SetCurrentOutput checks every change.
    SOutput& CurrentOutput() { return m_Outputs[size_t(m_CurrentOutput)]; }
    const SAudioOutput* CurrentAudioTarget();

    // Starts at 1 for the creator's reference.
    std::atomic<int64_t> m_Count{1};
    std::string m_Uri;
    base::CSharedComObj<IDeckLink> m_Device;
    base::CSharedComObj<IDeckLinkAttributes> m_Attributes;
    base::CSharedComObj<IDeckLinkConfiguration> m_Configuration;
    std::vector<SOutput> m_Outputs;
    int m_CurrentOutput = 0;
    // Session ticks per second, recomputed by UpdateTimescale.
    uint64_t m_TimeScale = 0;
    // Holds the one streaming object in place; Empty destroys it.
    base::CInstanceHost<1024, 64> m_Session;
    // Points into m_Session while a session runs, null otherwise.
    CStreaming* m_Running = nullptr;
};

} // namespace mmedia
