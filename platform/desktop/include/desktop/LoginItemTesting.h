#pragma once

#include <string>

// The login item operations for another program path.
void SetLoginItemFor(const std::string& programPath, bool add);
bool IsLoginItemFor(const std::string& programPath);

// The program path that an Exec value starts, empty when it cannot be parsed.
std::string ProgramOfExec(const std::string& execValue);
