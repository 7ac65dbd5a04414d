#include "VssAacLog.h"

#include "vssaac/vssaac.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kMaxLine = 1024;

// Constant-initialised, so the callback finds them at any point of the process's life.
std::mutex g_SinkLock;
vssaac_log_sink g_Sink = nullptr;
void* g_SinkContext = nullptr;

// The kit's level of a libav level, or -1 for the messages that go nowhere.
int KitLevel(int level)
{
    const int severity = level & 0xff; // above: the colour a terminal would show
    if (severity <= AV_LOG_ERROR)
        return VSSAAC_LOG_ERROR;
    return severity <= AV_LOG_WARNING ? VSSAAC_LOG_WARNING : -1;
}

// Drops the line end and turns the other control characters into '?'.
void Tidy(char* line)
{
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        line[--length] = '\0';
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x20 || byte == 0x7f)
            line[i] = '?';
    }
}

// The line a thread writes, piece by piece, until its line end.
struct SPendingLine {
    char text[kMaxLine] = {};
    size_t length = 0;
    int level = VSSAAC_LOG_WARNING; // the most severe of its pieces
    int printPrefix = 1;            // whether the next piece starts a line, for the "[codec @ address]" prefix
};

// Adds what fits of the piece; the rest of a line longer than kMaxLine is cut.
void Append(SPendingLine& line, const char* piece, int kitLevel)
{
    const size_t room = kMaxLine - 1 - line.length;
    const size_t length = std::min(std::strlen(piece), room);
    std::memcpy(line.text + line.length, piece, length);
    line.length += length;
    line.text[line.length] = '\0';
    line.level = std::min(line.level, kitLevel);
}

void Deliver(SPendingLine& line)
{
    Tidy(line.text);
    if (line.text[0] != '\0') {
        std::lock_guard<std::mutex> hold(g_SinkLock);
        if (g_Sink)
            g_Sink(g_SinkContext, line.level, line.text);
    }
    line.text[0] = '\0';
    line.length = 0;
    line.level = VSSAAC_LOG_WARNING;
}

void Forward(void* object, int level, const char* format, va_list args)
{
    const int kitLevel = KitLevel(level);
    if (kitLevel < 0)
        return;
    thread_local SPendingLine line;
    char piece[kMaxLine];
    if (av_log_format_line2(object, level, format, args, piece, sizeof(piece), &line.printPrefix) < 0)
        return;
    Append(line, piece, kitLevel);
    if (line.printPrefix) // the piece ended the line
        Deliver(line);
}

} // namespace

namespace vssaac {

void InstallLogCallback()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&Forward); });
}

} // namespace vssaac

void vssaac_set_log_sink(vssaac_log_sink sink, void* context)
{
    vssaac::InstallLogCallback();
    std::lock_guard<std::mutex> hold(g_SinkLock);
    g_Sink = sink;
    g_SinkContext = context;
}
