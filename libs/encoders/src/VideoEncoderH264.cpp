/*
 * H.264 video encoder on the v4e kit. Construction fills a kit settings record from defaults, the
 * setting and its settings text, then opens the kit. Encode wraps each frame in a
 * reference-counted VsoftPacket, submits it, then DrainOutput pulls every ready NAL unit.
 * Parameter sets feed per-layer Avcc records; other units collect in per-layer start-code and/or
 * length-prefixed buffers, which at the end of an access unit go to the observer while the packet
 * loses one reference. Close ends the stream, drains it, closes the kit and drops the references
 * of pictures that never finished.
 */
#include "encoders/VideoEncoderH264.h"

#include "encoders/H264Level.h"

#include <media/MediaEncodedVideo.h>
#include <media/MediaPixelType.h>
#include <media/MediaVideoPlanarFrame.h>
#include <media/MediaVideoRawFrame.h>

#include <base/FmtTxt.h>
#include <base/ToString.h>
#include <utils/CWLogManager.h>

#include <v4e/v4e.h>

#include <base/TextConv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <exception>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

const char kCantEncode[] = "VideoEncoderH264:: Can't encode frame";

// Clamps rather than wrapping: 5000000000 becomes 2147483647.
int32_t SaturateToInt32(uint64_t value)
{
    return static_cast<int32_t>(std::min<uint64_t>(value, std::numeric_limits<int32_t>::max()));
}

// Fills the %0% and %1% placeholders; arg1 is empty by default.
void LogFormatted(logrec level, const char* format, const std::string& arg0, const std::string& arg1 = {})
{
    base::CFmtTxt<char> text(format);
    text.Arg(arg0).Arg(arg1);
    base::LogRecord(text, level);
}

// The whole content of a file named by a wide path; false when it cannot be opened.
bool ReadWholeFile(const wchar_t* path, std::string& content)
{
    std::string narrowPath;
    // The wide path is treated as UTF-32 and converted to UTF-8 for ifstream.
    base::Utf32ToUtf8(narrowPath, path, static_cast<int64_t>(std::wcslen(path)));
    std::ifstream file(narrowPath, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    content = text.str();
    return true;
}

// Releases a kit output unit when it goes out of scope.
struct UnitGuard {
    v4e_unit_t* unit;
    // The kit unit is released even on an early return or an exception from OnUnit.
    ~UnitGuard() { v4e_release_unit(unit); }
};

} // namespace

// One picture handed to the kit. Counted once for the kit's release callback and once for every
// access unit that the picture yields; the last release frees it and the source picture.
class VideoEncoderH264::VsoftPacket : public utils::CRetainableBase {
public:
    VsoftPacket(base::CSharedObj<MediaFrame> source, int32_t accessUnits)
        : source(std::move(source)), unitsLeft(accessUnits)
    {
        std::memset(&picture, 0, sizeof(picture));
        // One extra reference per expected access unit: with one unit per picture and two layers,
        // three.
        for (int32_t i = 0; i < accessUnits; ++i)
            Retain();
    }

    // Holds the frame whose buffers the kit reads, so the planes stay valid until the last
    // release.
    base::CSharedObj<MediaFrame> source;
    v4e_picture_t picture;
    // Access units not yet delivered; ReleaseAccessUnit counts it down.
    int32_t unitsLeft; // touched on the encoding thread only
};

VideoEncoderH264::SliceBuffer::SliceBuffer(size_t capacity)
    : m_Block(MediaBufferRef::Make(capacity)), m_Capacity(capacity)
{
}

void VideoEncoderH264::SliceBuffer::Reserve(size_t needed)
{
    // Grows only when the new bytes do not fit; the new capacity is m_Size + 2 × needed, so size
    // 90, capacity 100 and needed 20 give 130, with earlier bytes copied.
    if (m_Size + needed <= m_Capacity)
        return;
    const size_t capacity = m_Size + 2 * needed;
    MediaBufferRef block = MediaBufferRef::Make(capacity);
    std::memcpy(block.Payload(), m_Block.Payload(), m_Size);
    m_Block = std::move(block);
    m_Capacity = capacity;
}

void VideoEncoderH264::SliceBuffer::Append(const uint8_t* bytes, size_t length)
{
    // Bytes that do not fit are dropped silently, so callers Reserve first.
    if (m_Size + length > m_Capacity)
        return;
    std::memcpy(m_Block.Payload() + m_Size, bytes, length);
    m_Size += length;
}

void VideoEncoderH264::SliceBuffer::AppendBigEndian32(uint32_t value)
{
    // Most significant byte first: 0x00000105 becomes 00 00 01 05.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    Append(bytes, sizeof(bytes));
}

VideoEncoderH264::VideoEncoderH264(FrameEncodeCompleteObserver* observer, const base::CSharedObj<SettingH264>& setting,
                                   H264AvccObserver* avccObserver)
    : VideoEncoder(observer, setting), m_AvccObserver(avccObserver), m_Record(new v4e_settings_t)
{
    // Order matters: defaults, then Configure, then Open. Configure can throw before the kit
    // exists.
    LoadDefaultSettings(*m_Record);
    Configure(*setting);
    Open(*setting);
}

// Close may still deliver output to the observer during destruction.
VideoEncoderH264::~VideoEncoderH264() { Close(); }

const VideoEncoder::SettingH264& VideoEncoderH264::H264Setting() const
{
    // The static_cast holds because the constructor only takes a SettingH264.
    return static_cast<const SettingH264&>(*m_Setting);
}

void VideoEncoderH264::Configure(const SettingH264& setting)
{
    v4e_settings_t& record = *m_Record;
    const MediaVideoFormat& format = setting.format;
    const int32_t scan = format.GetScan();
    // The scan picks the kit's interlace mode and flags; any other scan throws.
    switch (scan) {
    case VS_Progressive:
        record.interlace_mode = 0;
        break;
    case VS_InterlacedTopBottom:
        record.interlace_mode = 1;
        record.interlace_flags = 0xFB;
        break;
    case VS_InterlacedBottomTop:
        record.interlace_mode = 2;
        record.interlace_flags = 0x1FF;
        break;
    default:
        throw MediaException(INVALID_H264_PARAMETER, "VideoEncoderH264:: Invalid video streaming type");
    }
    LogFormatted(utils::LogInfo, "VideoEncoderH264:: profile = %0%, kbps = %1%", base::ToString(setting.profile_idc),
                 base::ToString(setting.kbps));
    // The level is computed from the output format and throws when no level fits; the settings
    // text read below can still change it.
    record.level_idc =
        H264Level(setting.profile_idc, SaturateToInt32(format.width), SaturateToInt32(format.height),
                  SaturateToInt32(format.timescale), SaturateToInt32(format.frameDuration), setting.kbps, scan);
    const bool uyvy = format.pixelType == MPT_Uyvy;
    if (format.pixelType != MPT_Yuv12 && !uyvy)
        throw MediaException(INVALID_H264_PARAMETER, "VideoEncoderH264:: Invalid frame pixel type");
    // Packed UYVY input forces profile 122, High 4:2:2; 4:2:0 input uses the setting's profile.
    record.profile_idc = uyvy ? 122 : setting.profile_idc;

    record.slice.mode = 0;
    record.weighted_pred_flag = 1;
    record.speed = setting.speed;
    record.me.subdiv = 7;
    if (uyvy) {
        record.preproc.chroma_format_idc = 2;
        record.input.packed_422 = 1;
    }
    record.rc.type = V4E_RC_ABR;
    record.rc.kbps = setting.kbps;
    // A negative max_kbps means 1.5 × kbps: 4000 gives 6000.
    record.rc.max_kbps = setting.max_kbps >= 0 ? setting.max_kbps : 3 * setting.kbps / 2;
    record.gop.time_scale = SaturateToInt32(2 * format.timescale);
    record.gop.num_units = SaturateToInt32(format.frameDuration);
    record.gop.bframes = 0;
    record.gop.keyframes = setting.keyframes;
    record.mt.num_threads = 0;
    record.mt.disable = 0;
    record.sei.pic_timing_flag = 1;

    // The text is applied over the fields above; the size and colorspace set after it, the layers
    // and rc_type3 are not overridable by it.
    v4e_read_settings_text(&record, setting.settings_text.data(), static_cast<int>(setting.settings_text.size()));

    record.frame_width = record.input.width = SaturateToInt32(format.width);
    record.frame_height = record.input.height = SaturateToInt32(format.height);
    record.input.colorspace = uyvy ? V4E_CS_UYVY : V4E_CS_I420;

    const MediaVideoFormat& source = setting.source_format;
    // Source timing, height and field order identify PAL, 1200000 / 48000 = 25 frames/s with 576
    // lines top first, and NTSC, 240000 / 8008 ≈ 29.97 with 486 lines bottom first; the VUI
    // video_format codes are 1 for PAL and 2 for NTSC.
    const bool pal = source.frameDuration == 48000 && source.timescale == 1200000 && source.height == 576 &&
                     scan == VS_InterlacedTopBottom;
    const bool ntsc = source.frameDuration == 8008 && source.timescale == 240000 && source.height == 486 &&
                      scan == VS_InterlacedBottomTop;
    if (pal || ntsc) {
        record.enc_flags &= ~1;
        record.vui.video_signal_type_present_flag = 1;
        record.vui.video_format = pal ? 1 : 2;
    }
    ConfigureLayers(setting);
    if (setting.rc_type3)
        record.rc.type = V4E_RC_CBR;
}

void VideoEncoderH264::ConfigureLayers(const SettingH264& setting)
{
    v4e_settings_t& record = *m_Record;
    // 0 means a single stream with no layers.
    if (setting.layer_count < 0 || setting.layer_count > SettingH264::MAX_LAYERS)
        throw MediaException(INVALID_H264_PARAMETER, "VideoEncoderH264:: Invalid layer count");
    record.svc.num_layers = setting.layer_count;
    if (setting.layer_count == 0)
        return;
    record.svc.multistream_mode = 1;
    for (int32_t i = 0; i < setting.layer_count; ++i) {
        // Each layer's profile, level and rates come from its own text over defaults; its size
        // comes from the setting arrays.
        v4e_settings_t layerRecord;
        LoadDefaultSettings(layerRecord);
        const std::string& text = setting.layer_settings_texts[i];
        v4e_read_settings_text(&layerRecord, text.data(), static_cast<int>(text.size()));
        v4e_layer_settings_t& layer = record.svc.layer[i];
        layer.profile_idc = layerRecord.profile_idc;
        layer.level_idc = layerRecord.level_idc;
        layer.kbps = layerRecord.rc.kbps;
        layer.max_kbps = layerRecord.rc.max_kbps;
        layer.frame_width = setting.layer_widths[i];
        layer.frame_height = setting.layer_heights[i];
        // The input size grows to the largest layer.
        record.input.width = std::max(record.input.width, layer.frame_width);
        record.input.height = std::max(record.input.height, layer.frame_height);
        // A negative value keeps the rate from the layer's text.
        if (setting.layer_kbps[i] >= 0)
            layer.kbps = setting.layer_kbps[i];
        if (setting.layer_max_kbps[i] >= 0)
            layer.max_kbps = setting.layer_max_kbps[i];
    }
}

void VideoEncoderH264::Open(const SettingH264& setting)
{
    int version = 0;
    int date = 0;
    v4_get_version(&version, &date);
    LogFormatted(utils::LogInfo, "VideoEncoderH264::v4_get_version = %0% [%1%]", base::ToString(version),
                 base::ToString(date));
    // The settings are written before opening, so the dump shows what the kit was given.
    if (!setting.dump_path.empty())
        v4e_write_settings(m_Record.get(), setting.dump_path.c_str());

    // The kit gets this as context; OnPictureReleased does not use it.
    v4e_callback_t callback{this, &VideoEncoderH264::OnPictureReleased};
    const int result = v4e_open_ex(&m_Kit, m_Record.get(), &callback, 0);
    // A positive result is only a warning and opening goes on; a negative one throws, and since
    // the constructor then fails, no destructor runs.
    if (result > 0)
        LogFormatted(utils::LogInfo, "VideoEncoderH264::v4e_open_ex warning, code = %0%", base::ToString(result));
    if (result < 0) {
        m_Kit = nullptr;
        LogFormatted(utils::LogInfo, "VideoEncoderH264::v4e_open_ex failed, error_code = %0%", base::ToString(result));
        throw MediaException(UNSUPPORTED_VIDEO, "VideoEncoderH264:: Can't initialize VSoft encoder");
    }
    // Reads the settings back, so later values reflect what the kit accepted.
    v4e_get_settings(m_Kit, m_Record.get());
    // One access unit per picture and layer unless the kit says otherwise.
    m_UnitsPerPicture = std::max(1, m_Record->output.units_per_picture) * (1 + m_Record->svc.num_layers);
    // Layer i's profile goes to index 2 + i and its level to 17 + i.
    if (setting.levels_out) {
        setting.levels_out[0] = m_Record->profile_idc;
        setting.levels_out[1] = m_Record->level_idc;
        for (int32_t i = 0; i < setting.layer_count; ++i) {
            setting.levels_out[2 + i] = m_Record->svc.layer[i].profile_idc;
            setting.levels_out[17 + i] = m_Record->svc.layer[i].level_idc;
        }
    }
    // One buffer pair for the base stream and each layer, indexed by the unit's layer.
    m_LengthPrefixed.resize(setting.layer_count + 1);
    m_StartCodes.resize(setting.layer_count + 1);
}

int32_t VideoEncoderH264::GetEncodedType() { return MPT_H264; }

void VideoEncoderH264::SaveSettings(const char* path) { v4e_write_settings(m_Record.get(), path); }

bool VideoEncoderH264::FillPicture(MediaFrame& frame, v4e_picture_t& picture) const
{
    const MediaVideoFormat& format = m_Setting->format;
    auto* raw = dynamic_cast<MediaVideoRawFrame*>(&frame);
    auto* planar = dynamic_cast<MediaVideoPlanarFrame*>(&frame);
    const uint64_t lumaSize = format.width * format.height;
    const int32_t width = SaturateToInt32(format.width);
    const int64_t chromaWidth = (static_cast<int64_t>(format.width) + 1) / 2;
    // Contiguous 4:2:0 is Y, then U of a quarter size, then V. 720x576 puts U at 414720 and V at
    // 518400 and needs 622080 bytes.
    if (format.pixelType == MPT_Yuv12 && raw && raw->GetData() && raw->GetSize() >= lumaSize + lumaSize / 2) {
        uint8_t* data = raw->GetData();
        picture.planes[0] = data;
        picture.planes[1] = data + lumaSize;
        picture.planes[2] = data + lumaSize + lumaSize / 4;
        picture.strides[0] = width;
        picture.strides[1] = picture.strides[2] = width / 2;
    } else if (format.pixelType == MPT_Yuv12 && planar && planar->GetPlaneY() && planar->GetPlaneU() &&
               planar->GetPlaneV() && planar->GetStrideY() >= static_cast<int64_t>(format.width) &&
               planar->GetStrideU() >= chromaWidth && planar->GetStrideV() >= chromaWidth &&
               planar->GetStrideY() <= INT32_MAX && planar->GetStrideU() <= INT32_MAX &&
               planar->GetStrideV() <= INT32_MAX) {
        picture.planes[0] = planar->GetPlaneY();
        picture.planes[1] = planar->GetPlaneU();
        picture.planes[2] = planar->GetPlaneV();
        picture.strides[0] = static_cast<int32_t>(planar->GetStrideY());
        picture.strides[1] = static_cast<int32_t>(planar->GetStrideU());
        picture.strides[2] = static_cast<int32_t>(planar->GetStrideV());
    } else if (format.pixelType == MPT_Uyvy && raw && raw->GetData() &&
               raw->GetStride() >= static_cast<int64_t>(2 * format.width) && raw->GetStride() <= INT32_MAX &&
               raw->GetSize() / static_cast<uint64_t>(raw->GetStride()) >= format.height) {
        // Only UYVY sets colorspace; the 4:2:0 paths keep the zero from the caller's memset.
        picture.colorspace = V4E_CS_UYVY;
        picture.planes[0] = raw->GetData();
        picture.strides[0] = static_cast<int32_t>(raw->GetStride());
    } else {
        // Encode throws for any other layout or pixel type.
        return false;
    }
    picture.width = width;
    picture.height = SaturateToInt32(format.height);
    picture.structure = 2;
    picture.luma_bits = 8;
    picture.chroma_bits = 8;
    picture.coded_height = picture.height;
    // The decode timestamp equals the presentation timestamp.
    picture.timestamp = picture.decode_timestamp = frame.GetTimestamp();
    return true;
}

void VideoEncoderH264::Encode(base::CSharedObj<MediaFrame>& frame)
{
    v4e_picture_t picture;
    std::memset(&picture, 0, sizeof(picture));
    if (!frame || !FillPicture(*frame, picture))
        throw MediaException(H264_ENCODE_FAILED, kCantEncode);
    // The maker's reference is the kit's, dropped by its release callback.
    auto* packet = new VsoftPacket(frame, m_UnitsPerPicture);
    // The copy lives inside the packet, so the address given to the kit stays valid; user_data
    // lets the callback and output units find the packet.
    packet->picture = picture;
    packet->picture.user_data = packet;
    if (v4e_submit_picture(m_Kit, &packet->picture, 1) != 0) {
        // Runs unitsLeft + 1 times, dropping the access-unit references and the kit's: three units
        // give four releases.
        for (int32_t i = packet->unitsLeft; i >= 0; --i)
            packet->Release();
        throw MediaException(H264_ENCODE_FAILED, kCantEncode);
    }
    // m_InFlight lists packets with access units still pending; draining at once delivers whatever
    // the kit has finished, possibly for earlier pictures.
    m_InFlight.push_back(packet);
    DrainOutput();
}

int VideoEncoderH264::OnPictureReleased(void*, v4e_picture_t* picture)
{
    // Drops the kit's reference; the packet is freed only when its access units have gone too.
    if (picture && picture->user_data)
        static_cast<VsoftPacket*>(picture->user_data)->Release();
    return 0;
}

void VideoEncoderH264::DrainOutput()
{
    // Key flags per layer, kept only for this drain.
    std::vector<bool> keys(m_StartCodes.size(), false);
    v4e_unit_t* unit = nullptr;
    while (v4e_next_unit(m_Kit, &unit) == 0 && unit) {
        UnitGuard guard{unit};
        // An empty unit or one without data stops this drain; the guard still releases it.
        if (unit->length <= 0 || !unit->data)
            return;
        OnUnit(*unit, keys);
    }
}

void VideoEncoderH264::OnUnit(const v4e_unit_t& unit, std::vector<bool>& keys)
{
    const int32_t layer = unit.layer;
    if (layer < 0 || static_cast<size_t>(layer) >= keys.size())
        return;
    // The low 5 bits of the first byte are the NAL type; 7 is SPS and 8 is PPS.
    const int type = unit.data[0] & 0x1F;
    const size_t length = static_cast<size_t>(unit.length);
    // Parameter sets enter the stream buffers only with param_sets_in_stream, but always go to the
    // Avcc record.
    if (type == 7 || type == 8) {
        if (H264Setting().param_sets_in_stream)
            AppendNal(layer, unit.data, length);
        OnParameterSet(type, unit, layer);
        return;
    }
    if (unit.key == 1)
        keys[layer] = true;
    AppendNal(layer, unit.data, length);
    // Units that do not end an access unit are only buffered.
    if (!unit.end_of_access_unit || !unit.user_data)
        return;
    // Only a picture still waiting for access units is touched.
    auto* packet = static_cast<VsoftPacket*>(unit.user_data);
    // A packet no longer in m_InFlight is ignored, and its buffered bytes stay for the next access
    // unit of the layer.
    if (std::find(m_InFlight.begin(), m_InFlight.end(), packet) == m_InFlight.end())
        return;
    const bool key = keys[layer];
    // Reset so the layer's next access unit starts unkeyed.
    keys[layer] = false;
    DeliverAccessUnit(layer, *packet, key);
}

void VideoEncoderH264::DeliverAccessUnit(int32_t layer, VsoftPacket& packet, bool key)
{
    // BOTH gives two observer calls per access unit, start codes first.
    const int32_t mode = H264Setting().output_mode;
    const int32_t keyFlag = key ? MediaEncodedVideo::KEY_FRAME : 0;
    // The buffers are emptied and the packet's access-unit reference goes even when the observer throws.
    struct ReleaseGuard {
        VideoEncoderH264& encoder;
        VsoftPacket& packet;
        int32_t layer;
        ~ReleaseGuard()
        {
            encoder.m_StartCodes[layer].Clear();
            encoder.m_LengthPrefixed[layer].Clear();
            encoder.ReleaseAccessUnit(packet);
        }
    } release{*this, packet, layer};
    const struct {
        bool wanted;
        SliceBuffer& buffer;
        int32_t flags;
    } outputs[] = {
        {mode == SettingH264::START_CODES || mode == SettingH264::BOTH, m_StartCodes[layer],
         MediaEncodedVideo::START_CODE_STREAM | keyFlag},
        {mode == SettingH264::LENGTH_PREFIXED || mode == SettingH264::BOTH, m_LengthPrefixed[layer],
         MediaEncodedVideo::LENGTH_PREFIXED_STREAM | keyFlag},
    };
    for (const auto& output : outputs) {
        if (!output.wanted)
            continue;
        // Timestamp and duration come from the source frame; the layer index goes with the output.
        base::CSharedObj<MediaEncodedVideo> encoded(
            new MediaEncodedVideoGeneric(packet.source->GetTimestamp(), packet.source->GetDuration(),
                                         output.buffer.Size(), output.buffer.Bytes(), output.flags, layer));
        // Copied because the observer takes a non-const reference.
        base::CSharedObj<MediaFrame> source = packet.source;
        if (m_Observer)
            m_Observer->OnFrameEncodeComplete(source, encoded);
    }
}

void VideoEncoderH264::ReleaseAccessUnit(VsoftPacket& packet)
{
    // Membership was checked in OnUnit, so find succeeds; after the last access unit the packet
    // leaves m_InFlight.
    if (--packet.unitsLeft == 0)
        m_InFlight.erase(std::find(m_InFlight.begin(), m_InFlight.end(), &packet));
    // Drops one access-unit reference; the kit's reference goes separately through
    // OnPictureReleased.
    packet.Release();
}

void VideoEncoderH264::AppendNal(int32_t layer, const uint8_t* bytes, size_t length)
{
    const int32_t mode = H264Setting().output_mode;
    const uint8_t startCode[4] = {0, 0, 0, 1};
    // Each NAL adds four bytes before it, a big-endian length or 00 00 00 01, so a 5-byte NAL adds
    // 9 bytes to each buffer.
    if (mode == SettingH264::LENGTH_PREFIXED || mode == SettingH264::BOTH) {
        SliceBuffer& buffer = m_LengthPrefixed[layer];
        buffer.Reserve(length + 4);
        buffer.AppendBigEndian32(static_cast<uint32_t>(length));
        buffer.Append(bytes, length);
    }
    if (mode == SettingH264::START_CODES || mode == SettingH264::BOTH) {
        SliceBuffer& buffer = m_StartCodes[layer];
        buffer.Reserve(length + 4);
        buffer.Append(startCode, sizeof(startCode));
        buffer.Append(bytes, length);
    }
}

void VideoEncoderH264::OnParameterSet(int type, const v4e_unit_t& unit, int32_t layer)
{
    // The entry for the layer is made on first use.
    base::CSharedObj<Avcc>& avcc = m_ParameterSets[layer];
    if (!avcc)
        avcc = base::CSharedObj<Avcc>(new Avcc);
    const size_t length = static_cast<size_t>(unit.length);
    // Each layer keeps only its first SPS and first PPS; later copies return before the observer
    // is called.
    if (type == 8 && avcc->GetPpsSize() == 0)
        avcc->SetPps(unit.data, length);
    else if (type == 7 && avcc->GetSpsSize() == 0)
        avcc->SetSps(unit.data, length);
    else
        return;
    if (avcc->IsComplete() && m_AvccObserver)
        m_AvccObserver->OnH264Avcc(avcc, layer);
}

// Ends the kit's stream, delivers what it still held and closes it; then lets go of every picture
// whose access units the kit never finished. Nothing escapes.
void VideoEncoderH264::Close() noexcept
{
    if (m_Kit) {
        try {
            // Draining here may call the observer; exceptions are logged so Close stays noexcept.
            v4e_end_of_stream(m_Kit);
            DrainOutput();
        } catch (const std::exception& e) {
            utils::LogText(utils::LogError, e.what());
        } catch (...) {
            utils::LogText(utils::LogError, "VideoEncoderH264:: unknown error at end of stream");
        }
        // The kit is closed even after an error above.
        v4e_close(m_Kit);
        m_Kit = nullptr;
    }
    while (!m_InFlight.empty()) {
        VsoftPacket* packet = m_InFlight.front();
        m_InFlight.pop_front();
        // Drops only the access-unit references left (unitsLeft); the kit's reference is dropped
        // by OnPictureReleased.
        for (int32_t i = packet->unitsLeft; i > 0; --i)
            packet->Release();
    }
}

bool VideoEncoderH264::LoadDefaultSettings(v4e_settings_t& record)
{
    record.size = sizeof(v4e_settings_t);
    // Sets size first, then fills defaults; true when the kit returns 0.
    return v4e_default_settings(&record) == 0;
}

std::string VideoEncoderH264::ReadTextFile(const wchar_t* path)
{
    std::string content;
    // An unreadable file gives an empty string, the same as an empty file.
    ReadWholeFile(path, content);
    return content;
}

bool VideoEncoderH264::LoadSettingsFile(v4e_settings_t& record, const wchar_t* path)
{
    // Defaults are loaded even when the file is missing, so the record is usable after false.
    LoadDefaultSettings(record);
    std::string content;
    if (!ReadWholeFile(path, content))
        return false;
    v4e_read_settings_text(&record, content.data(), static_cast<int>(content.size()));
    return true;
}

bool VideoEncoderH264::ReadSettingsFile(const wchar_t* path, int& kbps, int& width, int& height)
{
    v4e_settings_t record;
    const bool loaded = LoadSettingsFile(record, path);
    // Zero kbps is reported as 1000; the values come back, defaults included, even when the file
    // could not be read.
    kbps = record.rc.kbps == 0 ? 1000 : record.rc.kbps;
    width = record.input.width;
    height = record.input.height;
    return loaded;
}
