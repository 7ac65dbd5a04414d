#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// Common base of the converters and encoders; the scope of their exception.
class MediaStream {
public:
    // Failure of a converter or encoder; its text is logged at error level when it is made.
    class MediaException : public std::runtime_error {
    public:
        MediaException(int32_t code, const std::string& message);
        int32_t GetCode() const noexcept { return m_Code; }

    private:
        int32_t m_Code;
    };

    // The codes in use.
    enum ECode : int32_t {
        UNSUPPORTED_VIDEO = 15, // unknown or unsupported video encoder or pixel-format pair
        INVALID_H264_PARAMETER = 16,
        H264_ENCODE_FAILED = 19,
        AUDIO_ENCODER_SETUP = 21, // unknown audio encoder or encoder kit set-up failure
        UNSUPPORTED_SAMPLE_FORMAT = 22,
        INVALID_CHANNEL_COUNT = 23,
        INVALID_SAMPLE_RATE = 24,
    };
};
