#pragma once

#include <string>

// Directs the assertions to the bus at this address instead of the session bus (empty: back to
// the session bus). Closes the connection in use.
void SetPowerBusAddressForTesting(const std::string& address);
