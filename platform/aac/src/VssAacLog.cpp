#include "VssAacLog.h"

#include "vssaac/vssaac.h"

extern "C" {
#include <libavutil/log.h>
}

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

void Forward(void* object, int level, const char* format, va_list args)
{
    const int kitLevel = KitLevel(level);
    if (kitLevel < 0)
        return;
    // Whether the next piece starts a line, for the "[codec @ address]" prefix.
    thread_local int printPrefix = 1;
    char line[kMaxLine];
    if (av_log_format_line2(object, level, format, args, line, sizeof(line), &printPrefix) < 0)
        return;
    Tidy(line);
    if (line[0] == '\0')
        return;
    std::lock_guard<std::mutex> hold(g_SinkLock);
    if (g_Sink)
        g_Sink(g_SinkContext, kitLevel, line);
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
