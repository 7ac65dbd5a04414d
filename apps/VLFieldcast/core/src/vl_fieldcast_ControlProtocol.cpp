/*
 * Reads control requests and writes their replies in property-list form. Each request body is
 * parsed as a property list, and named dictionary members are copied into session, network or
 * preview structures. Integers are range-checked against the type of the field they land in. An
 * absent member leaves its field as it was, except that ParsePreviewArea and the mixdesk block
 * reset their output first. Replies are built as dictionaries, serialized, and sent with a status,
 * a length and an optional content type.
 */
#include "vl_fieldcast/ControlProtocol.h"

#include <limits>
#include <numeric>
#include <stdexcept>
#include <type_traits>

#include "plist/CPlist.h"
#include "vl_fieldcast/CHttpRequest.h"
#include "vl_fieldcast/CHttpResponse.h"

namespace vl_fieldcast {

const char* const kSessionHeader = "X-Velmora-Session-ID";
const char* const kInstanceHeader = "X-Velmora-Instance-ID";
const char* const kVersionHeader = "X-Velmora-Fieldcast-Protocol-Version";
const char* const kProtocolVersion = "0.59";

namespace {

using Item = vl_plist::CPlist::CPlistItem;
using Members = std::map<std::string, Item>;

const Item* Find(const Members& members, const char* key)
{
    const auto found = members.find(key);
    // The pointer refers into the map and stays valid only while members lives; an absent key
    // gives null.
    return found == members.end() ? nullptr : &found->second;
}

template <class T>
bool Fits(std::int64_t value)
{
    // Signed targets are compared against both limits. Unsigned targets first reject negatives,
    // then compare as uint64_t, so -1 can never pass as 0xFFFFFFFF for a uint32_t field.
    if constexpr (std::is_signed_v<T>)
        return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
    else
        return value >= 0 && static_cast<std::uint64_t>(value) <= std::numeric_limits<T>::max();
}

// The item's integer as the field's type; one that does not fit fails the request.
template <class T>
T Narrow(const Item& item, const char* key)
{
    const std::int64_t value = item.GetInteger();
    // For example, 300 read into a uint8_t field throws, and the message carries the key and the
    // value.
    if (!Fits<T>(value))
        throw std::out_of_range(std::string(key) + " " + std::to_string(value) + " does not fit its field");
    return static_cast<T>(value);
}

template <class T>
void ReadInteger(const Members& members, const char* key, T& field)
{
    // A missing key leaves the field at whatever value the caller put there.
    if (const Item* item = Find(members, key))
        field = Narrow<T>(*item, key);
}

void ReadFlag(const Members& members, const char* key, bool& field)
{
    // Any nonzero integer counts as true; the item is read through GetInteger, not a boolean
    // accessor.
    if (const Item* item = Find(members, key))
        field = item->GetInteger() != 0;
}

void ReadString(const Members& members, const char* key, std::string& field)
{
    if (const Item* item = Find(members, key))
        field = item->GetString();
}

std::int32_t ScanTypeFromText(const std::string& text)
{
    // Only the exact texts ITB and IBT map to 1 and 2; any other text, including lowercase, gives
    // 0.
    if (text == "ITB")
        return 1;
    if (text == "IBT")
        return 2;
    return 0;
}

std::uint32_t RelativeAspect(std::uint32_t width, std::uint32_t height)
{
    if (width == 0 || height == 0)
        return 0;
    const std::uint32_t divisor = std::gcd(width, height);
    // The reduced width goes in the high 16 bits and the reduced height in the low ones. 1920 and
    // 1080 share a gcd of 120, which reduces them to 16:9 and gives 0x00100009.
    return (width / divisor) << 16 | (height / divisor);
}

void ReadMixdeskParams(const Item& dict, SMixdeskParams& params)
{
    // The block is reset before present is set, so values from an earlier request do not survive.
    params = SMixdeskParams();
    params.present = true;
    ReadInteger(dict.members, "width", params.width);
    ReadInteger(dict.members, "height", params.height);
    if (const Item* scan = Find(dict.members, "scanType"))
        params.scanType = ScanTypeFromText(scan->GetString());
    const Item* width = Find(dict.members, "relativeWidth");
    const Item* height = Find(dict.members, "relativeHeight");
    // The aspect is set only when both sides are given; one side alone is ignored.
    if (width && height)
        params.relativeAspect = RelativeAspect(Narrow<std::uint32_t>(*width, "relativeWidth"),
                                               Narrow<std::uint32_t>(*height, "relativeHeight"));
}

Item ParseBody(const CHttpRequest& request)
{
    const std::string text = BodyText(request);
    vl_plist::CPlist document;
    return document.Parse(text.c_str());
}

} // namespace

std::string BodyText(const CHttpRequest& request)
{
    // Exactly Content-Length bytes are copied from the body pointer.
    return std::string(request.GetBody(), static_cast<std::size_t>(request.GetContentLength()));
}

void ParseSessionParams(const CHttpRequest& request, SSessionParams& params)
{
    // The root is held by value, so the members reference below stays valid for the whole
    // function.
    const Item root = ParseBody(request);
    const Members& members = root.members;
    ReadInteger(members, "width", params.width);
    ReadInteger(members, "height", params.height);
    ReadInteger(members, "audioSampleRate", params.audioSampleRate);
    ReadInteger(members, "audioChannelCount", params.audioChannelCount);
    ReadInteger(members, "audioFormat", params.audioFormat);
    ReadString(members, "audioDeviceId", params.audioDeviceId);
    ReadFlag(members, "useAudioEncoder", params.useAudioEncoder);
    ReadInteger(members, "video_encoder_type", params.video_encoder_type);
    ReadInteger(members, "video_encoder_bitrate", params.video_encoder_bitrate);
    ReadInteger(members, "max_fps", params.max_fps);
    ReadFlag(members, "use_capture_blt", params.use_capture_blt);
    ReadFlag(members, "captureMouseCursor", params.captureMouseCursor);
    ReadFlag(members, "useServicePackets", params.useServicePackets);
    ReadInteger(members, "servicePacketsIntervalMsec", params.servicePacketsIntervalMsec);
    ReadString(members, "videoDeviceId", params.videoDeviceId);
    // The mixdesk block is replaced only when the request carries one; otherwise the caller's
    // values stay.
    if (const Item* mixdesk = Find(members, "mixdeskParams"))
        ReadMixdeskParams(*mixdesk, params.mixdeskParams);
}

void ParseNetworkParams(const CHttpRequest& request, SNetworkParams& params)
{
    const Item root = ParseBody(request);
    const Members& members = root.members;
    ReadInteger(members, "videoStreamPort", params.videoStreamPort);
    ReadInteger(members, "timeServicePort", params.timeServicePort);
    ReadInteger(members, "audioStreamPort", params.audioStreamPort);
    ReadString(members, "clientName", params.clientName);
    ReadString(members, "clientId", params.clientId);
}

void ParsePreviewArea(const CHttpRequest& request, SPreviewArea& area, std::string& clientId)
{
    // Both outputs are cleared first, so a request without previewArea leaves present false and
    // zeroed fields.
    area = SPreviewArea();
    clientId.clear();
    const Item root = ParseBody(request);
    if (const Item* preview = Find(root.members, "previewArea")) {
        area.present = true;
        ReadInteger(preview->members, "areaX", area.areaX);
        ReadInteger(preview->members, "areaY", area.areaY);
        ReadInteger(preview->members, "areaWidth", area.areaWidth);
        ReadInteger(preview->members, "areaHeight", area.areaHeight);
    }
    ReadString(root.members, "clientId", clientId);
}

void SendPlistReply(CHttpResponse& response, const vl_plist::CPlist& document, std::uint16_t status,
                    const std::string& contentType)
{
    const std::string text = document.Serialize();
    response.SetStatus(status);
    response.SetContentLength(static_cast<std::uint32_t>(text.size()));
    // The body is handed over by pointer, and text stays alive through the Send below.
    response.SetBody(text.data());
    // An empty content type sets none, leaving whatever the response already has.
    if (!contentType.empty())
        response.SetContentType(contentType);
    response.Send();
}

void SendErrorReply(CHttpResponse& response, int code, const std::string& message, std::uint16_t status)
{
    vl_plist::CPlist document;
    Item dict(vl_plist::CPlist::Dict);
    dict.AddString("statusMessage", message);
    dict.AddInteger("statusCode", code);
    document.root = dict;
    SendPlistReply(response, document, status, "text/xml");
}

void SendSessionBusyReply(CHttpResponse& response, const std::string& clientId)
{
    vl_plist::CPlist document;
    Item dict(vl_plist::CPlist::Dict);
    dict.AddString("statusMessage", "Another Session Already Running");
    // The busy reply always uses status code 22 with HTTP 503 and echoes the given client id.
    dict.AddInteger("statusCode", 22);
    dict.AddString("clientId", clientId);
    document.root = dict;
    SendPlistReply(response, document, 503, "text/xml");
}

void SendStatsReply(CHttpResponse& response, const SSessionStats& stats)
{
    vl_plist::CPlist document;
    Item dict(vl_plist::CPlist::Dict);
    dict.AddReal("video_fps", stats.video_fps);
    dict.AddReal("video_bitrate", stats.video_bitrate);
    dict.AddReal("audio_bitrate", stats.audio_bitrate);
    dict.AddReal("video_network_bitrate", stats.video_network_bitrate);
    dict.AddReal("audio_network_bitrate", stats.audio_network_bitrate);
    dict.AddInteger("video_processor_queue", stats.video_processor_queue);
    dict.AddInteger("video_encoder_queue", stats.video_encoder_queue);
    dict.AddInteger("display_fps", stats.display_fps);
    dict.AddInteger("video_network_queue", stats.video_network_queue);
    dict.AddInteger("audio_network_queue", stats.audio_network_queue);
    dict.AddInteger("audio_encoder_queue", stats.audio_encoder_queue);
    // Booleans are sent as the integers 1 and 0.
    dict.AddInteger("audio_streaming", stats.audio_streaming ? 1 : 0);
    dict.AddInteger("video_streaming", stats.video_streaming ? 1 : 0);
    dict.AddInteger("m_video_skip", stats.m_video_skip);
    dict.AddInteger("m_audio_skip", stats.m_audio_skip);
    dict.AddInteger("m_cpu_usage", stats.m_cpu_usage);
    document.root = dict;
    SendPlistReply(response, document, 200, std::string());
}

} // namespace vl_fieldcast
