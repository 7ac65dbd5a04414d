#pragma once

// A simulated card library: the entry points of the card interfaces over cards configured in
// code, a manual clock that delivers pictures and sound on a callback thread of its own, and
// fault injection. Tests link it and name its file as the card library.

#include "decklink/DeckLinkAPI.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace decklink_sim {

struct SDisplayModeSpec {
    BMDDisplayMode code = 0;
    std::u16string name;
    long width = 0;
    long height = 0;
    BMDTimeValue frameDuration = 1;
    BMDTimeScale timeScale = 25;
    BMDFieldDominance fieldDominance = decklink::kProgressiveFrame;
    BMDDisplayModeFlags flags = decklink::kDisplayModeColorspaceRec709;
    // Pixel formats the input takes in this mode.
    std::vector<BMDPixelFormat> pixelFormats{decklink::kFormat8BitYUV};
    // Pixel formats an output plays in this mode only by converting.
    std::vector<BMDPixelFormat> convertedFormats;
};

// Embedded audio an output accepts: 48 kHz, these sample types, 2, 8 or 16 channels up to the most.
struct SOutputAudioSpec {
    std::set<BMDAudioSampleType> sampleTypes{decklink::kAudioSampleType16bit, decklink::kAudioSampleType32bit};
    uint32_t maxChannels = 16;
};

struct SCardSpec {
    std::string modelName = "DeckLink Sim";
    // Attributes; an item missing here cannot be read.
    std::map<uint32_t, int64_t> intAttributes{{decklink::kAttrVideoInputConnections, decklink::kVideoConnectionSDI},
                                              {decklink::kAttrVideoOutputConnections, 0},
                                              {decklink::kAttrNumberOfSubDevices, 1},
                                              {decklink::kAttrSubDeviceIndex, 0}};
    std::map<uint32_t, bool> flagAttributes{{decklink::kAttrSupportsInputFormatDetection, true},
                                            {decklink::kAttrSupportsFullDuplex, false}};
    // Configuration items read back as set; the busy state is one of them.
    std::map<uint32_t, int64_t> intConfiguration{{decklink::kConfigDeviceBusyState, 0}};
    std::vector<SDisplayModeSpec> displayModes;
    uint32_t audioConnections =
        decklink::kAudioConnectionEmbedded | decklink::kAudioConnectionAESEBU | decklink::kAudioConnectionAnalog;
    uint32_t maxAudioChannels = 16;
    std::set<BMDAudioSampleType> sampleTypes{decklink::kAudioSampleType16bit, decklink::kAudioSampleType32bit};
    // Output modes by output connection bit; their pixel formats are those the output plays.
    std::map<uint32_t, std::vector<SDisplayModeSpec>> outputModes;
    // Embedded audio by output connection bit; an output missing here takes none.
    std::map<uint32_t, SOutputAudioSpec> outputAudio;
};

// What the output side of a card is doing.
struct SOutputState {
    BMDDisplayMode videoMode = 0; // 0 while video output is disabled
    BMDVideoOutputFlags videoFlags = 0;
    uint32_t audioChannels = 0; // 0 while audio output is disabled
    BMDAudioSampleType sampleType = 0;
    bool playing = false;
    bool callback = false;
    bool allocator = false;
    size_t scheduledFrames = 0; // scheduled and not yet completed
    uint64_t sampleFrames = 0;  // sample frames scheduled in all
    BMDTimeValue lastAudioTime = 0;
    BMDTimeScale lastAudioScale = 0;
};

// One frame scheduled on the output and not yet completed.
struct SScheduledFrame {
    IDeckLinkVideoFrame* frame = nullptr; // valid while it stays scheduled
    BMDTimeValue time = 0;
    BMDTimeValue duration = 0;
    BMDTimeScale timeScale = 0;
};

// One callback of the input, described by what differs from a well-timed picture.
struct SFrameSpec {
    bool picture = true;
    bool noSignal = false;  // the frame says no input source
    bool nullBytes = false; // the frame's bytes are null
    int64_t skipFrames = 0; // stream time jumps by this many frames before this one
    long audioSamples = 0;  // a packet of this many sample frames, none when 0
    bool rightEye = false;  // the frame carries a right-eye picture
    uint8_t fill = 0x10;    // every picture byte
    // Vertical blanking lines carried as ancillary data, by line number.
    std::map<uint32_t, std::vector<uint8_t>> vancLines;
    BMDPixelFormat vancPixelFormat = decklink::kFormat10BitYUV;
};

class CSimCard;

// The process-wide simulator.
class CSimDeckLink {
public:
    static CSimDeckLink& Instance();

    // Removes every card and puts every setting back. Call while no card object is in use.
    void Reset();

    void SetApiVersion(int64_t version);
    // Which entry points yield objects.
    void SetEntryPoints(bool information, bool iterator, bool discovery, bool legacyIterator);

    // Plugs a card in; discovery reports it to installed callbacks. The card stays until unplugged.
    CSimCard* Plug(const SCardSpec& spec);
    void Unplug(CSimCard* card);

    // While held, arrival and removal reports wait in their queue.
    void HoldNotifications(bool hold);
    // Returns once every queued notification is delivered, or false after `ms` milliseconds.
    bool WaitNotificationsDelivered(uint32_t ms);

    // Calls named here (as "Class::Operation", e.g. "IDeckLinkInput::StartStreams") fail with E_FAIL.
    void FailCall(const std::string& name);
    bool Fails(const std::string& name) const;

    struct SState;
    SState& State() { return *m_State; }

private:
    CSimDeckLink();
    std::unique_ptr<SState> m_State;
};

// Test handle of one plugged card.
class CSimCard {
public:
    virtual ~CSimCard() = default;

    virtual IDeckLink* Device() = 0;
    // Runs one callback on the card's callback thread at the next stream time; false when the
    // streams do not run.
    virtual bool Deliver(const SFrameSpec& frame = SFrameSpec()) = 0;
    // Reports a change of the input signal to the callback.
    virtual bool ChangeFormat(BMDDisplayMode mode, BMDDetectedVideoInputFormatFlags flags) = 0;
    // Returns once the callback thread has nothing queued, or false after `ms` milliseconds.
    virtual bool WaitIdle(uint32_t ms) = 0;

    virtual bool IsStreaming() const = 0;
    // Returns once the streams were stopped, or false after `ms` milliseconds.
    virtual bool WaitStopped(uint32_t ms) = 0;
    virtual bool HasAllocator() const = 0;
    virtual BMDPixelFormat EnabledPixelFormat() const = 0;
    virtual uint32_t EnabledAudioChannels() const = 0;
    virtual BMDAudioSampleType EnabledAudioSampleType() const = 0;
    // The configuration item as last set, or -1.
    virtual int64_t ConfigurationInt(uint32_t id) const = 0;
    // Pictures the allocator refused.
    virtual uint64_t RefusedPictures() const = 0;
    // Output side: playback runs on the manual clock, one completion at a time.
    virtual SOutputState OutputState() const = 0;
    virtual std::vector<SScheduledFrame> ScheduledFrames() const = 0;
    // Completes the oldest scheduled frame with `result` on the callback thread; false when none is.
    virtual bool CompleteFrame(BMDOutputFrameCompletionResult result) = 0;
    // Reports on the callback thread that playback stopped.
    virtual void ReportPlaybackStopped() = 0;

    // Live objects handed out for this card (frames, packets, modes), to check for leaks.
    virtual int64_t LiveObjects() const = 0;
};

} // namespace decklink_sim
