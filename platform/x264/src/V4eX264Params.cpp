#include "V4eX264Params.h"

#include <cstdint>
#include <numeric>

namespace v4e_detail {

namespace {

// "speed", larger is faster, over the kit's range 0 to 15: 0 medium, 1 faster, 2 veryfast,
// 3 superfast, 4 and above ultrafast (the only preset that keeps 1080p60 live on two cores).
const char* PresetForSpeed(int32_t speed)
{
    static const char* const kPresets[] = {"medium", "faster", "veryfast", "superfast", "ultrafast"};
    constexpr int32_t kLast = sizeof(kPresets) / sizeof(kPresets[0]) - 1;
    return kPresets[speed < 0 ? 0 : speed > kLast ? kLast : speed];
}

// "profile_idc" to the x264 profile name; null for profiles x264 does not write.
const char* ProfileName(int32_t profileIdc)
{
    switch (profileIdc) {
    case 66:
        return "baseline";
    case 77:
        return "main";
    case 100:
        return "high";
    case 110:
        return "high10";
    case 122:
        return "high422";
    case 244:
        return "high444";
    default:
        return nullptr;
    }
}

bool MapFrameRate(const v4e_settings_t& s, x264_param_t& p)
{
    if (s.gop.time_scale <= 0 || s.gop.num_units <= 0)
        return false;
    // A picture lasts two ticks of the time scale.
    const uint64_t num = static_cast<uint64_t>(s.gop.time_scale);
    const uint64_t den = 2 * static_cast<uint64_t>(s.gop.num_units);
    const uint64_t common = std::gcd(num, den);
    p.i_fps_num = static_cast<uint32_t>(num / common);
    p.i_fps_den = static_cast<uint32_t>(den / common);
    p.i_timebase_num = p.i_fps_den;
    p.i_timebase_den = p.i_fps_num;
    p.b_vfr_input = 0;
    return true;
}

// "rc.type" 0 constant QP ("rc.qp"), 1 average bit rate with a one-second VBV at "rc.max_kbps",
// 3 constant bit rate.
bool MapRateControl(const v4e_settings_t& s, x264_param_t& p)
{
    switch (s.rc.type) {
    case V4E_RC_CQP:
        p.rc.i_rc_method = X264_RC_CQP;
        p.rc.i_qp_constant = s.rc.qp;
        return true;
    case V4E_RC_ABR:
    case V4E_RC_CBR: {
        if (s.rc.kbps <= 0)
            return false;
        const int32_t peak = s.rc.type == V4E_RC_CBR ? s.rc.kbps : s.rc.max_kbps;
        p.rc.i_rc_method = X264_RC_ABR;
        p.rc.i_bitrate = s.rc.kbps;
        p.rc.i_vbv_max_bitrate = peak > s.rc.kbps ? peak : s.rc.kbps;
        p.rc.i_vbv_buffer_size = p.rc.i_vbv_max_bitrate;
        return true;
    }
    default:
        return false;
    }
}

bool MapPictureFormat(const v4e_settings_t& s, x264_param_t& p)
{
    if (s.frame_width <= 0 || s.frame_height <= 0 || s.input.width != s.frame_width || s.input.height != s.frame_height)
        return false;
    p.i_width = s.frame_width;
    p.i_height = s.frame_height;
    if (s.input.colorspace == V4E_CS_I420)
        p.i_csp = X264_CSP_I420;
    else if (s.input.colorspace == V4E_CS_UYVY)
        p.i_csp = X264_CSP_UYVY;
    else
        return false;
    if (s.interlace_mode < 0 || s.interlace_mode > 2)
        return false;
    // x264 codes an interlaced picture as one MBAFF access unit.
    p.b_interlaced = s.interlace_mode != 0;
    p.b_tff = s.interlace_mode == 1;
    return true;
}

void MapCoding(const v4e_settings_t& s, x264_param_t& p)
{
    p.i_level_idc = s.level_idc;
    p.i_keyint_max = s.gop.keyframes > 0 ? s.gop.keyframes : X264_KEYINT_MAX_INFINITE;
    p.i_keyint_min = p.i_keyint_max;
    p.i_scenecut_threshold = 0;
    p.b_open_gop = 0;
    p.i_bframe = 0;
    p.analyse.b_transform_8x8 = s.frext.transform_8x8 != 0;
    p.i_cqm_preset = s.scaling_matrix ? X264_CQM_JVT : X264_CQM_FLAT;
    p.analyse.i_weighted_pred = s.weighted_pred_flag ? X264_WEIGHTP_SIMPLE : X264_WEIGHTP_NONE;
    p.i_threads = s.mt.disable ? 1 : s.mt.num_threads > 0 ? s.mt.num_threads : X264_THREADS_AUTO;
    p.b_pic_struct = s.sei.pic_timing_flag != 0;
    if (s.vui.video_signal_type_present_flag)
        p.vui.i_vidformat = s.vui.video_format;
}

// A live stream: no lookahead, no macroblock tree, parameter sets before every key picture,
// NAL units with 4-byte lengths, no statistics files.
void MapLive(x264_param_t& p)
{
    p.rc.i_lookahead = 0;
    p.rc.b_mb_tree = 0;
    p.i_sync_lookahead = 0;
    p.b_repeat_headers = 1;
    p.b_annexb = 0;
    p.b_aud = 0;
    p.i_log_level = X264_LOG_NONE;
    // No two-pass statistics: x264 then keeps no copies of their file names, which an open it
    // refuses would leave allocated.
    p.rc.psz_stat_in = nullptr;
    p.rc.psz_stat_out = nullptr;
}

} // namespace

// Settings stored without an x264 counterpart: "slice.mode", "me.subdiv", "interlace_flags",
// "enc_flags", "preproc.chroma_format_idc" (the input colour space decides) and
// "input.significant_bits". Extra layers cannot be mapped.
int MapSettings(const v4e_settings_t& s, x264_param_t& p)
{
    if (s.svc.num_layers != 0 || s.svc.multistream_mode != 0)
        return -2;
    if (x264_param_default_preset(&p, PresetForSpeed(s.speed), "zerolatency") < 0)
        return -3;
    if (!MapPictureFormat(s, p))
        return -4;
    if (!MapFrameRate(s, p))
        return -5;
    if (!MapRateControl(s, p))
        return -6;
    MapCoding(s, p);
    MapLive(p);
    const char* profile = ProfileName(s.profile_idc);
    if (!profile || x264_param_apply_profile(&p, profile) < 0)
        return -7;
    return 0;
}

void ReadBack(x264_t* encoder, v4e_settings_t& s)
{
    x264_param_t p;
    x264_encoder_parameters(encoder, &p);
    s.interlace_mode = p.b_interlaced ? (p.b_tff ? 1 : 2) : 0;
    s.gop.keyframes = p.i_keyint_max;
    s.gop.bframes = p.i_bframe;
    s.rc.kbps = p.rc.i_bitrate;
    s.rc.max_kbps = p.rc.i_vbv_max_bitrate;
    s.mt.num_threads = p.i_threads;
    s.frext.transform_8x8 = p.analyse.b_transform_8x8;
    s.weighted_pred_flag = p.analyse.i_weighted_pred != X264_WEIGHTP_NONE;
    s.output.units_per_picture = 1;
    // Profile and level as the sequence parameter set states them.
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (x264_encoder_headers(encoder, &nals, &count) < 0)
        return;
    for (int i = 0; i < count; ++i) {
        const uint8_t* nal = nals[i].p_payload + 4;
        if (nals[i].i_payload >= 8 && (nal[0] & 0x1F) == 7) {
            s.profile_idc = nal[1];
            s.level_idc = nal[3];
        }
    }
}

bool MapPicture(const v4e_settings_t& s, const v4e_picture_t& picture, x264_picture_t& out)
{
    if (picture.width != s.frame_width || picture.height != s.frame_height || picture.colorspace != s.input.colorspace)
        return false;
    x264_picture_init(&out);
    out.i_type = X264_TYPE_AUTO;
    if (picture.colorspace == V4E_CS_UYVY) {
        if (!picture.planes[0] || picture.strides[0] < 2 * picture.width)
            return false;
        out.img.i_csp = X264_CSP_UYVY;
        out.img.i_plane = 1;
    } else {
        const int32_t chromaWidth = (picture.width + 1) / 2;
        if (!picture.planes[0] || !picture.planes[1] || !picture.planes[2] || picture.strides[0] < picture.width ||
            picture.strides[1] < chromaWidth || picture.strides[2] < chromaWidth)
            return false;
        out.img.i_csp = X264_CSP_I420;
        out.img.i_plane = 3;
    }
    for (int i = 0; i < out.img.i_plane; ++i) {
        out.img.plane[i] = picture.planes[i];
        out.img.i_stride[i] = picture.strides[i];
    }
    return true;
}

} // namespace v4e_detail
