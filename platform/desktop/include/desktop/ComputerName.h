#pragma once

#include <string>

// The computer's name in UTF-8: the pretty host name (/etc/machine-info, else the host name
// service on the system bus), else the host name; empty when the system has none.
std::string GetComputerName();
