#pragma once

#include "decklink/DeckLinkAPI.h"
#include "mmedia/ICaptureDevice.h"

#include <base/InstanceHost.h>
#include <base/NoCopy.h>
#include <base/SharedComObj.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mmedia {

// The capture device of one card sub-device: its inputs (connectors), for each the media types
// (display mode x pixel format, with aspect and 3D variants) and audio sources, the current
// selection, and one capture session while it runs.
class CBlackMagicCaptureDevice final : public ICaptureDevice, private base::CNoCopy {
public:
    struct SVideoMode {
        std::wstring name;
        std::wstring text; // pixel-format label
        BMDDisplayMode displayMode = 0;
        BMDPixelFormat pixelFormat = 0;
        BMDVideoInputFlags inputFlags = 0;
        int64_t timeScale = 0;
        SVideoChannelParams params; // frame duration in the display mode's time scale
        uint8_t pixelClass = 0;     // 0 YUV, 1 RGB
        int64_t metadataFormat = -1;
    };

    struct SAudioInput {
        std::wstring name;
        uint32_t connection = 0;
        uint32_t sampleType = 0; // bits per sample
        uint32_t sampleRate = 48000;
        uint32_t format = 0; // EAudioSampleFormat code
    };

    // Media-type indexes by display mode, one map per pixel class (0 YUV, 1 RGB, 2 YUV 3D, 3 RGB 3D).
    using DetectionMap = std::map<uint32_t, std::set<int>>;

    struct SInput {
        std::wstring name;
        uint32_t connection = 0;
        std::vector<SVideoMode> mediaTypes;
        DetectionMap detection[4];
        std::vector<SAudioInput> audioSources;
        int currentMediaType = 0;
        int currentAudioSource = -1;
    };

    class IBufferManager;
    class CFreeBufferManager;
    class CBufferHolderBase;
    class CVideoFrame;
    class CAlloc;
    class CCaptureBase;
    class CCaptureVideoBase;
    class CCaptureVideo;
    class CCaptureVideoAudioBase;
    class CCaptureVideoAudio;

    // `useAllocator`: the input takes a frame memory allocator of ours (current interfaces only).
    CBlackMagicCaptureDevice(const std::string& uri, base::CSharedComObj<IDeckLink> device, bool useAllocator);
    ~CBlackMagicCaptureDevice() override;

    void AddRef() override;
    void Release() override;

    int GetInputCount() override;
    void GetInputName(int index, std::wstring& name) override;
    int GetCurrentInput() override;
    void SetCurrentInput(int index) override;

    int GetAudioSourceCount() override;
    void GetAudioSourceName(int index, std::wstring& name) override;
    int GetCurrentAudioSource() override;
    void SetCurrentAudioSource(int index) override;

    int GetInputMediaTypeCount() override;
    void GetInputMediaTypeDescription(int index, std::wstring& name, std::wstring& text, std::wstring& extra) override;
    int GetCurrentInputMediaType() override;
    void SetCurrentInputMediaType(int index) override;

    void GetTimescale(STimescale& out) override;
    void GetVideoChannelParams(SVideoChannelParams& out) override;
    void GetAudioFormat(SAudioFormat& out) override;
    void GetMetadataFormat(unsigned channel, SMetadataFormat& out) override;

    void Start(IObserver* observer, const std::set<int>& metadataChannels, base::ETaskImportance first,
               base::ETaskImportance second, base::ETaskImportance third) override;
    void Stop() override;

    const std::vector<SInput>& Inputs() const { return m_Inputs; }

private:
    void AddInput(IDeckLinkInput* input, uint32_t connection, const wchar_t* name, BMDVideoInputFlags inputFlags);
    void AddVideoMode(IDeckLinkInput* input, SInput& target, IDeckLinkDisplayMode* mode, BMDVideoInputFlags inputFlags);
    void AddAudioInput(IDeckLinkInput* input, std::vector<SAudioInput>& list, uint32_t connection, const wchar_t* name,
                       uint32_t channelLimit);
    uint32_t EmbeddedChannelLimit(uint32_t connection) const;
    void UpdateTimescale();
    void SetConfigurationInt(uint32_t id, int64_t value);
    bool IsBusy();
    SInput& CurrentInput() { return m_Inputs[size_t(m_CurrentInput)]; }

    bool m_UseAllocator;
    std::atomic<int64_t> m_Count{1};
    std::string m_Uri;
    base::CSharedComObj<IDeckLink> m_Device;
    base::CSharedComObj<IDeckLinkAttributes> m_Attributes;
    base::CSharedComObj<IDeckLinkConfiguration> m_Configuration;
    std::vector<SInput> m_Inputs;
    int m_CurrentInput = 0;
    uint64_t m_TimeScale = 0;
    base::CInstanceHost<4096, 64> m_Session;
};

} // namespace mmedia
