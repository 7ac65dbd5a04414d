/*
 * Implements the v4e encoder calls on top of x264. Opening maps the settings record to x264
 * parameters, opens x264 and keeps a copy of the settings. Each submitted picture is mapped,
 * numbered and encoded, and the NAL units of any picture x264 emits are copied into a queue.
 * Callers drain the queue with next_unit and free each unit with release_unit; end_of_stream
 * flushes the pictures x264 still holds. Process-wide counters and a fault setting serve the
 * testing hooks, and each encoder fixes its fault when it opens.
 */
#include "V4eX264Params.h"
#include "v4e/V4eTesting.h"
#include "v4e/v4e.h"

#include <x264.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<v4e_testing::EFault> g_Fault{v4e_testing::EFault::None};
// Raised by SUnit's constructor and lowered by its destructor, so it counts units not yet freed,
// whichever path frees them.
std::atomic<int> g_LiveUnits{0};
std::atomic<int> g_SubmittedPictures{0};

// A unit with its own copy of the NAL bytes.
struct SUnit : v4e_unit_t {
    // Copies the bytes, so a unit stays valid after x264 reuses its buffers on the next encode.
    // With size 0 the copy is empty.
    explicit SUnit(const uint8_t* bytes, int32_t size) : v4e_unit_t{}, storage(bytes, bytes + size)
    {
        data = storage.data();
        length = size;
        ++g_LiveUnits;
    }
    ~SUnit() { --g_LiveUnits; }

    std::vector<uint8_t> storage;
};

struct X264Closer {
    void operator()(x264_t* encoder) const { x264_encoder_close(encoder); }
};

// Frees what x264 allocated inside a parameter record (not the record itself).
struct X264ParamCleanup {
    void operator()(x264_param_t* param) const { x264_param_cleanup(param); }
};

bool HasValidSize(const v4e_settings_t* settings)
{
    return settings && settings->size == static_cast<int32_t>(sizeof(v4e_settings_t));
}

} // namespace

struct v4e_encoder {
    std::unique_ptr<x264_t, X264Closer> x264;
    v4e_settings_t settings;
    v4e_callback_t callback;
    v4e_testing::EFault fault;
    int64_t pictureCount = 0;
    std::deque<std::unique_ptr<SUnit>> units;
    bool ended = false;

    ~v4e_encoder() = default;

    // Queues the NAL units of one encoded picture, the last one ending its access unit.
    void QueuePicture(const x264_nal_t* nals, int count, const x264_picture_t& out)
    {
        // The EmptyUnit fault puts a zero-length unit, with no key flag and no user data, ahead of
        // the picture's real units.
        if (fault == v4e_testing::EFault::EmptyUnit)
            units.push_back(std::make_unique<SUnit>(nullptr, 0));
        for (int i = 0; i < count; ++i) {
            // Without Annex B framing every payload starts with its 4-byte length.
            auto unit = std::make_unique<SUnit>(nals[i].p_payload + 4, nals[i].i_payload - 4);
            unit->key = out.b_keyframe ? 1 : 0;
            unit->user_data = out.opaque;
            // Only the last NAL ends the access unit; for example, with 3 NALs only i == 2 sets
            // the flag.
            unit->end_of_access_unit = i == count - 1 && fault != v4e_testing::EFault::NoEndOfAccessUnit;
            units.push_back(std::move(unit));
        }
    }

    // A null in drains one delayed picture. Returns -1 only when x264 fails; a call that emits
    // nothing, as while x264 buffers pictures, still succeeds.
    int Encode(x264_picture_t* in)
    {
        x264_nal_t* nals = nullptr;
        int count = 0;
        x264_picture_t out;
        x264_picture_init(&out);
        if (x264_encoder_encode(x264.get(), &nals, &count, in, &out) < 0)
            return -1;
        if (count > 0)
            QueuePicture(nals, count, out);
        return 0;
    }
};

void v4e_testing::SetFault(EFault fault) { g_Fault = fault; }
int v4e_testing::LiveUnits() { return g_LiveUnits; }
int v4e_testing::SubmittedPictures() { return g_SubmittedPictures; }

int v4_get_version(int* version, int* date)
{
    if (version)
        *version = X264_BUILD;
    if (date)
        *date = 20220601;
    return 0;
}

// Returns -1 for a null handle pointer or a bad record size, MapSettings's own negative result
// when it fails, and -20 when x264 will not open. Any failure after the first check leaves *handle
// null.
int v4e_open_ex(v4e_handle* handle, const v4e_settings_t* settings, const v4e_callback_t* callback, int)
{
    if (!handle || !HasValidSize(settings))
        return -1;
    *handle = nullptr;
    x264_param_t param{};
    // Frees what MapSettings allocated inside param on every return path; param itself lives on
    // the stack.
    const std::unique_ptr<x264_param_t, X264ParamCleanup> cleanup(&param);
    const int mapped = v4e_detail::MapSettings(*settings, param);
    if (mapped < 0)
        return mapped;
    std::unique_ptr<v4e_encoder> encoder(new (std::nothrow) v4e_encoder);
    if (!encoder)
        return -1;
    encoder->x264.reset(x264_encoder_open(&param));
    if (!encoder->x264)
        return -20;
    encoder->settings = *settings;
    encoder->callback = callback ? *callback : v4e_callback_t{};
    // The fault is captured here, so SetFault affects only encoders opened afterwards.
    encoder->fault = g_Fault;
    v4e_detail::ReadBack(encoder->x264.get(), encoder->settings);
    *handle = encoder.release();
    return 0;
}

int v4e_get_settings(v4e_handle handle, v4e_settings_t* settings)
{
    if (!handle || !HasValidSize(settings))
        return -1;
    *settings = handle->settings;
    return 0;
}

int v4e_submit_picture(v4e_handle handle, v4e_picture_t* picture, int)
{
    if (!handle || !picture)
        return -1;
    // Counted before mapping, so a picture MapPicture refuses is still counted.
    ++g_SubmittedPictures;
    x264_picture_t in;
    if (!v4e_detail::MapPicture(handle->settings, *picture, in))
        return -2;
    // Presentation numbers start at 0 for each encoder and advance only for pictures that
    // MapPicture accepts.
    in.i_pts = handle->pictureCount++;
    in.opaque = picture->user_data;
    const int result = handle->Encode(&in);
    // x264 has copied the planes.
    if (result == 0 && handle->callback.release_picture)
        handle->callback.release_picture(handle->callback.context, picture);
    return result;
}

// Hands over ownership of the front unit, which the caller must return with v4e_release_unit.
// Returns -1 when the queue is empty, and under HoldUntilEnd until end_of_stream has run.
int v4e_next_unit(v4e_handle handle, v4e_unit_t** unit)
{
    if (!handle || !unit || handle->units.empty())
        return -1;
    if (handle->fault == v4e_testing::EFault::HoldUntilEnd && !handle->ended)
        return -1;
    *unit = handle->units.front().release();
    handle->units.pop_front();
    return 0;
}

int v4e_release_unit(v4e_unit_t* unit)
{
    // Every unit comes from the queue as an SUnit, so the cast recovers the object whose
    // destructor lowers the live count.
    delete static_cast<SUnit*>(unit);
    return 0;
}

// Encodes with no input until x264 reports no delayed pictures, queueing their units. Sets ended
// first, so HoldUntilEnd releases units even if a flush fails.
int v4e_end_of_stream(v4e_handle handle)
{
    if (!handle)
        return -1;
    handle->ended = true;
    while (x264_encoder_delayed_frames(handle->x264.get()) > 0) {
        if (handle->Encode(nullptr) < 0)
            return -1;
    }
    return handle->fault == v4e_testing::EFault::NoEndOfAccessUnit ? -1 : 0;
}

// Deleting the encoder frees the queued units and closes x264 through the unique_ptr deleter.
int v4e_close(v4e_handle handle)
{
    delete handle;
    return 0;
}
