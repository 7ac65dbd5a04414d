#pragma once

#include <exception>
#include <string>

#include "base/FmtTxt.h"
#include "mac/MacAudioDevices.h"
#include "utils/CWLogManager.h"

namespace vl_fieldcast {

using Fmt = base::CFmtTxt<char>;
using FmtW = base::CFmtTxt<wchar_t>;

inline void LogInfo(const std::string& text) { base::LogRecord(text, utils::LogInfo); }
inline void LogError(const std::string& text) { base::LogRecord(text, utils::LogError); }
inline void LogInfo(const std::wstring& text) { base::LogRecord(text, utils::LogInfo); }

// The "was://" URI of the system's default audio input; empty when there is none or the lookup
// fails, which is logged as "[<caller>] ERROR <text>".
inline std::string DefaultAudioInputUri(const char* caller)
{
    try {
        const std::string uri = GetDefaultAudioDeviceUri();
        return uri == "was://" ? std::string() : uri;
    } catch (const std::exception& e) {
        LogInfo(Fmt("[%0%] ERROR %1%").Arg(caller).Arg(e.what()).Str());
        return std::string();
    }
}

} // namespace vl_fieldcast
