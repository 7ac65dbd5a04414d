/*
 * Thin wrappers that write one formatted line to the shared log: narrow text at info or error
 * level, wide text at info only.
 */
#pragma once

#include <string>

#include "base/FmtTxt.h"
#include "utils/CWLogManager.h"

namespace vl_fieldcast {

using Fmt = base::CFmtTxt<char>;
using FmtW = base::CFmtTxt<wchar_t>;

inline void LogInfo(const std::string& text) { base::LogRecord(text, utils::LogInfo); }
inline void LogError(const std::string& text) { base::LogRecord(text, utils::LogError); }
inline void LogInfo(const std::wstring& text) { base::LogRecord(text, utils::LogInfo); }

} // namespace vl_fieldcast
