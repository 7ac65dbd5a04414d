#pragma once

// Logs the exception being handled at error level: `format` with the exception's text in "%0%"
// (wide text for a base::CWException), or `unknownText` for anything that is no std::exception.
// Call only from a catch block. Never throws.
namespace decklink {

void LogCurrentException(const char* format, const char* unknownText) noexcept;

} // namespace decklink
