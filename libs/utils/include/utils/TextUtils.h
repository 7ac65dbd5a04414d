#pragma once

#include <cstdint>
#include <string>

// Small text utilities. Wide strings hold UTF-32 code points.

// Case conversion in the current locale.
std::string StringToUpper(const std::string& text);
std::string StringToLower(const std::string& text);
std::wstring WStringToUpper(const std::wstring& text);
std::wstring WStringToLower(const std::wstring& text);

std::wstring WStringBackslashToSlash(const std::wstring& text);

// HTML entities of a fixed table of 61 characters.
std::wstring EscapeHtmlEntities(const std::wstring& text);
std::wstring UnescapeHtmlEntities(const std::wstring& text);

// The media sample type (16, 24, 32 or 320 for float) of an exact device sample-format code
// with the channel byte 0; 0 for any other code.
int SampleTypeFromExactDeviceCode(uint32_t code);

// The size of a file in bytes; 0 when it cannot be opened.
int64_t FileSizeByPath(const std::wstring& path);
