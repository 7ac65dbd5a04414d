#pragma once

#include <cstddef>
#include <string>

#include "base/FmtTxt.h"
#include "base/NoCopy.h"

// Log level: 0 information, 1 warning, 2 error, 3 debug; other values pass through unchanged.
using logrec = int;

namespace utils {

enum : logrec { LogInfo = 0, LogWarning = 1, LogError = 2, LogDebug = 3 };

// Installs a log observer for its life; records go nowhere while none is installed.
class CWLogManager : private base::CNoCopy {
public:
    class IObserver {
    public:
        // One whole record, without a line end.
        virtual void Write(logrec level, const wchar_t* text, std::size_t length) = 0;
        virtual void Flush() = 0;

    protected:
        ~IObserver() = default;
    };

    // Throws std::logic_error "logging already active" when another observer is installed.
    explicit CWLogManager(IObserver* observer);
    ~CWLogManager();
};

// The log functions never throw. Each record reaches the observer whole, in the order in which
// writers took the log lock; a record written from inside the observer is dropped.

// Narrow text is UTF-8; invalid bytes are replaced by U+FFFD.
void LogWrite(logrec level, const char* text, std::size_t length) noexcept;
void LogWriteW(logrec level, const wchar_t* text, std::size_t length) noexcept;
void LogText(logrec level, const char* text) noexcept;
void LogTextW(logrec level, const wchar_t* text) noexcept;
void LogFlush() noexcept;

} // namespace utils

namespace base {

template <class Traits, class Alloc>
void LogRecord(const std::basic_string<char, Traits, Alloc>& text, logrec level) noexcept
{
    utils::LogWrite(level, text.data(), text.size());
}

template <class Traits, class Alloc>
void LogRecord(const std::basic_string<wchar_t, Traits, Alloc>& text, logrec level) noexcept
{
    utils::LogWriteW(level, text.data(), text.size());
}

template <class CharT, class Traits, class Alloc>
void LogRecord(const CFmtTxt<CharT, Traits, Alloc>& text, logrec level) noexcept
{
    LogRecord(text.Str(), level);
}

} // namespace base
