#pragma once

#include <cstdint>
#include <string>

#include "vl_fieldcast/SSessionStats.h"

namespace vl_plist {
class CPlist;
}

namespace vl_fieldcast {

class CHttpRequest;
class CHttpResponse;

extern const char* const kSessionHeader;
extern const char* const kInstanceHeader;
extern const char* const kVersionHeader;
extern const char* const kProtocolVersion;
// The packet header holds at most this many bytes of the instance id.
constexpr std::size_t kMaxInstanceIdLength = 98;

// The switcher's description of its input ("mixdeskParams").
struct SMixdeskParams {
    bool present = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int32_t scanType = 0;
    std::uint32_t relativeAspect = 0;
};

// What "/mirroring" and "/update" ask of a session.
struct SSessionParams {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t audioSampleRate = 0;
    std::uint8_t audioChannelCount = 0;
    std::int64_t audioFormat = 0;
    std::string audioDeviceId;
    bool useAudioEncoder = false;
    std::int32_t video_encoder_type = 1;
    std::int32_t video_encoder_bitrate = 5000;
    std::int32_t max_fps = 0;
    bool use_capture_blt = false;
    bool captureMouseCursor = true;
    std::string instanceId;
    bool useServicePackets = false;
    std::int32_t servicePacketsIntervalMsec = 2000;
    std::string videoDeviceId;
    SMixdeskParams mixdeskParams;
};

// Where "/start" asks the streams to go.
struct SNetworkParams {
    std::uint16_t videoStreamPort = 0;
    std::uint16_t timeServicePort = 0;
    std::uint16_t audioStreamPort = 0;
    std::string address;
    std::string clientName;
    std::string clientId;
};

// The part of the screen that the switcher previews.
struct SPreviewArea {
    bool present = false;
    std::int32_t areaX = 0;
    std::int32_t areaY = 0;
    std::int32_t areaWidth = 0;
    std::int32_t areaHeight = 0;
};

// Body readers: the request's body as a property list with a dictionary root. Absent keys keep
// the record's values; a key of the wrong kind throws the codec's error, so does a missing body;
// an integer that does not fit its field throws std::out_of_range.
void ParseSessionParams(const CHttpRequest& request, SSessionParams& params);
void ParseNetworkParams(const CHttpRequest& request, SNetworkParams& params);
void ParsePreviewArea(const CHttpRequest& request, SPreviewArea& area, std::string& clientId);

// The request's body as text, for logs.
std::string BodyText(const CHttpRequest& request);

// Replies with the document's text as body; `contentType` empty adds no "Content-Type".
void SendPlistReply(CHttpResponse& response, const vl_plist::CPlist& document, std::uint16_t status,
                    const std::string& contentType);
void SendErrorReply(CHttpResponse& response, int code, const std::string& message, std::uint16_t status);
void SendSessionBusyReply(CHttpResponse& response, const std::string& clientId);
// The "/state" dictionary.
void SendStatsReply(CHttpResponse& response, const SSessionStats& stats);

} // namespace vl_fieldcast
