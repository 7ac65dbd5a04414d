/*
 * Converts between frame counts and SMPTE fields. KindOfRate picks the form by exact ratio:
 * drop-frame rates use a per-rate layout, film rates count seconds at a nominal 24, and other
 * rates divide by numerator over denominator. The string forms wrap these with snprintf and a
 * splitter on ':' or ';'.
 */
#include "utils/Timecode.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

using I128 = __int128;

enum class ERateKind { DropFrame2997, DropFrame5994, Film, Other };

// Products are taken in 128 bits so that no input overflows.
ERateKind KindOfRate(int64_t num, int64_t den)
{
    // Cross-multiplying matches equal ratios in any terms, so 60000/2002 counts as 30000/1001,
    // while 2997/100 is Other.
    const I128 scaled = static_cast<I128>(num) * 1001;
    if (scaled == static_cast<I128>(den) * 30000)
        return ERateKind::DropFrame2997;
    if (scaled == static_cast<I128>(den) * 60000)
        return ERateKind::DropFrame5994;
    if (scaled == static_cast<I128>(den) * 24000)
        return ERateKind::Film;
    return ERateKind::Other;
}

// One drop-frame layout: frames per ten minutes, frames dropped per minute, frames per second.
struct SDropFrame {
    int64_t perTenMinutes;
    int64_t dropped;
    int64_t perSecond;
};

// 17982 is ten minutes at 30 frames, 18000, less 2 frames in each of nine minutes; 35964 is 36000
// less 4 × 9.
constexpr SDropFrame kDrop2997{17982, 2, 30};
constexpr SDropFrame kDrop5994{35964, 4, 60};

void FramesToDropFrame(const SDropFrame& layout, int64_t F, int& hours, int& minutes, int& seconds, int& frame)
{
    const int64_t perMinute = 60 * layout.perSecond;
    const int64_t D = F / layout.perTenMinutes;
    const int64_t M = F - layout.perTenMinutes * D;
    // k is the minute within the ten-minute block: at 30 fps minute 0 holds all 1800 frames, later
    // ones 1798. M = 1800 gives k = 1 and R = 1802 % 1800 = 2, that is 00:01:00;02, the first
    // frame after the two skipped labels.
    const int64_t k = (M - layout.dropped) / (perMinute - layout.dropped);
    const int64_t R = (M + layout.dropped * k) % perMinute;
    // Clamping at 0 keeps hours and the tens of minutes from going negative; hours are not wrapped
    // at 24.
    const int64_t blocks = std::max<int64_t>(D, 0);
    hours = static_cast<int>(blocks / 6);
    minutes = static_cast<int>(10 * (blocks % 6) + k);
    seconds = static_cast<int>(R / layout.perSecond);
    frame = static_cast<int>(R % layout.perSecond);
}

int64_t DropFrameToFrames(const SDropFrame& layout, int hours, int minutes, int seconds, int frame)
{
    const int64_t T = 60 * int64_t(hours) + minutes;
    const int64_t count = ((3600 * int64_t(hours) + 60 * int64_t(minutes) + seconds) * layout.perSecond) + frame;
    // Every minute but each tenth drops its labels: 00:01:00;02 at 29.97 gives 1802 − 2 × (1 − 0)
    // = 1800.
    return T >= 1 ? count - layout.dropped * (T - T / 10) : count;
}

int AtoiClamped(const std::string& text)
{
    // strtol reads the leading integer, or 0 when there is none; the clamp keeps a wider long
    // inside int.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

} // namespace

void FramesToDropFrameTimecode2997(int64_t frames, int& hours, int& minutes, int& seconds, int& frame)
{
    FramesToDropFrame(kDrop2997, frames, hours, minutes, seconds, frame);
}

void FramesToDropFrameTimecode5994(int64_t frames, int& hours, int& minutes, int& seconds, int& frame)
{
    FramesToDropFrame(kDrop5994, frames, hours, minutes, seconds, frame);
}

void FramesToTimecode(int64_t frames, int64_t rateNum, int64_t rateDen, int& hours, int& minutes, int& seconds,
                      int& frame)
{
    hours = minutes = seconds = frame = 0;
    if (rateNum == 0 || rateDen == 0) // no rate: no time code
        return;
    // The film numerator, 24 x the denominator, may leave the 64-bit range.
    I128 N = rateNum;
    switch (KindOfRate(rateNum, rateDen)) {
    case ERateKind::DropFrame2997:
        FramesToDropFrameTimecode2997(frames, hours, minutes, seconds, frame);
        return;
    case ERateKind::DropFrame5994:
        FramesToDropFrameTimecode5994(frames, hours, minutes, seconds, frame);
        return;
    case ERateKind::Film:
        N = static_cast<I128>(rateDen) * 24;
        break;
    case ERateKind::Other:
        break;
    }
    // scaled / N is whole seconds and the remainder over den the frame: at 24000/1001, N is 24024,
    // so 48 frames give 48048, 2 seconds, frame 0.
    const I128 scaled = static_cast<I128>(frames) * rateDen;
    const I128 S = scaled / N;
    hours = static_cast<int>(S / 3600);
    minutes = static_cast<int>((S / 60) % 60);
    seconds = static_cast<int>(S % 60);
    frame = static_cast<int>((scaled % N) / rateDen);
}

std::string FramesToTimecodeString(int64_t frames, int64_t rateNum, int64_t rateDen)
{
    int hours, minutes, seconds, frame;
    FramesToTimecode(frames, rateNum, rateDen, hours, minutes, seconds, frame);
    char text[64];
    // %02d sets only a minimum width, so hours of 100 or more take more digits.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", hours, minutes, seconds, frame);
    return text;
}

void ParseTimecodeString(const std::string& text, int& hours, int& minutes, int& seconds, int& frame)
{
    constexpr size_t kMaxParts = 8;
    std::string parts[kMaxParts];
    size_t count = 0;
    size_t start = 0;
    // ':' is searched first, so ';' splits only where no ':' remains; text past eight parts is
    // ignored.
    while (count < kMaxParts) {
        size_t separator = text.find(':', start);
        if (separator == std::string::npos)
            separator = text.find(';', start);
        if (separator == std::string::npos) {
            parts[count++] = text.substr(start);
            break;
        }
        parts[count++] = text.substr(start, separator - start);
        start = separator + 1;
    }
    // Fields fill from the last part back: "10:20" gives 10 seconds, frame 20, and zero minutes
    // and hours.
    int* fields[] = {&frame, &seconds, &minutes, &hours};
    for (size_t i = 0; i < 4; ++i)
        *fields[i] = i < count ? AtoiClamped(parts[count - 1 - i]) : 0;
}

int64_t DropFrameTimecodeToFrames2997(int hours, int minutes, int seconds, int frame)
{
    return DropFrameToFrames(kDrop2997, hours, minutes, seconds, frame);
}

int64_t DropFrameTimecodeToFrames5994(int hours, int minutes, int seconds, int frame)
{
    return DropFrameToFrames(kDrop5994, hours, minutes, seconds, frame);
}

int64_t TimecodeToFrames(int64_t rateNum, int64_t rateDen, int hours, int minutes, int seconds, int frame)
{
    if (rateDen == 0) // no rate: no frames
        return 0;
    I128 N = rateNum;
    switch (KindOfRate(rateNum, rateDen)) {
    case ERateKind::DropFrame2997:
        return DropFrameTimecodeToFrames2997(hours, minutes, seconds, frame);
    case ERateKind::DropFrame5994:
        return DropFrameTimecodeToFrames5994(hours, minutes, seconds, frame);
    case ERateKind::Film:
        N = static_cast<I128>(rateDen) * 24;
        break;
    case ERateKind::Other:
        break;
    }
    const I128 S = 3600 * I128(hours) + 60 * I128(minutes) + seconds;
    // Frames are whole seconds times N / den plus the frame field: at 25/1, 00:00:04:00 gives 100.
    return static_cast<int64_t>(S * N / rateDen + frame);
}

int64_t TimecodeStringToFrames(const std::string& text, int64_t rateNum, int64_t rateDen)
{
    int hours, minutes, seconds, frame;
    ParseTimecodeString(text, hours, minutes, seconds, frame);
    return TimecodeToFrames(rateNum, rateDen, hours, minutes, seconds, frame);
}
