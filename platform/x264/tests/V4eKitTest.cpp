/*
 * Tests for the settings record calls and the x264-backed encoder. Defaults and Apply build a
 * record the way a caller would, and SmallStream turns it into a tiny stream that MapSettings
 * accepts. The encoder tests follow the required call order: open, submit pictures, drain units
 * with v4e_next_unit and release each one, signal end of stream, drain again, then close. Several
 * tests also reach into v4e_detail::MapSettings directly to inspect the x264 parameters it
 * produces.
 */
#include "V4eX264Params.h"
#include "v4e/V4eTesting.h"
#include "v4e/v4e.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The size field must be set before the defaults call; a record with a size the kit does not
// accept is refused, as RefusesRecordOfWrongSize checks.
v4e_settings_t Defaults()
{
    v4e_settings_t settings;
    settings.size = sizeof(settings);
    EXPECT_EQ(v4e_default_settings(&settings), 0);
    return settings;
}

// ASSERT_EQ inside a helper returns only from the helper, so a failed parse is reported but the
// calling test keeps running.
void Apply(v4e_settings_t& settings, const std::string& text)
{
    ASSERT_EQ(v4e_read_settings_text(&settings, text.data(), static_cast<int>(text.size())), 0);
}

// Both the defaults call and the text reader must refuse a record whose size field is 2608.
TEST(V4eSettingsTest, RefusesRecordOfWrongSize)
{
    v4e_settings_t settings{};
    settings.size = 2608;
    EXPECT_LT(v4e_default_settings(&settings), 0);
    EXPECT_LT(v4e_read_settings_text(&settings, "speed = 1", 9), 0);
}

TEST(V4eSettingsTest, TextSyntax)
{
    struct SCase {
        const char* text;
        // A pointer to member lets one loop check a different field for each case through
        // settings.*c.field.
        int32_t v4e_settings_t::*field;
        int32_t expected;
    };
    // Hex-form settings read "0x07" as 7 and plain decimals too; names select by prefix.
    const SCase cases[] = {
        {"speed = 12", &v4e_settings_t::speed, 12},
        {"speed=3", &v4e_settings_t::speed, 3},
        {"  speed   ==  5  ", &v4e_settings_t::speed, 5},
        {"level_idc = 42\nspeed = 9", &v4e_settings_t::level_idc, 42},
        {"level_idc = 42\r\nspeed = 9", &v4e_settings_t::speed, 9},
        {"profile_idc = 100;level_idc = 31", &v4e_settings_t::level_idc, 31},
        {"interlace_flags = 0xFB", &v4e_settings_t::interlace_flags, 0xFB},
        {"interlace_flags = 0x1ff", &v4e_settings_t::interlace_flags, 0x1FF},
        {"interlace_flags = 12", &v4e_settings_t::interlace_flags, 12},
        {"enc_flags = 0x07", &v4e_settings_t::enc_flags, 7},
        {"prof = 77", &v4e_settings_t::profile_idc, 77},
        {"interlace = 2", &v4e_settings_t::interlace_mode, 2},
        {"speed = -4", &v4e_settings_t::speed, -4},
        // Ignored: unknown names, bad values, values of 40 characters or more, empty names.
        {"nonsense = 3; speed = x1", &v4e_settings_t::speed, 0},
        {"speed = 0x10", &v4e_settings_t::speed, 0},
        {"speed = 0000000000000000000000000000000000000001", &v4e_settings_t::speed, 0},
        {"speed = 000000000000000000000000000000000000001", &v4e_settings_t::speed, 1},
        {" = 5", &v4e_settings_t::profile_idc, 66},
    };
    // Each case starts from fresh defaults, so the ignored cases compare against default values:
    // speed 0 and profile_idc 66.
    for (const SCase& c : cases) {
        v4e_settings_t settings = Defaults();
        Apply(settings, c.text);
        EXPECT_EQ(settings.*c.field, c.expected) << c.text;
    }
}

// Dotted names reach nested records, and a bracketed index selects a single layer; layer 0 keeping
// kbps 1000 shows that writing layer 3 leaves the other layers alone.
TEST(V4eSettingsTest, NestedAndLayerNames)
{
    v4e_settings_t settings = Defaults();
    Apply(settings, "me.subdiv = 0x03\nrc.kbps = 8000\nrc.max_kbps = 9000\ngop.keyframes = 120\n"
                    "gop.time_scale = 120\nsvc.layer[3].kbps = 700\nsvc.layer[7].frame_height = 360\n"
                    "vui.video_format = 1\nmt.disable = 1\n");
    EXPECT_EQ(settings.me.subdiv, 3);
    EXPECT_EQ(settings.rc.kbps, 8000);
    EXPECT_EQ(settings.rc.max_kbps, 9000);
    EXPECT_EQ(settings.gop.keyframes, 120);
    EXPECT_EQ(settings.gop.time_scale, 120);
    EXPECT_EQ(settings.svc.layer[3].kbps, 700);
    EXPECT_EQ(settings.svc.layer[7].frame_height, 360);
    EXPECT_EQ(settings.svc.layer[0].kbps, 1000);
    EXPECT_EQ(settings.vui.video_format, 1);
    EXPECT_EQ(settings.mt.disable, 1);
}

TEST(V4eSettingsTest, WriterOutputReadsBack)
{
    v4e_settings_t written = Defaults();
    Apply(written, "speed = 12\nenc_flags = 0x1fe\nrc.kbps = 10000\nsvc.layer[2].level_idc = 31");
    // The process id in the file name keeps concurrent test runs from writing the same file.
    const std::string path = testing::TempDir() + "v4e_settings_" + std::to_string(getpid()) + ".txt";
    ASSERT_EQ(v4e_write_settings(&written, path.c_str()), 0);
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    // Hex settings are written in lower case, as "0x1fe" for the 0x1fe that was read in.
    EXPECT_NE(text.str().find("enc_flags = 0x1fe\n"), std::string::npos);
    EXPECT_NE(text.str().find("speed = 12\n"), std::string::npos);
    v4e_settings_t read = Defaults();
    Apply(read, text.str());
    // memcmp compares every byte, so any field the writer leaves out or the reader parses
    // differently fails the round trip.
    EXPECT_EQ(std::memcmp(&read, &written, sizeof(read)), 0);
    std::remove(path.c_str());
    // Writing into a directory that does not exist must return a negative result.
    EXPECT_LT(v4e_write_settings(&written, "/nonexistent-dir/x"), 0);
}

// Counts release callbacks through the context pointer; the test expects one release per submitted
// picture before the submit returns.
struct SReleases {
    int count = 0;
    static int Release(void* context, v4e_picture_t*)
    {
        ++static_cast<SReleases*>(context)->count;
        return 0;
    }
};

// MapFrameRate turns time_scale 60 over 2 × num_units 1 into 60/2, which reduces by a gcd of 2 to
// 30/1 fps. With gop.keyframes 5, key pictures land at 0, 5 and 10 out of 12 submitted pictures.
// Because max_kbps 750 is above kbps 500, the VBV peak is 750. A profile_idc of 100 maps to x264's
// "high".
v4e_settings_t SmallStream(int32_t interlace)
{
    v4e_settings_t settings = Defaults();
    settings.profile_idc = 100;
    settings.speed = 4;
    settings.frame_width = settings.input.width = 64;
    settings.frame_height = settings.input.height = 48;
    settings.gop.time_scale = 60;
    settings.gop.num_units = 1;
    settings.gop.keyframes = 5;
    settings.rc.kbps = 500;
    settings.rc.max_kbps = 750;
    settings.level_idc = 30;
    settings.interlace_mode = interlace;
    return settings;
}

TEST(V4eEncoderTest, EncodesPicturesIntoUnits)
{
    for (int32_t interlace : {0, 1, 2}) {
        SReleases releases;
        v4e_callback_t callback{&releases, &SReleases::Release};
        v4e_settings_t settings = SmallStream(interlace);
        v4e_handle handle = nullptr;
        ASSERT_EQ(v4e_open_ex(&handle, &settings, &callback, 0), 0);
        v4e_settings_t effective = Defaults();
        ASSERT_EQ(v4e_get_settings(handle, &effective), 0);
        EXPECT_EQ(effective.profile_idc, 100);
        EXPECT_EQ(effective.level_idc, 30);
        EXPECT_EQ(effective.interlace_mode, interlace);
        EXPECT_EQ(effective.output.units_per_picture, 1);

        // One 4:2:0 picture takes 4608 bytes: luma 64×48 = 3072 at offset 0, U (32×24 = 768 bytes)
        // at 3072, and V at 3840, which is 64×60.
        std::vector<uint8_t> planes(64 * 48 * 3 / 2, 128);
        std::vector<int> tags(12);
        std::vector<int> endsSeen(12, 0);
        std::vector<int> keys;
        for (int i = 0; i < 12; ++i) {
            // The last field carries &tags[i]; each unit hands it back as user_data, and the
            // picture index is recovered by subtracting tags.data().
            v4e_picture_t picture{64,
                                  48,
                                  V4E_CS_I420,
                                  2,
                                  8,
                                  8,
                                  {planes.data(), planes.data() + 64 * 48, planes.data() + 64 * 60},
                                  {64, 32, 32},
                                  48,
                                  i,
                                  i,
                                  &tags[i]};
            ASSERT_EQ(v4e_submit_picture(handle, &picture, 1), 0);
            EXPECT_EQ(releases.count, i + 1);
            v4e_unit_t* unit = nullptr;
            // Units are drained after every submit. Only the unit flagged end_of_access_unit is
            // counted, so each picture must close exactly one access unit.
            while (v4e_next_unit(handle, &unit) == 0) {
                ASSERT_GT(unit->length, 0);
                EXPECT_EQ(unit->layer, 0);
                const int index = static_cast<int>(static_cast<int*>(unit->user_data) - tags.data());
                ASSERT_TRUE(index >= 0 && index < 12);
                if (unit->end_of_access_unit) {
                    ++endsSeen[index];
                    if (unit->key)
                        keys.push_back(index);
                }
                v4e_release_unit(unit);
            }
        }
        // Units still queued after end of stream are drained too, so a picture whose access unit
        // ends only at the flush is still counted.
        EXPECT_EQ(v4e_end_of_stream(handle), 0);
        v4e_unit_t* unit = nullptr;
        while (v4e_next_unit(handle, &unit) == 0) {
            endsSeen[static_cast<int*>(unit->user_data) - tags.data()] += unit->end_of_access_unit;
            v4e_release_unit(unit);
        }
        EXPECT_EQ(v4e_close(handle), 0);
        // One access unit per picture, also for interlaced pictures; a key picture every 5.
        EXPECT_EQ(endsSeen, std::vector<int>(12, 1)) << "interlace " << interlace;
        EXPECT_EQ(keys, (std::vector<int>{0, 5, 10}));
        // A count of zero shows that every unit handed out was released.
        EXPECT_EQ(v4e_testing::LiveUnits(), 0);
    }
}

TEST(V4eEncoderTest, RefusesWhatCannotBeMapped)
{
    // Each text fails a different step: extra layers, an input size differing from the frame, an
    // unsupported colour space, rc.type 2 (not among the rate-control cases), zero units per
    // picture, a profile with no x264 name, interlace mode 3, and baseline with interlacing, which
    // x264's profile step refuses.
    const char* texts[] = {"svc.num_layers = 1",
                           "svc.multistream_mode = 1",
                           "input.width = 32",
                           "input.colorspace = 2",
                           "rc.type = 2",
                           "gop.num_units = 0",
                           "profile_idc = 90",
                           "interlace_mode = 3",
                           "profile_idc = 66\ninterlace_mode = 1"};
    for (const char* text : texts) {
        v4e_settings_t settings = SmallStream(0);
        Apply(settings, text);
        // The handle starts non-null so the test proves that a failed open writes null.
        v4e_handle handle = reinterpret_cast<v4e_handle>(&settings);
        EXPECT_LT(v4e_open_ex(&handle, &settings, nullptr, 0), 0) << text;
        EXPECT_EQ(handle, nullptr);
    }
}

// x264 keeps copies of the file names in its parameters and loses them when it refuses an open
// (an interlaced 4:2:0 height that is not a multiple of 4, say); the kit gives it none.
TEST(V4eEncoderTest, ParametersHoldNoFileNamesForTheLibraryToCopy)
{
    for (int32_t interlace : {0, 1}) {
        x264_param_t param{};
        ASSERT_EQ(v4e_detail::MapSettings(SmallStream(interlace), param), 0);
        EXPECT_EQ(param.rc.psz_stat_in, nullptr);
        EXPECT_EQ(param.rc.psz_stat_out, nullptr);
        EXPECT_EQ(param.psz_cqm_file, nullptr);
        EXPECT_EQ(param.psz_dump_yuv, nullptr);
        EXPECT_EQ(param.rc.psz_zones, nullptr);
        // Frees whatever x264 allocated inside the parameters that MapSettings filled.
        x264_param_cleanup(&param);
    }
    v4e_settings_t settings = SmallStream(1);
    // An interlaced 4:2:0 height of 46 is not a multiple of 4, so x264 itself refuses the open
    // after mapping has succeeded.
    Apply(settings, "frame_height = 46\ninput.height = 46");
    v4e_handle handle = nullptr;
    EXPECT_LT(v4e_open_ex(&handle, &settings, nullptr, 0), 0);
    EXPECT_EQ(handle, nullptr);
}

TEST(V4eEncoderTest, RefusesPictureNotMatchingInput)
{
    v4e_settings_t settings = SmallStream(0);
    v4e_handle handle = nullptr;
    ASSERT_EQ(v4e_open_ex(&handle, &settings, nullptr, 0), 0);
    std::vector<uint8_t> planes(64 * 48 * 2, 128);
    // The width of 32 differs from the 64 the stream was opened with.
    v4e_picture_t wrongSize{32,           48, V4E_CS_I420, 2, 8,      8, {planes.data(), planes.data(), planes.data()},
                            {64, 32, 32}, 48, 0,           0, nullptr};
    // A null chroma plane fails the I420 plane check in MapPicture.
    v4e_picture_t noPlane{64,           48, V4E_CS_I420, 2, 8,      8, {planes.data(), nullptr, planes.data()},
                          {64, 32, 32}, 48, 0,           0, nullptr};
    // This picture passes the UYVY plane and stride checks, but it is refused because its colour
    // space differs from the I420 input that the other two pictures match.
    v4e_picture_t uyvy{64, 48, V4E_CS_UYVY, 2, 8, 8, {planes.data(), nullptr, nullptr}, {128, 0, 0}, 48, 0, 0, nullptr};
    EXPECT_LT(v4e_submit_picture(handle, &wrongSize, 1), 0);
    EXPECT_LT(v4e_submit_picture(handle, &noPlane, 1), 0);
    EXPECT_LT(v4e_submit_picture(handle, &uyvy, 1), 0);
    v4e_close(handle);
}

TEST(V4eEncoderTest, VersionAndDate)
{
    int version = 0;
    int date = 0;
    EXPECT_EQ(v4_get_version(&version, &date), 0);
    EXPECT_GT(version, 0);
    EXPECT_GT(date, 20000000);
}

} // namespace
