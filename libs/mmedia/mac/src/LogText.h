#pragma once

#include <string>

// Outside text made safe for one log line: control characters become \xNN (or \uNNNN).
std::wstring EscapeForLog(const std::wstring& text);
std::wstring EscapeForLog(const std::string& utf8);
