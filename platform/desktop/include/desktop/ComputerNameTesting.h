#pragma once

#include <string>

// PRETTY_HOSTNAME of a machine-info file (shell-style assignments), empty when absent.
std::string ReadPrettyHostName(const std::string& machineInfoPath);

// GetComputerName with another machine-info file and, when askHostNameService is false, without
// the system bus.
std::string GetComputerNameFrom(const std::string& machineInfoPath, bool askHostNameService);
