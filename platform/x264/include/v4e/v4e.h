#pragma once

#include <cstdint>

// H.264 encoder kit. Settings live in one record whose fields are named by the kit's settings
// names ("rc.kbps" is rc.kbps); the settings-text call and the settings writer use those names.
// Results are 0 for success unless stated.

struct v4e_layer_settings_t {
    int32_t profile_idc;
    int32_t level_idc;
    int32_t kbps;
    int32_t max_kbps;
    int32_t frame_width;
    int32_t frame_height;
};

constexpr int V4E_MAX_LAYERS = 8;

// Colour spaces of "input.colorspace" and of a picture record.
enum : int32_t { V4E_CS_I420 = 0, V4E_CS_UYVY = 4 };

// Rate-control types of "rc.type".
enum : int32_t { V4E_RC_CQP = 0, V4E_RC_ABR = 1, V4E_RC_CBR = 3 };

struct v4e_settings_t {
    int32_t size; // sizeof(v4e_settings_t), checked by every call
    int32_t profile_idc;
    int32_t level_idc;
    int32_t speed;
    int32_t frame_width;
    int32_t frame_height;
    int32_t interlace_mode;  // 0 progressive, 1 top field first, 2 bottom field first
    int32_t interlace_flags; // hex form
    int32_t enc_flags;       // hex form
    int32_t weighted_pred_flag;
    int32_t scaling_matrix;
    struct {
        int32_t mode;
    } slice;
    struct {
        int32_t subdiv;
    } me; // hex form
    struct {
        int32_t chroma_format_idc;
    } preproc;
    struct {
        int32_t width;
        int32_t height;
        int32_t colorspace;
        int32_t significant_bits;
        int32_t packed_422; // no settings name
    } input;
    struct {
        int32_t type;
        int32_t kbps;
        int32_t max_kbps;
        int32_t qp;
    } rc;
    struct {
        int32_t time_scale; // ticks per second; a picture lasts 2 x num_units ticks
        int32_t num_units;
        int32_t bframes;
        int32_t keyframes;
    } gop;
    struct {
        int32_t num_threads;
        int32_t disable;
    } mt;
    struct {
        int32_t pic_timing_flag;
    } sei;
    struct {
        int32_t transform_8x8;
    } frext;
    struct {
        int32_t video_signal_type_present_flag;
        int32_t video_format;
    } vui;
    struct {
        int32_t multistream_mode;
        int32_t num_layers;
        v4e_layer_settings_t layer[V4E_MAX_LAYERS];
    } svc;
    // Read back from an open encoder: access units that one picture yields per layer.
    struct {
        int32_t units_per_picture;
    } output;
};

// One picture handed to the encoder; the planes are read during the submit call.
struct v4e_picture_t {
    int32_t width;
    int32_t height;
    int32_t colorspace;  // V4E_CS_I420: three planes; V4E_CS_UYVY: one
    int32_t structure;   // 2
    int32_t luma_bits;   // 8
    int32_t chroma_bits; // 8
    uint8_t* planes[3];
    int32_t strides[3];
    int32_t coded_height;
    int64_t timestamp;
    int64_t decode_timestamp;
    void* user_data; // returned with every output unit of the picture and with the release callback
};

// Called once per submitted picture when the encoder no longer reads its planes.
struct v4e_callback_t {
    void* context;
    int (*release_picture)(void* context, v4e_picture_t* picture);
};

// One NAL unit, starting with its header, without start code or length.
struct v4e_unit_t {
    const uint8_t* data;
    int32_t length;
    int32_t layer;
    int32_t key; // 1 for a unit of a key picture
    int32_t end_of_access_unit;
    void* user_data;
};

struct v4e_encoder;
using v4e_handle = v4e_encoder*;

// Fills the record with the defaults; its size field must be set first.
int v4e_default_settings(v4e_settings_t* settings);
// Applies settings text: entries split by ';' or line ends, each a name (the first setting whose
// name begins with it), spaces or '=' signs, then the value in the setting's form ("%d" or "0x%x",
// failing that decimal). Unknown names and values of 40 characters or more are ignored.
int v4e_read_settings_text(v4e_settings_t* settings, const char* text, int length);
// Writes one "name = value" line per setting to the file, or to standard output when path is null.
int v4e_write_settings(const v4e_settings_t* settings, const char* path);
// Version number and build date (yyyymmdd).
int v4_get_version(int* version, int* date);
// Opens an encoder: 0 success, above 0 a warning (open), below 0 failure (nothing open).
int v4e_open_ex(v4e_handle* handle, const v4e_settings_t* settings, const v4e_callback_t* callback, int reserved);
// Copies the effective settings of an open encoder.
int v4e_get_settings(v4e_handle handle, v4e_settings_t* settings);
int v4e_submit_picture(v4e_handle handle, v4e_picture_t* picture, int flags);
// 0 and a unit while units are ready; each unit is given back with v4e_release_unit.
int v4e_next_unit(v4e_handle handle, v4e_unit_t** unit);
int v4e_release_unit(v4e_unit_t* unit);
// Finishes every picture submitted; their units become ready.
int v4e_end_of_stream(v4e_handle handle);
// Frees the encoder and every unit not fetched.
int v4e_close(v4e_handle handle);
