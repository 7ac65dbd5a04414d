/*
 * Builds the table naming each int32 field of the settings record, and reads and writes settings
 * by those names. MakeSettingNames lists the top-level fields by offset with a hex flag, then six
 * fields for each of the eight SVC layers; SettingNames builds the table once and caches it.
 * v4e_read_settings_text splits text into entries. ApplyEntry finds the first name that begins
 * with an entry's name and stores the parsed value through Field. v4e_write_settings walks the
 * same table in order to print every field.
 */
#include "V4eSettingsTable.h"

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace v4e_detail {

namespace {

// Byte offset of a member, nested ones included, used by Field to reach the int32 at that offset.
#define V4E_FIELD(member) offsetof(v4e_settings_t, member)

// Order matters, because lookups take the first name that begins with a given prefix. Example:
// "frame" finds frame_width, not frame_height, and "profile" finds the top-level profile_idc
// before any layer name.
std::vector<SSettingName> MakeSettingNames()
{
    std::vector<SSettingName> names = {
        {"profile_idc", V4E_FIELD(profile_idc), false},
        {"level_idc", V4E_FIELD(level_idc), false},
        {"speed", V4E_FIELD(speed), false},
        {"frame_width", V4E_FIELD(frame_width), false},
        {"frame_height", V4E_FIELD(frame_height), false},
        {"interlace_mode", V4E_FIELD(interlace_mode), false},
        {"interlace_flags", V4E_FIELD(interlace_flags), true},
        {"enc_flags", V4E_FIELD(enc_flags), true},
        {"weighted_pred_flag", V4E_FIELD(weighted_pred_flag), false},
        {"scaling_matrix", V4E_FIELD(scaling_matrix), false},
        {"slice.mode", V4E_FIELD(slice.mode), false},
        {"me.subdiv", V4E_FIELD(me.subdiv), true},
        {"preproc.chroma_format_idc", V4E_FIELD(preproc.chroma_format_idc), false},
        {"input.width", V4E_FIELD(input.width), false},
        {"input.height", V4E_FIELD(input.height), false},
        {"input.colorspace", V4E_FIELD(input.colorspace), false},
        {"input.significant_bits", V4E_FIELD(input.significant_bits), false},
        {"rc.type", V4E_FIELD(rc.type), false},
        {"rc.kbps", V4E_FIELD(rc.kbps), false},
        {"rc.max_kbps", V4E_FIELD(rc.max_kbps), false},
        {"rc.qp", V4E_FIELD(rc.qp), false},
        {"gop.time_scale", V4E_FIELD(gop.time_scale), false},
        {"gop.num_units", V4E_FIELD(gop.num_units), false},
        {"gop.bframes", V4E_FIELD(gop.bframes), false},
        {"gop.keyframes", V4E_FIELD(gop.keyframes), false},
        {"mt.num_threads", V4E_FIELD(mt.num_threads), false},
        {"mt.disable", V4E_FIELD(mt.disable), false},
        {"sei.pic_timing_flag", V4E_FIELD(sei.pic_timing_flag), false},
        {"frext.transform_8x8", V4E_FIELD(frext.transform_8x8), false},
        {"vui.video_signal_type_present_flag", V4E_FIELD(vui.video_signal_type_present_flag), false},
        {"vui.video_format", V4E_FIELD(vui.video_format), false},
        {"svc.multistream_mode", V4E_FIELD(svc.multistream_mode), false},
        {"svc.num_layers", V4E_FIELD(svc.num_layers), false},
    };
    // Fields of one layer record; every layer lists them in this order.
    const struct {
        const char* name;
        size_t offset;
    } layerFields[] = {
        {"profile_idc", offsetof(v4e_layer_settings_t, profile_idc)},
        {"level_idc", offsetof(v4e_layer_settings_t, level_idc)},
        {"kbps", offsetof(v4e_layer_settings_t, kbps)},
        {"max_kbps", offsetof(v4e_layer_settings_t, max_kbps)},
        {"frame_width", offsetof(v4e_layer_settings_t, frame_width)},
        {"frame_height", offsetof(v4e_layer_settings_t, frame_height)},
    };
    // Layer entries follow the top-level ones. Example: layer 2's kbps is "svc.layer[2].kbps", at
    // the offset of svc.layer plus twice the layer record's size plus the offset of kbps.
    for (int layer = 0; layer < V4E_MAX_LAYERS; ++layer) {
        const size_t base = V4E_FIELD(svc.layer) + layer * sizeof(v4e_layer_settings_t);
        for (const auto& field : layerFields)
            names.push_back({"svc.layer[" + std::to_string(layer) + "]." + field.name, base + field.offset, false});
    }
    return names;
}

#undef V4E_FIELD

// Only space and tab separate a name from its value; line ends already close the entry.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsEntryEnd(char c) { return c == ';' || c == '\n' || c == '\r'; }

// The whole text as an int32 in the given base; false when it is not one.
bool ParseWhole(const std::string& text, int base, int32_t& value)
{
    if (text.empty())
        return false;
    // errno is cleared first so that an ERANGE from this call is not confused with an earlier one.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || end == text.c_str())
        return false;
    // Accepts values from the int32 minimum up to the uint32 maximum, so unsigned forms wrap into
    // the int32 field; for example, 4294967295 or 0xffffffff becomes -1.
    if (parsed < std::numeric_limits<int32_t>::min() || parsed > std::numeric_limits<uint32_t>::max())
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// A hex field takes "0x" or "0X" followed by hex digits, and anything else is read as decimal.
// Example: "0x1f" on me.subdiv gives 31, while "0x1f" on rc.kbps fails as decimal and is ignored.
// The digit check keeps a sign after the prefix out of the hex form.
bool ParseValue(const std::string& text, bool hex, int32_t& value)
{
    if (hex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(text[2])) && ParseWhole(text.substr(2), 16, value))
        return true;
    return ParseWhole(text, 10, value);
}

// Linear scan in table order. An empty prefix would match the first entry, but ApplyEntry never
// passes one.
const SSettingName* FindByPrefix(const std::string& prefix)
{
    for (const SSettingName& entry : SettingNames()) {
        if (entry.name.compare(0, prefix.size(), prefix) == 0)
            return &entry;
    }
    return nullptr;
}

// One entry "name = value"; anything it cannot use is ignored.
void ApplyEntry(v4e_settings_t& settings, const char* begin, const char* end)
{
    const char* cursor = begin;
    while (cursor != end && IsSpace(*cursor))
        ++cursor;
    const char* nameBegin = cursor;
    while (cursor != end && !IsSpace(*cursor) && *cursor != '=')
        ++cursor;
    const std::string name(nameBegin, cursor);
    while (cursor != end && (IsSpace(*cursor) || *cursor == '='))
        ++cursor;
    const char* valueBegin = cursor;
    while (cursor != end && !IsSpace(*cursor) && *cursor != '=')
        ++cursor;
    const std::string value(valueBegin, cursor);
    // A value of 40 characters or more is ignored whole rather than cut short.
    constexpr size_t kMaxValueLength = 40;
    if (name.empty() || value.empty() || value.size() >= kMaxValueLength)
        return;
    const SSettingName* entry = FindByPrefix(name);
    int32_t parsed = 0;
    if (entry && ParseValue(value, entry->hex, parsed))
        Field(settings, *entry) = parsed;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

// Built on first use; a function-local static is initialised once, even with several threads.
const std::vector<SSettingName>& SettingNames()
{
    static const std::vector<SSettingName> names = MakeSettingNames();
    return names;
}

// Every table offset is that of an int32 member, so the reference points into the record.
int32_t& Field(v4e_settings_t& settings, const SSettingName& entry)
{
    return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&settings) + entry.offset);
}

int32_t Field(const v4e_settings_t& settings, const SSettingName& entry)
{
    int32_t value;
    std::memcpy(&value, reinterpret_cast<const char*>(&settings) + entry.offset, sizeof(value));
    return value;
}

} // namespace v4e_detail

using namespace v4e_detail;

// Fails unless the caller set size first. The whole record, SVC layers and output included, is
// then zeroed before the defaults go in, so any field not set below is 0.
int v4e_default_settings(v4e_settings_t* settings)
{
    if (!settings || settings->size != static_cast<int32_t>(sizeof(v4e_settings_t)))
        return -1;
    *settings = v4e_settings_t{};
    settings->size = sizeof(v4e_settings_t);
    settings->profile_idc = 66;
    settings->level_idc = 40;
    settings->frame_width = settings->input.width = 1920;
    settings->frame_height = settings->input.height = 1080;
    settings->weighted_pred_flag = 1;
    settings->me.subdiv = 7;
    settings->preproc.chroma_format_idc = 1;
    settings->input.colorspace = V4E_CS_I420;
    settings->input.significant_bits = 8;
    settings->rc.type = V4E_RC_ABR;
    settings->rc.kbps = 4000;
    settings->rc.max_kbps = 6000;
    settings->rc.qp = 26;
    settings->gop.time_scale = 60;
    settings->gop.num_units = 1;
    settings->gop.keyframes = 60;
    settings->frext.transform_8x8 = 1;
    settings->vui.video_format = 5;
    // Every layer gets the same profile, level and rates, with width and height left at 0.
    for (v4e_layer_settings_t& layer : settings->svc.layer)
        layer = {66, 40, 1000, 1500, 0, 0};
    settings->output.units_per_picture = 1;
    return 0;
}

// A length of 0 with null text is allowed and changes nothing. Entries end at ';', a line feed or
// a carriage return, so CR LF leaves an empty entry in between, which ApplyEntry ignores. Later
// entries overwrite earlier ones: "rc.kbps=2500;rc.kbps=3000" leaves 3000.
int v4e_read_settings_text(v4e_settings_t* settings, const char* text, int length)
{
    if (!settings || settings->size != static_cast<int32_t>(sizeof(v4e_settings_t)) || length < 0 ||
        (!text && length > 0))
        return -1;
    const char* end = text + length;
    for (const char* begin = text; begin < end;) {
        const char* entryEnd = begin;
        while (entryEnd != end && !IsEntryEnd(*entryEnd))
            ++entryEnd;
        ApplyEntry(*settings, begin, entryEnd);
        // Steps over the terminator; once entryEnd reached end, this moves begin past end and the
        // loop stops.
        begin = entryEnd + 1;
    }
    return 0;
}

// Writes every table entry, SVC layers included, in table order. Hex fields print as 0x with
// lowercase digits, which v4e_read_settings_text reads back to the same values. Returns -1 if the
// file cannot be opened or the final flush fails.
int v4e_write_settings(const v4e_settings_t* settings, const char* path)
{
    if (!settings || settings->size != static_cast<int32_t>(sizeof(v4e_settings_t)))
        return -1;
    std::unique_ptr<std::FILE, FileCloser> file;
    if (path) {
        file.reset(std::fopen(path, "w"));
        if (!file)
            return -1;
    }
    // With no path the lines go to stdout, which is flushed but not closed.
    std::FILE* out = path ? file.get() : stdout;
    for (const SSettingName& entry : SettingNames()) {
        const int32_t value = Field(*settings, entry);
        if (entry.hex)
            std::fprintf(out, "%s = 0x%x\n", entry.name.c_str(), static_cast<unsigned>(value));
        else
            std::fprintf(out, "%s = %d\n", entry.name.c_str(), value);
    }
    return std::fflush(out) == 0 ? 0 : -1;
}
