/*
 * Declares the capture-card interface set the device layer calls: abstract COM-style classes of
 * pure virtual methods, 32-bit result codes, four-character constants, and interface ids computed
 * at compile time from class names. An object is asked for another interface through
 * QueryInterface with an id from the IID_ list, kept alive by AddRef and given back with Release;
 * names come back as DLString objects, which are also freed with Release. The current and older
 * configuration, input and output interfaces take their method lists from shared macros, so their
 * common vtable slots line up and the older versions differ only in the slots they lack. The
 * extern C function types at the end describe the factories that a loaded card library exports.
 */
#pragma once

// The capture-card interfaces the device layer calls: COM-style objects counted by AddRef and
// Release, identified by 16-byte interface ids, answering 32-bit result codes.

#include <cstdint>
#include <cstring>

using HRESULT = int32_t;
using ULONG = uint32_t;

// Despite its name, it is passed by value as a plain 16-byte array, and two ids are equal only
// when all 16 bytes match.
struct REFIID {
    uint8_t bytes[16];
};

// memcmp compares the raw bytes with no byte-order handling. An id built by MakeInterfaceId
// matches only another id built from the same name, or the same bytes written out literally.
inline bool operator==(const REFIID& a, const REFIID& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }
// Defined through operator==, so the two operators cannot disagree.
inline bool operator!=(const REFIID& a, const REFIID& b) { return !(a == b); }

namespace decklink {

// The char[5] parameter binds only to a literal of exactly four characters plus its terminator, so
// a three- or five-letter code fails to compile. That is why codes such as "pal " keep a trailing
// space.
constexpr uint32_t FourCC(const char (&code)[5])
{
    // The first character lands in the high byte. For example, FourCC("abcd") is 0x61626364. The
    // uint8_t casts stop a signed char at or above 0x80 from sign-extending into the upper bits.
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
           uint32_t(uint8_t(code[3]));
}

// An interface id made from an interface name (FNV-1a spread over two halves).
constexpr REFIID MakeInterfaceId(const char* name)
{
    // The low half starts from the FNV-1a 64-bit offset basis. The high half's seed is that same
    // value with its two 32-bit halves swapped, so the two lanes start apart.
    uint64_t low = 0xcbf29ce484222325ull;
    uint64_t high = 0x84222325cbf29ce4ull;
    for (const char* p = name; *p; ++p) {
        // This is the plain FNV-1a step: xor in the byte, then multiply by the 64-bit FNV prime,
        // with the product wrapping modulo 2^64.
        low = (low ^ uint8_t(*p)) * 0x100000001b3ull;
        // The high lane runs its own FNV-1a step on the same byte and then xors in low shifted
        // right by 29. This ties each high value to the low lane's state so far, so the two halves
        // are not independent hashes.
        high = ((high ^ uint8_t(*p)) * 0x100000001b3ull) ^ (low >> 29);
    }
    // Value-initialised so that every byte is defined before the loop writes it; this keeps the
    // function usable in constant evaluation.
    REFIID id{};
    for (int i = 0; i < 8; ++i) {
        // Bytes 0 to 7 take low with its least significant byte first, and bytes 8 to 15 take high
        // in the same order, giving a fixed layout on any host.
        id.bytes[i] = uint8_t(low >> (8 * i));
        id.bytes[8 + i] = uint8_t(high >> (8 * i));
    }
    return id;
}

// The platform's IUnknown identity.
inline constexpr REFIID IID_IUnknown = {{0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

} // namespace decklink

// S_FALSE is positive and so counts as success. Code that needs to tell "done" from "ok", such as
// an iterator's Next, must compare against S_OK rather than use SUCCEEDED.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// Every failure code has bit 31 set, which makes it negative once cast to int32_t. SUCCEEDED and
// FAILED rely on exactly that sign.
constexpr HRESULT E_NOTIMPL = HRESULT(0x80000001u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x80000002u);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80000003u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80000004u);
constexpr HRESULT E_FAIL = HRESULT(0x80000008u);

// Tests only the sign, so S_OK, S_FALSE and any other non-negative value all pass.
inline bool SUCCEEDED(HRESULT result) { return result >= 0; }
inline bool FAILED(HRESULT result) { return result < 0; }

using BMDDisplayMode = uint32_t;
using BMDPixelFormat = uint32_t;
using BMDFieldDominance = uint32_t;
using BMDDisplayModeFlags = uint32_t;
using BMDVideoInputFlags = uint32_t;
using BMDVideoOutputFlags = uint32_t;
using BMDFrameFlags = uint32_t;
using BMDDisplayModeSupport = uint32_t;
using BMDAudioSampleRate = uint32_t;
using BMDAudioSampleType = uint32_t;
using BMDAudioOutputStreamType = uint32_t;
using BMDVideoInputFormatChangedEvents = uint32_t;
using BMDDetectedVideoInputFormatFlags = uint32_t;
using BMDTimecodeFormat = uint32_t;
using BMDVideo3DPackingFormat = uint32_t;
using BMDReferenceStatus = uint32_t;
using BMDOutputFrameCompletionResult = uint32_t;
using BMDDeckLinkAttributeID = uint32_t;
using BMDDeckLinkConfigurationID = uint32_t;
using BMDDeckLinkAPIInformationID = uint32_t;
using BMDTimeValue = int64_t;
using BMDTimeScale = int64_t;
using BMDTimeDuration = int64_t;

namespace decklink {

// Attribute, configuration and information items.
constexpr uint32_t kAttrVideoInputConnections = FourCC("vicn");
// Item codes are only unique within one interface. kAttrVideoOutputConnections and
// kConfigVideoOutputConnection are the same number, as are the two "vicn" items, and only the
// interface they are passed to tells them apart.
constexpr uint32_t kAttrVideoOutputConnections = FourCC("vocn");
constexpr uint32_t kAttrSupportsFullDuplex = FourCC("fdup");
constexpr uint32_t kAttrSupportsInputFormatDetection = FourCC("infd");
constexpr uint32_t kAttrNumberOfSubDevices = FourCC("nsbd");
constexpr uint32_t kAttrSubDeviceIndex = FourCC("subi");
constexpr uint32_t kAttrTopologicalId = FourCC("toid");
// Passed to a configuration interface's getters and setters, never to IDeckLinkAttributes, even
// though IDeckLinkAttributes has an item with the same value.
constexpr uint32_t kConfigVideoInputConnection = FourCC("vicn");
constexpr uint32_t kConfigAudioInputConnection = FourCC("aicn");
constexpr uint32_t kConfigUse1080pNotPsF = FourCC("fpro");
constexpr uint32_t kConfigVideoInputConversionMode = FourCC("vicm");
constexpr uint32_t kConfigDeviceBusyState = FourCC("dbst");
constexpr uint32_t kConfigVideoOutputConnection = FourCC("vocn");
constexpr uint32_t kConfigVideoOutputConversionMode = FourCC("vocm");
constexpr uint32_t kConfigUse1080p24To1080i5994 = FourCC("to59");
// Read through IDeckLinkAPIInformation, whose getters take the same kind of 32-bit key as the
// attribute and configuration interfaces.
constexpr uint32_t kInfoApiVersion = FourCC("vers");

// Display modes the device layer treats specially.
constexpr BMDDisplayMode kModeNTSC = FourCC("ntsc");
// Each display mode is one four-character code compared for equality, not a bit set, so modes
// cannot be combined.
constexpr BMDDisplayMode kModeNTSC2398 = FourCC("nt23");
constexpr BMDDisplayMode kModePAL = FourCC("pal ");
constexpr BMDDisplayMode kModeNTSCp = FourCC("ntsp");
constexpr BMDDisplayMode kModePALp = FourCC("palp");
constexpr BMDDisplayMode kModeHD1080p25 = FourCC("Hp25");
constexpr BMDDisplayMode kModeHD1080p2997 = FourCC("Hp29");
constexpr BMDDisplayMode kModeHD1080p30 = FourCC("Hp30");
constexpr BMDDisplayMode kModeHD1080i50 = FourCC("Hi50");
constexpr BMDDisplayMode kModeHD1080i5994 = FourCC("Hi59");
constexpr BMDDisplayMode kModeHD1080i6000 = FourCC("Hi60");
// A mode value of its own. Code comparing against known modes should expect it alongside the real
// ones.
constexpr BMDDisplayMode kModeUnknown = FourCC("iunk");

constexpr BMDPixelFormat kFormat8BitYUV = FourCC("2vuy");
constexpr BMDPixelFormat kFormat10BitYUV = FourCC("v210");
// A plain small number rather than a FourCC, unlike its neighbours, so code that turns pixel
// formats back into text must not assume every format is four printable characters.
constexpr BMDPixelFormat kFormat8BitARGB = 32;
constexpr BMDPixelFormat kFormat8BitBGRA = FourCC("BGRA");
constexpr BMDPixelFormat kFormat10BitRGB = FourCC("r210");
constexpr BMDPixelFormat kFormat10BitRGBXLE = FourCC("R10l");
constexpr BMDPixelFormat kFormat10BitRGBX = FourCC("R10b");

// Returned by IDeckLinkDisplayMode::GetFieldDominance; exactly one of these three codes describes
// a mode.
constexpr BMDFieldDominance kLowerFieldFirst = FourCC("lowr");
constexpr BMDFieldDominance kUpperFieldFirst = FourCC("uppr");
constexpr BMDFieldDominance kProgressiveFrame = FourCC("prog");

// Display mode flags.
constexpr BMDDisplayModeFlags kDisplayModeSupports3D = 1;
// These flags are single bits that IDeckLinkDisplayMode::GetFlags may combine, so test them with &
// rather than ==.
constexpr BMDDisplayModeFlags kDisplayModeColorspaceRec601 = 2;
constexpr BMDDisplayModeFlags kDisplayModeColorspaceRec709 = 4;

// Video input flags.
constexpr BMDVideoInputFlags kVideoInputEnableFormatDetection = 1;
// Bits OR-ed into the flags argument of EnableVideoInput and DoesSupportVideoMode.
constexpr BMDVideoInputFlags kVideoInputDualStream3D = 2;

// An enumerated result written through DoesSupportVideoMode's result pointer, not a bit mask. Only
// kDisplayModeNotSupported is zero, so a non-zero result means the mode can be used, possibly with
// conversion.
constexpr BMDDisplayModeSupport kDisplayModeNotSupported = 0;
constexpr BMDDisplayModeSupport kDisplayModeSupported = 1;
constexpr BMDDisplayModeSupport kDisplayModeSupportedWithConversion = 2;

// Frame flags: the card sees no signal on its input.
constexpr BMDFrameFlags kFrameHasNoInputSource = 0x80000000u;

// Detected signal flags of a format change.
constexpr BMDDetectedVideoInputFormatFlags kDetectedYCbCr422 = 1;
// Bits of the detectedSignalFlags passed to VideoInputFormatChanged, so more than one may be set
// at once.
constexpr BMDDetectedVideoInputFormatFlags kDetectedRGB444 = 2;
constexpr BMDDetectedVideoInputFormatFlags kDetectedDualStream3D = 4;

// Video output flags.
constexpr BMDVideoOutputFlags kVideoOutputDualStream3D = 16;

// Completion results of a scheduled frame.
constexpr BMDOutputFrameCompletionResult kOutputFrameCompleted = 0;
// One of these four values is passed as the result to ScheduledFrameCompleted. They are plain
// values, so compare them with ==.
constexpr BMDOutputFrameCompletionResult kOutputFrameDisplayedLate = 1;
constexpr BMDOutputFrameCompletionResult kOutputFrameDropped = 2;
constexpr BMDOutputFrameCompletionResult kOutputFrameFlushed = 3;

// The stream type argument of EnableAudioOutput.
constexpr BMDAudioOutputStreamType kAudioOutputStreamTimestamped = 2;

// "righ" is cut to four letters because FourCC accepts exactly four characters. The two codes are
// what IDeckLinkVideoFrame3DExtensions::Get3DPackingFormat is compared against.
constexpr BMDVideo3DPackingFormat kVideo3DPackingLeftOnly = FourCC("left");
constexpr BMDVideo3DPackingFormat kVideo3DPackingRightOnly = FourCC("righ");

// The sample rate is the rate in hertz itself, and the sample types are bit depths, so these
// values can be used directly in size arithmetic. For example, one 32-bit sample frame of 2
// channels is 2 × 32 / 8 = 8 bytes.
constexpr BMDAudioSampleRate kAudioSampleRate48kHz = 48000;
constexpr BMDAudioSampleType kAudioSampleType16bit = 16;
constexpr BMDAudioSampleType kAudioSampleType32bit = 32;

// Video connections (bits) and audio connections of the current interfaces.
constexpr uint32_t kVideoConnectionSDI = 1;
// Each video and audio connection is a distinct bit, so several can be OR-ed into one mask and
// tested with &.
constexpr uint32_t kVideoConnectionHDMI = 2;
constexpr uint32_t kVideoConnectionOpticalSDI = 4;
constexpr uint32_t kVideoConnectionComponent = 8;
constexpr uint32_t kVideoConnectionComposite = 16;
constexpr uint32_t kVideoConnectionSVideo = 32;
constexpr uint32_t kAudioConnectionEmbedded = 1;
constexpr uint32_t kAudioConnectionAESEBU = 2;
constexpr uint32_t kAudioConnectionAnalog = 4;
constexpr uint32_t kAudioConnectionAnalogXLR = 8;
constexpr uint32_t kAudioConnectionAnalogRCA = 16;
// The older configuration names audio connections by code.
constexpr uint32_t kLegacyAudioEmbedded = FourCC("embd");
constexpr uint32_t kLegacyAudioAESEBU = FourCC("aes ");
constexpr uint32_t kLegacyAudioAnalog = FourCC("anlg");
constexpr uint32_t kLegacyAudioAnalogXLR = FourCC("axlr");
constexpr uint32_t kLegacyAudioAnalogRCA = FourCC("arca");

// A FourCC value for kConfigVideoInputConversionMode, set through a configuration interface's
// SetInt.
constexpr uint32_t kVideoInputConversionNone = FourCC("none");

} // namespace decklink

// A name handed out by the card: UTF-16 code units, owned by the caller, freed by Release.
class DLString {
public:
    // Returns char16_t code units, not characters, so a character outside the Basic Multilingual
    // Plane takes two of the Length units.
    virtual const char16_t* Units() const = 0;
    virtual uint32_t Length() const = 0;
    // Frees the string. After this call, any pointer taken from Units must not be used.
    virtual void Release() = 0;

protected:
    // The protected destructor stops callers from deleting a DLString directly, so Release is the
    // only way to free one.
    virtual ~DLString() = default;
};

// Base of every interface below. QueryInterface writes the interface matching iid to object, and
// its result code tells the caller whether that worked.
class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected for the same reason as DLString's destructor: lifetime is handled only through
    // AddRef and Release.
    virtual ~IUnknown() = default;
};

// Forward declarations let interfaces declared earlier take pointers to classes defined later,
// such as IDeckLinkDisplayMode in the input callback.
class IDeckLink;
class IDeckLink_v8_0;
class IDeckLinkDisplayMode;
class IDeckLinkVideoFrame;
class IDeckLinkVideoInputFrame;
class IDeckLinkAudioInputPacket;
class IDeckLinkTimecode;

class IDeckLinkAPIInformation : public IUnknown {
public:
    // Four typed getters share one key space, and the getter used must match the item's type.
    // GetString hands back a DLString that the caller must Release.
    virtual HRESULT GetFlag(BMDDeckLinkAPIInformationID id, bool* value) = 0;
    virtual HRESULT GetInt(BMDDeckLinkAPIInformationID id, int64_t* value) = 0;
    virtual HRESULT GetFloat(BMDDeckLinkAPIInformationID id, double* value) = 0;
    virtual HRESULT GetString(BMDDeckLinkAPIInformationID id, DLString** value) = 0;
};

class IDeckLinkIterator : public IUnknown {
public:
    // S_FALSE and a null device past the last one.
    virtual HRESULT Next(IDeckLink** device) = 0;
};

// The older iterator yields IDeckLink_v8_0, which offers only GetModelName and no GetDisplayName.
class IDeckLinkIterator_v8_0 : public IUnknown {
public:
    virtual HRESULT Next(IDeckLink_v8_0** device) = 0;
};

class IDeckLinkDeviceNotificationCallback : public IUnknown {
public:
    // Both notifications pass the IDeckLink concerned, so a receiver can match a removal against
    // an earlier arrival.
    virtual HRESULT DeckLinkDeviceArrived(IDeckLink* device) = 0;
    virtual HRESULT DeckLinkDeviceRemoved(IDeckLink* device) = 0;
};

class IDeckLinkDiscovery : public IUnknown {
public:
    // A callback installed here receives DeckLinkDeviceArrived and DeckLinkDeviceRemoved until
    // UninstallDeviceNotifications is called.
    virtual HRESULT InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback* callback) = 0;
    virtual HRESULT UninstallDeviceNotifications() = 0;
};

class IDeckLink : public IUnknown {
public:
    virtual HRESULT GetModelName(DLString** name) = 0;
    virtual HRESULT GetDisplayName(DLString** name) = 0;
};

class IDeckLink_v8_0 : public IUnknown {
public:
    virtual HRESULT GetModelName(DLString** name) = 0;
};

class IDeckLinkAttributes : public IUnknown {
public:
    // Read-only counterparts of the configuration getters, keyed by the kAttr item codes.
    virtual HRESULT GetFlag(BMDDeckLinkAttributeID id, bool* value) = 0;
    virtual HRESULT GetInt(BMDDeckLinkAttributeID id, int64_t* value) = 0;
    virtual HRESULT GetFloat(BMDDeckLinkAttributeID id, double* value) = 0;
    virtual HRESULT GetString(BMDDeckLinkAttributeID id, DLString** value) = 0;
};

// Declaration order fixes each method's vtable slot, and both configuration interfaces expand this
// same list. Editing it moves the slots of both at once.
#define VL_DECKLINK_CONFIGURATION_OPERATIONS                                                                           \
    virtual HRESULT SetFlag(BMDDeckLinkConfigurationID id, bool value) = 0;                                            \
    virtual HRESULT GetFlag(BMDDeckLinkConfigurationID id, bool* value) = 0;                                           \
    virtual HRESULT SetInt(BMDDeckLinkConfigurationID id, int64_t value) = 0;                                          \
    virtual HRESULT GetInt(BMDDeckLinkConfigurationID id, int64_t* value) = 0;                                         \
    virtual HRESULT SetFloat(BMDDeckLinkConfigurationID id, double value) = 0;                                         \
    virtual HRESULT GetFloat(BMDDeckLinkConfigurationID id, double* value) = 0;                                        \
    virtual HRESULT SetString(BMDDeckLinkConfigurationID id, const char16_t* value) = 0;                               \
    virtual HRESULT GetString(BMDDeckLinkConfigurationID id, DLString** value) = 0;                                    \
    virtual HRESULT WriteConfigurationToPreferences() = 0;

// Its audio input connection item takes the kAudioConnection bit values.
class IDeckLinkConfiguration : public IUnknown {
public:
    VL_DECKLINK_CONFIGURATION_OPERATIONS
};

// The older configuration: the same operations; audio connections are named by code.
class IDeckLinkConfiguration_v10_2 : public IUnknown {
public:
    // Its layout is identical to IDeckLinkConfiguration; only its interface id and the audio
    // connection values it expects differ.
    VL_DECKLINK_CONFIGURATION_OPERATIONS
};

class IDeckLinkDisplayMode : public IUnknown {
public:
    virtual HRESULT GetName(DLString** name) = 0;
    virtual BMDDisplayMode GetDisplayMode() = 0;
    virtual long GetWidth() = 0;
    virtual long GetHeight() = 0;
    // Gives the frame duration in units of timeScale. The frame rate is timeScale divided by
    // frameDuration; for example, 30000 / 1001 is about 29.97 frames per second.
    virtual HRESULT GetFrameRate(BMDTimeValue* frameDuration, BMDTimeScale* timeScale) = 0;
    virtual BMDFieldDominance GetFieldDominance() = 0;
    virtual BMDDisplayModeFlags GetFlags() = 0;
};

class IDeckLinkDisplayModeIterator : public IUnknown {
public:
    // Walks the modes one per call, like the device iterator.
    virtual HRESULT Next(IDeckLinkDisplayMode** mode) = 0;
};

class IDeckLinkVideoFrameAncillary : public IUnknown {
public:
    // Hands back a pointer to the stored data for one vertical blanking line, in the pixel format
    // reported by GetPixelFormat.
    virtual HRESULT GetBufferForVerticalBlankingLine(uint32_t lineNumber, void** buffer) = 0;
    virtual BMDPixelFormat GetPixelFormat() = 0;
    virtual BMDDisplayMode GetDisplayMode() = 0;
};

class IDeckLinkVideoFrame : public IUnknown {
public:
    virtual long GetWidth() = 0;
    virtual long GetHeight() = 0;
    // Row stride in bytes, reported separately from width. Address row y as buffer + y ×
    // GetRowBytes() instead of deriving the stride from width and pixel format.
    virtual long GetRowBytes() = 0;
    virtual BMDPixelFormat GetPixelFormat() = 0;
    virtual BMDFrameFlags GetFlags() = 0;
    virtual HRESULT GetBytes(void** buffer) = 0;
    virtual HRESULT GetTimecode(BMDTimecodeFormat format, IDeckLinkTimecode** timecode) = 0;
    virtual HRESULT GetAncillaryData(IDeckLinkVideoFrameAncillary** ancillary) = 0;
};

class IDeckLinkVideoInputFrame : public IDeckLinkVideoFrame {
public:
    // The caller chooses the time scale. Argument order differs from
    // GetHardwareReferenceTimestamp, where the scale comes first, so the two calls cannot be
    // swapped without reordering the arguments.
    virtual HRESULT GetStreamTime(BMDTimeValue* frameTime, BMDTimeValue* frameDuration, BMDTimeScale timeScale) = 0;
    virtual HRESULT GetHardwareReferenceTimestamp(BMDTimeScale timeScale, BMDTimeValue* frameTime,
                                                  BMDTimeValue* frameDuration) = 0;
};

// Not part of the frame class hierarchy: it is reached from a frame through QueryInterface with
// IID_IDeckLinkVideoFrame3DExtensions.
class IDeckLinkVideoFrame3DExtensions : public IUnknown {
public:
    virtual BMDVideo3DPackingFormat Get3DPackingFormat() = 0;
    // Hands back the right-eye frame through an out pointer, as a separate IDeckLinkVideoFrame.
    virtual HRESULT GetFrameForRightEye(IDeckLinkVideoFrame** rightEyeFrame) = 0;
};

class IDeckLinkAudioInputPacket : public IUnknown {
public:
    // Counts sample frames, each holding one sample per enabled channel, not individual samples or
    // bytes.
    virtual long GetSampleFrameCount() = 0;
    virtual HRESULT GetBytes(void** buffer) = 0;
    virtual HRESULT GetPacketTime(BMDTimeValue* packetTime, BMDTimeScale timeScale) = 0;
};

class IDeckLinkInputCallback : public IUnknown {
public:
    // Reports the new display mode together with the detected signal flag bits.
    virtual HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events, IDeckLinkDisplayMode* newMode,
                                            BMDDetectedVideoInputFormatFlags detectedSignalFlags) = 0;
    // Receives the video frame and audio packet of one arrival together, through a single call.
    virtual HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame,
                                           IDeckLinkAudioInputPacket* audioPacket) = 0;
};

class IDeckLinkMemoryAllocator : public IUnknown {
public:
    // AllocateBuffer and ReleaseBuffer pair up per buffer; Commit and Decommit bracket the
    // allocator's active period.
    virtual HRESULT AllocateBuffer(uint32_t bufferSize, void** allocatedBuffer) = 0;
    virtual HRESULT ReleaseBuffer(void* buffer) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Decommit() = 0;
};

// Input operations shared by the current and the older input interface, in their order.
#define VL_DECKLINK_INPUT_OPERATIONS_HEAD                                                                              \
    virtual HRESULT DoesSupportVideoMode(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat,                       \
                                         BMDVideoInputFlags flags, BMDDisplayModeSupport* result,                      \
                                         IDeckLinkDisplayMode** resultDisplayMode) = 0;                                \
    virtual HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) = 0;                               \
    virtual HRESULT SetScreenPreviewCallback(IUnknown* previewCallback) = 0;                                           \
    virtual HRESULT EnableVideoInput(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat,                           \
                                     BMDVideoInputFlags flags) = 0;                                                    \
    virtual HRESULT DisableVideoInput() = 0;                                                                           \
    virtual HRESULT GetAvailableVideoFrameCount(uint32_t* availableFrameCount) = 0;

// The shared input list is split in two so that IDeckLinkInput can place
// SetVideoInputFrameMemoryAllocator between the halves. In IDeckLinkInput_v9_2, which joins them
// directly, each method of this tail sits one vtable slot earlier than in the current interface.
#define VL_DECKLINK_INPUT_OPERATIONS_TAIL                                                                              \
    virtual HRESULT EnableAudioInput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,                     \
                                     uint32_t channelCount) = 0;                                                       \
    virtual HRESULT DisableAudioInput() = 0;                                                                           \
    virtual HRESULT GetAvailableAudioSampleFrameCount(uint32_t* availableSampleFrameCount) = 0;                        \
    virtual HRESULT StartStreams() = 0;                                                                                \
    virtual HRESULT StopStreams() = 0;                                                                                 \
    virtual HRESULT PauseStreams() = 0;                                                                                \
    virtual HRESULT FlushStreams() = 0;                                                                                \
    virtual HRESULT SetCallback(IDeckLinkInputCallback* callback) = 0;                                                 \
    virtual HRESULT GetHardwareReferenceClock(BMDTimeScale desiredTimeScale, BMDTimeValue* hardwareTime,               \
                                              BMDTimeValue* timeInFrame, BMDTimeValue* ticksPerFrame) = 0;

class IDeckLinkInput : public IUnknown {
public:
    // Keeps the head, then the allocator setter, then the tail; reordering these lines changes the
    // vtable layout the card library expects.
    VL_DECKLINK_INPUT_OPERATIONS_HEAD
    virtual HRESULT SetVideoInputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) = 0;
    VL_DECKLINK_INPUT_OPERATIONS_TAIL
};

// The older input interface: no frame memory allocator.
class IDeckLinkInput_v9_2 : public IUnknown {
public:
    // Head and tail with nothing in between, so calling a tail method through the wrong interface
    // type would land in the wrong slot.
    VL_DECKLINK_INPUT_OPERATIONS_HEAD
    VL_DECKLINK_INPUT_OPERATIONS_TAIL
};

// Declared ahead because the output macro's CreateVideoFrame hands back this type before its
// definition.
class IDeckLinkMutableVideoFrame;

class IDeckLinkVideoOutputCallback : public IUnknown {
public:
    // Reports one frame scheduled by ScheduleVideoFrame together with its completion result;
    // ScheduledPlaybackHasStopped is a separate call.
    virtual HRESULT ScheduledFrameCompleted(IDeckLinkVideoFrame* completedFrame,
                                            BMDOutputFrameCompletionResult result) = 0;
    virtual HRESULT ScheduledPlaybackHasStopped() = 0;
};

class IDeckLinkAudioOutputCallback : public IUnknown {
public:
    // The preroll argument says whether the request comes during audio preroll, between
    // BeginAudioPreroll and EndAudioPreroll.
    virtual HRESULT RenderAudioSamples(bool preroll) = 0;
};

// Output operations shared by the current and the older output interface, in their order.
#define VL_DECKLINK_OUTPUT_OPERATIONS                                                                                  \
    virtual HRESULT DoesSupportVideoMode(BMDDisplayMode displayMode, BMDPixelFormat pixelFormat,                       \
                                         BMDVideoOutputFlags flags, BMDDisplayModeSupport* result,                     \
                                         IDeckLinkDisplayMode** resultDisplayMode) = 0;                                \
    virtual HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) = 0;                               \
    virtual HRESULT SetScreenPreviewCallback(IUnknown* previewCallback) = 0;                                           \
    virtual HRESULT EnableVideoOutput(BMDDisplayMode displayMode, BMDVideoOutputFlags flags) = 0;                      \
    virtual HRESULT DisableVideoOutput() = 0;                                                                          \
    virtual HRESULT SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) = 0;                       \
    virtual HRESULT CreateVideoFrame(int32_t width, int32_t height, int32_t rowBytes, BMDPixelFormat pixelFormat,      \
                                     BMDFrameFlags flags, IDeckLinkMutableVideoFrame** outFrame) = 0;                  \
    virtual HRESULT CreateAncillaryData(BMDPixelFormat pixelFormat, IDeckLinkVideoFrameAncillary** outBuffer) = 0;     \
    virtual HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame* frame) = 0;                                             \
    virtual HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue displayTime,                           \
                                       BMDTimeValue displayDuration, BMDTimeScale timeScale) = 0;                      \
    virtual HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) = 0;                   \
    virtual HRESULT GetBufferedVideoFrameCount(uint32_t* bufferedFrameCount) = 0;                                      \
    virtual HRESULT EnableAudioOutput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,                    \
                                      uint32_t channelCount, BMDAudioOutputStreamType streamType) = 0;                 \
    virtual HRESULT DisableAudioOutput() = 0;                                                                          \
    virtual HRESULT WriteAudioSamplesSync(void* buffer, uint32_t sampleFrameCount, uint32_t* sampleFramesWritten) = 0; \
    virtual HRESULT BeginAudioPreroll() = 0;                                                                           \
    virtual HRESULT EndAudioPreroll() = 0;                                                                             \
    virtual HRESULT ScheduleAudioSamples(void* buffer, uint32_t sampleFrameCount, BMDTimeValue streamTime,             \
                                         BMDTimeScale timeScale, uint32_t* sampleFramesWritten) = 0;                   \
    virtual HRESULT GetBufferedAudioSampleFrameCount(uint32_t* bufferedSampleFrameCount) = 0;                          \
    virtual HRESULT FlushBufferedAudioSamples() = 0;                                                                   \
    virtual HRESULT SetAudioCallback(IDeckLinkAudioOutputCallback* callback) = 0;                                      \
    virtual HRESULT StartScheduledPlayback(BMDTimeValue playbackStartTime, BMDTimeScale timeScale,                     \
                                           double playbackSpeed) = 0;                                                  \
    virtual HRESULT StopScheduledPlayback(BMDTimeValue stopPlaybackAtTime, BMDTimeValue* actualStopTime,               \
                                          BMDTimeScale timeScale) = 0;                                                 \
    virtual HRESULT IsScheduledPlaybackRunning(bool* active) = 0;                                                      \
    virtual HRESULT GetScheduledStreamTime(BMDTimeScale desiredTimeScale, BMDTimeValue* streamTime,                    \
                                           double* playbackSpeed) = 0;                                                 \
    virtual HRESULT GetReferenceStatus(BMDReferenceStatus* referenceStatus) = 0;                                       \
    virtual HRESULT GetHardwareReferenceClock(BMDTimeScale desiredTimeScale, BMDTimeValue* hardwareTime,               \
                                              BMDTimeValue* timeInFrame, BMDTimeValue* ticksPerFrame) = 0;

// The extra method is declared after the whole shared list, so every shared slot has the same
// position as in IDeckLinkOutput_v9_9.
class IDeckLinkOutput : public IUnknown {
public:
    VL_DECKLINK_OUTPUT_OPERATIONS
    virtual HRESULT GetFrameCompletionReferenceTimestamp(IDeckLinkVideoFrame* frame, BMDTimeScale desiredTimeScale,
                                                         BMDTimeValue* frameCompletionTimestamp) = 0;
};

// The older output interface: no frame completion time stamps.
class IDeckLinkOutput_v9_9 : public IUnknown {
public:
    // Ends where the shared list ends, one slot shorter than IDeckLinkOutput.
    VL_DECKLINK_OUTPUT_OPERATIONS
};

// Frames made by CreateVideoFrame; their flags and ancillary data can be changed after creation.
class IDeckLinkMutableVideoFrame : public IDeckLinkVideoFrame {
public:
    virtual HRESULT SetFlags(BMDFrameFlags newFlags) = 0;
    virtual HRESULT SetAncillaryData(IDeckLinkVideoFrameAncillary* ancillary) = 0;
};

namespace decklink {

// The macro turns the class name into text, so each id depends on the exact spelling in this list;
// renaming an entry changes its id. The #undef after the list keeps the macro out of any file that
// includes this header.
#define VL_DECKLINK_IID(name) inline constexpr REFIID IID_##name = MakeInterfaceId(#name);
VL_DECKLINK_IID(IDeckLinkAPIInformation)
VL_DECKLINK_IID(IDeckLinkIterator)
VL_DECKLINK_IID(IDeckLinkIterator_v8_0)
VL_DECKLINK_IID(IDeckLinkDiscovery)
VL_DECKLINK_IID(IDeckLinkDeviceNotificationCallback)
VL_DECKLINK_IID(IDeckLink)
VL_DECKLINK_IID(IDeckLink_v8_0)
VL_DECKLINK_IID(IDeckLinkAttributes)
VL_DECKLINK_IID(IDeckLinkConfiguration)
VL_DECKLINK_IID(IDeckLinkConfiguration_v10_2)
VL_DECKLINK_IID(IDeckLinkInput)
VL_DECKLINK_IID(IDeckLinkInput_v9_2)
VL_DECKLINK_IID(IDeckLinkOutput)
VL_DECKLINK_IID(IDeckLinkOutput_v9_9)
VL_DECKLINK_IID(IDeckLinkDisplayModeIterator)
VL_DECKLINK_IID(IDeckLinkDisplayMode)
VL_DECKLINK_IID(IDeckLinkInputCallback)
VL_DECKLINK_IID(IDeckLinkMemoryAllocator)
VL_DECKLINK_IID(IDeckLinkVideoFrame)
VL_DECKLINK_IID(IDeckLinkVideoInputFrame)
VL_DECKLINK_IID(IDeckLinkVideoFrame3DExtensions)
VL_DECKLINK_IID(IDeckLinkVideoFrameAncillary)
VL_DECKLINK_IID(IDeckLinkAudioInputPacket)
VL_DECKLINK_IID(IDeckLinkVideoOutputCallback)
VL_DECKLINK_IID(IDeckLinkMutableVideoFrame)
#undef VL_DECKLINK_IID

} // namespace decklink

// The entry points a card library exports.
extern "C" {
using CreateDeckLinkIteratorFunc = IDeckLinkIterator* (*)();
using CreateDeckLinkIteratorV8Func = IDeckLinkIterator_v8_0* (*)();
using CreateDeckLinkAPIInformationFunc = IDeckLinkAPIInformation* (*)();
using CreateDeckLinkDiscoveryFunc = IDeckLinkDiscovery* (*)();
}
